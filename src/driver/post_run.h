#pragma once
// The posting runs: gathering the material, the single run, the loop over wploop.csv.
#include <string>

#include "driver/blog_kind.h"
#include "driver/post_job.h"
#include "driver/post_options.h"
#include "platform/context.h"

namespace velkarin {

// Runs the content sources in their fixed order: the video lookup (when Text2 is not empty), the
// feed (its result is the gate), the blog search, the Rakuten and the Amazon source.
Gathered GatherContent(const RunContext& ctx, const WindowValues& w);

// True for an http:// or https:// address with a host and no blank.
bool IsWebAddress(const std::string& text);

// What the publisher of the blog kind gets: the arguments as the run made them, put into the form
// that publisher sends. Control characters XML cannot carry become blanks (said in the run's
// steps); a browser publisher gets the body without its CDATA wrapping. A dry run shows the
// article after this step.
void PrepareForPublisher(const RunContext& ctx, BlogKind kind, PublisherArgs& args);

// Calls the publisher of the blog kind with the arguments prepared as above.
void Publish(const RunContext& ctx, BlogKind kind, PublisherArgs& args);

// Publish, with the attempt and how it ended added to the post history.
void PublishRecorded(const RunContext& ctx, BlogKind kind, PublisherArgs& args);

// One post from the window's values.
void PostSingle(const RunContext& ctx, const WindowValues& w, const PostOptions& options = {});

// One post per record of wploop.csv from `options.fromRecord` on, with the material gathered once.
// Returns the number of records gone through. An error at a record throws LoopStopped.
int PostLoop(const RunContext& ctx, const WindowValues& w, const PostOptions& options = {});

// The post button: the loop run when Check4 is ticked, else the single run. Returns normally when
// every article was published; the caller then shows "投稿が完了しました！".
void PostArticle(const RunContext& ctx, const WindowValues& w, const PostOptions& options = {});

extern const char kCompletionMessage[];   // "投稿が完了しました！"

}  // namespace velkarin
