#include "gs_sim/maps/death_zone.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../asset_fixture.hpp"
#include "../sim_fixture.hpp"
#include "gs_sim/maps/run.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

ZoneConfig config(std::string_view text) {
    auto c = death_zone_read_config(*parse_json(text));
    EXPECT_TRUE(c) << text;
    return c ? *c : ZoneConfig{};
}

TEST(DeathZoneConfig, ReadsDefaultsAndRejectsEmptyDiscs) {
    for (std::string_view none : {R"({})", R"({"discs": 3})", R"({"discs": []})", R"(null)"})
        EXPECT_FALSE(death_zone_read_config(*parse_json(none))) << none;
    EXPECT_TRUE(config(R"({"discs": [{}], "shrink_last": 0})").shrink_last);
    EXPECT_TRUE(config(R"({"discs": [{}], "shrink_last": "no"})").shrink_last);
    EXPECT_FALSE(config(R"({"discs": [{}], "shrink_last": false})").shrink_last);
    const ZoneConfig c = config(R"({"discs": [7, {"radius": 5, "portals": [[1, 0.5, [["a", 2, 3], 4]]]}],
        "spots": [[1, 2, 3], 5, [1, "x"]], "kill_all_after": 2})");
    ASSERT_EQ(c.stages.size(), 2u);
    EXPECT_EQ(c.stages[0].radius, 0.0f);
    EXPECT_EQ(c.stages[1].portals[0],
              (ZonePortal{1, 0.5f, {{"a", 2, 3}, {"", 1, 0}}}));
    EXPECT_EQ(c.spots, (std::vector<glm::vec3>{{1, 2, 3}, {0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(c.kill_all_after, 2.0f);
    EXPECT_EQ(c.decline, 1.0f);
}

TEST(DeathZoneConfig, CentresNestAndFallBack) {
    SimRng rng(3);
    const ZoneConfig one = config(R"({"discs": [{"radius": 100}]})");
    EXPECT_EQ(death_zone_roll_centres(one, rng, glm::vec3(500, 7, 9)),
              (std::vector<glm::vec2>{{500, 7}}));
    // m = 0: the fallback puts the centre on the next one.
    const ZoneConfig tight = config(R"({"discs": [{"radius": 100, "padding": 50, "boxes": [[9000, 0, 10, 10, 1]]},
        {"radius": 60, "boxes": [[300, 300, 100, 100, 1]]}]})");
    const auto c = death_zone_roll_centres(tight, rng, {});
    EXPECT_EQ(c[0], c[1]);
    // Weights of 0: no draw in the picks, two for the fallback.
    const ZoneConfig dead = config(R"({"discs": [{"radius": 100, "boxes": [[0, 0, 10, 10, 0]]}, {"radius": 10}]})");
    SimRng a(5), b(5);
    death_zone_roll_centres(dead, a, {});
    b.next_u32();
    b.next_u32();
    EXPECT_EQ(a, b);
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        SimRng r(seed);
        const ZoneConfig nest = config(R"({"discs": [{"radius": 1000, "padding": 100, "boxes": [[0, 0, 2000, 2000, 1]]},
            {"radius": 400, "boxes": [[0, 0, 300, 300, 1]]}]})");
        const auto cs = death_zone_roll_centres(nest, r, {});
        const glm::vec2 d = cs[0] - cs[1];
        EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y), 500.0f + 1e-3f);
    }
}

struct ZoneSim : testing::Sim {
    SimId player(glm::vec3 at, double hp) {
        SimId id = spawn(Kind::Player, at);
        world().insert(entity(id), Health{hp, hp});
        return id;
    }
    const DeathZone& zone() {
        const DeathZone* z = nullptr;
        whorl::query<const DeathZone&>(world()).for_each([&](const DeathZone& d) { z = &d; });
        return *z;
    }
    std::vector<SimEvent> events_of(SimEventKind k) {
        std::vector<SimEvent> out;
        for (const auto& e : world().resource<SimEvents>().events()) {
            if (e.kind == k) out.push_back(e);
        }
        return out;
    }
};

TEST(DeathZoneSystem, TwoStagesThroughEveryPhase) {
    ZoneSim sim;
    sim.floor();
    sim.world().insert_resource(GameData{});
    auto cfg = std::make_shared<const ZoneConfig>(config(R"({
        "discs": [
            {"radius": 1000, "pause": 1, "interval": 1, "duration": 1,
             "damage": [{"flat": 10, "period": 0.5}],
             "portals": [[0, 1, [["out", 1, 2]]], [0, 1, [["out", 1, 2]]]], "scrolls": [0],
             "messages": [[0, "first"], [0, "second"], [1, null], [0, "fourth"]]},
            {"radius": 500, "duration": 1, "max_time": 0}],
        "kill_all_after": 1, "spots": [[0, 0, 0]], "scroll_spots": [[100, 0, 0], [5000, 0, 0]]})"));
    const glm::vec3 off(0, 0, 0);
    sim.push(cmd::StartDeathZone{ZonePlanBox(new ZonePlan{{{0, 0}, {0, 0}}, cfg, off}), 1});
    const SimId inside = sim.player({0, 0, 90}, 100);
    const SimId outside = sim.player({1500, 0, 90}, 1000);
    sim.push(cmd::StartRunClock{600});
    sim.tick(5);
    EXPECT_EQ(sim.zone().phase, ZonePhase::Waiting);  // nobody on floor 1 yet
    sim.push(cmd::SetRunFloor{1});
    sim.tick();
    EXPECT_EQ(sim.zone().phase, ZonePhase::Pause);
    auto messages = sim.events_of(SimEventKind::DeathZoneMessage);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, "first");
    EXPECT_EQ(messages[1].message, "second");
    EXPECT_EQ(messages[0].u32s[0], 1u);
    // One spot: the first portal takes it, the second is lost.
    std::size_t portals = 0;
    whorl::query<const Portal&>(sim.world()).for_each([&](const Portal& p) {
        ++portals;
        EXPECT_EQ(p.use_secs, 2.0f);
    });
    EXPECT_EQ(portals, 1u);
    EXPECT_EQ(sim.zone().used_scroll_spots, std::vector<std::uint64_t>{0});

    std::vector<ZonePhase> seen{sim.zone().phase};
    for (int i = 0; i < 200; ++i) {
        sim.tick();
        if (sim.zone().phase != seen.back()) seen.push_back(sim.zone().phase);
    }
    EXPECT_EQ(seen, (std::vector<ZonePhase>{ZonePhase::Pause, ZonePhase::Interval, ZonePhase::Shrinking,
                                            ZonePhase::Pause, ZonePhase::Interval,
                                            ZonePhase::Shrinking, ZonePhase::Final}));
    messages = sim.events_of(SimEventKind::DeathZoneMessage);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].message, "fourth");
    // The outsider was struck by the zone (source 7) and the last disc killed everyone.
    auto hits = sim.events_of(SimEventKind::Hit);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].ids[0], outside);
    EXPECT_EQ(hits[0].bytes[2], kHitSourceDeathZone);
    EXPECT_EQ(hits[0].f64s[0], 10.0);
    EXPECT_LE(sim.world().get<Health>(sim.entity(inside))->current, 0.0);
    EXPECT_LE(sim.world().get<Health>(sim.entity(outside))->current, 0.0);
    EXPECT_FALSE(sim.zone().kill_deadline);

    // Teardown; a second run on that floor is not touched by the old zone.
    sim.push(cmd::TeardownRun{});
    sim.tick();
    EXPECT_EQ(whorl::query<const DeathZone&>(sim.world()).count(), 0u);
    const SimId next = sim.player({0, 0, 90}, 100);
    sim.push(cmd::StartRunClock{600});
    sim.push(cmd::SetRunFloor{1});
    sim.tick(120);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(next))->current, 100.0);
    EXPECT_EQ(sim.world().get<RunStatus>(sim.entity(next))->outcome, kInRun);
}

// The disc closes gradually over the stage's duration: each tick of the
// shrink moves the centre and the radius a step towards the next disc, half
// way at half the duration.
TEST(DeathZoneSystem, TheDiscShrinksTickByTick) {
    ZoneSim sim;
    sim.floor();
    sim.world().insert_resource(GameData{});
    auto cfg = std::make_shared<const ZoneConfig>(config(R"({
        "discs": [{"radius": 1000, "pause": 0.5, "interval": 0.5, "duration": 1}, {"radius": 400, "duration": 1}]})"));
    sim.push(cmd::StartDeathZone{ZonePlanBox(new ZonePlan{{{0, 0}, {300, 0}}, cfg, glm::vec3(0)}), 1});
    sim.player({0, 0, 90}, 1e9);
    sim.push(cmd::StartRunClock{600});
    sim.push(cmd::SetRunFloor{1});
    std::vector<std::pair<std::uint64_t, float>> shrink;  // (ticks into the shrink, radius)
    glm::vec2 half_way_centre{-1.0f};
    for (int i = 0; i < 120; ++i) {
        sim.tick();
        const DeathZone& z = sim.zone();
        if (z.phase != ZonePhase::Shrinking || z.stage != 0) continue;
        const std::uint64_t now = sim.world().resource<TickCount>().value;
        // The system ran at the tick count before the tick ended.
        const std::uint64_t k = now - 1 - z.interval_end;
        shrink.emplace_back(k, z.radius);
        if (k == 15) half_way_centre = z.centre;
    }
    ASSERT_GE(shrink.size(), 25u);
    for (std::size_t i = 1; i < shrink.size(); ++i) {
        EXPECT_LT(shrink[i].second, shrink[i - 1].second) << shrink[i].first;
        EXPECT_GT(shrink[i].second, 400.0f) << shrink[i].first;
    }
    for (const auto& [k, r] : shrink)
        if (k == 15) {
            EXPECT_FLOAT_EQ(r, 700.0f);
        }
    EXPECT_FLOAT_EQ(half_way_centre.x, 150.0f);
    EXPECT_FLOAT_EQ(half_way_centre.y, 0.0f);
}

TEST(DeathZoneSystem, ZeroStrikesAreSkipped) {
    ZoneSim sim;
    sim.floor();
    auto cfg = std::make_shared<const ZoneConfig>(config(
        R"({"discs": [{"radius": 100, "pause": 100, "damage": [{"flat": 0, "period": 0.5}]}], "shrink_last": false})"));
    sim.push(cmd::StartDeathZone{ZonePlanBox(new ZonePlan{{{0, 0}}, cfg, {}}), 0});
    const SimId p = sim.player({500, 0, 90}, 100);
    sim.push(cmd::StartRunClock{600});
    sim.tick(40);
    EXPECT_TRUE(sim.events_of(SimEventKind::Hit).empty());
    const ZoneExposure& ex = *sim.world().get<ZoneExposure>(sim.entity(p));
    EXPECT_TRUE(ex.outside);
    ASSERT_EQ(ex.due.size(), 1u);
    EXPECT_GT(ex.due[0], static_cast<double>(sim.world().resource<TickCount>().value - 1) * 0.03333333507180214);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(p))->current, 100.0);
}

// A strike takes its flat part plus its rate of the player's maximum health
// (not of what is left): 5 + 0.01 x 1000 = 15 for a player at 500 of 1000.
// Whether a player stands outside is checked once a second, on the ticks
// that are multiples of 30: strikes every 15 ticks from tick 0 fall at 0, 15,
// 30 and 45; a player who steps inside at 46 is found inside at 60, and the
// strike due at 60 never comes. A player standing on the edge is inside.
TEST(DeathZoneSystem, StrikesTakeARateOfMaximumHealthAndTheEdgeIsCheckedEachSecond) {
    ZoneSim sim;
    sim.world().insert_resource(GameData{});
    auto cfg = std::make_shared<const ZoneConfig>(config(
        R"({"discs": [{"radius": 100, "pause": 100, "damage": [{"flat": 5, "rate": 0.01, "period": 0.5}]}], "shrink_last": false})"));
    sim.push(cmd::StartDeathZone{ZonePlanBox(new ZonePlan{{{0, 0}}, cfg, {}}), 0});
    const SimId p = sim.player({500, 0, 90}, 1000);
    sim.world().get_mut<Health>(sim.entity(p))->current = 500;
    const SimId edge = sim.player({100, 0, 90}, 1000);  // on the edge is inside
    sim.push(cmd::StartRunClock{600});
    sim.tick(46);  // ticks 0 to 45
    sim.world().get_mut<whorl::physics::Position>(sim.entity(p))->value = {0, 0, 90};
    sim.tick(60);
    const auto hits = sim.events_of(SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 4u);
    for (const SimEvent& hit : hits) EXPECT_EQ(hit.ids[0], p);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(edge))->current, 1000.0);
    for (const SimEvent& hit : hits) EXPECT_NEAR(hit.f64s[0], 15.0, 1e-4);  // the rate is a 32-bit 0.01
    EXPECT_NEAR(sim.world().get<Health>(sim.entity(p))->current, 500.0 - 4 * 15.0, 1e-3);
}

TEST(DeathZoneSystem, NoDamageAndZeroMaxTimeKillsAtTheFirstCheck) {
    ZoneSim sim;
    sim.floor();
    testing::CapturedWarnings warnings;
    auto cfg = std::make_shared<const ZoneConfig>(
        config(R"({"discs": [{"radius": 100, "pause": 100}], "shrink_last": false})"));
    EXPECT_EQ(warnings.lines->size(), 1u);
    sim.push(cmd::StartDeathZone{ZonePlanBox(new ZonePlan{{{0, 0}}, cfg, {}}), 0});
    const SimId p = sim.player({500, 0, 90}, 100);
    sim.push(cmd::StartRunClock{600});
    sim.tick();
    EXPECT_EQ(sim.zone().phase, ZonePhase::Final);
    sim.tick(31);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(p))->current, 0.0);
    EXPECT_EQ(sim.events_of(SimEventKind::Death).size(), 1u);
}

// A new player reads a stage's warning as the walls start to close: on the
// demo crypt's lower floor no message of a stage that shrinks comes before
// its pause and interval are over (a message at the stage's start is gone
// long before anything moves).
TEST(DeathZoneConfig, TheDemoCryptsMessagesComeWhenItsWallsMove) {
    std::ifstream in(std::filesystem::path(GS_BINARY_DIR) / "demo_data/recovered/maps/crypt-run.json");
    ASSERT_TRUE(in) << "build the demo_data target first";
    std::stringstream text;
    text << in.rdbuf();
    auto doc = parse_json(text.str());
    ASSERT_TRUE(doc);
    const auto read = death_zone_read_config((*doc)["floors"][1]["zone"]);
    ASSERT_TRUE(read);
    const ZoneConfig& c = *read;
    ASSERT_GE(c.stages.size(), 2u);
    std::size_t shrinking = 0;
    for (std::size_t i = 0; i + 1 < c.stages.size(); ++i) {
        const ZoneStage& s = c.stages[i];
        if (!(c.stages[i + 1].radius < s.radius)) continue;
        ++shrinking;
        ASSERT_FALSE(s.messages.empty()) << i;
        EXPECT_GE(s.messages.front().secs, s.pause + s.interval) << "stage " << i;
        EXPECT_LT(s.messages.front().secs, s.pause + s.interval + s.duration) << "stage " << i;
    }
    EXPECT_GE(shrinking, 1u);
}

}  // namespace
}  // namespace gs_sim
