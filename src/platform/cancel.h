#pragma once
// Cancellation and sleeping. Every wait of a run sleeps on a CancelToken so that Cancel in the
// window interrupts it at once; nothing spins.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkarin {

class CancelToken {
public:
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(); }
    // Throws Cancelled when cancelled.
    void ThrowIfCancelled() const;
    // Sleeps for the given time or until cancelled; throws Cancelled in the second case.
    void SleepFor(std::chrono::milliseconds ms) const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
};

}  // namespace velkarin
