/*
 * Cuts web addresses into parts and answers yes-or-no questions about them. HostOf, PathOf and
 * WithoutQuery work on the text alone and accept malformed input. HostIsUnder and the origin
 * checks go through libcurl's URL parser instead, and an address it cannot parse counts as a no.
 * RedirectKeepsSecrets and SameOrigin both compare what OriginOf returns.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/encoding.h"
#include "platform/text.h"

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

std::string PathOf(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos || url[slash] != '/') return {};
    auto end = url.find_first_of("?#", slash);
    return url.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

std::string WithoutQuery(const std::string& address) {
    auto scheme = address.find("://");
    auto end = address.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    return address.substr(0, end);
}

namespace {

// The scheme and something after it: a bare "http://" is no address.
bool StartsWithScheme(std::string_view text, std::string_view scheme) {
    return text.size() > scheme.size() && StartsWithNoCase(text, scheme);
}

}  // namespace

bool HostIsUnder(const std::string& url, const std::string& domain) {
    if (domain.empty()) return false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* part = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK || !part)
        return false;
    const std::string host = AsciiLower(part);
    curl_free(part);
    const std::string wanted = AsciiLower(domain);
    // The added dot keeps "notfc2.com" from counting as a host under "fc2.com".
    return host == wanted || (host.size() > wanted.size() && host.ends_with("." + wanted));
}

bool HasWebScheme(const std::string& url) {
    return StartsWithScheme(url, "http://") || StartsWithScheme(url, "https://");
}

bool IsWebAddress(const std::string& text) {
    std::size_t hostStart = 0;
    for (const std::string_view scheme : {"http://", "https://"}) {
        // At most one scheme matches, leaving hostStart at 7 or 8. StartsWithScheme demands a
        // longer text than the scheme, so text[hostStart] exists.
        if (StartsWithScheme(text, scheme)) hostStart = scheme.size();
    }
    if (hostStart == 0) return false;
    const char first = text[hostStart];
    if (first == '/' || first == ':' || first == '?' || first == '#') return false;
    // No blank or control character anywhere: an address never holds one, and an answer must not
    // smuggle text into a message or a terminal.
    return std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
}

namespace {

struct Origin {
    std::string scheme, host, port;
    bool ok = false;
};

Origin OriginOf(const std::string& url) {
    Origin o;
    CURLU* u = curl_url();
    if (!u) return o;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // The && chain stops at the first part that fails, so the pointers start as null;
        // curl_free accepts null.
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            o.scheme = scheme;
            o.host = AsciiLower(host);
            o.port = port;
            o.ok = true;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return o;
}

}  // namespace

bool RedirectKeepsSecrets(const std::string& from, const std::string& to) {
    const Origin a = OriginOf(from), b = OriginOf(to);
    if (!a.ok || !b.ok || a.host != b.host) return false;
    if (a.scheme == b.scheme) return a.port == b.port;
    // Ports are not compared on the step from http to https, because they normally differ (80 and
    // 443). The way back from https to http is refused.
    return a.scheme == "http" && b.scheme == "https";
}

bool SameOrigin(const std::string& a, const std::string& b) {
    const Origin x = OriginOf(a), y = OriginOf(b);
    // Two addresses that cannot be parsed are not the same origin, even when their texts are
    // equal.
    return x.ok && y.ok && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

std::string EncodeQueryValue(std::string_view text) { return PercentEncoded(text, IsUrlUnreserved); }

}  // namespace velkarin
