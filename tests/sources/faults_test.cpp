// Every HTTP fault against the four content sources: each ends within the timeouts with its own
// failure behaviour — the feed gives false, the blog search and the shops keep their earlier work
// files (or empty them for an XML answer without items) — and never throws but for Cancel.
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
}

INSTANTIATE_TEST_SUITE_P(AllFaults, SourceFaultTest, ::testing::ValuesIn(test::AllFaults()),
                         [](const auto& info) { return std::string(test::FaultName(info.param)); });

}  // namespace
}  // namespace velkarin
