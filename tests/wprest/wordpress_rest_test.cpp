// The parts of the WordPress REST publisher that need no blog: the two root forms and the
// messages for WordPress's error answers; and how it reads what a broken or hostile server
// answers a create, against a stand-in. The publisher itself is tested against the real
// WordPress (tests/peers).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_wordpress_rest.h"
#include "platform/error.h"
#include "support/test_support.h"
#include "wprest/media_upload.h"
#include "wprest/wordpress_rest.h"
#include "wprest/wordpress_rest_edit.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

}  // namespace
}  // namespace velkarin
