// A run that gathers nothing with the first-run settings says where to set today's services.
#include <gtest/gtest.h>

#include "driver/where_to_begin.h"

namespace velkarin::test {
namespace {

// The hint depends on two things together: the feed address is still the default one, and nothing
// gathered would reach the article. The table changes one of these at a time, then varies the
// services to see which names the hint carries.
TEST(WhereToBeginTest, OnlyARunThatGotNothingWithTheFirstRunFeedIsPointedAtTheSettings) {
    const Settings firstRun;
    Settings changedFeed;
    changedFeed.driver.feed_address = "https://myblog.example/feed";
    // The feed address stays at its default here, so the hint is still due and only the services
    // it names can change.
    Settings today;
    today.sources.rakuten_api = RakutenApi::OpenApi;
    today.sources.amazon_api = AmazonApi::Creators;
    today.sources.blog_search = BlogSearch::HatenaBookmark;

    // A source that was not asked and one that failed both count as having brought nothing.
    Gathered nothing;
    nothing.video = SourceOutcome::NotAsked("キーワードなし");
    nothing.digest = SourceOutcome::Failed("接続できません", false);
    nothing.rakuten = SourceOutcome::Failed("HTTP 503", false);
    nothing.amazon = SourceOutcome::Failed("HTTP 404", false);
    Gathered video = nothing;
    video.video = SourceOutcome::Written(1);
    Gathered shutGateProducts = nothing;  // products that never reach the article
    // The digest is still the failed one copied from above, so three products written do not stop
    // the hint.
    shutGateProducts.rakuten = SourceOutcome::Written(3);

    MaterialRequest ticked;
    ticked.amazon = ticked.rakuten = true;

    struct Case {
        const char* name;
        const Settings& settings;
        const Gathered& gathered;
        bool hint;
        // These names must appear in the hint, but others may too; a name's absence is checked
        // only after the loop.
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"first run, nothing", firstRun, nothing, true, {"feed_address", "Yahoo!", "楽天", "Amazon"}},
        {"first run, products behind the shut gate", firstRun, shutGateProducts, true, {"feed_address"}},
        {"first run feed, today's services", today, nothing, true, {"feed_address"}},
        {"first run, a video", firstRun, video, false, {}},
        {"a feed of the user's own", changedFeed, nothing, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> hint = WhereToBegin(c.settings, c.gathered, ticked);
        // A failed ASSERT leaves the whole test, so the dereference after the loop is reached only
        // once today's settings have been seen to give a hint.
        ASSERT_EQ(hint.has_value(), c.hint);
        if (!hint) continue;
        for (const char* where : {"ファイル → 設定…", "velkarin.toml", "velkarin-cli secret"})
            EXPECT_NE(hint->find(where), std::string::npos) << *hint;
        for (const char* name : c.names) EXPECT_NE(hint->find(name), std::string::npos) << name << ": " << *hint;
    }
    // Today's services chosen are not named as ended ones.
    const std::string todayHint = *WhereToBegin(today, nothing, ticked);
    for (const char* ended : {"Yahoo!", "楽天", "Amazon"})
        EXPECT_EQ(todayHint.find(ended), std::string::npos) << ended << ": " << todayHint;
}

}  // namespace
}  // namespace velkarin::test
