#pragma once
// The real client headless on a data root's assets, for the tests and the
// benchmarks that play on the demo data root: the input plugin, the asset
// server on the assets folder, glTF loading, `ClientPlugin`, game data read
// blocking, and frames of a fixed length. Needs no test framework, so the
// benchmarks include it as well.
//
//   whorl::App app;
//   testing::add_demo_client(app, demo_root / "assets", testing::quiet_loaders());
//   const auto hero = testing::add_demo_hero(app);
//   testing::wear_right_weapon(app.world(), hero, 181010000);
#include <cstdint>
#include <filesystem>
#include <utility>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client::testing {

// One frame, then a wait for the asset loads it started (models, clips,
// images, sounds on the server's threads). On a fixed clock this keeps what a
// test sees after a count of frames (a body ready, an image shown, a cover
// lifted) the same however slowly a loaded machine reads.
inline void update_after_loads(whorl::App& app) {
    app.update();
    if (const auto* server = app.world().get_resource<whorl::AssetServer>()) server->wait_idle();
}

// Loaders that find nothing and log nothing: only `ClientCombatData`.
inline GameDataLoaders quiet_loaders() {
    GameDataLoaders l = GameDataLoaders::real();
    l.client_build = [] { return ClientBuild{}; };
    return l;
}

inline void add_demo_client(whorl::App& app, const std::filesystem::path& assets, GameDataLoaders loaders,
                            whorl::Duration frame = whorl::Duration::from_nanos(16'666'667)) {
    app.add_plugins(whorl::gfx::InputPlugin{});
    whorl::AssetServerPlugin server;
    server.root = assets;
    app.add_plugins(server);
    app.add_plugins(whorl::gfx::GltfPlugin{});
    app.add_plugins(ClientPlugin{});
    app.insert_resource(std::move(loaders));
    app.insert_resource(BlockingDataLoad{true});
    app.insert_resource(whorl::TimeUpdateStrategy{frame});
}

// The local player without a body of the simulation: an indexed entity with
// an empty inventory.
struct DemoHero {
    gs_sim::SimId id;
    whorl::Entity entity;
};

// The view sword under the camera as the camera rig hangs it, one frame,
// then the local player.
inline DemoHero add_demo_hero(whorl::App& app) {
    auto& w = app.world();
    const whorl::Entity camera = w.spawn(PlayerCamera{}, whorl::Transform{}, whorl::Visibility::Inherited);
    const whorl::Entity sword = w.spawn(ViewSword{}, whorl::Transform{}, whorl::Visibility::Inherited);
    w.set_parent(sword, camera);
    app.update();
    DemoHero hero{w.resource_mut<gs_sim::SimIdAllocator>().next(), {}};
    hero.entity = w.spawn(hero.id, gs_sim::Inventory{});
    w.resource_mut<gs_sim::SimIndex>().insert(hero.id, hero.entity);
    w.resource_mut<LocalPlayer>().id = hero.id;
    return hero;
}

// Puts the item in the hero's right weapon slot of the first set.
inline void wear_right_weapon(whorl::World& w, const DemoHero& hero, std::int32_t item) {
    using Part = gs_sim::EnItemWearingPart;
    gs_sim::ItemInstance it;
    it.uid = static_cast<std::uint32_t>(item % 1000);
    it.item.item_id = item;
    w.get_mut<gs_sim::Inventory>(hero.entity)->worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = it;
}

// The simulation's event of the hero's weapon-set switch.
inline void push_weapon_switched(whorl::World& w, const DemoHero& hero) {
    gs_sim::SimEvent e;
    e.kind = gs_sim::SimEventKind::WeaponSetSwitched;
    e.ids[0] = hero.id;
    gs_sim::sim_events_mut(w).push(e);
}

}  // namespace gs_client::testing
