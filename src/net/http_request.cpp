#include "net/http_request.h"

#include <curl/curl.h>

#include <memory>

#include "net/curl_transfer.h"
#include "net/text_decode.h"
#include "platform/error.h"

namespace velkarin {

std::string HostOf(const std::string& url) {
    std::string rest = url;
    auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    auto end = rest.find_first_of("/?#");
    if (end != std::string::npos) rest = rest.substr(0, end);
    auto at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    return rest.empty() ? url : rest;
}

std::string HttpRequest::ResponseText() const { return DecodeToUtf8(response_, contentType_); }

HttpRequest::HttpRequest(const RunContext& ctx) : ctx_(ctx), transfer_(std::make_unique<CurlTransfer>("http")) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::Open(std::string method, std::string url) {
    method_ = std::move(method);
    url_ = std::move(url);
    headers_.clear();
    response_.clear();
    contentType_.clear();
    status_ = 0;
}

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::Send(const std::string& body) {
    response_.clear();
    CURL* c = transfer_->Prepare(static_cast<std::size_t>(ctx_.settings.http.max_response_bytes), &ctx_.cancel);
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ctx_.settings.http.connect_timeout_s));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(ctx_.settings.http.timeout_s));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");

    bool userAgentSet = false;
    curl_slist* list = nullptr;
    // Some servers never answer "Expect: 100-continue"; send the body at once.
    list = curl_slist_append(list, "Expect:");
    for (const auto& [name, value] : headers_) {
        if (curl_strequal(name.c_str(), "User-Agent")) {
            // An empty User-Agent is replaced by the program's own.
            userAgentSet = !value.empty();
            if (!userAgentSet) continue;
        }
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
    if (!userAgentSet) curl_easy_setopt(c, CURLOPT_USERAGENT, ctx_.settings.http.user_agent.c_str());
    if (method_ == "POST") {
        headerList.reset(curl_slist_append(headerList.release(), "Content-Type: text/xml; charset=utf-8"));
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // A blog that moved (http to https, a new path) must still get the call itself.
        curl_easy_setopt(c, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else if (method_ != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    const std::string host = HostOf(url_);
    if (auto failure = transfer_->Perform(host)) {
        throw VelkarinError(host + " に" + TransferFaultText(failure->fault) + ": " + failure->detail, "http");
    }
    response_ = std::move(transfer_->Answer());
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status_);
    char* ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) contentType_ = ct;
}

}  // namespace velkarin
