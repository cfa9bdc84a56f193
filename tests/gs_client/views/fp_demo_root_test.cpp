// The first-person body on the demo data root, headless: the real client,
// the asset server on the demo root's assets, and a view sword under the
// camera as the camera rig hangs it.
//
// The data root resolves once per process, so the body is built in a child
// process whose environment names the demo root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

std::string sword_then_staff(const std::filesystem::path& assets) {
    child_run::Failures c;
    whorl::App app;
    testing::add_demo_client(app, assets, testing::quiet_loaders());
    auto& w = app.world();
    const testing::DemoHero hero = testing::add_demo_hero(app);
    testing::wear_right_weapon(w, hero, 181010000);
    auto ready = [&] {
        bool r = false;
        whorl::query<whorl::Entity, whorl::With<FpReady>>(w).for_each([&](whorl::Entity) { r = true; });
        return r;
    };
    auto set_name = [&] {
        std::string name;
        whorl::query<const FpBody&>(w).for_each([&](const FpBody& b) {
            if (b.clip_set) name = b.clip_set->name;
        });
        return name;
    };
    // Each frame waits for the loads it started: the draw runs on the frames'
    // fixed clock and would be over before a slowly read staff body was ready.
    const auto frame = [&] { testing::update_after_loads(app); };
    int frames = 0;
    while (!ready() && frames < 600) {
        frame();
        ++frames;
    }
    if (!c.expect(ready(), "the sword body becomes ready")) return c.text;
    c.expect(set_name() == "Sword", "the sword set is built (got " + set_name() + ")");
    // The switch: the staff worn and the simulation's switch event.
    testing::wear_right_weapon(w, hero, 181052001);
    testing::push_weapon_switched(w, hero);
    frames = 0;
    do {
        frame();
        ++frames;
    } while (!ready() && frames < 600);
    if (!c.expect(ready(), "the staff body becomes ready")) return c.text;
    c.expect(set_name() == "Staff", "the switch rebuilds the staff set (got " + set_name() + ")");
    std::optional<FpClipKey> playing;
    whorl::query<const FpBody&>(w).for_each([&](const FpBody& b) { playing = b.playing.key; });
    c.expect(playing == FpClipKey::named("draw"), "the staff body plays its draw");
    return c.text;
}

TEST(FpDemoRootHeadless, TheSwordBodyBecomesReadyAndASwitchRebuildsIt) {
    child_run::expect_no_failures_on_demo([] { return sword_then_staff(child_run::demo_root() / "assets"); });
}

}  // namespace
}  // namespace gs_client
