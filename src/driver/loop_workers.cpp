/*
 * Shares out the loop's records among several threads and keeps what they report in order. A
 * worker takes a job number from Next, posts that record and hands the number to Done, which frees
 * the host and the place and wakes the workers waiting in Next. The scheduler's flags, counters
 * and set of busy hosts are shared by the workers and change only under its mutex. RunOnWorkers
 * supplies the threads, and LockedReporter lets them share one reporter.
 */
#include "driver/loop_workers.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace velkarin {

LoopScheduler::LoopScheduler(std::vector<Job> jobs, int parallel, int browserParallel)
    : jobs_(std::move(jobs)),
      started_(jobs_.size(), false),
      parallel_(std::max(1, parallel)),
      browserParallel_(std::max(1, browserParallel)) {}

// Takes no lock itself: it reads the shared counters, so the caller must hold mutex_, as Next
// does.
bool LoopScheduler::Startable(std::size_t job) const {
    const Job& j = jobs_[job];
    if (j.browser && browsers_ >= browserParallel_) return false;
    return busyHosts_.count(j.host) == 0;
}

std::optional<std::size_t> LoopScheduler::Next(const CancelToken& cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A job waits only while another runs, and each job's end wakes the waiters: a cancel is
        // seen at the latest when the jobs running have ended.
        if (stopped_ || cancel.IsCancelled()) return std::nullopt;
        while (firstLeft_ < jobs_.size() && started_[firstLeft_]) ++firstLeft_;
        if (firstLeft_ == jobs_.size()) return std::nullopt;
        if (running_ < parallel_) {
            // The scan restarts at the earliest job left, so list order wins whenever hosts allow.
            // With hosts A, A, B and three places, job 0 starts, job 1 is passed over while A is
            // busy, and job 2 starts; job 1 goes once job 0 is done.
            for (std::size_t j = firstLeft_; j < jobs_.size(); ++j) {
                if (started_[j] || !Startable(j)) continue;
                started_[j] = true;
                busyHosts_.insert(jobs_[j].host);
                ++running_;
                if (jobs_[j].browser) ++browsers_;
                return j;
            }
        }
        changed_.wait(lock);
    }
}

// Must be called once for each number Next gave out: without it the host stays busy and waiting
// workers may sleep on.
void LoopScheduler::Done(std::size_t job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busyHosts_.erase(jobs_[job].host);
        --running_;
        if (jobs_[job].browser) --browsers_;
    }
    // Wakes every waiter, as one end can free two jobs: a browser job's end releases its host for
    // one and its browser place for another.
    changed_.notify_all();
}

void LoopScheduler::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

void RunOnWorkers(int workers, const std::function<void()>& work) {
    std::mutex mutex;
    std::exception_ptr first;
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!first) first = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the caller is a worker too: 3 workers means 2 new threads, and 1 or
    // less runs the work on the caller alone.
    for (int i = 1; i < workers; ++i) threads.emplace_back(guarded);
    guarded();
    for (std::thread& t : threads) t.join();
    if (first) std::rethrow_exception(first);
}

void LockedReporter::Step(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Step(text);
}

void LockedReporter::Warning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Warning(text);
}

void LockedReporter::Record(int index, int count, const std::string& blogUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Record(index, count, blogUrl);
}

void LockedReporter::Progress(const LoopProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Progress(progress);
}

void LockedReporter::Summary(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Summary(text);
}

// The lock is held until the answer comes, so the other workers' reports wait behind an open
// question.
bool LockedReporter::Confirm(const std::string& question) {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_.Confirm(question);
}

RecordStepReporter::RecordStepReporter(Reporter& inner, int index, int count)
    : inner_(inner), prefix_("[" + std::to_string(index) + "/" + std::to_string(count) + "] ") {}

}  // namespace velkarin
