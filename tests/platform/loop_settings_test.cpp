// The [loop] keys whose times take decimals: read from the file as decimals or whole numbers,
// written back without trailing zeros, edited as text, and refused out of their range.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/settings.h"
#include "platform/settings_edit.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

TEST(LoopSettingsTest, TimesTakeDecimalsAndWholeNumbersAndWriteBackAsRead) {
    test::TempAppFolder app;
    const auto file = app.Path() / "velkarin.toml";
    // These defaults are fixed here on purpose: changing one in Settings must also change this
    // list.
    const Settings fresh;
    EXPECT_FALSE(fresh.loop.keep_going);
    EXPECT_EQ(fresh.loop.retries, 2);
    EXPECT_EQ(fresh.loop.backoff_s, 2.0);
    EXPECT_EQ(fresh.loop.retry_after_max_s, 120.0);
    EXPECT_EQ(fresh.loop.min_gap_s, 0.0);
    EXPECT_EQ(fresh.loop.parallel, 1);
    EXPECT_EQ(fresh.loop.browser_parallel, 1);

    // min_gap_s has no decimal point, so TOML gives a whole number that must be accepted where a
    // decimal is expected.
    std::ofstream(file) << "[loop]\nkeep_going = true\nbackoff_s = 0.25\nmin_gap_s = 3\n";
    const Settings s = ReadSettingsFile(file);
    EXPECT_TRUE(s.loop.keep_going);
    // 0.25 and 3 have exact binary forms, so comparing doubles with == is sound here.
    EXPECT_EQ(s.loop.backoff_s, 0.25);
    EXPECT_EQ(s.loop.min_gap_s, 3.0);
    // The line break in front ties the match to the start of a line, and the blanks are the
    // padding that aligns the "=" signs. 0.250000 would fail.
    EXPECT_NE(SettingsToToml(s).find("\nbackoff_s         = 0.25   #"), std::string::npos) << SettingsToToml(s);
    // What is written reads back the same.
    SaveSettings(file, s);
    EXPECT_EQ(ReadSettingsFile(file).loop.backoff_s, 0.25);

    struct Case {
        const char* text;
        bool taken;
    };
    // 60 is the highest backoff taken and 61 is refused. Text must be a number to its end, so
    // "0.5s" fails although it starts with one.
    const Case cases[] = {{"0.5", true},  {"60", true},    {"1e-1", true}, {"", false},
                          {"abc", false}, {"0.5s", false}, {"-1", false},  {"61", false}};
    const SettingKey& backoff = FindSettingKey("loop", "backoff_s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings edited;
        if (c.taken) {
            SetSettingText(edited, backoff, c.text);
            // The text is stored as a number, not as typed: "1e-1" comes back in the form
            // DecimalText gives 0.1.
            EXPECT_EQ(SettingText(edited, backoff), DecimalText(std::stod(c.text)));
        } else {
            EXPECT_THROW(SetSettingText(edited, backoff, c.text), VelkarinError);
        }
    }
    // The file is held to the same upper limit as the edited text.
    std::ofstream(file) << "[loop]\nbackoff_s = 61.5\n";
    EXPECT_THROW(ReadSettingsFile(file), VelkarinError);
    // In quotes the 1 is a string, which is not converted.
    std::ofstream(file) << "[loop]\nmin_gap_s = \"1\"\n";
    EXPECT_THROW(ReadSettingsFile(file), VelkarinError);
    // How many at once: whole numbers within their range only.
    for (const char* bad : {"parallel = 0", "parallel = 17", "parallel = 1.5", "browser_parallel = 5"}) {
        SCOPED_TRACE(bad);
        std::ofstream(file) << "[loop]\n" << bad << "\n";
        EXPECT_THROW(ReadSettingsFile(file), VelkarinError);
    }
    // The upper ends themselves are taken, one below the 17 and 5 refused above.
    std::ofstream(file) << "[loop]\nparallel = 16\nbrowser_parallel = 4\n";
    EXPECT_EQ(ReadSettingsFile(file).loop.parallel, 16);
    EXPECT_EQ(ReadSettingsFile(file).loop.browser_parallel, 4);
}

}  // namespace
}  // namespace velkarin
