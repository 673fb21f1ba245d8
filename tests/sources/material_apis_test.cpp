// The material services' APIs against their loopback stand-ins: what each request carries, the block
// lines made from the answers, and every failure shape keeping the earlier work files.
#include <gtest/gtest.h>

#include "fakes/fake_material_apis.h"
#include "fakes/fault_server.h"
#include "platform/time_text.h"
#include "sources/today_sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// The fixture builds the fakes with these values and SetUp puts the same ones into the settings,
// so a request is accepted until a test changes one side. The fault tests also search the failure
// reasons for the access key, the client secret and the video key.
const char kAppId[] = "1012345678901234567";
const char kAccessKey[] = "rk-access-0123456789abcdef";
const char kOrigin[] = "https://myblog.example";
const char kClientId[] = "amzn1.application-oa2-client.0123";
const char kClientSecret[] = "amzn-secret-fedcba9876543210";
const char kVideoKey[] = "AIzaSy-stand-in-key-0123456789";
// The leading blank belongs to the value: the block helpers append it straight after the closing
// quote of href. Passing an empty string instead therefore leaves neither the attribute nor a
// stray blank.
const char kRel[] = " rel=\"sponsored noopener\"";

// Builds the five lines expected for one item, so two items make ten lines in the work file. The
// arguments go in verbatim: callers pass text that is already escaped, and a price that already
// ends in its unit, because an item without a price keeps the label with nothing after it.
Lines RakutenBlock(const std::string& link, const std::string& image, const std::string& name, const std::string& price,
                   const std::string& shopUrl, const std::string& shop, const std::string& rel = kRel) {
    return {"<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">",
            "<a href=\"" + link + "\"" + rel + "><img src=\"" + image + "\"></a></td><td valign=\"top\">",
            "<p><font size=-1><a href=\"" + link + "\"" + rel + ">" + name + "</a></font></p>",
            "<p>価格：" + price + "</p>",
            "<p>ショップ：<font size=-1><a href=\"" + shopUrl + "\"" + rel + ">" + shop +
                "</a></font></br></p></td></tr></table></p>"};
}

// Builds the four lines expected for one item. Here the price argument carries its label as well
// as its unit, because an item without a price has a last line of just the closing tag, unlike the
// Rakuten block, which keeps the label.
Lines AmazonBlock(const std::string& page, const std::string& image, const std::string& title, const std::string& price,
                  const std::string& rel = kRel) {
    return {"<p>", "<a href=\"" + page + "\"" + rel + "><img src=\"" + image + "\"></a><br>",
            "<font size=-1><a href=\"" + page + "\"" + rel + ">" + title + "</a></font></p>", price + "</p>"};
}

// The plain address gets a suffix that the affiliate address lacks, so an expected block built
// from url shows that the affiliate link was preferred. The price is a json value, which lets a
// case pass a number or text. The images are a list of plain strings; the older nested form is
// written out by hand where it is tested.
json RakutenItem(const std::string& name, json price, const std::string& url, const std::string& image) {
    return {{"itemName", name},
            {"itemPrice", price},
            {"itemUrl", url + "?plain"},
            {"affiliateUrl", url},
            {"mediumImageUrls", {image}},
            {"shopName", "文具の店"},
            {"shopUrl", "https://www.rakuten.co.jp/bungu/"},
            {"catchcopy", "送料無料"}};
}

// An empty image or a null amount leaves out the whole member instead of writing an empty one,
// since absent members are what the tests of incomplete items need. Passing {} as the amount gives
// a null json value and so an item without a price.
json AmazonItem(const std::string& title, const std::string& page, const std::string& image, json amount) {
    json item = {{"asin", "B0STANDIN1"}, {"detailPageURL", page}, {"itemInfo", {{"title", {{"displayValue", title}}}}}};
    if (!image.empty()) item["images"] = {{"primary", {{"medium", {{"url", image}, {"height", 160}}}}}};
    if (!amount.is_null()) {
        // The extra pair of braces matters: listings is an array holding one object, not an object
        // itself. With one level fewer the initializer list would be read as a key and value pair.
        item["offersV2"] = {{"listings", {{{"price", {{"money", {{"amount", amount}, {"currency", "JPY"}}}}}}}}};
    }
    return item;
}

// Feeds answers straight to the line builder, with no server or file involved. An answer of the
// wrong shape, be it an array at the top or an object where the item list belongs, must give no
// lines instead of throwing.
TEST(ApiBlockLinesTest, RakutenLinesFromJsonAnswers) {
    struct Case {
        const char* name;
        json answer;
        bool sponsored;
        Lines expected;
    };
    // Two link rules are easy to confuse. An empty affiliate address falls back to the plain item
    // address, but one that is present and not http(s) drops the item, even when its plain address
    // would do. A bad shop address is milder: it becomes an empty href and the item stays. A
    // missing price leaves the unit out too, while a textual price is escaped and then gets the
    // unit.
    const Case cases[] = {
        {"zero hits: no Items key", json{{"count", 0}, {"page", 1}, {"hits", 0}}, true, {}},
        {"one item",
         {{"Items",
           {RakutenItem("手帳 2026年版", 980, "https://hb.afl.rakuten.co.jp/a1",
                        "https://thumbnail.image.rakuten.co.jp/a1.jpg?_ex=128x128")}}},
         true,
         RakutenBlock("https://hb.afl.rakuten.co.jp/a1", "https://thumbnail.image.rakuten.co.jp/a1.jpg?_ex=128x128",
                      "手帳 2026年版", "980円", "https://www.rakuten.co.jp/bungu/", "文具の店")},
        {"missing image, no affiliate address, no price",
         {{"Items",
           {{{"itemName", "品"},
             {"itemUrl", "https://item.rakuten.co.jp/x/1"},
             {"affiliateUrl", ""},
             {"mediumImageUrls", json::array()}}}}},
         true,
         RakutenBlock("https://item.rakuten.co.jp/x/1", "", "品", "", "", "")},
        {"outside text escaped, links that are not http(s) dropped",
         {{"Items",
           {{{"itemName", "<script>alert(1)</script>"},
             {"itemPrice", "<b>1</b>"},
             {"affiliateUrl", "https://hb.example/a?x=1&y=\"2\""},
             {"mediumImageUrls", {"https://i.example/a.jpg\" x=\""}},
             {"shopName", "Shop & \"Co\""},
             {"shopUrl", "data:text/html,hi"}}}}},
         true,
         RakutenBlock("https://hb.example/a?x=1&amp;y=&quot;2&quot;", "https://i.example/a.jpg&quot; x=&quot;",
                      "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;b&gt;1&lt;/b&gt;円", "",
                      "Shop &amp; &quot;Co&quot;")},
        {"junk entries are skipped: only named items with an http(s) link are kept",
         {{"Items",
           {1,
            "品",
            json::array({"x"}),
            nullptr,
            json::object(),
            {{"itemName", "リンクなし"}, {"itemUrl", ""}},
            {{"itemName", "悪いリンク"}, {"affiliateUrl", "javascript:alert(1)"}, {"itemUrl", "https://ok.example/"}},
            {{"itemName", ""}, {"itemUrl", "https://no-name.example/"}},
            {{"Item", 5}},
            RakutenItem("残る品", 10, "https://hb.example/kept", "https://i.example/k.jpg")}}},
         true,
         RakutenBlock("https://hb.example/kept", "https://i.example/k.jpg", "残る品", "10円",
                      "https://www.rakuten.co.jp/bungu/", "文具の店")},
        {"Items that is not a list", {{"Items", {{"itemName", "品"}}}}, true, {}},
        {"sponsored_links off: no rel",
         {{"Items", {RakutenItem("品", 100, "https://hb.example/1", "https://i.example/1.jpg")}}},
         false,
         RakutenBlock("https://hb.example/1", "https://i.example/1.jpg", "品", "100円",
                      "https://www.rakuten.co.jp/bungu/", "文具の店", "")},
        {"formatVersion 1 shape is read too",
         {{"Items",
           {{{"Item",
              {{"itemName", "旧形式"},
               {"itemPrice", 5},
               {"affiliateUrl", "https://hb.example/2"},
               {"mediumImageUrls", {{{"imageUrl", "https://i.example/2.jpg"}}}}}}}}}},
         true,
         RakutenBlock("https://hb.example/2", "https://i.example/2.jpg", "旧形式", "5円", "", "")},
        {"not an object", json::array({1, 2}), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are made anew for each row, so the row that turns sponsored links off cannot
        // affect the one after it.
        Settings s;
        s.disclosure.sponsored_links = c.sponsored;
        EXPECT_EQ(RakutenOpenApiLines(c.answer, s), c.expected);
    }
}

// The Amazon counterpart of the test above. An item needs a title and an http(s) page to be kept;
// image and price may be missing without losing it.
TEST(ApiBlockLinesTest, AmazonLinesFromJsonAnswers) {
    struct Case {
        const char* name;
        json answer;
        Lines expected;
    };
    // Whole amounts are written without decimals and fractions with two: 1980 stays 1980, while
    // 12.5 becomes 12.50. An image address with another scheme, such as ftp, gives an empty src
    // and keeps the item, but a page address with another scheme drops the item.
    const Case cases[] = {
        {"zero hits", {{"searchResult", {{"items", json::array()}}}}, {}},
        {"no searchResult", json::object(), {}},
        {"one item",
         {{"searchResult",
           {{"items",
             {AmazonItem("本", "https://www.amazon.co.jp/dp/B0STANDIN1?tag=t-22",
                         "https://m.media-amazon.com/images/I/1.jpg", 1980)}}}}},
         AmazonBlock("https://www.amazon.co.jp/dp/B0STANDIN1?tag=t-22", "https://m.media-amazon.com/images/I/1.jpg",
                     "本", "価格：1980円")},
        {"missing image and price",
         {{"searchResult", {{"items", {AmazonItem("題", "https://a.example/1", "", {})}}}}},
         AmazonBlock("https://a.example/1", "", "題", "")},
        {"escaping and an image that is not http(s)",
         {{"searchResult",
           {{"items", {AmazonItem("<i>A&B</i>", "https://a.example/1?a&b", "ftp://i.example/1.jpg", 12.5)}}}}},
         AmazonBlock("https://a.example/1?a&amp;b", "", "&lt;i&gt;A&amp;B&lt;/i&gt;", "価格：12.50円")},
        {"junk entries are skipped: only titled items with an http(s) page are kept",
         {{"searchResult",
           {{"items",
             {7, "本", json::array(), json::object(), AmazonItem("", "https://a.example/untitled", "", {}),
              AmazonItem("悪いページ", "javascript:alert(1)", "", {}),
              AmazonItem("残る本", "https://a.example/kept", "", 100)}}}}},
         AmazonBlock("https://a.example/kept", "", "残る本", "価格：100円")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are left at their defaults while the expected blocks carry the rel
        // attribute, so this also pins sponsored links as being on by default.
        EXPECT_EQ(AmazonCreatorsLines(c.answer, Settings{}), c.expected);
    }
}

// The id goes into the src address, so it is checked instead of escaped, and a bad one gives an
// empty string. The title is free text and is escaped, which keeps its quotes from ending the
// attribute.
TEST(ApiBlockLinesTest, YouTubeIframeChecksTheIdAndEscapesTheTitle) {
    EXPECT_EQ(YouTubeIframe("dQw4w9WgXcQ", "A \"quote\" & <tag>"),
              "<iframe width=\"560\" height=\"315\" src=\"https://www.youtube.com/embed/dQw4w9WgXcQ\" "
              "title=\"A &quot;quote&quot; &amp; &lt;tag&gt;\" frameborder=\"0\" allow=\"accelerometer; autoplay; "
              "clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share\" "
              "referrerpolicy=\"strict-origin-when-cross-origin\" allowfullscreen></iframe>");
    // The rows try ten and twelve characters, then eleven with a quote, a slash or a blank in
    // them. The last has six non-ASCII bytes and five digits, eleven bytes in all, so a check of
    // length alone would let it through. Its literal is split in two because a hex escape takes in
    // every hex digit that follows it, and the digits would otherwise join the last byte.
    for (const char* bad : {"", "dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgX\"Q", "dQw4w9WgX/Q", "dQw4w9WgX Q",
                            "\xE5\x8B\x95\xE7\x94\xBB"
                            "12345"}) {
        EXPECT_EQ(YouTubeIframe(bad, "t"), "") << bad;
    }
    // Hyphen and underscore are part of the id alphabet; an id made with both, still eleven
    // characters long, must be accepted.
    EXPECT_NE(YouTubeIframe("a-b_C123456", "t"), "");
}

class MaterialApisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The token cache outlives a single test. Without this call a token from an earlier test
        // could be used again, and the counts of tokens issued and of requests made would depend
        // on the order in which tests run.
        ForgetAmazonTokens();
        auto& s = app.settings.sources;
        s.rakuten_api = RakutenApi::OpenApi;
        s.rakuten_openapi_address = rakuten.Address();
        s.rakuten_application_id = kAppId;
        s.rakuten_access_key = kAccessKey;
        s.rakuten_origin = kOrigin;
        s.rakuten_default_affiliate_id = "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d";
        s.amazon_api = AmazonApi::Creators;
        s.amazon_token_address = amazon.TokenAddress();
        s.amazon_creators_address = amazon.SearchAddress();
        s.amazon_client_id = kClientId;
        s.amazon_client_secret = kClientSecret;
        s.amazon_default_tag = "default-22";
        s.youtube_api = YouTubeApi::DataApi;
        s.youtube_api_address = youtube.Address();
        s.youtube_api_key = kVideoKey;
        s.blog_search = BlogSearch::HatenaBookmark;
        s.hatena_bookmark_address = hatena.Address();
    }
    // Returns the decoded query of a recorded request, or an empty map when the target has no
    // question mark. The parsed parameters may repeat a name but the map keeps one value for each,
    // so a duplicated parameter does not show here; tests that care about the encoding look at the
    // raw target instead.
    std::map<std::string, std::string> Params(const RecordedRequest& r) {
        httplib::Params p;
        auto q = r.target.find('?');
        if (q != std::string::npos) httplib::detail::parse_query_text(r.target.substr(q + 1), p);
        return {p.begin(), p.end()};
    }

    TempAppFolder app;
    FakeRakutenOpenApi rakuten{kAppId, kAccessKey, kOrigin};
    FakeAmazonCreators amazon{kClientId, kClientSecret};
    FakeYouTubeDataApi youtube{kVideoKey};
    FakeHatenaBookmark hatena;
};

// Walks the same search through several counts and affiliate ids and checks each request on its
// own. The work files are looked at once at the end, since each successful run replaces them.
TEST_F(MaterialApisTest, RakutenRequestCarriesTheKeysTheOriginAndTheClampedCount) {
    rakuten.SetItems({RakutenItem("品", 980, "https://hb.example/1", "https://i.example/1.jpg"),
                      RakutenItem("品2", 1200, "https://hb.example/2", "https://i.example/2.jpg")});
    struct Case {
        int16_t count;
        std::string windowId, hits, affiliateId;
    };
    // The count is held to the range 1 to 30: 0 and -3 both ask for 1, 99 asks for 30, and 5
    // passes unchanged. An id given by the window wins over the default in the settings, and an
    // empty one falls back to that default.
    const Case cases[] = {{5, "", "5", "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d"},
                          {0, "mine.1", "1", "mine.1"},
                          {-3, "", "1", "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d"},
                          {99, "", "30", "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Empties the record so that the size check below counts this row's request alone.
        rakuten.ClearRequests();
        SourceOutcome o = GetRakutenOpenApiItems(app.Context(), "手帳 A&B", c.count, true, c.windowId);
        ASSERT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
        auto requests = rakuten.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // The raw target is checked because decoding would hide the difference between a blank
        // sent as %20 and one sent as a plus sign. An ampersand left unencoded in the keyword
        // would end the value early and start another parameter. The ampersands around the
        // expected text make sure that the whole value is compared.
        EXPECT_NE(requests[0].target.find("&keyword=%E6%89%8B%E5%B8%B3%20A%26B&"), std::string::npos);
        auto p = Params(requests[0]);
        EXPECT_EQ(p["applicationId"], kAppId);
        EXPECT_EQ(p["accessKey"], kAccessKey);
        EXPECT_EQ(p["affiliateId"], c.affiliateId);
        EXPECT_EQ(p["keyword"], "手帳 A&B");
        EXPECT_EQ(p["hits"], c.hits);
        EXPECT_EQ(p["format"], "json");
        EXPECT_EQ(p["formatVersion"], "2");
        EXPECT_EQ(requests[0].Header("Origin"), kOrigin);
        EXPECT_EQ(requests[0].Header("Referer"), kOrigin);
    }
    // The last answer: two items, and the raw answer where the classic one goes.
    EXPECT_EQ(app.ReadLines("rakuten.txt").size(), 10u);
    // The answer as received is kept beside the finished block, so its Items key must be found in
    // the file.
    EXPECT_NE(app.ReadBytes("temp.txt").find("\"Items\""), std::string::npos);
}

// The fourth argument is the tick box. With it off a source must neither send a request nor touch
// its block file, and the outcome is NotAsked, which is distinct from a failure. The files are
// filled first so that clearing them would be noticed.
TEST_F(MaterialApisTest, ProductSourcesDoNothingWhileTheirBoxIsNotTicked) {
    app.WriteLines("rakuten.txt", {"r"});
    app.WriteLines("amazon.txt", {"a"});
    EXPECT_EQ(GetRakutenOpenApiItems(app.Context(), "x", 3, false, "").kind, SourceOutcome::Kind::NotAsked);
    EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "x", 3, false, "").kind, SourceOutcome::Kind::NotAsked);
    EXPECT_TRUE(rakuten.Requests().empty());
    EXPECT_TRUE(amazon.Requests().empty());
    EXPECT_EQ(app.ReadLines("rakuten.txt"), Lines{"r"});
    EXPECT_EQ(app.ReadLines("amazon.txt"), Lines{"a"});
}

// Follows one token through its life in a single test: issued, reused, revoked, replaced and
// refused. Each step depends on the cache left by the step before it, so the order of the calls
// and the running count of tokens belong together.
TEST_F(MaterialApisTest, AmazonAsksForOneTokenAndKeepsItUntilItExpires) {
    amazon.SetItems({AmazonItem("本", "https://www.amazon.co.jp/dp/1", "https://m.media-amazon.com/1.jpg", 1500),
                     AmazonItem("本2", "https://www.amazon.co.jp/dp/2", "https://m.media-amazon.com/2.jpg", 700)});
    // Two items are on offer and the count is 1, so one comes back. This first search also has to
    // fetch the token that the next one reuses.
    SourceOutcome o = GetAmazonCreatorsItems(app.Context(), "本 棚", 1, true, "");
    ASSERT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
    EXPECT_EQ(o.items, 1);
    o = GetAmazonCreatorsItems(app.Context(), "本", 5, true, "mytag-22");
    ASSERT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
    EXPECT_EQ(o.items, 2);
    EXPECT_EQ(amazon.TokensIssued(), 1);

    auto requests = amazon.Requests();
    // The record holds the token request, then the two searches. A fourth entry would mean that
    // the second search had asked for a token of its own.
    ASSERT_EQ(requests.size(), 3u);
    // Today's credentials (3.3) ask for the token in JSON, as Amazon's own SDK does.
    EXPECT_EQ(requests[0].target, FakeAmazonCreators::kTokenPath);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // Both sides are compared as parsed JSON, so the order of the members and the spacing do not
    // matter, while a missing or additional member fails the test.
    EXPECT_EQ(json::parse(requests[0].body), json({{"grant_type", "client_credentials"},
                                                   {"client_id", kClientId},
                                                   {"client_secret", kClientSecret},
                                                   {"scope", "creatorsapi::default"}}));
    EXPECT_EQ(requests[1].target, FakeAmazonCreators::kSearchPath);
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer Atza|stand-in-token-1");
    EXPECT_EQ(requests[1].Header("x-marketplace"), "www.amazon.co.jp");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[1].Header("Accept"), "application/json");
    EXPECT_EQ(json::parse(requests[1].body),
              json({{"partnerTag", "default-22"},
                    {"keywords", "本 棚"},
                    {"searchIndex", "All"},
                    {"itemCount", 1},
                    {"resources", {"itemInfo.title", "images.primary.medium", "offersV2.listings.price"}}}));
    // The first search left the tag empty and got the default from the settings; this one passed
    // its own, which takes precedence.
    EXPECT_EQ(json::parse(requests[2].body)["partnerTag"], "mytag-22");
    // Two items of four lines each. The second search replaced the four lines of the first instead
    // of adding to them.
    EXPECT_EQ(app.ReadLines("amazon.txt").size(), 8u);

    // A kept token the service no longer takes is replaced once, within the same search.
    amazon.RevokeTokens();
    // The cache still holds the first token, which the service now refuses. The source then gets a
    // second token and repeats the search, and the caller sees an ordinary success.
    o = GetAmazonCreatorsItems(app.Context(), "本", 5, true, "");
    EXPECT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
    EXPECT_EQ(amazon.TokensIssued(), 2);

    // A new token refused too fails the search (once, no loop) and is not kept.
    amazon.ForceSearch(ForcedAnswer{
        401, R"({"type":"UnauthorizedException","reason":"InvalidToken","message":"The access token is not valid."})"});
    // The forced answer refuses whichever token is sent. The kept second token fails, a third is
    // issued and fails too, and there the attempts end. The block file keeps the eight lines of
    // the last good search.
    o = GetAmazonCreatorsItems(app.Context(), "本", 5, true, "");
    EXPECT_EQ(o.kind, SourceOutcome::Kind::Failed);
    EXPECT_EQ(o.reason, "アクセストークンが受け付けられませんでした（UnauthorizedException/InvalidToken）");
    EXPECT_EQ(amazon.TokensIssued(), 3);
    EXPECT_EQ(app.ReadLines("amazon.txt").size(), 8u);
    amazon.ForceSearch(std::nullopt);
    // A fourth token shows that the refused third one was dropped. Had it stayed in the cache,
    // this search would have succeeded with it and left the count at three.
    EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "本", 5, true, "").kind, SourceOutcome::Kind::Written);
    EXPECT_EQ(amazon.TokensIssued(), 4);
}

// Version 2 credentials differ in three places: the token request is a form instead of JSON, the
// scope has a slash where the other has a double colon, and the Authorization header names the
// version after the token.
TEST_F(MaterialApisTest, AmazonCredentialsOfVersion2SpeakCognitosDialect) {
    app.settings.sources.amazon_credential_version = "2.3";
    app.settings.sources.amazon_token_address = amazon.CognitoTokenAddress();
    amazon.SetItems({AmazonItem("本", "https://www.amazon.co.jp/dp/1", "", 1500)});
    SourceOutcome o = GetAmazonCreatorsItems(app.Context(), "本", 1, true, "");
    ASSERT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
    EXPECT_EQ(o.items, 1);
    auto requests = amazon.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, FakeAmazonCreators::kCognitoTokenPath);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    httplib::Params form;
    httplib::detail::parse_query_text(requests[0].body, form);
    // The additional parentheses are needed because EXPECT_EQ is a macro: the comma between the
    // template arguments would otherwise split one argument into two. Comparing whole maps also
    // catches a field that should not be in the form.
    EXPECT_EQ((std::map<std::string, std::string>(form.begin(), form.end())),
              (std::map<std::string, std::string>{{"grant_type", "client_credentials"},
                                                  {"client_id", kClientId},
                                                  {"client_secret", kClientSecret},
                                                  {"scope", "creatorsapi/default"}}));
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer Atza|stand-in-token-1, Version 2.3");

    // A token of one version is not taken for the other: the key of the cache holds the version.
    app.settings.sources.amazon_credential_version = "3.3";
    // The address has to change together with the version, since each version has its own token
    // path. Client id and secret stay as they were, so a cache that looked at those alone would
    // reuse the first token and leave the count at 1.
    app.settings.sources.amazon_token_address = amazon.TokenAddress();
    EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "本", 1, true, "").kind, SourceOutcome::Kind::Written);
    EXPECT_EQ(amazon.TokensIssued(), 2);
}

// The token is copied into a request header, where a line break would start another header, so its
// characters are checked before use. The lifetime is treated more gently: an odd value is bounded
// or replaced and the token still serves.
TEST_F(MaterialApisTest, AmazonRefusesATokenThatCouldBreakAHeaderAndCapsItsLifetime) {
    struct Case {
        const char* name;
        std::string answer;
        bool usable;
    };
    // The bodies are raw string literals, so an escape such as \r\n reaches the source as written
    // and becomes a real control character when the JSON is parsed. That is the point at which a
    // check on the received bytes alone would miss it.
    const Case cases[] = {
        {"CR LF and a header after it", R"({"access_token":"abc\r\nX-Injected: 1","expires_in":3600})", false},
        {"a blank", R"({"access_token":"abc def","expires_in":3600})", false},
        {"a non-ASCII character", R"({"access_token":"abc\u00e9","expires_in":3600})", false},
        {"a control character", R"({"access_token":"abc\u0001","expires_in":3600})", false},
        // 2^63-1 seconds would overflow the clock; the token is kept for an hour at most.
        {"an endless lifetime", R"({"access_token":"Atza|good","expires_in":9223372036854775807})", true},
        {"a lifetime beyond any number", R"({"access_token":"Atza|good","expires_in":1e308})", true},
        {"a lifetime as text", R"({"access_token":"Atza|good","expires_in":"3600"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the token of an earlier usable row would still be in the cache and the
        // forced answer might not be asked for at all.
        ForgetAmazonTokens();
        amazon.ClearRequests();
        amazon.ForceToken(ForcedAnswer{200, c.answer});
        SourceOutcome o = GetAmazonCreatorsItems(app.Context(), "本", 1, true, "");
        if (!c.usable) {
            EXPECT_EQ(o.kind, SourceOutcome::Kind::Failed);
            EXPECT_EQ(o.reason, "トークンの応答の access_token に使えない文字があります");
            // The single request is the one for the token; the search must not have been sent.
            EXPECT_EQ(amazon.Requests().size(), 1u) << "no search with such a token";
            continue;
        }
        EXPECT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
        // Kept for the next search (not expired at once by an overflow, nor dropped).
        EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "本", 1, true, "").kind, SourceOutcome::Kind::Written);
        const auto requests = amazon.Requests();
        // One token request and two searches. If an oversized lifetime had wrapped around into the
        // past, the second search would have asked for a new token and there would be four.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].target, FakeAmazonCreators::kTokenPath);
        EXPECT_EQ(requests[2].Header("Authorization"), "Bearer Atza|good");
    }
    amazon.ForceToken(std::nullopt);
}

// A lifetime of 30 seconds lies under the margin of one minute, so the token serves the search it
// was fetched for and is not reused. This shows expiry without any waiting. No items are loaded
// into this fake, and the searches still count as Written, because an empty result is not a
// failure.
TEST_F(MaterialApisTest, AmazonTokenThatExpiresIsAskedForAgain) {
    FakeAmazonCreators shortLived{kClientId, kClientSecret, /*tokenLifetimeS=*/30};
    app.settings.sources.amazon_token_address = shortLived.TokenAddress();
    app.settings.sources.amazon_creators_address = shortLived.SearchAddress();
    EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "a", 1, true, "").kind, SourceOutcome::Kind::Written);
    EXPECT_EQ(GetAmazonCreatorsItems(app.Context(), "a", 1, true, "").kind, SourceOutcome::Kind::Written);
    // A token with less than a minute of life is not kept past its run.
    EXPECT_EQ(shortLived.TokensIssued(), 2);
}

// The token request carries the client secret: a redirect to another server is refused, and the
// message names the setting to put right, not a blog address.
TEST_F(MaterialApisTest, ARefusedRedirectOfTheTokenRequestNamesItsSetting) {
    FakeServer moved;
    // Status 307 keeps the method and the body, so following it would send the same form of
    // credentials on to the second address. The count of zero tokens at the end shows that this
    // did not happen.
    moved.Http().Post(FakeAmazonCreators::kTokenPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(amazon.BaseFor("elsewhere") + FakeAmazonCreators::kTokenPath, 307);
    });
    moved.Start();
    app.settings.sources.amazon_token_address = moved.Base() + FakeAmazonCreators::kTokenPath;
    const SourceOutcome o = GetAmazonCreatorsItems(app.Context(), "本", 1, true, "");
    EXPECT_EQ(o.kind, SourceOutcome::Kind::Failed);
    EXPECT_NE(o.reason.find("amazon_token_address"), std::string::npos) << o.reason;
    EXPECT_EQ(o.reason.find("XML-RPC"), std::string::npos) << o.reason;
    EXPECT_EQ(amazon.TokensIssued(), 0);
}

// The service delivers titles that are already HTML-escaped, so they are decoded once before the
// iframe escapes them. An escaped ampersand becomes a plain one and is then escaped once; without
// the decoding the reader would see the entity's own text. The bare angle brackets in the sample
// are escaped as well.
TEST_F(MaterialApisTest, YouTubeEmbedFromTheSearchWithoutABrowser) {
    // A path that does not exist makes sure that the lookup does not depend on starting a browser.
    app.settings.browser.chromedriver = "/nonexistent/chromedriver";
    youtube.SetResults({FakeYouTubeDataApi::Video("dQw4w9WgXcQ", "Tom &amp; Jerry &#39;72 <live>"),
                        FakeYouTubeDataApi::Video("xxxxxxxxxxx", "second")});
    EmbedLookup found = GetYouTubeDataApiEmbed(app.Context(), "猫 動画");
    EXPECT_EQ(found.outcome.kind, SourceOutcome::Kind::Written) << found.outcome.reason;
    EXPECT_EQ(found.embed, YouTubeIframe("dQw4w9WgXcQ", "Tom & Jerry '72 <live>"));
    EXPECT_NE(found.embed.find("title=\"Tom &amp; Jerry &#39;72 &lt;live&gt;\""), std::string::npos);
    auto requests = youtube.Requests();
    ASSERT_EQ(requests.size(), 1u);
    auto p = Params(requests[0]);
    // The whole parameter map is compared, so an unexpected parameter fails the test as surely as
    // a missing one. One result is asked for, and the first video is the one embedded even though
    // the fake holds two.
    EXPECT_EQ(p, (std::map<std::string, std::string>{{"part", "snippet"},
                                                     {"q", "猫 動画"},
                                                     {"type", "video"},
                                                     {"maxResults", "1"},
                                                     {"regionCode", "JP"},
                                                     {"relevanceLanguage", "ja"},
                                                     {"key", kVideoKey}}));
}

// An empty result counts as a failure here, unlike in the shop searches, where no hits make an
// empty block. Ids of the wrong length or with markup in them are treated like no video at all,
// and the outcome still has to give a reason.
TEST_F(MaterialApisTest, YouTubeWithoutAUsableVideoAddsNothing) {
    struct Case {
        const char* name;
        json results;
    };
    const Case cases[] = {{"no video", json::array()},
                          {"id too short", {FakeYouTubeDataApi::Video("abc", "t")}},
                          {"id with markup", {FakeYouTubeDataApi::Video("a\"><script>", "t")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        youtube.SetResults(c.results);
        EmbedLookup found = GetYouTubeDataApiEmbed(app.Context(), "x");
        EXPECT_EQ(found.embed, "");
        EXPECT_EQ(found.outcome.kind, SourceOutcome::Kind::Failed);
        EXPECT_FALSE(found.outcome.reason.empty());
    }
}

TEST_F(MaterialApisTest, BookmarkDigestFollowsTheRedirectAndTakesUpToTheCount) {
    // Each entry is a title, an address and an optional description. The second has no description
    // and is skipped without using up the count, so a count of 2 takes the first and the third and
    // leaves the fourth out. An address that is not http(s) empties the link but keeps the entry,
    // while the shop sources drop such items.
    hatena.SetEntries({{"一つ目", "https://a.example/1", "説明1"},
                       {"説明なし", "https://a.example/2", std::nullopt},
                       {"<b>二つ目</b>", "javascript:x", "A & B"},
                       {"三つ目", "https://a.example/3", "説明3"}});
    SourceOutcome o = GetHatenaBookmarks(app.Context(), "はてな ブログ", 2);
    ASSERT_EQ(o.kind, SourceOutcome::Kind::Written) << o.reason;
    EXPECT_EQ(o.items, 2);
    const std::string first = "<font size=-1><a href=\"https://a.example/1\">一つ目</a></font>";
    const std::string second = "<font size=-1><a href=\"\">&lt;b&gt;二つ目&lt;/b&gt;</a></font>";
    // Each entry makes three lines here: the opening tag, the description and the linked title.
    EXPECT_EQ(app.ReadLines("yahooblog.txt"),
              (Lines{"<p>", "説明1<br>", first + "</p>", "<p>", "A &amp; B<br>", second + "</p>"}));
    // Each entry is one line that begins with a comma, which leaves the first field empty. Then
    // come the link, the description, the bare address and the link again. The entry with the
    // refused address leaves that field empty too.
    EXPECT_EQ(app.ReadLines("yahoos.csv"), (Lines{"," + first + ",説明1,https://a.example/1," + first + "</p>",
                                                  "," + second + ",A &amp; B,," + second + "</p>"}));
    auto requests = hatena.Requests();
    // The search address answers with a redirect that the source follows, hence two records. The
    // keyword must arrive in the same percent-encoded form both in the query and in the path of
    // the second address.
    ASSERT_EQ(requests.size(), 2u);
    const std::string q = "%E3%81%AF%E3%81%A6%E3%81%AA%20%E3%83%96%E3%83%AD%E3%82%B0";
    EXPECT_EQ(requests[0].target, std::string(FakeHatenaBookmark::kSearchPath) + "?q=" + q + "&mode=rss");
    EXPECT_EQ(requests[1].target, "/q/" + q + "?target=text&mode=rss");
    // The file records the address that was asked for first, not the one the redirect led to.
    EXPECT_EQ(app.ReadLines("yxxx.txt")[0], hatena.Address() + "?q=" + q + "&mode=rss");
}

// Each failure shape of each new source: no exception, an outcome that says why, the block left
// out of the run's article, and the earlier work files as they were.
enum class Shape { Silence, Http500, HtmlNotJson, EndlessBody, WrongKey };

// Gives each shape the name under which its tests are listed. Test name suffixes may hold letters,
// digits and underscores, so a new shape needs a case of its own here: the question mark at the
// end is not valid in such a name.
const char* ShapeName(Shape s) {
    switch (s) {
        case Shape::Silence: return "Silence";
        case Shape::Http500: return "Http500";
        case Shape::HtmlNotJson: return "HtmlNotJson";
        case Shape::EndlessBody: return "EndlessBody";
        case Shape::WrongKey: return "WrongKey";
    }
    return "?";
}

// Repeats the tests for each failure shape while keeping the fixture's fakes and settings. SetUp
// first prepares everything as for a success, then points the sources at the failing server or
// gives them wrong keys.
class MaterialApiFaultTest : public MaterialApisTest, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        MaterialApisTest::SetUp();
        // The short timeouts end the silent case after about two seconds instead of the usual
        // wait. The size limit of 1 << 20, or 1,048,576 bytes, gives the endless body a point at
        // which reading has to stop.
        app.settings.http.timeout_s = 2;
        app.settings.http.connect_timeout_s = 2;
        app.settings.http.max_response_bytes = 1 << 20;
        // The fakes are filled with good items, so an empty result cannot be mistaken for the
        // failure under test.
        rakuten.SetItems({RakutenItem("品", 1, "https://hb.example/1", "https://i.example/1.jpg")});
        amazon.SetItems({AmazonItem("本", "https://a.example/1", "https://i.example/1.jpg", 1)});
        hatena.SetEntries({{"題", "https://a.example/1", "説明"}});
        youtube.SetResults({FakeYouTubeDataApi::Video("dQw4w9WgXcQ", "t")});
        // Each file gets a line with its own name, which makes it visible if one file is later
        // overwritten with the content of another.
        for (const char* f : {"temp.txt", "xxx.txt", "yahooblog.txt", "yahoos.csv", "rakuten.txt", "amazon.txt"}) {
            app.WriteLines(f, {std::string("earlier ") + f});
        }
        auto& s = app.settings.sources;
        switch (GetParam()) {
            // This shape keeps the addresses of the working fakes and spoils the credentials
            // instead. It returns early, before any fault server is made, so the pointer stays
            // null and the redirection below the switch is skipped.
            case Shape::WrongKey:
                s.rakuten_access_key = "wrong-access-key";
                s.amazon_client_secret = "wrong-client-secret";
                s.youtube_api_key = "wrong-api-key";
                // The bookmark search has no key: a wrong address (a 404 page) stands in for it.
                s.hatena_bookmark_address = rakuten.Base() + FakeHatenaBookmark::kSearchPath;
                return;
            case Shape::Silence: fault = std::make_unique<FaultServer>(Fault::Silence, ""); break;
            case Shape::Http500: fault = std::make_unique<FaultServer>(Fault::Http500Html, ""); break;
            case Shape::HtmlNotJson: fault = std::make_unique<FaultServer>(Fault::HtmlNotXml, ""); break;
            case Shape::EndlessBody: fault = std::make_unique<FaultServer>(Fault::EndlessBody, ""); break;
        }
        // The four sources share one failing server but keep their own paths. The Amazon token
        // address is left at the working fake, so for these shapes it is the search that fails and
        // not the token request before it.
        s.rakuten_openapi_address = fault->Base() + FakeRakutenOpenApi::kPath;
        s.amazon_creators_address = fault->Base() + FakeAmazonCreators::kSearchPath;
        s.youtube_api_address = fault->Base() + FakeYouTubeDataApi::kPath;
        s.hatena_bookmark_address = fault->Base() + FakeHatenaBookmark::kSearchPath;
    }
    // The common demands on a failed source: marked as failed, left out of the article, and with a
    // reason. Reasons can quote text from an answer, so the three keys are looked for in them as
    // well.
    void ExpectFailedAndLeftOut(const SourceOutcome& o) {
        EXPECT_EQ(o.kind, SourceOutcome::Kind::Failed);
        EXPECT_TRUE(o.leaveOut);
        EXPECT_FALSE(o.reason.empty());
        for (const char* secret : {kAccessKey, kClientSecret, kVideoKey}) {
            EXPECT_EQ(o.reason.find(secret), std::string::npos) << o.reason;
        }
    }
    // Stays null for WrongKey, so code that uses it must rule out that shape first.
    std::unique_ptr<FaultServer> fault;
};

// Runs the four sources one after another in the same context, so a failure of one must not keep
// the next from running or giving its own outcome. Afterwards each of the four output files must
// hold the line written in SetUp.
TEST_P(MaterialApiFaultTest, EachSourceKeepsItsEarlierFilesAndSaysWhy) {
    auto ctx = app.Context();
    // The results are declared before the calls because ASSERT_NO_THROW wraps its statement in a
    // block of its own; a variable declared in there would be gone at the checks.
    SourceOutcome r, a, h;
    EmbedLookup v;
    ASSERT_NO_THROW(r = GetRakutenOpenApiItems(ctx, "x", 3, true, ""));
    ASSERT_NO_THROW(a = GetAmazonCreatorsItems(ctx, "x", 3, true, ""));
    ASSERT_NO_THROW(v = GetYouTubeDataApiEmbed(ctx, "x"));
    ASSERT_NO_THROW(h = GetHatenaBookmarks(ctx, "x", 3));
    ExpectFailedAndLeftOut(r);
    ExpectFailedAndLeftOut(a);
    ExpectFailedAndLeftOut(v.outcome);
    ExpectFailedAndLeftOut(h);
    EXPECT_EQ(v.embed, "");
    for (const char* f : {"yahooblog.txt", "yahoos.csv", "rakuten.txt", "amazon.txt"}) {
        EXPECT_EQ(app.ReadLines(f), Lines{std::string("earlier ") + f}) << f;
    }
}

// Moves the failure one step earlier, to the token request. The search address points at the same
// failing server, so the outcome alone would not tell the two stages apart; the word for token in
// the reason does.
TEST_P(MaterialApiFaultTest, TheAmazonTokenEndpointFailingTheSameWay) {
    // The skip has to come before the next line, which uses the fault server that the WrongKey
    // shape does not create.
    if (GetParam() == Shape::WrongKey) GTEST_SKIP() << "the wrong secret is covered above";
    app.settings.sources.amazon_token_address = fault->Base() + FakeAmazonCreators::kTokenPath;
    SourceOutcome a;
    ASSERT_NO_THROW(a = GetAmazonCreatorsItems(app.Context(), "x", 3, true, ""));
    ExpectFailedAndLeftOut(a);
    EXPECT_NE(a.reason.find("トークン"), std::string::npos) << a.reason;
    EXPECT_EQ(app.ReadLines("amazon.txt"), Lines{"earlier amazon.txt"});
}

INSTANTIATE_TEST_SUITE_P(Shapes, MaterialApiFaultTest,
                         ::testing::Values(Shape::Silence, Shape::Http500, Shape::HtmlNotJson, Shape::EndlessBody,
                                           Shape::WrongKey),
                         [](const auto& info) { return std::string(ShapeName(info.param)); });

// What each answer of the shops becomes: the block (its item count; 0 is an empty block file and no
// failure) or the plain reason the summary gives, with the earlier block kept.
TEST_F(MaterialApisTest, ShopAnswersBecomeBlocksOrPlainReasons) {
    enum class Shop { Rakuten, Amazon };
    // The arrangement is stored as a function and not run when the table is built, because the
    // loop resets the fakes before each row. The keyword has a default, so rows for which it does
    // not matter leave it out.
    struct Case {
        const char* name;
        Shop shop;
        std::function<void()> arrange;
        int items;           // -1: a failure
        std::string reason;  // the whole reason ("" for none)
        std::string keyword = "手帳";
    };
    const std::string retired =
        "楽天がこの版の API を受け付けません。rakuten_openapi_address の版（末尾）を確かめて"
        "ください（400: API Configuration not found）";
    const std::string registerSite =
        "アプリに登録したサイト（許可されたWebサイト）を rakuten_origin に設定してください";
    const std::string keywordRule =
        "キーワードが受け付けられませんでした（語ごとに半角 2 文字以上、全体で半角 128 文字まで）";
    // The returned function runs long after this call has ended, so it copies the status and the
    // body pointer instead of referring to them. The pointer stays valid because the rows pass
    // string literals. Capturing this explicitly gives access to the fake.
    auto forceAmazon = [&](int status, const char* body) {
        return [=, this] { amazon.ForceSearch(ForcedAnswer{status, body}); };
    };
    const json twoRakuten = {RakutenItem("品", 980, "https://hb.example/1", "https://i.example/1.jpg"),
                             RakutenItem("品2", 1200, "https://hb.example/2", "https://i.example/2.jpg")};
    const json oneAmazon = {AmazonItem("本", "https://www.amazon.co.jp/dp/1", "", 1500)};
    // The keyword rows sit at the edges of the rule. One kanji is enough for a word, while one
    // kana or one letter is not, and a short word spoils a keyword whose other word is fine. The
    // longest row has 65 letters, a blank and 63 letters, 129 in all and so one over the limit of
    // 128.
    const Case cases[] = {
        {"Rakuten: items", Shop::Rakuten, [&] { rakuten.SetItems(twoRakuten); }, 2, ""},
        {"Rakuten: zero hits, 404 not_found", Shop::Rakuten, [] {}, 0, ""},
        {"Rakuten: zero hits, 200 without Items", Shop::Rakuten,
         [&] {
             // A successful answer without an item list means no hits, just like the 404 that the
             // fake gives in the row before.
             rakuten.Force(ForcedAnswer{200, R"({"count":0,"page":1,"hits":0})"});
         },
         0, ""},
        {"Rakuten: items listed as lower-case items", Shop::Rakuten,
         [&] {
             // The item list must be found under a lower-case key as well, with the same two items
             // as result.
             rakuten.SetItems(twoRakuten);
             rakuten.SetItemsShape(FakeRakutenOpenApi::ItemsShape::LowerCase);
         },
         2, ""},
        {"Rakuten: items nested as formatVersion 1 writes them", Shop::Rakuten,
         [&] {
             rakuten.SetItems(twoRakuten);
             rakuten.SetItemsShape(FakeRakutenOpenApi::ItemsShape::Version1Nested);
         },
         2, ""},
        {"Rakuten: one kanji is a word", Shop::Rakuten, [&] { rakuten.SetItems(twoRakuten); }, 2, "", "本"},
        {"Rakuten: one kana is refused", Shop::Rakuten, [] {}, -1, keywordRule, "あ"},
        {"Rakuten: a word of one letter is refused", Shop::Rakuten, [] {}, -1, keywordRule, "手帳 A"},
        {"Rakuten: over 128 half-width", Shop::Rakuten, [] {}, -1, keywordRule,
         std::string(65, 'a') + " " + std::string(63, 'b')},
        {"Rakuten: the retired version", Shop::Rakuten,
         [&] { app.settings.sources.rakuten_openapi_address = rakuten.RetiredAddress(); }, -1, retired},
        {"Rakuten: no origin", Shop::Rakuten, [&] { app.settings.sources.rakuten_origin = ""; }, -1,
         "rakuten_origin が空です。" + registerSite + "（403: REQUEST_CONTEXT_BODY_HTTP_REFERRER_MISSING）"},
        {"Rakuten: an origin the app does not list", Shop::Rakuten,
         [&] { app.settings.sources.rakuten_origin = "https://other.example"; }, -1,
         "楽天のアプリが https://other.example を許可していません。" + registerSite +
             "（403: HTTP_REFERRER_NOT_ALLOWED）"},
        {"Rakuten: a wrong access key", Shop::Rakuten,
         [&] { app.settings.sources.rakuten_access_key = "wrong-access-key"; }, -1,
         "rakuten_application_id と rakuten_access_key を確かめてください（wrong_parameter: specify valid accessKey）"},
        {"Rakuten: no keys set", Shop::Rakuten, [&] { app.settings.sources.rakuten_application_id = ""; }, -1,
         "rakuten_application_id と rakuten_access_key を設定してください"},
        {"Rakuten: too many requests", Shop::Rakuten,
         [&] {
             // The plain advice comes first and the shop's own code and description follow in
             // brackets, so the message helps a reader and still keeps the detail for a search.
             rakuten.Force(ForcedAnswer{429, R"({"error":"too_many_requests","error_description":"number of allowed )"
                                             R"(requests has been exceeded for this API. please try again soon."})"});
         },
         -1,
         "要求が多すぎます。しばらく待ってから投稿してください（too_many_requests: number of allowed requests has "
         "been exceeded for this API. please try again soon.）"},
        {"Rakuten: under maintenance", Shop::Rakuten,
         [&] {
             rakuten.Force(
                 ForcedAnswer{503, R"({"error":"service_unavailable","error_description":"under maintenance"})"});
         },
         -1, "楽天のサービスが応答できません（HTTP 503 service_unavailable: under maintenance）"},
        {"Rakuten: a 404 that is no answer of the service", Shop::Rakuten,
         [&] {
             // A 404 counts as no hits when its body is the service's own not-found answer. A web
             // page with the same status must fail, or a mistyped address would look like a search
             // without results.
             rakuten.Force(ForcedAnswer{404, "<html>Not Found</html>", "text/html"});
         },
         -1, "HTTP 404"},
        {"Amazon: items", Shop::Amazon, [&] { amazon.SetItems(oneAmazon); }, 1, ""},
        {"Amazon: zero hits, 404 ResourceNotFoundException", Shop::Amazon, [] {}, 0, ""},
        {"Amazon: zero hits, 200 with items: []", Shop::Amazon,
         [&] { amazon.SetNoItemsShape(FakeAmazonCreators::NoItemsShape::EmptyItems); }, 0, ""},
        {"Amazon: zero hits, 200 with only a NoResults error", Shop::Amazon,
         [&] { amazon.SetNoItemsShape(FakeAmazonCreators::NoItemsShape::NoResultsError); }, 0, ""},
        {"Amazon: NoResults beside another error is a failure", Shop::Amazon,
         forceAmazon(200, R"({"errors":[{"code":"NoResults","message":"none"},)"
                          R"({"code":"InvalidParameterValue","message":"keywords"}]})"),
         -1, "NoResults: none"},
        {"Amazon: items beside partial errors", Shop::Amazon,
         [&] {
             // Usable items win over errors listed beside them: the block is written and the
             // errors end up in the reason. A reason that is not empty therefore does not by
             // itself mean that the source failed.
             amazon.SetItems(oneAmazon);
             amazon.SetPartialErrors({{{"code", "ItemNotAccessible"}, {"message", "The item is not accessible."}}});
         },
         1, "一部にエラー: ItemNotAccessible: The item is not accessible."},
        {"Amazon: errors and no items", Shop::Amazon,
         forceAmazon(200, R"({"errors":[{"code":"InvalidParameterValue","message":"keywords"}]})"), -1,
         "InvalidParameterValue: keywords"},
        {"Amazon: not eligible", Shop::Amazon,
         forceAmazon(403, R"({"message":"Your account does not currently meet the eligibility requirements.",)"
                          R"("reason":"AssociateNotEligible","type":"AccessDeniedException"})"),
         -1,
         "アカウントが Creators API の利用条件（販売実績）をまだ満たしていません"
         "（AccessDeniedException/AssociateNotEligible）"},
        {"Amazon: a wrong partner tag", Shop::Amazon,
         forceAmazon(400, R"({"type":"ValidationException","reason":"InvalidPartnerTag","message":"The partner )"
                          R"(tag is invalid.","fieldList":["partnerTag"]})"),
         -1,
         "パートナータグ（ウィンドウのアソシエイトタグ、なければ amazon_default_tag）が正しくありません"
         "（ValidationException/InvalidPartnerTag）"},
        {"Amazon: throttled", Shop::Amazon,
         forceAmazon(429, R"({"type":"ThrottleException","message":"Rate exceeded","serviceCode":"creatorsapi",)"
                          R"("quotaCode":"L-1"})"),
         -1, "要求が多すぎます。しばらく待ってから投稿してください（ThrottleException）"},
        {"Amazon: a validation failure without plain words", Shop::Amazon,
         forceAmazon(400, R"({"type":"ValidationException","reason":"FieldValidationFailed","message":"bad"})"), -1,
         "HTTP 400 ValidationException/FieldValidationFailed: bad"},
        {"Amazon: a 404 that is no answer of the service", Shop::Amazon, forceAmazon(404, R"({"message":"Not Found"})"),
         -1, "HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand to put the settings back and forget the tokens, since rows change
        // addresses, keys and the origin. It does not rebuild the fakes or the folder, so their
        // state is reset one by one in the lines below; a new switch on a fake needs its reset
        // here as well.
        SetUp();
        rakuten.Force(std::nullopt);
        rakuten.SetItems(json::array());
        amazon.ForceSearch(std::nullopt);
        amazon.SetItems(json::array());
        amazon.SetPartialErrors(json::array());
        amazon.SetNoItemsShape(FakeAmazonCreators::NoItemsShape::NotFound);
        rakuten.SetItemsShape(FakeRakutenOpenApi::ItemsShape::Version2);
        const char* block = c.shop == Shop::Rakuten ? "rakuten.txt" : "amazon.txt";
        app.WriteLines(block, {"earlier"});
        // Has to come after the resets, which would otherwise undo it, and before the search that
        // it prepares.
        c.arrange();
        const SourceOutcome o = c.shop == Shop::Rakuten ? GetRakutenOpenApiItems(app.Context(), c.keyword, 3, true, "")
                                                        : GetAmazonCreatorsItems(app.Context(), c.keyword, 3, true, "");
        EXPECT_EQ(o.reason, c.reason);
        // A failure leaves the earlier line in place and asks for the block to be left out of the
        // article.
        if (c.items < 0) {
            EXPECT_EQ(o.kind, SourceOutcome::Kind::Failed);
            EXPECT_TRUE(o.leaveOut);
            EXPECT_EQ(app.ReadLines(block), Lines{"earlier"});
            continue;
        }
        EXPECT_EQ(o.kind, SourceOutcome::Kind::Written);
        EXPECT_FALSE(o.leaveOut);
        EXPECT_EQ(o.items, c.items);
        // Two Rakuten items give 2 * 5 = 10 lines and one Amazon item gives 4. With no hits the
        // product is 0, so the earlier line must be gone: an empty result replaces the file, while
        // a failure keeps it.
        EXPECT_EQ(app.ReadLines(block).size(), static_cast<std::size_t>(c.items * (c.shop == Shop::Rakuten ? 5 : 4)));
    }
}

// A busy shop (429, 503) that asks for a short wait is asked once more after it and its items are
// used; a wait longer than a run keeps to is never cut short: the source fails saying when to try
// again. Retry-After comes as seconds or as an HTTP date.
TEST_F(MaterialApisTest, ABusyShopIsAskedOnceMoreOnlyAfterTheWaitItAskedFor) {
    // The test computes its dates from the same fixed clock that the sources are given, so a date
    // one second ahead stays exactly one second ahead however slowly the test runs.
    const FixedClock clock(1'800'000'000);
    app.clock = &clock;
    // Writes a moment the given number of seconds ahead in the date form used by HTTP headers,
    // which is stated in GMT whatever the local time zone is.
    auto httpDate = [&](std::int64_t later) { return UtcText(clock.Now() + later, "%a, %d %b %Y %H:%M:%S GMT"); };
    const json oneRakuten = {RakutenItem("品", 980, "https://hb.example/1", "https://i.example/1.jpg")};
    const json oneAmazon = {AmazonItem("本", "https://www.amazon.co.jp/dp/1", "", 1500)};
    const std::string throttled = R"({"type":"ThrottleException","message":"Rate exceeded"})";
    const std::string busy = R"({"error":"too_many_requests","error_description":"try again soon"})";
    enum class Shop { Rakuten, Amazon };
    struct Case {
        const char* name;
        Shop shop;
        ForcedAnswer answer;
        std::size_t requests;  // to the shop's search
        std::string reason;    // "" when the items were used
    };
    // Both long waits are 3600 seconds, one given as a number and one as a date, so they share
    // this ending. It names the time in local form for the reader, and its leading blank separates
    // it from the reason to which it is appended.
    const std::string later = " " + LocalTimeText(clock.Now() + 3600) + " 以降にもう一度投稿してください。";
    // Rows with times set to 1 get the busy answer once and then the real items, hence two
    // searches and no reason. The others stay busy. An hour's wait ends after one search and adds
    // the time to try again; a wait of one second that brings another refusal ends after two,
    // without a third attempt and without that time.
    const Case cases[] = {
        {"Amazon: 429 with an HTTP date a second ahead", Shop::Amazon,
         ForcedAnswer{.status = 429, .body = throttled, .retryAfter = httpDate(1), .times = 1}, 2, ""},
        {"Rakuten: 503 asking for one second", Shop::Rakuten,
         ForcedAnswer{.status = 503, .body = busy, .retryAfter = "1", .times = 1}, 2, ""},
        {"Amazon: 429 asking for an hour", Shop::Amazon,
         ForcedAnswer{.status = 429, .body = throttled, .retryAfter = "3600"}, 1,
         "要求が多すぎます。しばらく待ってから投稿してください（ThrottleException）" + later},
        {"Rakuten: 429 with an HTTP date an hour ahead", Shop::Rakuten,
         ForcedAnswer{.status = 429, .body = busy, .retryAfter = httpDate(3600)}, 1,
         "要求が多すぎます。しばらく待ってから投稿してください（too_many_requests: try again soon）" + later},
        {"Rakuten: still busy after the wait", Shop::Rakuten,
         ForcedAnswer{.status = 429, .body = busy, .retryAfter = "1"}, 2,
         "要求が多すぎます。しばらく待ってから投稿してください（too_many_requests: try again soon）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is not set up again between these rows, so the records of the previous row
        // are cleared here. The Amazon token may stay in the cache from one row to the next.
        rakuten.ClearRequests();
        amazon.ClearRequests();
        rakuten.SetItems(oneRakuten);
        amazon.SetItems(oneAmazon);
        if (c.shop == Shop::Rakuten)
            rakuten.Force(c.answer);
        else
            amazon.ForceSearch(c.answer);
        const SourceOutcome o = c.shop == Shop::Rakuten ? GetRakutenOpenApiItems(app.Context(), "手帳", 3, true, "")
                                                        : GetAmazonCreatorsItems(app.Context(), "手帳", 3, true, "");
        // Takes back the forced answers, since those without a number of times would otherwise
        // last into later rows. The recorded requests are not affected and are read just below.
        rakuten.Force(std::nullopt);
        amazon.ForceSearch(std::nullopt);
        std::size_t searches = 0;
        // The two fakes are different classes, so the conditional needs one side cast to their
        // common base to have a single type. The result is a reference to the chosen fake and not
        // a copy.
        const FakeServer& shop = c.shop == Shop::Rakuten ? static_cast<FakeServer&>(rakuten) : amazon;
        // Adds 1 for each request whose target does not mention a token. Whether a token had to be
        // fetched depends on the rows before, so those requests are kept out of the count.
        for (const auto& r : shop.Requests()) searches += r.target.find("token") == std::string::npos;
        EXPECT_EQ(searches, c.requests);
        EXPECT_EQ(o.reason, c.reason);
        // In this table an empty reason stands for success, so the expected kind is derived from
        // it. That holds here because no row has items and partial errors together.
        EXPECT_EQ(o.kind, c.reason.empty() ? SourceOutcome::Kind::Written : SourceOutcome::Kind::Failed);
        if (c.reason.empty()) {
            EXPECT_EQ(o.items, 1);
        }
    }
}

}  // namespace
}  // namespace velkarin::test
