/*
 * Runs one attempt at a map: commands start the clock, set the floor, abandon or tear down,
 * portals are spawned and used, and `run_system` advances it all by one tick. The shared state is
 * each player's `RunStatus`: only while its outcome is `kInRun` can a portal be used or the run be
 * settled. Deaths and timeouts are settled in `endings`, which drops the items, while an
 * extraction takes the player out of the world in `run_use_portal` and hands the inventory to the
 * event. `run_start_clock` has to come first, because it gives players the `RunStatus` the other
 * steps look for.
 */
#include "gs_sim/maps/run.hpp"

#include <cmath>
#include <limits>

#include "gs_sim/config/excel_lookups.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/hooks.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

// The negated `>` sends NaN to 0 along with zero and negative input. Infinity passes through and
// the callers saturate it. At 30 ticks a second, 0.5 s gives 15.
float ticks_quotient(float secs) {
    if (!(secs > 0.0f)) return 0.0f;
    return std::round(secs / kTickSecs);
}

std::optional<Entity> live(World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

void push(World& world, SimEvent e) { sim_events_mut(world).push(std::move(e)); }

glm::vec3 position_of(World& world, Entity e) {
    const auto* p = world.get<phys::Position>(e);
    return p ? p->value : glm::vec3(0.0f);
}

// Removes an indexed object: out of the index, its entity despawned, a `Despawned` event.
void remove_indexed(World& world, SimId id) {
    auto e = sim_index_mut(world).remove(id);
    if (e && world.is_alive(*e)) world.despawn(*e);
    push(world, SimEvent::despawned(id));
}

// Every item of an inventory, worn first (in the worn map's order), then the bag.
std::vector<ItemInstance> take_all_items(Inventory& inv) {
    std::vector<ItemInstance> out;
    for (auto& [slot, item] : inv.worn) out.push_back(std::move(item));
    for (auto& entry : inv.bag) out.push_back(std::move(entry.item));
    inv.worn.clear();
    inv.bag.clear();
    return out;
}

// Ends the run of a player who stays in the world. The entity must hold a `RunStatus`, which
// `endings` has checked, since the pointer is used without a test. Only a timeout zeroes the
// health and pushes a death event here; a player settled as died has no health left already.
void settle(World& world, SimId id, Entity e, std::uint8_t outcome) {
    Health* health = world.get_mut<Health>(e);
    if (outcome == kOutcomeTimedOut) {
        if (health) health->current = 0.0;
        push(world, SimEvent::death(id));
    }
    world.get_mut<RunStatus>(e)->outcome = outcome;
    if (Inventory* inv = world.get_mut<Inventory>(e)) {
        std::vector<ItemInstance> items = take_all_items(*inv);
        if (!items.empty()) {
            // The position is a standing body's centre, so the items go back down 90 cm to the
            // floor.
            const glm::vec3 at = position_of(world, e) - glm::vec3(0, 0, 90);
            std::vector<SimId> ground = world_items_spawn_ground_items(world, std::move(items), at);
            push(world, SimEvent::items_dropped(id, std::move(ground)));
            push(world, SimEvent::inventory_changed(id));
        }
    }
    push(world, SimEvent::run_ended(outcome, id));
}

}  // namespace

std::uint32_t secs_to_ticks_u32(float secs) {
    const float q = ticks_quotient(secs);
    // 2^32 is exact as a float, while the largest 32-bit integer is not, and casting a float
    // beyond the range is undefined.
    if (q >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(q);
}
std::uint64_t secs_to_ticks_u64(float secs) {
    const float q = ticks_quotient(secs);
    if (q >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(q);
}

// ---------------------------------------------------------------- commands

void run_start_clock(World& world, std::uint32_t seconds) {
    // 300 s becomes 9000 ticks, stored as both limit and remaining.
    const std::uint32_t ticks = secs_to_ticks_u32(static_cast<float>(seconds));
    world.resource_mut<RunClock>() = RunClock{ticks, ticks};
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        const Kind* kind = world.get<Kind>(e);
        if (kind && *kind == Kind::Player) world.insert(e, RunStatus{0, kInRun});
    }
}

void run_set_floor(World& world, std::uint32_t floor) {
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        if (RunStatus* status = world.get_mut<RunStatus>(e)) {
            status->floor = floor;
            push(world, SimEvent::floor_changed(floor, id));
        }
    }
}

// Abandoning goes through the ordinary death path: health drops to zero here, and `endings`
// settles the player as died at the next `run_system`. An id that is not indexed is ignored
// without a notice, and a player already at zero gets no second death event.
void run_abandon(World& world, SimId actor) {
    auto e = world.resource<SimIndex>().get(actor);
    if (!e) return;
    const RunStatus* status = world.is_alive(*e) ? world.get<RunStatus>(*e) : nullptr;
    if (!status || status->outcome != kInRun) {
        push_notice(world, notice::kNotInRun);
        return;
    }
    Health* health = world.get_mut<Health>(*e);
    if (health && health->current > 0.0) {
        health->current = 0.0;
        push(world, SimEvent::death(actor));
    }
}

void run_teardown(World& world) {
    // Walks a snapshot, since `remove_indexed` takes entries out of the index during the loop.
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) remove_indexed(world, id);
    // Level geometry, and the run-wide state that would reach into the next
    // run: a closing zone would kill its players, old graphs would be found
    // before the new map's.
    std::vector<Entity> doomed;
    whorl::query<Entity, whorl::With<LevelBox>>(world).for_each([&](Entity e) { doomed.push_back(e); });
    whorl::query<Entity, whorl::With<DoorLeaf>>(world).for_each([&](Entity e) {
        if (!world.has<LevelBox>(e)) doomed.push_back(e);
    });
    whorl::query<Entity, whorl::With<DeathZone>>(world).for_each([&](Entity e) { doomed.push_back(e); });
    // A run's collapses and fall traps go too: an old pit would kill the next
    // run's players on the same floor offset, and a start by id would wake them.
    whorl::query<Entity, whorl::With<FloorCollapse>>(world).for_each([&](Entity e) {
        doomed.push_back(e);
    });
    whorl::query<Entity, whorl::With<FallTrap>>(world).for_each([&](Entity e) { doomed.push_back(e); });
    // Entities are gathered first and despawned afterwards, so no query runs over storage that is
    // changing. One that is both a level box and a death zone is gathered twice; the alive check
    // skips the second time.
    for (Entity e : doomed) {
        if (world.is_alive(e)) world.despawn(e);
    }
    if (NavMaps* maps = world.get_resource_mut<NavMaps>()) *maps = NavMaps{};
    world.resource_mut<RunClock>().remaining.reset();
}

// ---------------------------------------------------------------- portals

SimId run_spawn_portal(World& world, glm::vec3 position, std::uint8_t kind,
                       std::optional<glm::vec3> destination, float delay) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    // The countdown is kept in ticks: a 2 s delay stores 60, and 0 means open at once. With a use
    // time of 0 the portal acts immediately, unless a caller sets one afterwards.
    const Portal portal{destination, secs_to_ticks_u32(std::isnan(delay) ? 0.0f : delay), 0.0f, kind};
    const Entity e =
        world.spawn(id, Kind::Portal, phys::Position{position + glm::vec3(0, 0, 90)}, portal);
    sim_index_mut(world).insert(id, e);
    push(world, SimEvent::spawned(static_cast<std::uint8_t>(Kind::Portal), id));
    return id;
}

SimId run_spawn_zone_portal(World& world, glm::vec3 position, float use_secs) {
    const SimId id = run_spawn_portal(world, position, 1, std::nullopt, 0.0f);
    if (auto e = live(world, id)) {
        if (Portal* p = world.get_mut<Portal>(*e)) p->use_secs = use_secs;
    }
    return id;
}

// The user must be in a run and the portal open before a hold can start or the portal act. The
// record comes by value because a completed hold calls this after its portal has left the world.
void run_use_portal(World& world, SimId user, Entity user_entity, bool may_start, SimId portal,
                    Portal record) {
    const RunStatus* status = world.is_alive(user_entity) ? world.get<RunStatus>(user_entity) : nullptr;
    if (!status || status->outcome != kInRun) {
        push_notice(world, notice::kNotInRun);
        return;
    }
    if (record.open_in != 0) {
        push_notice(world, notice::kPortalNotOpen);
        return;
    }
    if (record.use_secs > 0.0f) {
        if (!may_start) return;
        // Using the same portal again during a hold keeps the first end tick instead of starting
        // over.
        if (const Interacting* held = world.get<Interacting>(user_entity); held && held->target == portal)
            return;
        const float secs = map_hooks(world).gear_interact_time(world, user_entity, record.use_secs);
        const std::uint64_t now = world.resource<TickCount>().value;
        // The hook's time sets both the end tick and the event: 3 s started at tick 100 ends at
        // tick 190.
        world.insert(user_entity, Interacting{portal, now, now + secs_to_ticks_u64(secs)});
        push(world, SimEvent::hold_started(secs, user, portal));
        return;
    }
    if (record.kind != 0) {
        // The inventory is copied before the despawn, because the component goes away with its
        // entity. Nothing is dropped on the ground: the player is out of the index before
        // `endings` looks.
        const Inventory* inv = world.get<Inventory>(user_entity);
        auto carried = std::make_shared<const Inventory>(inv ? *inv : Inventory{10, 5, {}, {}});
        sim_index_mut(world).remove(user);
        world.despawn(user_entity);
        push(world, SimEvent::run_ended(kOutcomeExtracted, user, std::move(carried)));
        push(world, SimEvent::despawned(user));
        return;
    }
    if (!record.destination) {
        push_notice(world, notice::kPortalNowhere);
        return;
    }
    if (phys::Position* p = world.get_mut<phys::Position>(user_entity)) p->value = *record.destination;
    if (CharacterState* cs = world.get_mut<CharacterState>(user_entity)) cs->velocity = glm::vec3(0.0f);
    RunStatus* s = world.get_mut<RunStatus>(user_entity);
    s->floor += 1;
    s->outcome = kInRun;
    push(world, SimEvent::floor_changed(s->floor, user));
}

// ---------------------------------------------------------------- run system

namespace {

// True only on the tick that takes the clock from 1 to 0. It then stays at 0 and gives false, so a
// timeout is reported once.
bool clock_step(World& world) {
    RunClock& clock = world.resource_mut<RunClock>();
    if (!clock.remaining) return false;
    const std::uint32_t r = *clock.remaining;
    clock.remaining = r > 0 ? r - 1 : 0;
    return r == 1;
}

// Stopping at 0 keeps the unsigned countdown from wrapping. A portal with 1 tick left is already
// open when `timed_uses` runs in the same tick.
void open_portals(World& world) {
    whorl::query<whorl::Mut<Portal>>(world).for_each([](whorl::Mut<Portal> p) {
        if (p.read().open_in > 0) p->open_in -= 1;
    });
}

// Finishes or cancels holds on timed portals and leaves records with other targets untouched.
// Death and distance are tested before the end tick, so a user who dies or walks off in the last
// tick gets a cancel, not the portal's effect.
void timed_uses(World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    for (const auto& [user, record] : interacting_actors(world)) {
        auto target = live(world, record.target);
        if (!target) continue;
        const Portal* portal = world.get<Portal>(*target);
        if (!portal || !(portal->use_secs > 0.0f)) continue;
        const SimId* user_id = world.get<SimId>(user);
        if (!user_id) continue;
        const glm::vec3 d = position_of(world, user) - position_of(world, *target);
        const Health* health = world.get<Health>(user);
        if ((health && !(health->current > 0.0)) ||
            std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kPortalReach) {
            world.remove<Interacting>(user);
            push(world, SimEvent::hold_cancelled(*user_id));
            continue;
        }
        if (now < record.end) continue;
        world.remove<Interacting>(user);
        // A copy, because the portal is despawned before the record is used. The zero use time
        // sends `run_use_portal` past its hold branch.
        Portal used = *portal;
        used.use_secs = 0.0f;
        // A use that would be refused spends neither the portal nor a scroll:
        // the hold is cancelled and the refusal's notice given.
        const RunStatus* status = world.get<RunStatus>(user);
        // Mirrors the refusals in `run_use_portal`. A refusal added there needs its match here, or
        // a portal and scroll would be spent on a use that does nothing.
        const bool acts = status && status->outcome == kInRun && used.open_in == 0 &&
                          (used.kind != 0 || used.destination);
        if (!acts) {
            push(world, SimEvent::hold_cancelled(*user_id));
            run_use_portal(world, *user_id, user, false, record.target, used);
            continue;
        }
        remove_indexed(world, record.target);
        if (Inventory* inv = world.get_mut<Inventory>(user)) {
            // Takes at most one scroll and stops, because the bag has just changed under the loop.
            // Without a scroll the use still goes ahead. An extraction copies the inventory after
            // this, so the spent scroll is not carried out.
            for (const BagEntry& entry : inv->bag) {
                if (entry.item.item.item_id != static_cast<std::int32_t>(kTeleportScroll)) continue;
                inventory_remove_by_uid(inv->bag, entry.item.uid);
                push(world, SimEvent::inventory_changed(*user_id));
                break;
            }
        }
        run_use_portal(world, *user_id, user, false, record.target, used);
    }
}

void fire_opened_portals(World& world) {
    for (const auto& [portal, ids] : open_portal_mechanisms(world)) {
        // Removed before the triggers run, so a portal starts its mechanisms once.
        world.remove<OpensMechanisms>(portal);
        for (std::uint32_t id : ids) map_hooks(world).mechanism_trigger(world, id, 1, 0);
    }
}

// Health is looked at before the clock, so a player at zero in the expiry tick counts as died, not
// timed out. One without `Health` can only time out. The outcome written by `settle` keeps later
// ticks from settling the player again.
void endings(World& world, bool expired) {
    if (!any_holds<RunStatus>(world)) return;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        const RunStatus* status = world.get<RunStatus>(e);
        if (!status || status->outcome != kInRun) continue;
        const Health* health = world.get<Health>(e);
        if (health && !(health->current > 0.0)) {
            settle(world, id, e, kOutcomeDied);
        } else if (expired) {
            settle(world, id, e, kOutcomeTimedOut);
        }
    }
}

}  // namespace

void run_system(World& world) {
    // Expiry is noted first but applied last, so a hold that completes on the final tick still
    // extracts its user.
    const bool expired = clock_step(world);
    open_portals(world);
    timed_uses(world);
    fire_opened_portals(world);
    endings(world, expired);
}

// ---------------------------------------------------------------- small shared helpers

float montage_loop_position(const MontageLoop& m, float elapsed, bool released) {
    if (released) return elapsed + m.loop_end;
    const float p = montage_time_after_play(m.segments, elapsed);
    if (p < m.loop_start) return p;
    float len = m.loop_end - m.loop_start;
    // A length below one tick, or NaN, becomes one tick, so `fmod` never divides by zero. In a
    // loop from 1 to 3 s, a position of 5.5 gives 1 + fmod(4.5, 2) = 1.5.
    if (!(len >= kTickSecs)) len = kTickSecs;
    return m.loop_start + std::fmod(p - m.loop_start, len);
}

// Without a "_" the whole name comes back. The result views the caller's characters and is valid
// only as long as they are.
std::string_view row_name_stem(std::string_view name) { return name.substr(0, name.find('_')); }

std::optional<std::int32_t> game_data_row_value(const ConfigTables& tables, std::int32_t id) {
    return map_detail_timeout(tables.excel_map_detail, id);
}

float ticks_to_seconds(const RunClock& clock) {
    if (!clock.remaining || !clock.limit) return 0.0f;
    // The comparison keeps the unsigned subtraction from wrapping. A limit of 9000 with 8100
    // remaining gives 900 ticks, or 30 s.
    const std::uint32_t played = *clock.limit > *clock.remaining ? *clock.limit - *clock.remaining : 0;
    return static_cast<float>(played) * kTickSecs;
}

}  // namespace gs_sim
