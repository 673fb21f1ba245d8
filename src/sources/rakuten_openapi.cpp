// The Rakuten block from the Ichiba item search of the Rakuten OpenAPI (JSON, formatVersion=2).
// The host, path and version are kept in rakuten_openapi_address: they are known only from public
// client code. The answer becomes the classic block's five lines per item.
#include <algorithm>

#include "net/url.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "sources/html_fragment.h"
#include "sources/json_answer.h"
#include "sources/material_items.h"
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

// The item's own link: the affiliate address, else (no affiliate ID given) the plain item address.
std::string ItemLink(const json& item) {
    const std::string affiliate = JsonText(item, {"affiliateUrl"});
    return affiliate.empty() ? JsonText(item, {"itemUrl"}) : affiliate;
}

// The answer's list of items: `Items`, or `items` as later readings of the documentation write it.
const json* ItemList(const json& answer) {
    const json* items = JsonAt(answer, {"Items"});
    return items ? items : JsonAt(answer, {"items"});
}

// Zero hits: the gateway answers 404 {"error":"not_found"}, the classic service 200 without Items.
bool NoItems(const JsonAnswer& a) {
    if (a.status == 404) return JsonText(a.doc, {"error"}) == "not_found";
    return a.ok() && !ItemList(a.doc);
}

bool Holds(const std::string& text, std::string_view word) {
    return AsciiUpper(text).find(AsciiUpper(word)) != std::string::npos;
}

// The service's refusal as the summary says it: what to change, with the service's words where
// they help to look the case up.
std::string RakutenReason(const RunContext& ctx, const JsonAnswer& a) {
    if (a.status == 0 || a.doc.is_null()) return a.error;  // no answer, or not the service's JSON
    const auto& s = ctx.settings.sources;
    const std::string service = OneLine(RedactSecrets(JsonErrorText(a.doc), ctx.settings));
    if (Holds(service, "REFERRER")) {
        const std::string site = s.rakuten_origin.empty()
                                     ? "rakuten_origin が空です。"
                                     : "楽天のアプリが " + OneLine(s.rakuten_origin) + " を許可していません。";
        return site + "アプリに登録したサイト（許可されたWebサイト）を rakuten_origin に設定してください（" + service +
               "）";
    }
    if (a.status == 400 && Holds(service, "keyword")) {
        return "キーワードが受け付けられませんでした（語ごとに半角 2 文字以上、全体で半角 128 文字まで）";
    }
    if (Holds(service, "Configuration not found")) {
        return "楽天がこの版の API を受け付けません。rakuten_openapi_address の版（末尾）を確かめてください（" +
               service + "）";
    }
    if (Holds(service, "applicationId") || Holds(service, "accessKey") || a.status == 401) {
        return "rakuten_application_id と rakuten_access_key を確かめてください（" + service + "）";
    }
    if (a.status == 429)
        return "要求が多すぎます。しばらく待ってから投稿してください（" + service + "）" + TryAgainNote(a);
    if (a.status >= 500) {
        return "楽天のサービスが応答できません（HTTP " + std::to_string(a.status) +
               (service.empty() ? "" : " " + service) + "）" + TryAgainNote(a);
    }
    return a.error;
}

}  // namespace

std::string ProductLinkRel(const Settings& s) {
    return s.disclosure.sponsored_links ? " rel=\"sponsored noopener\"" : "";
}

std::vector<std::string> RakutenOpenApiLines(const json& answer, const Settings& s) {
    std::vector<ShopItem> found;
    const json* items = ItemList(answer);
    if (!items || !items->is_array()) return {};  // no hits: the answer has no Items
    for (const json& entry : *items) {
        const json& item = ItemFields(entry);
        // An entry without a name or a link would be an empty block that still brings the label.
        if (!item.is_object() || JsonText(item, {"itemName"}).empty()) continue;
        const std::string link = ItemLink(item);
        if (LinkAttribute(link).empty()) continue;
        std::string shopLink = JsonText(item, {"shopAffiliateUrl"});
        if (shopLink.empty()) shopLink = JsonText(item, {"shopUrl"});
        const std::string price = JsonText(item, {"itemPrice"});
        found.push_back({link, FirstImage(item), JsonText(item, {"itemName"}), price.empty() ? price : price + "円",
                         shopLink, JsonText(item, {"shopName"})});
    }
    return RakutenBlockLines(found, ProductLinkRel(s));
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

    JsonAnswer answer = SendWaitingOnceWhenAsked(ctx, [&] {
        HttpRequest req(ctx);
        req.Open("GET", address);
        if (!s.rakuten_origin.empty()) {
            // The service answers only requests that come from the site registered with the app.
            req.SetRequestHeader("Origin", s.rakuten_origin);
            req.SetRequestHeader("Referer", s.rakuten_origin);
        }
        JsonAnswer sent = SendForJson(ctx, req);
        TrySourceStep([&] {
            WriteTextLines(ctx.folder.File(work_files::kTemp), {RedactSecrets(req.ResponseText(), ctx.settings)});
        });
        return sent;
    });
    const bool none = NoItems(answer);
    if (!answer.ok() && !none) return SourceOutcome::Failed(RakutenReason(ctx, answer), true);

    const std::vector<std::string> lines =
        none ? std::vector<std::string>() : RakutenOpenApiLines(answer.doc, ctx.settings);
    std::string why;
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kRakutenBlock), lines); }, &why)) {
        return SourceOutcome::Failed(std::string(work_files::kRakutenBlock) + " を書けませんでした: " + why, true);
    }
    return SourceOutcome::Written(static_cast<int>(lines.size() / 5));
}

}  // namespace velkarin
