// The video embed lookup driving real headless Chromium through the loopback video site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_video_site.h"
#include "platform/error.h"
#include "sources/sources.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeVideoSite;
using test::TempAppFolder;
using ::testing::ElementsAre;

class YouTubeEmbedInBrowser : public test::NoBrowserLeftTest {
protected:
    void SetUp() override { app_.settings.sources.youtube_home = site_.HomeUrl(); }

    TempAppFolder app_;
    FakeVideoSite site_;
};

TEST_F(YouTubeEmbedInBrowser, ReturnsTheEmbedCodeOfTheFirstVideoLink) {
    EXPECT_EQ(GetYouTubeEmbed(app_.Context(), "猫 動画"), FakeVideoSite::EmbedCode("first01"));
    EXPECT_THAT(site_.Searches(), ElementsAre("猫 動画"));
}

TEST_F(YouTubeEmbedInBrowser, SearchWithoutResultsGivesTheMessage) {
    EXPECT_EQ(GetYouTubeEmbed(app_.Context(), FakeVideoSite::kNoResults), "該当画像はありませんでした。");
}

// A browser that cannot start is the run's failure, not a page without a video.
TEST_F(YouTubeEmbedInBrowser, ABrowserThatCannotStartStopsTheLookup) {
    app_.settings.browser.chromedriver = "/nonexistent/chromedriver";
    try {
        const std::string embed = GetYouTubeEmbed(app_.Context(), "猫 動画");
        ADD_FAILURE() << "no error; got " << embed;
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::BrowserNotStarted) << e.what();
    }
    EXPECT_TRUE(site_.Searches().empty());
}

}  // namespace
}  // namespace velkarin
