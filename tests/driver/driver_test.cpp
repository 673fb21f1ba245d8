#include <gtest/gtest.h>

#include "driver/article_input.h"
#include "driver/blog_kind.h"
#include "driver/body.h"
#include "driver/categories_operation.h"
#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_fc2.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/text.h"
#include "support/test_support.h"
#include "xmlrpc/category_list.h"

namespace velkarin {
namespace {

TEST(ReplaceAllTest, Cases) {
    EXPECT_EQ(ReplaceAll("", "&", "x"), "");
    EXPECT_EQ(ReplaceAll("abc", "z", "y"), "abc");
    // The replacement itself contains the searched text, so the scan must go on after what it
    // inserted; rescanning it would never end.
    EXPECT_EQ(ReplaceAll("a&b&c", "&", "&amp;amp;"), "a&amp;amp;b&amp;amp;c");
    EXPECT_EQ(ReplaceAll("ABC abc", "ABC", "x"), "x abc");
    EXPECT_EQ(ReplaceAll("a\r\nb\nc\rd\r\n", "\r\n", "<br>"), "a<br>b\nc\rd<br>");
    // The first two letters become "a" and the third is left over, giving "aa". A second pass over
    // the result would wrongly shrink it to "a".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("本文&vbcrlf&次", "&vbcrlf&", "\r\n"), "本文\r\n次");
}

// Reads the number at the start and ignores what follows, so " 10件" gives 10, and text with no
// number gives 0. Halves go to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4. The result
// must fit a signed 16-bit range, and one step past the upper end, 32768, throws instead of
// wrapping.
TEST(ItemCountTest, LeadingNumberRoundedHalfToEven) {
    EXPECT_EQ(ReadItemCount("2.5"), 2);
    EXPECT_EQ(ReadItemCount("3.5"), 4);
    EXPECT_EQ(ReadItemCount("abc"), 0);
    EXPECT_EQ(ReadItemCount(""), 0);
    EXPECT_EQ(ReadItemCount(" 10件"), 10);
    EXPECT_EQ(ReadItemCount("-3"), -3);
    EXPECT_EQ(ReadItemCount("32767"), 32767);
    EXPECT_EQ(ReadItemCount("-32768"), -32768);
    EXPECT_THROW(ReadItemCount("32768"), VelkarinError);
    EXPECT_THROW(ReadItemCount("-40000"), VelkarinError);
}

TEST(BodyWithCrLfTest, LineFeedsBecomeCrLfAndTheRestStays) {
    EXPECT_EQ(BodyWithCrLf(""), "");
    EXPECT_EQ(BodyWithCrLf("a\nb\n"), "a\r\nb\r\n");
    // Only the first line feed lacks its carriage return and gains one. The existing CR LF is not
    // doubled, and the lone CR is left alone.
    EXPECT_EQ(BodyWithCrLf("\na\r\nb\rc"), "\r\na\r\nb\rc");
}

// The key of the registry's row an address goes to.
std::string KindOf(const std::string& url, const Settings& s) { return GetBlogKind(url, s).key; }

TEST(BlogKindTest, FirstMatchInOrderAndCaseCounts) {
    Settings s;
    EXPECT_EQ(KindOf("http://blog.fc2.com/jugem", s), "fc2");
    EXPECT_EQ(KindOf("http://x.dtiblog.com/", s), "dtiblog");
    // Both domains occur in this host, and the fc2 rule is tried before the dtiblog one, so the
    // order decides.
    EXPECT_EQ(KindOf("http://dtiblog.com.fc2.com/", s), "fc2");
    EXPECT_EQ(KindOf("http://blog.seesaa.jp/jugem", s), "seesaa");
    EXPECT_EQ(KindOf("http://me.jugem.jp/", s), "jugem");
    // Matching is case-sensitive: with JUGEM in capitals no service rule applies and the address
    // falls back to plain XML-RPC.
    EXPECT_EQ(KindOf("http://me.JUGEM.jp/", s), "xmlrpc");
    EXPECT_EQ(KindOf("http://blog.FC2.com/", s), "xmlrpc");
    EXPECT_EQ(KindOf("http://127.0.0.1/xmlrpc.php", s), "xmlrpc");
    // The domain comes from the settings and is looked for inside the address, so it need not end
    // the host; here .localhost and a port follow it.
    s.driver.fc2_domain = "fc2.test";
    EXPECT_EQ(KindOf("http://fc2.test.localhost:80/", s), "fc2");
}

// Addresses that name an API must win over the rules that look at the service's domain:
// blog.fc2.com/xmlrpc.php is xmlrpc although the host is FC2's. The later cases mark the limits:
// /rpc/other is not the /rpc endpoint, atom in a query does not count, and /Atom or /WP-JSON/ fail
// on their capitals.
TEST(BlogKindTest, TheApiKindsComeBeforeTheClassicOnes) {
    Settings s;
    struct Case {
        const char* url;
        std::string kind;
    } cases[] = {
        {"https://example.com/wp-json/", "wordpress-rest"},
        {"https://example.com/index.php?rest_route=/", "wordpress-rest"},
        {"https://blog.fc2.com/wp-json", "wordpress-rest"},
        {"https://blog.hatena.ne.jp/me/me.hatenablog.com/atom", "hatena"},
        {"https://blog.hatena.ne.jp/me/me.hatenablog.com/atom/entry", "hatena"},
        {"https://livedoor.blogcms.jp/atompub/me", "livedoor"},
        {"https://livedoor.blogcms.jp/atompub/me/article", "livedoor"},
        {"https://blog.fc2.com/xmlrpc.php", "xmlrpc"},
        {"https://blog.seesaa.jp/rpc", "xmlrpc"},
        {"http://me.jugem.jp/xmlrpc.php", "xmlrpc"},
        // Only the path counts for the path rules; the classic rows decide the rest.
        {"https://me.jugem.jp/?page=atom", "jugem"},
        {"https://blog.seesaa.jp/rpc/other", "seesaa"},
        {"https://me.fc2.com/atompub", "fc2"},
        {"https://me.fc2.com/Atom", "fc2"},
        {"https://example.com/WP-JSON/", "xmlrpc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOf(c.url, s), c.kind) << c.url;
    }
}

// A settings file that names no service domains classes the services' own addresses by the defaults.
TEST(BlogKindTest, ASettingsFileWithoutTheDomainsUsesTheServicesOwn) {
    test::TempAppFolder app;
    app.WriteBytes("velkarin.toml", "[http]\ntimeout_s = 5\n");
    const Settings s = ReadSettingsFile(app.Path() / "velkarin.toml");
    EXPECT_EQ(KindOf("https://me.blog.fc2.com/", s), "fc2");
    EXPECT_EQ(KindOf("https://me.dtiblog.com/", s), "dtiblog");
    // With the default domains in force fc2.test means nothing, so the address drops to the
    // fallback kind.
    EXPECT_EQ(KindOf("https://me.blog.fc2.test/", s), "xmlrpc");
}

// The browser tests post to the FC2 stand-in's address: the settings of the tests must class it as FC2.
TEST(BlogKindTest, Fc2StandInIsAnFc2Blog) {
    test::TempAppFolder app;
    test::FakeFc2 fc2("taro", "secret-pass");
    EXPECT_EQ(KindOf(fc2.LoginUrl(), app.settings), "fc2");
}

// Every row of the registry is reached by an address of its own, in the order the rules are tried,
// and found again by its key and by the name the user reads. What each row can do is tried where it
// matters: drafts and schedules to browser blogs (AfterPostTest), livedoor's schedule
// (AtomPubEditTest), update and delete (AfterPostTest), pictures (PicturesTest), category lists
// (CategoriesOperationTest below).
TEST(BlogRegistryTest, EveryRowIsReachedByItsAddressAndFoundByItsKeyAndName) {
    Settings s;
    s.driver.fc2_domain = "fc2.com";
    s.driver.dtiblog_domain = "dtiblog.com";
    const std::pair<std::string, std::string> expected[] = {
        {"wordpress-rest", "https://example.com/wp-json/"},
        {"hatena", "https://blog.hatena.ne.jp/me/me.hatenablog.com/atom"},
        {"livedoor", "https://livedoor.blogcms.jp/atompub/me"},
        {"xmlrpc", "https://example.com/xmlrpc.php"},
        {"fc2", "https://blog.fc2.com/"},
        {"dtiblog", "https://me.dtiblog.com/"},
        {"seesaa", "https://blog.seesaa.jp/"},
        {"jugem", "https://me.jugem.jp/"},
    };
    const auto rows = BlogServices();
    // Must stop the test on a mismatch, because the loop indexes the expected table by the row's
    // position. A new registry row therefore needs an entry here, at the same place.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BlogService& row = rows[i];
        const auto& [key, address] = expected[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.key, key);
        EXPECT_NE(row.publish, nullptr);
        // Compares addresses, not contents: lookups by address, key or display name must all
        // return the registry's own row and not a copy, even across separate BlogServices() calls.
        EXPECT_EQ(&GetBlogKind(address, s), &row);
        EXPECT_EQ(FindBlogService(key), &row);
        EXPECT_EQ(FindBlogService(row.displayName), &row);
        EXPECT_EQ(BlogKindKey(row.displayName), key);
        EXPECT_EQ(BlogKindDisplayName(key), row.displayName);
        // Wrapped in string_view so that the characters are compared; on plain C strings this
        // would compare pointers.
        EXPECT_NE(std::string_view(row.displayName), std::string_view(row.key));
    }
    EXPECT_STREQ(FallbackBlogService().key, "xmlrpc");
    EXPECT_EQ(FindBlogService("nothing"), nullptr);
    // An unknown name gives a null row, but the two text conversions hand it back unchanged, so a
    // key without a row can still be shown.
    EXPECT_EQ(BlogKindKey("nothing"), "nothing");
    EXPECT_EQ(BlogKindDisplayName("nothing"), "nothing");
}

// A kind is one row: a row added to the list is chosen by its address and published through its
// function, and the history keeps its key.
TEST(BlogRegistryTest, AThrowAwayRowIsChosenByItsAddressAndPublishedThroughItsFunction) {
    // Static so that the publishing lambda can reach it without a capture. It outlives the test
    // body, which is why it is emptied before use.
    static std::vector<PublisherArgs> received;
    received.clear();
    const BlogService throwAway{
        "throw-away",
        "Throw-away blog",
        [](const std::string& url, const Settings&) { return url.find("throw-away.test") != std::string::npos; },
        [](const RunContext&, const PublisherArgs& args) {
            received.push_back(args);
            return Published{"https://throw-away.test/entry/1", "1"};
        },
        {}};
    // The extra row goes first because its address also ends in /xmlrpc.php and the generic rule
    // would otherwise take it. The registry's rows are copied in behind it, leaving the registry
    // itself untouched.
    std::vector<BlogService> rows{throwAway};
    for (const BlogService& row : BlogServices()) rows.push_back(row);

    test::TempAppFolder app;
    // The result refers into rows, so the vector must neither grow nor go away while kind is in
    // use.
    const BlogService& kind = GetBlogKind("https://throw-away.test/xmlrpc.php", app.settings, rows);
    EXPECT_EQ(&kind, &rows[0]);
    EXPECT_STREQ(GetBlogKind("https://elsewhere.test/xmlrpc.php", app.settings, rows).key, "xmlrpc");

    PublisherArgs args{"me", "pw", "ブログ", "https://throw-away.test/xmlrpc.php", "日記", "題", "本文"};
    auto ctx = app.Context();
    // Does two things the checks below follow up: it calls the row's own function with the
    // arguments, and it notes the post in the history under the row's key.
    const Published published = PublishRecorded(ctx, kind, args);
    EXPECT_EQ(published.address, "https://throw-away.test/entry/1");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].articleTitle, "題");
    EXPECT_EQ(received[0].body, "本文");
    auto history = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
    ASSERT_TRUE(history.has_value());
    const auto entries = history->Newest();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].blogKind, "throw-away");
    EXPECT_EQ(entries[0].address, "https://throw-away.test/entry/1");
}

// カテゴリ取得 asks the blog through its row: XML-RPC lists the categories into catelist.txt; a kind
// without a list is refused in words, and its blog is sent nothing.
TEST(CategoriesOperationTest, TheRowFetchesTheListOrTheKindIsRefusedInWords) {
    test::TempAppFolder app;
    test::FakeXmlRpcBlog xmlrpc("alice", "s3cret");
    xmlrpc.AddCategory("7", "日記");
    xmlrpc.AddCategory("8", "旅");
    const CategoriesResult listed = CategoriesOperation::Run(app.Context(), {"alice", "s3cret", xmlrpc.Endpoint()});
    EXPECT_EQ(listed.names, (std::vector<std::string>{"日記", "旅"}));
    EXPECT_EQ(ReadCategoryList(app.Folder()), listed.names);

    test::FakeWordPressRest rest("alice", "app pass");
    try {
        CategoriesOperation::Run(app.Context(), {"alice", "app pass", rest.Root()});
        // Reached only if Run returned normally; the refusal is expected as an exception whose
        // message names the kind by its display name.
        ADD_FAILURE() << "a REST blog was asked for a category list";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("WordPress (REST API)"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("取得できません"), std::string::npos) << e.what();
    }
    // No request at all means the refusal is decided from the row, before the blog is contacted.
    EXPECT_TRUE(rest.Requests().empty());
    EXPECT_EQ(ReadCategoryList(app.Folder()), listed.names);  // the earlier list stays
}

// SetUp gives each work file a short mark of its own, so the order of the materials can be read
// straight off the result. The blanks at the outer ends of the first file show the trimming: "
// <p>Y" and "Y2  " join to "<p>YY2".
class BodyTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    void SetUp() override {
        app.WriteLines("yahooblog.txt", {"  <p>Y", "Y2  "});
        app.WriteLines("rakuten.txt", {"R"});
        app.WriteLines("amazon.txt", {"A"});
    }
};

TEST_F(BodyTest, GateClosedReadsNoWorkFile) {
    // All three materials are chosen and their files exist, yet with the gate closed only the text
    // and the ending E come out. The CR LF in the text becomes a br tag.
    EXPECT_EQ(AssembleBody(app.Folder(), "a\r\nb", "E", false, MaterialChoice{true, true, true}, ""), "a<br>bE");
}

TEST_F(BodyTest, GateOpenOrderIsDigestRakutenAmazon) {
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "E", true, MaterialChoice{true, false, false}, ""), "aE<p>YY2");
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "E", true, MaterialChoice{true, true, true}, ""), "aE<p>YY2RA");
    // Leaving Rakuten out closes the gap without a separator, and the digest still comes before
    // Amazon.
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "", true, MaterialChoice{true, false, true}, ""), "a<p>YY2A");
}

TEST_F(BodyTest, LoneLineFeedStaysAndWorkFileLinesAreTrimmedOfBlanksOnly) {
    app.WriteLines("yahooblog.txt", {"  x", "y  ", "\xE3\x80\x80z"});
    // Only a CR LF pair turns into a br tag, so the single LF and CR in the text pass through. In
    // the work file the spaces are trimmed, but the three bytes before z are not an ASCII blank
    // and stay.
    EXPECT_EQ(AssembleBody(app.Folder(), "a\nb\rc", "", true, MaterialChoice{true, false, false}, ""),
              "a\nb\rcxy\xE3\x80\x80z");
}

TEST_F(BodyTest, WorkFileNameIsCaseBlindAndAMissingOneGivesNothing) {
    std::filesystem::remove(app.Path() / "yahooblog.txt");
    std::filesystem::remove(app.Path() / "amazon.txt");
    app.WriteLines("RAKUTEN.TXT", {"r2"});
    // Where file names are case-sensitive these are two files, so removing the lower-case one
    // leaves RAKUTEN.TXT as the only match. The digest and Amazon files are gone and simply add
    // nothing, giving "br2".
    std::filesystem::remove(app.Path() / "rakuten.txt");
    EXPECT_EQ(AssembleBody(app.Folder(), "b", "", true, MaterialChoice{true, true, true}, ""), "br2");
}

TEST_F(BodyTest, WorkFileLineRuleKeepsLoneLineFeedInsideALine) {
    // CR LF and a lone CR end a line, a lone LF does not. The lines are therefore "a\nb", "c" and
    // "d", and joining them without a separator gives "a\nbcd".
    app.WriteBytes("yahooblog.txt", "a\nb\r\nc\rd");
    std::string material;
    // Appends to the string it is given, and finds the file although the name is passed with a
    // capital Y.
    AppendWorkFile(material, app.Folder(), "Yahooblog.txt");
    EXPECT_EQ(material, "a\nbcd");
}

}  // namespace
}  // namespace velkarin
