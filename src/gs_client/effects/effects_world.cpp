// Effects of things in the world: the goblin thief's bursts and trail, the
// flight effects of projectile views, portals and altars.
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/commands.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::effects"};

// Swaps the sim's up axis z with y and scales centimetres to metres: a portal at (500, 200, 90) is
// shown at (5, 0.9, 2).
glm::vec3 to_view(glm::vec3 p) { return glm::vec3(p.x, p.z, p.y) * 0.01f; }

// A delay is a negative starting age, so 4.84 s sets the age to -4.84. The write is queued because
// the effect does not exist until the buffer is applied, and it must be queued after the spawn.
void delay(whorl::CommandBuffer& cmd, whorl::Entity e, float d) {
    cmd.add([e, d](whorl::World& w) {
        if (auto* fx = w.get_mut<Effect>(e)) fx->age = -d;
    });
}

// A thief effect on the model, delayed.
std::optional<whorl::Entity> thief_spawn(whorl::CommandBuffer& cmd, const EffectLibrary& lib, whorl::Entity model,
                                         std::string_view name, std::optional<float> duration, float d) {
    // The position is local to the model, since the effect is parented to it below: 0.9 m above
    // the model's origin, moving along with it.
    auto e = effects_spawn_named(cmd, lib, name, glm::vec3(0.0f, 0.9f, 0.0f), glm::quat(1, 0, 0, 0), duration, 1.0f);
    if (e) {
        cmd.set_parent(*e, model);
        if (d != 0.0f) delay(cmd, *e, d);
    }
    return e;
}

// Converts seconds to sim ticks of one thirtieth of a second, rounded to the nearest: 2 s gives
// 60.
std::uint32_t secs_to_ticks(float secs) {
    const double t = std::round(static_cast<double>(secs) / 0.033333335);
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative times. The
    // upper bound below matters because converting an out-of-range double to an integer is
    // undefined.
    if (!(t > 0.0)) return 0;
    if (t >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(t);
}

}  // namespace

// Compares the state of each thief that has a model with what ThiefTrack remembers under its sim
// id, and starts or ends effects on the changes. Entries whose thief was not met in this call are
// dropped at the end.
void effects_thief_vfx(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (library == nullptr || index == nullptr) return;
    auto& track = world.get_resource_mut<ThiefTrack>() ? world.resource_mut<ThiefTrack>() : world.init_resource<ThiefTrack>();
    const auto* ticks = world.get_resource<gs_sim::TickCount>();
    const std::uint32_t now = ticks != nullptr ? static_cast<std::uint32_t>(ticks->value) : 0;
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> models;
    whorl::query<whorl::Entity, const ModelBody&>(world).for_each(
        [&](whorl::Entity e, const ModelBody& b) { models.emplace_back(e, b.sim_id); });
    whorl::CommandBuffer cmd(world);
    std::set<gs_sim::SimId> seen;
    for (const auto& [model, id] : models) {
        auto e = index->get(id);
        if (!e || !world.is_alive(*e)) continue;
        const auto* ai = world.get<gs_sim::MonsterAi>(*e);
        const auto* kit = world.get<gs_sim::MonsterKit>(*e);
        if (ai == nullptr || kit == nullptr || !kit->thief) continue;
        // Noted after the checks above, so a thief that is dead, has left the index or has lost
        // its model is missing from `seen` and gets cleaned up below.
        seen.insert(id);
        auto& entry = track.thieves[id];
        // Awake: active and no longer dormant.
        if (ai->active && !ai->dormant && !entry.woke) {
            // The flag lives as long as the entry, so the wake effects start once, even if the
            // thief goes dormant and wakes again.
            entry.woke = true;
            log.info("thief effects: SimId({}) woke (wake bursts, loot glow)", id.value);
            // The last two arguments are duration and delay in seconds. The second burst is held
            // back by 4.84 s and given 1.16 s; the loot glow has no set duration and starts at
            // once.
            thief_spawn(cmd, *library, model, "thief_wakeup", 7.0f, 0.0f);
            thief_spawn(cmd, *library, model, "thief_wakeup01", 1.16f, 4.84f);
            thief_spawn(cmd, *library, model, "thief_loot_blue", std::nullopt, 0.0f);
        }
        // The fast run: from the flight's start for the acceleration's time.
        const bool fast = ai->flight_start &&
                          now < *ai->flight_start + secs_to_ticks(kit->thief->accelerate.second);
        // The window is counted in ticks from the flight's start: a start at tick 900 with 2 s of
        // acceleration is fast up to tick 959. The stored trail entity keeps a second trail from
        // being spawned meanwhile.
        if (fast) {
            if (!entry.trail) {
                log.info("thief effects: SimId({}) runs fast (gold trail)", id.value);
                entry.trail = thief_spawn(cmd, *library, model, "thief_gold_trail", std::nullopt, 0.0f);
            }
        } else if (entry.trail) {
            // The trail is a child of the model and may already have gone with it, hence the
            // check. The handle is cleared either way, so a later flight can start a new trail.
            if (world.is_alive(*entry.trail)) cmd.despawn_recursive(*entry.trail);
            entry.trail.reset();
        }
        // The door montage: the escape phase's ability, once per play.
        if (ai->escape_phase_state != 2 &&
            (!entry.montage_seen || entry.last_play != ai->escape_phase_at)) {
            // A changed escape_phase_at marks a new play. It is recorded before the ability is
            // checked, so a phase other than the door opening is also looked at just once.
            entry.montage_seen = true;
            entry.last_play = ai->escape_phase_at;
            const auto i = ai->escape_phase;
            // The phase is used as an index into the kit's abilities, so a negative or too large
            // value must be ruled out before the lookup.
            if (i >= 0 && static_cast<std::size_t>(i) < kit->abilities.size() &&
                kit->abilities[static_cast<std::size_t>(i)].name == "AM_Goblin_Thief_OpenDoor") {
                thief_spawn(cmd, *library, model, "thief_opendoor_cast01", 7.54f, 2.46f);
                thief_spawn(cmd, *library, model, "thief_opendoor_cast", 1.5f, 9.19f);
            }
        }
    }
    // A dropped entry takes its looping trail with it, or the trail would
    // burn on after its thief has gone.
    for (auto it = track.thieves.begin(); it != track.thieves.end();) {
        // The loop moves on either here or through the iterator that erase returns, because
        // erasing makes the old iterator unusable.
        if (seen.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second.trail && world.is_alive(*it->second.trail)) cmd.despawn_recursive(*it->second.trail);
        it = track.thieves.erase(it);
    }
    cmd.apply(world);
}

namespace {

// The fixed flight effect of a monster's shot that its caster's table does not
// name: the shaman's blast, or the wizard's bolt with its wide hit box.
std::optional<std::string_view> monster_missile_effect(const gs_sim::ProjectileSpec* spec) {
    // Applies to source 2 alone. The blast radius is tested first, so a shot that both explodes
    // and is wide gets the shaman's effect.
    if (spec == nullptr || spec->source != 2) return std::nullopt;
    if (spec->explode_radius > 0.0f) return "goblin_shaman_missile";
    if (spec->radius >= kWideShotRadius) return "skeleton_wizard_missile";
    return std::nullopt;
}

}  // namespace

// Gives newly added projectile views, portals and altars their effects. Later motion needs no work
// here: flight effects are children of the view and follow it.
void effects_world_vfx(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    if (library == nullptr || library->effects.empty()) return;
    auto& state = world.get_resource_mut<WorldVfxState>() ? world.resource_mut<WorldVfxState>()
                                                          : world.init_resource<WorldVfxState>();
    // The queries below pick up what was added since the previous run, and the stored tick moves
    // on before they start. With no library the function has returned earlier and the tick stays
    // put, so those additions still count as new later.
    const whorl::Tick since = state.seen;
    state.seen = world.change_tick();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto* actors = world.get_resource<MonsterActorVfx>();
    whorl::CommandBuffer cmd(world);

    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> views;
    whorl::query<whorl::Entity, const ActorView&, whorl::Added<ActorView>>(world, since)
        .for_each([&](whorl::Entity v, const ActorView& a) { views.emplace_back(v, a.id); });
    for (const auto& [v, id] : views) {
        auto e = index != nullptr ? index->get(id) : std::nullopt;
        const auto* pr = e && world.is_alive(*e) ? world.get<gs_sim::Projectile>(*e) : nullptr;
        // Views of anything but a live projectile are passed over. Since the tick has moved on,
        // they are not looked at again.
        if (pr == nullptr) continue;
        const std::uint8_t source = pr->spec ? pr->spec->source : 0;
        const std::uint8_t ability = pr->spec ? pr->spec->variant : 0;
        constexpr std::string_view kVia[] = {"SpawnActor", "SpawnConfig", "ProjectileTemplate"};
        const ActorVfx* a = actors != nullptr ? monster_actor_vfx_for_ability(world, *actors, library, pr->owner,
                                                                             source, ability, kVia)
                                              : nullptr;
        if (a != nullptr) {
            glm::vec3 d = pr->direction;
            // A shot held to its plane shows its effects level, however it climbs.
            if (pr->spec && pr->spec->disc) d.z = 0.0f;
            // Normalises with a guard: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). A zero
            // vector, such as a level shot whose direction was straight up, has no usable inverse
            // length and falls back to the x axis.
            const float len = glm::length(d);
            const float inv = 1.0f / len;
            d = std::isnormal(inv) && inv > 0.0f ? d * inv : glm::vec3(1, 0, 0);
            const glm::quat q = effects_shortest_arc(glm::vec3(1, 0, 0), d);
            for (const auto& pl : a->niagara) {
                if (!pl.auto_activate) continue;
                // Offset and rotation are combined in sim axes, and just the result is swapped and
                // scaled to view metres. Swapping before the rotation would put the offset in the
                // wrong place.
                const glm::vec3 o = q * pl.offset;
                if (auto fx = effects_spawn_named(cmd, *library, pl.name, glm::vec3(o.x, o.z, o.y) * 0.01f,
                                                  q * pl.rotation, std::nullopt, pl.scale))
                    cmd.set_parent(*fx, v);
            }
        } else if (auto missile = monster_missile_effect(pr->spec.get())) {
            // Reached when the caster's table has no entry for the ability. The direction is used
            // as it is, without the levelling done above.
            const glm::quat q = effects_shortest_arc(glm::vec3(1, 0, 0), pr->direction);
            if (auto fx = effects_spawn_named(cmd, *library, *missile, glm::vec3(0.0f), q, std::nullopt, 1.0f))
                cmd.set_parent(*fx, v);
        }
    }

    std::vector<std::pair<glm::vec3, std::uint8_t>> portals;
    whorl::query<const gs_sim::Portal&, const whorl::physics::Position&, whorl::Added<gs_sim::Portal>>(world, since)
        .for_each([&](const gs_sim::Portal& p, const whorl::physics::Position& pos) {
            portals.emplace_back(pos.value, p.kind);
        });
    auto* map = world.get_resource_mut<MapVfx>();
    for (const auto& [p, kind] : portals) {
        // The map's own escape point effect takes precedence: if one starts at the spot 90 cm
        // below the portal's position, no separate portal effect is spawned.
        if (map != nullptr && map_vfx_start_escape_point(*map, glm::vec3(p.x, p.y, p.z - 90.0f))) continue;
        // Kind 0 is the way down; other kinds use the exit effect. The marker keeps the position
        // in sim units, not in view metres.
        if (auto fx = effects_spawn_named(cmd, *library, kind == 0 ? kPortalDownEffect : kPortalOutEffect, to_view(p),
                                          glm::quat(1, 0, 0, 0), std::nullopt, 1.0f))
            cmd.insert(*fx, LevelScoped{}, PortalMarker{p});
    }
    std::vector<glm::vec3> altars;
    whorl::query<const gs_sim::Altar&, const whorl::physics::Position&, whorl::Added<gs_sim::Altar>>(world, since)
        .for_each([&](const gs_sim::Altar&, const whorl::physics::Position& pos) { altars.push_back(pos.value); });
    // Altars have no counterpart in the map effects to ask first, so each new one gets its effect
    // directly, tied to the level like the portals.
    for (const auto& p : altars)
        if (auto fx = effects_spawn_named(cmd, *library, kAltarEffect, to_view(p), glm::quat(1, 0, 0, 0), std::nullopt,
                                          1.0f))
            cmd.insert(*fx, LevelScoped{});
    cmd.apply(world);
}

void thief_effects(whorl::World& world) { effects_thief_vfx(world); }
void world_effects(whorl::World& world) { effects_world_vfx(world); }

}  // namespace gs_client
