#pragma once
// A small W3C WebDriver client: JSON commands over HTTP to a chromedriver on loopback.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/cancel.h"
#include "platform/error.h"

namespace velkarin {

class CurlTransfer;

// The failure behind a WebDriver error: its "error" code and "message" (Chromium's "net::ERR_…"
// for a page it could not load).
Failure FailureOfWebDriverError(const std::string& error, const std::string& message);

// What to do about a failure of the browser; empty where the general advice fits.
std::string_view WebDriverAdvice(Failure failure);

// An error answer of the WebDriver server ("no such element", "timeout", ...).
class WebDriverError : public VelkarinError {
public:
    WebDriverError(std::string code, std::string detail);
    const std::string& code() const { return code_; }
    const std::string& detail() const { return detail_; }

private:
    std::string code_;
    std::string detail_;
};

class WebDriverClient {
public:
    // `base` is "http://127.0.0.1:PORT".
    explicit WebDriverClient(std::string base);
    ~WebDriverClient();
    WebDriverClient(const WebDriverClient&) = delete;
    WebDriverClient& operator=(const WebDriverClient&) = delete;

    // Sends one command and returns the "value" of the answer. Throws WebDriverError on an error
    // answer, VelkarinError when the server cannot be reached or does not answer within `timeout`,
    // and Cancelled when `cancel` (if given) is cancelled while waiting.
    nlohmann::json Call(const std::string& method, const std::string& path, const nlohmann::json& body,
                        std::chrono::milliseconds timeout, const CancelToken* cancel);

private:
    std::string base_;
    std::unique_ptr<CurlTransfer> transfer_;  // one handle, so that the connection is kept between commands
};

}  // namespace velkarin
