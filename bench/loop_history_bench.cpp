// A loop of 200 records to a fast loopback XML-RPC blog, with the post history and the post log
// written as in a real run, against one curl process making the same 800 requests (newPost,
// getCategoryList, setPostCategories, publishPost per record) on kept-alive connections. The
// difference per record is what the program adds to the network: the goal is at most 2 ms.
//
//   build/bench/loop_history_bench --benchmark_counters_tabular=true
// The counter ms_per_record of BM_Loop200 minus that of BM_Curl200 is the number to watch.
// Where the time goes: strace -f -c -e trace=fsync,fdatasync,openat build/bench/loop_history_bench
// --benchmark_filter=Loop
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "driver/post_run.h"
#include "loopback_blog.h"
#include "platform/app_folder.h"
#include "platform/settings_records.h"
#include "platform/work_files.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace {

using namespace velkarin;
namespace fs = std::filesystem;

constexpr int kRecords = 200;

using FastBlog = bench::LoopbackBlog;

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("velkarin-loop-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
};

const char kBody[] = "ベンチマークの記事です。\r\n二行目\r\n三行目";

void BM_Loop200(benchmark::State& state) {
    FastBlog blog;
    Folder folder;
    AppFolder app(folder.dir);
    for (int i = 0; i < kRecords; ++i) {
        AppendSettingsRecord(app.File(work_files::kBlogList),
                             {"admin", "pw", blog.Endpoint(), "B", "記事 " + std::to_string(i), "日記", kBody, "", ""});
    }
    Settings settings;
    CancelToken cancel;
    Reporter reporter;
    RunContext ctx{app, settings, cancel, reporter};
    PostInput w;
    w.article.loop = true;
    // The material of a real run, gathered once before the loop, is not what is measured here.
    w.material = Gathered{};
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PostResult result;
        benchmark::DoNotOptimize(PostLoop(ctx, w, result));
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_record"] = ms / static_cast<double>(state.iterations() * kRecords);
}
BENCHMARK(BM_Loop200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Curl200(benchmark::State& state) {
    FastBlog blog;
    Folder folder;
    // The same four bodies the publisher sends, one config with every request: one curl process
    // keeps its connection alive from one to the next. Like the program, it offers to take a
    // compressed answer.
    const std::string bodies[] = {
        BuildNewPostRequest("admin", "pw", "記事", kBody),
        BuildGetCategoryListRequest("admin", "pw"),
        BuildSetPostCategoriesRequest("42", "admin", "pw", "1"),
        BuildPublishPostRequest("42", "admin", "pw"),
    };
    std::ofstream config(folder.dir / "curl.conf");
    for (int k = 0; k < 4; ++k) std::ofstream(folder.dir / ("body" + std::to_string(k))) << bodies[k];
    for (int i = 0; i < kRecords; ++i) {
        for (int k = 0; k < 4; ++k) {
            if (i || k) config << "next\n";
            config << "url = \"" << blog.Endpoint() << "\"\n"
                   << "data-binary = \"@" << (folder.dir / ("body" + std::to_string(k))).string() << "\"\n"
                   << "header = \"Content-Type: text/xml; charset=utf-8\"\n"
                   << "output = \"/dev/null\"\nsilent\ncompressed\n";
        }
    }
    config.close();
    const std::string command = "curl -K '" + (folder.dir / "curl.conf").string() + "'";
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_record"] = ms / static_cast<double>(state.iterations() * kRecords);
}
BENCHMARK(BM_Curl200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
