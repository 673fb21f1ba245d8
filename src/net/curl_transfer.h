#pragma once
// The one libcurl transfer of the program, under the HTTP request and the WebDriver client: the
// easy handle (kept from transfer to transfer, so a connection and its TLS handshake are reused),
// the global initialisation done once, a write sink capped at a size, a progress callback that
// aborts the transfer when the run is cancelled, and the words for a failed transfer. The caller
// sets what its protocol needs (address, method, headers, timeouts) on the prepared handle.
#include <cstddef>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "platform/cancel.h"

namespace velkarin {

// Why a transfer failed, for the caller's message.
enum class TransferFault { TimedOut, HostNotFound, CannotConnect, TooLarge, Other };

struct TransferFailure {
    TransferFault fault;
    std::string detail;        // libcurl's own account; for TooLarge "上限 N バイト"
    CURLcode code = CURLE_OK;  // libcurl's result, for the plain message of the case
};

class CurlTransfer {
public:
    // `step` names the step in the errors thrown ("http", "browser").
    explicit CurlTransfer(std::string step);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Resets the handle for the next transfer (its open connections stay), empties the answer and
    // fits the sink (at most `maxBytes`) and the cancel check. Returns the handle for the caller's
    // options. Throws VelkarinError when libcurl cannot give a handle, Cancelled when already cancelled.
    CURL* Prepare(std::size_t maxBytes, const CancelToken* cancel);

    // Runs the prepared transfer (again, for the next hop of a redirect the caller follows itself).
    // Throws Cancelled when the run was cancelled meanwhile. Returns the failure when the transfer
    // could not be made or its answer passed the cap (the answer is then dropped), nothing when it
    // was made.
    std::optional<TransferFailure> Perform();

    // The answer's bytes as received.
    std::string& Answer() { return answer_; }

private:
    static std::size_t OnData(char* ptr, std::size_t size, std::size_t nmemb, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::string step_;
    CURL* curl_ = nullptr;
    std::string answer_;
    std::size_t limit_ = 0;
    bool tooLarge_ = false;
    const CancelToken* cancel_ = nullptr;
    char errbuf_[CURL_ERROR_SIZE] = {0};
};

}  // namespace velkarin
