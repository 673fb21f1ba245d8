#pragma once
// The posting runs: gathering the material, the single run, the loop over wploop.csv. The post and
// preview operations (driver/post_operation.h) run them; their result is filled in as they go.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/blog_kind.h"
#include "driver/post_options.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/published.h"

namespace velkarin {

// Runs the content sources in their fixed order: the video lookup (when a video keyword is given),
// the feed (its result is the gate), the blog search, the Rakuten and the Amazon source.
Gathered GatherContent(const RunContext& ctx, const MaterialRequest& material);

// What a publisher gets: the arguments as the run made them, with the control characters XML
// cannot carry as blanks (said in the run's steps). A preview shows the article after this step.
void PrepareForPublisher(const RunContext& ctx, PublisherArgs& args);

// The posted body of one article from the gathered material (with the advertising disclosure when a
// product block of today's shops is in it).
std::string AssembleArticleBody(const RunContext& ctx, const std::string& bodyText, const Gathered& g,
                                const MaterialRequest& material);

// Calls the publisher of the blog kind's row with the arguments prepared as above; returns what
// it learned of the published article.
Published Publish(const RunContext& ctx, const BlogService& kind, PublisherArgs& args);

// Publish, with the attempt and how it ended added to the post history (the kind by its key). The
// local pictures of the body (relative ones looked for in `pictureFolder`, else the application
// folder) go to the blog's own media first, and the article points at them.
Published PublishRecorded(const RunContext& ctx, const BlogService& kind, PublisherArgs& args,
                          const std::filesystem::path& pictureFolder = {});

// A post the blog made before a later step of its try failed (setting its category, publishing it):
// when the failure met no answer or a server error and `retries` allow, the article is sent again to
// that post, by its ID, through the kind's update (never as a new post), after the loop's backoff;
// each try is a history row. Returns what the update learned; else throws the last failure as a
// PostMadeError naming the post. A scheduled post, or a kind that cannot update, is not sent again.
Published FinishMadePost(const RunContext& ctx, const BlogService& kind, PublisherArgs& args, const PostMadeError& made,
                         int retries);

// How a posting run treats its articles: published, or (a preview) only shown.
enum class PostAction { Publish, Show };

// One post of the input's article. What it published, skipped or showed goes into `result`.
void PostSingle(const RunContext& ctx, const PostInput& input, PostResult& result,
                PostAction action = PostAction::Publish);

// One post per record of wploop.csv from `input.fromRecord` on, with the material gathered once;
// `result` gets one entry per record published, in list order. Returns the number of records gone
// through. An error at a record throws LoopStopped.
int PostLoop(const RunContext& ctx, const PostInput& input, PostResult& result,
             PostAction action = PostAction::Publish);

// Refuses, before anything is gathered, a draft or scheduled run that a blog of it cannot take
// (naming each such blog and what it lacks) and a scheduled time that is not in the future.
void CheckPostMode(const RunContext& ctx, const PostInput& input);

// The post button: the loop run when the input asks for it, else the single run. Returns normally
// when every article was published; the caller then shows "投稿が完了しました！". The result is
// whole even when it throws: what was posted before the error is in it.
void PostArticle(const RunContext& ctx, const PostInput& input, PostResult& result,
                 PostAction action = PostAction::Publish);

// The same, for a caller that only needs what was published.
std::vector<Published> PostArticle(const RunContext& ctx, const PostInput& input);

// The end of a loop that kept going: "N 件投稿、M 件失敗、K 件要確認、S 件スキップ".
std::string LoopSummaryLine(const PostResult& result);

// How far a loop is, as both front ends show it: "進捗 i/N 件（投稿 p、失敗 f）残り約 m:ss".
std::string LoopProgressText(const LoopProgress& progress);

// What is known of one published article: its address, else "記事 ID: n", else nothing.
std::string PublishedText(const Published& published);
// "i 件目: " for entry `index` (0-based) of a loop run.
std::string PublishedPrefix(std::size_t index);

// The lines shown after the completion message. A single run: the article's address, else
// "記事 ID: n", else nothing. A loop run: one line per record published, "i 件目: " (its record
// of the list) and the same, or that the address is not known, and kPublishedAtOnceNote after a
// record the blog published instead of keeping it back.
std::vector<std::string> PublishedLines(const std::vector<Published>& published, bool loop);

extern const char kCompletionMessage[];  // "投稿が完了しました！"
extern const char kAddressUnknown[];     // a loop record whose article's address is not known
extern const char kDraftSavedMessage[];  // "下書きとして保存しました"
extern const char kScheduledMessage[];   // "予約投稿しました"
// After a scheduled post the blog published at once.
extern const char kPublishedAtOnceNote[];

// The completion message of a run in `mode`; a scheduled one says when the article goes public,
// unless the blog published every one of `published` at once: then it says that.
std::string CompletionMessage(PostMode mode, std::int64_t publishAt, const std::vector<Published>& published = {});

}  // namespace velkarin
