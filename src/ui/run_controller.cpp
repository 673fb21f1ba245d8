#include "ui/run_controller.h"

namespace velkarin::ui {

// Lives on the worker thread; the signals it raises reach the window thread queued.
class RunController::SignalReporter : public Reporter {
public:
    explicit SignalReporter(RunController* controller) : controller_(controller) {}
    void Step(const std::string& text) override { emit controller_->step(QString::fromStdString(text)); }
    void Record(int index, int count, const std::string& blogUrl) override {
        emit controller_->record(index, count, QString::fromStdString(blogUrl));
    }
    void Summary(const std::string& text) override { emit controller_->summary(QString::fromStdString(text)); }

private:
    RunController* controller_;
};

RunController::RunController(std::filesystem::path appDir, QObject* parent)
    : QObject(parent), appDir_(std::move(appDir)) {}

RunController::~RunController() { CancelAndWait(); }

bool RunController::Start(Work work, Done done) {
    if (running_) return false;
    running_ = true;
    cancel_ = std::make_shared<CancelToken>();
    done_ = std::move(done);
    const unsigned serial = ++serial_;
    thread_ = std::thread([this, serial, work = std::move(work), cancel = cancel_] {
        SignalReporter reporter(this);
        const RunEnd end = RunSession(appDir_, *cancel, reporter, work);
        QMetaObject::invokeMethod(
            this, [this, serial, end] { Finish(serial, end); }, Qt::QueuedConnection);
    });
    return true;
}

void RunController::Finish(unsigned serial, const RunEnd& end) {
    // A run that was already waited for (the window closed) reports nothing.
    if (!running_ || serial != serial_) return;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // The callback may start the next run, which sets a callback of its own.
    const Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(end);
}

void RunController::Cancel() {
    if (running_ && cancel_) cancel_->Cancel();
}

void RunController::CancelAndWait() {
    if (cancel_) cancel_->Cancel();
    if (thread_.joinable()) thread_.join();
    running_ = false;
    done_ = nullptr;
}

}  // namespace velkarin::ui
