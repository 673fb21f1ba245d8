#include "fakes/fake_material_apis.h"

#include <algorithm>
#include <map>

#include "platform/text.h"

namespace velkarin::test {

using nlohmann::json;

namespace {

void SendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json;charset=UTF-8");
}

// Answers with the forced answer when there is one for this request; one that was for a number of
// requests is dropped after the last.
bool SendForced(httplib::Response& res, std::optional<ForcedAnswer>& forced) {
    // Changes `forced`, so the caller must hold the mutex that guards it. With times = 2 the first
    // call leaves 1, and the second reaches 0 and clears it; with times = 0 the countdown is
    // skipped and the answer stays until it is replaced.
    if (!forced) return false;
    res.status = forced->status;
    res.set_content(forced->body, forced->contentType);
    if (!forced->retryAfter.empty()) res.set_header("Retry-After", forced->retryAfter);
    if (forced->times > 0 && --forced->times == 0) forced.reset();
    return true;
}

// A missing or non-numeric value makes std::stoi throw and gives the fallback, as does a number
// too large for int. Negative numbers become 0, so "-5" gives 0 while "abc" gives the fallback.
std::size_t Count(const httplib::Request& req, const char* name, std::size_t fallback) {
    try {
        return static_cast<std::size_t>(std::max(0, std::stoi(req.get_param_value(name))));
    } catch (const std::exception&) {
        return fallback;
    }
}

json First(const json& items, std::size_t n) {
    json out = json::array();
    for (std::size_t i = 0; i < items.size() && i < n; ++i) out.push_back(items[i]);
    return out;
}

// Works on UTF-8 bytes, so a multi-byte character becomes several escapes: "あ" gives %E3%81%82,
// and a space gives %20. The loop variable is unsigned because std::isalnum is undefined for
// negative values and the shift must yield 0 to 15.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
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

namespace {

// Each word at least two half-width characters (one kanji passes, one kana or symbol does not),
// at most 128 in all with a full-width character counting two.
bool RakutenKeywordValid(const std::string& keyword) {
    std::size_t total = 0;
    std::size_t start = 0;
    bool any = false;
    // Splits at single spaces. Using <= lets the loop end through start = end + 1 after the last
    // word; an empty keyword runs once with an empty word, leaves `any` false and is refused.
    while (start <= keyword.size()) {
        std::size_t end = keyword.find(' ', start);
        if (end == std::string::npos) end = keyword.size();
        const std::u32string word = Utf8ToUtf32(keyword.substr(start, end - start));
        std::size_t width = 0;
        for (char32_t c : word) width += c < 0x80 ? 1 : 2;
        const bool kanji =
            word.size() == 1 && ((word[0] >= 0x4E00 && word[0] <= 0x9FFF) || (word[0] >= 0x3400 && word[0] <= 0x4DBF));
        if (!word.empty()) {
            // Width alone is not enough: "あ" has width 2 but is a single character that is not
            // kanji, so it fails, while "本" passes. "a" fails with width 1 and "ab" passes.
            if (width < 2 || (word.size() == 1 && !kanji)) return false;
            any = true;
        }
        // Separating spaces count too: "猫 本" totals 2 + 1 + 2 = 5. Doubled spaces yield an empty
        // word, which is not refused but still adds its space to the total.
        total += width + (end < keyword.size() ? 1 : 0);
        start = end + 1;
    }
    return any && total <= 128;
}

// Here "errors" is a single object, not a list. Answer uses this shape for some failures and the
// flat "error" and "error_description" pair for wrong parameters.
json GatewayError(int code, const std::string& message) {
    return {{"errors", {{"errorCode", code}, {"errorMessage", message}}}};
}

}  // namespace

FakeRakutenOpenApi::FakeRakutenOpenApi(std::string applicationId, std::string accessKey, std::string origin)
    : applicationId_(std::move(applicationId)), accessKey_(std::move(accessKey)), origin_(std::move(origin)) {
    // Routes are registered first and Start() is called last, so the server does not begin without
    // them.
    Http().Get(kPath, [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    Http().Get(kRetiredPath, [](const httplib::Request&, httplib::Response& res) {
        SendJson(res, 400, GatewayError(400, "API Configuration not found"));
    });
    Start();
}

void FakeRakutenOpenApi::SetItems(json items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = std::move(items);
}

void FakeRakutenOpenApi::Force(std::optional<ForcedAnswer> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    forced_ = std::move(answer);
}

void FakeRakutenOpenApi::Answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Comes before the key checks, so a forced answer is sent whatever the request contains, and a
    // request with bad keys also uses up one of its `times`.
    if (SendForced(res, forced_)) return;
    auto wrong = [&](const std::string& what) {
        SendJson(res, 400, {{"error", "wrong_parameter"}, {"error_description", what}});
    };
    if (!req.has_param("accessKey") && !req.has_header("accessKey")) {
        return SendJson(res, 400, GatewayError(400, "accessKey must be present as a query parameter or in the header"));
    }
    if (req.get_param_value("applicationId") != applicationId_) return wrong("specify valid applicationId");
    if (req.get_param_value("accessKey") != accessKey_) return wrong("specify valid accessKey");
    // The app answers only its registered site.
    const std::string origin = req.get_header_value("Origin"), referer = req.get_header_value("Referer");
    if (origin.empty() && referer.empty()) {
        return SendJson(res, 403, GatewayError(403, "REQUEST_CONTEXT_BODY_HTTP_REFERRER_MISSING"));
    }
    // One matching header is enough. The whole string is compared, so a Referer with a path after
    // the origin does not match by itself.
    if (origin != origin_ && referer != origin_) {
        return SendJson(res, 403, GatewayError(403, "HTTP_REFERRER_NOT_ALLOWED"));
    }
    if (req.get_param_value("format") != "json" || req.get_param_value("formatVersion") != "2") {
        return wrong("format and formatVersion=2 are expected");
    }
    if (!RakutenKeywordValid(req.get_param_value("keyword"))) return wrong("keyword is not valid");
    // Without `hits` the count is 30. "0" and "-1" both arrive as 0 and are refused below, as is
    // 31; values are not clamped into the range.
    const std::size_t hits = Count(req, "hits", 30);
    if (hits < 1 || hits > 30) return wrong("hits must be between 1 and 30");
    // This is a copy, so the edits below change only this answer and leave items_ as the test set
    // it.
    json items = First(items_, hits);
    if (!req.has_param("affiliateId")) {
        for (json& item : items) {
            // The type check matters: indexing a string or number by key throws, and a null would
            // silently turn into an object. This must also run before the nesting below, or the
            // field would land beside "Item" instead of inside it.
            if (item.is_object()) item["affiliateUrl"] = "";
        }
    }
    if (items.empty()) return SendJson(res, 404, {{"error", "not_found"}});
    if (shape_ == ItemsShape::Version1Nested) {
        for (json& item : items) item = json{{"Item", item}};
    }
    const char* key = shape_ == ItemsShape::LowerCase ? "items" : "Items";
    // The counts describe the list after the cut: with 5 items loaded and hits=2, both "count" and
    // "hits" are 2.
    SendJson(res, 200, {{"count", items.size()}, {"page", 1}, {"hits", items.size()}, {"pageCount", 1}, {key, items}});
}

void FakeRakutenOpenApi::SetItemsShape(ItemsShape shape) {
    std::lock_guard<std::mutex> lock(mutex_);
    shape_ = shape;
}

// ---- Amazon Creators API ----

namespace {

json Flat(const std::string& type, const std::string& reason, const std::string& message) {
    json out = {{"type", type}, {"message", message}};
    // The key is left out altogether when there is no reason, as in the
    // "ResourceNotFoundException" answer.
    if (!reason.empty()) out["reason"] = reason;
    return out;
}

}  // namespace

FakeAmazonCreators::FakeAmazonCreators(std::string clientId, std::string clientSecret, int tokenLifetimeS)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)), tokenLifetimeS_(tokenLifetimeS) {
    // Both token addresses share one handler; the flag selects the expected body format, the scope
    // and the form of the Authorization value.
    Http().Post(kTokenPath, [this](const httplib::Request& req, httplib::Response& res) { Token(req, res, false); });
    Http().Post(kCognitoTokenPath,
                [this](const httplib::Request& req, httplib::Response& res) { Token(req, res, true); });
    Http().Post(kSearchPath, [this](const httplib::Request& req, httplib::Response& res) { Search(req, res); });
    Start();
}

void FakeAmazonCreators::SetItems(json items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = std::move(items);
}

void FakeAmazonCreators::SetPartialErrors(json errors) {
    std::lock_guard<std::mutex> lock(mutex_);
    partialErrors_ = std::move(errors);
}

void FakeAmazonCreators::SetNoItemsShape(NoItemsShape shape) {
    std::lock_guard<std::mutex> lock(mutex_);
    noItems_ = shape;
}

void FakeAmazonCreators::ForceSearch(std::optional<ForcedAnswer> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedSearch_ = std::move(answer);
}

void FakeAmazonCreators::ForceToken(std::optional<ForcedAnswer> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedToken_ = std::move(answer);
}

void FakeAmazonCreators::RevokeTokens() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgets forced tokens as well as issued ones. tokensIssued_ is not reset, so the next token
    // gets a new number and an old one does not become valid again.
    validTokens_.clear();
}

void FakeAmazonCreators::Token(const httplib::Request& req, httplib::Response& res, bool cognito) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Login with Amazon takes JSON (as Amazon's SDK sends it), Cognito a form.
    const std::string contentType = req.get_header_value("Content-Type");
    const char* expected = cognito ? "application/x-www-form-urlencoded" : "application/json";
    // A prefix test, so a parameter such as "; charset=utf-8" after the media type is accepted.
    if (contentType.rfind(expected, 0) != 0) {
        return SendJson(res, 400,
                        {{"error", "invalid_request"}, {"error_description", std::string(expected) + " expected"}});
    }
    std::map<std::string, std::string> fields;
    if (cognito) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        fields.insert(form.begin(), form.end());
    } else {
        // With exceptions turned off, malformed text yields a discarded value, which is not an
        // object and so gets the same 400 as an array or a number.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            return SendJson(res, 400, {{"error", "invalid_request"}, {"error_description", "JSON object expected"}});
        }
        for (const auto& [k, v] : body.items()) {
            // Values that are not strings are skipped. The lookups below then read them, like
            // missing fields, as empty strings.
            if (v.is_string()) fields[k] = v.get<std::string>();
        }
    }
    if (fields["grant_type"] != "client_credentials") {
        return SendJson(res, 400, {{"error", "unsupported_grant_type"}, {"error_description", "grant_type"}});
    }
    if (fields["client_id"] != clientId_ || fields["client_secret"] != clientSecret_) {
        return SendJson(res, 401, {{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
    }
    if (fields["scope"] != (cognito ? "creatorsapi/default" : "creatorsapi::default")) {
        return SendJson(res, 400, {{"error", "invalid_scope"}, {"error_description", "scope"}});
    }
    // Reached only after the format, grant type, credentials and scope have passed, so bad
    // credentials still get their 401 while an answer is forced. This branch does not raise
    // tokensIssued_.
    if (forcedToken_) {
        // A forced token is one the search takes too, whatever it looks like.
        json forced = json::parse(forcedToken_->body, nullptr, false);
        if (forced.is_object() && forced.contains("access_token") && forced["access_token"].is_string()) {
            validTokens_.push_back("Bearer " + forced["access_token"].get<std::string>());
        }
        // Must follow the reading of the body, because SendForced may clear forcedToken_ when its
        // last use is spent.
        SendForced(res, forcedToken_);
        return;
    }
    const std::string token = "Atza|stand-in-token-" + std::to_string(++tokensIssued_);
    // Stores the complete header value that Search compares. A Cognito token sent without its
    // version suffix is therefore refused, and so is the other kind sent with one.
    validTokens_.push_back("Bearer " + token + (cognito ? ", Version 2.3" : ""));
    // The lifetime is only announced to the client; no clock is checked here, and a token stays
    // accepted until RevokeTokens.
    SendJson(res, 200, {{"access_token", token}, {"token_type", "bearer"}, {"expires_in", tokenLifetimeS_}});
}

void FakeAmazonCreators::Search(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string auth = req.get_header_value("Authorization");
    // Comes before the forced answer, so a forced search failure is seen only by a client that
    // holds an accepted token; a 401 here does not use up its `times`.
    if (std::find(validTokens_.begin(), validTokens_.end(), auth) == validTokens_.end()) {
        return SendJson(res, 401, Flat("UnauthorizedException", "InvalidToken", "The access token is not valid."));
    }
    if (SendForced(res, forcedSearch_)) return;
    if (req.get_header_value("x-marketplace") != "www.amazon.co.jp") {
        return SendJson(res, 400, Flat("ValidationException", "FieldValidationFailed", "x-marketplace is required"));
    }
    json request = json::parse(req.body, nullptr, false);
    // The order matters: contains() is false for anything but an object, so value() and the key
    // lookup are not reached for arrays or scalars, where they would throw. A missing itemCount is
    // read as null and fails the integer test.
    if (request.is_discarded() || !request.contains("partnerTag") || !request.contains("keywords") ||
        request.value("searchIndex", "") != "All" || !request["itemCount"].is_number_integer()) {
        return SendJson(res, 400, Flat("ValidationException", "FieldValidationFailed", "request body"));
    }
    const int itemCount = request["itemCount"].get<int>();
    if (itemCount < 1 || itemCount > 10) {
        return SendJson(res, 400, Flat("ValidationException", "FieldValidationFailed", "itemCount"));
    }
    if (items_.empty()) {
        // Each case returns, so the code after this block runs only when there are items. Partial
        // errors are therefore not added to a zero-hit answer.
        switch (noItems_) {
            case NoItemsShape::NotFound:
                return SendJson(res, 404, Flat("ResourceNotFoundException", "", "No results found for the request."));
            case NoItemsShape::EmptyItems:
                return SendJson(res, 200, {{"searchResult", {{"totalResultCount", 0}, {"items", json::array()}}}});
            case NoItemsShape::NoResultsError:
                return SendJson(
                    res, 200,
                    {{"errors", {{{"code", "NoResults"}, {"message", "No results found for the request."}}}}});
        }
    }
    // The total counts all loaded items, while the list is cut: with 3 loaded and itemCount 2, the
    // answer says 3 and carries 2.
    json answer = {{"searchResult",
                    {{"totalResultCount", items_.size()},
                     {"searchURL", "https://www.amazon.co.jp/s?k=stand-in"},
                     {"items", First(items_, static_cast<std::size_t>(itemCount))}}}};
    if (!partialErrors_.empty()) answer["errors"] = partialErrors_;
    SendJson(res, 200, answer);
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

// Builds one element for the array given to SetResults. The video ID sits inside a nested "id"
// object, not directly at the top level.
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
    // Without maxResults at most 5 results are sent, and "0" gives an empty list. Having no
    // results is still a 200 with empty "items", and regionCode is echoed as received.
    SendJson(res, 200,
             {{"kind", "youtube#searchListResponse"},
              {"regionCode", req.get_param_value("regionCode")},
              {"items", First(results_, Count(req, "maxResults", 5))}});
}

// ---- Hatena Bookmark search ----

FakeHatenaBookmark::FakeHatenaBookmark() {
    // The search address sends the client on to the feed's own address.
    Http().Get(kSearchPath, [](const httplib::Request& req, httplib::Response& res) {
        // The library hands over `q` already decoded, so it must be encoded again to fit in a
        // path: "a b" becomes /q/a%20b with the fixed query after it. The client has to follow the
        // redirect to reach the feed.
        res.set_redirect("/q/" + PercentEncode(req.get_param_value("q")) + "?target=text&mode=rss", 301);
    });
    // The pattern accepts whatever follows /q/, including further slashes, and the handler does
    // not read the words, so different searches get the same entries.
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
