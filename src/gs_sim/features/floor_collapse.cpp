/*
 * Keeps each collapse as an entity whose only progress is its start tick; every later step is
 * worked out from that tick. Starting, by id or by gameplay event, just stamps the tick and
 * announces it. From then on the system compares the elapsed ticks with the config, pushes the
 * events and hands each due stage to the step that switches the colliders of the map pieces.
 * Because a step is due on one exact tick, the system must run on every tick: a skipped tick loses
 * its steps for good. The kill boxes are separate entities that work whether or not a collapse has
 * started.
 */
#include "gs_sim/features/floor_collapse.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/readers/crypt_data.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

glm::vec3 vec(const Float3& f) { return {f[0], f[1], f[2]}; }

std::uint64_t collapse_ticks(float secs) { return feature_ticks(secs); }

// Switches the map pieces of one stage. A piece belongs to the collapse when its offset equals the
// collapse's exactly, so both must be given the same float values. The fall stage is tested first:
// a piece with solid stage 2 and fall stage 4 turns solid at stage 2 and is switched off at stage
// 4, while one with the same number for both only falls.
void stage_pieces(World& world, glm::vec3 offset, std::uint8_t piece) {
    std::vector<Entity> disable, enable;
    whorl::query<Entity, const CollapsePiece&>(world).for_each(
        [&](Entity e, const CollapsePiece& p) {
            if (p.offset != offset) return;
            if (p.fall_stage == piece) {
                disable.push_back(e);
            } else if (p.solid_stage == piece) {
                enable.push_back(e);
            }
        });
    // Applied after the query has ended, since adding or removing a component changes what the
    // query walks.
    for (Entity e : disable) world.insert(e, phys::ColliderDisabled{});
    for (Entity e : enable) world.remove<phys::ColliderDisabled>(e);
    // A resting character would otherwise stay where it is, even with its floor switched off.
    wake_all_characters(world);
}

// With a warning of 2 s, a stage at 0.5 s and a move time of 1 s, the ticks are 60, 15 and 30: the
// warning ends at elapsed 60, the stage is announced at 75 and its pieces switch at 105. Stage
// times count from the end of the warning, not from the start.
void run_timeline(World& world, std::uint64_t now) {
    struct Due {
        std::uint64_t started;
        std::shared_ptr<const CollapseDef> config;
        std::uint32_t id;
        glm::vec3 offset;
    };
    std::vector<Due> running;
    whorl::query<const FloorCollapse&>(world).for_each([&](const FloorCollapse& c) {
        // The test against the start tick also keeps the unsigned subtraction below from wrapping.
        if (c.started && c.config && now >= *c.started)
            running.push_back({*c.started, c.config, c.id, c.offset});
    });
    // Works on copies, since stage_pieces changes the world; the shared pointer keeps each config
    // alive meanwhile.
    for (const Due& c : running) {
        const std::uint64_t elapsed = now - c.started;
        const std::uint64_t warn = collapse_ticks(c.config->warn_secs);
        const std::uint64_t move = collapse_ticks(c.config->move_secs);
        if (elapsed == warn) sim_events_mut(world).push(SimEvent::collapse_phase(0, c.id));
        for (const CollapseStage& s : c.config->stages) {
            const std::uint64_t at = warn + collapse_ticks(s.secs);
            if (elapsed == at) sim_events_mut(world).push(SimEvent::collapse_stage(s.group, c.id));
            if (elapsed == at + move) stage_pieces(world, c.offset, s.group);
        }
    }
}

void fall_kills(World& world) {
    std::vector<FallTrap> traps;
    whorl::query<const FallTrap&>(world).for_each([&](const FallTrap& t) { traps.push_back(t); });
    if (traps.empty()) return;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        // Whatever stands in the pit with health left falls: characters, and
        // breakable props too, which then break the way a blow breaks them.
        const auto* p = world.get<phys::Position>(e);
        const Health* health = world.get<Health>(e);
        // Written as a negated comparison so that NaN health is passed over as well. Entities
        // already at 0 are skipped, so a body left in the pit is not reported dead again each
        // tick.
        if (!p || !health || !(health->current > 0.0)) continue;
        if (const MonsterKit* kit = world.get<MonsterKit>(e); kit && monster_is_big(kit->name)) continue;
        for (const FallTrap& t : traps) {
            // Distance outside the box on each axis, with the box widened by the character's size;
            // the largest of the three decides. With a half extent of 100 and a radius of 35, a
            // centre up to 135 away along X still counts, the edge included. Props are tested with
            // the same character size.
            const glm::vec3 d = glm::abs(p->value - t.centre) - t.half;
            const float m = std::max({d.x - kCharacterRadius, d.y - kCharacterRadius,
                                      d.z - kCharacterHalfHeight});
            if (!(m <= 0.0f)) continue;
            world.get_mut<Health>(e)->current = 0.0;
            sim_events_mut(world).push(SimEvent::death(id));
            // One death per entity, even where kill boxes overlap.
            break;
        }
    }
}

}  // namespace

void wake_all_characters(World& world) {
    whorl::query<whorl::Mut<CharacterState>>(world).for_each(
        [](whorl::Mut<CharacterState> s) { s->resting = false; });
}

// Spawns the collapse unstarted. The optional fall part adds a static floor box and a kill box,
// both moved by the offset; a null config spawns nothing.
void floor_collapse_spawn(World& world, std::shared_ptr<const CollapseDef> config, std::uint32_t id,
                          glm::vec3 offset) {
    if (!config) return;
    if (const auto& fall = config->fall) {
        const glm::vec3 half = vec(fall->floor.half);
        world.spawn(phys::RigidBody::Static, phys::Collider::box(half),
                    phys::Position{vec(fall->floor.centre) + offset}, LevelBox{half});
        world.spawn(FallTrap{vec(fall->kill.centre) + offset, vec(fall->kill.half)});
    }
    // The config is moved away last because the fall data above is read through it.
    world.spawn(FloorCollapse{std::nullopt, std::move(config), id, offset});
}

// Safe to call again: a dead entity, one without the component or a collapse already started is
// left alone, so the first start tick stands.
void floor_collapse_start(World& world, Entity collapse, std::uint64_t now) {
    FloorCollapse* c = world.is_alive(collapse) ? world.get_mut<FloorCollapse>(collapse) : nullptr;
    if (!c || c->started) return;
    c->started = now;
    sim_events_mut(world).push(SimEvent::collapse_phase(1, c->id));
}

void floor_collapse_start_by_id(World& world, std::uint32_t id) {
    const std::uint64_t now = world.resource<TickCount>().value;
    for (Entity e : floor_collapse_with_id(world, id)) floor_collapse_start(world, e, now);
}

// Starts at most one collapse, picked by the position of the entity that raised the event. Those
// already started are left out first, so a repeated event can pick another one that is still
// waiting.
void floor_collapse_on_gameplay_event(World& world, SimId, Entity entity,
                                      std::string_view event_name) {
    if (event_name != kFloorCollapseEvent || !world.is_alive(entity)) return;
    const auto* p = world.get<phys::Position>(entity);
    if (!p) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    std::vector<Entity> entities;
    std::vector<CollapseZone> zones;
    whorl::query<Entity, const FloorCollapse&>(world).for_each(
        [&](Entity e, const FloorCollapse& c) {
            if (c.started) return;
            // The two lists grow together, so the index picked from the zones also names the
            // entity.
            entities.push_back(e);
            zones.push_back({false, c.offset, c.config.get()});
        });
    if (auto pick = floor_collapse_pick_nearest(zones, p->value))
        floor_collapse_start(world, entities[*pick], now);
}

void floor_collapse_system(World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    run_timeline(world, now);
    fall_kills(world);
}

}  // namespace gs_sim
