// A run as both front ends open it: the settings' warnings and those of exposed secrets come
// before the work, every way a work can end becomes a value, and what the work filled in before it
// stopped reaches the front end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "driver/run_session.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

// Three warnings are provoked on purpose, in the order the run meets them: an unknown table in the
// settings file, a key in a file that others may read, and one the work itself gives through its
// context.
TEST(RunSessionTest, WarningsComeBeforeTheWorkAndStayWithTheEnd) {
    TempAppFolder app;
    app.settings.sources.youtube_api_key = "k";
    WriteSettingsFile(app, app.settings);
    // The extra table goes on after the settings are written and at the end of the file, so the
    // keys above it keep their own tables. The 0644 mode then lets group and others read the file
    // holding the key, which calls forth the chmod warning.
    app.WriteBytes("velkarin.toml", app.ReadBytes("velkarin.toml") + "\n[http2]\nx = 1\n");
    ::chmod((app.Path() / "velkarin.toml").c_str(), 0644);

    RecordingReporter reporter;
    // Both values are captured inside the work, because by the time RunSession returns the
    // reporter also holds the work's own warning and the context is gone.
    std::size_t stepsBeforeWork = 0;
    std::string keyInWork;
    const RunEnd end = RunSession(app.Path(), app.cancel, reporter, [&](const RunContext& ctx) {
        stepsBeforeWork = reporter.steps.size();
        keyInWork = ctx.settings.sources.youtube_api_key;
        ctx.Warning("作業の警告");
    });
    EXPECT_TRUE(end.ok);
    EXPECT_EQ(keyInWork, "k") << "the work gets the settings read afresh";
    ASSERT_EQ(end.warnings.size(), 3u);
    EXPECT_NE(end.warnings[0].find("[http2]"), std::string::npos) << end.warnings[0];
    EXPECT_NE(end.warnings[1].find("chmod 600"), std::string::npos) << end.warnings[1];
    EXPECT_EQ(end.warnings[1].find("\"k\""), std::string::npos) << "the secret itself is never said";
    EXPECT_EQ(end.warnings[2], "作業の警告");
    // With three warnings in the end, the first two must equal settingsWarnings exactly, so a work
    // warning leaking into that list fails here.
    EXPECT_EQ(end.settingsWarnings, std::vector<std::string>(end.warnings.begin(), end.warnings.begin() + 2))
        << "the work's own warning is not the settings'";
    EXPECT_EQ(stepsBeforeWork, 2u);
    ASSERT_EQ(reporter.steps.size(), 3u) << "the front end's reporter hears every warning";
    EXPECT_EQ(reporter.steps[0], "警告: " + end.warnings[0]);
}

TEST(RunSessionTest, EveryWayAWorkEndsBecomesTheRunsEnd) {
    TempAppFolder app;
    WriteSettingsFile(app, app.settings);
    struct Case {
        const char* what;
        std::function<void()> thrower;
        bool cancelled;
        std::string message;  // the start of the message
    };
    // The last two cases share one expected text: a foreign exception's English must not open the
    // message, and a thrown int has no what() to take a text from.
    const Case cases[] = {
        {"our error", [] { throw VelkarinError("ブログが答えませんでした。", "post"); }, false,
         "ブログが答えませんでした。"},
        {"cancel", [] { throw Cancelled(); }, true, "中止しました。"},
        {"a library's English", [] { throw std::runtime_error("bad_alloc somewhere"); }, false,
         "予期しないエラーで処理が止まりました。"},
        {"not an exception", [] { throw 42; }, false, "予期しないエラーで処理が止まりました。"},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter;
        // The exception is thrown inside the work, so RunSession has to catch it. One that escaped
        // would fail the test before any check of the end.
        const RunEnd end = RunSession(app.Path(), app.cancel, reporter, [&](const RunContext&) { c.thrower(); });
        EXPECT_FALSE(end.ok) << c.what;
        EXPECT_EQ(end.cancelled, c.cancelled) << c.what;
        // rfind from position 0 yields 0 only when the message starts with the expected text, so
        // details may follow it.
        EXPECT_EQ(end.message.rfind(c.message, 0), 0u) << c.what << ": " << end.message;
    }
}

TEST(RunSessionTest, WhatTheWorkFilledInBeforeItStoppedReachesTheFrontEnd) {
    TempAppFolder app;
    WriteSettingsFile(app, app.settings);
    RecordingReporter reporter;
    // An operation whose result is filled in as it goes, stopped at its third item.
    struct StopsAtThird {
        using Input = int;
        using Result = std::vector<int>;
        static Result Run(const RunContext&, const Input&) {
            // The result is filled through a reference, since a value the lambda returned would be
            // lost once it throws. The 1 and 2 pushed before the throw are what must survive.
            return FilledAsItGoes<Result>([](Result& done) {
                done.push_back(1);
                done.push_back(2);
                throw VelkarinError("3 件目で止まりました。", "post");
            });
        }
    };
    // The final 0 is the operation's input, which Run ignores.
    const auto outcome = RunOperation<StopsAtThird>(app.Path(), app.cancel, reporter, 0);
    EXPECT_FALSE(outcome.end.ok);
    EXPECT_EQ(outcome.end.message, "3 件目で止まりました。");
    EXPECT_EQ(outcome.result, (std::vector<int>{1, 2}));
}

TEST(RunSessionTest, SettingsThatCannotBeUsedStopTheRunBeforeTheWork) {
    TempAppFolder app;
    // A zero timeout is written to the file like any other value and turned down only when the run
    // reads it back, so the failure arises inside RunSession.
    app.settings.http.timeout_s = 0;
    WriteSettingsFile(app, app.settings);
    RecordingReporter reporter;
    // Only the work sets this flag, so it tells a run refused beforehand from one whose work ran
    // and then failed.
    bool worked = false;
    const RunEnd end = RunSession(app.Path(), app.cancel, reporter, [&](const RunContext&) { worked = true; });
    EXPECT_FALSE(end.ok);
    EXPECT_FALSE(worked);
    EXPECT_FALSE(end.message.empty());
}

}  // namespace
}  // namespace velkarin::test
