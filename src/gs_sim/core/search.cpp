/*
 * Walks the world with one query per question and returns the matches as a new list. The lists are
 * snapshots: acting on one entry does not update the entries after it. Nothing here clears the
 * condition it tests, so an entity is listed again on the next call until a caller changes its
 * components.
 */
#include "gs_sim/core/search.hpp"

namespace gs_sim {

using whorl::query;
using whorl::With;

std::vector<DeadTriggerCarrier> death_trigger_dead_carriers(whorl::World& world) {
    std::vector<DeadTriggerCarrier> out;
    query<Entity, const DeathTrigger&, const Health&>(world).for_each(
        [&](Entity e, const DeathTrigger& t, const Health& h) {
            // The test includes exactly 0, so a carrier brought to 0.0 is already listed.
            if (h.current <= 0.0) out.push_back({e, t.mechanism, t.mode});
        });
    return out;
}

std::vector<std::pair<Entity, SimId>> lever_timed_out(whorl::World& world, std::uint64_t tick) {
    std::vector<std::pair<Entity, SimId>> out;
    query<Entity, const Lever&>(world).for_each([&](Entity e, const Lever& l) {
        // An unset `pending` does not match. One that is overdue still does: pending 100 is found
        // at tick 103, so a tick without a check loses nothing.
        if (l.pending && *l.pending <= tick) out.emplace_back(e, l.mechanism);
    });
    return out;
}

std::vector<std::pair<Entity, SimId>> mechanism_phase_done(whorl::World& world,
                                                           std::uint64_t tick) {
    std::vector<std::pair<Entity, SimId>> out;
    // The walk goes over every object with an id: skip it when nobody is one.
    if (!any_holds<Mechanism>(world)) return out;
    // An entity needs both components, so a mechanism without an id is not listed. SimId comes
    // first and thereby sets the list's order; putting Mechanism first could reorder what callers
    // do.
    query<Entity, const SimId&, const Mechanism&>(world).for_each(
        [&](Entity e, const SimId& id, const Mechanism& m) {
            if (m.next_flip && *m.next_flip <= tick) out.emplace_back(e, id);
        });
    return out;
}

std::vector<std::pair<Entity, Interacting>> interacting_actors(whorl::World& world) {
    std::vector<std::pair<Entity, Interacting>> out;
    query<Entity, const Interacting&>(world).for_each(
        [&](Entity e, const Interacting& i) { out.emplace_back(e, i); });
    return out;
}

std::vector<Entity> weapon_switching_actors(whorl::World& world, std::uint64_t tick) {
    std::vector<Entity> out;
    query<Entity, const WeaponSlots&>(world).for_each([&](Entity e, const WeaponSlots& w) {
        // Strictly later: with switch_end_tick 50 the actor is listed at tick 49 and no longer at
        // 50, whereas the due tests above already match at equality.
        if (w.switch_end_tick > tick) out.push_back(e);
    });
    return out;
}

std::vector<Entity> floor_collapse_with_id(whorl::World& world, std::uint32_t id) {
    std::vector<Entity> out;
    query<Entity, const FloorCollapse&>(world).for_each([&](Entity e, const FloorCollapse& f) {
        // The walk does not stop at a match, so several entities sharing an id are all returned,
        // and an unknown id gives an empty list.
        if (f.id == id) out.push_back(e);
    });
    return out;
}

std::vector<std::pair<Entity, std::vector<std::uint32_t>>> open_portal_mechanisms(
    whorl::World& world) {
    std::vector<std::pair<Entity, std::vector<std::uint32_t>>> out;
    query<Entity, const Portal&, const OpensMechanisms&>(world).for_each(
        [&](Entity e, const Portal& p, const OpensMechanisms& m) {
            // The ids are copied whole, so the entry stays usable after the portal's component
            // changes.
            if (p.open_in == 0) out.emplace_back(e, m.ids);
        });
    return out;
}

std::vector<std::pair<Entity, SimId>> dragon_ids(whorl::World& world) {
    std::vector<std::pair<Entity, SimId>> out;
    // The walk goes over every object with an id: skip it when nobody is one.
    if (!any_holds<ShadowDragon>(world)) return out;
    query<Entity, const SimId&, With<ShadowDragon>>(world).for_each(
        [&](Entity e, const SimId& id) { out.emplace_back(e, id); });
    return out;
}

std::vector<std::pair<Entity, SimId>> destroyable_ids(whorl::World& world) {
    std::vector<std::pair<Entity, SimId>> out;
    // The walk goes over every object with an id: skip it when nobody is one.
    if (!any_holds<Destroyable>(world)) return out;
    query<Entity, const SimId&, With<Destroyable>>(world).for_each(
        [&](Entity e, const SimId& id) { out.emplace_back(e, id); });
    return out;
}

std::vector<std::pair<Entity, glm::vec3>> throne_pieces(whorl::World& world) {
    std::vector<std::pair<Entity, glm::vec3>> out;
    query<Entity, const ThronePiece&>(world).for_each(
        [&](Entity e, const ThronePiece& t) { out.emplace_back(e, t.offset); });
    return out;
}

}  // namespace gs_sim
