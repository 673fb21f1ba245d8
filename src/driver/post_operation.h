#pragma once
// The post button and 下書きとして投稿 / 予約投稿…, the command line's `post`: one article to one
// blog or to every blog of wploop.csv, published, saved as a draft or scheduled; and the same run
// shown instead of posted (プレビュー, `post --dry-run`).
#include "driver/post_options.h"
#include "platform/context.h"

namespace velkarin {

struct PostOperation {
    using Input = PostInput;
    using Result = PostResult;
    // Throws StoppedWithResult carrying what was posted, skipped and gathered when the run stops.
    static Result Run(const RunContext& ctx, const Input& input);
};

// Nothing is published and no publisher starts: the result's `preview` holds each article as its
// publisher would get it. Articles the history shows just posted are skipped when the input asks.
struct PreviewOperation {
    using Input = PostInput;
    using Result = PostResult;
    static Result Run(const RunContext& ctx, const Input& input);
};

}  // namespace velkarin
