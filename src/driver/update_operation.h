#pragma once
// 更新 of the history window and the command line's `update`: an article replaced on every blog the
// history shows it on.
#include <cstdint>
#include <filesystem>
#include <optional>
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
    // Where the body's relative local pictures are (empty: the application folder).
    std::filesystem::path pictureFolder;
};

// What happened on each blog; nothing when the title named several articles on one blog and none
// was chosen (`ambiguous` then lists them).
struct ArticleChanges {
    std::vector<BlogChange> changes;
    std::optional<AmbiguousArticles> ambiguous;
};

struct UpdateOperation {
    using Input = UpdateInput;
    using Result = ArticleChanges;
    // Throws VelkarinError when the history shows no such article; a blog that fails is a change
    // of its own and the others go on. Several articles of the title on one blog, none chosen:
    // nothing changes and `ambiguous` lists them.
    static Result Run(const RunContext& ctx, const Input& input);
};

}  // namespace velkarin
