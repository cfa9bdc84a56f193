// The axe goblin's model on the demo data root, headless: in the test room,
// with the hero standing behind it out of sight, the goblin roams, and each
// round of roaming ends with its taunt, a behaviour task whose montage the
// model plays on the simulation's clock.
//
// The data root resolves once per process, so the room is played in a child
// process whose environment names the demo root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"

namespace gs_client {
namespace {

std::string taunt_in_the_test_room(const std::filesystem::path& assets) {
    whorl::App app;
    testing::add_demo_client(app, assets, GameDataLoaders::real());
    app.update();
    app.update();
    auto& w = app.world();
    w.resource_mut<whorl::NextState<Screen>>().set(Screen::TestRoom);
    bool placed = false;
    for (int frame = 0; frame < 1800; ++frame) {
        app.update();
        // The hero is carried behind the goblin, which faces the room's -X
        // side, as soon as it stands in the room.
        if (!placed) {
            const auto id = w.resource<LocalPlayer>().id;
            const auto e = id ? w.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
            if (auto* p = e ? w.get_mut<whorl::physics::Position>(*e) : nullptr) {
                p->value = {750.0f, 450.0f, 92.0f};
                placed = true;
            }
            continue;
        }
        std::string found;
        whorl::query<const ModelBody&>(w).for_each([&](const ModelBody& body) {
            if (body.row == nullptr || body.row->key != "GoblinAxe" || body.mode != 8 || !body.playing) return;
            const auto e = w.resource<gs_sim::SimIndex>().get(body.sim_id);
            const auto* ai = e ? w.get<gs_sim::MonsterAi>(*e) : nullptr;
            const auto* kit = e ? w.get<gs_sim::MonsterKit>(*e) : nullptr;
            if (ai == nullptr || kit == nullptr || !ai->task_montage) return;
            const auto k = ai->task_montage->first;
            if (k >= kit->task_montages.size()) return;
            found = kit->task_montages[k].task + " " + kit->task_montages[k].montage;
            // The montage's clip is held at the task's time, not run by the player.
            const auto* player = body.player ? w.get<whorl::AnimationPlayer>(*body.player) : nullptr;
            const auto* active = player ? player->animation(*body.playing) : nullptr;
            if (active == nullptr || active->speed() != 0.0f) found += " (not held)";
        });
        if (found.empty()) continue;
        if (found != "BTT_Goblin_Axe_Taunt_C AM_Goblin_Axe_Taunt")
            return "the goblin's model plays " + found + "\n";
        return "";
    }
    return "the goblin's model played no taunt in 1800 frames\n";
}

// The models of a level's monsters are asked for as the level is built, a
// tick before the monsters appear, once per kind, joined by the bodies
// spawned later, and let go with the level; the effects of the first frames
// are made then too.
std::string models_asked_for_with_the_level(const std::filesystem::path& assets) {
    whorl::App app;
    testing::add_demo_client(app, assets, GameDataLoaders::real());
    // The effects' materials' store, as the renderer makes it.
    whorl::init_asset<whorl::gfx::CustomMaterial>(app);
    auto& w = app.world();
    for (int frame = 0; frame < 600 && !(w.get_resource<GameDataLoad>() && w.resource<GameDataLoad>().done); ++frame)
        app.update();
    w.resource_mut<PlaySpace>().seed = 7;
    dungeon_view_build_crypt(w);
    auto& server = w.resource_mut<whorl::AssetServer>();
    std::string failures;
    std::set<std::string> kinds;  // the floor's monsters that have a model on the demo root
    for (const MonsterSpawn& m : w.resource<MonsterSpawns>().entries)
        if (const auto* row = monster_model_row(m.name); row && assets_file_exists(server, monster_model_skeleton_path(*row)))
            kinds.insert(m.name);
    if (kinds.empty()) failures += "no monster of the floor has a model on the demo root\n";
    std::set<std::string> preloaded;
    for (const MonsterModelLoads& l : w.resource<ModelPreloads>().loads) {
        const std::string key(l.row->key);
        if (!preloaded.insert(key).second) failures += key + " asked for twice\n";
        if (server.load_state(l.gltf) == whorl::LoadState::NotLoaded) failures += key + " not asked for\n";
        const auto later = monster_model_loads(server, key);
        if (!later || later->gltf != l.gltf || later->scene != l.scene) failures += key + ": the body would load anew\n";
    }
    if (preloaded != kinds) failures += "preloaded kinds differ from the floor's\n";
    // So are the materials (and with them the textures) of the effects the
    // held torch, the portals and the altars show from the first frames.
    const auto* library = w.get_resource<EffectLibrary>();
    std::size_t effects = 0;
    for (std::string_view name : {kHeldTorchFlame, kPortalDownEffect, kPortalOutEffect, kAltarEffect}) {
        const std::vector<EmitterDef>* emitters = library ? library->find(name) : nullptr;
        if (emitters == nullptr) continue;  // a root need not have them all
        ++effects;
        for (std::size_t i = 0; i < emitters->size(); ++i)
            if (!library->materials.contains({std::string(name), i}))
                failures += fmt::format("{} emitter {}: material not made with the level\n", name, i);
    }
    if (effects < 3) failures += "the demo root lacks the portals' and the altar's effects\n";
    level_cleanup(w);
    if (!w.resource<ModelPreloads>().loads.empty()) failures += "kept after the level\n";
    return failures;
}

TEST(ModelViewDemoRoot, TheLevelsMonsterModelsAndEffectsLoadFromTheBuildOn) {
    const auto root = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    if (!std::filesystem::exists(root / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv(data_root::kDataEnvVar, root.c_str(), 1);
            const std::string failures = models_asked_for_with_the_level(root / "assets");
            std::cerr << failures;
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ModelViewDemoRoot, TheGoblinsTauntIsABehaviourTaskTheModelPlays) {
    const auto root = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    if (!std::filesystem::exists(root / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv(data_root::kDataEnvVar, root.c_str(), 1);
            const std::string failures = taunt_in_the_test_room(root / "assets");
            std::cerr << failures;
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gs_client
