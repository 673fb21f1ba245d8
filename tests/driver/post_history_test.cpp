// The post history: its store, the rows the runs add for every blog kind, a history that cannot be
// written, skipping articles already posted, starting a loop at a later record and the dry run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_atompub.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_jugem.h"
#include "fakes/fake_seesaa.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char kLogin[] = "user@example.jp";
const char kPassword[] = "秘密pw";

HistoryEntry Row(std::int64_t time, const std::string& url, const std::string& title, const std::string& outcome) {
    HistoryEntry e;
    e.time = time;
    e.blogUrl = url;
    e.blogKind = "WordPress (XML-RPC)";
    e.title = title;
    e.outcome = outcome;
    return e;
}

std::vector<std::string> Titles(const std::vector<HistoryEntry>& rows) {
    std::vector<std::string> titles;
    for (const auto& r : rows) titles.push_back(r.title + ":" + r.outcome);
    return titles;
}

TEST(PostHistoryStoreTest, NewestFirstLimitedAndOnlyRecentPostsCountAsPosted) {
    test::TempAppFolder app;
    const auto file = app.Path() / work_files::kPostHistory;
    EXPECT_FALSE(PostHistory::OpenForReading(file).has_value());  // no history yet, and none made
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::int64_t now = NowSeconds();
    {
        PostHistory h(file);
        h.Add(Row(now - 90000, "http://b/x", "古い", kOutcomePosted));
        h.Add(Row(now - 60, "http://b/x", "失敗した", kOutcomeFailed));
        h.Add(Row(now - 30, "http://b/x", "新しい", kOutcomePosted));
        h.Add(Row(now - 30, "http://other/x", "別のブログ", kOutcomePosted));
        h.Add(Row(now - 20, "http://b/x", "分からない", kOutcomeUnknown));
    }
    auto h = PostHistory::OpenForReading(file);
    ASSERT_TRUE(h.has_value());
    // Same second: the later row first.
    EXPECT_THAT(Titles(h->Newest()), ElementsAre("分からない:unknown", "別のブログ:posted", "新しい:posted",
                                                 "失敗した:failed", "古い:posted"));
    EXPECT_THAT(Titles(h->Newest(2)), ElementsAre("分からない:unknown", "別のブログ:posted"));

    const std::int64_t dayAgo = now - kDuplicateWindowSeconds;
    EXPECT_TRUE(h->PostedSince("http://b/x", "新しい", dayAgo).has_value());
    EXPECT_FALSE(h->PostedSince("http://b/x", "古い", dayAgo).has_value());      // more than 24 hours ago
    EXPECT_FALSE(h->PostedSince("http://b/x", "失敗した", dayAgo).has_value());  // never got out
    EXPECT_FALSE(h->PostedSince("http://b/x", "別のブログ", dayAgo).has_value());
    EXPECT_FALSE(h->PostedSince("http://b/x", "新しい ", dayAgo).has_value());
    // Perhaps created: a repeat would risk a second copy, so it counts as posted.
    EXPECT_TRUE(h->PostedSince("http://b/x", "分からない", dayAgo).has_value());

    // In WAL mode: the run's writes never wait for a reader.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(PostHistoryStoreTest, OneBlogAtItsXmlRpcEndpointAndItsRestRootIsOneBlog) {
    struct Pair {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    } pairs[] = {
        {"endpoint and wp-json root", "https://Ex.jp/blog/xmlrpc.php", "https://ex.jp/blog/wp-json/", true},
        {"endpoint and rest_route", "http://ex.jp/xmlrpc.php", "https://ex.jp/index.php?rest_route=/", true},
        {"home with and without slash", "https://ex.jp/blog", "https://ex.jp/blog/xmlrpc.php", true},
        {"another path", "https://ex.jp/a/xmlrpc.php", "https://ex.jp/b/xmlrpc.php", false},
        {"another host", "https://ex.jp/xmlrpc.php", "https://ex2.jp/xmlrpc.php", false},
        {"another port", "http://127.0.0.1:81/xmlrpc.php", "http://127.0.0.1:82/wp-json/", false},
        {"another query", "https://ex.jp/xmlrpc.php", "https://ex.jp/xmlrpc.php?other", false},
    };
    for (const Pair& r : pairs) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(BlogKey(r.a) == BlogKey(r.b), r.same) << BlogKey(r.a) << " / " << BlogKey(r.b);
    }

    test::TempAppFolder app;
    const std::int64_t now = NowSeconds();
    PostHistory(app.Path() / work_files::kPostHistory)
        .Add(Row(now - 30, "https://ex.jp/xmlrpc.php", "春", kOutcomePosted));
    EXPECT_TRUE(RecentPost(app.Folder(), "https://ex.jp/wp-json/", "春", now).has_value());
    EXPECT_FALSE(RecentPost(app.Folder(), "https://ex.jp/other/wp-json/", "春", now).has_value());
}

TEST(PostHistoryStoreTest, TheAddressIsKeptAsTypedButForAPasswordWrittenIntoIt) {
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"http://b.example/xmlrpc/blog", "http://b.example/xmlrpc/blog"},
        {"http://alice:blog@b.example/xmlrpc/blog", "http://alice:********@b.example/xmlrpc/blog"},
        {"https://alice@b.example:8080/wp-json/", "https://alice@b.example:8080/wp-json/"},
        {"http://b.example/?u=a:b@c", "http://b.example/?u=a:b@c"},
        {"http://b.example:8080/x", "http://b.example:8080/x"},
        {"http://a:p@ss@b.example", "http://a:********@b.example"},
    };
    for (const Case& c : cases) EXPECT_EQ(HistoryUrl(c.typed), c.kept) << c.typed;
}

TEST(PostHistoryStoreTest, JsonHasEveryFieldAndSurvivesTextThatIsNotUtf8) {
    HistoryEntry e = Row(0, "https://b/xmlrpc.php", "題 \"引用\"\n二行", kOutcomeFailed);
    e.id = 3;
    e.postId = "12";
    e.address = "https://b/?p=12";
    e.error = std::string("bad \xff byte");
    const auto parsed = nlohmann::json::parse(HistoryJson({e}));
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["id"], 3);
    EXPECT_EQ(parsed[0]["time"], "1970-01-01T00:00:00Z");
    EXPECT_EQ(parsed[0]["blog_url"], "https://b/xmlrpc.php");
    EXPECT_EQ(parsed[0]["blog_kind"], "WordPress (XML-RPC)");
    EXPECT_EQ(parsed[0]["title"], "題 \"引用\"\n二行");
    EXPECT_EQ(parsed[0]["outcome"], "failed");
    EXPECT_EQ(parsed[0]["post_id"], "12");
    EXPECT_EQ(parsed[0]["address"], "https://b/?p=12");
    EXPECT_THAT(parsed[0]["error"].get<std::string>(), HasSubstr("bad"));
    EXPECT_EQ(nlohmann::json::parse(HistoryJson({})), nlohmann::json::array());
}

class HistoryRunTest : public ::testing::Test {
protected:
    HistoryRunTest() {
        wordpress.AddCategory("7", "日記");
        seesaa.Configure(app.settings);
        window.article.blogUrl = wordpress.Endpoint();
        window.article.loginId = kLogin;
        window.article.password = kPassword;
        window.article.blogTitle = "WP ブログ";
        window.article.title = "窓の記事";
        window.article.category = "日記";
        window.article.body = "窓の本文";
    }

    static SettingsRecord Record(const std::string& url, const std::string& blogTitle, const std::string& title,
                                 const std::string& category, const std::string& password = kPassword) {
        return {kLogin, password, url, blogTitle, title, category, title + " の本文", "", ""};
    }

    void WriteList(const std::vector<SettingsRecord>& records) {
        app.WriteBytes("wploop.csv", "");
        for (const auto& r : records) AppendSettingsRecord(app.Path() / "wploop.csv", r);
    }

    std::vector<HistoryEntry> History() {
        auto h = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
        return h ? h->Newest() : std::vector<HistoryEntry>{};
    }

    std::vector<std::string> WordPressTitles() {
        std::vector<std::string> titles;
        for (const auto& p : wordpress.Posts()) {
            if (p.published) titles.push_back(p.title);
        }
        return titles;
    }

    test::TempAppFolder app;
    PostInput window;
    test::FakeXmlRpcBlog wordpress{kLogin, kPassword};
    test::FakeJugem jugem{kLogin, kPassword, {{"3", "日記"}}};
    test::FakeSeesaa seesaa{kLogin, kPassword, {{"101", "ブログA", {{"1", "日記"}}}}};
    test::FakeDtiBlog dti{kLogin, kPassword, {{"11", "日記"}}};
    test::FakeFc2 fc2{kLogin, kPassword};
};

// The same fixture for the tests that start Chromium (a real browser blog or the video lookup).
using HistoryRunInBrowser = HistoryRunTest;

TEST_F(HistoryRunInBrowser, EveryKindAddsARowForItsPostAndForItsFailureWithoutThePassword) {
    window.article.loop = true;
    WriteList({Record(wordpress.Endpoint(), "WP ブログ", "WP の記事", "日記"),
               Record(fc2.LoginUrl(), "FC2 ブログ", "FC2 の記事", "日記"),
               Record(jugem.BlogUrl(), "JUGEM ブログ", "JUGEM の記事", "日記"),
               Record(seesaa.BlogUrl("myblog"), "ブログA", "Seesaa の記事", "日記"),
               Record(dti.BlogUrl(), "DTI ブログ", "DTI の記事", "日記")});
    PostArticle(app.Context(), window);
    auto rows = History();
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> kinds, keys;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        EXPECT_EQ(it->outcome, kOutcomePosted) << it->title << ": " << it->error;
        EXPECT_GT(it->time, NowSeconds() - 600);
        kinds.push_back(BlogKindDisplayName(it->blogKind) + " " + it->title);
        keys.push_back(it->blogKind);
    }
    EXPECT_THAT(kinds, ElementsAre("WordPress (XML-RPC) WP の記事", "FC2 FC2 の記事", "JUGEM JUGEM の記事",
                                   "Seesaa Seesaa の記事", "DTI blog DTI の記事"));
    // The history keeps each row's stable key; the name the user reads comes from the registry.
    EXPECT_THAT(keys, ElementsAre("xmlrpc", "fc2", "jugem", "seesaa", "dtiblog"));
    EXPECT_EQ(rows.back().blogUrl, wordpress.Endpoint());

    // Failures: a browser service that refuses the login, and an XML-RPC fault that quotes the
    // password back; the row keeps the error, never the password.
    wordpress.faultFor["metaWeblog.newPost"] = std::string("login failed for ") + kPassword;
    for (const SettingsRecord& r : {Record(jugem.BlogUrl(), "JUGEM ブログ", "JUGEM 二", "日記", "wrong-pass"),
                                    Record(wordpress.Endpoint(), "WP ブログ", "WP 二", "日記")}) {
        WriteList({r});
        EXPECT_THROW(PostArticle(app.Context(), window), LoopStopped);
    }
    rows = History();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(BlogKindDisplayName(rows[1].blogKind), "JUGEM");
    EXPECT_EQ(rows[1].outcome, kOutcomeFailed);
    EXPECT_FALSE(rows[1].error.empty());
    EXPECT_EQ(rows[0].title, "WP 二");
    EXPECT_EQ(rows[0].outcome, kOutcomeFailed);
    EXPECT_THAT(rows[0].error, HasSubstr("login failed for ********"));
    const std::string bytes =
        app.ReadBytes(work_files::kPostHistory) + app.ReadBytes(std::string(work_files::kPostHistory) + "-wal");
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_EQ(bytes.find("wrong-pass"), std::string::npos);
}

TEST_F(HistoryRunTest, TheAtomPubKindsAddRowsWithTheirKeysAndTheArticlesAddresses) {
    test::FakeAtomPub atompub{kLogin, kPassword};
    window.article.loop = true;
    WriteList({Record(atompub.HatenaRoot(), "はてな", "はてなの記事", "日記"),
               Record(atompub.LivedoorRoot(), "livedoor", "livedoor の記事", "日記")});
    PostArticle(app.Context(), window);
    auto rows = History();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].blogKind, "hatena");
    EXPECT_EQ(rows[0].blogKind, "livedoor");
    for (const HistoryEntry& e : rows) {
        EXPECT_EQ(e.outcome, kOutcomePosted) << e.title << ": " << e.error;
        EXPECT_THAT(e.address, HasSubstr(atompub.Base() + "/entry/"));
    }
}

TEST_F(HistoryRunTest, AHistoryThatCannotBeWrittenWarnsAndThePostGoesOut) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    sqlite3* holder = nullptr;
    const auto file = app.Path() / work_files::kPostHistory;
    const Case cases[] = {
        {"no database", [&] { app.WriteBytes(work_files::kPostHistory, std::string(8192, 'x')); }},
        {"a folder in its place", [&] { std::filesystem::create_directory(file); }},
        {"locked by another writer",
         [&] {
             PostHistory(file).Add(Row(0, "http://b/", "t", kOutcomePosted));
             ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        ASSERT_NO_FATAL_FAILURE(c.spoil());
        app.reporter.steps.clear();
        window.article.title = "記事 " + std::to_string(++n);
        EXPECT_NO_THROW(PostArticle(app.Context(), window));
        EXPECT_EQ(WordPressTitles().back(), window.article.title);
        EXPECT_THAT(app.reporter.steps, ::testing::Contains(HasSubstr("警告: 投稿履歴 history.sqlite3")));
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(WordPressTitles().size(), 3u);
}

TEST_F(HistoryRunTest, SkipPostedPassesOverArticlesPostedInTheLastDayOnly) {
    PostArticle(app.Context(), window);
    {
        // A day-old post of another title, and a failed one, do not count.
        PostHistory h(app.Path() / work_files::kPostHistory);
        h.Add(Row(NowSeconds() - kDuplicateWindowSeconds - 5, wordpress.Endpoint(), "昨日の記事", kOutcomePosted));
        h.Add(Row(NowSeconds(), wordpress.Endpoint(), "失敗した記事", kOutcomeFailed));
    }
    PostInput options = window;
    options.skipPosted = true;
    auto skipped = [](const PostResult& result) {
        std::vector<std::string> said;
        for (const SkippedPost& p : result.skipped)
            said.push_back(std::to_string(p.record) + " " + p.title + " " + p.earlier.outcome);
        return said;
    };
    PostResult result;
    PostArticle(app.Context(), options, result);  // the window's article again: skipped
    EXPECT_THAT(skipped(result), ElementsAre("0 窓の記事 posted"));

    options.article.loop = true;
    window.article.loop = true;
    WriteList({Record(wordpress.Endpoint(), "WP", "窓の記事", "日記"),
               Record(wordpress.Endpoint(), "WP", "昨日の記事", "日記"),
               Record(wordpress.Endpoint(), "WP", "失敗した記事", "日記"),
               Record(wordpress.Endpoint() + "?other", "WP", "窓の記事", "日記")});
    result = {};
    PostArticle(app.Context(), options, result);
    EXPECT_THAT(skipped(result), ElementsAre("1 窓の記事 posted"));
    EXPECT_THAT(WordPressTitles(), ElementsAre("窓の記事", "昨日の記事", "失敗した記事", "窓の記事"));
    // Without the option every record goes out again.
    PostArticle(app.Context(), window);
    EXPECT_EQ(WordPressTitles().size(), 8u);
}

// What --skip-posted makes of each way an earlier attempt of the same article ended today: an
// article the blog shows, or will show by itself, is not sent again; one that is not out is.
TEST_F(HistoryRunTest, SkipPostedPassesOverWhatTheBlogShowsOrWillShowAndSendsTheRestAgain) {
    struct Case {
        const char* outcome;
        bool sentAgain;
    };
    const Case cases[] = {
        {kOutcomePosted, false},    {kOutcomeUnknown, false},  // the blog may have made it
        {kOutcomeScheduled, false},                            // goes public by itself
        {kOutcomeDraft, true},                                 // kept back: posting is the next step
        {kOutcomeCancelled, true},  {kOutcomeFailed, true},    // the blog made nothing
    };
    PostInput options = window;
    options.skipPosted = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        std::filesystem::remove(app.Path() / work_files::kPostHistory);
        PostHistory(app.Path() / work_files::kPostHistory)
            .Add(Row(NowSeconds() - 60, wordpress.Endpoint(), window.article.title, c.outcome));
        const std::size_t before = WordPressTitles().size();
        PostResult result;
        PostArticle(app.Context(), options, result);
        EXPECT_EQ(WordPressTitles().size(), before + (c.sentAgain ? 1 : 0));
        ASSERT_EQ(result.skipped.size(), c.sentAgain ? 0u : 1u);
        if (!c.sentAgain) {
            EXPECT_EQ(result.skipped[0].earlier.outcome, c.outcome);
        }
    }
}

// A history that cannot be read does not stop the post: the user is told which file and that it
// went out unchecked, the article goes out once, and the file is left as it was for the user to
// look at (never replaced by an empty history). `said` is what the reading failed at, in SQLite's
// words.
class UnreadableHistoryTest : public HistoryRunTest {
protected:
    UnreadableHistoryTest() { options.skipPosted = true; }
    const std::filesystem::path file = app.Path() / work_files::kPostHistory;
    PostInput options = window;

    void PostOnceAndKeepTheFile(const std::string& said) {
        namespace fs = std::filesystem;
        std::string before;
        if (fs::is_regular_file(file)) {
            const auto perms = fs::status(file).permissions();
            fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
            before = app.ReadBytes(work_files::kPostHistory);
            fs::permissions(file, perms);
        }
        app.reporter.steps.clear();
        const std::size_t sent = WordPressTitles().size();
        PostResult result;
        EXPECT_NO_THROW(PostArticle(app.Context(), options, result));
        EXPECT_EQ(WordPressTitles().size(), sent + 1);
        EXPECT_TRUE(result.skipped.empty());
        EXPECT_THAT(app.reporter.steps,
                    ::testing::Contains(::testing::AllOf(HasSubstr("投稿履歴 history.sqlite3"), HasSubstr(said),
                                                         HasSubstr("投稿済みかどうか確かめられないまま投稿します"))));
        if (!fs::is_regular_file(file)) return;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(app.ReadBytes(work_files::kPostHistory), before);
    }
};

TEST_F(UnreadableHistoryTest, GarbageACutFileOrAFolderIsNamedLeftAsItWasAndThePostGoesOutOnce) {
    // A real history of this article, posted today, cut in the middle of its table.
    const auto cutHistory = [&] {
        {
            PostHistory h(file);
            for (int i = 0; i < 200; ++i) {
                h.Add(Row(NowSeconds() - 60, wordpress.Endpoint(), "記事 " + std::to_string(i), kOutcomePosted));
            }
            h.Add(Row(NowSeconds() - 60, wordpress.Endpoint(), window.article.title, kOutcomePosted));
        }
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        const auto size = std::filesystem::file_size(file);
        ASSERT_GT(size, 8192u) << "the rows fill more than the first pages";
        std::filesystem::resize_file(file, size / 2 + 100);  // not on a page's end
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* said;
    };
    const Case cases[] = {
        {"garbage bytes", [&] { app.WriteBytes(work_files::kPostHistory, std::string(8192, '\x9c')); },
         "file is not a database"},
        {"cut short", cutHistory, "malformed"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "unable to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        ASSERT_NO_FATAL_FAILURE(c.spoil());
        PostOnceAndKeepTheFile(c.said);
    }
}

TEST_F(UnreadableHistoryTest, AFileWithoutPermissionToReadIsNamedLeftAsItWasAndThePostGoesOutOnce) {
    PostHistory(file).Add(Row(NowSeconds() - 60, wordpress.Endpoint(), window.article.title, kOutcomePosted));
    std::filesystem::permissions(file, std::filesystem::perms::none);
    if (std::ifstream(file).good()) {
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        GTEST_SKIP() << "the file can be read without permission: running as root";
    }
    PostOnceAndKeepTheFile("unable to open");
}

// The run's clock, not the machine's, says when a row was written, what counts as just posted and
// which scheduled time is past.
TEST_F(HistoryRunTest, TheRunsClockDecidesTheRowsTimeTheRepostWindowAndThePast) {
    const std::int64_t later = NowSeconds() + 10 * 24 * 60 * 60;  // ten days from the machine's now
    test::FixedClock clock(later);
    app.clock = &clock;
    PostArticle(app.Context(), window);
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].time, later);

    PostInput again = window;
    again.skipPosted = true;
    PostResult skipped;
    PostArticle(app.Context(), again, skipped);
    EXPECT_EQ(skipped.skipped.size(), 1u);  // within the 24 hours of the run's clock
    clock.Set(later + kDuplicateWindowSeconds + 1);
    PostResult posted;
    PostArticle(app.Context(), again, posted);
    EXPECT_TRUE(posted.skipped.empty());
    EXPECT_EQ(WordPressTitles().size(), 2u);

    // An hour ahead of the machine's clock is days behind the run's.
    PostInput scheduled = window;
    scheduled.mode = PostMode::Scheduled;
    scheduled.publishAt = NowSeconds() + 60 * 60;
    try {
        PostArticle(app.Context(), scheduled);
        ADD_FAILURE() << "a time before the run's now was taken";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("過去の時刻"));
    }
    EXPECT_EQ(WordPressTitles().size(), 2u);
}

TEST_F(HistoryRunTest, ALoopStartsAtTheRecordItIsToldAndSaysWhereToGoOn) {
    window.article.loop = true;
    WriteList({Record(wordpress.Endpoint(), "WP", "一", "日記"), Record(wordpress.Endpoint(), "WP", "二", "旅行"),
               Record(wordpress.Endpoint(), "WP", "三", "日記")});
    int stoppedAt = 0;
    try {
        PostArticle(app.Context(), window);
    } catch (const LoopStopped& e) {
        stoppedAt = e.record();
    }
    EXPECT_EQ(stoppedAt, 2);
    EXPECT_THAT(WordPressTitles(), ElementsAre("一"));

    wordpress.AddCategory("8", "旅行");
    PostInput options = window;
    options.fromRecord = stoppedAt;
    app.reporter.records.clear();
    PostResult result;
    EXPECT_EQ(PostLoop(app.Context(), options, result), 3);
    EXPECT_THAT(WordPressTitles(), ElementsAre("一", "二", "三"));
    EXPECT_THAT(app.reporter.records, ElementsAre("2/3 " + wordpress.Endpoint(), "3/3 " + wordpress.Endpoint()));

    for (int from : {0, 4}) {
        options.fromRecord = from;
        try {
            PostLoop(app.Context(), options, result);
            ADD_FAILURE() << "no error for " << from;
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr("3 件の記事しかありません"));
        }
    }
    EXPECT_EQ(WordPressTitles().size(), 3u);
}

TEST_F(HistoryRunTest, ALoopWhoseEveryRecordWasJustPostedGathersNothing) {
    window.article.loop = true;
    WriteList({Record(wordpress.Endpoint(), "WP", "一", "日記"), Record(wordpress.Endpoint(), "WP", "二", "日記")});
    PostArticle(app.Context(), window);
    app.reporter.steps.clear();
    const auto requests = wordpress.Requests().size();
    PostInput options = window;
    options.skipPosted = true;
    PostResult result;
    PostArticle(app.Context(), options, result);
    EXPECT_TRUE(result.published.empty());
    std::vector<int> skipped;
    for (const SkippedPost& p : result.skipped) skipped.push_back(p.record);
    EXPECT_THAT(skipped, ElementsAre(1, 2));
    EXPECT_THAT(app.reporter.steps, ::testing::Not(::testing::Contains("RSS を取得しています…")));
    EXPECT_EQ(wordpress.Requests().size(), requests);
}

TEST_F(HistoryRunTest, AMissingCategoryOrABadCountStopsTheRunBeforeAnythingIsGathered) {
    struct Case {
        const char* name;
        bool loop;
        std::string category, count, message;
    } cases[] = {
        {"single, no category", false, "", "1", "カテゴリーが選ばれていません"},
        {"single, count too big", false, "日記", "40000", "取込数"},
        {"single, count in letters", false, "日記", "abc", "取込数"},
        {"loop, a record without category", true, "", "1", "2 件目"},
        {"loop, count too big", true, "日記", "40000", "取込数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.article.loop = c.loop;
        window.article.category = c.loop ? "日記" : c.category;
        window.article.material.itemCount = c.count;
        WriteList(
            {Record(wordpress.Endpoint(), "WP", "一", "日記"), Record(wordpress.Endpoint(), "WP", "二", c.category)});
        app.reporter.steps.clear();
        try {
            PostArticle(app.Context(), window);
            ADD_FAILURE() << "posted";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_THAT(app.reporter.steps, ::testing::Not(::testing::Contains("RSS を取得しています…")));
    }
    EXPECT_TRUE(wordpress.Requests().empty());
}

TEST_F(HistoryRunTest, MaterialGivenToTheRunIsUsedInsteadOfGatheringAgain) {
    std::vector<std::string> bodies;
    PostResult first;
    PostArticle(app.Context(), window, first, PostAction::Show);
    ASSERT_TRUE(first.material.has_value());
    ASSERT_EQ(first.preview.size(), 1u);
    bodies.push_back(first.preview[0].args.body);
    EXPECT_THAT(app.reporter.steps, ::testing::Contains("RSS を取得しています…"));

    Gathered reused;
    reused.embed = "<iframe src=\"https://www.youtube.com/embed/abc\"></iframe>";
    PostInput options = window;
    options.material = reused;
    app.reporter.steps.clear();
    PostResult second;
    PostArticle(app.Context(), options, second, PostAction::Show);
    EXPECT_THAT(app.reporter.steps, ::testing::Not(::testing::Contains("RSS を取得しています…")));
    for (const Article& a : second.preview) bodies.push_back(a.args.body);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_THAT(bodies[1], HasSubstr("窓の本文<iframe src=\"https://www.youtube.com/embed/abc\"></iframe>"));
    EXPECT_TRUE(wordpress.Requests().empty());
}

}  // namespace
}  // namespace velkarin
