// Every HTTP fault against the XML-RPC publisher and the category list: each ends with a clear
// error within the timeouts, never with a published article reported, and catelist.txt keeps
// its earlier content.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fakes/fault_server.h"
#include "platform/error.h"
#include "support/test_support.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {
namespace {

using test::Fault;

// A well-behaved blog's answer to each of the four methods.
std::string GoodAnswer(const std::string&, const std::string& body) {
    auto wrap = [](const std::string& v) {
        return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + v +
               "</value></param></params></methodResponse>";
    };
    if (body.find("metaWeblog.newPost") != std::string::npos) return wrap("<string>41</string>");
    if (body.find("mt.getCategoryList") != std::string::npos) {
        return wrap(
            "<array><data><value><struct><member><name>categoryId</name><value><int>7</int></value></member>"
            "<member><name>categoryName</name><value><string>日記</string></value></member></struct></value>"
            "</data></array>");
    }
    return wrap("<boolean>1</boolean>");
}

class XmlRpcFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    test::TempAppFolder app;
    void SetUp() override {
        app.settings.http.timeout_s = 2;
        app.settings.http.connect_timeout_s = 2;
        app.settings.http.max_response_bytes = 1 << 20;
    }
};

TEST_P(XmlRpcFaultTest, PublisherEndsCleanly) {
    const Fault fault = GetParam();
    test::FaultServer server(fault, GoodAnswer);
    auto ctx = app.Context();
    PublisherArgs args{"me", "pw-secret", "B", server.Base() + "/xmlrpc.php", "日記", "t", "x"};
    if (fault == Fault::Delay || fault == Fault::Redirect) {
        ASSERT_NO_THROW(PostByXmlRpc(ctx, args));
        EXPECT_EQ(app.ReadLines("xxx.txt").back(), "7");
        return;
    }
    try {
        PostByXmlRpc(ctx, args);
        FAIL() << "no error under " << test::FaultName(fault);
    } catch (const VelkarinError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("127.0.0.1"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("pw-secret"), std::string::npos) << msg;
    }
    EXPECT_FALSE(app.Exists("xxx.txt"));
}

TEST_P(XmlRpcFaultTest, CategoryListKeepsTheEarlierFile) {
    const Fault fault = GetParam();
    test::FaultServer server(fault, GoodAnswer);
    app.WriteLines("catelist.txt", {"前の一覧"});
    auto ctx = app.Context();
    if (fault == Fault::Delay || fault == Fault::Redirect) {
        EXPECT_EQ(GetCategoryList(ctx, "me", "pw", server.Base() + "/xmlrpc.php"), std::vector<std::string>{"日記"});
        return;
    }
    EXPECT_THROW(GetCategoryList(ctx, "me", "pw", server.Base() + "/xmlrpc.php"), VelkarinError)
        << test::FaultName(fault);
    EXPECT_EQ(app.ReadLines("catelist.txt"), std::vector<std::string>{"前の一覧"});
}

INSTANTIATE_TEST_SUITE_P(AllFaults, XmlRpcFaultTest, ::testing::ValuesIn(test::AllFaults()),
                         [](const auto& info) { return std::string(test::FaultName(info.param)); });

// A blog that answers each method as `answers` says (by method name), else well.
test::FaultServer::Answer BlogAnswering(std::map<std::string, std::string> answers) {
    return [answers](const std::string& line, const std::string& body) {
        for (const auto& [method, value] : answers) {
            if (body.find("<methodName>" + method + "<") != std::string::npos) {
                return "<?xml version=\"1.0\"?><methodResponse>" + value + "</methodResponse>";
            }
        }
        return GoodAnswer(line, body);
    };
}

const char kFalse[] = "<params><param><value><boolean>0</boolean></value></param></params>";
const char kFault[] =
    "<fault><value><struct><member><name>faultCode</name><value><int>500</int></value></member>"
    "<member><name>faultString</name><value><string>Sorry, the post could not be updated.</string></value></member>"
    "</struct></value></fault>";

TEST(XmlRpcOutcomeTest, FalseOrAFailureAfterTheDraftIsAFailureNamingTheDraft) {
    const std::pair<std::string, std::string> cases[] = {
        {"mt.setPostCategories", kFalse},
        {"mt.publishPost", kFalse},
        {"mt.setPostCategories", kFault},
        {"mt.publishPost", kFault},
    };
    for (const auto& [method, answer] : cases) {
        SCOPED_TRACE(method + " " + answer);
        test::TempAppFolder app;
        test::FaultServer server(Fault::Delay, BlogAnswering({{method, answer}}), 0);
        PublisherArgs args{"me", "pw-secret", "B", server.Base() + "/xmlrpc.php", "日記", "t", "x"};
        try {
            PostByXmlRpc(app.Context(), args);
            ADD_FAILURE() << "reported as done";
        } catch (const VelkarinError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(method), std::string::npos) << msg;
            EXPECT_NE(msg.find("ID 41"), std::string::npos) << msg;
            EXPECT_EQ(msg.find("pw-secret"), std::string::npos) << msg;
        }
        EXPECT_FALSE(app.Exists("xxx.txt"));
    }
}

// An answer to the create that is no XML-RPC answer, or no post ID, leaves the article perhaps
// made; an error status is the blog's refusal.
TEST(XmlRpcOutcomeTest, ACreateAnsweredWithSomethingUnreadableIsUnknown) {
    const std::pair<std::string, bool> cases[] = {
        {"<html><body>Saved.</body></html>", true},
        {"<params><param><value><string></string></value></param></params>", true},
        {kFault, false},
    };
    for (const auto& [answer, unknown] : cases) {
        SCOPED_TRACE(answer);
        test::TempAppFolder app;
        test::FaultServer server(Fault::Delay, BlogAnswering({{"metaWeblog.newPost", answer}}), 0);
        PublisherArgs args{"me", "pw-secret", "B", server.Base() + "/xmlrpc.php", "日記", "t", "x"};
        try {
            PostByXmlRpc(app.Context(), args);
            ADD_FAILURE() << "reported as done";
        } catch (const OutcomeUnknown& e) {
            EXPECT_TRUE(unknown) << e.what();
            EXPECT_NE(std::string(e.what()).find("記事はおそらく作成されています"), std::string::npos) << e.what();
        } catch (const VelkarinError& e) {
            EXPECT_FALSE(unknown) << e.what();
        }
        // Nothing after the create: no category is set on a post whose ID is not known.
        EXPECT_EQ(server.Requests(), 2);
    }
}

TEST(XmlRpcOutcomeTest, PostLogThatCannotBeWrittenIsAWarningOnceTheArticleIsPublished) {
    test::TempAppFolder app;
    test::FaultServer server(Fault::Delay, GoodAnswer, 0);
    // A read-only application folder; a folder where the log goes stops even a run as root.
    std::filesystem::create_directory(app.Path() / "xxx.txt");
    std::filesystem::permissions(app.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    PublisherArgs args{"me", "pw-secret", "B", server.Base() + "/xmlrpc.php", "日記", "t", "x"};
    EXPECT_NO_THROW(PostByXmlRpc(app.Context(), args));
    std::filesystem::permissions(app.Path(), std::filesystem::perms::owner_all);
    const auto& steps = app.reporter.steps;
    ASSERT_FALSE(steps.empty());
    EXPECT_NE(steps.back().find("警告"), std::string::npos) << steps.back();
    EXPECT_NE(steps.back().find("xxx.txt"), std::string::npos) << steps.back();
    EXPECT_NE(steps.back().find("ID 41"), std::string::npos) << steps.back();
}

TEST(CancelTest, CancelInterruptsAWaitingRequest) {
    test::TempAppFolder app;
    test::FaultServer server(Fault::Silence, "");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        app.cancel.Cancel();
    });
    auto ctx = app.Context();
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(GetCategoryList(ctx, "me", "pw", server.Base() + "/xmlrpc.php"), Cancelled);
    canceller.join();
    // Well before the 20 s timeout of the test settings.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace velkarin
