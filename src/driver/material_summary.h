#pragma once
// The summary of a posting run's material: per source, how many items the article got, or why
// none (not asked, the feed gate shut, a failure and its reason). Shown at the end of every run:
// material that is silently missing is what users complain about most.
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/post_run.h"

namespace velkarin {

// One line: "素材: 動画 1 件 / RSS 取得 / ブログ検索 3 件 / 楽天 なし（チェックなし） / Amazon なし（HTTP 403 …）".
std::string MaterialSummary(const Gathered& g);

// The same, one source a line, without "素材: ": "動画 1 件", "RSS 取得", …, "Amazon なし（…）".
std::vector<std::string> MaterialSummaryLines(const Gathered& g);

// True when a ticked shop (amazon, 楽天) put nothing into the article.
bool TickedSourceGaveNothing(const Gathered& g, const MaterialRequest& material);

}  // namespace velkarin
