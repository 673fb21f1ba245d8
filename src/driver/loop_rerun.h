#pragma once
// Posting again the records of a loop that failed: the run file every loop keeps beside its report
// (reports/loop-….run.json: the run's values and the material it gathered, no password or service
// secret), the latest loop read back from reports/, and the run that posts its failed records with
// its material and values, asking no source again. `velkarin-cli post --loop --retry-failed` and
// the window's 「失敗した記事だけ再投稿」 run RetryFailedOperation.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/post_options.h"
#include "platform/app_folder.h"
#include "platform/context.h"

namespace velkarin {

// The run file of a loop that ended with `result`, as JSON: the keywords and material choices
// (`material_request`), the mode and scheduled time, keep-going and skip-posted, the gathered
// material (null when the loop stopped before it had any) and the lines of the work files the body
// takes it from, as they are now (`work_files`; null for one that is missing). No field holds a
// password; a service secret that would show in a value is masked.
std::string RunFileJson(const RunContext& ctx, const PostInput& input, const PostResult& result,
                        const std::string& reportName);

// A loop as reports/ keeps it.
struct LoopRun {
    std::filesystem::path runFile;     // reports/loop-….run.json
    std::filesystem::path reportFile;  // reports/loop-….json, beside it
    // The run's mode and time, keep-going, skip-posted, material request and material (its records
    // are not in it: they are below).
    PostInput values;
    // The work files' lines as they were (nothing for a file that was missing).
    std::map<std::string, std::optional<std::vector<std::string>>> workFiles;
    // The records as its report lists them (`blogUrl` and `address` masked as in the history).
    std::vector<LoopRecordOutcome> records;
};

// The latest loop of reports/: the run file whose name says the latest start (then "-2", "-3", …)
// and its report; nothing when no loop left one. Throws VelkarinError naming the file when the run
// file or its report cannot be read.
std::optional<LoopRun> LatestLoopRun(const AppFolder& folder);

// The records of `run` whose outcome was failed, in record order; never a posted, unknown or
// skipped one.
std::vector<int> FailedRecords(const LoopRun& run);

// The loop that posts again exactly FailedRecords(run), with the run's values and material (the
// sources are not asked). From `base`: the report copy; its keepGoing and skipPosted are added to
// the run's. Checks each record first: wploop.csv must still have, at the record's number, the
// blog address and the title the report names, else the list changed and the wrong article would
// go out: VelkarinError naming the record. Then puts the work files back as the run had them, for
// the body is assembled from them. Throws VelkarinError when no record failed or the run kept no
// material.
PostInput RetryFailedInput(const RunContext& ctx, const LoopRun& run, PostInput base);

// The latest loop's failed records posted again: a new loop with its own reports, listing only them.
struct RetryFailedOperation {
    using Input = PostInput;  // the base of RetryFailedInput
    struct Result {
        PostResult post;                      // the loop that posted them again
        std::filesystem::path earlierReport;  // the report of the loop they failed in
        bool nothingFailed = false;           // that loop has no failed record: nothing was run
        // That loop's mode and scheduled time, which the retry took.
        PostMode mode = PostMode::Publish;
        std::int64_t publishAt = 0;
    };
    // Throws VelkarinError when reports/ holds no loop; StoppedWithResult as PostOperation does.
    static Result Run(const RunContext& ctx, const Input& input);
};

// "前回のループ投稿（…）に失敗した記事はありません。"
std::string NothingFailedMessage(const RetryFailedOperation::Result& result);

}  // namespace velkarin
