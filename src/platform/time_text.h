#pragma once
// Times as the blogs' interfaces write them, and the time a user gives for a scheduled post.
#include <cstdint>
#include <string>

namespace velkarin {

// `time` (seconds since 1970-01-01 UTC) in UTC through a strftime format ("%Y-%m-%dT%H:%M:%SZ").
std::string UtcText(std::int64_t time, const char* format);

// The time a user gave for a scheduled post: "YYYY-MM-DD HH:MM" (or with "T", and ":SS") in the
// machine's time zone, or ISO 8601 with "Z" or an offset ("+09:00", "+0900"). Seconds since 1970
// UTC; throws VelkarinError quoting `text` when it is no such time, or when it is not after `now`.
std::int64_t ParsePostTime(const std::string& text, std::int64_t now);

}  // namespace velkarin
