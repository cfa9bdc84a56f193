/*
 * Turns a press, release or cancel of a class skill into damage, buffs, projectiles, summons and
 * events. class_skills_begin gates a press and hands it to start_kind, which acts at once or
 * records a charge, cast, channel or area in the actor's ClassKit; class_skills_release later
 * picks the effect from how long a charge was held. These paths edit a copy of the kit and write
 * it back with class_skills_store_kit, while power, buffs and health change directly in the world.
 * Projectiles carry the caster's stats as they were when the shot was built, and delayed ones wait
 * in the kit.
 */
#include "gs_sim/skills/class_skills.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <string_view>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/filters.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/skills/class_skills_common.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

using whorl::Entity;
using whorl::World;
using namespace skill;
namespace cs = class_skills_detail;

namespace {

// The data writes sub-type names two ways ("STAFF" in the enum, "Staff" in a
// blueprint's list, "HEAVY_CROSSBOW" and "HeavyCrossbow"): compare them
// case-folded with the underscores taken out.
std::string folded(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '_') continue;
        // Adding 32 lowers ASCII capitals only and does not depend on the locale, so
        // "HEAVY_CROSSBOW" and "HeavyCrossbow" both end as "heavycrossbow".
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    return out;
}

// The worn item's gear sub-type name without its "EN_GEAR_EQUIP_SUBTYPE_"
// prefix. By name: the sub-type numbers are sparse (STAFF is 101), so no
// table indexed by them holds.
std::optional<std::string_view> item_subtype(const ConfigTables& config, std::int32_t item) {
    constexpr std::string_view kPrefix = "EN_GEAR_EQUIP_SUBTYPE_";
    // Two lookups in a row: the item's type id finds its source row, and that row's equip id finds
    // the equipment row that carries the sub-type.
    for (const UESourceItemType& row : config.uesource_item_type) {
        if (row.type_id != item) continue;
        for (const UeSourceEquipment& eq : config.ue_source_equipment) {
            if (eq.equip_id != row.ue_source_equipment_equip_id) continue;
            auto name = eq.equip_subtype.name();
            if (name && name->starts_with(kPrefix)) name->remove_prefix(kPrefix.size());
            return name;
        }
        // The first row with this type id decides. If its equipment row is absent the search ends
        // here instead of trying later item rows.
        return std::nullopt;
    }
    return std::nullopt;
}

// Whether the actor wears a weapon the wizard's charged fire allows; passes
// without game data or inventory.
bool weapon_allowed(const World& world, Entity e, const class_params::Wizard& w) {
    const GameData* data = world.get_resource<GameData>();
    const Inventory* inv = world.get<Inventory>(e);
    if (!data || !data->tables || !data->tables->config || !inv) return true;
    // With game data and an inventory present, an empty list allows no weapon, so the function
    // then returns false.
    std::vector<std::string> allowed;
    for (const auto& name : w.q_restrict_weapons) allowed.push_back(folded(name));
    for (const auto& [slot, item] : inv->worn) {
        const auto n = item_subtype(*data->tables->config, item.item.item_id);
        // Worn items without a known sub-type are passed over, and one allowed item in whichever
        // slot is enough.
        if (!n) continue;
        const std::string name = folded(*n);
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) return true;
    }
    return false;
}

// Which class starts which kinds.
bool class_starts(const ClassParams& params, SkillKind kind) {
    // The case numbers are the positions of the alternatives in ClassParams, so reordering that
    // variant changes which class owns which kinds. A kind listed in no case, such as 27, is false
    // for each class. The std::get calls in start_kind rely on this check having passed.
    switch (params.index()) {
        case 0: return kind == 5 || kind == 6;
        case 1: return kind >= 7 && kind <= 11;
        case 2: return kind == 12 || kind == 13;
        case 3: return kind >= 14 && kind <= 17;
        case 4: return kind >= 18 && kind <= 21;
        case 5: return kind >= 22 && kind <= 24;
        case 6: return kind == 25 || kind == 26 || kind == 28;
        default: return false;
    }
}

// At least one tick, because cooling_down reads a stored 0 as ready.
std::uint32_t scaled_cooldown(const World& world, Entity e, float secs) {
    return std::max<std::uint32_t>(ticks_div(secs * gear_skill_cooldown_scale(world, e)), 1);
}

bool cooling_down(const ClassKit& kit, SkillKind kind) {
    // A kind with a charge entry is judged by its charges alone: one charge left makes it ready,
    // and the cooldown map is not looked at.
    if (auto c = kit.charges.find(kind); c != kit.charges.end()) return c->second.count == 0;
    auto it = kit.cooldowns.find(kind);
    return it != kit.cooldowns.end() && it->second != 0;
}

glm::vec3 aim_direction(const Aim& a) {
    // Yaw turns in the x-y plane and pitch lifts towards +z; the result has length 1. Yaw 0 with
    // pitch 0 gives (1, 0, 0).
    return {std::cos(a.yaw) * std::cos(a.pitch), std::sin(a.yaw) * std::cos(a.pitch),
            std::sin(a.pitch)};
}

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    // A zero, infinite or NaN length yields the fallback, which avoids a division that would
    // spread NaN into a projectile's direction. It matters when a target sits exactly on the
    // shot's origin.
    return (len > 0.0f && std::isfinite(len)) ? v / len : fallback;
}

glm::vec3 turned(glm::vec3 d, float degrees) {
    // Degrees to radians, then a rotation about the z axis. The height part is kept, so a unit
    // vector stays a unit vector; 90 degrees takes (1, 0, 0) to (0, 1, 0).
    const float r = degrees * 0.017453292f;
    const float c = std::cos(r), s = std::sin(r);
    return {d.x * c - d.y * s, d.x * s + d.y * c, d.z};
}

// The bonus of a (distance, bonus) curve: the last key at or below the distance.
double curve_bonus(const std::vector<CurveKey>& curve, float distance) {
    // Walking from the back needs keys sorted by rising time. Nothing is interpolated: with keys
    // (0, 0.1) and (500, 0.3), a distance of 499 gives 0.1. Below the first key the bonus is 0,
    // which leaves a coefficient unchanged.
    for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
        if (it->time <= distance) return it->value;
    }
    return 0.0;
}

// The armour of the ice armour and the priest's shield from the actor's
// effective attributes.
double shield_amount(const World& world, Entity e, double factor) {
    // Uses the buffed stats, and the two bonuses multiply: 0.5 in a[14] and 0.2 in a[25] turn a
    // sum of 100 into 1.5 * 1.2 * 100 = 180 before the factor.
    const AttackBlock a = cs::effective(world, e);
    return (1.0 + a[14]) * ((a[25] + 1.0) * (a[12] + a[13])) * factor;
}

// ---------------------------------------------------------------- starts

void flame_burst(World& world, SimId actor, Entity e, const class_params::Wizard& w) {
    const glm::vec3 me = cs::pos(world, e);
    const Aim aim = cs::aim(world, e);
    for (const PositionedCandidate& c : class_skills_actors_near(world, actor)) {
        const float dh = cs::flat_distance(c.pos, me);
        // Height differences up to 55 count as none, and only the excess enters the distance. With
        // a radius of 300, a target 320 away and 60 higher has dz 5 and a distance of about 320,
        // inside 300 + 35.
        const float dz = std::max(std::fabs(c.pos.z - me.z) - 55.0f, 0.0f);
        // Written as a negated <= so that a NaN distance is skipped as well.
        if (!(std::hypot(dh, dz) <= w.e3_radius + 35.0f)) continue;
        const double left = class_skills_deal_damage(world, actor, e, c.entity, c.id, 1, 2,
                                                     w.e3_add_damage, kFlameShock, true);
        // Zero comes back both for a victim that died and for one that could not be hit, and
        // neither gets the slow or the push.
        if (!(left > 0.0)) continue;
        cs::buff(world, c.entity, buff::Slow{w.e3_slow_factor},
                 ticks_div(w.e3_slow_duration) + 1, kFlameShock);
        glm::vec2 away{c.pos.x - me.x, c.pos.y - me.y};
        const float len = glm::length(away);
        if (len > 0.0f) {
            away /= len;
        } else {
            // A victim exactly on the caster has no direction away from it, so the push follows
            // the flat part of the aim, or +x when the aim has none.
            const glm::vec3 d = aim_direction(aim);
            const glm::vec2 flat{d.x, d.y};
            away = glm::length(flat) > 0.0f ? glm::normalize(flat) : glm::vec2{1.0f, 0.0f};
        }
        // Speed is distance over time, so the push covers its distance in its duration: 300 over
        // 0.3 s is 1000 per second. A duration of zero gives no speed instead of a division by
        // zero.
        const float speed = w.e3_knock_back_duration > 0.0f
                                ? w.e3_hit_back_distance / w.e3_knock_back_duration
                                : 0.0f;
        cs::buff(world, c.entity, buff::Knockback{away * speed},
                 ticks_div(w.e3_knock_back_duration), kFlameShock);
    }
}

void blade_fan(World& world, SimId actor, Entity e, const class_params::Rogue& r) {
    const auto* p = world.get<whorl::physics::Position>(e);
    if (!p) return;
    // A configured count of zero still throws one blade.
    const std::uint32_t n = std::max<std::uint32_t>(r.starsilver_q_count, 1);
    const float yaw = cs::aim(world, e).yaw;
    const glm::vec3 origin = p->value + glm::vec3{0, 0, 70};
    for (std::uint32_t i = 0; i < n; ++i) {
        // Spreads the blades evenly from -15 to +15 degrees around the yaw; three blades fly at
        // -15, 0 and 15. A single blade goes straight, since n - 1 would otherwise divide zero by
        // zero.
        const float turn =
            n == 1 ? 0.0f
                   : (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f) * 2.0f * 15.0f;
        const glm::vec3 dir = turned({std::cos(yaw), std::sin(yaw), 0.0f}, turn);
        // A fresh payload for each blade, as the spawn below consumes it by move.
        auto spec = class_skills_projectile_payload(world, e, kFlyingBlades,
                                                    r.starsilver_q_damage_rate, 2000, 0, 1, 8);
        // The payload is empty when the caster is gone or has no Combatant, which holds for the
        // remaining blades too, so the loop ends.
        if (!spec) return;
        spec->buff = buff::Slow{r.wound_move_speed_percent};
        spec->buff_secs = r.starsilver_q_time;
        projectile_spawn(world, actor, std::move(*spec), origin + dir * 50.0f, dir, std::nullopt,
                         {}, std::nullopt);
    }
}

constexpr float kSoulChainPullCm = 2000.0f;  // how far the chain pulls at most

void soul_chain(World& world, SimId actor, Entity e, const class_params::Deathknight& d) {
    const glm::vec3 origin = cs::pos(world, e) + glm::vec3{0, 0, 70};
    const SimId target = class_skills_pick_target(world, actor, e, 3000.0f, 30.0f);
    glm::vec3 dir = aim_direction(cs::aim(world, e));
    // An id of 0 means that no target was picked; the chain then flies along the aim, pitch
    // included.
    if (target.value != 0) {
        if (auto te = cs::live(world, target)) dir = cs::pos(world, *te) - origin;
    }
    dir = unit_or(dir, {1, 0, 0});
    // Speed 2500 for 0.8 s gives a flight of 2000, the same as the longest pull. Turn rate 0 and
    // no target at the spawn keep the chain on a straight line.
    auto spec = class_skills_projectile_payload(world, e, kSoulChain, d.e_damage_rate, 2500, 0,
                                                0.8f, 15);
    if (!spec) return;
    // The chain's hit effect: the struck target is pulled towards the caster.
    spec->pull_distance = kSoulChainPullCm;
    projectile_spawn(world, actor, std::move(*spec), origin + dir * 50.0f, dir, std::nullopt, {},
                     std::nullopt);
}

void wraith_ring(World& world, SimId actor, Entity e, const class_params::Deathknight& d) {
    const glm::vec3 me = cs::pos(world, e);
    for (const PositionedCandidate& c : class_skills_actors_near(world, actor)) {
        // The 35 extends the reach past the radius: with a radius of 400, an actor whose centre is
        // 435 away is still slowed.
        if (!(cs::flat_distance(c.pos, me) - 35.0f <= d.q_radius)) continue;
        // The ring is a flat cylinder, so actors more than 200 above or below are left alone even
        // when they stand close in plan.
        if (!(std::fabs(c.pos.z - me.z) <= 200.0f)) continue;
        cs::buff(world, c.entity, buff::Slow{0.25}, ticks_div(d.q_time) + 1, kWraithRing);
    }
}

// The start of a kind the kit's class owns; the kind's cooldown in seconds
// (0 for none).
float start_kind(World& world, SimId actor, Entity e, ClassKit& kit, SkillKind kind) {
    // The caller must have checked class_starts first. The std::get calls below throw when the kit
    // holds another class.
    const ClassParams& params = kit.params;
    switch (kind) {
        case kFlyingSwords:
        case kPyroblast:
        case kFrostTorment:
        case kHealSingle:
        case kForceOfNature:
            // Charged kinds only note that holding began, with zero ticks. Their effect and
            // cooldown come on release, hence the 0 returned here.
            kit.charging = {kind, 0};
            return 0;
        case kBladeWaltz:
            kit.blade_waltz = {1, ticks_div(std::get<class_params::Swordmaster>(params).e_time), 0};
            return 20;
        case kPetrifyingPoison:
            // Arms the blade. class_skills_take_armed_poison reads the first field as the armed
            // flag and resets the whole record when a hit uses it up.
            kit.poison_blade = {1, 450, 0};
            return 20;
        case kFadeIntoVoid:
            kit.cast = {kFadeIntoVoid, 90};
            return 40;
        case kFlyingBlades:
            // The cleanse comes before the fan, so the blades' payloads are built from stats
            // without the buffs it removed.
            buffs_cleanse(world, e);
            blade_fan(world, actor, e, std::get<class_params::Rogue>(params));
            return 12;
        case kSwiftConcealment:
            cs::buff(world, e, buff::Stealth{0.5},
                     ticks_div(std::get<class_params::Rogue>(params).e2_time), kSwiftConcealment);
            return 20;
        case kShadowVeil:
            kit.cast = {kShadowVeil, 90};
            return 45;
        case kFlameShock: {
            const auto& w = std::get<class_params::Wizard>(params);
            flame_burst(world, actor, e, w);
            return w.e3_cooldown;
        }
        case kBlizzard: {
            const auto& l = std::get<class_params::Lich>(params);
            // At least one tick, so a very short configured duration still makes a storm that
            // counts as running.
            const std::uint32_t t = std::max<std::uint32_t>(ticks_div(l.snow_storm_duration), 1);
            kit.blizzard = BlizzardArea{class_skills_ground_point(world, e, 1200.0f), 0, t, 0};
            // The lock is set for one tick longer than the storm. Its source tag lets
            // class_skills_stop_blizzard remove it when the storm is ended early.
            cs::buff(world, e, buff::CastLock{}, t + 1, kBlizzard);
            return 18;
        }
        case kIceBarrier: {
            const auto& l = std::get<class_params::Lich>(params);
            const Health* h = world.get<Health>(e);
            const Combatant* c = world.get<Combatant>(e);
            // The payload scales with maximum health: 1000 health at a rate of 0.3 with a bonus of
            // 0.2 gives 1000 * 0.3 * 1.2 = 360. Without a Health component it is 0.
            const double amount = (h ? h->max : 0.0) * l.fridge_heal_max_hp_rate *
                                  (1.0 + (c ? c->attack[24] : 0.0));
            cs::buff(world, e, buff::Frozen{amount}, ticks_div(l.fridge_heal_magnitude),
                     kIceBarrier);
            return 30;
        }
        case kIceArmor: {
            const auto& l = std::get<class_params::Lich>(params);
            // The shield and the counter buff below get the same duration setting, so they are
            // meant to be changed together.
            world_items_set_shield(world, e, shield_amount(world, e, l.ice_armor_shield_factor),
                                   l.ice_armor_duration);
            cs::buff(world, e, buff::IceArmorCounter{l.ice_armor_counter_range, 2.0f, 0.6},
                     ticks_div(l.ice_armor_duration), kIceArmor);
            return 20;
        }
        case kOracle:
            // While the mark is set, class_skills_begin refuses first-slot skills. The lock is one
            // tick longer than the mark's 30.
            kit.oracle = OracleMark{class_skills_ground_point(world, e, 1500.0f), 30};
            cs::buff(world, e, buff::CastLock{}, 31, kOracle);
            return 8;
        case kDivineProtection:
            cs::buff(world, e, buff::Invincible{},
                     ticks_div(std::get<class_params::Priest>(params).invincible_magnitude),
                     kDivineProtection);
            // This kind is limited by charges, not by a cooldown: the charge is taken here, and
            // the 0 returned keeps class_skills_begin from writing a cooldown as well.
            class_kit_use_charge(kit, kind);
            return 0;
        case kGuardian: {
            const auto& p = std::get<class_params::Priest>(params);
            world_items_set_shield(world, e, shield_amount(world, e, p.shield_factor),
                                   p.shield_duration);
            class_kit_use_charge(kit, kind);
            return 0;
        }
        case kWraithRing:
            // The first slow lands on the press itself, before the channel is recorded.
            wraith_ring(world, actor, e, std::get<class_params::Deathknight>(params));
            kit.channel = {kWraithRing, 240, 0};
            return 15;
        case kSoulChain:
            soul_chain(world, actor, e, std::get<class_params::Deathknight>(params));
            return 12;
        case kSoulStorm:
            // The largest 32-bit count, so the channel has in effect no time limit. A second press
            // ends it in class_skills_begin.
            kit.channel = {kSoulStorm, 4294967295u, 0};
            return 0;
        case kWildAwakening:
            // Only the wind-up begins here: the cast and its lock both last 45 ticks, and
            // wild_form is not touched.
            kit.cast = {kWildAwakening, 45};
            cs::buff(world, e, buff::CastLock{}, 45, kWildAwakening);
            return 0;
        case kRejuvenation: {
            const auto& d = std::get<class_params::DruidPanther>(params);
            // The heal is fixed from the stats at the press and stored in the buff, after which
            // one charge is used.
            const AttackBlock a = cs::effective(world, e);
            cs::buff(world, e,
                     buff::HealOverTime{(1.0 + a[24]) * ((1.0 + a[14]) * (a[12] + a[13])) *
                                        d.e_heal_rate},
                     900, kRejuvenation);
            class_kit_use_charge(kit, kind);
            return 0;
        }
        default:
            return 0;
    }
}

void shadow_pounce(World& world, SimId actor, Entity e, ClassKit kit, const Buffs& buffs) {
    // The pounce has its own gates, since class_skills_begin branches here before its own are
    // reached. A refusal spends nothing and leaves the stored kit as it was.
    if (cooling_down(kit, kShadowPounce) || kit.pounce.on != 0 || cs::stopped(buffs) ||
        class_skills_power_of(world, e) < 40.0) {
        class_skills_refuse(world, actor, kShadowPounce);
        return;
    }
    class_skills_spend_power(world, e, 40.0);
    const float yaw = cs::aim(world, e).yaw;
    // The dash reuses the knockback buff on the caster itself: 500 / 0.4 is 1250 per second, and
    // 12 ticks make 0.4 s at 30 ticks a second.
    cs::buff(world, e, buff::Knockback{glm::vec2{std::cos(yaw), std::sin(yaw)} * (500.0f / 0.4f)},
             12, kShadowPounce);
    kit.pounce = {1, 12, 0};
    kit.cooldowns[kShadowPounce] = scaled_cooldown(world, e, 3.0f);
    // Power lives in its own component, so writing the kit back does not undo the 40 spent above.
    class_skills_store_kit(world, e, std::move(kit));
    cs::push_skill(world, SimEventKind::SkillUsed, kShadowPounce, actor);
    gear_add_shield_on_cast(world, e);
}

// ---------------------------------------------------------------- releases

void release_force_of_nature(World& world, SimId actor, Entity e, ClassKit kit) {
    // The charge ends whatever follows. The kit is stored below even when no tree is made,
    // otherwise the stored kit would still be charging.
    kit.charging = {};
    bool made = false;
    if (cs::alive(world, e) && !cs::stopped(world, e)) {
        const auto& d = std::get<class_params::DruidPanther>(kit.params);
        const glm::vec3 point = class_skills_ground_point(world, e, 1000.0f);
        const SimId id = world.resource_mut<SimIdAllocator>().next();
        // The ground point lies 90 below the caster, so adding 90 puts the tree's position at the
        // caster's own height.
        const Entity tree = world.spawn(
            id, whorl::physics::Position{point + glm::vec3{0, 0, 90}}, Kind::Summon,
            Treant{std::nullopt, std::nullopt, actor, ticks_div(d.e_time), 0});
        // Lookups by id go through this index, so the entry has to exist before the spawn event
        // tells others about the id.
        sim_index_mut(world).insert(id, tree);
        sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Summon), id));
        // The charge is used only when a tree was made; a dead or stopped druid loses the hold but
        // keeps the charge.
        class_kit_use_charge(kit, kForceOfNature);
        made = true;
    }
    class_skills_store_kit(world, e, std::move(kit));
    if (made) cs::push_level(world, SimEventKind::ClassSkillCast, 1, kForceOfNature, actor);
    cs::push_skill(world, SimEventKind::SkillState, kForceOfNature, actor);
}

void release_flying_swords(World& world, SimId actor, Entity e, ClassKit kit) {
    const std::uint32_t held = kit.charging.ticks;
    kit.charging = {};
    // When this is false the held charge is dropped with no swords, no cooldown and no cast event.
    // The state event at the end is still sent.
    const bool good = cs::alive(world, e) && !cs::stopped(world, e);
    const auto& s = std::get<class_params::Swordmaster>(kit.params);
    const std::uint8_t level = class_skills_charge_level(held, s.q_sword_count);
    if (good) {
        if (const auto* p = world.get<whorl::physics::Position>(e)) {
            const glm::vec3 me = p->value;
            const glm::vec3 origin = me + glm::vec3{0, 0, 70};
            const float yaw = cs::aim(world, e).yaw;
            std::vector<ConeHit> targets =
                class_skills_collect_in_cone(class_skills_actors_near(world, actor), {me.x, me.y},
                                             yaw);
            // Nearest first, with the id deciding equal distances, so the same scene gives the
            // same sharing out of swords.
            std::stable_sort(targets.begin(), targets.end(),
                             [nearer = by_distance_then_id(me)](const ConeHit& a, const ConeHit& b) {
                                 return nearer({a.id.value, a.pos}, {b.id.value, b.pos});
                             });
            // One sword for each level, dealt to the targets in turn. With targets A and B at
            // level 3 they go A, B, A, with delays of 0, 4 and 8 ticks.
            for (std::uint32_t i = 0; i < level; ++i) {
                glm::vec3 dir{std::cos(yaw), std::sin(yaw), 0.0f};
                double coefficient = s.q_sub_damage_rate;
                std::optional<SimId> target;
                if (!targets.empty()) {
                    const ConeHit& t = targets[i % targets.size()];
                    dir = unit_or(t.pos - origin, dir);
                    // The bonus depends on the target's distance from the caster: a curve value of
                    // 0.2 turns a coefficient of 1.5 into 1.8.
                    coefficient *= 1.0 + curve_bonus(s.q_damage_rate_curve, glm::distance(t.pos, me));
                    target = t.id;
                }
                auto spec = class_skills_projectile_payload(world, e, kFlyingSwords, coefficient,
                                                            1800, 360, 2.5f, 15);
                if (!spec) break;
                // Queued, not spawned. Stats, direction and target are fixed now, while the
                // starting point is taken when class_skills_launch_due_shots fires the sword.
                kit.shots.push_back(PendingShot{std::move(*spec), 4 * i, dir, target});
            }
        }
        static constexpr std::array<float, 4> kSecs{5, 10, 15, 30};
        // Longer holds cost a longer cooldown: level 1 waits 5 s and level 4 waits 30 s, before
        // gear scaling. The clamp keeps the index inside the table.
        kit.cooldowns[kFlyingSwords] =
            scaled_cooldown(world, e, kSecs[std::clamp<std::size_t>(level, 1, 4) - 1]);
    }
    class_skills_store_kit(world, e, std::move(kit));
    if (good) cs::push_level(world, SimEventKind::ClassSkillCast, level, kFlyingSwords, actor);
    cs::push_skill(world, SimEventKind::SkillState, kFlyingSwords, actor);
}

// The torment's held target, when it strikes at once.
std::optional<std::pair<SimId, std::uint32_t>> frost_torment(World& world, SimId actor, Entity e,
                                                             const class_params::Lich& l,
                                                             SimId target, std::uint8_t level) {
    const auto te = target.value != 0 ? cs::live(world, target) : std::nullopt;
    // A full charge on an existing target skips the projectile: the hit, the slow and the curse
    // land at once. Otherwise a projectile is sent.
    if (te && level == 2) {
        const double left = class_skills_deal_damage(world, actor, e, *te, target, 2, 0,
                                                     l.q_dot_explode_damage_rate, kFrostTorment,
                                                     false);
        // The slow and the curse go only to a target that survived the hit.
        if (left > 0.0) {
            cs::buff(world, *te, buff::Slow{0.6}, 31, kFrostTorment);
            class_skills_projectile_hit(world, actor, e, *te);
        }
        // Tells release_held which target to record in kit.torments and for how many ticks, at
        // least one.
        return std::pair{target, std::max<std::uint32_t>(ticks_div(l.q_ice_dot_duration), 1)};
    }
    const glm::vec3 origin = cs::pos(world, e) + glm::vec3{0, 0, 70};
    glm::vec3 dir = aim_direction(cs::aim(world, e));
    // The direction is taken from the raised origin, not from the caster's position, so the shot
    // points at the target from where it starts.
    if (te) dir = cs::pos(world, *te) - origin;
    dir = unit_or(dir, {1, 0, 0});
    auto spec = class_skills_projectile_payload(world, e, kFrostTorment,
                                                l.q_dot_explode_damage_rate, 2000, 180, 2, 12);
    if (spec) {
        spec->buff = buff::Slow{0.6};
        spec->buff_secs = 1.0f;
        projectile_spawn(world, actor, std::move(*spec), origin + dir * 50.0f, dir,
                         te ? std::optional(target) : std::nullopt, {}, std::nullopt);
    }
    return std::nullopt;
}

// The great shot's data names how far its blast throws its victims, not for
// how long: the push is ours, a quarter second, long enough to read as a
// shove rather than a jump.
constexpr float kGreatShotPushSecs = 0.25f;

// Speed keys of a shot that starts at `initial` and speeds up by `acc` per
// second to `max` (the crossbow bolt's rule).
std::vector<std::pair<float, float>> accelerating(float initial, float acc, float max) {
    // The second key is the moment top speed is reached: from 1000 with 2000 per second to 3000
    // gives (0, 1000) and (1, 3000). Without acceleration, or with no higher maximum, one key is
    // enough and the division by acc is avoided.
    if (acc > 0.0f && max > initial) return {{0.0f, initial}, {(max - initial) / acc, max}};
    return {{0.0f, initial}};
}

void pyroblast_shots(World& world, SimId actor, Entity e, ClassKit& kit, SimId target,
                     std::uint8_t level) {
    const auto* p = world.get<whorl::physics::Position>(e);
    if (!p) return;
    const auto& w = std::get<class_params::Wizard>(kit.params);
    const glm::vec3 me = p->value;
    const glm::vec3 origin = me + glm::vec3{0, 0, 70};
    const Aim aim = cs::aim(world, e);
    // Gathered apart from kit.shots, so that the launch at the end handles only these and shots
    // already waiting are not touched.
    std::vector<PendingShot> shots;
    // The full charge is one explosive shot along the true aim, pitch included, and it has no
    // target to follow.
    if (level == 2) {
        const glm::vec3 dir = unit_or(aim_direction(aim), {1, 0, 0});
        auto spec = class_skills_projectile_payload(world, e, kPyroblast, w.q3_damage_rate, 0, 0,
                                                    3, w.q3_box_extent_x);
        if (!spec) return;
        spec->speed_keys = accelerating(w.q3_initial_speed, w.q3_acc_mag, w.q3_max_speed);
        spec->explode_radius = w.q3_explode_radius;
        if (w.q3_hitback_distance > 0.0f) spec->knockback = {w.q3_hitback_distance, kGreatShotPushSecs};
        shots.push_back(PendingShot{std::move(*spec), 0, dir, std::nullopt});
    } else {
        const auto te = target.value != 0 ? cs::live(world, target) : std::nullopt;
        // The lesser charge fires a flat fan by yaw, unless a live target supplies the base
        // direction and a distance bonus.
        glm::vec3 base{std::cos(aim.yaw), std::sin(aim.yaw), 0.0f};
        double coefficient = w.q2_damage_rate;
        if (te) {
            const glm::vec3 tp = cs::pos(world, *te);
            base = unit_or(tp - origin, base);
            coefficient *= 1.0 + curve_bonus(w.q_damage_rate_curve, glm::distance(tp, me));
        }
        std::vector<std::pair<float, float>> speed;
        for (const CurveKey& k : w.q_speed_curve) speed.emplace_back(k.time, k.value);
        // The list of delays also sets the number of shots; an empty list fires none.
        const std::size_t n = w.q_spawn_delays.size();
        for (std::size_t k = 0; k < n; ++k) {
            // The same spread as the rogue's blades: four shots turn by -15, -5, 5 and 15 degrees
            // around the base direction.
            const float turn =
                n == 1 ? 0.0f
                       : (static_cast<float>(k) / static_cast<float>(n - 1) - 0.5f) * 2.0f * 15.0f;
            auto spec = class_skills_projectile_payload(world, e, kPyroblast, coefficient, 0, 180,
                                                        4, w.q2_box_extent_x);
            if (!spec) return;
            spec->speed_keys = speed;
            shots.push_back(PendingShot{std::move(*spec), ticks_div(w.q_spawn_delays[k]),
                                        turned(base, turn),
                                        te ? std::optional(target) : std::nullopt});
        }
    }
    // Shots with no delay leave at once, and the rest join the kit's queue, which the caller must
    // store.
    for (PendingShot& s : class_skills_launch_due_shots(world, actor, e, std::move(shots)))
        kit.shots.push_back(std::move(s));
}

void release_held(World& world, SimId actor, Entity e, ClassKit kit, SkillKind kind) {
    const std::uint32_t held = kit.charging.ticks;
    const auto* wizard = std::get_if<class_params::Wizard>(&kit.params);
    const bool alive = cs::alive(world, e);
    // A release before stage one leaves a living wizard's charge running: nothing is stored and no
    // event is sent, so the charge stays in the kit.
    if (kind == kPyroblast && wizard && held < kStageOneTicks && alive) return;
    kit.charging = {};
    // The power prices of stage one and stage two. The single heal and the wizard's shot replace
    // them below.
    double c1 = 15, c2 = 25;
    if (kind == kHealSingle) {
        c1 = 20;
        c2 = 35;
    } else if (kind == kPyroblast && wizard) {
        c1 = wizard->q1_magic_cost;
        c2 = wizard->q2_magic_cost;
    }
    const double power = class_skills_power_of(world, e);
    // The stage needs both the time and the power. A heal held past stage two with 30 power misses
    // the 35 for level 2 but pays 20 for level 1; with 10 power it stays at 0 and fails.
    std::uint8_t level = 0;
    if (held >= kStageOneTicks) {
        if (held >= kStageTwoTicks && power >= c2) {
            level = 2;
        } else if (power >= c1) {
            level = 1;
        }
    }
    const SimId target =
        wizard ? class_skills_pick_target(world, actor, e, wizard->q_max_distance,
                                          wizard->q_max_unselect_angle)
               : class_skills_pick_target(world, actor, e, 3000.0f, 30.0f);
    // The full torment needs somebody to hold, so without a target it becomes the level 1
    // projectile. This comes before payment, so the lower price and not c2 is charged.
    if (kind == kFrostTorment && level == 2 && target.value == 0) level = 1;
    // A failed release still stores the cleared charge, but takes no stage cost, sets no cooldown
    // and sends only the state event.
    if (level == 0 || cs::stopped(world, e)) {
        class_skills_store_kit(world, e, std::move(kit));
        cs::push_skill(world, SimEventKind::SkillState, kind, actor);
        return;
    }
    float cooldown = 0;
    if (const auto* priest = std::get_if<class_params::Priest>(&kit.params)) {
        if (kind == kHealSingle) {
            const HealRows& rows = level == 1 ? priest->q_single_heal : priest->q1_single_heal;
            class_skills_heal_target(world, actor, e, rows.base, rows.additive, rows.factor);
        }
        cooldown = 1;
    } else if (const auto* lich = std::get_if<class_params::Lich>(&kit.params)) {
        if (kind == kFrostTorment) {
            if (auto held_target = frost_torment(world, actor, e, *lich, target, level))
                kit.torments.push_back(*held_target);
        }
        cooldown = 6;
    } else if (wizard) {
        if (kind == kPyroblast) {
            pyroblast_shots(world, actor, e, kit, target, level);
            // Letting the shot go ends the overcharge's float; the upkeep
            // then gives the float's slow.
            if (kit.overcharged) {
                if (CharacterState* state = world.get_mut<CharacterState>(e)) state->floating = 0;
            }
        }
        cooldown = level == 1 ? wizard->q_cooldown : wizard->q_cooldown_2;
    }
    // Paid after the effect; level was chosen only where this price could be met. For kPyroblast
    // it comes on top of the cost already paid at the press.
    class_skills_spend_power(world, e, level == 1 ? c1 : c2);
    kit.cooldowns[kind] = scaled_cooldown(world, e, cooldown);
    class_skills_store_kit(world, e, std::move(kit));
    cs::push_level(world, SimEventKind::ClassSkillCast, level, kind, actor);
    cs::push_skill(world, SimEventKind::SkillState, kind, actor);
}

}  // namespace

namespace class_skills_detail {

// Alive here means that the id still maps to an existing entity. Health is not looked at;
// cs::alive is the test for that.
std::optional<Entity> live(const World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}
// A missing entity or position reads as the world origin, so callers that must tell the two apart
// fetch Position themselves, as blade_fan does.
glm::vec3 pos(const World& world, Entity e) {
    const auto* p = world.is_alive(e) ? world.get<whorl::physics::Position>(e) : nullptr;
    return p ? p->value : glm::vec3{0.0f};
}
Aim aim(const World& world, Entity e) {
    const Aim* a = world.is_alive(e) ? world.get<Aim>(e) : nullptr;
    return a ? *a : Aim{};
}
bool alive(const World& world, Entity e) {
    const Health* h = world.is_alive(e) ? world.get<Health>(e) : nullptr;
    return h && h->current > 0.0;
}
// Petrified or frozen actors can start no skill, and their releases come to nothing. Breaking out
// of an ice barrier is handled before this test in class_skills_begin.
bool stopped(const Buffs& b) { return b.has(BuffKind::Petrified) || b.has(BuffKind::Frozen); }
bool stopped(const World& world, Entity e) {
    const Buffs* b = world.get<Buffs>(e);
    return b && stopped(*b);
}
float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }
// The stats with the actor's current buffs counted in. Without a Combatant it falls back to a
// default block instead of failing.
AttackBlock effective(const World& world, Entity e) {
    const Combatant* c = world.is_alive(e) ? world.get<Combatant>(e) : nullptr;
    return c ? buffs_effective_stats(world, e, c->attack) : AttackBlock{};
}
void buff(World& world, Entity e, BuffPayload payload, std::uint32_t ticks, SkillKind source) {
    add_buff(world, e,
             BuffEntry{.payload = std::move(payload), .remaining = ticks, .elapsed = 0,
                       .source = source});
}
void push_skill(World& world, SimEventKind kind, SkillKind skill, SimId actor) {
    sim_events_mut(world).push(SimEvent::skill(kind, skill, actor));
}
// The level goes in byte 0 and the skill in byte 1, so readers of these events must keep that
// order.
void push_level(World& world, SimEventKind kind, std::uint8_t level, SkillKind skill,
                SimId actor) {
    SimEvent ev = SimEvent::of(kind, actor);
    ev.bytes[0] = level;
    ev.bytes[1] = skill;
    sim_events_mut(world).push(std::move(ev));
}

}  // namespace class_skills_detail

// ---------------------------------------------------------------- state

double class_skills_power_of(const World& world, Entity actor) {
    // No power component reads as 0: skills that cost nothing still pass the power test, while
    // those with a price are refused.
    const Power* p = world.is_alive(actor) ? world.get<Power>(actor) : nullptr;
    return p ? p->current : 0.0;
}

void class_skills_spend_power(World& world, Entity actor, double amount) {
    // Zero, negative and NaN amounts are ignored, so a bad cost can never add power.
    if (!(amount > 0.0) || !world.is_alive(actor) || !world.has<Power>(actor)) return;
    Power* p = world.get_mut<Power>(actor);
    p->current = std::max(p->current - amount, 0.0);
}

void class_skills_gain_power(World& world, Entity attacker) {
    if (!world.is_alive(attacker) || !world.has<Power>(attacker)) return;
    Power* p = world.get_mut<Power>(attacker);
    // std::min keeps the sum when the maximum is NaN.
    p->current = std::min(p->current + kPowerPerHit, p->max);
}

std::uint8_t class_skill_slot(SkillKind kind) {
    // Kinds in this list use slot 1 and the rest use slot 0, and the result indexes kit.slots. A
    // new second-slot kind has to be added here, or its press is compared with the wrong slot.
    static constexpr std::array<SkillKind, 18> kSecondSlot{1,  3,  6,  8,  10, 11, 13, 15, 17,
                                                           19, 21, 23, 26, 27, 28, 29, 30, 31};
    return std::find(kSecondSlot.begin(), kSecondSlot.end(), kind) != kSecondSlot.end() ? 1 : 0;
}

void class_kit_use_charge(ClassKit& kit, SkillKind kind) {
    auto it = kit.charges.find(kind);
    if (it == kit.charges.end()) return;
    std::optional<float> secs;
    if (const auto* p = std::get_if<class_params::Priest>(&kit.params)) {
        if (kind == kDivineProtection) secs = p->invincible_recharge;
        if (kind == kGuardian) secs = p->shield_recharge;
    } else if (const auto* d = std::get_if<class_params::DruidPanther>(&kit.params)) {
        if (kind == kForceOfNature) secs = d->double_seeds_recharge;
        if (kind == kRejuvenation) secs = d->double_heal_recharge;
    }
    // A charge entry whose kind has no recharge time for this class is left as it is.
    if (!secs) return;
    SkillCharges& c = it->second;
    if (c.count > 0) --c.count;
    // A running recharge is not restarted. Starting with two charges, the first use starts the
    // timer, and a second use soon after lowers the count to 0 and lets the same timer go on.
    if (c.recharge == 0) c.recharge = std::max<std::uint32_t>(ticks_div(*secs), 1);
}

void class_skills_store_kit(World& world, Entity actor, ClassKit kit) {
    if (!world.is_alive(actor)) return;
    // Replaces the whole kit, so a change made to the stored kit after the caller took its copy is
    // lost. Take the copy, edit it and store it without another kit write in between.
    if (ClassKit* k = world.get_mut<ClassKit>(actor)) *k = std::move(kit);
}

double class_skills_cost(const ClassKit& kit, SkillKind kind) {
    if (kind == kPyroblast) {
        // Only the wizard's price comes from the data; the others are fixed by kind number below,
        // and kinds not listed are free.
        if (const auto* w = std::get_if<class_params::Wizard>(&kit.params)) return w->q_magic_cost;
    }
    switch (kind) {
        case 14: case 18: case 21: case 22: return 30;
        case 15: case 19: return 25;
        case 16: return 15;
        case 17: case 20: return 20;
        case 24: return 10;
        case 27: return 40;
        default: return 0;
    }
}

double class_skills_press_cost(const ClassKit& kit, SkillKind kind) {
    // Free at the press. The torment and the single heal pay by stage in release_held instead.
    if (kind == kFrostTorment || kind == kHealSingle || kind == kSoulStorm) return 0;
    if (const auto* d = std::get_if<class_params::DruidPanther>(&kit.params); d && kind == kWildAwakening)
        return d->active_q_energy_cost;
    return class_skills_cost(kit, kind);
}

std::vector<Recharge> class_kit_recharge_list(const ClassKit& kit) {
    std::vector<Recharge> out;
    for (const auto& [kind, charges] : kit.charges) {
        // A kind that matches none of the class rules below keeps a default entry, so the list has
        // as many entries as there are charge kinds. The times must agree with those in
        // class_kit_use_charge.
        Recharge r{kind};
        if (const auto* d = std::get_if<class_params::DruidPanther>(&kit.params)) {
            if (kind == kForceOfNature) r = {kind, true, 2, d->double_seeds_recharge};
            if (kind == kRejuvenation) r = {kind, true, 2, d->double_heal_recharge};
        } else if (const auto* p = std::get_if<class_params::Priest>(&kit.params)) {
            if (kind == kDivineProtection)
                r = {kind, true, p->invincible_charges, p->invincible_recharge};
            if (kind == kGuardian) r = {kind, true, p->shield_charges, p->shield_recharge};
        }
        out.push_back(r);
    }
    return out;
}

// ---------------------------------------------------------------- activation

void class_skills_refuse(World& world, SimId actor, SkillKind kind) {
    cs::push_skill(world, SimEventKind::SkillRefused, kind, actor);
}

void class_skills_begin(World& world, SimId actor, Entity e, SkillKind kind) {
    const ClassKit* seen = world.is_alive(e) ? world.get<ClassKit>(e) : nullptr;
    if (!seen || !seen->usable) return class_skills_refuse(world, actor, kind);
    // From here on a copy is edited. A branch that changes it must store it before returning, and
    // a refusal leaves the stored kit as it was.
    ClassKit kit = *seen;
    const Buffs* seen_buffs = world.get<Buffs>(e);
    const Buffs buffs = seen_buffs ? *seen_buffs : Buffs{};

    const std::uint8_t slot = class_skill_slot(kind);
    const bool druid = std::holds_alternative<class_params::DruidPanther>(kit.params);
    // In wild form a second-slot press becomes the pounce whatever kind was asked for, so this
    // comes before the equipped test.
    if (slot == 1 && druid && kit.wild_form) return shadow_pounce(world, actor, e, kit, buffs);
    if (kind == kShadowPounce) return class_skills_refuse(world, actor, kShadowPounce);
    // A second press leaves the form at once, with no cost and no cooldown.
    if (kind == kWildAwakening && kit.wild_form) {
        class_skills_end_wild_form(world, e, kit);
        class_skills_store_kit(world, e, std::move(kit));
        cs::push_skill(world, SimEventKind::SkillState, kWildAwakening, actor);
        return;
    }

    const bool equipped = kit.slots[slot] == kind;
    // Presses that end a running skill come before the usual gates, because that skill's own
    // cooldown would refuse them. The ice barrier needs this most: its Frozen buff counts as
    // stopped, so the caster could not break out otherwise.
    if (equipped) {
        if (kind == kBlizzard && kit.blizzard && kit.blizzard->ticks_left > 0) {
            class_skills_stop_blizzard(world, e, *kit.blizzard);
            class_skills_store_kit(world, e, std::move(kit));
            cs::push_level(world, SimEventKind::ClassSkillCast, 2, kBlizzard, actor);
            return;
        }
        if (kind == kIceBarrier && buffs.has(BuffKind::Frozen)) {
            buffs_remove_kind(*world.get_mut<Buffs>(e), BuffKind::Frozen);
            cs::push_skill(world, SimEventKind::SkillState, kIceBarrier, actor);
            return;
        }
        if (kind == kSoulStorm && kit.channel.kind == kSoulStorm) {
            // Clearing the kind is what ends the channel; area_running below looks at nothing else
            // in it.
            kit.channel.kind = kNoSkill;
            class_skills_store_kit(world, e, std::move(kit));
            cs::push_skill(world, SimEventKind::SkillState, kSoulStorm, actor);
            return;
        }
    }

    // A storm, a mark or a channel in progress blocks only first-slot skills. During an oracle a
    // slot 0 press is refused, while a slot 1 press still passes.
    const bool area_running =
        (kit.blizzard && kit.blizzard->ticks_left > 0) || kit.oracle.has_value() ||
        kit.channel.kind != kNoSkill;
    // The second line is the one exception to the rule against acting while charging: kFlameShock
    // may go off mid-charge, and the charge stays in the kit.
    const bool free = (!kit.cast.active() && !kit.charging.active() && (slot == 1 || !area_running)) ||
                      (!kit.cast.active() && kit.charging.active() && kind == kFlameShock);

    const double cost = class_skills_press_cost(kit, kind);

    bool weapon_ok = true;
    if (kind == kPyroblast) {
        if (const auto* w = std::get_if<class_params::Wizard>(&kit.params))
            weapon_ok = weapon_allowed(world, e, *w);
    }

    // These gates come before start_kind, which changes the world and cannot be undone.
    // class_starts is among them because start_kind reads the class's own parameters.
    if (!equipped || cooling_down(kit, kind) || !free || cs::stopped(buffs) ||
        cost > class_skills_power_of(world, e) || !weapon_ok ||
        !class_starts(kit.params, kind)) {
        return class_skills_refuse(world, actor, kind);
    }

    const float cooldown = start_kind(world, actor, e, kit, kind);
    class_skills_spend_power(world, e, cost);
    // Charged kinds and kinds limited by charges return 0 and write no cooldown here.
    if (cooldown > 0.0f) kit.cooldowns[kind] = scaled_cooldown(world, e, cooldown);
    // Stored after start_kind, because the charge, cast, channel or area it recorded exists only
    // in this copy until now.
    class_skills_store_kit(world, e, std::move(kit));
    cs::push_skill(world, SimEventKind::SkillUsed, kind, actor);
    gear_add_shield_on_cast(world, e);
}

glm::vec3 class_skills_ground_target(glm::vec3 start, float yaw, float pitch, float reach) {
    float d = reach;
    // Follows the gaze down a drop of 160 to flat ground, capped by the reach. At -45 degrees the
    // point is 160 away; at -0.1 rad it would be about 1595, so a reach of 1200 wins. A level or
    // upward gaze uses the full reach and avoids dividing by a tangent near zero.
    if (pitch < -0.01f) d = std::min(d, -160.0f / std::tan(pitch));
    // The ground is taken to lie 90 below the start, and no terrain is looked up.
    return {start.x + std::cos(yaw) * d, start.y + std::sin(yaw) * d, start.z - 90.0f};
}

glm::vec3 class_skills_ground_point(const World& world, Entity actor, float reach) {
    const Aim a = cs::aim(world, actor);
    return class_skills_ground_target(cs::pos(world, actor), a.yaw, a.pitch, reach);
}

// ---------------------------------------------------------------- release and cancel

std::uint8_t class_skills_charge_level(std::uint32_t held_ticks, std::uint8_t max_level) {
    // The cap lies between 1 and 4, so even a configured 0 allows level 1.
    const std::uint8_t cap = max_level == 0 ? 1 : std::min<std::uint8_t>(max_level, 4);
    const float steps =
        std::floor(static_cast<float>(held_ticks) * kTickSecs / 0.7f + 0.0001f);
    const std::uint32_t level = saturate_cast<std::uint32_t>(steps);
    // Added in 64 bits, so a saturated step count cannot wrap round to level 0.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{level} + 1, cap));
}

void class_skills_release(World& world, SimId actor, SkillKind kind) {
    const auto e = world.resource<SimIndex>().get(actor);
    if (!e || !world.is_alive(*e)) return;
    const ClassKit* seen = world.get<ClassKit>(*e);
    // A release counts only for the kind being charged. A repeated or late one finds the charge
    // cleared and does nothing.
    if (!seen || seen->charging.kind != kind) return;
    ClassKit kit = *seen;
    // The two kinds with their own rules are matched together with their class; whatever remains
    // goes through the staged release.
    if (kind == kForceOfNature && std::holds_alternative<class_params::DruidPanther>(kit.params))
        return release_force_of_nature(world, actor, *e, std::move(kit));
    if (kind == kFlyingSwords && std::holds_alternative<class_params::Swordmaster>(kit.params))
        return release_flying_swords(world, actor, *e, std::move(kit));
    release_held(world, actor, *e, std::move(kit), kind);
}

void class_skills_cancel(World& world, SimId actor, SkillKind kind) {
    const auto e = world.resource<SimIndex>().get(actor);
    if (!e || !world.is_alive(*e)) return;
    const ClassKit* seen = world.get<ClassKit>(*e);
    if (!seen || seen->charging.kind != kind) return;
    ClassKit kit = *seen;
    kit.charging = {};
    double factor = 1.0;
    // The wizard gets back only a share of the press cost: 20 paid at a rate of 0.5 returns 10.
    if (const auto* w = std::get_if<class_params::Wizard>(&kit.params); w && kind == kPyroblast)
        factor = w->q_return_energy_rate;
    const double refund = factor * class_skills_cost(kit, kind);
    if (refund > 0.0 && world.has<Power>(*e)) {
        Power* p = world.get_mut<Power>(*e);
        // Capped, so cancelling cannot lift power above its maximum.
        p->current = std::min(p->current + refund, p->max);
    }
    class_skills_store_kit(world, *e, std::move(kit));
    cs::push_skill(world, SimEventKind::SkillState, kind, actor);
}

SimId class_skills_pick_target(const World& world, SimId actor, Entity e, float range,
                               float half_angle_deg) {
    const glm::vec3 me = cs::pos(world, e);
    const float yaw = cs::aim(world, e).yaw;
    // The angle test compares cosines, so a wider half angle means a smaller limit: 30 degrees
    // needs a dot product of at least about 0.866.
    const float min_dot = std::cos(half_angle_deg * 0.017453292f);
    std::optional<PositionedCandidate> best;
    float best_d = 0;
    for (const PositionedCandidate& c : class_skills_actors_near(world, actor)) {
        const glm::vec2 flat{c.pos.x - me.x, c.pos.y - me.y};
        const float h = glm::length(flat);
        if (!(h <= range)) continue;
        // A candidate straight above or below has no flat direction; its dot product is 0, which
        // fails for half angles under 90 degrees.
        const glm::vec2 d = h > 0.0f ? flat / h : glm::vec2{0.0f};
        if (!(min_dot <= d.x * std::cos(yaw) + d.y * std::sin(yaw))) continue;
        const float dist = glm::distance(c.pos, me);
        // Range and angle are flat, but the nearest is chosen by full 3D distance. Equal distances
        // go to the lower entity, so the order of the candidates does not matter.
        if (!best || dist < best_d || (dist == best_d && c.entity < best->entity)) {
            best = c;
            best_d = dist;
        }
    }
    return best ? best->id : SimId{};
}

void class_skills_heal_target(World& world, SimId healed, Entity healer, double base,
                              double flat, double factor) {
    if (!world.is_alive(healer) || !world.has<Combatant>(healer)) return;
    const AttackBlock a = cs::effective(world, healer);
    // The flat part is added last and is not scaled. Base 100, factor 0.5, a[14] 0.4, a[24] 0.1
    // and flat 20 give 1.1 * 1.2 * 100 + 20 = 152.
    double amount = (a[24] + 1.0) * ((a[14] * factor + 1.0) * base) + flat;
    // a[18] is the chance and a[19] the multiplier, which also scales the flat part. The roll
    // comes before the target is looked up.
    if (sim_rng_chance(world.resource_mut<SimRng>(), a[18])) amount *= a[19];
    if (auto target = cs::live(world, healed)) buffs_heal_actor(world, healed, *target, amount);
}

// ---------------------------------------------------------------- hits and volleys

std::vector<PositionedCandidate> class_skills_actors_near(const World& world, SimId actor) {
    // No distance is passed on, so callers have to test the range themselves.
    return class_skills_filter_query_hits(world.resource<SimIndex>(), world, actor);
}

bool class_skills_candidate_in_reach(const World& world, SimId excluded, glm::vec3 point,
                                     float reach, const PositionedCandidate& c) {
    // Besides the excluded actor, players are never in reach; a candidate without a Kind is
    // treated like a non-player.
    if (c.id == excluded) return false;
    if (const Kind* k = world.get<Kind>(c.entity); k && *k == Kind::Player) return false;
    return cs::flat_distance(c.pos, point) - 35.0f <= reach;
}

double class_skills_deal_damage(World& world, SimId attacker, Entity ae, Entity te, SimId target,
                                std::uint8_t roll_kind, std::uint8_t element, double coefficient,
                                SkillKind source, bool on_hit) {
    // Returns the target's health after the hit. Failure also gives 0.0, so callers that test for
    // more than 0 treat a missing and a dead target alike.
    if (!world.is_alive(ae) || !world.is_alive(te)) return 0.0;
    const auto* ap = world.get<whorl::physics::Position>(ae);
    const auto* tp = world.get<whorl::physics::Position>(te);
    const Combatant* ac = world.get<Combatant>(ae);
    const Combatant* tc = world.get<Combatant>(te);
    if (!ap || !tp || !ac || !tc) return 0.0;
    const glm::vec3 a_pos = ap->value, t_pos = tp->value;
    // Clamped, so a guard can neither raise the damage nor turn it into healing.
    const double guard_rate = std::clamp(tc->guard_reduction, 0.0, 1.0);
    const AttackBlock stats = buffs_effective_stats(world, ae, ac->attack);
    const DefenceBlock defence = defence_with_buffs(world, te, tc->defence);
    const DamageRoll roll =
        roll_damage(stats, defence, element, roll_kind, 0, world.resource_mut<SimRng>());
    double damage = roll.damage * coefficient;
    bool blocked = false;
    if (const Melee* m = world.get<Melee>(te); m && melee_guard_stands(*m)) {
        // The guard works only when the attacker lies within the arc around the way the target
        // faces. A roll of 200 with coefficient 1.5 is 300, and a guard rate of 0.6 leaves 120.
        if (melee_in_guard_arc(cs::aim(world, te).yaw, m->guard_arc, t_pos, a_pos)) {
            blocked = true;
            damage *= 1.0 - guard_rate;
        }
    }
    // Buffs adjust what the guard let through. They learn who attacked only for on-hit damage.
    damage = buffs_adjust_damage(world, te, damage, on_hit ? std::optional(ae) : std::nullopt);
    const double left = world_items_apply_damage(world, target, te, damage);
    SimEvents& events = sim_events_mut(world);
    events.push(SimEvent::hit(roll.critical, blocked, kHitSourceSkill, source, attacker, target,
                              damage, left));
    // The hit event is sent before the death event, so readers see the blow first.
    if (left <= 0.0) events.push(SimEvent::death(target));
    // The leech works on the final damage, after guard and buffs, and runs once the events are
    // queued.
    if (on_hit) buffs_life_leech_on_hit(world, attacker, ae, damage, blocked ? 1 : 0);
    return left;
}

std::optional<ProjectileSpec> class_skills_projectile_payload(const World& world, Entity caster,
                                                              SkillKind kind, double coefficient,
                                                              float p1, float p2, float p3,
                                                              float p4) {
    if (!world.is_alive(caster) || !world.has<Combatant>(caster)) return std::nullopt;
    ProjectileSpec spec;
    // p1 is the speed, p2 the turn rate, p3 the lifetime in seconds and p4 the radius. One key
    // means constant speed; the wizard's shots replace it with a curve.
    spec.speed_keys = {{0.0f, p1}};
    // A snapshot: buffs the caster gains or loses later do not change this spec.
    spec.attacker_stats = cs::effective(world, caster);
    spec.damage_factor = coefficient;
    spec.turn_rate = p2;
    spec.lifetime_secs = p3;
    spec.radius = p4;
    spec.source = static_cast<std::uint8_t>(AttackSource::Skill);
    spec.variant = kind;
    return spec;
}

std::vector<PendingShot> class_skills_launch_due_shots(World& world, SimId caster, Entity e,
                                                       std::vector<PendingShot> shots) {
    std::vector<PendingShot> waiting;
    // Delayed shots leave from where the caster stands at launch, though their direction was fixed
    // when they were queued.
    const glm::vec3 from = cs::pos(world, e) + glm::vec3{0, 0, 70};
    for (PendingShot& s : shots) {
        // The delay is only tested here, not counted down. Waiting shots are handed back, and the
        // caller must keep them or they are lost.
        if (s.delay > 0) {
            waiting.push_back(std::move(s));
            continue;
        }
        projectile_spawn(world, caster, std::move(s.spec), from + s.direction * 50.0f, s.direction,
                         s.target, {}, std::nullopt);
    }
    return waiting;
}

void class_skills_projectile_hit(World& world, SimId caster, Entity e, Entity target) {
    if (!world.is_alive(e) || !world.is_alive(target)) return;
    const ClassKit* kit = world.get<ClassKit>(e);
    const auto* lich = kit ? std::get_if<class_params::Lich>(&kit->params) : nullptr;
    const Combatant* cc = world.get<Combatant>(e);
    const Combatant* tc = world.get<Combatant>(target);
    // Only a lich's kit leaves a curse; for other casters the call does nothing.
    if (!lich || !cc || !tc) return;
    const class_params::Lich l = *lich;
    const AttackBlock a = buffs_effective_stats(world, e, cc->attack);
    const DefenceBlock defence = defence_with_buffs(world, target, tc->defence);
    // The curse makes its own roll, apart from the hit that brought it, and the result is fixed in
    // the curse for its whole duration.
    const DamageRoll roll = roll_damage(a, defence, 0, 2, 0, world.resource_mut<SimRng>());
    buff::FrostCurse curse;
    // At least one tick, so a tiny configured interval cannot become zero.
    curse.interval = std::max<std::uint32_t>(ticks_div(l.q_dot_damage_interval), 1);
    curse.attacker = caster;
    curse.damage = l.q_dot_damage_rate * roll.damage;
    curse.heal = static_cast<double>(l.q_dot_heal_base) +
                 l.q_dot_heal_factor * (1.0 + a[24]) * (1.0 + a[14]) * (a[12] + a[13]);
    cs::buff(world, target, curse, ticks_div(l.q_ice_dot_duration), kFrostTorment);
}

void class_skills_blizzard_pulse(World& world, SimId caster, Entity e, glm::vec3 centre,
                                 float radius, double coefficient, double slow, bool on_hit) {
    for (const PositionedCandidate& c : class_skills_actors_near(world, caster)) {
        // Reach and height follow the same pattern as wraith_ring: 35 beyond the radius, and 200
        // up or down from the centre.
        if (!(cs::flat_distance(c.pos, centre) - 35.0f <= radius)) continue;
        if (!(std::fabs(c.pos.z - centre.z) <= 200.0f)) continue;
        const double left = class_skills_deal_damage(world, caster, e, c.entity, c.id, 2, 0,
                                                     coefficient, kBlizzard, on_hit);
        // Survivors are slowed for 16 ticks per pulse, so the slow fades soon after an actor
        // leaves the area.
        if (left > 0.0) cs::buff(world, c.entity, buff::Slow{slow}, 16, kBlizzard);
    }
}

void class_skills_end_wild_form(World& world, Entity actor, ClassKit& kit) {
    if (world.is_alive(actor) && world.has<Buffs>(actor)) {
        // Only speed changes that came from this skill are removed; slows and haste from other
        // sources stay.
        std::erase_if(world.get_mut<Buffs>(actor)->list, [](const BuffEntry& b) {
            return b.kind() == BuffKind::SpeedChange && b.source == kWildAwakening;
        });
    }
    // Changes the caller's copy, even when the actor no longer exists; the caller has to store it.
    kit.wild_form = false;
}

void class_skills_stop_blizzard(World& world, Entity actor, BlizzardArea& area) {
    if (world.is_alive(actor) && world.has<Buffs>(actor)) {
        // Matched by kind and source, so a lock set by another skill, such as the oracle, stays in
        // place.
        std::erase_if(world.get_mut<Buffs>(actor)->list, [](const BuffEntry& b) {
            return b.kind() == BuffKind::CastLock && b.source == kBlizzard;
        });
    }
    // Zero ticks make class_skills_begin treat the storm as over, while the area record stays in
    // the kit with a linger of 120.
    area.ticks_left = 0;
    area.linger = 120;
}

bool class_skills_gains_power_from_hits(const World& world, Entity attacker) {
    // Having a kit is enough: neither the class nor the usable flag matters.
    return world.is_alive(attacker) && world.has<ClassKit>(attacker);
}

std::optional<double> class_skills_take_armed_poison(World& world, SimId attacker, Entity e) {
    const ClassKit* seen = world.is_alive(e) ? world.get<ClassKit>(e) : nullptr;
    // No value means that no poison was armed. An armed blade on a class other than the rogue
    // returns 0.0 instead, and is still used up.
    if (!seen || seen->poison_blade.on == 0) return std::nullopt;
    const auto* rogue = std::get_if<class_params::Rogue>(&seen->params);
    const double magnitude = rogue ? rogue->q_damage_res : 0.0;
    ClassKit kit = *seen;
    // Disarmed and stored before returning, so one arming serves a single hit.
    kit.poison_blade = {};
    class_skills_store_kit(world, e, std::move(kit));
    cs::push_skill(world, SimEventKind::SkillState, kPetrifyingPoison, attacker);
    return magnitude;
}

}  // namespace gs_sim
