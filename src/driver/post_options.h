#pragma once
// What a posting run may do beyond posting every article once: skip articles already posted,
// start a loop at a later record, reuse the material of an earlier run, or only show the articles.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "driver/post_job.h"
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

struct PostOptions {
    // A draft, or a post the blog keeps back until `publishAt` (seconds since 1970 UTC); every blog
    // of the run must take it, which is checked before anything is gathered.
    PostMode mode = PostMode::Publish;
    std::int64_t publishAt = 0;
    // An article the history shows posted to the same blog in the last 24 hours is skipped.
    bool skipPosted = false;
    // The loop starts at this record of wploop.csv (1-based); the records before it are not posted.
    int fromRecord = 1;
    // When set, nothing is published and no publisher starts: each article goes here instead.
    std::function<void(const Article&)> dryRun;
    // Told of each article skipped for `skipPosted`, with the history's row of its earlier post.
    std::function<void(const Article&, const HistoryEntry&)> skipped;
    // Told of each article as soon as it is published, so a run stopped later still knows what
    // it posted.
    std::function<void(const Published&)> posted;
    // When it holds material, the run uses it instead of gathering; else the run's gathering is
    // kept in it (so a stopped loop can go on with the same material).
    std::shared_ptr<std::optional<Gathered>> material;
    // Where a relative <img src> of the single run's body is looked for (the folder of the body's
    // file); empty: the application folder. A loop's bodies always use the application folder.
    std::filesystem::path pictureFolder;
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
