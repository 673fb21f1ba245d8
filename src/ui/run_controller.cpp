#include "ui/run_controller.h"

#include <exception>

#include "platform/error.h"
#include "platform/failure.h"
#include "platform/settings.h"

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
    // Kept for the message that ends the run: a status line would be overwritten at once.
    void Warning(const std::string& text) override {
        Step("警告: " + text);
        warnings += (warnings.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(text);
    }
    QString warnings;

private:
    RunController* controller_;
};

RunController::RunController(std::filesystem::path appDir, QObject* parent)
    : QObject(parent), appDir_(std::move(appDir)) {}

RunController::~RunController() { CancelAndWait(); }

bool RunController::Start(Work work) {
    if (running_) return false;
    running_ = true;
    cancel_ = std::make_shared<CancelToken>();
    const unsigned serial = ++serial_;
    thread_ = std::thread([this, serial, work = std::move(work), cancel = cancel_] {
        Outcome outcome = RunWork(work, *cancel);
        QMetaObject::invokeMethod(
            this, [this, serial, outcome] { Finish(serial, outcome); }, Qt::QueuedConnection);
    });
    return true;
}

RunController::Outcome RunController::RunWork(const Work& work, const CancelToken& cancel) {
    Outcome outcome;
    try {
        AppFolder folder(appDir_);
        // One run at a time on a folder, this window's or a velkarin-cli's: runs share its work files.
        AppFolderLock lock(folder);
        const Settings settings = LoadSettings(folder.File("velkarin.toml"));
        SignalReporter reporter(this);
        // What the settings could not give as asked (an unknown key, no keyring) goes with the run's end.
        for (const std::string& warning : settings.warnings) reporter.Warning(warning);
        RunContext ctx{folder, settings, cancel, reporter};
        work(ctx);
        outcome.ok = true;
        outcome.message = reporter.warnings;
    } catch (const Cancelled& e) {
        outcome.cancelled = true;
        outcome.message = QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        // A library's own English words are put behind a Japanese sentence.
        outcome.message = QString::fromStdString(InPlainJapanese(e.what()));
    } catch (...) {
        outcome.message = QStringLiteral("予期しないエラーで処理が止まりました。");
    }
    return outcome;
}

void RunController::Finish(unsigned serial, const Outcome& outcome) {
    // A run that was already waited for (the window closed) reports nothing.
    if (!running_ || serial != serial_) return;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    emit finished(outcome.ok, outcome.cancelled, outcome.message);
}

void RunController::Cancel() {
    if (running_ && cancel_) cancel_->Cancel();
}

void RunController::CancelAndWait() {
    if (cancel_) cancel_->Cancel();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

}  // namespace velkarin::ui
