// How often velkarin-cli asks a blog for its categories: once per blog in a loop run, and for a
// WordPress REST blog not at all once an earlier run learned the ID, with an ID the blog no longer
// has put right on the post already made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class CategoryLookupTest : public ::testing::Test {
protected:
    test::TempAppFolder app;
    test::FakeXmlRpcBlog xmlrpc{"admin", "pw"};
    test::FakeWordPressRest rest{"admin", "app-pw"};

    void SetUp() override {
        xmlrpc.AddCategory("1", "日記");
        xmlrpc.AddCategory("2", "旅");
        rest.AddCategory(5, "日記");
        test::SendServicesNowhere(app.settings);
        test::WriteSettingsFile(app, app.settings);
    }

    test::CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {VELKARIN_CLI, "--app-dir", app.Path().string()});
        return test::RunCommand(args, env);
    }

    test::CommandResult PostToRest(const std::string& title) {
        return Cli({"post", "--url", rest.Root(), "--login", "admin", "--blog-title", "B", "--title", title,
                    "--category", "日記", "--body", "本文"},
                   {"VELKARIN_PASSWORD=app-pw"});
    }

    int XmlRpcListings() const {
        int n = 0;
        for (const auto& r : xmlrpc.Requests()) n += r.body.find("mt.getCategoryList") != std::string::npos;
        return n;
    }
    int RestSearches() const {
        int n = 0;
        for (const auto& r : rest.Requests()) n += r.target.find("/wp/v2/categories") != std::string::npos;
        return n;
    }
};

TEST_F(CategoryLookupTest, ALoopAsksEachBlogOnceAndALaterRestPostNotAtAll) {
    app.WriteBytes("wploop.csv", "");
    const struct {
        std::string url, password, title, category;
    } records[] = {{xmlrpc.Endpoint(), "pw", "X1", "日記"}, {rest.Root(), "app-pw", "R1", "日記"},
                   {xmlrpc.Endpoint(), "pw", "X2", "旅"},   {rest.Root(), "app-pw", "R2", "日記"},
                   {xmlrpc.Endpoint(), "pw", "X3", "日記"}, {rest.Root(), "app-pw", "R3", "日記"}};
    for (const auto& r : records) {
        AppendSettingsRecord(app.Path() / "wploop.csv",
                             {"admin", r.password, r.url, "B", r.title, r.category, "本文", "", ""});
    }
    auto run = Cli({"post", "--loop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(XmlRpcListings(), 1);
    EXPECT_EQ(RestSearches(), 1);
    ASSERT_EQ(xmlrpc.Posts().size(), 3u);
    EXPECT_EQ(xmlrpc.Posts()[0].categoryId, "1");
    EXPECT_EQ(xmlrpc.Posts()[1].categoryId, "2");
    ASSERT_EQ(rest.Posts().size(), 3u);
    for (const auto& post : rest.Posts()) EXPECT_THAT(post.categories, ElementsAre(5));

    // A later run: the REST post is the create alone; XML-RPC asks for its list again.
    rest.ClearRequests();
    xmlrpc.ClearRequests();
    run = PostToRest("R4");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(rest.Requests().size(), 1u);
    EXPECT_EQ(rest.Requests()[0].target, "/wp-json/wp/v2/posts");
    EXPECT_THAT(rest.Posts().back().categories, ElementsAre(5));
    run = Cli({"post", "--url", xmlrpc.Endpoint(), "--login", "admin", "--blog-title", "B", "--title", "X4",
               "--category", "日記", "--body", "本文"},
              {"VELKARIN_PASSWORD=pw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(XmlRpcListings(), 1);
}

TEST_F(CategoryLookupTest, ARememberedRestIdTheBlogNoLongerHasIsPutRightOnThePostAlreadyMade) {
    ASSERT_EQ(PostToRest("一つ目").exitCode, 0);

    // The category deleted and made again: WordPress gives it a new ID and drops the old one silently.
    rest.RemoveCategory(5);
    rest.AddCategory(9, "日記");
    rest.ClearRequests();
    auto run = PostToRest("二つ目");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(rest.Posts().size(), 2u);
    EXPECT_EQ(rest.Posts()[1].title, "二つ目");
    EXPECT_THAT(rest.Posts()[1].categories, ElementsAre(9));
    EXPECT_EQ(RestSearches(), 1);

    // The new ID is what the next run uses, without a search.
    rest.ClearRequests();
    ASSERT_EQ(PostToRest("三つ目").exitCode, 0);
    EXPECT_EQ(RestSearches(), 0);
    ASSERT_EQ(rest.Posts().size(), 3u);
    EXPECT_THAT(rest.Posts()[2].categories, ElementsAre(9));
}

TEST_F(CategoryLookupTest, ARememberedRestCategoryDeletedSinceFailsNamingThePostLeftWithoutIt) {
    ASSERT_EQ(PostToRest("一つ目").exitCode, 0);
    rest.RemoveCategory(5);
    auto run = PostToRest("二つ目");
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(rest.Posts().size(), 2u);
    EXPECT_THAT(rest.Posts()[1].categories, IsEmpty());
    EXPECT_THAT(run.err, HasSubstr("カテゴリー「日記」がブログ"));
    EXPECT_THAT(run.err, HasSubstr("記事（ID " + std::to_string(rest.Posts()[1].id) + "）"));

    // Forgotten: the next run searches, finds nothing and makes no post.
    rest.ClearRequests();
    run = PostToRest("三つ目");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(RestSearches(), 1);
    EXPECT_EQ(rest.Posts().size(), 2u);
    EXPECT_THAT(run.err, HasSubstr("記事は作成していません"));
}

}  // namespace
}  // namespace velkarin
