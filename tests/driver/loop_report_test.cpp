// The loop's report (reports/loop-….json and .csv, a copy with --report) and posting its failed
// records again (--retry-failed) with the run's own material, never a record that may be there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "driver/loop_report.h"
#include "driver/loop_rerun.h"
#include "driver/operation.h"
#include "driver/post_operation.h"
#include "driver/run_session.h"
#include "fakes/fake_sources.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "loop_blogs.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeWordPressRest;
using test::FakeXmlRpcBlog;
using test::HttpDateIn;
using test::RefusalAnswer;
using test::RefuseTimes;
using ::testing::HasSubstr;
using ::testing::Not;

const char kLogin[] = "user";
const char kPassword[] = "pw-Secret-42";
const char kAppPassword[] = "abcd efgh ijkl mnop";
const char* const kNewPost = test::kNewPostCall;
const char* const kRestCreate = test::kRestCreateRoute;

std::size_t CreateCount(const test::FakeServer& server, const std::string& marker) {
    return test::Creates(server, marker).size();
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LoopReportTest : public ::testing::Test {
protected:
    LoopReportTest() {
        test::SendServicesNowhere(app.settings);
        // The feed opens the gate; the blog search finds nothing, so the body takes the digest
        // its work file holds.
        feed.SetAnswer("/index.rdf", {test::Rss10Feed("extra", "http://blog.example/", {})});
        feed.SetAnswer(
            "/", {test::Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "説明"}})});
        app.settings.driver.feed_address = feed.Base() + "/?mode=rss";
        app.settings.sources.extra_feed_address = feed.Base() + "/index.rdf";
        app.settings.loop.retries = 2;
        app.settings.loop.backoff_s = 0.05;
        app.WriteLines("yahooblog.txt", {"<p>前の素材</p>"});
    }

    std::unique_ptr<FakeXmlRpcBlog> XmlBlog(const std::string& password = kPassword) {
        return test::XmlRpcBlogWithDiary(kLogin, password);
    }
    std::unique_ptr<FakeWordPressRest> RestBlog() { return test::RestBlogWithDiary(kLogin, kAppPassword); }
    // Record n is titled "記事 n" unless `titles` says otherwise.
    void WriteList(const std::vector<std::pair<std::string, std::string>>& urlAndPassword,
                   const std::map<int, std::string>& titles = {}) {
        test::WriteLoopList(app, kLogin, urlAndPassword,
                            [&](int n) { return titles.count(n) ? titles.at(n) : "記事 " + std::to_string(n); });
    }
    test::CommandResult Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {VELKARIN_CLI, "--app-dir", app.Path().string(), "-q", "post", "--loop"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::RunCommand(argv, {"VELKARIN_PASSWORD=" + std::string(kPassword)});
    }
    // The report files of reports/ with this extension, by name.
    std::vector<fs::path> Reports(const std::string& extension) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(app.Path() / "reports", ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
                (extension != ".json" || name.find(".run.json") == std::string::npos))
                out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::size_t FeedRequests() { return feed.Requests().size(); }

    test::TempAppFolder app;
    test::FakeXmlService feed;
};

TEST_F(LoopReportTest, TheReportSaysHowEveryRecordEndedAndRetryFailedPostsOnlyTheFailedOnes) {
    test::EveryWayBlogs blogs(kLogin, kPassword, kAppPassword);
    auto [ok, busyOnce, tooManyOnce, tooManyUntilDate, failsAfterMaking, closesAfterMaking, alwaysBusy, wrongLogin,
          lastOk] = blogs.All();
    const auto& busy = blogs.busy;
    std::vector<std::pair<std::string, std::string>> list = blogs.List();
    WriteList(list);
    const fs::path copy = app.Path() / ".." / (app.Path().filename().string() + "-copy.CSV");

    const auto r = Run({"--keep-going", "--report", copy.string()});

    ASSERT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(Reports(".json").size(), 1u);
    const json report = json::parse(Slurp(Reports(".json")[0]));
    EXPECT_EQ(report["summary"], (json{{"posted", 5}, {"failed", 2}, {"unknown", 2}, {"skipped", 0}}));
    EXPECT_THAT(report["started"].get<std::string>(),
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
    EXPECT_LE(report["started"].get<std::string>(), report["ended"].get<std::string>());
    struct Row {
        const char* name;
        const char* outcome;
        int attempts;
        bool hasPostId;
    };
    const Row rows[] = {
        {"posted", "posted", 1, true},
        {"503 once", "posted", 2, true},
        {"429 once, Retry-After: 1", "posted", 2, true},
        {"429 once, an HTTP date", "posted", 2, true},
        {"500 after making it", "unknown", 1, false},
        {"closed after making it", "unknown", 1, false},
        {"503 every time", "failed", 3, false},
        {"wrong login", "failed", 1, false},
        {"posted after the failures", "posted", 1, true},
    };
    ASSERT_EQ(report["records"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const json& rec = report["records"][i];
        EXPECT_EQ(rec["record"], i + 1);
        EXPECT_EQ(rec["line"], i + 1);
        EXPECT_EQ(rec["url"], list[i].first);
        EXPECT_EQ(rec["title"], "記事 " + std::to_string(i + 1));
        EXPECT_EQ(rec["blog_kind"],
                  list[i].first.find("xmlrpc.php") != std::string::npos ? "xmlrpc" : "wordpress-rest");
        EXPECT_EQ(rec["outcome"], rows[i].outcome);
        EXPECT_EQ(rec["attempts"], rows[i].attempts);
        ASSERT_TRUE(rec["post_id"].is_string());
        EXPECT_EQ(rec["post_id"].get<std::string>().empty(), !rows[i].hasPostId);
        EXPECT_TRUE(rec["seconds"].is_number());
        if (rows[i].hasPostId) {
            EXPECT_EQ(rec["status"], "published");
            EXPECT_EQ(rec["error"], "");
        } else {
            EXPECT_TRUE(rec["status"].is_null());
            EXPECT_NE(rec["error"], "");
        }
    }
    EXPECT_EQ(report["records"][1]["post_id"], std::to_string(busyOnce->Posts().at(0).id));
    // The 429 waited for as the blog asked is in the record's time.
    EXPECT_GE(report["records"][2]["seconds"].get<double>(), 0.9);
    // The copy is the CSV, the same as the one in reports/.
    ASSERT_EQ(Reports(".csv").size(), 1u);
    EXPECT_EQ(Slurp(copy), Slurp(Reports(".csv")[0]));
    EXPECT_EQ(Slurp(copy).rfind("\xEF\xBB\xBFrecord,line,url,", 0), 0u);
    fs::remove(copy);

    // The always-busy blog takes posts now, and the wrong login's record has the right password;
    // another run has gathered other material since.
    *busy = false;
    list[7].second = "another password";
    WriteList(list);
    app.WriteLines("yahooblog.txt", {"<p>別の素材</p>"});
    const std::size_t feedAsked = FeedRequests();
    // What the blogs that must get nothing more hold.
    auto postCounts = [&] {
        return std::vector<std::size_t>{ok->Posts().size(),
                                        busyOnce->Posts().size(),
                                        tooManyOnce->Posts().size(),
                                        tooManyUntilDate->Posts().size(),
                                        failsAfterMaking->Posts().size(),
                                        closesAfterMaking->Posts().size(),
                                        lastOk->Posts().size()};
    };
    const std::vector<std::size_t> posted = postCounts();

    const auto again = Run({"--retry-failed"});

    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("2 件投稿、0 件失敗、0 件要確認、0 件スキップ"));
    EXPECT_EQ(CreateCount(*alwaysBusy, kRestCreate), 4u);
    EXPECT_EQ(CreateCount(*wrongLogin, kNewPost), 1u);
    ASSERT_EQ(alwaysBusy->Posts().size(), 1u);
    ASSERT_EQ(wrongLogin->Posts().size(), 1u);
    // With the material of the run they failed in, and no source asked.
    EXPECT_THAT(alwaysBusy->Posts()[0].content, HasSubstr("前の素材"));
    EXPECT_THAT(wrongLogin->Posts()[0].description, HasSubstr("前の素材"));
    EXPECT_EQ(FeedRequests(), feedAsked);
    // Nothing else: the posted ones and the two that may be there got no new create.
    EXPECT_EQ(CreateCount(*failsAfterMaking, kNewPost), 1u);
    EXPECT_EQ(CreateCount(*closesAfterMaking, kRestCreate), 1u);
    EXPECT_EQ(postCounts(), posted);
    // Its own report lists only those two.
    ASSERT_EQ(Reports(".json").size(), 2u);
    const std::optional<LoopRun> latest = LatestLoopRun(app.Folder());
    ASSERT_TRUE(latest);
    const json first = json::parse(Slurp(latest->reportFile));
    ASSERT_EQ(first["records"].size(), 2u);
    EXPECT_EQ(first["records"][0]["record"], 7);
    EXPECT_EQ(first["records"][1]["record"], 8);
    EXPECT_EQ(first["summary"], (json{{"posted", 2}, {"failed", 0}, {"unknown", 0}, {"skipped", 0}}));
}

TEST_F(LoopReportTest, AStoppedLoopLeavesItsReportAndARetryRefusesAListThatChanged) {
    auto wrongLogin = XmlBlog("another password");
    auto ok = XmlBlog();
    WriteList({{wrongLogin->Endpoint(), kPassword}, {ok->Endpoint(), kPassword}});

    // No loop yet: nothing to post again.
    auto r = Run({"--retry-failed"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("再投稿するループ投稿がありません"));

    r = Run();
    ASSERT_EQ(r.exitCode, 1);
    ASSERT_EQ(Reports(".json").size(), 1u);
    json report = json::parse(Slurp(Reports(".json")[0]));
    EXPECT_EQ(report["summary"], (json{{"posted", 0}, {"failed", 1}, {"unknown", 0}, {"skipped", 1}}));
    EXPECT_EQ(report["records"][1]["attempts"], 0);

    // The first record's title changed: the list is not the one that failed.
    WriteList({{wrongLogin->Endpoint(), "another password"}, {ok->Endpoint(), kPassword}}, {{1, "別の記事"}});
    r = Run({"--retry-failed"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("wploop.csv の 1 件目が、前回のループ投稿のとき"));
    EXPECT_EQ(CreateCount(*wrongLogin, kNewPost), 0u);

    WriteList({{wrongLogin->Endpoint(), "another password"}, {ok->Endpoint(), kPassword}});
    r = Run({"--retry-failed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(wrongLogin->Posts().size(), 1u);
    EXPECT_TRUE(ok->Posts().empty());  // skipped in that loop, not failed

    // The latest loop is the retry, where nothing failed.
    r = Run({"--retry-failed"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("に失敗した記事はありません"));
    EXPECT_EQ(wrongLogin->Posts().size(), 1u);
}

TEST_F(LoopReportTest, ASecondLoopInTheSameSecondTakesTheNextNameAndTheRunFileHoldsNoSecret) {
    test::FixedClock clock(1'800'000'000);
    app.clock = &clock;
    test::ScopedTimeZone zone("UTC");
    app.settings.sources.youtube_api_key = "AIzaSy-stand-in-key-0123456789";
    auto blog = XmlBlog();
    WriteList({{blog->Endpoint(), kPassword}});
    PostInput input;
    input.article.loop = true;
    input.article.password = kPassword;
    input.article.material.searchKeyword = "猫";
    input.article.material.amazonTag = "tag-22";

    for (int run = 0; run < 3; ++run) PostOperation::Run(app.Context(), input);

    const std::string stem = (app.Path() / "reports" / "loop-20270115-080000").string();
    for (const std::string& name : {stem + ".json", stem + "-2.json", stem + "-3.json", stem + "-3.csv"})
        EXPECT_TRUE(fs::exists(name)) << name;
    const fs::path runFile = stem + "-3.run.json";
    struct stat st {};
    ASSERT_EQ(::stat(runFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = Slurp(runFile);
    EXPECT_THAT(text, Not(HasSubstr(kPassword)));
    EXPECT_THAT(text, Not(HasSubstr("AIzaSy-stand-in-key")));
    const json run = json::parse(text);
    EXPECT_EQ(run["mode"], "publish");
    EXPECT_EQ(run["material_request"]["search_keyword"], "猫");
    EXPECT_EQ(run["material_request"]["amazon_tag"], "tag-22");
    EXPECT_TRUE(run["material"]["gate"].get<bool>());
    EXPECT_EQ(run["work_files"]["yahooblog.txt"], json::array({"<p>前の素材</p>"}));
    // The latest is the one with the highest number, though "-3" sorts before the plain name.
    const std::optional<LoopRun> latest = LatestLoopRun(app.Folder());
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->runFile, runFile);

    // A dry run leaves no report.
    PreviewOperation::Run(app.Context(), input);
    EXPECT_EQ(Reports(".json").size(), 3u);
}

TEST_F(LoopReportTest, ACancelledLoopStillLeavesItsReport) {
    app.settings.loop.backoff_s = 30;
    auto busy = XmlBlog();
    busy->refuseNewPost = RefuseTimes(1000, 503);
    auto ok = XmlBlog();
    WriteList({{busy->Endpoint(), kPassword}, {ok->Endpoint(), kPassword}});
    PostInput input;
    input.article.loop = true;
    input.keepGoing = true;
    std::thread canceller([&] {
        while (CreateCount(*busy, kNewPost) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.cancel.Cancel();
    });
    EXPECT_THROW(PostOperation::Run(app.Context(), input), StoppedWithResult<PostResult>);
    canceller.join();

    ASSERT_EQ(Reports(".json").size(), 1u);
    const json report = json::parse(Slurp(Reports(".json")[0]));
    // The record being tried ended with the cancel (failed, or unknown when the cancel came while
    // its create was out); the next was never reached.
    EXPECT_THAT(report["records"][0]["outcome"].get<std::string>(), ::testing::AnyOf("failed", "unknown"));
    EXPECT_EQ(report["records"][0]["attempts"], 1);
    EXPECT_EQ(report["records"][1]["outcome"], "skipped");
    EXPECT_EQ(report["records"][1]["attempts"], 0);
    EXPECT_TRUE(ok->Posts().empty());
}

TEST(LoopReportFormatTest, CsvHasTheBomTheHeaderAndQuotesWhatNeedsIt) {
    PostResult result;
    result.loopStarted = 1'800'000'000;
    result.loopEnded = result.loopStarted + 5;
    auto add = [&](std::string title, std::string outcome, std::string error = {}) {
        LoopRecordOutcome o;
        o.record = static_cast<int>(result.records.size()) + 3;
        o.line = 10;
        o.blogUrl = "https://me:hunter2@blog.example/xmlrpc.php";
        o.blogKind = "xmlrpc";
        o.title = std::move(title);
        o.outcome = std::move(outcome);
        o.status = "published";
        o.attempts = 1;
        o.postId = "42";
        o.error = std::move(error);
        o.seconds = 1.23456;
        result.records.push_back(o);
    };
    add("plain", kLoopPosted);
    add("a,b", kLoopFailed, "line one\nline two");
    add("say \"hi\"", kLoopSkipped, "cr\rhere");

    const std::string csv = LoopReportCsv(result);
    const std::string url = "https://me:********@blog.example/xmlrpc.php";
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "record,line,url,blog_kind,title,outcome,status,attempts,post_id,address,error,seconds\r\n"
              "3,10," +
                  url +
                  ",xmlrpc,plain,posted,published,1,42,,,1.235\r\n"
                  "4,10," +
                  url +
                  ",xmlrpc,\"a,b\",failed,,1,42,,\"line one\nline two\",1.235\r\n"
                  "5,10," +
                  url + ",xmlrpc,\"say \"\"hi\"\"\",skipped,,1,42,,\"cr\rhere\",1.235\r\n");

    const json report = json::parse(LoopReportJson(result));
    EXPECT_EQ(report["started"], "2027-01-15T08:00:00Z");
    EXPECT_EQ(report["ended"], "2027-01-15T08:00:05Z");
    EXPECT_EQ(report["summary"], (json{{"posted", 1}, {"failed", 1}, {"unknown", 0}, {"skipped", 1}}));
    EXPECT_EQ(report["records"][0]["url"], url);
    EXPECT_EQ(report["records"][0]["status"], "published");
    EXPECT_TRUE(report["records"][1]["status"].is_null());
    EXPECT_EQ(report["records"][0]["seconds"], 1.235);
    EXPECT_EQ(report["records"][0]["post_id"], "42");

    EXPECT_EQ(ReportFormatOf("a/b.JSON"), ReportFormat::Json);
    EXPECT_EQ(ReportFormatOf("b.Csv"), ReportFormat::Csv);
    EXPECT_FALSE(ReportFormatOf("b.txt"));
    EXPECT_FALSE(ReportFormatOf("json"));
}

TEST_F(LoopReportTest, ReportAndRetryFailedRefuseWhatTheyCannotTakeBeforeAnythingRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"--report without --loop", {"post", "--report", "r.json"}, "--report は --loop と一緒に"},
        {"--report .txt", {"post", "--loop", "--report", "r.txt"}, ".json か .csv"},
        {"--report with --dry-run", {"post", "--loop", "--dry-run", "--report", "r.csv"}, "--dry-run"},
        {"--retry-failed without --loop", {"post", "--retry-failed"}, "--retry-failed は --loop と一緒に"},
        {"--retry-failed --from", {"post", "--loop", "--retry-failed", "--from", "2"}, "--from"},
        {"--retry-failed --search-keyword",
         {"post", "--loop", "--retry-failed", "--search-keyword", "猫"},
         "--search-keyword"},
        {"--retry-failed --amazon", {"post", "--loop", "--retry-failed", "--amazon"}, "--amazon"},
        {"--retry-failed --draft", {"post", "--loop", "--retry-failed", "--draft"}, "--draft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {VELKARIN_CLI, "--app-dir", app.Path().string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = test::RunCommand(argv);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    EXPECT_FALSE(fs::exists(app.Path() / "reports"));
    EXPECT_EQ(FeedRequests(), 0u);
}

}  // namespace
}  // namespace velkarin
