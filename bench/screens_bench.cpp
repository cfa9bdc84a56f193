// Costs of the screens.
//
// - The stash screen's whole redraw (as on entering it), 50 backpack items,
//   100 stash items and 30 goods, with the UI layout that follows; the redraw
//   after one item moved between backpack and stash, which rebuilds only that
//   item's node; and a frame of the stash's systems when nothing changed.
// - light_quality_apply over 5,000 map lights at Low quality: a reselect (the
//   200 nearest kept), against the same work written plainly as the anchor:
//   the squared distance of each light in a flat array of positions, and
//   std::nth_element of (distance, index) pairs keeping the 200 nearest, then
//   each light's visibility in a flat array, written where it changes; std::sort of the same distance keys is a second
//   line (the cost of ordering all of them, which a reselect never needs).
//   Ratios of the medians are printed at the end. And a frame whose camera
//   moved less than 0.5 m.
//
// The tables are the demo data root's ("demo_data" beside this program, as
// the build writes it), with goods added until the merchant has 30.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/merchant.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/plugin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_client;

fs::path demo_root() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return exe.parent_path() / "demo_data";
}

// The demo's tables with 30 goods always on sale.
std::optional<gs_sim::GameData> bench_data() {
    static data_root::FolderIndex index;
    ClientBuild build = client_game_data_build(gs_sim::AssetRoot{demo_root(), &index});
    if (!build.sim.game.tables || !build.sim.game.tables->config) return std::nullopt;
    gs_sim::ConfigTables config = *build.sim.game.tables->config;
    auto& rows = config.excel_market_product_item;
    for (auto& r : rows)
        if (r.product) r.product->random_weight = 1, r.refresh_pool_id = 0;
    const auto model = rows.front();
    for (std::int32_t id = static_cast<std::int32_t>(rows.size()) + 1; rows.size() < 30; ++id) {
        auto r = model;
        r.product_id = id;
        r.refresh_pool_id = 0;
        r.product->display_order = id;
        r.product->cost_options[0].cost_items[0].cost_price = 5 * id;
        rows.push_back(r);
    }
    auto tables = gs_sim::game_data_build(std::move(config));
    if (!tables) return std::nullopt;
    return gs_sim::GameData{std::move(*tables)};
}

gs_sim::ItemInstance potion(std::uint32_t uid) {
    gs_sim::ItemInstance i;
    i.uid = uid;
    i.item.item_id = 100013;
    i.count = 2;
    return i;
}

struct StashBench {
    whorl::App app;
    std::size_t goods = 0;
    bool ok = false;
    StashBench() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        GameDataLoaders l = GameDataLoaders::real();
        l.client_build = [] { return ClientBuild{}; };
        app.insert_resource(l);
        app.insert_resource(BlockingDataLoad{true});
        app.update();
        app.update();
        auto data = bench_data();
        if (!data) return;
        auto& w = app.world();
        w.insert_resource(std::move(*data));
        gs_sim::Profile p = gs_sim::profile_new();
        p.career = gs_sim::EnRoleCareerType::from_number(2);
        p.gold = 200;
        std::uint32_t uid = 1;
        for (std::uint8_t y = 0; y < 5; ++y)
            for (std::uint8_t x = 0; x < 10; ++x) p.character.bag.push_back({potion(uid++), x, y});
        for (std::uint8_t y = 0; y < 10; ++y)
            for (std::uint8_t x = 0; x < 10; ++x) p.stash.bag.push_back({potion(uid++), x, y});
        w.resource_mut<ProfileRes>().profile = std::move(p);
        w.resource_mut<whorl::NextState<Screen>>().set(Screen::Stash);
        for (int i = 0; i < 4; ++i) app.update();
        whorl::query<whorl::Entity, whorl::With<MerchantRow>>(w).for_each([&](whorl::Entity) { ++goods; });
        ok = goods > 0;
    }
};

double g_redraw_s = 0, g_redraw_layout_s = 0, g_move_s = 0, g_move_layout_s = 0;

template <class C>
void despawn_all(whorl::World& w) {
    std::vector<whorl::Entity> out;
    whorl::query<whorl::Entity, whorl::With<C>>(w).for_each([&](whorl::Entity e) { out.push_back(e); });
    for (auto e : out)
        if (w.is_alive(e)) w.despawn_recursive(e);
}

// The whole redraw, as on entering the screen: every item node and merchant
// row built anew, then the layout.
void BM_StashRedrawWithLayout(benchmark::State& state) {
    StashBench b;
    if (!b.ok) {
        state.SkipWithError("no demo data root beside the program");
        return;
    }
    auto& w = b.app.world();
    for (auto _ : state) {
        state.PauseTiming();
        despawn_all<StashItem>(w);
        despawn_all<MerchantRow>(w);
        whorl::ui::update_ui_layout(w);
        w.resource_mut<ProfileRes>().revision += 1;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        refresh_stash_screen(w);
        const auto t1 = std::chrono::steady_clock::now();
        whorl::ui::update_ui_layout(w);
        g_redraw_s += std::chrono::duration<double>(t1 - t0).count();
        g_redraw_layout_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        // What the end of a frame does, or the removal lists of every redraw
        // pile up and each later layout walks them all.
        state.PauseTiming();
        w.maintain();
        w.clear_trackers();
        state.ResumeTiming();
    }
    std::size_t items = 0;
    whorl::query<whorl::Entity, whorl::With<StashItem>>(w).for_each([&](whorl::Entity) { ++items; });
    state.counters["items"] = static_cast<double>(items);
    state.counters["goods"] = static_cast<double>(b.goods);
}
BENCHMARK(BM_StashRedrawWithLayout)->Unit(benchmark::kMicrosecond);

// A revision change after one item went from the backpack to the stash (and
// back on the next iteration): the redraw rebuilds what changed, then the
// layout.
void BM_StashMoveOneItemWithLayout(benchmark::State& state) {
    StashBench b;
    if (!b.ok) {
        state.SkipWithError("no demo data root beside the program");
        return;
    }
    auto& w = b.app.world();
    bool in_stash = false;
    for (auto _ : state) {
        auto& res = w.resource_mut<ProfileRes>();
        auto& from = in_stash ? res.profile.stash.bag : res.profile.character.bag;
        auto& to = in_stash ? res.profile.character.bag : res.profile.stash.bag;
        gs_sim::BagEntry e = from.back();
        from.pop_back();
        e.x = in_stash ? 9 : 10;
        e.y = in_stash ? 4 : 0;
        to.push_back(e);
        in_stash = !in_stash;
        res.revision += 1;
        const auto t0 = std::chrono::steady_clock::now();
        refresh_stash_screen(w);
        const auto t1 = std::chrono::steady_clock::now();
        whorl::ui::update_ui_layout(w);
        g_move_s += std::chrono::duration<double>(t1 - t0).count();
        g_move_layout_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    }
}
BENCHMARK(BM_StashMoveOneItemWithLayout)->Unit(benchmark::kMicrosecond);

void BM_StashUnchangedFrame(benchmark::State& state) {
    StashBench b;
    if (!b.ok) {
        state.SkipWithError("no demo data root beside the program");
        return;
    }
    auto& w = b.app.world();
    for (auto _ : state) {
        refresh_stash_screen(w);
        stash_interaction(w);
    }
}
BENCHMARK(BM_StashUnchangedFrame)->Unit(benchmark::kMicrosecond);

whorl::GlobalTransform at_point(glm::vec3 p) {
    whorl::GlobalTransform t;
    t.matrix[3] = glm::vec4(p, 1.0f);
    return t;
}

// 5,000 map lights scattered over 400 m, a camera, Low quality.
struct LightsBench {
    whorl::App app;
    whorl::Entity camera;
    std::vector<glm::vec3> positions;
    std::vector<float> keys;
    LightsBench() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        auto& w = app.world();
        w.resource_mut<Settings>().quality = Quality::Low;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-200.0f, 200.0f);
        for (int i = 0; i < 5000; ++i) {
            const glm::vec3 p{at(rng), at(rng), at(rng) * 0.05f};
            w.spawn(MapLight{}, at_point(p), whorl::Visibility::Inherited);
            positions.push_back(p);
            keys.push_back(glm::dot(p, p));
        }
        camera = w.spawn(PlayerCamera{}, at_point({0.0f, 0.0f, 0.0f}));
        light_quality_apply(w);
    }
    void move_camera(glm::vec3 to) {
        *app.world().get_mut<whorl::GlobalTransform>(camera) = at_point(to);
    }
};

// Each light bench's time per reselect, in seconds.
std::vector<double> g_reselect_s, g_nearest_s, g_sort_s;

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_LightReselect5000(benchmark::State& state) {
    LightsBench b;
    float x = 0.0f;
    for (auto _ : state) {
        x = x == 0.0f ? 1.0f : 0.0f;  // a move of 1 m reselects
        b.move_camera({x, 0.0f, 0.0f});
        const auto t0 = std::chrono::steady_clock::now();
        light_quality_apply(b.app.world());
        g_reselect_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_LightReselect5000)->Unit(benchmark::kMicrosecond);

// The anchor: the 200 nearest of the same lights from the same camera moves,
// as plain code keeps them.
void BM_LightNearestAnchor(benchmark::State& state) {
    LightsBench b;
    constexpr std::size_t kBudget = 200;
    std::vector<std::pair<float, std::uint32_t>> by_distance;
    std::vector<std::uint8_t> keep;
    std::vector<whorl::Visibility> visibility(b.positions.size(), whorl::Visibility::Inherited);
    float x = 0.0f;
    for (auto _ : state) {
        x = x == 0.0f ? 1.0f : 0.0f;
        const glm::vec3 camera{x, 0.0f, 0.0f};
        const auto t0 = std::chrono::steady_clock::now();
        by_distance.clear();
        for (std::size_t i = 0; i < b.positions.size(); ++i) {
            const glm::vec3 d = b.positions[i] - camera;
            by_distance.emplace_back(glm::dot(d, d), static_cast<std::uint32_t>(i));
        }
        std::nth_element(by_distance.begin(), by_distance.begin() + kBudget, by_distance.end());
        keep.assign(by_distance.size(), 0);
        for (std::size_t i = 0; i < kBudget; ++i) keep[by_distance[i].second] = 1;
        // Each light's visibility, written where it changes.
        for (std::size_t i = 0; i < keep.size(); ++i) {
            const auto want = keep[i] != 0 ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
            if (visibility[i] != want) visibility[i] = want;
        }
        benchmark::DoNotOptimize(visibility.data());
        g_nearest_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_LightNearestAnchor)->Unit(benchmark::kMicrosecond);

void BM_LightKeysSortAnchor(benchmark::State& state) {
    LightsBench b;
    std::vector<float> keys;
    for (auto _ : state) {
        keys = b.keys;
        const auto t0 = std::chrono::steady_clock::now();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        g_sort_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_LightKeysSortAnchor)->Unit(benchmark::kMicrosecond);

void BM_LightFrameSmallMove(benchmark::State& state) {
    LightsBench b;
    float x = 0.0f;
    for (auto _ : state) {
        x = x == 0.0f ? 0.1f : 0.0f;  // under 0.5 m: no reselect
        b.move_camera({x, 0.0f, 0.0f});
        light_quality_apply(b.app.world());
    }
}
BENCHMARK(BM_LightFrameSmallMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_redraw_s > 0)
        std::printf("stash redraw: the layout's share %.0f %%\n", 100.0 * g_redraw_layout_s / (g_redraw_s + g_redraw_layout_s));
    if (g_move_s > 0)
        std::printf("stash one-item move: the layout's share %.0f %%\n", 100.0 * g_move_layout_s / (g_move_s + g_move_layout_s));
    const double ours = median_of(g_reselect_s) * 1e6;
    for (const auto& [what, times] : {std::pair{"nth_element of the 200 nearest", &g_nearest_s},
                                      std::pair{"std::sort of every key", &g_sort_s}}) {
        const double anchor = median_of(*times) * 1e6;
        if (ours > 0 && anchor > 0)
            std::printf("light_quality_apply reselect %.1f us, %s %.1f us, ratio %.2f\n", ours, what,
                        anchor, ours / anchor);
    }
    return 0;
}
