/*
 * Picks a monster's next ability and turns that choice into a melee request. The choice travels
 * through the blackboard: pick_ability or pick_ability_directly writes "Ability" and
 * "AbilityTarget", in_ability_range and ability_activate_range read them, and ability_begin passes
 * the index to request_ability. That request also stores the tick at which the ability is ready
 * again, which ability_usable checks on later picks. Retreats take a similar path: the check tasks
 * write "Retreat" and "RetreatIndex", and retreat_ability reads the index. Random choices draw
 * from the context's shared generator, so adding, dropping or reordering a draw changes the later
 * results.
 */
#include "gs_sim/monsters/ai_abilities.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/monsters/monster_kit.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/monster_table.hpp"

namespace gs_sim {

using R = BtResult;

namespace {



// A missing argument reads as 0. A count rule without its upper bound can therefore never hold,
// since no count is below 0.
double arg(const AbilityCondition& c, std::size_t i) { return i < c.arguments.size() ? c.arguments[i] : 0.0; }

bool is_melee(const KitAbility& a) { return kit_ability_is_melee(a); }

// A ranged ability's reach: its projectile's range, else the ability's own.
float ranged_reach(const KitAbility& a) {
    // A projectile whose range is zero or negative is passed over in favour of the ability's own
    // range, and with neither the reach is 0.
    if (a.projectile && a.projectile->range > 0.0f) return a.projectile->range;
    return a.range.value_or(0.0f);
}

// Counts entries at exactly the radius too. The caller passes the monster's own id as skip so that
// it does not count itself.
std::uint32_t count_within(std::span<const AiLiving> list, glm::vec3 from, float radius, SimId skip) {
    std::uint32_t n = 0;
    for (const AiLiving& l : list)
        if (l.id != skip && ai_distance(l.position, from) <= radius) ++n;
    return n;
}

bool condition_holds(const AiContext& ctx, const AbilityCondition& c) {
    switch (c.kind) {
        case 0: return true;
        case 1: return ctx.health_fraction <= c.value;
        case 2: return ctx.health_fraction >= c.value;
        case 3: {
            const auto n = static_cast<double>(count_within(ctx.living, ctx.position, static_cast<float>(arg(c, 0)), ctx.id));
            // Both bounds are exclusive: with low 0 and high 3 the rule holds for one or two
            // neighbours, not for none or three. The player count and the attacker count below
            // compare the same way.
            return arg(c, 1) < n && n < arg(c, 2);
        }
        case 4: {
            double n = 0;
            for (const glm::vec3& p : ctx.players)
                if (ai_distance(p, ctx.position) <= static_cast<float>(arg(c, 0))) n += 1;
            return arg(c, 1) < n && n < arg(c, 2);
        }
        case 5: return monster_is_big(ctx.kit.name);
        case 6: {
            const float radius = static_cast<float>(c.value);
            const glm::vec2 facing(std::cos(ctx.yaw), std::sin(ctx.yaw));
            for (const glm::vec3& p : ctx.players) {
                if (!(ai_distance(p, ctx.position) <= radius)) continue;
                const glm::vec2 to(p.x - ctx.position.x, p.y - ctx.position.y);
                // The dot product is negative when the player is more than 90 degrees off the
                // facing. Facing (1, 0) with a player offset of (-50, 20) gives -50, so that
                // player is behind; one exactly to the side gives 0 and is not. One such player
                // within the radius is enough.
                if (facing.x * to.x + facing.y * to.y < 0.0f) return true;
            }
            return false;
        }
        case 7: {
            const auto n = static_cast<double>(ctx.attackers_on_target);
            return arg(c, 0) < n && n < arg(c, 1);
        }
        case 8: {
            // The rule's flag (its first argument set) asks for one of the
            // tags; without it the monster must carry none of them.
            bool any = false;
            for (std::uint32_t tag : c.tags)
                if (std::find(ctx.tags.begin(), ctx.tags.end(), tag) != ctx.tags.end()) any = true;
            // Either flag turns the rule into "has at least one of the tags". With an empty tag
            // list this form fails, while the form without a flag holds.
            const bool wanted = c.negate || c.value != 0.0;
            return wanted ? any : !any;
        }
        default: return true;
    }
}

// The kit's own list wins wherever it has the entry. The blueprint's ability name is resolved only
// for entries past the end of that list, and nothing comes back when neither source knows the
// entry.
std::optional<std::uint8_t> retreat_ability_index(const MonsterKit& kit, std::size_t entry) {
    if (entry < kit.retreat_abilities.size()) return kit.retreat_abilities[entry];
    const MonsterBp* bp = ai_bp(kit);
    if (bp == nullptr || entry >= bp->retreats.size() || !bp->retreats[entry].ability) return std::nullopt;
    return monster_kit_ability_index(kit, *bp->retreats[entry].ability);
}

}  // namespace

// A reach scale of 1 gives 175 cm, a scale of 2 gives 315 cm.
float ai_default_reach(const MonsterKit& kit) { return monster_reach_scale(kit.name) * 140.0f + 35.0f; }

bool melee_busy(const AiContext& ctx) { return ctx.melee.attack.has_value() || ctx.melee.monster_request; }

// Both state fields rest at 2. thief_activate_ability sets the escape phase state to 0, so the
// monster stops counting as idle until that field is 2 again.
bool monster_idle(const AiContext& ctx) {
    return !melee_busy(ctx) && ctx.ai.dormant_transition == 2 && ctx.ai.escape_phase_state == 2;
}

// Tests the cheap things first: index, cooldown, conditions, then range. It only reads state, so
// it can be asked for many candidates in a row.
bool ability_usable(const AiContext& ctx, std::size_t i, glm::vec3 target) {
    if (i >= ctx.kit.abilities.size()) return false;
    // The ready list grows only when an ability with a cooldown is requested, so an index past its
    // end means ready. The ability is usable again on the ready tick itself.
    if (i < ctx.ai.ability_ready_at.size() && ctx.ai.task_now < ctx.ai.ability_ready_at[i]) return false;
    const KitAbility& a = ctx.kit.abilities[i];
    // The two modes differ on an empty list: "any" needs at least one condition that holds and so
    // fails, while "all" passes.
    if (a.conditions_any) {
        if (a.conditions.empty() ||
            std::none_of(a.conditions.begin(), a.conditions.end(), [&](const auto& c) { return condition_holds(ctx, c); }))
            return false;
    } else if (!std::all_of(a.conditions.begin(), a.conditions.end(), [&](const auto& c) { return condition_holds(ctx, c); })) {
        return false;
    }
    if (a.target_type_zero) return true;
    const std::optional<float> max = a.target_range ? std::optional<float>(a.target_range->first) : std::nullopt;
    // This filter ignores the target passed in and asks for some other living actor within the
    // maximum, that distance included. The minimum range plays no part here, and without a maximum
    // one other actor anywhere in the list is enough.
    if (a.target_filter_3) {
        for (const AiLiving& l : ctx.living)
            if (l.id != ctx.id && (!max || ai_distance(l.position, ctx.position) <= *max)) return true;
        return false;
    }
    if (!max) return true;
    // The pair holds the maximum first and the minimum second. Both are exclusive, and a minimum
    // of zero or less is not tested: with (500, 100) a target at 101 cm passes, while 100 and 500
    // fail.
    const float min = a.target_range->second;
    const float d = ai_distance(target, ctx.position);
    return d < *max && (min <= 0.0f || d > min);
}

// Uses the same order as in_ability_range: explicit range, then the projectile's reach for ranged
// abilities, then the default melee reach. An index outside the kit also ends at the default, so
// the caller gets a distance even when no valid ability is chosen.
float ability_activate_range(const AiContext& ctx, const Blackboard& bb) {
    const std::int64_t i = blackboard_int(bb, "Ability");
    if (i >= 0 && static_cast<std::uint64_t>(i) < ctx.kit.abilities.size()) {
        const KitAbility& a = ctx.kit.abilities[static_cast<std::size_t>(i)];
        if (a.range) return *a.range;
        if (!is_melee(a)) return ranged_reach(a);
    }
    return ai_default_reach(ctx.kit);
}

// Without a target or abilities it returns at once and leaves the blackboard as it was. On success
// both keys are written together, because in_ability_range trusts the index only while
// "AbilityTarget" names the current target.
bool pick_ability(AiContext& ctx, Blackboard& bb) {
    if (!ctx.target || ctx.kit.abilities.empty()) return false;
    // Candidates are stored as 8-bit indices, so the cap keeps the casts in the helpers from
    // wrapping.
    const std::size_t count = std::min<std::size_t>(ctx.kit.abilities.size(), 255);
    const glm::vec3 target = ctx.target->position;
    // The first alternative whose tags the monster all carries gives the
    // weights (its stored row, one per ability); else each ability's own.
    std::vector<double> own;
    // This is only a view, of the kit's row or of `own`. `own` has to live as long as the view
    // does and must be filled before the view is taken, since growing it would move its storage.
    std::span<const double> weights;
    const auto set = std::find_if(ctx.kit.alternatives.begin(), ctx.kit.alternatives.end(),
                                  [&](const AlternativeWeights& a) {
                                      // An alternative with no tags matches every monster, so it
                                      // hides the alternatives listed after it.
                                      return std::all_of(a.tags.begin(), a.tags.end(), [&](std::uint32_t t) {
                                          return std::find(ctx.tags.begin(), ctx.tags.end(), t) != ctx.tags.end();
                                      });
                                  });
    if (set != ctx.kit.alternatives.end()) {
        weights = set->weights;
    } else {
        for (std::size_t i = 0; i < count; ++i) own.push_back(ctx.kit.abilities[i].weight);
        weights = own;
    }
    const bool any_weight = std::any_of(weights.begin(), weights.end(), [](double w) { return w > 0.0; });
    std::optional<std::size_t> chosen;
    // A kit that has alternatives stays on the weighted path even when every weight is zero. The
    // choice by distance is only for kits with no alternatives and no positive weight.
    if (any_weight || !ctx.kit.alternatives.empty()) {
        // The queued ability is spent by this one attempt, whether or not it proves usable. When
        // it is usable it bypasses the weights, so an ability of weight 0 can be used this way.
        const bool kept = std::exchange(ctx.ai.next_ability_pending, false);
        if (kept && ability_usable(ctx, ctx.ai.next_ability, target)) {
            chosen = ctx.ai.next_ability;
        } else {
            const auto candidates = ai_weighted_usable_abilities(ctx, 0, count, weights, target);
            // Clearing the keys stops a choice from an earlier pick from being taken for a current
            // one.
            if (candidates.empty()) {
                blackboard_remove(bb, "Ability");
                blackboard_remove(bb, "AbilityTarget");
                return false;
            }
            const double u = sim_rng_f64(ctx.rng);
            // The total covers only the usable candidates, so the share of an excluded ability is
            // spread over the rest in proportion. With weights 1 and 3 the total is 4: a draw of
            // 0.2 gives 0.8 and takes the first, a draw of 0.5 gives 2 and takes the second.
            double total = 0.0;
            for (std::uint8_t c : candidates) total += weights[c];
            double sum = 0.0;
            // The last candidate stands if the running sum never reaches the drawn point.
            chosen = candidates.back();
            for (std::uint8_t c : candidates) {
                sum += weights[c];
                if (sum >= u * total) {
                    chosen = c;
                    break;
                }
            }
        }
    } else {
        const float d = ai_distance(target, ctx.position);
        // Each list is tried only when the one before is empty: melee in reach, ranged in range
        // with a clear line, any melee, any ranged. Every ability is either melee or ranged, so a
        // kit with abilities fills one of the last two. This path goes by kind and distance and
        // does not ask ability_usable.
        std::vector<std::uint8_t> list = ai_melee_abilities_in_reach(ctx.kit, 0, count, d);
        if (list.empty()) list = ai_ranged_abilities_in_range(ctx.kit, 0, count, d, ai_line_of_sight(ctx, target));
        if (list.empty()) list = ai_melee_abilities(ctx.kit, 0, count);
        if (list.empty()) list = ai_ranged_abilities(ctx.kit, 0, count);
        if (list.empty()) return false;
        // The draw is uniform over the list; if it yields no value the first entry is taken.
        chosen = list[sim_rng_range_u32(ctx.rng, 0, static_cast<std::uint32_t>(list.size())).value_or(0)];
    }
    blackboard_set(bb, "Ability", static_cast<std::int64_t>(*chosen));
    blackboard_set(bb, "AbilityTarget", ctx.target->id);
    return true;
}

// The chances act as relative weights and need not add up to 1. With 0.2 and 0.6 the total is 0.8,
// so a draw of 0.5 looks for 0.4 and lands on the second entry. If all are zero the first entry is
// returned, as 0 >= 0.
std::optional<std::size_t> pick_retreat_index(const MonsterKit& kit, SimRng& rng) {
    const MonsterBp* bp = ai_bp(kit);
    if (bp == nullptr || bp->retreats.empty()) return std::nullopt;
    const double u = sim_rng_f64(rng);
    double total = 0.0;
    for (const Retreat& r : bp->retreats) total += r.chance;
    double sum = 0.0;
    for (std::size_t i = 0; i < bp->retreats.size(); ++i) {
        sum += bp->retreats[i].chance;
        if (sum >= u * total) return i;
    }
    return std::nullopt;
}

// The first call only starts the clock; later calls measure from that tick. Once ignore_busy is
// set the function does nothing more, and check_chase_result clears it when the target can be
// reached again. Without an evade time in the blueprint the flag is never set here.
void chase_timer_step(AiContext& ctx, std::uint32_t now) {
    if (ctx.ai.ignore_busy) return;
    if (!ctx.ai.chase_timer_running) {
        ctx.ai.chase_timer_running = true;
        ctx.ai.chase_timer_start = now;
        return;
    }
    const MonsterBp* bp = ai_bp(ctx.kit);
    // The subtraction is unsigned, so a start tick later than now would wrap to a huge elapsed
    // time; the comparison before it prevents that. The elapsed time must exceed the evade time,
    // not just equal it.
    if (bp != nullptr && bp->evade_time && now >= ctx.ai.chase_timer_start &&
        bt_ticks(*bp->evade_time) < now - ctx.ai.chase_timer_start)
        ctx.ai.ignore_busy = true;
}

// The request is set even for an index outside the kit, but a cooldown is recorded only for an
// index inside it. Whether the monster is idle and the ability ready is for the caller to check.
void request_ability(AiContext& ctx, std::size_t index, std::uint32_t now) {
    ai_stop(ctx);
    ctx.melee.monster_request = true;
    ctx.melee.monster_request_index = static_cast<std::uint8_t>(std::min<std::size_t>(index, 255));
    if (index >= ctx.kit.abilities.size()) return;
    const float cooldown = ctx.kit.abilities[index].cooldown;
    // Written as a negation so that a NaN cooldown is also treated as none.
    if (!(cooldown > 0.0f)) return;
    // New slots start at tick 0, which reads as ready, so growing the list puts no other ability
    // on cooldown.
    if (ctx.ai.ability_ready_at.size() < index + 1) ctx.ai.ability_ready_at.resize(index + 1, 0);
    ctx.ai.ability_ready_at[index] = ai_after(now, cooldown);
}

bool in_ability_range(AiContext& ctx, const Blackboard& bb) {
    // A chaser that could not reach its target for long enough counts as in range wherever it
    // stands, even without a target.
    if (ctx.ai.ignore_busy) return true;
    // A choice made for an earlier target does not count for the current one.
    if (!ctx.target || blackboard_object(bb, "AbilityTarget") != ctx.target->id) return false;
    const std::int64_t i = blackboard_int(bb, "Ability");
    if (i < 0 || static_cast<std::uint64_t>(i) >= ctx.kit.abilities.size()) return false;
    const KitAbility& a = ctx.kit.abilities[static_cast<std::size_t>(i)];
    if (a.target_type_zero || a.target_filter_3) return true;
    const float d = ai_distance(ctx.target->position, ctx.position);
    const float reach = a.range ? *a.range : is_melee(a) ? ai_default_reach(ctx.kit) : ranged_reach(a);
    // The reach itself is in range, and a NaN distance is not. The line of sight is tested last,
    // only once the distance fits.
    if (!(d <= reach)) return false;
    return ai_line_of_sight(ctx, ctx.target->position);
}

// ---------------------------------------------------------------- task bodies

BtResult pick_ability_directly(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    const auto name = bt_prop_str(node, "Ability");
    // A name that the kit does not know fails without touching the blackboard. A known ability
    // that cannot be used now, or has no target, fails and also clears the earlier choice.
    const auto index = name ? monster_kit_ability_index(ctx.kit, *name) : std::nullopt;
    if (!index) return R::Failed;
    if (ctx.target && ability_usable(ctx, *index, ctx.target->position)) {
        blackboard_set(bb, "Ability", static_cast<std::int64_t>(*index));
        blackboard_set(bb, "AbilityTarget", ctx.target->id);
        return R::Succeeded;
    }
    blackboard_remove(bb, "Ability");
    blackboard_remove(bb, "AbilityTarget");
    return R::Failed;
}

// Relies on an earlier pick having written "Ability", and does not test cooldown or conditions
// again. The clamp turns a negative index into 0 and one above 255 into 255.
BtResult ability_begin(AiContext& ctx, Blackboard& bb, std::uint32_t now) {
    if (!monster_idle(ctx) || !ctx.target) return R::Failed;
    const std::int64_t i = blackboard_int(bb, "Ability");
    request_ability(ctx, static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, 255)), now);
    return R::Succeeded;
}

// Needs no target and writes no "AbilityTarget". Unlike pick_ability_directly it does not ask
// ability_usable, so only an unknown name or a monster that is not idle makes it fail.
BtResult activate_ability_directly(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint32_t now) {
    std::string_view name;
    const auto key = bt_prop_str(node, "AbilityKey");
    const auto keyed = key ? std::find_if(ctx.ai.text_keys.begin(), ctx.ai.text_keys.end(),
                                          [&](const auto& p) { return p.first == *key; })
                           : ctx.ai.text_keys.end();
    // A text stored under the node's "AbilityKey" takes precedence over the ability named on the
    // node itself. The node's name is used when there is no such property or nothing is stored
    // under it.
    if (keyed != ctx.ai.text_keys.end()) {
        name = keyed->second;
    } else if (auto prop = bt_prop_str(node, "Ability")) {
        name = *prop;
    }
    const auto index = monster_kit_ability_index(ctx.kit, name);
    if (!index || !monster_idle(ctx)) return R::Failed;
    request_ability(ctx, *index, now);
    blackboard_set(bb, "Ability", static_cast<std::int64_t>(*index));
    return R::Succeeded;
}

// Fails only when the blueprint has no such retreat entry. Having no ability, losing the roll,
// being busy or being on cooldown all still succeed, so the retreat can go on without the ability.
BtResult retreat_ability(AiContext& ctx, Blackboard& bb, std::uint32_t now) {
    const MonsterBp* bp = ai_bp(ctx.kit);
    const std::int64_t raw = blackboard_int(bb, "RetreatIndex");
    // A negative index falls back to the first retreat entry.
    const std::size_t i = raw > 0 ? static_cast<std::size_t>(raw) : 0;
    if (bp == nullptr || i >= bp->retreats.size()) return R::Failed;
    const auto a = retreat_ability_index(ctx.kit, i);
    if (!a) return R::Succeeded;
    // The draw comes before the ready and idle tests, so it is consumed even when the ability
    // cannot start.
    if (!(bp->retreats[i].ability_chance > sim_rng_f64(ctx.rng))) return R::Succeeded;
    const bool ready = *a >= ctx.ai.ability_ready_at.size() || ctx.ai.ability_ready_at[*a] <= now;
    if (!melee_busy(ctx) && ctx.ai.dormant_transition == 2 && ctx.ai.escape_phase_state == 2 && ready)
        request_ability(ctx, *a, now);
    return R::Succeeded;
}

// The first entry with the node's class name decides the result; later entries of the same name
// are not tried. Its index becomes the escape phase, and the start tick and state are set along
// with it.
BtResult thief_activate_ability(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint32_t now) {
    const auto name = bt_prop_str(node, "Ability");
    if (!ctx.kit.thief || !name) return R::Failed;
    const auto& list = ctx.kit.thief->abilities;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].class_name != *name) continue;
        if (ctx.ai.escape_phase_state != 2) return R::Failed;
        // Phase cooldowns are pairs of list index and ready tick, kept apart from ability_ready_at
        // because they index the thief's list, not the kit's abilities.
        const bool cooling = std::any_of(ctx.ai.phase_cooldowns.begin(), ctx.ai.phase_cooldowns.end(),
                                         [&](const auto& e) { return e.first == i && now < e.second; });
        if (cooling) return R::Failed;
        if (list[i].cooldown > 0.0f) {
            // Dropping the old pair first keeps one pair per index; an expired pair would
            // otherwise stay in the list.
            std::erase_if(ctx.ai.phase_cooldowns, [&](const auto& e) { return e.first == i; });
            ctx.ai.phase_cooldowns.emplace_back(i, ai_after(now, list[i].cooldown));
        }
        blackboard_set(bb, ai_key(node, "ActivatingAbility"), static_cast<std::int64_t>(i));
        ai_stop(ctx);
        // The open second condition of a phase start never blocks it.
        ctx.ai.escape_phase = static_cast<std::int32_t>(i);
        ctx.ai.escape_phase_at = now;
        ctx.ai.escape_phase_state = 0;
        return R::Succeeded;
    }
    return R::Failed;
}

// Always succeeds; the outcome is in the "Flank" and "Retreat" keys. If either is already set
// nothing is rolled, so a decision stands until its key is cleared.
BtResult check_action_on_ability(AiContext& ctx, Blackboard& bb) {
    if (blackboard_bool(bb, "Flank") || blackboard_bool(bb, "Retreat")) return R::Succeeded;
    const MonsterBp* bp = ai_bp(ctx.kit);
    if (bp != nullptr && !bp->folder.empty()) {
        // Retreat is rolled before flank and wins when it hits. If no retreat entry can be picked,
        // control goes on to the flank roll.
        if (bp->retreat_chance.value_or(0.0) > sim_rng_f64(ctx.rng)) {
            if (auto j = pick_retreat_index(ctx.kit, ctx.rng)) {
                blackboard_set(bb, "Retreat", true);
                blackboard_set(bb, "RetreatIndex", static_cast<std::int64_t>(*j));
                return R::Succeeded;
            }
        }
        // One blocked tag on the monster ends the task before the flank roll, so no draw is used
        // for it.
        for (const std::string& tag : bp->flank_blocked_tags)
            if (std::find(ctx.tags.begin(), ctx.tags.end(), fnv1a32(tag)) != ctx.tags.end()) return R::Succeeded;
        if (bp->flank_chance.value_or(0.0) > sim_rng_f64(ctx.rng)) blackboard_set(bb, "Flank", true);
        return R::Succeeded;
    }
    // Without a blueprint folder there are no chances to read, so a monster with at least one
    // melee ability flanks 30 percent of the time. Retreat is not considered on this path.
    const bool melee = std::any_of(ctx.kit.abilities.begin(), ctx.kit.abilities.end(), is_melee);
    if (melee && sim_rng_chance(ctx.rng, 0.3)) blackboard_set(bb, "Flank", true);
    return R::Succeeded;
}

// Fails only without a target. Closer than the retreat range the retreat is certain, with no
// chance roll; the only draw is for which entry to use.
BtResult check_retreat_on_distance(AiContext& ctx, Blackboard& bb) {
    if (!ctx.target) return R::Failed;
    const MonsterBp* bp = ai_bp(ctx.kit);
    if (bp != nullptr && bp->retreat_range && *bp->retreat_range > 0.0f &&
        ai_distance(ctx.target->position, ctx.position) < *bp->retreat_range) {
        if (auto j = pick_retreat_index(ctx.kit, ctx.rng)) {
            blackboard_set(bb, "Retreat", true);
            blackboard_set(bb, "RetreatIndex", static_cast<std::int64_t>(*j));
        }
    }
    return R::Succeeded;
}

BtResult check_chase_result(AiContext& ctx, const BtNode& node, const Blackboard& bb, std::uint32_t now) {
    const MonsterBp* bp = ai_bp(ctx.kit);
    const bool chaser = bp != nullptr && bp->actor_type == 12;
    // Monsters of other actor types, and nodes whose target key does not name the current target,
    // leave the chase timer as it is.
    if (!chaser || !ctx.target || blackboard_object(bb, bt_prop_str(node, "Target").value_or("")) != ctx.target->id)
        return R::Succeeded;
    // Reaching the target resets both the flag and the timer, so the evade time measures one
    // unbroken stretch of failed checks rather than their sum.
    if (ai_reachable(ctx, ctx.target->position)) {
        ctx.ai.ignore_busy = false;
        ctx.ai.chase_timer_running = false;
    } else {
        chase_timer_step(ctx, now);
    }
    return R::Succeeded;
}

// ---------------------------------------------------------------- per-monster pieces

std::vector<std::uint32_t> ai_monster_tag_hashes(const MonsterKit& kit, const Buffs* buffs) {
    std::vector<std::uint32_t> out = kit.granted_tags;
    if (buffs != nullptr)
        for (const BuffEntry& b : buffs->list)
            if (const auto* t = b.as<buff::GrantedTag>()) out.push_back(t->tag);
    return out;
}

// Kinds other than 1 only raise "InterruptAbility". Kind 1 also looks up the follow-up ability by
// name and stores the first match; when none matches, pending and its index keep their earlier
// values.
void ai_blackboard_interrupt(const AiInterrupt& request, Blackboard& bb, bool& pending, std::uint8_t& pending_index,
                             const MonsterKit& kit) {
    if (request.kind != 1) {
        blackboard_set(bb, "InterruptAbility", true);
        return;
    }
    blackboard_set(bb, "InterruptAction", true);
    if (request.clear_activation_time) blackboard_remove(bb, "AbilityActivateTime");
    // The bound of 256 keeps the index within the 8 bits it is stored in.
    for (std::size_t i = 0; i < kit.abilities.size() && i < 256; ++i) {
        if (kit.abilities[i].ability == request.ability) {
            pending = true;
            pending_index = static_cast<std::uint8_t>(i);
            return;
        }
    }
}

// Requests keep the order of the kit's rules. Rules of a kind other than 1 apply to hits from any
// side, and a kit without behaviours gives an empty list.
std::vector<AiInterrupt> ai_hit_interrupts(const MonsterKit& kit, bool from_behind) {
    std::vector<AiInterrupt> out;
    if (!kit.npc_behaviors) return out;
    for (const NpcBehavior& rule : kit.npc_behaviors->on_damage) {
        if (rule.kind == 1 && !from_behind) continue;  // asks for a hit from behind
        out.push_back(AiInterrupt{rule.kind, rule.flag, rule.ability_class.value_or("")});
    }
    return out;
}

// Removes every pair with this key, not just the first; an absent key changes nothing.
void ai_named_abilities_remove(std::vector<std::pair<std::string, std::string>>& named, std::string_view key) {
    std::erase_if(named, [&](const auto& p) { return p.first == key; });
}

// An ability beyond the end of a short weight row is treated as having weight 0. Each index
// returned therefore has a positive weight, which lets pick_ability read weights[c] without a
// bounds check.
std::vector<std::uint8_t> ai_weighted_usable_abilities(const AiContext& ctx, std::size_t first, std::size_t end,
                                                       std::span<const double> weights, glm::vec3 target) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = first; i < end && i < ctx.kit.abilities.size(); ++i)
        if (i < weights.size() && weights[i] > 0.0 && ability_usable(ctx, i, target))
            out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

std::vector<std::uint8_t> ai_melee_abilities(const MonsterKit& kit, std::size_t first, std::size_t end) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = first; i < end && i < kit.abilities.size(); ++i)
        if (is_melee(kit.abilities[i])) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// The exact complement of ai_melee_abilities over the same span, so the two together cover each
// ability once.
std::vector<std::uint8_t> ai_ranged_abilities(const MonsterKit& kit, std::size_t first, std::size_t end) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = first; i < end && i < kit.abilities.size(); ++i)
        if (!is_melee(kit.abilities[i])) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// An ability's own range replaces the default reach even when it is shorter, and a target at
// exactly that distance is in reach.
std::vector<std::uint8_t> ai_melee_abilities_in_reach(const MonsterKit& kit, std::size_t first, std::size_t end,
                                                      float distance) {
    std::vector<std::uint8_t> out;
    const float reach = ai_default_reach(kit);
    for (std::size_t i = first; i < end && i < kit.abilities.size(); ++i) {
        const KitAbility& a = kit.abilities[i];
        if (is_melee(a) && distance <= a.range.value_or(reach)) out.push_back(static_cast<std::uint8_t>(i));
    }
    return out;
}

// A blocked line rules out every ranged ability. Here the projectile's range comes before the
// ability's own, whereas in_ability_range puts the ability's own range first.
std::vector<std::uint8_t> ai_ranged_abilities_in_range(const MonsterKit& kit, std::size_t first, std::size_t end,
                                                       float distance, bool clear_line) {
    std::vector<std::uint8_t> out;
    if (!clear_line) return out;
    for (std::size_t i = first; i < end && i < kit.abilities.size(); ++i) {
        const KitAbility& a = kit.abilities[i];
        if (!is_melee(a) && ranged_reach(a) >= distance) out.push_back(static_cast<std::uint8_t>(i));
    }
    return out;
}

}  // namespace gs_sim
