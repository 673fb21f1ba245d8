#pragma once
// One run of either front end, the window's worker thread or velkarin-cli: the application
// folder opened and locked, the settings read afresh and their warnings said, one operation run,
// and how it ended handed back together with the operation's typed result.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/operation.h"
#include "platform/cancel.h"
#include "platform/context.h"
#include "platform/settings.h"
#include "platform/time_text.h"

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
                  const std::function<void(const RunContext&)>& work, const Clock& clock = SystemClock());

// A run that touches no application folder: `work` gets the settings it is given (a settings
// window's fields not yet saved) and a scratch folder of its own, removed afterwards, so the work
// files of a real run are left alone. No lock is taken: it may run beside a posting run.
RunEnd ScratchSession(const Settings& settings, const CancelToken& cancel, Reporter& reporter,
                      const std::function<void(const RunContext&)>& work, const Clock& clock = SystemClock());

// A run's end together with the operation's result, whole even when the run stopped half way.
template <class Result>
struct RunOutcome {
    RunEnd end;
    Result result{};
};

// Runs `work` (Result(const RunContext&)) and keeps its result in `outcome`, also when it stopped.
template <class Result, class Work>
void KeepResult(const RunContext& ctx, RunOutcome<Result>& outcome, Work&& work) {
    try {
        outcome.result = work(ctx);
    } catch (StoppedWithResult<Result>& stopped) {
        outcome.result = std::move(stopped.result);
        std::rethrow_exception(stopped.error);
    }
}

// One operation in a session on the application folder.
template <class Operation>
RunOutcome<typename Operation::Result> RunOperation(const std::filesystem::path& appDir, const CancelToken& cancel,
                                                    Reporter& reporter, const typename Operation::Input& input,
                                                    const Clock& clock = SystemClock()) {
    RunOutcome<typename Operation::Result> outcome;
    outcome.end = RunSession(
        appDir, cancel, reporter,
        [&](const RunContext& ctx) {
            KeepResult(ctx, outcome, [&](const RunContext& c) { return Operation::Run(c, input); });
        },
        clock);
    return outcome;
}

// The same, with the input made inside the session from what it opened (a file read with the
// settings' limits): what making it throws ends the run as the operation's own errors do.
template <class Operation, class MakeInput>
RunOutcome<typename Operation::Result> RunOperationWith(const std::filesystem::path& appDir, const CancelToken& cancel,
                                                        Reporter& reporter, MakeInput&& makeInput,
                                                        const Clock& clock = SystemClock()) {
    RunOutcome<typename Operation::Result> outcome;
    outcome.end = RunSession(
        appDir, cancel, reporter,
        [&](const RunContext& ctx) {
            const typename Operation::Input input = makeInput(ctx);
            KeepResult(ctx, outcome, [&](const RunContext& c) { return Operation::Run(c, input); });
        },
        clock);
    return outcome;
}

}  // namespace velkarin
