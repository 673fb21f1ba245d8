// A whole posting run through the command line, with every source on, against stand-ins.
#include <gtest/gtest.h>

#include "fakes/fake_sources.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

class CliMaterialTest : public ::testing::Test {
protected:
    // The settings are filled in first and written last: the command reads the file, so a field
    // changed after WriteSettingsFile would not reach it.
    void SetUp() override {
        blog.AddCategory("1", "日記");
        auto& s = app.settings;
        // The sources share one base address, so only the path tells their requests apart. Answers
        // are registered by path without the query: the request for /?mode=rss gets the answer set
        // for "/".
        s.driver.feed_address = services.Base() + "/?mode=rss";
        s.sources.extra_feed_address = services.Base() + "/index.rdf";
        s.sources.yahoo_blog_search_host = services.Base();
        s.sources.rakuten_host = services.Base();
        s.sources.rakuten_developer_id = "0123456789abcdef0123456789abcdef";
        s.sources.rakuten_default_affiliate_id = "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d";
        s.sources.amazon_host = services.Base();
        s.sources.amazon_subscription_id = "0A1B2C3D4E5F6G7H8J9K";
        s.sources.amazon_default_tag = "default-22";
        s.sources.youtube_home = services.Base() + "/youtube";
        s.seesaa.account_host = s.seesaa.blog_host = services.Base();
        WriteSettingsFile(app, s);

        // This feed answers properly but has no items, so it adds nothing to the expected body
        // while its request still shows up in the recorded list.
        services.SetAnswer("/index.rdf", {Rss10Feed("extra", "http://blog.example/", {})});
        services.SetAnswer(
            "/", {Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "記事の説明"}})});
        services.SetAnswer("/rss", {BlogSearchFeed({{"検索結果", "http://found.example/1", "見つけた記事"}})});
        services.SetAnswer("/rws/1.11/rest",
                           {RakutenAnswer({{"楽天の品", "http://hb.example/r", "楽天の店", "http://shop.example/",
                                            "980", "http://img.example/r.jpg"}})});
        services.SetAnswer("/onca/xml", {AmazonAnswer({{"アマゾンの本", "http://amazon.example/dp/1", std::nullopt,
                                                        "作家", "http://img.example/a.jpg"}})});
    }

    // The arguments are picked to be traceable in the results: count 3 comes out as n=3 for the
    // blog search and hits=3 for Rakuten, and the line feed in the body comes out as a br tag. The
    // password travels in the environment, not among the arguments.
    CommandResult Post() {
        return RunCommand({VELKARIN_CLI,
                           "--app-dir",
                           app.Path().string(),
                           "-q",
                           "post",
                           "--url",
                           blog.Endpoint(),
                           "--login",
                           "user",
                           "--blog-title",
                           "ブログ",
                           "--title",
                           "題名",
                           "--category",
                           "日記",
                           "--body",
                           "一行目\n二行目",
                           "--search-keyword",
                           "あ",
                           "--count",
                           "3",
                           "--amazon",
                           "--rakuten"},
                          {"VELKARIN_PASSWORD=secret"});
    }

    TempAppFolder app;
    FakeXmlService services;
    FakeXmlRpcBlog blog{"user", "secret"};
};

TEST_F(CliMaterialTest, PostedBodyCarriesDigestThenRakutenThenAmazon) {
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto posts = blog.Posts();
    // An ASSERT, because the next check indexes posts[0] and must not run on an empty list.
    ASSERT_EQ(posts.size(), 1u);
    // The description is compared as one whole string, so a change in tag, spacing or order of the
    // materials fails here. The price field "980", for example, must arrive as 価格：980円.
    EXPECT_EQ(posts[0].description,
              "一行目<br>二行目"
              "<p>見つけた記事<br><font size=-1><a href=\"http://found.example/1\">検索結果</a></font></p>"
              "<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">"
              "<a href=\"http://hb.example/r\"><img src=\"http://img.example/r.jpg\"></a></td><td valign=\"top\">"
              "<p><font size=-1><a href=\"http://hb.example/r\">楽天の品</a></font></p>"
              "<p>価格：980円</p>"
              "<p>ショップ：<font size=-1><a href=\"http://shop.example/\">楽天の店</a></font></br></p>"
              "</td></tr></table></p>"
              "<p><a href=\"http://amazon.example/dp/1\"><img src=\"http://img.example/a.jpg\"></a><br>"
              "<font size=-1><a href=\"http://amazon.example/dp/1\">アマゾンの本</a></font></p>作家</p>");

    // The sources were asked in the run's order, the blog search with the EUC-JP keyword and the
    // shops with the UTF-8 one.
    const std::string rakuten =
        "/rws/1.11/rest?developerId=0123456789abcdef0123456789abcdef&operation=ItemSearch&version=2007-10-25"
        "&hits=3&keyword=%E3%81%82&sort=%2BitemPrice&affiliateId=0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d";
    const std::string amazon =
        "/onca/xml?Service=AWSECommerceService&SubscriptionId=0A1B2C3D4E5F6G7H8J9K&AssociateTag=default-22"
        "&Version=2007-01-15&Operation=ItemSearch&ResponseGroup=Large&SearchIndex=Blended&ItemPage=1"
        "&Keywords=%E3%81%82&ContentType=text/xml";
    // Comparing whole vectors checks the number of requests as well as their order. The search and
    // each shop show up twice, a POST followed by a GET of the same target, while the two feeds
    // are fetched by a single GET.
    std::vector<std::string> asked;
    for (const auto& q : services.Requests()) asked.push_back(q.method + " " + q.target);
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /index.rdf", "GET /?mode=rss", "POST /rss?p=%A4%A2&n=3&page=1",
                                               "GET /rss?p=%A4%A2&n=3&page=1", "POST " + rakuten, "GET " + rakuten,
                                               "POST " + amazon, "GET " + amazon}));
}

TEST_F(CliMaterialTest, FailingFeedKeepsEveryMaterialOut) {
    // This takes the place of the good answer from SetUp. The status is 500 and the page is not a
    // feed, yet the run must still exit with 0 and publish the user's own text.
    services.SetAnswer("/", {"<html><body>Internal Server Error<br></body></html>", "text/html", 500});
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].description, "一行目<br>二行目");
    // The other sources ran all the same; only the gate kept their work out.
    EXPECT_EQ(app.ReadLines("yahooblog.txt").size(), 3u);
    // These figures count lines in the work files, not items: one product is saved over several
    // lines, which are joined when the body is built. Breaking the saved markup differently
    // changes the counts even if the joined text stays the same.
    EXPECT_EQ(app.ReadLines("rakuten.txt").size(), 5u);
    EXPECT_EQ(app.ReadLines("amazon.txt").size(), 4u);
}

}  // namespace
}  // namespace velkarin::test
