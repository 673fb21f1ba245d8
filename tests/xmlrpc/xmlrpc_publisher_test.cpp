/*
 * Checks publishing, category lists, picture uploads, edits and deletes over XML-RPC, from the
 * text of single requests up to whole runs against a fake blog. The plain tests compare built
 * requests and parsed answers as strings. The fixture tests call the public functions and then
 * look at what the blog recorded, what the application folder holds and which exception came back.
 * A full post makes five calls in a fixed order: category list, newPost, setPostCategories,
 * publishPost, getPost; many expected counts and leftovers follow from where that chain stops.
 * Faults set on the blog last until a test clears them, so the order of steps inside a test
 * matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_xmlrpc_blog.h"
#include "net/xml_document.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/time_text.h"
#include "platform/version.h"
#include "support/test_support.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/media_upload.h"
#include "xmlrpc/xmlrpc_edit.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {
namespace {

const std::string kStart = "<?xml version=\"1.0\"?><methodCall><methodName>";

// Whole bodies are compared, so a changed member order, value type or space fails here even if a
// lenient server would accept it.
TEST(XmlRpcRequestTest, ExactBodiesOfTheCalls) {
    // The last parameter, boolean 0, is the publish flag: the post is created unpublished. The
    // title is an escaped string while the body goes into a CDATA section.
    EXPECT_EQ(BuildNewPostRequest("me", "pw", "題", "本文"),
              kStart +
                  "metaWeblog.newPost</methodName><params><param><value><string></string></value></param>"
                  "<param><value><string>me</string></value></param><param><value><string>pw</string></value></param>"
                  "<param><value><struct><member><name>title</name><value><string>題</string></value></member>"
                  "<member><name>description</name><value><string><![CDATA[本文]]></string></value></member>"
                  "</struct></value></param><param><value><boolean>0</boolean></value></param></params></methodCall>");
    EXPECT_EQ(BuildGetCategoryListRequest("me", "pw"),
              kStart +
                  "mt.getCategoryList</methodName><params><param><value><string></string></value></param>"
                  "<param><value><string>me</string></value></param><param><value><string>pw</string></value></param>"
                  "</params></methodCall>");
    // The category ID is sent as a string even where a blog lists it as an int, and isPrimary
    // marks the one category in the array as the main one.
    EXPECT_EQ(BuildSetPostCategoriesRequest("12", "me", "pw", "7"),
              kStart +
                  "mt.setPostCategories</methodName><params><param><value><string>12</string></value></param>"
                  "<param><value><string>me</string></value></param><param><value><string>pw</string></value></param>"
                  "<param><value><array><data><value><struct>"
                  "<member><name>categoryId</name><value><string>7</string></value></member>"
                  "<member><name>isPrimary</name><value><boolean>1</boolean></value></member>"
                  "</struct></value></data></array></value></param></params></methodCall>");
    EXPECT_EQ(BuildPublishPostRequest("12", "me", "pw"),
              kStart +
                  "mt.publishPost</methodName><params><param><value><string>12</string></value></param>"
                  "<param><value><string>me</string></value></param><param><value><string>pw</string></value></param>"
                  "</params></methodCall>");
    EXPECT_EQ(BuildGetPostRequest("12", "me", "pw"),
              kStart +
                  "metaWeblog.getPost</methodName><params><param><value><string>12</string></value></param>"
                  "<param><value><string>me</string></value></param><param><value><string>pw</string></value></param>"
                  "</params></methodCall>");
}

TEST(XmlRpcRequestTest, ValuesAreEscapedAndTheBodySectionCannotEndEarly) {
    std::string req = BuildNewPostRequest("a<b", "p&w\"", "x]]>y", "1]]>2&<");
    EXPECT_NE(req.find("<string>a&lt;b</string>"), std::string::npos);
    EXPECT_NE(req.find("<string>p&amp;w&quot;</string>"), std::string::npos);
    // XML does not allow "]]>" in plain character data, so the title's ">" has to be escaped as
    // well as "<" and "&".
    EXPECT_NE(req.find("<string>x]]&gt;y</string>"), std::string::npos);
    // The body's "]]>" is split over two sections: the first ends after "1]]" and the second
    // starts with ">2&<", so neither holds the closing marker and a parser joins them to the typed
    // text.
    EXPECT_NE(req.find("<![CDATA[1]]]]><![CDATA[>2&<]]>"), std::string::npos);
    // The whole request is well-formed and the body reads back as typed.
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(req));
    EXPECT_EQ(doc.SelectSingleNode("//member[name='description']/value/string").Text(), "1]]>2&<");
    // The body comes as plain HTML; only this request wraps it, and an empty one still has its section.
    EXPECT_EQ(XmlRpcBodyValue("plain <b>"), "<![CDATA[plain <b>]]>");
    // An empty body gives an empty section, not an empty string, so the description member keeps
    // the same form for any body.
    EXPECT_EQ(XmlRpcBodyValue(""), "<![CDATA[]]>");
}

TEST(XmlRpcAnswerTest, CategoryIdOfAnyTypeAndDecodedNames) {
    // The three IDs come as int, string and i4, and the last name has no type element, which
    // XML-RPC reads as a string. "Tech &amp;amp; Life" is escaped twice: parsing the XML leaves
    // "Tech &amp; Life", and decoding the HTML entity gives "Tech & Life".
    const std::string answer =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>"
        "<value><struct><member><name>categoryId</name><value><int>3</int></value></member>"
        "<member><name>categoryName</name><value><string>Catalog</string></value></member></struct></value>"
        "<value><struct><member><name>categoryId</name><value><string>4</string></value></member>"
        "<member><name>categoryName</name><value><string>Tech &amp;amp; Life</string></value></member></struct></value>"
        "<value><struct><member><name>categoryId</name><value><i4>5</i4></value></member>"
        "<member><name>categoryName</name><value>a&lt;b</value></member></struct></value>"
        "</data></array></value></param></params></methodResponse>";
    XmlRpcAnswer a = ParseXmlRpcAnswer(answer, "h", "m");
    ASSERT_EQ(a.categories.size(), 3u);
    EXPECT_EQ(a.categories[0].id, "3");
    EXPECT_EQ(a.categories[1].name, "Tech & Life");
    EXPECT_EQ(a.categories[2].name, "a<b");
    EXPECT_EQ(a.categories[2].id, "5");
    // Well-formed markup that is no XML-RPC answer, such as an error page, has to throw and not
    // pass as a list without categories.
    EXPECT_THROW(ParseXmlRpcAnswer("<html>oops</html>", "h", "m"), VelkarinError);
}

// Each test starts with an empty application folder and a blog without posts, so the first post
// made in a test gets the ID "1".
class XmlRpcPublisherTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog blog{"admin", "s3cret"};

    // The values fill PublisherArgs by position, so reordering its fields would silently swap
    // strings here. Tests of uploads, edits and deletes pass an empty category, as those calls do
    // not need one.
    PublisherArgs Args(const std::string& category) {
        return {"admin", "s3cret", "ignored", blog.Endpoint(), category, "タイトル", "a<br>b"};
    }
    // The names are picked to trip loose matching: "Cat" is the start of "Catalog", which comes
    // before it, and "Uncategorized" contains "cat". The last two hold characters that are escaped
    // in XML.
    void SetUp() override {
        blog.AddCategory("1", "Uncategorized");
        blog.AddCategory("2", "Catalog");
        blog.AddCategory("3", "Cat");
        blog.AddCategory("4", "Tech & Life");
        blog.AddCategory("5", "a<b");
    }
};

TEST_F(XmlRpcPublisherTest, PublishesIntoTheWholeNameCategoryAndLogsWithoutThePassword) {
    for (const auto& [name, id] :
         std::vector<std::pair<std::string, std::string>>{{"Cat", "3"}, {"Tech & Life", "4"}, {"a<b", "5"}}) {
        auto ctx = app.Context();
        auto args = Args(name);
        PostByXmlRpc(ctx, args);
        auto posts = blog.Posts();
        ASSERT_FALSE(posts.empty());
        // A match on part of a name would give "2", Catalog, for "Cat"; the expected "3" needs the
        // whole name to be equal.
        EXPECT_EQ(posts.back().categoryId, id) << name;
        EXPECT_TRUE(posts.back().published);
        EXPECT_EQ(posts.back().title, "タイトル");
        EXPECT_EQ(posts.back().description, "a<br>b");
    }
    auto requests = blog.Requests();
    ASSERT_EQ(requests.size(), 15u);  // five a post: the four of publishing and the post read back
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/xmlrpc.php");
    EXPECT_EQ(requests[0].userAgent, std::string("Velkarin/") + kVersionText);

    auto log = app.ReadLines("xxx.txt");
    std::string all;
    for (const auto& l : log) all += l + "\n";
    // The requests carry the password in their bodies, so the log has to mask it; the asterisks
    // below prove that the bodies were logged masked and not just left out.
    EXPECT_EQ(all.find("s3cret"), std::string::npos);
    EXPECT_NE(all.find("mt.publishPost"), std::string::npos);
    EXPECT_NE(all.find("********"), std::string::npos);
    int separators = 0;
    for (const auto& l : log) {
        if (l.rfind("★★★★★★★★★★", 0) == 0) {
            ++separators;
            // size() counts bytes: ten stars of three UTF-8 bytes make 30, and the 19 characters
            // of the time bring the line to 49.
            EXPECT_EQ(l.size(), std::string("★★★★★★★★★★").size() + 19) << l;  // "YYYY/MM/DD HH:MM:SS"
        }
    }
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(log.back(), "5");
}

// After mt.publishPost one metaWeblog.getPost tells the article's address and whether the blog kept
// a scheduled post back; a blog that does not answer it leaves the post ID as the only result.
TEST_F(XmlRpcPublisherTest, ThePostIsReadBackForItsAddressAndWhetherItWasKeptBack) {
    // Each row gives the kind of post and what the caller should learn from it. A draft stops
    // after the category is set, so it makes three requests and has no address. A failing getPost
    // still counts as the fifth request but is no error: the post is public by then, and just the
    // address is missing.
    struct Case {
        const char* name;
        PostMode mode;
        std::int64_t aheadSeconds;  // the scheduled time, from the machine's now
        bool getPostFails;
        // True just for the row whose time lies 30 seconds back: the blog publishes such a post at
        // once, and the caller has to be told that it is not waiting.
        bool atOnce;
        bool address;
        std::size_t requests;
    } cases[] = {
        {"published", PostMode::Publish, 0, false, false, true, 5},
        {"scheduled a day ahead", PostMode::Scheduled, 24 * 60 * 60, false, false, true, 5},
        {"scheduled for a time the blog's clock has passed", PostMode::Scheduled, -30, false, true, true, 5},
        {"a draft is not read back", PostMode::Draft, 0, false, false, false, 3},
        {"a blog without getPost", PostMode::Publish, 0, true, false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared so that the count below belongs to one row. Posts are not, so their
        // number grows by one a row.
        blog.ClearRequests();
        blog.faultFor.clear();
        if (c.getPostFails) blog.faultFor["metaWeblog.getPost"] = "server error. requested method does not exist.";
        auto args = Args("Cat");
        args.mode = c.mode;
        if (c.mode == PostMode::Scheduled) args.publishAt = NowSeconds() + c.aheadSeconds;
        const Published p = PostByXmlRpc(app.Context(), args);
        // The fake numbers its posts from 1, so the count of posts is also the ID of the newest:
        // "1" after the first row, "5" after the last.
        const std::string id = std::to_string(blog.Posts().size());
        EXPECT_EQ(p.postId, id);
        EXPECT_EQ(p.address, c.address ? blog.Base() + "/?p=" + id : "");
        EXPECT_EQ(p.publishedAtOnce, c.atOnce);
        EXPECT_EQ(blog.Requests().size(), c.requests);
    }
}

// A create whose request went out may have made the article: only the blog's refusal says that
// nothing was made.
TEST_F(XmlRpcPublisherTest, ACreateWhoseAnswerIsLostIsUnknownAndARefusalIsNot) {
    // The blog makes the post but its answer does not arrive, so the publisher has no ID to go on
    // with.
    blog.loseNewPostAnswer = true;
    try {
        PostByXmlRpc(app.Context(), Args("Cat"));
        ADD_FAILURE() << "reported as done";
    } catch (const OutcomeUnknown& e) {
        EXPECT_THAT(std::string(e.what()), ::testing::HasSubstr("記事はおそらく作成されています"));
        // The step tells the caller which action is in doubt; a second try could make the article
        // twice.
        EXPECT_EQ(e.step(), "publish");
    }
    // The article does exist, and it is still unpublished because the run ended before
    // publishPost.
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_FALSE(blog.Posts()[0].published);

    blog.loseNewPostAnswer = false;
    blog.faultFor["metaWeblog.newPost"] = "Sorry, you are not allowed to publish posts on this site.";
    // The first matching handler wins, so OutcomeUnknown is caught ahead of the general
    // VelkarinError; the other way round, a refusal reported as unknown could go unnoticed.
    try {
        PostByXmlRpc(app.Context(), Args("Cat"));
        ADD_FAILURE() << "reported as done";
    } catch (const OutcomeUnknown& e) {
        ADD_FAILURE() << "a refusal taken for unknown: " << e.what();
    } catch (const VelkarinError& e) {
        EXPECT_THAT(std::string(e.what()), ::testing::HasSubstr("not allowed"));
    }
}

TEST_F(XmlRpcPublisherTest, CharactersOutsideShiftJisArriveIntact) {
    auto ctx = app.Context();
    auto args = Args("Cat");
    // The four bytes F0 9F 98 80 are one emoji, U+1F600, which Shift_JIS cannot hold, nor can it
    // hold the "é" of the body; a detour through that encoding would damage both.
    args.articleTitle = "絵文字\xF0\x9F\x98\x80";
    args.body = "é\xF0\x9F\x98\x80";
    PostByXmlRpc(ctx, args);
    EXPECT_EQ(blog.Posts().back().title, "絵文字\xF0\x9F\x98\x80");
    EXPECT_EQ(blog.Posts().back().description, "é\xF0\x9F\x98\x80");
}

TEST_F(XmlRpcPublisherTest, MissingCategoryIsNamedAndNoDraftIsLeft) {
    auto ctx = app.Context();
    // "cat" differs from "Cat" by case alone, and an empty name must not fall back to some default
    // category.
    for (std::string name : {"Nope", "", "cat"}) {
        auto args = Args(name);
        try {
            PostByXmlRpc(ctx, args);
            FAIL() << "no error for " << name;
        } catch (const VelkarinError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("「" + name + "」"), std::string::npos) << msg;
            // The category is looked up before newPost, so the message must not speak of a draft
            // ("下書き") that was not made.
            EXPECT_EQ(msg.find("下書き"), std::string::npos) << msg;
        }
    }
    EXPECT_TRUE(blog.Posts().empty());
    // The run ends before anything is posted, and then no log file is written either.
    EXPECT_FALSE(app.Exists("xxx.txt"));
}

TEST_F(XmlRpcPublisherTest, FaultOnAnyStepEndsTheRunQuotingIt) {
    for (const char* method : {"metaWeblog.newPost", "mt.getCategoryList", "mt.setPostCategories", "mt.publishPost"}) {
        // Assigning a new map drops the fault of the round before, so exactly one method fails in
        // each round.
        blog.faultFor = {{method, std::string("nope from ") + method}};
        auto ctx = app.Context();
        auto args = Args("Cat");
        try {
            PostByXmlRpc(ctx, args);
            FAIL() << method;
        } catch (const VelkarinError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("nope from ") + method), std::string::npos) << e.what();
        }
    }
    // The rounds failing at setPostCategories and publishPost come after newPost and may leave
    // drafts; what counts is that none of them went public.
    for (const auto& p : blog.Posts()) EXPECT_FALSE(p.published);
}

TEST_F(XmlRpcPublisherTest, WrongPasswordCreatesNothing) {
    auto ctx = app.Context();
    auto args = Args("Cat");
    args.password = "wrong";
    try {
        PostByXmlRpc(ctx, args);
        FAIL();
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("Incorrect username or password."), std::string::npos);
    }
    EXPECT_TRUE(blog.Posts().empty());
    // The category list is the first call and needs the login, so its fault ends the run after a
    // single request.
    EXPECT_EQ(blog.Requests().size(), 1u);
}

TEST_F(XmlRpcPublisherTest, UnreachableEndpointNamesTheHost) {
    auto ctx = app.Context();
    auto args = Args("Cat");
    // Nothing normally listens on port 1, so the connection is refused at once and the test needs
    // no outside network.
    args.blogUrl = "http://127.0.0.1:1/xmlrpc.php";
    try {
        PostByXmlRpc(ctx, args);
        FAIL();
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:1"), std::string::npos) << e.what();
    }
}

TEST_F(XmlRpcPublisherTest, CategoryListWritesNamesAndKeepsTheFileOnAFault) {
    auto ctx = app.Context();
    auto names = GetCategoryList(ctx, "admin", "s3cret", blog.Endpoint());
    std::vector<std::string> expected{"Uncategorized", "Catalog", "Cat", "Tech & Life", "a<b"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(app.ReadLines("catelist.txt"), expected);
    // The wrong password makes the blog answer with a fault; the file must still hold the earlier
    // list, so it may be replaced only after a good answer.
    EXPECT_THROW(GetCategoryList(ctx, "admin", "wrong", blog.Endpoint()), VelkarinError);
    EXPECT_EQ(app.ReadLines("catelist.txt"), expected);
    // No categories is a good answer, unlike a fault: the list comes back empty and the old names
    // are cleared from the file.
    blog.ClearCategories();
    EXPECT_TRUE(GetCategoryList(ctx, "admin", "s3cret", blog.Endpoint()).empty());
    EXPECT_EQ(app.ReadBytes("catelist.txt"), "");
}

TEST(CategoryNamesTest, NamesAreTheCategoryNameMembersAsThePublisherMatchesThem) {
    // A name holding the marker text and a struct with further members: the list names exactly
    // what the publisher compares, so every name offered can be posted to.
    const std::string answer =
        "<methodResponse><params><param><value><array><data>"
        "<value><struct><member><name>categoryId</name><value><int>1</int></value></member>"
        "<member><name>categoryName</name><value><string>my categoryName x</string></value></member></struct></value>"
        "<value><struct><member><name>other</name><value>zzz</value></member></struct></value>"
        "<value><struct><member><name>categoryName</name><value><string>A &amp;amp; B</string></value></member>"
        "<member><name>rssUrl</name><value><string>http://r</string></value></member></struct></value>"
        "</data></array></value></param></params></methodResponse>";
    // The second struct has no categoryName and is skipped. The third has no categoryId and is
    // still listed, with "&amp;amp;" decoded down to "&".
    EXPECT_EQ(CategoryNamesFromAnswer(answer), (std::vector<std::string>{"my categoryName x", "A & B"}));
    // Text that is not XML gives an empty list here, where ParseXmlRpcAnswer throws on an answer
    // it cannot use.
    EXPECT_TRUE(CategoryNamesFromAnswer("not xml").empty());
}

TEST_F(XmlRpcPublisherTest, NameShiftJisCannotHoldIsKeptAsReferencesAndPostsAfterTheRoundTrip) {
    blog.AddCategory("6", "\xF0\xA0\xAE\xB7野家");  // 𠮷野家
    auto ctx = app.Context();
    const auto names = GetCategoryList(ctx, "admin", "s3cret", blog.Endpoint());
    EXPECT_EQ(names.back(), "\xF0\xA0\xAE\xB7野家");
    const std::string line = app.ReadLines("catelist.txt").back();
    // The character is U+20BB7, which is 134071 in decimal. The caller gets the real character,
    // and just the file uses the reference.
    EXPECT_EQ(line, "&#134071;野家");
    // What the window offers after reading the file is a name the publisher finds.
    auto args = Args(DecodeNumericReferences(line));
    PostByXmlRpc(ctx, args);
    ASSERT_FALSE(blog.Posts().empty());
    EXPECT_EQ(blog.Posts().back().categoryId, "6");
}

// What the blog received for each kind of post: newPost always unpublished (the category is set
// before anything goes public), the exact UTC time of a scheduled post in both date members (in a
// process whose zone is Tokyo's, so a local time sent as UTC would show), the category and the body.
TEST_F(XmlRpcPublisherTest, TheBlogGetsTheTimeCategoryAndBodyOfEachKindOfPost) {
    test::ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        PostMode mode;
        const char* date;  // both date members as sent; "" for none
        bool published, future;
    } cases[] = {
        {PostMode::Publish, "", true, false},
        {PostMode::Draft, "", false, false},
        // 2099-12-31 20:30 UTC, which is 2100-01-01 05:30 in Tokyo.
        {PostMode::Scheduled, "20991231T20:30:00Z", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto args = Args("Tech & Life");
        // The "]]>" makes the body pass through the split into two CDATA sections and has to come
        // back joined.
        args.body = "一行目<br>]]>二行目";
        args.mode = c.mode;
        // 4102444800 is the start of 2100 in UTC; 12600 seconds, or three and a half hours,
        // earlier is 20:30 on the last day of 2099.
        if (c.mode == PostMode::Scheduled) args.publishAt = 4102432200;
        PostByXmlRpc(app.Context(), args);
        const auto got = blog.Posts().back();
        EXPECT_FALSE(got.publishFlag);
        EXPECT_EQ(got.dateCreatedGmt, c.date);
        EXPECT_EQ(got.dateCreated, c.date);
        // *c.date is the first character of the text, zero for "", so rows without a date expect
        // 0.
        EXPECT_EQ(got.date, *c.date ? 4102432200 : 0);
        EXPECT_EQ(got.categoryId, "4");
        EXPECT_EQ(got.title, "タイトル");
        EXPECT_EQ(got.description, "一行目<br>]]>二行目");
        // A scheduled post counts as both published and future: publishPost was called for it, and
        // its date keeps it back.
        EXPECT_EQ(got.published, c.published);
        EXPECT_EQ(got.future, c.future);
        // Guards against extra struct members: whatever the request sends beyond the expected ones
        // would be collected here.
        EXPECT_TRUE(got.otherMembers.empty());
    }
}

// A blog that takes the post but holds it back (a review plugin, a role that may not publish): the
// publisher reads it back, says so with the post's ID, and never reports it published or scheduled.
TEST_F(XmlRpcPublisherTest, APostTheBlogHeldBackIsAnErrorCarryingThePost) {
    // Stays set for both rounds, so the plain and the scheduled post are each held with the same
    // status.
    blog.holdAs = "pending";
    for (const PostMode mode : {PostMode::Publish, PostMode::Scheduled}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto args = Args("Cat");
        args.mode = mode;
        args.publishAt = mode == PostMode::Scheduled ? NowSeconds() + 24 * 60 * 60 : 0;
        try {
            PostByXmlRpc(app.Context(), args);
            ADD_FAILURE() << "reported as done";
        } catch (const CreatedUnpublished& e) {
            // The second round makes a second post, so the expected ID moves from "1" to "2".
            const std::string id = std::to_string(blog.Posts().size());
            EXPECT_THAT(e.what(), ::testing::HasSubstr("状態「pending」"));
            // The exception carries the ID and address, so a caller can still lead the user to the
            // article that now exists on the blog.
            EXPECT_EQ(e.made().postId, id);
            EXPECT_EQ(e.made().address, blog.Base() + "/?p=" + id);
        }
    }
}

TEST_F(XmlRpcPublisherTest, AMediaObjectArrivesWholeAndAFaultKeepsNothing) {
    // Eight signature bytes and 100 zero bytes, 108 in all. A step that treated the data as a C
    // string would stop at the first zero and deliver 8.
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
    const std::string url = UploadPictureByXmlRpc(app.Context(), Args(""), PictureUpload{"p.png", "image/png", bytes});
    ASSERT_EQ(blog.Uploads().size(), 1u);
    EXPECT_EQ(blog.Uploads()[0].name, "p.png");
    EXPECT_EQ(blog.Uploads()[0].type, "image/png");
    // The blog keeps the number of bytes and not the data, so this comparison shows lost or added
    // bytes but not changed ones.
    EXPECT_EQ(blog.Uploads()[0].bytes, bytes.size());
    EXPECT_EQ(url, blog.Uploads()[0].url);

    blog.faultFor["metaWeblog.newMediaObject"] = "Could not write file p.png (Disk quota exceeded)";
    try {
        UploadPictureByXmlRpc(app.Context(), Args(""), PictureUpload{"p.png", "image/png", bytes});
        ADD_FAILURE() << "no error";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Disk quota exceeded"));
    }
    // Still the one upload from before the fault.
    EXPECT_EQ(blog.Uploads().size(), 1u);
}

// The edit replaces what it sends and keeps the post published; the faults of edit and delete read
// as their failure kinds: a post the blog no longer has is gone.
TEST_F(XmlRpcPublisherTest, EditAndDeleteFaultsReadAsTheirFailures) {
    PostByXmlRpc(app.Context(), Args("Cat"));
    // The edit is given an empty category, and the check for "3" below shows that it leaves the
    // category from publishing in place.
    EditByXmlRpc(app.Context(), Args(""), "1", true);
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_EQ(blog.Posts()[0].description, "a<br>b");
    EXPECT_TRUE(blog.Posts()[0].published);
    EXPECT_EQ(blog.Posts()[0].categoryId, "3");

    // Rows with an empty fault rely on the blog's own checks: post "9" does not exist, and "wrong"
    // is not the password. The last two rows set a fault for a post that does exist, which has to
    // read as Refused and not as ArticleGone.
    struct Case {
        const char* name;
        const char* action;  // "edit" or "delete"
        const char* postId;
        const char* password;
        const char* fault;  // faultFor the method, "" for none
        Failure failure;
        const char* text;
    } cases[] = {
        {"edit of an unknown post", "edit", "9", "s3cret", "", Failure::ArticleGone, "Invalid post ID."},
        {"delete of an unknown post", "delete", "9", "s3cret", "", Failure::ArticleGone, "Sorry, no such post."},
        {"edit, wrong login", "edit", "1", "wrong", "", Failure::WrongLogin, "Incorrect username or password."},
        {"delete, wrong login", "delete", "1", "wrong", "", Failure::WrongLogin, "Incorrect username or password."},
        {"edit refused", "edit", "1", "s3cret", "Sorry, the post could not be updated.", Failure::Refused,
         "could not be updated"},
        {"delete refused", "delete", "1", "s3cret", "Sorry, the post could not be deleted.", Failure::Refused,
         "could not be deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool edit = std::string(c.action) == "edit";
        // Without this the fault from "edit refused" would still be set in the row after it.
        blog.faultFor.clear();
        if (*c.fault) blog.faultFor[edit ? "metaWeblog.editPost" : "blogger.deletePost"] = c.fault;
        auto args = Args("");
        args.password = c.password;
        try {
            if (edit) {
                EditByXmlRpc(app.Context(), args, c.postId, true);
            } else {
                DeleteByXmlRpc(app.Context(), args, c.postId);
            }
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            EXPECT_EQ(e.failure(), c.failure) << e.what();
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.text));
        }
    }
    // None of the failed rows may have changed the post: the count is still the 1 from the edit
    // before the table, and it is not in the trash.
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_FALSE(blog.Posts()[0].trashed);

    // WordPress trashes a post, deletes one from the trash for good, and then knows it no more.
    blog.faultFor.clear();
    DeleteByXmlRpc(app.Context(), Args(""), "1");
    EXPECT_TRUE(blog.Posts()[0].trashed);
    blog.EmptyTrash();
    // With the post gone for good, both actions have to end as ArticleGone, although the ID "1"
    // was valid a moment ago.
    for (const bool edit : {true, false}) {
        try {
            if (edit) {
                EditByXmlRpc(app.Context(), Args(""), "1", true);
            } else {
                DeleteByXmlRpc(app.Context(), Args(""), "1");
            }
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            EXPECT_EQ(e.failure(), Failure::ArticleGone) << e.what();
        }
    }
}

}  // namespace
}  // namespace velkarin
