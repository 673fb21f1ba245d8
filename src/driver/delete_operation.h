#pragma once
// 削除 of the history window and the command line's `delete`: an article removed from every blog the
// history shows it on.
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/article_life.h"
#include "driver/update_operation.h"
#include "platform/context.h"

namespace velkarin {

struct DeleteInput {
    // Which articles, and how to log in to their blogs.
    ArticleSelection which;
    // The history rows chosen (each stands for its article); when given, `which` only gives the
    // login and password.
    std::vector<std::int64_t> rows;
    // Ask the reporter first, naming every blog the article is on and the blog's ID of it.
    bool ask = false;
};

struct DeleteResult {
    std::vector<BlogChange> changes;
    bool declined = false;                       // the question was answered no: nothing was deleted
    std::optional<AmbiguousArticles> ambiguous;  // as for an update: nothing was deleted
};

struct DeleteOperation {
    using Input = DeleteInput;
    using Result = DeleteResult;
    static Result Run(const RunContext& ctx, const Input& input);
};

}  // namespace velkarin
