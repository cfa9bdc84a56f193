/*
 * Runs the leaf work of the monsters' behaviour trees: the hooks at the end take a node and pick
 * the code to run from its class name. A task start may finish at once or answer InProgress, after
 * which the tick function for the same class carries on from what the start left in
 * `BtTaskMemory`. Tasks, services and decorators pass results to one another through the
 * blackboard and the timers and flags in `ctx.ai`, while movement leaves through `ctx.move`.
 * Decorators receive no tick number, so they compare with `ctx.ai.task_now`, which the task and
 * service entry points store before doing anything else. Path search and ray helpers shared with
 * the other AI code sit between the dispatch and the entry points.
 */
#include "gs_sim/monsters/ai_tasks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>

#include "gs_sim/maps/nav.hpp"
#include "gs_sim/monsters/ai.hpp"
#include "gs_sim/monsters/ai_abilities.hpp"
#include "gs_sim/monsters/ai_places.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using R = BtResult;

namespace {

// A zero, infinite or NaN length gives the zero vector, so a monster standing on its goal gets no
// direction instead of a division by zero. (3, 4) has length 5 and gives (0.6, 0.8).
glm::vec2 normalised(glm::vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec2(0.0f);
    return v / len;
}

// The filter of every AI ray: layers by mask, the monster and its target left
// out, only living entities.
phys::QueryFilter ray_filter(const AiContext& ctx, std::uint32_t mask) {
    phys::QueryFilter f = phys::QueryFilter::from_mask(mask);
    f.exclude(ctx.entity);
    if (ctx.target) f.exclude(ctx.target->entity);
    const whorl::World* world = &ctx.world;
    // The lambda lives on inside the returned filter, so it copies the world pointer; capturing
    // the local by reference would leave it dangling. The filter must not be used after the world
    // is gone.
    f.predicate = [world](whorl::Entity e) { return world->is_alive(e); };
    return f;
}

// True when something in the mask's layers lies between the two points. Coinciding points have no
// direction to cast along: they count as unblocked and leave the ray counter alone.
bool ray_hits(AiContext& ctx, glm::vec3 from, glm::vec3 to, std::uint32_t mask) {
    const glm::vec3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0f)) return false;
    if (ctx.rays != nullptr) ++*ctx.rays;
    return phys::ray_blocked(ctx.world, from, d / length, length, true, ray_filter(ctx, mask));
}

// ---------------------------------------------------------------- class tables

enum class Task : std::uint8_t {
    // None stands for a class name the table does not hold. `start_task` lets such a task succeed,
    // and `ai_task_montage_index` takes it as the sign that a kit montage may serve the class.
    None, AbilityBegin, AbilityEnd, AbilityInterval, ActivateAbilityDirectly, ActivateAbilityNextTime,
    AlertSuspiciousEnd, BeginDormant, ChaseFailed, CheckActionOnAbility, CheckChaseResult, CheckReached,
    CheckRetreatOnDistance, ClearInterrupts, FaceTo, Move, Hold, FindFleePath, FleeBegin,
    FindRetreatLocation, FindWanderLocation, FlankBegin, FlankClear, FleeReachPoint, HoverBegin,
    RiseBegin, FeintBegin, FlyerFlankBegin, ThiefActivateAbility, ThiefFindRunAway, ThiefSelectWander,
    ThiefWaitEscapable, LeaveCombat, PatrolBegin, PatrolReachPoint, SetWanderBaseLocation,
    SetWanderInterval, SetWanderOnce, PickAbility, PickAbilityDirectly, PickActionTarget,
    PickFeintTarget, PickActionTargetGhost, PickActionTargetFly, PickSummon, RetreatAbility,
    RetreatClear, RiseClear, SetAbilityActivateRange, SetAbilityAngleRange, SetThreatTarget,
    TakeAttackStyle, WaitAbilityComplete, WanderIdle, WendigoPickSequence, WendigoPickMode,
};

// Exact, case-sensitive lookup in a table built on the first call; its keys view string literals,
// so they stay valid. Several classes share one task, such as the walking and flying moves. A new
// task needs an enum value, a row here and a case in `start_task`, and one in `tick_task` too if
// it can answer InProgress, because the default there ends it with success.
Task task_of(std::string_view cls) {
    static const std::unordered_map<std::string_view, Task> table = {
        {"BTT_AbilityBegin_C", Task::AbilityBegin},
        {"BTT_AbilityEnd_C", Task::AbilityEnd},
        {"BTT_AbilityInterval_C", Task::AbilityInterval},
        {"BTT_ActivateAbilityDirectly_C", Task::ActivateAbilityDirectly},
        {"BTT_ActivateAbilityNextTime_C", Task::ActivateAbilityNextTime},
        {"BTT_AlertSuspiciousEnd_C", Task::AlertSuspiciousEnd},
        {"BTT_BeginDormant_C", Task::BeginDormant},
        {"BTT_ChaseFailed_C", Task::ChaseFailed},
        {"BTT_CheckActionOnAbility_C", Task::CheckActionOnAbility},
        {"BTT_CheckChaseResult_C", Task::CheckChaseResult},
        {"BTT_CheckReached_C", Task::CheckReached},
        {"BTT_CheckRetreatOnDistance_C", Task::CheckRetreatOnDistance},
        {"BTT_ClearInterrupts_C", Task::ClearInterrupts},
        {"BTT_FaceTo_C", Task::FaceTo},
        {"BTT_FlyTo_C", Task::Move},
        {"BTT_MoveTo_C", Task::Move},
        {"BTT_FlyTo_Monster_Inscet_Fly_C", Task::Move},
        {"BTT_RiseFly_Monster_Inscet_Fly_C", Task::Move},
        {"BTT_HoverFly_Monster_Inscet_Fly_C", Task::Move},
        {"BTT_FeintFly_Monster_Inscet_Fly_C", Task::Move},
        {"BTT_Hold_C", Task::Hold},
        {"BTT_Stun_C", Task::Hold},
        {"BTT_FindFleePath_C", Task::FindFleePath},
        {"BTT_FleeBegin_C", Task::FleeBegin},
        {"BTT_FindRetreatLocation_C", Task::FindRetreatLocation},
        {"BTT_FindWanderLocation_C", Task::FindWanderLocation},
        {"BTT_FlankBegin_C", Task::FlankBegin},
        {"BTT_FlankClear_C", Task::FlankClear},
        {"BTT_FleeReachPoint_C", Task::FleeReachPoint},
        {"BTT_HoverBegin_Monster_Inscet_Fly_C", Task::HoverBegin},
        {"BTT_RiseBegin_Monster_Inscet_Fly_C", Task::RiseBegin},
        {"BTT_FeintBegin_Monster_Inscet_Fly_C", Task::FeintBegin},
        {"BTT_FlankBegin_Monster_Inscet_Fly_C", Task::FlyerFlankBegin},
        {"BTT_Goblin_Thief_ActivateAbility_C", Task::ThiefActivateAbility},
        {"BTT_Goblin_Thief_FindRunAwayLocation_C", Task::ThiefFindRunAway},
        {"BTT_Goblin_Thief_SelectWanderAbility_C", Task::ThiefSelectWander},
        {"BTT_Goblin_Thief_WaitEscapable_C", Task::ThiefWaitEscapable},
        {"BTT_LeaveCombat_C", Task::LeaveCombat},
        {"BTT_PatrolBegin_C", Task::PatrolBegin},
        {"BTT_PatrolReachPoint_C", Task::PatrolReachPoint},
        {"BTT_SetWanderBaseLocation_C", Task::SetWanderBaseLocation},
        {"BTT_SetWanderInterval_C", Task::SetWanderInterval},
        {"BTT_SetWanderOnce_C", Task::SetWanderOnce},
        {"BTT_PickAbility_C", Task::PickAbility},
        {"BTT_PickAbilityDirectly_C", Task::PickAbilityDirectly},
        {"BTT_PickActionTarget_C", Task::PickActionTarget},
        {"BTT_PickFeintTarget_Inscet_Fly_C", Task::PickFeintTarget},
        {"BTT_PickActionTarget_Ghost_C", Task::PickActionTargetGhost},
        {"BTT_PickActionTarget_Inscet_Fly_C", Task::PickActionTargetFly},
        {"BTT_PickSummon_C", Task::PickSummon},
        {"BTT_RetreatAbility_C", Task::RetreatAbility},
        {"BTT_RetreatClear_C", Task::RetreatClear},
        {"BTT_RiseClear_C", Task::RiseClear},
        {"BTT_SetAbilityActivateRange_C", Task::SetAbilityActivateRange},
        {"BTT_SetAbilityAngleRange_C", Task::SetAbilityAngleRange},
        {"BTT_SetThreatTargetAsAbilityTarget_C", Task::SetThreatTarget},
        {"BTT_Wendigo_SelectAbilityTarget_C", Task::SetThreatTarget},
        {"BTT_TakeAttackStyle_Inscet_Fly_C", Task::TakeAttackStyle},
        {"BTT_WaitAbilityComplete_C", Task::WaitAbilityComplete},
        {"BTT_WanderIdle_C", Task::WanderIdle},
        {"BTT_Wendigo_PickAbilitySequence_C", Task::WendigoPickSequence},
        {"BTT_Wendigo_PickMode_C", Task::WendigoPickMode},
    };
    auto it = table.find(cls);
    return it == table.end() ? Task::None : it->second;
}


// A list shorter than expected reads as a missing value, so callers apply one fallback for both
// cases.
std::optional<float> bp_entry(const std::vector<std::optional<float>>& list, std::size_t i) {
    return i < list.size() ? list[i] : std::nullopt;
}

// Speed override from a kit value: on when the value is there and above 0.
void speed_override(AiContext& ctx, std::optional<float> speed) {
    if (speed && *speed > 0.0f) {
        ctx.move.speed = *speed;
    } else {
        // A missing or non-positive value clears the override, so a speed set by an earlier
        // service does not carry over into this one.
        ctx.move.speed.reset();
    }
}

// The retreat entry chosen by the blackboard's RetreatIndex. A negative index is raised to 0 and
// one past the end gives null: with three entries, -1 picks the first and 3 picks none. The
// pointer refers into the kit's own data, so it must not outlive the kit.
const Retreat* retreat_entry(const AiContext& ctx, const Blackboard& bb) {
    const MonsterBp* bp = ai_bp(ctx.kit);
    if (bp == nullptr) return nullptr;
    const std::int64_t i = std::max<std::int64_t>(blackboard_int(bb, "RetreatIndex"), 0);
    return static_cast<std::uint64_t>(i) < bp->retreats.size() ? &bp->retreats[static_cast<std::size_t>(i)]
                                                               : nullptr;
}

// -1 means the kit has no such value. Callers here compare the result with 12, so those kits skip
// the chase-timer handling.
std::int64_t npc_state(const MonsterKit& kit) {
    const MonsterBp* bp = ai_bp(kit);
    return bp != nullptr && bp->actor_type ? *bp->actor_type : -1;
}

// Recognises the rise, hover and feint flights, whose names end in "Fly_Monster_Inscet_Fly_C".
// "BTT_FlyTo_Monster_Inscet_Fly_C" does not match, because "To" follows its first "Fly"; the abort
// code therefore names that class itself.
bool is_flyer_move_class(std::string_view cls) {
    static constexpr std::string_view suffix = "Fly_Monster_Inscet_Fly_C";
    return cls.size() >= 24 && cls.ends_with(suffix);
}

// ---------------------------------------------------------------- Shadow King

float boss_cooldown(const BossPhaseTimings& b, std::size_t i) {
    // A missing cooldown reads as 0 seconds rather than past the end of the list.
    return i < b.cooldowns.size() ? b.cooldowns[i] : 0.0f;
}
// A missing threshold reads as 0. The phase check asks for a threshold above the health fraction,
// so with 0 no health from 0 upwards triggers the change.
double boss_threshold(const BossPhaseTimings& b, std::size_t i) {
    return i < b.thresholds.size() ? b.thresholds[i] : 0.0;
}

// The phase (0-3) named by "BTT_Shadow_King_Attack5TimeInP<1-4>_C".
std::optional<std::size_t> attack5_phase(std::string_view cls) {
    constexpr std::string_view prefix = "BTT_Shadow_King_Attack5TimeInP";
    // After the prefix exactly three characters may follow: the digit and "_C".
    // "BTT_Shadow_King_Attack5TimeInP3_C" gives 2, which is also the index of that phase's Attack5
    // cooldown.
    if (!cls.starts_with(prefix) || cls.size() != prefix.size() + 3 || !cls.ends_with("_C"))
        return std::nullopt;
    const char digit = cls[prefix.size()];
    if (digit < '1' || digit > '4') return std::nullopt;
    return static_cast<std::size_t>(digit - '1');
}

// The boss record's cooldowns are, in order: Attack5 in phases 1-4, Attack7
// in phases 2 and 4, Attack9 in phases 3 and 4, the phase-2 time and the
// move cooldown; its thresholds the health fractions of phases 1 and 3.
BtResult shadow_king_task(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint32_t now) {
    // Without a boss record there are no timings to work from, so these tasks fail, even those
    // that would not read one.
    if (!ctx.kit.boss_phases) return R::Failed;
    const BossPhaseTimings& b = *ctx.kit.boss_phases;
    const std::string_view cls = node.class_name;
    // Writes go through `ai_key`, so a node can redirect a value to another blackboard key. A node
    // that redirects to SelfActor has the write dropped, which keeps that entry from being
    // overwritten.
    auto write = [&](std::string_view name, BbValue v) {
        const std::string_view key = ai_key(node, name);
        if (key == "SelfActor") return;
        blackboard_set(bb, key, v);
    };
    auto read_int = [&](std::string_view name) { return blackboard_int(bb, ai_key(node, name)); };
    if (cls == "BTT_Shadow_King_WakeUp_C") {
        write("Phase", std::int64_t{1});
        write("PhaseState", std::int64_t{1});
        write("MoveTimes", std::int64_t{0});
        write("MoveState", true);
    } else if (cls == "BTT_Shadow_King_CenterSet_C") {
        write("CentreLocation", ctx.ai.spawn_location + glm::vec3(0, 0, 80));
        write("CentreRotation", ctx.ai.spawn_location);
    } else if (cls == "BTT_Shadow_King_PhaseCheck_C") {
        // Moves at most one phase on: 1 to 2 and 3 to 4 on health, 2 to 3 once the stored time is
        // up. The health test is strict: with a threshold of 0.5, a fraction of 0.5 stays and 0.49
        // moves on. The task succeeds whether or not the phase changed.
        const std::int64_t p = read_int("Phase"), s = read_int("PhaseState");
        std::int64_t next = 0;
        if (p == 1 && boss_threshold(b, 0) > ctx.health_fraction) next = 2;
        else if (p == 2 && now >= ctx.ai.phase2_until) next = 3;
        else if (p == 3 && boss_threshold(b, 1) > ctx.health_fraction) next = 4;
        // A change is taken only in PhaseState 2, and taking it sets the state back to 1. The next
        // change therefore has to wait until PhaseStateChange writes 2 again, so the boss cannot
        // run through two phases in successive checks.
        if (next != 0 && s == 2) {
            write("Phase", next);
            write("PhaseState", std::int64_t{1});
        }
    } else if (cls == "BTT_Shadow_King_Phase2TimeIn_C") {
        // Stores the tick at which phase 2 ends; PhaseCheck compares against it, so this has to
        // run on entering phase 2 for the time to be measured from there.
        ctx.ai.phase2_until = ai_after(now, boss_cooldown(b, 8));
    } else if (const auto phase = attack5_phase(cls)) {
        ctx.ai.attack5_ready_at = ai_after(now, boss_cooldown(b, *phase));
    } else if (cls == "BTT_Shadow_King_Attack7TimeInP2_C") {
        ctx.ai.attack7_ready_at = ai_after(now, boss_cooldown(b, 4));
    } else if (cls == "BTT_Shadow_King_Attack7TimeInP4_C") {
        ctx.ai.attack7_ready_at = ai_after(now, boss_cooldown(b, 5));
    } else if (cls == "BTT_Shadow_King_Attack9TimeInP3_C") {
        ctx.ai.attack9_ready_at = ai_after(now, boss_cooldown(b, 6));
    } else if (cls == "BTT_Shadow_King_Attack9TimeInP4_C") {
        ctx.ai.attack9_ready_at = ai_after(now, boss_cooldown(b, 7));
    } else if (cls == "BTT_Shadow_King_MoveTimesClear_C") {
        write("MoveTimes", std::int64_t{0});
    } else if (cls == "BTT_Shadow_King_PhaseStateChange_C") {
        write("PhaseState", std::int64_t{2});
    } else if (cls == "BTT_Shadow_King_SelectSummonSkill_C") {
        // 4294967200 is the largest multiple of 100 that fits in 32 bits, so the 96 values from
        // there up are drawn again. Without that the low results would come up slightly more
        // often. A draw of 250 gives 50 + 1 = 51, and the range is 1 to 100. The loop can use more
        // than one number of the random stream.
        std::uint32_t w = ctx.rng.next_u32();
        while (w > 4294967199u) w = ctx.rng.next_u32();
        write("SummonSkillIndex", static_cast<std::int64_t>(w % 100 + 1));
    } else if (cls == "BTT_Shadow_King_CanNotMoveToCentre_C") {
        // Counts the failed attempt, clears MoveState and starts the move cooldown, which the
        // CheckMoveState decorator waits out through `move_ready_at`.
        write("MoveTimes", read_int("MoveTimes") + 1);
        write("MoveState", false);
        ctx.ai.move_ready_at = ai_after(now, boss_cooldown(b, 9));
    } else {
        // An unknown Shadow King class fails, whereas other class names missing from the task
        // table succeed in `start_task`.
        return R::Failed;
    }
    return R::Succeeded;
}

// ---------------------------------------------------------------- movement tasks

BtResult hold_tick(AiContext& ctx) {
    // Has no end of its own: it answers InProgress each time and lasts until the tree leaves the
    // task.
    ai_stop(ctx);
    return R::InProgress;
}

BtResult face_tick(AiContext& ctx, const BtNode& node, const Blackboard& bb) {
    ai_stop(ctx);
    const auto place = ai_bb_location(ctx, bb, bt_prop_str(node, "TargetKey").value_or(""));
    // An actor key resolves only while it names the current target, so losing or switching the
    // target fails the turn instead of leaving the monster facing an old place.
    if (!place) return R::Failed;
    // The tolerance is in degrees: the keyed blackboard number unless it is missing or 0, then the
    // node's Precision, then 10.
    float p = 10.0f;
    const auto keyed = bt_prop_str(node, "PrecisionKey");
    const auto from_key = keyed ? blackboard_number(bb, *keyed) : std::nullopt;
    if (from_key && *from_key != 0.0f) {
        p = *from_key;
    } else if (auto prop = bt_prop_f32(node, "Precision")) {
        p = *prop;
    }
    // No facing can be more than 180 degrees off, so such a tolerance is met without turning.
    if (p >= 180.0f) return R::Succeeded;
    const float a = ai_face_point(ctx, place->x, place->y);
    // The factor turns degrees into radians, the unit of the angle `ai_face_point` returns: 10
    // degrees become about 0.175.
    return a <= p * 0.017453292f ? R::Succeeded : R::InProgress;
}

// Waits out the pause that AbilityEnd stored as a tick number in AbilityActivateTime. The monster
// turns toward the ability's target meanwhile, but how far it has turned does not affect the
// result. With no stored time there is no pause and the task succeeds.
BtResult ability_interval_tick(AiContext& ctx, const Blackboard& bb, std::uint32_t now) {
    ai_stop(ctx);
    if (auto place = ai_bb_location(ctx, bb, "AbilityTarget")) ai_face_point(ctx, place->x, place->y);
    const auto t = blackboard_number(bb, "AbilityActivateTime");
    if (!t) return R::Succeeded;
    return *t <= static_cast<float>(now) ? R::Succeeded : R::InProgress;
}

// One step of walking or flying, run by the start call and by later ticks alike. It succeeds at
// the goal. It fails when the blackboard has no usable place, when the actor to follow is no
// longer the current target, or when the monster stays stuck. Arrival is tested before steering,
// so a finished move does not set a new direction.
BtResult move_tick(AiContext& ctx, const BtNode& node, const Blackboard& bb, BtTaskMemory& mem,
                   std::uint32_t now) {
    const glm::vec3 pos = ctx.position;
    const std::string_view d = bt_prop_str(node, "Target").value_or("");
    const bool flank_path = d == "FlankPath";
    // Where to: the next flank point, or the blackboard key's actor or place.
    glm::vec3 dest;
    bool toward_actor = false;
    if (flank_path) {
        // An empty flank list, or an index already past its end, counts as a finished path and not
        // as an error.
        if (mem.flank_index >= ctx.ai.flank_points.size()) return R::Succeeded;
        dest = ctx.ai.flank_points[static_cast<std::size_t>(mem.flank_index)];
    } else {
        auto v = blackboard_get(bb, d);
        if (!v) return R::Failed;
        if (const SimId* o = std::get_if<SimId>(&*v)) {
            // An actor is followed only while it is the current target; the context holds no
            // position for other actors here.
            if (!ctx.target || ctx.target->id != *o) return R::Failed;
            dest = ctx.target->position;
            toward_actor = true;
        } else if (const glm::vec3* p = std::get_if<glm::vec3>(&*v)) {
            dest = *p;
        } else {
            return R::Failed;
        }
    }
    // How near counts as there: the keyed radius, wider toward an actor and
    // along a flank path.
    std::string_view radius_key = "";
    if (auto k = bt_prop_str(node, "AcceptanceRadiusBlackboardKey")) {
        radius_key = *k;
    } else if (auto k2 = bt_prop_str(node, "AcceptanceRadiusDestinationBlackboardKey")) {
        radius_key = *k2;
    }
    // A missing or non-positive radius becomes 5 cm. Toward an actor that makes 75, and along a
    // flank path 50; a keyed 30 on a flank path makes 300. The two adjustments do not combine,
    // since a flank point is a place and not an actor.
    const auto keyed = blackboard_number(bb, radius_key);
    float r = keyed && *keyed > 0.0f ? *keyed : 5.0f;
    if (toward_actor) r += 70.0f;
    if (flank_path) r *= 10.0f;
    // Height gets at least 50 cm of tolerance even when the flat radius is small. With a radius of
    // 5, a flyer 60 cm off its height is still on its way up or down, and one 40 cm off is not.
    const float v_tol = std::max(r, 50.0f);
    // The way there: a flyer goes straight at its height; a walker follows
    // its navigation path (planned again each second or when the goal
    // moves), cutting straight across when the way is clear.
    glm::vec2 steer(dest.x - pos.x, dest.y - pos.y);
    bool vertical_open = false;
    if (ctx.kit.flyable) {
        ctx.ai.fly_height = dest.z;
        ctx.move.fly_height = dest.z;
        vertical_open = std::fabs(dest.z - pos.z) > v_tol;
    } else if (ai_has_nav(ctx)) {
        // 30 ticks make the second, and the goal may drift 150 cm before a new search. The sum is
        // taken in 64 bits so that it cannot wrap near the top of the tick range, which would
        // force a search each tick.
        if (!mem.path_planned || static_cast<std::uint64_t>(now) >= std::uint64_t{mem.planned_at} + 30 ||
            ai_distance(mem.planned_destination, dest) > 150.0f) {
            if (ctx.plans != nullptr) ++*ctx.plans;
            // Both ends are lowered by 90 cm to the height of the navigation nodes; the waypoint
            // test below lowers the monster's position by the same amount, so the two must change
            // together.
            auto path = ai_nav_path(*ctx.nav, pos - glm::vec3(0, 0, 90), dest - glm::vec3(0, 0, 90));
            // A failed search leaves an empty path but still counts as planned. The monster then
            // heads straight for the goal until the next search is due, instead of searching again
            // every tick.
            mem.path = path ? std::move(*path) : std::vector<glm::vec3>{};
            mem.path_index = 0;
            mem.planned_destination = dest;
            mem.path_planned = true;
            mem.planned_at = now;
        }
        // Drops waypoints the monster already stands on, within 35 cm across and 45 cm in height.
        // The last one is kept, so `path_index` stays a valid index into any path that is not
        // empty.
        while (mem.path_index + 1 < mem.path.size()) {
            const glm::vec3 p = mem.path[static_cast<std::size_t>(mem.path_index)];
            if (!(ai_flat_distance(p, pos) <= 35.0f && std::fabs(p.z - (pos.z - 90.0f)) <= 45.0f)) break;
            ++mem.path_index;
        }
        bool shortcut = false;
        // The straight way is considered only for a goal at nearly the same height; otherwise the
        // path may lead over stairs or a ramp that a straight line would miss.
        if (std::fabs(dest.z - pos.z) <= 50.0f) {
            const glm::vec2 m(pos.x, pos.y), e(dest.x, dest.y), md = e - m;
            // The floor of 1 prevents a division by zero when the goal is right above or below the
            // monster.
            const float len2 = std::max(md.x * md.x + md.y * md.y, 1.0f);
            shortcut = true;
            for (std::size_t i = static_cast<std::size_t>(mem.path_index); i < mem.path.size() && shortcut; ++i) {
                const glm::vec2 p(mem.path[i].x, mem.path[i].y);
                // Finds the point of the straight segment nearest to the waypoint. With the goal
                // 400 cm ahead on x and a waypoint at (100, 60), t is 0.25 and the nearest point
                // is (100, 0), so the waypoint lies 60 cm off and passes. At 80 cm it would end
                // the shortcut: a path bending that far aside may be going round something the
                // rays do not show.
                const float t = std::clamp(((p - m).x * md.x + (p - m).y * md.y) / len2, 0.0f, 1.0f);
                const glm::vec2 c = m + md * t;
                const glm::vec2 off = p - c;
                if (!(std::sqrt(off.x * off.x + off.y * off.y) <= 75.0f)) shortcut = false;
            }
            // The rays come last because they cost the most. One pair of points is raised by 60 cm
            // and the other lowered by 35, so a low obstacle blocks the shortcut even when the
            // view above it is free.
            shortcut = shortcut && ai_line_of_sight(ctx, dest) &&
                       !ray_hits(ctx, pos - glm::vec3(0, 0, 35), dest - glm::vec3(0, 0, 35), 3);
        }
        if (!shortcut && !mem.path.empty()) {
            const glm::vec3 p = mem.path[static_cast<std::size_t>(mem.path_index)];
            steer = glm::vec2(p.x - pos.x, p.y - pos.y);
        }
    }
    // Arrival: within the radius (a flyer still off its height hovers), or
    // passing the goal this tick.
    const float dist = ai_flat_distance(pos, dest);
    // On the start tick there is no earlier position to compare with, so neither the overshoot
    // test nor the stuck count applies.
    const bool first_tick = now == mem.started_at;
    const float moved = first_tick ? 0.0f : ai_flat_distance(mem.last_position, pos);
    bool arrived = false;
    bool hover = false;
    if (dist <= r) {
        if (vertical_open) {
            ai_stop(ctx);
            hover = true;
        } else {
            arrived = true;
        }
    } else if (dist <= moved && dist <= 100.0f && !vertical_open) {
        arrived = true;
    }
    if (arrived) {
        // On to the next flank point; this tick neither steers nor counts a
        // step, so the next one measures its step from the last counted place.
        if (flank_path && mem.flank_index + 1 < ctx.ai.flank_points.size()) {
            ++mem.flank_index;
            return R::InProgress;
        }
        ai_stop(ctx);
        return R::Succeeded;
    }
    // Face and move: with a focused target, face it while walking the way;
    // else face the way and walk where it faces, straight at the goal once
    // within a metre.
    if (!hover) {
        // With a focused target, facing and walking are separate, so the monster can circle or
        // back away while looking at it. The flank and retreat services set this flag.
        if (ctx.target && ctx.ai.focus_target) {
            ai_face_point(ctx, ctx.target->position.x, ctx.target->position.y);
            ctx.move.dir = normalised(steer);
        } else {
            ai_face_point(ctx, pos.x + steer.x, pos.y + steer.y);
            if (dist <= 100.0f) {
                ctx.move.dir = normalised(steer);
            } else {
                // Farther out, the monster walks where it currently faces, so a limited turn rate
                // bends its way into a curve. Close to the goal that curve could circle round it,
                // which is why the branch above steers directly.
                ctx.move.dir = glm::vec2(std::cos(ctx.yaw), std::sin(ctx.yaw));
            }
        }
    }
    // Half a second without moving fails the task.
    if (!first_tick) {
        // 0.1667 cm per tick is 5 cm per second at 30 ticks. The 15 slow ticks must follow one
        // another, as a single faster one sets the count back to 0. A flyer hovering to reach its
        // height is counted as well.
        if (ai_distance(mem.last_position, pos) < 0.16666667f) {
            if (++mem.counter >= 15) {
                ai_stop(ctx);
                return R::Failed;
            }
        } else {
            mem.counter = 0;
        }
    }
    mem.last_position = pos;
    return R::InProgress;
}

// ---------------------------------------------------------------- other running tasks

BtResult wait_ability_complete_tick(AiContext& ctx, BtTaskMemory& mem) {
    // Succeeds after a run of quiet ticks: no melee under way, and both the dormant and the escape
    // state at 2, their settled value. Anything busy starts the count again. `wait_until` is a
    // number of ticks here, not a tick to wait for: a delay of 0 ends on the first quiet tick, one
    // of 15 ticks on the sixteenth.
    ai_stop(ctx);
    if (melee_busy(ctx) || ctx.ai.dormant_transition != 2 || ctx.ai.escape_phase_state != 2) {
        mem.counter = 0;
        return R::InProgress;
    }
    mem.counter += 1;
    return mem.counter > mem.wait_until ? R::Succeeded : R::InProgress;
}

BtResult flee_reach_point_tick(AiContext& ctx, const BtNode& node, Blackboard& bb, const BtTaskMemory& mem,
                               std::uint32_t now) {
    ai_stop(ctx);
    if (now < mem.wait_until) return R::InProgress;
    const std::string_view index_key = ai_key(node, "FleePointIndex");
    const std::int64_t i = blackboard_int(bb, index_key);
    // Moves on to the next flee point while there is one. With three points, index 0 leads to 1
    // and 1 to 2, and from 2 the flight is complete. A negative index or an empty list also
    // completes it, so the tree is not left waiting for a point that does not exist.
    if (i >= 0 && static_cast<std::uint64_t>(i) + 1 < ctx.ai.flee_points.size()) {
        blackboard_set(bb, index_key, i + 1);
        blackboard_set(bb, ai_key(node, "FleePoint"), ctx.ai.flee_points[static_cast<std::size_t>(i + 1)]);
    } else {
        blackboard_set(bb, ai_key(node, "FleeCompleted"), true);
    }
    return R::Succeeded;
}

BtResult alert_suspicious_end_tick(const BtNode& node, Blackboard& bb, std::uint32_t now) {
    // The suspicion lasts until more than 60 ticks, two seconds, have passed since AlertStateTime.
    // A missing time reads as now, so the difference is 0 and the wait goes on.
    const float t = blackboard_number(bb, "AlertStateTime").value_or(static_cast<float>(now));
    if (static_cast<float>(now) - t <= 60.0f) return R::InProgress;
    // The default key must keep this spelling: the alert service clears the flag under the same
    // one.
    blackboard_set(bb, bt_prop_str(node, "AlertCompleted").value_or("AlertCompeleted"), true);
    return R::Succeeded;
}

// Writes `index` only when the ability is found, so a caller has to check the returned pointer
// before relying on it. The pointer refers into the kit.
const ThiefAbility* thief_ability_named(const MonsterKit& kit, std::string_view name, std::size_t* index) {
    if (!kit.thief) return nullptr;
    const auto i = ai_find_ability_by_name(kit.thief->abilities, name);
    if (!i) return nullptr;
    if (index != nullptr) *index = *i;
    return &kit.thief->abilities[*i];
}

// Entries pair an ability's index with the tick its cooldown ends. Those that have run out no
// longer match, so this test does not need them removed, and with several for one index any that
// still runs counts.
bool phase_cooling(const MonsterAi& ai, std::uint64_t index, std::uint32_t now) {
    return std::any_of(ai.phase_cooldowns.begin(), ai.phase_cooldowns.end(),
                       [&](const auto& e) { return e.first == index && now < e.second; });
}

BtResult thief_wait_escapable_tick(AiContext& ctx, const BtNode& node, std::uint32_t now) {
    ai_stop(ctx);
    if (!ctx.kit.thief) return R::Failed;
    std::size_t index = 0;
    const ThiefAbility* a = thief_ability_named(ctx.kit, bt_prop_str(node, "AbilityOpenPortal").value_or(""), &index);
    // Guards the unsigned subtraction: an engagement tick later than now gives 0 instead of a huge
    // elapsed time.
    const std::uint32_t since = now >= ctx.ai.engaged_at ? now - ctx.ai.engaged_at : 0;
    // Ticks become seconds at 30 a second and must exceed the escape time: for 20 seconds the
    // thief is ready 601 ticks after engaging, not 600. Until then, while the portal ability cools
    // down, or when its name is not in the kit, the task keeps waiting.
    const bool ready = ctx.ai.engaged && static_cast<float>(since) / 30.0f > ctx.kit.thief->escape_time && a != nullptr;
    if (!ready || phase_cooling(ctx.ai, index, now)) return R::InProgress;
    return R::Succeeded;
}

// ---------------------------------------------------------------- start table

BtResult begin_dormant(AiContext& ctx, const BtNode& node, std::uint32_t now) {
    // `dormant_transition` is 1 while falling dormant, 0 while waking and 2 when nothing is under
    // way. The task succeeds without waiting for the montage; a later WaitAbilityComplete is what
    // holds the tree until the value is 2.
    const bool dormant = bt_prop_bool(node, "Dormant").value_or(true);
    ai_stop(ctx);
    ctx.ai.dormant = dormant;
    float t = 0.0f;
    if (dormant) {
        if (!ctx.kit.dormant_montage) {
            ctx.ai.dormant_transition = 2;
            ctx.ai.dormant_transition_until = 0;
            return R::Succeeded;
        }
        // Falling dormant takes at most 3 seconds even with a longer montage, so 4.2 becomes 3.
        // Waking uses the full length of its montage.
        t = std::min(ctx.kit.dormant_montage->duration, 3.0f);
    } else {
        t = ctx.kit.wake_montage ? ctx.kit.wake_montage->duration : 0.0f;
    }
    if (t > 0.0f) {
        ctx.ai.dormant_transition = dormant ? 1 : 0;
        ctx.ai.dormant_transition_until = ai_after(now, t);
    } else {
        ctx.ai.dormant_transition = 2;
        ctx.ai.dormant_transition_until = 0;
    }
    return R::Succeeded;
}

// With `clear`, a missing target also removes Flank and Retreat, so the HasAction decorator no
// longer lets a manoeuvre through that was planned around it. The feint task passes false and
// leaves both in place.
BtResult pick_action_target(AiContext& ctx, const BtNode& node, Blackboard& bb, bool clear) {
    if (!ctx.target) {
        if (clear) {
            blackboard_remove(bb, "Flank");
            blackboard_remove(bb, "Retreat");
        }
        return R::Failed;
    }
    blackboard_set(bb, ai_key(node, "ActionTarget"), ctx.target->id);
    return R::Succeeded;
}

BtResult start_task(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& mem, std::uint32_t now) {
    const std::string_view cls = node.class_name;
    // This has to come before the table lookup: these names are not in it and would otherwise pass
    // as unknown tasks that succeed without doing anything.
    if (cls.starts_with("BTT_Shadow_King_")) return shadow_king_task(ctx, node, bb, now);
    switch (task_of(cls)) {
        case Task::None:
            return R::Succeeded;
        case Task::AbilityBegin:
            return ability_begin(ctx, bb, now);
        case Task::AbilityEnd: {
            const MonsterBp* bp = ai_bp(ctx.kit);
            const float interval = bp && bp->ability_interval ? *bp->ability_interval : 0.6f;
            const float deviation = bp && bp->ability_interval_deviation ? *bp->ability_interval_deviation : 0.0f;
            // Spreads the pause evenly around the interval. With 0.6 and a deviation of 0.2, a
            // roll of 0 gives 0.4 seconds and one near 1 gives almost 0.8. The number is drawn
            // even when the deviation is 0, so the random stream moves on by the same amount for
            // every kit.
            const float t = (2.0f * sim_rng_f32(ctx.rng) - 1.0f) * deviation + interval;
            blackboard_set(bb, "AbilityActivateTime", static_cast<float>(ai_after(now, t)));
            return R::Succeeded;
        }
        case Task::AbilityInterval:
            mem.last_position = ctx.position;
            return ability_interval_tick(ctx, bb, now);
        case Task::ActivateAbilityDirectly:
            return activate_ability_directly(ctx, node, bb, now);
        case Task::ActivateAbilityNextTime:
            ctx.ai.next_ability_pending = true;
            // The next ability is held as an 8-bit index, so just the low byte of the blackboard
            // value is kept. The task then lasts 9 ticks, 0.3 seconds.
            ctx.ai.next_ability = static_cast<std::uint8_t>(blackboard_int(bb, "Ability") & 0xFF);
            mem.wait_until = now + 9;
            return R::InProgress;
        case Task::AlertSuspiciousEnd:
            // The test is left to the tick function, so the suspicion does not end on the tick it
            // starts.
            return R::InProgress;
        case Task::BeginDormant:
            return begin_dormant(ctx, node, now);
        case Task::ChaseFailed:
            // Fails for every monster, which tells the tree that the chase is lost; those of kind
            // 12 also advance their chase timer on the way.
            if (npc_state(ctx.kit) == 12) chase_timer_step(ctx, now);
            return R::Failed;
        case Task::CheckActionOnAbility:
            return check_action_on_ability(ctx, bb);
        case Task::CheckChaseResult:
            return check_chase_result(ctx, node, bb, now);
        case Task::CheckReached: {
            const auto place = ai_bb_location(ctx, bb, bt_prop_str(node, "DestinationBlackboardKey").value_or(""));
            if (!place) return R::Failed;
            const float radius = bt_prop_f32(node, "AcceptanceRadius").value_or(50.0f);
            // The test is strict and ignores height: with the default radius, 50 cm away has not
            // arrived yet, and a place on the floor above can count as reached.
            return ai_flat_distance(ctx.position, *place) < radius ? R::Succeeded : R::Failed;
        }
        case Task::CheckRetreatOnDistance:
            return check_retreat_on_distance(ctx, bb);
        case Task::ClearInterrupts:
            blackboard_remove(bb, "InterruptAction");
            blackboard_remove(bb, "InterruptAbility");
            return R::Succeeded;
        case Task::FaceTo:
            mem.last_position = ctx.position;
            return face_tick(ctx, node, bb);
        case Task::Move:
            // Set before the step because `move_tick` does not store the position on every way
            // out: moving on to the next flank point returns first, and the following tick would
            // then measure from a stale place.
            mem.last_position = ctx.position;
            return move_tick(ctx, node, bb, mem, now);
        case Task::Hold:
            mem.last_position = ctx.position;
            return hold_tick(ctx);
        case Task::FindFleePath:
            return find_flee_path(ctx, node, bb);
        case Task::FleeBegin:
            return flee_begin(ctx, node, bb);
        case Task::FindRetreatLocation:
            return find_retreat_location(ctx, bb);
        case Task::FindWanderLocation:
            return find_wander_location(ctx, node, bb);
        case Task::FlankBegin:
            return flank_begin(ctx, bb);
        case Task::FlankClear:
            blackboard_remove(bb, "Flank");
            return R::Succeeded;
        case Task::FleeReachPoint: {
            ai_stop(ctx);
            const float lo = ai_flee_value(ctx.kit, 7, 0.5f), hi = ai_flee_value(ctx.kit, 8, 1.0f);
            // Pauses at the point for a random time between the two bounds, 0.5 to 1 second by
            // default; a roll of 0.5 gives 0.75. An upper bound below the lower one leaves just
            // the lower.
            mem.wait_until = ai_after(now, lo + sim_rng_f32(ctx.rng) * std::max(hi - lo, 0.0f));
            return R::InProgress;
        }
        case Task::HoverBegin:
            return flyer_pattern_begin(ctx, FlyerStyle::Hover, bb);
        case Task::RiseBegin:
            return flyer_pattern_begin(ctx, FlyerStyle::Rise, bb);
        case Task::FeintBegin:
            return flyer_pattern_begin(ctx, FlyerStyle::Feint, bb);
        case Task::FlyerFlankBegin:
            return flyer_pattern_begin(ctx, FlyerStyle::Flank, bb);
        case Task::ThiefActivateAbility:
            return thief_activate_ability(ctx, node, bb, now);
        case Task::ThiefFindRunAway:
            return thief_find_run_away_location(ctx, bb);
        case Task::ThiefSelectWander: {
            const auto v = sim_rng_range_u32(ctx.rng, 0, 4).value_or(0);
            // Abilities are numbered from 1 for the CheckWanderAbility decorator, so a draw that
            // yields nothing falls back to ability 1.
            blackboard_set(bb, ai_key(node, "WanderAbility"), static_cast<std::int64_t>(v) + 1);
            return R::Succeeded;
        }
        case Task::ThiefWaitEscapable:
            return thief_wait_escapable_tick(ctx, node, now);
        case Task::LeaveCombat:
            // Forgets the target. For kind 12 the chase state goes with it, or the next fight
            // would begin with the old timer running.
            ctx.ai.target.reset();
            if (npc_state(ctx.kit) == 12) {
                ctx.ai.ignore_busy = false;
                ctx.ai.chase_timer_running = false;
            }
            return R::Succeeded;
        case Task::PatrolBegin:
            return patrol_begin(ctx, node, bb);
        case Task::PatrolReachPoint:
            return patrol_reach_point(ctx, node, bb, mem, now);
        case Task::SetWanderBaseLocation:
            return set_wander_base_location(ctx, node, bb);
        case Task::SetWanderInterval:
            return set_wander_interval(ctx, node, bb);
        case Task::SetWanderOnce:
            blackboard_set(bb, "WanderOnce", true);
            return R::Succeeded;
        case Task::PickAbility:
            return pick_ability(ctx, bb) ? R::Succeeded : R::Failed;
        case Task::PickAbilityDirectly:
            return pick_ability_directly(ctx, node, bb);
        case Task::PickActionTarget:
            return pick_action_target(ctx, node, bb, true);
        case Task::PickFeintTarget:
            return pick_action_target(ctx, node, bb, false);
        case Task::PickActionTargetGhost: {
            if (pick_action_target(ctx, node, bb, true) == R::Failed) return R::Failed;
            std::int64_t s = 2;
            // The result carries two choices. The tens say which manoeuvre comes first: 11 and 12
            // satisfy the RetreatFlank decorator (below 19), 21 and 22 the FlankRetreat one (above
            // 19). An even unit adds the extra flank, and at half health or less it is always 2. A
            // roll of 2 with the odd flag gives 22: flank, retreat, and the extra flank. Healthy
            // ghosts draw two random numbers, hurt ones a single one.
            if (ctx.health_fraction > 0.5) s = (ctx.rng.next_u32() & 1) != 0 ? 2 : 1;
            const bool odd = (ctx.rng.next_u32() & 1) != 0;
            blackboard_set(bb, ai_key(node, "MoveActionStyle"), odd ? s + 20 : s + 10);
            return R::Succeeded;
        }
        case Task::PickActionTargetFly: {
            if (pick_action_target(ctx, node, bb, true) == R::Failed) return R::Failed;
            const std::string_view key = ai_key(node, "MoveActionStyle");
            const std::int64_t c = blackboard_int(bb, key);
            std::int64_t d = (ctx.rng.next_u32() & 3) + 1;
            // Keeps the flyer from repeating its last style: when the draw matches, the style
            // before it is taken, wrapping from 1 to 4. After style 3 a draw of 3 becomes 2, so 2
            // is twice as likely as 1 or 4.
            if (d == c) d = c == 1 ? 4 : c - 1;
            blackboard_set(bb, key, d);
            return R::Succeeded;
        }
        case Task::PickSummon: {
            const auto* list = bt_prop_texts(node, "Abilities");
            if (list == nullptr || list->empty()) return R::Failed;
            // The draw indexes the list directly, so the upper bound has to be exclusive. The size
            // is capped before the cast so that it cannot wrap.
            const auto i = sim_rng_range_u32(ctx.rng, 0, static_cast<std::uint32_t>(std::min<std::size_t>(list->size(), 0xFFFFFFFFu))).value_or(0);
            const std::string key(bt_prop_str(node, "Summon").value_or("Summon"));
            // Removes the earlier choice under this key before adding the new one; otherwise
            // repeated picks would pile up entries for the same key.
            ai_named_abilities_remove(ctx.ai.text_keys, key);
            ctx.ai.text_keys.emplace_back(key, (*list)[i]);
            return R::Succeeded;
        }
        case Task::RetreatAbility:
            return retreat_ability(ctx, bb, now);
        case Task::RetreatClear:
            blackboard_remove(bb, "Retreat");
            return R::Succeeded;
        case Task::RiseClear:
            blackboard_remove(bb, "Retreat");
            blackboard_remove(bb, "Flank");
            return R::Succeeded;
        case Task::SetAbilityActivateRange:
            blackboard_set(bb, "AbilityActivateRange", ability_activate_range(ctx, bb));
            return R::Succeeded;
        case Task::SetAbilityAngleRange: {
            const std::int64_t i = blackboard_int(bb, "Ability");
            // 30 degrees applies when the ability index is out of range as well as when the
            // ability has no angle of its own.
            float angle = 30.0f;
            if (i >= 0 && static_cast<std::uint64_t>(i) < ctx.kit.abilities.size())
                angle = ctx.kit.abilities[static_cast<std::size_t>(i)].angle.value_or(30.0f);
            blackboard_set(bb, "AbilityAngleRange", angle);
            return R::Succeeded;
        }
        case Task::SetThreatTarget:
            if (!ctx.target) return R::Failed;
            blackboard_set(bb, ai_key(node, "AbilityTarget"), ctx.target->id);
            return R::Succeeded;
        case Task::TakeAttackStyle:
            // 2 leads to the ability branch and 1 to the feint, as the two AttackStyle decorators
            // read them.
            blackboard_set(bb, ai_key(node, "AttackActionStyle"),
                           std::int64_t{(ctx.rng.next_u32() & 1) != 0 ? 2 : 1});
            return R::Succeeded;
        case Task::WaitAbilityComplete:
            ai_stop(ctx);
            // Stored as a length in ticks, unlike the other waits here, because the tick function
            // compares it with a count of quiet ticks.
            mem.wait_until = bt_ticks(bt_prop_f32(node, "Delay").value_or(0.0f));
            return R::InProgress;
        case Task::WanderIdle: {
            const MonsterBp* bp = ai_bp(ctx.kit);
            const auto idle = [&](std::size_t i) {
                return bp != nullptr ? bp_entry(bp->wander_idle, i).value_or(0.0f) : 0.0f;
            };
            // The idle list holds the chance to pause, the mean length and the deviation. With
            // 0.3, 2 and 0.5 the monster pauses in about three of ten cases, for 1.5 to 2.5
            // seconds. Without a list the chance is 0, and since no roll is below 0 it wanders on
            // at once.
            if (sim_rng_f32(ctx.rng) >= idle(0)) return R::Succeeded;
            ai_stop(ctx);
            mem.wait_until = ai_after(now, (2.0f * sim_rng_f32(ctx.rng) - 1.0f) * idle(2) + idle(1));
            return R::InProgress;
        }
        case Task::WendigoPickSequence:
            blackboard_set(bb, ai_key(node, "AbilitySequence"),
                           static_cast<std::int64_t>(sim_rng_range_u32(ctx.rng, 0, 3).value_or(0)));
            return R::Succeeded;
        case Task::WendigoPickMode:
            blackboard_set(bb, ai_key(node, "Mode"),
                           static_cast<std::int64_t>(sim_rng_range_u32(ctx.rng, 0, 2).value_or(0)));
            return R::Succeeded;
    }
    return R::Succeeded;
}

// Continues the tasks that answered InProgress. Memory written by the start call is read here, so
// the two functions must agree on what `wait_until` means for each task. A class without a case
// ends with success on its next tick.
BtResult tick_task(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& mem, std::uint32_t now) {
    switch (task_of(node.class_name)) {
        case Task::Hold:
            return hold_tick(ctx);
        case Task::Move:
            return move_tick(ctx, node, bb, mem, now);
        case Task::FaceTo:
            return face_tick(ctx, node, bb);
        case Task::AbilityInterval:
            return ability_interval_tick(ctx, bb, now);
        case Task::WanderIdle:
        case Task::ActivateAbilityNextTime:
            // Here `wait_until` is the tick at which the wait ends.
            return now >= mem.wait_until ? R::Succeeded : R::InProgress;
        case Task::PatrolReachPoint:
            // The monster stands still for the wait that the start call set, and only then is the
            // patrol moved to its next point.
            ai_stop(ctx);
            if (now < mem.wait_until) return R::InProgress;
            return patrol_advance(ctx, node, bb);
        case Task::FleeReachPoint:
            return flee_reach_point_tick(ctx, node, bb, mem, now);
        case Task::AlertSuspiciousEnd:
            return alert_suspicious_end_tick(node, bb, now);
        case Task::WaitAbilityComplete:
            return wait_ability_complete_tick(ctx, mem);
        case Task::ThiefWaitEscapable:
            return thief_wait_escapable_tick(ctx, node, now);
        default:
            return R::Succeeded;
    }
}

// ---------------------------------------------------------------- services

void service(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint8_t phase, std::uint32_t now) {
    // A service is called with phase 0 when its branch starts, 1 while it runs and 2 when it ends.
    // What phase 0 changes on the monster, such as speed, focus or turning, has to be undone in
    // phase 2, or it would leak into the next branch.
    const std::string_view cls = node.class_name;
    const MonsterBp* bp = ai_bp(ctx.kit);
    const bool on = phase == 0, tick = phase == 1, off = phase == 2;
    if (cls == "BTS_Alert_C") {
        if (on) blackboard_set(bb, "AlertCompeleted", false);
        if (off) blackboard_set(bb, "AlertState", std::int64_t{0});
    } else if (cls == "BTS_AlertSearch_C") {
        if (on) blackboard_set(bb, "AlertSearchTimeLimit", 3.5294118f);
        // A search that ends falls back to suspicion and stamps the time from which
        // `alert_suspicious_end_tick` counts. If something else has already changed the state from
        // 2, it is left alone.
        if (off && blackboard_int(bb, "AlertState") == 2) {
            blackboard_set(bb, "AlertState", std::int64_t{1});
            blackboard_set(bb, "AlertStateTime", static_cast<float>(now));
        }
    } else if (cls == "BTS_CheckEvade_C") {
        // Ends the chase state once the target can be reached again. The path search inside
        // `ai_reachable` runs after the three cheaper tests before it have passed.
        if (tick && ctx.ai.ignore_busy && ctx.target &&
            blackboard_object(bb, ai_key(node, "AbilityTarget")) == ctx.target->id &&
            ai_reachable(ctx, ctx.target->position) && npc_state(ctx.kit) == 12) {
            ctx.ai.ignore_busy = false;
            ctx.ai.chase_timer_running = false;
        }
    } else if (cls == "BTS_CheckInAbilityRange_C") {
        if (tick) blackboard_set(bb, "InAbilityRange", in_ability_range(ctx, bb));
    } else if (cls == "BTS_CheckInCombatZone_C") {
        // The combat zone is a circle of 25 metres around the spawn point, its edge included;
        // height plays no part.
        if (tick) blackboard_set(bb, "InCombatZone", ai_flat_distance(ctx.position, ctx.ai.spawn_location) <= 2500.0f);
    } else if (cls == "BTS_Flank_C") {
        if (on) {
            // The focus flag makes `move_tick` keep the monster facing its target while it walks
            // the flank points.
            ctx.ai.focus_target = true;
            speed_override(ctx, bp ? bp->flank_speed : std::nullopt);
        }
        if (off) {
            ctx.ai.focus_target = false;
            ctx.move.speed.reset();
        }
    } else if (cls == "BTS_Flee_C") {
        // The IsFleeing decorator asks for 1, so writing 2 on leaving closes the flee branch
        // behind the monster.
        if (off) ctx.ai.chance_flag = 2;
    } else if (cls == "BTS_Goblin_Thief_ActivatingAbility_C") {
        // Settles the escape phase when its branch ends, which is what WaitAbilityComplete waits
        // for. This happens only if the running phase is the one this node stands for and the
        // shield is down; otherwise the phase goes on.
        if (off && ctx.ai.escape_phase_state != 2 &&
            blackboard_int(bb, ai_key(node, "ActivatingAbility")) == ctx.ai.escape_phase && !ctx.ai.shielded)
            ctx.ai.escape_phase_state = 2;
    } else if (cls == "BTS_Goblin_Thief_Escaping_C") {
        if (tick) {
            const bool phase_running = ctx.ai.escape_phase_state != 2;
            // A phase already running counts as escaping whatever the distance. Kits without thief
            // data have no safe range, so for them the phase alone decides.
            const bool escaping =
                ctx.kit.thief ? ctx.nearest_player > ctx.kit.thief->safe_range || phase_running : phase_running;
            blackboard_set(bb, ai_key(node, "Escaping"), escaping);
        }
    } else if (cls == "BTS_Patrol_C" || cls == "BTS_Wander_C") {
        if (on) speed_override(ctx, bp ? bp->speed_low : std::nullopt);
        if (off) ctx.move.speed.reset();
    } else if (cls == "BTS_RepickAbility_C") {
        if (tick) {
            if (ctx.kit.npc_behaviors) {
                // The kit's rules are applied in list order before the pick, so that
                // `pick_ability` already finds the interrupts they put on the blackboard.
                for (const NpcBehavior& rule : ctx.kit.npc_behaviors->on_repick) {
                    AiInterrupt request{rule.kind, rule.flag, rule.ability_class.value_or("")};
                    ai_blackboard_interrupt(request, bb, ctx.ai.next_ability_pending, ctx.ai.next_ability, ctx.kit);
                }
            }
            pick_ability(ctx, bb);
        }
    } else if (cls == "BTS_Retreat_C") {
        if (on) {
            if (const Retreat* entry = retreat_entry(ctx, bb)) {
                speed_override(ctx, entry->speed);
                ctx.ai.focus_target = entry->focus_target;
            } else {
                // With no matching retreat entry both settings are cleared, so the retreat does
                // not run with the speed or focus of an earlier branch.
                ctx.move.speed.reset();
                ctx.ai.focus_target = false;
            }
        }
        if (off) {
            ctx.move.speed.reset();
            ctx.ai.focus_target = false;
        }
    } else if (cls == "BTS_TurnQuickly_C") {
        if (on || off) ctx.ai.turn_factor = 1.0f;
    } else if (cls == "BTS_TurnSlowly_C") {
        // Halves the factor that `ai_face_point` passes on with the turn rate; 1 is the normal
        // value, restored on leaving.
        if (on) ctx.ai.turn_factor = 0.5f;
        if (off) ctx.ai.turn_factor = 1.0f;
    } else if (cls == "BTS_WanderOnce_C") {
        // The flag from SetWanderOnce lasts for one run of this branch and has to be set again for
        // another.
        if (off) blackboard_remove(bb, "WanderOnce");
    }
}

// ---------------------------------------------------------------- decorators

bool decorator(AiContext& ctx, const BtNode& node, const Blackboard& bb) {
    const std::string_view cls = node.class_name;
    const std::int64_t a = blackboard_int(bb, "AlertState");
    // The names tested below are 12 to 39 characters long, so others are turned away before the
    // chain of comparisons. A new decorator with a longer or shorter name needs these limits
    // moved, or it will answer false.
    if (cls.size() < 12 || cls.size() > 39) return false;
    auto style = [&](std::string_view name) { return blackboard_int(bb, ai_key(node, name)); };
    auto prop_int = [&](std::string_view name) { return bt_prop_i64(node, name).value_or(0); };
    // Styles 1 to 4 are the ones PickActionTargetFly draws, so exactly one of these four
    // manoeuvres fits after a pick, as long as the nodes use the same key.
    if (cls == "BTD_ActionStyleRiseRetreatHover_C") return style("MoveActionStyle") == 1;
    if (cls == "BTD_ActionStyleRetreatHover_C") return style("MoveActionStyle") == 2;
    if (cls == "BTD_ActionStyleRetreatFlankHover_C") return style("MoveActionStyle") == 3;
    if (cls == "BTD_ActionStyleFlankRetreatHover_C") return style("MoveActionStyle") == 4;
    if (cls == "BTD_AttackStyleFeint_C") return style("AttackActionStyle") == 1;
    if (cls == "BTD_AttackStyleAbility_C") return style("AttackActionStyle") == 2;
    if (cls == "BTD_CanFly_C") return ctx.kit.flyable;
    if (cls == "BTD_CanPatrol_C") return ctx.ai.patrol_route != nullptr;
    if (cls == "BTD_Goblin_Thief_CheckWanderAbility_C")
        return style("WanderAbility") == std::max<std::int64_t>(prop_int("WanderAbilitySelect"), 0);
    if (cls == "BTD_Goblin_Thief_IsEscaped_C") return ctx.ai.escape_ended;
    if (cls == "BTD_Goblin_Thief_IsRevealed_C") return ctx.ai.engaged;
    if (cls == "BTD_HasAction_C") return blackboard_bool(bb, "Flank") || blackboard_bool(bb, "Retreat");
    if (cls == "BTD_HasGameplayTag_C") {
        const auto tag = bt_prop_str(node, "Tag");
        if (!tag) return false;
        // Tags are compared by their 32-bit FNV-1a hash. The monster's own tags are searched
        // first, then those of the attack montage it is playing, with null passed when there is
        // none.
        const std::uint32_t h = fnv1a32(*tag);
        if (std::find(ctx.tags.begin(), ctx.tags.end(), h) != ctx.tags.end()) return true;
        return montage_state_has_tag(ctx.melee.attack ? &*ctx.melee.attack : nullptr, h);
    }
    // These conditions do not restrict anything: their branches are let through for every monster.
    if (cls == "BTD_IsAbiliable_C" || cls == "BTD_IsMovable_C" || cls == "BTD_IsRotatable_C" ||
        cls == "BTD_ShouldReturnToSpawnPoint_C" || cls == "BTD_StationaryInAbilityInterval_C")
        return true;
    // Alert states are 0 for calm, 1 for suspicious and 2 for searching.
    if (cls == "BTD_IsAlert_C") return a != 0;
    if (cls == "BTD_IsAlertSuspicious_C") return a == 1;
    if (cls == "BTD_IsAlertSearch_C") return a == 2;
    if (cls == "BTD_IsDormant_C") return ctx.ai.dormant;
    if (cls == "BTD_IsDormantable_C") return ctx.ai.dormant_at_spawn;
    if (cls == "BTD_IsFleeing_C") return ctx.ai.chance_flag == 1;
    if (cls == "BTD_IsInAbilityInterval_C") {
        const auto t = blackboard_number(bb, "AbilityActivateTime");
        // The exact opposite of the test in `ability_interval_tick`: the pause is over on the tick
        // that equals the stored time. A missing time means no pause in both.
        return t && *t > static_cast<float>(ctx.ai.task_now);
    }
    // Having a target is not enough: a turn still counting down keeps the combat branch closed.
    if (cls == "BTD_IsInCombat_C") return ctx.ai.target.has_value() && ctx.ai.turn_countdown == 0;
    if (cls == "BTD_IsRetreatFocusTarget_C") {
        const Retreat* entry = retreat_entry(ctx, bb);
        return entry != nullptr && entry->focus_target;
    }
    if (cls == "BTD_IsStun_C") return ctx.stunned;
    if (cls == "BTD_IsWanderable_C") return ctx.ai.wanderable;
    if (cls == "BTD_MoveActionStyleExtraFlank_Ghost_C") return style("MoveActionStyle") % 2 == 0;
    if (cls == "BTD_MoveActionStyleRetreatFlank_Ghost_C") return style("MoveActionStyle") < 19;
    if (cls == "BTD_MoveActionStyleFlankRetreat_Ghost_C") return style("MoveActionStyle") > 19;
    if (cls == "BTD_Shadow_King_CheckMoveState_C") return ctx.ai.task_now >= ctx.ai.move_ready_at;
    if (cls == "BTD_Shadow_King_CheckPhase_C") return style("Phase") == prop_int("PhaseNum");
    if (cls == "BTD_Shadow_King_CheckPhaseState_C") return style("PhaseState") == prop_int("PhaseStateNum");
    if (cls == "BTD_Shadow_King_CheckSkillAttack5_C") return ctx.ai.task_now >= ctx.ai.attack5_ready_at;
    if (cls == "BTD_Shadow_King_CheckSkillAttack7_C") return ctx.ai.task_now >= ctx.ai.attack7_ready_at;
    if (cls == "BTD_Shadow_King_CheckSkillAttack9_C") return ctx.ai.task_now >= ctx.ai.attack9_ready_at;
    if (cls == "BTD_Wendigo_CheckTotemAbility_C") {
        if (!ctx.kit.totem_time || *ctx.kit.totem_time > ctx.ai.totem_timer.value_or(0.0f)) return false;
        // The check itself uses up the timer, even when the attacker count below then refuses the
        // totem, so the next chance comes after the full time again. A missing timer counts as 0.
        ctx.ai.totem_timer = 0.0f;
        const double h = ctx.health_fraction;
        const std::uint32_t n = ctx.attackers_on_target;
        // The lower the health, the more attackers on the target are tolerated: up to 1 from a
        // fraction of 0.7 upwards, up to 2 from 0.4, and up to 4 below that.
        if (h < 0.4) return n < 5;
        if (h < 0.7) return n < 3;
        return n < 2;
    }
    if (cls == "BTD_Wendigo_IsAbilitySequence_C")
        return blackboard_int(bb, bt_prop_str(node, "AbilitySequenceKey").value_or("AbilitySequence")) ==
               prop_int("AbilitySequence");
    if (cls == "BTD_Wendigo_IsMode_C")
        return blackboard_int(bb, bt_prop_str(node, "ModeKey").value_or("Mode")) == prop_int("Mode");
    return false;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

std::string_view ai_key(const BtNode& node, std::string_view default_name) {
    // A node may hold a property named like the default whose text is the blackboard key to use;
    // without one the default name is the key. The view refers to the node's text or the caller's,
    // so it must not outlive either.
    return bt_prop_str(node, default_name).value_or(default_name);
}

std::uint32_t ai_after(std::uint32_t now, float seconds) {
    // The sum is taken in 64 bits and held at the largest 32-bit tick. A very long wait therefore
    // lasts to the end of the range instead of wrapping round and appearing to be over already.
    const std::uint64_t t = std::uint64_t{now} + bt_ticks(seconds);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(t, std::numeric_limits<std::uint32_t>::max()));
}

const MonsterBp* ai_bp(const MonsterKit& kit) { return kit.bp.get(); }

std::optional<glm::vec3> ai_bb_location(const AiContext& ctx, const Blackboard& bb, std::string_view key) {
    auto v = blackboard_get(bb, key);
    if (!v) return std::nullopt;
    if (const SimId* o = std::get_if<SimId>(&*v)) {
        // An actor entry gives a place only while it is the current target, whose position the
        // context carries. Other actors and other kinds of value give none, and callers treat that
        // like a missing key.
        if (ctx.target && ctx.target->id == *o) return ctx.target->position;
        return std::nullopt;
    }
    if (const glm::vec3* p = std::get_if<glm::vec3>(&*v)) return *p;
    return std::nullopt;
}

float ai_face_point(AiContext& ctx, float x, float y) {
    // Turning is about the vertical axis, so the height is passed as 0. The result is the angle in
    // radians that `face_tick` compares with its tolerance.
    return ai_face_point(ctx.yaw, ctx.position, glm::vec3(x, y, 0.0f), ctx.ai.turn_rate, ctx.ai.turn_factor);
}

bool ai_line_of_sight(AiContext& ctx, glm::vec3 point) {
    // Both ends are raised by 60 cm, so the line runs above low clutter and does not graze the
    // floor.
    return !ray_hits(ctx, ctx.position + glm::vec3(0, 0, 60), point + glm::vec3(0, 0, 60), kAiRayMask);
}

float ai_ground_ray(AiContext& ctx, glm::vec3 from, glm::vec2 direction, float max) {
    const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Without a direction the free distance is 0, the same answer as a wall right in front, and no
    // ray is counted.
    if (!(len > 0.0f)) return 0.0f;
    if (ctx.rays != nullptr) ++*ctx.rays;
    const glm::vec3 dir(direction.x / len, direction.y / len, 0.0f);
    auto hit = phys::cast_ray(ctx.world, from + glm::vec3(0, 0, 60), dir, max, true, ray_filter(ctx, 3));
    // The free distance along the flat direction: up to the first hit, or the whole of `max` when
    // the way is open.
    return hit ? hit->distance : max;
}

std::optional<std::uint32_t> ai_nav_nearest_node(const NavGraph& map, glm::vec3 point, float radius,
                                                 float vertical_limit, const NavBlock* excluded) {
    // A point or radius that is not finite names no cell: no node, rather
    // than a cell index made from an undefined conversion.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) || !std::isfinite(radius) ||
        !(map.cell > 0.0f))
        return std::nullopt;
    const auto cell_index = [](float v) {
        const float r = std::round(v);
        constexpr float lim = 2147483520.0f;  // the largest float below 2^31
        // Converting a float outside the integer's range is undefined, so the value is clamped
        // first. Callers must rule out NaN before this, since clamping does not remove it.
        return static_cast<std::int64_t>(std::clamp(r, -lim, lim));
    };
    // The graph's own cell key, so a point far out meets the nodes whose keys
    // saturated with it.
    const auto [cx, cy] = map.cell_of(point.x, point.y);
    // The radius in whole cells, rounded up so that no node within it is missed: a radius of 75
    // with cells of 50 searches 2 cells each way. A negative radius becomes 0 cells, and the
    // distance test then rejects every node.
    const std::int64_t n = std::clamp<std::int64_t>(cell_index(std::ceil(std::max(radius, 0.0f) / map.cell)), 0, 1 << 16);
    std::optional<std::uint32_t> best;
    float best_score = std::numeric_limits<float>::infinity();
    const bool masked = excluded != nullptr && !excluded->mask.empty();
    // Only cells that hold nodes are visited; the order stays ascending.
    nav_for_each_cell_near(
        map, cx, cy, n,
        [&](const std::vector<std::uint32_t>& nodes) {
            for (std::uint32_t i : nodes) {
                // Nodes marked in the block mask are skipped; a mask shorter than the node list
                // leaves the rest open.
                if (masked && i < excluded->mask.size() && excluded->mask[i] != 0) continue;
                const glm::vec3 p = map.nodes[i];
                const float d = ai_flat_distance(p, point);
                const float h = std::fabs(p.z - point.z);
                if (!(d <= radius) || !(h <= vertical_limit)) continue;
                // Height weighs double, which favours nodes on the same floor: one 60 cm away and
                // level scores 60 and beats one 20 cm away but 25 cm higher, at 70. On a tie the
                // node visited first stays, so the result depends on the visiting order.
                const float score = d + 2.0f * h;
                if (score < best_score) {
                    best_score = score;
                    best = i;
                }
            }
        });
    return best;
}

// Tries the maps in order and returns the first path found, which need not be the shortest across
// them. Both ends have to lie on the same map, as paths are not joined between maps.
std::optional<std::vector<glm::vec3>> ai_nav_path(const NavMaps& maps, glm::vec3 from, glm::vec3 to) {
    for (std::size_t m = 0; m < maps.maps.size(); ++m) {
        const auto& [graph, origin] = maps.maps[m];
        if (!graph) continue;
        const NavBlock* block = m < maps.blocked.size() && !maps.blocked[m].mask.empty() ? &maps.blocked[m] : nullptr;
        // Graphs use their own coordinates, so the origin is taken off here and added back to the
        // waypoints below. The start must be within 1.5 cells and 150 cm in height, while the goal
        // may be 3 cells and 250 cm off, since a target can stand away from the nodes.
        const auto start = ai_nav_nearest_node(*graph, from - origin, 1.5f * graph->cell, 150.0f, block);
        const auto goal = ai_nav_nearest_node(*graph, to - origin, 3.0f * graph->cell, 250.0f, block);
        if (!start || !goal) continue;
        auto path = nav_find_path(*graph, *start, *goal, 40.0f, block, nullptr);
        if (!path) continue;
        for (glm::vec3& p : *path) p += origin;
        return path;
    }
    return std::nullopt;
}

// A map without nodes counts as none. Walkers then go straight for their goal, and `ai_reachable`
// accepts every point.
bool ai_has_nav(const AiContext& ctx) {
    if (ctx.nav == nullptr) return false;
    return std::any_of(ctx.nav->maps.begin(), ctx.nav->maps.end(),
                       [](const auto& m) { return m.first && m.first->size() > 0; });
}

bool ai_reachable(AiContext& ctx, glm::vec3 point) {
    if (!ai_has_nav(ctx)) return true;
    // Each call is a path search of its own, not shared with the path a move keeps, and is counted
    // as a plan.
    if (ctx.plans != nullptr) ++*ctx.plans;
    return ai_nav_path(*ctx.nav, ctx.position - glm::vec3(0, 0, 90), point - glm::vec3(0, 0, 90)).has_value();
}

// ---------------------------------------------------------------- entry points

// ---- the monster's own montage tasks (the kit's task montages)

std::optional<std::uint8_t> ai_task_montage_index(const MonsterKit& kit, std::string_view cls) {
    // Most kits list none: every task call then costs one test.
    if (kit.task_montages.empty()) return std::nullopt;
    // A class the dispatcher already handles keeps its own code even if the kit lists a montage
    // for it.
    if (task_of(cls) != Task::None || cls.starts_with("BTT_Shadow_King_")) return std::nullopt;
    // The index is returned in 8 bits, so entries past the 256th are not looked at; a larger index
    // would wrap and name the wrong montage.
    const std::size_t n = std::min<std::size_t>(kit.task_montages.size(), 256);
    for (std::size_t k = 0; k < n; ++k)
        if (kit.task_montages[k].task == cls) return static_cast<std::uint8_t>(k);
    return std::nullopt;
}

// Holds the monster still until the montage's length has passed since its recorded start. The
// record is used only if it belongs to the same montage. `k` is not checked here, so it has to
// come from `ai_task_montage_index` for this kit.
BtResult ai_task_montage_tick(AiContext& ctx, std::uint8_t k, std::uint32_t now) {
    ai_stop(ctx);
    const auto& playing = ctx.ai.task_montage;
    const std::uint32_t start = playing && playing->first == k ? playing->second : now;
    if (now < ai_after(start, ctx.kit.task_montages[k].duration)) return R::InProgress;
    ctx.ai.task_montage.reset();
    return R::Succeeded;
}

BtResult ai_task_montage_start(AiContext& ctx, std::uint8_t k, std::uint32_t now) {
    // The record must be written before the tick call, which takes the start time from it.
    ctx.ai.task_montage = std::pair{k, now};
    return ai_task_montage_tick(ctx, k, now);
}

BtResult bt_game_task_start(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                            std::uint32_t now) {
    ctx.ai.task_now = now;
    // Montage tasks are looked for first; to `start_task` they would be unknown classes that
    // succeed at once, without playing.
    if (auto k = ai_task_montage_index(ctx.kit, node.class_name)) return ai_task_montage_start(ctx, *k, now);
    return start_task(ctx, node, bb, memory, now);
}

BtResult bt_game_task_tick(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                           std::uint32_t now) {
    ctx.ai.task_now = now;
    if (auto k = ai_task_montage_index(ctx.kit, node.class_name)) return ai_task_montage_tick(ctx, *k, now);
    return tick_task(ctx, node, bb, memory, now);
}

// Cleans up after a task the tree leaves early. The montage record is dropped so that it no longer
// shows as playing, and moving or turning tasks are stopped, since their last direction would
// otherwise stay set. Other tasks keep what they wrote to the blackboard and `ctx.ai`.
void bt_game_task_abort(AiContext& ctx, const BtNode& node) {
    const std::string_view cls = node.class_name;
    if (ai_task_montage_index(ctx.kit, cls)) ctx.ai.task_montage.reset();
    if (cls == "BTT_MoveTo_C" || cls == "BTT_FaceTo_C" || cls == "BTT_FlyTo_C" ||
        cls == "BTT_FlyTo_Monster_Inscet_Fly_C" || is_flyer_move_class(cls))
        ai_stop(ctx);
}

void bt_game_service_call(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint8_t phase,
                          std::uint32_t now) {
    // Services store the tick as well, so decorators checked after one compare their timers with
    // the current tick even if no task has run yet.
    ctx.ai.task_now = now;
    service(ctx, node, bb, phase, now);
}

bool bt_game_decorator_check(AiContext& ctx, const BtNode& node, const Blackboard& bb) {
    // No tick comes in here, so the timed conditions rely on the last value a task or service call
    // left in `task_now`.
    return decorator(ctx, node, bb);
}

// The hooks pass the runner's calls on with the stored context. The unnamed number is not used:
// what a node does depends on its class, its properties, the blackboard and its task memory.
BtResult AiHooks::task_start(const BtNode& node, std::uint32_t, Blackboard& bb, BtTaskMemory& memory,
                             std::uint32_t now) {
    return bt_game_task_start(ctx_, node, bb, memory, now);
}
BtResult AiHooks::task_tick(const BtNode& node, std::uint32_t, Blackboard& bb, BtTaskMemory& memory,
                            std::uint32_t now) {
    return bt_game_task_tick(ctx_, node, bb, memory, now);
}
void AiHooks::task_abort(const BtNode& node, std::uint32_t) { bt_game_task_abort(ctx_, node); }
void AiHooks::service_call(const BtNode& node, std::uint32_t, Blackboard& bb, std::uint8_t phase,
                           std::uint32_t now) {
    bt_game_service_call(ctx_, node, bb, phase, now);
}
bool AiHooks::decorator_check(const BtNode& node, std::uint32_t, const Blackboard& bb) {
    return bt_game_decorator_check(ctx_, node, bb);
}

}  // namespace gs_sim
