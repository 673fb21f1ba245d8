#include <gtest/gtest.h>

#include "fakes/fake_sources.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "sources/sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

using Lines = std::vector<std::string>;

const char kRakutenPath[] = "/rws/1.11/rest";
const char kAmazonPath[] = "/onca/xml";
const char kDeveloperId[] = "0123456789abcdef0123456789abcdef";
const char kDefaultAffiliateId[] = "0a1b2c3d.4e5f6a7b.8c9d0e1f.2a3b4c5d";
const char kSubscriptionId[] = "0A1B2C3D4E5F6G7H8J9K";
const char kDefaultTag[] = "default-22";

// Fixes the order of the parameters as well as their values. The arguments are inserted as given,
// so they must already be percent-encoded. The sort value is written %2B because a bare plus sign
// in a query is commonly read as a space.
std::string RakutenTarget(const std::string& keyword, const std::string& hits, const std::string& affiliateId) {
    return std::string(kRakutenPath) + "?developerId=" + kDeveloperId +
           "&operation=ItemSearch&version=2007-10-25&hits=" + hits + "&keyword=" + keyword +
           "&sort=%2BitemPrice&affiliateId=" + affiliateId;
}

// Has no parameter for a number of items, which matches GetAmazonItems taking no count; the page
// is fixed at 1.
std::string AmazonTarget(const std::string& keyword, const std::string& tag) {
    return std::string(kAmazonPath) + "?Service=AWSECommerceService&SubscriptionId=" + kSubscriptionId +
           "&AssociateTag=" + tag +
           "&Version=2007-01-15&Operation=ItemSearch&ResponseGroup=Large&SearchIndex=Blended&ItemPage=1&Keywords=" +
           keyword + "&ContentType=text/xml";
}

// One item gives five lines, with the link used for both picture and name. The caller adds 円 to
// the price, so that a missing price can be expected as nothing rather than a lone 円. Text must be
// passed already escaped.
Lines RakutenBlock(const std::string& link, const std::string& image, const std::string& name, const std::string& price,
                   const std::string& shopUrl, const std::string& shop) {
    return {"<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">",
            "<a href=\"" + link + "\"><img src=\"" + image + "\"></a></td><td valign=\"top\">",
            "<p><font size=-1><a href=\"" + link + "\">" + name + "</a></font></p>", "<p>価格：" + price + "</p>",
            "<p>ショップ：<font size=-1><a href=\"" + shopUrl + "\">" + shop +
                "</a></font></br></p></td></tr></table></p>"};
}

// One item gives four lines. The last is there even without a creator, and then holds just the
// closing tag.
Lines AmazonBlock(const std::string& page, const std::string& image, const std::string& title,
                  const std::string& creator) {
    return {"<p>", "<a href=\"" + page + "\"><img src=\"" + image + "\"></a><br>",
            "<font size=-1><a href=\"" + page + "\">" + title + "</a></font></p>", creator + "</p>"};
}

Lines Join(std::initializer_list<Lines> blocks) {
    Lines out;
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

class ShopsTest : public ::testing::Test {
protected:
    // Both hosts are the same server, so answers are set by path. The default affiliate ID and tag
    // differ from the users' values in the tests, which shows which of the two reached the
    // address.
    void SetUp() override {
        auto& s = app.settings.sources;
        s.rakuten_host = shop.Base();
        s.rakuten_developer_id = kDeveloperId;
        s.rakuten_default_affiliate_id = kDefaultAffiliateId;
        s.amazon_host = shop.Base();
        s.amazon_subscription_id = kSubscriptionId;
        s.amazon_default_tag = kDefaultTag;
    }
    // The keyword is passed already percent-encoded, since the search puts it into the address
    // unchanged. An empty ID selects the default from the settings.
    void Rakuten(const std::string& keyword = "%E3%81%82", int16_t count = 5, bool box = true,
                 const std::string& id = "") {
        GetRakutenItems(app.Context(), keyword, count, box, id);
    }
    void Amazon(const std::string& keyword = "%E3%81%82", bool box = true, const std::string& tag = "") {
        GetAmazonItems(app.Context(), keyword, box, tag);
    }
    // Method and address are joined in order of arrival, so one comparison covers number, order,
    // method and target.
    std::vector<std::string> Targets() {
        std::vector<std::string> out;
        for (const auto& r : shop.Requests()) out.push_back(r.method + " " + r.target);
        return out;
    }

    TempAppFolder app;
    FakeXmlService shop;
};

TEST_F(ShopsTest, UntickedBoxMakesNoRequestAndTouchesNoFile) {
    // Both result files get content first, so that clearing or deleting them would show. The raw
    // answer files are expected not to exist at all.
    app.WriteLines("rakuten.txt", {"r"});
    app.WriteLines("amazon.txt", {"a"});
    Rakuten("%E3%81%82", 5, false);
    Amazon("%E3%81%82", false);
    EXPECT_TRUE(shop.Requests().empty());
    EXPECT_EQ(app.ReadLines("rakuten.txt"), Lines{"r"});
    EXPECT_EQ(app.ReadLines("amazon.txt"), Lines{"a"});
    EXPECT_FALSE(app.Exists("temp.txt"));
    EXPECT_FALSE(app.Exists("xxx.txt"));
}

TEST_F(ShopsTest, RakutenRequestAddresses) {
    struct Case {
        const char* what;
        std::string keyword;
        int16_t count;
        std::string id;
        std::string target;
    };
    // Counts of 0 and -3 go into the address as they are, without a lower limit. The ID is
    // encoded, unlike the keyword: & becomes %26, = becomes %3D and # becomes %23, where a bare #
    // would cut the query off.
    const Case cases[] = {
        {"default affiliate ID", "%E3%81%82", 5, "", RakutenTarget("%E3%81%82", "5", kDefaultAffiliateId)},
        {"the user's affiliate ID, count 0", "%E3%81%82", 0, "11111111.22222222.33333333.44444444",
         RakutenTarget("%E3%81%82", "0", "11111111.22222222.33333333.44444444")},
        {"empty keyword, negative count", "", -3, "", RakutenTarget("", "-3", kDefaultAffiliateId)},
        // The user's own ID cannot add keys to the query.
        {"ID with query syntax is encoded", "abc", 5, "mine&developerId=x#",
         RakutenTarget("abc", "5", "mine%26developerId%3Dx%23")},
    };
    shop.SetAnswer(kRakutenPath, {RakutenAnswer({})});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shop.ClearRequests();
        Rakuten(c.keyword, c.count, true, c.id);
        // Each search sends the same address twice, first with POST and then with GET, so a single
        // request would fail here.
        EXPECT_EQ(Targets(), (std::vector<std::string>{"POST " + c.target, "GET " + c.target}));
    }
}

TEST_F(ShopsTest, AmazonRequestAddresses) {
    struct Case {
        const char* what;
        std::string keyword;
        std::string tag;
        std::string target;
    };
    // As with the Rakuten ID, an empty tag falls back to the default and the user's own is
    // encoded: x&SubscriptionId=y arrives as x%26SubscriptionId%3Dy, one value instead of two
    // parameters.
    const Case cases[] = {
        {"default tag", "%E3%81%82", "", AmazonTarget("%E3%81%82", kDefaultTag)},
        {"the user's tag", "%E3%81%82", "mytag-22", AmazonTarget("%E3%81%82", "mytag-22")},
        {"empty keyword", "", "", AmazonTarget("", kDefaultTag)},
        {"tag with query syntax is encoded", "abc", "x&SubscriptionId=y",
         AmazonTarget("abc", "x%26SubscriptionId%3Dy")},
    };
    shop.SetAnswer(kAmazonPath, {AmazonAnswer({})});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shop.ClearRequests();
        Amazon(c.keyword, true, c.tag);
        EXPECT_EQ(Targets(), (std::vector<std::string>{"POST " + c.target, "GET " + c.target}));
    }
}

TEST_F(ShopsTest, RakutenBlocksInDocumentOrderWithMissingFieldsEmpty) {
    // The fields are name, link, shop, shop address, price and image. The second item has none of
    // them yet still gets a full block, and its price line stays without 円, while 980 becomes
    // 980円.
    std::string answer = RakutenAnswer({
        {"手帳 2009年版", "http://hb.example/a1", "文具の店", "http://shop.example/bungu", "980",
         "http://img.example/a1.jpg"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    });
    shop.SetAnswer(kRakutenPath, {answer});
    Rakuten();
    EXPECT_EQ(app.ReadLines("rakuten.txt"),
              Join({RakutenBlock("http://hb.example/a1", "http://img.example/a1.jpg", "手帳 2009年版", "980円",
                                 "http://shop.example/bungu", "文具の店"),
                    RakutenBlock("", "", "", "", "", "")}));
    // The raw answer goes to temp.txt; its own line breaks stay inside the one write.
    EXPECT_EQ(app.ReadBytes("temp.txt"), Utf8ToCp932(answer) + "\r\n");
}

TEST_F(ShopsTest, AmazonBlocksPreferTheArtistToTheAuthor) {
    // The three items cover the choice of creator: with both names the artist 歌手 wins, with the
    // author alone 作家 is used, and with neither the creator is empty.
    std::string answer = AmazonAnswer({
        {"アルバム", "http://amazon.example/dp/1", "歌手", "作家", "http://img.example/1.jpg"},
        {"本", "http://amazon.example/dp/2", std::nullopt, "作家", "http://img.example/2.jpg"},
        {"名無し", "http://amazon.example/dp/3", std::nullopt, std::nullopt, std::nullopt},
    });
    shop.SetAnswer(kAmazonPath, {answer});
    Amazon();
    EXPECT_EQ(app.ReadLines("amazon.txt"),
              Join({AmazonBlock("http://amazon.example/dp/1", "http://img.example/1.jpg", "アルバム", "歌手"),
                    AmazonBlock("http://amazon.example/dp/2", "http://img.example/2.jpg", "本", "作家"),
                    AmazonBlock("http://amazon.example/dp/3", "", "名無し", "")}));
    // Amazon's raw answer goes to a different file from Rakuten's, also converted to CP932 and
    // closed with one CR LF.
    EXPECT_EQ(app.ReadBytes("xxx.txt"), Utf8ToCp932(answer) + "\r\n");
}

TEST_F(ShopsTest, ShiftJisAnswerIsRead) {
    // In CP932, ソ is 83 5C and 表 is 95 5C. The second byte equals an ASCII backslash, so handling
    // the answer byte by byte before decoding could damage these names.
    std::string xml = RakutenAnswer(
        {{"ソフト", "http://hb.example/s", "表示の店", "http://shop.example/", "1500", "http://img.example/s.jpg"}},
        "Shift_JIS");
    shop.SetAnswer(kRakutenPath, {ConvertEncoding(xml, "UTF-8", "CP932", 0)});
    Rakuten();
    EXPECT_EQ(app.ReadLines("rakuten.txt"), RakutenBlock("http://hb.example/s", "http://img.example/s.jpg", "ソフト",
                                                         "1500円", "http://shop.example/", "表示の店"));
}

TEST_F(ShopsTest, OutsideTextIsEscapedAndOnlyWebLinksKept) {
    // The image address begins with http and is kept, but its quotes become &quot; so they cannot
    // end the src attribute. Both javascript: links turn into empty ones, and the price is escaped
    // before 円 follows it.
    shop.SetAnswer(
        kRakutenPath,
        {RakutenAnswer({{"<script>alert(1)</script>", "javascript:alert(1)", "Shop & \"Co\"", "javascript:void(0)",
                         "<b>1</b>", "http://img.example/a.jpg\" onerror=\"alert(1)"}})});
    // The data: image is dropped like the javascript: link, leaving src empty, while the artist's
    // markup is kept as escaped text.
    shop.SetAnswer(kAmazonPath, {AmazonAnswer({{"<script>alert(1)</script>", "javascript:alert(1)", "<i>歌手</i>",
                                                std::nullopt, "data:image/png;base64,AAAA"}})});
    Rakuten();
    Amazon();
    EXPECT_EQ(app.ReadLines("rakuten.txt"), RakutenBlock("", "http://img.example/a.jpg&quot; onerror=&quot;alert(1)",
                                                         "&lt;script&gt;alert(1)&lt;/script&gt;",
                                                         "&lt;b&gt;1&lt;/b&gt;円", "", "Shop &amp; &quot;Co&quot;"));
    EXPECT_EQ(app.ReadLines("amazon.txt"),
              AmazonBlock("", "", "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;i&gt;歌手&lt;/i&gt;"));
}

TEST(SourcesCancel, CancelIsNeverSwallowed) {
    TempAppFolder app;
    FakeXmlService service;
    auto& s = app.settings.sources;
    s.extra_feed_address = service.Base() + "/index.rdf";
    s.yahoo_blog_search_host = s.rakuten_host = s.amazon_host = service.Base();
    // Cancelled before the first call, so every source has to notice it before sending a request,
    // as the empty request list at the end confirms.
    app.cancel.Cancel();
    auto ctx = app.Context();
    // GetRss reports other failures by returning false; a cancel has to leave it as an exception,
    // so that the caller can tell the two apart.
    EXPECT_THROW(GetRss(ctx, service.Base() + "/?mode=rss"), Cancelled);
    EXPECT_THROW(GetYahooBlogs(ctx, "a", 1), Cancelled);
    EXPECT_THROW(GetRakutenItems(ctx, "a", 1, true, ""), Cancelled);
    EXPECT_THROW(GetAmazonItems(ctx, "a", true, ""), Cancelled);
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace velkarin::test
