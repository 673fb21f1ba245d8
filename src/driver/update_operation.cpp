/*
 * Resolves the selection or history rows to targets first; an ambiguous choice returns before
 * UpdateArticles is called, leaving the change list empty.
 */
#include "driver/update_operation.h"

namespace velkarin {

ArticleChanges UpdateOperation::Run(const RunContext& ctx, const UpdateInput& input) {
    ArticleChanges result;
    const std::vector<ArticleTarget> targets = ChosenArticles(ctx, input.which, input.rows, result.ambiguous);
    if (result.ambiguous) return result;
    result.changes = UpdateArticles(ctx, targets, input.which, input.article, input.pictureFolder);
    return result;
}

}  // namespace velkarin
