/*
 * Routes each material slot to the classic or today's service according to the settings, and
 * passes the service's result back. The routing keeps no state of its own. Classic searches get a
 * keyword encoded here, while today's services get it as typed.
 */
#include "sources/material_slots.h"

#include "sources/sources.h"
#include "sources/url_encode.h"

namespace velkarin {

bool FindFeedDigest(const RunContext& ctx) { return GetRss(ctx, ctx.settings.driver.feed_address); }

EmbedLookup FindVideoEmbed(const RunContext& ctx, const std::string& keyword) {
    if (ctx.settings.sources.youtube_api == YouTubeApi::DataApi) return GetYouTubeDataApiEmbed(ctx, keyword);
    std::string embed = GetYouTubeEmbed(ctx, keyword);
    // The classic lookup returns only a string, so its outcome is derived by comparing with the
    // "no video" sentence. This must happen before `embed` is moved into the result.
    SourceOutcome outcome =
        embed == kNoVideoMessage ? SourceOutcome::Failed("見つかりませんでした", false) : SourceOutcome::Written(1);
    return {std::move(embed), std::move(outcome)};
}

SourceOutcome FindBlogDigest(const RunContext& ctx, const std::string& keyword, int16_t count) {
    if (ctx.settings.sources.blog_search == BlogSearch::HatenaBookmark) return GetHatenaBookmarks(ctx, keyword, count);
    // This classic search takes the keyword percent-encoded as EUC, unlike the classic shops,
    // which take UTF-8.
    return GetYahooBlogs(ctx, UrlEncodeEuc(keyword), count);
}

SourceOutcome FindRakutenBlock(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                               const std::string& id) {
    if (ctx.settings.sources.rakuten_api == RakutenApi::OpenApi)
        return GetRakutenOpenApiItems(ctx, keyword, count, box, id);
    return GetRakutenItems(ctx, UrlEncodeUtf8(keyword), count, box, id);
}

SourceOutcome FindAmazonBlock(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                              const std::string& id) {
    if (ctx.settings.sources.amazon_api == AmazonApi::Creators)
        return GetAmazonCreatorsItems(ctx, keyword, count, box, id);
    // The classic lookup takes no count, so `count` affects only the Creators branch.
    return GetAmazonItems(ctx, UrlEncodeUtf8(keyword), box, id);
}

}  // namespace velkarin
