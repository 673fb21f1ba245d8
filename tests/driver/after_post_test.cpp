// An article's life after posting through velkarin-cli: drafts and schedules refused up front
// where a blog cannot take them, and updates and deletions that go to every blog the history
// shows, skipping those that cannot take them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "driver/post_history.h"
#include "fakes/fake_atompub.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "platform/time_text.h"
#include "platform/work_files.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class AfterPostTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog blog{"admin", "pw"};
    test::FakeAtomPub hatena{"hatena-user", "api-key"};
    std::filesystem::path browserMark;

    void SetUp() override {
        blog.AddCategory("1", "日記");
        test::SendServicesNowhere(app.settings);
        // A "browser" that leaves a mark when anything starts it.
        browserMark = app.Path() / "browser-started";
        const auto fakeBrowser = app.Path() / "fake-browser.sh";
        std::ofstream(fakeBrowser) << "#!/bin/sh\ntouch '" << browserMark.string() << "'\nexit 1\n";
        std::filesystem::permissions(fakeBrowser, std::filesystem::perms::owner_all);
        app.settings.browser.chromedriver = fakeBrowser.string();
        app.settings.browser.chromium = fakeBrowser.string();
        test::WriteSettingsFile(app, app.settings);
    }

    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"VELKARIN_PASSWORD=pw"}) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return test::RunCommand(args, env);
    }

    std::vector<std::string> Post(const std::string& url, const std::string& login, const std::string& title) {
        return {"post",    "--url", url,          "--login", login,    "--blog-title", "B",
                "--title", title,   "--category", "日記",    "--body", "本文"};
    }

    void AddHistoryRow(const std::string& url, const std::string& kind, const std::string& title) {
        HistoryEntry e;
        e.time = NowSeconds();
        e.blogUrl = url;
        e.blogKind = kind;
        e.title = title;
        e.outcome = kOutcomePosted;
        PostHistory(app.Path() / work_files::kPostHistory).Add(e);
    }
};

TEST_F(AfterPostTest, DraftsAndSchedulesToBrowserBlogsAreRefusedBeforeAnythingStarts) {
    const std::string fc2 = "https://example.blog.fc2.com/";
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* capability;
    } cases[] = {
        {"draft", {"--draft"}, "下書き"},
        {"scheduled", {"--at", "2099-01-01 07:00"}, "予約投稿"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = Post(fc2, "admin", "題");
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr("FC2 のブログ " + fc2 + " は" + c.capability + "に対応していません"));
        EXPECT_THAT(r.err, Not(HasSubstr("RSS")));  // nothing was gathered
        EXPECT_FALSE(std::filesystem::exists(browserMark));
    }

    // A loop: the one browser blog of the list stops the whole run before its first post.
    app.WriteBytes("wploop.csv", "");
    for (const std::string& url : {blog.Endpoint(), std::string("https://example.jugem.jp/")}) {
        AppendSettingsRecord(app.Path() / "wploop.csv", {"admin", "pw", url, "B", "題", "日記", "本文", "", ""});
    }
    auto loop = Cli({"post", "--loop", "--draft"});
    EXPECT_EQ(loop.exitCode, 1);
    EXPECT_THAT(loop.err, HasSubstr("JUGEM のブログ https://example.jugem.jp/ は下書きに対応していません"));
    EXPECT_TRUE(blog.Posts().empty());
    EXPECT_FALSE(std::filesystem::exists(browserMark));
}

TEST_F(AfterPostTest, APastUnreadableOrTooSoonTimePostsNothing) {
    // Two minutes ahead: a blog would publish it at once.
    const std::string soon = LocalText(NowSeconds() + 2 * 60, "%Y-%m-%d %H:%M:%S");
    for (const std::string& when : {std::string("2020-01-01 10:00"), std::string("来週"), soon}) {
        SCOPED_TRACE(when);
        std::vector<std::string> args = Post(blog.Endpoint(), "admin", "題");
        args.insert(args.end(), {"--at", when});
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr("「" + when + "」"));
        if (when == soon) EXPECT_THAT(r.err, HasSubstr("5 分以上先の日時を指定してください"));
        EXPECT_THAT(r.err, Not(HasSubstr("RSS")));
    }
    EXPECT_TRUE(blog.Posts().empty());
}

TEST_F(AfterPostTest, UpdateAndDeleteGoToEveryBlogAndSkipTheBrowserOnes) {
    const std::string title = "直す記事";
    auto posted = Cli(Post(hatena.HatenaRoot(), "hatena-user", title), {"VELKARIN_PASSWORD=api-key"});
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    AddHistoryRow("https://example.blog.fc2.com/", "FC2", title);

    auto updated = Cli({"update", "--title", title, "--body", "新しい本文", "--new-title", "直した記事"},
                       {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_THAT(updated.out, HasSubstr("更新しました: " + hatena.HatenaRoot()));
    EXPECT_THAT(updated.out,
                HasSubstr("スキップ: https://example.blog.fc2.com/: FC2 のブログ https://example.blog.fc2.com/ "
                          "は更新に対応していません"));
    EXPECT_FALSE(std::filesystem::exists(browserMark));
    ASSERT_EQ(hatena.Entries().size(), 1u);
    EXPECT_EQ(hatena.Entries()[0].puts, 1);
    EXPECT_EQ(hatena.Entries()[0].title, "直した記事");
    EXPECT_EQ(hatena.Entries()[0].content, "新しい本文");

    // The article goes by its new title now; the old one finds only the FC2 row.
    auto byOld = Cli({"delete", "--title", title, "--yes"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(byOld.exitCode, 0) << byOld.err;
    EXPECT_THAT(byOld.out, HasSubstr("スキップ: https://example.blog.fc2.com/"));
    EXPECT_FALSE(hatena.Entries()[0].deleted);

    auto noYes = Cli({"delete", "--title", "直した記事"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(noYes.exitCode, 2);
    EXPECT_THAT(noYes.err, HasSubstr("--yes"));
    EXPECT_FALSE(hatena.Entries()[0].deleted);

    auto deleted = Cli({"delete", "--title", "直した記事", "--yes"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_THAT(deleted.out, HasSubstr("削除しました: " + hatena.HatenaRoot()));
    EXPECT_TRUE(hatena.Entries()[0].deleted);

    auto again = Cli({"delete", "--title", "直した記事", "--yes"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("「直した記事」を投稿した記事が投稿履歴にありません"));

    auto json = Cli({"history", "--json"});
    const auto rows = nlohmann::json::parse(json.out);
    std::vector<std::string> outcomes;
    for (const auto& row : rows) outcomes.push_back(row["outcome"]);
    EXPECT_THAT(outcomes, ::testing::ElementsAre("deleted", "updated", "posted", "posted"));
    const std::string member = hatena.HatenaRoot() + "/entry/1";
    EXPECT_EQ(rows[0]["edit_address"], member);
    EXPECT_EQ(rows[1]["title"], "直した記事");
    EXPECT_EQ(rows[3]["login_id"], "hatena-user");
    EXPECT_THAT(json.out, Not(HasSubstr("api-key")));
    auto text = Cli({"history"});
    EXPECT_THAT(text.out, HasSubstr("更新済み"));
    EXPECT_THAT(text.out, HasSubstr("削除済み"));
}

TEST_F(AfterPostTest, PasswordsOfSeveralBlogsComeFromTheBlogListAndAMissingOneFailsThatBlogOnly) {
    const std::string title = "二つのブログ";
    ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", title)).exitCode, 0);
    ASSERT_EQ(Cli(Post(hatena.HatenaRoot(), "hatena-user", title), {"VELKARIN_PASSWORD=api-key"}).exitCode, 0);
    // Only the Hatena blog is in the list; no password is given for the run.
    app.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"hatena-user", "api-key", hatena.HatenaRoot(), "B", "x", "", "x", "", ""});
    auto r = Cli({"delete", "--title", title, "--yes"}, {"VELKARIN_PASSWORD="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out, HasSubstr("失敗: " + blog.Endpoint() + ": パスワードがありません"));
    EXPECT_THAT(r.out, HasSubstr("削除しました: " + hatena.HatenaRoot()));
    EXPECT_TRUE(hatena.Entries()[0].deleted);
}

TEST_F(AfterPostTest, AHistoryFromBeforeTheNewColumnsStillListsAndTakesNewRows) {
    const auto file = app.Path() / work_files::kPostHistory;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE posts (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, blog_url TEXT NOT NULL,"
                           " blog_kind TEXT NOT NULL, title TEXT NOT NULL, outcome TEXT NOT NULL,"
                           " post_id TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',"
                           " error TEXT NOT NULL DEFAULT '');"
                           "INSERT INTO posts (time, blog_url, blog_kind, title, outcome, post_id)"
                           " VALUES (1, 'https://b/xmlrpc.php', 'WordPress (XML-RPC)', '古い記事', 'posted', '5');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto old = Cli({"history", "--json"});
    ASSERT_EQ(old.exitCode, 0) << old.err;
    const auto rows = nlohmann::json::parse(old.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["post_id"], "5");
    EXPECT_EQ(rows[0]["edit_address"], "");
    EXPECT_TRUE(rows[0]["scheduled_time"].is_null());

    auto posted = Cli(Post(hatena.HatenaRoot(), "hatena-user", "新しい記事"), {"VELKARIN_PASSWORD=api-key"});
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    const auto after = nlohmann::json::parse(Cli({"history", "--json"}).out);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["edit_address"], hatena.HatenaRoot() + "/entry/1");
    EXPECT_EQ(after[1]["title"], "古い記事");
}

}  // namespace
}  // namespace velkarin
