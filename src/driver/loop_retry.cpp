#include "driver/loop_retry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/error.h"

namespace velkarin {

namespace {
// The kinds whose blogs each live on a server of their own.
bool OwnServer(const BlogService& kind) {
    return std::strcmp(kind.key, "xmlrpc") == 0 || std::strcmp(kind.key, "wordpress-rest") == 0;
}
}  // namespace

TryVerdict JudgeFailedTry(const std::exception& e, const BlogService& kind) {
    TryVerdict v;
    if (dynamic_cast<const OutcomeUnknown*>(&e) || dynamic_cast<const CancelledWhileCreating*>(&e)) {
        v.unknown = true;
        return v;
    }
    if (const auto* busy = dynamic_cast<const CreateRefusedBusy*>(&e)) {
        v.safeAgain = true;
        v.retryAfter = busy->retryAfter();
        return v;
    }
    // Made, or perhaps made, on the blog: sending it again would post it twice.
    if (dynamic_cast<const CreatedUnpublished*>(&e) || dynamic_cast<const PostMadeError*>(&e)) return v;
    // A browser blog's login page that did not load: nothing was typed into the service yet.
    if (dynamic_cast<const LoginPageNotLoaded*>(&e)) {
        v.safeAgain = true;
        return v;
    }
    const auto* ve = dynamic_cast<const VelkarinError*>(&e);
    if (!ve || kind.can.throughBrowser) return v;
    switch (ve->failure()) {
        case Failure::ConnectionRefused:
        case Failure::HostNotFound:
        case Failure::TimedOut:
        case Failure::ConnectionFailed:
        // Only the category lookup and the picture uploads before the create can end so: a server
        // error to the create itself is an OutcomeUnknown.
        case Failure::ServerError: v.safeAgain = true; break;
        default: break;
    }
    return v;
}

double BackoffSeconds(const Settings::Loop& loop, int again) {
    const double doubled = loop.backoff_s * std::pow(2.0, std::max(0, again - 1));
    return std::min(doubled, 60.0);
}

std::string PacingHost(const BlogService& kind, const std::string& blogUrl) {
    if (!OwnServer(kind)) return kind.key;
    std::string rest = blogUrl;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest.erase(0, scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    return rest;
}

HostPacer::HostPacer(double minGapS, std::uint32_t seed) : minGapS_(minGapS), random_(seed) {}

void HostPacer::WaitFor(const RunContext& ctx, const std::string& host) {
    if (minGapS_ <= 0) return;
    Clock::time_point due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = last_.find(host);
        if (found == last_.end()) return;
        const double jitter = std::uniform_real_distribution<double>(0.0, 0.2)(random_);
        due = found->second +
              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minGapS_ * (1.0 + jitter)));
    }
    const auto now = Clock::now();
    if (due <= now) return;
    SleepSeconds(ctx, std::chrono::duration<double>(due - now).count());
}

void HostPacer::Done(const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_[host] = Clock::now();
}

void SleepSeconds(const RunContext& ctx, double seconds) {
    if (seconds <= 0) return;
    ctx.cancel.SleepFor(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000.0))));
}

}  // namespace velkarin
