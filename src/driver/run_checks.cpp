/*
 * Judges a run's input from its values alone: ItemCountProblem words what is wrong with the count
 * as a message, and CheckBeforeGathering turns a non-empty message into a throw.
 */
#include "driver/run_checks.h"

#include <algorithm>

#include "platform/error.h"

namespace velkarin {

const char kNoCategoryMessage[] =
    "カテゴリーが選ばれていません。「カテゴリ取得」でブログのカテゴリー一覧を取り、投稿するカテゴリーを選んでください。";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string ItemCountProblem(const std::string& text) {
    auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    // base() points one past the last non-blank, so " 12 " gives "12"; for blank or empty text,
    // first is the end and last the beginning, hence >= below.
    auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    if (first >= last) return {};
    const std::string digits(first, last);
    // The tests below run in this order so that std::stoi sees one to five digits, at most 99999,
    // and cannot throw.
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // More digits than the limit has cannot be in range (leading zeros aside, which nobody types).
    if (!allDigits || digits.size() > 5 || std::stoi(digits) > kMaxItemCount) {
        return "取込数は 0 から " + std::to_string(kMaxItemCount) + " までの数字で入力してください（入力: " + text +
               "）。";
    }
    return {};
}

void CheckBeforeGathering(const ArticleInput& article) {
    // A loop skips only the category test; its item count is still checked.
    if (!article.loop && article.category.empty()) throw VelkarinError(kNoCategoryMessage, "category");
    if (std::string problem = ItemCountProblem(article.material.itemCount); !problem.empty())
        throw VelkarinError(problem, "item-count");
}

}  // namespace velkarin
