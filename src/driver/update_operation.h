#pragma once
// 更新 of the history window and the command line's `update`: an article replaced on every blog the
// history shows it on.
#include <cstdint>
#include <vector>

#include "driver/article_input.h"
#include "driver/article_life.h"
#include "platform/context.h"

namespace velkarin {

struct UpdateInput {
    // Which articles, and how to log in to their blogs.
    ArticleSelection which;
    // The history rows chosen (each stands for its article); when given, `which` only gives the
    // login and password.
    std::vector<std::int64_t> rows;
    // The new article: an empty title keeps each article's own, an empty category the blog's.
    ArticleInput article;
};

// What happened on each blog.
struct ArticleChanges {
    std::vector<BlogChange> changes;
};

struct UpdateOperation {
    using Input = UpdateInput;
    using Result = ArticleChanges;
    // Throws VelkarinError when the history shows no such article; a blog that fails is a change
    // of its own and the others go on.
    static Result Run(const RunContext& ctx, const Input& input);
};

}  // namespace velkarin
