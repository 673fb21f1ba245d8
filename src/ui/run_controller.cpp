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
    void Progress(const LoopProgress& p) override {
        emit controller_->progress(p.done, p.total, p.posted, p.failed, p.secondsLeft);
    }
    void Summary(const std::string& text) override { emit controller_->summary(QString::fromStdString(text)); }
    // The prompt is the desktop's own window; waiting for it here leaves the window's thread free.
    bool MayUnlockKeyring() const override { return true; }

private:
    RunController* controller_;
};

RunController::RunController(std::filesystem::path appDir, QObject* parent)
    : QObject(parent), appDir_(std::move(appDir)) {
    connect(this, &RunController::summary, this, [this](const QString& text) { notes_.append(text); });
    connect(this, &RunController::record, this, [this](int index, int count, const QString&) {
        record_ = index;
        recordPrefix_ = QStringLiteral("ブログリスト %1 / %2 件目").arg(index).arg(count);
    });
}

RunController::~RunController() { CancelAndWait(); }

bool RunController::Start(Job job, std::function<void()> done) {
    if (running_) return false;
    running_ = true;
    notes_.clear();
    record_ = 0;
    recordPrefix_.clear();
    cancel_ = std::make_shared<CancelToken>();
    done_ = std::move(done);
    const unsigned serial = ++serial_;
    thread_ = std::thread([this, serial, job = std::move(job), cancel = cancel_] {
        SignalReporter reporter(this);
        job(*cancel, reporter);
        QMetaObject::invokeMethod(
            this, [this, serial] { Finish(serial); }, Qt::QueuedConnection);
    });
    return true;
}

void RunController::Finish(unsigned serial) {
    // A run that was already waited for (the window closed) reports nothing.
    if (!running_ || serial != serial_) return;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    recordPrefix_.clear();
    // The callback may start the next run, which sets a callback of its own.
    const std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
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
