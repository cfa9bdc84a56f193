// The crypt entered on the demo data root, headless: the map streams in, a
// chest the player faces becomes the interaction target, the interact key
// opens it and its lid turns.
//
// The process's data root is resolved once per process, so the scene runs in
// a process of its own (a re-run of this binary for this test alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/landscape.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

bool screen_is(testing::Client& c, Screen s) { return c.world().resource<whorl::State<Screen>>().current == s; }

std::string scene() {
    child_run::Failures expect;
    const std::string& failures = expect.text;
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    c.frames(2);
    c.res<PlayMap>().key = "crypt";
    c.res<ProfileRes>().profile.career = gs_sim::EnRoleCareerType::from_number(2);
    c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    c.frames(2);
    c.res<PendingAction>().action = MenuAction::of(MenuAction::EnterCrypt);
    for (int i = 0; i < 1300 && (screen_is(c, Screen::Stash) || c.res<EntryCover>().waiting ||
                                 !c.res<LocalPlayer>().id);
         ++i)
        c.frames(1);
    if (!expect(c.world().resource<whorl::State<Screen>>().current == Screen::Run, "the run starts")) return failures;
    expect(c.res<StreamBacklog>().cells == 0, "the map's cells are all in");
    // The first floor streams its four cells and the material showcase, and
    // builds room A's landscape material (this headless client reads no scene
    // or image files, so what they show is the screenshots' part).
    std::size_t cells = 0;
    whorl::query<const MapCell&>(c.world()).for_each([&](const MapCell&) { ++cells; });
    expect(cells == 5, fmt::format("four cells and the showcase ({})", cells));
    const auto* land = c.world().get_resource<Landscapes>();
    expect(land && land->materials.contains("LandscapeComponent_RoomA"), "room A's landscape material is built");
    const auto* crypt = c.world().get_resource<CurrentCrypt>();
    expect(crypt && crypt->map && crypt->map->def.key == "crypt", "the crypt is played");
    const auto player_id = c.res<LocalPlayer>().id;
    if (!expect(player_id.has_value(), "the player is there")) return failures;
    // The first chest, in id order.
    std::optional<gs_sim::SimId> chest;
    for (const auto& [id, e] : c.res<gs_sim::SimIndex>().snapshot()) {
        const auto* kind = c.world().get<gs_sim::Kind>(e);
        if (!chest && kind && *kind == gs_sim::Kind::Chest) chest = id;
    }
    if (!expect(chest.has_value(), "the crypt has a chest")) return failures;
    auto& index = c.res<gs_sim::SimIndex>();
    const whorl::Entity chest_e = *index.get(*chest);
    const whorl::Entity player_e = *index.get(*player_id);
    const glm::vec3 at = c.world().get<whorl::physics::Position>(chest_e)->value;
    // Stand 120 cm from it and face it.
    const glm::vec3 stand = at + glm::vec3(-120.0f, 0.0f, 90.0f);
    c.world().get_mut<whorl::physics::Position>(player_e)->value = stand;
    const auto [yaw, pitch] = aim_angles_towards(stand, at);
    c.res<LookAngles>().yaw = yaw;
    c.res<LookAngles>().pitch = pitch;
    c.frames(2);
    expect(c.res<InteractTarget>().id == chest,
           fmt::format("the faced chest is the target (player at {} {} {})",
                       c.world().get<whorl::physics::Position>(player_e)->value.x,
                       c.world().get<whorl::physics::Position>(player_e)->value.y,
                       c.world().get<whorl::physics::Position>(player_e)->value.z));
    glm::quat closed(1.0f, 0.0f, 0.0f, 0.0f);
    bool lid_found = false;
    whorl::query<const ChestLid&, const whorl::Transform&>(c.world())
        .for_each([&](const ChestLid& lid, const whorl::Transform& t) {
            if (lid.id == *chest) {
                lid_found = true;
                closed = t.rotation;
            }
        });
    expect(lid_found, "the chest has a lid");
    auto& keys = c.res<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    keys.press(c.res<Keys>().of(KeyAction::Interact));
    bool opened = false;
    for (int i = 0; i < 200 && !opened; ++i) {
        c.frames(1);
        const auto* box = c.world().get<gs_sim::Container>(chest_e);
        opened = box && box->opened;
    }
    expect(opened, "the interact key opens it");
    c.frames(2);
    glm::quat now = closed;
    whorl::query<const ChestLid&, const whorl::Transform&>(c.world())
        .for_each([&](const ChestLid& lid, const whorl::Transform& t) {
            if (lid.id == *chest) now = t.rotation;
        });
    expect(now != closed, "its lid turns");
    return failures;
}

TEST(DemoCrypt, AFacedChestIsTheTargetAndOpensWithItsLid) {
    child_run::expect_no_failures_on_demo(&scene);
}

}  // namespace
}  // namespace gs_client
