// The Rakuten block from the Ichiba item search of the Rakuten OpenAPI (JSON, formatVersion=2).
// The host, path and version are kept in rakuten_openapi_address: they are known only from public
// client code. The answer becomes the classic block's five lines per item.
#include <algorithm>

#include "platform/secrets.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
#include "sources/json_answer.h"
#include "sources/source_steps.h"
#include "sources/today_sources.h"

namespace velkarin {

using nlohmann::json;

namespace {

// The service takes 1 to 30 items a request.
constexpr int kMostRakutenHits = 30;

// formatVersion=2 gives the item's fields directly; version 1 wraps each in {"Item": {…}}.
const json& ItemFields(const json& entry) {
    const json* inner = JsonAt(entry, {"Item"});
    return inner && inner->is_object() ? *inner : entry;
}

std::string FirstImage(const json& item) {
    const json* first = JsonAt(item, {"mediumImageUrls", "0"});
    if (!first) return {};
    return first->is_string() ? first->get<std::string>() : JsonText(*first, {"imageUrl"});
}

}  // namespace

std::string ProductLinkRel(const Settings& s) {
    return s.disclosure.sponsored_links ? " rel=\"sponsored noopener\"" : "";
}

std::vector<std::string> RakutenOpenApiLines(const json& answer, const Settings& s) {
    const std::string rel = ProductLinkRel(s);
    std::vector<std::string> lines;
    const json* items = JsonAt(answer, {"Items"});
    if (!items || !items->is_array()) return lines;  // no hits: the answer has no Items
    for (const json& entry : *items) {
        const json& item = ItemFields(entry);
        std::string affiliate = JsonText(item, {"affiliateUrl"});
        if (affiliate.empty()) affiliate = JsonText(item, {"itemUrl"});  // no affiliate ID given
        std::string shopLink = JsonText(item, {"shopAffiliateUrl"});
        if (shopLink.empty()) shopLink = JsonText(item, {"shopUrl"});
        const std::string link = LinkAttribute(affiliate);
        const std::string price = JsonText(item, {"itemPrice"});
        lines.push_back("<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">");
        lines.push_back("<a href=\"" + link + "\"" + rel + "><img src=\"" + LinkAttribute(FirstImage(item)) +
                        "\"></a></td><td valign=\"top\">");
        lines.push_back("<p><font size=-1><a href=\"" + link + "\"" + rel + ">" +
                        EscapeHtml(JsonText(item, {"itemName"})) + "</a></font></p>");
        lines.push_back("<p>価格：" + (price.empty() ? std::string() : EscapeHtml(price) + "円") + "</p>");
        lines.push_back("<p>ショップ：<font size=-1><a href=\"" + LinkAttribute(shopLink) + "\"" + rel + ">" +
                        EscapeHtml(JsonText(item, {"shopName"})) + "</a></font></br></p></td></tr></table></p>");
    }
    return lines;
}

SourceOutcome GetRakutenOpenApiItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                                     const std::string& rakutenid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    if (s.rakuten_application_id.empty() || s.rakuten_access_key.empty()) {
        return SourceOutcome::Failed("rakuten_application_id と rakuten_access_key を設定してください", true);
    }
    const std::string affiliateId = rakutenid.empty() ? s.rakuten_default_affiliate_id : rakutenid;
    std::string address = s.rakuten_openapi_address + "?applicationId=" + EncodeQueryValue(s.rakuten_application_id) +
                          "&accessKey=" + EncodeQueryValue(s.rakuten_access_key);
    // Without an affiliate ID the service still answers, with empty affiliate addresses.
    if (!affiliateId.empty()) address += "&affiliateId=" + EncodeQueryValue(affiliateId);
    address += "&keyword=" + EncodeQueryValue(keyword) +
               "&hits=" + std::to_string(std::clamp<int>(count, 1, kMostRakutenHits)) + "&format=json&formatVersion=2";

    HttpRequest req(ctx);
    req.Open("GET", address);
    if (!s.rakuten_origin.empty()) {
        // The service answers only requests that come from the site registered with the app.
        req.SetRequestHeader("Origin", s.rakuten_origin);
        req.SetRequestHeader("Referer", s.rakuten_origin);
    }
    JsonAnswer answer = SendForJson(ctx, req);
    TrySourceStep(
        [&] { WriteTextLines(ctx.folder.File(work_files::kTemp), {RedactSecrets(req.ResponseText(), ctx.settings)}); });
    if (!answer.ok()) return SourceOutcome::Failed(answer.error, true);

    const std::vector<std::string> lines = RakutenOpenApiLines(answer.doc, ctx.settings);
    std::string why;
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kRakutenBlock), lines); }, &why)) {
        return SourceOutcome::Failed(std::string(work_files::kRakutenBlock) + " を書けませんでした: " + why, true);
    }
    return SourceOutcome::Written(static_cast<int>(lines.size() / 5));
}

}  // namespace velkarin
