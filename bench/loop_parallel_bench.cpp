// A loop of 200 records over 20 loopback XML-RPC blogs that each answer a request after 50 ms, with
// [loop] parallel 1, 4 and 8: the wall time, its ratio to the ideal (the time of parallel = 1
// divided by N) and the peak memory of the loop. Each loop runs in a child process of its own, so
// its peak resident size is its own; the blogs run in this process. The goal: parallel = 8 within
// 1.5 times the ideal, and the memory flat in the number of records (50 against 200).
//
//   build-bench/bench/loop_parallel_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "loopback_blog.h"
#include "platform/app_folder.h"
#include "platform/category_cache.h"
#include "platform/settings_records.h"
#include "platform/work_files.h"

namespace {

using namespace velkarin;
namespace fs = std::filesystem;

constexpr int kBlogs = 20;
constexpr auto kAnswerAfter = std::chrono::milliseconds(50);

// A blog that answers each call 50 ms after it came.
struct SlowBlog : bench::LoopbackBlog {
    SlowBlog() : LoopbackBlog(kAnswerAfter) {}
};

const std::vector<std::unique_ptr<SlowBlog>>& Blogs() {
    static const auto blogs = [] {
        std::vector<std::unique_ptr<SlowBlog>> b;
        for (int i = 0; i < kBlogs; ++i) b.push_back(std::make_unique<SlowBlog>());
        return b;
    }();
    return blogs;
}

// One loop of `records` records (record n to blog n mod 20) with `parallel` workers, in a child
// process. Returns whether every record was posted; `maxRssKb` gets the child's peak.
bool LoopInChild(int records, int parallel, long& maxRssKb) {
    const fs::path dir = fs::temp_directory_path() / ("velkarin-parallel-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        AppFolder app(dir);
        for (int i = 0; i < records; ++i) {
            AppendSettingsRecord(app.File(work_files::kBlogList),
                                 {"admin", "pw", Blogs()[static_cast<std::size_t>(i % kBlogs)]->Endpoint(), "B",
                                  "記事 " + std::to_string(i), "日記", "ベンチマークの記事です。\r\n二行目", "", ""});
        }
    }
    const pid_t child = fork();
    if (child == 0) {
        AppFolder app(dir);
        Settings settings;
        settings.loop.parallel = parallel;
        CancelToken cancel;
        Reporter reporter;
        // As a real run has them: the categories looked up once per blog, the history kept.
        HistoryCategoryMemory memory(app);
        CategoryCache categories(&memory);
        RunContext ctx{app, settings, cancel, reporter, SystemClock(), &categories};
        PostInput input;
        input.article.loop = true;
        input.material = Gathered{};  // gathered once before the loop in a real run: not measured here
        PostResult result;
        int code = 1;
        try {
            PostLoop(ctx, input, result);
            code = static_cast<int>(result.published.size()) == records ? 0 : 1;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    maxRssKb = usage.ru_maxrss;
    fs::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The wall time of parallel = 1, per number of records: the work that N workers share.
std::map<int, double>& OneByOne() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_ParallelLoop(benchmark::State& state) {
    const int parallel = static_cast<int>(state.range(0));
    const int records = static_cast<int>(state.range(1));
    Blogs();
    double seconds = 0;
    long maxRssKb = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!LoopInChild(records, parallel, maxRssKb)) state.SkipWithError("a record was not posted");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (parallel == 1) OneByOne()[records] = seconds;
    state.counters["wall_s"] = seconds;
    state.counters["peak_rss_mb"] = static_cast<double>(maxRssKb) / 1024.0;
    if (const auto one = OneByOne().find(records); one != OneByOne().end())
        state.counters["x_ideal"] = seconds / (one->second / parallel);
}
// parallel = 1 first for each size: it is the work the others are measured against.
BENCHMARK(BM_ParallelLoop)
    ->ArgNames({"parallel", "records"})
    ->Args({1, 200})
    ->Args({4, 200})
    ->Args({8, 200})
    ->Args({1, 50})
    ->Args({8, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
