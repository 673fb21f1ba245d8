/*
 * Finds the blog's registry row by its address, settles the password and lets the row's own
 * function fetch the names.
 */
#include "driver/categories_operation.h"

#include "driver/blog_kind.h"
#include "keyring/keyring.h"
#include "platform/error.h"
#include "platform/failure.h"

namespace velkarin {

CategoriesResult CategoriesOperation::Run(const RunContext& ctx, const CategoriesInput& input) {
    const BlogService& kind = GetBlogKind(input.blogUrl, ctx.settings);
    // Tested before the password is looked up and before the call below, which needs the function
    // to be set.
    if (!kind.fetchCategories) {
        throw VelkarinError(Failure::Other,
                            "ブログ " + input.blogUrl + "（" + kind.displayName +
                                "）のカテゴリー一覧は取得できません。カテゴリー名を直接入力してください。",
                            "categories");
    }
    const std::string password = BlogPasswords(ctx).For(input.password, input.blogUrl, input.loginId);
    return {kind.fetchCategories(ctx, input.loginId, password, input.blogUrl)};
}

}  // namespace velkarin
