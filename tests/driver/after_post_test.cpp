// An article's life after posting through velkarin-cli: drafts and schedules refused up front
// where a blog cannot take them, and updates and deletions that go to every blog the history
// shows, skipping those that cannot take them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "driver/delete_operation.h"
#include "driver/post_history.h"
#include "driver/run_session.h"
#include "fakes/fake_atompub.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "platform/time_text.h"
#include "platform/work_files.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs velkarin-cli against fake blog servers and checks what a post, update or delete leaves
// behind: the exit status and printed text, the articles the fakes keep, and the post history in a
// temporary app folder. Most tests first post through the CLI, because a later correction finds
// its articles through the history rows that posting wrote. SetUp writes the settings before any
// run, as the runs share that folder and nothing else in the test's memory. Tests needing a REST
// blog make their own, and one test runs DeleteOperation directly to see its question.
class AfterPostTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    // These credentials match the default password in Cli and the login "admin" that tests hand to
    // Post, so a run against this blog needs no environment of its own. Runs against the AtomPub
    // fake have to pass its key instead.
    test::FakeXmlRpcBlog blog{"admin", "pw"};
    test::FakeAtomPub hatena{"hatena-user", "api-key"};
    std::filesystem::path browserMark;

    void SetUp() override {
        // The name has to equal the --category value that Post sends. The ID is what the blog is
        // later expected to have received: the scheduled post is checked for category "1".
        blog.AddCategory("1", "日記");
        test::SendServicesNowhere(app.settings);
        // A "browser" that leaves a mark when anything starts it.
        browserMark = app.Path() / "browser-started";
        const auto fakeBrowser = app.Path() / "fake-browser.sh";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // fully on disk before it is made executable. The single quotes keep a path with spaces in
        // one shell word.
        std::ofstream(fakeBrowser) << "#!/bin/sh\ntouch '" << browserMark.string() << "'\nexit 1\n";
        std::filesystem::permissions(fakeBrowser, std::filesystem::perms::owner_all);
        // Both programs point at the same script, so one mark file betrays a start of either of
        // them.
        app.settings.browser.chromedriver = fakeBrowser.string();
        app.settings.browser.chromium = fakeBrowser.string();
        // This has to come last: the file takes the settings as they stand now, and the browser
        // paths set above must be among them.
        test::WriteSettingsFile(app, app.settings);
    }

    // Puts the program and its --app-dir in front of the given arguments; args is a copy, so the
    // caller's vector stays as it was. A caller's env replaces the default list as a whole, which
    // is why a run that sets TZ must name VELKARIN_PASSWORD again.
    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"VELKARIN_PASSWORD=pw"}) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return test::RunCommand(args, env);
    }

    // Only builds the arguments; nothing is sent until they go to Cli, so a test can still append
    // --draft or --at. The body and category are fixed here, and later checks for 本文 as the stored
    // content rely on that.
    std::vector<std::string> Post(const std::string& url, const std::string& login, const std::string& title) {
        return {"post",    "--url", url,          "--login", login,    "--blog-title", "B",
                "--title", title,   "--category", "日記",    "--body", "本文"};
    }

    // Writes a posted row without any post, for a blog the test cannot really post to. Post ID,
    // login and edit address stay unset, which is enough for a blog that is going to be skipped; a
    // row whose article must be reached needs them filled in, as the test of the vanished article
    // does.
    void AddHistoryRow(const std::string& url, const std::string& kind, const std::string& title) {
        HistoryEntry e;
        e.time = NowSeconds();
        e.blogUrl = url;
        e.blogKind = kind;
        e.title = title;
        e.outcome = kOutcomePosted;
        PostHistory(app.Path() / work_files::kPostHistory).Add(e);
    }

    // The articles a correction listed to choose among: the tab-separated lines of stderr, each
    // split into its fields.
    static std::vector<std::vector<std::string>> Listed(const std::string& err) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
            // A line without a tab is ordinary message text around the list, not an article.
            if (line.find('\t') == std::string::npos) continue;
            std::vector<std::string> fields;
            std::size_t start = 0;
            // The loop ends from inside, so that the field after the last tab is stored too. For
            // "a\tb" the first pass finds the tab at 1, stores "a" and sets start to 2; the second
            // finds none, and substr cuts the oversized count at the end of the line and stores
            // "b".
            for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
                fields.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            rows.push_back(fields);
        }
        return rows;
    }

    // The request bodies a blog received.
    static std::string Received(const test::FakeServer& server) {
        std::string all;
        // Target and body are both joined in, so a password sent in either would be found. Headers
        // are not part of the text.
        for (const auto& r : server.Requests()) all += r.target + "\n" + r.body + "\n";
        return all;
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
    // The scheduled time lies far ahead, so it cannot be refused as past or too soon. The exit
    // status tells the two refusals apart as well: 1 here for a blog that lacks the ability, 2 for
    // a time that cannot be used.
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
    // The XML-RPC blog comes first and could take the draft. Its empty post list at the end
    // therefore shows that the whole list was checked before the first post, not blog by blog
    // along the way.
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
    // One time in the past, one that is no date ("next week") and one 120 seconds ahead, short of
    // the five minutes the message asks for. All three must be quoted back to the user in 「」, and
    // only the last is checked for the five-minute advice.
    for (const std::string& when : {std::string("2020-01-01 10:00"), std::string("来週"), soon}) {
        SCOPED_TRACE(when);
        std::vector<std::string> args = Post(blog.Endpoint(), "admin", "題");
        args.insert(args.end(), {"--at", when});
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr("「" + when + "」"));
        if (when == soon) {
            EXPECT_THAT(r.err, HasSubstr("5 分以上先の日時を指定してください"));
        }
        EXPECT_THAT(r.err, Not(HasSubstr("RSS")));
    }
    EXPECT_TRUE(blog.Posts().empty());
}

TEST_F(AfterPostTest, UpdateAndDeleteGoToEveryBlogAndSkipTheBrowserOnes) {
    const std::string title = "直す記事";
    auto posted = Cli(Post(hatena.HatenaRoot(), "hatena-user", title), {"VELKARIN_PASSWORD=api-key"});
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    // Now two history rows carry the title, one on a blog that can be corrected and one on a blog
    // that cannot, so a single command has to deal with both.
    AddHistoryRow("https://example.blog.fc2.com/", "FC2", title);

    auto updated = Cli({"update", "--title", title, "--body", "新しい本文", "--new-title", "直した記事"},
                       {"VELKARIN_PASSWORD=api-key"});
    // A skipped blog is reported but does not count as a failure, so the status stays 0.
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
    // Even a run that could only skip ends with 0. The Hatena article is out of reach because the
    // update recorded its new title.
    EXPECT_EQ(byOld.exitCode, 0) << byOld.err;
    EXPECT_THAT(byOld.out, HasSubstr("スキップ: https://example.blog.fc2.com/"));
    EXPECT_FALSE(hatena.Entries()[0].deleted);

    // Without --yes the command is refused with 2 and the article stays, although the title names
    // exactly one.
    auto noYes = Cli({"delete", "--title", "直した記事"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(noYes.exitCode, 2);
    EXPECT_THAT(noYes.err, HasSubstr("--yes"));
    EXPECT_FALSE(hatena.Entries()[0].deleted);

    auto deleted = Cli({"delete", "--title", "直した記事", "--yes"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_THAT(deleted.out, HasSubstr("削除しました: " + hatena.HatenaRoot()));
    EXPECT_TRUE(hatena.Entries()[0].deleted);

    // Once its deletion is recorded the article no longer counts as posted, so the same title now
    // finds nothing and the run fails with 1.
    auto again = Cli({"delete", "--title", "直した記事", "--yes"}, {"VELKARIN_PASSWORD=api-key"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("「直した記事」を投稿した記事が投稿履歴にありません"));

    auto json = Cli({"history", "--json"});
    const auto rows = nlohmann::json::parse(json.out);
    std::vector<std::string> outcomes;
    for (const auto& row : rows) outcomes.push_back(row["outcome"]);
    // Newest first: the deletion, the update, the hand-written FC2 row and the original post. The
    // FC2 blog was skipped twice, and four rows in all show that a skip writes none.
    EXPECT_THAT(outcomes, ::testing::ElementsAre("deleted", "updated", "posted", "posted"));
    const std::string member = hatena.HatenaRoot() + "/entry/1";
    EXPECT_EQ(rows[0]["edit_address"], member);
    EXPECT_EQ(rows[1]["title"], "直した記事");
    EXPECT_EQ(rows[3]["login_id"], "hatena-user");
    // The history keeps the login, as the row above shows, but the password must not appear
    // anywhere in the output.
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
    // Login and address are the ones the article was posted with, so this record can supply the
    // password for the Hatena blog. The XML-RPC blog gets no record.
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"hatena-user", "api-key", hatena.HatenaRoot(), "B", "x", "", "x", "", ""});
    auto r = Cli({"delete", "--title", title, "--yes"}, {"VELKARIN_PASSWORD="});
    // One blog without a password makes the whole run end with 1, yet the deletion on the other
    // blog is still carried out and reported.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out, HasSubstr("失敗: " + blog.Endpoint() + ": パスワードがありません"));
    EXPECT_THAT(r.out, HasSubstr("削除しました: " + hatena.HatenaRoot()));
    EXPECT_TRUE(hatena.Entries()[0].deleted);
}

TEST_F(AfterPostTest, AHistoryFromBeforeTheNewColumnsStillListsAndTakesNewRows) {
    const auto file = app.Path() / work_files::kPostHistory;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Builds the table by hand without the columns for the edit address, the scheduled time and
    // the login. The single row has time 1, so it sorts behind anything posted during the test.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE posts (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, blog_url TEXT NOT NULL,"
                           " blog_kind TEXT NOT NULL, title TEXT NOT NULL, outcome TEXT NOT NULL,"
                           " post_id TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',"
                           " error TEXT NOT NULL DEFAULT '');"
                           "INSERT INTO posts (time, blog_url, blog_kind, title, outcome, post_id)"
                           " VALUES (1, 'https://b/xmlrpc.php', 'WordPress (XML-RPC)', '古い記事', 'posted', '5');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The connection is closed before the CLI opens the same file from its own process.
    sqlite3_close(db);
    auto old = Cli({"history", "--json"});
    ASSERT_EQ(old.exitCode, 0) << old.err;
    const auto rows = nlohmann::json::parse(old.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["post_id"], "5");
    // What the old table has no column for reads as an empty text for the address and as null for
    // the time, so a reader can tell "no schedule" from a time of 0.
    EXPECT_EQ(rows[0]["edit_address"], "");
    EXPECT_TRUE(rows[0]["scheduled_time"].is_null());

    auto posted = Cli(Post(hatena.HatenaRoot(), "hatena-user", "新しい記事"), {"VELKARIN_PASSWORD=api-key"});
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    const auto after = nlohmann::json::parse(Cli({"history", "--json"}).out);
    // The new row was added to the old table and stands first; the old row is still there, so the
    // file was extended and not replaced.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["edit_address"], hatena.HatenaRoot() + "/entry/1");
    EXPECT_EQ(after[1]["title"], "古い記事");
}

TEST_F(AfterPostTest, ATitleOfSeveralArticlesOnOneBlogChangesNothingUntilTheyAreChosen) {
    const std::string title = "今日の日記";
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", title)).exitCode, 0);
    // Captures by reference and asks the blog anew on each call. It also demands exactly two
    // posts, so a correction that wrongly created or dropped an article is caught as well as an
    // edit or a move to the trash.
    const auto untouched = [&] {
        for (const auto& p : blog.Posts()) {
            if (p.edits != 0 || p.trashed) return false;
        }
        return blog.Posts().size() == 2u;
    };

    for (const auto& args : {std::vector<std::string>{"update", "--title", title, "--body", "上書き"},
                             std::vector<std::string>{"delete", "--title", title, "--yes"}}) {
        SCOPED_TRACE(args[0]);
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(blog.Endpoint()));
        const auto listed = Listed(r.err);
        // Asserted before the loop, since indexing a shorter list would be undefined. Each row has
        // three fields: the time, the article's ID and an address, and the IDs 1 and 2 follow the
        // order of posting.
        ASSERT_EQ(listed.size(), 2u) << r.err;
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(listed[i].size(), 3u);
            EXPECT_THAT(listed[i][0], ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]+"));
            EXPECT_EQ(listed[i][1], std::to_string(i + 1));
        }
        EXPECT_TRUE(untouched());
    }

    // The arguments that cannot name an article are refused before anything starts.
    struct Refused {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"update", "--id", "1", "--body", "x"}, "--url"},
        {{"delete", "--yes"}, "--title"},
        {{"delete", "--title", title, "--id", "1", "--all", "--yes"}, "--all"},
    };
    // An ID is a number each blog gives out for itself, so without --url it names no article. The
    // other two cases give no selector at all, and several that contradict each other. All end
    // with 2, whereas a well-formed request for an unknown ID below ends with 1.
    for (const Refused& c : refused) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << " " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    auto noSuchId = Cli({"update", "--url", blog.Endpoint(), "--id", "9", "--body", "x"});
    EXPECT_EQ(noSuchId.exitCode, 1);
    EXPECT_THAT(noSuchId.err, HasSubstr("ID 9"));
    EXPECT_TRUE(untouched());

    // --all lifts the ambiguity that stopped the same title above, and each article is edited
    // exactly once.
    auto all = Cli({"update", "--title", title, "--all", "--body", "両方"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    ASSERT_EQ(blog.Posts().size(), 2u);
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_EQ(blog.Posts()[1].edits, 1);

    // By its ID alone the article keeps its title.
    auto second = Cli({"update", "--url", blog.Endpoint(), "--id", "2", "--body", "二つ目だけ"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The first article stays at one edit while the second goes from one to two, so the ID reached
    // only the article it names.
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_EQ(blog.Posts()[1].edits, 2);
    EXPECT_EQ(blog.Posts()[1].title, title);
    EXPECT_THAT(blog.Posts()[1].description, HasSubstr("二つ目だけ"));

    auto first = Cli({"delete", "--url", blog.Endpoint(), "--id", "1", "--yes"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(blog.Posts()[0].trashed);
    EXPECT_FALSE(blog.Posts()[1].trashed);
    // One article of the title is left: the title alone names it now.
    auto rest = Cli({"delete", "--title", title, "--yes"});
    // The same command ended with 2 while both articles stood. The recorded deletion of ID 1 takes
    // that article out of the choice.
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_TRUE(blog.Posts()[1].trashed);
}

// The question names each article by its blog's ID, so two of one title on one blog read apart.
TEST_F(AfterPostTest, TheDeleteQuestionNamesEachArticlesId) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", "日記")).exitCode, 0);
    // Stands in for the user: it keeps the question for the checks below and answers no, so
    // nothing may be deleted.
    struct Asked : Reporter {
        std::string question;
        bool Confirm(const std::string& q) override {
            question = q;
            return false;
        }
    } asked;
    DeleteInput input;
    input.which.title = "日記";
    input.which.all = true;
    input.ask = true;
    CancelToken cancel;
    // Runs in the test's own process, because the question has to reach the Reporter above. It
    // works on the same app folder, so it sees the two posts the CLI recorded.
    const auto outcome = RunOperation<DeleteOperation>(app.Path(), cancel, asked, input);
    // A declined question is a normal end: ok is true, and only the declined flag tells that
    // nothing was done.
    ASSERT_TRUE(outcome.end.ok) << outcome.end.message;
    EXPECT_TRUE(outcome.result.declined);
    EXPECT_THAT(asked.question, HasSubstr(blog.Endpoint() + "（記事 ID 1）"));
    EXPECT_THAT(asked.question, HasSubstr(blog.Endpoint() + "（記事 ID 2）"));
    EXPECT_FALSE(blog.Posts()[0].trashed);
}

TEST_F(AfterPostTest, TheRunsPasswordGoesOnlyToTheBlogItWasGivenFor) {
    const std::string title = "共通の題";
    // The login is the same as on the first blog and only the password differs, so the login
    // cannot serve to decide which blog a password belongs to.
    test::FakeXmlRpcBlog other{"admin", "zweites-kennwort"};
    other.AddCategory("1", "日記");
    ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", title)).exitCode, 0);
    ASSERT_EQ(Cli(Post(other.Endpoint(), "admin", title), {"VELKARIN_PASSWORD=zweites-kennwort"}).exitCode, 0);
    // Posting has just sent this blog its own password. Without clearing, the later check that an
    // update sent it would pass on that old request.
    other.ClearRequests();
    // Looks for the password as a whole XML-RPC string value, since two bare letters could turn up
    // by chance in other text.
    const std::string firstPassword = "<string>pw</string>";

    // Two blogs reached and no --url: the password was typed for neither in particular.
    auto neither = Cli({"update", "--title", title, "--body", "x"});
    EXPECT_EQ(neither.exitCode, 1);
    EXPECT_THAT(neither.out, HasSubstr("失敗: " + other.Endpoint() + ": パスワードがありません"));
    EXPECT_THAT(neither.out, HasSubstr("失敗: " + blog.Endpoint() + ": パスワードがありません"));
    EXPECT_THAT(Received(other), Not(HasSubstr(firstPassword)));

    // The other blog's own password from the blog list; the run's reaches it never.
    app.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"admin", "zweites-kennwort", other.Endpoint(), "B", "x", "", "x", "", ""});
    auto listed = Cli({"update", "--title", title, "--body", "y"});
    // Still 1, because the first blog has no record in the list and its password remains missing;
    // the other blog is updated all the same.
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_THAT(listed.out, HasSubstr("更新しました: " + other.Endpoint()));
    EXPECT_EQ(other.Posts()[0].edits, 1);
    EXPECT_THAT(Received(other), Not(HasSubstr(firstPassword)));
    EXPECT_THAT(Received(other), HasSubstr("zweites-kennwort"));

    auto named = Cli({"update", "--title", title, "--url", blog.Endpoint(), "--body", "z"});
    // Naming the blog with --url ties the run's password to it, so the update that failed twice
    // now works. The other blog keeps its single edit.
    EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_EQ(other.Posts()[0].edits, 1);
}

TEST_F(AfterPostTest, AnUpdateSendsItsLocalPicturesToTheBlogsMediaFirst) {
    test::FakeWordPressRest rest{"admin", "app-pw"};
    rest.AddCategory(5, "日記");
    ASSERT_EQ(Cli(Post(rest.Root(), "admin", "写真の記事"), {"VELKARIN_PASSWORD=app-pw"}).exitCode, 0);
    const auto folder = app.Path() / "記事";
    std::filesystem::create_directories(folder);
    // The picture lies beside the body file, and the body refers to it by bare name, so the name
    // has to be resolved against the body file's folder.
    std::filesystem::copy_file(std::filesystem::path(VELKARIN_SOURCE_DIR) / "tests/fixtures/pictures/gps.jpg",
                               folder / "写真.jpg");
    app.WriteBytes("記事/body.txt", "<p>夕焼け</p><img src=\"写真.jpg\" alt=\"\">");
    auto r = Cli({"update", "--title", "写真の記事", "--body-file", (folder / "body.txt").string()},
                 {"VELKARIN_PASSWORD=app-pw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string media, edit;
    // Picks the upload and the edit out of everything the blog received. The fake numbers its
    // posts from 101, so this test's one article is 101.
    for (const auto& req : rest.Requests()) {
        if (req.target.find("/wp/v2/media") != std::string::npos) media = req.body;
        if (req.method == "POST" && req.target.find("/wp/v2/posts/101") != std::string::npos) edit = req.body;
    }
    EXPECT_FALSE(media.empty());
    const auto uploads = rest.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, "写真.jpg");
    EXPECT_EQ(uploads[0].type, "image/jpeg");
    // The stored size equals the whole request body, so the picture travels as the raw body with
    // nothing wrapped around it.
    EXPECT_EQ(uploads[0].bytes, media.size());
    // The article the blog keeps now shows the blog's copy.
    EXPECT_THAT(rest.Posts().at(0).content, HasSubstr("src=\"" + uploads[0].sourceUrl + "\""));
    EXPECT_EQ(rest.Posts().at(0).updates, 1);
    // The edit request itself must already be free of local references, both a file: address and
    // the bare file name. This is what requires the upload to come first, as the blog's address
    // for the picture is known only after it.
    EXPECT_THAT(edit, Not(HasSubstr("file:")));
    EXPECT_THAT(edit, Not(HasSubstr("写真.jpg")));
}

TEST_F(AfterPostTest, AnArticleIsChosenByTheAddressTheListGives) {
    test::FakeWordPressRest rest{"admin", "app-pw"};
    rest.AddCategory(5, "日記");
    const std::vector<std::string> env = {"VELKARIN_PASSWORD=app-pw"};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Cli(Post(rest.Root(), "admin", "日記"), env).exitCode, 0);
    auto listed = Cli({"delete", "--title", "日記", "--yes"}, env);
    ASSERT_EQ(listed.exitCode, 2) << listed.err;
    const auto rows = Listed(listed.err);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 3u);
    EXPECT_EQ(rows[1][1], "102");
    // Forgets the requests made so far, so the check below sees only what the chosen deletion
    // sends.
    rest.ClearRequests();

    // The third field goes back to --address exactly as printed. One DELETE, for 102, shows that
    // it picks out one of two articles with the same title on the same blog.
    auto chosen = Cli({"delete", "--address", rows[1][2], "--yes"}, env);
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    std::vector<std::string> deleted;
    for (const auto& r : rest.Requests()) {
        if (r.method == "DELETE") deleted.push_back(r.target);
    }
    EXPECT_THAT(deleted, ::testing::ElementsAre(HasSubstr("/wp/v2/posts/102")));
}

TEST_F(AfterPostTest, ADeleteThatFindsTheArticleGoneRecordsItAndLaterCorrectionsGoOn) {
    const std::string title = "消された記事";
    test::FakeWordPressRest rest{"admin", "app-pw"};
    rest.AddCategory(5, "日記");
    ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", title)).exitCode, 0);
    ASSERT_EQ(Cli(Post(rest.Root(), "admin", title), {"VELKARIN_PASSWORD=app-pw"}).exitCode, 0);
    // The XML-RPC article goes to the trash behind the history's back: deleted, then its posted
    // row written again, as a history that never heard of the deletion has it.
    ASSERT_EQ(Cli({"delete", "--title", title, "--url", blog.Endpoint(), "--yes"}).exitCode, 0);
    ASSERT_TRUE(blog.Posts()[0].trashed);
    // With the trash emptied the blog no longer has article 1 at all, so a deletion finds nothing
    // to act on.
    blog.EmptyTrash();
    HistoryEntry row;
    row.time = NowSeconds();
    row.blogUrl = blog.Endpoint();
    row.blogKind = "xmlrpc";
    row.title = title;
    row.outcome = kOutcomePosted;
    // Unlike the rows of AddHistoryRow, this one needs the ID and the login, because the CLI must
    // really ask the blog about the article.
    row.postId = "1";
    row.loginId = "admin";
    PostHistory(app.Path() / work_files::kPostHistory).Add(row);
    // The REST article was trashed in the blog's own editor.
    rest.editAnswer = [](const std::string&, long) {
        return test::FakeWordPressRest::Answer{
            410,
            R"({"code":"rest_already_trashed","message":"The post has already been deleted.","data":{"status":410}})"};
    };
    app.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(app.Path() / "wploop.csv", {"admin", "pw", blog.Endpoint(), "B", "x", "", "x", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv", {"admin", "app-pw", rest.Root(), "B", "x", "", "x", "", ""});

    auto gone = Cli({"delete", "--title", title, "--yes"}, {"VELKARIN_PASSWORD="});
    // An article that is already gone counts as success, since the wanted state is reached; only
    // the printed wording differs from a deletion made now.
    EXPECT_EQ(gone.exitCode, 0) << gone.out << gone.err;
    EXPECT_THAT(gone.out, HasSubstr("削除済みでした: " + blog.Endpoint()));
    EXPECT_THAT(gone.out, HasSubstr("削除済みでした: " + rest.Root()));
    const auto rows = nlohmann::json::parse(Cli({"history", "--json"}).out);
    ASSERT_GE(rows.size(), 2u);
    // The two newest rows are the ones this run wrote, one for each blog. They are what keeps the
    // next correction from trying these articles again.
    EXPECT_EQ(rows[0]["outcome"], "deleted");
    EXPECT_EQ(rows[1]["outcome"], "deleted");

    // Nothing of the title is left to look for.
    auto again = Cli({"update", "--title", title, "--body", "x"}, {"VELKARIN_PASSWORD="});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("投稿履歴にありません"));
}

// The time typed is the user's local time; the blog gets that instant in UTC, whatever the day in
// UTC is (Tokyo's 05:30 on New Year's Day is 20:30 of the year before).
TEST_F(AfterPostTest, AScheduledPostReachesEachBlogAtTheInstantTyped) {
    test::FakeWordPressRest rest{"admin", "app-pw"};
    rest.AddCategory(5, "日記");
    auto at = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--at", "2100-01-01 05:30"});
        return args;
    };
    // TZ is set for the run itself, so the outcome does not depend on the time zone of the
    // machine. Tokyo is nine hours ahead of UTC, which turns 05:30 on 1 January 2100 into 20:30 on
    // 31 December 2099.
    auto viaRest = Cli(at(Post(rest.Root(), "admin", "予約")), {"VELKARIN_PASSWORD=app-pw", "TZ=Asia/Tokyo"});
    ASSERT_EQ(viaRest.exitCode, 0) << viaRest.err;
    auto viaXmlRpc = Cli(at(Post(blog.Endpoint(), "admin", "予約")), {"VELKARIN_PASSWORD=pw", "TZ=Asia/Tokyo"});
    ASSERT_EQ(viaXmlRpc.exitCode, 0) << viaXmlRpc.err;

    ASSERT_EQ(rest.Posts().size(), 1u);
    EXPECT_EQ(rest.Posts()[0].askedStatus, "future");
    EXPECT_EQ(rest.Posts()[0].status, "future");
    EXPECT_EQ(rest.Posts()[0].dateGmt, "2099-12-31T20:30:00");
    EXPECT_THAT(rest.Posts()[0].categories, ::testing::ElementsAre(5));
    EXPECT_EQ(rest.Posts()[0].content, "本文");
    ASSERT_EQ(blog.Posts().size(), 1u);
    // The same instant as on the REST blog, in the compact date form that XML-RPC uses.
    EXPECT_EQ(blog.Posts()[0].dateCreatedGmt, "20991231T20:30:00Z");
    EXPECT_TRUE(blog.Posts()[0].future);
    EXPECT_EQ(blog.Posts()[0].categoryId, "1");
    EXPECT_EQ(blog.Posts()[0].description, "本文");
}

// A correction that one blog of several refuses: the others are changed, the refusing one is
// named with the blog's reason, its row says failed, and the run ends with a non-zero status.
TEST_F(AfterPostTest, AnUpdateOrDeleteOneBlogRefusesStillChangesTheOthersAndFails) {
    const std::string title = "三つのブログ";
    test::FakeWordPressRest rest{"admin", "app-pw"};
    rest.AddCategory(5, "日記");
    ASSERT_EQ(Cli(Post(blog.Endpoint(), "admin", title)).exitCode, 0);
    ASSERT_EQ(Cli(Post(rest.Root(), "admin", title), {"VELKARIN_PASSWORD=app-pw"}).exitCode, 0);
    ASSERT_EQ(Cli(Post(hatena.HatenaRoot(), "hatena-user", title), {"VELKARIN_PASSWORD=api-key"}).exitCode, 0);
    app.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(app.Path() / "wploop.csv", {"admin", "pw", blog.Endpoint(), "B", "x", "", "x", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv", {"admin", "app-pw", rest.Root(), "B", "x", "", "x", "", ""});
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"hatena-user", "api-key", hatena.HatenaRoot(), "B", "x", "", "x", "", ""});
    const std::vector<std::string> noRunPassword = {"VELKARIN_PASSWORD="};
    auto outcomes = [&](std::size_t n) {
        std::map<std::string, std::string> byBlog;
        const auto rows = nlohmann::json::parse(Cli({"history", "--json"}).out);
        // Keyed by blog, so the order in which the blogs were handled does not matter. With n at
        // 3, a blog that wrote two rows would push another out of the map and the comparison would
        // fail.
        for (std::size_t i = 0; i < n && i < rows.size(); ++i) byBlog[rows[i]["blog_url"]] = rows[i]["outcome"];
        return byBlog;
    };

    // A 500 is a real refusal, unlike the 410 for an article already gone, so this blog has to be
    // reported as failed.
    rest.editAnswer = [](const std::string&, long) {
        return test::FakeWordPressRest::Answer{
            500,
            R"({"code":"db_update_error","message":"Could not update post in the database.","data":{"status":500}})"};
    };
    auto updated = Cli({"update", "--title", title, "--body", "直した本文"}, noRunPassword);
    EXPECT_EQ(updated.exitCode, 1) << updated.out << updated.err;
    EXPECT_THAT(updated.out, HasSubstr("更新しました: " + blog.Endpoint()));
    EXPECT_THAT(updated.out, HasSubstr("更新しました: " + hatena.HatenaRoot()));
    EXPECT_THAT(updated.out, HasSubstr("失敗: " + rest.Root()));
    EXPECT_THAT(updated.out, HasSubstr("Could not update post in the database."));
    EXPECT_EQ(blog.Posts()[0].description, "直した本文");
    // The update gives only a new body, and the article must stay published through it.
    EXPECT_TRUE(blog.Posts()[0].published);
    EXPECT_EQ(hatena.Entries()[0].content, "直した本文");
    EXPECT_EQ(rest.Posts()[0].content, "本文");
    EXPECT_EQ(outcomes(3),
              (std::map<std::string, std::string>{
                  {blog.Endpoint(), "updated"}, {rest.Root(), "failed"}, {hatena.HatenaRoot(), "updated"}}));

    // The roles change for the deletion: the REST blog answers normally again, and the XML-RPC
    // blog now faults on its delete call.
    rest.editAnswer = nullptr;
    blog.faultFor["blogger.deletePost"] = "Sorry, the post could not be deleted.";
    auto deleted = Cli({"delete", "--title", title, "--all", "--yes"}, noRunPassword);
    EXPECT_EQ(deleted.exitCode, 1) << deleted.out << deleted.err;
    EXPECT_THAT(deleted.out, HasSubstr("失敗: " + blog.Endpoint()));
    EXPECT_THAT(deleted.out, HasSubstr("Sorry, the post could not be deleted."));
    EXPECT_THAT(deleted.out, HasSubstr("削除しました: " + rest.Root()));
    EXPECT_THAT(deleted.out, HasSubstr("削除しました: " + hatena.HatenaRoot()));
    EXPECT_FALSE(blog.Posts()[0].trashed);
    EXPECT_EQ(rest.Posts()[0].status, "trash");
    EXPECT_TRUE(hatena.Entries()[0].deleted);
    EXPECT_EQ(outcomes(3),
              (std::map<std::string, std::string>{
                  {blog.Endpoint(), "failed"}, {rest.Root(), "deleted"}, {hatena.HatenaRoot(), "deleted"}}));
}

}  // namespace
}  // namespace velkarin
