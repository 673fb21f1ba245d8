/*
 * Sends one WebDriver command at a time over HTTP with libcurl and turns the outcome into either a
 * JSON value or a typed exception. Call looks first for a failed transfer, then for an unreadable
 * answer, then for an error object inside "value"; that last case throws WebDriverError, which
 * keeps the code and detail for the caller to inspect. The failure kind and the message text of
 * such an error both come from one classification in FailureOfWebDriverError, so they agree.
 */
#include "browser/webdriver_client.h"

#include <curl/curl.h>

#include "net/curl_transfer.h"

namespace velkarin {

namespace {

// The WebDriver server answers on loopback at once or not at all.
constexpr long kConnectTimeoutMs = 5000;
// The largest answer taken from chromedriver: a page's whole markup fits many times over, a
// runaway answer does not fill the memory.
constexpr std::size_t kMaxAnswerBytes = 256u << 20;

std::string FirstLine(const std::string& s) {
    auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The message is tested before the code, and specific net errors before the general one. "unknown
// error" with "net::ERR_CONNECTION_RESET" passes the named cases and gives ConnectionFailed; with
// "net::ERR_CONNECTION_REFUSED" it stops earlier.
Failure FailureOfWebDriverError(const std::string& error, const std::string& message) {
    // A page the browser could not load comes as "unknown error: net::ERR_…" from Chromium.
    if (Contains(message, "ERR_NAME_NOT_RESOLVED")) return Failure::HostNotFound;
    if (Contains(message, "ERR_CONNECTION_REFUSED")) return Failure::ConnectionRefused;
    if (Contains(message, "ERR_CONNECTION_TIMED_OUT") || Contains(message, "ERR_TIMED_OUT")) return Failure::TimedOut;
    if (Contains(message, "ERR_CERT_") || Contains(message, "ERR_SSL_")) return Failure::TlsCertificate;
    // Must stay below the named net errors, since it matches them as well.
    if (Contains(message, "net::ERR_")) return Failure::ConnectionFailed;
    if (error == "no such element" || error == "stale element reference" || error == "element not interactable" ||
        error == "no such frame") {
        return Failure::PageChanged;
    }
    if (error == "timeout" || error == "script timeout") return Failure::TimedOut;
    // The message is searched too, so that a lost browser is recognised when it is reported under
    // another code.
    if (error == "no such window" || error == "invalid session id" || Contains(message, "not reachable") ||
        Contains(message, "window already closed")) {
        return Failure::BrowserClosed;
    }
    return Failure::BrowserFailed;
}

std::string_view WebDriverAdvice(Failure failure) {
    if (failure != Failure::BrowserFailed) return {};
    return "もう一度実行してください。続くときは Chromium と chromedriver の版が合っているかを確かめてください。";
}

namespace {

// Only the first line of the detail is classified and shown, so later lines cannot change the
// failure kind. An empty detail leaves the code alone, without ": ".
VelkarinError AnswerError(const std::string& code, const std::string& detail) {
    const std::string line = FirstLine(detail);
    const Failure failure = FailureOfWebDriverError(code, line);
    return VelkarinError(
        failure,
        PlainMessage(failure, "", code + (line.empty() ? std::string() : ": " + line), WebDriverAdvice(failure)),
        "browser");
}

}  // namespace

// The base is built before the members, so AnswerError still reads both strings before they are
// moved from.
WebDriverError::WebDriverError(std::string code, std::string detail)
    : VelkarinError(AnswerError(code, detail)), code_(std::move(code)), detail_(std::move(detail)) {}

WebDriverClient::WebDriverClient(std::string base)
    : base_(std::move(base)), transfer_(std::make_unique<CurlTransfer>("browser")) {}

// Defined here because unique_ptr needs the complete CurlTransfer to delete it, and the header
// only declares that class.
WebDriverClient::~WebDriverClient() = default;

nlohmann::json WebDriverClient::Call(const std::string& method, const std::string& path, const nlohmann::json& body,
                                     std::chrono::milliseconds timeout, const CancelToken* cancel) {
    CURL* c = transfer_->Prepare(kMaxAnswerBytes, cancel);
    const std::string url = base_ + path;
    // libcurl does not copy POSTFIELDS, so this string has to outlive Perform. For methods other
    // than POST the body is ignored.
    const std::string payload = method == "POST" ? body.dump() : std::string();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // chromedriver listens on loopback: no proxy of the environment may stand in between.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // Limits the whole transfer, connecting included; libcurl takes 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    // An empty Expect header stops libcurl from waiting for "100 Continue" before it sends a
    // larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    } else if (method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // libcurl keeps only the pointer to the list, so it must live through Perform; the owner then
    // frees it on the throwing paths too.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);
    auto failure = transfer_->Perform();
    if (failure && failure->fault == TransferFault::TooLarge) {
        throw VelkarinError(Failure::BrowserFailed,
                            "ブラウザ（chromedriver）の応答が大きすぎます（" + failure->detail + "）。", "browser");
    }
    if (failure && failure->fault == TransferFault::TimedOut) {
        throw VelkarinError(Failure::TimedOut,
                            "ブラウザが " + std::to_string(timeout.count() / 1000) + " 秒たっても応答しません。",
                            "browser");
    }
    if (failure) {
        throw VelkarinError(Failure::BrowserFailed, "ブラウザ（chromedriver）と通信できません: " + failure->detail,
                            "browser");
    }
    // With exceptions turned off, bad JSON comes back as a discarded value and is reported below
    // as a browser failure.
    nlohmann::json answer = nlohmann::json::parse(transfer_->Answer(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        throw VelkarinError(Failure::BrowserFailed, "ブラウザ（chromedriver）の応答を読めません。", "browser");
    }
    nlohmann::json value = answer.value("value", nlohmann::json());
    // An error is recognised by the shape of the answer, not by the HTTP status. A missing "value"
    // has become null and is returned as such.
    if (value.is_object() && value.contains("error") && value["error"].is_string()) {
        throw WebDriverError(value["error"].get<std::string>(), value.value("message", std::string()));
    }
    return value;
}

}  // namespace velkarin
