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

std::string MessageOfCategoryFetch(test::TempAppFolder& app, const std::string& url, const std::string& password,
                                   Failure* kind = nullptr) {
    try {
        GetCategoryList(app.Context(), "admin", password, url);
    } catch (const VelkarinError& e) {
        if (kind) *kind = e.failure();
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
        // The end of what failed and the advice after it, as the user reads them (XML-RPC's own
        // advice where it has one).
        const char* reads;
    };
    const char* const notAnEndpoint =
        "はブログの投稿の窓口（エンドポイント）ではありません。"
        "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ に xmlrpc.php などの XML-RPC のアドレスを入力してください。";
    const Case cases[] = {
        {"wrong password", blog.Endpoint(), "wrong", Failure::WrongLogin, "Incorrect username or password.",
         " にログインできませんでした。ID とパスワードを確かめてください。"},
        {"connection refused", "http://127.0.0.1:1/xmlrpc.php", "s3cret", Failure::ConnectionRefused, "127.0.0.1",
         " に接続できませんでした（接続を拒否されました）。"
         "アドレスとポート番号が正しいか、サーバーが動いているかを確かめてください。"},
        {"name not found", "http://no-such-blog.invalid/xmlrpc.php", "s3cret", Failure::HostNotFound, "no-such-blog",
         " が見つかりませんでした。アドレスの綴りと、インターネットにつながっているかを確かめてください。"},
        {"not an endpoint (a page)", html.Base() + "/xmlrpc.php", "s3cret", Failure::NotAnEndpoint, "XML-RPC",
         notAnEndpoint},
        {"not an endpoint (404)", plain.Base() + "/missing.php", "s3cret", Failure::NotAnEndpoint, "HTTP 404",
         notAnEndpoint},
        {"TLS to a plain server", "https://127.0.0.1:" + blog.Base().substr(blog.Base().rfind(':') + 1) + "/xmlrpc.php",
         "s3cret", Failure::TlsCertificate, "SSL",
         " と安全な通信（TLS）ができないため、通信をやめました。"
         "アドレスの https と http が正しいか、サーバーの証明書が有効か（期限切れや名前の違い）を確かめてください。"},
        {"no address", "blog.example.jp/xmlrpc.php", "s3cret", Failure::BadAddress, "",
         " は正しい URL ではありません。http:// または https:// で始まるアドレスを入力してください。"},
        {"empty address", "", "s3cret", Failure::EmptyField, "", "が空です。入力してからもう一度実行してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempAppFolder app;
        app.settings.http.timeout_s = 5;
        Failure kind = Failure::Other;
        const std::string message = MessageOfCategoryFetch(app, c.url, c.password, &kind);
        EXPECT_EQ(kind, c.failure) << message;
        EXPECT_NE(message.find(c.reads), std::string::npos) << message;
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
