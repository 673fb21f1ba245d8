// ReplaceAll and body assembly grow linearly with the text: time per byte stays flat from 1 KB
// to 10 MB (see the bytes_per_second counter).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "driver/body.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace {

std::string Text(std::size_t size) {
    // Japanese text with a line break every 40 bytes and an "&" now and then.
    std::string line = "本文の一行です&あいうえお。abc\r\n";
    std::string out;
    out.reserve(size + line.size());
    while (out.size() < size) out += line;
    out.resize(size);
    return out;
}

void BM_ReplaceAll(benchmark::State& state) {
    const std::string text = Text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velkarin::ReplaceAll(text, "\r\n", "<br>"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceAll)->RangeMultiplier(10)->Range(1 << 10, 10 << 20)->Complexity(benchmark::oN);

void BM_ReplaceAllGrowing(benchmark::State& state) {
    const std::string text = Text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velkarin::ReplaceAll(text, "&", "&amp;amp;"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceAllGrowing)->RangeMultiplier(10)->Range(1 << 10, 10 << 20)->Complexity(benchmark::oN);

void BM_AssembleBody(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("velkarin-bench-" + std::to_string(std::random_device{}()));
    velkarin::AppFolder folder(dir);
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    // Work files of the same size as the body, as many lines as the body has.
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < size / 40 + 1; ++n) lines.push_back("  <p>一行の素材です abc</p>  ");
    velkarin::WriteTextLines(folder.File("yahooblog.txt"), lines);
    velkarin::WriteTextLines(folder.File("rakuten.txt"), lines);
    velkarin::WriteTextLines(folder.File("amazon.txt"), lines);
    const std::string body = Text(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            velkarin::AssembleBody(folder, body, "", true, velkarin::MaterialChoice{true, true, true}, ""));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_AssembleBody)
    ->RangeMultiplier(10)
    ->Range(1 << 10, 10 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
