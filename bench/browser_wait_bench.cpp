// The browser waits sleep: a 2-second Pause and a WaitForPage on a page whose own request takes
// 2 seconds should cost this program next to no processor time. Each reports the processor time
// of the whole process as a share of one core over the wall time of the wait.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "browser/browser.h"
#include "platform/error.h"

namespace {

using namespace velkarin;

// Processor time and wall time are read just before and just after each wait, and the differences
// are summed over the iterations and handed to Report as counters. The processor clock covers all
// threads of this process, so the local HTTP server's threads count too, while child processes do
// not. Each benchmark builds its own Fixture, whose context the waits run on.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Fixture {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "velkarin-bench-browser";
    std::unique_ptr<AppFolder> folder;
    Settings settings;
    CancelToken cancel;
    Reporter reporter;
    std::unique_ptr<RunContext> ctx;

    // ctx comes last because it is built from the folder and the finished settings.
    Fixture() {
        std::filesystem::create_directories(dir);
        folder = std::make_unique<AppFolder>(dir);
        settings.browser.visible = false;
        ctx = std::make_unique<RunContext>(RunContext{*folder, settings, cancel, reporter});
    }
    ~Fixture() {
        // With an error code, a failed removal cannot throw out of the destructor, which would end
        // the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void Report(benchmark::State& state, double cpu, double wall) {
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    // For example, 0.02 s of processor time over 2 s of wall time gives 1; several busy threads
    // can take it above 100.
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}

void BM_Pause2s(benchmark::State& state) {
    Fixture f;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds(), w0 = WallSeconds();
        Pause(*f.ctx, 2000);
        cpu += ProcessCpuSeconds() - c0;
        wall += WallSeconds() - w0;
    }
    Report(state, cpu, wall);
}
BENCHMARK(BM_Pause2s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaitForPageSlowPage(benchmark::State& state) {
    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><p id=out>before</p><script>function go() { fetch('/slow')"
            ".then(function (r) { return r.text(); })"
            ".then(function (t) { document.getElementById('out').textContent = t; }); }</script>",
            "text/html; charset=utf-8");
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        res.set_content("after", "text/plain");
    });
    // Binding before the thread starts means the port is known here and a free one is picked by
    // the system.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Fixture f;
    double cpu = 0, wall = 0;
    try {
        auto browser = CreateBrowser(*f.ctx);
        browser->navigate("http://127.0.0.1:" + std::to_string(port) + "/");
        WaitForPage(*f.ctx, *browser);
        for (auto _ : state) {
            // Starts the fetch of /slow inside the loaded page, before the clocks are read, so
            // only the wait is measured.
            browser->navigate2("javascript:go()");
            const double c0 = ProcessCpuSeconds(), w0 = WallSeconds();
            WaitForPage(*f.ctx, *browser);
            cpu += ProcessCpuSeconds() - c0;
            wall += WallSeconds() - w0;
        }
        // The text becomes "after" only once /slow has answered.
        if (browser->document().All("out")->InnerHTML() != "after") state.SkipWithError("the wait ended early");
        browser->Quit();
    } catch (const VelkarinError& e) {
        state.SkipWithError(e.what());
    }
    // Reached after a VelkarinError as well: listen_after_bind returns only when the server stops,
    // so join would otherwise block.
    server.stop();
    serverThread.join();
    Report(state, cpu, wall);
}
BENCHMARK(BM_WaitForPageSlowPage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
