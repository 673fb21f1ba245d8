#pragma once
// Times servers write in headers: an HTTP date (Date, Retry-After), and how long a Retry-After
// asks a client to wait before asking again.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velkarin {

// An HTTP date (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete RFC 850 and asctime
// forms) in seconds since 1970-01-01 UTC; nothing when it is none of them.
std::optional<std::int64_t> HttpDateSeconds(std::string_view value);

// The wait in whole seconds (0 or more) that `value` asks for, as RFC 9110 writes it: a number of
// seconds, or an HTTP date (IMF-fixdate, and the obsolete RFC 850 and asctime forms) taken against
// `now` (seconds since 1970-01-01 UTC; a date already past is 0). Nothing when the header is absent
// or neither form.
std::optional<std::int64_t> RetryAfterSeconds(std::string_view value, std::int64_t now);

}  // namespace velkarin
