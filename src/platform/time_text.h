#pragma once
// Times as the blogs' interfaces write them, and the time a user gives for a scheduled post.
#include <cstdint>
#include <string>

namespace velkarin {

// Where a run reads the time. The run context carries one, so what depends on now (a scheduled time
// in the past, an article posted in the last 24 hours, the time of a history row) can be tried at
// a fixed time.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t Now() const = 0;
};

// The machine's clock.
const Clock& SystemClock();

// Seconds since 1970-01-01 UTC, now, by the machine's clock.
std::int64_t NowSeconds();

// `time` (seconds since 1970-01-01 UTC) in UTC through a strftime format ("%Y-%m-%dT%H:%M:%SZ").
std::string UtcText(std::int64_t time, const char* format);
// The same in the machine's time zone.
std::string LocalText(std::int64_t time, const char* format);

// "2026-12-16T18:50:00Z"
std::string UtcTimeText(std::int64_t time);
// "2026-12-16 19:50:00" in the machine's time zone.
std::string LocalTimeText(std::int64_t time);

// How far ahead of now a scheduled post's time must lie, both when it is given and again just
// before the blog is asked to create the post: a blog publishes at once a post whose time has come
// or nearly come (WordPress does with one less than a minute ahead, or one its own clock has
// passed), and gathering an article's material can take minutes.
inline constexpr std::int64_t kMinScheduleLeadSeconds = 5 * 60;

// Why `publishAt` cannot be a scheduled post's time at `now` (past, or less than
// kMinScheduleLeadSeconds ahead), quoting `shown` as the user sees the time; empty when it can.
std::string ScheduleTimeProblem(std::int64_t publishAt, std::int64_t now, const std::string& shown);

// The time a user gave for a scheduled post: "YYYY-MM-DD HH:MM" (or with "T", and ":SS") in the
// machine's time zone, or ISO 8601 with "Z" or an offset ("+09:00", "+0900"). Seconds since 1970
// UTC; throws VelkarinError quoting `text` when it is no such time, or when ScheduleTimeProblem
// refuses it at `now`.
std::int64_t ParsePostTime(const std::string& text, std::int64_t now);

}  // namespace velkarin
