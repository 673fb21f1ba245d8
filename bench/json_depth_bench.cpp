// A hostile answer of 16 MB of "[" (under the default size cap): refused by the bounded reading,
// against nlohmann's plain parse of the same text at 1 MB (the full 16 MB takes it over a gigabyte
// and many seconds). peak_rss_MB is the process's high-water mark after the benchmark, so the
// bounded one runs first.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "net/json_text.h"

namespace {

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_BoundedRead16MB(benchmark::State& state) {
    const std::string text(16u << 20, '[');
    for (auto _ : state) {
        nlohmann::json doc = velkarin::ParseJsonAnswer(text);
        if (!doc.is_discarded()) state.SkipWithError("the nesting was not refused");
        benchmark::DoNotOptimize(doc);
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_BoundedRead16MB)->Unit(benchmark::kMillisecond);

void BM_PlainParse1MB(benchmark::State& state) {
    const std::string text(1u << 20, '[');
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_PlainParse1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
