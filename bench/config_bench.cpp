// Loading the configuration cache: reading a synthetic cache of about 50 MB
// straight into the root record, against building an nlohmann::json tree
// from the same bytes, in the same run. Besides the time, each benchmark
// reports the peak of heap bytes it held live while reading ("peak_MB"),
// counted by the replaced global allocation functions below. After the runs
// the ratio of the two mean times is printed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
    if (p == nullptr) return;
    const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    g_live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

const std::string& cache_text() {
    static const std::string text = gs_sim::generate_config_cache({});
    return text;
}

struct Timing {
    double seconds = 0;
    std::size_t runs = 0;
    double mean() const { return runs == 0 ? 0 : seconds / static_cast<double>(runs); }
};
Timing g_load, g_nlohmann;

// Runs `read` once per iteration, timing it and recording the heap it held
// at its peak beyond what was live before.
template <class F>
void measure(benchmark::State& state, Timing& timing, F&& read) {
    const std::string& text = cache_text();
    std::size_t peak_delta = 0;
    for (auto _ : state) {
        const std::size_t before = g_live.load();
        g_peak.store(before);
        const auto start = std::chrono::steady_clock::now();
        read(text);
        const auto end = std::chrono::steady_clock::now();
        timing.seconds += std::chrono::duration<double>(end - start).count();
        ++timing.runs;
        peak_delta = std::max(peak_delta, g_peak.load() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak_MB"] = static_cast<double>(peak_delta) / (1 << 20);
    state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_LoadConfigTables(benchmark::State& state) {
    measure(state, g_load, [&](const std::string& text) {
        auto tables = gs_sim::parse_config_tables(text);
        if (!tables) state.SkipWithError(tables.error().text().c_str());
        benchmark::DoNotOptimize(tables);
    });
}
BENCHMARK(BM_LoadConfigTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NlohmannParse(benchmark::State& state) {
    measure(state, g_nlohmann, [](const std::string& text) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    });
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_load.runs != 0 && g_nlohmann.runs != 0) {
        std::printf("load_config_tables %.1f ms, nlohmann::json::parse %.1f ms: %.2fx faster\n",
                    g_load.mean() * 1e3, g_nlohmann.mean() * 1e3,
                    g_nlohmann.mean() / g_load.mean());
    }
    return 0;
}
