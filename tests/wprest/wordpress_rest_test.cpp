// The parts of the WordPress REST publisher that need no blog: the two root forms and the
// messages for WordPress's error answers. The publisher itself is tested against the real
// WordPress (tests/peers).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "wprest/wordpress_rest.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;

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

TEST(RestErrorMessageTest, WordPressErrorsBecomeClearMessages) {
    struct Case {
        long status;
        std::string answer, expected;
    } cases[] = {
        {404, R"({"code":"rest_no_route","message":"No route was found","data":{"status":404}})",
         "this is not a REST root — check the address"},
        {200, "<!DOCTYPE html><html><body>blog</body></html>", "this is not a REST root — check the address"},
        {404, "Not Found", "this is not a REST root — check the address"},
        {401, R"({"code":"incorrect_password","message":"The provided password is an invalid application password."})",
         "ユーザー名かアプリケーションパスワードが違います"},
        {401, R"({"code":"rest_cannot_create","message":"Sorry, you are not allowed to create posts as this user."})",
         "ログインできませんでした"},
        {403,
         R"({"code":"rest_cannot_publish","message":"Sorry, you are not allowed to publish posts in this post type."})",
         "このユーザーにはその操作が許されていません"},
        {500, R"({"code":"db_insert_error","message":"Could not insert post into the database."})",
         "HTTP 500 「Could not insert post into the database.」（db_insert_error）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string m = RestErrorMessage(c.status, c.answer, "blog.example", "記事の作成");
        EXPECT_THAT(m, HasSubstr("blog.example の記事の作成に失敗しました: "));
        EXPECT_THAT(m, HasSubstr(c.expected));
    }
}

}  // namespace
}  // namespace velkarin
