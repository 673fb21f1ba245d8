// A cancel that comes while the blog creates the article, or after it did: the message and the
// history row say what may be left on the blog, so the user looks before posting again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_server.h"
#include "platform/error.h"
#include "platform/work_files.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Answers any XML-RPC call that is neither held nor the category list. Its 77 is the post ID the
// first test looks for in the message and in the history.
const char kNewPostAnswer[] =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>77</string></value></param></params>"
    "</methodResponse>";
const char kCategoryListAnswer[] =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
    "<member><name>categoryId</name><value><string>1</string></value></member>"
    "<member><name>categoryName</name><value><string>日記</string></value></member>"
    "</struct></value></data></array></value></param></params></methodResponse>";

// The handler that holds a request sets arrived, the test then cancels, and release frees the
// handler at teardown. The cancel thus lands while the blog has the request and has not answered
// it.
class InterruptedCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Waits at most 1000 times 10 ms, about 10 s, so a test that never sets release still
        // ends.
        auto hold = [this](httplib::Response& res) {
            arrived = true;
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
            res.status = 500;
        };
        blog.Http().Post("/xmlrpc.php", [this, hold](const httplib::Request& req, httplib::Response& res) {
            // holdMethod is read when a request comes, so a test may change it after SetUp as long
            // as the post has not started.
            if (req.body.find("<methodName>" + holdMethod + "</methodName>") != std::string::npos) return hold(res);
            const bool list = req.body.find("<methodName>mt.getCategoryList</methodName>") != std::string::npos;
            res.set_content(list ? kCategoryListAnswer : kNewPostAnswer, "text/xml");
        });
        blog.Http().Get("/wp-json/wp/v2/categories", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-WP-TotalPages", "1");
            res.set_content(R"([{"id":7,"name":"日記"}])", "application/json");
        });
        // This create and the Atom one below are held whatever holdMethod says; it chooses among
        // XML-RPC calls only.
        blog.Http().Post("/wp-json/wp/v2/posts",
                         [hold](const httplib::Request&, httplib::Response& res) { hold(res); });
        blog.Http().Post("/hanako/blog.example/atom/entry",
                         [hold](const httplib::Request&, httplib::Response& res) { hold(res); });
        blog.Start();
    }
    // Without this, ending the server would wait until the held handlers ran out their 10 s.
    void TearDown() override { release = true; }

    // Posts to `url`, cancels once the blog holds the request, and returns what the run threw.
    static std::string CancelledMessage(test::TempAppFolder& app, const std::string& url, std::atomic<bool>& arrived) {
        test::SendServicesNowhere(app.settings);
        PostInput w;
        w.article.loginId = "hanako";
        w.article.password = "pw";
        w.article.blogUrl = url;
        w.article.blogTitle = "B";
        w.article.title = "題";
        w.article.category = "日記";
        w.article.body = "本文";
        // PostArticle blocks until the run ends, so it needs its own thread for this one to cancel
        // it. The lambda holds app and w by reference; get() below waits for the run before w goes
        // out of scope.
        auto run = std::async(std::launch::async, [&] { PostArticle(app.Context(), w); });
        for (int i = 0; i < 2000 && !arrived; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(arrived.load()) << "the blog never got the request";
        app.cancel.Cancel();
        try {
            // Rethrows here what the run threw. A run that ends without throwing falls through to
            // the empty string, which fails the callers' substring checks.
            run.get();
        } catch (const Cancelled& e) {
            return e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a cancel: " << e.what();
        }
        return {};
    }

    // A missing or empty history is reported and gives a blank entry, because front() on an empty
    // vector is undefined.
    static HistoryEntry LastRow(const test::TempAppFolder& app) {
        auto history = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
        EXPECT_TRUE(history.has_value());
        auto rows = history ? history->Newest() : std::vector<HistoryEntry>{};
        EXPECT_FALSE(rows.empty());
        return rows.empty() ? HistoryEntry{} : rows.front();
    }

    // Before the server, which ends (and waits for its handlers) first.
    std::string holdMethod = "mt.setPostCategories";
    // Set on a server thread and read on the test's thread, hence atomic; the same holds for
    // release the other way round.
    std::atomic<bool> arrived{false};
    std::atomic<bool> release{false};
    test::FakeServer blog;
};

// holdMethod keeps its default here, so newPost has already been answered with 77 when the cancel
// comes.
TEST_F(InterruptedCreateTest, ACancelAfterNewPostNamesTheDraftInTheMessageAndTheHistory) {
    test::TempAppFolder app;
    const std::string message = CancelledMessage(app, blog.Base() + "/xmlrpc.php", arrived);
    EXPECT_THAT(message, HasSubstr("中止しました。"));
    EXPECT_THAT(message, HasSubstr("記事（ID 77）は下書きのままブログに残っています。"));
    const HistoryEntry row = LastRow(app);
    EXPECT_EQ(row.outcome, kOutcomeCancelled);
    EXPECT_THAT(row.error, HasSubstr("記事（ID 77）は下書きのままブログに残っています。"));
}

TEST_F(InterruptedCreateTest, ACancelWhileTheCreateIsOnItsWaySaysThePostMayExist) {
    holdMethod = "metaWeblog.newPost";
    const std::string urls[] = {blog.Base() + "/xmlrpc.php", blog.Base() + "/wp-json/",
                                blog.Base() + "/hanako/blog.example/atom/entry"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Left true from the round before, it would end the wait at once and the cancel could come
        // before this round's request.
        arrived = false;
        // A new folder for each address, so LastRow cannot pick up a row from an earlier round.
        test::TempAppFolder app;
        const std::string message = CancelledMessage(app, url, arrived);
        EXPECT_THAT(message, HasSubstr("中止しました。"));
        EXPECT_THAT(message, HasSubstr(kCancelledWhileCreating));
        EXPECT_THAT(LastRow(app).error, HasSubstr(kCancelledWhileCreating));
    }
}

}  // namespace
}  // namespace velkarin
