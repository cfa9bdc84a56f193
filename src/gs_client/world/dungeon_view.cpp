/*
 * Builds the visible dungeon of a run and queues the simulation commands that start it.
 * dungeon_view_build_crypt picks map and seed, gets floor plans from a loaded map or the
 * generator, and passes them to dungeon_view_spawn_markers and then dungeon_view_report. Later
 * calls keep portals and visibility in step with the simulation through tag components such as
 * OnFloor, PortalMarker and RuntimePortal. Several rules write the same Visibility, so the marker
 * rule must come before the floor and ring rules. Simulation positions are in cm with z up, view
 * transforms in metres with y up.
 */
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/core/light_power.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/features_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/world/mechanism_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/swing_door_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::dungeon_view"};
constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
namespace cmd = gs_sim::cmd;

// These colours are sRGB. Materials and lights need them passed through linear() first, while
// labels hand them to Color::srgb as they are.
constexpr glm::vec3 kDownColour{0.45f, 0.4f, 1.0f};
constexpr glm::vec3 kExtractColour{0.3f, 1.0f, 0.45f};
constexpr glm::vec3 kDeviceColour{0.3f, 0.65f, 1.0f};

glm::vec3 linear(glm::vec3 srgb) { return glm::vec3(whorl::ui::Color::srgb(srgb.r, srgb.g, srgb.b).linear); }

void push(whorl::World& world, gs_sim::SimCommand c) {
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(), std::move(c));
}

// Holds references into the world's own stores, so an instance is meant for the length of one
// build and must not be kept.
struct Stores {
    whorl::Assets<whorl::gfx::Mesh>& meshes;
    whorl::Assets<whorl::gfx::StandardMaterial>& materials;
    whorl::AssetServer& server;
    static Stores of(whorl::World& w) {
        // Headless apps have no renderer stores yet: made empty on first use.
        return {whorl::detail::assets_in<whorl::gfx::Mesh>(w),
                whorl::detail::assets_in<whorl::gfx::StandardMaterial>(w), w.resource_mut<whorl::AssetServer>()};
    }
};

whorl::gfx::PointLight point_light(glm::vec3 srgb, float lumens, float range) {
    whorl::gfx::PointLight l;
    l.color = linear(srgb);
    l.intensity = lumens * kLightPowerScale;
    l.range = range;
    // Generated floors place one of these lights in each room, so the cost of turning shadows on
    // would grow with the room count.
    l.shadows_enabled = false;
    return l;
}

// A label that hangs at a fixed world point (cm): without a followed object
// the label's offset is the point itself.
WorldLabel point_label(glm::vec3 at, float size) {
    WorldLabel l;
    l.offset = at;
    l.size = size;
    l.max_distance = 2500.0f;
    return l;
}

// Ring, disc, light and label of one portal at its base (cm); returns the
// entities so the caller can tag them.
std::vector<whorl::Entity> portal_view(whorl::Commands& cmd, Stores& s, glm::vec3 base, glm::vec3 colour,
                                       std::string_view label, std::vector<whorl::Entity>& label_out) {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(linear(colour), 1.0f);
    m.emissive = linear(colour) * 6.0f;
    // Ring and disc share this one material, so a later change to it would show on both.
    auto material = s.materials.add(std::move(m));
    // From here two units are in use: offsets added to `at` are metres in view space, while the
    // label below is placed from `base` in cm, 210 above it.
    const glm::vec3 at = sim_to_view(base);
    whorl::Transform ring_t = whorl::Transform::from_translation(at + glm::vec3(0, 1.0f, 0));
    ring_t.rotation = glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0));
    std::vector<whorl::Entity> out;
    // The ring carries its centre in simulation cm, horizontal axes only, because
    // dungeon_view_ring_nearness compares it with the player's simulation position.
    out.push_back(cmd.spawn(whorl::gfx::Mesh3d{s.meshes.add(whorl::gfx::torus(0.075f, 0.775f))},
                            whorl::gfx::MeshMaterial3d{material}, ring_t, whorl::Visibility::Inherited,
                            LevelScoped{}, PortalRing{glm::vec2(base)})
                      .id());
    out.push_back(cmd.spawn(whorl::gfx::Mesh3d{s.meshes.add(whorl::gfx::cylinder(0.9f, 0.01f))},
                            whorl::gfx::MeshMaterial3d{material},
                            whorl::Transform::from_translation(at + glm::vec3(0, 0.02f, 0)),
                            whorl::Visibility::Inherited, LevelScoped{})
                      .id());
    out.push_back(cmd.spawn(point_light(colour, 150000.0f, 8.0f),
                            whorl::Transform::from_translation(at + glm::vec3(0, 1.2f, 0)),
                            whorl::Visibility::Inherited, LevelScoped{})
                      .id());
    // Labels are returned apart from the other parts because dungeon_view_spawn_markers tags them
    // differently: they get no OnFloor, which would put them under the floor rule.
    label_out.push_back(combat_view_spawn_world_label(cmd, std::string(label),
                                                      whorl::ui::Color::srgb(colour.r, colour.g, colour.b),
                                                      point_label(base + glm::vec3(0, 0, 210), 20.0f)));
    cmd.entity(label_out.back()).insert(LevelScoped{});
    return out;
}

std::string position_text(glm::vec3 p) {
    return fmt::format("{:.0f},{:.0f},{:.0f}", p.x, p.y, p.z);
}

// Leaves CurrentCrypt holding the map for `def`, or holding nothing if loading failed. The caller
// reads the empty case as the signal to use generated floors.
void join_or_load(whorl::World& world, const gs_sim::DungeonDef& def) {
    auto& current = world.resource_mut<CurrentCrypt>();
    // A map kept from an earlier run is used again, which skips both the wait and the load.
    if (current.map && current.map->def.key == def.key) return;
    const auto started = std::chrono::steady_clock::now();
    // The result has to start as something, so it starts as an error; each branch below overwrites
    // it.
    whorl::Result<gs_sim::CryptMap> result = std::unexpected(whorl::Error{"no map"});
    CryptLoader* loader = world.get_resource_mut<CryptLoader>();
    // The background loader is of use only if it works on this very map and has not been joined
    // yet. Joining blocks until the thread ends, so the call may take as long as the rest of the
    // load.
    if (loader && loader->current && loader->current->key == def.key && loader->current->handle.joinable()) {
        auto joined = loader->current->handle.join();
        // The slot is cleared as soon as the thread is joined, whatever the outcome, so a failed
        // load does not leave a spent handle behind.
        loader->current.reset();
        // Two results are nested here: the outer one tells whether the thread itself ended
        // properly, the inner one whether the map could be loaded.
        if (!joined) {
            result = std::unexpected(whorl::Error{"the map load thread panicked"});
        } else if (!*joined) {
            result = std::unexpected(whorl::Error{joined->error()});
        } else {
            result = std::move(**joined);
        }
    } else {
        // Another map's loader runs on; the flow drops it once it is done.
        result = gs_sim::load_crypt_map_complete(gs_sim::process_asset_root(), def);
    }
    if (!result) {
        log.warn("map {} not loaded ({:#}); runs use the generated dungeon", def.display_name, result.error());
        // Dropping the old map matters, since otherwise a failed load would leave the run in the
        // dungeon that was loaded before.
        current.map.reset();
        return;
    }
    std::size_t colliders = 0;
    for (std::size_t n : gs_sim::crypt_map_collider_counts(*result)) colliders += n;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log.info("map {} ready (waited {:.1f} s, {} colliders)", def.display_name, waited, colliders);
    // The map is shared and const, so whoever copied the pointer keeps a valid map even after this
    // resource is given another one.
    current.map = std::make_shared<const gs_sim::CryptMap>(std::move(*result));
}

// Fills PendingCharacter only when the config, the role, the level attributes and the default
// equipment are all found. In any other case it stays empty, and readers must cope with that.
void prepare_character(whorl::World& world, const gs_sim::Profile& profile) {
    auto& pending = world.resource_mut<PendingCharacter>();
    // Cleared up front so that an early failure below cannot leave the character of a previous run
    // in place.
    pending.character.reset();
    const auto* data = world.get_resource<gs_sim::GameData>();
    if (data && data->tables && data->tables->config) {
        const auto& config = *data->tables->config;
        const auto career = profile.career.value_or(gs_sim::EnRoleCareerType::from_number(2));
        auto role = gs_sim::class_tables_playable_role(config, career);
        if (role) {
            // A profile level of 0 is looked up as level 1.
            auto attrs = gs_sim::class_tables_level_attributes(config, *role,
                                                               static_cast<std::int32_t>(std::max(profile.level, 1u)));
            auto equipment = gs_sim::class_tables_default_equipment(config, *role);
            if (attrs && equipment) {
                RunCharacter c{career, *role, std::move(*attrs), {}, {}};
                // Either the inventory or the equipment is filled, not both: a profile that
                // carries items keeps them, and an empty one gets the class's start gear.
                // run_character_items makes the same choice and has to stay in step.
                if (!gs_sim::inventory_is_empty(profile.character)) c.inventory = profile.character;
                else c.equipment = std::move(*equipment);
                pending.character = std::move(c);
            }
        }
    }
    // Skills do not depend on the character lookup above. A profile without them leaves the
    // loadout as it was.
    if (profile.skills) {
        auto& loadout = world.resource_mut<SkillLoadout>();
        loadout.skills = {profile.skills->first, profile.skills->second};
    }
}

}  // namespace

std::vector<std::pair<std::int32_t, std::uint16_t>> class_default_bag(const gs_sim::GameData* game,
                                                                      std::int32_t role) {
    // Missing tables and a role without a bag both give an empty list, so callers need no error
    // path.
    if (game == nullptr || !game->tables || !game->tables->config) return {};
    auto bag = gs_sim::class_tables_default_bag_items(*game->tables->config, role);
    return bag ? std::move(*bag) : std::vector<std::pair<std::int32_t, std::uint16_t>>{};
}

namespace {

// The items the hero enters the run with, as the spawner hands them over: a
// carried inventory whole, else the class's start gear and default bag.
std::vector<std::int32_t> run_character_items(const RunCharacter& c, const gs_sim::GameData* game) {
    std::vector<std::int32_t> items;
    if (!gs_sim::inventory_is_empty(c.inventory)) {
        for (const auto& entry : c.inventory.bag) items.push_back(entry.item.item.item_id);
        for (const auto& [part, item] : c.inventory.worn) items.push_back(item.item.item_id);
        return items;
    }
    for (const auto& eq : c.equipment) items.push_back(eq.item_id);
    // The count is dropped because the list serves to preload icons, and a stack needs its icon
    // once.
    for (const auto& [item, count] : class_default_bag(game, c.role)) items.push_back(item);
    return items;
}

// What the HUD and the inventory window show of the hero from the run's
// first tick, asked for with the level.
void hero_icons_preload(whorl::World& world) {
    // Reads what prepare_character stored, so it must be called after it. Without a pending
    // character the career comes from TestClass, or is 2, and no item icons are requested.
    const auto& pending = world.resource<PendingCharacter>().character;
    const std::uint32_t career = pending ? static_cast<std::uint32_t>(pending->career.number())
                                         : world.resource<TestClass>().career.value_or(2);
    hud_skill_icons_preload(world, career);
    if (pending) item_icons_preload(world, run_character_items(*pending, world.get_resource<gs_sim::GameData>()));
}

float class_speed(const ClientCombatData& data, const gs_sim::Profile& profile) {
    const auto career = profile.career.value_or(gs_sim::EnRoleCareerType::from_number(2));
    // The first entry for the career wins; a career without an entry moves at fighter_speed.
    for (const auto& s : data.class_speeds)
        if (s.career == career) return s.speed;
    return data.fighter_speed;
}

// Creates the visuals of generated floors: a tagged box for each plan box and one warm light per
// room. The plans are left unchanged for the simulation commands that are made from them later.
void build_generated(whorl::World& world, const std::vector<gs_sim::FloorPlan>& plans, bool top_down) {
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    Stores s = Stores::of(world);
    LevelBoxLooks looks;
    for (std::uint32_t f = 0; f < plans.size(); ++f) {
        for (const auto& box : plans[f].boxes) {
            // Top-down play leaves boxes of kind 3 undrawn, though they remain in the plan.
            if (top_down && box.kind == 3) continue;
            const auto e = level_box_visual(cmd, s.meshes, s.materials, s.server, {box.centre, box.half, box.kind}, looks);
            cmd.entity(e).insert(OnFloor{f});
        }
        for (const auto& room : plans[f].rooms) {
            // The middle of the room, from cm to metres, with simulation y becoming view z. A room
            // from x 200 to 1000 gets its light at x 6, and the height is a fixed 3.3 m.
            const glm::vec3 at((room.min_x + room.max_x) * 0.5f * 0.01f, 3.3f, (room.min_y + room.max_y) * 0.5f * 0.01f);
            cmd.spawn(point_light({1.0f, 0.72f, 0.45f}, 300000.0f, 16.0f), whorl::Transform::from_translation(at),
                      whorl::Visibility::Inherited, LevelScoped{}, OnFloor{f});
        }
    }
    // The spawns and inserts above were only recorded in the buffer; this carries them out.
    buffer.apply(world);
}

void log_portals_and_zones(const gs_sim::CryptMap& map, const std::vector<gs_sim::FloorPlan>& plans) {
    // Leaving early saves building all the text below when it would not be printed.
    if (!log.enabled(whorl::LogLevel::Info)) return;
    std::vector<std::string> portals, zones;
    for (std::uint32_t f = 0; f < plans.size(); ++f) {
        // Floors have their own offsets in the world. Taking the offset off makes the logged
        // positions local to the floor, the form in which DevStartAt's pose is also given.
        const glm::vec3 o = gs_sim::crypt_map_floor_offset(map, f);
        for (const auto& p : plans[f].portals)
            portals.push_back(fmt::format("floor {} {} at {} in {} s", f + 1, p.kind == 0 ? "Down" : "Extract",
                                          position_text(p.pos - o), p.delay));
        if (const auto& z = plans[f].zone) {
            std::vector<std::string> spots;
            // A zone without a config counts as having no stages, so none of its centres are
            // listed; otherwise the shorter of the two lists sets the end.
            const std::size_t stages = z->config ? z->config->stages.size() : 0;
            for (std::size_t i = 0; i < z->centres.size() && i < stages; ++i)
                spots.push_back(fmt::format("{} at {:.0f},{:.0f}", i + 1, z->centres[i].x - o.x, z->centres[i].y - o.y));
            zones.push_back(fmt::format("floor {}: {}", f + 1, fmt::join(spots, ", ")));
        }
    }
    log.info("portals: {}", fmt::join(portals, "; "));
    log.info("zones: {}", fmt::join(zones, "; "));
}

// The materials (and with them the textures) of effects the first frames of
// a level show, asked for as the level is built. The held torch's flame
// first burns once the torch's meshes are in, and the portals' and altars'
// effects once the simulation has made them and they first emit: their
// textures would start loading only then, a frame or more after the rest.
void level_effects_preload(whorl::World& world, std::initializer_list<std::string_view> names) {
    auto* library = world.get_resource_mut<EffectLibrary>();
    if (library == nullptr) return;
    for (std::string_view name : names) {
        auto it = library->effects.find(name);
        // A name the library does not know is skipped and the remaining ones are still loaded.
        if (it == library->effects.end()) continue;
        // The effects themselves are not touched: only the caches grow.
        const std::string& key = it->first;
        const std::vector<EmitterDef>& emitters = it->second;
        for (std::size_t i = 0; i < emitters.size(); ++i) {
            effects_emitter_material(world, *library, key, i, emitters[i]);
            effects_emitter_mesh(world, *library, emitters[i]);
        }
    }
}

}  // namespace

float wrap_yaw(float yaw) {
    // fmod keeps the sign of its input, so negative angles need one full turn added: -7 leaves
    // about -0.717 and becomes about 5.566.
    float r = std::fmod(yaw, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    return r;
}

// Kind 0 is tested first, so a way down keeps its name and colour even if it has a use time. The
// labels are string literals, so the returned views stay valid.
std::pair<glm::vec3, std::string_view> runtime_portal_look(const gs_sim::Portal& portal) {
    // The way down is named as such: "Extraction" would send the player up.
    if (portal.kind == 0) return {kDownColour, "Portal down"};
    if (portal.use_secs > 0.0f) return {kDeviceColour, "Extraction device"};
    return {kExtractColour, "Extraction"};
}

// Queues the commands that populate the floors, asks for the assets they will need, and places
// labels and portal markers. `map` is null for generated floors.
void dungeon_view_spawn_markers(whorl::World& world, const gs_sim::CryptMap* map,
                                const std::vector<gs_sim::FloorPlan>& plans, const PopulateOptions& options) {
    // Stands in for the monster table when there is no combat data, so the plan can still be
    // turned into commands.
    static const gs_sim::MonsterEntries kNone;
    const auto* data = world.get_resource<ClientCombatData>();
    gs_sim::PlanCommands made = gs_sim::crypt_plan_commands(
        map, plans, {gs_sim::monster_kinds_of(data ? data->monsters : kNone), options.peaceful, options.delay_cap});
    for (auto& c : made.commands) push(world, std::move(c));
    // Each record waits for its monster's spawned event, in the same order.
    std::vector<std::string> names;
    // The names are copied here because the loop that fills MonsterSpawns moves them out of the
    // records.
    for (const gs_sim::PlanMonsterSpawn& m : made.monsters) names.push_back(m.name);
    monster_models_preload(world, names);
    audio_monster_loops_preload(world, names);
    if (std::ranges::any_of(plans, [](const gs_sim::FloorPlan& p) { return !p.portals.empty(); }))
        audio_portal_sounds_preload(world);
    level_effects_preload(world, {kHeldTorchFlame, kPortalDownEffect, kPortalOutEffect, kAltarEffect});
    // The features' and props' models, each found as its view will find it
    // when the simulation spawns the object on the first tick.
    for (const gs_sim::FloorPlan& plan : plans) {
        features_view_preload(world, plan);
        props_view_chests_preload(world, plan);
        swing_door_view_preload(world, plan);
        mechanism_view_preload(world, plan);
        destroyable_view_preload(world, plan);
    }
    // Entries must be appended in the order of made.monsters. Any other order would give a monster
    // the name, facing and options of another.
    auto& spawns = world.resource_mut<MonsterSpawns>();
    for (gs_sim::PlanMonsterSpawn& m : made.monsters) {
        MonsterSpawn entry;
        entry.facing = m.yaw;
        entry.id = m.loot_source;
        entry.options = std::move(m.options);
        entry.name = std::move(m.name);
        spawns.entries.push_back(std::move(entry));
    }
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    Stores s = Stores::of(world);
    for (std::uint32_t i = 0; i < plans.size(); ++i) {
        const auto& plan = plans[i];
        if (options.chest_labels) {
            for (const auto& c : plan.chests) {
                auto e = combat_view_spawn_world_label(cmd, fmt::format("chest {}", c.type),
                                                       whorl::ui::Color::srgb(1.0f, 0.85f, 0.3f),
                                                       point_label(c.pos + glm::vec3(0, 0, 60), 16.0f));
                cmd.entity(e).insert(LevelScoped{});
            }
        }
        // The marker keeps the portal's planned position, which is how later calls match these
        // parts to the simulated portal. Ring, disc and light also get their floor.
        for (const auto& p : plan.portals) {
            const bool down = p.kind == 0;
            std::vector<whorl::Entity> labels;
            for (auto e : portal_view(cmd, s, p.pos, down ? kDownColour : kExtractColour,
                                      down ? "Portal down" : "Extraction", labels))
                cmd.entity(e).insert(OnFloor{i}, PortalMarker{p.pos});
            // Without OnFloor the floor rule passes the label by; the marker rule can still hide
            // it while the portal is closed.
            for (auto e : labels) cmd.entity(e).insert(PortalMarker{p.pos});
        }
    }
    buffer.apply(world);
}

void dungeon_view_report(whorl::World& world, const std::vector<gs_sim::FloorPlan>& plans, std::uint64_t seed,
                         float move_speed, std::uint32_t run_seconds) {
    // With no floors there is no start point, so neither the player nor the run clock is queued.
    if (plans.empty()) {
        log.warn("dungeon seed {}: no floor plan; nothing to play", seed);
        return;
    }
    // The start is taken from the first plan whatever floor the run begins on, so a start
    // elsewhere has to be written into that plan beforehand.
    push(world, cmd::SpawnActor{plans[0].start, move_speed, gs_sim::Kind::Player});
    // A length of 0 is raised to 1, so the clock is not started with no time at all.
    push(world, cmd::StartRunClock{std::max(run_seconds, 1u)});
    world.resource_mut<LookAngles>().yaw = wrap_yaw(plans[0].start_yaw);
    // This test must stay below the commands, which are needed whether or not the summary is
    // logged.
    if (!log.enabled(whorl::LogLevel::Info)) return;
    std::vector<std::string> floors;
    for (const auto& p : plans)
        floors.push_back(fmt::format("floor {}: {} rooms, {} monsters, {} chests, {} portals, {} doors, {} traps, "
                                     "{} altars, {} props",
                                     p.floor + 1, p.rooms.size(), p.monsters.size(), p.chests.size(),
                                     p.portals.size(), p.feature_doors.size() + p.doors.size(), p.traps.size(),
                                     p.altars.size(), p.destroyables.size()));
    log.info("dungeon seed {}: {}", seed, fmt::join(floors, "; "));
}

// Sets up a whole run. The order matters: the map is settled before it is read, the character is
// prepared before its icons are requested, and the plans get their final start before they are
// stored, populated and reported.
void dungeon_view_build_crypt(whorl::World& world) {
    const auto* data = world.get_resource<ClientCombatData>();
    if (!data) return;
    // A copy, so the profile stays the same for this call while the functions below change the
    // world.
    const gs_sim::Profile profile = world.resource<ProfileRes>().profile;
    std::optional<std::string> key = world.resource<PlayMap>().key;
    // The map is chosen in steps: the PlayMap key, then the profile's own map, then "castle". The
    // last also catches a key that has no definition.
    if (!key) key = profile.map;
    auto def = key ? gs_sim::dungeon_def_lookup(*key) : std::nullopt;
    if (!def) def = gs_sim::dungeon_def_lookup("castle");
    const auto space = world.resource<PlaySpace>().seed;
    // A seed from PlaySpace wins. Otherwise the run count decides, so 3 runs give 3 * 7919 + 1 =
    // 23758. Widening to 64 bits first keeps the product from wrapping at 32.
    const std::uint64_t seed = space ? *space : std::uint64_t{profile.runs} * 7919u + 1u;
    if (!space && def) join_or_load(world, *def);
    prepare_character(world, profile);
    hero_icons_preload(world);
    const float speed = class_speed(*data, profile);
    const std::uint32_t run_seconds = world.resource<RunLength>().seconds.value_or(data->default_run_seconds);
    const bool top_down = world.resource<TopDown>().floor.has_value();
    const bool peaceful = world.resource<Peaceful>().on;
    // Copying the shared pointer keeps the map alive until this function ends.
    const auto map = world.resource<CurrentCrypt>().map;
    auto& dungeon = world.resource_mut<CurrentDungeon>();
    dungeon.seed = seed;
    dungeon.map = space || !map ? std::string() : std::string(map->def.key);
    // The seed from PlaySpace is tested as well as the map, because join_or_load was skipped in
    // that case and CurrentCrypt may still hold a map from an earlier run.
    if (space || !map) {
        auto plans = gs_sim::dungeon_generate(seed).floors;
        dungeon.floors = plans;
        build_generated(world, plans, top_down);
        dungeon_view_spawn_markers(world, nullptr, plans, {top_down, peaceful, std::nullopt});
        dungeon_view_report(world, plans, seed, speed, run_seconds);
    } else {
        auto plans = gs_sim::crypt_roll_floors(*map, seed, gs_sim::monster_flies_by_table(gs_sim::process_asset_root()))
                         .floors;
        const DevStartAt start_at = world.resource<DevStartAt>();
        // Clamped to the last floor: index 5 in a dungeon of 3 floors starts on index 2. The empty
        // case is split off because size() - 1 would wrap.
        const std::uint32_t start_floor =
            plans.empty() ? 0 : std::min<std::uint32_t>(start_at.floor_index, static_cast<std::uint32_t>(plans.size() - 1));
        // dungeon_view_report spawns the player from the first plan, so the chosen floor's start
        // and facing are copied there.
        if (start_floor != 0) {
            plans[0].start = plans[start_floor].start;
            plans[0].start_yaw = plans[start_floor].start_yaw;
        }
        // A given pose replaces the start just chosen. Its position is relative to the chosen
        // floor, hence the added offset, and its yaw is in degrees.
        if (start_at.pose && !plans.empty()) {
            plans[0].start = gs_sim::crypt_map_floor_offset(*map, start_floor) +
                             glm::vec3(start_at.pose->x, start_at.pose->y, start_at.pose->z);
            plans[0].start_yaw = start_at.pose->yaw * kDegToRad;
        }
        // Covers floors that have both collision and nav data; a floor without an entry in
        // floor_levels has no level to build and is passed over.
        for (std::uint32_t i = 0; i < map->collision.size() && i < map->nav.size(); ++i) {
            const glm::vec3 offset = gs_sim::crypt_map_floor_offset(*map, i);
            if (i >= map->def.floor_levels.size()) continue;
            const auto built = map_view_build_level(world, map->def.floor_levels[i], offset);
            // The built entities get both tags: LevelScoped ties them to the level, and OnFloor
            // lets the floor rule hide them.
            for (whorl::Entity e : built) world.insert(e, LevelScoped{}), world.insert(e, OnFloor{i});
        }
        log_portals_and_zones(*map, plans);
        // Stored after the start was adjusted, so CurrentDungeon shows the start that is really
        // used.
        dungeon.floors = plans;
        dungeon_view_spawn_markers(world, map.get(), plans, {false, peaceful, world.resource<EscapeDelay>().seconds});
        dungeon_view_report(world, plans, seed, speed, run_seconds);
        // Queued behind the player and the clock from dungeon_view_report, since the player is
        // placed on a deeper floor while the plan used is the first.
        if (start_floor != 0) push(world, cmd::SetRunFloor{start_floor});
    }
    // Pitch is set only together with a start pose, and only if one was given. It is turned from
    // degrees to radians, so 30 becomes about 0.524; yaw was already set through the report.
    const auto& look = world.resource<StartLook>().angles;
    if (world.resource<DevStartAt>().pose && look && look->second)
        world.resource_mut<LookAngles>().pitch = *look->second * kDegToRad;
}

// ---------------------------------------------------------------- per frame

void dungeon_view_marker_visibility(whorl::World& world) {
    // Collects simulated portals that still have time left before they open.
    std::vector<glm::vec3> closed;
    whorl::query<const gs_sim::Portal&, const whorl::physics::Position&>(world).for_each(
        [&](const gs_sim::Portal& p, const whorl::physics::Position& pos) {
            if (p.open_in > 0) closed.push_back(pos.value);
        });
    // A marker's label is shown by the label system wherever its point is in
    // sight; this rule only takes it away while the portal is closed.
    whorl::query<const PortalMarker&, whorl::Mut<whorl::Visibility>, const WorldLabel*>(world).for_each(
        [&](const PortalMarker& m, whorl::Mut<whorl::Visibility> v, const WorldLabel* label) {
            bool hide = false;
            for (const glm::vec3& c : closed)
                if (std::abs(c.x - m.position.x) <= 1.0f && std::abs(c.y - m.position.y) <= 1.0f) hide = true;
            if (hide) v.set_if_neq(whorl::Visibility::Hidden);
            else if (label == nullptr && v.read() == whorl::Visibility::Hidden) v.set_if_neq(whorl::Visibility::Inherited);
        });
}

void dungeon_view_portals(whorl::World& world) {
    // The events are copied because the loop despawns and spawns entities while going through
    // them.
    const auto events = world.resource<FrameEvents>().events;
    for (const auto& e : events) {
        // Any despawned object is looked up here, not just portals. An id that no RuntimePortal
        // carries finds nothing, so the kind need not be checked.
        if (e.kind == gs_sim::SimEventKind::Despawned) {
            std::vector<whorl::Entity> gone;
            whorl::query<whorl::Entity, const RuntimePortal&>(world).for_each(
                [&](whorl::Entity v, const RuntimePortal& r) {
                    if (r.id == e.ids[0]) gone.push_back(v);
                });
            for (auto v : gone) world.despawn_recursive(v);
            continue;
        }
        if (e.kind != gs_sim::SimEventKind::Spawned || e.bytes[0] != static_cast<std::uint8_t>(gs_sim::Kind::Portal))
            continue;
        // The object may no longer be in the index when its event is read, or may lack a
        // component; such events are skipped.
        const auto sim = gs_sim::sim_index_get(world.resource<gs_sim::SimIndex>(), e.ids[0]);
        if (!sim) continue;
        const auto* pos = world.get<whorl::physics::Position>(*sim);
        const auto* portal = world.get<gs_sim::Portal>(*sim);
        if (!pos || !portal) continue;
        // The simulated position is 90 cm above the ground, while portal_view expects the base.
        const glm::vec3 base = pos->value - glm::vec3(0, 0, 90.0f);
        // A planned portal already has its marker from dungeon_view_spawn_markers. Without this
        // check it would get a second ring, light and label in the same spot.
        bool placed = false;
        whorl::query<const PortalMarker&>(world).for_each([&](const PortalMarker& m) {
            if (std::abs(m.position.x - pos->value.x) <= 1.0f && std::abs(m.position.y - pos->value.y) <= 1.0f)
                placed = true;
        });
        if (placed) continue;
        log.info("runtime portal {} ({}) at [{:.0f}, {:.0f}, {:.0f}]", e.ids[0].value, portal->kind, base.x, base.y,
                 base.z);
        const auto [colour, label] = runtime_portal_look(*portal);
        whorl::CommandBuffer buffer(world);
        whorl::Commands cmd(buffer);
        Stores s = Stores::of(world);
        std::vector<whorl::Entity> labels;
        auto parts = portal_view(cmd, s, base, colour, label, labels);
        parts.insert(parts.end(), labels.begin(), labels.end());
        // Labels are tagged along with the other parts, so the Despawned branch above removes the
        // complete portal by its id.
        for (auto p : parts) cmd.entity(p).insert(RuntimePortal{e.ids[0]});
        buffer.apply(world);
    }
}

void dungeon_view_floor_visibility(whorl::World& world) {
    // The highest tagged floor bounds the results below. With nothing tagged there is no level to
    // sort, and the function stops.
    std::optional<std::uint32_t> highest;
    whorl::query<const OnFloor&>(world).for_each([&](const OnFloor& f) {
        highest = std::max(highest.value_or(0), f.floor);
    });
    if (!highest) return;
    auto floor_of = [&](float x) { return std::min(gs_sim::dungeon_floor_of_x(x), *highest); };
    std::uint32_t current = 0;
    if (const auto sel = world.resource<TopDown>().floor) {
        // The selection counts from 1: 1 gives index 0, and 2 or more gives index 1. If the level
        // has a single floor, the clamp brings that back to 0.
        current = std::min(*sel >= 2 ? 1u : 0u, *highest);
    } else {
        const auto player = world.resource<LocalPlayer>().id;
        const auto e = player ? gs_sim::sim_index_get(world.resource<gs_sim::SimIndex>(), *player) : std::nullopt;
        const auto* pos = e ? world.get<whorl::physics::Position>(*e) : nullptr;
        // While the player has no position, visibility stays as it last was instead of falling
        // back to the first floor.
        if (!pos) return;
        current = floor_of(pos->value.x);
    }
    // Runs after the marker rule: a part hidden by either rule stays hidden.
    whorl::query<const OnFloor&, whorl::Mut<whorl::Visibility>, const PortalMarker*>(world).for_each(
        [&](const OnFloor& f, whorl::Mut<whorl::Visibility> v, const PortalMarker* marker) {
            if (f.floor != current) v.set_if_neq(whorl::Visibility::Hidden);
            else if (!marker) v.set_if_neq(whorl::Visibility::Inherited);
        });
    // Actors move between floors and so are judged by where they stand now. Their view x is in
    // metres and is brought back to cm for the floor lookup.
    whorl::query<const ActorView&, const whorl::Transform&, whorl::Mut<whorl::Visibility>>(world).for_each(
        [&](const ActorView&, const whorl::Transform& t, whorl::Mut<whorl::Visibility> v) {
            v.set_if_neq(floor_of(t.translation.x * 100.0f) == current ? whorl::Visibility::Inherited
                                                                       : whorl::Visibility::Hidden);
        });
}

// Hides a portal's ring while the player stands in it. The marker rule turns the hidden ring of an
// open portal on again, so this has to run after it to keep the ring out of sight.
void dungeon_view_ring_nearness(whorl::World& world) {
    std::optional<glm::vec2> player;
    if (const auto id = world.resource<LocalPlayer>().id) {
        const auto e = gs_sim::sim_index_get(world.resource<gs_sim::SimIndex>(), *id);
        if (const auto* pos = e ? world.get<whorl::physics::Position>(*e) : nullptr) player = glm::vec2(pos->value);
    }
    whorl::query<PortalRing&, whorl::Mut<whorl::Visibility>, const PortalMarker*>(world).for_each(
        [&](PortalRing& ring, whorl::Mut<whorl::Visibility> v, const PortalMarker* marker) {
            // With no known player this is false, so a ring hidden earlier is released.
            const bool near = player && glm::distance(*player, ring.centre) < kStandInRingRadius;
            if (near) {
                v.set_if_neq(whorl::Visibility::Hidden);
                // Records that this rule did the hiding, so that a ring hidden for another reason
                // is not shown when the player is merely far away.
                ring.hidden_near = true;
            } else if (ring.hidden_near) {
                ring.hidden_near = false;
                // A placed marker's own rules show it again next frame; a
                // runtime portal's hoop has no other rule.
                if (marker == nullptr) v.set_if_neq(whorl::Visibility::Inherited);
            }
        });
}

// Resets seed, map name and floor plans together. CurrentCrypt is not touched, which lets
// join_or_load use the same map again for the next run.
void dungeon_view_leave(whorl::World& world) { world.resource_mut<CurrentDungeon>() = CurrentDungeon{}; }

void dungeon_view_setup(whorl::World& world) {
    // Does its work only in top-down play, where the ViewSword entities are removed; otherwise
    // they stay.
    if (!world.resource<TopDown>().floor) return;
    std::vector<whorl::Entity> swords;
    whorl::query<whorl::Entity, whorl::With<ViewSword>>(world).for_each([&](whorl::Entity e) { swords.push_back(e); });
    for (auto e : swords) world.despawn_recursive(e);
}

}  // namespace gs_client
