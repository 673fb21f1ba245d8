#pragma once
// What the loop does between the tries of one record and between the posts to one host: which
// failures are safe to send again and after how long, and the least gap between two posts to the
// same host. The waits sleep on the run's cancel token, so Cancel ends them at once.
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/settings.h"

namespace velkarin {

// How a failed try of a record ended, for the loop: sent again, or the record's end.
struct TryVerdict {
    // Nothing reached the blog, or the blog turned the create away unread (429, 503).
    bool safeAgain = false;
    // The wait the blog asked for (Retry-After), in seconds.
    std::optional<std::int64_t> retryAfter;
    // The create may have made the post (a lost answer, a server error to it): never sent again.
    bool unknown = false;
};

// Only a failure before the create request went out (no connection, no name, no answer while
// connecting, the category lookup failing on the server) or a 429 or 503 to the create is safe; a
// refused login or user, a missing category, a certificate or any other 4xx is not, nor anything
// of a blog posted through a browser, whose steps cannot say where they stopped, but its login page
// that did not load (LoginPageNotLoaded: nothing was typed into the service yet).
TryVerdict JudgeFailedTry(const std::exception& e, const BlogService& kind);

// The wait before try `again` (1 for the first try again): backoff_s doubled each time, at most 60 s.
double BackoffSeconds(const Settings::Loop& loop, int again);

// Where a record posts, for pacing: the host and port as written in its address for the blogs of
// WordPress (each has its own server); one host per service for the others (Hatena Blog, livedoor
// Blog, each browser service).
std::string PacingHost(const BlogService& kind, const std::string& blogUrl);

// Keeps [loop] min_gap_s between the end of one post to a host and the start of the next, with up
// to 20 % more at random so that many clients do not fall into step.
class HostPacer {
public:
    explicit HostPacer(double minGapS, std::uint32_t seed = std::random_device{}());
    // Sleeps (cancellably) until the host may take the next post.
    void WaitFor(const RunContext& ctx, const std::string& host);
    // A post to the host has just ended (however it ended).
    void Done(const std::string& host);

private:
    using Clock = std::chrono::steady_clock;
    double minGapS_;
    std::mutex mutex_;
    std::mt19937 random_;
    std::map<std::string, Clock::time_point> last_;
};

// Sleeps `seconds` (a decimal) on the run's cancel token.
void SleepSeconds(const RunContext& ctx, double seconds);

}  // namespace velkarin
