// The parts of the WordPress REST publisher that need no blog: the two root forms and the
// messages for WordPress's error answers; against a stand-in, what the blog receives for each kind
// of post and how the publisher reads what a broken or hostile server answers. The publisher is
// also tested against the real WordPress (tests/peers).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_wordpress_rest.h"
#include "platform/error.h"
#include "support/test_support.h"
#include "wprest/media_upload.h"
#include "wprest/wordpress_rest.h"
#include "wprest/wordpress_rest_edit.h"

namespace velkarin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// 2099-12-31 20:30:00 UTC, which is 2100-01-01 05:30 in Tokyo: a time sent in the machine's zone
// is off by the hours and the day.
constexpr std::int64_t kScheduledAt = 4102432200;

TEST(RestRootTest, RoutesGoAfterThePathRootAndInsideRestRoute) {
    struct Case {
        std::string address, route, query, url;
    } cases[] = {
        {"http://h/wp-json/", "wp/v2/posts", "", "http://h/wp-json/wp/v2/posts"},
        {"http://h/blog/wp-json", "wp/v2/categories", "search=a&page=2",
         "http://h/blog/wp-json/wp/v2/categories?search=a&page=2"},
        {"http://h/wp-json/wp/v2/posts", "wp/v2/posts", "", "http://h/wp-json/wp/v2/posts"},
        {"http://h/index.php?rest_route=/", "wp/v2/posts", "", "http://h/index.php?rest_route=/wp/v2/posts"},
        {"http://h/?rest_route=/", "wp/v2/categories", "search=a", "http://h/?rest_route=/wp/v2/categories&search=a"},
        {"http://h:8080/index.php?rest_route=", "wp/v2/posts", "", "http://h:8080/index.php?rest_route=/wp/v2/posts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RestUrl(FindRestRoot(c.address), c.route, c.query), c.url);
    }
    EXPECT_THROW(FindRestRoot("http://h/xmlrpc.php"), VelkarinError);
}

TEST(RestErrorTest, WordPressErrorsReadAsTheCommonSentenceThenTheRestApisAdvice) {
    const std::string notRoot = "this is not a REST root — check the address";
    struct Case {
        long status;
        std::string answer;
        Failure failure;
        std::string expected;
    } cases[] = {
        {404, R"({"code":"rest_no_route","message":"No route was found","data":{"status":404}})",
         Failure::NotAnEndpoint, notRoot},
        {200, "<!DOCTYPE html><html><body>blog</body></html>", Failure::NotAnEndpoint, notRoot},
        {404, "Not Found", Failure::NotAnEndpoint, notRoot},
        {401, R"({"code":"incorrect_password","message":"The provided password is an invalid application password."})",
         Failure::WrongLogin, "ユーザー名とアプリケーションパスワードを確かめてください。"},
        {401, R"({"code":"rest_cannot_create","message":"Sorry, you are not allowed to create posts as this user."})",
         Failure::WrongLogin, "アプリケーションパスワードは HTTPS のアドレスでのみ使えます"},
        {501, R"({"code":"application_passwords_disabled","message":"Application passwords are not available."})",
         Failure::WrongLogin, "このブログではアプリケーションパスワードが使えません"},
        {403,
         R"({"code":"rest_cannot_publish","message":"Sorry, you are not allowed to publish posts in this post type."})",
         Failure::NotAllowed, "権限がありません"},
        {500, R"({"code":"db_insert_error","message":"Could not insert post into the database."})",
         Failure::ServerError, "HTTP 500 「Could not insert post into the database.」（db_insert_error）"},
        {400, R"({"code":"rest_invalid_param","message":"Invalid parameter(s): status"})", Failure::Refused,
         "「Invalid parameter(s): status」（rest_invalid_param）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const VelkarinError e = RestError(c.status, c.answer, "blog.example", "記事の作成", "publish");
        const std::string m = e.what();
        EXPECT_EQ(e.failure(), c.failure);
        EXPECT_EQ(e.step(), "publish");
        EXPECT_EQ(m.rfind(FailureSentence(c.failure, "blog.example"), 0), 0u) << m;
        EXPECT_THAT(m, HasSubstr("（記事の作成、HTTP " + std::to_string(c.status)));
        EXPECT_THAT(m, HasSubstr(c.expected));
    }
}

TEST(RestCreateTest, AnAnswerThatIsNotThePostsJsonNeverSaysNothingWasCreated) {
    using Answer = test::FakeWordPressRest::Answer;
    const std::string post = R"({"id":77,"status":"publish","link":"http://blog.example/?p=77"})";
    struct Case {
        const char* name;
        Answer answer;
        const char* result;  // "77": published with that ID; "unknown"; else part of the error
    } cases[] = {
        {"PHP notice before the JSON",
         {201, "<br />\n<b>Notice</b>:  Undefined index: x in <b>/var/www/f.php</b> on line <b>3</b><br />\n" + post},
         "77"},
        {"PHP warning quoting braces, and a notice after",
         {201, "Warning: {oops} in f.php\n" + post + "\nNotice: x"},
         "77"},
        {"empty body", {201, ""}, "unknown"},
        {"HTML page", {201, "<!DOCTYPE html><html><body>ok</body></html>"}, "unknown"},
        {"ID as text", {201, R"({"id":"77","status":"publish"})"}, "unknown"},
        {"200 with nothing", {200, "{}"}, "unknown"},
        {"body cut after the status line", {201, post, 10}, "unknown"},
        {"body larger than the cap", {201, post + std::string(4096, ' ')}, "unknown"},
        {"no answer before the timeout", {201, post, -1, 2500}, "unknown"},
        {"a server error to the create", {500, R"({"code":"db_insert_error","message":"x"})"}, "unknown"},
        {"an error stays an error", {403, R"({"code":"rest_cannot_publish","message":"no"})"}, "権限がありません"},
        {"an error page stays one", {404, "<html>Not Found</html>"}, "this is not a REST root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempAppFolder app;
        app.settings.http.max_response_bytes = 2048;
        app.settings.http.timeout_s = 1;
        test::FakeWordPressRest blog("alice", "app pass");
        blog.AddCategory(5, "日記");
        blog.createAnswer = [&](long) { return c.answer; };
        const PublisherArgs args{"alice", "app pass", "B", blog.Root(), "日記", "題", "本文"};
        auto ctx = app.Context();
        const std::string expected = c.result;
        if (expected == "77") {
            const Published p = PostByWordPressRest(ctx, args);
            EXPECT_EQ(p.postId, "77");
            EXPECT_EQ(p.address, "http://blog.example/?p=77");
        } else if (expected == "unknown") {
            try {
                PostByWordPressRest(ctx, args);
                ADD_FAILURE() << "no error";
            } catch (const OutcomeUnknown& e) {
                EXPECT_THAT(e.what(), HasSubstr("記事はおそらく作成されています"));
                EXPECT_THAT(e.what(), HasSubstr("確かめてください"));
                EXPECT_THAT(e.what(), Not(HasSubstr("REST root")));
            }
        } else {
            try {
                PostByWordPressRest(ctx, args);
                ADD_FAILURE() << "no error";
            } catch (const OutcomeUnknown& e) {
                ADD_FAILURE() << e.what();
            } catch (const VelkarinError& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.result));
            }
        }
        EXPECT_EQ(blog.Created().size(), 1u);
    }
}

// The update, the trash and the media upload: an answer that is not what was asked for says what
// it is instead, and never that the address is no REST root.
TEST(RestEditTest, AnAnswerThatIsNotTheEditedPostOrAMediaItemSaysSo) {
    using Answer = test::FakeWordPressRest::Answer;
    const std::string hugeNesting(2 * 1024 * 1024, '[');
    struct Case {
        const char* name;
        const char* action;  // "update", "delete", "media"
        Answer answer;       // status 0: the stand-in's own answer
        const char* result;  // "ok", or part of the error
    } cases[] = {
        {"update", "update", {0, ""}, "ok"},
        {"update answered with nothing", "update", {200, "{}"}, "応答が空か、記事の JSON ではありません"},
        {"update answered with another post",
         "update",
         {200, R"({"id":6,"status":"publish"})"},
         "応答は別の記事（ID 6）のものです"},
        {"update answered with an HTML page", "update", {200, "<html>ok</html>"}, "記事の JSON ではありません"},
        {"trash", "delete", {0, ""}, "ok"},
        {"trash answered with nothing", "delete", {200, "{}"}, "応答が空か、記事の JSON ではありません"},
        {"trash not taken", "delete", {200, R"({"id":5,"status":"publish"})"}, "記事はゴミ箱に移っていません"},
        {"blog without trash",
         "delete",
         {501,
          R"({"code":"rest_trash_not_supported","message":"The post does not support trashing.","data":{"status":501}})"},
         "ゴミ箱を使わない設定のため、記事をゴミ箱に移せません"},
        {"upload", "media", {0, ""}, "ok"},
        {"upload answered with nesting past the guard",
         "media",
         {201, hugeNesting},
         "その応答はメディア項目ではありません"},
        {"upload answered with an HTML page",
         "media",
         {201, "<html>ok</html>"},
         "その応答はメディア項目ではありません"},
        {"upload answered without the address", "media", {201, R"({"id":9})"}, "そのアドレスを返しませんでした"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempAppFolder app;
        app.settings.http.max_response_bytes = 4 * 1024 * 1024;
        test::FakeWordPressRest blog("alice", "app pass");
        blog.AddPost(5, "題");
        if (c.answer.status != 0) {
            blog.editAnswer = [&](const std::string&, long) { return c.answer; };
            blog.mediaAnswer = [&] { return c.answer; };
        }
        const PublisherArgs args{"alice", "app pass", "B", blog.Root(), "", "題", "本文"};
        auto ctx = app.Context();
        const std::string action = c.action;
        auto run = [&] {
            if (action == "update") {
                const Published p = UpdateByWordPressRest(ctx, args, "5");
                EXPECT_EQ(p.postId, "5");
                EXPECT_EQ(p.address, blog.Base() + "/?p=5");
            } else if (action == "delete") {
                DeleteByWordPressRest(ctx, args, "5");
            } else {
                EXPECT_EQ(UploadPictureByWordPressRest(ctx, args, {"p.png", "image/png", "png"}),
                          blog.Base() + "/wp-content/uploads/p.png");
            }
        };
        if (std::string(c.result) == "ok") {
            EXPECT_NO_THROW(run());
            if (action == "media") {
                // What the media library got: the name, the type and every byte.
                const auto uploads = blog.Uploads();
                ASSERT_EQ(uploads.size(), 1u);
                EXPECT_EQ(uploads[0].fileName, "p.png");
                EXPECT_EQ(uploads[0].type, "image/png");
                EXPECT_EQ(uploads[0].bytes, 3u);
            }
            continue;
        }
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.result));
            EXPECT_THAT(e.what(), Not(HasSubstr("REST root")));
            EXPECT_NE(e.failure(), Failure::ServerError) << e.what();
            EXPECT_EQ(e.step(), action);
        }
    }
}

// The request a post makes, as the blog received it: the status of its kind, the exact UTC time of
// a scheduled one (in a process whose zone is Tokyo's, so a local time sent as UTC would show), the
// category's ID and the body.
TEST(RestPublishTest, TheBlogGetsTheStatusTimeCategoryAndBodyOfEachKindOfPost) {
    test::ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        PostMode mode;
        const char* askedStatus;
        const char* dateGmt;  // "" for none sent
        const char* status;   // what the blog made of it
    } cases[] = {
        {PostMode::Publish, "publish", "", "publish"},
        {PostMode::Draft, "draft", "", "draft"},
        {PostMode::Scheduled, "future", "2099-12-31T20:30:00", "future"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.askedStatus);
        test::TempAppFolder app;
        test::FakeWordPressRest blog("alice", "app pass");
        blog.AddCategory(3, "旅行");
        blog.AddCategory(7, "日記");
        PublisherArgs args{"alice", "app pass", "B", blog.Root(), "日記", "春の & 題", "一行目<br>\"二行目\""};
        args.mode = c.mode;
        args.publishAt = c.mode == PostMode::Scheduled ? kScheduledAt : 0;
        auto ctx = app.Context();
        const Published p = PostByWordPressRest(ctx, args);

        const auto posts = blog.Posts();
        ASSERT_EQ(posts.size(), 1u);
        const auto& got = posts[0];
        EXPECT_EQ(got.askedStatus, c.askedStatus);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.dateGmt, c.dateGmt);
        EXPECT_EQ(got.date, "");  // the blog's own zone is never guessed
        EXPECT_THAT(got.categories, ElementsAre(7));
        EXPECT_EQ(got.title, "春の & 題");
        EXPECT_EQ(got.content, "一行目<br>\"二行目\"");
        EXPECT_EQ(p.postId, "101");
        EXPECT_EQ(p.address, blog.Base() + "/?p=101");
        EXPECT_FALSE(p.publishedAtOnce);
    }
}

// The stand-in refuses what WordPress refuses and drops the category IDs WordPress drops, so a
// publisher that sent a wrong category, status or date would fail these tests instead of passing.
TEST(RestPublishTest, TheStandInRefusesWhatWordPressRefuses) {
    test::FakeWordPressRest blog("alice", "app pass");
    blog.AddCategory(7, "日記");
    httplib::Client client(blog.Base());
    const httplib::Headers auth = {{"Authorization", "Basic YWxpY2U6YXBwIHBhc3M="}};  // alice:app pass
    struct Case {
        const char* request;
        const char* param;  // the parameter refused; "" when the post is taken
        const char* status;
    } cases[] = {
        {R"({"title":"t","status":"publish","categories":[7]})", "", "publish"},
        {R"({"title":"t","status":"publish","categories":[8]})", "", "publish"},  // made, without the category
        {R"({"title":"t","status":"published","categories":[7]})", "status", ""},
        {R"({"title":"t","status":"future","date_gmt":"2100/01/01 05:30","categories":[7]})", "date_gmt", ""},
        {R"({"title":"t","status":"future","date_gmt":"2100-01-01T05:30:00","categories":[7]})", "", "future"},
        {R"({"title":"t","status":"future","date_gmt":"2000-01-01T05:30:00","categories":[7]})", "", "publish"},
        {R"({"title":"t","categories":[7]})", "", "draft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        auto res = client.Post("/wp-json/wp/v2/posts", auth, c.request, "application/json");
        ASSERT_TRUE(res);
        const auto answer = nlohmann::json::parse(res->body);
        if (*c.param) {
            EXPECT_EQ(res->status, 400);
            EXPECT_EQ(answer["code"], "rest_invalid_param");
            EXPECT_EQ(answer["message"], std::string("Invalid parameter(s): ") + c.param);
            EXPECT_EQ(answer["data"]["status"], 400);
            EXPECT_TRUE(answer["data"]["params"].contains(c.param));
        } else {
            EXPECT_EQ(res->status, 201);
            EXPECT_EQ(answer["status"], c.status);
        }
    }
    const auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 5u);  // the refused ones are not kept
    EXPECT_THAT(posts[0].categories, ElementsAre(7));
    EXPECT_TRUE(posts[1].categories.empty());  // an ID the blog has no category for is dropped
}

// A blog that creates the post but keeps it back (a review plugin, a role that may not publish):
// the publisher says so, with the post's ID, and never reports it published.
TEST(RestPublishTest, APostTheBlogKeptBackIsAnErrorCarryingThePost) {
    for (const char* kept : {"pending", "draft", "private"}) {
        SCOPED_TRACE(kept);
        test::TempAppFolder app;
        test::FakeWordPressRest blog("alice", "app pass");
        blog.AddCategory(7, "日記");
        blog.keepAs = kept;
        auto ctx = app.Context();
        try {
            PostByWordPressRest(ctx, PublisherArgs{"alice", "app pass", "B", blog.Root(), "日記", "題", "本文"});
            ADD_FAILURE() << "reported as published";
        } catch (const CreatedUnpublished& e) {
            EXPECT_THAT(e.what(), HasSubstr("公開されていません（状態: " + std::string(kept) + "）"));
            EXPECT_THAT(e.what(), HasSubstr("ID 101"));
            EXPECT_EQ(e.made().postId, "101");
            EXPECT_EQ(e.made().address, blog.Base() + "/?p=101");
        }
        EXPECT_EQ(blog.Posts().at(0).askedStatus, "publish");
    }
}

// A post the blog no longer has (deleted for good, never there, already in the trash) is gone for
// the update and the trash alike.
TEST(RestEditTest, APostTheBlogNoLongerHasIsGone) {
    struct Case {
        const char* name;
        const char* action;
        const char* id;
        const char* code;
    } cases[] = {
        {"update of an unknown post", "update", "6", "rest_post_invalid_id"},
        {"trash of an unknown post", "delete", "6", "rest_post_invalid_id"},
        {"trash of a post in the trash", "delete", "5", "rest_already_trashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempAppFolder app;
        test::FakeWordPressRest blog("alice", "app pass");
        blog.AddPost(5, "題");
        const PublisherArgs args{"alice", "app pass", "B", blog.Root(), "", "題", "本文"};
        auto ctx = app.Context();
        DeleteByWordPressRest(ctx, args, "5");
        try {
            if (std::string(c.action) == "update") {
                UpdateByWordPressRest(ctx, args, c.id);
            } else {
                DeleteByWordPressRest(ctx, args, c.id);
            }
            ADD_FAILURE() << "no error";
        } catch (const VelkarinError& e) {
            EXPECT_EQ(e.failure(), Failure::ArticleGone) << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.code));
        }
    }
}

}  // namespace
}  // namespace velkarin
