#pragma once
// The posting runs: gathering the material, the single run, the loop over wploop.csv.
#include <string>

#include "driver/blog_kind.h"
#include "driver/post_job.h"
#include "platform/context.h"

namespace velkarin {

struct Gathered {
    std::string embed;
    bool gate = false;
};

// Runs the content sources in their fixed order: the video lookup (when Text2 is not empty), the
// feed (its result is the gate), the blog search, the Rakuten and the Amazon source.
Gathered GatherContent(const RunContext& ctx, const WindowValues& w);

// True for an http:// or https:// address with a host and no blank.
bool IsWebAddress(const std::string& text);

// Calls the publisher of the blog kind. Control characters XML cannot carry become blanks (said
// in the run's steps); a browser publisher gets the body without its CDATA wrapping.
void Publish(const RunContext& ctx, BlogKind kind, PublisherArgs& args);

// One post from the window's values.
void PostSingle(const RunContext& ctx, const WindowValues& w);

// One post per record of wploop.csv, with the material gathered once. Returns the number of
// records posted.
int PostLoop(const RunContext& ctx, const WindowValues& w);

// The post button: the loop run when Check4 is ticked, else the single run. Returns normally when
// every article was published; the caller then shows "投稿が完了しました！".
void PostArticle(const RunContext& ctx, const WindowValues& w);

extern const char kCompletionMessage[];   // "投稿が完了しました！"

}  // namespace velkarin
