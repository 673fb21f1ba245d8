#include <gtest/gtest.h>

#include "fakes/fake_sources.h"
#include "platform/encoding.h"
#include "sources/sources.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

using Lines = std::vector<std::string>;

// The date is left to its default, which counts as present: the dc:date case below has to reset it
// before GetRss fails.
FeedEntry Entry(const std::string& name) { return {name, "http://blog.example/" + name, "desc " + name}; }

Lines Described(const std::string& name) {
    return {"<p>", "desc " + name + "<br>",
            "<font size=-1><a href=\"http://blog.example/" + name + "\">" + name + "</a></font></p>"};
}

const char kSiteLine[] = "<a href=\"http://blog.example/\">ブログの名前</a>";

class GetRssTest : public ::testing::Test {
protected:
    // The second feed has no entries but still needs an answer, because GetRss fetches it first
    // and gives up when it cannot be reached.
    void SetUp() override {
        app.settings.driver.feed_address = site.Base() + "/?mode=rss";
        app.settings.sources.extra_feed_address = site.Base() + "/index.rdf";
        site.SetAnswer("/index.rdf", {Rss10Feed("extra", "http://blog.example/", {})});
    }
    void ServeFeed(const std::vector<FeedEntry>& entries) {
        site.SetAnswer("/", {Rss10Feed("ブログの名前", "http://blog.example/", entries)});
    }
    bool Run() { return GetRss(app.Context(), app.settings.driver.feed_address); }

    TempAppFolder app;
    FakeXmlService site;
};

TEST_F(GetRssTest, DigestRunsFromTheLastEntryToTheFirstThenTheSite) {
    ServeFeed({Entry("A"), Entry("B"), Entry("C")});
    ASSERT_TRUE(Run());
    Lines expected;
    for (const char* n : {"C", "B", "A"}) {
        Lines l = Described(n);
        expected.insert(expected.end(), l.begin(), l.end());
    }
    expected.push_back(kSiteLine);
    EXPECT_EQ(app.ReadLines("temp.txt"), expected);
    // The line comparison does not show how lines end, so the first five raw bytes pin the CR LF
    // after the opening tag.
    EXPECT_EQ(app.ReadBytes("temp.txt").substr(0, 5), "<p>\r\n");

    // The second feed is fetched first, then the feed itself, both with GET.
    auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/index.rdf");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/?mode=rss");
}

TEST_F(GetRssTest, FeedWithoutEntriesGivesTheSiteLineAlone) {
    ServeFeed({});
    ASSERT_TRUE(Run());
    EXPECT_EQ(app.ReadLines("temp.txt"), Lines{kSiteLine});
}

TEST_F(GetRssTest, EntryWithoutDescriptionWritesNothingButMustBeComplete) {
    FeedEntry plain = Entry("B");
    // Title, link and date stay, so the description is the one difference. B leaves no line at
    // all, not even an empty paragraph.
    plain.description.reset();
    ServeFeed({Entry("A"), plain});
    ASSERT_TRUE(Run());
    Lines expected = Described("A");
    expected.push_back(kSiteLine);
    EXPECT_EQ(app.ReadLines("temp.txt"), expected);
}

TEST_F(GetRssTest, MissingRequiredElementsGiveFalse) {
    struct Case {
        const char* what;
        void (*spoil)(FeedEntry&);
        Lines written;  // temp.txt afterwards
    };
    // The order of cases helps: the first leaves B's lines in temp.txt, so the empty file expected
    // after the title case shows that a new run clears old content.
    const Case cases[] = {
        // The date is read after the entry's lines are written: they stay.
        {"dc:date", [](FeedEntry& e) { e.date.reset(); }, Described("B")},
        {"title", [](FeedEntry& e) { e.title.reset(); }, {}},
        {"link", [](FeedEntry& e) { e.link.reset(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FeedEntry last = Entry("B");
        c.spoil(last);
        // The spoiled entry is last in the feed because the digest starts there; the run ends at
        // it, so A's lines never appear.
        ServeFeed({Entry("A"), last});
        EXPECT_FALSE(Run());
        EXPECT_EQ(app.ReadLines("temp.txt"), c.written);
    }
}

TEST_F(GetRssTest, FailuresBeforeTheDigestLeaveTempTxtAlone) {
    struct Case {
        const char* what;
        CannedAnswer feed;
    };
    // The site's title and link are written last but must be found before temp.txt is touched.
    const Case cases[] = {
        {"no site title", {Rss10Feed(std::nullopt, "http://blog.example/", {Entry("A")})}},
        {"no site link", {Rss10Feed("ブログ", std::nullopt, {Entry("A")})}},
        {"no channel", {"<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"urn:r\"><item/></rdf:RDF>"}},
        // An answer that is no XML or an HTTP error: SourceFaultTest.
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for every case, so each one is checked against a file it could itself have
        // damaged.
        app.WriteLines("temp.txt", {"earlier"});
        site.SetAnswer("/", c.feed);
        EXPECT_FALSE(Run());
        EXPECT_EQ(app.ReadLines("temp.txt"), Lines{"earlier"});
    }
}

TEST_F(GetRssTest, UnreachableSecondFeedGivesFalseBeforeTheFeedIsAsked) {
    ServeFeed({Entry("A")});
    RefusedPort closed;
    app.settings.sources.extra_feed_address = closed.Base() + "/index.rdf";
    app.WriteLines("temp.txt", {"earlier"});
    EXPECT_FALSE(Run());
    // Both feeds normally come from this server; with the second one moved to the closed port, an
    // empty list means the main feed was not asked.
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_EQ(app.ReadLines("temp.txt"), Lines{"earlier"});
}

TEST_F(GetRssTest, FeedsInJapaneseEncodingsAreRead) {
    struct Case {
        const char* declared;
        const char* iconvName;
    };
    // The first name goes into the XML declaration, the second makes the bytes. The ～ in the
    // description tells the tables apart: CP932 maps 81 60 to U+FF5E, while the plain Shift_JIS
    // table gives the wave dash U+301C.
    for (const auto& c : {Case{"EUC-JP", "EUC-JP-MS"}, Case{"Shift_JIS", "CP932"}}) {
        SCOPED_TRACE(c.declared);
        FeedEntry e{"桜の季節", "http://blog.example/sakura", "満開です～", "2009-04-01T12:00:00+09:00"};
        std::string xml = Rss10Feed("花のブログ", "http://blog.example/", {e}, c.declared);
        site.SetAnswer("/", {ConvertEncoding(xml, "UTF-8", c.iconvName, 0)});
        ASSERT_TRUE(Run());
        EXPECT_EQ(app.ReadLines("temp.txt"),
                  (Lines{"<p>", "満開です～<br>",
                         "<font size=-1><a href=\"http://blog.example/sakura\">桜の季節</a></font></p>",
                         "<a href=\"http://blog.example/\">花のブログ</a>"}));
    }
}

TEST_F(GetRssTest, OutsideTextIsEscapedAndOnlyWebLinksKept) {
    // The javascript: address becomes an empty href while the title stays as escaped text. The
    // site's http address is kept, with its & written as &amp; for the attribute.
    FeedEntry e{"<script>alert(1)</script>", "javascript:alert(1)", "a <b>bold</b> & \"quoted\" text"};
    site.SetAnswer("/", {Rss10Feed("Site <i>", "http://blog.example/?a=1&b=2", {e})});
    ASSERT_TRUE(Run());
    EXPECT_EQ(app.ReadLines("temp.txt"),
              (Lines{"<p>", "a &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; text<br>",
                     "<font size=-1><a href=\"\">&lt;script&gt;alert(1)&lt;/script&gt;</a></font></p>",
                     "<a href=\"http://blog.example/?a=1&amp;b=2\">Site &lt;i&gt;</a>"}));
}

}  // namespace
}  // namespace velkarin::test
