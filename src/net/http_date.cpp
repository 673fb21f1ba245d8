#include "net/http_date.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace velkarin {

namespace {

std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// A wait longer than any a client would keep to: a larger number is read as this many seconds
// rather than overflowing.
constexpr std::int64_t kLongestWait = 365LL * 24 * 3600;

}  // namespace

std::optional<std::int64_t> RetryAfterSeconds(std::string_view value, std::int64_t now) {
    value = Trimmed(value);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            if (seconds > kLongestWait) return kLongestWait;
        }
        return seconds;
    }
    const std::optional<std::int64_t> at = HttpDateSeconds(value);
    if (!at) return std::nullopt;
    return std::clamp<std::int64_t>(*at - now, 0, kLongestWait);
}

std::optional<std::int64_t> HttpDateSeconds(std::string_view value) {
    value = Trimmed(value);
    // An HTTP date names a weekday first; curl's date reader takes the three forms HTTP allows.
    if (value.empty() ||
        !((value.front() >= 'A' && value.front() <= 'Z') || (value.front() >= 'a' && value.front() <= 'z')))
        return std::nullopt;
    const std::string text(value);
    const time_t at = curl_getdate(text.c_str(), nullptr);
    if (at <= 0) return std::nullopt;
    return static_cast<std::int64_t>(at);
}

}  // namespace velkarin
