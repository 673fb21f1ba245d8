#pragma once
// The material slots of a run, one entry point each: the feed digest, the video embed, the
// blog-search digest and the two product blocks. Each picks the service [sources] of velkarin.toml
// chose for it and hands that service the keyword as typed or in the encoding its query takes, so
// the driver only says which slots to fill.
#include <cstdint>
#include <string>

#include "platform/context.h"
#include "sources/source_outcome.h"
#include "sources/today_sources.h"

namespace velkarin {

// The feed digest of [driver] feed_address into temp.txt; true only when the whole digest was
// written, which opens the material gate of the run.
bool FindFeedDigest(const RunContext& ctx);

// The embed of the first video found for the keyword. The classic lookup gives its "no video"
// sentence as the embed (the body has always carried it); today's service gives none.
EmbedLookup FindVideoEmbed(const RunContext& ctx, const std::string& keyword);

// The blog-search digest into yahooblog.txt and yahoos.csv, up to `count` entries.
SourceOutcome FindBlogDigest(const RunContext& ctx, const std::string& keyword, int16_t count);

// The Rakuten and the Amazon block into rakuten.txt and amazon.txt while `box` is ticked; `id` is
// the affiliate ID of the window (empty: the default of the settings).
SourceOutcome FindRakutenBlock(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                               const std::string& id);
SourceOutcome FindAmazonBlock(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                              const std::string& id);

}  // namespace velkarin
