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
#include "platform/app_folder.h"
#include "platform/settings_records.h"
#include "platform/work_files.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace {

using namespace velkarin;
namespace fs = std::filesystem;

constexpr int kRecords = 200;

// Answers the four calls at once, the way WordPress shapes them.
class FastBlog {
public:
    FastBlog() {
        server_.Post("/xmlrpc.php", [](const httplib::Request& req, httplib::Response& res) {
            std::string value = "<boolean>1</boolean>";
            if (req.body.find("metaWeblog.newPost") != std::string::npos) {
                value = "<string>42</string>";
            } else if (req.body.find("mt.getCategoryList") != std::string::npos) {
                value =
                    "<array><data><value><struct><member><name>categoryId</name><value><string>1</string></value>"
                    "</member><member><name>categoryName</name><value><string>日記</string></value></member>"
                    "</struct></value></data></array>";
            }
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params><param><value>" + value +
                                "</value></param></params></methodResponse>",
                            // A type this server does not compress: compressing each small answer would
                            // cost it more than everything measured here.
                            "application/xml; charset=UTF-8");
        });
        // Header and body go out as they are written, and a connection serves the whole run, as
        // a tuned server does; httplib's defaults (Nagle, five requests a connection) would make
        // the blog, not the client, the thing measured.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FastBlog() {
        server_.stop();
        thread_.join();
    }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/xmlrpc.php"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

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
