// The parts of an address that messages and blog-kind rules read, and which addresses count as
// web addresses: user information never reaches a message, a query never reaches a path.
#include <gtest/gtest.h>

#include <string>

#include "net/url.h"

namespace velkarin {
namespace {

TEST(UrlTest, PartsOfAnAddress) {
    struct Case {
        std::string url, host, path, withoutQuery;
    };
    const Case cases[] = {
        {"https://example.com/blog/atom?x=1#top", "example.com", "/blog/atom", "https://example.com/blog/atom"},
        {"http://user:pass@example.com:8080/xmlrpc.php", "example.com:8080", "/xmlrpc.php",
         "http://user:pass@example.com:8080/xmlrpc.php"},
        {"https://example.com?rest_route=/wp/v2", "example.com", "", "https://example.com"},
        {"https://example.com/a@b/c", "example.com", "/a@b/c", "https://example.com/a@b/c"},
        {"example.com/path", "example.com", "/path", "example.com/path"},
        {"https://", "https://", "", "https://"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostOf(c.url), c.host) << c.url;
        EXPECT_EQ(PathOf(c.url), c.path) << c.url;
        EXPECT_EQ(WithoutQuery(c.url), c.withoutQuery) << c.url;
    }
}

TEST(UrlTest, WebAddressesAndSchemes) {
    struct Case {
        std::string text;
        bool web, scheme;
    };
    const Case cases[] = {
        {"https://example.com/", true, true},
        {"HTTP://Example.com", true, true},
        {"http://", false, false},
        {"https:///path", false, true},
        {"http://:80/", false, true},
        {"http://example.com/a b", false, true},
        {"http://example.com/\x1b[2J", false, true},
        {"ftp://example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
        EXPECT_EQ(HasWebScheme(c.text), c.scheme) << c.text;
    }
}

TEST(UrlTest, QueryValuesKeepOnlyUnreservedCharacters) {
    EXPECT_EQ(EncodeQueryValue("a-z_0.9~"), "a-z_0.9~");
    EXPECT_EQ(EncodeQueryValue("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(EncodeQueryValue(""), "");
}

TEST(UrlTest, AHostUnderADomainIsTheDomainOrOneOfItsHostsWhateverTheCase) {
    struct Case {
        const char* url;
        const char* domain;
        bool under;
    } cases[] = {
        {"https://blog.fc2.com/xmlrpc.php", "fc2.com", true},
        {"https://FC2.COM/", "fc2.com", true},
        {"http://user:pw@a.b.fc2.com:8080/x", "fc2.com", true},
        {"https://notfc2.com/", "fc2.com", false},
        {"https://fc2.com.example.org/", "fc2.com", false},
        {"https://example.org/fc2.com/", "fc2.com", false},
        {"https://example.org/?u=fc2.com", "fc2.com", false},
        {"https://blog.fc2.com/", "", false},
        {"not an address", "fc2.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " under " + c.domain);
        EXPECT_EQ(HostIsUnder(c.url, c.domain), c.under);
    }
}

// A redirect keeps the request's password only to the same origin or its upgrade to HTTPS.
TEST(RedirectTest, OnlyTheSameOriginOrAnUpgradeToHttpsKeepsTheSecret) {
    struct Case {
        const char* from;
        const char* to;
        bool follows;
    } cases[] = {
        {"http://blog.example/xmlrpc.php", "http://blog.example/wp/xmlrpc.php", true},
        {"http://blog.example/xmlrpc.php", "http://BLOG.example:80/xmlrpc.php", true},
        {"https://blog.example/xmlrpc.php", "https://blog.example:443/new.php", true},
        {"http://blog.example/xmlrpc.php", "https://blog.example/xmlrpc.php", true},
        {"http://blog.example:8080/xmlrpc.php", "https://blog.example:8443/xmlrpc.php", true},
        {"https://blog.example/xmlrpc.php", "http://blog.example/xmlrpc.php", false},  // downgrade
        {"http://blog.example/xmlrpc.php", "http://blog.example:8080/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "http://evil.example/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "https://evil.example/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "http://blog.example.evil.example/xmlrpc.php", false},
        {"http://127.0.0.1:8000/x", "http://localhost:8000/x", false},
        {"http://blog.example/xmlrpc.php", "ftp://blog.example/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RedirectKeepsSecrets(c.from, c.to), c.follows) << c.from << " → " << c.to;
}

}  // namespace
}  // namespace velkarin
