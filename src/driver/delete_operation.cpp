#include "driver/delete_operation.h"

namespace velkarin {

namespace {

// How the question names one article: its blog, and the blog's ID of it (else its address), so
// that two articles of one title on one blog are told apart.
std::string ArticleLine(const ArticleTarget& t) {
    std::string which;
    if (!t.row.postId.empty()) {
        which = "記事 ID " + t.row.postId;
    } else if (!t.row.address.empty() || !t.row.editAddress.empty()) {
        which = !t.row.address.empty() ? t.row.address : t.row.editAddress;
    }
    return "  " + t.row.blogUrl + (which.empty() ? std::string() : "（" + which + "）") + "\n";
}

}  // namespace

DeleteResult DeleteOperation::Run(const RunContext& ctx, const DeleteInput& input) {
    DeleteResult result;
    const std::vector<ArticleTarget> targets = ChosenArticles(ctx, input.which, input.rows, result.ambiguous);
    if (result.ambiguous) return result;
    if (input.ask) {
        const std::string what = input.which.title.empty() ? std::string("記事") : "「" + input.which.title + "」";
        std::string question = what + "を次のブログから削除します:\n";
        for (const ArticleTarget& t : targets) question += ArticleLine(t);
        question += "よろしいですか？";
        if (!ctx.reporter.Confirm(question)) {
            result.declined = true;
            return result;
        }
    }
    result.changes = DeleteArticles(ctx, targets, input.which);
    return result;
}

}  // namespace velkarin
