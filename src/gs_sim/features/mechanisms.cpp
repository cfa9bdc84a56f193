/*
 * Runs mechanisms and the levers, links and deaths that switch them. Switching only sets the
 * target state `on`; the motion step then carries `progress` towards it tick by tick and poses the
 * parts. A finished lever hold marks a delayed action, which later toggles the mechanism through
 * the same trigger that death triggers and links use, while looping mechanisms also reverse
 * themselves at `next_flip`. Mechanisms are found by definition index when triggered and by
 * `SimId` from a lever. After the motion, the navigation boxes are rebuilt if the set of blockers
 * has changed.
 */
#include "gs_sim/features/mechanisms.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/core/search.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/maps/nav.hpp"
#include "whorl/panic.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

// One tick in seconds. It is both the time a motion step covers and the shortest travel time, so a
// definition with 0 s does not divide by zero and completes its travel in a single tick.
constexpr float kMinSecs = 0.033333335f;

// Ticks until the next reversal, counted from a switch; `old_on` is the state before it. The
// travel time is included, so the rest begins once the part has arrived. With a travel of 0.5 s,
// up 3 s and down 1 s, switching on waits 3.5 s (105 ticks) and switching off 1.5 s (45 ticks).
// The definition must have a loop.
std::uint64_t flip_ticks(const MechanismDef& def, bool old_on) {
    return feature_ticks(def.secs + (old_on ? def.loop->down : def.loop->up));
}

// Adds one part as its own static body, in the pose for progress 0. Parts must be added in the
// definition's order, because the motion step pairs them by index.
void spawn_part(World& world, Entity mechanism, const MechanismDef& def, const MechPart& part,
                std::vector<Entity>& parts) {
    const PartPose pose = mechanism_part_pose(def, def.pos, part, 0.0f);
    const Entity e = world.spawn(phys::RigidBody::Static, phys::Collider::box(pose.half),
                                 phys::Position{pose.centre}, phys::Rotation{pose.rotation},
                                 LevelBox{pose.half}, MechPartOf{mechanism});
    if (part.kind == 1) world.insert(e, phys::CollisionLayers{2, UINT32_MAX});
    // Parts of kind 2 are also left out of the push-out and of the navigation boxes.
    if (part.kind == 2) world.insert(e, phys::CollisionLayers{4, UINT32_MAX});
    parts.push_back(e);
}

}  // namespace

// The mechanism is inserted and indexed before its levers are spawned, and each lever keeps the
// mechanism's `SimId`. A null definition spawns nothing.
void mechanism_spawn(World& world, std::shared_ptr<const MechanismDef> def) {
    if (!def) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const Entity e = world.spawn(id, Kind::Mechanism, phys::Position{def->pos});
    Mechanism m;
    if (def->loop) {
        // The loop's start is in seconds of travel: 0.5 s into a 2 s travel gives progress 0.25.
        // The clamp holds a start beyond the travel at 1.
        m.progress = std::clamp(def->loop->start / std::max(def->secs, kMinSecs), 0.0f, 1.0f);
        if (def->loop->looped) {
            m.on = true;
            // The first wait covers the whole travel plus the rest, even when the mechanism starts
            // partway.
            m.next_flip = now + feature_ticks(def->loop->up + def->secs);
        }
    }
    // A baked mechanism gets no part bodies; its part list stays empty, so the motion step only
    // advances its progress.
    if (!def->baked) {
        for (const MechPart& part : def->parts) spawn_part(world, e, *def, part, m.parts);
    }
    m.def = def;
    world.insert(e, std::move(m));
    // A later spawn with the same definition index takes over the entry, and triggers then reach
    // the newer mechanism.
    world.init_resource<MechanismIds>().entities[def->index] = e;
    features_register_spawn(world, e, id, Kind::Mechanism);
    for (const LeverDef& l : def->levers) {
        const SimId lever_id = world.resource_mut<SimIdAllocator>().next();
        Lever lever;
        lever.cls = l.cls;
        lever.sounds = l.sounds;
        lever.pos = l.pos;
        lever.yaw = l.yaw;
        lever.scale = l.scale;
        lever.hold_on = l.hold_on;
        lever.hold_off = l.hold_off;
        lever.reach = l.reach;
        lever.interval = l.interval;
        lever.handle = l.handle;
        lever.mechanism = id;
        const Entity le = world.spawn(lever_id, Kind::Lever, phys::Position{l.pos}, std::move(lever));
        features_register_spawn(world, le, lever_id, Kind::Lever);
    }
}

// Mode 0 switches off, 1 switches on and any other value toggles. An unknown index, or an entry
// whose entity is gone, does nothing.
void mechanism_trigger(World& world, std::uint32_t id, std::uint8_t mode, std::uint32_t depth) {
    const auto* ids = world.get_resource<MechanismIds>();
    if (!ids) return;
    const auto it = ids->entities.find(id);
    if (it == ids->entities.end()) return;
    const Entity e = it->second;
    // An entry of an earlier run whose mechanism was torn down.
    if (!world.is_alive(e) || !world.has<Mechanism>(e)) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    const SimId* sim_id = world.get<SimId>(e);
    Mechanism& m = *world.get_mut<Mechanism>(e);
    // A copy of the shared pointer, so the list of links stays valid while the recursion changes
    // other mechanisms.
    const std::shared_ptr<const MechanismDef> def = m.def;
    if (!def || def->index != id) return;
    const SimId self = sim_id ? *sim_id : SimId{};
    if (def->loop) {
        if (mode == 0) {
            // Switching a loop off only cancels its next reversal. `on` stays as it is, so a part
            // on its way still finishes its travel and then rests there.
            m.next_flip.reset();
            return;
        }
        const bool old = m.on;
        // Modes 1 and 2 both reverse a loop at once and restart its timer from now. Loops return
        // before the links, so they pass nothing on.
        m.on = !old;
        m.next_flip = now + flip_ticks(*def, old);
        sim_events_mut(world).push(SimEvent::mechanism_switched(m.on, self));
        return;
    }
    const bool old = m.on;
    const bool next = mode == 0 ? false : mode == 1 ? true : !old;
    m.on = next;
    // The event is sent only on a real change, but the links below are followed either way, so a
    // mechanism that is already on still passes mode 1 along.
    if (next != old) sim_events_mut(world).push(SimEvent::mechanism_switched(next, self));
    // The depth limit ends the recursion when links form a circle. Within it, a mechanism reached
    // by two paths is switched twice, which for a toggle brings it back to its old state.
    if (depth >= kMaxLinkDepth) return;
    for (std::uint32_t link : def->bound) mechanism_trigger(world, link, mode, depth + 1);
}

bool mechanisms_is_lever(World& world, SimId target) {
    auto e = feature_live(world, target);
    return e && world.has<Lever>(*e);
}

// Begins a hold on a lever; nothing switches until lever_holds finds the hold complete. The actor
// must be alive, within reach of the lever's offset point (not its plain position), and the lever
// must be neither cooling down nor waiting to act.
void lever_pull(World& world, SimId actor, SimId lever) {
    const auto parties = feature_player_use(world, actor, lever, notice::kOnlyPlayersPullLevers);
    if (!parties) return;
    const Entity* a = &parties->actor;
    const Entity* l = &parties->target;
    const Lever* rec = world.is_alive(*l) ? world.get<Lever>(*l) : nullptr;
    if (!rec) return;
    if (const Health* h = world.get<Health>(*a); h && !(h->current > 0.0)) {
        push_notice(world, notice::kOutOfReach);
        return;
    }
    if (feature_distance(feature_position_or_origin(world, *a), yawed_offset_point(*rec)) > rec->reach) {
        push_notice(world, notice::kOutOfReach);
        return;
    }
    const std::uint64_t now = world.resource<TickCount>().value;
    if (now < rec->ready_at || rec->pending) {
        push_notice(world, notice::kLeverBusy);
        return;
    }
    // The base time depends on the lever's present state, and the actor's gear then has its say. A
    // hold of 0.5 s begun on tick 100 ends on tick 115.
    const float secs = gear_interact_time(world, *a, rec->on ? rec->hold_off : rec->hold_on);
    world.insert(*a, Interacting{lever, now, now + feature_ticks(secs)});
    sim_events_mut(world).push(SimEvent::hold_started(secs, actor, lever));
}

// ---------------------------------------------------------------- the system

namespace {

// Carries the running lever holds forward. Swing doors use the same `Interacting` component, so
// holds whose target is not a live lever are left untouched here.
void lever_holds(World& world, std::uint64_t now) {
    for (const auto& [actor, hold] : interacting_actors(world)) {
        const auto target = feature_live(world, hold.target);
        if (!target || !world.has<Lever>(*target)) continue;
        const SimId* actor_id = world.get<SimId>(actor);
        if (!actor_id) continue;
        const Health* h = world.get<Health>(actor);
        const bool alive = !h || h->current > 0.0;
        const Lever& lever = *world.get<Lever>(*target);
        // Checked before the end time, so an actor who dies or steps out of reach on the very last
        // tick still loses the hold.
        if (!alive || feature_distance(feature_position_or_origin(world, actor), yawed_offset_point(lever)) > lever.reach) {
            world.remove<Interacting>(actor);
            sim_events_mut(world).push(SimEvent::hold_cancelled(*actor_id));
            continue;
        }
        if (now < hold.end) continue;
        world.remove<Interacting>(actor);
        Lever& l = *world.get_mut<Lever>(*target);
        // The lever itself switches at once, but its mechanism follows only after the interval.
        // With an interval of 1 s and a hold completed on tick 200, both the cooldown and the
        // pending action are set to tick 230.
        l.on = !l.on;
        l.ready_at = now + feature_ticks(l.interval);
        l.pending = l.ready_at;
        sim_events_mut(world).push(SimEvent::lever_switched(l.on, *actor_id, hold.target));
    }
}

void lever_actions(World& world, std::uint64_t now) {
    for (const auto& [lever, mechanism] : lever_timed_out(world, now)) {
        // Cleared before anything else, so the action runs once and is dropped if the mechanism no
        // longer exists.
        world.get_mut<Lever>(lever)->pending.reset();
        const auto e = feature_live(world, mechanism);
        const Mechanism* m = e ? world.get<Mechanism>(*e) : nullptr;
        // Always a toggle: the lever's own state is not passed on, so the two can differ once
        // something else has switched the mechanism.
        if (m && m->def) mechanism_trigger(world, m->def->index, 2, 0);
    }
}

void death_triggers(World& world) {
    for (const DeadTriggerCarrier& c : death_trigger_dead_carriers(world)) {
        // Removed before the trigger fires, so a carrier that stays dead sets it off only once.
        world.remove<DeathTrigger>(c.entity);
        mechanism_trigger(world, c.mechanism, c.mode, 0);
    }
}

// Reverses the loops whose time has come. The next reversal is counted from the current tick, not
// from the planned one.
void loop_reversals(World& world, std::uint64_t now) {
    for (const auto& [e, id] : mechanism_phase_done(world, now)) {
        Mechanism& m = *world.get_mut<Mechanism>(e);
        // Only a looping mechanism is ever given a reversal time.
        if (!m.def || !m.def->loop) whorl::panic("a loop");
        const bool old = m.on;
        m.on = !old;
        m.next_flip = now + flip_ticks(*m.def, old);
        sim_events_mut(world).push(SimEvent::mechanism_switched(m.on, id));
    }
}

// Moves each mechanism one step towards its state. A travel of 2 s gives a step of 1/60, so about
// 60 ticks from end to end. Bodies in the way are pushed out only by mechanisms without a loop,
// and not by parts of kind 2.
void motion(World& world) {
    std::vector<Entity> moving;
    whorl::query<Entity, const Mechanism&, whorl::With<phys::Position>>(world).for_each(
        [&](Entity e, const Mechanism& m) {
            // The exact float comparison is sound because the clamps below land on exactly 0 or 1;
            // a mechanism at its end is then skipped.
            if (m.def && m.progress != (m.on ? 1.0f : 0.0f)) moving.push_back(e);
        });
    if (moving.empty()) return;
    std::vector<std::pair<SimId, Entity>> candidates;
    bool gathered = false;
    for (Entity e : moving) {
        const glm::vec3 origin = world.get<phys::Position>(e)->value;
        Mechanism& m = *world.get_mut<Mechanism>(e);
        const float step = kMinSecs / std::max(m.def->secs, kMinSecs);
        m.progress = m.on ? std::min(m.progress + step, 1.0f) : std::max(m.progress - step, 0.0f);
        const float x = m.progress;  // the pose eases it when the definition asks
        const std::shared_ptr<const MechanismDef> def = m.def;
        const std::vector<Entity> parts = m.parts;
        // Covers baked mechanisms too, whose list of bodies is empty while the definition still
        // has parts.
        const std::size_t n = std::min(parts.size(), def->parts.size());
        for (std::size_t i = 0; i < n; ++i) {
            const MechPart& part = def->parts[i];
            const PartPose pose = mechanism_part_pose(*def, origin, part, x);
            if (world.is_alive(parts[i])) {
                if (auto* p = world.get_mut<phys::Position>(parts[i])) p->value = pose.centre;
                if (auto* r = world.get_mut<phys::Rotation>(parts[i])) r->value = pose.rotation;
            }
            if (def->loop || part.kind == 2) continue;
            // Gathered at most once per tick, and only when some part can push.
            if (!gathered) {
                candidates = swing_door_push_candidates(world);
                gathered = true;
            }
            const MechBox box = mechanism_part_world_box(*def, origin, part, x);
            swing_door_push_out(world, candidates, box.centre, box.yaw, box.half, 1.0f);
        }
    }
}

}  // namespace

// Lists what blocks the way now and condenses it into a key, so that a change can be noticed
// without building boxes.
NavBlockers mechanisms_nav_blockers(World& world) {
    NavBlockers out;
    whorl::query<const SimId&, const SwingDoor&>(world).for_each(
        [&](const SimId& id, const SwingDoor& d) {
            // Only a door that is both set open and fully swung lets the way free; it blocks again
            // as soon as it starts to close.
            if (!(d.open && d.opening == 1.0f)) out.doors.push_back(id);
        });
    // Sorted so that the key does not depend on the order in which the query visits entities.
    std::sort(out.doors.begin(), out.doors.end());
    std::vector<MechanismView> views;
    whorl::query<const SimId&, const phys::Position&, const Mechanism&>(world).for_each(
        [&](const SimId& id, const phys::Position& p, const Mechanism& m) {
            views.push_back({id, p.value, &m});
        });
    for (const MechanismBlocker& b : mechanism_blockers(views)) out.mechanisms.push_back(b.id);
    std::sort(out.mechanisms.begin(), out.mechanisms.end());
    out.props = destroyable_blocker_ids(world);
    std::vector<std::uint64_t> words;
    words.reserve(out.doors.size() + out.mechanisms.size() + out.props.size() + 2);
    for (SimId id : out.doors) words.push_back(id.value);
    // The two markers keep the lists apart: without them, door 5 alone and mechanism 5 alone would
    // give the same words and thus the same key.
    words.push_back(0xFFFFFFFFFFFFFFFFull);
    for (SimId id : out.mechanisms) words.push_back(id.value);
    words.push_back(0xFFFFFFFFFFFFFFFEull);
    for (SimId id : out.props) words.push_back(id.value);
    out.key = mechanisms_state_hash(words);
    return out;
}

// Builds the boxes for the listed doors and mechanisms, skipping ids that are no longer live. Prop
// boxes are read afresh from the world, not from the list, so call this in the same tick as
// mechanisms_nav_blockers.
std::vector<MechBox> mechanisms_nav_boxes(World& world, const NavBlockers& blockers) {
    std::vector<MechBox> boxes;
    const SimIndex& index = world.resource<SimIndex>();
    for (SimId id : blockers.doors) {
        const auto e = index.get(id);
        const SwingDoor* d = e && world.is_alive(*e) ? world.get<SwingDoor>(*e) : nullptr;
        if (!d) continue;
        // A door blocks where its leaves stand shut: a closing door must not
        // keep blocking where its open leaves were.
        SwingDoor shut = *d;
        shut.opening = 0.0f;
        for (const LeafPose& p : swing_door_leaf_transforms(shut, feature_position_or_origin(world, *e)))
            boxes.push_back(MechBox{p.centre, p.angle, p.half});
    }
    for (SimId id : blockers.mechanisms) {
        const auto e = index.get(id);
        const Mechanism* m = e && world.is_alive(*e) ? world.get<Mechanism>(*e) : nullptr;
        if (!m || !m->def) continue;
        // Uses the end of the travel at which the mechanism blocks, not its present progress, so
        // the boxes stay the same while it moves and need no rebuilding each tick.
        const float x = mechanism_rises_when_open(*m->def) ? 1.0f : 0.0f;
        const glm::vec3 origin = feature_position_or_origin(world, *e);
        for (const MechPart& part : m->def->parts) {
            if (part.kind != 2) boxes.push_back(mechanism_part_world_box(*m->def, origin, part, x));
        }
    }
    for (const MechBox& b : destroyable_blockers(world).boxes) boxes.push_back(b);
    return boxes;
}

// The key is worked out every tick, the boxes only when it differs from the one the maps hold. The
// key is stored with the refresh, and a world without navigation maps skips all of this.
void mechanisms_nav_step(World& world) {
    if (!world.has_resource<NavMaps>()) return;
    const NavBlockers blockers = mechanisms_nav_blockers(world);
    if (!nav_blockers_stale(world.resource<NavMaps>(), blockers.key)) return;
    const std::vector<MechBox> boxes = mechanisms_nav_boxes(world, blockers);
    nav_blockers_refresh(world.resource_mut<NavMaps>(), boxes, blockers.key);
}

// The order matters: everything that switches a mechanism runs before the motion, so it starts
// moving in the same tick, and the navigation step comes last to see the tick's final states.
void mechanisms_system(World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    lever_holds(world, now);
    lever_actions(world, now);
    death_triggers(world);
    loop_reversals(world, now);
    motion(world);
    mechanisms_nav_step(world);
}

}  // namespace gs_sim
