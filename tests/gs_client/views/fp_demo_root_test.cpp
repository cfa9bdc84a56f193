// The first-person body on the demo data root, headless: the real client,
// the asset server on the demo root's assets, and a stand-in view sword
// under the camera (the camera rig lands with the actor views).
#include <gtest/gtest.h>

#include <filesystem>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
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

TEST(FpDemoRootHeadless, TheSwordBodyBecomesReadyAndASwitchRebuildsIt) {
    const auto assets = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "assets";
    if (!std::filesystem::exists(assets / "models")) GTEST_SKIP() << "no demo root";
    // The files are looked up under the process's data root, which the
    // environment fixes for the whole run.
    std::error_code ec;
    if (!std::filesystem::equivalent(data_root::data_root(), assets.parent_path(), ec))
        GTEST_SKIP() << "run with GLOOMSPINDLE_DATA=" << assets.parent_path().string();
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
    ASSERT_TRUE(ready()) << "after " << frames << " frames";
    EXPECT_EQ(set_name(), "Sword");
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
    ASSERT_TRUE(ready());
    EXPECT_EQ(set_name(), "Staff");
    std::optional<FpClipKey> playing;
    whorl::query<const FpBody&>(w).for_each([&](const FpBody& b) { playing = b.playing.key; });
    EXPECT_EQ(playing, FpClipKey::named("draw"));
}

}  // namespace
}  // namespace gs_client
