#include "browser/webdriver_client.h"

#include <curl/curl.h>

#include "net/plain_errors.h"

#include <mutex>

namespace velkarin {

namespace {

struct Transfer {
    std::string out;
    const CancelToken* cancel = nullptr;
};

std::size_t OnData(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    static_cast<Transfer*>(user)->out.append(ptr, size * nmemb);
    return size * nmemb;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->IsCancelled() ? 1 : 0;
}

std::string FirstLine(const std::string& s) {
    auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

}  // namespace

WebDriverError::WebDriverError(std::string code, std::string detail)
    : VelkarinError(PlainMessage(FailureOfWebDriverError(code, FirstLine(detail)), "",
                                 code + (detail.empty() ? std::string() : ": " + FirstLine(detail))),
                    "browser"),
      code_(std::move(code)),
      detail_(std::move(detail)) {}

WebDriverClient::WebDriverClient(std::string base) : base_(std::move(base)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
}

WebDriverClient::~WebDriverClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

nlohmann::json WebDriverClient::Call(const std::string& method, const std::string& path, const nlohmann::json& body,
                                     std::chrono::milliseconds timeout, const CancelToken* cancel) {
    if (cancel) cancel->ThrowIfCancelled();
    CURL* c = static_cast<CURL*>(curl_);
    if (!c) throw VelkarinError("ブラウザとの通信を準備できません。", "browser");
    curl_easy_reset(c);
    Transfer t;
    t.cancel = cancel;
    const std::string url = base_ + path;
    const std::string payload = method == "POST" ? body.dump() : std::string();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // chromedriver listens on loopback: no proxy of the environment may stand in between.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    } else if (method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->IsCancelled()) throw Cancelled();
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        throw VelkarinError("ブラウザが " + std::to_string(timeout.count() / 1000) + " 秒たっても応答しません。", "browser");
    }
    if (rc != CURLE_OK) {
        throw VelkarinError(std::string("ブラウザ（chromedriver）と通信できません: ") + curl_easy_strerror(rc), "browser");
    }
    nlohmann::json answer = nlohmann::json::parse(t.out, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        throw VelkarinError("ブラウザ（chromedriver）の応答を読めません。", "browser");
    }
    nlohmann::json value = answer.value("value", nlohmann::json());
    if (value.is_object() && value.contains("error") && value["error"].is_string()) {
        throw WebDriverError(value["error"].get<std::string>(), value.value("message", std::string()));
    }
    return value;
}

}  // namespace velkarin
