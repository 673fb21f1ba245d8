#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>

#include "net/curl_transfer.h"
#include "net/http_date.h"
#include "net/text_decode.h"
#include "net/transfer_failure.h"
#include "net/url.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {

namespace {

// Keeps the header lines of the last answer only: after a redirect the headers start afresh.
std::size_t OnHeader(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    const std::size_t n = size * nmemb;
    std::string line(ptr, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        headers->emplace_back(line.substr(0, colon), value);
    }
    return n;
}

// As many redirects as a browser follows before it gives up on an address.
constexpr int kMaxRedirects = 10;

}  // namespace

std::string BasicAuthorization(const std::string& user, const std::string& password) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string in = user + ":" + password;
    std::string out = "Basic ";
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string HttpRequest::ResponseHeader(const std::string& name) const {
    for (auto it = responseHeaders_.rbegin(); it != responseHeaders_.rend(); ++it) {
        if (curl_strequal(it->first.c_str(), name.c_str())) return it->second;
    }
    return {};
}

std::int64_t HttpRequest::ResponseDate() const { return HttpDateSeconds(ResponseHeader("Date")).value_or(0); }

std::string HttpRequest::ResponseText() const { return DecodeToUtf8(response_, contentType_); }

HttpRequest::HttpRequest(const RunContext& ctx) : ctx_(ctx), transfer_(std::make_unique<CurlTransfer>("http")) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::Open(std::string method, std::string url) {
    method_ = std::move(method);
    url_ = std::move(url);
    headers_.clear();
    addressSetting_.clear();
    response_.clear();
    contentType_.clear();
    responseHeaders_.clear();
    status_ = 0;
}

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::Send(const std::string& body) {
    // libcurl would take an address without its scheme for http://; the user meant something else.
    if (!HasWebScheme(url_))
        throw VelkarinError(Failure::BadAddress, PlainMessage(Failure::BadAddress, url_, ""), "http");
    response_.clear();
    responseHeaders_.clear();
    requestSent_ = false;
    CURL* c = transfer_->Prepare(static_cast<std::size_t>(ctx_.settings.http.max_response_bytes), &ctx_.cancel);
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ctx_.settings.http.connect_timeout_s));
    const auto& http = ctx_.settings.http;
    curl_easy_setopt(
        c, CURLOPT_TIMEOUT,
        static_cast<long>(HostIsUnder(url_, ctx_.settings.driver.fc2_domain) ? http.fc2_timeout_s : http.timeout_s));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &responseHeaders_);

    bool userAgentSet = false;
    bool contentTypeSet = false;
    bool authorizationSet = false;
    curl_slist* list = nullptr;
    // Some servers never answer "Expect: 100-continue"; send the body at once.
    list = curl_slist_append(list, "Expect:");
    for (const auto& [name, value] : headers_) {
        if (curl_strequal(name.c_str(), "User-Agent")) {
            // An empty User-Agent is replaced by the program's own.
            userAgentSet = !value.empty();
            if (!userAgentSet) continue;
        }
        if (curl_strequal(name.c_str(), "Content-Type")) contentTypeSet = true;
        if (curl_strequal(name.c_str(), "Authorization")) authorizationSet = true;
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
    if (!userAgentSet) curl_easy_setopt(c, CURLOPT_USERAGENT, ctx_.settings.http.user_agent.c_str());
    // PUT (an AtomPub entry replaced) carries its body the way a POST does, under its own name.
    if (method_ == "POST" || (method_ != "GET" && !body.empty())) {
        if (method_ != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
        if (!contentTypeSet) {
            headerList.reset(curl_slist_append(headerList.release(), "Content-Type: text/xml; charset=utf-8"));
        }
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // A blog that moved (http to https, a new path) must still get the call itself.
        curl_easy_setopt(c, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else if (method_ != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    // A POST carries the login and password in its body: its redirects are followed here, one by
    // one, and only where the secret stays with the same server.
    // A request with an Authorization header (REST, AtomPub) carries its credentials in the header,
    // whatever its method: the same rule holds for it.
    const bool guarded = method_ == "POST" || authorizationSet;
    if (guarded) curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    std::string current = url_;
    std::optional<TransferFailure> failure;
    for (int hop = 0;; ++hop) {
        failure = transfer_->Perform();
        if (!guarded || failure) break;
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        char* next = nullptr;
        if (code < 300 || code > 399 || curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) break;
        const std::string target = next;
        if (!RedirectKeepsSecrets(current, target)) {
            const std::string fix = !addressSetting_.empty() ? "velkarin.toml の " + addressSetting_ +
                                                                   " に正しいアドレスを指定してください。"
                                    : authorizationSet ? "正しいブログのアドレスを指定してください。"
                                                       : "正しい XML-RPC のアドレスを指定してください。";
            throw VelkarinError(HostOf(current) + " が別のサーバー " + QuotedServerText(target) +
                                    " へ転送しようとしました。パスワードを送らないよう中止しました。" + fix,
                                "http");
        }
        if (hop >= kMaxRedirects) {
            throw VelkarinError(
                HostOf(current) + " の転送が多すぎます（最後の転送先 " + QuotedServerText(target) + "）。", "http");
        }
        current = target;
        transfer_->Answer().clear();
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    }
    long requestBytes = 0;
    requestSent_ = curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK && requestBytes > 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status_);
    // Errors name the server that actually answered, which after a redirect is not the one asked.
    char* effective = nullptr;
    const std::string host = HostOf(curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective
                                        ? std::string(effective)
                                        : current);
    if (failure && failure->fault == TransferFault::TooLarge) {
        throw VelkarinError(host + " の応答が大きすぎます（" + failure->detail + "）。", "http");
    }
    if (failure) {
        const Failure kind = FailureOfCurlCode(failure->code);
        throw VelkarinError(kind, PlainMessage(kind, host, failure->detail), "http");
    }
    response_ = std::move(transfer_->Answer());
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status_);
    char* ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) contentType_ = ct;
}

}  // namespace velkarin
