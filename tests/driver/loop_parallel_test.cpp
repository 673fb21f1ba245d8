// Several records of a loop at once: taken in the list's order as their hosts come free, never two
// to one host, at most browser_parallel through a browser, and a stop or a cancel that lets the
// records under way end and names them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "driver/loop_workers.h"
#include "driver/post_run.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeWordPressRest;
using test::FakeXmlRpcBlog;
using ::testing::HasSubstr;
using Job = LoopScheduler::Job;

const char kLogin[] = "user";
const char kPassword[] = "pw";
const char kAppPassword[] = "abcd efgh ijkl mnop";

// Whether Next, asked on another thread, is still waiting after a moment.
bool StillWaiting(std::future<std::optional<std::size_t>>& next) {
    return next.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
}

TEST(LoopSchedulerTest, TakesTheFirstRecordWhoseHostIsFreeWithinTheLimits) {
    CancelToken cancel;
    // Two places at once, one of them for a browser.
    LoopScheduler s({{"a", false}, {"a", false}, {"b", false}, {"c", true}, {"d", true}, {"e", false}}, 2, 1);
    EXPECT_EQ(s.Next(cancel), 0u);
    EXPECT_EQ(s.Next(cancel), 2u);  // the second record of host a waits for the first
    auto next = std::async(std::launch::async, [&] { return s.Next(cancel); });
    EXPECT_TRUE(StillWaiting(next));  // both places taken
    s.Done(0);
    EXPECT_EQ(next.get(), 1u);  // host a is free again, and its record comes first in the list
    s.Done(2);
    EXPECT_EQ(s.Next(cancel), 3u);  // the one browser place
    s.Done(1);
    EXPECT_EQ(s.Next(cancel), 5u);  // the second browser record waits for the browser place
    s.Done(3);
    EXPECT_EQ(s.Next(cancel), 4u);
    EXPECT_EQ(s.Next(cancel), std::nullopt);  // every record started: nothing to wait for
}

TEST(LoopSchedulerTest, StopAndCancelStartNothingMoreAndWakeTheWaiting) {
    CancelToken cancel;
    LoopScheduler stopped({{"a", false}, {"a", false}, {"b", false}}, 4, 1);
    EXPECT_EQ(stopped.Next(cancel), 0u);
    EXPECT_EQ(stopped.Next(cancel), 2u);
    auto waiting = std::async(std::launch::async, [&] { return stopped.Next(cancel); });
    EXPECT_TRUE(StillWaiting(waiting));
    stopped.Stop();
    EXPECT_EQ(waiting.get(), std::nullopt);
    stopped.Done(0);
    EXPECT_EQ(stopped.Next(cancel), std::nullopt);  // record 1 is free to start, but the loop stopped

    LoopScheduler cancelled({{"a", false}, {"a", false}}, 4, 1);
    EXPECT_EQ(cancelled.Next(cancel), 0u);
    auto waiter = std::async(std::launch::async, [&] { return cancelled.Next(cancel); });
    EXPECT_TRUE(StillWaiting(waiter));
    cancel.Cancel();
    cancelled.Done(0);  // the record under way ends at its next wait, and the waiter sees the cancel
    EXPECT_EQ(waiter.get(), std::nullopt);
}

TEST(LoopSchedulerTest, WorkersKeepEveryLimitAndRunEachRecordOnce) {
    // 24 records over 6 hosts, two of them browser services; 4 workers, one browser at a time.
    std::vector<Job> jobs;
    for (int i = 0; i < 24; ++i) jobs.push_back({"host" + std::to_string(i % 6), i % 6 >= 4});
    LoopScheduler s(jobs, 4, 1);
    CancelToken cancel;
    std::mutex mutex;
    std::map<std::string, int> perHost;
    int running = 0, browsers = 0, mostRunning = 0, mostBrowsers = 0, mostOnAHost = 0;
    std::vector<int> runs(jobs.size(), 0);
    RunOnWorkers(4, [&] {
        while (const auto j = s.Next(cancel)) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++runs[*j];
                mostRunning = std::max(mostRunning, ++running);
                if (jobs[*j].browser) mostBrowsers = std::max(mostBrowsers, ++browsers);
                mostOnAHost = std::max(mostOnAHost, ++perHost[jobs[*j].host]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                std::lock_guard<std::mutex> lock(mutex);
                --running;
                if (jobs[*j].browser) --browsers;
                --perHost[jobs[*j].host];
            }
            s.Done(*j);
        }
    });
    EXPECT_EQ(runs, std::vector<int>(jobs.size(), 1));
    EXPECT_LE(mostRunning, 4);
    EXPECT_EQ(mostBrowsers, 1);
    EXPECT_EQ(mostOnAHost, 1);
}

class LoopParallelTest : public ::testing::Test {
protected:
    LoopParallelTest() { test::SendServicesNowhere(app.settings); }

    // `xml` XML-RPC blogs and `rest` REST blogs, each on an address of its own, answering every
    // request after `delayMs`.
    void MakeBlogs(int xml, int rest, int delayMs) {
        for (int i = 0; i < xml; ++i) {
            auto blog = std::make_unique<FakeXmlRpcBlog>(kLogin, kPassword);
            blog->AddCategory("7", "日記");
            blog->answerDelayMs = delayMs;
            urls.push_back({blog->Endpoint(), kPassword});
            xmlBlogs.push_back(std::move(blog));
        }
        for (int i = 0; i < rest; ++i) {
            auto blog = std::make_unique<FakeWordPressRest>(kLogin, kAppPassword);
            blog->AddCategory(7, "日記");
            blog->answerDelayMs = delayMs;
            urls.push_back({blog->Root(), kAppPassword});
            restBlogs.push_back(std::move(blog));
        }
    }
    // `count` records, record n to blog (n - 1) % blogs, titled "記事 n".
    void WriteList(int count) {
        app.WriteBytes("wploop.csv", "");
        for (int n = 1; n <= count; ++n) {
            const auto& [url, password] = urls[static_cast<std::size_t>(n - 1) % urls.size()];
            AppendSettingsRecord(app.Path() / "wploop.csv", {kLogin, password, url, "ブログ",
                                                             "記事 " + std::to_string(n), "日記", "本文", "", ""});
        }
    }
    std::vector<const test::FakeServer*> Servers() const {
        std::vector<const test::FakeServer*> out;
        for (const auto& b : xmlBlogs) out.push_back(b.get());
        for (const auto& b : restBlogs) out.push_back(b.get());
        return out;
    }
    std::size_t PostsOn(std::size_t blog) const {
        return blog < xmlBlogs.size() ? xmlBlogs[blog]->Posts().size()
                                      : restBlogs[blog - xmlBlogs.size()]->Posts().size();
    }

    test::TempAppFolder app;
    std::vector<std::unique_ptr<FakeXmlRpcBlog>> xmlBlogs;
    std::vector<std::unique_ptr<FakeWordPressRest>> restBlogs;
    std::vector<std::pair<std::string, std::string>> urls;
};

TEST_F(LoopParallelTest, FourAtOnceTakeAThirdOfTheTimeAndNeverTwoRequestsToOneBlog) {
    // 48 records over 6 slow blogs, three of each protocol.
    MakeBlogs(3, 3, 100);
    WriteList(48);
    auto run = [&](int parallel) {
        app.settings.loop.parallel = parallel;
        test::WriteSettingsFile(app, app.settings);
        const auto started = std::chrono::steady_clock::now();
        const auto r = test::RunCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--loop"},
                                        {"VELKARIN_PASSWORD="});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return std::make_pair(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), r);
    };
    // Four at once first: the REST blogs' category IDs that the first run keeps spare the second
    // run a request each, in favour of one at a time.
    const auto [four, fourRun] = run(4);
    const auto [one, oneRun] = run(1);

    EXPECT_LE(four, 0.35 * one) << "parallel = 1: " << one << " s, parallel = 4: " << four << " s";
    std::cout << "parallel = 1: " << one << " s, parallel = 4: " << four << " s\n";
    for (std::size_t b = 0; b < urls.size(); ++b) {
        SCOPED_TRACE(urls[b].first);
        EXPECT_EQ(Servers()[b]->MaxInFlight(), 1);
        EXPECT_EQ(PostsOn(b), 16u);  // 8 records, posted by each of the two runs
    }
    // The run's lines are in the list's order, as one by one.
    std::size_t at = 0;
    for (int n = 1; n <= 48; ++n) {
        const std::size_t found = fourRun.out.find(std::to_string(n) + " 件目: ", at);
        ASSERT_NE(found, std::string::npos) << n << "\n" << fourRun.out;
        at = found;
    }
    // Every record is a history row of the blog it went to, posted, with its ID.
    const auto h = test::RunCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "history", "--json"});
    std::map<std::string, int> rows;  // "url|title" → rows
    for (const auto& row : nlohmann::json::parse(h.out)) {
        EXPECT_EQ(row["outcome"], "posted");
        EXPECT_FALSE(row["post_id"].get<std::string>().empty());
        ++rows[row["blog_url"].get<std::string>() + "|" + row["title"].get<std::string>()];
    }
    ASSERT_EQ(rows.size(), 48u);
    for (int n = 1; n <= 48; ++n) {
        const std::string key =
            urls[static_cast<std::size_t>(n - 1) % urls.size()].first + "|記事 " + std::to_string(n);
        EXPECT_EQ(rows[key], 2) << key;
    }
}

TEST_F(LoopParallelTest, TheFirstFailureLetsTheRecordsUnderWayEndAndStartsNoMore) {
    MakeBlogs(3, 0, 400);
    auto wrongLogin = std::make_unique<FakeXmlRpcBlog>(kLogin, "another password");
    urls.insert(urls.begin() + 1, {wrongLogin->Endpoint(), kPassword});
    WriteList(12);
    app.settings.loop.parallel = 4;
    PostInput input;
    input.article.loop = true;
    PostResult result;
    try {
        PostArticle(app.Context(), input, result);
        FAIL() << "the loop did not stop";
    } catch (const LoopStopped& e) {
        EXPECT_EQ(e.record(), 2);
        EXPECT_THAT(e.what(), HasSubstr("2 件目"));
        // Record 1 was under way when record 2 failed, and ended posted.
        EXPECT_THAT(e.what(), HasSubstr("投稿済み: 1 件目（" + urls[0].first + "）"));
    }
    EXPECT_EQ(result.stoppedAt, 2);
    ASSERT_EQ(result.records.size(), 12u);
    EXPECT_EQ(result.records[0].outcome, "posted");
    EXPECT_EQ(result.records[1].outcome, "failed");
    // At most four had started: the rest were never tried.
    for (std::size_t i = 4; i < 12; ++i) {
        EXPECT_EQ(result.records[i].outcome, "skipped");
        EXPECT_EQ(result.records[i].attempts, 0);
    }
    for (std::size_t i = 1; i < result.published.size(); ++i)
        EXPECT_LT(result.published[i - 1].record, result.published[i].record);
}

TEST_F(LoopParallelTest, CancelEndsEveryRecordUnderWayAndNamesEach) {
    // Record 1 goes to a blog that answers after 6 s; the first create any other blog receives
    // cancels the run, and its answer comes long after (the client sees a cancel within a second).
    auto slow = std::make_unique<FakeXmlRpcBlog>(kLogin, kPassword);
    slow->AddCategory("7", "日記");
    slow->answerDelayMs = 6000;
    urls.push_back({slow->Endpoint(), kPassword});
    MakeBlogs(3, 0, 50);
    for (auto& b : xmlBlogs) {
        b->refuseNewPost = [this]() -> std::optional<test::RefusalAnswer> {
            app.cancel.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            return std::nullopt;
        };
    }
    WriteList(16);
    app.settings.loop.parallel = 4;
    app.settings.loop.keep_going = true;
    PostInput input;
    input.article.loop = true;
    PostResult result;
    const auto started = std::chrono::steady_clock::now();
    try {
        PostArticle(app.Context(), input, result);
        FAIL() << "the loop was not cancelled";
    } catch (const Cancelled& e) {
        EXPECT_THAT(e.what(), HasSubstr("中止した時に投稿中だった記事"));
        // The slow blog was still asked for its categories: nothing was made there.
        EXPECT_THAT(e.what(), HasSubstr("1 件目（" + urls[0].first + "）: 投稿していません"));
        // The create that brought the cancel had gone out.
        EXPECT_THAT(e.what(), HasSubstr("投稿できたか分かりません"));
    }
    // The slow blog's wait was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
    ASSERT_EQ(result.records.size(), 16u);
    EXPECT_EQ(result.records[0].outcome, "failed");
    int unknown = 0, untried = 0;
    for (const LoopRecordOutcome& o : result.records) {
        unknown += o.outcome == "unknown";
        untried += o.outcome == "skipped" && o.attempts == 0;
    }
    EXPECT_GE(unknown, 1);
    // No record ended before the cancel, and at most four had started.
    EXPECT_GE(untried, 12);
    EXPECT_TRUE(result.published.empty());
}

}  // namespace
}  // namespace velkarin
