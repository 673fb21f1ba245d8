// The loop run over a blog list that mixes a real WordPress (started by the harness, reached
// through WP_URL, WP_ADMIN, WP_ADMIN_PASSWORD) with the FC2, JUGEM, Seesaa and DTI stand-ins: each
// record goes to its blog in list order, each with its own body and the same gathered material.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <pugixml.hpp>

#include "driver/post_run.h"
#include "fakes/fake_atompub.h"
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

// An unset variable comes back as an empty string, because building a std::string from a null
// pointer is undefined. The tests rely on this when they check empty() before they start.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A member the blog leaves out of its answer keeps its field empty, so a comparison against it
// fails instead of reading stale data.
struct WordPressPost {
    std::string title, description, status;
    std::vector<std::string> categories;
};

// The newest posts, read back through the blog's own metaWeblog.getRecentPosts.
std::vector<WordPressPost> RecentPosts(const RunContext& ctx, const std::string& url, const std::string& user,
                                       const std::string& password) {
    HttpRequest req(ctx);
    req.Open("POST", url);
    req.Send(
        "<?xml version=\"1.0\"?><methodCall><methodName>metaWeblog.getRecentPosts</methodName><params>"
        "<param><value><string>1</string></value></param><param><value><string>" +
        user + "</string></value></param><param><value><string>" + password +
        "</string></value></param><param><value><int>10</int></value></param></params></methodCall>");
    // The answer is held in a named string so that a parse failure can print it. EXPECT is used
    // because a fatal ASSERT needs a function returning void. After a failed parse the list is
    // normally empty and the caller's own check stops the test.
    pugi::xml_document doc;
    const std::string text = req.ResponseText();
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    std::vector<WordPressPost> posts;
    // Only a successful answer has params under methodResponse. An XML-RPC fault matches nothing
    // here and yields an empty list.
    for (auto st : doc.select_nodes("/methodResponse/params/param/value/array/data/value/struct")) {
        WordPressPost p;
        for (auto m : st.node().children("member")) {
            std::string name = m.child_value("name");
            pugi::xml_node v = m.child("value");
            // An XML-RPC value wraps its data in a type element such as string, so first_child()
            // steps into that element before the text is read. pugixml's text() also accepts a
            // bare text node, so an untyped value reads the same way.
            if (name == "title") p.title = v.first_child().text().get();
            if (name == "description") p.description = v.first_child().text().get();
            if (name == "post_status") p.status = v.first_child().text().get();
            if (name == "categories") {
                // The path is relative to this value, so only the category names of this one post
                // are collected.
                for (auto c : v.select_nodes("array/data/value"))
                    p.categories.push_back(c.node().first_child().text().get());
            }
        }
        // The blog's own order is kept, which is why the first test can take index 0 as the newest
        // post.
        posts.push_back(p);
    }
    return posts;
}

// Five records go through one PostArticle call, then each blog is asked what it received.
// WordPress is read back over the network, while the fakes expose their saved posts directly.
TEST(WordPressLoopTest, MixedListPostsEachRecordToItsBlogInOrder) {
    const std::string wpUrl = Env("WP_URL"), wpUser = Env("WP_ADMIN"), wpPassword = Env("WP_ADMIN_PASSWORD");
    ASSERT_FALSE(wpUrl.empty()) << "run under tests/peers/wordpress_harness.sh";
    const char login[] = "user@example.jp";
    const char password[] = "pw";

    test::TempAppFolder app;
    test::FakeFc2 fc2{login, password};
    test::FakeJugem jugem{login, password, {{"3", "日記"}, {"4", "旅"}}};
    // Only ブログB has the category 旅, and it is second in the list. A post sent to the first blog by
    // default would show up in the check of the blog name further down.
    test::FakeSeesaa seesaa{login, password, {{"101", "ブログA", {{"1", "日記"}}}, {"102", "ブログB", {{"21", "旅"}}}}};
    test::FakeDtiBlog dti{login, password, {{"11", "日記"}}};
    seesaa.Configure(app.settings);
    // The feed opens the gate; the blog search gives the material every record carries.
    test::FakeXmlService services;
    // Answers are registered by path alone, so "/" serves feed_address although that address also
    // carries the query ?mode=rss.
    services.SetAnswer("/", {test::Rss10Feed("ブログ", "http://blog.example/", {})});
    services.SetAnswer("/index.rdf", {test::Rss10Feed("extra", "http://blog.example/", {})});
    // The one search result is given as title, link and text. The material expected below puts the
    // text first and then the title as a link.
    services.SetAnswer("/rss", {test::BlogSearchFeed({{"検索結果", "http://found.example/1", "見つけた記事"}})});
    app.settings.driver.feed_address = services.Base() + "/?mode=rss";
    app.settings.sources.extra_feed_address = services.Base() + "/index.rdf";
    app.settings.sources.yahoo_blog_search_host = services.Base();

    // The arguments run from address to login, but SettingsRecord starts with user and password.
    // Both are plain strings, so the compiler would not notice a swap here.
    auto record = [&](const std::string& url, const std::string& user, const std::string& pass,
                      const std::string& blogTitle, const std::string& title, const std::string& category,
                      const std::string& body) {
        return SettingsRecord{user, pass, url, blogTitle, title, category, body, "", ""};
    };
    app.WriteBytes("wploop.csv", "");
    // The list order here is the posting order under test. The first body has a CRLF in it so that
    // the line break conversion is exercised too.
    for (const auto& r :
         {record(wpUrl, wpUser, wpPassword, "WP", "ループの記事 WP", "Uncategorized", "WP 本文\r\n二行目"),
          record(fc2.LoginUrl(), login, password, "FC2", "FC2 の記事", "日記", "FC2 本文"),
          record(jugem.BlogUrl(), login, password, "JUGEM", "JUGEM の記事", "旅", "JUGEM 本文"),
          record(seesaa.BlogUrl("b"), login, password, "ブログB", "Seesaa の記事", "旅", "Seesaa 本文"),
          record(dti.BlogUrl(), login, password, "DTI", "DTI の記事", "日記", "DTI 本文")}) {
        AppendSettingsRecord(app.Path() / "wploop.csv", r);
    }

    PostInput window;
    // With loop set, the titles, bodies and logins come from wploop.csv. The window supplies only
    // the material to gather.
    window.article.loop = true;
    window.article.material.searchKeyword = "検索";
    // Five items are asked for but the search feed holds one, so the material is that single
    // paragraph.
    window.article.material.itemCount = "5";
    auto ctx = app.Context();
    ASSERT_NO_THROW(PostArticle(ctx, window));

    const std::string material =
        "<p>見つけた記事<br><font size=-1><a href=\"http://found.example/1\">検索結果</a></font></p>";
    auto wp = RecentPosts(ctx, wpUrl, wpUser, wpPassword);
    // A fatal check, since the lines below index the first post.
    ASSERT_FALSE(wp.empty());
    // The title proves that the newest post is the one made by this run, not one already on the
    // blog.
    EXPECT_EQ(wp[0].title, "ループの記事 WP");
    EXPECT_EQ(wp[0].status, "publish");
    EXPECT_EQ(wp[0].categories, std::vector<std::string>{"Uncategorized"});
    // The CRLF became a single <br>, and the material follows the body with nothing between them.
    EXPECT_THAT(wp[0].description, HasSubstr("WP 本文<br>二行目" + material));
    // The size check guards the index on the next line and also shows that no record was posted
    // twice to this blog.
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
    // Progress lines have the form position/total, a blank and the blog's address, so the first
    // and the last pin both ends of the order.
    EXPECT_EQ(app.reporter.records.front(), "1/5 " + wpUrl);
    EXPECT_EQ(app.reporter.records.back(), "5/5 " + dti.BlogUrl());
}

// Today's kinds beside the classic ones in one list: the WordPress REST API with an application
// password, Hatena Blog and livedoor Blog over AtomPub, the same WordPress over XML-RPC and FC2
// through the browser, each posted in list order and each reporting what it learned.
TEST(WordPressLoopTest, ListMixingRestAtomPubXmlRpcAndBrowserPostsEachInOrder) {
    const std::string wpUrl = Env("WP_URL"), wpHome = Env("WP_HOME"), wpUser = Env("WP_ADMIN"),
                      wpPassword = Env("WP_ADMIN_PASSWORD"), appPassword = Env("WP_APP_PASSWORD");
    ASSERT_FALSE(appPassword.empty()) << "run under tests/peers/wordpress_harness.sh";
    const char login[] = "user@example.jp";
    const char password[] = "pw";

    test::TempAppFolder app;
    test::SendServicesNowhere(app.settings);
    // One fake serves both the Hatena and the livedoor root, so their entries share one list and
    // one numbering.
    test::FakeAtomPub atom{"atom-user", "api-key"};
    test::FakeFc2 fc2{login, password};
    // The rest_route query form reaches the WordPress REST API without rewritten permalinks.
    const std::string restUrl = wpHome + "/index.php?rest_route=/";
    // The records stay in a vector because the progress lines and the published results are
    // compared with them by index. The same WordPress appears twice, with the application password
    // for REST and the account password for XML-RPC.
    const std::vector<SettingsRecord> records = {
        {wpUser, appPassword, restUrl, "WP", "REST の記事", "Uncategorized", "REST 本文\r\n二行目", "", ""},
        {"atom-user", "api-key", atom.HatenaRoot(), "はてな", "はてなの記事", "日記", "はてな本文", "", ""},
        {wpUser, wpPassword, wpUrl, "WP", "XML-RPC の記事", "Uncategorized", "XML-RPC 本文", "", ""},
        {login, password, fc2.LoginUrl(), "FC2", "FC2 の記事", "日記", "FC2 本文", "", ""},
        {"atom-user", "api-key", atom.LivedoorRoot(), "livedoor", "livedoor の記事", "旅", "livedoor 本文", "", ""},
    };
    app.WriteBytes("wploop.csv", "");
    for (const auto& r : records) AppendSettingsRecord(app.Path() / "wploop.csv", r);

    PostInput window;
    window.article.loop = true;
    auto ctx = app.Context();
    // Declared outside the macro so that the result is still in scope for the checks below.
    std::vector<Published> published;
    ASSERT_NO_THROW(published = PostArticle(ctx, window));

    ASSERT_EQ(app.reporter.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Index 0 gives "1/5 " and the address. The 5 is written out, so it must change along with
        // the number of records.
        EXPECT_EQ(app.reporter.records[i], std::to_string(i + 1) + "/5 " + records[i].blogUrl);
    }
    // Both WordPress posts are there; their IDs tell the order (posts made in one second tie on
    // their dates).
    auto wp = RecentPosts(ctx, wpUrl, wpUser, wpPassword);
    // Looks posts up by title, since their position in the list is not dependable here. A missing
    // title is recorded as a failure and an empty post is returned, so the checks that follow fail
    // without a crash.
    auto find = [&](const std::string& title) {
        for (const auto& p : wp) {
            if (p.title == title) return p;
        }
        ADD_FAILURE() << "no post titled " << title;
        return WordPressPost{};
    };
    const WordPressPost rest = find("REST の記事");
    EXPECT_EQ(rest.status, "publish");
    // An exact match is possible because no material is gathered in this test.
    EXPECT_EQ(rest.description, "REST 本文<br>二行目");
    EXPECT_EQ(rest.categories, std::vector<std::string>{"Uncategorized"});
    EXPECT_EQ(find("XML-RPC の記事").status, "publish");
    ASSERT_EQ(atom.Entries().size(), 2u);
    // The Hatena record is second in the list and the livedoor record fifth, so they arrive as
    // entries 0 and 1 of the shared list.
    EXPECT_EQ(atom.Entries()[0].title, "はてなの記事");
    EXPECT_EQ(atom.Entries()[1].title, "livedoor の記事");
    EXPECT_EQ(atom.Entries()[1].categories, std::vector<std::string>{"旅"});
    ASSERT_EQ(fc2.Saved().size(), 1u);
    EXPECT_THAT(fc2.Saved()[0].body, HasSubstr("FC2 本文"));

    ASSERT_EQ(published.size(), records.size());
    EXPECT_THAT(published[0].address, ::testing::StartsWith(wpHome + "/?p="));
    EXPECT_EQ(published[1].address, atom.Base() + "/entry/1");
    ASSERT_FALSE(published[2].postId.empty());
    // XML-RPC reads the address back after publishing.
    EXPECT_EQ(published[2].address, wpHome + "/?p=" + published[2].postId);
    // The REST result is compared through its address: the 3 skips "?p=", so an address ending in
    // "?p=12" gives 12. WordPress hands out rising IDs, so a smaller one means the REST post was
    // made first.
    EXPECT_LT(std::stol(published[0].address.substr(published[0].address.find("?p=") + 3)),
              std::stol(published[2].postId));
    // A post made through the browser learns neither address nor ID, but it still takes its slot,
    // which keeps the results aligned with the records.
    EXPECT_TRUE(published[3].address.empty());
    EXPECT_TRUE(published[3].postId.empty());
    EXPECT_EQ(published[4].address, atom.Base() + "/entry/2");
}

}  // namespace
}  // namespace velkarin
