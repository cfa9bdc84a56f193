/*
 * Entries live in each entity's `Buffs` list, and the functions here either edit that list or fold
 * it into a number. Each tick `buffs_system` ages the entries, writes the list back and only then
 * applies the healing and damage they produced, sending damage through `buffs_adjust_damage` and
 * healing through `buffs_heal_actor`. Both of those read the list again, so they see the state
 * after expiry. Adding or removing entries invalidates pointers into the list, which is why values
 * are copied out before such calls.
 */
#include "gs_sim/combat/buffs.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
// A blow from closer than this shatters a petrified target.
constexpr float kShatterReach = 300.0f;
// The defence-up that a landed hit from stealth leaves behind.
constexpr double kStealthExitReduction = 0.5;
// Counted in runs of `buffs_system`, each of which takes one off.
constexpr std::uint32_t kStealthExitTicks = 90;

// An interval of 0 counts as 1, which keeps the modulo in `fires` from dividing by zero.
std::uint32_t interval_of(std::uint32_t interval) { return std::max<std::uint32_t>(interval, 1); }

// Same kind and same source; tags and affix stacks also need the same tag or id.
bool replaces(const BuffEntry& old, const BuffEntry& add) {
    // The kinds must be compared first: the lines below dereference `old.as` without a null check.
    if (old.kind() != add.kind() || old.source != add.source) return false;
    if (const auto* t = add.as<buff::GrantedTag>()) return old.as<buff::GrantedTag>()->tag == t->tag;
    if (const auto* a = add.as<buff::AffixStack>()) return old.as<buff::AffixStack>()->id == a->id;
    return true;
}

// An entity without a position counts as standing at the origin.
glm::vec3 position_of(const whorl::World& world, whorl::Entity e) {
    const phys::Position* p = world.get<phys::Position>(e);
    return p != nullptr ? p->value : glm::vec3(0.0f);
}

float planar_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Missing health counts as dead.
bool alive(const Health* h) { return h != nullptr && h->current > 0.0; }

// Damage a periodic effect produced during one entity's turn.
struct PeriodicDamage {
    SimId attacker;
    double amount = 0;
    std::uint8_t source = 0;
    std::uint8_t variant = 0;
    // Goes to the attacker, not to the entity that takes the damage.
    double heal = 0;
};

// `elapsed` is raised before this test, so an interval of 30 fires first on the 30th tick, then on
// the 60th.
bool fires(std::uint32_t elapsed, std::uint32_t interval) {
    return elapsed % interval_of(interval) == 0;
}

}  // namespace

// The replaced entry's remaining time and elapsed count go with it: a slow with 80 ticks left,
// re-applied with 30, has 30 left, and a periodic effect starts its interval again.
void add_buff(whorl::World& world, whorl::Entity entity, BuffEntry entry) {
    Buffs* buffs = world.get_mut<Buffs>(entity);
    if (buffs == nullptr) {
        world.insert(entity, Buffs{{std::move(entry)}});
        return;
    }
    std::erase_if(buffs->list, [&](const BuffEntry& b) { return replaces(b, entry); });
    buffs->list.push_back(std::move(entry));
}

double buffs_heal_actor(whorl::World& world, SimId actor, whorl::Entity entity, double amount) {
    double reduced = amount;
    if (const Buffs* buffs = world.get<Buffs>(entity)) {
        // Only the strongest reduction counts. With rates 0.2 and 0.5 a heal of 50 becomes 25, and
        // at 90 of 100 health only 10 of that is given.
        double r = 0.0;
        for (const BuffEntry& b : buffs->list) {
            if (const auto* x = b.as<buff::HealReceiveDown>()) r = std::max(r, x->rate);
        }
        reduced = amount * std::max(0.0, 1.0 - r);
    }
    const Health* seen = world.get<Health>(entity);
    if (seen == nullptr || !(amount > 0.0) || !(seen->current > 0.0)) return 0.0;
    Health* h = world.get_mut<Health>(entity);
    const double healed = std::max(0.0, std::min(reduced, h->max - h->current));
    h->current += healed;
    world.resource_mut<SimEvents>().push(SimEvent::healed(actor, healed));
    return healed;
}

void buffs_cleanse(whorl::World& world, whorl::Entity entity) {
    Buffs* buffs = world.get_mut<Buffs>(entity);
    if (buffs == nullptr) return;
    std::erase_if(buffs->list, [](const BuffEntry& b) {
        switch (b.kind()) {
            case BuffKind::Bleed:
            case BuffKind::HealReceiveDown:
            case BuffKind::Knockback:
            case BuffKind::Petrified:
            case BuffKind::Slow:
            case BuffKind::FrostCurse:
            case BuffKind::Burning:
            case BuffKind::DamageOverTime:
                return true;
            case BuffKind::AffixStack:
                // Affix stacks are judged by their speed rate alone, so one that harms in some
                // other way stays.
                return b.as<buff::AffixStack>()->speed_rate < 0.0;
            // A newly added kind survives a cleanse until it is listed above.
            default:
                return false;
        }
    });
}

void buffs_add_stacks(whorl::World& world, whorl::Entity target, SimId attacker,
                      const StackGrant& grant) {
    // The pulse interval in ticks, held to at least one so that a very short grant still burns at
    // a valid pace.
    const float t = std::max(std::round(grant.secs / kTickSecs), 1.0f);
    if (Buffs* buffs = world.get_mut<Buffs>(target)) {
        // A burning entry from whatever source takes the stacks but keeps its own interval and
        // damage; the grant's seconds and magnitude count only for a new entry. An entry with 2
        // stacks given 3 has 5.
        for (BuffEntry& b : buffs->list) {
            if (auto* burning = b.as<buff::Burning>()) {
                burning->stacks += grant.stacks;
                burning->attacker = attacker;
                return;
            }
        }
    }
    add_buff(world, target,
             BuffEntry{.payload = buff::Burning{.stacks = grant.stacks,
                                                .interval = saturate_cast<std::uint32_t>(t),
                                                .attacker = attacker,
                                                .damage = grant.magnitude},
                       .remaining = BuffEntry::kEndless,
                       .elapsed = 0,
                       .source = kSkillItem});
}

void buffs_remove_kind(Buffs& buffs, BuffKind kind) {
    std::erase_if(buffs.list, [&](const BuffEntry& b) { return b.kind() == kind; });
}

AttackBlock buffs_effective_stats(const whorl::World& world, whorl::Entity entity,
                                  const AttackBlock& base) {
    // The hook works on the base first; the buffs' bonuses are then added to its result, and
    // several entries add up.
    AttackBlock out = combat_hooks(world).gear_conditional_hit_stats(world, entity, base);
    if (const Buffs* buffs = world.get<Buffs>(entity)) {
        for (const BuffEntry& b : buffs->list) {
            if (const auto* x = b.as<buff::StatBonus>()) out[14] += x->attack_boost;
            if (const auto* x = b.as<buff::Stealth>()) out[19] += x->crit_damage;
        }
    }
    return out;
}

std::uint32_t tag_hash(std::string_view text) {
    std::uint32_t h = kFnvBasis;
    // Reading the bytes as unsigned keeps those above 127 from being sign-extended, which would
    // change the hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= kFnvPrime;
    }
    return h;
}

std::optional<std::uint32_t> TagPrefixHashes::next() {
    if (done_) return std::nullopt;
    const auto dot = tag_.find('.', pos_);
    if (dot != std::string_view::npos) {
        // The search resumes after the dot, while the hashed part still starts at the beginning of
        // the tag. For "A.B.C" the dots at 1 and 3 give "A" and "A.B"; the next call finds no dot
        // and returns `whole_` as it was handed in.
        pos_ = dot + 1;
        return tag_hash(tag_.substr(0, dot));
    }
    done_ = true;
    return whole_;
}

// The result holds at least one hash, the tag's own, which comes last.
std::vector<std::uint32_t> tags_collect_hashes(std::string_view tag) {
    std::vector<std::uint32_t> out;
    TagPrefixHashes it(tag, tag_hash(tag));
    while (auto h = it.next()) out.push_back(*h);
    return out;
}

void buffs_system(whorl::World& world) {
    if (!any_holds<Buffs>(world)) return;
    const auto objects = world.resource<SimIndex>().snapshot();
    for (const auto& [id, e] : objects) {
        const Buffs* seen = world.get<Buffs>(e);
        if (seen == nullptr || seen->list.empty()) continue;
        // The turn works on a copy that is written back before any healing or damage. Those calls
        // can remove entries themselves, and a later write would bring them back.
        std::vector<BuffEntry> list = seen->list;
        const bool is_alive = alive(world.get<Health>(e));
        const glm::vec3 here = position_of(world, e);
        double heal_sum = 0.0;
        std::vector<PeriodicDamage> pulses;

        for (BuffEntry& b : list) {
            // An entry reaching 0 still fires in this pass, since removal follows the loop: with
            // 30 ticks and an interval of 30 it fires once, on its last tick.
            b.remaining = b.remaining > 0 ? b.remaining - 1 : 0;
            b.elapsed += 1;
            if (!is_alive) continue;
            if (auto* bleed = b.as<buff::Bleed>()) {
                if (fires(b.elapsed, bleed->interval)) {
                    // Bleeding charges for the straight horizontal distance since the last firing:
                    // 250 units at 4 per metre give 10. The stored position moves on at each
                    // firing, so the same ground is not charged twice, and standing still costs
                    // nothing.
                    const float d = planar_distance(here, bleed->last_position);
                    bleed->last_position = here;
                    if (d > 0.0f) {
                        pulses.push_back({bleed->attacker,
                                          static_cast<double>(d * 0.01f) * bleed->damage_per_metre,
                                          kHitSourceBuff, 4, 0.0});
                    }
                }
            } else if (const auto* curse = b.as<buff::FrostCurse>()) {
                if (fires(b.elapsed, curse->interval))
                    pulses.push_back(
                        {curse->attacker, curse->damage, kHitSourceBuff, b.source, curse->heal});
            } else if (const auto* dot = b.as<buff::DamageOverTime>()) {
                if (fires(b.elapsed, dot->interval))
                    pulses.push_back({dot->attacker, dot->damage, kHitSourceBuff, b.source, 0.0});
            } else if (auto* burning = b.as<buff::Burning>()) {
                if (fires(b.elapsed, burning->interval)) {
                    pulses.push_back({burning->attacker, burning->damage, kHitSourceStaff, 4, 0.0});
                    // One stack is spent per pulse and the damage does not grow with the count: 3
                    // stacks give three equal pulses, and the third ends the entry despite its
                    // endless time.
                    const std::uint32_t before = burning->stacks;
                    burning->stacks = before > 0 ? before - 1 : 0;
                    if (before <= 1) b.remaining = 0;
                }
            } else if (const auto* frozen = b.as<buff::Frozen>()) {
                // Healing is summed over the entries, so the entity gets one heal and at most one
                // heal event for it.
                if (b.elapsed % 30 == 0) heal_sum += frozen->heal_per_second;
            } else if (const auto* hot = b.as<buff::HealOverTime>()) {
                if (b.elapsed % 30 == 0) heal_sum += hot->heal_per_second;
            }
        }

        if (is_alive) {
            std::erase_if(list, [](const BuffEntry& b) { return b.remaining == 0; });
        } else {
            // The dead lose all their entries, whatever time was left.
            list.clear();
        }
        world.get_mut<Buffs>(e)->list = std::move(list);

        // Healing comes before the pulses, so at full health it is lost even when damage follows
        // in the same turn.
        if (heal_sum > 0.0) buffs_heal_actor(world, id, e, heal_sum);

        for (const PeriodicDamage& p : pulses) {
            // Health is checked again before each pulse; once one kills, the rest are dropped and
            // no second death event follows.
            if (!alive(world.get<Health>(e))) break;
            // Without an attacker there is no distance, so a pulse neither sets off ice armour nor
            // shatters petrification, which reduces it instead.
            const double damage = buffs_adjust_damage(world, e, p.amount, std::nullopt);
            const double left = world_items_apply_damage(world, id, e, damage);
            auto& events = world.resource_mut<SimEvents>();
            events.push(SimEvent::hit(false, false, p.source, p.variant, p.attacker, id, damage, left));
            if (left <= 0.0) events.push(SimEvent::death(id));
            if (p.heal > 0.0) {
                // The caster is healed by the full amount even if the target's buffs cut the
                // damage to 0, provided its id still resolves.
                if (auto caster = world.resource<SimIndex>().get(p.attacker))
                    buffs_heal_actor(world, p.attacker, *caster, p.heal);
            }
        }
    }
}

double buffs_adjust_damage(whorl::World& world, whorl::Entity target, double damage,
                           std::optional<whorl::Entity> attacker) {
    if (!world.is_alive(target)) return damage;
    const Buffs* seen = world.get<Buffs>(target);
    if (seen == nullptr) return damage;
    // Returning here leaves ice armour and petrification untouched, so a blow that does nothing
    // uses up neither.
    if (seen->has(BuffKind::Frozen) || seen->has(BuffKind::Invincible)) return 0.0;

    // Stays empty when the attacker is absent, dead or without a position; the blow then counts as
    // a far one.
    std::optional<float> dist;
    if (attacker && world.is_alive(*attacker)) {
        if (const phys::Position* from = world.get<phys::Position>(*attacker))
            dist = planar_distance(from->value, position_of(world, target));
    }

    // Ice armour answers a close attacker once.
    std::optional<BuffEntry> answer;
    for (const BuffEntry& b : seen->list) {
        const auto* armour = b.as<buff::IceArmorCounter>();
        if (armour == nullptr) continue;
        if (dist && *attacker != target && *dist <= armour->range) {
            // The slow is built as a separate value because `armour` points into the list that the
            // removal below changes.
            answer = BuffEntry{.payload = buff::Slow{.rate = armour->slow_rate},
                               .remaining = saturate_cast<std::uint32_t>(
                                   static_cast<double>(ticks_div(armour->slow_secs)) + 1.0),
                               .elapsed = 0,
                               .source = b.source};
        }
        break;
    }
    if (answer) {
        buffs_remove_kind(*world.get_mut<Buffs>(target), BuffKind::IceArmorCounter);
        add_buff(world, *attacker, std::move(*answer));
    }

    // Fetched again, as the removal and the insertion above may have changed what `seen` pointed
    // to.
    const Buffs& buffs = *world.get<Buffs>(target);
    // Defence-ups do not add up: 0.3 and 0.5 halve the damage. Petrification then multiplies what
    // is left, so 100 becomes 50, and 10 with a stone reduction of 0.8.
    double r = 0.0;
    for (const BuffEntry& b : buffs.list) {
        if (const auto* x = b.as<buff::DefenceUp>()) r = std::max(r, x->damage_reduction);
    }
    damage *= std::max(0.0, 1.0 - r);

    for (const BuffEntry& b : buffs.list) {
        const auto* stone = b.as<buff::Petrified>();
        if (stone == nullptr) continue;
        if (dist && *dist <= kShatterReach) {
            // This invalidates `stone` and the loop's iterators, so the loop must end right after
            // it.
            buffs_remove_kind(*world.get_mut<Buffs>(target), BuffKind::Petrified);
        } else {
            damage *= std::max(0.0, 1.0 - stone->damage_reduction);
        }
        break;
    }
    return damage;
}

void buffs_life_leech_on_hit(whorl::World& world, SimId attacker_id, whorl::Entity attacker,
                             double damage, std::uint8_t guarded) {
    // Leech rates add up: a bonus of 0.05 and 3 stacks of 0.02 make 0.11, healing 11 on 100 damage
    // before any heal reduction.
    double rate = 0.0;
    std::optional<SkillKind> stealth_source;
    if (const Buffs* buffs = world.get<Buffs>(attacker)) {
        for (const BuffEntry& b : buffs->list) {
            if (const auto* x = b.as<buff::StatBonus>()) rate += x->life_leech;
            if (const auto* x = b.as<buff::AffixStack>())
                rate += static_cast<double>(x->stacks) * x->life_leech;
            if (b.kind() == BuffKind::Stealth && !stealth_source) stealth_source = b.source;
        }
    }
    rate += combat_hooks(world).gear_life_leech_rate(world, attacker);
    if (damage > 0.0 && rate > 0.0) buffs_heal_actor(world, attacker_id, attacker, rate * damage);
    if (damage > 0.0) combat_hooks(world).gear_on_hit_gains(world, attacker_id, attacker);
    // A hit that deals no damage leaves stealth in place.
    if (stealth_source && damage > 0.0) {
        if (Buffs* buffs = world.get_mut<Buffs>(attacker))
            buffs_remove_kind(*buffs, BuffKind::Stealth);
        if (guarded == 0) {
            // The defence-up carries the stealth's source, so leaving the same stealth again
            // renews it instead of adding a second one.
            add_buff(world, attacker,
                     BuffEntry{.payload = buff::DefenceUp{.damage_reduction = kStealthExitReduction},
                               .remaining = kStealthExitTicks,
                               .elapsed = 0,
                               .source = *stealth_source});
        }
    }
}

}  // namespace gs_sim
