#pragma once
// A posting run's input and result: the article and how it goes out, what was published, skipped
// or only shown, and the material gathered for it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "platform/error.h"
#include "platform/published.h"
#include "sources/source_outcome.h"

namespace velkarin {

struct Gathered {
    std::string embed;
    bool gate = false;
    // What each source did, for the summary and for which work files the body takes.
    SourceOutcome video, digest, rakuten, amazon;
};

// One article as its publisher gets it.
struct Article {
    int record = 0;                                    // the record of wploop.csv (1-based); 0 in a single run
    const BlogService* kind = &FallbackBlogService();  // its row of the registry
    PublisherArgs args;
    // Where a relative <img src> of its body is looked for.
    std::filesystem::path pictureFolder;
    // In a dry run: one line per local picture (file, size, whether its location is removed).
    std::vector<std::string> pictures;
};

// A posting run: the article, how it goes out, and what may be left out or reused.
struct PostInput {
    ArticleInput article;
    // A draft, or a post the blog keeps back until `publishAt` (seconds since 1970 UTC); every blog
    // of the run must take it, which is checked before anything is gathered.
    PostMode mode = PostMode::Publish;
    std::int64_t publishAt = 0;
    // An article the history shows posted (or perhaps posted, or scheduled) to the same blog in the
    // last 24 hours is skipped.
    bool skipPosted = false;
    // The loop starts at this record of wploop.csv (1-based); the records before it are not posted.
    int fromRecord = 1;
    // Where a relative <img src> of the single run's body is looked for (the folder of the body's
    // file); empty: the application folder. A loop's bodies always use the application folder.
    std::filesystem::path pictureFolder;
    // The material of an earlier run (a retry, a loop resumed): used instead of gathering, so the
    // sources' daily quotas are not spent again.
    std::optional<Gathered> material;
    // A loop posts only these records (1-based, at or after fromRecord); empty: every one.
    std::vector<int> onlyRecords;
    // The loop goes on after a record that fails, and ends with a summary; unset: velkarin.toml's
    // [loop] keep_going says.
    std::optional<bool> keepGoing;
    // A loop also writes its report here (JSON or CSV as the name's extension says), beside the one
    // every loop keeps in reports/ (driver/loop_report.h).
    std::filesystem::path reportCopy;
};

// Whether a loop of `input` posts record `record` (1-based) of wploop.csv.
bool TakesRecord(const PostInput& input, int record);

// An article a run did not post again, because the history shows it posted to the same blog in
// the last 24 hours.
struct SkippedPost {
    int record = 0;  // its record of wploop.csv (1-based); 0 in a single run
    std::string title;
    std::string blogUrl;
    HistoryEntry earlier;  // the history's row of the earlier post
};

// A record a loop that keeps going could not post: failed (nothing made, or the history names what
// was), or unknown (the create went out and its answer was lost: perhaps posted, never sent again).
struct LoopFailure {
    int record = 0;  // its record of wploop.csv (1-based)
    std::string blogUrl;
    std::string message;
    bool unknown = false;
};

// How one record of a loop ended, for the run's report.
struct LoopRecordOutcome {
    int record = 0;        // its record of wploop.csv (1-based, as --from counts)
    std::size_t line = 0;  // the record's first line in wploop.csv
    std::string blogUrl;   // as written in the record
    std::string blogKind;  // the key of its row of the registry
    std::string title;
    // kLoopPosted, kLoopFailed, kLoopUnknown or kLoopSkipped (posted before, or not reached).
    std::string outcome;
    // A posted record: "published", "draft" or "scheduled".
    std::string status;
    int attempts = 0;  // the tries sent (each is a history row); 0 for a skipped record
    std::string postId;
    std::string address;
    std::string error;   // why it failed or is unknown, as the history says it
    double seconds = 0;  // from the record's first try to its end
};

extern const char kLoopPosted[];   // "posted"
extern const char kLoopFailed[];   // "failed"
extern const char kLoopUnknown[];  // "unknown"
extern const char kLoopSkipped[];  // "skipped"

// What a posting run did, filled in as it goes so a run that stopped still tells it.
struct PostResult {
    std::vector<Published> published;  // one per article published, in record order
    std::vector<SkippedPost> skipped;
    // The material the run gathered (or was given): a retry or a resumed loop posts with it.
    std::optional<Gathered> material;
    int stoppedAt = 0;             // the record of wploop.csv a loop stopped at with an error (0: none)
    std::vector<Article> preview;  // a preview's articles, as their publishers would get them
    // With keep_going: the records that failed or are unknown, in list order; the loop went on.
    bool keptGoing = false;
    std::vector<LoopFailure> failures;
    // A loop: every record from --from on, in record order, with how it ended (the records a stop
    // or a cancel left untried are skipped); when the loop started and ended (seconds since 1970 UTC).
    std::vector<LoopRecordOutcome> records;
    std::int64_t loopStarted = 0;
    std::int64_t loopEnded = 0;
    // The JSON report the loop left in reports/ (its .csv and .run.json beside it); empty when none
    // was written.
    std::filesystem::path reportFile;
};

// A loop stopped by an error at one record; the records before it were posted.
class LoopStopped : public VelkarinError {
public:
    // Keeps the kind of the failure that stopped it, so a caller can tell a wrong login from a lost connection.
    LoopStopped(Failure failure, std::string message, std::string step, int record)
        : VelkarinError(failure, std::move(message), std::move(step)), record_(record) {}
    // The record (1-based) whose post failed: where the loop goes on.
    int record() const { return record_; }

private:
    int record_;
};

}  // namespace velkarin
