// The AtomPub publisher against a loopback stand-in of Hatena Blog and livedoor Blog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "atompub/atompub_publisher.h"
#include "fakes/fake_atompub.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kUser[] = "velkarin-user";
// The same kind of key as in the edit tests: its '+', '/' and ':' would show a login that is split
// or encoded wrongly.
const char kKey[] = "k3y+/with:colon";

// A fresh app folder and fake blog for each test, so entry numbers and the count of refused logins
// start anew. Tests that want an unusual answer set it on the blog before posting.
class AtomPubTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeAtomPub blog{kUser, kKey};

    // The key is a parameter so that a test can send a wrong one; left out, it is the one the fake
    // blog accepts.
    PublisherArgs Args(const std::string& url, const std::string& key = kKey) {
        return PublisherArgs{kUser, key, "ブログ", url, "日記", "題名", "本文<br>二行目"};
    }
    // Through the row's own publish function, as the driver calls it.
    Published Post(const char* key, const PublisherArgs& args) {
        // Goes through the function stored in the row instead of calling PostByAtomPub, so a row
        // wired to the wrong publisher would show up here.
        auto ctx = app.Context();
        return AtomPubBlogOf(key).service.publish(ctx, args);
    }
};

TEST_F(AtomPubTest, BothAddressFormsOfBothServicesPostOneEntryToTheCollection) {
    // For both services the address may be the root or the collection below it. The two forms must
    // end at the same collection, which means "/entry" or "/article" is added just when it is
    // absent.
    struct Case {
        std::string url;
        const char* key;
        std::string collection;
    } cases[] = {
        {blog.HatenaRoot(), "hatena", "/velkarin-user/example.hatenablog.com/atom/entry"},
        {blog.HatenaRoot() + "/entry", "hatena", "/velkarin-user/example.hatenablog.com/atom/entry"},
        {blog.LivedoorRoot(), "livedoor", "/atompub/example_blog/article"},
        {blog.LivedoorRoot() + "/article", "livedoor", "/atompub/example_blog/article"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The rows share one blog and its entries add up, so numbers are taken relative to this
        // count. The third row finds 2 entries and expects its own to be /entry/3.
        const std::size_t before = blog.Entries().size();
        Published p = Post(c.key, Args(c.url));
        ASSERT_EQ(blog.Entries().size(), before + 1);
        const auto e = blog.Entries().back();
        EXPECT_EQ(e.collection, c.collection);
        EXPECT_THAT(e.contentType, HasSubstr("application/atom+xml"));
        EXPECT_EQ(e.title, "題名");
        EXPECT_EQ(e.author, kUser);
        EXPECT_EQ(e.content, "本文<br>二行目");
        // This is the type attribute of the content element. The check of contentType further up
        // concerns the HTTP header of the request.
        EXPECT_EQ(e.contentTypeAttr, "text/html");
        EXPECT_EQ(e.categories, std::vector<std::string>{"日記"});
        EXPECT_EQ(e.draft, "no");
        EXPECT_EQ(p.address, blog.Base() + "/entry/" + std::to_string(before + 1));
    }
}

TEST_F(AtomPubTest, TextIsEscapedNotWrappedInCdata) {
    PublisherArgs args = Args(blog.HatenaRoot());
    args.articleTitle = "A&B <i>\"引用\"</i> 'x'";
    // "]]>" would end a CDATA section early and "<![CDATA[" looks like the start of one. Both must
    // arrive as plain text.
    args.body = "<p>一 & 二</p><br>]]> <![CDATA[ 三";
    // The category goes into an attribute, the title and the body into element text, so both kinds
    // of escaping are covered.
    args.category = "Q&A <1>";
    Post("hatena", args);
    ASSERT_EQ(blog.Entries().size(), 1u);
    const auto e = blog.Entries()[0];
    EXPECT_EQ(e.title, args.articleTitle);
    EXPECT_EQ(e.content, args.body);
    EXPECT_EQ(e.categories, std::vector<std::string>{"Q&A <1>"});
    // Equal text alone would not show how it was sent; this looks at the form of the request
    // itself.
    EXPECT_FALSE(e.cdata);
}

TEST_F(AtomPubTest, NoCategoryElementForAnEmptyCategory) {
    PublisherArgs args = Args(blog.LivedoorRoot());
    args.category.clear();
    Post("livedoor", args);
    ASSERT_EQ(blog.Entries().size(), 1u);
    EXPECT_TRUE(blog.Entries()[0].categories.empty());
    // The raw request is searched as well, because an element with an empty term could be passed
    // over when the categories are read.
    EXPECT_THAT(blog.Entries()[0].raw, Not(HasSubstr("<category")));
}

TEST_F(AtomPubTest, WrongKeyIsRefusedWithoutShowingIt) {
    try {
        Post("hatena", Args(blog.HatenaRoot(), "wrong-key-123"));
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::WrongLogin);
        EXPECT_THAT(e.what(), HasSubstr("ログインできませんでした"));
        EXPECT_THAT(e.what(), HasSubstr("API キー"));
        EXPECT_THAT(e.what(), Not(HasSubstr("wrong-key-123")));
    }
    // Exactly one refusal: a wrong key must not be tried a second time.
    EXPECT_EQ(blog.Refused(), 1);
    EXPECT_TRUE(blog.Entries().empty());
}

TEST_F(AtomPubTest, CreatedMeans201OrForLivedoorA200WithTheEntrysAlternateLink) {
    struct Case {
        const char* name;
        const char* service;
        int status;
        std::string href;  // of the answer's alternate link; "" for none
        bool posted;
    };
    // "{n}" is where the entry's number goes. The expected address below has that number in the
    // same place.
    const std::string article = blog.Base() + "/entry/{n}";
    // Hatena counts as posted with 201 alone, link or not. For livedoor a 200 counts too, but only
    // when the entry has an alternate link. A link that is no web address still proves the post,
    // yet it gives no article address. A 202 is a failure even with a good link.
    const Case cases[] = {
        {"Hatena 201", "hatena", 201, article, true},
        {"Hatena 201 without a link", "hatena", 201, "", true},
        {"Hatena 200: not its answer", "hatena", 200, article, false},
        {"livedoor 200", "livedoor", 200, article, true},
        {"livedoor 201", "livedoor", 201, article, true},
        {"livedoor 200 without a link", "livedoor", 200, "", false},
        {"livedoor 200 with a link that is no web address", "livedoor", 200, "javascript:x", true},
        {"livedoor 202", "livedoor", 202, article, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blog.answerStatus = c.status;
        blog.alternateHref = c.href;
        const std::string root = std::string(c.service) == "hatena" ? blog.HatenaRoot() : blog.LivedoorRoot();
        // Worked out anew for each row, so it holds whether or not an earlier row that ended in an
        // error left an entry behind.
        const std::size_t n = blog.Entries().size() + 1;
        if (!c.posted) {
            try {
                Post(c.service, Args(root));
                ADD_FAILURE() << "no error";
            } catch (const VelkarinError& e) {
                // The status has to be in the message, since it is the one thing that tells the
                // user how the answer differed from a success.
                EXPECT_THAT(e.what(), HasSubstr("HTTP " + std::to_string(c.status)));
            }
            continue;
        }
        const Published p = Post(c.service, Args(root));
        // An empty address is the right result for a post whose link is missing or unusable; it
        // does not turn the post into a failure.
        EXPECT_EQ(p.address, c.href == article ? blog.Base() + "/entry/" + std::to_string(n) : "");
    }
}

TEST_F(AtomPubTest, ALivedoor200ThatIsNoAtomEntryIsAFailure) {
    // The answer has status 200 and an alternate link, but in an HTML page. It shows that the link
    // counts only inside an Atom entry.
    blog.Http().Post("/html/atompub/b/article", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("<html><head><link rel=\"alternate\" href=\"https://x.example/1\"></head></html>", "text/html");
    });
    // "/article" is added to this address, which leads to the handler registered above.
    EXPECT_THROW(Post("livedoor", Args(blog.Base() + "/html/atompub/b")), VelkarinError);
    try {
        // With the blog name left out the post goes to /atompub/article, and the fake blog answers
        // that with 404.
        Post("livedoor", Args(blog.Base() + "/atompub"));  // no blog name: no collection
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("HTTP 404"));
    }
}

TEST_F(AtomPubTest, ACreatedAnswerThatCannotBeReadSaysThePostProbablyExists) {
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"HTML", "<html><body>Created</body></html>"},
        {"not XML", "Notice: x\n<entry"},
        {"another document", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>"},
        {"longer than the cap", "<entry xmlns=\"http://www.w3.org/2005/Atom\">" + std::string(8192, ' ') + "</entry>"},
    };
    // Far above the first three bodies and below the 8192 spaces of the last one, so only that row
    // meets the limit.
    app.settings.http.max_response_bytes = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the text of the answer while the entry is still created, which is the situation
        // the message has to describe.
        blog.answerBody = c.body;
        try {
            Post("hatena", Args(blog.HatenaRoot()));
            ADD_FAILURE() << "no error";
        } catch (const OutcomeUnknown& e) {
            EXPECT_THAT(e.what(), HasSubstr("記事はおそらく作成されています"));
        }
    }
    // All four posts did create an entry although each ended in an error, so the message "probably
    // created" is true here.
    EXPECT_EQ(blog.Entries().size(), std::size(cases));
}

TEST_F(AtomPubTest, OnlyAnHttpAlternateLinkIsTakenAsTheAddress) {
    // In turn: no address, a script, a local file, and an http address with a blank in it. Being
    // http is not enough if the rest is malformed.
    for (const char* href : {"", "javascript:alert(1)", "file:///etc/passwd", "http://x/ y"}) {
        SCOPED_TRACE(href);
        blog.alternateHref = href;
        EXPECT_EQ(Post("hatena", Args(blog.HatenaRoot())).address, "");
    }
    // The unusable links cost the address, not the post: the four entries were made and no error
    // was raised.
    EXPECT_EQ(blog.Entries().size(), 4u);
}

TEST_F(AtomPubTest, CredentialsFollowARedirectOnlyWithinTheirOrigin) {
    // A blog that moved: one address redirects within the stand-in, the other to another host.
    blog.Http().Post("/moved/atom/entry", [&](const httplib::Request&, httplib::Response& res) {
        // 308 tells the client to repeat the same method and body at the new address, so the entry
        // arrives as a POST and not as a GET.
        res.status = 308;
        res.set_header("Location", blog.HatenaRoot() + "/entry");
    });
    blog.Http().Post("/elsewhere/atom/entry", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 308;
        // The path is a valid collection, and the other host name is the reason to stop. The
        // redirect must not be followed with the login attached.
        res.set_header("Location", blog.BaseFor("other-host") + "/velkarin-user/example.hatenablog.com/atom/entry");
    });
    Post("hatena", Args(blog.Base() + "/moved/atom"));
    ASSERT_EQ(blog.Entries().size(), 1u);
    EXPECT_EQ(blog.Entries()[0].title, "題名");

    try {
        Post("hatena", Args(blog.Base() + "/elsewhere/atom"));
        FAIL() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("パスワードを送らないよう中止しました"));
        EXPECT_THAT(e.what(), Not(HasSubstr(kKey)));
    }
    EXPECT_EQ(blog.Entries().size(), 1u);
    // No second entry and no refused login: the run ended before credentials were sent on, not
    // because they were turned down.
    EXPECT_EQ(blog.Refused(), 0);
}

TEST(AtomEntryTest, IsWellFormedAtomWithDraftNo) {
    // The arguments are author, title, body and category. The whole text is compared, so order and
    // indentation count too. '<' and '&' are escaped in text, and the quote in C" becomes &quot;
    // because it stands inside an attribute. With no mode given, the draft element says "no".
    EXPECT_EQ(BuildAtomEntry("me", "T<", "B&", "C\""),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:app=\"http://www.w3.org/2007/app\">\n"
              "  <title>T&lt;</title>\n"
              "  <author><name>me</name></author>\n"
              "  <content type=\"text/html\">B&amp;</content>\n"
              "  <category term=\"C&quot;\" />\n"
              "  <app:control>\n"
              "    <app:draft>no</app:draft>\n"
              "  </app:control>\n"
              "</entry>\n");
}

TEST(AtomPubCollectionTest, QueryAndTrailingSlashAreDropped) {
    // The query goes first and then the slash before it, so ".../atom/?x=1" becomes ".../atom" and
    // "/entry" is added once, without a double slash.
    EXPECT_EQ(AtomPubCollection(AtomPubBlogOf("hatena"), "https://blog.hatena.ne.jp/u/b.hatenablog.com/atom/?x=1"),
              "https://blog.hatena.ne.jp/u/b.hatenablog.com/atom/entry");
    EXPECT_EQ(AtomPubCollection(AtomPubBlogOf("livedoor"), "https://livedoor.blogcms.jp/atompub/me/"),
              "https://livedoor.blogcms.jp/atompub/me/article");
}

// livedoor's stand-in answers 200, as the service does for its public clients.
TEST_F(AtomPubTest, CommandLinePrintsTheArticleAddressAfterTheCompletionMessage) {
    // Must come before the settings are written, because the command line runs as a program of its
    // own and sees the file, not this object.
    test::SendServicesNowhere(app.settings);
    test::WriteSettingsFile(app, app.settings);
    // The key is handed over in the environment and not as an argument. The default category and
    // title are spelled out because Args() is not used here.
    auto r = test::RunCommand(
        {VELKARIN_CLI, "--app-dir", app.Path().string(), "-q", "post", "--url", blog.LivedoorRoot(), "--login", kUser,
         "--blog-title", "b", "--title", "題名", "--category", "日記", "--body", "本文"},
        {std::string("VELKARIN_PASSWORD=") + kKey});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole output is compared: with -q these two lines still appear, and nothing else may be
    // mixed in.
    EXPECT_EQ(r.out, "投稿が完了しました！\n" + blog.Base() + "/entry/1\n");
    ASSERT_EQ(blog.Entries().size(), 1u);
    EXPECT_EQ(blog.Entries()[0].content, "本文");
}

}  // namespace
}  // namespace velkarin
