/*
 * Runs table-driven checks on three functions that prepare outside text for markup, for a link
 * attribute and for a query string. Each test walks its own table of input and expected output and
 * prints the input on a mismatch, which tells the failing row. No state passes between the tests.
 */
#include "sources/html_fragment.h"
#include "net/url.h"

#include <gtest/gtest.h>

namespace velkarin {
namespace {

struct Case {
    const char* in;
    const char* out;
};

TEST(EscapeHtml, MarkupBecomesText) {
    // Escaping is not idempotent: the row with an existing entity has its ampersand escaped again,
    // so text must pass through once.
    const Case cases[] = {
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"A & B \"C\"", "A &amp; B &quot;C&quot;"},
        {"&amp;", "&amp;amp;"},
        {"日本語の記事", "日本語の記事"},
        // Characters the Shift_JIS work files cannot hold survive as references.
        {"caf\xC3\xA9 \xF0\x9F\x8D\xA3", "caf&#233; &#127843;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(LinkAttribute, KeepsOnlyWebAddresses) {
    // Surrounding blanks and newlines are trimmed and the scheme matches in either case but keeps
    // its spelling. Other schemes and relative addresses give an empty string.
    const Case cases[] = {
        {"http://example.jp/a?x=1&y=2", "http://example.jp/a?x=1&amp;y=2"},
        {"HTTPS://example.jp/", "HTTPS://example.jp/"},
        {"  \n http://example.jp/ \n", "http://example.jp/"},
        {"http://example.jp/\"onmouseover=\"alert(1)", "http://example.jp/&quot;onmouseover=&quot;alert(1)"},
        {"javascript:alert(1)", ""},
        {" JavaScript:alert(1)", ""},
        {"data:text/html,<script>alert(1)</script>", ""},
        {"vbscript:msgbox", ""},
        {"//example.jp/", ""},
        {"/relative", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkAttribute(c.in), c.out) << c.in;
}

TEST(EncodeQueryValue, KeepsOnlyUnreserved) {
    // Bytes outside the unreserved set are encoded one by one, so one kana of three UTF-8 bytes
    // gives three groups.
    const Case cases[] = {
        {"mytag-22", "mytag-22"},
        {"0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d", "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d"},
        {"x&AssociateTag=evil", "x%26AssociateTag%3Devil"},
        {"a b+c#d", "a%20b%2Bc%23d"},
        {"あ", "%E3%81%82"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeQueryValue(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velkarin
