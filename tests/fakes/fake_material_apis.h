#pragma once
// Stand-ins of the material services' APIs, answering as their public documentation and client code
// describe them (see the README's "Material today"): the Rakuten OpenAPI item search, the Amazon
// Creators API with its OAuth2 token endpoint, the YouTube Data API search and the Hatena Bookmark
// search feed. Each checks the keys it was given, answers the service's error shapes, and records
// every request with its headers.
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "fakes/fake_sources.h"

namespace velkarin::test {

// A canned answer that replaces the service's own (a failure shape).
struct ForcedAnswer {
    int status = 500;
    std::string body;
    std::string contentType = "application/json";
    std::string retryAfter = {};  // the Retry-After header, when not empty
    int times = 0;                // answered to this many requests, then the service answers again; 0: always
};

class FakeRakutenOpenApi : public FakeServer {
public:
    // Today's version, and the one the service has retired (it answers 400 "API Configuration not
    // found" there).
    static constexpr const char* kPath = "/ichibams/api/IchibaItem/Search/20260701";
    static constexpr const char* kRetiredPath = "/ichibams/api/IchibaItem/Search/20220601";
    FakeRakutenOpenApi(std::string applicationId, std::string accessKey, std::string origin);
    std::string Address() const { return Base() + kPath; }
    std::string RetiredAddress() const { return Base() + kRetiredPath; }
    // Items in the formatVersion=2 shape; the answer carries the first `hits` of them, with
    // affiliateUrl emptied when the request names no affiliate ID. None: 404 {"error":"not_found"}.
    void SetItems(nlohmann::json items);
    void Force(std::optional<ForcedAnswer> answer);
    // How the answer lists its items: today's `Items` of formatVersion=2, `items` in lower case as a
    // late-2026 reading of the documentation has it, or formatVersion=1's {"Item": {…}} in each.
    enum class ItemsShape { Version2, LowerCase, Version1Nested };
    void SetItemsShape(ItemsShape shape);

private:
    void Answer(const httplib::Request& req, httplib::Response& res);
    std::string applicationId_, accessKey_, origin_;
    ItemsShape shape_ = ItemsShape::Version2;
    std::mutex mutex_;
    nlohmann::json items_ = nlohmann::json::array();
    std::optional<ForcedAnswer> forced_;
};

// The Creators API with both token endpoints: Login with Amazon for credentials of version 3.3
// (JSON body) and Cognito for 2.3 (form body); a token is taken only with its version's
// Authorization form. Failures in the flat {"type","reason","message"} shape.
class FakeAmazonCreators : public FakeServer {
public:
    static constexpr const char* kTokenPath = "/auth/o2/token";
    static constexpr const char* kCognitoTokenPath = "/oauth2/token";
    static constexpr const char* kSearchPath = "/catalog/v1/searchItems";
    FakeAmazonCreators(std::string clientId, std::string clientSecret, int tokenLifetimeS = 3600);
    std::string TokenAddress() const { return Base() + kTokenPath; }
    std::string CognitoTokenAddress() const { return Base() + kCognitoTokenPath; }
    std::string SearchAddress() const { return Base() + kSearchPath; }
    // Items of `searchResult.items`; the answer carries the first `itemCount`. None: 404
    // ResourceNotFoundException.
    void SetItems(nlohmann::json items);
    // Partial errors listed beside the items of a 200 answer (empty: none).
    void SetPartialErrors(nlohmann::json errors);
    // How zero hits are answered: 404 ResourceNotFoundException, 200 with `searchResult.items: []`,
    // or 200 with only `errors:[{"code":"NoResults"}]`.
    enum class NoItemsShape { NotFound, EmptyItems, NoResultsError };
    void SetNoItemsShape(NoItemsShape shape);
    void ForceSearch(std::optional<ForcedAnswer> answer);
    // What the token endpoint answers to good credentials instead of its own token (e.g. an
    // access_token of any shape, which the search then takes).
    void ForceToken(std::optional<ForcedAnswer> answer);
    // Tokens issued so far; and makes every issued token unknown (as after the service's restart).
    int TokensIssued() const { return tokensIssued_.load(); }
    void RevokeTokens();

private:
    void Token(const httplib::Request& req, httplib::Response& res, bool cognito);
    void Search(const httplib::Request& req, httplib::Response& res);
    std::string clientId_, clientSecret_;
    int tokenLifetimeS_;
    std::mutex mutex_;
    std::vector<std::string> validTokens_;  // each as its Authorization header must carry it
    std::atomic<int> tokensIssued_{0};
    nlohmann::json items_ = nlohmann::json::array();
    nlohmann::json partialErrors_ = nlohmann::json::array();
    std::optional<ForcedAnswer> forcedSearch_, forcedToken_;
    NoItemsShape noItems_ = NoItemsShape::NotFound;
};

class FakeYouTubeDataApi : public FakeServer {
public:
    static constexpr const char* kPath = "/youtube/v3/search";
    explicit FakeYouTubeDataApi(std::string apiKey);
    std::string Address() const { return Base() + kPath; }
    // Results in search.list's shape: {"id":{"kind","videoId"},"snippet":{"title",…}}.
    void SetResults(nlohmann::json results);
    static nlohmann::json Video(const std::string& id, const std::string& title);

private:
    void Answer(const httplib::Request& req, httplib::Response& res);
    std::string apiKey_;
    std::mutex mutex_;
    nlohmann::json results_ = nlohmann::json::array();
};

class FakeHatenaBookmark : public FakeServer {
public:
    static constexpr const char* kSearchPath = "/search/text";
    FakeHatenaBookmark();
    std::string Address() const { return Base() + kSearchPath; }
    // The feed's entries (RSS 1.0 with dc:date), whatever the query.
    void SetEntries(std::vector<FeedEntry> entries);

private:
    std::mutex mutex_;
    std::vector<FeedEntry> entries_;
};

}  // namespace velkarin::test
