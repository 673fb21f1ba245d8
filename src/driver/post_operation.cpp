#include "driver/post_operation.h"

#include "driver/loop_report.h"
#include "driver/operation.h"
#include "driver/post_run.h"

namespace velkarin {

PostResult PostOperation::Run(const RunContext& ctx, const PostInput& input) {
    return FilledAsItGoes<PostResult>([&](PostResult& result) {
        // A loop's report is kept however it ended: stopped or cancelled, it says what went where.
        try {
            PostArticle(ctx, input, result);
        } catch (...) {
            KeepLoopReports(ctx, input, result);
            throw;
        }
        KeepLoopReports(ctx, input, result);
    });
}

PostResult PreviewOperation::Run(const RunContext& ctx, const PostInput& input) {
    return FilledAsItGoes<PostResult>([&](PostResult& result) { PostArticle(ctx, input, result, PostAction::Show); });
}

}  // namespace velkarin
