// What the user reads when a blog cannot be reached or refuses: the Japanese sentence of the case,
// the server's or libcurl's own words after it, never an empty host in front.
#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "fakes/fault_server.h"
#include "platform/error.h"
#include "support/test_support.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/xmlrpc_failure.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {
namespace {

std::string MessageOfCategoryFetch(test::TempAppFolder& app, const std::string& url, const std::string& password) {
    try {
        GetCategoryList(app.Context(), "admin", password, url);
    } catch (const VelkarinError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error for " << url;
    return {};
}

TEST(PlainMessagesTest, EachCaseReadsAsItsSentenceWithTheTechnicalWordsAfterIt) {
    test::FakeXmlRpcBlog blog("admin", "s3cret");
    test::FaultServer html(test::Fault::HtmlNotXml, "");
    test::FakeServer plain;
    plain.Http().Post("/missing.php", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    plain.Start();
    struct Case {
        const char* what;
        std::string url;
        const char* password;
        Failure failure;
        const char* detail;  // part of the technical account in the parentheses
    };
    const Case cases[] = {
        {"wrong password", blog.Endpoint(), "wrong", Failure::WrongLogin, "Incorrect username or password."},
        {"connection refused", "http://127.0.0.1:1/xmlrpc.php", "s3cret", Failure::ConnectionRefused, "127.0.0.1"},
        {"name not found", "http://no-such-blog.invalid/xmlrpc.php", "s3cret", Failure::HostNotFound, "no-such-blog"},
        {"not an endpoint (a page)", html.Base() + "/xmlrpc.php", "s3cret", Failure::NotAnEndpoint, "XML-RPC"},
        {"not an endpoint (404)", plain.Base() + "/missing.php", "s3cret", Failure::NotAnEndpoint, "HTTP 404"},
        {"TLS to a plain server", "https://127.0.0.1:" + blog.Base().substr(blog.Base().rfind(':') + 1) + "/xmlrpc.php",
         "s3cret", Failure::TlsCertificate, "SSL"},
        {"no address", "blog.example.jp/xmlrpc.php", "s3cret", Failure::BadAddress, ""},
        {"empty address", "", "s3cret", Failure::EmptyField, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempAppFolder app;
        app.settings.http.timeout_s = 5;
        const std::string message = MessageOfCategoryFetch(app, c.url, c.password);
        // The advice of the case, XML-RPC's own where it has one, whatever the subject named.
        const std::string general = PlainSentence(c.failure, "").substr(FailureSentence(c.failure, "").size());
        const std::string advice = XmlRpcAdvice(c.failure).empty() ? general : std::string(XmlRpcAdvice(c.failure));
        EXPECT_NE(message.find(advice), std::string::npos) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        EXPECT_TRUE(HasJapanese(message.substr(0, 3))) << "starts with Japanese: " << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

TEST(PlainMessagesTest, XmlRpcFaultsMapToTheirKinds) {
    struct Row {
        const char* code;
        const char* text;
        Failure failure;
    };
    const Row rows[] = {
        {"403", "Incorrect username or password.", Failure::WrongLogin},  // WordPress
        {"0", "Invalid login", Failure::WrongLogin},
        {"4", "パスワードが違います", Failure::WrongLogin},
        {"401", "Sorry, you are not allowed to publish posts on this site.", Failure::NotAllowed},
        {"405", "XML-RPC services are disabled on this site.", Failure::AccessDenied},
        {"-32601", "server error. requested method metaWeblog.newPost does not exist.", Failure::NotAnEndpoint},
        {"-32700", "parse error. not well formed", Failure::NotAnEndpoint},
        {"500", "Could not write file", Failure::Refused},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOfXmlRpcFault(r.code, r.text), r.failure) << r.text;
}

TEST(PlainMessagesTest, TimeoutSaysSo) {
    test::FaultServer silent(test::Fault::Silence, "");
    test::TempAppFolder app;
    app.settings.http.timeout_s = 1;
    const std::string message = MessageOfCategoryFetch(app, silent.Base() + "/xmlrpc.php", "pw");
    EXPECT_EQ(message.rfind("サーバー 127.0.0.1:", 0), 0u) << message;
    EXPECT_NE(message.find("時間内に応答がありませんでした"), std::string::npos) << message;
}

}  // namespace
}  // namespace velkarin
