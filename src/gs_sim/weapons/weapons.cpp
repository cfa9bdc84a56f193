/*
 * Drives equipped weapons and relics tick by tick: what is worn becomes a weapon name, the name
 * selects combo, guard and charge data, and that data becomes melee attacks, projectiles, buffs
 * and events. weapons_system runs the relic energy pass first, then guard, charge, pending thunder
 * and combo chaining for one fighter after another. These steps share the ComboState component,
 * which remembers the weapon, the current step and its start, the first hit, the guard start, the
 * counter window and the running charge. Functions for starting an attack, a landed hit or a
 * blocked hit read and update that same state, so its timing fields must stay consistent across
 * them. Items, equipment and tables are joined by weapon_items_index and weapons_actor_weapon.
 */
#include "gs_sim/weapons/weapons.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/targeting.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/weapons/weapons_load.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

// Added to elapsed seconds in the charge comparisons, so a threshold up to this far past the
// current tick already counts as reached.
constexpr float kHalfTick = 0.016666668f;
// Allowance for the target's body: thunder_step and weapons_area_strike measure their reach to the
// edge of a target this wide, not to its centre.
constexpr float kBodyRadius = 35.0f;
// A length that is not meant to run out. The charging attack, its guard window and the slow buff
// use it, and charge_upkeep ends or replaces them itself.
constexpr std::uint32_t kChargeHoldTicks = 1073741823;
// Passes of relic_phase between two automatic refills of the held relic.
constexpr std::uint32_t kRelicRefillTicks = 30;
constexpr float kEnchantShotSecs = 2.5f;  // the enchant shot's flight when its data names none

// Converts seconds to a tick window that is at least one tick long. If start and end both convert
// to tick 6, the result is {6, 7}. The UINT32_MAX test keeps s + 1 from wrapping to 0.
std::pair<std::uint32_t, std::uint32_t> tick_window(float start, float end) {
    const std::uint32_t s = ticks_div(start);
    const std::uint32_t e = std::max(ticks_div(end), s == UINT32_MAX ? s : s + 1);
    return {s, e};
}

// One id for both adding and removing the charge slow, so charge_upkeep can find its own buff
// again.
std::uint32_t slow_buff_id() { return tag_hash("MoveSpeedDebuffGE"); }

// A since that lies after now gives zero, because the unsigned subtraction would otherwise wrap to
// a huge time.
float elapsed_secs(std::uint64_t now, std::uint64_t since) {
    const std::uint64_t d = now >= since ? now - since : 0;
    return static_cast<float>(d) * kTickSecs;
}

// Returns null for an empty slot. The pointer refers into the inventory's map, so it must not be
// kept once the worn items change.
const ItemInstance* worn(const Inventory& inv, EnItemWearingPart::Kind part) {
    auto it = inv.worn.find(EnItemWearingPart{part});
    return it == inv.worn.end() ? nullptr : &it->second;
}

const WeaponTable* table_of(const whorl::World& world) {
    return world.get_resource<WeaponTable>();
}

// Looks the stored step up again in the table. Null covers a missing table, no recorded weapon, a
// weapon without combo steps and a step index past the end of the list.
const ComboStep* step_of(const whorl::World& world, const ComboState& c) {
    const WeaponTable* table = table_of(world);
    if (table == nullptr || !c.weapon) return nullptr;
    const ComboList* steps = table->combo_steps(*c.weapon);
    if (steps == nullptr || c.step >= (*steps)->size()) return nullptr;
    return &(**steps)[c.step];
}

// Matches attacks built by weapons_combo_attack. Charging and release attacks share source 0 but
// carry variant 1.
bool is_combo_step(const MeleeAttack& a) { return a.source == 0 && a.variant == 0; }

// Gives weapons_next_combo_step its starting point; without a recorded weapon there is nothing to
// follow on from.
std::optional<LastStep> last_of(const ComboState* c) {
    if (c == nullptr || !c->weapon) return std::nullopt;
    return LastStep{*c->weapon, c->step, c->step_start};
}

// Keeps the guard arc and the guard flag in Melee in step with the secondary button. It
// dereferences the weapon table unchecked, so the caller must have made sure that one exists.
void guard_upkeep(whorl::World& world, whorl::Entity e, std::uint64_t now) {
    const WeaponTable& table = *table_of(world);
    const auto weapon = weapons_actor_weapon(world, e);
    const GuardSpec* spec = weapon ? table.guard(weapon->first) : nullptr;
    const Melee* melee = world.get<Melee>(e);
    if (spec == nullptr) {
        if (melee && melee->guard_arc) world.get_mut<Melee>(e)->guard_arc.reset();
        return;
    }
    const ComboState* stored = world.get<ComboState>(e);
    ComboState c = stored ? *stored : ComboState{};
    bool up = false;
    if (melee && melee->secondary_held != 0) {
        // The start is set once and not renewed while the guard stays up. weapons_guard_block
        // measures the perfect block from it, so pressing again during the minimum hold does not
        // reopen that window.
        if (!c.guard_since) c.guard_since = now;
        up = true;
    } else if (c.guard_since) {
        // A short tap still holds the guard for min_shield_secs. With a minimum of 0.5 s and a
        // release after 0.2 s, the guard stays up until 0.5 s have passed since guard_since.
        if (spec->min_shield_secs > elapsed_secs(now, *c.guard_since)) {
            up = true;
        } else {
            c.guard_since.reset();
        }
    }
    if (melee) {
        const std::pair<float, float> arc{spec->left_angle, spec->right_angle};
        const std::uint8_t flag = up ? 1 : 0;
        // Written only on a change, so readers that watch `Melee` see real changes.
        if (melee->guard_arc != arc || melee->guard_up != flag) {
            Melee* m = world.get_mut<Melee>(e);
            m->guard_arc = arc;
            m->guard_up = flag;
        }
    }
    // All edits went to the copy c, so a stored component is touched only when something differs.
    if (stored == nullptr)
        world.insert(e, std::move(c));
    else if (!(*stored == c))
        *world.get_mut<ComboState>(e) = std::move(c);
}

// The chain flies as a homing projectile from above the actor's centre.
void spawn_thunder_chain(whorl::World& world, SimId firer, whorl::Entity entity, glm::vec3 from,
                         SimId target, glm::vec3 to, const ThunderChain& chain) {
    // The bolt starts 70 units above the actor, and its direction is taken from that raised point,
    // not from the actor's centre.
    const glm::vec3 start = from + glm::vec3(0.0f, 0.0f, 70.0f);
    glm::vec3 d = to - start;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A target exactly at the start point, or a distance that is not finite, falls back to the +x
    // direction, since dividing by that length would give an unusable vector.
    d = len > 0.0f && std::isfinite(len) ? d / len : glm::vec3(1.0f, 0.0f, 0.0f);
    ProjectileSpec spec;
    spec.speed_keys = {{0.0f, chain.speed}};
    // An entity without Combatant leaves the attacker stats at their defaults; thunder_step has
    // already ruled that case out.
    if (const Combatant* c = world.get<Combatant>(entity))
        spec.attacker_stats = buffs_effective_stats(world, entity, c->attack);
    spec.damage_factor = chain.damage_rate;
    // The bolt lives two seconds, strikes within its box's half length and
    // homes hard; the notify time and the judge radius only say when and
    // whom it is released at.
    spec.lifetime_secs = kThunderChainSecs;
    spec.radius = chain.box_x;
    spec.turn_rate = kThunderChainTurnRate;
    spec.gravity = 0.0f;
    spec.chain_range = chain.query_radius;
    // Its hits count as an item's skill hits, not as the weapon's swing.
    spec.source = static_cast<std::uint8_t>(AttackSource::Skill);
    // The chain limit set below leaves out the first strike: max_hits 4 gives 3 jumps, while 0 and
    // 1 both give none.
    spec.variant = kThunderChainVariant;
    spec.damage_element = chain.element;
    // `max_hits` counts the first strike; the jumps are the rest.
    spec.chains = chain.max_hits > 0 ? static_cast<std::uint8_t>(chain.max_hits - 1) : 0;
    projectile_spawn(world, firer, std::move(spec), start, d, target, {}, std::nullopt);
}

// Releases the thunder that a combo step scheduled, once its due tick has come. The target is
// chosen now, from current positions, not when the step began.
void thunder_step(whorl::World& world, SimId id, whorl::Entity e, std::uint64_t now) {
    const ComboState* stored = world.get<ComboState>(e);
    if (stored == nullptr || !stored->thunder || now < stored->thunder->due) return;
    // Copied before the reset on the next line clears the stored value; the copy is used for the
    // rest of the function.
    const PendingThunder pending = *stored->thunder;
    // Cleared before the checks below, so thunder whose swing was interrupted, or that finds no
    // target, is dropped instead of firing on a later tick.
    world.get_mut<ComboState>(e)->thunder.reset();
    const Melee* melee = world.get<Melee>(e);
    const phys::Position* pos = world.get<phys::Position>(e);
    // The swing must still be a combo step. A charge attack or no attack at all at the due tick
    // means no bolt.
    if (!melee || !melee->attack || !is_combo_step(*melee->attack) || !pos ||
        !world.get<Combatant>(e))
        return;
    std::optional<std::pair<SimId, glm::vec3>> best;
    float best_d = 0.0f;
    for (const auto& [tid, te] : world.resource<SimIndex>().snapshot()) {
        if (!weapons_live_enemy_filter(id, world, {tid, te})) continue;
        const phys::Position* tp = world.get<phys::Position>(te);
        if (tp == nullptr) continue;
        const glm::vec3 v = tp->value - pos->value;
        const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Distance is measured to the body edge: a judge radius of 300 accepts centres up to 335
        // away. Writing the test as a negated <= also rejects a distance that is NaN.
        if (!(d - kBodyRadius <= pending.chain.judge_radius)) continue;
        // The strict comparison keeps the earlier entry of the snapshot when two targets are
        // equally near.
        if (!best || d < best_d) {
            best = std::pair{tid, tp->value};
            best_d = d;
        }
    }
    if (!best) return;
    spawn_thunder_chain(world, id, e, pos->value, best->first, best->second, pending.chain);
}

// Replaces the running attack with its follow-up when a request is waiting and a follow-up window
// is open. Otherwise the request stays in Melee and is tried again on the next pass.
void chain_step(whorl::World& world, SimId id, whorl::Entity e, std::uint64_t now) {
    const Melee* melee = world.get<Melee>(e);
    if (!melee || !melee->attack || melee->attack_request == kNoAttackRequest) return;
    const ComboState* c = world.get<ComboState>(e);
    const MeleeAttack& a = *melee->attack;
    // A charge release may also flow into a combo step, but just for request 0. The charge stays
    // in ComboState here; on its next pass charge_upkeep sees that the release attack is gone,
    // clears the charge and lifts the slow.
    const bool release = a.source == 0 && a.variant == 1 && c && c->charge &&
                         c->charge->released_at && melee->attack_request == 0;
    if (!is_combo_step(a) && !release) return;
    const auto weapon = weapons_actor_weapon(world, e);
    if (!weapon) return;
    // Must be asked before weapons_begin_combo_attack, which falls back to an opening step when no
    // follow-up is open and would restart the combo in the middle of a swing.
    if (!weapons_next_combo_step(world, weapon->first, *weapon->second, last_of(c),
                                 c ? c->hit_at : std::nullopt, now))
        return;
    auto attack = weapons_begin_combo_attack(world, e);
    if (!attack) return;
    Melee* m = world.get_mut<Melee>(e);
    // Read before the request is cleared, because the event below reports which request was
    // carried out.
    const std::uint8_t v = m->attack_request;
    m->attack_request = kNoAttackRequest;
    m->attack = std::move(attack);
    SimEvent ev = SimEvent::of(SimEventKind::CombatAction, id);
    ev.bytes[0] = v;
    world.resource_mut<SimEvents>().push(ev);
}

}  // namespace

// Joins items to equipment rows through the equip id. Items without a matching row are left out,
// and for duplicate equip ids or item type ids the first usable entry wins.
WeaponItems weapon_items_index(std::span<const UESourceItemType> items,
                               std::span<const UeSourceEquipment> equipment) {
    // Holds pointers into the equipment span, which is fine because the map does not outlive this
    // call.
    std::map<std::int32_t, const UeSourceEquipment*> by_equip;
    for (const auto& row : equipment) by_equip.try_emplace(row.equip_id, &row);
    WeaponItems out;
    for (const auto& item : items) {
        auto it = by_equip.find(item.ue_source_equipment_equip_id);
        if (it == by_equip.end() || out.by_item.contains(item.type_id)) continue;
        const UeSourceEquipment& eq = *it->second;
        WeaponItem w;
        // A subtype without a name leaves kind empty, which weapons_item_kind_name then reports as
        // no kind.
        if (auto name = eq.equip_subtype.name()) w.kind = weapon_kind_name(*name);
        w.blueprint = std::string(asset_file_name(ability_json_ref_package_path(eq.ue_path)));
        w.equip_id = eq.equip_id;
        out.by_item.emplace(item.type_id, std::move(w));
    }
    return out;
}

// Returns nothing when the index is absent, the item is not in it, or its kind is empty, so
// callers never build a weapon name from an empty kind.
std::optional<std::string> weapons_item_kind_name(const whorl::World& world, std::int32_t item) {
    const WeaponItems* items = world.get_resource<WeaponItems>();
    const WeaponItem* w = items ? items->find(item) : nullptr;
    if (w == nullptr || w->kind.empty()) return std::nullopt;
    return w->kind;
}

// Picks the name under which the weapon's combo, guard and charge data are looked up. A right-hand
// item with a known kind is required; the left hand merely refines the name. Names are tried from
// most to least specific, and the first with combo steps wins, so a weapon without combo steps
// gets no guard or charge either.
std::optional<std::pair<std::string, ComboList>> weapons_actor_weapon(const whorl::World& world,
                                                                      whorl::Entity entity) {
    const WeaponTable* table = table_of(world);
    const Inventory* inv = world.get<Inventory>(entity);
    if (table == nullptr || inv == nullptr) return std::nullopt;
    const ItemInstance* right = worn(*inv, EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON);
    if (right == nullptr) return std::nullopt;
    const auto k = weapons_item_kind_name(world, right->item.item_id);
    if (!k) return std::nullopt;
    std::optional<std::string> o;
    if (const ItemInstance* left =
            worn(*inv, EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON))
        o = weapons_item_kind_name(world, left->item.item_id);
    const WeaponItems* items = world.get_resource<WeaponItems>();
    const WeaponItem* rw = items ? items->find(right->item.item_id) : nullptr;
    const std::vector<std::string>* abilities = rw ? table->abilities_of(rw->blueprint) : nullptr;

    std::vector<std::string> candidates;
    // First choice is an ability listed for the blueprint that names both hands. The first one
    // with the prefix is taken and the rest are ignored.
    if (o && abilities) {
        const std::string prefix = *k + *o + "_";
        for (const auto& a : *abilities)
            if (a.starts_with(prefix)) {
                candidates.push_back(a);
                break;
            }
    }
    // Next comes a right-hand ability, tried first with the left kind inserted. For kinds Axe and
    // Shield and an ability Axe_Fire, the names tried are AxeShield_Fire and then Axe_Fire.
    if (abilities) {
        const std::string prefix = *k + "_";
        for (const auto& a : *abilities)
            if (a.starts_with(prefix)) {
                if (o) candidates.push_back(*k + *o + a.substr(k->size()));
                candidates.push_back(a);
                break;
            }
    }
    // The plain kinds come last: in the same example AxeShield, then Axe.
    if (o) candidates.push_back(*k + *o);
    candidates.push_back(*k);
    for (const auto& name : candidates)
        if (const ComboList* steps = table->combo_steps(name)) return std::pair{name, *steps};
    return std::nullopt;
}

// Finds the step that may follow the last one at this moment, or nothing. A changed weapon name,
// such as after swapping the left-hand item, breaks the sequence.
std::optional<std::size_t> weapons_next_combo_step(const whorl::World& world,
                                                   std::string_view weapon,
                                                   const std::vector<ComboStep>& steps,
                                                   const std::optional<LastStep>& last,
                                                   std::optional<std::uint64_t> hit_at,
                                                   std::uint64_t now) {
    if (!last || last->weapon != weapon) return std::nullopt;
    const std::vector<QuickSideWindow>* windows = nullptr;
    std::uint64_t t0 = last->step_start;
    // Tested before the range check, because the charge release is a marker value and not an index
    // into steps. Its windows come from the charge data.
    if (last->step == kChargeReleaseStep) {
        const WeaponTable* table = table_of(world);
        const ChargeSpec* charge = table ? table->charge(weapon) : nullptr;
        if (charge == nullptr) return std::nullopt;
        windows = &charge->release_quickside_windows;
    } else if (last->step < steps.size()) {
        const ComboStep& s = steps[last->step];
        // After a hit, the step's on-hit windows replace its normal ones and are timed from the
        // hit. For a step begun at tick 90 that hit at tick 100, tick 109 is judged as 9 ticks in,
        // not 19.
        if (s.on_hit && hit_at) {
            windows = &s.on_hit->quickside_windows;
            t0 = *hit_at;
        } else {
            windows = &s.quickside_windows;
        }
    } else {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> open = quickside_levels_at(*windows, elapsed_secs(now, t0));
    // The first step in list order with an open level wins. Opening steps and steps with level 0
    // cannot be reached this way.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ComboStep& s = steps[i];
        if (!s.is_first && s.quickside_level != 0 &&
            std::find(open.begin(), open.end(), s.quickside_level) != open.end())
            return i;
    }
    return std::nullopt;
}

// Returns tick windows and damage factors as two parallel lists. With fewer than two windows the
// factor list stays empty, and the attack is left with its damage_factor alone.
std::pair<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::vector<double>>
weapons_windows_to_ticks(const std::vector<HitWindow>& windows) {
    std::pair<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::vector<double>> out;
    for (const auto& w : windows) out.first.push_back(tick_window(w.start, w.end));
    if (windows.size() >= 2)
        for (const auto& w : windows) out.second.push_back(w.damage_rate);
    return out;
}

// Builds the melee attack for one combo step; source 0 and variant 0 are what is_combo_step
// recognises later.
MeleeAttack weapons_combo_attack(const ComboStep& step) {
    MeleeAttack a;
    // A step without hit windows uses its first window, so the windows list is never empty when
    // back() is called below.
    if (step.hit_windows.empty()) {
        a.windows.push_back(tick_window(step.first_window.window.first, step.first_window.window.second));
    } else {
        std::tie(a.windows, a.window_factors) = weapons_windows_to_ticks(step.hit_windows);
    }
    a.facing = {1.0f, 0.0f};
    a.damage_factor = step.first_window.damage_rate;
    // The attack lasts at least until its last window closes: a chain time of 20 ticks with a last
    // window ending at 24 gives 24. The 1 rules out a zero-length attack.
    a.total_ticks = std::max({ticks_div(step.chain_time), a.windows.back().second, 1u});
    a.tick = 0;
    a.weapon_value = step.charge_rollback;
    a.source = 0;
    a.variant = 0;
    return a;
}

// The attack held while charging. It has no hit windows and practically no end, so charge_upkeep
// has to swap it for the release attack or remove it.
MeleeAttack weapons_charging_attack(const ChargeSpec& spec) {
    MeleeAttack a;
    a.facing = {1.0f, 0.0f};
    a.damage_factor = spec.first_window.damage_rate;
    // Starts at tick 0 and spans the whole hold, so the guard lasts as long as the charging attack
    // does.
    if (spec.shield_while_charging) a.guard_window = std::pair{0u, kChargeHoldTicks};
    a.total_ticks = kChargeHoldTicks;
    a.source = 0;
    a.variant = 1;
    a.charged = true;
    return a;
}

// The attack that follows a charge. It keeps source 0 and variant 1, by which chain_step and
// charge_upkeep recognise that the release is still running.
MeleeAttack weapons_release_attack(const ChargeSpec& spec) {
    MeleeAttack a;
    std::tie(a.windows, a.window_factors) = weapons_windows_to_ticks(spec.release_windows);
    a.facing = {1.0f, 0.0f};
    a.damage_factor = spec.first_window.damage_rate;
    // Unlike a combo step, a release may have no windows at all, so back() is guarded and the
    // length then comes from charge_tag_offset, or 1 tick at least.
    const std::uint32_t last = a.windows.empty() ? 0 : a.windows.back().second;
    a.total_ticks = std::max({ticks_div(spec.charge_tag_offset), last, 1u});
    a.weapon_value = spec.charge_rollback;
    a.source = 0;
    a.variant = 1;
    a.heavy = true;
    return a;
}

// Chooses the next combo step, records it in ComboState and returns its attack; placing the attack
// in Melee is left to the caller. The order of choice is a counter step, then an open follow-up,
// then the first opening step, then step 0.
std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World& world, whorl::Entity actor) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const auto weapon = weapons_actor_weapon(world, actor);
    if (!weapon) return std::nullopt;
    const std::vector<ComboStep>& steps = *weapon->second;
    if (steps.empty()) return std::nullopt;
    const ComboState* stored = world.get<ComboState>(actor);
    std::optional<std::size_t> index;
    // The counter window includes its last tick. An exact match of the counter kind is sought
    // first, and a heavy counter without a step of its own falls back to a light one.
    if (stored && stored->counter && now <= stored->counter_until) {
        for (std::size_t i = 0; i < steps.size() && !index; ++i)
            if (steps[i].counter == *stored->counter) index = i;
        for (std::size_t i = 0; i < steps.size() && !index; ++i)
            if (steps[i].counter == CounterKind::Light) index = i;
    }
    if (!index)
        index = weapons_next_combo_step(world, weapon->first, steps, last_of(stored),
                                        stored ? stored->hit_at : std::nullopt, now);
    for (std::size_t i = 0; i < steps.size() && !index; ++i)
        if (steps[i].is_first) index = i;
    if (!index) index = 0;
    const ComboStep& step = steps[*index];

    ComboState c = stored ? *stored : ComboState{};
    // The old hit must be forgotten, or the new step would use its on-hit windows before hitting
    // anything, and weapons_combo_hit_landed would ignore its first hit.
    c.hit_at.reset();
    c.weapon = weapon->first;
    // The step is stored in one byte, so large indices are capped; without the cap, index 256
    // would be stored as 0.
    c.step = static_cast<std::uint8_t>(std::min<std::size_t>(*index, 254));
    c.step_start = now;
    // A counter is spent by starting any step, even when no counter step was found.
    c.counter.reset();
    // Thunder still waiting from the previous step is dropped before this step schedules its own.
    c.thunder.reset();
    if (step.thunder) c.thunder = PendingThunder{now + ticks_div(step.thunder->time), *step.thunder};
    if (stored)
        *world.get_mut<ComboState>(actor) = std::move(c);
    else
        world.insert(actor, std::move(c));
    return weapons_combo_attack(step);
}

// Zero when no weapon table is loaded.
float weapons_hurt_interrupt_bound(const whorl::World& world) {
    const WeaponTable* table = table_of(world);
    return table ? table->hurt_interrupt_bound : 0.0f;
}

// Handles a blocked hit and returns whether it was a perfect block, meaning one that came within
// shield_delay_secs of raising the guard. With a delay of 0.2 s, a hit 0.1 s after guard_since is
// perfect. False is also the answer for a weapon without guard data.
bool weapons_guard_block(whorl::World& world, whorl::Entity defender) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const WeaponTable* table = table_of(world);
    const auto weapon = weapons_actor_weapon(world, defender);
    const GuardSpec* spec = table && weapon ? table->guard(weapon->first) : nullptr;
    if (spec == nullptr) return false;
    const ComboState* stored = world.get<ComboState>(defender);
    const bool perfect = stored && stored->guard_since &&
                         elapsed_secs(now, *stored->guard_since) <= spec->shield_delay_secs;
    // Any block by such a weapon opens a counter window, not just a perfect one; the perfect block
    // upgrades it from light to heavy. weapons_begin_combo_attack uses it up.
    if (spec->perfect_guard_secs > 0.0f) {
        ComboState c = stored ? *stored : ComboState{};
        c.counter_until = now + ticks_div(spec->perfect_guard_secs);
        c.counter = perfect ? CounterKind::Heavy : CounterKind::Light;
        if (stored)
            *world.get_mut<ComboState>(defender) = std::move(c);
        else
            world.insert(defender, std::move(c));
    }
    return perfect;
}

// Records the first hit of the current step and returns the delay in ticks from its on-hit data.
// Later hits of the same step return nothing, because hit_at is already set; a charge release has
// no on-hit handling.
std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World& world, whorl::Entity attacker) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const ComboState* c = world.get<ComboState>(attacker);
    if (c == nullptr || !c->weapon || c->step == kChargeReleaseStep || c->hit_at) return std::nullopt;
    const ComboStep* step = step_of(world, *c);
    if (step == nullptr || !step->on_hit) return std::nullopt;
    // A next_start that converts to 0 ticks still gives a delay of one tick.
    const std::uint32_t delay = std::max(1u, ticks_div(step->on_hit->next_start));
    world.get_mut<ComboState>(attacker)->hit_at = now;
    return delay;
}

bool weapons_switch_window_open(const whorl::World& world, whorl::Entity entity) {
    const Melee* m = world.get<Melee>(entity);
    const ComboState* c = world.get<ComboState>(entity);
    if (!m || !m->attack || !c || !c->weapon) return false;
    // The window belongs to an ordinary swing that has not recorded a hit; once
    // weapons_combo_hit_landed sets hit_at, it counts as closed.
    if (!is_combo_step(*m->attack) || c->hit_at || c->step == kChargeReleaseStep) return false;
    const ComboStep* step = step_of(world, *c);
    if (step == nullptr || !step->switch_window) return false;
    // Time comes from the attack's own tick counter, not from step_start. The window includes its
    // start and excludes its end.
    const float t = static_cast<float>(m->attack->tick) * kTickSecs;
    return step->switch_window->first <= t && t < step->switch_window->second;
}

// Returns nothing when no relic is held. A held relic without an energy entry reads as 0.
std::optional<RelicReading> relic_energy_current(const RelicEnergy& relic) {
    if (!relic.current) return std::nullopt;
    auto it = relic.energy.find(relic.current->uid);
    return RelicReading{it == relic.energy.end() ? 0u : it->second, relic.current->max_ammo,
                        relic.current->ammo_display_count};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> relic_energy_of(const whorl::World& world,
                                                                       whorl::Entity entity) {
    const RelicEnergy* r = world.get<RelicEnergy>(entity);
    if (r == nullptr || !r->current) return std::nullopt;
    auto it = r->energy.find(r->current->uid);
    return std::pair{r->current->uid, it == r->energy.end() ? 0u : it->second};
}

// Adds ammo to the held relic up to its maximum, and does nothing without one. It pushes no energy
// event itself.
void relic_energy_recover_ammo(whorl::World& world, whorl::Entity entity, std::uint32_t count) {
    const RelicEnergy* held = world.get<RelicEnergy>(entity);
    if (held == nullptr || !held->current) return;
    RelicEnergy& relic = *world.get_mut<RelicEnergy>(entity);
    const std::uint32_t uid = relic.current->uid;
    const auto it = relic.energy.find(uid);
    // Summed in 64 bits so a large count cannot wrap around before the cap is applied. With 8
    // stored, 5 added and a maximum of 10, the result is 10.
    const std::uint64_t sum = std::uint64_t{it == relic.energy.end() ? 0u : it->second} + count;
    relic.energy[uid] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, relic.current->max_ammo));
}

// Removes all affix stacks with this id, whoever added them, and leaves other buff kinds alone.
void buffs_remove_kind19_by_id(Buffs& buffs, std::uint32_t id) {
    std::erase_if(buffs.list, [&](const BuffEntry& b) {
        const auto* stack = b.as<buff::AffixStack>();
        return stack != nullptr && stack->id == id;
    });
}

// Order matters and times are compared exactly: the same windows in a different order count as
// different.
bool same_effect_lists(std::span<const TagWindow> a, std::span<const TagWindow> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].tag_hashes != b[i].tag_hashes)
            return false;
    }
    return true;
}

// Fires the enchant projectile along the actor's yaw and then gives the actor the weapon enchant
// that weapons_enchant_hit looks for. It does nothing without a position or Combatant.
void weapons_cast_enchant(whorl::World& world, SimId actor, whorl::Entity entity,
                          const EnchantSpec& enchant) {
    const phys::Position* pos = world.get<phys::Position>(entity);
    if (pos == nullptr || world.get<Combatant>(entity) == nullptr) return;
    const Aim* aim = world.get<Aim>(entity);
    const float yaw = aim ? aim->yaw : 0.0f;
    const glm::vec3 dir(std::cos(yaw), std::sin(yaw), 0.0f);
    // The shot starts 45 units ahead of the actor and 70 units up; without Aim the yaw is 0, which
    // points along +x.
    const glm::vec3 start = pos->value + glm::vec3(45.0f * dir.x, 45.0f * dir.y, 70.0f);
    const ProjectileActorSpec& p = enchant.projectile;
    const float life = p.max_exist_secs.value_or(kEnchantShotSecs);
    ProjectileSpec shot;
    shot.speed_keys = {{0.0f, p.initial_speed}};
    // Acceleration becomes a second speed key. From 1000 to a maximum of 2000 at 500 per second,
    // the key lies at 2 s. When slowing, it lies at the end of the flight: 1000 at -200 per second
    // over 2.5 s gives 500, and never below 0. Otherwise the initial speed is the sole key.
    if (p.acceleration > 0.0f && p.max_speed > p.initial_speed)
        shot.speed_keys.emplace_back((p.max_speed - p.initial_speed) / p.acceleration, p.max_speed);
    else if (p.acceleration < 0.0f)
        shot.speed_keys.emplace_back(life, std::max(p.acceleration * life + p.initial_speed, 0.0f));
    // Taken before the enchant buff is added below, so the shot's stats do not include it.
    shot.attacker_stats = buffs_effective_stats(world, entity, world.get<Combatant>(entity)->attack);
    shot.damage_factor = enchant.projectile_damage_rate;
    shot.lifetime_secs = life;
    shot.radius = p.radius;
    shot.explode_radius = p.explode_radius;
    shot.source = static_cast<std::uint8_t>(AttackSource::Weapon);
    shot.variant = 1;
    shot.damage_element = enchant.projectile_element;
    projectile_spawn(world, actor, std::move(shot), start, dir, std::nullopt, {}, std::nullopt);
    add_buff(world, entity,
             BuffEntry{.payload = buff::WeaponEnchant{enchant.speed_secs, enchant.speed_factor,
                                                      enchant.ice_damage_rate},
                       .remaining = ticks_div(enchant.duration_secs) + 1,
                       .source = kSkillItem});
    world.resource_mut<SimEvents>().push(SimEvent::of(SimEventKind::WeaponCharge, actor));
}

// Strikes once around a point in front of the actor. The Melee is a temporary that carries the
// damage values into melee_apply_hit, so the actor's own attack stays as it is.
void weapons_area_strike(whorl::World& world, SimId actor, whorl::Entity entity,
                         const ChargeAoe& aoe, float weapon_value) {
    const phys::Position* pos = world.get<phys::Position>(entity);
    if (pos == nullptr) return;
    const Aim* aim = world.get<Aim>(entity);
    const float yaw = aim ? aim->yaw : 0.0f;
    const glm::vec3 centre =
        pos->value + glm::vec3(100.0f * std::cos(yaw), 100.0f * std::sin(yaw), -80.0f);
    // Together with the test below this forms an upright cylinder: a capsule radius of 200 reaches
    // centres 235 away horizontally, and height_delta applies both above and below the centre.
    const float r = aoe.capsule_radius + kBodyRadius;
    Melee m;
    MeleeAttack a;
    a.facing = {1.0f, 0.0f};
    a.damage_factor = aoe.damage_rate;
    a.total_ticks = 1;
    a.weapon_value = weapon_value;
    a.source = 0;
    a.variant = 1;
    m.attack = std::move(a);
    const float height = aoe.height_delta;
    melee_apply_hit(world, actor, entity, m, world.resource<SimIndex>().snapshot(),
                    [centre, r, height](SimId, glm::vec3, const Aim&, glm::vec3 p) {
                        const float dx = p.x - centre.x, dy = p.y - centre.y;
                        return std::fabs(p.z - centre.z) <= height &&
                               std::sqrt(dx * dx + dy * dy) <= r;
                    });
    // Sent whether or not anyone was hit, with the strike's centre as its position.
    SimEvent ev = SimEvent::of(SimEventKind::WeaponEffect, actor);
    ev.f32s = {centre.x, centre.y, centre.z, 0.0f};
    world.resource_mut<SimEvents>().push(ev);
}

// Adds the enchant's slow and an extra hit to a target struck by an enchanted attacker. Without an
// enchant, or without Combatant on either side, nothing happens.
void weapons_enchant_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                         SimId target, whorl::Entity target_entity, std::uint8_t source,
                         std::uint8_t variant) {
    const Buffs* buffs = world.get<Buffs>(attacker_entity);
    // Held by value because add_buff changes buffs below, and a pointer into the list might not
    // survive that. The first enchant in the list is the one used.
    std::optional<buff::WeaponEnchant> enchant;
    if (buffs != nullptr)
        for (const auto& b : buffs->list)
            if (const auto* w = b.as<buff::WeaponEnchant>()) {
                enchant = *w;
                break;
            }
    const Combatant* a = world.get<Combatant>(attacker_entity);
    const Combatant* t = world.get<Combatant>(target_entity);
    if (!enchant || a == nullptr || t == nullptr) return;
    // Both base blocks are copied before add_buff, so the later calculations do not depend on
    // component pointers taken before the world changed.
    const AttackBlock base = a->attack;
    const DefenceBlock defence_base = t->defence;
    add_buff(world, target_entity,
             BuffEntry{.payload = buff::Slow{enchant->speed_factor},
                       .remaining = ticks_div(enchant->speed_secs) + 1,
                       .source = kSkillItem});
    const AttackBlock stats = buffs_effective_stats(world, attacker_entity, base);
    const DefenceBlock defence = defence_with_buffs(world, target_entity, defence_base);
    const DamageRoll roll = roll_damage(stats, defence, 2, 0, 0, world.resource_mut<SimRng>());
    // The enchant deals a share of a normal roll: a rate of 0.3 on a roll of 200 gives 60, which
    // the target's buffs then adjust.
    double damage = enchant->ice_damage_rate * roll.damage;
    damage = buffs_adjust_damage(world, target_entity, damage, attacker_entity);
    const double remaining = world_items_apply_damage(world, target, target_entity, damage);
    auto& events = world.resource_mut<SimEvents>();
    // The hit is reported before the death it may cause.
    events.push(SimEvent::hit(roll.critical, false, source, variant, attacker, target, damage,
                              remaining));
    if (remaining <= 0.0) events.push(SimEvent::death(target));
}

namespace {

void push_relic_energy(whorl::World& world, SimId id, std::uint32_t energy, std::uint32_t max) {
    SimEvent ev = SimEvent::of(SimEventKind::RelicEnergyChanged, id);
    ev.u32s[0] = energy;
    ev.u32s[1] = max;
    world.resource_mut<SimEvents>().push(ev);
}

// Follows the relic worn in the left hand and refills its energy over time. The caller must have
// checked that the entity has an Inventory. Energy is kept per item uid, so it survives putting
// the relic away.
void relic_phase(whorl::World& world, SimId id, whorl::Entity e) {
    const Inventory* inv = world.get<Inventory>(e);
    const RelicSpecs* specs = world.get_resource<RelicSpecs>();
    const ItemInstance* held =
        worn(*inv, EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON);
    const RelicSpec* spec = specs && held ? specs->find(held->item.item_id) : nullptr;
    const RelicEnergy* stored = world.get<RelicEnergy>(e);
    if (stored == nullptr && spec == nullptr) return;
    RelicEnergy r = stored ? *stored : RelicEnergy{};
    bool count_down = false;
    // The same relic is still held, so its countdown simply continues.
    if (r.current && spec && r.current->uid == held->uid) {
        count_down = true;
    } else if (r.current && !spec) {
        r.current.reset();
        // Putting the relic away forgets which one was current but keeps its stored energy.
        r.recharge_in = kRelicRefillTicks;
    } else if (spec) {
        // A new or swapped relic restarts the countdown. try_emplace fills up a relic seen for the
        // first time and leaves a known one at its old energy, so taking it off and on again gives
        // no refill.
        r.recharge_in = kRelicRefillTicks;
        r.energy.try_emplace(held->uid, spec->max_ammo);
        r.current = CurrentRelic{held->uid, spec->max_ammo, spec->ammo_auto_recover,
                                 spec->ammo_display_count};
        count_down = true;
    }
    if (count_down) {
        // Set to 30, the counter reads 30 on the pass that equips the relic and 1 on the 30th,
        // which refills. Testing for <= 1 also covers a counter already at 0.
        const std::uint32_t before = r.recharge_in;
        r.recharge_in = before > 0 ? before - 1 : 0;
        if (before <= 1) {
            r.recharge_in = kRelicRefillTicks;
            auto it = r.energy.find(r.current->uid);
            const std::uint32_t old = it == r.energy.end() ? 0 : it->second;
            const std::uint64_t sum = std::uint64_t{old} + r.current->ammo_auto_recover;
            const auto next = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(sum, r.current->max_ammo));
            // A relic that is already full writes nothing and sends no event.
            if (next != old) {
                r.energy[r.current->uid] = next;
                push_relic_energy(world, id, next, r.current->max_ammo);
            }
        }
    }
    if (stored == nullptr)
        world.insert(e, std::move(r));
    else if (!(*stored == r))
        *world.get_mut<RelicEnergy>(e) = std::move(r);
}

// The value tells why the charge stopped: 0 when the relic lacked energy, 1 when the secondary
// button cancelled it.
void push_enchant_charge_stopped(whorl::World& world, SimId id, std::uint8_t value) {
    SimEvent ev = SimEvent::of(SimEventKind::EnchantChargeStopped, id);
    ev.bytes[0] = value;
    world.resource_mut<SimEvents>().push(ev);
}

// Moves a charge through its stages: none, holding, released. It edits copies of Melee and
// ComboState and writes them back at the end. A pass handles one stage, so a charge that ends here
// cannot start anew until the next pass.
void charge_upkeep(whorl::World& world, SimId id, whorl::Entity e, std::uint64_t now) {
    const WeaponTable& table = *table_of(world);
    const Melee* stored_melee = world.get<Melee>(e);
    if (stored_melee == nullptr) return;
    Melee m = *stored_melee;
    const ComboState* stored = world.get<ComboState>(e);
    ComboState c = stored ? *stored : ComboState{};
    const auto weapon = weapons_actor_weapon(world, e);
    const ChargeSpec* spec = weapon ? table.charge(weapon->first) : nullptr;
    bool melee_changed = false;
    // Reads the working copy m. The charging attack matches too, so the result means a running
    // release only once released_at is set.
    auto release_attack_runs = [&] { return m.attack && m.attack->source == 0 && m.attack->variant == 1; };

    if (!c.charge) {
        if (spec != nullptr && m.attack_request == 1 && !m.attack) {
            // The request is used up even when the relic cannot pay. Clearing extra_pressed as
            // well keeps an earlier press from releasing the new charge at once.
            m.attack_request = kNoAttackRequest;
            m.extra_pressed = 0;
            melee_changed = true;
            bool paid = true;
            if (spec->enchant) {
                const auto relic = relic_energy_of(world, e);
                // Energy is paid when the charge starts, and cancelling it later gives none back.
                // Having exactly the cost is enough: 3 of 3 leaves 0.
                if (!relic || relic->second < spec->enchant->energy_cost) {
                    push_enchant_charge_stopped(world, id, 0);
                    paid = false;
                } else {
                    const std::uint32_t left = relic->second - spec->enchant->energy_cost;
                    RelicEnergy* r = world.get_mut<RelicEnergy>(e);
                    r->energy[relic->first] = left;
                    push_relic_energy(world, id, left, r->current ? r->current->max_ammo : 0);
                }
            }
            if (paid) {
                c.charge = ChargeState{std::nullopt, weapon->first, now, false, false};
                m.attack = weapons_charging_attack(*spec);
            }
        }
    } else if (!c.charge->released_at) {
        // Timing and release data come from the weapon the charge began with, while spec describes
        // what is worn now. The charge ends if either lacks charge data or the holding attack is
        // gone.
        const ChargeSpec* cs = table.charge(c.charge->weapon);
        if (spec == nullptr || cs == nullptr || !m.attack) {
            c.charge.reset();
        } else if (spec->enchant && m.secondary_held != 0) {
            c.charge.reset();
            m.attack.reset();
            melee_changed = true;
            push_enchant_charge_stopped(world, id, 1);
        } else {
            // A press is remembered, so releasing too early still counts. With a minimum of 0.5 s,
            // a press at 0.2 s releases the charge once 0.5 s is reached.
            c.charge->release_requested |= m.extra_pressed != 0;
            if (m.extra_pressed != 0) {
                m.extra_pressed = 0;
                melee_changed = true;
            }
            const float el = elapsed_secs(now, c.charge->started_at) + kHalfTick;
            // Reaching the maximum releases the charge without any press.
            if ((c.charge->release_requested && el >= cs->min_charge_secs) ||
                el >= cs->max_charge_secs) {
                c.charge->released_at = now;
                m.attack = weapons_release_attack(*cs);
                melee_changed = true;
                // Recording the release as a step lets weapons_next_combo_step open the release's
                // follow-up windows, timed from this tick.
                c.weapon = c.charge->weapon;
                c.step = kChargeReleaseStep;
                c.step_start = now;
                SimEvent ev = SimEvent::of(SimEventKind::CombatAction, id);
                ev.bytes[0] = 1;
                world.resource_mut<SimEvents>().push(ev);
            }
        }
    } else {
        const ChargeSpec* cs = table.charge(c.charge->weapon);
        // Enchant timing takes precedence over the area strike's. If a weapon has both, both
        // effects happen at the enchant's cast time.
        std::optional<float> threshold;
        if (cs && cs->enchant)
            threshold = cs->enchant->cast_time;
        else if (cs && cs->aoe)
            threshold = cs->aoe->time;
        const float el = elapsed_secs(now, *c.charge->released_at) + kHalfTick;
        // The effects happen once, and only while the release attack is still running; an attack
        // that ends or is replaced earlier loses them. Afterwards the charge stays until that
        // attack is gone.
        if (cs && threshold && el >= *threshold && !c.charge->effects_done && release_attack_runs()) {
            // Copied so that the calls below do not read through a table pointer while they change
            // the world.
            const ChargeSpec spec_copy = *cs;
            if (spec_copy.enchant) weapons_cast_enchant(world, id, e, *spec_copy.enchant);
            if (spec_copy.aoe) weapons_area_strike(world, id, e, *spec_copy.aoe, spec_copy.charge_rollback);
            c.charge->effects_done = true;
        } else if (!release_attack_runs() || cs == nullptr) {
            c.charge.reset();
        }
    }
    // Presses made without a charge are discarded here, so they cannot pile up and release a later
    // one.
    if (!c.charge && m.extra_pressed != 0) {
        m.extra_pressed = 0;
        melee_changed = true;
    }
    // stored still shows the state from before this pass. Comparing it with c finds the start and
    // end of a charge, where the slow is added and removed. The buff would not run out by itself
    // in practice, so every way a charge ends has to come through here.
    const bool had = stored && stored->charge;
    if (!had && c.charge && spec && spec->move_speed_debuff != 0.0) {
        add_buff(world, e,
                 BuffEntry{.payload = buff::AffixStack{.stacks = 1,
                                                       .id = slow_buff_id(),
                                                       .speed_rate = spec->move_speed_debuff},
                           .remaining = kChargeHoldTicks,
                           .source = kSkillItem});
    } else if (had && !c.charge) {
        if (Buffs* b = world.get_mut<Buffs>(e)) buffs_remove_kind19_by_id(*b, slow_buff_id());
    }
    if (melee_changed) *world.get_mut<Melee>(e) = std::move(m);
    if (stored == nullptr) {
        // An actor that has never charged or attacked does not get a ComboState just from passing
        // through here.
        if (c.charge) world.insert(e, std::move(c));
    } else if (!(*world.get<ComboState>(e) == c)) {
        *world.get_mut<ComboState>(e) = std::move(c);
    }
}

}  // namespace

// Runs one tick of relic and weapon upkeep. Relics go first, so energy refilled in this tick can
// already pay for a charge, and they work without a weapon table.
void weapons_system(whorl::World& world) {
    // Both walks act only on actors that carry an inventory.
    if (!any_holds<Inventory>(world)) return;
    const auto holders = inventory_holder_ids<Inventory>(world, false);
    const auto fighters = inventory_holder_ids<Inventory>(world, true);
    for (const auto& [id, e] : holders)
        if (world.get<Inventory>(e) != nullptr) relic_phase(world, id, e);
    if (table_of(world) == nullptr) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    for (const auto& [id, e] : fighters) {
        // Checked again for this actor because the strikes and casts of fighters handled earlier
        // in the walk may have changed the world.
        if (world.get<Inventory>(e) == nullptr || world.get<Melee>(e) == nullptr) continue;
        // The order matters. Guard writes its state before charge copies it. Charge takes a heavy
        // request while no attack runs. Thunder comes before chaining, since starting a new step
        // clears pending thunder and a bolt due on this tick would be lost.
        guard_upkeep(world, e, now);
        charge_upkeep(world, id, e, now);
        thunder_step(world, id, e, now);
        chain_step(world, id, e, now);
    }
}

}  // namespace gs_sim
