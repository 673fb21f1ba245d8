// One post to a real WordPress through XML-RPC (four requests: create a draft, list the
// categories, set the category, publish) against one through the REST API (two: look the
// category up, create the post published). Both use the same blog and the same article.
//
// Needs the blog of the peer tests; run it under their harness:
//   tests/peers/wordpress_harness.sh build/bench/wordpress_publish_bench
// Without the harness's WP_* variables every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "platform/app_folder.h"
#include "platform/context.h"
#include "platform/publisher_args.h"
#include "wprest/wordpress_rest.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace {

using namespace velkarin;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Blog {
    std::string xmlrpc = Env("WP_URL");
    std::string restRoot = Env("WP_HOME").empty() ? "" : Env("WP_HOME") + "/index.php?rest_route=/";
    std::string user = Env("WP_ADMIN");
    std::string password = Env("WP_ADMIN_PASSWORD");
    std::string appPassword = Env("WP_APP_PASSWORD");
    bool Ready() const { return !xmlrpc.empty() && !restRoot.empty() && !appPassword.empty(); }
};

const char kBody[] = "ベンチマークの記事です。<br>二行目<br>三行目";

template <class PostOne>
void Run(benchmark::State& state, PostOne post) {
    Blog blog;
    if (!blog.Ready()) {
        state.SkipWithError("run under tests/peers/wordpress_harness.sh (no WP_* variables)");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("velkarin-bench-" + std::to_string(::getpid()));
    AppFolder folder(dir);
    Settings settings;
    CancelToken cancel;
    Reporter reporter;
    RunContext ctx{folder, settings, cancel, reporter};
    for (auto _ : state) post(ctx, blog);
    std::filesystem::remove_all(dir);
}

void BM_XmlRpcPost(benchmark::State& state) {
    Run(state, [](const RunContext& ctx, const Blog& blog) {
        PublisherArgs args{blog.user, blog.password, "B", blog.xmlrpc, "Uncategorized", "XML-RPC の記事", kBody};
        benchmark::DoNotOptimize(PostByXmlRpc(ctx, args));
    });
}
BENCHMARK(BM_XmlRpcPost)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RestPost(benchmark::State& state) {
    Run(state, [](const RunContext& ctx, const Blog& blog) {
        PublisherArgs args{blog.user, blog.appPassword, "B", blog.restRoot, "Uncategorized", "REST の記事", kBody};
        benchmark::DoNotOptimize(PostByWordPressRest(ctx, args));
    });
}
BENCHMARK(BM_RestPost)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
