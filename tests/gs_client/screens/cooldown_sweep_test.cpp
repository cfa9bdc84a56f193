// The cooldown disc drawn by the renderer's UI pass on a hidden window
// (Mesa's software renderer under a virtual display here).
#include "gs_client/screens/cooldown_sweep.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/gl_rig.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"

namespace {

using namespace whorl;

// Runs the real app until it exits, then samples single pixels of the picture it stored: each disc
// must be dark in the share still left and white elsewhere. The sampled points rest on the layout
// here, so moving or resizing a disc means changing the case table too.
TEST(CooldownSweep, ShadesTheLastShareOfTheTurnFromTwelveOClock) {
    gl_rig::Rig rig("gs_cooldown_sweep_test", "discs", "cooldown sweep test", 300, 100, {1.0f, 1.0f, 1.0f, 1.0f});
    App& app = rig.app;
    app.add_plugins(ui::UiPlugin{});
    app.add_plugins(&gs_client::cooldown_sweep_plugin);
    rig.add_shot(3, 300);
    World& w = app.world();
    // A white backdrop, then three discs of 80 px at x 10, 110 and 210.
    ui::Node back;
    back.width = ui::Val::percent(100);
    back.height = ui::Val::percent(100);
    Entity page = w.spawn(back, ui::BackgroundColor{ui::Color::linear_rgba(1, 1, 1, 1)});
    const float lefts[] = {0.25f, 0.5f, 0.0f};
    // Disc i spans x from 10 + 100i to 90 + 100i, which puts the centres at 50, 150 and 250, all
    // at y 50; the cases use those centres.
    for (int i = 0; i < 3; ++i) {
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.left = ui::Val::px(10.0f + 100.0f * static_cast<float>(i));
        n.top = ui::Val::px(10);
        n.width = ui::Val::px(80);
        n.height = ui::Val::px(80);
        gs_client::Sweep sweep;
        sweep.left.x = lefts[i];
        // The same sweep goes to the material node and to the component, so both start from one
        // value.
        Entity disc = w.spawn(n, gs_client::cooldown_sweep_node(w, sweep), gs_client::CooldownSweep{sweep});
        w.set_parent(disc, page);
    }
    ASSERT_EQ(app.run(), 0);
    const auto& img = *w.resource<gl_rig::Shot>().image;
    // Rows are packed four bytes to a pixel and the fractions are cut off: x 32.3 reads column 32.
    // Nothing checks the bounds, so points must stay within the 300 by 100 picture.
    auto red = [&](float x, float y) {
        const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4];
        return static_cast<int>(p[0]);
    };
    // About 17.7, so a diagonal point lies 25 px from the centre, well inside the 40 px radius.
    const float k = 25.0f * 0.7071f;
    struct Case {
        const char* what;
        float cx, dx, dy;
        bool shaded;
    };
    // Positive dy points down, so (-k, -k) is 10:30. A quarter left covers 9:00 to 12:00, a half
    // covers 6:00 to 12:00. The corner point at (-38, -38) is about 54 px out, beyond the rim.
    const Case cases[] = {
        {"0.25 at 10:30", 50, -k, -k, true},   {"0.25 at 7:30", 50, -k, k, false},
        {"0.25 at 1:30", 50, k, -k, false},    {"0.25 at 4:30", 50, k, k, false},
        {"0.5 at 10:30", 150, -k, -k, true},   {"0.5 at 7:30", 150, -k, k, true},
        {"0.5 at 1:30", 150, k, -k, false},    {"0.5 at 4:30", 150, k, k, false},
        {"0 at 10:30", 250, -k, -k, false},    {"0 at 7:30", 250, -k, k, false},
        {"0.5 at 9:00 by the rim", 150, -38, 0, true}, {"outside the disc", 50, -38, -38, false},
    };
    for (const Case& c : cases) {
        const int r = red(c.cx + c.dx, 50.0f + c.dy);
        if (c.shaded) {
            EXPECT_LT(r, 110) << c.what;
        } else {
            EXPECT_GT(r, 240) << c.what;
        }
    }
}

TEST(CooldownSweep, WritesOnlyMovesAboveAThousandth) {
    World w;
    Entity disc = w.spawn(gs_client::cooldown_sweep_node(w, {}), gs_client::CooldownSweep{});
    EXPECT_FALSE(gs_client::cooldown_sweep_write(w, disc, 0.0005f));
    EXPECT_TRUE(gs_client::cooldown_sweep_write(w, disc, 0.5f));
    EXPECT_FLOAT_EQ(w.get<ui::UiMaterialNode>(disc)->params[0], 0.5f);
    EXPECT_FLOAT_EQ(w.get<ui::UiMaterialNode>(disc)->params[7], 0.9f);
    EXPECT_FALSE(gs_client::cooldown_sweep_write(w, disc, 0.5009f));
    EXPECT_TRUE(gs_client::cooldown_sweep_write(w, disc, 0.502f));
    EXPECT_FLOAT_EQ(w.get<ui::UiMaterialNode>(disc)->params[0], 0.502f);
    // An entity that is no disc is left alone.
    EXPECT_FALSE(gs_client::cooldown_sweep_write(w, w.spawn(ui::Node{}), 0.5f));
}

}  // namespace
