// The loop run over a blog list that mixes a real WordPress (started by the harness, reached
// through WP_URL, WP_ADMIN, WP_ADMIN_PASSWORD) with the FC2, JUGEM, Seesaa and DTI stand-ins: each
// record goes to its blog in list order, each with its own body and the same gathered material.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <pugixml.hpp>

#include "driver/post_run.h"
#include "fakes/fake_dtiblog.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_jugem.h"
#include "fakes/fake_seesaa.h"
#include "fakes/fake_sources.h"
#include "net/http_request.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct WordPressPost {
    std::string title, description, status;
    std::vector<std::string> categories;
};

// The newest posts, read back through the blog's own metaWeblog.getRecentPosts.
std::vector<WordPressPost> RecentPosts(const RunContext& ctx, const std::string& url, const std::string& user,
                                       const std::string& password) {
    HttpRequest req(ctx);
    req.Open("POST", url);
    req.Send("<?xml version=\"1.0\"?><methodCall><methodName>metaWeblog.getRecentPosts</methodName><params>"
             "<param><value><string>1</string></value></param><param><value><string>" + user +
             "</string></value></param><param><value><string>" + password +
             "</string></value></param><param><value><int>10</int></value></param></params></methodCall>");
    pugi::xml_document doc;
    const std::string text = req.ResponseText();
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    std::vector<WordPressPost> posts;
    for (auto st : doc.select_nodes("/methodResponse/params/param/value/array/data/value/struct")) {
        WordPressPost p;
        for (auto m : st.node().children("member")) {
            std::string name = m.child_value("name");
            pugi::xml_node v = m.child("value");
            if (name == "title") p.title = v.first_child().text().get();
            if (name == "description") p.description = v.first_child().text().get();
            if (name == "post_status") p.status = v.first_child().text().get();
            if (name == "categories") {
                for (auto c : v.select_nodes("array/data/value")) p.categories.push_back(c.node().first_child().text().get());
            }
        }
        posts.push_back(p);
    }
    return posts;
}

TEST(WordPressLoopTest, MixedListPostsEachRecordToItsBlogInOrder) {
    const std::string wpUrl = Env("WP_URL"), wpUser = Env("WP_ADMIN"), wpPassword = Env("WP_ADMIN_PASSWORD");
    ASSERT_FALSE(wpUrl.empty()) << "run under tests/peers/wordpress_harness.sh";
    const char login[] = "user@example.jp";
    const char password[] = "pw";

    test::TempAppFolder app;
    test::FakeFc2 fc2{login, password};
    test::FakeJugem jugem{login, password, {{"3", "日記"}, {"4", "旅"}}};
    test::FakeSeesaa seesaa{login, password, {{"101", "ブログA", {{"1", "日記"}}}, {"102", "ブログB", {{"21", "旅"}}}}};
    test::FakeDtiBlog dti{login, password, {{"11", "日記"}}};
    seesaa.Configure(app.settings);
    // The feed opens the gate; the blog search gives the material every record carries.
    test::FakeXmlService services;
    services.SetAnswer("/", {test::Rss10Feed("ブログ", "http://blog.example/", {})});
    services.SetAnswer("/index.rdf", {test::Rss10Feed("extra", "http://blog.example/", {})});
    services.SetAnswer("/rss", {test::BlogSearchFeed({{"検索結果", "http://found.example/1", "見つけた記事"}})});
    app.settings.driver.feed_address = services.Base() + "/?mode=rss";
    app.settings.sources.extra_feed_address = services.Base() + "/index.rdf";
    app.settings.sources.yahoo_blog_search_host = services.Base();

    auto record = [&](const std::string& url, const std::string& user, const std::string& pass,
                      const std::string& blogTitle, const std::string& title, const std::string& category,
                      const std::string& body) {
        return SettingsRecord{user, pass, url, blogTitle, title, category, body, "", ""};
    };
    app.WriteBytes("wploop.csv", "");
    for (const auto& r : {record(wpUrl, wpUser, wpPassword, "WP", "ループの記事 WP", "Uncategorized", "WP 本文\r\n二行目"),
                          record(fc2.LoginUrl(), login, password, "FC2", "FC2 の記事", "日記", "FC2 本文"),
                          record(jugem.BlogUrl(), login, password, "JUGEM", "JUGEM の記事", "旅", "JUGEM 本文"),
                          record(seesaa.BlogUrl("b"), login, password, "ブログB", "Seesaa の記事", "旅", "Seesaa 本文"),
                          record(dti.BlogUrl(), login, password, "DTI", "DTI の記事", "日記", "DTI 本文")}) {
        AppendSettingsRecord(app.Path() / "wploop.csv", r);
    }

    WindowValues window;
    window.Check4 = true;
    window.Text8 = "検索";
    window.Text9 = "5";
    auto ctx = app.Context();
    ASSERT_NO_THROW(PostArticle(ctx, window));

    const std::string material = "<p>見つけた記事<br><font size=-1><a href=\"http://found.example/1\">検索結果</a></font></p>";
    auto wp = RecentPosts(ctx, wpUrl, wpUser, wpPassword);
    ASSERT_FALSE(wp.empty());
    EXPECT_EQ(wp[0].title, "ループの記事 WP");
    EXPECT_EQ(wp[0].status, "publish");
    EXPECT_EQ(wp[0].categories, std::vector<std::string>{"Uncategorized"});
    EXPECT_THAT(wp[0].description, HasSubstr("WP 本文<br>二行目" + material));
    ASSERT_EQ(fc2.Saved().size(), 1u);
    EXPECT_THAT(fc2.Saved()[0].body, HasSubstr("FC2 本文" + material));
    ASSERT_EQ(jugem.Posts().size(), 1u);
    EXPECT_THAT(jugem.Posts()[0].body, HasSubstr("JUGEM 本文" + material));
    ASSERT_EQ(seesaa.Posts().size(), 1u);
    EXPECT_EQ(seesaa.Posts()[0].blog, "ブログB");
    EXPECT_THAT(seesaa.Posts()[0].body, HasSubstr("Seesaa 本文" + material));
    ASSERT_EQ(dti.Posts().size(), 1u);
    EXPECT_THAT(dti.Posts()[0].body, HasSubstr("DTI 本文" + material));
    EXPECT_EQ(app.reporter.records.size(), 5u);
    EXPECT_EQ(app.reporter.records.front(), "1/5 " + wpUrl);
    EXPECT_EQ(app.reporter.records.back(), "5/5 " + dti.BlogUrl());
}

}  // namespace
}  // namespace velkarin
