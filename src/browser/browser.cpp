#include "browser/browser.h"

#include <algorithm>
#include <chrono>

#include "browser/webdriver_client.h"
#include "platform/error.h"
#include "platform/failure.h"

namespace velkarin {

using namespace std::chrono_literals;

namespace {
// The first poll of a page comes soon, for pages that load at once; later polls come at most this
// often, so a slow page costs a few scripts per second and not a busy loop.
constexpr auto kFirstPollInterval = 20ms;
constexpr auto kLongestPollInterval = 100ms;
}  // namespace

void WaitForPage(const RunContext& ctx, Browser& browser) {
    const auto limit = std::chrono::seconds(std::max<int64_t>(1, ctx.settings.browser.page_timeout_s));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto interval = std::chrono::milliseconds(kFirstPollInterval);
    std::string lastUrl;
    for (;;) {
        ctx.cancel.ThrowIfCancelled();
        const PageState s = browser.State();
        lastUrl = s.url;
        // A server the browser could not reach (one that refuses, a name that resolves to nothing, a
        // certificate refused, silence) is said as such, not left to read as a page without the form
        // looked for. Other error pages (ERR_FAILED, ERR_ABORTED, an HTTP error without a body) end
        // the wait and are read as they are, as a logout that lands on one always was.
        const Failure failure = s.readyState == "error" && !s.netError.empty()
                                    ? FailureOfWebDriverError("", "net::" + s.netError)
                                    : Failure::ConnectionFailed;
        if (failure != Failure::ConnectionFailed) {
            throw VelkarinError(
                failure,
                FailureSentence(failure, "") + "（" + s.netError + "、" + lastUrl + " から開こうとしたページ）",
                "WaitForPage");
        }
        if (!s.navigating && s.pending == 0 && (s.readyState == "complete" || s.readyState == "error")) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw VelkarinError(
                Failure::TimedOut,
                "ページ " + lastUrl + " の読み込みが " + std::to_string(limit.count()) + " 秒たっても終わりません。",
                "WaitForPage");
        }
        ctx.cancel.SleepFor(std::min<std::chrono::milliseconds>(
            interval,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()) + 1ms));
        interval = std::min<std::chrono::milliseconds>(interval * 3 / 2, kLongestPollInterval);
    }
}

void Pause(const RunContext& ctx, int32_t ms) {
    if (ms <= 0) return;
    ctx.cancel.SleepFor(std::chrono::milliseconds(ms));
}

void PauseFor(const RunContext& ctx, int64_t ms) {
    Pause(ctx, static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)));
}

}  // namespace velkarin
