/*
 * Spawns swing doors, starts and settles the holds that open or shut them, and turns their leaves.
 * Control passes through components: a use writes an Interacting on the actor, and a system run
 * finds it, flips open on the door's SwingDoor and stamps ready_at. From then on each run moves
 * opening towards the state that open names, rewrites the leaf bodies from it and shoves
 * characters clear. Interacting is shared with levers and portals, whose holds are passed over
 * when this system settles its own.
 */
#include "gs_sim/features/swing_doors.hpp"

#include <cmath>
#include <limits>

#include "gs_sim/core/search.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

// An entity without Health counts as alive, so only a health of 0 or below keeps it from using
// doors or being pushed.
bool alive_by_health(const World& world, Entity e) {
    const Health* h = world.get<Health>(e);
    return !h || h->current > 0.0;
}

// A pushed character: kinds below 4 (players, wanderers, dummies, monsters)
// and summons, not dead by its health.
bool pushable_kind(Kind k) { return static_cast<std::uint8_t>(k) < 4 || k == Kind::Summon; }

}  // namespace

std::optional<float> swing_door_open_direction(float facing) {
    // Facing the door exactly side-on gives no side to open to.
    if (facing == 0.0f) return std::nullopt;
    return facing > 0.0f ? 1.0f : -1.0f;
}

SwingDoorState swing_door_state(const SwingDoor& d) {
    return SwingDoorState{d.def, d.yaw, d.scale, d.direction, d.opening};
}

LeafPose swing_door_leaf_pose(const SwingDoor& door, glm::vec3 position, const LeafDef& leaf) {
    return swing_door_leaf_pose(swing_door_state(door), position, leaf);
}

std::vector<LeafPose> swing_door_leaf_transforms(const SwingDoor& door, glm::vec3 position) {
    std::vector<LeafPose> out;
    swing_door_leaf_transforms(swing_door_state(door), position, out);
    return out;
}

float swing_door_distance(const World& world, Entity door, glm::vec3 point) {
    const SwingDoor* d = world.is_alive(door) ? world.get<SwingDoor>(door) : nullptr;
    const auto* p = world.is_alive(door) ? world.get<phys::Position>(door) : nullptr;
    float best = std::numeric_limits<float>::max();
    if (!d || !p || !d->def) return best;
    for (const LeafPose& pose : swing_door_leaf_transforms(*d, p->value))
        best = std::min(best, feature_distance(point, pose.centre));
    return best;
}

// The door entity is spawned before its leaves because each leaf stores it in DoorLeaf; the
// SwingDoor record goes on last, once it holds the leaf entities. No id is taken when the package
// has no definition.
void swing_door_spawn(World& world, std::string_view package, glm::vec3 position, float yaw_degrees,
                      glm::vec3 scale) {
    auto def = feature_swing_door_def(world, package);
    if (!def) {
        push_notice(world, notice::kNotASwingDoor);
        return;
    }
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const Entity door = world.spawn(id, Kind::Door, phys::Position{position});
    SwingDoor record;
    record.def = def;
    record.yaw = yaw_degrees * kFeatureDegToRad;
    record.scale = scale;
    for (const LeafDef& leaf : def->leaves) {
        const LeafPose pose = swing_door_leaf_pose(record, position, leaf);
        const Entity e = world.spawn(phys::RigidBody::Static, phys::Collider::box(pose.half),
                                     phys::Position{pose.centre}, phys::Rotation{feature_yaw_rotation(pose.angle)},
                                     DoorLeaf{door}, LevelBox{pose.half});
        if (leaf.profile == kLeafHollow) world.insert(e, phys::CollisionLayers{2, UINT32_MAX});
        // Pushed in the definition's order: swing_leaves pairs body i with leaf definition i.
        record.leaves.push_back(e);
    }
    world.insert(door, std::move(record));
    sim_index_mut(world).insert(id, door);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Door), id));
}

bool swing_door_is_door(World& world, SimId target) {
    auto e = feature_live(world, target);
    return e && world.has<SwingDoor>(*e);
}

void swing_door_use(World& world, SimId actor, SimId door) {
    const auto parties = feature_player_use(world, actor, door, notice::kOnlyPlayersUseDoors);
    if (!parties) return;
    const Entity* a = &parties->actor;
    const Entity* d = &parties->target;
    const glm::vec3 point = feature_position_or_origin(world, *a);
    const SwingDoor* rec = world.is_alive(*d) ? world.get<SwingDoor>(*d) : nullptr;
    if (!rec || !rec->def) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    // A dead actor gets the same notice as one too far away. This test comes before the busy test,
    // so a door reports itself busy only to players within reach.
    if (!alive_by_health(world, *a) ||
        swing_door_distance(world, *d, point) > rec->def->base_interact_distance) {
        push_notice(world, notice::kOutOfReach);
        return;
    }
    // Exact comparison works because swing_leaves clamps opening to exactly 0 or 1 at the ends.
    // With open true and opening 0.4 the door is still swinging and counts as busy.
    const bool at_rest = rec->opening == (rec->open ? 1.0f : 0.0f);
    if (!at_rest || now < rec->ready_at) {
        push_notice(world, notice::kDoorBusy);
        return;
    }
    const float base = rec->open ? rec->def->close_base_interact_time : rec->def->open_base_interact_time;
    const float secs = gear_interact_time(world, *a, base);
    world.insert(*a, Interacting{door, now, now + feature_ticks(secs)});
    sim_events_mut(world).push(SimEvent::hold_started(secs, actor, door));
}

void swing_doors_cancel_interaction(World& world, SimId actor) {
    auto a = feature_live(world, actor);
    if (!a) return;
    // Drops whatever hold the actor has, one on a lever or portal included; the event is sent only
    // if there was one.
    if (world.remove<Interacting>(*a)) sim_events_mut(world).push(SimEvent::hold_cancelled(actor));
}

std::vector<std::pair<SimId, Entity>> swing_door_push_candidates(World& world) {
    std::vector<std::pair<SimId, Entity>> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        const Kind* k = world.is_alive(e) ? world.get<Kind>(e) : nullptr;
        if (k && pushable_kind(*k)) out.emplace_back(SimId{id}, e);
    }
    return out;
}

// Works in the box's own frame: the offset is turned by -yaw and tested, and the correction is
// turned back by yaw. With half.x 5 and a character at local x 3, the shift is 5 + 36 - 3 = 38,
// which puts it at local x 41; its local y and z stay as they were.
void swing_door_push_out(World& world, std::span<const std::pair<SimId, Entity>> candidates,
                         glm::vec3 centre, float yaw, glm::vec3 half, float default_side) {
    for (const auto& [id, e] : candidates) {
        if (!world.is_alive(e) || !alive_by_health(world, e)) continue;
        const auto* p = world.get<phys::Position>(e);
        if (!p) continue;
        const glm::vec3 local = feature_rot_z(-yaw, p->value - centre);
        // The bounds are strict, so merely touching is not an overlap. As a negated conjunction
        // the test also skips a position that is not a number.
        if (!(std::fabs(local.x) < half.x + kCharacterRadius &&
              std::fabs(local.y) < half.y + kCharacterRadius &&
              std::fabs(local.z) < half.z + kCharacterHalfHeight))
            continue;
        const float side = local.x == 0.0f ? default_side : (local.x > 0.0f ? 1.0f : -1.0f);
        const glm::vec3 shift = feature_rot_z(yaw, glm::vec3(side * (half.x + 36.0f) - local.x, 0.0f, 0.0f));
        world.get_mut<phys::Position>(e)->value += shift;
    }
}

namespace {

// Completes or cancels the door holds; holds on levers and portals belong to
// their own systems.
void settle_holds(World& world, std::uint64_t now) {
    for (const auto& [actor, hold] : interacting_actors(world)) {
        if (!world.is_alive(actor)) continue;
        const SimId* actor_id = world.get<SimId>(actor);
        const auto target = feature_live(world, hold.target);
        // Must come before the door test below, which would otherwise drop these holds as having
        // no door.
        if (target && (world.has<Lever>(*target) || world.has<Portal>(*target))) continue;
        const SwingDoor* door = target ? world.get<SwingDoor>(*target) : nullptr;
        if (!door || !door->def || !actor_id) {
            world.remove<Interacting>(actor);
            continue;
        }
        const glm::vec3 point = feature_position_or_origin(world, actor);
        // Checked on every run, before the end tick is looked at, so a holder out of reach on the
        // final tick gets a cancel and not a toggle.
        if (!alive_by_health(world, actor) ||
            swing_door_distance(world, *target, point) > door->def->base_interact_distance) {
            world.remove<Interacting>(actor);
            sim_events_mut(world).push(SimEvent::hold_cancelled(*actor_id));
            continue;
        }
        if (now < hold.end) continue;
        world.remove<Interacting>(actor);
        SwingDoor d = *door;
        if (d.open) {
            // The direction is kept, so the leaves swing back on the side they opened to.
            d.open = false;
        } else {
            const Aim* aim = world.get<Aim>(actor);
            const float a = aim ? aim->yaw : 0.0f;
            // Equals cos(a - d.yaw): 1 when the actor looks along the door's yaw, which gives
            // direction +1, and -1 when it looks the opposite way, which gives -1. An actor
            // without Aim is taken to look along yaw 0.
            const float facing = std::sin(a) * std::sin(d.yaw) + std::cos(a) * std::cos(d.yaw);
            const auto direction = swing_door_open_direction(facing);
            if (!direction) continue;  // the hold is spent, the door stays shut
            d.direction = *direction;
            d.open = true;
        }
        // Counted from the toggle, not from the end of the swing, which is why swing_door_use also
        // asks whether the door is at rest.
        d.ready_at = now + feature_ticks(d.def->interaction_interval);
        const bool open = d.open;
        *world.get_mut<SwingDoor>(*target) = std::move(d);
        sim_events_mut(world).push(SimEvent::door_toggled(open, *actor_id, hold.target));
    }
}

void swing_leaves(World& world) {
    std::vector<Entity> doors;
    whorl::query<Entity, const SwingDoor&>(world).for_each([&](Entity e, const SwingDoor& d) {
        if (d.opening != (d.open ? 1.0f : 0.0f)) doors.push_back(e);
    });
    if (doors.empty()) return;
    const auto candidates = swing_door_push_candidates(world);
    constexpr float kStep = 0.033333335f;
    for (Entity e : doors) {
        const auto* p = world.get<phys::Position>(e);
        SwingDoor* d = world.get_mut<SwingDoor>(e);
        if (!p || !d || !d->def) continue;
        const glm::vec3 at = p->value;
        // Share of the full swing covered in one run: a move_duration of 0.5 gives about 0.067, so
        // roughly 15 runs. The lower bound of kStep avoids a division by zero and lets shorter
        // durations finish in one run.
        const float step = kStep / std::max(d->def->move_duration, kStep);
        d->opening = d->open ? std::min(d->opening + step, 1.0f) : std::max(d->opening - step, 0.0f);
        const SwingDoor now = *d;
        const std::size_t n = std::min(now.leaves.size(), now.def->leaves.size());
        for (std::size_t i = 0; i < n; ++i) {
            const LeafPose pose = swing_door_leaf_pose(now, at, now.def->leaves[i]);
            const Entity leaf = now.leaves[i];
            if (world.is_alive(leaf)) {
                if (auto* lp = world.get_mut<phys::Position>(leaf)) lp->value = pose.centre;
                if (auto* lr = world.get_mut<phys::Rotation>(leaf)) lr->value = feature_yaw_rotation(pose.angle);
            }
            swing_door_push_out(world, candidates, pose.centre, pose.angle, pose.half, now.direction);
        }
    }
}

}  // namespace

void swing_doors_system(World& world) {
    // Holds settle first, so a door toggled in this run also takes its first step in it.
    settle_holds(world, world.resource<TickCount>().value);
    swing_leaves(world);
}

}  // namespace gs_sim
