#pragma once
// What a posting run checks in the values it was given before it gathers anything: the sources'
// daily quotas are spent by gathering, so a run that would fail at its end must not start.
#include <string>

#include "driver/article_input.h"

namespace velkarin {

// The largest 取込数: the item count is a 16-bit number wherever it is read.
inline constexpr int kMaxItemCount = 32767;

// "カテゴリーが選ばれていません…": a post needs a category the blog has.
extern const char kNoCategoryMessage[];

// Why `text` is no 取込数 (whole decimal digits from 0 to kMaxItemCount; blanks around it and an
// empty text are fine); empty when it is one.
std::string ItemCountProblem(const std::string& text);

// The single run's article (the loop's come from wploop.csv): a category and a readable 取込数.
// Throws VelkarinError naming the first problem.
void CheckBeforeGathering(const ArticleInput& article);

}  // namespace velkarin
