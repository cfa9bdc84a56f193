#include "gs_sim/weapons/weapons.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/pending.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr float kHalfTick = 0.016666668f;
constexpr float kBodyRadius = 35.0f;

float elapsed_secs(std::uint64_t now, std::uint64_t since) {
    const std::uint64_t d = now >= since ? now - since : 0;
    return static_cast<float>(d) * kTickSecs;
}

const ItemInstance* worn(const Inventory& inv, EnItemWearingPart::Kind part) {
    auto it = inv.worn.find(EnItemWearingPart{part});
    return it == inv.worn.end() ? nullptr : &it->second;
}

const WeaponTable* table_of(const whorl::World& world) {
    return world.get_resource<WeaponTable>();
}

const ComboStep* step_of(const whorl::World& world, const ComboState& c) {
    const WeaponTable* table = table_of(world);
    if (table == nullptr || !c.weapon) return nullptr;
    const ComboList* steps = table->combo_steps(*c.weapon);
    if (steps == nullptr || c.step >= (*steps)->size()) return nullptr;
    return &(**steps)[c.step];
}

bool is_combo_step(const MeleeAttack& a) { return a.source == 0 && a.variant == 0; }

std::optional<LastStep> last_of(const ComboState* c) {
    if (c == nullptr || !c->weapon) return std::nullopt;
    return LastStep{*c->weapon, c->step, c->step_start};
}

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
        if (!c.guard_since) c.guard_since = now;
        up = true;
    } else if (c.guard_since) {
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
    if (stored == nullptr)
        world.insert(e, std::move(c));
    else if (!(*stored == c))
        *world.get_mut<ComboState>(e) = std::move(c);
}

bool is_enemy(const whorl::World& world, whorl::Entity self, whorl::Entity e) {
    if (e == self) return false;
    const Health* h = world.get<Health>(e);
    if (world.get<Combatant>(e) == nullptr || h == nullptr || !is_alive(*h)) return false;
    const Kind* k = world.get<Kind>(e);
    return k == nullptr || *k != Kind::Player;
}

// The chain flies as a homing projectile from above the actor's centre.
void spawn_thunder_chain(whorl::World& world, SimId firer, glm::vec3 from, SimId target,
                         glm::vec3 to, const ThunderChain&) {
    const glm::vec3 start = from + glm::vec3(0.0f, 0.0f, 70.0f);
    glm::vec3 d = to - start;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = len > 0.0f && std::isfinite(len) ? d / len : glm::vec3(1.0f, 0.0f, 0.0f);
    projectile_spawn(world, firer, std::make_unique<ProjectileRecord>(), start, d, {0, 0},
                     {target}, std::nullopt);
}

void thunder_step(whorl::World& world, SimId id, whorl::Entity e, std::uint64_t now) {
    const ComboState* stored = world.get<ComboState>(e);
    if (stored == nullptr || !stored->thunder || now < stored->thunder->due) return;
    const PendingThunder pending = *stored->thunder;
    world.get_mut<ComboState>(e)->thunder.reset();
    const Melee* melee = world.get<Melee>(e);
    const phys::Position* pos = world.get<phys::Position>(e);
    if (!melee || !melee->attack || !is_combo_step(*melee->attack) || !pos ||
        !world.get<Combatant>(e))
        return;
    std::optional<std::pair<SimId, glm::vec3>> best;
    float best_d = 0.0f;
    for (const auto& [tid, te] : world.resource<SimIndex>().snapshot()) {
        if (!is_enemy(world, e, te)) continue;
        const phys::Position* tp = world.get<phys::Position>(te);
        if (tp == nullptr) continue;
        const glm::vec3 v = tp->value - pos->value;
        const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (!(d - kBodyRadius <= pending.chain.judge_radius)) continue;
        if (!best || d < best_d) {
            best = std::pair{tid, tp->value};
            best_d = d;
        }
    }
    if (!best) return;
    spawn_thunder_chain(world, id, pos->value, best->first, best->second, pending.chain);
}

void chain_step(whorl::World& world, SimId id, whorl::Entity e, std::uint64_t now) {
    const Melee* melee = world.get<Melee>(e);
    if (!melee || !melee->attack || melee->attack_request == kNoAttackRequest) return;
    const ComboState* c = world.get<ComboState>(e);
    const MeleeAttack& a = *melee->attack;
    const bool release = a.source == 0 && a.variant == 1 && c && c->charge &&
                         c->charge->released && melee->attack_request == 0;
    if (!is_combo_step(a) && !release) return;
    const auto weapon = weapons_actor_weapon(world, e);
    if (!weapon) return;
    if (!weapons_next_combo_step(world, weapon->first, *weapon->second, last_of(c),
                                 c ? c->hit_at : std::nullopt, now))
        return;
    auto attack = weapons_begin_combo_attack(world, e);
    if (!attack) return;
    Melee* m = world.get_mut<Melee>(e);
    const std::uint8_t v = m->attack_request;
    m->attack_request = kNoAttackRequest;
    m->attack = std::move(attack);
    SimEvent ev = SimEvent::of(SimEventKind::CombatAction, id);
    ev.bytes[0] = v;
    world.resource_mut<SimEvents>().push(ev);
}

}  // namespace

WeaponItems weapon_items_index(std::span<const UESourceItemType> items,
                               std::span<const UeSourceEquipment> equipment) {
    std::map<std::int32_t, const UeSourceEquipment*> by_equip;
    for (const auto& row : equipment) by_equip.try_emplace(row.equip_id, &row);
    WeaponItems out;
    for (const auto& item : items) {
        auto it = by_equip.find(item.ue_source_equipment_equip_id);
        if (it == by_equip.end() || out.by_item.contains(item.type_id)) continue;
        const UeSourceEquipment& eq = *it->second;
        WeaponItem w;
        if (auto name = eq.equip_subtype.name()) w.kind = weapon_kind_name(*name);
        w.blueprint = std::string(asset_file_name(ability_json_ref_package_path(eq.ue_path)));
        w.equip_id = eq.equip_id;
        out.by_item.emplace(item.type_id, std::move(w));
    }
    return out;
}

std::optional<std::string> weapons_item_kind_name(const whorl::World& world, std::int32_t item) {
    const WeaponItems* items = world.get_resource<WeaponItems>();
    const WeaponItem* w = items ? items->find(item) : nullptr;
    if (w == nullptr || w->kind.empty()) return std::nullopt;
    return w->kind;
}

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
    if (o && abilities) {
        const std::string prefix = *k + *o + "_";
        for (const auto& a : *abilities)
            if (a.starts_with(prefix)) {
                candidates.push_back(a);
                break;
            }
    }
    if (abilities) {
        const std::string prefix = *k + "_";
        for (const auto& a : *abilities)
            if (a.starts_with(prefix)) {
                if (o) candidates.push_back(*k + *o + a.substr(k->size()));
                candidates.push_back(a);
                break;
            }
    }
    if (o) candidates.push_back(*k + *o);
    candidates.push_back(*k);
    for (const auto& name : candidates)
        if (const ComboList* steps = table->combo_steps(name)) return std::pair{name, *steps};
    return std::nullopt;
}

std::optional<std::size_t> weapons_next_combo_step(const whorl::World& world,
                                                   std::string_view weapon,
                                                   const std::vector<ComboStep>& steps,
                                                   const std::optional<LastStep>& last,
                                                   std::optional<std::uint64_t> hit_at,
                                                   std::uint64_t now) {
    if (!last || last->weapon != weapon) return std::nullopt;
    const std::vector<QuickSideWindow>* windows = nullptr;
    std::uint64_t t0 = last->step_start;
    if (last->step == kChargeReleaseStep) {
        const WeaponTable* table = table_of(world);
        const ChargeSpec* charge = table ? table->charge(weapon) : nullptr;
        if (charge == nullptr) return std::nullopt;
        windows = &charge->release_quickside_windows;
    } else if (last->step < steps.size()) {
        const ComboStep& s = steps[last->step];
        if (s.on_hit && hit_at) {
            windows = &s.on_hit->quickside_windows;
            t0 = *hit_at;
        } else {
            windows = &s.quickside_windows;
        }
    } else {
        return std::nullopt;
    }
    const float e = elapsed_secs(now, t0);
    std::vector<std::uint8_t> open;
    for (const auto& w : *windows)
        if (e >= w.start - kHalfTick && e <= w.end) open.push_back(w.level);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ComboStep& s = steps[i];
        if (!s.is_first && s.quickside_level != 0 &&
            std::find(open.begin(), open.end(), s.quickside_level) != open.end())
            return i;
    }
    return std::nullopt;
}

MeleeAttack weapons_combo_attack(const ComboStep& step) {
    MeleeAttack a;
    auto window = [](float start, float end) {
        const std::uint32_t s = ticks_div(start);
        const std::uint32_t e = std::max(ticks_div(end), s == UINT32_MAX ? s : s + 1);
        return std::pair{s, e};
    };
    if (step.hit_windows.empty()) {
        a.windows.push_back(window(step.first_window.window.first, step.first_window.window.second));
    } else {
        for (const auto& w : step.hit_windows) a.windows.push_back(window(w.start, w.end));
        if (step.hit_windows.size() >= 2)
            for (const auto& w : step.hit_windows) a.window_factors.push_back(w.damage_rate);
    }
    a.facing = {1.0f, 0.0f};
    a.damage_factor = step.first_window.damage_rate;
    a.total_ticks = std::max({ticks_div(step.chain_time), a.windows.back().second, 1u});
    a.tick = 0;
    a.weapon_value = step.charge_rollback;
    a.source = 0;
    a.variant = 0;
    return a;
}

std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World& world, whorl::Entity actor) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const auto weapon = weapons_actor_weapon(world, actor);
    if (!weapon) return std::nullopt;
    const std::vector<ComboStep>& steps = *weapon->second;
    if (steps.empty()) return std::nullopt;
    const ComboState* stored = world.get<ComboState>(actor);
    std::optional<std::size_t> index;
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
    c.hit_at.reset();
    c.weapon = weapon->first;
    c.step = static_cast<std::uint8_t>(std::min<std::size_t>(*index, 254));
    c.step_start = now;
    c.counter.reset();
    c.thunder.reset();
    if (step.thunder) c.thunder = PendingThunder{now + ticks_div(step.thunder->time), *step.thunder};
    if (stored)
        *world.get_mut<ComboState>(actor) = std::move(c);
    else
        world.insert(actor, std::move(c));
    return weapons_combo_attack(step);
}

float weapons_hurt_interrupt_bound(const whorl::World& world) {
    const WeaponTable* table = table_of(world);
    return table ? table->hurt_interrupt_bound : 0.0f;
}

bool weapons_guard_block(whorl::World& world, whorl::Entity defender) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const WeaponTable* table = table_of(world);
    const auto weapon = weapons_actor_weapon(world, defender);
    const GuardSpec* spec = table && weapon ? table->guard(weapon->first) : nullptr;
    if (spec == nullptr) return false;
    const ComboState* stored = world.get<ComboState>(defender);
    const bool perfect = stored && stored->guard_since &&
                         elapsed_secs(now, *stored->guard_since) <= spec->shield_delay_secs;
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

std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World& world, whorl::Entity attacker) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const ComboState* c = world.get<ComboState>(attacker);
    if (c == nullptr || !c->weapon || c->step == kChargeReleaseStep || c->hit_at) return std::nullopt;
    const ComboStep* step = step_of(world, *c);
    if (step == nullptr || !step->on_hit) return std::nullopt;
    const std::uint32_t delay = std::max(1u, ticks_div(step->on_hit->next_start));
    world.get_mut<ComboState>(attacker)->hit_at = now;
    return delay;
}

bool weapons_switch_window_open(const whorl::World& world, whorl::Entity entity) {
    const Melee* m = world.get<Melee>(entity);
    const ComboState* c = world.get<ComboState>(entity);
    if (!m || !m->attack || !c || !c->weapon) return false;
    if (!is_combo_step(*m->attack) || c->hit_at || c->step == kChargeReleaseStep) return false;
    const ComboStep* step = step_of(world, *c);
    if (step == nullptr || !step->switch_window) return false;
    const float t = static_cast<float>(m->attack->tick) * kTickSecs;
    return step->switch_window->first <= t && t < step->switch_window->second;
}

void weapons_system(whorl::World& world) {
    if (table_of(world) == nullptr) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (world.get<Inventory>(e) == nullptr || world.get<Melee>(e) == nullptr) continue;
        guard_upkeep(world, e, now);
        thunder_step(world, id, e, now);
        chain_step(world, id, e, now);
    }
}

}  // namespace gs_sim
