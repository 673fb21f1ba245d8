#pragma once
// Small helpers for web addresses: their parts for messages and rules, whether one is worth
// posting to, and query values.
#include <string>
#include <string_view>

namespace velkarin {

// The host part of an address, for messages ("example.com:8080").
std::string HostOf(const std::string& url);

// The path of an address, without its query and fragment ("/blog/atom"); empty when it has none.
std::string PathOf(const std::string& url);

// The address without its query and fragment.
std::string WithoutQuery(const std::string& url);

// Whether the address starts with http:// or https:// (in any case).
bool HasWebScheme(const std::string& url);

// True for an http:// or https:// address (scheme in any case) with a host and no blank or
// control character: a blog address worth posting to, and the only kind of article address
// shown as a link or printed.
bool IsWebAddress(const std::string& text);

// Whether a request whose body carries a password may follow a redirect from `from` to `to`: only
// to the same scheme, host and port, or from http to https on the same host.
bool RedirectKeepsSecrets(const std::string& from, const std::string& to);

// Whether both addresses have the same scheme, host and port (the host without regard to case).
bool SameOrigin(const std::string& a, const std::string& b);

// Whether the host of `url` is `domain` or a host under it ("blog.fc2.com" under "fc2.com"),
// compared without regard to case; false for an empty domain or an address without a host.
bool HostIsUnder(const std::string& url, const std::string& domain);

// Percent-encodes a value for a query string; only the unreserved characters of RFC 3986 stay,
// and a blank is "%20".
std::string EncodeQueryValue(std::string_view text);

}  // namespace velkarin
