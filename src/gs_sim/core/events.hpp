#pragma once
// What the simulation reports: one record type for every event of a tick.
//
// The simulation never calls the presentation; whatever must be shown or
// sounded is pushed as a `SimEvent` onto `SimEvents`, and the client takes
// them once per frame. The kind numbers are fixed (14, 33 and 41 are never
// used); each kind uses the payload fields its emitter documents, the others
// carry no meaning. Besides the list, `SimEvents` keeps for the simulation's
// own systems the hit pairs, the kill pairs and each target's last attacker,
// all maintained by `push` from the hit and death events; a despawn event
// forgets the despawned target's last attacker.
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/id.hpp"

namespace gs_sim {

enum class SimEventKind : std::uint8_t {
    Spawned = 0,                // bytes[0] kind, ids[0] object
    Despawned = 1,              // ids[0] object (emitters may add data after it)
    Notice = 2,                 // text: a fixed message, ids[0] the command's actor (0: none)
    CombatAction = 3,           // byte, id: melee, weapon and staff actions
    MonsterAbilityStarted = 4,  // bytes[0] ability index, ids[0] monster
    MonsterBehaviour = 5,       // byte, id
    InventoryChanged = 6,       // id: run system, throwables, world items
    DeathZoneMessage = 7,       // u32
    CollapsePhase = 8,          // bytes[0] 1 started / 0 warning over, u32s[0] collapse id
    CollapseStage = 9,          // bytes[0] the stage's piece number, u32s[0] collapse id
    ChestOpened = 10,           // f32, opener, chest, vector, 64-bit value
    ItemsDropped = 11,          // id: run system, world items, thief
    ItemPickedUp = 12,          // u32, picker, u32, ground item, u32
    ItemUsed = 13,              // u32, actor
    DrinkStarted = 14,          // u32s[0] item id, ids[0] actor
    Healed = 15,                // id, amount (f64)
    ShieldAbsorbed = 16,        // id, absorbed (f64), shield left (f64)
    Hit = 17,                   // see `SimEvent::hit`
    Death = 18,                 // ids[0] victim
    FloorChanged = 19,          // u32, player, u32, 64-bit value, u32
    RunEnded = 20,              // bytes[0] outcome (0 escaped), ids[0] player, optional record
    SkillUsed = 21,             // byte, id
    SkillState = 22,            // byte, id
    ClassSkillCast = 23,        // byte, byte, id, further fields
    ClassSkillState = 24,       // byte, byte, id
    ProjectileEvent = 25,       // 16-bit value, id, f32, further ids and values
    SkillRefused = 26,          // byte, id
    SwingDoorMoved = 27,        // bytes[0] new open flag, ids[0] actor, ids[1] door
    InteractionStarted = 28,    // f32, id, u32, 64-bit value, u32
    InteractionEnded = 29,      // id, u32, 64-bit value, u32
    MechanismEvent = 30,        // bytes[0] lever's new on, ids[0] actor, ids[1] lever
    MechanismState = 31,        // bytes[0] state, ids[0] mechanism
    FeatureEvent = 32,          // bytes[0] 1 risen / 0 fallen, ids[0] trap
    AltarUsed = 33,             // bytes[0] altar type, ids[0] actor, ids[1] altar
    StaffPhase = 34,            // byte, id
    StaffBeam = 35,             // byte, f32 values, id, further values
    StaffBeamExploded = 36,     // f32 values, u32, id
    StaffCharge = 37,           // byte, id
    StaffArea = 38,             // u32, u32, u32, id
    AffixActive = 39,           // id, u32, further values
    ThrowStarted = 40,          // u32s[0] item id, ids[0] actor
    TorchToggled = 41,          // bytes[0] drawn, ids[0] actor
    ThrowLanded = 42,           // u32s[0] item, vectors[0] point, f32s[0..1] extents, ids[0] thrower
    WeaponEffect = 43,          // 64-bit value, id, values
    StaffEmpty = 44,            // id
    StaffThunderReleased = 45,  // u32 values, f32 values, id
    ThroneEvent = 46,           // ids[0] the dead boss
    DragonFire = 47,            // vectors[0] point, ids[0] dragon, the DamageArea (shadow_dragon)
    StaffAreaStrike = 48,       // values, f32, u32, id
    StaffStart = 49,            // id
    StaffStop = 50,             // id
    StaffAmmoChanged = 51,      // u32, u32, id, optional three vectors
    RelicEnergyChanged = 52,    // u32s[0] new energy, u32s[1] the relic's max, ids[0] actor
    WeaponCharge = 53,          // f32, id, values
    EnchantChargeStopped = 54,  // bytes[0] 0 refused (too little energy) / 1 cancelled, ids[0] actor
    CrossbowShot = 55,          // byte, id
    CrossbowReloadStarted = 56, // id, three vectors
    CrossbowAmmo = 57,          // u32, id
    CrossbowEmpty = 58,         // id
    ProjectileHitActor = 59,    // id, id
    WeaponSetSwitched = 60,     // byte, id, id, 64-bit value
    StaffStartRefused = 61,     // id, optional four vectors
};

struct Inventory;  // gs_sim/core/inventory.hpp

// One event. The fields are a fixed set of slots that each kind fills in the
// order its emitter documents; the named constructors fill the kinds whose
// meaning the core fixes.
struct SimEvent {
    SimEventKind kind = SimEventKind::Notice;
    std::array<std::uint8_t, 4> bytes{};
    std::uint16_t value16 = 0;
    std::array<SimId, 3> ids{};
    std::array<std::uint32_t, 4> u32s{};
    std::uint64_t value64 = 0;
    std::array<double, 2> f64s{};
    std::array<float, 4> f32s{};
    std::array<glm::vec3, 4> vectors{};
    std::string_view text;  // a message that lives as long as the program
    std::string message;    // a message made at run time (kind 7)
    std::vector<SimId> id_list;                 // kind 11: the new ground items
    std::shared_ptr<const Inventory> inventory;  // kind 20: what an extraction carried

    static SimEvent spawned(std::uint8_t object_kind, SimId id) {
        SimEvent e;
        e.kind = SimEventKind::Spawned;
        e.bytes[0] = object_kind;
        e.ids[0] = id;
        return e;
    }
    static SimEvent despawned(SimId id) {
        SimEvent e;
        e.kind = SimEventKind::Despawned;
        e.ids[0] = id;
        return e;
    }
    // A refusal or message; `actor` names whose command it answers, so that a
    // screen shows only its own player's refusals (SimId{}: nobody's).
    static SimEvent notice(std::string_view fixed_text, SimId actor = SimId{}) {
        SimEvent e;
        e.kind = SimEventKind::Notice;
        e.text = fixed_text;
        e.ids[0] = actor;
        return e;
    }
    SimId notice_actor() const { return ids[0]; }
    // A hit: critical and blocked flags (0 or 1), the two-byte source tag
    // (category, sub-value), attacker and target, the damage and the target's
    // health after it. Self-inflicted damage names the victim twice.
    static SimEvent hit(bool critical, bool blocked, std::uint8_t source_category,
                        std::uint8_t source_value, SimId attacker, SimId target, double damage,
                        double health_after) {
        SimEvent e;
        e.kind = SimEventKind::Hit;
        e.bytes = {static_cast<std::uint8_t>(critical), static_cast<std::uint8_t>(blocked),
                   source_category, source_value};
        e.ids[0] = attacker;
        e.ids[1] = target;
        e.f64s = {damage, health_after};
        return e;
    }
    static SimEvent healed(SimId actor, double amount) {
        SimEvent e;
        e.kind = SimEventKind::Healed;
        e.ids[0] = actor;
        e.f64s[0] = amount;
        return e;
    }
    static SimEvent shield_absorbed(SimId target, double absorbed, double left) {
        SimEvent e;
        e.kind = SimEventKind::ShieldAbsorbed;
        e.ids[0] = target;
        e.f64s = {absorbed, left};
        return e;
    }
    static SimEvent death(SimId victim) {
        SimEvent e;
        e.kind = SimEventKind::Death;
        e.ids[0] = victim;
        return e;
    }
    // A projectile's blast: its source tag in bytes 0 and 1, the centre, the
    // blast radius and the shooter.
    static SimEvent explosion(std::uint8_t source, std::uint8_t variant, glm::vec3 centre,
                              float radius, SimId owner) {
        SimEvent e;
        e.kind = SimEventKind::ProjectileEvent;
        e.bytes[0] = source;
        e.bytes[1] = variant;
        e.vectors[0] = centre;
        e.f32s[0] = radius;
        e.ids[0] = owner;
        return e;
    }
    static SimEvent headshot(SimId shooter, SimId target) {
        SimEvent e;
        e.kind = SimEventKind::ProjectileHitActor;
        e.ids = {shooter, target, SimId{}};
        return e;
    }
    // Skill used (21), ended (22) or refused (26): the skill kind and the actor.
    static SimEvent skill(SimEventKind k, std::uint8_t skill_kind, SimId actor) {
        SimEvent e;
        e.kind = k;
        e.bytes[0] = skill_kind;
        e.ids[0] = actor;
        return e;
    }
    static SimEvent inventory_changed(SimId owner) { return of(SimEventKind::InventoryChanged, owner); }
    static SimEvent zone_message(std::uint32_t floor, std::string text) {
        SimEvent e;
        e.kind = SimEventKind::DeathZoneMessage;
        e.u32s[0] = floor;
        e.message = std::move(text);
        return e;
    }
    static SimEvent items_dropped(SimId owner, std::vector<SimId> items) {
        SimEvent e = of(SimEventKind::ItemsDropped, owner);
        e.id_list = std::move(items);
        return e;
    }
    static SimEvent floor_changed(std::uint32_t floor, SimId player) {
        SimEvent e = of(SimEventKind::FloorChanged, player);
        e.u32s[0] = floor;
        return e;
    }
    // Outcome 0 extracted (with the carried inventory), 1 died, 2 timed out.
    static SimEvent run_ended(std::uint8_t outcome, SimId player,
                              std::shared_ptr<const Inventory> carried = nullptr) {
        SimEvent e = of(SimEventKind::RunEnded, player);
        e.bytes[0] = outcome;
        e.inventory = std::move(carried);
        return e;
    }
    static SimEvent hold_started(float seconds, SimId actor, SimId target) {
        SimEvent e = of(SimEventKind::InteractionStarted, actor);
        e.f32s[0] = seconds;
        e.ids[1] = target;
        return e;
    }
    static SimEvent hold_cancelled(SimId actor) { return of(SimEventKind::InteractionEnded, actor); }
    // Level features: a byte and up to two ids, or a byte and a collapse id.
    static SimEvent collapse_phase(std::uint8_t started, std::uint32_t collapse) {
        return with_u32(SimEventKind::CollapsePhase, started, collapse);
    }
    static SimEvent collapse_stage(std::uint8_t piece, std::uint32_t collapse) {
        return with_u32(SimEventKind::CollapseStage, piece, collapse);
    }
    static SimEvent door_toggled(bool open, SimId actor, SimId door) {
        return flagged(SimEventKind::SwingDoorMoved, open, actor, door);
    }
    static SimEvent lever_switched(bool on, SimId actor, SimId lever) {
        return flagged(SimEventKind::MechanismEvent, on, actor, lever);
    }
    static SimEvent mechanism_switched(bool on, SimId mechanism) {
        return flagged(SimEventKind::MechanismState, on, mechanism, SimId{});
    }
    static SimEvent trap_cycle(bool risen, SimId trap) {
        return flagged(SimEventKind::FeatureEvent, risen, trap, SimId{});
    }
    static SimEvent altar_used(std::uint8_t altar_type, SimId actor, SimId altar) {
        SimEvent e = flagged(SimEventKind::AltarUsed, false, actor, altar);
        e.bytes[0] = altar_type;
        return e;
    }
    static SimEvent throne_down(SimId boss) { return of(SimEventKind::ThroneEvent, boss); }
    static SimEvent flagged(SimEventKind k, bool flag, SimId first, SimId second) {
        SimEvent e = of(k, first);
        e.bytes[0] = flag ? 1 : 0;
        e.ids[1] = second;
        return e;
    }
    static SimEvent with_u32(SimEventKind k, std::uint8_t byte, std::uint32_t value) {
        SimEvent e;
        e.kind = k;
        e.bytes[0] = byte;
        e.u32s[0] = value;
        return e;
    }
    static SimEvent of(SimEventKind k, SimId id) {
        SimEvent e;
        e.kind = k;
        e.ids[0] = id;
        return e;
    }

    SimId hit_attacker() const { return ids[0]; }
    SimId hit_target() const { return ids[1]; }
};

// Source categories of the hit tag.
inline constexpr std::uint8_t kHitSourceWeapon = 0;
inline constexpr std::uint8_t kHitSourceSkill = 1;
inline constexpr std::uint8_t kHitSourceMonster = 2;
inline constexpr std::uint8_t kHitSourceBuff = 3;  // bleed, curse, damage over time
inline constexpr std::uint8_t kHitSourceStaff = 5;
inline constexpr std::uint8_t kHitSourceCrossbow = 6;
inline constexpr std::uint8_t kHitSourceFeature = 4;
inline constexpr std::uint8_t kHitSourceDeathZone = 7;

using HitPair = std::pair<SimId, SimId>;   // (target, attacker)
using KillPair = std::pair<SimId, SimId>;  // (killer, victim)

class SimEvents {
public:
    void push(SimEvent event);

    const std::vector<SimEvent>& events() const { return events_; }
    // Hands over every event in push order; the hit and kill lists stay.
    std::vector<SimEvent> take_events() { return std::exchange(events_, {}); }
    std::vector<HitPair> take_first_hits() { return std::exchange(first_hits_, {}); }
    std::vector<HitPair> take_second_hits() { return std::exchange(second_hits_, {}); }
    std::vector<KillPair> take_kills() { return std::exchange(kills_, {}); }
    // Names `actor` on the notices from event `from` on that name nobody yet.
    void stamp_notice_actor(std::size_t from, SimId actor) {
        for (std::size_t i = from; i < events_.size(); ++i) {
            SimEvent& e = events_[i];
            if (e.kind == SimEventKind::Notice && e.ids[0].value == 0) e.ids[0] = actor;
        }
    }

    const std::vector<HitPair>& first_hits() const { return first_hits_; }
    const std::vector<HitPair>& second_hits() const { return second_hits_; }
    const std::vector<KillPair>& kills() const { return kills_; }
    std::optional<SimId> last_attacker(SimId target) const {
        auto it = last_attacker_.find(target.value);
        if (it == last_attacker_.end()) return std::nullopt;
        return it->second;
    }
    // Targets whose last attacker is kept.
    std::size_t last_attacker_count() const { return last_attacker_.size(); }

private:
    std::vector<SimEvent> events_;
    std::vector<HitPair> first_hits_;
    std::vector<KillPair> kills_;
    std::vector<HitPair> second_hits_;
    std::map<std::uint64_t, SimId> last_attacker_;
};

inline void sim_events_push(SimEvents& events, SimEvent event) { events.push(std::move(event)); }

}  // namespace gs_sim
