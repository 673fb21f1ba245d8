// Time from creating the application to the start window first painted on the screen: what the
// user waits for after starting the program (process loading aside).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "ui/app_setup.h"
#include "ui/form1.h"

namespace {

// Ends the event loop once the watched window has painted for the first time.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop& loop) : loop_(loop) {}
    bool painted = false;
    std::chrono::steady_clock::time_point at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            at = std::chrono::steady_clock::now();
            QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

void BM_StartWindowFirstShown(benchmark::State& state) {
    // Without a display the offscreen platform stands in, as in the tests.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velkarin-startup-bench";
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int argc = 1;
        char name[] = "startup_bench";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        velkarin::ui::SetUpApplication(app);
        QPointer<velkarin::ui::Form1> window = new velkarin::ui::Form1(dir);
        QEventLoop loop;
        FirstPaint watcher(loop);
        window->installEventFilter(&watcher);
        window->show();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        delete window.data();
        if (!watcher.painted) {
            state.SkipWithError("the start window was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(watcher.at - start).count());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartWindowFirstShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
