// velkarin-cli and the post history: history [--limit N] [--json], post --skip-posted, --loop
// --from N, --dry-run, and a history that survives a killed run and a full disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "driver/post_history.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_server.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives velkarin-cli as a child process and compares three accounts of each run: what it printed,
// what the fake blog received, and what the history database in the temporary folder holds
// afterwards. Runs in one test share that folder, so a later run sees the rows of the earlier
// ones; skipping posted articles and listing attempts both rest on this. Most tests use the
// XML-RPC blog of the fixture, while others bring their own server to lose an answer, stall or
// echo a password. Rows are read newest first, so index 0 is the latest attempt.
class CliHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        blog.AddCategory("1", "日記");
        test::SendServicesNowhere(app.settings);
        test::WriteSettingsFile(app, app.settings);
    }

    // Kept apart from Cli for the tests that start the program in their own way, to kill it or to
    // run it under a file size limit.
    std::vector<std::string> Argv(std::vector<std::string> args) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return args;
    }
    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {"VELKARIN_PASSWORD=pw"}) {
        return test::RunCommand(Argv(std::move(args)), env);
    }
    // The order matters: tests overwrite index 2, the address, and index 4, the login, to aim the
    // same command at another blog.
    std::vector<std::string> Post(const std::string& title, const std::string& body = "本文") {
        return {"post", "--url",      blog.Endpoint(), "--login", "admin", "--blog-title", "B", "--title",
                title,  "--category", "日記",          "--body",  body};
    }
    std::vector<std::string> PublishedTitles() {
        std::vector<std::string> titles;
        for (const auto& p : blog.Posts()) {
            if (p.published) titles.push_back(p.title);
        }
        return titles;
    }
    // Starts from an empty file and appends one record for each pair, so a pair's place, counted
    // from 1, is the number that the messages and --from use. The body is made from the title and
    // differs from the default body of Post.
    void WriteList(const std::vector<std::pair<std::string, std::string>>& titleAndCategory) {
        app.WriteBytes("wploop.csv", "");
        for (const auto& [title, category] : titleAndCategory) {
            AppendSettingsRecord(app.Path() / "wploop.csv",
                                 {"admin", "pw", blog.Endpoint(), "B", title, category, title + "の本文", "", ""});
        }
    }
    // Asks SQLite itself rather than PostHistory, and gives "ok" for a sound file. A failed
    // prepare or step also leaves "cannot open". The answer speaks of the file's structure only,
    // so the tests read the rows back as well.
    std::string IntegrityCheck() {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open((app.Path() / work_files::kPostHistory).c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                // The text belongs to the statement and is gone once that is finalized, so it is
                // copied into the string first.
                result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
            // The statement has to go before the connection, since sqlite3_close refuses to close
            // while one is open. Finalizing a null statement does nothing.
            sqlite3_finalize(stmt);
        }
        // Also reached when the open failed, because SQLite normally hands back a connection to be
        // closed even then.
        sqlite3_close(db);
        return result;
    }
    // No history to open gives an empty list, which is how the dry run test sees that nothing was
    // recorded.
    std::vector<HistoryEntry> History() {
        auto h = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
        return h ? h->Newest() : std::vector<HistoryEntry>{};
    }

    test::TempAppFolder app;
    test::FakeXmlRpcBlog blog{"admin", "pw"};
};

// The same fixture for the tests that start Chromium (a real browser blog or the video lookup).
using CliHistoryInBrowser = CliHistoryTest;

TEST_F(CliHistoryTest, HistoryListsEveryAttemptNewestFirstAsTextAndJson) {
    // A folder in which nothing was ever posted gives an empty JSON array and exit 0, not an
    // error.
    auto empty = Cli({"history", "--json"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::array());

    ASSERT_EQ(Cli(Post("最初")).exitCode, 0);
    // A refused login is an attempt too: it must leave a row with the blog's own reason.
    auto failed = Cli(Post("二番目"), {"VELKARIN_PASSWORD=wrong"});
    ASSERT_EQ(failed.exitCode, 1);

    auto json = Cli({"history", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["title"], "二番目");
    EXPECT_EQ(rows[0]["outcome"], "failed");
    EXPECT_THAT(rows[0]["error"].get<std::string>(), HasSubstr("Incorrect username or password."));
    EXPECT_EQ(rows[1]["title"], "最初");
    EXPECT_EQ(rows[1]["outcome"], "posted");
    EXPECT_EQ(rows[1]["blog_url"], blog.Endpoint());
    // The JSON gives the kind's stable key; the text gives the name the user reads.
    EXPECT_EQ(rows[1]["blog_kind"], "xmlrpc");
    EXPECT_THAT(rows[1]["time"].get<std::string>(), ::testing::MatchesRegex("[0-9-]+T[0-9:]+Z"));
    // The password that was tried must not come out with the error.
    EXPECT_THAT(json.out, Not(HasSubstr("wrong")));

    auto text = Cli({"history"});
    ASSERT_EQ(text.exitCode, 0);
    // The columns are separated by tabs: outcome, kind, address, title. The failed row stands
    // first because it is the newer.
    EXPECT_LT(text.out.find("\t失敗\tWordPress (XML-RPC)\t" + blog.Endpoint() + "\t二番目\t"),
              text.out.find("\t投稿済み\tWordPress (XML-RPC)\t" + blog.Endpoint() + "\t最初"));
    auto limited = Cli({"history", "--limit", "1", "--json"});
    ASSERT_EQ(nlohmann::json::parse(limited.out).size(), 1u);
    // Zero is an argument error, not a way to ask for no rows or for all.
    EXPECT_EQ(Cli({"history", "--limit", "0"}).exitCode, 2);
}

// Older versions stored the kind's display name: such a history still lists, by key in the JSON
// and by name in the text.
TEST_F(CliHistoryTest, AnOlderHistoryWithDisplayNamesStillLists) {
    {
        // The inner block closes the database before the child opens it.
        PostHistory h(app.Path() / work_files::kPostHistory);
        HistoryEntry e;
        e.time = NowSeconds();
        e.blogUrl = "https://blog.hatena.ne.jp/me/me.hatenablog.com/atom";
        e.blogKind = "Hatena Blog (AtomPub)";
        e.title = "古い行";
        e.outcome = kOutcomePosted;
        h.Add(e);
        // Both rows carry the same time, so the order expected below, the later one first, cannot
        // come from the time alone.
        e.blogKind = "かつての種類";
        e.title = "知らない種類";
        h.Add(e);
    }
    auto json = Cli({"history", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 2u);
    // A kind that no longer matches anything is passed through as it was stored, while the known
    // display name becomes its key.
    EXPECT_EQ(rows[0]["blog_kind"], "かつての種類");
    EXPECT_EQ(rows[1]["blog_kind"], "hatena");
    auto text = Cli({"history"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("\t投稿済み\tHatena Blog (AtomPub)\thttps://blog.hatena.ne.jp/"));
    EXPECT_THAT(text.out, HasSubstr("\t投稿済み\tかつての種類\t"));
}

TEST_F(CliHistoryTest, SkipPostedLeavesAnArticlePostedWithinADayAlone) {
    ASSERT_EQ(Cli(Post("一度だけ")).exitCode, 0);
    // The lambda is called on the spot, only to add the flag to the usual arguments.
    auto second = Cli([&] {
        auto a = Post("一度だけ");
        a.push_back("--skip-posted");
        return a;
    }());
    // A skipped article is a success, so a script that repeats its command sees no failure.
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_THAT(second.out, HasSubstr("「一度だけ」は "));
    EXPECT_THAT(second.out, HasSubstr("投稿済みのため、投稿しませんでした。"));
    EXPECT_THAT(second.out, Not(HasSubstr("投稿が完了しました")));
    EXPECT_THAT(PublishedTitles(), ElementsAre("一度だけ"));

    // In a loop only the posted record is skipped; the run completes.
    WriteList({{"一度だけ", "日記"}, {"新しい記事", "日記"}});
    // The record's body is not the one posted before, yet the record is skipped: the body plays no
    // part in recognising an article.
    auto loop = Cli({"post", "--loop", "--skip-posted"});
    EXPECT_EQ(loop.exitCode, 0) << loop.err;
    EXPECT_THAT(loop.out, HasSubstr("wploop.csv の 1 件目: 「一度だけ」は "));
    EXPECT_THAT(loop.out, HasSubstr("投稿が完了しました！"));
    EXPECT_THAT(PublishedTitles(), ElementsAre("一度だけ", "新しい記事"));
}

TEST_F(CliHistoryTest, ALoopWhoseEveryRecordIsSkippedGathersNothingAndPostsNothing) {
    WriteList({{"一", "日記"}, {"二", "日記"}});
    ASSERT_EQ(Cli({"post", "--loop"}).exitCode, 0);
    // Taken after the first loop, so any request by the second one, even for the categories,
    // changes the count.
    const auto before = blog.Requests().size();
    auto again = Cli({"post", "--loop", "--skip-posted"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("wploop.csv の 1 件目: 「一」は "));
    EXPECT_THAT(again.out, HasSubstr("wploop.csv の 2 件目: 「二」は "));
    EXPECT_THAT(again.out, HasSubstr("投稿した記事はありません"));
    EXPECT_THAT(again.out, Not(HasSubstr("投稿が完了しました")));
    // Not one source was asked: the steps of gathering never came.
    EXPECT_THAT(again.err, Not(HasSubstr("RSS を取得しています")));
    EXPECT_THAT(again.err, Not(HasSubstr("素材:")));
    EXPECT_EQ(blog.Requests().size(), before);
}

TEST_F(CliHistoryTest, AStoppedLoopSaysWhichFromGoesOnAndFromPostsNothingBeforeIt) {
    // The blog has no category for the second record, so the loop stops there. The third is in
    // order and shows that nothing after a failure is tried.
    WriteList({{"一", "日記"}, {"二", "旅行"}, {"三", "日記"}});
    auto stopped = Cli({"post", "--loop"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_THAT(stopped.err, HasSubstr("wploop.csv の 2 件目"));
    EXPECT_THAT(stopped.err, HasSubstr("続きから投稿するには --loop --from 2 を付けて実行してください。"));
    EXPECT_THAT(PublishedTitles(), ElementsAre("一"));

    // Removes the cause of the stop, so the same list can go on.
    blog.AddCategory("2", "旅行");
    auto resumed = Cli({"post", "--loop", "--from", "2"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    // Progress keeps the numbers of the whole list: resuming at 2 shows 2 of 3, not 1 of 2.
    EXPECT_THAT(resumed.err, HasSubstr("[2/3]"));
    EXPECT_THAT(resumed.err, Not(HasSubstr("[1/3]")));
    EXPECT_THAT(PublishedTitles(), ElementsAre("一", "二", "三"));

    // These values, and --from without --loop, can be refused from the arguments alone, hence exit
    // 2. A number beyond the end shows only once the list is read, so it gives exit 1.
    EXPECT_EQ(Cli({"post", "--loop", "--from", "0"}).exitCode, 2);
    EXPECT_EQ(Cli({"post", "--loop", "--from", "x"}).exitCode, 2);
    auto noLoop = Cli([&] {
        auto a = Post("t");
        a.insert(a.end(), {"--from", "2"});
        return a;
    }());
    EXPECT_EQ(noLoop.exitCode, 2);
    EXPECT_THAT(noLoop.err, HasSubstr("--loop"));
    auto beyond = Cli({"post", "--loop", "--from", "4"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_THAT(beyond.err, HasSubstr("3 件の記事しかありません"));
    EXPECT_EQ(PublishedTitles().size(), 3u);
}

TEST_F(CliHistoryTest, DryRunPostsNothingAndPrintsTheBodyARealPostSends) {
    auto args = Post("下書き見本", "一行目\n<b>二行目</b>");
    args.push_back("--dry-run");
    auto dry = Cli(args);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // No request and no history row: a rehearsal must not make a later --skip-posted believe the
    // article is out.
    EXPECT_TRUE(blog.Requests().empty());
    EXPECT_TRUE(History().empty());
    EXPECT_THAT(dry.out, HasSubstr("ブログの種類: WordPress (XML-RPC)\n"));
    EXPECT_THAT(dry.out, HasSubstr("ブログ: " + blog.Endpoint() + "\n"));
    EXPECT_THAT(dry.out, HasSubstr("タイトル: 下書き見本\n"));
    EXPECT_THAT(dry.out, HasSubstr("カテゴリー: 日記\n"));
    EXPECT_THAT(dry.out, Not(HasSubstr("投稿が完了しました")));
    // The password is in the environment of this run as of any other, and must not be printed with
    // the rest.
    EXPECT_THAT(dry.out, Not(HasSubstr("pw")));
    const auto at = dry.out.find("本文:\n");
    ASSERT_NE(at, std::string::npos);
    // The heading is 8 bytes: 6 for its two characters in UTF-8, then the colon and the line feed.
    // Taking 9 from the length also drops the line feed that ends the output.
    const std::string printed = dry.out.substr(at + 8, dry.out.size() - at - 9);

    // Takes --dry-run off again, so the real post has exactly the same arguments and the two
    // bodies can be compared whole.
    args.pop_back();
    ASSERT_EQ(Cli(args).exitCode, 0);
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_EQ(printed, blog.Posts()[0].description);
    // The line feed became a br tag, while the tag the user wrote stayed as it was.
    EXPECT_THAT(printed, HasSubstr("一行目<br><b>二行目</b>"));
}

TEST_F(CliHistoryInBrowser, DryRunOfABrowserServiceStartsNoBrowserAndPrintsWhatItsEditorGets) {
    test::FakeDtiBlog dti{"admin", "pw", {{"11", "日記"}}};
    std::vector<std::string> args = {"post",    "--url", dti.BlogUrl(), "--login", "admin",  "--blog-title", "B",
                                     "--title", "見本",  "--category",  "日記",    "--body", "本文です"};
    args.push_back("--dry-run");
    auto dry = Cli(args);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // The page was never asked for, which a browser opened on this blog would have done.
    EXPECT_TRUE(dti.Requests().empty());
    EXPECT_THAT(dry.out, HasSubstr("ブログの種類: DTI blog\n"));
    const auto at = dry.out.find("本文:\n");
    ASSERT_NE(at, std::string::npos);
    // The same cut as in the dry run test above: 8 bytes of heading and the last line feed.
    const std::string printed = dry.out.substr(at + 8, dry.out.size() - at - 9);
    args.pop_back();
    auto real = Cli(args);
    ASSERT_EQ(real.exitCode, 0) << real.err;
    ASSERT_EQ(dti.Posts().size(), 1u);
    EXPECT_EQ(printed, dti.Posts()[0].body);
}

TEST_F(CliHistoryTest, AKilledRunLeavesTheHistoryWholeAndUsable) {
    // Declared before the server, which ends (and waits for its handler) first.
    std::atomic<bool> release{false};
    std::atomic<bool> arrived{false};
    test::FakeServer stall;
    // Holds the request open so that the kill lands in the middle of a post. The wait ends by
    // itself after 3000 steps of 10 ms, 30 seconds, so a test that stops early does not hang in
    // the server's end.
    stall.Http().Post("/xmlrpc.php", [&](const httplib::Request&, httplib::Response& res) {
        arrived = true;
        for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("", "text/xml");
    });
    stall.Start();
    WriteList({{"一", "日記"}, {"二", "日記"}});
    // Comes third, after two records for the good blog, so two rows are already written when the
    // program stalls.
    AppendSettingsRecord(app.Path() / "wploop.csv",
                         {"admin", "pw", stall.Base() + "/xmlrpc.php", "B", "止まる", "日記", "x", "", ""});
    auto run = test::StartCommand(Argv({"post", "--loop"}), {"VELKARIN_PASSWORD=pw"});
    // Waits up to 20 seconds for the request to arrive. Killing sooner could hit the first or
    // second record, and the row count below would depend on timing.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 2000 && !arrived; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return arrived.load();
    }());
    // SIGKILL cannot be caught, so the program gets no chance to close the database or tidy up.
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    test::FinishCommand(run, std::chrono::seconds(10));
    // Lets the handler return, so the server can end without waiting out its limit.
    release = true;

    EXPECT_EQ(IntegrityCheck(), "ok");
    auto rows = History();
    // The two finished posts are there; the one cut off has no row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "二");
    EXPECT_EQ(rows[1].title, "一");
    // A further run must be able to take the folder and write to the same history, whatever the
    // killed one left behind.
    ASSERT_EQ(Cli(Post("その後")).exitCode, 0);
    EXPECT_EQ(History().size(), 3u);
}

TEST_F(CliHistoryTest, AFullDiskKeepsThePostAndTheRowsAlreadyWritten) {
    // Puts one row on disk without the limit, to be found unharmed at the end.
    ASSERT_EQ(Cli(Post("前の記事")).exitCode, 0);
    // No file of the run may grow beyond 4 KiB: the history's log cannot take a page, while the
    // small work files and post log of this run still fit. SIGXFSZ is ignored, so the write fails
    // as on a full disk instead of ending the program.
    std::vector<std::string> argv = {"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 4; exec \"$@\"", "limited"};
    // Bash takes the word "limited" as its $0, so what is added here becomes "$@" and is run in
    // the shell's place, under the limit set before it.
    for (const std::string& a : Argv(Post("満杯のとき", "短い本文"))) argv.push_back(a);
    auto r = test::RunCommand(argv, {"VELKARIN_PASSWORD=pw"});
    // The article is out, so the run counts as a success; the row that could not be written is
    // only a warning.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("警告: 投稿履歴 history.sqlite3"));
    EXPECT_THAT(r.out, HasSubstr("投稿が完了しました！"));
    EXPECT_THAT(PublishedTitles(), ElementsAre("前の記事", "満杯のとき"));
    EXPECT_EQ(IntegrityCheck(), "ok");
    auto rows = History();
    // Only the earlier row: the failed write left no half of a second one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "前の記事");
}

TEST_F(CliHistoryTest, APasswordThatIsAlsoAWordOfTheAddressStillFindsTheEarlierPost) {
    // The password is a word of the address used below. Were it masked in the stored address, the
    // second run would not recognise the blog and would post again.
    test::FakeXmlRpcBlog other{"admin", "blog"};
    other.AddCategory("1", "日記");
    auto args = Post("一度だけ");
    args[2] = other.Base() + "/xmlrpc/blog";
    args.push_back("--skip-posted");
    // The same command twice: the first run posts, the second has to find that post and still exit
    // 0.
    for (int run = 0; run < 2; ++run) {
        auto r = Cli(args, {"VELKARIN_PASSWORD=blog"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(other.Posts().size(), 1u);
    auto rows = History();
    ASSERT_EQ(rows.size(), 1u);
    // The address is stored whole, with the word in it.
    EXPECT_EQ(rows[0].blogUrl, other.Base() + "/xmlrpc/blog");
}

TEST_F(CliHistoryTest, AnXmlRpcPostPrintsItsAddressAndALostCreateIsNeverPostedTwice) {
    auto posted = Cli(Post("住所のある記事"));
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    // The fake blog's first post has the ID 1, and the address is made from it.
    const std::string address = blog.Base() + "/?p=1";
    EXPECT_THAT(posted.out, HasSubstr("投稿が完了しました！\n" + address + "\n"));
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].address, address);
    EXPECT_EQ(History()[0].postId, "1");

    // The blog made the post, and its answer never arrived.
    blog.loseNewPostAnswer = true;
    // The blog has the post but the program cannot know it, so the run fails while the row says
    // unknown rather than failed.
    auto lost = Cli(Post("返事のない記事"));
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_THAT(lost.err, HasSubstr("記事はおそらく作成されています"));
    ASSERT_EQ(History().size(), 2u);
    EXPECT_EQ(History()[0].outcome, kOutcomeUnknown);

    blog.loseNewPostAnswer = false;
    // An unknown outcome counts as posted when skipping, since posting again could put the article
    // out twice.
    auto again = Cli([&] {
        auto a = Post("返事のない記事");
        a.push_back("--skip-posted");
        return a;
    }());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("投稿しませんでした"));
    // One from the first run and one from the lost answer; a repeat would have made three.
    EXPECT_EQ(blog.Posts().size(), 2u);
}

TEST_F(CliHistoryTest, ACreatedRestPostIsNeverRecordedAsFailed) {
    test::FakeWordPressRest rest{"admin", "pw"};
    rest.AddCategory(1, "日記");
    // Aims the usual command at the REST blog by replacing the address at index 2.
    auto restPost = [&](const std::string& title, bool skip = false) {
        auto a = Post(title);
        a[2] = rest.Root();
        if (skip) a.push_back("--skip-posted");
        return Cli(a);
    };
    // The commonest real case: a PHP notice printed before the JSON of every answer.
    rest.notice = "<br />\n<b>Notice</b>:  Undefined variable $x in <b>/var/www/f.php</b> on line <b>3</b><br />\n";
    auto noticed = restPost("注意書きつき");
    EXPECT_EQ(noticed.exitCode, 0) << noticed.err;
    // The ID is read from the JSON that follows the notice, so text in front of an answer must not
    // hide it.
    EXPECT_THAT(noticed.out, HasSubstr("投稿が完了しました！\n" + rest.Base() + "/?p=101"));
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].outcome, kOutcomePosted);
    EXPECT_EQ(History()[0].postId, "101");

    // An answer that tells nothing: the post is probably there, and a repeat run must not post it again.
    rest.createAnswer = [](long) { return test::FakeWordPressRest::Answer{201, ""}; };
    // Success with an empty body: the status says created, but there is no ID to record.
    auto unknown = restPost("返事のない記事");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err, HasSubstr("記事はおそらく作成されています"));
    // A wrong REST address would be the wrong advice here, as the blog did answer the create.
    EXPECT_THAT(unknown.err, Not(HasSubstr("REST root")));
    auto rows = History();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome, kOutcomeUnknown);
    auto again = restPost("返事のない記事", true);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("投稿しませんでした"));
    // The two creates of the first two runs; the third run sent none.
    EXPECT_EQ(rest.Created().size(), 2u);
    EXPECT_EQ(Cli({"history"}).out.find("要確認") != std::string::npos, true);
}

TEST_F(CliHistoryTest, CredentialsEchoedByTheServerInAnySpellingAreMaskedAndFilesAreOwnerOnly) {
    // The slash, the plus and the non-ASCII letter are each written differently by the encodings
    // below, so masking only the plain text would miss some.
    const std::string password = "pa/ss+wörd";
    test::FakeWordPressRest rest{"alice", password};
    rest.AddCategory(1, "日記");
    // Plain, percent-encoded, JSON with "\/" and "\u00f6" (PHP's json_encode), and HTTP Basic's base64.
    rest.refuseWith = [](const std::string& authorization) {
        return "{\"code\":\"echo\",\"message\":\"you sent " + authorization +
               " / pa%2Fss%2Bw%C3%B6rd / pa\\/ss+w\\u00f6rd / pa/ss+wörd\"}";
    };
    auto a = Post("漏れない記事");
    a[2] = rest.Root();
    // The login changes too, because the Basic header encodes it together with the password.
    a[4] = "alice";
    auto r = Cli(a, {"VELKARIN_PASSWORD=" + password});
    EXPECT_EQ(r.exitCode, 1);
    // The scheme stays readable and only the credentials are masked.
    EXPECT_THAT(r.err, HasSubstr("you sent Basic ********"));
    const std::string base64 = "YWxpY2U6cGEvc3Mrd8O2cmQ=";  // alice:pa/ss+wörd
    auto rows = History();
    ASSERT_EQ(rows.size(), 1u);
    for (const std::string& text : {r.err, r.out, rows[0].error}) {
        // The pieces are short beginnings rather than whole passwords, so a mask that covers only
        // part of a spelling fails as well. The last is the start of the base64 text above.
        for (const std::string& leak :
             {base64, std::string("pa/ss"), std::string("pa%2Fss"), std::string("pa\\/ss"), std::string("YWxpY2U6")}) {
            EXPECT_THAT(text, Not(HasSubstr(leak))) << leak;
        }
    }
    // A post that succeeds on the fixture's own blog, before the two files are examined.
    ASSERT_EQ(Cli(Post("記録")).exitCode, 0);
    for (const char* name : {work_files::kPostHistory, work_files::kPostLog}) {
        struct stat st {};
        ASSERT_EQ(::stat((app.Path() / name).c_str(), &st), 0) << name;
        // The mask drops the file type bits and keeps the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

}  // namespace
}  // namespace velkarin
