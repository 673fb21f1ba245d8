// Scheduled posts: a time too soon is refused before anything is gathered and again just before the
// blog is asked, and a post the blog published at once is recorded and told as published.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/time_text.h"
#include "platform/work_files.h"
#include "support/test_support.h"
#include "wordpress_pair_fixture.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A clock each reading of which is two minutes after the last: a run whose every step takes long.
class SlowRunClock : public Clock {
public:
    explicit SlowRunClock(std::int64_t start) : next_(start) {}
    std::int64_t Now() const override {
        const std::int64_t now = next_;
        next_ += 2 * 60;
        return now;
    }

private:
    mutable std::int64_t next_;
};

class ScheduleTest : public test::WordPressPairTest {
protected:
    ScheduleTest() : WordPressPairTest("予約の記事") {
        input.mode = PostMode::Scheduled;
        input.article.blogUrl = xmlrpc.Endpoint();
    }
};

TEST_F(ScheduleTest, ATimeLessThanFiveMinutesAheadIsRefusedBeforeAnythingIsGathered) {
    // A day ahead of the machine's clock, by which the stand-in blog decides what is due.
    const std::int64_t kNow = NowSeconds() + 24 * 60 * 60;
    test::FixedClock clock(kNow);
    app.clock = &clock;
    for (const std::int64_t ahead :
         {std::int64_t{-60}, std::int64_t{0}, std::int64_t{60}, kMinScheduleLeadSeconds - 1}) {
        SCOPED_TRACE(ahead);
        app.reporter.steps.clear();
        input.publishAt = kNow + ahead;
        PostResult result;
        const std::string refusal = Refusal(result);
        EXPECT_THAT(refusal, HasSubstr("予約投稿の日時「" + LocalTimeText(kNow + ahead).substr(0, 16) + "」"));
        EXPECT_THAT(refusal, HasSubstr(ahead <= 0 ? "過去の時刻" : "5 分以上先の日時を指定してください"));
        EXPECT_THAT(refusal, HasSubstr("何も投稿していません"));
        EXPECT_FALSE(result.material.has_value());
        EXPECT_TRUE(app.reporter.steps.empty());
    }
    EXPECT_TRUE(xmlrpc.Requests().empty());
    EXPECT_TRUE(History().empty());

    // Five minutes ahead is soon enough for the blog to keep the post back.
    input.publishAt = kNow + kMinScheduleLeadSeconds;
    PostResult result;
    EXPECT_EQ(Refusal(result), "");
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].outcome, kOutcomeScheduled);
}

TEST_F(ScheduleTest, ATimeOvertakenWhileGatheringIsRefusedBeforeTheBlogIsAsked) {
    const std::int64_t kNow = NowSeconds() + 24 * 60 * 60;
    SlowRunClock clock(kNow);
    app.clock = &clock;
    // Six minutes ahead when the run starts; less than five by the time the article is ready.
    input.publishAt = kNow + 6 * 60;
    PostResult result;
    const std::string refusal = Refusal(result);
    EXPECT_THAT(refusal, HasSubstr("5 分以上先の日時を指定してください"));
    EXPECT_THAT(refusal, HasSubstr("この記事は投稿していません"));
    EXPECT_TRUE(result.material.has_value());  // it was gathered, and a retry can take it
    EXPECT_TRUE(xmlrpc.Requests().empty());
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].outcome, kOutcomeFailed);

    // A time well ahead survives a slow run.
    input.publishAt = kNow + 60 * 60;
    EXPECT_EQ(Refusal(result), "");
    EXPECT_EQ(History()[0].outcome, kOutcomeScheduled);
}

// The blog publishes at once a post whose time has nearly come by its own clock: the article is
// public, has its ID and address, and counts as posted.
TEST_F(ScheduleTest, APostTheBlogPublishedAtOnceIsRecordedAsPostedWithItsIdAndSaidSo) {
    // The run's clock ten minutes behind the blog's: the run sees its time well ahead, the blog sees
    // it passed.
    test::FixedClock clock(NowSeconds() - 10 * 60);
    app.clock = &clock;
    for (const std::string& url : {xmlrpc.Endpoint(), rest.Root()}) {
        SCOPED_TRACE(url);
        input.article.blogUrl = url;
        input.publishAt = NowSeconds() - 30;
        PostResult result;
        ASSERT_EQ(Refusal(result), "");
        ASSERT_EQ(result.published.size(), 1u);
        const Published& p = result.published[0];
        EXPECT_TRUE(p.publishedAtOnce);
        EXPECT_FALSE(p.postId.empty());
        EXPECT_THAT(p.address, HasSubstr("/?p=" + p.postId));
        const HistoryEntry row = History()[0];
        EXPECT_EQ(row.outcome, kOutcomePosted);
        EXPECT_EQ(row.postId, p.postId);
        EXPECT_EQ(row.address, p.address);
        EXPECT_EQ(row.scheduledTime, 0);
        const std::string message = CompletionMessage(input.mode, input.publishAt, result.published);
        EXPECT_EQ(message, std::string(kCompletionMessage) + kPublishedAtOnceNote);
        EXPECT_THAT(message, Not(HasSubstr(kScheduledMessage)));
    }
    // Both blogs were asked for a post kept back until its time, and chose to publish it.
    ASSERT_EQ(rest.Posts().size(), 1u);
    EXPECT_EQ(rest.Posts()[0].askedStatus, "future");
    EXPECT_EQ(rest.Posts()[0].status, "publish");
    EXPECT_THAT(rest.Posts()[0].categories, ::testing::ElementsAre(7));
    ASSERT_EQ(xmlrpc.Posts().size(), 1u);
    // Dated in the blog's past: the time asked, half a minute before the run.
    EXPECT_GT(xmlrpc.Posts()[0].date, NowSeconds() - 10 * 60);
    EXPECT_LT(xmlrpc.Posts()[0].date, NowSeconds());
    EXPECT_FALSE(xmlrpc.Posts()[0].future);
    // A post the blog kept back is said to be scheduled.
    input.article.blogUrl = xmlrpc.Endpoint();
    input.publishAt = NowSeconds() + 24 * 60 * 60;
    PostResult kept;
    ASSERT_EQ(Refusal(kept), "");
    ASSERT_EQ(kept.published.size(), 1u);
    EXPECT_FALSE(kept.published[0].publishedAtOnce);
    EXPECT_EQ(History()[0].outcome, kOutcomeScheduled);
    EXPECT_THAT(CompletionMessage(input.mode, input.publishAt, kept.published), HasSubstr(kScheduledMessage));
}

}  // namespace
}  // namespace velkarin
