#pragma once
// The loop's workers: several records posted at once ([loop] parallel), never two to one host at
// once, at most [loop] browser_parallel records of the browser blogs at once (each browser takes
// about a gigabyte), the records taken in the list's order as their hosts come free.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "platform/context.h"

namespace velkarin {

// Which record a worker takes next. Thread-safe; the workers wait in Next without spinning.
class LoopScheduler {
public:
    struct Job {
        std::string host;      // PacingHost of the record
        bool browser = false;  // posted through a browser
    };

    LoopScheduler(std::vector<Job> jobs, int parallel, int browserParallel);

    // The next job to start, in order: the first not started whose host is free, once fewer than
    // `parallel` jobs run and, for a browser job, fewer than `browserParallel` browser jobs. Waits
    // while every job left waits for a host or a place. std::nullopt when none is left to start:
    // all have started, Stop was called, or the token is cancelled (a job not started stays so).
    std::optional<std::size_t> Next(const CancelToken& cancel);
    // The job has ended, however it ended: its host and its place are free again.
    void Done(std::size_t job);
    // No job starts after this; those running finish.
    void Stop();

private:
    bool Startable(std::size_t job) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Job> jobs_;
    std::vector<bool> started_;
    std::set<std::string> busyHosts_;
    std::size_t firstLeft_ = 0;  // every job before it has started
    int running_ = 0;
    int browsers_ = 0;
    int parallel_;
    int browserParallel_;
    bool stopped_ = false;
};

// Runs `work` on `workers` threads at once, the calling thread one of them, and returns when all
// have ended. `work` must not throw; should it, the first exception is thrown here after the join.
void RunOnWorkers(int workers, const std::function<void()>& work);

// The run's reporter for its workers: one call at a time.
class LockedReporter : public Reporter {
public:
    explicit LockedReporter(Reporter& inner) : inner_(inner) {}
    void Step(const std::string& text) override;
    void Warning(const std::string& text) override;
    void Record(int index, int count, const std::string& blogUrl) override;
    void Progress(const LoopProgress& progress) override;
    void Summary(const std::string& text) override;
    bool Confirm(const std::string& question) override;
    bool MayUnlockKeyring() const override { return inner_.MayUnlockKeyring(); }

private:
    Reporter& inner_;
    std::mutex mutex_;
};

// One record's steps and warnings, "[i/N] " before each, so that the lines of records posted at
// once can be told apart.
class RecordStepReporter : public Reporter {
public:
    RecordStepReporter(Reporter& inner, int index, int count);
    void Step(const std::string& text) override { inner_.Step(prefix_ + text); }
    void Warning(const std::string& text) override { inner_.Warning(prefix_ + text); }
    void Record(int index, int count, const std::string& blogUrl) override { inner_.Record(index, count, blogUrl); }
    void Progress(const LoopProgress& progress) override { inner_.Progress(progress); }
    void Summary(const std::string& text) override { inner_.Summary(text); }
    bool Confirm(const std::string& question) override { return inner_.Confirm(question); }
    bool MayUnlockKeyring() const override { return inner_.MayUnlockKeyring(); }

private:
    Reporter& inner_;
    std::string prefix_;
};

}  // namespace velkarin
