#include "driver/delete_operation.h"

namespace velkarin {

DeleteResult DeleteOperation::Run(const RunContext& ctx, const DeleteInput& input) {
    const std::vector<ArticleTarget> targets = ChosenArticles(ctx, input.which, input.rows);
    if (input.ask) {
        std::string question = "「" + input.which.title + "」を次のブログから削除します:\n";
        for (const ArticleTarget& t : targets) question += "  " + t.row.blogUrl + "\n";
        question += "よろしいですか？";
        if (!ctx.reporter.Confirm(question)) return {{}, true};
    }
    return {DeleteArticles(ctx, targets, input.which), false};
}

}  // namespace velkarin
