// Costs of the UI frame: laying out a screenful of nodes and texts and
// building the draw list, in full (a new viewport) and when only a few texts
// changed (the common frame). The glyph atlas is warm in both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/core.h>

#include "whorl/app.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

namespace {

using namespace whorl;
using namespace whorl::ui;

// 2,000 nodes: 100 panels, each a root of its own (as the HUD's and menus'
// trees are) holding a column of 12 texts and 7 boxes.
struct Screen {
    App app;
    std::vector<Entity> texts;
    Screen() {
        app.insert_resource(gfx::PrimaryWindow{});
        app.add_plugins(UiPlugin{});
        World& w = app.world();
        for (int p = 0; p < 100; ++p) {
            Node panel;
            panel.position_type = PositionType::Absolute;
            panel.left = Val::px(static_cast<float>(p % 10) * 124.0f);
            panel.top = Val::px(static_cast<float>(p / 10) * 70.0f);
            panel.width = Val::px(120);
            panel.flex_direction = FlexDirection::Column;
            panel.padding = UiRect::all(Val::px(2));
            Entity pe = w.spawn(panel, BackgroundColor{Color::srgb(0.13f, 0.11f, 0.1f)});
            for (int i = 0; i < 19; ++i) {
                Entity e;
                if (i % 19 < 12) {
                    e = w.spawn(Node{}, Text{fmt::format("Item {} of {}", i, p)},
                                TextFont{.family = "", .size = 9, .weight = 400});
                    texts.push_back(e);
                } else {
                    Node box;
                    box.height = Val::px(3);
                    e = w.spawn(box, BackgroundColor{Color::linear_rgba(0.3f, 0.2f, 0.1f)});
                }
                w.set_parent(e, pe);
            }
        }
        app.update();
        app.update();
    }
};

void BM_UiFullLayoutAndDrawList(benchmark::State& state) {
    Screen s;
    std::uint32_t width = 1280;
    for (auto _ : state) {
        width = width == 1280 ? 1281 : 1280;  // a new viewport lays everything out
        s.app.world().resource_mut<gfx::PrimaryWindow>().settings.resolution.width = width;
        s.app.update();
        benchmark::DoNotOptimize(s.app.world().resource<gfx::UiDrawList>().quad_count());
    }
    state.counters["nodes"] = 2000;
    state.counters["quads"] = static_cast<double>(s.app.world().resource<gfx::UiDrawList>().quad_count());
}
BENCHMARK(BM_UiFullLayoutAndDrawList)->Unit(benchmark::kMicrosecond);

void BM_UiTenChangedTexts(benchmark::State& state) {
    Screen s;
    int n = 0;
    for (auto _ : state) {
        World& w = s.app.world();
        for (int k = 0; k < 10; ++k) {
            Entity e = s.texts[static_cast<std::size_t>((n * 10 + k) % static_cast<int>(s.texts.size()))];
            w.get_mut<Text>(e)->value = fmt::format("Item {} of {}", n % 10, k);
        }
        ++n;
        s.app.update();
        benchmark::DoNotOptimize(w.resource<gfx::UiDrawList>().quad_count());
    }
}
BENCHMARK(BM_UiTenChangedTexts)->Unit(benchmark::kMicrosecond);

void BM_UiIdleFrame(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        s.app.update();
        benchmark::DoNotOptimize(s.app.world().resource<gfx::UiDrawList>().quad_count());
    }
}
BENCHMARK(BM_UiIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
