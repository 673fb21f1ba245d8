#pragma once
// One run of either front end, the window's worker thread or velkarin-cli: the application
// folder opened and locked, the settings read afresh and their warnings said, the work done, and
// how it ended handed back as a value the front end shows in its own way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/post_options.h"
#include "platform/cancel.h"
#include "platform/context.h"
#include "platform/published.h"

namespace velkarin {

// How a run ended.
struct RunEnd {
    bool ok = false;
    bool cancelled = false;
    // When the run did not end ok: the error in plain Japanese, or what the cancel said.
    std::string message;
    // Every warning of the run in the order given, the settings' own first.
    std::vector<std::string> warnings;
    // The first of them: what opening the run found in the settings (an unknown key, no keyring)
    // and in the files holding a secret (others can read them). Every front end says these however
    // the run ended.
    std::vector<std::string> settingsWarnings;
};

// Opens a run on the application folder and does `work` in it: the folder is locked (one run at a
// time on a folder, a window's or a velkarin-cli's, for they share its work files), velkarin.toml
// is read afresh, and its warnings and those of files holding a secret that others can read go
// through `reporter` before the work starts. Whatever the work throws ends the run and becomes
// the RunEnd's message; nothing escapes.
RunEnd RunSession(const std::filesystem::path& appDir, const CancelToken& cancel, Reporter& reporter,
                  const std::function<void(const RunContext&)>& work);

// A run's end together with the value its work filled in, whole even when the run stopped.
template <class Result>
struct RunOutcome {
    RunEnd end;
    Result result{};
};

template <class Result>
RunOutcome<Result> RunSessionFor(const std::filesystem::path& appDir, const CancelToken& cancel, Reporter& reporter,
                                 const std::function<void(const RunContext&, Result&)>& work) {
    RunOutcome<Result> outcome;
    outcome.end = RunSession(appDir, cancel, reporter, [&](const RunContext& ctx) { work(ctx, outcome.result); });
    return outcome;
}

// An article a run did not post again, because the history shows it posted to the same blog in
// the last 24 hours.
struct SkippedPost {
    int record = 0;  // its record of wploop.csv (1-based); 0 in a single run
    std::string title;
    std::string blogUrl;
    std::int64_t postedAt = 0;  // the earlier post (seconds since 1970 UTC)
};

// What a posting run did, filled in as it goes so a run that stopped still tells it.
struct PostResult {
    std::vector<Published> published;  // one per article published, in the order posted
    std::vector<SkippedPost> skipped;
    // The material the run gathered (or was given): a retry or a resumed loop posts with it.
    std::shared_ptr<std::optional<Gathered>> material;
    int stoppedAt = 0;             // the record of wploop.csv a loop stopped at with an error (0: none)
    std::vector<Article> preview;  // a dry run's articles, as their publishers would get them
};

// The post button's run (PostArticle) with what it did kept in `result`; the callbacks of
// `options` are still told of each article as it goes. Throws as PostArticle does.
void PostRun(const RunContext& ctx, const WindowValues& w, PostOptions options, PostResult& result);

}  // namespace velkarin
