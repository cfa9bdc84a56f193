/*
 * Runs the fighter's active skills: choosing a loadout, starting a skill, advancing it each tick
 * and loading its numbers from the game's assets. `skills_use` checks a request and records the
 * started state in the actor's `SkillKit`; `skills_system` then counts the timers, deals the
 * Whirlwind pulses and reports endings. Rend differs in that its use only arms the kit, and the
 * next melee hit spends it through `skills_on_melee_hit`. Actors with a `ClassKit` share the
 * loadout check here, but their skill use is handed to a hook. Kits are mostly worked on as copies
 * and written back whole.
 */
#include "gs_sim/combat/skills.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

constexpr whorl::Logger log{"gs_sim::skills"};

// A pulse falls where the whirl's tick count modulo 15 is 7, so at counts 7, 22, 37 and so on.
// `kPulseAt` must stay below `kPulseEvery`, or no pulse would ever match.
constexpr std::uint32_t kPulseEvery = 15;
constexpr std::uint32_t kPulseAt = 7;
constexpr float kPulseReach = 170.0f;  // beyond the body radius, horizontally
constexpr float kPulseHeight = 150.0f;
constexpr float kBody = 35.0f;
constexpr float kCooldownSecs = 20.0f;
// Counted in ticks, unlike the durations in seconds around it, and not scaled by gear.
constexpr std::uint32_t kRendArmedTicks = 450;
constexpr double kRendHealthShare = 0.1;
constexpr double kBleedFactor = 0.25;
constexpr double kRendHealDown = 0.3;
constexpr float kRendSecsOnPlayers = 6.0f;
constexpr float kRendSecsOnOthers = 10.0f;

// The slot of each kind: Q for 0, 2, 4, 5, 7, 9, 12, 14, 16, 18, 20, 22, 24, 25.
constexpr std::uint32_t kQSkills = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) |
                                   (1u << 9) | (1u << 12) | (1u << 14) | (1u << 16) | (1u << 18) |
                                   (1u << 20) | (1u << 22) | (1u << 24) | (1u << 25);

// The kinds an actor may put in each slot. The spans point at the constant arrays below, which
// live as long as the program.
struct Loadouts {
    std::span<const SkillKind> q, e;
};
constexpr SkillKind kFighterQ[] = {0, 2, 4};
constexpr SkillKind kFighterE[] = {1, 3};
constexpr SkillKind kClassQ0[] = {5}, kClassE0[] = {6};
constexpr SkillKind kClassQ1[] = {7, 9}, kClassE1[] = {8, 10, 11};
constexpr SkillKind kClassQ2[] = {12}, kClassE2[] = {13};
constexpr SkillKind kClassQ3[] = {14, 16}, kClassE3[] = {15, 17};
constexpr SkillKind kClassQ4[] = {18, 20}, kClassE4[] = {19, 21};
constexpr SkillKind kClassQ5[] = {22, 24}, kClassE5[] = {23};
constexpr SkillKind kClassQ6[] = {25}, kClassE6[] = {26, 28};
// Looked up by the variant index of a `ClassKit`'s params, so the rows must stand in the order of
// that variant's alternatives. An alternative without a row would read past the end.
constexpr Loadouts kClassLoadouts[] = {
    {kClassQ0, kClassE0}, {kClassQ1, kClassE1}, {kClassQ2, kClassE2}, {kClassQ3, kClassE3},
    {kClassQ4, kClassE4}, {kClassQ5, kClassE5}, {kClassQ6, kClassE6},
};

bool listed(std::span<const SkillKind> list, SkillKind k) {
    return std::find(list.begin(), list.end(), k) != list.end();
}

// An id can be unknown to the index, or the entity it names can be gone from the world; both give
// none.
std::optional<Entity> live_entity(const World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

std::optional<glm::vec3> position_of(const World& world, Entity e) {
    const phys::Position* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

void push(World& world, SimEvent e) { sim_events_mut(world).push(std::move(e)); }

// The gear's scale is applied to the seconds before the conversion to ticks, so 20 s at a scale of
// 0.8 is converted as 16 s.
std::uint32_t cooldown_ticks(float secs, float scale) { return ticks_div(secs * scale); }

// Whether the kind may start now; on true the kit holds the started state.
bool start(World& world, Entity e, SkillKit& k, SkillKind kind, bool swinging, float yaw, float c) {
    const FighterSkillData& p = k.params;
    switch (kind) {
        case kWhirlwind:
            // The cooldown is set at the start and runs during the whirl, so a whirl longer than
            // its scaled cooldown is held back by `whirling` alone. A melee swing in progress also
            // blocks the start.
            if (k.whirling || k.whirl_cooldown > 0 || swinging) return false;
            k.whirling = true;
            k.whirl_ticks = 0;
            k.whirl_cooldown = cooldown_ticks(kCooldownSecs, c);
            k.curve_ticks = 0;
            return true;
        case kCharge:
            if (k.charging || k.charge_charges == 0) return false;
            // The timer is set only when the store was full. With a maximum of 2, the first use
            // goes from 2 to 1 and starts it; a second use goes from 1 to 0 and leaves it running,
            // so using a charge never delays the one already on its way.
            if (k.charge_charges == p.charge_max)
                k.charge_recharge = cooldown_ticks(p.charge_recharge_secs, c);
            k.charge_charges -= 1;
            k.charging = true;
            k.charge_ticks = 0;
            // The direction is fixed from the yaw, in radians, at the start; turning during the
            // charge does not bend it. The dash takes the same direction.
            k.charge_dir = glm::vec2(std::cos(yaw), std::sin(yaw));
            k.dash =
                Dash{true, p.charge_distance, p.charge_secs, p.charge_start_slope, 0, k.charge_dir};
            return true;
        case kWarCry:
            if (k.war_cry_cooldown > 0) return false;
            k.war_cry_cooldown = cooldown_ticks(kCooldownSecs, c);
            // The buff goes straight into the world and not into the kit copy, so it must come
            // after the check that can still refuse.
            add_buff(world, e,
                     BuffEntry{.payload = buff::StatBonus{p.war_cry_attack_boost,
                                                          p.war_cry_resistance, p.war_cry_leech},
                               .remaining = ticks_div(p.war_cry_secs),
                               .elapsed = 0,
                               .source = kWarCry});
            return true;
        case kInspire:
            if (k.inspire_charges == 0) return false;
            // Same rule as for the charge: only a use from a full store starts the timer.
            if (k.inspire_charges == p.inspire_max)
                k.inspire_recharge = cooldown_ticks(p.inspire_recharge_secs, c);
            k.inspire_charges -= 1;
            add_buff(world, e,
                     BuffEntry{.payload = buff::SpeedChange{p.inspire_speed},
                               .remaining = ticks_div(p.inspire_secs),
                               .elapsed = 0,
                               .source = kInspire});
            return true;
        case kRend:
            // Arming is refused while an earlier use is still armed, even if gear has shortened
            // the cooldown below the armed time.
            if (k.rend_cooldown > 0 || k.rend_armed) return false;
            k.rend_cooldown = cooldown_ticks(kCooldownSecs, c);
            k.rend_armed = true;
            k.rend_ticks_left = kRendArmedTicks;
            return true;
        default:
            return false;
    }
}

// One Whirlwind pulse from the actor at `a` on every living combatant in reach.
void whirl_pulse(World& world, const std::vector<std::pair<SimId, Entity>>& index, SimId actor_id,
                 Entity actor, glm::vec3 a, const SkillKit& k) {
    const Combatant* own = world.get<Combatant>(actor);
    if (own == nullptr) return;
    // Worked out once for each pulse, before any damage, so buffs gained or lost while the pulse
    // is dealt do not change its later strikes.
    const AttackBlock stats = buffs_effective_stats(world, actor, own->attack);
    // Nothing enters or leaves the index during the skills system, so its
    // listing at the start of the tick is the listing of every pulse.
    for (const auto& [id, e] : index) {
        if (id == actor_id || !world.is_alive(e)) continue;
        const auto p = position_of(world, e);
        if (!p) continue;
        const float dx = p->x - a.x, dy = p->y - a.y;
        // Written as a negated comparison so that a distance that is not a number counts as out of
        // reach.
        if (!(std::fabs(p->z - a.z) <= kPulseHeight)) continue;
        // The body radius is taken off the distance between centres, so a target is struck up to
        // 35 + 170 = 205 away horizontally.
        if (!(std::sqrt(dx * dx + dy * dy) - kBody <= kPulseReach)) continue;
        const Combatant* cp = world.get<Combatant>(e);
        const Health* h = world.get<Health>(e);
        if (cp == nullptr || h == nullptr || !(h->current > 0.0)) continue;
        // A copy, because the calls below change the world and the record is still needed for the
        // guard.
        const Combatant target = *cp;
        // Each roll draws from the shared simulation generator, so the filters above must stay
        // ahead of it: a roll for someone out of reach would shift every later random result.
        const DamageRoll roll = roll_damage(stats, defence_with_buffs(world, e, target.defence), 0,
                                            0, 0, world.resource_mut<SimRng>());
        double damage = roll.damage * k.params.whirl_damage_rate;
        bool guarded = false;
        // The order is roll, skill rate, guard, then the target's buffs. The guard compares the
        // target's yaw and arc with where the attacker stands; a target without an aim is taken to
        // face yaw 0.
        if (const Melee* m = world.get<Melee>(e); m != nullptr && melee_guard_stands(*m)) {
            guarded = true;
            const Aim* aim = world.get<Aim>(e);
            damage = melee_guard_scale_damage(damage, target, aim ? aim->yaw : 0.0f, m->guard_arc,
                                              *p, a);
        }
        damage = buffs_adjust_damage(world, e, damage, actor);
        const double remaining = world_items_apply_damage(world, id, e, damage);
        push(world, SimEvent::hit(roll.critical, guarded, kHitSourceSkill, kWhirlwind, actor_id, id,
                                  damage, remaining));
        // The hit is reported before the death it causes. Life leech follows in either case,
        // unlike Rend's, which a killing strike skips.
        if (remaining <= 0.0) push(world, SimEvent::death(id));
        buffs_life_leech_on_hit(world, actor_id, actor, damage, guarded ? 1 : 0);
    }
}

// A stored use: the timer runs while the store is short and gives one back
// when it runs out, restarting while the store is still short.
void recharge(std::uint8_t& charges, std::uint8_t max, std::uint32_t& timer, float secs, float c) {
    // A full store leaves the timer as it is; the next use from full sets it anew.
    if (charges >= max) return;
    const std::uint32_t was = timer;
    if (timer > 0) timer -= 1;
    // The value before the decrement decides, so a timer of 3 gives the charge on the third call,
    // as it reaches 0. A timer already at 0 with the store short gives one at once.
    if (was <= 1) {
        charges += 1;
        if (charges < max) timer = cooldown_ticks(secs, c);
    }
}

void count_down(std::uint32_t& t) {
    // Stops at 0; the unsigned counter would otherwise wrap to its largest value.
    if (t > 0) t -= 1;
}

// ---- the loader

struct Reader {
    const AssetRoot& root;

    std::string path_of(std::string_view relative) const {
        return fmt::format("{}/{}", kHeroFolder, relative);
    }
    whorl::Result<Json> file(std::string_view relative) const {
        const std::string path = path_of(relative);
        auto text = root.read(path);
        if (!text) return std::unexpected(whorl::Error(context_reading_path(path)));
        return whorl::with_context(parse_json(*text), [&] { return context_parsing_path(path); });
    }
};

std::uint8_t count_of(const Json& properties) {
    const Json& v = jget(properties, "CountTagConfig");
    if (!v.is_array()) return 1;
    const std::size_t n = v.size();
    // The array holds one entry more than the number of uses: 3 entries give 2. A missing array,
    // or one with fewer than 2 entries, gives 1, so a skill always has at least one use.
    return n >= 2 ? saturate_cast<std::uint8_t>(static_cast<double>(n - 1)) : 1;
}

whorl::Result<double> number(const Json& properties, std::string_view key, std::string message) {
    return require(jnumber(jget(properties, key)), std::move(message));
}

}  // namespace

std::uint8_t skill_slot_of(SkillKind kind) {
    // The range check comes first because shifting by 32 or more is undefined. Kind 4 has its bit
    // set and gives slot 0, kind 6 does not and gives 1; kinds out of range also give 1.
    return kind < kSkillKindCount && (kQSkills >> kind) & 1u ? 0 : 1;
}

void skills_set_loadout(World& world, SimId actor, SkillKind q, SkillKind e) {
    const auto entity = live_entity(world, actor);
    const ClassKit* ck = entity ? world.get<ClassKit>(*entity) : nullptr;
    const bool has_kit = entity && world.has<SkillKit>(*entity);
    std::optional<Loadouts> lists;
    // A class kit decides the lists even when the actor has a `SkillKit` as well.
    if (ck != nullptr) {
        lists = kClassLoadouts[ck->params.index()];
    } else if (has_kit) {
        lists = Loadouts{kFighterQ, kFighterE};
    }
    // An unknown actor or one without a kit has no lists and ends here too, which is why the
    // entity can be used unchecked below. Both kinds must be listed, or neither slot changes.
    if (!lists || !listed(lists->q, q) || !listed(lists->e, e)) {
        push_notice(world, kBadLoadoutNotice);
        return;
    }
    // An actor holding both kits gets the same slots in both, so they cannot drift apart.
    if (SkillKit* kit = world.get_mut<SkillKit>(*entity)) kit->slots = {q, e};
    if (ClassKit* c = world.get_mut<ClassKit>(*entity)) c->slots = {q, e};
}

void skills_use(World& world, SimId actor, SkillKind kind) {
    const auto entity = live_entity(world, actor);
    if (!entity) {
        push_notice(world, notice::kUnknownId);
        return;
    }
    const Entity e = *entity;
    const auto refuse = [&] {
        push(world, SimEvent::skill(SimEventKind::SkillRefused, kind, actor));
    };
    // An actor without health is let through; only one whose health is not above 0 is refused.
    if (const Health* h = world.get<Health>(e); h != nullptr && !(h->current > 0.0))
        return refuse();
    // Class actors leave before the petrified and frozen check, the slot check and the events
    // below, so the hook has to answer for all of these.
    if (world.has<ClassKit>(e))
        return combat_hooks(world).class_skills_begin(world, actor, e, kind);
    if (const Buffs* b = world.get<Buffs>(e);
        b != nullptr && (b->has(BuffKind::Petrified) || b->has(BuffKind::Frozen)))
        return refuse();
    const Melee* melee = world.get<Melee>(e);
    const bool swinging = melee != nullptr && melee->attack.has_value();
    const Aim* aim = world.get<Aim>(e);
    const float yaw = aim ? aim->yaw : 0.0f;
    const float c = combat_hooks(world).gear_skill_cooldown_scale(world, e);
    const SkillKit* current = world.get<SkillKit>(e);
    // The kind must be the one chosen for its own slot; knowing a skill is not enough to use it.
    if (current == nullptr || current->slots[skill_slot_of(kind)] != kind) return refuse();
    // Working on a copy leaves the stored kit untouched by a refused start, and keeps no pointer
    // into the world while `start` adds buffs. The kit is looked up again for writing.
    SkillKit k = *current;
    if (!start(world, e, k, kind, swinging, yaw, c)) return refuse();
    if (SkillKit* kit = world.get_mut<SkillKit>(e)) *kit = std::move(k);
    push(world, SimEvent::skill(SimEventKind::SkillUsed, kind, actor));
    combat_hooks(world).gear_add_shield_on_cast(world, e);
}

void skills_system(World& world) {
    if (!any_holds<SkillKit>(world)) return;
    // One listing serves both this loop and each pulse in it.
    const auto index = world.resource<SimIndex>().snapshot();
    for (const auto& [id, e] : index) {
        if (!world.is_alive(e)) continue;
        const SkillKit* current = world.get<SkillKit>(e);
        if (current == nullptr) continue;
        SkillKit k = *current;
        const float c = combat_hooks(world).gear_skill_cooldown_scale(world, e);
        std::vector<SkillKind> ended;

        // Tested before the count goes up, so the first pulse comes on the eighth tick of a whirl.
        // One lasting 90 ticks pulses six times, at counts 7 to 82.
        if (k.whirling && k.whirl_ticks % kPulseEvery == kPulseAt) {
            if (auto a = position_of(world, e)) whirl_pulse(world, index, id, e, *a, k);
        }
        if (k.whirling) {
            k.whirl_ticks += 1;
            k.curve_ticks = k.whirl_ticks;
            // The time of the curve's last key is the length of the whirl. An empty curve gives 0,
            // which ends the whirl on its first tick.
            const float length =
                k.params.whirl_curve.empty() ? 0.0f : k.params.whirl_curve.back().first;
            if (k.whirl_ticks >= ticks_div(length)) {
                k.whirling = false;
                k.curve_ticks.reset();
                ended.push_back(kWhirlwind);
            }
        }
        if (k.charging) {
            k.charge_ticks += 1;
            // The dash keeps its own count, which has to follow the charge's for the movement to
            // match it.
            k.dash.ticks = k.charge_ticks;
            if (k.charge_ticks >= ticks_div(k.params.charge_secs)) {
                k.charging = false;
                k.dash.active = false;
                ended.push_back(kCharge);
            }
        }
        count_down(k.whirl_cooldown);
        count_down(k.war_cry_cooldown);
        count_down(k.rend_cooldown);
        if (k.rend_armed) {
            // Looks at the count before the step, so 450 armed ticks disarm on the 450th call,
            // when the count goes from 1 to 0. Running out reports the end; being spent by a hit
            // does not.
            const std::uint32_t was = k.rend_ticks_left;
            count_down(k.rend_ticks_left);
            if (was < 2) {
                k.rend_armed = false;
                ended.push_back(kRend);
            }
        }
        // The scale read this tick applies only to a timer restarted now; one already running
        // keeps the length it was given.
        recharge(k.inspire_charges, k.params.inspire_max, k.inspire_recharge,
                 k.params.inspire_recharge_secs, c);
        recharge(k.charge_charges, k.params.charge_max, k.charge_recharge,
                 k.params.charge_recharge_secs, c);

        // The whole copy replaces the stored kit, so nothing called from the pulse may change this
        // actor's `SkillKit`: the change would be overwritten here. The actor is checked again
        // because damage was dealt since the copy was made.
        if (world.is_alive(e)) {
            if (SkillKit* kit = world.get_mut<SkillKit>(e)) *kit = std::move(k);
        }
        // Reported after the kit is stored, so the world already shows the skill as ended.
        for (SkillKind s : ended) push(world, SimEvent::skill(SimEventKind::SkillState, s, id));
    }
}

void skills_on_melee_hit(World& world, SimId attacker_id, Entity attacker, SimId target_id,
                         Entity target, double hit_damage) {
    if (!world.is_alive(attacker)) return;
    SkillKit* kit = world.get_mut<SkillKit>(attacker);
    if (kit == nullptr || !kit->rend_armed) return;
    // Interval and factor are read out now, so the kit pointer is not needed once damage starts to
    // change the world. At least 1 tick, so that the bleed never has an interval of 0.
    const std::uint32_t interval =
        std::max<std::uint32_t>(1, ticks_div(kit->params.rend_interval_secs));
    const double factor = kit->params.rend_damage_factor;
    kit->rend_armed = false;  // spent even when nothing follows

    if (!world.is_alive(target)) return;
    const Health* h = world.get<Health>(target);
    if (h == nullptr || !(h->current > 0.0)) return;
    // A tenth of the health left after the melee hit, not of the maximum: at 500 left it is 50
    // before the target's buffs.
    const double damage =
        buffs_adjust_damage(world, target, h->current * kRendHealthShare, attacker);
    const double remaining = world_items_apply_damage(world, target_id, target, damage);
    push(world, SimEvent::hit(false, false, kHitSourceSkill, kRend, attacker_id, target_id, damage,
                              remaining));
    // A kill ends it here, with neither leech nor debuffs.
    if (remaining <= 0.0) {
        push(world, SimEvent::death(target_id));
        return;
    }
    buffs_life_leech_on_hit(world, attacker_id, attacker, damage, 0);
    const Kind* kind = world.get<Kind>(target);
    const bool player = kind != nullptr && *kind == Kind::Player;
    const std::uint32_t lasts = ticks_div(player ? kRendSecsOnPlayers : kRendSecsOnOthers);
    // The bleed keeps the place where it was applied; a target without a position gives the
    // origin.
    const glm::vec3 at = position_of(world, target).value_or(glm::vec3(0.0f));
    // The bleed builds on the melee hit and not on the health share above: a hit of 200 with a
    // factor of 1.2 gives 200 * 1.2 * 0.25 = 60.
    add_buff(world, target,
             BuffEntry{.payload = buff::Bleed{interval, at, attacker_id,
                                              hit_damage * factor * kBleedFactor},
                       .remaining = lasts,
                       .elapsed = 0,
                       .source = kRend});
    // Lasts exactly as long as the bleed, 6 s on players and 10 s on others.
    add_buff(world, target,
             BuffEntry{.payload = buff::HealReceiveDown{kRendHealDown},
                       .remaining = lasts,
                       .elapsed = 0,
                       .source = kRend});
}

whorl::Result<FighterSkillData> fighter_skills_load(const AssetRoot& root) {
    // Checked first, so a missing asset folder is named as such instead of showing up as one
    // unreadable file.
    if (!root.find(kHeroFolder)) {
        return std::unexpected(whorl::Error(
            fmt::format("decoded hero assets not found under {}", (root.root / "json").string())));
    }
    const Reader read{root};
    FighterSkillData d;

    auto table = read.file("CareerSkillDamageCurveTable.json");
    if (!table) return std::unexpected(table.error());
    struct Row {
        std::string_view name;
        double* out;
    };
    // Rows are written through pointers to double, so values kept as float pass through these
    // locals and are narrowed after the loop.
    double war_cry_secs = 0, inspire_speed = 0, inspire_secs = 0;
    const Row rows[] = {
        {"GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate", &d.whirl_damage_rate},
        {"GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.AttackBoostRate", &d.war_cry_attack_boost},
        {"GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ElementResistanceRateNone",
         &d.war_cry_resistance},
        {"GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.LifeLeachRate", &d.war_cry_leech},
        {"GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ScalableFloatMagnitude", &war_cry_secs},
        {"GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.MoveSpeedBase", &inspire_speed},
        {"GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.ScalableFloatMagnitude", &inspire_secs},
    };
    for (const Row& r : rows) {
        auto v = skills_curve_table_row_value(*table, r.name);
        // One missing row fails the whole load; no skill runs on a default rate.
        if (!v) return std::unexpected(v.error());
        *r.out = *v;
    }
    d.war_cry_secs = to_f32(war_cry_secs);
    d.inspire_speed = to_f32(inspire_speed);
    d.inspire_secs = to_f32(inspire_secs);

    auto inspire =
        read.file("Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json");
    if (!inspire) return std::unexpected(inspire.error());
    auto inspire_props = context_value_ref(exports_class_default_properties(*inspire), "Inspire GA defaults");
    if (!inspire_props) return std::unexpected(inspire_props.error());
    auto inspire_cd = number(*inspire_props, "BaseCoolDown", "Inspire BaseCoolDown");
    if (!inspire_cd) return std::unexpected(inspire_cd.error());
    d.inspire_recharge_secs = to_f32(*inspire_cd);
    d.inspire_max = count_of(*inspire_props);

    auto rend =
        read.file("Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json");
    if (!rend) return std::unexpected(rend.error());
    auto rend_props = context_value_ref(exports_class_default_properties(*rend), "Rend GA defaults");
    if (!rend_props) return std::unexpected(rend_props.error());
    auto interval = number(*rend_props, "Trigger Interval", "Rend Trigger Interval");
    if (!interval) return std::unexpected(interval.error());
    auto dist = number(*rend_props, "Dist Factor", "Rend Dist Factor");
    if (!dist) return std::unexpected(dist.error());
    d.rend_interval_secs = to_f32(*interval);
    d.rend_damage_factor = *dist;

    auto whirl =
        read.file("Fighter/GameAbility/Fighter_Q_WhirlWind/CV_ZHQ_Fighter_QWhirlWind.json");
    if (!whirl) return std::unexpected(whirl.error());
    auto whirl_keys = curve_asset_float_curves_keys(*whirl);
    if (!whirl_keys) return std::unexpected(whirl_keys.error());
    // The keys keep the file's order, and `skills_system` takes the last one's time as the whirl's
    // length, so the latest key has to stand last.
    for (const CurveKey& k : *whirl_keys) d.whirl_curve.emplace_back(k.time, k.value);

    auto charge_curve = read.file("Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json");
    if (!charge_curve) return std::unexpected(charge_curve.error());
    auto charge_keys = curve_asset_float_curves_keys(*charge_curve);
    if (!charge_keys) return std::unexpected(charge_keys.error());
    // Static, so that the references below can bind to it when the export or key is missing.
    static const Json kNull;
    const Json& first_export =
        charge_curve->is_array() && !charge_curve->empty() ? (*charge_curve)[0] : kNull;
    const Json& keys = jpath(first_export, {"Properties", "FloatCurves", "Keys"});
    const Json& tangent = keys.is_array() && !keys.empty() ? jget(keys[0], "LeaveTangent") : kNull;
    // A missing tangent is not an error, unlike the other charge values: the dash then starts with
    // slope 0.
    d.charge_start_slope = jnumber_f32(tangent).value_or(0.0f);

    auto charge = read.file("Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json");
    if (!charge) return std::unexpected(charge.error());
    const auto holders = exports_first_with_base_cooldown(*charge);
    if (holders.empty())
        return std::unexpected(whorl::Error("GA_ZHQ_Fighter_DoubleE has no BaseCoolDown"));
    auto charge_cd = number(*holders[0], "BaseCoolDown", "BaseCoolDown");
    if (!charge_cd) return std::unexpected(charge_cd.error());
    // Turns an empty curve into an error, which the `front` and `back` calls below depend on. The
    // span looks into `charge_keys`, which must outlive it.
    const auto curve = context_slice(
        charge_keys->empty() ? std::nullopt : std::optional(std::span<const CurveKey>(*charge_keys)),
        "charge curve empty");
    if (!curve) return std::unexpected(curve.error());
    d.charge_recharge_secs = to_f32(*charge_cd);
    d.charge_max = count_of(*holders[0]);
    // Distance and duration are differences between the last and first key, so the curve need not
    // start at 0: keys (0.1, 50) and (0.6, 650) give 600 over 0.5 s.
    d.charge_distance = curve->back().value - curve->front().value;
    d.charge_secs = curve->back().time - curve->front().time;
    return d;
}


}  // namespace gs_sim
