#pragma once
// One synchronous HTTP request over libcurl: open, set a header, send, read the answer.
// Timeouts (fc2_timeout_s for hosts under [driver] fc2_domain), the User-Agent and the largest
// answer accepted come from [http]; TLS is verified; a request that cannot be made throws
// VelkarinError naming the host. An HTTP error status is not an error here: the answer text is
// kept and the status can be read.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/context.h"

namespace velkarin {

class CurlTransfer;

class HttpRequest {
public:
    explicit HttpRequest(const RunContext& ctx);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Prepares one request; may be called again for the next request on the same object.
    void Open(std::string method, std::string url);
    void SetRequestHeader(std::string name, std::string value);
    // The velkarin.toml key the address comes from, for a request to a service rather than to the
    // blog: a refused redirect then tells the user which setting to put right.
    void SetAddressSetting(std::string key) { addressSetting_ = std::move(key); }
    // Sends the request (with `body` for POST, as UTF-8) and waits for the whole answer.
    void Send(const std::string& body = {});

    // The answer decoded to UTF-8 (by the charset of Content-Type or the XML declaration).
    std::string ResponseText() const;
    const std::string& ResponseBytes() const { return response_; }
    long Status() const { return status_; }
    const std::string& ContentType() const { return contentType_; }
    const std::string& Url() const { return url_; }
    // Whether the last Send got its request out to the server, even when it then failed (no answer
    // in time, an answer too large, the connection lost): a server may have acted on it.
    bool RequestSent() const { return requestSent_; }
    // A header of the answer (the last one of that name, compared without regard to case); empty
    // when the answer has none.
    std::string ResponseHeader(const std::string& name) const;
    // The server's clock as the answer's Date header gives it, seconds since 1970 UTC; 0 when the
    // answer has none or it cannot be read.
    std::int64_t ResponseDate() const;

private:
    const RunContext& ctx_;
    // One transfer for every request of this object, so the calls of one publisher share a
    // connection (and its TLS handshake) with the blog.
    std::unique_ptr<CurlTransfer> transfer_;
    std::string method_;
    std::string url_;
    std::string addressSetting_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string response_;
    std::string contentType_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    long status_ = 0;
    bool requestSent_ = false;
};

// The value of an "Authorization" header for HTTP Basic authentication of `user` with `password`.
std::string BasicAuthorization(const std::string& user, const std::string& password);

}  // namespace velkarin
