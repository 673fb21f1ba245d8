#pragma once
// The posting runs: gathering the material, the single run, the loop over wploop.csv.
#include <string>
#include <vector>

#include "driver/blog_kind.h"
#include "driver/post_job.h"
#include "platform/context.h"
#include "platform/published.h"

namespace velkarin {

struct Gathered {
    std::string embed;
    bool gate = false;
};

// Runs the content sources in their fixed order: the video lookup (when Text2 is not empty), the
// feed (its result is the gate), the blog search, the Rakuten and the Amazon source.
Gathered GatherContent(const RunContext& ctx, const WindowValues& w);

// Calls the publisher of the blog kind; returns what it learned of the published article. Control
// characters XML cannot carry become blanks (said in the run's steps); every publisher but
// XML-RPC gets the body without its CDATA wrapping.
Published Publish(const RunContext& ctx, BlogKind kind, PublisherArgs& args);

// One post from the window's values.
Published PostSingle(const RunContext& ctx, const WindowValues& w);

// One post per record of wploop.csv, with the material gathered once. Returns the number of
// records posted; `published` (when given) gets one entry per record, in list order.
int PostLoop(const RunContext& ctx, const WindowValues& w, std::vector<Published>* published = nullptr);

// The post button: the loop run when Check4 is ticked, else the single run. Returns normally when
// every article was published (one entry per article); the caller then shows "投稿が完了しました！".
std::vector<Published> PostArticle(const RunContext& ctx, const WindowValues& w);

// What is known of one published article: its address, else "記事 ID: n", else nothing.
std::string PublishedText(const Published& published);
// "i 件目: " for entry `index` (0-based) of a loop run.
std::string PublishedPrefix(std::size_t index);

// The lines shown after the completion message. A single run: the article's address, else
// "記事 ID: n", else nothing. A loop run: one line per record, "i 件目: " and the same, or that the
// address is not known.
std::vector<std::string> PublishedLines(const std::vector<Published>& published, bool loop);

extern const char kCompletionMessage[];   // "投稿が完了しました！"
extern const char kAddressUnknown[];      // a loop record whose article's address is not known

}  // namespace velkarin
