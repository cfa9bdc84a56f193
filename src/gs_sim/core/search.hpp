#pragma once
// Gathering steps: a system cannot change the world while it walks a query
// over it, so it first gathers copies of what it will act on, then acts on
// the list. The list's order is the query's order: entities in the order they
// received the query's first component (see whorl/world.hpp).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

using whorl::Entity;

// Whether any entity holds C. A walk over every object that acts only on
// holders of C does nothing without one, so a system asks this first rather
// than listing and visiting every object.
template <class C>
bool any_holds(whorl::World& world) {
    auto q = whorl::query<Entity, whorl::With<C>>(world);
    return !(q.begin() == q.end());
}

struct DeadTriggerCarrier {
    Entity entity;
    std::uint32_t mechanism = 0;
    std::uint8_t mode = 0;
};
// Carriers of a death trigger whose health is at or below 0.
std::vector<DeadTriggerCarrier> death_trigger_dead_carriers(whorl::World& world);
// Levers whose pending action is due by `tick`: (entity, its mechanism's id).
std::vector<std::pair<Entity, SimId>> lever_timed_out(whorl::World& world, std::uint64_t tick);
// Mechanisms whose next reversal is due by `tick`.
std::vector<std::pair<Entity, SimId>> mechanism_phase_done(whorl::World& world, std::uint64_t tick);
std::vector<std::pair<Entity, Interacting>> interacting_actors(whorl::World& world);
// Actors whose weapon-set switch still runs after `tick`.
std::vector<Entity> weapon_switching_actors(whorl::World& world, std::uint64_t tick);
std::vector<Entity> floor_collapse_with_id(whorl::World& world, std::uint32_t id);
// Open portals (delay 0) with the mechanisms they open.
std::vector<std::pair<Entity, std::vector<std::uint32_t>>> open_portal_mechanisms(
    whorl::World& world);
std::vector<std::pair<Entity, SimId>> dragon_ids(whorl::World& world);
std::vector<std::pair<Entity, SimId>> destroyable_ids(whorl::World& world);
// Throne pieces with their floor offsets.
std::vector<std::pair<Entity, glm::vec3>> throne_pieces(whorl::World& world);

// Holders of an inventory component (and of `Melee` when `with_melee`), as
// (id, entity) in ascending id order, the order the index walks them in, so
// that a system acting on the list draws and reports as an index walk would.
template <class InventoryC>
std::vector<std::pair<SimId, Entity>> inventory_holder_ids(whorl::World& world, bool with_melee) {
    std::vector<std::pair<SimId, Entity>> out;
    whorl::query<Entity, const SimId&, whorl::With<InventoryC>>(world).for_each(
        [&](Entity e, const SimId& id) {
            if (!with_melee || world.has<Melee>(e)) out.emplace_back(id, e);
        });
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace gs_sim
