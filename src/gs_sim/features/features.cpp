/*
 * Holds the shared helpers for world features, along with the doors, altars and traps that use
 * them. Each spawn takes an id, builds the entity and registers it in the index that later lookups
 * by id go through. Doors and altars change when an actor interacts with them, while traps advance
 * by one step on each run of the system. Outcomes leave as notices for refused requests and as
 * simulation events for what happened.
 */
#include "gs_sim/features/features.hpp"

#include <cmath>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

// ---------------------------------------------------------------- definitions

std::shared_ptr<const SwingDoorDef> feature_swing_door_def(const World& world,
                                                           std::string_view package) {
    // Definitions held by the world win over the built-in ones. Each member is checked by itself,
    // so a world may replace the doors and keep the default props.
    if (const auto* defs = world.get_resource<FeatureDefs>(); defs && defs->swing_doors)
        return defs->swing_doors(package);
    return swing_door_defs(package);
}

const DestroyableTable& feature_prop_table(const World& world) {
    // The result is a reference into the table the resource holds, so it must not be kept after
    // that resource is replaced.
    if (const auto* defs = world.get_resource<FeatureDefs>(); defs && defs->props)
        return *defs->props;
    return destroyables_table();
}

FeatureDefs feature_defs_for_root(const AssetRoot& root) {
    auto doors = std::make_shared<SwingDoorDefs>();
    FeatureDefs out;
    // The lambda owns a share of the door cache and its own copy of root, so it stays usable after
    // this function returns, and copies of it use the same cache.
    out.swing_doors = [doors, root](std::string_view package) { return doors->get(root, package); };
    out.props = std::make_shared<const DestroyableTable>(destroyables_load_defs(root));
    return out;
}

// ---------------------------------------------------------------- shared steps

std::uint64_t feature_ticks(float secs) {
    const float t = std::round(secs / kTickSecs);
    // Negative and NaN times fail the comparison and give 0. For example, 0.5 seconds gives 15
    // ticks.
    return t > 0.0f ? saturate_cast<std::uint64_t>(static_cast<double>(t)) : 0;
}

std::optional<Entity> feature_live(const World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    // Being in the index does not prove that the entity still lives, so both are checked.
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

glm::vec3 feature_position_or_origin(const World& world, Entity e) {
    const auto* p = world.get<phys::Position>(e);
    return p ? p->value : glm::vec3(0.0f);
}

glm::vec3 feature_rot_z(float a, glm::vec3 v) {
    // The angle is in radians and a positive one turns x towards y: (1, 0, 5) turned by a quarter
    // circle becomes (0, 1, 5).
    const float c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

glm::quat feature_yaw_rotation(float a) {
    // A quaternion takes half the angle, with w as the first argument here. A quarter turn gives
    // about (0.707, 0, 0, 0.707).
    return glm::quat(std::cos(a / 2), 0.0f, 0.0f, std::sin(a / 2));
}

float feature_distance(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Resolves both ids and requires a living player as actor. Only the actor is checked for life; the
// target merely has to be in the index, so callers must test it themselves if that matters.
std::optional<UseParties> feature_player_use(World& world, SimId actor, SimId target,
                                             std::string_view not_player) {
    const SimIndex& index = world.resource<SimIndex>();
    const auto a = index.get(actor);
    const auto t = index.get(target);
    if (!a || !t) {
        push_notice(world, notice::kUnknownId);
        return std::nullopt;
    }
    const Kind* kind = world.is_alive(*a) ? world.get<Kind>(*a) : nullptr;
    if (!kind || *kind != Kind::Player) {
        push_notice(world, not_player);
        return std::nullopt;
    }
    // Using the target already held is quietly ignored, with no notice, so callers can't take an
    // empty result as proof that one was sent.
    if (const Interacting* held = world.get<Interacting>(*a); held && held->target == target)
        return std::nullopt;
    return UseParties{*a, *t};
}

bool is_character_kind(Kind kind) {
    return kind == Kind::Player || kind == Kind::Wanderer || kind == Kind::Dummy ||
           kind == Kind::Monster || kind == Kind::Summon;
}

bool features_living_character(const World& world, Entity e) {
    if (!world.is_alive(e)) return false;
    const Kind* kind = world.get<Kind>(e);
    const Health* health = world.get<Health>(e);
    return kind && is_character_kind(*kind) && health && health->current > 0.0;
}

bool features_point_in_box(glm::vec3 p, glm::vec3 c, glm::vec3 h) {
    // Tests a character's centre against the box grown by the character's own size, which amounts
    // to asking whether two upright boxes touch. The box is not rotated, edges count as inside,
    // and a NaN coordinate is outside.
    return std::fabs(p.x - c.x) <= h.x + kCharacterRadius &&
           std::fabs(p.y - c.y) <= h.y + kCharacterRadius &&
           std::fabs(p.z - c.z) <= h.z + kCharacterHalfHeight;
}

std::vector<std::pair<SimId, Entity>> features_bodies_in_box(World& world, glm::vec3 centre,
                                                             glm::vec3 half) {
    std::vector<std::pair<SimId, Entity>> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        if (!features_living_character(world, e)) continue;
        const auto* p = world.get<phys::Position>(e);
        if (p && features_point_in_box(p->value, centre, half)) out.emplace_back(SimId{id}, e);
    }
    return out;
}

void features_register_spawn(World& world, Entity e, SimId id, Kind kind) {
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(kind), id));
}

// ---------------------------------------------------------------- doors and altars

namespace {

// Axis 0 selects one shape and every other value the second. The spawn and the doorway test both
// use this, so the space checked matches the collider.
glm::vec3 door_half(std::uint8_t axis) { return axis == 0 ? kDoorHalfAlongY : kDoorHalfAlongX; }

}  // namespace

void features_spawn_door(World& world, glm::vec3 position, std::uint8_t axis) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    // The door starts closed, with its collider active. The centre is raised by 130 because
    // position marks the foot of the door.
    const Entity e = world.spawn(id, Kind::Door, Door{false, axis}, phys::RigidBody::Static,
                                 phys::Collider::box(door_half(axis)),
                                 phys::Position{position + glm::vec3(0, 0, 130)});
    features_register_spawn(world, e, id, Kind::Door);
}

void features_spawn_altar(World& world, glm::vec3 position, std::uint8_t altar_type) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const Entity e = world.spawn(id, Kind::Altar, Altar{false, altar_type}, phys::RigidBody::Static,
                                 phys::Collider::box(kAltarHalf),
                                 phys::Position{position + glm::vec3(0, 0, 50)});
    features_register_spawn(world, e, id, Kind::Altar);
}

bool features_is_door_or_altar(World& world, SimId target) {
    auto e = feature_live(world, target);
    return e && (world.has<Door>(*e) || world.has<Altar>(*e));
}

// Toggles a door or uses up an altar. Unknown ids, a dead actor and too great a distance are
// refused with a notice, while a missing entity or position ends the call silently. An actor
// without Health passes the health test, and a target that is neither door nor altar has no
// effect.
void features_interact(World& world, SimId actor, SimId target) {
    const SimIndex& index = world.resource<SimIndex>();
    const auto a = index.get(actor);
    const auto t = index.get(target);
    if (!a || !t) {
        push_notice(world, notice::kUnknownId);
        return;
    }
    if (!world.is_alive(*a) || !world.is_alive(*t)) return;
    const auto* pa = world.get<phys::Position>(*a);
    const auto* pt = world.get<phys::Position>(*t);
    if (!pa || !pt) return;
    if (const Health* h = world.get<Health>(*a); h && !(h->current > 0.0)) {
        push_notice(world, notice::kOutOfReach);
        return;
    }
    if (feature_distance(pa->value, pt->value) > kFeatureReach) {
        push_notice(world, notice::kOutOfReach);
        return;
    }
    if (const Door* door = world.get<Door>(*t)) {
        // The old state is copied because components are added or removed before it is read again,
        // and the door is looked up afresh for the write.
        const Door was = *door;
        if (was.open) {
            // Only closing needs this test: the collider returns at once and would otherwise
            // enclose a living character standing in the doorway.
            if (!features_bodies_in_box(world, pt->value, door_half(was.axis)).empty()) {
                push_notice(world, notice::kDoorway);
                return;
            }
            world.remove<phys::ColliderDisabled>(*t);
        } else {
            world.insert(*t, phys::ColliderDisabled{});
        }
        world.get_mut<Door>(*t)->open = !was.open;
        sim_events_mut(world).push(SimEvent::door_toggled(!was.open, actor, target));
        return;
    }
    if (const Altar* altar = world.get<Altar>(*t)) {
        if (altar->spent) {
            push_notice(world, notice::kAltarSpent);
            return;
        }
        // Copied before the altar is changed, so the blessing and the event use the same type
        // without going back to the component.
        const std::uint8_t type = altar->altar_type;
        world.get_mut<Altar>(*t)->spent = true;
        features_altar_blessing(world, *a, type);
        sim_events_mut(world).push(SimEvent::altar_used(type, actor, target));
    }
}

void features_altar_blessing(World& world, Entity actor, std::uint8_t altar_type) {
    auto bless = [&](BuffPayload payload, std::uint32_t ticks) {
        // Durations are in ticks, 30 to the second: 3600 lasts two minutes and 600 lasts twenty
        // seconds.
        add_buff(world, actor, BuffEntry{std::move(payload), ticks, 0, kSkillBlessing});
    };
    switch (static_cast<AltarType>(altar_type)) {
        case AltarType::Attack:
            bless(buff::StatBonus{0.15, 0.0, 0.0}, 3600);
            return;
        case AltarType::Defend:
            bless(buff::DefenceUp{0.15}, 3600);
            return;
        case AltarType::Heal:
            bless(buff::HealOverTime{5.0}, 600);
            return;
        case AltarType::Speed:
            bless(buff::SpeedChange{40.0f}, 3600);
            return;
        case AltarType::Clarity:
            // Clarity leaves the switch to reach the code below it; the other cases return because
            // a buff is their whole effect.
            break;
        default:
            // An unlisted type grants nothing, though the altar has been marked spent by the time
            // this runs.
            return;
    }
    // Clarity restores what the actor has of its class resources.
    if (Power* p = world.get_mut<Power>(actor)) p->current = p->max;
    // Each component is optional, so an actor lacking one still gets the others restored.
    if (ClassKit* ck = world.get_mut<ClassKit>(actor)) ck->cooldowns.clear();
    if (SkillKit* kit = world.get_mut<SkillKit>(actor)) {
        kit->whirl_cooldown = kit->war_cry_cooldown = kit->rend_cooldown = 0;
    }
}

// ---------------------------------------------------------------- traps

TrapSpec trap_spec(std::uint8_t trap_type) {
    switch (static_cast<TrapType>(trap_type)) {
        case TrapType::SwingBlade:
            return {25, 150, 90, 30.0, 0.0f, 2.0f};
        case TrapType::FireStatue:
            return {150, 60, 100, 6.0, 0.2f, 1.0f};
        // An unlisted type falls back to these numbers, so a trap can be built from any byte.
        default:
            return {75, 150, 40, 20.0, 0.0f, 2.0f};
    }
}

void features_spawn_trap(World& world, glm::vec3 position, float yaw, float phase_secs,
                         std::uint8_t trap_type) {
    const TrapSpec spec = trap_spec(trap_type);
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    Trap trap;
    trap.damage = spec.damage;
    trap.yaw = yaw;
    // Both halves of the cycle last equally long, and at least one tick each, so the remainder
    // taken below never divides by zero. An up_secs of 2 gives 60 ticks up and 60 down.
    trap.up_ticks = trap.down_ticks = std::max<std::uint32_t>(1, ticks_div(spec.up_secs));
    // A NaN yaw compares false and takes the second branch.
    const bool along_x = std::fabs(std::cos(yaw)) >= std::fabs(std::sin(yaw));
    // The box stays aligned to the world axes, so yaw only decides which extent goes along x. At
    // yaw 0 half_a does; at 60 degrees the cosine 0.5 is below the sine 0.87, so half_b does.
    trap.half_x = along_x ? spec.half_a : spec.half_b;
    trap.half_y = along_x ? spec.half_b : spec.half_a;
    trap.half_z = spec.half_z;
    // The phase wraps into the cycle: 5 seconds is 150 ticks, which in a cycle of 120 starts at
    // 30. A negative or NaN phase starts at 0.
    trap.counter = ticks_div(phase_secs > 0.0f ? phase_secs : 0.0f) % (trap.up_ticks + trap.down_ticks);
    // Zero here is a mode of its own: such a trap strikes each character at most once per cycle.
    trap.rehit_ticks = ticks_div(spec.rehit_secs);
    trap.trap_type = trap_type;
    const Entity e = world.spawn(id, Kind::Trap,
                                 phys::Position{position + glm::vec3(0, 0, trap.half_z)},
                                 std::move(trap));
    features_register_spawn(world, e, id, Kind::Trap);
}

// Returns a separate list, so the caller may change the world while walking through it.
std::vector<std::pair<SimId, Entity>> features_trap_list(World& world) {
    std::vector<std::pair<SimId, Entity>> out;
    if (!any_holds<Trap>(world)) return out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        if (world.is_alive(e) && world.has<Trap>(e)) out.emplace_back(SimId{id}, e);
    }
    return out;
}

namespace {

struct Candidate {
    SimId id;
    Entity entity;
    glm::vec3 position;
};

// The living characters with a position, gathered once per tick; a trap
// checks each one's health again, since an earlier trap may have killed it.
std::vector<Candidate> living_characters(World& world) {
    std::vector<Candidate> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        if (!features_living_character(world, e)) continue;
        if (const auto* p = world.get<phys::Position>(e)) out.push_back({SimId{id}, e, p->value});
    }
    return out;
}

// Buffs adjust the damage first, and only the adjusted amount is applied and reported. The hit
// event goes before the death event, so a reader of the events meets the cause first.
void trap_hit(World& world, SimId trap_id, const Trap& trap, const Candidate& v) {
    const double amount = buffs_adjust_damage(world, v.entity, trap.damage, std::nullopt);
    const double remaining = world_items_apply_damage(world, v.id, v.entity, amount);
    sim_events_mut(world).push(SimEvent::hit(false, false, kHitSourceFeature, trap.trap_type,
                                             trap_id, v.id, amount, remaining));
    if (remaining <= 0.0) sim_events_mut(world).push(SimEvent::death(v.id));
}

}  // namespace

// Runs one tick for each trap: announces a change of phase, strikes while up, then advances the
// counter. Positions come from the list gathered at the start, so all traps in a tick judge the
// same placement.
void features_system(World& world) {
    const auto traps = features_trap_list(world);
    if (traps.empty()) return;
    const std::vector<Candidate> characters = living_characters(world);
    for (const auto& [id, e] : traps) {
        if (!world.is_alive(e) || !world.has<Trap>(e)) continue;
        // Works on a copy, because applying damage changes the world while the trap is in use. The
        // copy must be written back at the end, or the counter and struck list would be lost.
        Trap t = *world.get<Trap>(e);
        // A cycle of no ticks has no place to be in; the spawn never makes one.
        const std::uint32_t period = t.up_ticks + t.down_ticks;
        if (period == 0) continue;
        // The trap is up for counters from 0 to up_ticks - 1 and down for the rest. With 60 and
        // 60, the events come at 0 (up) and 60 (down). A trap spawned partway through a phase
        // stays silent until the next change.
        if (t.counter == 0 || t.counter == t.up_ticks) {
            sim_events_mut(world).push(SimEvent::trap_cycle(t.counter < t.up_ticks, id));
            // Forgetting the victims at the start of a cycle lets each of them be struck again.
            if (t.counter == 0) t.struck.clear();
        }
        if (t.counter < t.up_ticks) {
            const auto* p = world.get<phys::Position>(e);
            const glm::vec3 c = p ? p->value : glm::vec3(0.0f);
            // Repeating traps strike on multiples of rehit_ticks: with 30 ticks up and a rehit of
            // 6, that is at 0, 6, 12, 18 and 24. The zero test comes first to keep the remainder
            // from dividing by zero.
            const bool now = t.rehit_ticks != 0 && t.counter % t.rehit_ticks == 0;
            const glm::vec3 half(t.half_x, t.half_y, t.half_z);
            for (const Candidate& v : characters) {
                if (!features_point_in_box(v.position, c, half)) continue;
                if (!features_living_character(world, v.entity)) continue;
                if (t.rehit_ticks == 0) {
                    // Once struck, a character is spared until the next cycle, even after leaving
                    // the box and coming back.
                    if (std::find(t.struck.begin(), t.struck.end(), v.id) != t.struck.end()) continue;
                    t.struck.push_back(v.id);
                } else if (!now) {
                    continue;
                }
                trap_hit(world, id, t, v);
            }
        }
        // Wraps at the end of the cycle: in a period of 120, counter 119 is followed by 0.
        t.counter = (t.counter + 1) % period;
        // Checked again because the hits above ran code that can change the world, and the state
        // needs a living entity to go back to.
        if (world.is_alive(e)) world.insert(e, std::move(t));
    }
}

}  // namespace gs_sim
