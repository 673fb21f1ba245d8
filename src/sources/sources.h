#pragma once
// The content sources of a posting run. Each fetches one outside service and hands its result to
// the driver through a work file of the application folder (the video lookup as its result).
#include <cstdint>
#include <string>

#include "platform/context.h"
#include "sources/source_outcome.h"

namespace velkarin {

// Feed digest into temp.txt; true only when the whole digest was written (the material gate).
bool GetRss(const RunContext& ctx, const std::string& feedAddress);

// Blog-search digest into yahooblog.txt and yahoos.csv; `keyword` is already EUC-JP encoded.
// Keeps the earlier work files when the search fails.
SourceOutcome GetYahooBlogs(const RunContext& ctx, const std::string& keyword, int16_t count);

// Rakuten block into rakuten.txt while `box` is ticked; `keyword` is already UTF-8 encoded.
SourceOutcome GetRakutenItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                              const std::string& rakutenid);

// Amazon block into amazon.txt while `box` is ticked; `keyword` is already UTF-8 encoded.
SourceOutcome GetAmazonItems(const RunContext& ctx, const std::string& keyword, bool box, const std::string& amazonid);

// The embed code of the first video found for the keyword, or kNoVideoMessage.
extern const char kNoVideoMessage[];  // "該当画像はありませんでした。"
std::string GetYouTubeEmbed(const RunContext& ctx, const std::string& keyword);

}  // namespace velkarin
