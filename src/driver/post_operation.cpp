#include "driver/post_operation.h"

#include "driver/operation.h"
#include "driver/post_run.h"

namespace velkarin {

PostResult PostOperation::Run(const RunContext& ctx, const PostInput& input) {
    return FilledAsItGoes<PostResult>([&](PostResult& result) { PostArticle(ctx, input, result); });
}

PostResult PreviewOperation::Run(const RunContext& ctx, const PostInput& input) {
    return FilledAsItGoes<PostResult>([&](PostResult& result) { PostArticle(ctx, input, result, PostAction::Show); });
}

}  // namespace velkarin
