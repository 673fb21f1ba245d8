#pragma once
// Today's services beside the classic ones, chosen in [sources] of velkarin.toml: the Rakuten
// OpenAPI, the Amazon Creators API, the YouTube Data API and the Hatena Bookmark search. Each
// writes the same work files, in the same line formats, as the classic source it stands in for, so
// the body is assembled as before. A failure keeps the earlier work files on disk and leaves the
// block out of the run's article; the outcome says why for the run's summary.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/xml_document.h"
#include "platform/context.h"
#include "sources/material_items.h"
#include "sources/source_outcome.h"

namespace velkarin {

// rel="sponsored noopener" for the links of a product block when [disclosure] sponsored_links is
// on (with the blank before it), else nothing.
std::string ProductLinkRel(const Settings& s);

// The Rakuten block lines (five per item, as the classic block) of an Ichiba item search answer.
std::vector<std::string> RakutenOpenApiLines(const nlohmann::json& answer, const Settings& s);
// The Amazon block lines (four per item, as the classic block; the price where the creator was).
std::vector<std::string> AmazonCreatorsLines(const nlohmann::json& answer, const Settings& s);

// rakuten_api = "openapi": rakuten.txt (raw answer in temp.txt) while `box` is ticked. `keyword`
// is the search keyword as typed.
SourceOutcome GetRakutenOpenApiItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                                     const std::string& rakutenid);

// amazon_api = "creators": amazon.txt (raw answer in xxx.txt) while `box` is ticked.
SourceOutcome GetAmazonCreatorsItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                                     const std::string& amazonid);
// Forgets the cached Creators API tokens (tests; a new client secret).
void ForgetAmazonTokens();

// youtube_api = "data-api": the iframe embed of the first video found, no browser. Empty embed on
// no video or a failure: nothing of it may reach a public article.
struct EmbedLookup {
    std::string embed;
    SourceOutcome outcome;
};
EmbedLookup GetYouTubeDataApiEmbed(const RunContext& ctx, const std::string& keyword);
// The share dialog's iframe for a video; empty when `videoId` is not 11 of [A-Za-z0-9_-].
std::string YouTubeIframe(const std::string& videoId, const std::string& title);

// blog_search = "hatena-bookmark": up to `count` entries into yahooblog.txt and yahoos.csv (the
// request and raw answer into yxxx.txt).
SourceOutcome GetHatenaBookmarks(const RunContext& ctx, const std::string& keyword, int16_t count);
// The lines of yahooblog.txt and yahoos.csv from the bookmark search's feed, up to `count` entries.
using BookmarkLines = BlogSearchLines;
BookmarkLines BookmarkFeedLines(const XmlDocument& feed, int16_t count);
// The embed of the search answer's first video, or why there is none.
EmbedLookup YouTubeEmbedFromAnswer(const nlohmann::json& answer);

}  // namespace velkarin
