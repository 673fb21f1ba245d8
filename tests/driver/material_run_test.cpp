// A whole posting run with the material APIs (Rakuten OpenAPI, Creators API, YouTube Data API, Hatena Bookmark): the
// order of the article's parts, the advertising disclosure exactly when a product block of the shop APIs is in it, the
// material summary, and the secrets kept out of every file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <toml++/toml.h>

#include <cstdlib>
#include <optional>

#include "driver/body.h"
#include "driver/material_summary.h"
#include "driver/post_run.h"
#include "fakes/fake_material_apis.h"
#include "fakes/fake_sources.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "keyring/keyring.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text_file.h"
#include "sources/today_sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

const char kAccessKey[] = "rk-access-0123456789abcdef";
const char kClientSecret[] = "amzn-secret-fedcba9876543210";
const char kVideoKey[] = "AIzaSy-stand-in-key-0123456789";
const char kLabel[] = "本ページはプロモーションが含まれています";

// Runs the built command as a separate process against fake services that live in the test
// process. SetUp gives each search one hit, Post supplies the article and the secrets, and the
// tests read what reached the blog and stderr. The command sees app.settings only through the
// file, so a test that changes them must write the file again before posting.
class MaterialApisRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetAmazonTokens();
        blog.AddCategory("1", "日記");
        auto& s = app.settings;
        SendServicesNowhere(s);
        s.driver.feed_address = feed.Base() + "/?mode=rss";
        s.sources.extra_feed_address = feed.Base() + "/index.rdf";
        feed.SetAnswer("/index.rdf", {Rss10Feed("extra", "http://blog.example/", {})});
        // The feed address above ends in "/?mode=rss", yet this answer is registered under "/":
        // the fake is keyed by the path without the query.
        feed.SetAnswer("/", {Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "説明"}})});
        s.sources.rakuten_api = RakutenApi::OpenApi;
        s.sources.rakuten_openapi_address = rakuten.Address();
        s.sources.rakuten_application_id = "1012345678901234567";
        s.sources.rakuten_origin = "https://myblog.example";
        s.sources.rakuten_default_affiliate_id = "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d";
        s.sources.amazon_api = AmazonApi::Creators;
        s.sources.amazon_token_address = amazon.TokenAddress();
        s.sources.amazon_creators_address = amazon.SearchAddress();
        s.sources.amazon_client_id = "amzn1.application-oa2-client.0123";
        s.sources.amazon_default_tag = "default-22";
        s.sources.youtube_api = YouTubeApi::DataApi;
        s.sources.youtube_api_address = youtube.Address();
        s.sources.blog_search = BlogSearch::HatenaBookmark;
        s.sources.hatena_bookmark_address = hatena.Address();
        // The secrets come from the environment only; the file holds none of them.
        WriteSettingsFile(app, s);
        rakuten.SetItems({{{"itemName", "楽天の<品>"},
                           {"itemPrice", 980},
                           {"affiliateUrl", "https://hb.example/r"},
                           {"mediumImageUrls", {"https://img.example/r.jpg"}},
                           {"shopName", "店"},
                           {"shopUrl", "https://shop.example/"}}});
        amazon.SetItems({{{"detailPageURL", "https://www.amazon.co.jp/dp/1"},
                          {"itemInfo", {{"title", {{"displayValue", "本 & 棚"}}}}},
                          {"images", {{"primary", {{"medium", {{"url", "https://img.example/a.jpg"}}}}}}},
                          {"offersV2", {{"listings", {{{"price", {{"money", {{"amount", 1500}}}}}}}}}}}});
        youtube.SetResults({FakeYouTubeDataApi::Video("dQw4w9WgXcQ", "猫 \"と\" 犬")});
        hatena.SetEntries({{"見つけた記事", "https://found.example/1", "ブックマークの説明"}});
    }

    // Builds a posting command that asks for every material, so a test states only what differs.
    // The words in extra stand before "post", where options such as -q go; an entry in env
    // replaces the default of the same name or adds a new one.
    CommandResult Post(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {VELKARIN_CLI, "--app-dir", app.Path().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        for (const char* a : {"post", "--url"}) argv.push_back(a);
        argv.push_back(blog.Endpoint());
        for (const char* a : {"--login", "user", "--blog-title", "ブログ", "--title", "題名", "--category", "日記",
                              "--body", "一行目\n二行目", "--search-keyword", "猫", "--video-keyword", "猫 動画",
                              "--count", "3", "--amazon", "--rakuten"}) {
            argv.push_back(a);
        }
        std::vector<std::string> environment = {"VELKARIN_PASSWORD=secret",
                                                std::string("VELKARIN_RAKUTEN_ACCESS_KEY=") + kAccessKey,
                                                std::string("VELKARIN_AMAZON_CLIENT_SECRET=") + kClientSecret,
                                                std::string("VELKARIN_YOUTUBE_API_KEY=") + kVideoKey};
        for (const std::string& e : env) {
            // The name keeps its '=', so it cannot match a longer name that begins alike. The
            // default is erased before the new entry is added, which leaves one value per name.
            // Each entry needs an '=': without it find gives npos, npos + 1 wraps to 0, and the
            // empty name matches every entry.
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(environment, [&](const std::string& x) { return x.rfind(name, 0) == 0; });
            environment.push_back(e);
        }
        return RunCommand(argv, environment);
    }

    TempAppFolder app;
    FakeXmlService feed;
    // The id and the origin repeat the literals in SetUp, as the client id does in the next line.
    // Changed on one side alone, the credentials would no longer agree.
    FakeRakutenOpenApi rakuten{"1012345678901234567", kAccessKey, "https://myblog.example"};
    FakeAmazonCreators amazon{"amzn1.application-oa2-client.0123", kClientSecret};
    FakeYouTubeDataApi youtube{kVideoKey};
    FakeHatenaBookmark hatena;
    FakeXmlRpcBlog blog{"user", "secret"};
};

// Compares the whole article as one string, which pins the order, the escaping and the markup at
// once: label, body, video, blog search digest, Rakuten table, Amazon block.
TEST_F(MaterialApisRunTest, OnePostCarriesDisclosureBodyEmbedDigestRakutenAmazonInOrder) {
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 1u);
    const std::string rel = " rel=\"sponsored noopener\"";
    EXPECT_EQ(
        posts[0].description,
        std::string("<p>") + kLabel + "</p>" + "一行目<br>二行目" + YouTubeIframe("dQw4w9WgXcQ", "猫 \"と\" 犬") +
            "<p>ブックマークの説明<br><font size=-1><a href=\"https://found.example/1\">見つけた記事</a></font></p>"
            "<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">"
            "<a href=\"https://hb.example/r\"" +
            rel +
            "><img src=\"https://img.example/r.jpg\"></a>"
            "</td><td valign=\"top\">"
            "<p><font size=-1><a href=\"https://hb.example/r\"" +
            rel +
            ">楽天の&lt;品&gt;</a></font></p>"
            "<p>価格：980円</p>"
            "<p>ショップ：<font size=-1><a href=\"https://shop.example/\"" +
            rel +
            ">店</a></font></br></p>"
            "</td></tr></table></p>"
            "<p><a href=\"https://www.amazon.co.jp/dp/1\"" +
            rel +
            "><img src=\"https://img.example/a.jpg\"></a><br>"
            "<font size=-1><a href=\"https://www.amazon.co.jp/dp/1\"" +
            rel +
            ">本 &amp; 棚</a></font></p>"
            "価格：1500円</p>");
    EXPECT_EQ(amazon.TokensIssued(), 1);
    // The summary ends the run on stderr.
    EXPECT_NE(r.err.find("素材: 動画 1 件 / RSS 取得 / ブログ検索 1 件 / 楽天 1 件 / Amazon 1 件"), std::string::npos)
        << r.err;
    // -q keeps it quiet.
    CommandResult quiet = Post({"-q"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// Makes one run with good secrets and one whose Amazon secret is refused, then searches the files
// and the output of both. The walk over the folder comes last so that it sees what either run left
// behind.
TEST_F(MaterialApisRunTest, NoSecretInAnyFileOfTheApplicationFolder) {
    // A failing search too: error answers and raw answers are where secrets would leak.
    youtube.SetResults(json::array());
    CommandResult ok = Post();
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    // Post replaces the good Amazon secret with this one, so the token request is refused. The run
    // still exits with 0, because a search that fails costs only its own material.
    CommandResult wrong = Post({}, {"VELKARIN_AMAZON_CLIENT_SECRET=another-secret-value"});
    ASSERT_EQ(wrong.exitCode, 0) << wrong.err;
    // Shows that the wrong secret really reached the token service; without this, finding no trace
    // of it below would prove nothing.
    EXPECT_NE(wrong.err.find("invalid_client"), std::string::npos) << wrong.err;
    for (const auto& entry : fs::recursive_directory_iterator(app.Path())) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = ReadFileBytes(entry.path());
        for (const char* secret : {kAccessKey, kClientSecret, kVideoKey, "another-secret-value", "stand-in-token"}) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path() << " holds " << secret;
        }
    }
    for (const std::string& text : {ok.err, ok.out, wrong.err, wrong.out}) {
        for (const char* secret : {kAccessKey, kClientSecret, kVideoKey, "another-secret-value"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        }
    }
}

// Three sources fail in different ways: Rakuten for want of an origin, the blog search with HTTP
// 404, the video search for lack of hits. Amazon still works, so the run must succeed with that
// block alone.
TEST_F(MaterialApisRunTest, FailingSourcesLeaveTheirMaterialOutAndTheSummarySaysWhy) {
    app.WriteLines("rakuten.txt", {"<p>earlier rakuten block</p>"});
    app.WriteLines("yahooblog.txt", {"<p>earlier digest</p>"});
    app.settings.sources.rakuten_origin = "";
    app.settings.sources.hatena_bookmark_address = feed.Base() + "/missing";
    // SetUp has already written the file with the working values. The command reads the file, so
    // the changed settings must be written again.
    WriteSettingsFile(app, app.settings);
    youtube.SetResults(json::array());
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 1u);
    const std::string& body = posts[0].description;
    EXPECT_EQ(body.find("earlier"), std::string::npos) << body;
    EXPECT_EQ(body.find("iframe"), std::string::npos) << body;
    EXPECT_EQ(body.find("該当"), std::string::npos) << body;
    // The Amazon block is still in, and with it the label.
    EXPECT_EQ(body.rfind(std::string("<p>") + kLabel + "</p>一行目", 0), 0u) << body;
    EXPECT_NE(body.find("本 &amp; 棚"), std::string::npos);
    // The failed search leaves the old file as it was; its block is kept out of the article
    // without being deleted.
    EXPECT_EQ(app.ReadLines("rakuten.txt"), std::vector<std::string>{"<p>earlier rakuten block</p>"});
    EXPECT_NE(r.err.find("動画 なし（該当する動画がありません）"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ブログ検索 なし（HTTP 404）"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("楽天 なし（rakuten_origin が空です。アプリに登録したサイト（許可されたWebサイト）を "
                         "rakuten_origin に設定してください（403: REQUEST_CONTEXT_BODY_HTTP_REFERRER_MISSING））"),
              std::string::npos)
        << r.err;
}

TEST_F(MaterialApisRunTest, TheDefaultRakutenAddressIsTheVersionTheServiceAnswers) {
    // The stand-in answers today's version and refuses the retired one, as the service does.
    const std::string address = Settings().sources.rakuten_openapi_address;
    // Only the part of the default address from /ichibams/ on is kept, and the host before it is
    // replaced by the fake's. The default must contain /ichibams/, since substr throws
    // std::out_of_range when it is given npos.
    app.settings.sources.rakuten_openapi_address = rakuten.Base() + address.substr(address.find("/ichibams/"));
    WriteSettingsFile(app, app.settings);
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_NE(blog.Posts()[0].description.find("楽天の&lt;品&gt;"), std::string::npos);
    EXPECT_NE(r.err.find("楽天 1 件"), std::string::npos) << r.err;
}

// A search that succeeds with an empty list is told apart from one that failed: the summary gives
// the number 0 and not なし with a reason.
TEST_F(MaterialApisRunTest, NoHitsAreZeroItemsNotAFailure) {
    rakuten.SetItems(json::array());
    amazon.SetItems(json::array());
    app.WriteLines("rakuten.txt", {"<p>earlier rakuten block</p>"});
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(" / 楽天 0 件 / Amazon 0 件"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("なし（HTTP"), std::string::npos) << r.err;
    ASSERT_EQ(blog.Posts().size(), 1u);
    const std::string body = blog.Posts()[0].description;
    // No block, no earlier block, and so no advertising label.
    EXPECT_EQ(body.find("earlier"), std::string::npos) << body;
    EXPECT_EQ(body.find(kLabel), std::string::npos) << body;
    EXPECT_EQ(body.find("<table"), std::string::npos) << body;
}

// The fake's answer carries an error list next to the item. The item must be posted and counted,
// with the error's code and message in brackets behind the count.
TEST_F(MaterialApisRunTest, ItemsBesidePartialErrorsArePosted) {
    amazon.SetPartialErrors({{{"code", "ItemNotAccessible"}, {"message", "The item B0X is not accessible."}}});
    CommandResult r = Post();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_NE(blog.Posts()[0].description.find("本 &amp; 棚"), std::string::npos);
    EXPECT_NE(r.err.find("Amazon 1 件（一部にエラー: ItemNotAccessible: The item B0X is not accessible.）"),
              std::string::npos)
        << r.err;
}

// Tests how the body is put together without any search: the block files and the outcomes are set
// by hand. At the start both shops use the new APIs, the gate is open and each block is one
// letter, so D, R and A in an expected string show which blocks came in and in what order.
class DisclosureTest : public ::testing::Test {
public:  // the case table arranges through these
    TempAppFolder app;
    MaterialRequest w;
    Gathered g;
    void SetUp() override {
        app.settings.sources.rakuten_api = RakutenApi::OpenApi;
        app.settings.sources.amazon_api = AmazonApi::Creators;
        app.WriteLines("yahooblog.txt", {"<p>D</p>"});
        app.WriteLines("rakuten.txt", {"<p>R</p>"});
        app.WriteLines("amazon.txt", {"<p>A</p>"});
        g.gate = true;
        g.digest = g.rakuten = g.amazon = SourceOutcome::Written(1);
        w.amazon = w.rakuten = true;
    }
    std::string Body() { return AssembleArticleBody(app.Context(), "本文", g, w); }
};

// Each case changes the starting state and gives the whole expected body. Together they show that
// a shop block enters only with its box ticked, its search not failed and the gate open, and that
// the label needs a non-empty block from a shop on the new API and a non-empty label text.
TEST_F(DisclosureTest, LabelExactlyWhenAProductBlockOfTheShopApisIsInTheBody) {
    const std::string label = std::string("<p>") + kLabel + "</p>";
    struct Case {
        const char* name;
        std::function<void(DisclosureTest&)> arrange;
        std::string expected;
    };
    const Case cases[] = {
        {"both blocks", [](DisclosureTest&) {}, label + "本文<p>D</p><p>R</p><p>A</p>"},
        {"Rakuten only", [](DisclosureTest& t) { t.w.amazon = false; }, label + "本文<p>D</p><p>R</p>"},
        {"Amazon only", [](DisclosureTest& t) { t.w.rakuten = false; }, label + "本文<p>D</p><p>A</p>"},
        {"no box ticked", [](DisclosureTest& t) { t.w.amazon = t.w.rakuten = false; }, "本文<p>D</p>"},
        {"zero hits: empty block files",
         [](DisclosureTest& t) {
             // The outcome still says that one item was written, so it is the empty file, not the
             // count, that keeps the label away.
             t.app.WriteBytes("rakuten.txt", "");
             t.app.WriteBytes("amazon.txt", "");
         },
         "本文<p>D</p>"},
        {"gate shut", [](DisclosureTest& t) { t.g.gate = false; }, "本文"},
        {"failed searches leave their blocks out",
         [](DisclosureTest& t) {
             // The files still hold their blocks, so the outcome alone decides here. The second
             // argument true marks a failure whose earlier result must not be used.
             t.g.rakuten = t.g.amazon = SourceOutcome::Failed("x", true);
             t.g.digest = SourceOutcome::Failed("x", true);
         },
         "本文"},
        {"classic shops stay as they were",
         [](DisclosureTest& t) {
             // The blocks come in as before but without a label: only the new shop APIs call for
             // it.
             t.app.settings.sources.rakuten_api = RakutenApi::Classic;
             t.app.settings.sources.amazon_api = AmazonApi::Classic;
         },
         "本文<p>D</p><p>R</p><p>A</p>"},
        {"empty label", [](DisclosureTest& t) { t.app.settings.disclosure.label = ""; },
         "本文<p>D</p><p>R</p><p>A</p>"},
        {"label escaped", [](DisclosureTest& t) { t.app.settings.disclosure.label = "<b>PR</b> & 広告"; },
         "<p>&lt;b&gt;PR&lt;/b&gt; &amp; 広告</p>本文<p>D</p><p>R</p><p>A</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, not once per row, so it is called again to restore
        // the files, outcomes, ticks and API choice that the previous row changed.
        SetUp();
        // SetUp does not touch the disclosure settings, and the last rows change the label, so the
        // default is put back here.
        app.settings.disclosure = Settings().disclosure;
        c.arrange(*this);
        EXPECT_EQ(Body(), c.expected);
    }
}

TEST(MaterialSummaryTest, SaysPerSourceHowManyOrWhyNone) {
    Gathered g;
    g.gate = true;
    g.video = SourceOutcome::NotAsked("キーワードなし");
    // The false lets an earlier result take the place of the failed search, and the summary says
    // so (前回の結果を使います).
    g.digest = SourceOutcome::Failed("応答を読めませんでした", false);
    g.rakuten = SourceOutcome::Written(3);
    g.amazon = SourceOutcome::NotAsked("チェックなし");
    EXPECT_EQ(
        MaterialSummary(g),
        "素材: 動画 なし（キーワードなし） / RSS 取得 / ブログ検索 なし（応答を読めませんでした。前回の結果を使います） / "
        "楽天 3 件 / Amazon なし（チェックなし）");
    // A shut gate means that the feed could not be read. The outcomes then get a clause saying
    // that their material stays out of the article, even the three Rakuten items that were found.
    g.gate = false;
    g.amazon = SourceOutcome::Failed("HTTP 500", true);
    EXPECT_EQ(MaterialSummary(g),
              "素材: 動画 なし（キーワードなし） / RSS 取得できません（ブログ検索と商品は記事に入りません） / "
              "ブログ検索 なし（応答を読めませんでした。RSS を取得できないため記事には入れません） / "
              "楽天 3 件（RSS を取得できないため記事には入れません） / "
              "Amazon なし（HTTP 500。RSS を取得できないため記事には入れません）");
}

// Gathers twice with the same failing blog search; the only difference is a digest file put in the
// folder between the calls. The summary may promise the previous result only the second time.
TEST(MaterialSummaryTest, AnEarlierResultIsPromisedOnlyWhenItsFileExists) {
    TempAppFolder app;
    FakeXmlService feed;
    SendServicesNowhere(app.settings);
    app.settings.driver.feed_address = feed.Base() + "/?mode=rss";
    app.settings.sources.extra_feed_address = feed.Base() + "/index.rdf";
    feed.SetAnswer("/index.rdf", {Rss10Feed("extra", "http://blog.example/", {})});
    feed.SetAnswer("/", {Rss10Feed("ブログ", "http://blog.example/", {{"記事", "http://blog.example/1", "説明"}})});
    MaterialRequest w;
    w.searchKeyword = "京都";
    const std::string first = MaterialSummary(GatherContent(app.Context(), w));
    EXPECT_THAT(first, HasSubstr("ブログ検索 なし（"));
    EXPECT_THAT(first, Not(HasSubstr("前回の結果を使います")));
    app.WriteBytes(work_files::kBlogSearchDigest, "<a href=\"http://blog.example/0\">前の記事</a>\r\n");
    EXPECT_THAT(MaterialSummary(GatherContent(app.Context(), w)), HasSubstr("前回の結果を使います"));
}

TEST(MaterialSummaryTest, ATickedShopThatGaveNothingIsTold) {
    Gathered g;
    g.gate = true;
    g.rakuten = SourceOutcome::Written(2);
    g.amazon = SourceOutcome::Failed("HTTP 500", true);
    MaterialRequest w;
    EXPECT_FALSE(TickedSourceGaveNothing(g, w));  // nothing ticked
    w.rakuten = true;
    EXPECT_FALSE(TickedSourceGaveNothing(g, w));
    w.amazon = true;
    EXPECT_TRUE(TickedSourceGaveNothing(g, w));
    w.amazon = false;
    g.gate = false;  // the items were found but the article cannot take them
    EXPECT_TRUE(TickedSourceGaveNothing(g, w));
    // One entry each for video, feed, blog search, Rakuten and Amazon, in that order, so index 3
    // is Rakuten.
    EXPECT_EQ(MaterialSummaryLines(g).size(), 5u);
    EXPECT_EQ(MaterialSummaryLines(g)[3], "楽天 2 件（RSS を取得できないため記事には入れません）");
}

}  // namespace
}  // namespace velkarin::test
