// The time of a scheduled post: read in the machine's zone or with an offset, refused when past or
// not a time, the refusal quoting what was given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/error.h"
#include "platform/time_text.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;

// The machine's zone for one test, put back afterwards.
class PostTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (tz) zone_ = tz;
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", zone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string zone_;
};

// 2026-12-01T00:00:00Z: every time below lies after it.
constexpr std::int64_t kNow = 1796083200;

TEST_F(PostTimeTest, ReadsLocalTimesAndTimesWithAnOffset) {
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"2026-12-24 07:00", "2026-12-23T22:00:00Z"},  // Tokyo, nine hours ahead of UTC
        {"2026-12-24T07:00", "2026-12-23T22:00:00Z"},       {"2026-12-24 07:00:30", "2026-12-23T22:00:30Z"},
        {"2026-12-24T07:00+09:00", "2026-12-23T22:00:00Z"}, {"2026-12-24T07:00:00Z", "2026-12-24T07:00:00Z"},
        {"2026-12-24T07:00-0530", "2026-12-24T12:30:00Z"},  {"2028-02-29 12:00", "2028-02-29T03:00:00Z"},  // a leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UtcText(ParsePostTime(c.text, kNow), "%Y-%m-%dT%H:%M:%SZ"), c.utc);
    }
}

TEST_F(PostTimeTest, RefusesWhatIsNoTimeWhatIsPastAndWhatIsTooSoonQuotingIt) {
    for (const char* text : {"", "明日", "2026-12-24", "2026-12-24 7:00", "2026/12/24 07:00", "2026-13-01 07:00",
                             "2026-02-29 07:00", "2026-12-24 24:00", "2026-12-24 07:60", "2026-12-24T07:00+9",
                             "2026-12-24T07:00 JST", "2026-12-24T07:00+24:00"}) {
        SCOPED_TRACE(text);
        try {
            ParsePostTime(text, kNow);
            ADD_FAILURE() << "accepted";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("「") + text + "」を読めません"));
        }
    }
    for (const char* text : {"2026-11-30 23:59", "2026-12-01T09:00+09:00", "2020-01-01 10:00"}) {
        SCOPED_TRACE(text);
        try {
            ParsePostTime(text, kNow);
            ADD_FAILURE() << "accepted";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("「") + text + "」は過去の時刻です"));
        }
    }
    // A blog publishes at once what is due within minutes: five minutes ahead is the first time taken.
    for (const char* text : {"2026-12-01T00:00:01Z", "2026-12-01T00:04:59Z", "2026-12-01T09:04+09:00"}) {
        SCOPED_TRACE(text);
        try {
            ParsePostTime(text, kNow);
            ADD_FAILURE() << "accepted";
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("「") + text + "」は今から 5 分以内です"));
        }
    }
    EXPECT_EQ(ParsePostTime("2026-12-01T00:05:00Z", kNow), kNow + kMinScheduleLeadSeconds);
}

}  // namespace
}  // namespace velkarin
