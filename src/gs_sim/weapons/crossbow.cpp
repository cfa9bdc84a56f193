/*
 * Drives the crossbow of each simulated actor through one tick: it finds the crossbow worn in the
 * right hand of the first weapon pair, looks up its spec and steps the idle, firing and reloading
 * phases. Input comes from the actor's `Melee` buttons and from the reload request that the
 * command leaves in `CrossbowState`. The state is copied out, changed and put back at the end of
 * the actor's turn. Shots spawn projectiles and may draw from the shared `SimRng`, refills take
 * bolts from the `Inventory` bag, and each of these steps is reported through `SimEvents`.
 */
#include "gs_sim/weapons/crossbow.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// A spec listed for the item's own equip id wins over the one for its weapon kind, so a variant
// can differ from the base crossbow. Null means the item is not a known weapon or has no crossbow
// spec, and the caller then treats the actor as holding none.
std::shared_ptr<const CrossbowSpec> spec_of(const whorl::World& world, const WeaponTable& table,
                                            std::int32_t item) {
    const WeaponItems* items = world.get_resource<WeaponItems>();
    const WeaponItem* w = items ? items->find(item) : nullptr;
    if (w == nullptr) return nullptr;
    if (const auto* s = table.crossbow_by_equip_id(w->equip_id)) return *s;
    if (const auto* s = table.crossbow(w->kind)) return *s;
    return nullptr;
}

// Sums over all stacks of the item in 64 bits and clamps the result, so many stacks cannot wrap
// round to a small count.
std::uint32_t bag_count(const Inventory& inv, std::uint32_t ammo) {
    std::uint64_t n = 0;
    for (const auto& b : inv.bag)
        if (static_cast<std::uint32_t>(b.item.item.item_id) == ammo) n += b.item.count;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
}

// Drains stacks in bag order and returns what it got, which is less than `need` when the bag runs
// short. With a need of 5 and stacks of 3 and 4 it takes 3, then 2, and leaves one stack of 2.
std::uint32_t take_bolts(Inventory& inv, std::uint32_t ammo, std::uint32_t need) {
    std::uint32_t taken = 0;
    for (auto& b : inv.bag) {
        if (taken >= need) break;
        if (static_cast<std::uint32_t>(b.item.item.item_id) != ammo) continue;
        const auto t = static_cast<std::uint16_t>(std::min<std::uint32_t>(b.item.count, need - taken));
        b.item.count = static_cast<std::uint16_t>(b.item.count - t);
        taken += t;
    }
    // Emptied stacks go only after the loop, because erasing inside it would invalidate the
    // iteration.
    std::erase_if(inv.bag, [](const BagEntry& b) { return b.item.count == 0; });
    return taken;
}

void push(whorl::World& world, SimEventKind kind, SimId id, std::uint8_t byte = 0,
          std::uint32_t value = 0) {
    SimEvent ev = SimEvent::of(kind, id);
    ev.bytes[0] = byte;
    ev.u32s[0] = value;
    world.resource_mut<SimEvents>().push(ev);
}

// Spawns one bolt and reports it. Without a `Position` or a `Combatant` it returns before drawing
// random numbers, spawning or sending an event.
void shoot(whorl::World& world, SimId id, whorl::Entity e, const CrossbowSpec& spec, bool aimed) {
    const phys::Position* pos = world.get<phys::Position>(e);
    if (pos == nullptr || world.get<Combatant>(e) == nullptr) return;
    const Aim* aim = world.get<Aim>(e);
    const float y = aim ? aim->yaw : 0.0f, p = aim ? aim->pitch : 0.0f;
    const glm::vec3 f(std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), std::sin(p));
    glm::vec3 d = f;
    // Only an unaimed shot with scatter draws random numbers, and it draws exactly two, roll
    // first. The count and order must stay fixed, or every later draw in a replay shifts.
    if (!aimed && spec.max_scatter_deg > 0.0f) {
        SimRng& rng = world.resource_mut<SimRng>();
        const float r1 = sim_rng_f32(rng);
        const float r2 = sim_rng_f32(rng);
        const float roll = std::floor(r1 * 359.0f) * kDegToRad;
        // `t` is the offset at distance 1, so the tangent makes the tilt equal the drawn angle: a
        // maximum of 4 degrees and r2 = 0.5 tilt the bolt by 2 degrees.
        const float t = std::tan(spec.max_scatter_deg * r2 * kDegToRad);
        const glm::vec3 r(std::sin(y), -std::cos(y), 0.0f);
        // The last component reduces to cos(p), which makes `u` a unit vector at right angles to
        // both `f` and `r`.
        const glm::vec3 u(-std::cos(y) * std::sin(p), -std::sin(y) * std::sin(p),
                          std::cos(y) * f.x + std::sin(y) * f.y);
        const glm::vec3 v = f + t * (std::cos(roll) * r + std::sin(roll) * u);
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        d = len > 0.0f && std::isfinite(len) ? v / len : f;
    }
    // The start follows the facing `f`, not the scattered `d`, so scatter turns the bolt without
    // moving its origin. Facing along +x at pitch 0, it starts at (45, 0, 70) from the position.
    const glm::vec3 start = pos->value + glm::vec3(0.0f, 0.0f, 70.0f) + 45.0f * f;
    // The spec is shared and const, so the per-shot fields go into a copy.
    ProjectileSpec bolt = spec.bolt;
    bolt.source = static_cast<std::uint8_t>(AttackSource::Crossbow);
    bolt.attacker_stats = buffs_effective_stats(world, e, world.get<Combatant>(e)->attack);
    projectile_spawn(world, id, std::move(bolt), start, d, std::nullopt, spec.damage_rate_keys,
                     spec.burn);
    push(world, SimEventKind::CrossbowShot, id, aimed ? 1 : 0);
}

}  // namespace

// Sets the request and keeps the rest of the state, adding a default state to an entity that has
// none. The next `crossbow_system` run over that actor clears the request whether or not a reload
// starts.
void crossbow_get_state(whorl::World& world, whorl::Entity entity) {
    CrossbowState s = world.has<CrossbowState>(entity) ? *world.get<CrossbowState>(entity)
                                                         : CrossbowState{};
    s.request = true;
    world.insert(entity, std::move(s));
}

void crossbow_system(whorl::World& world) {
    const WeaponTable* table = world.get_resource<WeaponTable>();
    if (table == nullptr || table->crossbows.empty()) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        const Inventory* inv = world.get<Inventory>(e);
        const ItemInstance* item = nullptr;
        if (inv) {
            auto it = inv->worn.find(
                EnItemWearingPart{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON});
            if (it != inv->worn.end()) item = &it->second;
        }
        const auto spec = item ? spec_of(world, *table, item->item.item_id) : nullptr;
        if (!spec) {
            // The loaded counts and the next shot tick are left alone here, so putting the
            // crossbow away neither loses bolts nor shortens the cooldown.
            if (const CrossbowState* old = world.get<CrossbowState>(e)) {
                CrossbowState s = *old;
                s.spec.reset();
                s.phase = kCrossbowIdle;
                s.aiming = false;
                s.request = false;
                s.item_uid = item ? item->uid : 0;
                if (!(s.spec == old->spec && s.phase == old->phase && s.aiming == old->aiming &&
                      s.request == old->request && s.item_uid == old->item_uid))
                    *world.get_mut<CrossbowState>(e) = std::move(s);
            }
            continue;
        }
        CrossbowState s = world.has<CrossbowState>(e) ? *world.get<CrossbowState>(e)
                                                      : CrossbowState{};
        // The request is consumed before any check, so one that arrives during a shot or a reload
        // is dropped, not queued.
        const bool reload_requested = s.request;
        s.request = false;
        const Health* h = world.get<Health>(e);
        const bool alive = h == nullptr || is_alive(*h);
        bool aim_held = false, press = false;
        if (Melee* m = world.get_mut<Melee>(e)) {
            // The secondary button aims a crossbow: it raises no guard.
            m->guard_up = 0;
            aim_held = m->secondary_held != 0;
            press = m->attack_request != kNoAttackRequest;
            // Taken even when no shot follows, so the melee system that runs later does not also
            // act on the press.
            m->attack_request = kNoAttackRequest;
        }
        const std::uint32_t uid = item->uid;
        // Refers into the local copy `s`, so it must not be used once `s` is moved into the world.
        std::uint32_t& loaded = s.loaded[uid];
        // The phase ends on the tick where the count reaches the length, and the idle check below
        // runs in that same tick. With a length of 3, a shot at tick 10 allows the next at tick 13
        // if the cooldown has passed.
        if (s.phase == kCrossbowFiring) {
            const std::uint32_t next = s.phase_ticks + 1;
            const std::uint32_t length = ticks_div(s.aimed ? spec->aim_fire_secs : spec->hip_fire_secs);
            if (next < length) {
                s.phase_ticks = next;
            } else {
                s.phase = kCrossbowIdle;
                s.phase_ticks = 0;
            }
        } else if (s.phase == kCrossbowReloading) {
            const std::uint32_t next = s.phase_ticks + 1;
            // Equality makes the refill happen once per reload. The refill moment must lie between
            // tick 1 and the reload's last tick to be met.
            if (next == ticks_div(spec->reload_refill_secs)) {
                // Guards the unsigned subtraction when the item already holds more than the
                // maximum.
                const std::uint32_t need = spec->max_ammo > loaded ? spec->max_ammo - loaded : 0;
                loaded += take_bolts(*world.get_mut<Inventory>(e), spec->ammo_item_id, need);
                push(world, SimEventKind::CrossbowAmmo, id, 0, loaded);
            }
            if (next < ticks_div(spec->reload_secs)) {
                s.phase_ticks = next;
            } else {
                s.phase = kCrossbowIdle;
                s.phase_ticks = 0;
            }
        }
        bool can_shoot = true;
        // A fresh weapon switch blocks aiming and shooting: with a switch at tick 100 and a block
        // of 20 ticks, both work again from tick 120. A reload command is not held back by this.
        if (const WeaponSlots* slots = world.get<WeaponSlots>(e))
            can_shoot = now >= slots->switch_start_tick + ticks_div(spec->draw_block_secs);
        s.aiming = alive && aim_held && can_shoot && s.phase != kCrossbowReloading;
        const bool request = reload_requested || (press && can_shoot);
        if (alive && s.phase == kCrossbowIdle && now >= s.next_shot_tick && request) {
            // A press shoots when enough bolts are loaded, even if a reload was requested in the
            // same tick. Otherwise a press or a command reloads if there is room and the bag has
            // bolts. A reload command on a full magazine does nothing.
            if (press && can_shoot && loaded >= spec->ammo_per_shot) {
                loaded -= spec->ammo_per_shot;
                s.phase = kCrossbowFiring;
                s.phase_ticks = 0;
                // Fixed for the whole shot, so releasing the aim button midway does not change the
                // animation length.
                s.aimed = s.aiming;
                s.next_shot_tick = now + ticks_div(spec->shot_cooldown_secs);
                shoot(world, id, e, *spec, s.aimed);
            } else if (loaded < spec->max_ammo &&
                       bag_count(*world.get<Inventory>(e), spec->ammo_item_id) > 0) {
                s.phase = kCrossbowReloading;
                s.phase_ticks = 0;
                // `aiming` was worked out above while the phase was still idle, so it has to be
                // cleared again here.
                s.aiming = false;
                push(world, SimEventKind::CrossbowReloadStarted, id);
            } else if (loaded < spec->ammo_per_shot) {
                push(world, SimEventKind::CrossbowEmpty, id);
            }
        }
        s.item_uid = uid;
        s.spec = spec;
        world.insert(e, std::move(s));
    }
}

}  // namespace gs_sim
