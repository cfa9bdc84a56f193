// The axe goblin's model on the demo data root, headless: in the test room,
// with the hero standing behind it out of sight, the goblin roams, and each
// round of roaming ends with its taunt, a behaviour task whose montage the
// model plays on the simulation's clock.
//
// The data root resolves once per process, so the room is played in a child
// process whose environment names the demo root.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "../client_fixture.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"
#include "support/child_run.hpp"
#include "whorl/anim.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"

namespace gs_client {
namespace {

// The demo client in the test room, where the hero is carried behind the
// axe goblin, which faces the room's -X side, as soon as it stands in the
// room: out of the goblin's sight, so that it roams.
struct BehindTheGoblin {
    whorl::App app;
    bool placed = false;

    BehindTheGoblin() {
        testing::add_demo_client(app, child_run::demo_root() / "assets", GameDataLoaders::real());
        app.update();
        app.update();
        app.world().resource_mut<whorl::NextState<Screen>>().set(Screen::TestRoom);
    }
    // Plays a frame, then waits for the loads it started, so that the models
    // are ready after as many frames of the fixed clock on a loaded machine
    // as on an idle one; true when the hero stood behind the goblin before it.
    bool frame() {
        testing::update_after_loads(app);
        if (placed) return true;
        const auto e = local_player_entity(app.world());
        if (auto* p = e ? app.world().get_mut<whorl::physics::Position>(*e) : nullptr) {
            p->value = {750.0f, 450.0f, 92.0f};
            placed = true;
        }
        return false;
    }
};

std::string taunt_in_the_test_room() {
    BehindTheGoblin room;
    auto& w = room.app.world();
    for (int frame = 0; frame < 1800; ++frame) {
        if (!room.frame()) continue;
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

// The axe goblin's model in the test room: its graph holds every clip of its
// row under the clip's normalised name and with the clip's own length, the
// graph is handed to the model's animation player, and while the goblin walks
// or runs (clips that carry the root bone forward) the root bone stays where
// the model stands. The hero is carried behind the goblin, as for its taunt.
std::string graph_and_root_in_the_test_room() {
    BehindTheGoblin room;
    auto& w = room.app.world();
    std::string failures;
    bool graph_checked = false;
    int walking = 0, moved = 0;
    for (int frame = 0; frame < 1800 && walking < 60; ++frame) {
        if (!room.frame()) continue;
        whorl::query<const ModelBody&>(w).for_each([&](const ModelBody& body) {
            if (body.row == nullptr || body.row->key != "GoblinAxe" || !body.clip_map || !body.graph) return;
            if (!graph_checked) {
                graph_checked = true;
                std::set<std::string> want, have;
                for (const auto& path : monster_model_clip_paths(*body.row))
                    want.insert(clip_name_strip_prefix(std::filesystem::path(path).stem().string(), body.row->prefix));
                for (const auto& [name, clip] : *body.clip_map) have.insert(name);
                if (want != have) failures += fmt::format("the graph's clips {} are not the row's {}\n", fmt::join(have, ","), fmt::join(want, ","));
                const auto& clips = w.resource<whorl::Assets<whorl::AnimationClip>>();
                for (const auto& [name, h] : body.clips) {
                    const auto* clip = clips.get(h);
                    const auto it = body.clip_map->find(name);
                    if (clip == nullptr || it == body.clip_map->end() || it->second.length != clip->duration)
                        failures += fmt::format("{}: the graph's length is not the clip's\n", name);
                }
                const auto* on = body.player ? w.get<whorl::AnimationGraphHandle>(*body.player) : nullptr;
                if (on == nullptr || on->handle != *body.graph || body.pending_graph)
                    failures += "the graph is not on the model's animation player\n";
            }
            if (!body.playing || !body.root) return;
            const auto node_of = [&](std::string_view clip) -> std::optional<whorl::AnimationNodeIndex> {
                const auto it = body.clip_map->find(clip_name_strip_prefix(clip, body.row->prefix));
                return it == body.clip_map->end() ? std::nullopt : std::optional(it->second.node);
            };
            if (*body.playing != node_of(body.row->walk) && *body.playing != node_of(body.row->run)) return;
            ++walking;
            const auto* t = w.get<whorl::Transform>(*body.root);
            if (t == nullptr || t->translation != glm::vec3(0.0f) || t->rotation != glm::quat(1, 0, 0, 0)) ++moved;
        });
    }
    if (!graph_checked) failures += "the goblin's graph was never built and handed to its player\n";
    if (walking < 60) failures += fmt::format("the goblin walked only {} frames\n", walking);
    if (moved > 0) failures += fmt::format("its root bone left the model on {} of {} walking frames\n", moved, walking);
    return failures;
}

using Held = std::vector<whorl::UntypedAssetId>;

// The models under a view's root: its own and its descendants'.
void scenes_under(const whorl::World& world, whorl::Entity root, Held& out) {
    std::vector<whorl::Entity> stack{root};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        if (const auto* s = world.get<whorl::gfx::SceneInstance>(e)) out.push_back(s->handle.id().untyped());
        if (const auto* kids = world.get<whorl::Children>(e))
            stack.insert(stack.end(), kids->entities.begin(), kids->entities.end());
    }
}

// The models the views show of the simulation's objects holding `Sim`, found
// through the view roots `Root` that name those objects.
template <class Sim, class Root>
std::function<void(whorl::World&, Held&)> models_of(gs_sim::SimId Root::* id) {
    return [id](whorl::World& world, Held& out) {
        whorl::query<whorl::Entity, const Root&>(world).for_each([&](whorl::Entity root, const Root& r) {
            const auto e = world.resource<gs_sim::SimIndex>().get(r.*id);
            if (e && world.has<Sim>(*e)) scenes_under(world, root, out);
        });
    };
}

// The two demo levels the cases are played on.
enum Level : unsigned { kDungeon = 1, kCrypt = 2 };

struct FirstTickCase {
    std::string_view what;
    unsigned levels;  // where it shows
    std::function<void(whorl::World&, Held&)> held;
    unsigned seen = 0;
    bool late = false;
};

// What the hero's HUD and inventory window show, what the level sounds from
// its first ticks and the models of its features and props come from files
// asked for with the level: once the build's loads are in, each icon, sound
// and model is loaded on the frame it first appears. One asked for only then
// is still loading at that frame's end.
std::vector<FirstTickCase> first_tick_cases() {
    auto sounds_of = [](whorl::World& world, auto marker, Held& out) {
        using Marker = decltype(marker);
        whorl::query<const whorl::audio::AudioPlayer&, whorl::With<Marker>>(world).for_each(
            [&](const whorl::audio::AudioPlayer& p) { out.push_back(p.handle.id().untyped()); });
    };
    std::vector<FirstTickCase> cases;
    cases.push_back({"the inventory window's item icons", kDungeon, [](whorl::World& world, Held& out) {
                         const auto e = local_player_entity(world);
                         const auto* inv = e ? world.get<gs_sim::Inventory>(*e) : nullptr;
                         if (inv == nullptr || gs_sim::inventory_is_empty(*inv)) return;
                         for (const auto& h : world.resource<ItemIconHandles>().handles) out.push_back(h.id().untyped());
                     }});
    cases.push_back({"the HUD's skill icons", kDungeon, [](whorl::World& world, Held& out) {
                         whorl::query<const UiTextureHandle&, whorl::With<SlotIcon>>(world).for_each(
                             [&](const UiTextureHandle& h) { out.push_back(h.handle.id().untyped()); });
                     }});
    cases.push_back({"the monsters' body loops", kDungeon,
                     [=](whorl::World& world, Held& out) { sounds_of(world, BodyLoop{}, out); }});
    cases.push_back({"the portals' hums", kDungeon,
                     [=](whorl::World& world, Held& out) { sounds_of(world, PortalHum{}, out); }});
    cases.push_back({"the feature doors' models", kDungeon, models_of<gs_sim::Door>(&ActorView::id)});
    cases.push_back({"the traps' models", kDungeon | kCrypt, models_of<gs_sim::Trap>(&ActorView::id)});
    cases.push_back({"the altars' models", kDungeon | kCrypt, models_of<gs_sim::Altar>(&ActorView::id)});
    cases.push_back({"the chests' models", kDungeon | kCrypt, models_of<gs_sim::Container>(&LootBody::id)});
    cases.push_back({"the hinged doors' models", kCrypt, models_of<gs_sim::SwingDoor>(&ActorView::id)});
    cases.push_back({"the levers' models", kCrypt, models_of<gs_sim::Lever>(&ActorView::id)});
    cases.push_back({"the breakable props' models", kCrypt, models_of<gs_sim::Destroyable>(&PropView::prop)});
    return cases;
}

// Plays the first frames of the level just built for the cases it shows.
std::string first_ticks_show_what_the_build_asked_for(whorl::App& app, Level level,
                                                      std::vector<FirstTickCase>& cases) {
    auto& w = app.world();
    auto& server = w.resource_mut<whorl::AssetServer>();
    server.wait_idle();
    server.apply_finished(w);
    const auto pending = [&] {
        return std::ranges::any_of(cases, [&](const FirstTickCase& c) { return (c.levels & ~c.seen & level) != 0; });
    };
    std::string failures;
    for (int frame = 0; frame < 240 && pending(); ++frame) {
        app.update();
        for (FirstTickCase& c : cases) {
            if ((c.levels & level) == 0) continue;
            Held held;
            c.held(w, held);
            if (held.empty()) continue;
            c.seen |= level;
            if (c.late) continue;
            for (const auto id : held) {
                if (server.load_state(id) == whorl::LoadState::Loaded) continue;
                c.late = true;
                failures += fmt::format("{}: asked for after the level was built (frame {})\n", c.what, frame);
                break;
            }
        }
    }
    for (const FirstTickCase& c : cases)
        if ((c.levels & level) != 0 && (c.seen & level) == 0)
            failures += fmt::format("{}: none within 240 frames of the {}\n", c.what,
                                    level == kDungeon ? "dungeon" : "crypt");
    return failures;
}

// Whether the level's preloads are all let go.
std::string preloads_let_go(whorl::World& w) {
    std::string failures;
    if (!w.resource<ModelPreloads>().loads.empty()) failures += "kept after the level\n";
    const auto* sounds = w.get_resource<SoundPreloads>();
    const auto* icons = w.get_resource<HudIconPreloads>();
    if (!sounds || !sounds->handles.empty() || !icons || !icons->handles.empty())
        failures += "sounds or icons not held with the level, or kept after it\n";
    const auto* props = w.get_resource<PropPreloads>();
    if (!props || !props->scenes.empty()) failures += "prop models not held with the level, or kept after it\n";
    return failures;
}

// The models of a level's monsters are asked for as the level is built, a
// tick before the monsters appear, once per kind, joined by the bodies
// spawned later, and let go with the level; the effects of the first frames
// are made then too.
std::string models_asked_for_with_the_level() {
    const std::filesystem::path assets = child_run::demo_root() / "assets";
    whorl::App app;
    testing::add_demo_client(app, assets, GameDataLoaders::real());
    // The effects' materials' store, as the renderer makes it.
    whorl::init_asset<whorl::gfx::CustomMaterial>(app);
    // Images and sounds load as in the program, so that a late icon or sound
    // is a load still running rather than one that failed at once.
    if (!app.world().has_resource<whorl::Assets<whorl::Texture>>()) whorl::init_images(app);
    app.world().resource_mut<whorl::AssetServer>().add_source("audio", assets.parent_path() / "audio" / "ogg");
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
    std::vector<FirstTickCase> cases = first_tick_cases();
    failures += first_ticks_show_what_the_build_asked_for(app, kDungeon, cases);
    clear_level(w);
    failures += preloads_let_go(w);
    // The demo crypt places the hinged doors, levers and breakable props the
    // generated dungeon does not.
    w.resource_mut<PlaySpace>().seed.reset();
    w.resource_mut<PlayMap>().key = "crypt";
    dungeon_view_build_crypt(w);
    failures += first_ticks_show_what_the_build_asked_for(app, kCrypt, cases);
    clear_level(w);
    failures += preloads_let_go(w);
    return failures;
}

TEST(ModelViewDemoRoot, TheLevelsMonsterModelsAndEffectsLoadFromTheBuildOn) {
    child_run::expect_no_failures_on_demo(models_asked_for_with_the_level);
}

TEST(ModelViewDemoRoot, TheGoblinsTauntIsABehaviourTaskTheModelPlays) {
    child_run::expect_no_failures_on_demo(taunt_in_the_test_room);
}

TEST(ModelViewDemoRoot, TheGoblinsGraphHoldsItsClipsAndItsRootStaysPut) {
    child_run::expect_no_failures_on_demo(graph_and_root_in_the_test_room);
}

}  // namespace
}  // namespace gs_client
