// Dates and waits as servers write them: an HTTP date in any of the three forms HTTP allows, and
// Retry-After as seconds or such a date.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/http_date.h"

namespace velkarin {
namespace {

TEST(RetryAfterTest, SecondsOrAnHttpDate) {
    const std::int64_t kDate = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
    const std::int64_t now = kDate - 30;
    struct Case {
        const char* name;
        std::string value;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {"seconds", "120", 120},
        {"seconds among blanks", " 5\t", 5},
        {"zero", "0", 0},
        {"more seconds than a year are a year", "99999999999999999999999", 365LL * 24 * 3600},
        {"IMF-fixdate", "Wed, 21 Oct 2015 07:28:00 GMT", 30},
        {"RFC 850", "Wednesday, 21-Oct-15 07:28:00 GMT", 30},
        {"asctime", "Wed Oct 21 07:28:00 2015", 30},
        {"a date already past", "Wed, 21 Oct 2015 07:27:00 GMT", 0},
        {"absent", "", std::nullopt},
        {"negative", "-5", std::nullopt},
        {"a fraction", "1.5", std::nullopt},
        {"words", "soon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetryAfterSeconds(c.value, now), c.want);
    }
    EXPECT_EQ(HttpDateSeconds("Wed, 21 Oct 2015 07:28:00 GMT"), kDate);
    EXPECT_EQ(HttpDateSeconds(""), std::nullopt);
    EXPECT_EQ(HttpDateSeconds("120"), std::nullopt);
}

}  // namespace
}  // namespace velkarin
