// The video embed from the YouTube Data API's search.list: no browser, one GET. The embed is the
// iframe the share dialog gives.
#include "net/url.h"
#include "platform/text.h"
#include "sources/html_fragment.h"
#include "sources/json_answer.h"
#include "sources/today_sources.h"

namespace velkarin {

namespace {

constexpr char kEmbedBase[] = "https://www.youtube.com/embed/";

bool IsVideoId(const std::string& id) {
    if (id.size() != 11) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string YouTubeIframe(const std::string& videoId, const std::string& title) {
    if (!IsVideoId(videoId)) return {};
    return "<iframe width=\"560\" height=\"315\" src=\"" + std::string(kEmbedBase) + videoId + "\" title=\"" +
           EscapeHtml(title) +
           "\" frameborder=\"0\" allow=\"accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; "
           "picture-in-picture; web-share\" referrerpolicy=\"strict-origin-when-cross-origin\" allowfullscreen>"
           "</iframe>";
}

EmbedLookup GetYouTubeDataApiEmbed(const RunContext& ctx, const std::string& keyword) {
    const auto& s = ctx.settings.sources;
    if (s.youtube_api_key.empty()) return {{}, SourceOutcome::Failed("youtube_api_key を設定してください", true)};
    HttpRequest req(ctx);
    req.Open("GET", s.youtube_api_address + "?part=snippet&q=" + EncodeQueryValue(keyword) +
                        "&type=video&maxResults=1&regionCode=JP&relevanceLanguage=ja&key=" +
                        EncodeQueryValue(s.youtube_api_key));
    JsonAnswer answer = SendForJson(ctx, req);
    if (!answer.ok()) return {{}, SourceOutcome::Failed(answer.error, true)};
    return YouTubeEmbedFromAnswer(answer.doc);
}

EmbedLookup YouTubeEmbedFromAnswer(const nlohmann::json& doc) {
    const nlohmann::json* first = JsonAt(doc, {"items", "0"});
    if (!first) return {{}, SourceOutcome::Failed("該当する動画がありません", true)};
    const std::string id = JsonText(*first, {"id", "videoId"});
    // search.list hands titles over with HTML character references already in them ("&#39;",
    // "&amp;"): resolved, so that escaping the title once gives each character once.
    std::string embed = YouTubeIframe(id, DecodeHtmlEntities(JsonText(*first, {"snippet", "title"})));
    if (embed.empty()) return {{}, SourceOutcome::Failed("動画 ID の形が正しくありません: " + OneLine(id), true)};
    return {embed, SourceOutcome::Written(1)};
}

}  // namespace velkarin
