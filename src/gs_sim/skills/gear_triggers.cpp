/*
 * Turns the attributes of worn gear into effects in play: life and Power gains, extra and returned
 * damage, shields, speed, cooldowns and layers earned by kills. gear_worn_attributes adds item
 * affixes to the sheet's attributes, and the other functions look up keys in the resulting
 * WornAttributes component. Hits and kills reach gear_triggers_system through SimEvents; it
 * records fights in Engagement, which gear_hit_running then reads to switch the hit-running
 * bonuses on or off. KillGrowth and CastShield keep the remaining state on the entity itself. An
 * actor without WornAttributes mostly falls through with zero bonuses.
 */
#include "gs_sim/skills/gear_triggers.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/weapon_data.hpp"

namespace gs_sim {

namespace {

// Held apart from the other affixes: gear_worn_attributes keeps the largest value of it and leaves
// it out of the attribute map.
constexpr std::string_view kGuardReduceAttribute = "defend_guarded_damage_reduce_rate";
// Regeneration runs five times a second with a fifth of the per-second value.
constexpr std::uint64_t kRegenPeriod = 6;
// Widened from single precision, so the factor is slightly above 0.2; writing 0.2 as a double
// would change the results in the last digits.
constexpr double kRegenShare = static_cast<double>(0.2f);
// Hits further apart than this end an engagement.
constexpr std::uint64_t kEngagementGap = 239;
// Ticks from the start of an engagement during which gear_hit_running still answers true.
constexpr std::uint64_t kHitRunningOpening = 60;
// The test is "less than", so a cast 300 ticks after the last shield is refused and one 301 ticks
// after it is granted.
constexpr std::uint64_t kCastShieldPeriod = 301;
// How long the cast shield holds.
constexpr std::uint32_t kCastShieldTicks = 60;

// The order matters: gear_extra_damage_on_hit uses the index of a key as the index into the
// target's DefenceBlock, so reordering would pair an element with the wrong defence.
constexpr std::array<std::string_view, 6> kElementExtraKeys{
    "affix_trigger_effect_additional_element_none_damage_on_causing_hit",
    "affix_trigger_effect_additional_element_fire_damage_on_causing_hit",
    "affix_trigger_effect_additional_element_ice_damage_on_causing_hit",
    "affix_trigger_effect_additional_element_thunder_damage_on_causing_hit",
    "affix_trigger_effect_additional_element_light_damage_on_causing_hit",
    "affix_trigger_effect_additional_element_dark_damage_on_causing_hit",
};
// Positions in AttackBlock that gear_conditional_hit_stats raises; they have to follow that
// block's layout.
constexpr std::size_t kAttackBoostSlot = 14;
constexpr std::size_t kCriticalRateSlot = 18;

// Reads as tick 0 when the world has no TickCount.
std::uint64_t now_of(const whorl::World& world) {
    const auto* t = world.get_resource<TickCount>();
    return t ? t->value : 0;
}
// Clamped at 0, because an unsigned subtraction with a later "then" would wrap to a huge gap and
// end engagements at once.
std::uint64_t since_tick(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

// Null for a dead entity as well as for one without gear, so callers need one check only.
const WornAttributes* worn_of(const whorl::World& world, whorl::Entity e) {
    return world.is_alive(e) ? world.get<WornAttributes>(e) : nullptr;
}

std::optional<whorl::Entity> live_entity(const whorl::World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

// The entity must hold Power, as the pointer is not checked here. Only the upper end is capped, so
// callers pass positive gains.
void add_power(whorl::World& world, whorl::Entity e, double gain) {
    Power* p = world.get_mut<Power>(e);
    p->current = std::min(p->current + gain, p->max);
}

// The sheet's own value of a key: the gear's part of a total is the total
// less this.
double sheet_value(const whorl::World& world, whorl::Entity e, std::string_view key) {
    // A key absent from the sheet counts as 0, which makes the whole total the gear's part.
    return character_sheet_attribute(world, e, key).value_or(0.0);
}

// Records a hit for one side of a fight. A hit within the gap keeps the old start tick; a later
// one starts a new engagement at now. With hits at ticks 100 and 200 the start stays 100, while a
// next hit at 440 is 240 ticks on and becomes a new start.
void engage(whorl::World& world, SimId id, std::uint64_t now) {
    auto e = live_entity(world, id);
    if (!e || !world.has<WornAttributes>(*e)) return;
    std::uint64_t since = now;
    if (const Engagement* old = world.get<Engagement>(*e);
        old && old->engaged == 1 && since_tick(now, old->last_hit) <= kEngagementGap) {
        since = old->since;
    }
    world.insert(*e, Engagement{1, now, since});
}

void update_gear_speed(whorl::World& world, const GearSpeedRow& row) {
    const whorl::Entity e = row.entity;
    const double total = row.move_speed_base;
    double hr = row.move_speed_hit_running;
    // Falls back to the total, not to 0, so that an actor without a sheet value gets no bonus from
    // the difference. With total 5.5, sheet 5.0 and a hit-running part of 0.25, the bonus is 0.75
    // while hit running and 0.5 otherwise.
    const double base =
        character_sheet_attribute(world, e, "affix_speed_move_speed_base").value_or(total);
    if (hr != 0.0 && !gear_hit_running(world, e)) hr = 0.0;
    const float bonus = static_cast<float>(total - base + hr);
    const GearSpeed* old = world.get<GearSpeed>(e);
    const float before = old ? old->value : 0.0f;
    // Written only on a change; an actor that never had a bonus gets no component, while a bonus
    // that ends is stored as 0.
    if (!(before == bonus)) world.insert(e, GearSpeed{bonus});
}

// Applies one regeneration step to an actor, which must have Health. The row holds per-second
// values, and kRegenShare cuts them to one step.
void regenerate(whorl::World& world, const GearRegenRow& row) {
    const whorl::Entity e = row.entity;
    double heal = row.heal;
    double magic = row.magic;
    const double natural = row.natural;
    if (gear_hit_running(world, e))
        heal += worn_attribute_value(world, e, "affix_stat_effect_heal_over_time_with_hit_running");
    const Health h = *world.get<Health>(e);
    if (heal > 0.0 && h.max > h.current) buffs_heal_actor(world, row.id, e, heal * kRegenShare);
    // Takes the sheet's own regeneration out before scaling, so the rate applies to the gear's
    // part alone. A total of 7 with 2 from the sheet and a rate of 0.5 gives (7 - 2) * 1.5 = 7.5 a
    // second, about 1.5 a step.
    magic -= sheet_value(world, e, "affix_magic_magic_over_time");
    magic *= 1.0 + worn_attribute_value(world, e, "affix_magic_magic_generate_rate");
    const Power* p = world.get<Power>(e);
    if (!p) return;
    // Power of kind 1 gains nothing over time here.
    double gain = p->kind == 0 ? magic : p->kind == 2 ? natural : 0.0;
    gain *= kRegenShare;
    if (gain > 0.0) add_power(world, e, gain);
}

// Turns an attribute into a whole layer count: 3.9 gives 3, 300 gives 255, and zero, negative or
// NaN values give 0. The bounds keep the cast in range.
std::uint8_t layer_cap(double v) {
    if (!(v > 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(std::trunc(v), 255.0));
}

void reward_kill(whorl::World& world, SimId killer) {
    auto e = live_entity(world, killer);
    if (!e) return;
    const WornAttributes* w = world.get<WornAttributes>(*e);
    const Health* h = world.get<Health>(*e);
    if (!w || !h || !(h->current > 0.0)) return;
    // A copy, because the heal below takes the world mutably and the pointer need not stay valid
    // across it.
    const WornAttributes worn = *w;
    const double heal = gear_attr(worn, "affix_recover_heal_on_kill_base");
    if (heal > 0.0) buffs_heal_actor(world, killer, *e, heal);
    gear_gain_power(world, *e, worn, "affix_magic_magic_on_kill",
                    "affix_soul_energy_soul_energy_on_kill",
                    "affix_natural_energy_natural_energy_on_kill");
    const KillGrowth* g = world.get<KillGrowth>(*e);
    const KillGrowth old = g ? *g : KillGrowth{};
    KillGrowth next = old;
    for (std::size_t i = 0; i < kKillGrowthStats.size(); ++i) {
        // Stops at 255, where one more layer would wrap to 0.
        const std::uint8_t grown = old.layers[i] == 255 ? 255 : old.layers[i] + 1;
        // The cap is read anew at each kill, so layers can also drop. With a cap of 3, 2 layers
        // become 3 and then stay; if the gear's cap has fallen to 1, the next kill brings them
        // down to 1.
        next.layers[i] = std::min(grown, layer_cap(gear_attr(worn, kKillGrowthStats[i].max_layer_key)));
    }
    if (next.layers == old.layers) return;
    // Stored before the rebuild, since gear_kill_growth_shares reads the layers from this
    // component.
    world.insert(*e, next);
    inventory_rebuild_sheet(world, *e);
}

}  // namespace

std::pair<AttributeMap, double> gear_worn_attributes(const CharacterSheet& sheet,
                                                     const Inventory& inventory) {
    WornBuild worn = gear_worn_attributes(sheet.attributes, inventory);
    return {std::move(worn.attributes.values), worn.guarded_damage_reduction};
}

// Starts from the sheet's values and adds each affix under its name with "affix_" in front, so
// equal affixes on several items sum up. A sheet value of 5.0 and an affix of 0.5 on the same key
// give 5.5.
WornBuild gear_worn_attributes(const AttributeMap& sheet_attributes, const Inventory& inventory) {
    WornBuild out;
    out.attributes.values = sheet_attributes;
    for (const auto& [slot, item] : inventory.worn) {
        // Items in the second weapon pair add nothing, neither attributes nor guard reduction.
        if (slot == EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON ||
            slot == EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON) {
            continue;
        }
        for (const Affix& a : item.item.affixes) {
            if (a.attribute == kGuardReduceAttribute) {
                // The best item counts, not the sum: 0.1 and 0.3 give 0.3.
                if (a.value > out.guarded_damage_reduction) out.guarded_damage_reduction = a.value;
                continue;
            }
            out.attributes.values["affix_" + a.attribute] += a.value;
        }
    }
    return out;
}

// Layers times the tuning's share per layer, for health, attack boost and critical rate in that
// order; 3 layers at 0.02 give 0.06. All are 0 when the component or the tuning is missing.
std::array<double, 3> gear_kill_growth_shares(const whorl::World& world, whorl::Entity actor) {
    const KillGrowth* g = world.get<KillGrowth>(actor);
    const GearTuning* t = world.get_resource<GearTuning>();
    if (g == nullptr || t == nullptr) return {0.0, 0.0, 0.0};
    return {g->layers[0] * t->max_health_percent_per_layer,
            g->layers[1] * t->attack_boost_rate_per_layer,
            g->layers[2] * t->critical_rate_per_layer};
}

double worn_attribute_value(const whorl::World& world, whorl::Entity entity, std::string_view key) {
    const WornAttributes* w = worn_of(world, entity);
    return w ? gear_attr(*w, key) : 0.0;
}

// True outside a fight and in its first 60 ticks, false for the rest of it. With hits at ticks 100
// and 200 it is true up to 159, false from 160 to 439, and true again from 440, when the last hit
// is 240 ticks old.
bool gear_hit_running(const whorl::World& world, whorl::Entity entity) {
    const Engagement* g = world.is_alive(entity) ? world.get<Engagement>(entity) : nullptr;
    if (!g || g->engaged != 1) return true;
    const std::uint64_t now = now_of(world);
    if (since_tick(now, g->last_hit) > kEngagementGap) return true;
    return since_tick(now, g->since) < kHitRunningOpening;
}

void gear_gain_power(whorl::World& world, whorl::Entity entity, const WornAttributes& worn,
                     std::string_view magic_key, std::string_view soul_key,
                     std::string_view natural_key) {
    const Power* p = world.is_alive(entity) ? world.get<Power>(entity) : nullptr;
    if (!p) return;
    // Kinds other than 0 and 1 all use the natural key.
    const std::string_view key = p->kind == 0 ? magic_key : p->kind == 1 ? soul_key : natural_key;
    const double v = gear_attr(worn, key);
    if (v > 0.0) add_power(world, entity, v);
}

double gear_life_leech_rate(const whorl::World& world, whorl::Entity attacker) {
    const double base = worn_attribute_value(world, attacker, "affix_recover_life_leach_rate");
    double bonus = worn_attribute_value(world, attacker, "affix_stat_effect_life_leach_rate_with_hit_running");
    if (bonus != 0.0 && !gear_hit_running(world, attacker)) bonus = 0.0;
    return base + bonus;
}

void gear_on_hit_gains(whorl::World& world, SimId attacker, whorl::Entity entity) {
    const WornAttributes* w = worn_of(world, entity);
    if (!w) return;
    const WornAttributes worn = *w;
    const double heal = gear_attr(worn, "affix_recover_heal_on_hit_base");
    if (heal > 0.0) buffs_heal_actor(world, attacker, entity, heal);
    gear_gain_power(world, entity, worn, "affix_magic_magic_on_hit",
                    "affix_soul_energy_soul_energy_on_hit",
                    "affix_natural_energy_natural_energy_on_hit");
}

// Adds up the attacker's fixed and elemental extras and deals them as one separate hit. A fixed 10
// and 20 fire against a fire defence of 0.25 give 10 + 15 = 25; the fixed part skips the defence
// block, and a target without a Combatant takes the elements in full. Hits on oneself add nothing.
void gear_extra_damage_on_hit(whorl::World& world, std::pair<SimId, whorl::Entity> attacker,
                              std::pair<SimId, whorl::Entity> target) {
    if (attacker.first == target.first) return;
    const WornAttributes* w = worn_of(world, attacker.second);
    if (!w) return;
    std::optional<DefenceBlock> defence;
    if (const Combatant* c = world.is_alive(target.second) ? world.get<Combatant>(target.second) : nullptr) {
        defence = defence_with_buffs(world, target.second, c->defence);
    }
    double amount = gear_attr(*w, "affix_trigger_effect_additional_fixed_damage_on_causing_hit");
    for (std::size_t i = 0; i < kElementExtraKeys.size(); ++i) {
        const double v = gear_attr(*w, kElementExtraKeys[i]);
        if (v > 0.0) amount += defence ? v * (1.0 - (*defence)[i]) : v;
    }
    gear_deal_damage(world, attacker, target, amount);
}

AttackBlock gear_conditional_hit_stats(const whorl::World& world, whorl::Entity attacker,
                                       const AttackBlock& base) {
    const WornAttributes* w = worn_of(world, attacker);
    if (!w) return base;
    AttackBlock out = base;
    // Asks for health above 0 too, so an actor whose current and maximum health are both 0 does
    // not count as full.
    if (const Health* h = world.get<Health>(attacker); h && h->current > 0.0 && h->current >= h->max) {
        out[kAttackBoostSlot] += gear_attr(*w, "affix_stat_effect_attack_boost_rate_with_full_health");
        out[kCriticalRateSlot] += gear_attr(*w, "affix_stat_effect_critical_rate_with_full_health");
    }
    const double v = gear_attr(*w, "affix_stat_effect_critical_rate_with_hit_running");
    if (v != 0.0 && gear_hit_running(world, attacker)) out[kCriticalRateSlot] += v;
    return out;
}

void gear_on_defend_success(whorl::World& world, std::pair<SimId, whorl::Entity> defender,
                            std::pair<SimId, whorl::Entity> attacker) {
    const double heal = worn_attribute_value(world, defender.second, "affix_trigger_effect_heal_on_defend_success");
    if (heal > 0.0) buffs_heal_actor(world, defender.first, defender.second, heal);
    gear_deal_damage(world, defender, attacker,
                     worn_attribute_value(world, defender.second, "affix_trigger_effect_damage_on_defend_success"));
}

void gear_deal_damage(whorl::World& world, std::pair<SimId, whorl::Entity> source,
                      std::pair<SimId, whorl::Entity> target, double amount) {
    // Written as a negated comparison so that NaN is dropped along with 0 and negative amounts;
    // callers can pass an absent attribute unchecked.
    if (!(amount > 0.0) || !world.is_alive(target.second)) return;
    const Health* h = world.get<Health>(target.second);
    // A target already at 0 health is left alone, which also keeps a second death event from being
    // pushed for it here.
    if (!h || !(h->current > 0.0)) return;
    std::optional<whorl::Entity> from;
    // A source that has died still deals its damage; the adjustment then runs without an attacker
    // entity.
    if (world.is_alive(source.second)) from = source.second;
    const double dealt = buffs_adjust_damage(world, target.second, amount, from);
    const double remaining = world_items_apply_damage(world, target.first, target.second, dealt);
    auto& events = world.resource_mut<SimEvents>();
    sim_events_push(events, SimEvent::hit(false, false, kHitSourceSkill, kSkillItem, source.first,
                                          target.first, dealt, remaining));
    if (!(remaining > 0.0)) sim_events_push(events, SimEvent::death(target.first));
}

void gear_add_shield_on_cast(whorl::World& world, whorl::Entity caster) {
    const double v = worn_attribute_value(world, caster, "affix_trigger_effect_add_shield_on_cast_skill");
    if (!(v > 0.0)) return;
    const std::uint64_t now = now_of(world);
    if (const CastShield* c = world.get<CastShield>(caster);
        c && since_tick(now, c->last_tick) < kCastShieldPeriod) {
        return;
    }
    world.insert(caster, CastShield{now});
    const Effects* old = world.get<Effects>(caster);
    Effects fx = old ? *old : Effects{};
    Shield shield = fx.shield.value_or(Shield{});
    // The larger amount wins and the two are not summed: 30 left and a new 50 give 50, 80 left
    // stays 80. The time is reset to 60 ticks in both cases.
    shield.amount = std::max(fx.shield ? shield.amount : 0.0, v);
    shield.ticks_left = kCastShieldTicks;
    fx.shield = shield;
    world.insert(caster, std::move(fx));
}

// One minus the gear's rate, held at the tuning's minimum: a rate of 0.3 gives 0.7, and 0.8 with a
// minimum of 0.4 gives 0.4. Without tuning the minimum is 0, so the scale cannot turn negative.
float gear_skill_cooldown_scale(const whorl::World& world, whorl::Entity actor) {
    const GearTuning* t = world.get_resource<GearTuning>();
    const double floor = t ? t->skill_cooldown_scale_rate_min : 0.0;
    const double rate = worn_of(world, actor)
                            ? worn_attribute_value(world, actor, "affix_recover_skill_cooldown_scale_rate")
                            : 0.0;
    const double first = 1.0 - rate;
    // A NaN floor leaves the first term.
    return static_cast<float>(floor > first ? floor : first);
}

float gear_interact_time(const whorl::World& world, whorl::Entity actor, float base_seconds) {
    const double r = worn_attribute_value(world, actor, "affix_speed_level_interact_speed_rate");
    // Limited to 0 to 0.5, with NaN taken as 0, so gear can cut the time to two thirds at best: 3
    // seconds become 2.
    const double clamped = r > 0.5 ? 0.5 : (r > 0.0 ? r : 0.0);
    return static_cast<float>(static_cast<double>(base_seconds) / (1.0 + clamped));
}

void gear_on_open_container(whorl::World& world, SimId opener, whorl::Entity entity) {
    const WornAttributes* w = worn_of(world, entity);
    if (!w) return;
    const WornAttributes worn = *w;
    const double heal = gear_attr(worn, "affix_trigger_effect_heal_on_open_box");
    if (heal > 0.0) buffs_heal_actor(world, opener, entity, heal);
    const double magic = gear_attr(worn, "affix_trigger_effect_magic_on_open_box") +
                         gear_attr(worn, "affix_trigger_effect_magic_on_open_chest");
    if (const Power* p = world.get<Power>(entity); p && p->kind == 0 && magic > 0.0) {
        add_power(world, entity, magic);
    }
    // Rounded to whole pieces, so 0.4 gives no gold and 0.5 gives one. The cap below keeps the
    // count within 16 bits.
    const double gold = std::round(gear_attr(worn, "affix_trigger_effect_gain_gold_on_open_box"));
    if (gold >= 1.0) {
        inventory_add_item(world, opener, kGoldItemId,
                           static_cast<std::uint16_t>(std::min(gold, 65535.0)));
    }
}

// The percentage and p are added together before they scale the base, and the extra is not scaled.
// Base 100, percent 0.2, p 0.06 and extra 50 give 100 * 1.26 + 50 = 176. Missing keys count as 0.
double gear_max_health(const AttributeMap& attributes, double p) {
    auto value = [&](std::string_view key) {
        auto it = attributes.find(key);
        return it == attributes.end() ? 0.0 : it->second;
    };
    return value("affix_defend_max_health_base") *
               (1.0 + value("affix_defend_max_health_percent") + p) +
           value("affix_defend_max_health_extra");
}

void gear_triggers_system(whorl::World& world) {
    const std::uint64_t now = now_of(world);
    // Hits come first, so that the speed and regeneration steps below already see the engagements
    // they start or prolong.
    for (const auto& [target, attacker] : world.resource_mut<SimEvents>().take_second_hits()) {
        engage(world, target, now);
        engage(world, attacker, now);
    }

    // Both walks below act only on wearers of gear.
    if (any_holds<WornAttributes>(world)) {
        const auto actors = world.resource<SimIndex>().snapshot();
        for (const auto& row : gear_speed_attribute_rows(world, actors)) update_gear_speed(world, row);

        // Tied to the shared tick count, so all wearers regenerate on the same ticks.
        if (now % kRegenPeriod == 0) {
            for (const auto& row : gear_regen_attribute_rows(world, actors)) regenerate(world, row);
        }
    }

    // Outside the gear check, as reward_kill itself turns away killers that are dead or wear no
    // gear.
    for (const auto& [killer, victim] : world.resource_mut<SimEvents>().take_kills()) {
        reward_kill(world, killer);
    }
}

}  // namespace gs_sim
