#include "driver/update_operation.h"

namespace velkarin {

ArticleChanges UpdateOperation::Run(const RunContext& ctx, const UpdateInput& input) {
    return {UpdateArticles(ctx, ChosenArticles(ctx, input.which, input.rows), input.which, input.article)};
}

}  // namespace velkarin
