/*
 * Runs the AI of the monsters once per tick. The system first gathers shared lists of players,
 * living things, stunned ids and target counts, then steps the monsters one after another against
 * them. For each one it decides whether to run at all, handles damage, keeps, drops or picks a
 * target, steps the behaviour tree and derives from it the mode that is announced as an event. The
 * order inside a step matters, because damage is judged against the health stored last tick and
 * the mode is read from the tree after it has moved.
 */
#include "gs_sim/monsters/ai_system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/monsters/ai.hpp"
#include "gs_sim/monsters/ai_abilities.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// Stops at the largest value instead of wrapping to 0, which would make a long wait look as if it
// had just begun.
std::uint32_t inc(std::uint32_t v) { return v == kMaxU32 ? v : v + 1; }

// Despite the name this is an upright cylinder: leash.x limits the flat distance and leash.y the
// height difference. It is what lets an invisible player still be noticed when close.
bool in_leash_box(const AiCandidate& c, glm::vec3 monster) {
    return ai_flat_distance(c.position, monster) <= c.leash.x && std::fabs(c.position.z - monster.z) <= c.leash.y;
}

// A missing limit becomes the largest count, so in practice a counter compared with it does not
// run out.
std::uint32_t secs_ticks(std::optional<float> s) { return s ? bt_ticks(*s) : kMaxU32; }

// The optional entry of a data list.
std::optional<float> entry(const std::vector<std::optional<float>>& list, std::size_t i) {
    return i < list.size() ? list[i] : std::nullopt;
}

const BtLibrary* library_of(const World& world) {
    // A tree set in the world takes precedence even when its library pointer is null; the built-in
    // trees are used only if there is no such resource.
    if (const BtTreeSet* set = world.get_resource<BtTreeSet>()) return set->library.get();
    return bt_trees();
}

// The mode the tree's state shows, after a step.
std::uint8_t derive_mode(const MonsterAi& ai, const BtRunner& runner, const BtLibrary& lib, const Melee& melee) {
    // The tests run from strongest to weakest and the first match wins. A monster that is waking
    // shows Waking even while its dormant flag is still set, and one with no running task keeps
    // the mode it had.
    if (ai.dormant_transition == 0) return static_cast<std::uint8_t>(AiMode::Waking);
    if (ai.dormant) return static_cast<std::uint8_t>(AiMode::Dormant);
    if (!runner.running) return ai.mode;
    std::vector<std::uint32_t> frame_nodes;
    frame_nodes.reserve(runner.frames.size());
    for (const BtFrame& f : runner.frames) frame_nodes.push_back(f.node);
    const auto path = bt_active_tree_names(frame_nodes, lib);
    const auto holds = [&](std::string_view name) { return bt_names_contain(name, path); };
    if (holds("BT_Alert")) return static_cast<std::uint8_t>(AiMode::Alert);
    // Names are checked in path order, so the first flank, retreat or flee tree on the path
    // decides. Alert was tested over the whole path before and beats them all.
    for (std::string_view n : path) {
        if (n.starts_with("BT_Flank")) return static_cast<std::uint8_t>(AiMode::Flank);
        if (n.starts_with("BT_Retreat") || n.starts_with("BT_Flee")) return static_cast<std::uint8_t>(AiMode::Retreat);
    }
    const BtNode& task = lib.nodes.at(runner.running->node);
    const std::string_view cls = task.class_name;
    const std::string_view key = bt_prop_str(task, "Target").value_or(bt_prop_str(task, "TargetKey").value_or(""));
    const bool in_ability = holds("BT_Ability");
    const bool attacking = melee.attack.has_value();
    // The last resort: patrol and wander trees mean Idle, and otherwise the mode does not change.
    // Tasks that say nothing about the mode end here, which avoids needless mode events.
    const auto rule5 = [&]() -> std::uint8_t {
        if (holds("BT_Patrol") || holds("BT_Wander")) return static_cast<std::uint8_t>(AiMode::Idle);
        return ai.mode;
    };
    // These two tasks come before the general attack test because without an attack or an ability
    // tree they must fall through to rule5 and not to the checks below.
    if (cls == "BTT_WaitAbilityComplete_C" || cls == "BTT_AbilityBegin_C") {
        if (in_ability || attacking) return static_cast<std::uint8_t>(AiMode::Ability);
        return rule5();
    }
    if (attacking) return static_cast<std::uint8_t>(AiMode::Ability);
    if (cls == "BTT_Hold_C" || cls == "BTT_Stun_C" || cls == "BTTask_Wait")
        return in_ability ? rule5() : static_cast<std::uint8_t>(AiMode::Idle);
    if (cls == "BTT_MoveTo_C" || cls == "BTT_FlyTo_C") {
        if (key == "AbilityTarget") return static_cast<std::uint8_t>(AiMode::Chase);
        if (key == "SpawnLocation") return static_cast<std::uint8_t>(AiMode::Return);
        if (cls == "BTT_MoveTo_C" && key == "RunAwayLocation") return static_cast<std::uint8_t>(AiMode::Retreat);
        return rule5();
    }
    if (cls == "BTT_FaceTo_C") {
        // Turning toward the ability target counts as chasing only from modes 0, 1 and 7. In other
        // modes the turn is left to rule5, so it does not interrupt what the monster is shown as
        // doing.
        if (key == "AbilityTarget" && (ai.mode == 0 || ai.mode == 1 || ai.mode == 7))
            return static_cast<std::uint8_t>(AiMode::Chase);
        return rule5();
    }
    if (cls == "BTT_AbilityInterval_C" || cls == "BTT_ActivateAbilityNextTime_C")
        return static_cast<std::uint8_t>(AiMode::Wait);
    return rule5();
}

// One escape-phase step of a thief; the actions go to the thief system.
void escape_phase_step(AiContext& ctx, std::uint32_t now) {
    MonsterAi& ai = ctx.ai;
    // State 2 means no phase is running, so the tree alone controls movement. In the other states
    // the monster is stopped each tick until the phase ends.
    if (!ctx.kit.thief || ai.escape_phase_state == 2) return;
    ai_stop(ctx);
    const auto& list = ctx.kit.thief->abilities;
    if (ai.escape_phase < 0 || static_cast<std::size_t>(ai.escape_phase) >= list.size()) {
        ai.escape_phase_state = 2;
        return;
    }
    const ThiefAbility& phase = list[static_cast<std::size_t>(ai.escape_phase)];
    // Ticks run at 30 per second, so 45 ticks make 1.5 seconds. A start time later than now counts
    // as 0, since the unsigned subtraction would wrap to a huge value.
    const float e = static_cast<float>(now >= ai.escape_phase_at ? now - ai.escape_phase_at : 0) / 30.0f;
    // Each action waits for its notify's moment in the cast.
    auto due = [e](const std::optional<float>& at) { return at && e >= *at; };
    // State 1 records that the phase has done its portal action, so it happens once although the
    // notify stays due on later ticks. If both notifies are due, opening wins and the closing one
    // is not run in this phase.
    if (ai.escape_phase_state != 1) {
        if (due(phase.notify)) {
            const glm::vec2 facing(std::cos(ctx.yaw), std::sin(ctx.yaw));
            const float g = ai_ground_ray(ctx, ctx.position, facing, 150.0f);
            const glm::vec3 p(ctx.position.x + facing.x * g, ctx.position.y + facing.y * g, ctx.position.z - 90.0f);
            ai.thief_actions.emplace_back(ThiefOpenPortal{p});
            ai.escape_phase_state = 1;
        } else if (due(phase.notify_touch)) {
            ai.shielded = true;
            ai.thief_actions.emplace_back(ThiefClosePortal{});
            ai.escape_phase_state = 1;
        }
    }
    // Tested apart from the state above, so the escape can follow an opened portal, even in the
    // same step. The actions are then queued in that order.
    if (due(phase.notify_enter)) {
        ai.escape_ended = true;
        ai.escape_phase_state = 2;
        ai.thief_actions.emplace_back(ThiefEscape{});
    } else if (e >= phase.montage.duration) {
        ai.escape_phase_state = 2;
    }
}

struct Tick {
    World& world;
    const BtLibrary& lib;
    std::uint32_t default_root;
    std::uint32_t now;
    // The lists below are taken once before any monster steps. Changes made by one monster during
    // the tick are not seen here by the next.
    std::vector<HitPair> hits;
    std::vector<AiCandidate> players;
    std::vector<glm::vec3> player_positions;
    std::vector<AiLiving> living;
    std::vector<SimId> stunned;  // ascending
    // Living monsters per target id, counted from the targets held at the start of the tick. A
    // monster that already had its target is included in the count.
    std::map<std::uint64_t, std::uint32_t> targets_in_use;
    const NavMaps* nav;
    AiTickStats stats;

    std::uint32_t root_of(const MonsterKit& kit) const {
        if (kit.behavior_tree.empty()) return default_root;
        auto it = lib.roots.find(kit.behavior_tree);
        return it == lib.roots.end() ? default_root : it->second;
    }

    // Returns null for an id that is not among this tick's players, which is how a target that
    // died or left is noticed. The pointer goes into the players list, so that list must not
    // change while it is held.
    const AiCandidate* candidate(SimId id) const {
        for (const AiCandidate& c : players)
            if (c.id == id) return &c;
        return nullptr;
    }

    void monster(SimId id, Entity e);
};

void Tick::monster(SimId id, Entity e) {
    const MonsterKit* kit = world.get<MonsterKit>(e);
    const Health* health = world.get<Health>(e);
    const phys::Position* position = world.get<phys::Position>(e);
    if (kit == nullptr || health == nullptr || position == nullptr || !world.has<MonsterAi>(e) ||
        !world.has<Aim>(e) || !world.has<Melee>(e) || !world.has<MoveInput>(e))
        return;
    const glm::vec3 pos = position->value;
    const double hp = health->current;
    const bool alive = hp > 0.0;
    const MonsterAi& seen = *world.get<MonsterAi>(e);

    // Whether the monster runs this tick comes first, so that a far monster
    // costs only this test.
    float nearest = std::numeric_limits<float>::infinity();
    for (const glm::vec3& p : player_positions) nearest = std::min(nearest, ai_distance(p, pos));
    // Sleeping and waking use different distances so that a monster on the edge does not flicker.
    // With a sight range of 2000 and a shorter hearing range it wakes within 3000 and goes to
    // sleep only beyond 4000.
    const float reach = std::max(seen.sight_range, seen.hearing_range) + 1000.0f;
    const bool hurt = seen.hit_by.has_value() || hp < seen.last_health;
    const bool near = !player_positions.empty() && nearest <= reach;
    bool active;
    if (hurt || player_positions.empty() || near) {
        // Damage wakes a monster at any distance. With no players at all the distance test means
        // nothing, and the monsters keep running.
        active = true;
    } else if (seen.target || seen.turn_countdown > 0 || (seen.mode >= 1 && seen.mode <= 9)) {
        // A monster with a target, in its turning time or in modes 1 to 9 keeps the state it had:
        // distance neither wakes it nor puts it to sleep.
        active = seen.active;
    } else if (seen.active && seen.engaged && !seen.escape_ended) {
        active = true;
    } else {
        active = seen.active && nearest <= reach + 1000.0f;
    }
    const bool wants_fly = kit->flyable && alive;
    // Dead monsters go past this early exit even when they are inactive, because the branch
    // further down still has to abort their tree and set the Dead mode.
    if (!active && alive) {
        // Skipped: only the bookkeeping a later wake-up needs.
        if (seen.active || !(seen.last_health == hp) || seen.dormant_transition != 2) {
            MonsterAi& ai = *world.get_mut<MonsterAi>(e);
            ai.active = false;
            ai.last_health = hp;
            if (ai.dormant_transition != 2 && now >= ai.dormant_transition_until) {
                ai.dormant_transition = 2;
                ai.dormant_transition_until = 0;
            }
        }
        const MoveInput* in = world.get<MoveInput>(e);
        // Stops a monster that fell asleep while walking; otherwise the last direction would stay
        // in its input. Nothing is written when the input is already at rest.
        if (in->dir != glm::vec2(0.0f) || in->fly_height.has_value() != wants_fly)
            if (MoveInput* m = world.get_mut<MoveInput>(e)) {
                m->dir = glm::vec2(0.0f);
                if (!wants_fly) m->fly_height.reset();
            }
        return;
    }

    if (!world.has<BtRunner>(e)) world.insert(e, BtRunner{});
    MonsterAi& ai = *world.get_mut<MonsterAi>(e);
    BtRunner& runner = *world.get_mut<BtRunner>(e);
    Blackboard& bb = runner.blackboard;
    Melee& melee = *world.get_mut<Melee>(e);
    MoveInput& move = *world.get_mut<MoveInput>(e);
    float& yaw = world.get_mut<Aim>(e)->yaw;
    SimRng& rng = world.resource_mut<SimRng>();
    const MonsterBp* bp = kit->bp.get();
    const std::uint8_t mode_before = ai.mode;
    ai.active = active;

    // A finished dormant transition settles; a flyer holds its flight height.
    if (ai.dormant_transition != 2 && now >= ai.dormant_transition_until) {
        ai.dormant_transition = 2;
        ai.dormant_transition_until = 0;
    }
    if (wants_fly) {
        move.fly_height = ai.fly_height;
    } else {
        move.fly_height.reset();
    }
    // Damage since the last tick: a hit or lost health.
    const std::optional<SimId> hit_by = std::exchange(ai.hit_by, std::nullopt);
    // Both tests compare with last tick's health and so must stand before the line that stores the
    // new value. A hit without health loss counts as damage but does not trigger the rules on the
    // health fraction.
    const bool damaged = hit_by.has_value() || hp < ai.last_health;
    const bool lost_health = hp < ai.last_health;
    ai.last_health = hp;

    std::vector<std::uint32_t> tags = ai_monster_tag_hashes(*kit, world.get<Buffs>(e));
    const bool stunned_now = std::ranges::binary_search(stunned, id);

    // The context holds references to the AI state, input, yaw and melee, so what a tree task
    // changes through it takes effect at once and is visible to the code after the tree step.
    AiContext ctx{world, ai, move, yaw, melee, *kit, rng};
    ctx.position = pos;
    ctx.id = id;
    ctx.entity = e;
    ctx.health_fraction = health->max > 0.0 ? hp / health->max : 1.0;
    ctx.nearest_player = nearest;
    ctx.players = player_positions;
    ctx.living = living;
    ctx.stunned = stunned_now;
    ctx.tags = tags;
    ctx.nav = nav;
    ctx.rays = &stats.rays;
    ctx.plans = &stats.plans;
    ai.task_now = now;

    // With NPC behaviours, each hit taken this tick may set an interrupt on
    // the blackboard (the kit's rules tell hits from behind).
    if (kit->npc_behaviors) {
        for (const HitPair& pair : hits) {
            if (pair.first != id) continue;
            bool behind = false;
            if (auto ae = world.resource<SimIndex>().get(pair.second); ae && world.is_alive(*ae)) {
                const Kind* k = world.get<Kind>(*ae);
                const phys::Position* ap = world.get<phys::Position>(*ae);
                if (ap != nullptr && (k == nullptr || *k != Kind::Monster)) {
                    const glm::vec2 to(ap->value.x - pos.x, ap->value.y - pos.y);
                    // A negative dot product with the facing means behind. At yaw 0 an attacker 50
                    // back on x gives -50 and counts, while one exactly to the side gives 0 and
                    // does not. Attackers that are monsters or no longer exist count as in front.
                    behind = std::cos(yaw) * to.x + std::sin(yaw) * to.y < 0.0f;
                }
            }
            for (const AiInterrupt& r : ai_hit_interrupts(*kit, behind))
                ai_blackboard_interrupt(r, bb, ai.next_ability_pending, ai.next_ability, *kit);
        }
    }
    // Rules on the health fraction: the flee chance and a thief's escape.
    if (lost_health) {
        // Without a maximum the fraction is NaN, so the comparisons below are false and no rule
        // fires. The context uses 1.0 for the same case, which reads as full health.
        const double fraction = health->max > 0.0 ? hp / health->max : std::numeric_limits<double>::quiet_NaN();
        if (alive && ai.chance_flag == 0 && bp != nullptr) {
            // The chance is rolled on each tick that loses health below the threshold, until it
            // succeeds once. With a chance of 0.25, three such ticks leave about 42 percent that
            // have not fled.
            if (auto threshold = entry(bp->flee, 0); threshold && fraction < *threshold) {
                const double u = sim_rng_f64(rng);
                if (auto p = entry(bp->flee, 1); p && u < *p) ai.chance_flag = 1;
            }
        }
        if (kit->thief) {
            if (!ai.escape_triggered && fraction < kit->thief->accelerate_health) {
                ai.escape_triggered = true;
                ai.escape_triggered_at = now;
            }
            // Losing health breaks off an escape in progress unless the shield is up. The value is
            // checked to be a bool first, as a blackboard entry can hold other types.
            if (auto v = blackboard_get(bb, "Escaping"); v && std::get_if<bool>(&*v) && std::get<bool>(*v) &&
                                                         !ai.shielded)
                blackboard_set(bb, "Escaping", false);
        }
    }
    // The spawn place and facing, written once for the tree's return tasks.
    if (!ai.spawn_written) {
        ai.spawn_written = true;
        blackboard_set(bb, "SpawnLocation", ai.spawn_location);
        // The facing is stored as a point 100 ahead of the monster and not as an angle, so a task
        // can turn toward it like any other place.
        blackboard_set(bb, "SpawnRotation", glm::vec3(pos.x + 100.0f * std::cos(yaw), pos.y + 100.0f * std::sin(yaw), pos.z));
    }
    // A dead monster aborts its tree once and stands still.
    if (!alive) {
        // The mode itself marks that the abort was done, so later ticks of a dead monster only
        // keep it still.
        if (ai.mode != static_cast<std::uint8_t>(AiMode::Dead)) {
            AiHooks hooks(ctx);
            // The runner is swapped for an empty one before the abort, which then works on the old
            // copy. The blackboard is part of the runner and is emptied with it.
            BtRunner old = std::move(runner);
            runner = BtRunner{};
            bt_abort_to_depth(old, lib, hooks, 0);
            ai.mode = static_cast<std::uint8_t>(AiMode::Dead);
        }
        move.dir = glm::vec2(0.0f);
    } else {
        const std::optional<float> sight_angle = bp != nullptr ? bp->sight_angle : std::nullopt;
        // Keep the target or lose it: out of range, out of sight or hearing
        // too long, or led too far from the spawn.
        if (ai.target) {
            const AiCandidate* c = candidate(*ai.target);
            if (c == nullptr) {
                ai_lose_target(ai, bb);
            } else {
                ctx.target = *c;
                bool lost = false;
                // Blueprints with both a lost time and a lost distance use range and the spawn
                // leash alone to decide. The others fall to the else branch, which asks whether
                // the target can be seen or heard.
                if (bp != nullptr && bp->threat_lost_time && bp->threat_lost_distance) {
                    ai.last_seen = c->position;
                    const bool busy = !ai.ignore_busy && (ai.chance_flag != 0 || melee.attack.has_value() ||
                                                          melee.monster_request || ai.escape_phase_state != 2);
                    if (ai_distance(c->position, pos) <= *bp->threat_lost_distance) {
                        ai.lost_ticks = 0;
                    } else if (!busy) {
                        ai.lost_ticks = inc(ai.lost_ticks);
                    }
                    const auto leash_distance = entry(bp->combat_leave, 0), leash_time = entry(bp->combat_leave, 1);
                    if (leash_distance && leash_time && ai.turn_countdown == 0) {
                        // Measured from the monster to its own spawn, not to the target. The
                        // separate counter means a target that stays close can still be dropped
                        // when it leads the monster away for too long.
                        if (ai_distance(pos, ai.spawn_location) <= *leash_distance) {
                            ai.lost_ticks_far = 0;
                        } else if (!busy) {
                            ai.lost_ticks_far = inc(ai.lost_ticks_far);
                        }
                    }
                    // An invisible target outside its leash cylinder is lost at once, without
                    // waiting for either counter.
                    lost = (c->invisible && !in_leash_box(*c, pos)) ||
                           ai.lost_ticks >= secs_ticks(bp->threat_lost_time) ||
                           (leash_distance && leash_time && ai.lost_ticks_far >= secs_ticks(leash_time));
                } else {
                    const float d = ai_distance(c->position, pos);
                    const bool heard = !ai.dormant && c->noisy && d <= ai.hearing_range &&
                                       (!c->invisible || in_leash_box(*c, pos));
                    if (ai_can_perceive(ctx, *c, sight_angle) || heard) {
                        ai.last_seen = c->position;
                        ai.lost_ticks = 0;
                    } else {
                        ai.lost_ticks = inc(ai.lost_ticks);
                        // The 150th tick in a row without sight or sound loses the target, which
                        // is 5 seconds at 30 ticks per second. One tick of noticing it starts the
                        // count from 0 again.
                        lost = ai.lost_ticks > 149;
                    }
                    lost = lost || d > 1.5f * ai.sight_range;
                }
                if (lost) {
                    ai_lose_target(ai, bb);
                    ctx.target.reset();
                }
            }
        }
        // Without one, take the attacker, then whoever is seen or heard, and
        // when hurt by someone unseen the nearest player.
        if (!ai.target) {
            const AiCandidate* taken = nullptr;
            if (hit_by) taken = candidate(*hit_by);
            // The first player noticed in list order is taken, not the nearest. An attacker that
            // is a living player has already been chosen above, and the loop then does not run.
            for (std::size_t i = 0; taken == nullptr && i < players.size(); ++i) {
                const AiCandidate& c = players[i];
                const bool heard = !ai.dormant && c.noisy && ai_distance(c.position, pos) <= ai.hearing_range &&
                                   (!c.invisible || in_leash_box(c, pos));
                if (ai_can_perceive(ctx, c, sight_angle) || heard) taken = &c;
            }
            // Reached when something hurt the monster but no player could be noticed. The nearest
            // one is blamed whatever the distance, and the first is accepted without comparison so
            // that a NaN distance cannot leave the choice empty.
            if (taken == nullptr && damaged && !players.empty()) {
                float best = std::numeric_limits<float>::infinity();
                for (const AiCandidate& c : players) {
                    const float d = ai_distance(c.position, pos);
                    if (taken == nullptr || d < best) {
                        best = d;
                        taken = &c;
                    }
                }
            }
            if (taken != nullptr) {
                ai.target = taken->id;
                ai.lost_ticks = 0;
                // Fifteen ticks, half a second, in which the monster only turns. The tree is not
                // stepped during this time, so a new target does not get an instant attack.
                ai.turn_countdown = 15;
                blackboard_set(bb, "AlertState", std::int64_t{1});
                ctx.target = *taken;
            }
        }
        if (ai.target) {
            auto it = targets_in_use.find(ai.target->value);
            ctx.attackers_on_target = it == targets_in_use.end() ? 0 : it->second;
        }
        if (ai.turn_countdown > 0) {
            // A new target: turn toward it for a few ticks before acting.
            ai.turn_countdown -= 1;
            move.dir = glm::vec2(0.0f);
            if (ctx.target) ai_face_point(yaw, pos, ctx.target->position, ai.turn_rate, 1.0f);
            ai.mode = static_cast<std::uint8_t>(ai.dormant ? AiMode::Dormant : AiMode::Alert);
        } else {
            // A thief notes when it engaged; a totem counts its time with a target.
            if (kit->thief && ai.target && !ai.engaged) {
                ai.engaged = true;
                ai.engaged_at = now;
            }
            if (kit->totem_time) {
                if (ai.target) {
                    // The first tick with a target starts from the kit's time and adds a thirtieth
                    // of a second. Losing the target clears the timer, so the next one starts from
                    // the kit's time again.
                    ai.totem_timer = ai.totem_timer.value_or(*kit->totem_time) + 1.0f / 30.0f;
                } else {
                    ai.totem_timer.reset();
                }
            }
            // A thief's escape phases, then the tree, then the mode it shows.
            escape_phase_step(ctx, now);
            AiHooks hooks(ctx);
            bt_tick(runner, lib, root_of(*kit), hooks, now);
            ++stats.stepped;
            ai.mode = derive_mode(ai, runner, lib, melee);
        }
    }
    // How long the mode has held, and an event when it changed.
    if (ai.mode == mode_before) {
        // The comparison uses the mode from before this step, so several changes within one tick
        // give at most one event, and a change that is undone gives none.
        ai.mode_ticks = inc(ai.mode_ticks);
    } else {
        ai.mode_ticks = 0;
        SimEvent ev = SimEvent::of(SimEventKind::MonsterBehaviour, id);
        ev.bytes[0] = ai.mode;
        if (ai.target) ev.ids[1] = *ai.target;
        world.resource_mut<SimEvents>().push(std::move(ev));
    }
}

}  // namespace

bool ai_can_perceive(AiContext& ctx, const AiCandidate& c, std::optional<float> sight_angle) {
    if (c.invisible && !in_leash_box(c, ctx.position)) return false;
    const float d = ai_distance(c.position, ctx.position);
    // Awake monsters need range and sight cone; dormant ones ignore facing and notice anyone
    // inside a fixed radius. The cheap tests stand before the ray, which is the costly part and is
    // counted for the stats.
    if (!ctx.ai.dormant) {
        // At almost the same position there is no direction to test against the cone, so the
        // player counts as noticed without a ray.
        if (d < 0.001f) return true;
        if (!sight_cone_test(ctx.position, ctx.yaw, c.position, ctx.ai.sight_range, sight_angle)) return false;
    } else if (d > ctx.ai.dormant_sight_radius) {
        return false;
    }
    if (ctx.rays != nullptr) ++*ctx.rays;
    return ai_eye_line_clear(ctx.world, ctx.entity, ctx.position, c.position, c.entity);
}

std::vector<AiCandidate> ai_collect_players(World& world) {
    std::vector<AiCandidate> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        const Kind* kind = world.get<Kind>(e);
        if (kind == nullptr || *kind != Kind::Player) continue;
        const Health* h = world.get<Health>(e);
        // A player without a health component is kept. The negated test drops zero, negative and
        // NaN health.
        if (h != nullptr && !(h->current > 0.0)) continue;
        const phys::Position* p = world.get<phys::Position>(e);
        if (p == nullptr) continue;
        AiCandidate c;
        c.entity = e;
        c.id = SimId{id};
        c.position = p->value;
        const Buffs* buffs = world.get<Buffs>(e);
        c.invisible = buffs != nullptr && buffs->has(BuffKind::Stealth);
        const CharacterState* state = world.get<CharacterState>(e);
        const MoveInput* input = world.get<MoveInput>(e);
        const bool quiet = (state != nullptr && state->crouching) || (input != nullptr && input->crouch);
        if (state != nullptr) {
            const float v = std::sqrt(state->velocity.x * state->velocity.x + state->velocity.y * state->velocity.y);
            // Only flat speed counts, so falling makes no noise. The limit itself is still silent:
            // a velocity of (30, 40) has speed 50 and is not heard. Crouching silences any speed.
            c.noisy = v > 50.0f && !quiet;
        }
        out.push_back(c);
    }
    return out;
}

// Gathers every petrified or frozen entity, whatever its kind. The binary search in the monster
// step relies on the ids coming out in ascending order, so the order of this walk must be kept.
std::vector<SimId> ai_collect_buff_flagged_ids(World& world) {
    std::vector<SimId> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        const Buffs* b = world.get<Buffs>(e);
        if (b != nullptr && (b->has(BuffKind::Petrified) || b->has(BuffKind::Frozen)))
            out.push_back(SimId{id});
    }
    return out;
}

std::vector<AiLiving> ai_collect_locations(World& world) {
    std::vector<AiLiving> out;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        const Health* h = world.get<Health>(e);
        const phys::Position* p = world.get<phys::Position>(e);
        // Unlike the player list, this one requires a health component and takes in any kind of
        // entity.
        if (h != nullptr && h->current > 0.0 && p != nullptr) out.push_back(AiLiving{SimId{id}, p->value});
    }
    return out;
}

void monster_ai_system(World& world) {
    const std::uint64_t ticks = world.resource<TickCount>().value;
    const auto now = static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks, kMaxU32));
    // Taken before the checks that can return early, so hits do not pile up in the event store
    // while no tree library is loaded.
    std::vector<HitPair> hits = world.resource_mut<SimEvents>().take_first_hits();
    const BtLibrary* lib = library_of(world);
    if (lib == nullptr) return;
    auto root = lib->roots.find(std::string(kDefaultTree));
    // The default tree is the fallback for kits that name no tree or an unknown one, so without it
    // no monster is stepped.
    if (root == lib->roots.end()) return;

    Tick t{world,
           *lib,
           root->second,
           now,
           std::move(hits),
           ai_collect_players(world),
           {},
           ai_collect_locations(world),
           ai_collect_buff_flagged_ids(world),
           {},
           world.get_resource<NavMaps>(),
           {}};
    for (const AiCandidate& c : t.players) t.player_positions.push_back(c.position);

    // The monsters are listed before the first one is stepped, since a step may add components or
    // push events, and the target counts have to be complete by then. Dead monsters are listed too
    // but do not count as attackers.
    std::vector<std::pair<SimId, Entity>> monsters;
    for (const auto& [id, e] : world.resource<SimIndex>()) {
        const Kind* kind = world.get<Kind>(e);
        if (kind == nullptr || *kind != Kind::Monster || !world.is_alive(e)) continue;
        monsters.emplace_back(SimId{id}, e);
        const MonsterAi* ai = world.get<MonsterAi>(e);
        const Health* h = world.get<Health>(e);
        if (ai != nullptr && ai->target && h != nullptr && h->current > 0.0) t.targets_in_use[ai->target->value] += 1;
    }
    for (const auto& [id, e] : monsters) t.monster(id, e);
    world.insert_resource(t.stats);
}

std::optional<bool> monsters_wake_mimic(World& world, Entity monster, SimId actor) {
    MonsterAi* ai = world.get_mut<MonsterAi>(monster);
    // No value means this is not a disguised monster, false that it is already awake, and true
    // that it was provoked by this call.
    if (ai == nullptr || !ai->disguised) return std::nullopt;
    if (!ai->dormant) return false;
    // Opening it is the provocation: the next AI tick takes the opener.
    ai->hit_by = actor;
    return true;
}

}  // namespace gs_sim
