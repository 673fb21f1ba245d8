/*
 * Runs GetYahooBlogs against a fake search service and checks both ends of it: the requests that
 * go out and the files left in a fresh application folder. Each test sets the feed to answer with,
 * runs the lookup, then reads the recorded requests or the written files. The fixture's settings
 * tie the two together, since the context handed to the lookup carries the fake's address.
 */
#include <gtest/gtest.h>

#include "fakes/fake_sources.h"
#include "platform/encoding.h"
#include "sources/sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

using Lines = std::vector<std::string>;

class GetYahooBlogsTest : public ::testing::Test {
protected:
    void SetUp() override { app.settings.sources.yahoo_blog_search_host = search.Base(); }
    void Serve(const std::vector<SearchResult>& results) { search.SetAnswer("/rss", {BlogSearchFeed(results)}); }
    // The keyword is passed already percent-encoded, and the tests expect it unchanged in the
    // query.
    void Run(const std::string& keyword = "%A4%A2", int16_t count = 10) {
        GetYahooBlogs(app.Context(), keyword, count);
    }

    TempAppFolder app;
    FakeXmlService search;
};

TEST_F(GetYahooBlogsTest, PostsThenFetchesTheSameAddress) {
    Serve({});
    Run("%A4%A2", 10);
    auto requests = search.Requests();
    // ASSERT rather than EXPECT, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "GET");
    for (const auto& r : requests) EXPECT_EQ(r.target, "/rss?p=%A4%A2&n=10&page=1");
}

TEST_F(GetYahooBlogsTest, CountAndKeywordGoIntoTheQueryAsGiven) {
    struct Case {
        const char* what;
        std::string keyword;
        int16_t count;
        std::string target;
    };
    // No count is clamped: 0 and -3 reach the query as they are, and 32767 is the largest int16_t.
    const Case cases[] = {
        {"empty keyword", "", 10, "/rss?p=&n=10&page=1"},
        {"count 0", "abc", 0, "/rss?p=abc&n=0&page=1"},
        {"negative count", "abc", -3, "/rss?p=abc&n=-3&page=1"},
        {"encoded keyword, largest count", "%C6%FC+%CB%DC", 32767, "/rss?p=%C6%FC+%CB%DC&n=32767&page=1"},
    };
    Serve({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second case would find four requests, its own two and those of the
        // first.
        search.ClearRequests();
        Run(c.keyword, c.count);
        auto requests = search.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, c.target);
    }
}

TEST_F(GetYahooBlogsTest, DigestAndCsvInDocumentOrderSkippingResultsWithoutDescription) {
    Serve({{"一つ目", "http://a.example/1", "最初の記事, カンマ入り"},
           {"二つ目", "http://a.example/2", std::nullopt},
           {"三つ目", "http://a.example/3", "三番目"}});
    Run();
    // The closing </p> is left out here because a CSV row holds the link twice, first without it
    // and then, in the last column, with it.
    const std::string link1 = "<font size=-1><a href=\"http://a.example/1\">一つ目</a></font>";
    const std::string link3 = "<font size=-1><a href=\"http://a.example/3\">三つ目</a></font>";
    EXPECT_EQ(app.ReadLines("yahooblog.txt"),
              (Lines{"<p>", "最初の記事, カンマ入り<br>", link1 + "</p>", "<p>", "三番目<br>", link3 + "</p>"}));
    EXPECT_EQ(app.ReadLines("yahoos.csv"),
              (Lines{"," + link1 + ",最初の記事, カンマ入り,http://a.example/1," + link1 + "</p>",
                     "," + link3 + ",三番目,http://a.example/3," + link3 + "</p>"}));

    // yxxx.txt: the address asked, then the answer as it came.
    Lines log = app.ReadLines("yxxx.txt");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], search.Base() + "/rss?p=%A4%A2&n=10&page=1");
    // The log keeps the feed as received, so the address is looked for in its original element and
    // not in the digest's HTML.
    EXPECT_EQ(log[1].substr(0, 5), "<?xml");
    EXPECT_NE(log[1].find("<redirector:origLink>http://a.example/3</redirector:origLink>"), std::string::npos);
}

// A missing title leaves the link text empty and a missing address leaves href empty; neither
// drops the entry.
TEST_F(GetYahooBlogsTest, ResultWithoutTitleOrAddressKeepsItsDescription) {
    Serve({{std::nullopt, "http://a.example/1", "題なし"}, {"住所なし", std::nullopt, "リンクなし"}});
    Run();
    EXPECT_EQ(app.ReadLines("yahooblog.txt"),
              (Lines{"<p>", "題なし<br>", "<font size=-1><a href=\"http://a.example/1\"></a></font></p>", "<p>",
                     "リンクなし<br>", "<font size=-1><a href=\"\">住所なし</a></font></p>"}));
}

TEST_F(GetYahooBlogsTest, OutsideTextIsEscapedAndOnlyWebLinksKept) {
    // The javascript: address ends as an empty href and an empty CSV column, while the title and
    // description stay as escaped text.
    Serve({{"<script>alert(1)</script>", "javascript:alert(document.cookie)", "<img src=x onerror=alert(1)>"}});
    Run();
    const std::string link = "<font size=-1><a href=\"\">&lt;script&gt;alert(1)&lt;/script&gt;</a></font>";
    EXPECT_EQ(app.ReadLines("yahooblog.txt"), (Lines{"<p>", "&lt;img src=x onerror=alert(1)&gt;<br>", link + "</p>"}));
    EXPECT_EQ(app.ReadLines("yahoos.csv"), Lines{"," + link + ",&lt;img src=x onerror=alert(1)&gt;,," + link + "</p>"});
}

TEST_F(GetYahooBlogsTest, EucJpFeedIsRead) {
    std::string xml = BlogSearchFeed({{"桜の記事", "http://a.example/s", "花見に行きました"}}, "EUC-JP");
    // The bytes are converted to match the encoding named for the feed, yet the lines read back
    // must equal the same UTF-8 literals as elsewhere.
    search.SetAnswer("/rss", {ConvertEncoding(xml, "UTF-8", "EUC-JP", 0)});
    Run();
    EXPECT_EQ(
        app.ReadLines("yahooblog.txt"),
        (Lines{"<p>", "花見に行きました<br>", "<font size=-1><a href=\"http://a.example/s\">桜の記事</a></font></p>"}));
}

}  // namespace
}  // namespace velkarin::test
