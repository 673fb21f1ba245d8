// The Amazon block from the Creators API, the successor of the Product Advertising API. The
// requests are what Amazon's own SDK sends; the addresses are settings, the request's fixed words
// and the largest item count (from public readings of the documentation) are the constants below.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include "net/url.h"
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

// The token scope of each credential version, as Amazon's own SDK sends it.
constexpr char kTokenScope3[] = "creatorsapi::default";
constexpr char kTokenScope2[] = "creatorsapi/default";
constexpr int kMostAmazonItems = 10;
// A token is used only while this much of its life is left, so it does not expire mid-request.
constexpr std::chrono::seconds kTokenMargin{60};
// Tokens live an hour; a longer promise (up to one that would overflow the clock) is not believed.
constexpr std::chrono::seconds kLongestTokenLife{3600};

using Clock = std::chrono::steady_clock;

struct CachedToken {
    std::string value;
    Clock::time_point usableUntil;
};

// Tokens live in memory only, for the program's life: one per token address, client and secret.
std::mutex gTokensMutex;
std::map<std::string, CachedToken> gTokens;

// Credentials of version 2.x come from Cognito and speak its dialect; 3.x is today's.
bool Version2(const Settings::Sources& s) { return s.amazon_credential_version.rfind("2.", 0) == 0; }

std::string TokenKey(const Settings::Sources& s) {
    return AmazonTokenAddress(s) + "\n" + s.amazon_credential_version + "\n" + s.amazon_client_id + "\n" +
           std::to_string(std::hash<std::string>{}(s.amazon_client_secret));
}

std::string FormValue(const std::string& v) { return EncodeQueryValue(v); }

// The token goes into a header line: anything but visible ASCII could end the line and add headers.
bool UsableToken(const std::string& token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::chrono::seconds TokenLife(const json& answer) {
    const json* v = JsonAt(answer, {"expires_in"});
    double life = 0;  // no lifetime given: good for this run only
    if (v && v->is_number()) {
        life = v->get<double>();
    } else if (v && v->is_string()) {
        try {
            life = std::stod(v->get<std::string>());
        } catch (const std::exception&) {
            life = 0;
        }
    }
    if (!(life > 0)) return std::chrono::seconds(0);
    return life >= static_cast<double>(kLongestTokenLife.count()) ? kLongestTokenLife
                                                                  : std::chrono::seconds(static_cast<long long>(life));
}

std::string TokenFailure(const RunContext& ctx, const JsonAnswer& a) {
    if (JsonText(a.doc, {"error"}) == "invalid_client") {
        return "amazon_client_id と amazon_client_secret（と amazon_credential_version）を確かめてください（" +
               OneLine(RedactSecrets(JsonErrorText(a.doc), ctx.settings)) + "）";
    }
    return a.error;
}

// A token from the cache (`fresh` false), else one token request (`fresh` true). Empty with `why`
// set when none can be had.
std::string AccessToken(const RunContext& ctx, std::string& why, bool& fresh) {
    const auto& s = ctx.settings.sources;
    const std::string key = TokenKey(s);
    fresh = false;
    {
        std::lock_guard<std::mutex> lock(gTokensMutex);
        auto it = gTokens.find(key);
        if (it != gTokens.end() && Clock::now() < it->second.usableUntil) return it->second.value;
        if (it != gTokens.end()) gTokens.erase(it);
    }
    fresh = true;
    HttpRequest req(ctx);
    req.Open("POST", AmazonTokenAddress(s));
    req.SetAddressSetting("amazon_token_address");
    std::string body;
    if (Version2(s)) {
        req.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        body = "grant_type=client_credentials&client_id=" + FormValue(s.amazon_client_id) +
               "&client_secret=" + FormValue(s.amazon_client_secret) + "&scope=" + FormValue(kTokenScope2);
    } else {
        req.SetRequestHeader("Content-Type", "application/json");
        body = json{{"grant_type", "client_credentials"},
                    {"client_id", s.amazon_client_id},
                    {"client_secret", s.amazon_client_secret},
                    {"scope", kTokenScope3}}
                   .dump(-1, ' ', false, json::error_handler_t::replace);
    }
    JsonAnswer answer = SendForJson(ctx, req, body);
    if (!answer.ok()) {
        why = "トークンを取得できません: " + TokenFailure(ctx, answer);
        return {};
    }
    const std::string token = JsonText(answer.doc, {"access_token"});
    if (token.empty()) {
        why = "トークンの応答に access_token がありません";
        return {};
    }
    if (!UsableToken(token)) {
        why = "トークンの応答の access_token に使えない文字があります";
        return {};
    }
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens[key] = {token, Clock::now() + TokenLife(answer.doc) - kTokenMargin};
    return token;
}

void ForgetToken(const Settings::Sources& s) {
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens.erase(TokenKey(s));
}

// Zero hits come in three shapes: 404 ResourceNotFoundException; 200 with `searchResult.items: []`;
// 200 with only `errors:[{"code":"NoResults"}]`. Errors of another code beside no items are a
// failure.
bool NoItems(const JsonAnswer& a) {
    if (a.status == 404) return JsonText(a.doc, {"type"}) == "ResourceNotFoundException";
    if (a.status < 200 || a.status >= 300 || !a.doc.is_object()) return false;
    const json* items = JsonAt(a.doc, {"searchResult", "items"});
    if (items && (!items->is_array() || !items->empty())) return false;
    const json* errors = JsonAt(a.doc, {"errors"});
    if (!errors) return items != nullptr;
    if (!errors->is_array() || errors->empty()) return false;
    return std::all_of(errors->begin(), errors->end(),
                       [](const json& e) { return JsonText(e, {"code"}) == "NoResults"; });
}

// A 200 that lists errors beside its items: the errors are partial, the items good.
bool ItemsBesidePartialErrors(const JsonAnswer& a) {
    if (a.status < 200 || a.status >= 300) return false;
    const json* items = JsonAt(a.doc, {"searchResult", "items"});
    return items && items->is_array() && !items->empty();
}

// The service's failure in the summary's words, with its type and reason to look the case up.
std::string AmazonReason(const RunContext& ctx, const JsonAnswer& a) {
    const std::string type = JsonText(a.doc, {"type"});
    if (a.status == 0 || type.empty()) return a.error + TryAgainNote(a);
    const std::string reason = JsonText(a.doc, {"reason"});
    struct Plain {
        const char* code;  // a reason, else a type
        const char* words;
    };
    static const Plain kPlain[] = {
        {"AssociateNotEligible", "アカウントが Creators API の利用条件（販売実績）をまだ満たしていません"},
        {"InvalidPartnerTag",
         "パートナータグ（ウィンドウのアソシエイトタグ、なければ amazon_default_tag）が正しくありません"},
        {"InvalidAssociate", "この認証情報のアソシエイト アカウントが認められていません"},
        {"InvalidToken", "アクセストークンが受け付けられませんでした"},
        {"TokenExpired", "アクセストークンの期限が切れています"},
        {"AuthorizationFailed", "この認証情報では Creators API を使えません"},
        {"ThrottleException", "要求が多すぎます。しばらく待ってから投稿してください"},
        {"InternalServerException", "Amazon のサービスが応答できません"},
        {"UnauthorizedException", "認証が受け付けられませんでした"},
        {"AccessDeniedException", "アクセスが拒否されました"},
    };
    const std::string code = reason.empty() ? type : type + "/" + reason;
    for (const Plain& p : kPlain) {
        if (reason == p.code || (type == p.code))
            return std::string(p.words) + "（" + OneLine(code) + "）" + TryAgainNote(a);
    }
    return a.error + TryAgainNote(a);
}

}  // namespace

void ForgetAmazonTokens() {
    std::lock_guard<std::mutex> lock(gTokensMutex);
    gTokens.clear();
}

std::vector<std::string> AmazonCreatorsLines(const json& answer, const Settings& s) {
    std::vector<ShopItem> found;
    const json* items = JsonAt(answer, {"searchResult", "items"});
    if (!items || !items->is_array()) return {};
    for (const json& item : *items) {
        // An entry without a title or a link would be an empty block that still brings the label.
        const std::string title = JsonText(item, {"itemInfo", "title", "displayValue"});
        const std::string page = JsonText(item, {"detailPageURL"});
        if (title.empty() || LinkAttribute(page).empty()) continue;
        const std::string amount = JsonText(item, {"offersV2", "listings", "0", "price", "money", "amount"});
        const std::string currency = JsonText(item, {"offersV2", "listings", "0", "price", "money", "currency"});
        std::string price;
        if (!amount.empty()) {
            const bool yen = currency.empty() || currency == "JPY";
            price = "価格：" + amount + (yen ? "円" : " " + currency);
        }
        found.push_back({page, JsonText(item, {"images", "primary", "medium", "url"}), title, price, {}, {}});
    }
    return AmazonBlockLines(found, ProductLinkRel(s));
}

SourceOutcome GetAmazonCreatorsItems(const RunContext& ctx, const std::string& keyword, int16_t count, bool box,
                                     const std::string& amazonid) {
    if (!box) return SourceOutcome::NotAsked(kNotTicked);
    const auto& s = ctx.settings.sources;
    if (s.amazon_client_id.empty() || s.amazon_client_secret.empty()) {
        return SourceOutcome::Failed("amazon_client_id と amazon_client_secret を設定してください", true);
    }
    const json request = {
        {"partnerTag", amazonid.empty() ? s.amazon_default_tag : amazonid},
        {"keywords", keyword},
        {"searchIndex", "All"},
        {"itemCount", std::clamp<int>(count, 1, kMostAmazonItems)},
        {"resources", json::array({"itemInfo.title", "images.primary.medium", "offersV2.listings.price"})}};
    const std::string body = request.dump(-1, ' ', false, json::error_handler_t::replace);
    auto searchOnce = [&](const std::string& token) {
        HttpRequest req(ctx);
        req.Open("POST", s.amazon_creators_address);
        req.SetAddressSetting("amazon_creators_address");
        req.SetRequestHeader("Authorization", "Bearer " + token + (Version2(s) ? ", Version 2.3" : ""));
        req.SetRequestHeader("x-marketplace", s.amazon_marketplace);
        req.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
        req.SetRequestHeader("Accept", "application/json");
        JsonAnswer answer = SendForJson(ctx, req, body, token);
        TrySourceStep([&] {
            WriteTextLines(ctx.folder.File(work_files::kPostLog),
                           {RedactSecrets(req.ResponseText(), ctx.settings, {token})});
        });
        return answer;
    };
    auto search = [&](const std::string& token) {
        return SendWaitingOnceWhenAsked(ctx, [&] { return searchOnce(token); });
    };

    std::string why;
    bool fresh = false;
    std::string token = AccessToken(ctx, why, fresh);
    if (token.empty()) return SourceOutcome::Failed(why, true);
    JsonAnswer answer = search(token);
    if (answer.status == 401) {
        // A token the service no longer takes is not used again; a kept one is replaced once.
        ForgetToken(s);
        if (!fresh) {
            token = AccessToken(ctx, why, fresh);
            if (token.empty()) return SourceOutcome::Failed(why, true);
            answer = search(token);
            if (answer.status == 401) ForgetToken(s);
        }
    }
    std::string note;
    if (!answer.ok() && ItemsBesidePartialErrors(answer)) {
        note = "一部にエラー: " + answer.error;
    } else if (NoItems(answer)) {
        answer.doc = json();
    } else if (!answer.ok()) {
        return SourceOutcome::Failed(AmazonReason(ctx, answer), true);
    }
    const std::vector<std::string> lines = AmazonCreatorsLines(answer.doc, ctx.settings);
    if (!TrySourceStep([&] { WriteTextLines(ctx.folder.File(work_files::kAmazonBlock), lines); }, &why)) {
        return SourceOutcome::Failed(std::string(work_files::kAmazonBlock) + " を書けませんでした: " + why, true);
    }
    SourceOutcome written = SourceOutcome::Written(static_cast<int>(lines.size() / 4));
    written.reason = note;
    return written;
}

}  // namespace velkarin
