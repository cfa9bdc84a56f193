/*
 * Runs the legendary affix passives of worn weapons on hits, on successful guards and on demand.
 * Both event paths look up the actor's worn items in the LegendaryPassives resource, then visit
 * each passive and turn it into buffs, cooldowns, ammo or damage. The active shield throw takes
 * two stages: affixes_use_active checks the guard and cooldown and leaves an AffixShieldThrowing
 * component on the actor, and affixes_system launches the projectile once its release tick has
 * come. Cooldowns live on the actor in AffixCooldowns, keyed by passive id, and times are compared
 * in ticks of the TickCount resource.
 */
#include "gs_sim/skills/affixes.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/targeting.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

// Merges several lambdas into one visitor for std::visit. A lambda taking the exact passive type
// wins over the generic `const auto&` one, which therefore catches the passives that do nothing
// for that event.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelt out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Without a TickCount resource the time reads as 0, so cooldowns and release ticks are then
// counted from 0.
std::uint64_t now_of(const whorl::World& world) {
    const auto* t = world.get_resource<TickCount>();
    return t ? t->value : 0;
}

void add_affix_buff(whorl::World& world, whorl::Entity e, BuffPayload payload, float secs) {
    add_buff(world, e,
             BuffEntry{.payload = payload, .remaining = ticks_div(secs), .elapsed = 0,
                       .source = kAffixBuffSource});
}
// The three effect values share one payload; callers pass 0 for those their passive does not use.
void add_stack(whorl::World& world, whorl::Entity e, std::uint32_t id, std::uint8_t stacks,
               float flat_speed, double speed_rate, double life_leech, float secs) {
    add_affix_buff(world, e, buff::AffixStack{stacks, id, flat_speed, speed_rate, life_leech}, secs);
}

// The first affix stack with this id among the actor's buffs: its stack count.
std::uint8_t current_stacks(const whorl::World& world, whorl::Entity e, std::uint32_t id) {
    const Buffs* b = world.get<Buffs>(e);
    if (!b) return 0;
    // The scan stops at the first match, so stacks of several entries with the same id are not
    // summed.
    for (const BuffEntry& entry : b->list) {
        if (const auto* s = std::get_if<buff::AffixStack>(&entry.payload); s && s->id == id) {
            return s->stacks;
        }
    }
    return 0;
}

// The stored tick is the first one at which the passive is ready again: with 100 stored, tick 99
// is still blocked and tick 100 passes. An id with no entry is ready.
bool cooling_down(const whorl::World& world, whorl::Entity e, std::uint32_t id, std::uint64_t now) {
    const AffixCooldowns* c = world.get<AffixCooldowns>(e);
    if (!c) return false;
    auto it = c->ready.find(id);
    return it != c->ready.end() && now < it->second;
}
void start_cooldown(whorl::World& world, whorl::Entity e, std::uint32_t id, std::uint64_t now,
                    float secs) {
    const std::uint64_t ready = now + ticks_div(secs);
    // An existing map is updated in place, which keeps the cooldowns of the actor's other
    // passives; the component is inserted only for the first one.
    if (AffixCooldowns* c = world.get_mut<AffixCooldowns>(e)) {
        c->ready[id] = ready;
    } else {
        world.insert(e, AffixCooldowns{{{id, ready}}});
    }
}

std::optional<SimId> id_of(const whorl::World& world, whorl::Entity e) {
    const SimId* id = world.is_alive(e) ? world.get<SimId>(e) : nullptr;
    return id ? std::optional(*id) : std::nullopt;
}

// Null when the table, the inventory, an item in that slot or a table entry for that item is
// absent. The pointer leads into the LegendaryPassives resource, so it must not be kept across a
// change to that table.
const std::vector<PassiveEntry>* passives_of_slot(const whorl::World& world, whorl::Entity e,
                                                  std::int32_t slot) {
    const auto* table = world.get_resource<LegendaryPassives>();
    const Inventory* inv = world.is_alive(e) ? world.get<Inventory>(e) : nullptr;
    if (!table || !inv) return nullptr;
    auto worn = inv->worn.find(EnItemWearingPart::from_number(slot));
    if (worn == inv->worn.end()) return nullptr;
    auto it = table->items.find(worn->second.item.item_id);
    return it == table->items.end() ? nullptr : &it->second;
}

void on_hit_passive(whorl::World& world, whorl::Entity a, whorl::Entity t, std::uint64_t now,
                    const PassiveEntry& entry) {
    const std::uint32_t id = entry.id;
    std::visit(
        Overloaded{
            [&](const passive::SpeedUpOnHit& p) {
                if (cooling_down(world, a, id, now)) return;
                // Every step starts at once with its own duration. Each takes its own stack id, so
                // three steps use id, id + 1 and id + 2, while the cooldown is kept under the
                // plain id.
                for (std::size_t i = 0; i < p.steps.size(); ++i) {
                    add_stack(world, a, id + static_cast<std::uint32_t>(i), 1, p.steps[i].speed, 0,
                              0, p.steps[i].secs);
                }
                start_cooldown(world, a, id, now, p.cooldown_secs);
            },
            [&](const passive::LifeStealWhileHit& p) {
                if (a == t) return;
                // Adding 1u widens the sum beyond eight bits, so a count of 255 gives 256 rather
                // than 0 before the limit is applied. With a limit of 3, two stacks become three
                // and three stay three.
                const std::uint8_t stacks = std::min<std::uint32_t>(
                    current_stacks(world, a, id) + 1u, p.stack_limit);
                add_stack(world, a, id, stacks, 0, 0, p.leech_rate, p.secs);
            },
            [&](const passive::BattleKing& p) {
                add_stack(world, t, id, 1, 0, p.target_speed, 0, p.target_secs);
                add_stack(world, a, id, 1, 0, p.self_speed, 0, p.self_secs);
            },
            [&](const passive::ManaBreak& p) {
                if (a == t) return;
                // Only power of kind 0 is drained, and never below zero: 30 less a drain of 50
                // leaves 0. The damage below is dealt whether or not anything was drained.
                if (const Power* seen = world.get<Power>(t); seen && seen->kind == 0) {
                    Power* pw = world.get_mut<Power>(t);
                    pw->current = std::max(pw->current - p.power_drain, 0.0);
                }
                affixes_deal_damage(world, a, t, p.damage);
            },
            [](const auto&) {},
        },
        entry.passive);
}

// Here `d` is the defender who guarded and `k` the attacker whose blow was stopped; the passives
// belong to `d`.
void on_guard_passive(whorl::World& world, whorl::Entity d, whorl::Entity k,
                      const PassiveEntry& entry) {
    std::visit(Overloaded{
                   [&](const passive::MoveSpeedBurstWhenGuardSucceed& p) {
                       add_stack(world, d, entry.id, 1, 0, p.speed, 0, p.secs);
                   },
                   [&](const passive::BounceSpeedDown& p) {
                       add_affix_buff(world, k, buff::Slow{p.slow_factor}, p.slow_secs);
                       affixes_deal_damage(world, d, k, p.damage);
                   },
                   [&](const passive::SucceedGuardRecoverAmmo& p) {
                       relic_energy_recover_ammo(world, d, p.ammo);
                   },
                   [](const auto&) {},
               },
               entry.passive);
}

// During an attack only its guard window counts and guard_up is ignored, so an attack without a
// window does not guard. The window excludes its end: 5 to 9 covers ticks 5, 6, 7 and 8.
bool guarding(const Melee& m) {
    if (m.attack) {
        const auto& w = m.attack->guard_window;
        return w && w->first <= m.attack->tick && m.attack->tick < w->second;
    }
    return m.guard_up != 0;
}

// The nearest live enemy in the throw cone, ties to the smaller id.
std::optional<std::pair<SimId, glm::vec3>> throw_target(const whorl::World& world, SimId self,
                                                        glm::vec3 from, float yaw,
                                                        const passive::ShieldProjectile& p) {
    // The angle is in degrees to each side of the yaw: 60 gives a minimum dot product of 0.5 and
    // so a cone 120 degrees wide.
    const float min_dot = std::cos(p.unselect_angle * 0.017453292f);
    std::optional<std::pair<SimId, glm::vec3>> best;
    float best_distance = 0;
    for (const Candidate& c : sim_index_snapshot(world.resource<SimIndex>())) {
        if (!affixes_live_enemy_filter(self, world, c)) continue;
        const auto* pos = world.get<whorl::physics::Position>(c.second);
        if (!pos) continue;
        const glm::vec2 flat{pos->value.x - from.x, pos->value.y - from.y};
        const float horizontal = glm::length(flat);
        // Range and cone are judged on the ground plane only, so height does not rule a target
        // out. The negated comparison also rejects a distance that is not a number.
        if (!(horizontal <= p.max_distance)) continue;
        // A target straight above or below has no direction; the zero vector avoids a division by
        // zero and gives a dot product of 0.
        const glm::vec2 unit = horizontal > 0.0f ? flat / horizontal : glm::vec2{0.0f};
        if (!(unit.x * std::cos(yaw) + unit.y * std::sin(yaw) >= min_dot)) continue;
        const float d = glm::distance(pos->value, from);
        // The nearest is chosen by full 3D distance. The strict comparison keeps the earlier
        // candidate when distances are equal, so the tie rule depends on the snapshot running in
        // ascending id order.
        if (!best || d < best_distance) {
            best = std::pair{c.first, pos->value};
            best_distance = d;
        }
    }
    return best;
}

void launch(whorl::World& world, whorl::Entity e, const passive::ShieldProjectile& p) {
    const auto id = id_of(world, e);
    const auto* pos = world.get<whorl::physics::Position>(e);
    const Health* h = world.get<Health>(e);
    // Checked again at release, because the actor may have died or lost components since the throw
    // began.
    if (!id || !pos || !world.has<Combatant>(e) || !h || !(h->current > 0.0)) return;
    const Aim* aim = world.get<Aim>(e);
    const float yaw = aim ? aim->yaw : 0.0f;
    const glm::vec3 origin = pos->value + glm::vec3{0.0f, 0.0f, 70.0f};
    const auto target = throw_target(world, *id, pos->value, yaw, p);
    // The aim runs from the raised origin to the target's position, so it tilts: a target 100
    // units ahead at the same height gives (100, 0, -70). With no target the shield flies level
    // along the yaw.
    glm::vec3 dir = target ? target->second - origin : glm::vec3{std::cos(yaw), std::sin(yaw), 0.0f};
    const float len = glm::length(dir);
    // A zero or non-finite length cannot be normalised, so the direction falls back to +x.
    dir = (len > 0.0f && std::isfinite(len)) ? dir / len : glm::vec3{1.0f, 0.0f, 0.0f};
    ProjectileSpec shield;
    shield.speed_keys = {{0.0f, p.initial_speed}};
    shield.buff = buff::Slow{p.slow_factor};
    shield.buff_secs = p.slow_secs;
    // Stats are taken at release, so buffs gained or lost since the activation count.
    shield.attacker_stats = buffs_effective_stats(world, e, world.get<Combatant>(e)->attack);
    shield.damage_factor = p.damage_rate;
    shield.turn_rate = 3600.0f;
    shield.lifetime_secs = p.max_exist_secs;
    shield.radius = p.half_width;
    // The shield bounces on to the next enemy within its query radius.
    shield.chain_range = p.query_radius;
    // The hit limit includes the first hit: 5 allows four further bounces. A limit of zero or less
    // gives no bounces, the same as 1.
    shield.chains = p.max_hit_count > 0 ? static_cast<std::uint8_t>(p.max_hit_count - 1) : 0;
    shield.source = static_cast<std::uint8_t>(AttackSource::Skill);
    shield.variant = kSkillItem;
    shield.damage_element = p.element;
    projectile_spawn(world, *id, std::move(shield), origin + 50.0f * dir, dir,
                     target ? std::optional<SimId>(target->first) : std::nullopt, {}, std::nullopt);
}

}  // namespace

// Returns copies, slot 1 before slot 2, so callers can change the world while walking the list. A
// passive found on both items appears twice and is applied twice.
std::vector<PassiveEntry> affixes_worn_passives(const whorl::World& world, whorl::Entity actor) {
    std::vector<PassiveEntry> out;
    for (std::int32_t slot : {1, 2}) {
        if (const auto* list = passives_of_slot(world, actor, slot)) {
            out.insert(out.end(), list->begin(), list->end());
        }
    }
    return out;
}

// The first shield throw found wins, so slot 1 takes precedence over slot 2.
std::optional<PassiveEntry> affixes_worn_active(const whorl::World& world, whorl::Entity actor) {
    for (PassiveEntry& p : affixes_worn_passives(world, actor)) {
        if (std::holds_alternative<passive::ShieldProjectile>(p.passive)) return std::move(p);
    }
    return std::nullopt;
}

void affixes_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target,
                    bool direct) {
    // An indirect hit (a bounce, a splash) must not feed the passives again.
    if (!direct) return;
    const std::uint64_t now = now_of(world);
    for (const PassiveEntry& entry : affixes_worn_passives(world, attacker)) {
        on_hit_passive(world, attacker, target, now, entry);
    }
}

// Moves the target's shield to the attacker, provided the item in slot 1 carries an AddShield
// passive; slot 2 is not consulted.
void affixes_steal_shield_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target) {
    if (attacker == target) return;
    const auto* list = passives_of_slot(world, attacker, 1);
    if (!list) return;
    const auto shield = std::find_if(list->begin(), list->end(), [](const PassiveEntry& e) {
        return std::holds_alternative<passive::AddShield>(e.passive);
    });
    if (shield == list->end()) return;
    double stolen = 0;
    if (Effects* fx = world.get_mut<Effects>(target)) {
        if (fx->shield) stolen = fx->shield->amount;
        fx->shield.reset();
    }
    // With nothing stolen, the attacker's own shield is left as it was.
    if (!(stolen > 0.0)) return;
    const Effects* own = world.get<Effects>(attacker);
    Effects next = own ? *own : Effects{};
    // The stolen amount is added to what the attacker already has, 40 onto 25 making 65, and the
    // sum is set with the passive's duration.
    const double amount = stolen + (next.shield ? next.shield->amount : 0.0);
    world_items_set_shield(world, attacker, amount,
                           std::get<passive::AddShield>(shield->passive).secs);
}

void affixes_on_guard_success(whorl::World& world, SimId defender, whorl::Entity defender_entity,
                              SimId attacker, whorl::Entity attacker_entity) {
    if (defender == attacker) return;
    // Gear triggers run before the affix passives, whose list is read only afterwards.
    gear_on_defend_success(world, {defender, defender_entity}, {attacker, attacker_entity});
    for (const PassiveEntry& entry : affixes_worn_passives(world, defender_entity)) {
        on_guard_passive(world, defender_entity, attacker_entity, entry);
    }
}

void affixes_deal_damage(whorl::World& world, whorl::Entity source, whorl::Entity target,
                         double amount) {
    const Health* h = world.is_alive(target) ? world.get<Health>(target) : nullptr;
    const auto sid = id_of(world, source);
    const auto tid = id_of(world, target);
    // A target without health left takes no further hit and raises no second death event here.
    // Both sides need a SimId, since the events name them by it.
    if (!h || !(h->current > 0.0) || !sid || !tid) return;
    const double dealt = buffs_adjust_damage(world, target, amount, source);
    const double remaining = world_items_apply_damage(world, *tid, target, dealt);
    auto& events = world.resource_mut<SimEvents>();
    sim_events_push(events, SimEvent::hit(false, false, kHitSourceSkill, kAffixBuffSource, *sid,
                                          *tid, dealt, remaining));
    // The hit event is always pushed ahead of the death it causes.
    if (!(remaining > 0.0)) sim_events_push(events, SimEvent::death(*tid));
}

bool affixes_use_active(whorl::World& world, SimId actor) {
    auto e = world.resource<SimIndex>().get(actor);
    if (!e || !world.is_alive(*e)) return false;
    const Melee* m = world.get<Melee>(*e);
    // A throw still waiting for its release blocks a new one.
    if (!m || !guarding(*m) || world.has<AffixShieldThrowing>(*e)) return false;
    const std::optional<PassiveEntry> active = affixes_worn_active(world, *e);
    const auto* thrown = active ? std::get_if<passive::ShieldProjectile>(&active->passive) : nullptr;
    if (!thrown) return false;
    const passive::ShieldProjectile& shield = *thrown;
    const std::uint64_t now = now_of(world);
    if (cooling_down(world, *e, active->id, now)) return false;
    // The cooldown starts at activation, not at release, and only after every check has passed, so
    // a refused call changes nothing.
    start_cooldown(world, *e, active->id, now, shield.cooldown_secs);
    // The component holds its own copy of the passive, so changing weapons before the release does
    // not alter the throw.
    world.insert(*e, AffixShieldThrowing{now + ticks_div(shield.release_secs), shield});
    sim_events_push(world.resource_mut<SimEvents>(),
                    SimEvent::of(SimEventKind::AffixActive, actor));
    return true;
}

void affixes_system(whorl::World& world) {
    if (!any_holds<AffixShieldThrowing>(world)) return;
    const std::uint64_t now = now_of(world);
    // Due throws are gathered first, with the passive copied, because removing the component
    // destroys the original and launching spawns projectiles.
    std::vector<std::pair<whorl::Entity, passive::ShieldProjectile>> due;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        const AffixShieldThrowing* s = world.is_alive(e) ? world.get<AffixShieldThrowing>(e) : nullptr;
        // A release tick that has already passed still counts as due, so a skipped tick delays a
        // throw but does not lose it.
        if (s && s->release_tick <= now) due.emplace_back(e, s->passive);
    }
    for (const auto& [e, p] : due) {
        // The component goes before the launch is tried, so an actor that can no longer throw
        // loses the shot instead of retrying it each tick.
        world.remove<AffixShieldThrowing>(e);
        launch(world, e, p);
    }
}

}  // namespace gs_sim
