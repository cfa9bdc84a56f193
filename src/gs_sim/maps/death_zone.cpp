/*
 * Reads a shrinking death zone's settings, rolls a disc centre for each stage, and then runs the
 * zone tick by tick. Centres are rolled from the last stage back to the first, so that earlier
 * discs can enclose later ones. A started zone waits for a living player on its floor, and
 * entering a stage then sets the timetable that the following ticks compare the clock with. Each
 * tick moves the phase and the disc first, then places portals and scrolls and sends messages, and
 * handles the players last, so they are judged against the disc of that tick. Random draws made
 * while running come from the world's shared stream, so their order affects everything rolled
 * later.
 */
#include "gs_sim/maps/death_zone.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace {

constexpr whorl::Logger log{"gs_sim::death_zone"};

float num_or(const Json& v, float fallback) { return jnumber_f32(v).value_or(fallback); }

std::vector<glm::vec3> read_points(const Json& list) {
    std::vector<glm::vec3> out;
    if (!list.is_array()) return out;
    for (const auto& p : list) {
        // An element that is no array still yields a point, at the origin, so indices match the
        // list. Missing or non-numeric coordinates become 0: [100, 200] reads as (100, 200, 0).
        glm::vec3 v{0.0f};
        if (p.is_array()) {
            for (std::size_t i = 0; i < 3 && i < p.size(); ++i) v[static_cast<int>(i)] = num_or(p[i], 0);
        }
        out.push_back(v);
    }
    return out;
}

// The weighted box pick of one stage: the point, or none (drawing nothing
// when no box has a positive weight).
std::optional<glm::vec2> pick_in_boxes(const ZoneStage& stage, SimRng& rng) {
    // A box holds its centre x and y, its half extents x and y, and its weight. Negative weights
    // count as 0 here and in the walk below, which must agree with this total.
    float total = 0;
    for (const auto& b : stage.boxes) total += std::max(b[4], 0.0f);
    if (stage.boxes.empty() || total <= 0) return std::nullopt;
    // Walks the boxes until the drawn share is used up. With weights 1 and 3 and a draw of 0.5, t
    // goes 2, 1, -2, so the second box is taken.
    float t = total * sim_rng_f32(rng);
    for (const auto& b : stage.boxes) {
        t -= std::max(b[4], 0.0f);
        if (t < 0) {
            // Two named draws fix their order, x before y, which one expression would not
            // guarantee. A centre of 100 with half extent 50 and a draw of 0.25 gives 75.
            const float r1 = sim_rng_f32(rng);
            const float r2 = sim_rng_f32(rng);
            return glm::vec2(b[0] + b[2] * (2 * r1 - 1), b[1] + b[3] * (2 * r2 - 1));
        }
    }
    // Rounding can leave t at zero or just above after the last box, so callers must handle no
    // point even when the weights are positive.
    return std::nullopt;
}

}  // namespace

void ZonePlanDelete::operator()(ZonePlan* plan) const noexcept { delete plan; }

std::optional<ZoneConfig> death_zone_read_config(const Json& zone) {
    ZoneConfig c;
    death_zone_read_stages(jget(zone, "discs"), c.stages);
    if (c.stages.empty()) return std::nullopt;
    // With no damage entries, exposure kills once the time outside reaches max_time, and a
    // max_time of 0 is reached on the first tick outside.
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
        if (c.stages[i].damage.empty() && !(c.stages[i].max_time > 0))
            log.warn("death zone stage {} has no damage and no max_time: it kills at once", i);
    }
    // Only an explicit false turns the last shrink off; a missing value or one of another type
    // leaves it on.
    c.shrink_last = !(jget(zone, "shrink_last").is_boolean() && !jget(zone, "shrink_last").get<bool>());
    c.kill_all_after = num_or(jget(zone, "kill_all_after"), 15);
    c.decline = num_or(jget(zone, "decline"), 1);
    c.spots = read_points(jget(zone, "spots"));
    c.scroll_spots = read_points(jget(zone, "scroll_spots"));
    return c;
}

// The result has one centre per stage, in stage order, with the floor offset added. The number of
// draws depends on how many box picks are rejected, so changing the limits or the attempts shifts
// whatever is rolled next from the same stream.
std::vector<glm::vec2> death_zone_roll_centres(const ZoneConfig& config, SimRng& rng,
                                               glm::vec3 offset) {
    const std::size_t n = config.stages.size();
    std::vector<glm::vec2> c(n, glm::vec2(0.0f));
    if (n == 0) return c;
    // The last stage has no following disc to enclose, so its boxes alone decide; without a usable
    // box it is centred on the floor's own origin.
    c[n - 1] = pick_in_boxes(config.stages[n - 1], rng).value_or(glm::vec2(0.0f));
    for (std::size_t k = n - 1; k-- > 0;) {
        const ZoneStage& s = config.stages[k];
        const glm::vec2 next = c[k + 1];
        // The farthest this centre may lie from the next one with the next disc still inside by
        // the padding. Radii 1000 and 400 with padding 100 allow 500. When there is no room the
        // limit is 0 and both discs share a centre.
        const float m = std::max(s.radius - config.stages[k + 1].radius - s.padding, 0.0f);
        std::optional<glm::vec2> found;
        if (!s.boxes.empty()) {
            // Boxes are a preference, while the distance limit is binding: a point too far from
            // the next centre is rejected, and after 32 misses the boxes are ignored.
            for (int attempt = 0; attempt < 32 && !found; ++attempt) {
                auto p = pick_in_boxes(s, rng);
                if (p) {
                    const glm::vec2 d = *p - next;
                    if (std::sqrt(d.x * d.x + d.y * d.y) <= m) found = p;
                }
            }
        }
        if (!found) {
            const float a = sim_rng_f32(rng);
            const float b = sim_rng_f32(rng);
            // The square root spreads points evenly over the disc's area instead of crowding the
            // middle. With m = 500 and b = 0.25, r is 250: a quarter of the draws fall within half
            // the radius, which holds a quarter of the area.
            const float r = m * std::sqrt(b);
            found = next + glm::vec2(std::cos(a * 6.2831855f) * r, std::sin(a * 6.2831855f) * r);
        }
        c[k] = *found;
    }
    // Added only at the end, because boxes and the distances between centres are worked out in the
    // floor's own coordinates.
    for (auto& p : c) p += glm::vec2(offset.x, offset.y);
    return c;
}

// ---------------------------------------------------------------- the system

namespace {

using whorl::Entity;
using whorl::World;

struct ZonePlayer {
    SimId id;
    Entity entity;
    glm::vec2 pos{0.0f};
};

// Players still in the run, alive and on this floor, in the order of the index snapshot. The
// health test is written so that a NaN value also leaves the player out. A player without a
// position is taken to stand at the origin.
std::vector<ZonePlayer> zone_players(World& world, std::uint32_t floor) {
    std::vector<ZonePlayer> out;
    const SimIndex* index = world.get_resource<SimIndex>();
    if (!index) return out;
    for (const auto& [id, e] : index->snapshot()) {
        if (!world.is_alive(e)) continue;
        const Kind* kind = world.get<Kind>(e);
        const RunStatus* status = world.get<RunStatus>(e);
        const Health* health = world.get<Health>(e);
        if (!kind || *kind != Kind::Player || !status || status->outcome != kInRun ||
            status->floor != floor || !health || !(health->current > 0.0))
            continue;
        const auto* p = world.get<whorl::physics::Position>(e);
        out.push_back({id, e, p ? glm::vec2(p->value.x, p->value.y) : glm::vec2(0.0f)});
    }
    return out;
}

float plane_distance(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Free spots inside the current disc, in index order.
std::vector<std::uint64_t> free_spots(const DeathZone& z, const std::vector<glm::vec3>& spots,
                                      const std::vector<std::uint64_t>& used) {
    std::vector<std::uint64_t> out;
    const glm::vec3 off = z.plan->offset;
    for (std::uint64_t k = 0; k < spots.size(); ++k) {
        if (std::find(used.begin(), used.end(), k) != used.end()) continue;
        // Spots are stored without the floor offset while the disc's centre includes it, so the
        // offset is added before comparing. A spot exactly on the edge counts as inside.
        if (plane_distance(glm::vec2(spots[k].x + off.x, spots[k].y + off.y), z.centre) <= z.radius)
            out.push_back(k);
    }
    return out;
}

// Each portal of a stage gets one attempt, at the first tick its delay has passed. The draws come
// in the order chance, choice, spot.
void place_portals(World& world, DeathZone& z, const ZoneStage& stage, std::uint64_t now) {
    const ZoneConfig& cfg = *z.plan->config;
    for (std::size_t j = 0; j < stage.portals.size() && j < z.portal_done.size(); ++j) {
        if (z.portal_done[j]) continue;
        const ZonePortal& p = stage.portals[j];
        if (now < z.stage_start + secs_to_ticks_u64(p.delay)) continue;
        // Marked before the rolls, so a failed chance, an empty choice list or a lack of free
        // spots uses the attempt up instead of rolling again every tick.
        z.portal_done[j] = true;
        SimRng& rng = world.resource_mut<SimRng>();
        if (!sim_rng_chance(rng, p.chance)) continue;
        float total = 0;
        for (const auto& c : p.choices) total += std::max(c.weight, 0.0f);
        // Drawn before the empty check, so a portal without choices takes as many draws up to here
        // as one with choices.
        const float u = sim_rng_f32(rng);
        if (p.choices.empty()) continue;
        float t = total * u;
        const ZonePortalChoice* chosen = nullptr;
        for (const auto& c : p.choices) {
            t -= std::max(c.weight, 0.0f);
            if (t < 0) {
                chosen = &c;
                break;
            }
        }
        // Nothing is chosen when all weights are zero or negative, since t then stays at 0 and
        // never drops below it.
        if (!chosen) continue;
        const auto candidates = free_spots(z, cfg.spots, z.used_portal_spots);
        if (candidates.empty()) continue;
        const auto pick = sim_rng_range_u32(rng, 0, static_cast<std::uint32_t>(candidates.size()));
        const std::uint64_t k = candidates[pick.value_or(0)];
        // Used spots are remembered across stages, as entering a stage does not clear them; a spot
        // serves one portal per zone.
        z.used_portal_spots.push_back(k);
        run_spawn_zone_portal(world, cfg.spots[k] + z.plan->offset, chosen->use_secs);
    }
}

// Works like the portals, but without a chance or a choice: each entry is just a delay in seconds
// from the stage's start.
void place_scrolls(World& world, DeathZone& z, const ZoneStage& stage, std::uint64_t now) {
    const ZoneConfig& cfg = *z.plan->config;
    for (std::size_t j = 0; j < stage.scrolls.size() && j < z.scroll_done.size(); ++j) {
        if (z.scroll_done[j]) continue;
        if (now < z.stage_start + secs_to_ticks_u64(stage.scrolls[j])) continue;
        z.scroll_done[j] = true;
        const auto candidates = free_spots(z, cfg.scroll_spots, z.used_scroll_spots);
        if (candidates.empty() || !world.has_resource<GameData>()) continue;
        const auto pick = sim_rng_range_u32(world.resource_mut<SimRng>(), 0,
                                            static_cast<std::uint32_t>(candidates.size()));
        const std::uint64_t k = candidates[pick.value_or(0)];
        // The spot is taken before the item is made, so it stays used even when no item results.
        z.used_scroll_spots.push_back(k);
        auto items = world_items_new_item(world, static_cast<std::int32_t>(kTeleportScroll));
        if (items.empty()) continue;
        world_items_spawn_ground_item(world, cfg.scroll_spots[k] + z.plan->offset + glm::vec3(0, 0, 5),
                                      std::move(items.front()));
    }
}

void send_messages(World& world, DeathZone& z, std::uint64_t now) {
    const auto& stages = z.plan->config->stages;
    static const std::vector<ZoneMessage> kNone;
    // Follows message_stage rather than the current stage: entering a stage without messages
    // leaves the queue alone, so an earlier stage's remaining messages still go out.
    const auto& messages = z.message_stage < stages.size() ? stages[z.message_stage].messages : kNone;
    while (z.next_message && now >= *z.next_message) {
        if (z.message_index >= messages.size()) {
            z.next_message.reset();
            return;
        }
        // An entry without text sends nothing but still takes up its delay, so it can serve as a
        // gap.
        if (const auto& text = messages[z.message_index].text)
            sim_events_mut(world).push(SimEvent::zone_message(z.floor, *text));
        z.message_index += 1;
        if (z.message_index < messages.size()) {
            // Counted from the previous due time and not from now, so a late tick does not push
            // the rest back. Delays of 5 and 3 seconds put the messages 5 and 8 seconds after the
            // stage began.
            z.next_message = *z.next_message + secs_to_ticks_u64(messages[z.message_index].secs);
        } else {
            z.next_message.reset();
        }
    }
}

// Applies one tick of the zone to one player. Being outside adds to the exposure time and runs the
// damage entries on their own schedules; being inside lets the time fall again.
void expose(World& world, const DeathZone& z, const ZonePlayer& p, std::uint64_t now) {
    const auto& stages = z.plan->config->stages;
    // Past the last stage the index is held at the last one, so its damage goes on applying.
    const ZoneStage* s = stages.empty() ? nullptr : &stages[std::min<std::uint64_t>(z.stage, stages.size() - 1)];
    static const std::vector<ZoneDamage> kNoDamage;
    const auto& damage = s ? s->damage : kNoDamage;
    const float max_time = s ? s->max_time : 3.4028235e38f;
    const double now_sec = static_cast<double>(now) * 0.03333333507180214;
    ZoneExposure ex = world.has<ZoneExposure>(p.entity) ? *world.get<ZoneExposure>(p.entity) : ZoneExposure{};
    // Inside or outside is decided only on every 30th tick and kept in between, so a quick step
    // out and back may go unnoticed. On crossing out, all damage entries fall due now, so the
    // first strikes land in this same tick.
    if (now % 30 == 0) {
        const float d = plane_distance(p.pos, z.centre);
        if (!ex.outside && d > z.radius) ex.due.assign(damage.size(), now_sec);
        ex.outside = d > z.radius;
    }
    if (ex.outside) {
        const float grown = ex.time + kTickSecs;
        // Capped at max_time, which the kill test below can still meet because it accepts
        // equality. A NaN limit is kept away from min and never kills.
        ex.time = std::isnan(max_time) ? grown : std::min(grown, max_time);
        while (ex.due.size() < damage.size()) ex.due.push_back(now_sec);
        bool died = false;
        const std::size_t n = std::min(ex.due.size(), damage.size());
        for (std::size_t i = 0; i < n && !died; ++i) {
            while (!died && ex.due[i] <= now_sec + 1e-9) {
                // Due times advance by whole periods, so an entry shorter than a tick strikes
                // several times in one tick. The floor of 0.001 keeps a zero or negative period
                // from looping forever.
                ex.due[i] += std::max(static_cast<double>(damage[i].period), 0.001);
                const Health* h = world.get<Health>(p.entity);
                // Flat damage counts by its size whatever its sign, plus a share of maximum
                // health: flat -10 and rate 0.05 against 200 health give 20.
                const double amount = std::max(
                    static_cast<double>(std::fabs(damage[i].flat)) +
                        static_cast<double>(damage[i].rate) * (h ? h->max : 0.0),
                    0.0);
                // Nothing to strike with: the entry's strikes up to now are
                // spent, so a late zone does not loop over them again.
                if (amount <= 0) {
                    while (ex.due[i] <= now_sec + 1e-9)
                        ex.due[i] += std::max(static_cast<double>(damage[i].period), 0.001);
                    break;
                }
                const double after = world_items_apply_damage(world, p.id, p.entity, amount);
                sim_events_mut(world).push(SimEvent::hit(false, false, kHitSourceDeathZone, 0, p.id,
                                                         p.id, amount, after));
                if (after <= 0) {
                    sim_events_mut(world).push(SimEvent::death(p.id));
                    // Ends both loops, so the player gets no further strikes and no second death
                    // event this tick.
                    died = true;
                }
            }
        }
        // The time limit kills only in stages without damage entries; elsewhere the strikes do the
        // killing.
        if (damage.empty() && !died && ex.time >= max_time) death_zone_kill(world, p.id, p.entity);
    } else {
        ex.time = std::max(ex.time - z.plan->config->decline * kTickSecs, 0.0f);
    }
    world.insert(p.entity, std::move(ex));
}

void tick_zone(World& world, DeathZone& z, std::uint64_t now) {
    const auto& cfg = *z.plan->config;
    const std::uint64_t n = cfg.stages.size();
    // Gathered once, before anything changes, and used both to wake the zone and to expose the
    // players below.
    const auto players = zone_players(world, z.floor);
    if (z.phase == ZonePhase::Waiting) {
        if (players.empty()) return;
        death_zone_enter_stage(z, 0, now);
    }
    // At most one phase change happens per tick, even when several end times have already passed.
    switch (z.phase) {
        case ZonePhase::Pause:
            if (now >= z.pause_end) z.phase = ZonePhase::Interval;
            break;
        case ZonePhase::Interval:
            if (now >= z.interval_end) z.phase = ZonePhase::Shrinking;
            break;
        case ZonePhase::Shrinking:
            if (now >= z.shrink_end) {
                // Entering the step past the last stage sets no disc, so the final one must be put
                // in place here; an ordinary stage overwrites it with its own.
                z.centre = z.to_centre;
                z.radius = z.to_radius;
                death_zone_enter_stage(z, z.stage + 1, now);
            }
            break;
        default:
            break;
    }
    bool kill_all = false;
    if (z.phase == ZonePhase::Final && z.kill_deadline) {
        if (now >= *z.kill_deadline) {
            z.kill_deadline.reset();
            kill_all = true;
        }
    } else {
        float p;
        if (z.stage < n && cfg.stages[z.stage].duration > 0) {
            // The ticks become floats before subtracting, since the unsigned difference would wrap
            // while the shrink has not begun. Three seconds into a 10 second shrink p is 0.3, and
            // a radius going from 1000 to 400 stands at 820.
            p = std::clamp((static_cast<float>(now) - static_cast<float>(z.interval_end)) * kTickSecs /
                               cfg.stages[z.stage].duration,
                           0.0f, 1.0f);
        } else {
            // Without a shrink duration the disc jumps to its target at the end of the interval.
            p = now < z.interval_end ? 0.0f : 1.0f;
        }
        z.centre = z.from_centre * (1 - p) + z.to_centre * p;
        z.radius = (z.to_radius - z.from_radius) * p + z.from_radius;
    }
    if (z.stage < n) {
        place_portals(world, z, cfg.stages[z.stage], now);
        place_scrolls(world, z, cfg.stages[z.stage], now);
    }
    send_messages(world, z, now);
    for (const ZonePlayer& p : players) {
        // The final kill takes every player gathered this tick, inside the disc or not. Its
        // deadline was cleared above, so it happens once, and later ticks return to ordinary
        // exposure.
        if (kill_all) {
            death_zone_kill(world, p.id, p.entity);
        } else {
            expose(world, z, p, now);
        }
    }
}

}  // namespace

// Takes over the plan and spawns a zone showing the first stage's disc. A missing plan or
// configuration starts nothing.
void death_zone_start(World& world, std::uint32_t floor, ZonePlanBox plan) {
    if (!plan || !plan->config) return;
    DeathZone z;
    z.floor = floor;
    const glm::vec2 c = plan->centres.empty() ? glm::vec2(0.0f) : plan->centres.front();
    const float r = plan->config->stages.empty() ? 0.0f : plan->config->stages.front().radius;
    z.centre = z.from_centre = z.to_centre = c;
    z.radius = z.from_radius = z.to_radius = r;
    // Moves the contents out of the box, so the centre and radius must be read before this. Shared
    // ownership lets the per-tick copies of the zone point at one plan.
    z.plan = std::shared_ptr<const ZonePlan>(new ZonePlan(std::move(*plan)));
    world.spawn(std::move(z));
}

// Makes stage i current from tick t. An index equal to the number of stages is valid and means the
// end: no more portals or scrolls, just the countdown to the final kill.
void death_zone_enter_stage(DeathZone& z, std::uint64_t i, std::uint64_t t) {
    const ZoneConfig& cfg = *z.plan->config;
    const auto& stages = cfg.stages;
    const std::uint64_t n = stages.size();
    // A plan with fewer centres than stages keeps the last one it has.
    auto centre = [&](std::uint64_t k) {
        const auto& cs = z.plan->centres;
        if (cs.empty()) return glm::vec2(0.0f);
        return cs[std::min<std::uint64_t>(k, cs.size() - 1)];
    };
    z.stage = i;
    z.stage_start = t;
    z.portal_done.assign(i < n ? stages[i].portals.size() : 0, false);
    z.scroll_done.assign(i < n ? stages[i].scrolls.size() : 0, false);
    if (i < n) {
        const ZoneStage& s = stages[i];
        if (!s.messages.empty()) {
            z.next_message = t + secs_to_ticks_u64(s.messages.front().secs);
            z.message_stage = i;
            z.message_index = 0;
        }
        z.from_centre = centre(i);
        z.from_radius = s.radius;
        if (i + 1 < n) {
            z.to_centre = centre(i + 1);
            z.to_radius = stages[i + 1].radius;
        } else {
            z.to_centre = centre(i);
            // The last disc closes on its own centre, or keeps its size when the last shrink is
            // off.
            z.to_radius = cfg.shrink_last ? 0.0f : s.radius;
        }
        z.centre = centre(i);
        z.radius = s.radius;
        // A last stage that does not shrink goes straight to Final without a kill deadline, so its
        // disc stays for good.
        z.phase = (i + 1 == n && !cfg.shrink_last) ? ZonePhase::Final : ZonePhase::Pause;
        // Each end time builds on the one before. A pause of 10, an interval of 20 and a duration
        // of 5 seconds end 10, 30 and 35 seconds after t.
        z.pause_end = t + secs_to_ticks_u64(s.pause);
        z.interval_end = z.pause_end + secs_to_ticks_u64(s.interval);
        z.shrink_end = z.interval_end + secs_to_ticks_u64(s.duration);
    } else {
        z.phase = ZonePhase::Final;
        z.kill_deadline = t + secs_to_ticks_u64(cfg.kill_all_after);
    }
}

// Sends the death event even if the entity has no health component. It does not check for a player
// already dead, so callers must pass living ones.
void death_zone_kill(World& world, SimId player, Entity entity) {
    if (Health* h = world.get_mut<Health>(entity)) h->current = 0.0;
    sim_events_mut(world).push(SimEvent::death(player));
}

void death_zone_system(World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    // Collected first, so that spawning portals and items does not change the world in the middle
    // of the query.
    std::vector<Entity> zones;
    whorl::query<Entity, whorl::With<DeathZone>>(world).for_each([&](Entity e) { zones.push_back(e); });
    for (Entity e : zones) {
        // Work on a copy: the steps spawn portals and items while it runs.
        DeathZone z = *world.get<DeathZone>(e);
        if (!z.plan || !z.plan->config) continue;
        tick_zone(world, z, now);
        // Looked up again because the tick may have changed the world; if the zone is gone, the
        // copy is dropped.
        if (DeathZone* live = world.get_mut<DeathZone>(e)) *live = std::move(z);
    }
}

}  // namespace gs_sim
