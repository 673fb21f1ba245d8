#pragma once
// Runs a posting run or a category fetch on a worker thread so the window stays responsive.
// Progress comes back to the window thread as queued signals; when the run is over, its end and
// the value its work filled in are handed to a callback on the window thread. Cancel interrupts
// the run's next wait. One run at a time: the work files are shared.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "driver/run_session.h"
#include "platform/context.h"

namespace velkarin::ui {

class RunController : public QObject {
    Q_OBJECT
public:
    // The work gets a context on the application folder with the service settings read afresh
    // from velkarin.toml when the run starts (RunSession).
    using Work = std::function<void(const RunContext&)>;
    using Done = std::function<void(const RunEnd&)>;

    explicit RunController(std::filesystem::path appDir, QObject* parent = nullptr);
    ~RunController() override;

    bool IsRunning() const { return running_; }

    // Starts the work on the worker thread; `done` gets how it ended, on the window thread. False
    // when a run is already going.
    bool Start(Work work, Done done);

    // As above for work that fills in a value as it goes (what it posted, where it stopped):
    // `done` gets the value once the worker is over, so nothing is shared while the run works.
    template <class Result>
    bool Start(std::function<void(const RunContext&, Result&)> work, std::function<void(const RunEnd&, Result&)> done) {
        auto result = std::make_shared<Result>();
        return Start([work = std::move(work), result](const RunContext& ctx) { work(ctx, *result); },
                     [done = std::move(done), result](const RunEnd& end) { done(end, *result); });
    }

    // Asks the run to stop at its next wait; the callback follows with `cancelled` set.
    void Cancel();

    // Cancels a run and waits for its thread to end, without reporting it (the window is
    // closing).
    void CancelAndWait();

signals:
    void step(const QString& text);
    void record(int index, int count, const QString& blogUrl);
    // The material summary at the end of a posting run.
    void summary(const QString& text);

private:
    class SignalReporter;

    void Finish(unsigned serial, const RunEnd& end);

    std::filesystem::path appDir_;
    std::thread thread_;
    std::shared_ptr<CancelToken> cancel_;
    Done done_;
    unsigned serial_ = 0;
    bool running_ = false;
};

}  // namespace velkarin::ui
