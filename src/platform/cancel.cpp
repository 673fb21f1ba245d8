/*
 * Sets a flag and wakes every sleeper, so that waits end early with Cancelled.
 */
#include "platform/cancel.h"

#include "platform/error.h"

namespace velkarin {

void CancelToken::Cancel() {
    {
        // Without the mutex the flag could change between a sleeper's check and its wait, losing
        // the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    cv_.notify_all();
}

void CancelToken::ThrowIfCancelled() const {
    if (cancelled_) throw Cancelled();
}

void CancelToken::SleepFor(std::chrono::milliseconds ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms.count() > 0) {
        cv_.wait_for(lock, ms, [this] { return cancelled_.load(); });
    }
    if (cancelled_) throw Cancelled();
}

}  // namespace velkarin
