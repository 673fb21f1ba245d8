// What a run does with a blog's answers that are not plain success: an article the blog made but
// kept back from the public, and pictures the blog's media library refused. Neither is told as a
// post that went out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/article_life.h"
#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/work_files.h"
#include "support/test_support.h"
#include "wordpress_pair_fixture.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class BlogAnswersTest : public test::WordPressPairTest {
protected:
    BlogAnswersTest() : WordPressPairTest("写真の記事") {}
};

// Asked to publish, the blog made the article and kept it back: the run fails saying so, and the
// history keeps the article by its ID, unpublished, so that a correction or a delete finds it.
TEST_F(BlogAnswersTest, AnArticleTheBlogKeptBackFailsTheRunAndIsKeptAsADraft) {
    rest.keepAs = "pending";
    xmlrpc.holdAs = "pending";
    for (const std::string& url : {rest.Root(), xmlrpc.Endpoint()}) {
        SCOPED_TRACE(url);
        input.article.blogUrl = url;
        PostResult result;
        const std::string refusal = Refusal(result);
        EXPECT_THAT(refusal, HasSubstr("pending"));
        EXPECT_THAT(refusal, HasSubstr("ブログに残っています"));
        EXPECT_TRUE(result.published.empty());
        const HistoryEntry row = History().at(0);
        EXPECT_EQ(row.outcome, kOutcomeDraft);
        EXPECT_EQ(row.postId, url == rest.Root() ? "101" : "1");
        EXPECT_THAT(row.address, HasSubstr("/?p=" + row.postId));
        EXPECT_THAT(row.error, HasSubstr("pending"));

        ArticleSelection selection;
        selection.title = input.article.title;
        selection.url = url;
        const auto targets = FindArticleTargets(app.Context(), selection);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].row.postId, row.postId);
        EXPECT_TRUE(targets[0].draft);
    }
    EXPECT_EQ(rest.Posts().at(0).askedStatus, "publish");
    EXPECT_TRUE(xmlrpc.Posts().at(0).published);
}

// A picture the blog's media library refuses stops the article before it is created: no post goes
// out pointing at a picture the blog does not have.
TEST_F(BlogAnswersTest, APictureTheBlogRefusesStopsTheArticleBeforeItIsCreated) {
    using Answer = test::FakeWordPressRest::Answer;
    const auto fixtures = std::filesystem::path(VELKARIN_SOURCE_DIR) / "tests/fixtures/pictures";
    std::filesystem::copy_file(fixtures / "small.png", app.Path() / "a.png");
    std::filesystem::copy_file(fixtures / "small.jpg", app.Path() / "b.jpg");
    input.article.body = "<img src=\"a.png\"><img src=\"b.jpg\">";
    struct Case {
        const char* name;
        bool rest;
        Answer refusal;  // REST: the media upload's answer
        int refuseFrom;  // the upload (1-based) from which the blog refuses
        const char* text;
    } cases[] = {
        {"REST, application password refused",
         true,
         {401,
          R"({"code":"rest_cannot_create","message":"Sorry, you are not allowed to upload media.","data":{"status":401}})"},
         1,
         "rest_cannot_create"},
        {"REST, file too large", true, {413, "<html><body>413 Request Entity Too Large</body></html>"}, 1, "HTTP 413"},
        {"REST, second picture fails on the server",
         true,
         {500, R"({"code":"rest_upload_unknown_error","message":"Could not write file.","data":{"status":500}})"},
         2,
         "Could not write file."},
        {"XML-RPC, newMediaObject fault", false, {}, 1, "Could not write file a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeWordPressRest restBlog{"hanako", "pw"};
        test::FakeXmlRpcBlog xmlrpcBlog{"hanako", "pw"};
        restBlog.AddCategory(7, "日記");
        xmlrpcBlog.AddCategory("7", "日記");
        int uploads = 0;
        restBlog.mediaAnswer = [&] {
            ++uploads;
            if (uploads >= c.refuseFrom) return c.refusal;
            return Answer{201, R"({"id":901,"source_url":")" + restBlog.Base() + R"(/wp-content/uploads/a.png"})"};
        };
        xmlrpcBlog.faultFor["metaWeblog.newMediaObject"] = "Could not write file a.png";
        input.article.blogUrl = c.rest ? restBlog.Root() : xmlrpcBlog.Endpoint();
        PostResult result;
        const std::string refusal = Refusal(result);
        EXPECT_THAT(refusal, HasSubstr(c.text));
        EXPECT_TRUE(result.published.empty());
        EXPECT_TRUE(restBlog.Posts().empty());
        EXPECT_TRUE(xmlrpcBlog.Posts().empty());
        for (const auto& r : (c.rest ? restBlog.Requests() : xmlrpcBlog.Requests())) {
            EXPECT_THAT(r.target, Not(HasSubstr("/wp/v2/posts")));
            EXPECT_THAT(r.body, Not(HasSubstr("metaWeblog.newPost")));
        }
        const HistoryEntry row = History().at(0);
        EXPECT_EQ(row.outcome, kOutcomeFailed);
        EXPECT_EQ(row.postId, "");
        EXPECT_EQ(uploads, c.rest ? c.refuseFrom : 0);
    }
}

}  // namespace
}  // namespace velkarin
