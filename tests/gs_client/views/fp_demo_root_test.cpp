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
#include "gs_client/pending.hpp"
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

using Part = gs_sim::EnItemWearingPart;

// The failures of the walk, one a line; empty when it passed.
struct Checks {
    std::string failures;
    bool expect(bool ok, std::string_view what) {
        if (!ok) failures += std::string(what) + "\n";
        return ok;
    }
};

std::string sword_then_staff(const std::filesystem::path& assets) {
    Checks c;
    whorl::App app;
    app.add_plugins(whorl::gfx::InputPlugin{});
    whorl::AssetServerPlugin server;
    server.root = assets;
    app.add_plugins(server);
    app.add_plugins(whorl::gfx::GltfPlugin{});
    app.add_plugins(ClientPlugin{});
    app.insert_resource(testing::quiet_loaders());
    app.insert_resource(BlockingDataLoad{true});
    app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
    auto& w = app.world();
    const whorl::Entity camera = w.spawn(PlayerCamera{}, whorl::Transform{}, whorl::Visibility::Inherited);
    const whorl::Entity sword = w.spawn(ViewSword{}, whorl::Transform{}, whorl::Visibility::Inherited);
    w.set_parent(sword, camera);
    app.update();
    const gs_sim::SimId hero = w.resource_mut<gs_sim::SimIdAllocator>().next();
    const whorl::Entity he = w.spawn(hero, gs_sim::Inventory{});
    w.resource_mut<gs_sim::SimIndex>().insert(hero, he);
    w.resource_mut<LocalPlayer>().id = hero;
    auto wear = [&](std::int32_t item) {
        gs_sim::ItemInstance it;
        it.uid = static_cast<std::uint32_t>(item % 1000);
        it.item.item_id = item;
        w.get_mut<gs_sim::Inventory>(he)->worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = it;
    };
    wear(181010000);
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
    int frames = 0;
    while (!ready() && frames < 600) {
        app.update();
        ++frames;
    }
    if (!c.expect(ready(), "the sword body becomes ready")) return c.failures;
    c.expect(set_name() == "Sword", "the sword set is built (got " + set_name() + ")");
    // The switch: the staff worn and the simulation's switch event.
    wear(181052001);
    gs_sim::SimEvent switched;
    switched.kind = gs_sim::SimEventKind::WeaponSetSwitched;
    switched.ids[0] = hero;
    gs_sim::sim_events_mut(w).push(switched);
    frames = 0;
    do {
        app.update();
        ++frames;
    } while (!ready() && frames < 600);
    if (!c.expect(ready(), "the staff body becomes ready")) return c.failures;
    c.expect(set_name() == "Staff", "the switch rebuilds the staff set (got " + set_name() + ")");
    std::optional<FpClipKey> playing;
    whorl::query<const FpBody&>(w).for_each([&](const FpBody& b) { playing = b.playing.key; });
    c.expect(playing == FpClipKey::named("draw"), "the staff body plays its draw");
    return c.failures;
}

TEST(FpDemoRootHeadless, TheSwordBodyBecomesReadyAndASwitchRebuildsIt) {
    child_run::expect_no_failures_on_demo([] { return sword_then_staff(child_run::demo_root() / "assets"); });
}

}  // namespace
}  // namespace gs_client
