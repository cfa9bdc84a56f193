// One behaviour-tree tick on an 8-deep path with 4 services and 6 observing
// decorators, while a game task runs (the target is under 1 us). The monster
// AI tick over a nav graph is measured once that tick exists.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "gs_sim/monsters/bt_runner.hpp"

namespace {

using namespace gs_sim;

struct Hooks : BtHooks {
    std::uint32_t word = 0x9E3779B9u;
    BtResult task_start(const BtNode&, std::uint32_t, Blackboard&, BtTaskMemory&,
                        std::uint32_t) override {
        return BtResult::InProgress;
    }
    BtResult task_tick(const BtNode&, std::uint32_t, Blackboard&, BtTaskMemory&,
                       std::uint32_t) override {
        return BtResult::InProgress;
    }
    void task_abort(const BtNode&, std::uint32_t) override {}
    void service_call(const BtNode&, std::uint32_t, Blackboard& bb, std::uint8_t,
                      std::uint32_t now) override {
        blackboard_set(bb, "Seen", static_cast<std::int64_t>(now));
    }
    bool decorator_check(const BtNode&, std::uint32_t, const Blackboard&) override { return true; }
    std::uint32_t next_u32() override {
        word = word * 1664525u + 1013904223u;
        return word;
    }
};

// Nodes 0..7 nest composites (alternating selector and sequence); 8 is the
// running task; 10..15 observe, 20..23 are services with short intervals.
BtLibrary deep_tree() {
    std::string nodes;
    for (int i = 0; i < 8; ++i) {
        std::string decorators = i < 6 ? fmt::format(R"(, "decorators": [{}])", 10 + i) : "";
        std::string services = i < 4 ? fmt::format(R"(, "services": [{}])", 20 + i) : "";
        nodes += fmt::format(R"("{}": {{"class": "{}", "children": [{{"node": {}{}}}]{}}},)", i,
                             i % 2 ? "BTComposite_Sequence" : "BTComposite_Selector", i + 1,
                             decorators, services);
    }
    nodes += R"("8": {"class": "BTT_Chase_C"})";
    for (int i = 0; i < 6; ++i)
        nodes += fmt::format(R"(, "{}": {{"class": "BTD_Near_C", "props": {{"FlowAbortMode": {}}}}})",
                             10 + i, i % 2 ? 2 : 3);
    for (int i = 0; i < 4; ++i)
        nodes += fmt::format(
            R"(, "{}": {{"class": "BTS_Look_C", "props": {{"Interval": 0.1, "RandomDeviation": 0.05}}}})",
            20 + i);
    auto doc = whorl::json::parse_document(fmt::format(R"({{"T": {{"nodes": {{{}}}}}}})", nodes));
    return std::move(*bt_build_library(*doc));
}

void BM_BtTickDeep(benchmark::State& state) {
    const BtLibrary lib = deep_tree();
    const std::uint32_t root = lib.roots.at("T");
    BtRunner runner;
    Hooks hooks;
    std::uint32_t now = 0;
    bt_tick(runner, lib, root, hooks, now++);
    for (auto _ : state) {
        bt_tick(runner, lib, root, hooks, now++);
        benchmark::DoNotOptimize(runner.now);
    }
    state.counters["frames"] = static_cast<double>(runner.frames.size());
}
BENCHMARK(BM_BtTickDeep)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
