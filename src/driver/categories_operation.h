#pragma once
// カテゴリ取得 and the command line's `categories`: the blog's category names, fetched through its
// registry row into catelist.txt.
#include <string>
#include <vector>

#include "platform/context.h"

namespace velkarin {

struct CategoriesInput {
    std::string loginId;
    std::string password;  // empty: the keyring's, when the settings keep passwords there
    std::string blogUrl;
};

struct CategoriesResult {
    std::vector<std::string> names;  // as written to catelist.txt
};

struct CategoriesOperation {
    using Input = CategoriesInput;
    using Result = CategoriesResult;
    // Throws VelkarinError when the blog's kind cannot list its categories, or the blog would not.
    static Result Run(const RunContext& ctx, const Input& input);
};

}  // namespace velkarin
