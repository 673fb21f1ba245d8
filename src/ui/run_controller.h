#pragma once
// Runs a posting run or a category fetch on a worker thread so the window stays responsive.
// Progress comes back to the window thread as queued signals; Cancel interrupts the run's next
// wait. One run at a time: the work files are shared.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/context.h"

namespace velkarin::ui {

class RunController : public QObject {
    Q_OBJECT
public:
    // The work gets a context on the application folder with the service settings read afresh
    // from velkarin.toml when the run starts.
    using Work = std::function<void(const RunContext&)>;

    explicit RunController(std::filesystem::path appDir, QObject* parent = nullptr);
    ~RunController() override;

    bool IsRunning() const { return running_; }

    // Starts the work on the worker thread; false when a run is already going.
    bool Start(Work work);

    // Asks the run to stop at its next wait; `finished` follows with `cancelled` set.
    void Cancel();

    // Cancels a run and waits for its thread to end, without reporting it (the window is
    // closing).
    void CancelAndWait();

signals:
    void step(const QString& text);
    void record(int index, int count, const QString& blogUrl);
    // The material summary at the end of a posting run.
    void summary(const QString& text);
    // `message` is the error's text when `ok` is false, and the run's warnings (or empty) when it is true.
    void finished(bool ok, bool cancelled, const QString& message);

private:
    struct Outcome {
        bool ok = false;
        bool cancelled = false;
        QString message;
    };
    class SignalReporter;

    Outcome RunWork(const Work& work, const CancelToken& cancel);
    void Finish(unsigned serial, const Outcome& outcome);

    std::filesystem::path appDir_;
    std::thread thread_;
    std::shared_ptr<CancelToken> cancel_;
    unsigned serial_ = 0;
    bool running_ = false;
};

}  // namespace velkarin::ui
