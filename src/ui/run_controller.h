#pragma once
// Runs an operation on a worker thread so the window stays responsive: a posting run, a category
// fetch, an update or deletion, a connection test. Progress comes back to the window thread as
// queued signals; when the run is over, its end and the operation's result are handed to a
// callback on the window thread. Cancel interrupts the run's next wait, and the thread is always
// joined: when the run is over, or when the controller goes (the window or dialog closes). One
// run at a time per controller: the work files are shared.
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "driver/run_session.h"
#include "platform/context.h"
#include "platform/settings.h"
#include "platform/time_text.h"

namespace velkarin::ui {

class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(std::filesystem::path appDir, QObject* parent = nullptr);
    ~RunController() override;

    bool IsRunning() const { return running_; }

    // The clock the runs read (tests fix the time); the machine's unless set.
    void SetClock(const Clock& clock) { clock_ = &clock; }
    const Clock& clock() const { return *clock_; }

    // Runs the operation in a session on the application folder (RunSession: the folder locked,
    // velkarin.toml read afresh); `done` gets how it ended and its result once the worker is over,
    // so nothing is shared while the run works. False when a run is already going.
    template <class Operation>
    bool Run(typename Operation::Input input, std::function<void(RunOutcome<typename Operation::Result>&)> done) {
        using Outcome = RunOutcome<typename Operation::Result>;
        auto outcome = std::make_shared<Outcome>();
        return Start(
            [input = std::move(input), outcome, appDir = appDir_, clock = clock_](const CancelToken& cancel,
                                                                                  Reporter& reporter) {
                *outcome = RunOperation<Operation>(appDir, cancel, reporter, input, *clock);
            },
            [outcome, done = std::move(done)] { done(*outcome); });
    }

    // The same in a scratch session with the settings given (a settings window's fields not yet
    // saved), apart from the application folder and its lock.
    template <class Operation>
    bool RunApart(Settings settings, typename Operation::Input input,
                  std::function<void(RunOutcome<typename Operation::Result>&)> done) {
        using Outcome = RunOutcome<typename Operation::Result>;
        auto outcome = std::make_shared<Outcome>();
        return Start(
            [settings = std::move(settings), input = std::move(input), outcome, clock = clock_](
                const CancelToken& cancel, Reporter& reporter) {
                outcome->end = ScratchSession(
                    settings, cancel, reporter,
                    [&](const RunContext& ctx) {
                        KeepResult(ctx, *outcome, [&](const RunContext& c) { return Operation::Run(c, input); });
                    },
                    *clock);
            },
            [outcome, done = std::move(done)] { done(*outcome); });
    }

    // Asks the run to stop at its next wait; the callback follows with `cancelled` set.
    void Cancel();

    // Cancels a run and waits for its thread to end, without reporting it (the window is
    // closing).
    void CancelAndWait();

    // The material summary the current or last run gave, a line each.
    const QStringList& Notes() const { return notes_; }
    // In a loop run: the record of the list the run is at (0: none yet), and "ブログリスト i / N 件目".
    int CurrentRecord() const { return record_; }
    const QString& RecordPrefix() const { return recordPrefix_; }

signals:
    void step(const QString& text);
    void record(int index, int count, const QString& blogUrl);
    // In a loop run, after each record: records done of `total`, posted and failed so far, and the
    // time the rest would take at the pace so far.
    void progress(int done, int total, int posted, int failed, double secondsLeft);
    // The material summary at the end of a posting run.
    void summary(const QString& text);

private:
    class SignalReporter;
    using Job = std::function<void(const CancelToken&, Reporter&)>;

    bool Start(Job job, std::function<void()> done);
    void Finish(unsigned serial);

    std::filesystem::path appDir_;
    const Clock* clock_ = &SystemClock();
    std::thread thread_;
    std::shared_ptr<CancelToken> cancel_;
    std::function<void()> done_;
    unsigned serial_ = 0;
    bool running_ = false;
    QStringList notes_;
    int record_ = 0;
    QString recordPrefix_;
};

}  // namespace velkarin::ui
