// The Amazon block from the Creators API, the successor of the Product Advertising API. Every
// detail of its requests and answers is known only from public client code: the addresses are
// settings, the request's fixed words and the largest item count are the constants below.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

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

constexpr char kTokenScope[] = "creatorsapi::default";
constexpr int kMostAmazonItems = 10;
// A token is used only while this much of its life is left, so it does not expire mid-request.
constexpr std::chrono::seconds kTokenMargin{60};

using Clock = std::chrono::steady_clock;

struct CachedToken {
    std::string value;
    Clock::time_point usableUntil;
};

// Tokens live in memory only, for the program's life: one per token address, client and secret.
std::mutex gTokensMutex;
std::map<std::string, CachedToken> gTokens;

std::string TokenKey(const Settings::Sources& s) {
    return s.amazon_token_address + "\n" + s.amazon_client_id + "\n" +
           std::to_string(std::hash<std::string>{}(s.amazon_client_secret));
}

std::string FormValue(const std::string& v) { return EncodeQueryValue(v); }

// A token from the cache, else one token request. Empty with `why` set when none can be had.
std::string AccessToken(const RunContext& ctx, std::string& why) {
    const auto& s = ctx.settings.sources;
    const std::string key = TokenKey(s);
    {
        std::lock_guard<std::mutex> lock(gTokensMutex);
        auto it = gTokens.find(key);
        if (it != gTokens.end() && Clock::now() < it->second.usableUntil) return it->second.value;
        if (it != gTokens.end()) gTokens.erase(it);
    }
    HttpRequest req(ctx);
    req.Open("POST", s.amazon_token_address);
    req.SetAddressSetting("amazon_token_address");
    req.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    JsonAnswer answer =
        SendForJson(ctx, req,
                    "grant_type=client_credentials&client_id=" + FormValue(s.amazon_client_id) +
                        "&client_secret=" + FormValue(s.amazon_client_secret) + "&scope=" + FormValue(kTokenScope));
    if (!answer.ok()) {
        why = "トークンを取得できません: " + answer.error;
        return {};
    }
    const std::string token = JsonText(answer.doc, {"access_token"});
    if (token.empty()) {
        why = "トークンの応答に access_token がありません";
        return {};
    }
    long long life = 0;
    try {
        life = std::stoll(JsonText(answer.doc, {"expires_in"}));
    } catch (const std::exception&) {
        life = 0;  // no lifetime given: good for this run only
    }
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens[key] = {token, Clock::now() + std::chrono::seconds(std::max<long long>(life, 0)) - kTokenMargin};
    return token;
}

void ForgetToken(const Settings::Sources& s) {
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens.erase(TokenKey(s));
}

}  // namespace

void ForgetAmazonTokens() {
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens.clear();
}

std::vector<std::string> AmazonCreatorsLines(const json& answer, const Settings& s) {
    const std::string rel = ProductLinkRel(s);
    std::vector<std::string> lines;
    const json* items = JsonAt(answer, {"searchResult", "items"});
    if (!items || !items->is_array()) return lines;
    for (const json& item : *items) {
        const std::string page = LinkAttribute(JsonText(item, {"detailPageURL"}));
        const std::string amount = JsonText(item, {"offersV2", "listings", "0", "price", "money", "amount"});
        const std::string currency = JsonText(item, {"offersV2", "listings", "0", "price", "money", "currency"});
        std::string price;
        if (!amount.empty()) {
            const bool yen = currency.empty() || currency == "JPY";
            price = "価格：" + EscapeHtml(amount) + (yen ? "円" : " " + EscapeHtml(currency));
        }
        lines.push_back("<p>");
        lines.push_back("<a href=\"" + page + "\"" + rel + "><img src=\"" +
                        LinkAttribute(JsonText(item, {"images", "primary", "medium", "url"})) + "\"></a><br>");
        lines.push_back("<font size=-1><a href=\"" + page + "\"" + rel + ">" +
                        EscapeHtml(JsonText(item, {"itemInfo", "title", "displayValue"})) + "</a></font></p>");
        lines.push_back(price + "</p>");
    }
    return lines;
}

SourceOutcome GetAmazonCreatorsItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                                     const std::string& amazonid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    if (s.amazon_client_id.empty() || s.amazon_client_secret.empty()) {
        return SourceOutcome::Failed("amazon_client_id と amazon_client_secret を設定してください", true);
    }
    std::string why;
    const std::string token = AccessToken(ctx, why);
    if (token.empty()) return SourceOutcome::Failed(why, true);

    json request = {{"partnerTag", amazonid.empty() ? s.amazon_default_tag : amazonid},
                    {"keywords", keyword},
                    {"searchIndex", "All"},
                    {"itemCount", std::clamp<int>(count, 1, kMostAmazonItems)},
                    {"resources", json::array({"itemInfo.title", "images.primary.medium", "offersV2.listings.price"})}};
    HttpRequest req(ctx);
    req.Open("POST", s.amazon_creators_address);
    req.SetAddressSetting("amazon_creators_address");
    req.SetRequestHeader("Authorization", "Bearer " + token);
    req.SetRequestHeader("x-marketplace", s.amazon_marketplace);
    req.SetRequestHeader("Content-Type", "application/json");
    JsonAnswer answer = SendForJson(ctx, req, request.dump(-1, ' ', false, json::error_handler_t::replace), token);
    TrySourceStep([&] {
        WriteTextLines(ctx.folder.File(work_files::kPostLog),
                       {RedactSecrets(req.ResponseText(), ctx.settings, {token})});
    });
    if (!answer.ok()) {
        // A token the service no longer takes is not used again; the next run asks for a new one.
        if (req.Status() == 401) ForgetToken(s);
        return SourceOutcome::Failed(answer.error, true);
    }
    const std::vector<std::string> lines = AmazonCreatorsLines(answer.doc, ctx.settings);
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kAmazonBlock), lines); }, &why)) {
        return SourceOutcome::Failed(std::string(work_files::kAmazonBlock) + " を書けませんでした: " + why, true);
    }
    return SourceOutcome::Written(static_cast<int>(lines.size() / 4));
}

}  // namespace velkarin
