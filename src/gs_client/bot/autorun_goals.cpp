// The bot step: one call per frame on the run screen, once the entry cover is
// down. The current goal decides what the bot does; each goal step either
// stays, or hands over to the next goal.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>

#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/world.hpp"

namespace gs_client {

using gs_sim::Kind;
using gs_sim::SimId;

namespace {

constexpr whorl::Logger log{"gs_client::bot::autorun"};
constexpr float kWalkPitch = -0.25f;
constexpr float kChestPitch = -1.05f;
constexpr float kSwordReach = 120.0f;
constexpr float kPortalNear = 120.0f;
// The simulation's reach for a use (centre to centre, cm), and how long an
// out-of-reach portal waits before its use is tried all the same (s).
constexpr float kPortalUseReach = gs_sim::kInteractReach;
constexpr float kPortalTryAnyway = 2.0f;
constexpr std::uint8_t kPortalFarTries = 3;
// Swings at a prop in the way before it is left to the stuck handling: the
// search reaches farther (170 cm) than the sword does.
constexpr std::uint32_t kPropTries = 3;
constexpr float kChestBody = 60.0f;
// Opening is tried from within this distance (the interaction reaches 200 cm,
// measured by the simulation a frame later).
constexpr float kChestOpenReach = gs_sim::kInteractReach - 50.0f;
constexpr float kChestApproachSeconds = 4.0f;
// The player's feet below its position, and how far past a frame's travel a
// step aside must still find floor (cm).
constexpr float kFeetBelow = 90.0f;
constexpr float kSideMargin = 10.0f;

std::string v2(glm::vec2 p) { return fmt::format("[{}, {}]", p.x, p.y); }
std::string v3(glm::vec3 p) { return fmt::format("[{}, {}, {}]", p.x, p.y, p.z); }
std::string sid(SimId id) { return fmt::format("SimId({})", id.value); }
std::string points(const BotPoints& path, std::size_t at_most) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < path.size() && i < at_most; ++i) shown.push_back(v2(path[i]));
    return fmt::format("[{}]", fmt::join(shown, ", "));
}
std::string_view portal_kind_name(std::uint8_t kind) { return kind == 0 ? "Down" : "Extract"; }

// Everything one call knows about the player and its floor.
struct Ctx {
    AutoRunState& st;
    BotStep& io;
    const whorl::World& world;
    const gs_sim::SimIndex& index;
    const gs_sim::FloorPlan& plan;
    const gs_sim::CryptMap* nav;  // none on a generated floor
    SimId me;
    whorl::Entity me_entity;
    glm::vec3 pos3;
    glm::vec2 pos2;
    bool extract_only;
    float travel;  // the farthest this frame's move wish can carry the player (cm)
};

void aim(Ctx& c, glm::vec3 target, float pitch) {
    float yaw = std::atan2(target.y - c.pos3.y, target.x - c.pos3.x);
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    yaw = std::fmod(yaw, two_pi);
    if (yaw < 0.0f) yaw += two_pi;
    if (!(yaw < two_pi)) yaw = 0.0f;
    c.io.look->yaw = yaw;
    c.io.look->pitch = pitch;
}
void aim2(Ctx& c, glm::vec2 target, float pitch) { aim(c, {target.x, target.y, c.pos3.z}, pitch); }

void attack(Ctx& c) { c.io.commands->push(gs_sim::cmd::Attack{c.me, 0}); }
void interact(Ctx& c, SimId target) { c.io.commands->push(gs_sim::cmd::Interact{c.me, target}); }
void stand(Ctx& c) { c.io.move->direction.reset(); }

const glm::vec3* position_of(const Ctx& c, SimId id) {
    const auto e = c.index.get(id);
    if (!e || !c.world.is_alive(*e)) return nullptr;
    const auto* p = c.world.get<whorl::physics::Position>(*e);
    return p ? &p->value : nullptr;
}

glm::vec2 unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec2(0.0f);
}

// The loaded maps' floors have no walls round them, and a slow frame plays
// several ticks on one wish: every move keeps to the floor there.
glm::vec3 feet_of(const Ctx& c) { return {c.pos3.x, c.pos3.y, c.pos3.z - kFeetBelow}; }
void move_toward(Ctx& c, glm::vec2 dir, glm::vec2 target) {
    c.io.move->direction = c.nav != nullptr
                               ? autorun_floor_move(*c.nav, c.plan.floor, feet_of(c), dir, target, c.travel)
                               : dir;
}
bool floor_holds(const Ctx& c, glm::vec2 dir) {
    const float look = c.travel + kSideMargin;
    return c.nav == nullptr || autorun_floor_ahead(*c.nav, c.plan.floor, feet_of(c), dir, look) >= look;
}
// A step aside from the way `d` (leaning back by `back`), to the side the
// floor holds on (the side sign turns with it); the way itself when neither does.
glm::vec2 sidestep(Ctx& c, glm::vec2 d, float back) {
    for (const float s : {c.st.side_sign, -c.st.side_sign}) {
        const glm::vec2 side = unit_or_zero({-s * d.y - back * d.x, s * d.x - back * d.y});
        if (floor_holds(c, side)) {
            c.st.side_sign = s;
            return side;
        }
    }
    return d;
}

// The chest positions of the floor, nearest first (stable).
std::vector<glm::vec3> chests_by_distance(const Ctx& c, std::vector<glm::vec3> chests, bool farthest_first) {
    std::stable_sort(chests.begin(), chests.end(), [&](glm::vec3 a, glm::vec3 b) {
        const float da = glm::distance(glm::vec2(a.x, a.y), c.pos2);
        const float db = glm::distance(glm::vec2(b.x, b.y), c.pos2);
        return farthest_first ? da > db : da < db;
    });
    return chests;
}

struct StandOff {
    glm::vec3 offset;
    float distance;
};
StandOff chest_standoff(const Ctx& c) {
    if (c.nav != nullptr) return {glm::vec3(0.0f), 90.0f};
    return {glm::vec3(0.0f, 110.0f, 0.0f), 0.0f};
}

BotGoal seek_portal(const Ctx& c) { return BotGoal{goal::SeekPortal{static_cast<std::uint8_t>(c.extract_only ? 1 : 0)}}; }

// g++ 12 takes the moved goal's unused alternatives for uninitialised here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
BotGoal walk_then(BotPoints path, BotGoal then) {
    return BotGoal{goal::Walk{BotPath{std::move(path), Boxed<BotGoal>(std::move(then))}}};
}
#pragma GCC diagnostic pop

// ---------------------------------------------------------------- goals

void step_start(Ctx& c) {
    (void)autorun_request_shot(c.st, *c.io.shots, "floor1");
    const StandOff so = chest_standoff(c);
    std::vector<glm::vec3> chests;
    for (const auto& ch : c.plan.chests) chests.push_back(ch.pos);
    chests = chests_by_distance(c, std::move(chests), false);
    auto best = autorun_best_chest(chests, so.offset, so.distance, c.nav, c.io.danger, c.plan, c.pos3);
    if (best) {
        log.info("auto-run: first the chest at {} ({} points from {}: {})", v3(best->first),
                 best->second.size(), v3(c.pos3), points(best->second, 6));
        const glm::vec3 chest = best->first;
        c.st.goal = walk_then(std::move(best->second), BotGoal{goal::OpenChest{chest}});
    } else {
        log.info("auto-run: no chest reachable from {}", v3(c.pos3));
        c.st.goal = seek_portal(c);
    }
    log.info("auto-run: goal {} from {}", bot_goal_name(c.st.goal), v3(c.pos3));
}

void step_walk(Ctx& c, goal::Walk& w) {
    BotPath& path = w.path;
    // 1-2. A lever within reach ends the walk to it.
    bool finished = path.points.empty();
    if (!finished) {
        if (const auto* pull = std::get_if<goal::PullLever>(&path.then->v)) {
            const auto e = c.index.get(pull->lever);
            const auto* lever = e && c.world.is_alive(*e) ? c.world.get<gs_sim::Lever>(*e) : nullptr;
            if (lever != nullptr && autorun_lever_in_reach(c.pos3, *lever)) finished = true;
        }
    }
    if (finished) {
        stand(c);
        BotGoal next = std::move(*path.then);
        c.st.goal = std::move(next);
        return;
    }
    // One point per call.
    const glm::vec2 next = path.points.front();
    const float to_next = glm::distance(c.pos2, next);
    const float reach = path.points.size() == 1 ? 25.0f : 40.0f;
    // The graph knows nothing of chests: a point under one (on the way out
    // from the chest just looted) is never reached, so it is passed over.
    const bool under_chest =
        path.points.size() > 1 && autorun_first_of_kind_near(c.world, c.index, Kind::Chest, next, kChestBody);
    if (to_next < reach || under_chest) {
        path.points.erase(path.points.begin());
        c.st.stuck_count = 0;
        return;
    }
    // Fight back, unless the player stands in a trap's disc.
    auto foe = autorun_attacker_near(c.world, c.index, c.me, c.pos3);
    if (foe) {
        for (const auto& d : c.io.traps) {
            if (std::fabs(d.centre.z - c.pos3.z) <= 300.0f &&
                glm::distance(glm::vec2(d.centre.x, d.centre.y), c.pos2) < d.radius) {
                foe.reset();
                break;
            }
        }
    }
    if (foe) {
        c.st.fighting = true;
        aim2(c, foe->position, kWalkPitch);
        const auto* melee = c.world.get<gs_sim::Melee>(c.me_entity);
        if (melee == nullptr || !melee->attack) attack(c);
        if (c.st.last_fought != foe->id) {
            log.info("auto-run: at {}, fighting {} back", v2(c.pos2), sid(foe->id));
            c.st.last_fought = foe->id;
        }
        // A foe whose weapon reaches farther than the sword would hit the
        // bot standing still for ever: close in to sword's length first, and
        // step round whatever stands between (a chest, a prop).
        if (foe->distance > kSwordReach) {
            const glm::vec2 d = (foe->position - c.pos2) / foe->distance;
            glm::vec2 dir = d;
            if (c.st.sidestep_time > 0.0f) {
                c.st.sidestep_time -= c.io.dt;
                dir = sidestep(c, d, 0.0f);
            }
            move_toward(c, dir, foe->position);
            if (glm::distance(c.pos2, c.st.progress_point) > 30.0f) {
                c.st.progress_point = c.pos2;
                c.st.stuck_time = 0.0f;
            } else if ((c.st.stuck_time += c.io.dt) > 1.0f) {
                c.st.stuck_time = 0.0f;
                c.st.sidestep_time = 0.7f;
                c.st.side_sign = -c.st.side_sign;
            }
            return;
        }
        stand(c);
        c.st.progress_point = c.pos2;
        c.st.stuck_time = 0.0f;
        return;
    }
    // The fight is over: the way to the walk's end is laid again round the
    // monsters still standing (the one fought no longer bars any of it).
    if (c.st.fighting) {
        c.st.fighting = false;
        const glm::vec2 end = path.points.back();
        if (auto again = autorun_find_path(c.nav, c.io.danger, c.plan, c.pos3,
                                           glm::vec3(end.x, end.y, c.pos3.z - 92.0f), 0.0f)) {
            log.info("auto-run: at {}, the fight is over; on to {} by {} points", v2(c.pos2), v2(end),
                     again->size());
            if (again->empty() || glm::distance(again->back(), end) > 1.0f) again->push_back(end);
            path.points = std::move(*again);
            c.st.stuck_count = 0;
            return;
        }
    }
    // Aim at the next point.
    aim2(c, next, kWalkPitch);
    const glm::vec2 d = to_next > 0.0f ? (next - c.pos2) / to_next : glm::vec2(0.0f);
    // A sidestep under way.
    if (c.st.sidestep_time > 0.0f) {
        c.st.sidestep_time -= c.io.dt;
        move_toward(c, sidestep(c, d, 0.3f), next);
        return;
    }
    // Walk; open a shut door on the way.
    move_toward(c, d, next);
    c.st.door_time += c.io.dt;
    if (auto door = autorun_shut_door_near(c.world, c.index, c.pos3); door && c.st.door_time > 1.0f) {
        log.info("auto-run: at {}, opening a door", v2(c.pos2));
        interact(c, *door);
        c.st.door_time = 0.0f;
    }
    // Shut gates ahead (on the loaded map only).
    if (c.nav != nullptr) {
        c.st.replan_time += c.io.dt;
        if (c.st.replan_time > 0.5f) {
            c.st.replan_time = 0.0f;
            auto gate = autorun_route_to(c.world, c.index, c.pos3, path.points, c.st.tried_gates);
            if (gate) {
                c.st.tried_gates.push_back(gate->first);
                auto lever = autorun_lever_route(gate->second, c.world, c.index, c.nav, c.io.danger, c.plan,
                                                 c.pos3);
                if (lever) {
                    log.info("auto-run: at {}, a shut gate {} ahead; going to its lever {} ({} points)",
                             v2(c.pos2), sid(gate->first), sid(lever->first), lever->second.size());
                    stand(c);
                    goal::PullLever pull{std::move(path), lever->first, gate->first, false};
                    c.st.goal = walk_then(std::move(lever->second), BotGoal{std::move(pull)});
                    return;
                }
                log.warn("auto-run: at {}, a shut gate {} ahead and none of its {} levers reachable", v2(c.pos2),
                         sid(gate->first), gate->second.size());
            }
        }
    }
    // The progress watch.
    if (glm::distance(c.pos2, c.st.progress_point) > 30.0f) {
        c.st.progress_point = c.pos2;
        c.st.stuck_time = 0.0f;
        c.st.prop_in_way.reset();
        c.st.prop_tries = 0;
        return;
    }
    c.st.stuck_time += c.io.dt;
    if (c.st.stuck_time > 1.0f) {
        auto prop = autorun_first_of_kind_near(c.world, c.index, Kind::Destroyable, c.pos2, 170.0f);
        if (prop && prop == c.st.prop_in_way && c.st.prop_tries >= kPropTries) prop.reset();
        if (prop) {
            if (const glm::vec3* at = position_of(c, *prop)) {
                if (prop != c.st.prop_in_way) c.st.prop_tries = 0;
                c.st.prop_in_way = prop;
                c.st.prop_tries += 1;
                log.info("auto-run: at {}, breaking the prop {} in the way", v2(c.pos2), sid(*prop));
                aim(c, *at, kWalkPitch);
                attack(c);
                c.st.progress_point = c.pos2;
                c.st.stuck_time = 0.0f;
                return;
            }
        }
    }
    if (c.st.stuck_time > 4.0f) {
        const std::uint32_t before = c.st.stuck_count;
        c.st.stuck_count += 1;
        const bool skip = before >= 3;
        // Stepping aside is the bot's ordinary way round a crowd or a corner
        // (a slow machine's coarse steering meets more of them); only giving
        // up a point of the route says the route itself is wrong.
        const std::string line =
            fmt::format("auto-run: stuck at {} (z {:.0f}) heading to {}; {}; me: {}; near: {}", v2(c.pos2), c.pos3.z,
                        v2(next), skip ? "skipping the point" : "stepping aside",
                        autorun_actor_line(c.world, c.me_entity), autorun_near_list(c.world, c.index, c.me, c.pos3));
        if (skip)
            log.warn("{}", line);
        else
            log.info("{}", line);
        if (skip) {
            path.points.erase(path.points.begin());
            c.st.stuck_count = 0;
        } else {
            c.st.sidestep_time = 0.7f;
            c.st.side_sign = c.st.stuck_count % 2 == 1 ? 1.0f : -1.0f;
        }
        c.st.progress_point = c.pos2;
        c.st.stuck_time = 0.0f;
    }
}

void step_open_chest(Ctx& c, goal::OpenChest& open) {
    const glm::vec3 chest = open.chest;
    // A long frame carries the hero on past the walk's last point (a quarter
    // second of game time is well over a metre): close in until the chest is
    // within reach, whatever the frame time, for a few seconds at most.
    const glm::vec2 at(chest.x, chest.y);
    const float away = glm::distance(c.pos2, at);
    if (away > kChestOpenReach && open.approach < kChestApproachSeconds) {
        if (open.approach == 0.0f)
            log.info("auto-run: at {}, the chest is {:.0f} cm away; closing in", v2(c.pos2), away);
        open.approach += c.io.dt;
        aim2(c, at, kWalkPitch);
        move_toward(c, (at - c.pos2) / away, at);
        return;
    }
    if (open.approach > 0.0f) stand(c);
    c.st.opened_chests.push_back(chest);
    log.info("auto-run: at {}, opening the chest at {}", v2(c.pos2), v3(chest));
    aim(c, chest, kChestPitch);
    if (auto id = autorun_first_of_kind_near(c.world, c.index, Kind::Chest, {chest.x, chest.y}, 10.0f))
        interact(c, *id);
    c.st.goal = BotGoal{goal::Loot{}};
    c.st.goal_time = 0.0f;
}

void step_loot(Ctx& c, goal::Loot& loot) {
    std::size_t cursor = 0;
    if (auto list = frame_events_next_list(*c.io.events, cursor)) {
        log.info("auto-run: chest opened, {} items", list->size());
        loot.items = std::move(*list);
        loot.left = loot.items.size();
        c.st.goal_time = 0.0f;
        return;
    }
    if (c.st.goal_time > 0.5f && autorun_request_shot(c.st, *c.io.shots, "chest")) return;
    if (!(c.st.goal_time > 1.2f)) return;
    if (loot.left > 0) {
        interact(c, loot.items[loot.left - 1]);
        loot.left -= 1;
        c.st.goal_time = 0.8f;
        return;
    }
    c.st.goal = seek_portal(c);
    if (c.st.tour_budget && *c.st.tour_budget > 0) {
        *c.st.tour_budget -= 1;
        const StandOff so = chest_standoff(c);
        auto far = chests_by_distance(c, autorun_unopened_chests(c.plan.chests, c.st.opened_chests), true);
        auto found = autorun_far_chest(far, so.offset, so.distance, c.nav, c.io.danger, c.plan, c.pos3);
        if (found) {
            log.info("auto-run: tour: walking to a far chest at {} ({} points)", v3(found->first),
                     found->second.size());
            const glm::vec3 chest = found->first;
            c.st.goal = walk_then(std::move(found->second), BotGoal{goal::OpenChest{chest}});
        } else if (far.empty()) {
            // Every chest is open: nothing is wrong, the tour is over.
            log.info("auto-run: tour: no chest left to open");
        } else {
            log.warn("auto-run: tour: none of {} chests reachable", far.size());
        }
    }
}

void step_seek_portal(Ctx& c, std::uint8_t kind) {
    auto route = autorun_portal_route(c.plan.portals, kind, c.nav, c.io.danger, c.plan, c.pos3);
    if (route) {
        log.info("auto-run: walking to the {} portal at {} ({} points)", portal_kind_name(kind), v3(route->first),
                 route->second.size());
        BotGoal then = kind == 0 ? BotGoal{goal::UseDownPortal{}} : BotGoal{goal::UseExtractPortal{}};
        c.st.goal = walk_then(std::move(route->second), std::move(then));
        return;
    }
    if (c.st.goal_time > 5.0f) {
        log.warn("auto-run: at {}, no route to a {} portal", v3(c.pos3), portal_kind_name(kind));
        c.st.goal_time = 0.0f;
    }
}

void step_pull_lever(Ctx& c, goal::PullLever& pull) {
    stand(c);
    bool gate_found = false;
    bool gate_open = false;
    if (auto e = c.index.get(pull.gate); e && c.world.is_alive(*e)) {
        if (const auto* m = c.world.get<gs_sim::Mechanism>(*e); m != nullptr && m->def) {
            gate_found = true;
            const float pose = m->on ? 1.0f : 0.0f;
            gate_open = m->on != gs_sim::mechanism_rises_when_open(*m->def) && m->progress == pose;
        }
    }
    if (!pull.pulled) {
        if (auto e = c.index.get(pull.lever); e && c.world.is_alive(*e)) {
            if (const auto* lever = c.world.get<gs_sim::Lever>(*e)) {
                aim(c, gs_sim::yawed_offset_point(*lever), kWalkPitch);
                log.info("auto-run: at {}, pulling the lever {}", v2(c.pos2), sid(pull.lever));
                interact(c, pull.lever);
                c.st.goal_time = 0.0f;
                pull.pulled = true;
            }
        }
        return;
    }
    if (gate_open || !gate_found) {
        log.info("auto-run: the gate {} is open after {:.1f} s", sid(pull.gate), c.st.goal_time);
    } else if (c.st.goal_time > 12.0f) {
        log.warn("auto-run: the gate {} didn't open; going on", sid(pull.gate));
    } else {
        return;
    }
    BotPath resume = std::move(pull.resume);
    c.st.goal = BotGoal{goal::Walk{std::move(resume)}};
}

void step_use_portal(Ctx& c, std::uint8_t kind) {
    stand(c);
    const auto portal = autorun_nearest_portal(c.world, c.index, kind, c.pos2);
    const bool changed = std::any_of(c.io.events->begin(), c.io.events->end(), [&](const gs_sim::SimEvent& e) {
        return e.kind == gs_sim::SimEventKind::FloorChanged && e.ids[0] == c.me;
    });
    if (changed) {
        log.info("auto-run: on floor 2");
        c.st.goal_time = 0.0f;
        c.st.goal = BotGoal{goal::FloorTwo{}};
        return;
    }
    // A walk can end farther from the portal than its use reaches (a point
    // skipped when stuck, a stand-off on a coarse graph): step closer, and
    // use it once it is in reach, so the simulation does not refuse the use
    // as out of reach; one that stays out of reach is tried after a while.
    const glm::vec3* at = portal ? position_of(c, *portal) : nullptr;
    bool in_reach = true;
    if (at != nullptr) {
        const glm::vec2 to{at->x - c.pos2.x, at->y - c.pos2.y};
        if (glm::length(to) > kPortalNear) move_toward(c, unit_or_zero(to), {at->x, at->y});
        in_reach = glm::distance(c.pos3, *at) <= kPortalUseReach;
    }
    // The goal time runs on from the walk here, so the wait out of reach
    // has a clock of its own.
    c.st.portal_wait = in_reach ? 0.0f : c.st.portal_wait + c.io.dt;
    if (portal && c.st.goal_time > 0.5f && (in_reach || c.st.portal_wait > kPortalTryAnyway)) {
        c.st.portal_wait = 0.0f;
        // Held off it (stuck on something between): after a few tries, walk
        // to it again on a fresh route from here.
        c.st.portal_far_tries = in_reach ? 0 : static_cast<std::uint8_t>(c.st.portal_far_tries + 1);
        if (c.st.portal_far_tries > kPortalFarTries) {
            log.info("auto-run: at {}, portal {} still out of reach; walking to it again", v2(c.pos2), sid(*portal));
            c.st.portal_far_tries = 0;
            c.st.goal_time = 0.0f;
            c.st.goal = BotGoal{goal::SeekPortal{kind}};
            return;
        }
        log.info("auto-run: at {}, using portal {}", v2(c.pos2), sid(*portal));
        if (at != nullptr) aim(c, *at, kWalkPitch);
        interact(c, *portal);
        c.st.goal_time = 0.0f;
    }
}

void step_floor_two(Ctx& c) {
    if (!(c.st.goal_time > 1.0f)) return;
    if (autorun_request_shot(c.st, *c.io.shots, "floor2")) return;
    c.st.goal = BotGoal{goal::SeekPortal{1}};
}

}  // namespace

std::string bot_goal_name(const BotGoal& g) { return fmt::format("Discriminant({})", g.index()); }

void autorun_bot_step(AutoRunState& st, BotStep& io) {
    // The player, its floor and the way to plan on it.
    if (!io.player || io.dungeon == nullptr || io.dungeon->floors.empty() || io.world == nullptr ||
        io.index == nullptr)
        return;
    const whorl::World& world = *io.world;
    const auto me_entity = io.index->get(*io.player);
    if (!me_entity || !world.is_alive(*me_entity)) return;
    const auto* kind = world.get<Kind>(*me_entity);
    const auto* pos = world.get<whorl::physics::Position>(*me_entity);
    if (kind == nullptr || pos == nullptr) return;
    const auto* status = world.get<gs_sim::RunStatus>(*me_entity);
    const std::uint32_t floor = status ? status->floor : 0;
    if (floor >= io.dungeon->floors.size()) {
        // The run and its plans should always agree; a mismatch must not read
        // past the plans, and is said once.
        if (!st.warned_floor) {
            log.warn("auto-run: the player is on floor {} but the run has {} floor plans; not playing", floor,
                     io.dungeon->floors.size());
            st.warned_floor = true;
        }
        return;
    }
    const gs_sim::FloorPlan& plan = io.dungeon->floors[floor];
    const gs_sim::CryptMap* nav = plan.rooms.empty() ? io.map : nullptr;
    // A frame plays its wish for dt and up to a tick more, at up to half as
    // fast again as the walking speed (sprints, buffs).
    const auto* speed = world.get<gs_sim::MoveSpeed>(*me_entity);
    const float walking = speed != nullptr && speed->speed > 0.0f ? speed->speed : 600.0f;
    const float travel = walking * 1.5f * (std::max(io.dt, 0.0f) + 1.0f / 30.0f);
    Ctx c{st, io, world, *io.index, plan, nav, *io.player, *me_entity, pos->value, {pos->value.x, pos->value.y},
          false, travel};

    // Refusals of the simulation.
    for (const auto& e : *io.events) {
        if (e.kind != gs_sim::SimEventKind::Notice) continue;
        const std::string_view text = e.text.empty() ? std::string_view(e.message) : e.text;
        log.info("auto-run: refused: {} (at {}, goal {})", text, v2(c.pos2), bot_goal_name(st.goal));
    }
    // Nothing in the first moments on the run screen, while it settles.
    if (io.t < 1.5f) return;
    // The second run only ends the program.
    if (st.enter_count >= 2) {
        if (io.t > 2.0f && autorun_request_shot(st, *io.shots, "run2")) io.shots->done = true;
        return;
    }
    // The goal's step.
    c.extract_only = std::all_of(plan.portals.begin(), plan.portals.end(),
                                 [](const gs_sim::PlannedPortal& p) { return p.kind == 1; });
    switch (st.goal.index()) {
        case 0: step_start(c); break;
        case 1: step_walk(c, std::get<goal::Walk>(st.goal.v)); break;
        case 2: step_open_chest(c, std::get<goal::OpenChest>(st.goal.v)); break;
        case 3: step_loot(c, std::get<goal::Loot>(st.goal.v)); break;
        case 4: step_seek_portal(c, std::get<goal::SeekPortal>(st.goal.v).kind); break;
        case 5: step_pull_lever(c, std::get<goal::PullLever>(st.goal.v)); break;
        case 6: step_use_portal(c, 0); break;
        case 7: step_floor_two(c); break;
        case 8: step_use_portal(c, 1); break;
        default: break;
    }
}

}  // namespace gs_client
