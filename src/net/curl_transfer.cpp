/*
 * Runs blocking transfers on one libcurl easy handle that is kept and reused. Prepare clears the
 * handle and registers this object as the user pointer of both callbacks; Perform then blocks
 * while OnData fills answer_ and OnProgress polls the cancel token. A callback can stop libcurl
 * only through its return value, so the reason stays in tooLarge_ or the token, and Perform reads
 * those before the result code. Prepare has to come before Perform.
 */
#include "net/curl_transfer.h"

#include <mutex>

#include "platform/error.h"

namespace velkarin {

CurlTransfer::CurlTransfer(std::string step) : step_(std::move(step)) {
    // curl_global_init is not thread-safe; every transfer of every thread passes here first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // A null handle is not reported here: Prepare tries once more and throws if that fails too.
    curl_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
    if (curl_) curl_easy_cleanup(curl_);
}

std::size_t CurlTransfer::OnData(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* t = static_cast<CurlTransfer*>(user);
    std::size_t n = size * nmemb;
    // The chunk that would pass the cap is dropped whole: with a limit of 10 and 8 bytes held, 2
    // more fit, while 3 more abort.
    if (t->answer_.size() + n > t->limit_) {
        t->tooLarge_ = true;
        return 0;  // aborts the transfer
    }
    t->answer_.append(ptr, n);
    return n;
}

int CurlTransfer::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<CurlTransfer*>(user);
    return t->cancel_ && t->cancel_->IsCancelled() ? 1 : 0;
}

CURL* CurlTransfer::Prepare(std::size_t maxBytes, const CancelToken* cancel) {
    if (cancel) cancel->ThrowIfCancelled();
    if (!curl_) curl_ = curl_easy_init();
    if (!curl_) throw VelkarinError("通信を準備できません。", step_);
    // Without this, options of the previous request would linger, among them its header list,
    // which HttpRequest::Send has freed by then.
    curl_easy_reset(curl_);
    answer_.clear();
    limit_ = maxBytes;
    tooLarge_ = false;
    cancel_ = cancel;
    errbuf_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress callback only with this at 0; left at its default, a cancel would
    // go unnoticed during the transfer.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf_);
    return curl_;
}

std::optional<TransferFailure> CurlTransfer::Perform() {
    tooLarge_ = false;
    errbuf_[0] = '\0';
    CURLcode rc = curl_easy_perform(curl_);
    // Comes before the result code, since a cancelled transfer ends as an aborted callback and
    // would otherwise be returned as Other.
    if (cancel_ && cancel_->IsCancelled()) throw Cancelled();
    if (tooLarge_) {
        answer_.clear();
        return TransferFailure{TransferFault::TooLarge, "上限 " + std::to_string(limit_) + " バイト"};
    }
    if (rc == CURLE_OK) return std::nullopt;
    TransferFault fault = TransferFault::Other;
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: fault = TransferFault::HostNotFound; break;
        case CURLE_COULDNT_CONNECT: fault = TransferFault::CannotConnect; break;
        case CURLE_OPERATION_TIMEDOUT: fault = TransferFault::TimedOut; break;
        default: break;
    }
    // libcurl does not fill the buffer for every error, hence the fallback to its general text for
    // the code.
    return TransferFailure{fault, errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(rc)), rc};
}

}  // namespace velkarin
