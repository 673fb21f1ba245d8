#include <gtest/gtest.h>

#include "driver/blog_kind.h"
#include "driver/body.h"
#include "driver/post_job.h"
#include "fakes/fake_fc2.h"
#include "platform/error.h"
#include "platform/replace_all.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

TEST(ReplaceAllTest, Cases) {
    EXPECT_EQ(ReplaceAll("", "&", "x"), "");
    EXPECT_EQ(ReplaceAll("abc", "z", "y"), "abc");
    EXPECT_EQ(ReplaceAll("a&b&c", "&", "&amp;amp;"), "a&amp;amp;b&amp;amp;c");
    EXPECT_EQ(ReplaceAll("ABC abc", "ABC", "x"), "x abc");
    EXPECT_EQ(ReplaceAll("a\r\nb\nc\rd\r\n", "\r\n", "<br>"), "a<br>b\nc\rd<br>");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("本文&vbcrlf&次", "&vbcrlf&", "\r\n"), "本文\r\n次");
}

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
    EXPECT_EQ(BodyWithCrLf("\na\r\nb\rc"), "\r\na\r\nb\rc");
}

TEST(BlogKindTest, FirstMatchInOrderAndCaseCounts) {
    Settings s;
    EXPECT_EQ(GetBlogKind("http://blog.fc2.com/jugem", s), BlogKind::Fc2);
    EXPECT_EQ(GetBlogKind("http://x.dtiblog.com/", s), BlogKind::DtiBlog);
    EXPECT_EQ(GetBlogKind("http://dtiblog.com.fc2.com/", s), BlogKind::Fc2);
    EXPECT_EQ(GetBlogKind("http://blog.seesaa.jp/jugem", s), BlogKind::Seesaa);
    EXPECT_EQ(GetBlogKind("http://me.jugem.jp/", s), BlogKind::Jugem);
    EXPECT_EQ(GetBlogKind("http://me.JUGEM.jp/", s), BlogKind::WordPress);
    EXPECT_EQ(GetBlogKind("http://blog.FC2.com/", s), BlogKind::WordPress);
    EXPECT_EQ(GetBlogKind("http://127.0.0.1/xmlrpc.php", s), BlogKind::WordPress);
    s.driver.fc2_domain = "fc2.test";
    EXPECT_EQ(GetBlogKind("http://fc2.test.localhost:80/", s), BlogKind::Fc2);
}

// The browser tests post to the FC2 stand-in's address: the settings of the tests must class it as FC2.
TEST(BlogKindTest, Fc2StandInIsAnFc2Blog) {
    test::TempAppFolder app;
    test::FakeFc2 fc2("taro", "secret-pass");
    EXPECT_EQ(GetBlogKind(fc2.LoginUrl(), app.settings), BlogKind::Fc2);
}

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
    EXPECT_EQ(AssembleBody(app.Folder(), "a\r\nb", "E", false, true, true), "<![CDATA[a<br>bE]]>");
}

TEST_F(BodyTest, GateOpenOrderIsDigestRakutenAmazon) {
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "E", true, false, false), "<![CDATA[aE<p>YY2]]>");
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "E", true, true, true), "<![CDATA[aE<p>YY2RA]]>");
    EXPECT_EQ(AssembleBody(app.Folder(), "a", "", true, false, true), "<![CDATA[a<p>YY2A]]>");
}

TEST_F(BodyTest, LoneLineFeedStaysAndWorkFileLinesAreTrimmedOfBlanksOnly) {
    app.WriteLines("yahooblog.txt", {"  x", "y  ", "\xE3\x80\x80z"});
    EXPECT_EQ(AssembleBody(app.Folder(), "a\nb\rc", "", true, false, false), "<![CDATA[a\nb\rcxy\xE3\x80\x80z]]>");
}

TEST_F(BodyTest, WorkFileNameIsCaseBlindAndAMissingOneGivesNothing) {
    std::filesystem::remove(app.Path() / "yahooblog.txt");
    std::filesystem::remove(app.Path() / "amazon.txt");
    app.WriteLines("RAKUTEN.TXT", {"r2"});
    std::filesystem::remove(app.Path() / "rakuten.txt");
    EXPECT_EQ(AssembleBody(app.Folder(), "b", "", true, true, true), "<![CDATA[br2]]>");
}

TEST_F(BodyTest, WorkFileLineRuleKeepsLoneLineFeedInsideALine) {
    app.WriteBytes("yahooblog.txt", "a\nb\r\nc\rd");
    std::string material;
    AppendWorkFile(material, app.Folder(), "Yahooblog.txt");
    EXPECT_EQ(material, "a\nbcd");
}

}  // namespace
}  // namespace velkarin
