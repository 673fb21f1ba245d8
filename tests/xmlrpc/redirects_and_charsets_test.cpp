// A redirect never carries the password to another server, and answers in other charsets are
// decoded or refused, never passed on as raw bytes.
#include <gtest/gtest.h>

#include "fakes/fake_xmlrpc_blog.h"
#include "net/http_request.h"
#include "net/text_decode.h"
#include "net/url.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"
#include "support/test_support.h"
#include "xmlrpc/category_list.h"

namespace velkarin {
namespace {

// Two servers, so a call that crosses from one to the other can be seen: front answers with
// nothing but the redirects a test registers, and elsewhere is a blog that records the requests it
// gets. googletest builds a new fixture for each test, so no route or request carries over.
class RedirectedEndpointTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog elsewhere{"admin", "secret-pw"};
    test::FakeServer front;

    // The handler captures status and location by value, since it runs when a request arrives,
    // after the arguments of this call are gone.
    void Redirect(const std::string& path, int status, const std::string& location) {
        front.Http().Post(path, [status, location](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        });
    }
};

TEST_F(RedirectedEndpointTest, ARedirectToAnotherServerSendsNothingThereAndNamesIt) {
    elsewhere.AddCategory("1", "日記");
    // By the HTTP rules 307 and 308 repeat the POST with its body, which here holds the password,
    // while clients often turn a 301 into a GET; all three must stop at front.
    Redirect("/301.php", 301, elsewhere.Endpoint());
    Redirect("/307.php", 307, elsewhere.Endpoint());
    Redirect("/308.php", 308, elsewhere.Endpoint());
    front.Start();
    for (const char* path : {"/301.php", "/307.php", "/308.php"}) {
        auto ctx = app.Context();
        try {
            GetCategoryList(ctx, "admin", "secret-pw", front.Base() + path);
            // ADD_FAILURE lets the loop go on, so one followed redirect does not hide the result
            // of the other statuses.
            ADD_FAILURE() << path << ": the redirect was followed";
        } catch (const VelkarinError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(elsewhere.Endpoint()), std::string::npos) << message;
            EXPECT_EQ(message.find("secret-pw"), std::string::npos);
        }
    }
    // Checked after the loop, so it covers the three calls together; even a bare GET without the
    // login would leave an entry here.
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(RedirectedEndpointTest, ARedirectWithinTheSameServerIsFollowed) {
    elsewhere.AddCategory("1", "日記");
    // The blog moved its endpoint: the call itself must reach the new path.
    elsewhere.Http().Post("/old/xmlrpc.php", [&](const httplib::Request&, httplib::Response& res) {
        // 308 keeps the POST and its body, and this Location is a bare path that has to be
        // resolved against the server just asked.
        res.status = 308;
        res.set_header("Location", "/xmlrpc.php");
    });
    auto ctx = app.Context();
    EXPECT_EQ(GetCategoryList(ctx, "admin", "secret-pw", elsewhere.Base() + "/old/xmlrpc.php"),
              std::vector<std::string>{"日記"});
}

TEST(CharsetTest, DeclaredCharsetsAreDecodedOrRefused) {
    const std::string japanese = "日本語のカテゴリ";
    // Rows with a plain "text/xml" cover the fallback: the encoding in the XML declaration is
    // used, and without one the bytes count as UTF-8. The declaration itself is left alone, so the
    // decoded text still says iso-2022-jp. "UTF-8//TRANSLIT" has to be refused although the part
    // before the slashes is a known name.
    struct Case {
        std::string bytes;
        std::string contentType;
        std::string expected;  // empty: refused
    } cases[] = {
        {ConvertEncoding(japanese, "UTF-8", "ISO-2022-JP"), "text/xml; charset=ISO-2022-JP", japanese},
        {"<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?><a>" + ConvertEncoding(japanese, "UTF-8", "ISO-2022-JP") +
             "</a>",
         "text/xml", "<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?><a>" + japanese + "</a>"},
        {"caf\xE9", "text/html; charset=windows-1252", "café"},
        {Utf8ToCp932(japanese), "text/xml; charset=Shift_JIS", japanese},
        {ConvertEncoding(japanese, "UTF-8", "EUC-JP"), "text/xml; charset=\"EUC-JP\"", japanese},
        {japanese, "text/xml; charset=utf-8", japanese},
        {japanese, "text/xml", japanese},
        {"abc", "text/xml; charset=x-no-such-charset", ""},
        {"abc", "text/xml; charset=UTF-8//TRANSLIT", ""},
    };
    for (const auto& c : cases) {
        if (c.expected.empty()) {
            try {
                DecodeToUtf8(c.bytes, c.contentType);
                ADD_FAILURE() << c.contentType << " was accepted";
            } catch (const VelkarinError& e) {
                EXPECT_NE(std::string(e.what()).find("は扱えません"), std::string::npos) << e.what();
            }
        } else {
            EXPECT_EQ(DecodeToUtf8(c.bytes, c.contentType), c.expected) << c.contentType;
        }
    }
}

TEST(CharsetTest, AnIso2022JpCategoryListReachesCatelistDecoded) {
    test::TempAppFolder app;
    test::FakeServer blog;
    const std::string answer =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
        "<member><name>categoryId</name><value><int>7</int></value></member>"
        "<member><name>categoryName</name><value><string>日記と旅</string></value></member>"
        "</struct></value></data></array></value></param></params></methodResponse>";
    blog.Http().Post("/xmlrpc.php", [&](const httplib::Request&, httplib::Response& res) {
        // ISO-2022-JP consists of 7-bit bytes and this XML declaration names no encoding, so the
        // header is the one sign of the charset; read as UTF-8, the answer would pass as valid
        // text with escape sequences where the name should be.
        res.set_content(ConvertEncoding(answer, "UTF-8", "ISO-2022-JP"), "text/xml; charset=ISO-2022-JP");
    });
    blog.Start();
    auto ctx = app.Context();
    EXPECT_EQ(GetCategoryList(ctx, "admin", "pw", blog.Base() + "/xmlrpc.php"), std::vector<std::string>{"日記と旅"});
    EXPECT_EQ(app.ReadLines("catelist.txt"), std::vector<std::string>{"日記と旅"});
}

TEST(CharsetTest, ControlCharactersInServerNamesStayInsideTheirLineOfCatelist) {
    test::TempAppFolder app;
    test::FakeServer blog;
    // A name with a line break and an escape sequence, as a hostile or broken blog may send.
    blog.Http().Post("/xmlrpc.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
            "<member><name>categoryId</name><value><int>7</int></value></member>"
            "<member><name>categoryName</name><value><string>日記\r\n&#27;[2J旅</string></value></member>"
            "</struct></value></data></array></value></param></params></methodResponse>",
            "text/xml; charset=utf-8");
    });
    blog.Start();
    auto ctx = app.Context();
    const std::vector<std::string> names = GetCategoryList(ctx, "admin", "pw", blog.Base() + "/xmlrpc.php");
    ASSERT_EQ(names.size(), 1u);
    const std::vector<std::string> lines = app.ReadLines("catelist.txt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
    // Whatever the file holds in place of the control characters, decoding its numeric references
    // has to give back exactly the name that was returned.
    EXPECT_EQ(DecodeNumericReferences(lines[0]), names[0]);
    EXPECT_EQ(PrintableText(names[0]).find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace velkarin
