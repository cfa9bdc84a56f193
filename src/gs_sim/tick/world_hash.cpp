/*
 * Reduces the state of a world to numbers by which two runs can be compared. world_hash_parts
 * makes a list with one named hash for each listed resource and component it finds, and world_hash
 * folds that list into a single value, so when two totals differ, the lists show where. Two type
 * lists, HashedComponents and HashedResources, decide what is covered, and each type in them needs
 * a way to be hashed. world_hash_unhashed_stores names component stores in use that the first list
 * lacks.
 */
#include "gs_sim/tick/world_hash.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/state_hash.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/mechanisms.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/features/throne.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt_runner.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/type_id.hpp"

namespace gs_sim {

// Shared immutable data (game tables, meshes, nav graphs, kits' boxed parts)
// is the same in every run that loaded the same files: only whether a
// component holds it counts, which also keeps hashing cheap.
template <class T>
void hash_value(StateHasher& h, const std::shared_ptr<const T>& p) {
    h.u64(p != nullptr);
}

// The generation tells an entity from an earlier one that had the same index. Worlds with equal
// contents therefore still differ if they handed out their entities in another order.
void hash_value(StateHasher& h, const whorl::Entity& e) {
    h.u64(e.index);
    h.u64(e.generation);
}
void hash_value(StateHasher& h, const SimId& id) { h.u64(id.value); }
void hash_value(StateHasher& h, const SimRng& rng) {
    // The seed names the stream; the counter and the words left say where in it.
    h.u64(rng.seed());
    h.u64(rng.block_counter());
    h.u64(rng.words_left());
}
// The fields are listed by hand: one that is left out could differ between two runs without
// changing the hash.
void hash_value(StateHasher& h, const BtRunner& r) {
    hash_value(h, r.frames);
    hash_value(h, r.branches);
    hash_value(h, r.services);
    hash_value(h, r.running);
    hash_value(h, r.service_timers);
    hash_value(h, r.tag_cooldowns);
    hash_value(h, r.blackboard);
    hash_value(h, r.now);
}
void hash_value(StateHasher& h, const SimEvents& events) {
    hash_value(h, events.events());
}

namespace {

// An empty tag that carries a type list as a function argument, so the helpers below can deduce
// the pack from it.
template <class... T>
struct Types {};

// Gives a label such as "SimId 12 gs_sim::Health". world_hash takes in this text, so changing the
// format changes the totals.
std::string fmt_part(SimId id, const std::string& type) {
    return "SimId " + std::to_string(id.value) + " " + type;
}

namespace phys = whorl::physics;

// Every component the tick reads or writes, simulation-wide.
using HashedComponents = Types<
    // bodies and movement
    phys::Position, phys::Rotation, phys::RigidBody, phys::CollisionLayers, phys::Collider,
    phys::ColliderDisabled, SimId, Kind, MoveInput, MoveSpeed, CharacterState, Wander, LevelBox,
    // fighting
    Health, Combatant, Melee, Aim, Buffs, SkillKit, FighterSkillData, Projectile, Summoned, Respawn, SoulReleased,
    // weapons and class kits
    StaffState, CrossbowState, GearSpeed, Treant, ClassKit, Power, WeaponSlots, ChargeState,
    ComboState, CurrentRelic, RelicEnergy, WeaponItems, LastStep, PendingThunder, HeldTorch,
    // gear, affixes, items
    Inventory, CharacterSheet, WornAttributes, AffixCooldowns, AffixShieldThrowing, Engagement,
    KillGrowth, CastShield, GroundItem, Container, Drinking, Pulses, Shield, Effects, LootSource,
    Throwing, FlaskCooldown, Lit,
    // monsters
    MonsterAi, MonsterKit, MonsterSpawnOptions, PatrolRoute, DeathTrigger, BtRunner, ShadowDragon,
    // level
    OpensMechanisms, Lever, Mechanism, Interacting, FloorCollapse, Portal, DoorLeaf, Destroyable,
    CollapsePiece, ThronePiece, MapPiece, DeathZone, ZoneExposure, Door, Altar, Trap, SwingDoor,
    ThroneDown, MechPartOf, FallTrap, Expires>;

// The resources the tick changes.
using HashedResources =
    Types<TickCount, SimIdAllocator, SimRng, SimEvents, ItemUids, RunClock, RunStatus, ThunderAreas,
          AoeRuns, FlaskAreas, DragonFires, NavMaps, AuraAreas, PendingRespawns, MechanismIds>;

// Starts a new hasher for each value, so a difference stays in its own part and does not spread to
// those after it.
template <class T>
std::uint64_t hash_of(const T& v) {
    StateHasher h;
    hash_value(h, v);
    return h.value();
}

template <class... C>
void entity_parts(const whorl::World& world, SimId id, whorl::Entity e, std::vector<HashPart>& out,
                  Types<C...>) {
    // A missing component adds no part at all, so having one or not already changes the list. The
    // parts come in the order of the type list, which makes that order count in the total.
    auto one = [&]<class T>(const T* c) {
        if (c != nullptr) out.push_back({fmt_part(id, whorl::type_name<T>()), hash_of(*c)});
    };
    (one(world.get<C>(e)), ...);
}

template <class... R>
void resource_parts(const whorl::World& world, std::vector<HashPart>& out, Types<R...>) {
    auto one = [&]<class T>(const T* r) {
        if (r != nullptr) out.push_back({whorl::type_name<T>(), hash_of(*r)});
    };
    (one(world.get_resource<R>()), ...);
}

template <class... C>
std::set<std::string, std::less<>> names_of(Types<C...>) {
    return {whorl::type_name<C>()...};
}

}  // namespace

// Resources come first, then the entities in the index's own order. That order must be the same
// for equal worlds, as world_hash depends on it. Entities without an entry in SimIndex are not
// visited.
std::vector<HashPart> world_hash_parts(const whorl::World& world) {
    std::vector<HashPart> out;
    resource_parts(world, out, HashedResources{});
    if (const SimIndex* index = world.get_resource<SimIndex>()) {
        for (const auto& [id, e] : *index) {
            // Written even for a dead entity, so an index entry that outlives its entity shows up
            // in the comparison.
            out.push_back({fmt_part(SimId{id}, "entity"), hash_of(e)});
            if (world.is_alive(e)) entity_parts(world, SimId{id}, e, out, HashedComponents{});
        }
    }
    return out;
}

std::uint64_t world_hash(const whorl::World& world) {
    StateHasher h;
    for (const HashPart& p : world_hash_parts(world)) {
        // The label goes in with the hash, so the same value under another component or id gives a
        // different total.
        h.bytes(p.what);
        h.u64(p.hash);
    }
    return h.value();
}

// A check for completeness: a component added to the simulation but not to HashedComponents is
// named here once a world uses it. Stores outside the two namespaces tested below are not
// reported.
std::vector<std::string> world_hash_unhashed_stores(const whorl::World& world) {
    // The type list is fixed when the program is built, so the set of names is made once, on the
    // first call.
    static const auto hashed = names_of(HashedComponents{});
    std::vector<std::string> out;
    for (const std::string& name : world.store_names_in_use()) {
        const bool ours = name.starts_with("gs_sim::") || name.starts_with("whorl::physics::");
        if (ours && !hashed.contains(name)) out.push_back(name);
    }
    return out;
}

}  // namespace gs_sim
