// Every HTTP fault against the four content sources, and a server that refuses the connection: each
// ends within the timeouts with its own failure behaviour — the feed gives false, the blog search
// and the shops keep their earlier work files (or empty them for an XML answer without items), the
// request logs keep what came back — and never throws but for Cancel.
#include <gtest/gtest.h>

#include "fakes/fake_sources.h"
#include "fakes/fault_server.h"
#include "sources/sources.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::Fault;

// What a well-behaved service answers on each path.
std::string GoodAnswer(const std::string& requestLine, const std::string&) {
    if (requestLine.find("/rss") != std::string::npos) {
        return test::BlogSearchFeed({{"題", "http://b.example/1", "説明"}});
    }
    if (requestLine.find("/rws/") != std::string::npos) {
        return test::RakutenAnswer(
            {{"品", "http://r.example/1", "店", "http://s.example/", "980", "http://i.example/1"}});
    }
    if (requestLine.find("/onca/xml") != std::string::npos) {
        return test::AmazonAnswer({{"本", "http://a.example/1", "作者", std::nullopt, "http://i.example/2"}});
    }
    return test::Rss10Feed("サイト", "http://site.example/", {{"記事", "http://site.example/1", "概要"}});
}

// The earlier work files are kept where the answer did not load as XML; an XML answer without
// items empties them, as a real empty answer would.
bool KeepsEarlierFiles(Fault f) {
    return f != Fault::XmlRpcFault && f != Fault::WrongEncoding && f != Fault::Delay && f != Fault::Redirect;
}

// The body a fault answers with where it answers a page of its own, as the request logs keep it.
std::string PageOf(Fault f) {
    if (f == Fault::Http500Html) return "<html><body><h1>Internal Server Error</h1></body></html>";
    if (f == Fault::HtmlNotXml) return "<html><body><p>Maintenance<br></body></html>";
    return {};
}

class SourceFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    test::TempAppFolder app;
    std::unique_ptr<test::FaultServer> server;

    void SetUp() override {
        server = std::make_unique<test::FaultServer>(GetParam(), GoodAnswer);
        app.settings.http.timeout_s = 2;
        app.settings.http.connect_timeout_s = 2;
        app.settings.http.max_response_bytes = 1 << 20;
        app.settings.sources.extra_feed_address = server->Base() + "/index.rdf";
        app.settings.sources.yahoo_blog_search_host = server->Base();
        app.settings.sources.rakuten_host = server->Base();
        app.settings.sources.amazon_host = server->Base();
        for (const char* f : {"temp.txt", "yahooblog.txt", "yahoos.csv", "rakuten.txt", "amazon.txt"}) {
            app.WriteLines(f, {std::string("earlier ") + f});
        }
    }
};

TEST_P(SourceFaultTest, FeedGivesFalseAndLeavesTempTxtAlone) {
    auto ctx = app.Context();
    bool ok = true;
    ASSERT_NO_THROW(ok = GetRss(ctx, server->Base() + "/?mode=rss"));
    if (GetParam() == Fault::Delay || GetParam() == Fault::Redirect) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(app.ReadLines("temp.txt").back(), "<a href=\"http://site.example/\">サイト</a>");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(app.ReadLines("temp.txt"), std::vector<std::string>{"earlier temp.txt"});
    }
}

TEST_P(SourceFaultTest, BlogSearchKeepsOrRebuildsItsFiles) {
    auto ctx = app.Context();
    ASSERT_NO_THROW(GetYahooBlogs(ctx, "%A4%A2", 5));
    auto digest = app.ReadLines("yahooblog.txt");
    if (KeepsEarlierFiles(GetParam())) {
        EXPECT_EQ(digest, std::vector<std::string>{"earlier yahooblog.txt"});
        EXPECT_EQ(app.ReadLines("yahoos.csv"), std::vector<std::string>{"earlier yahoos.csv"});
    } else if (GetParam() == Fault::Delay || GetParam() == Fault::Redirect) {
        ASSERT_EQ(digest.size(), 3u);
        EXPECT_EQ(digest[1], "説明<br>");
    } else {
        EXPECT_TRUE(digest.empty());
        EXPECT_EQ(app.ReadBytes("yahoos.csv"), "");
    }
    // A page that came back is in the request log after the request, as it was.
    if (const std::string page = PageOf(GetParam()); !page.empty()) {
        const auto log = app.ReadLines("yxxx.txt");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], page);
    }
}

TEST_P(SourceFaultTest, ShopsKeepOrRebuildTheirBlocks) {
    auto ctx = app.Context();
    ASSERT_NO_THROW(GetRakutenItems(ctx, "%E3%81%82", 5, true, ""));
    ASSERT_NO_THROW(GetAmazonItems(ctx, "%E3%81%82", true, ""));
    auto rakuten = app.ReadLines("rakuten.txt");
    auto amazon = app.ReadLines("amazon.txt");
    if (KeepsEarlierFiles(GetParam())) {
        EXPECT_EQ(rakuten, std::vector<std::string>{"earlier rakuten.txt"});
        EXPECT_EQ(amazon, std::vector<std::string>{"earlier amazon.txt"});
    } else if (GetParam() == Fault::Delay || GetParam() == Fault::Redirect) {
        EXPECT_EQ(rakuten.size(), 5u);
        EXPECT_EQ(amazon.size(), 4u);
    } else {
        EXPECT_TRUE(rakuten.empty());
        EXPECT_TRUE(amazon.empty());
    }
    if (const std::string page = PageOf(GetParam()); !page.empty()) {
        EXPECT_EQ(app.ReadLines("temp.txt"), std::vector<std::string>{page});
        EXPECT_EQ(app.ReadLines("xxx.txt"), std::vector<std::string>{page});
    }
}

// A server that refuses the connection: nothing came back, so the feed gives false and the blog
// search and the shops keep their files; the shops' logs say an empty answer, the search writes none.
TEST(SourceRefusedTest, EverySourceKeepsItsEarlierFiles) {
    test::TempAppFolder app;
    test::RefusedPort refused;
    auto& s = app.settings.sources;
    s.extra_feed_address = refused.Base() + "/index.rdf";
    s.yahoo_blog_search_host = refused.Base();
    s.rakuten_host = refused.Base();
    s.amazon_host = refused.Base();
    const std::vector<std::string> kept = {"temp.txt", "yahooblog.txt", "yahoos.csv", "rakuten.txt", "amazon.txt"};
    for (const std::string& f : kept) app.WriteLines(f, {"earlier " + f});
    auto ctx = app.Context();
    bool ok = true;
    ASSERT_NO_THROW(ok = GetRss(ctx, refused.Base() + "/?mode=rss"));
    EXPECT_FALSE(ok);
    ASSERT_NO_THROW(GetYahooBlogs(ctx, "%A4%A2", 5));
    EXPECT_FALSE(app.Exists("yxxx.txt"));
    for (const std::string& f : kept) EXPECT_EQ(app.ReadLines(f), std::vector<std::string>{"earlier " + f}) << f;
    ASSERT_NO_THROW(GetRakutenItems(ctx, "%E3%81%82", 5, true, ""));
    ASSERT_NO_THROW(GetAmazonItems(ctx, "%E3%81%82", true, ""));
    EXPECT_EQ(app.ReadLines("rakuten.txt"), std::vector<std::string>{"earlier rakuten.txt"});
    EXPECT_EQ(app.ReadLines("amazon.txt"), std::vector<std::string>{"earlier amazon.txt"});
    EXPECT_EQ(app.ReadBytes("temp.txt"), "\r\n");
    EXPECT_EQ(app.ReadBytes("xxx.txt"), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(AllFaults, SourceFaultTest, ::testing::ValuesIn(test::AllFaults()),
                         [](const auto& info) { return std::string(test::FaultName(info.param)); });

}  // namespace
}  // namespace velkarin
