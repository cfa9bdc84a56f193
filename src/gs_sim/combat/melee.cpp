#include "gs_sim/combat/melee.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/ground_cells.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/pending.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kCoincident = 0.001f;
constexpr float kBodyRadius = 35.0f;
constexpr float kReachVertical = 150.0f;
constexpr float kReachHorizontal = 170.0f;
constexpr float kCos55 = 0.5735764f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

using Candidates = std::vector<std::pair<SimId, whorl::Entity>>;

bool contains(const std::vector<SimId>& ids, SimId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool is_idle(const Melee& m) {
    return !m.attack && !m.guard_arc && !m.monster_request && m.guard_up == 0 &&
           m.secondary_held == 0 && m.extra_pressed == 0 && m.attack_request == kNoAttackRequest;
}

bool disabled(const Buffs* b) {
    return b != nullptr && (b->has(BuffKind::Petrified) || b->has(BuffKind::Frozen) ||
                            b->has(BuffKind::CastLock));
}

}  // namespace

bool melee_in_guard_arc(float yaw, const std::optional<std::pair<float, float>>& arc, glm::vec3 t,
                  glm::vec3 a) {
    const glm::vec2 d(a.x - t.x, a.y - t.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len < kCoincident) return true;
    const glm::vec2 f(std::cos(yaw), std::sin(yaw));
    const glm::vec2 n = d / len;
    const float angle = std::acos(std::clamp(f.x * n.x + f.y * n.y, -1.0f, 1.0f)) * kDegreesPerRadian;
    const float cross = f.x * n.y - f.y * n.x;
    float limit = kDefaultGuardArc;
    if (arc) limit = cross >= 0.0f ? arc->first : arc->second;
    return limit >= angle;
}

namespace {

double guard_factor(const Combatant& c) { return 1.0 - std::clamp(c.guard_reduction, 0.0, 1.0); }

bool guards(const Melee* m) { return m != nullptr && melee_guard_stands(*m); }

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const phys::Position* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// The tick's candidates bucketed by ground cell, built on the first swing
// that needs them. A swing looks only at the cells its reach touches, taking
// their members in the snapshot's order, so a crowded floor costs each
// attacker its neighbourhood rather than the whole list. Positions do not
// change while the melee system runs (movement and portals come later), so
// the buckets stay true for the whole pass.
class CandidateCells {
public:
    CandidateCells(const whorl::World& world, const Candidates& all) : all_(&all), cells_(400.0f) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Without a position a candidate can never be struck.
            if (const phys::Position* p = world.get<phys::Position>(all[i].second))
                cells_.insert(static_cast<std::uint32_t>(i), p->value);
        }
    }

    // Every candidate within `radius` horizontally of `at` (and some more), in
    // snapshot order.
    Candidates near(glm::vec3 at, float radius) {
        cells_.collect({at.x - radius, at.y - radius}, {at.x + radius, at.y + radius}, picked_);
        Candidates out;
        out.reserve(picked_.size());
        for (std::uint32_t i : picked_) out.push_back((*all_)[i]);
        return out;
    }

private:
    const Candidates* all_;
    GroundCells cells_;
    std::vector<std::uint32_t> picked_;
};

// The plain hit-window pass: the first window holding the tick sets the
// factor (and clears the struck list as it opens), then the blows land.
void hit_window_pass(whorl::World& world, SimId id, whorl::Entity e, Melee& m,
                     const Candidates& candidates, std::optional<CandidateCells>& cells) {
    MeleeAttack& a = *m.attack;
    std::optional<std::size_t> open;
    for (std::size_t i = 0; i < a.windows.size(); ++i) {
        if (a.windows[i].first <= a.tick && a.tick < a.windows[i].second) {
            open = i;
            break;
        }
    }
    if (!open) return;
    if (*open < a.window_factors.size()) {
        a.damage_factor = a.window_factors[*open];
        if (a.tick == a.windows[*open].first) a.struck.clear();
    }
    float scale = 1.0f;
    if (const MonsterKit* kit = world.get<MonsterKit>(e)) scale = monster_reach_scale(kit->name);
    const auto from = position_of(world, e);
    if (!from) return;  // the blow needs the attacker's position
    if (!cells) cells.emplace(world, candidates);
    // A little more than the reach test's bound, so rounding never drops one.
    const float bound = kReachHorizontal * scale + kBodyRadius + 1.0f;
    melee_apply_hit(world, id, e, m, cells->near(*from, bound), melee_reach_predicate(scale));
}

// Starts kit attack `index` for a monster, unless it is cooling down.
void start_kit_attack(whorl::World& world, SimId id, whorl::Entity e, Melee& m, std::uint8_t index,
                      const KitAbility& record) {
    m.attack = melee_build_monster_attack(index, record);
    auto& events = world.resource_mut<SimEvents>();
    SimEvent ev = SimEvent::of(SimEventKind::MonsterAbilityStarted, id);
    ev.bytes[0] = index;
    events.push(ev);
    if (record.cooldown > 0.0f) {
        if (MonsterAi* ai = world.get_mut<MonsterAi>(e)) {
            if (ai->ability_ready_at.size() < std::size_t{index} + 1) ai->ability_ready_at.resize(index + 1, 0);
            const auto now = world.resource<TickCount>().value;
            ai->ability_ready_at[index] = saturate_cast<std::uint32_t>(
                static_cast<double>(now) + static_cast<double>(ticks_div(record.cooldown)));
        }
    }
}

// A copy of the monster's kit attack `index`: the calls that follow may
// spawn monsters and move the kit's storage.
std::optional<KitAbility> kit_attack(const whorl::World& world, whorl::Entity e, std::size_t index) {
    const MonsterKit* kit = world.get<MonsterKit>(e);
    if (kit == nullptr || index >= kit->abilities.size()) return std::nullopt;
    return kit->abilities[index];
}

// The follow-up roll of a monster attack at its rule's time.
void follow_up(whorl::World& world, SimId id, whorl::Entity e, Melee& m, const KitAbility& record) {
    const auto& rule = record.follow_up;
    if (!rule || m.attack->tick != ticks_div(rule->time)) return;
    SimRng& rng = world.resource_mut<SimRng>();
    const double roll = sim_rng_f64(rng) * 100.0;
    if (rule->chance < roll) return;
    double total = 0.0;
    for (const auto& [_, w] : rule->choices) total += w;
    double x = sim_rng_f64(rng) * total;
    std::optional<std::uint8_t> chosen;
    for (const auto& [i, w] : rule->choices) {
        if (w >= x) {
            chosen = i;
            break;
        }
        x -= w;
    }
    m.attack.reset();
    if (!chosen) return;
    const auto next = kit_attack(world, e, *chosen);
    if (!next) return;
    if (const MonsterAi* ai = world.get<MonsterAi>(e)) {
        if (*chosen < ai->ability_ready_at.size() &&
            world.resource<TickCount>().value < ai->ability_ready_at[*chosen])
            return;
    }
    start_kit_attack(world, id, e, m, *chosen, *next);
}

// The actions of a monster attack; true when the plain pass should follow.
bool monster_actions(whorl::World& world, SimId id, whorl::Entity e, Melee& m,
                     const KitAbility& record, const Candidates& candidates) {
    const MeleeAttack& a = *m.attack;
    for (const auto& [time, name] : record.gameplay_events) {
        if (ticks_div(time) == a.tick) floor_collapse_on_gameplay_event(world, id, e, name);
    }
    const bool first_opening = !a.windows.empty() && a.windows.front().first == a.tick;
    // An attack with per-window payloads (shots, area runs), a volley or an
    // aura does those and nothing else. The area runs start as their window
    // opens and the aura at the first opening; the per-window shots and the
    // volley have no launch of their own yet, so they only keep the plain
    // pass from striking.
    if (!record.projectile_spawns.empty() || !record.aoe_configs.empty() || record.spawn_config ||
        record.aura) {
        for (std::size_t w = 0; w < record.aoe_configs.size() && w < a.windows.size(); ++w) {
            if (a.windows[w].first == a.tick)
                staffs_start_aoe_run(world, id, e, a.variant, record.aoe_configs[w]);
        }
        if (first_opening && record.aura) aura_areas_spawn(world, id, e, *record.aura);
        return false;
    }
    if (record.area_buffs) {
        if (first_opening) weapon_slots_apply_area_buffs(world, e, a.variant);
        return false;
    }
    if (record.area_hit) {
        if (!first_opening) return false;
        const auto from = position_of(world, e);
        if (!from) return false;
        std::vector<SimId> kept;
        for (const auto& [cid, ce] : candidates) {
            if (cid == id || !world.is_alive(ce)) continue;
            const Kind* kind = world.get<Kind>(ce);
            if (kind != nullptr && *kind == Kind::Monster) continue;
            const auto to = position_of(world, ce);
            if (!to) continue;
            if (std::fabs(to->z - from->z) > record.area_hit->height) continue;
            const glm::vec3 d = *to - *from;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > record.area_hit->radius + kBodyRadius)
                continue;
            phys::QueryFilter between;
            between.exclude(e).exclude(ce);  // the ray starts and ends inside the two bodies
            if (!sight_ray_blocked(world, between, *from, *to)) kept.push_back(cid);
        }
        melee_apply_hit(world, id, e, m, candidates, melee_list_predicate(std::move(kept)));
        return false;
    }
    if (record.summons) {
        // The attack's own summon data, else the kit's default.
        std::shared_ptr<const SummonSpec> spec = record.summon;
        if (!spec) {
            if (const MonsterKit* kit = world.get<MonsterKit>(e)) spec = kit->summon;
        }
        if (first_opening && spec) summon_cast_all(world, id, e, *spec);
        return false;
    }
    return true;
}

}  // namespace

MeleeAttack melee_default_attack(std::uint8_t kind) {
    MeleeAttack a;
    const bool heavy = kind == 1;
    a.windows = {heavy ? std::pair<std::uint32_t, std::uint32_t>{24, 31}
                       : std::pair<std::uint32_t, std::uint32_t>{12, 18}};
    a.total_ticks = heavy ? 48 : 28;
    a.damage_factor = heavy ? 1.5 : 1.0;
    a.source = static_cast<std::uint8_t>(AttackSource::Weapon);
    a.variant = kind;
    a.heavy = heavy;
    return a;
}

std::vector<TagWindow> melee_tag_windows_from_secs(const std::vector<KitTag>& tags) {
    std::vector<TagWindow> out;
    out.reserve(tags.size());
    for (const KitTag& t : tags)
        out.push_back(TagWindow{ticks_div(t.start), ticks_div(t.end), tags_collect_hashes(t.tag)});
    return out;
}

MeleeAttack melee_build_monster_attack(std::uint8_t index, const KitAbility& record) {
    MeleeAttack a;
    for (const auto& [start, end] : record.windows) {
        const std::uint32_t s = ticks_div(start);
        std::uint32_t e = ticks_div(end);
        // A window is at least one tick long (the sum wraps as the counters do).
        if (e < s + 1u) e = s + 1u;
        a.windows.emplace_back(s, e);
    }
    a.pairs = record.pairs;
    a.tag_windows = melee_tag_windows_from_secs(record.tags);
    a.damage_factor = record.area_hit ? record.area_hit->damage_factor : record.damage_factor;
    if (record.guard_time)
        a.guard_window = std::pair{ticks_div(record.guard_time->first), ticks_div(record.guard_time->second)};
    a.total_ticks = std::max<std::uint32_t>(ticks_div(record.duration), 1);
    a.source = static_cast<std::uint8_t>(AttackSource::Monster);
    a.variant = index;
    return a;
}

std::uint8_t melee_hit_window_phase(const MeleeAttack& a) {
    if (a.windows.empty()) return 0;
    for (const auto& [s, e] : a.windows) {
        if (s <= a.tick && a.tick < e) return 1;
    }
    return a.tick >= a.windows.front().first ? 2 : 0;
}

bool montage_state_has_tag(const MeleeAttack& a, std::uint32_t hash) {
    for (const TagWindow& w : a.tag_windows) {
        if (a.tick < w.start || a.tick >= w.end) continue;
        if (std::find(w.tag_hashes.begin(), w.tag_hashes.end(), hash) != w.tag_hashes.end())
            return true;
    }
    return false;
}

ReachPredicate melee_reach_predicate(float s) {
    return [s](SimId, glm::vec3 a, const Aim& aim, glm::vec3 t) {
        const float dz = t.z - a.z;
        if (std::fabs(dz) > kReachVertical * s) return false;
        const float dx = t.x - a.x;
        const float dy = t.y - a.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d - kBodyRadius > kReachHorizontal * s) return false;
        if (d < kCoincident) return true;
        return (dx * std::cos(aim.yaw) + dy * std::sin(aim.yaw)) / d >= kCos55;
    };
}

ReachPredicate melee_list_predicate(std::vector<SimId> ids) {
    return [ids = std::move(ids)](SimId id, glm::vec3, const Aim&, glm::vec3) {
        return contains(ids, id);
    };
}

double melee_guard_scale_damage(double damage, const Combatant& target, float yaw,
                                const std::optional<std::pair<float, float>>& guard_arc,
                                glm::vec3 target_pos, glm::vec3 attacker_pos) {
    if (!melee_in_guard_arc(yaw, guard_arc, target_pos, attacker_pos)) return damage;
    return damage * guard_factor(target);
}

void melee_apply_hit(whorl::World& world, SimId attacker, whorl::Entity ae, Melee& melee,
                     const Candidates& candidates, const ReachPredicate& reaches) {
    if (!melee.attack) return;
    const auto a_pos = position_of(world, ae);
    const Aim* a_aim = world.get<Aim>(ae);
    const Combatant* a_com = world.get<Combatant>(ae);
    if (!a_pos || a_aim == nullptr || a_com == nullptr) return;
    const Aim aim = *a_aim;
    const AttackBlock base = a_com->attack;
    MeleeAttack& atk = *melee.attack;

    for (const auto& [id, e] : candidates) {
        if (id == attacker || contains(atk.struck, id) || !world.is_alive(e)) continue;
        const auto t_pos = position_of(world, e);
        const Combatant* t_com = world.get<Combatant>(e);
        const Health* t_health = world.get<Health>(e);
        if (!t_pos || t_com == nullptr || t_health == nullptr || !(t_health->current > 0.0))
            continue;
        if (!reaches(id, *a_pos, aim, *t_pos)) continue;
        atk.struck.push_back(id);

        const AttackBlock stats = buffs_effective_stats(world, ae, base);
        const DefenceBlock def = defence_with_buffs(world, e, t_com->defence);
        const DamageRoll roll = roll_damage(stats, def, 0, 0, 0, world.resource_mut<SimRng>());
        double damage = roll.damage * atk.damage_factor;

        bool guard = false;
        bool in_arc = false;
        const float bound = weapons_hurt_interrupt_bound(world);
        const bool breaks = bound > 0.0f && atk.weapon_value >= bound;
        const Melee* t_melee = world.get<Melee>(e);
        if (!breaks && guards(t_melee)) {
            guard = true;
            const Aim* t_aim = world.get<Aim>(e);
            const float yaw = t_aim != nullptr ? t_aim->yaw : 0.0f;
            if (melee_in_guard_arc(yaw, t_melee->guard_arc, *t_pos, *a_pos)) {
                damage *= guard_factor(*world.get<Combatant>(e));
                in_arc = true;
                if (weapons_guard_block(world, e)) damage = 0.0;
            }
        }

        damage = buffs_adjust_damage(world, e, damage, ae);
        const double remaining = world_items_apply_damage(world, id, e, damage);
        {
            auto& events = world.resource_mut<SimEvents>();
            events.push(SimEvent::hit(roll.critical, guard, atk.source, atk.variant, attacker, id,
                                      damage, remaining));
            if (remaining <= 0.0) events.push(SimEvent::death(id));
        }
        buffs_life_leech_on_hit(world, attacker, ae, damage, guard ? 1 : 0);
        const bool player_side = atk.source == static_cast<std::uint8_t>(AttackSource::Weapon);
        if (damage > 0.0 && player_side) {
            affixes_on_hit(world, ae, e, true);
            if (atk.variant == 1) affixes_steal_shield_on_hit(world, ae, e);
            gear_extra_damage_on_hit(world, {attacker, ae}, {id, e});
        }
        if (in_arc) affixes_on_guard_success(world, id, e, attacker, ae);
        if (player_side && atk.variant == 0) {
            if (auto delay = weapons_combo_hit_landed(world, ae)) {
                const std::uint32_t now = atk.tick;
                std::erase_if(atk.windows, [now](const auto& w) { return w.first > now; });
                atk.total_ticks = saturate_cast<std::uint32_t>(static_cast<double>(now) + *delay);
            }
        }
        if (damage > 0.0 && class_skills_gains_power_from_hits(world, ae))
            class_skills_gain_power(world, ae);
        if (remaining > 0.0 && !guard && player_side) {
            skills_on_melee_hit(world, attacker, ae, id, e, damage);
            if (const auto m = class_skills_take_armed_poison(world, attacker, ae)) {
                add_buff(world, e,
                         BuffEntry{.payload = buff::Petrified{.damage_reduction = *m},
                                   .remaining = kPetrifyTicks,
                                   .elapsed = 0,
                                   .source = kSkillPetrifyingPoison});
            }
            weapons_enchant_hit(world, attacker, ae, id, e, atk.source, atk.variant);
        }
    }
}

void melee_system(whorl::World& world) {
    const Candidates candidates = world.resource<SimIndex>().snapshot();
    std::optional<CandidateCells> cells;
    for (const auto& [id, e] : candidates) {
        if (!world.is_alive(e)) continue;
        const Melee* seen = world.get<Melee>(e);
        if (seen == nullptr) continue;
        Melee m = *seen;

        const Health* h = world.get<Health>(e);
        if (h != nullptr && h->current <= 0.0) {
            if (!is_idle(m)) *world.get_mut<Melee>(e) = Melee{};
            continue;
        }
        if (disabled(world.get<Buffs>(e))) {
            if (m.attack || m.attack_request != kNoAttackRequest || m.monster_request) {
                m.attack.reset();
                m.attack_request = kNoAttackRequest;
                m.monster_request = false;
                *world.get_mut<Melee>(e) = std::move(m);
            }
            continue;
        }
        const SkillKit* skills = world.get<SkillKit>(e);
        const bool whirling = skills != nullptr && skills->whirling;

        if (!whirling && !m.attack) {
            const std::uint8_t r = m.attack_request;
            m.attack_request = kNoAttackRequest;
            if (r != kNoAttackRequest) {
                std::optional<MeleeAttack> a = staffs_begin_basic_attack(world, e);
                if (!a && r == 0) a = weapons_begin_combo_attack(world, e);
                if (!a) a = melee_default_attack(r);
                m.attack = std::move(a);
                SimEvent ev = SimEvent::of(SimEventKind::CombatAction, id);
                ev.bytes[0] = r;
                world.resource_mut<SimEvents>().push(ev);
            } else if (m.monster_request) {
                m.monster_request = false;
                const std::uint8_t i = m.monster_request_index;
                if (const auto record = kit_attack(world, e, i)) {
                    start_kit_attack(world, id, e, m, i, *record);
                } else {
                    world.resource_mut<SimEvents>().push(SimEvent::notice("no such monster attack"));
                }
            }
        }

        auto is_monster_attack = [&] {
            return m.attack && m.attack->source == static_cast<std::uint8_t>(AttackSource::Monster);
        };
        if (is_monster_attack()) {
            if (auto record = kit_attack(world, e, m.attack->variant)) follow_up(world, id, e, m, *record);
        }
        if (m.attack) {
            bool plain = true;
            if (is_monster_attack()) {
                // Without its kit record a monster attack only runs its course.
                const auto record = kit_attack(world, e, m.attack->variant);
                plain = record && monster_actions(world, id, e, m, *record, candidates);
            }
            if (plain) hit_window_pass(world, id, e, m, candidates, cells);
            if (const Aim* aim = world.get<Aim>(e))
                m.attack->facing = {std::cos(aim->yaw), std::sin(aim->yaw)};
            m.attack->tick += 1;
            if (m.attack->tick >= m.attack->total_ticks) m.attack.reset();
        }
        if (Melee* out = world.get_mut<Melee>(e)) *out = std::move(m);
    }
}

}  // namespace gs_sim
