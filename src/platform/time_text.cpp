/*
 * Formats epoch seconds as UTC or local text, and turns a user's date and time into epoch seconds
 * fit for a scheduled post. ParsePostTime checks the fixed positions first, then the ranges, then
 * converts by the machine's zone or by the given offset, and finally lets ScheduleTimeProblem
 * judge the result. The current time comes in as a parameter there; only NowSeconds reads the
 * machine's clock itself.
 */
#include "platform/time_text.h"

#include <chrono>
#include <ctime>

#include "platform/error.h"

namespace velkarin {

namespace {

// Accepts exactly `count` ASCII digits, with no sign or blank, so a parsed value is never
// negative. Running past the end is a failure, which lets callers pass positions they have not
// checked. `value` is meaningful only when the result is true.
bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; ParsePostTime tests the month before it calls
// this.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void Unreadable(const std::string& text) {
    throw VelkarinError("予約投稿の日時「" + text +
                            "」を読めません。「YYYY-MM-DD HH:MM」（この機械の時刻）か、"
                            "時差付きの ISO 8601（例: 2026-12-24T07:00+09:00）で指定してください。",
                        "at");
}

std::string TimeText(std::int64_t time, bool utc, const char* format) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    if (utc)
        gmtime_r(&t, &parts);
    else
        localtime_r(&t, &parts);
    char buffer[64];
    // strftime returns 0 when the text does not fit into the 64 bytes, and the result is then
    // empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, n);
}

class MachineClock : public Clock {
public:
    std::int64_t Now() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const Clock& SystemClock() {
    static const MachineClock clock;
    return clock;
}

std::int64_t NowSeconds() { return SystemClock().Now(); }

std::string UtcText(std::int64_t time, const char* format) { return TimeText(time, true, format); }
std::string LocalText(std::int64_t time, const char* format) { return TimeText(time, false, format); }
std::string UtcTimeText(std::int64_t time) { return UtcText(time, "%Y-%m-%dT%H:%M:%SZ"); }
std::string LocalTimeText(std::int64_t time) { return LocalText(time, "%Y-%m-%d %H:%M:%S"); }

// With now = 1000, a time of 1000 counts as past, 1299 as too near, and 1300 is accepted, being
// exactly 300 seconds ahead.
std::string ScheduleTimeProblem(std::int64_t publishAt, std::int64_t now, const std::string& shown) {
    if (publishAt <= now)
        return "予約投稿の日時「" + shown + "」は過去の時刻です。これから先の日時を指定してください。";
    if (publishAt - now < kMinScheduleLeadSeconds) {
        const std::string minutes = std::to_string(kMinScheduleLeadSeconds / 60);
        return "予約投稿の日時「" + shown + "」は今から " + minutes +
               " 分以内です。それではブログがすぐに公開してしまうため、" + minutes +
               " 分以上先の日時を指定してください。";
    }
    return {};
}

std::int64_t ParsePostTime(const std::string& text, std::int64_t now) {
    int year, month, day, hour, minute, second = 0;
    // YYYY-MM-DD[ T]HH:MM
    if (text.size() < 16 || !Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || (text[10] != ' ' && text[10] != 'T') ||
        !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute)) {
        Unreadable(text);
    }
    // The date and minutes fill positions 0 to 15. Seconds move this to 19, and whatever follows
    // must be the zone.
    std::size_t at = 16;
    if (at < text.size() && text[at] == ':') {
        if (!Digits(text, at + 1, 2, second)) Unreadable(text);
        at += 3;
    }
    // The order matters: the month is proven valid before DaysInMonth uses it. A leap second (60)
    // is refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        Unreadable(text);
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    std::int64_t time;
    const std::string zone = text.substr(at);
    if (zone.empty()) {
        // Leaves it to the system's zone rules whether daylight saving time applies on that date.
        parts.tm_isdst = -1;
        const std::time_t local = std::mktime(&parts);
        // mktime moves a time that the clocks skip over; such a time was not on this machine's clock.
        if (local == static_cast<std::time_t>(-1) || parts.tm_hour != hour || parts.tm_min != minute) {
            Unreadable(text);
        }
        time = local;
    } else {
        int offset = 0;
        if (zone != "Z") {
            int oh, om;
            // "+0900" has five characters with the minutes at 3; "+09:00" has six with the minutes
            // at 4.
            const bool colon = zone.size() == 6 && zone[3] == ':';
            if ((zone[0] != '+' && zone[0] != '-') || (zone.size() != 5 && !colon) || !Digits(zone, 1, 2, oh) ||
                !Digits(zone, colon ? 4 : 3, 2, om) || oh > 23 || om > 59) {
                Unreadable(text);
            }
            // "+09:00" gives 540 minutes, or 32400 seconds; a minus sign negates it.
            offset = (oh * 60 + om) * 60 * (zone[0] == '-' ? -1 : 1);
        }
        // The fields are read as if they were UTC, then the offset is taken off: 07:00+09:00
        // becomes 22:00 UTC of the day before.
        time = static_cast<std::int64_t>(timegm(&parts)) - offset;
    }
    // Both branches end here, so a returned time is at least kMinScheduleLeadSeconds after `now`.
    if (std::string problem = ScheduleTimeProblem(time, now, text); !problem.empty())
        throw VelkarinError(problem, "at");
    return time;
}

}  // namespace velkarin
