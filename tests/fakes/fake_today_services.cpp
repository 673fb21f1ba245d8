/*
 * Serves canned JSON and feed answers over HTTP for two shops, a video search and a bookmark
 * search, so that client code can be run against them. Each constructor registers its handlers
 * before it calls Start. A test stores items through the setters, and a handler checks the
 * request's keys and parameters, then answers with a refusal or with the stored items, cut to the
 * number asked for. Setters run on the test's thread and handlers on the server's, so both take
 * mutex_ before touching the stored state. Answers can therefore be changed between requests while
 * the server runs.
 */
#include "fakes/fake_today_services.h"

#include <algorithm>

namespace velkarin::test {

using nlohmann::json;

namespace {

// Serialises with dump(), which throws on text that is not valid UTF-8, so stored items must hold
// UTF-8 strings.
void SendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json;charset=UTF-8");
}

// The body goes out as it stands, without a pass through json, so a forced answer may be broken
// JSON or no JSON at all.
void SendForced(httplib::Response& res, const ForcedAnswer& f) {
    res.status = f.status;
    res.set_content(f.body, f.contentType);
}

// Reads a number from the query. An absent parameter reads as an empty string, on which stoi
// throws, so absent, non-numeric and out-of-range values all end in the fallback.
std::size_t Count(const httplib::Request& req, const char* name, std::size_t fallback) {
    try {
        // The clamp comes before the cast because a negative int would turn into a huge size_t:
        // "-5" gives 0, not a number near the top of the range.
        return static_cast<std::size_t>(std::max(0, std::stoi(req.get_param_value(name))));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Copies at most n items, or all of them when there are fewer. Starting from json::array() makes
// an empty result serialise as [] and not as null.
json First(const json& items, std::size_t n) {
    json out = json::array();
    for (std::size_t i = 0; i < items.size() && i < n; ++i) out.push_back(items[i]);
    return out;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte such as 0xE3 has to stay positive for isalnum and for the
    // shift that picks the hex digit. It comes out as %E3, and a space as %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// ---- Rakuten OpenAPI ----

FakeRakutenOpenApi::FakeRakutenOpenApi(std::string applicationId, std::string accessKey, std::string origin)
    : applicationId_(std::move(applicationId)), accessKey_(std::move(accessKey)), origin_(std::move(origin)) {
    Http().Get(kPath, [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    Start();
}

void FakeRakutenOpenApi::SetItems(json items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = std::move(items);
}

// Puts one fixed answer in place of the normal handling until it is called again; std::nullopt
// brings the normal handling back.
void FakeRakutenOpenApi::Force(std::optional<ForcedAnswer> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    forced_ = std::move(answer);
}

void FakeRakutenOpenApi::Answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A forced answer goes out ahead of the checks, so even a request with a wrong key receives
    // it.
    if (forced_) return SendForced(res, *forced_);
    auto wrong = [&](const std::string& what) {
        SendJson(res, 400, {{"error", "wrong_parameter"}, {"error_description", what}});
    };
    if (req.get_param_value("applicationId") != applicationId_) return wrong("specify valid applicationId");
    if (req.get_param_value("accessKey") != accessKey_) return wrong("specify valid accessKey");
    // The app answers only its registered site.
    if (req.get_header_value("Origin") != origin_ && req.get_header_value("Referer") != origin_) {
        // Reached only when neither header equals origin_; one of the two is enough. The
        // comparison is exact, so a Referer with anything added after origin_ does not count.
        return SendJson(
            res, 403,
            {{"errors", {{"errorCode", 403}, {"errorMessage", "REQUEST_CONTEXT_BODY_HTTP_REFERRER_MISSING"}}}});
    }
    // An absent parameter reads as empty and is refused here too.
    if (req.get_param_value("format") != "json" || req.get_param_value("formatVersion") != "2") {
        return wrong("format and formatVersion=2 are expected");
    }
    // Without "hits" the answer holds up to 30 items. Zero, and a negative value clamped to zero
    // by Count, fall under the lower bound and are refused.
    const std::size_t hits = Count(req, "hits", 30);
    if (hits < 1 || hits > 30) return wrong("hits must be between 1 and 30");
    // First returns a copy, so blanking the links below leaves items_ whole for the next request
    // that does carry an affiliateId.
    json items = First(items_, hits);
    if (!req.has_param("affiliateId")) {
        for (json& item : items) item["affiliateUrl"] = "";
    }
    // The count is taken after the cut: with 40 stored items and hits=10 it says 10, not 40.
    json answer = {{"count", items.size()}, {"page", 1}, {"hits", items.size()}};
    if (!items.empty()) answer["Items"] = items;  // no hits: no Items key at all
    SendJson(res, 200, answer);
}

// ---- Amazon Creators API ----

FakeAmazonCreators::FakeAmazonCreators(std::string clientId, std::string clientSecret, int tokenLifetimeS)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)), tokenLifetimeS_(tokenLifetimeS) {
    Http().Post(kTokenPath, [this](const httplib::Request& req, httplib::Response& res) { Token(req, res); });
    Http().Post(kSearchPath, [this](const httplib::Request& req, httplib::Response& res) { Search(req, res); });
    Start();
}

void FakeAmazonCreators::SetItems(json items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = std::move(items);
}

void FakeAmazonCreators::ForceSearch(std::optional<ForcedAnswer> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedSearch_ = std::move(answer);
}

// Makes the tokens handed out so far fail in Search with 401. The counter tokensIssued_ is left
// alone, so the next token gets a new number and cannot equal a revoked one.
void FakeAmazonCreators::RevokeTokens() {
    std::lock_guard<std::mutex> lock(mutex_);
    validTokens_.clear();
}

void FakeAmazonCreators::Token(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // rfind from position 0 tests for a prefix, so a charset after the media type is accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        return SendJson(res, 400, {{"error", "invalid_request"}, {"error_description", "form body expected"}});
    }
    httplib::Params form;
    // Splits the body into its fields and undoes the percent-encoding, so the ID, secret and scope
    // below are compared in decoded form.
    httplib::detail::parse_query_text(req.body, form);
    auto field = [&](const char* name) {
        auto it = form.find(name);
        // An absent field counts as empty and so fails the comparison it is used in.
        return it == form.end() ? std::string() : it->second;
    };
    if (field("grant_type") != "client_credentials") {
        return SendJson(res, 400, {{"error", "unsupported_grant_type"}, {"error_description", "grant_type"}});
    }
    if (field("client_id") != clientId_ || field("client_secret") != clientSecret_) {
        return SendJson(res, 401, {{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
    }
    if (field("scope") != "creatorsapi::default") {
        return SendJson(res, 400, {{"error", "invalid_scope"}, {"error_description", "scope"}});
    }
    const std::string token = "Atza|stand-in-token-" + std::to_string(++tokensIssued_);
    validTokens_.push_back(token);
    // The lifetime is only reported to the client. Search accepts the token until RevokeTokens is
    // called, however much time has passed.
    SendJson(res, 200, {{"access_token", token}, {"token_type", "bearer"}, {"expires_in", tokenLifetimeS_}});
}

void FakeAmazonCreators::Search(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string auth = req.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    // The prefix test comes first so that substr runs only on a header at least as long as "Bearer
    // ".
    if (auth.rfind(bearer, 0) != 0 ||
        std::find(validTokens_.begin(), validTokens_.end(), auth.substr(bearer.size())) == validTokens_.end()) {
        // The extra braces make "errors" a list holding one object, where the Rakuten refusal has
        // a plain object.
        return SendJson(res, 401,
                        {{"errors", {{{"code", "Unauthorized"}, {"message", "The access token is not valid"}}}}});
    }
    if (forcedSearch_) return SendForced(res, *forcedSearch_);
    if (req.get_header_value("x-marketplace") != "www.amazon.co.jp") {
        return SendJson(res, 400, {{"errors", {{{"code", "InvalidParameterValue"}, {"message", "x-marketplace"}}}}});
    }
    // With false as the third argument a malformed body gives a discarded value instead of an
    // exception.
    json request = json::parse(req.body, nullptr, false);
    // The discarded test has to come first. A body that is no object contains no keys and is
    // refused; an absent itemCount reads as null, which is no integer, and is refused as well.
    if (request.is_discarded() || !request.contains("partnerTag") || !request.contains("keywords") ||
        request.value("searchIndex", "") != "All" || !request["itemCount"].is_number_integer()) {
        return SendJson(res, 400, {{"errors", {{{"code", "InvalidParameterValue"}, {"message", "request body"}}}}});
    }
    const int itemCount = request["itemCount"].get<int>();
    if (itemCount < 1 || itemCount > 10) {
        return SendJson(res, 400, {{"errors", {{{"code", "InvalidParameterValue"}, {"message", "itemCount"}}}}});
    }
    // totalResultCount covers all stored items while the list is cut: 12 stored and itemCount 10
    // give a total of 12 and ten items. With nothing stored, "items" is still there as an empty
    // list.
    SendJson(res, 200,
             {{"searchResult",
               {{"totalResultCount", items_.size()}, {"items", First(items_, static_cast<std::size_t>(itemCount))}}}});
}

// ---- YouTube Data API ----

FakeYouTubeDataApi::FakeYouTubeDataApi(std::string apiKey) : apiKey_(std::move(apiKey)) {
    Http().Get(kPath, [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    Start();
}

void FakeYouTubeDataApi::SetResults(json results) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_ = std::move(results);
}

// Builds one entry for SetResults. The video ID sits inside an "id" object, not directly in the
// entry.
json FakeYouTubeDataApi::Video(const std::string& id, const std::string& title) {
    return {{"kind", "youtube#searchResult"},
            {"id", {{"kind", "youtube#video"}, {"videoId", id}}},
            {"snippet", {{"title", title}, {"channelTitle", "stand-in"}}}};
}

void FakeYouTubeDataApi::Answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (req.get_param_value("key") != apiKey_) {
        return SendJson(res, 400,
                        {{"error",
                          {{"code", 400},
                           {"message", "API key not valid. Please pass a valid API key."},
                           {"errors", {{{"reason", "badRequest"}}}}}}});
    }
    if (req.get_param_value("part") != "snippet") {
        return SendJson(res, 400, {{"error", {{"code", 400}, {"message", "part"}}}});
    }
    // maxResults falls back to 5 and has no upper bound here; regionCode is echoed, empty when the
    // request had none.
    SendJson(res, 200,
             {{"kind", "youtube#searchListResponse"},
              {"regionCode", req.get_param_value("regionCode")},
              {"items", First(results_, Count(req, "maxResults", 5))}});
}

// ---- Hatena Bookmark search ----

FakeHatenaBookmark::FakeHatenaBookmark() {
    // The search address sends the client on to the feed's own address.
    Http().Get(kSearchPath, [](const httplib::Request& req, httplib::Response& res) {
        // The server has already decoded the query, so it is encoded again for the path: 桜 becomes
        // /q/%E6%A1%9C. A "/" or "?" in the words is encoded too and cannot alter the address.
        res.set_redirect("/q/" + PercentEncode(req.get_param_value("q")) + "?target=text&mode=rss", 301);
    });
    // The words in the path are not looked at: any search yields the stored entries. A client sees
    // them only if it follows the redirect above.
    Http().Get(R"(/q/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        res.set_content(Rss10Feed("はてなブックマーク検索", "https://b.hatena.ne.jp/", entries_),
                        "application/rss+xml; charset=utf-8");
    });
    Start();
}

void FakeHatenaBookmark::SetEntries(std::vector<FeedEntry> entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_ = std::move(entries);
}

}  // namespace velkarin::test
