#include "gs_client/bot/autorun.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../client_fixture.hpp"
#include "bot_rig.hpp"
#include "support/demo_crypt_nav.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/view_queries.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/world.hpp"

using namespace gs_client;
using gs_sim::Kind;
using gs_sim::SimId;
using whorl::physics::Position;

namespace {

// ---------------------------------------------------------------- the driver's timeline

struct Frame {
    float t = 0;
    std::vector<std::string> shots;
    std::optional<MenuAction> action;
};

// The driver alone on a bare world, with a fake frame clock.
class Driver {
public:
    explicit Driver(bool on = true) {
        world.insert_resource(AutoRun{on});
        world.insert_resource(whorl::State<Screen>{Screen::Title});
        world.insert_resource(ShotRequests{});
        world.insert_resource(PendingAction{});
        world.insert_resource(Paused{});
        world.insert_resource(EntryCover{});
        world.insert_resource(BotMove{});
        world.insert_resource(whorl::Time{});
    }
    Frame frame(Screen s, float dt = 0.1f, bool paused = false) {
        world.resource_mut<whorl::State<Screen>>().current = s;
        world.resource_mut<Paused>().on = paused;
        world.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_secs_f64(dt));
        world.resource_mut<PendingAction>().action.reset();
        autorun_drive(world);
        Frame f;
        f.t = world.has_resource<AutoRunLocal>() ? world.resource<AutoRunLocal>().state.screen_time : 0.0f;
        auto& q = world.resource_mut<ShotRequests>().queue;
        for (auto& n : q) f.shots.push_back(n.value_or(""));
        q.clear();
        f.action = world.resource<PendingAction>().action;
        return f;
    }
    // Frames on one screen until `seconds` have passed.
    std::vector<Frame> run(Screen s, float seconds, float dt = 0.1f) {
        std::vector<Frame> out;
        for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i) out.push_back(frame(s, dt));
        return out;
    }
    whorl::World world;
};

int first_with_shot(const std::vector<Frame>& fs, const std::string& name) {
    for (std::size_t i = 0; i < fs.size(); ++i)
        for (const auto& s : fs[i].shots)
            if (s == name) return static_cast<int>(i);
    return -1;
}
int first_with_action(const std::vector<Frame>& fs, MenuAction::Kind k) {
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (fs[i].action && fs[i].action->kind == k) return static_cast<int>(i);
    return -1;
}
int count_actions(const std::vector<Frame>& fs, MenuAction::Kind k) {
    int n = 0;
    for (const auto& f : fs) n += f.action && f.action->kind == k;
    return n;
}
int count_shots(const std::vector<Frame>& fs) {
    int n = 0;
    for (const auto& f : fs) n += static_cast<int>(f.shots.size());
    return n;
}

TEST(AutorunDriver, WithoutAutoRunNothingHappensOnAnyScreen) {
    Driver d(false);
    for (Screen s : {Screen::Title, Screen::Stash, Screen::Run, Screen::Result}) {
        auto fs = d.run(s, 5.0f);
        EXPECT_EQ(count_shots(fs), 0);
        for (const auto& f : fs) EXPECT_FALSE(f.action);
    }
}

TEST(AutorunDriver, TitleTakesItsShotAloneThenPlaysThenPicksTheFighterAfterTheClassShot) {
    Driver d;
    auto fs = d.run(Screen::Title, 4.0f);
    const int title = first_with_shot(fs, "title");
    ASSERT_GE(title, 0);
    EXPECT_GT(fs[title].t, 1.0f);
    EXPECT_LE(fs[title - 1].t, 1.0f);
    EXPECT_FALSE(fs[title].action);  // the shot's frame does nothing else
    const int play = first_with_action(fs, MenuAction::Play);
    ASSERT_GT(play, title);
    EXPECT_GT(fs[play].t, 1.5f);
    const int classpick = first_with_shot(fs, "classpick");
    const int pick = first_with_action(fs, MenuAction::PickClass);
    ASSERT_GE(classpick, 0);
    ASSERT_GT(pick, classpick);  // never on or before the class shot's frame
    EXPECT_GT(fs[pick].t, 3.2f);
    EXPECT_EQ(fs[pick].action->payload, 2);  // Fighter
    EXPECT_EQ(count_actions(fs, MenuAction::PickClass), 1);
    EXPECT_EQ(count_actions(fs, MenuAction::Play), 1);
}

TEST(AutorunDriver, TheStashShotsBeforeAndAfterAndResultRevisitedSendsContinueWithoutAShot) {
    Driver d;
    auto stash = d.run(Screen::Stash, 3.0f);
    const int skill = first_with_action(stash, MenuAction::NextSkill);
    ASSERT_GE(skill, 0);
    EXPECT_GT(stash[skill].t, 0.6f);
    EXPECT_EQ(stash[skill].action->payload, 0);
    const int before = first_with_shot(stash, "stash_before");
    const int enter = first_with_action(stash, MenuAction::EnterCrypt);
    ASSERT_GE(before, 0);
    ASSERT_GT(enter, before);
    EXPECT_GT(stash[enter].t, 1.8f);
    EXPECT_EQ(count_actions(stash, MenuAction::EnterCrypt), 1);
    EXPECT_EQ(d.world.resource<AutoRunLocal>().state.enter_count, 1u);

    auto result = d.run(Screen::Result, 3.0f);
    const int shot = first_with_shot(result, "result");
    const int cont = first_with_action(result, MenuAction::Continue);
    ASSERT_GE(shot, 0);
    EXPECT_GT(result[shot].t, 1.2f);
    ASSERT_GT(cont, shot);
    EXPECT_GT(result[cont].t, 1.8f);

    auto again = d.run(Screen::Stash, 3.0f);
    EXPECT_EQ(first_with_shot(again, "stash_before"), -1);
    EXPECT_GE(first_with_shot(again, "stash_after"), 0);
    EXPECT_EQ(count_actions(again, MenuAction::NextSkill), 0);  // once per program
    EXPECT_EQ(count_actions(again, MenuAction::EnterCrypt), 1);

    auto revisit = d.run(Screen::Result, 3.0f);
    EXPECT_EQ(count_shots(revisit), 0);
    EXPECT_EQ(count_actions(revisit, MenuAction::Continue), 1);
}

TEST(AutorunDriver, APauseOf31FramesShootsOnceAndAbandonsOnceAndALaterPauseAbandonsAtOnce) {
    Driver d;
    std::vector<Frame> fs;
    for (int i = 0; i < 40; ++i) fs.push_back(d.frame(Screen::Run, 0.1f, true));
    EXPECT_EQ(first_with_shot(fs, "pause"), 0);
    EXPECT_EQ(count_shots(fs), 1);
    EXPECT_EQ(first_with_action(fs, MenuAction::Abandon), 30);  // the 31st paused frame
    EXPECT_EQ(count_actions(fs, MenuAction::Abandon), 1);
    EXPECT_FLOAT_EQ(fs.back().t, 0.0f);  // the timers stand still while paused
    d.run(Screen::Result, 0.5f);
    auto later = d.frame(Screen::Run, 0.1f, true);
    ASSERT_TRUE(later.action);
    EXPECT_EQ(later.action->kind, MenuAction::Abandon);
    EXPECT_TRUE(later.shots.empty());
}

TEST(AutorunDriver, PeriodicShotsCarryTwoDigitsAtLeastAndSetTheTourBudget) {
    Driver d;
    d.world.insert_resource(ShotEvery{0.1f});
    std::vector<std::string> walks;
    for (int i = 0; i < 100; ++i)
        for (auto& s : d.frame(Screen::Run, 0.1f).shots)
            if (s.starts_with("walk_")) walks.push_back(s);
    ASSERT_EQ(walks.size(), 100u);
    EXPECT_EQ(walks[0], "walk_01");
    EXPECT_EQ(walks[9], "walk_10");
    EXPECT_EQ(walks[99], "walk_100");
    EXPECT_EQ(d.world.resource<AutoRunLocal>().state.tour_budget, 4u);
}

TEST(AutorunDriver, WithoutAnIntervalOrWithOneOfZeroOrBelowNoPeriodicShotsAreTaken) {
    for (std::optional<float> every : {std::optional<float>{}, std::optional<float>{0.0f},
                                       std::optional<float>{-1.0f}}) {
        gs_client::testing::LogLines logs;
        Driver d;
        d.world.insert_resource(ShotEvery{every});
        int walks = 0;
        for (int i = 0; i < 50; ++i)
            for (auto& s : d.frame(Screen::Run, 0.1f).shots) walks += s.starts_with("walk_");
        EXPECT_EQ(walks, 0);
        EXPECT_FALSE(d.world.resource<AutoRunLocal>().state.tour_budget);
        EXPECT_EQ(logs.matching("not a positive number of seconds").size(), every ? 1u : 0u);
    }
}

TEST(AutorunDriver, TheEntryCoverTakesTheEnteringShotOnce) {
    Driver d;
    d.world.resource_mut<EntryCover>().waiting = true;
    auto fs = d.run(Screen::Run, 1.0f);
    EXPECT_EQ(first_with_shot(fs, "entering"), 0);
    EXPECT_EQ(count_shots(fs), 1);
}

// ---------------------------------------------------------------- routes on a generated floor

// Three 1000 cm rooms in a row, joined by two corridors.
gs_sim::FloorPlan three_rooms() {
    gs_sim::FloorPlan p;
    for (float x0 : {0.0f, 1400.0f, 2800.0f}) p.rooms.push_back({x0, 0, x0 + 1000, 1000, 0, 0, 0});
    p.door_pairs = {{0, 1}, {1, 2}};
    p.corridors = {{1000, 350, 1400, 650}, {2400, 350, 2800, 650}};
    return p;
}
void add_pillar(gs_sim::FloorPlan& p, glm::vec2 at, float hy = 40.0f) {
    p.boxes.push_back({{at.x, at.y, 200}, {40, hy, 200}, 1});
}

TEST(AutorunRoutes, AGeneratedFloorWalksRoomByRoomAndRoundsPillarsByACorner) {
    auto plan = three_rooms();
    const glm::vec3 from{500, 500, 92};
    auto direct = autorun_find_path(nullptr, {}, plan, from, {3700, 700, 0}, 0.0f);
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, (BotPoints{{500, 500}, {1200, 500}, {1900, 500}, {2600, 500}, {3300, 500}, {3700, 700}}));

    // A pillar on the straight line and on the x-first corner: y first.
    add_pillar(plan, {3500, 550});
    auto around = autorun_find_path(nullptr, {}, plan, from, {3700, 700, 0}, 0.0f);
    ASSERT_TRUE(around);
    ASSERT_EQ(around->size(), 7u);
    EXPECT_EQ((*around)[5], glm::vec2(3300, 700));
    EXPECT_EQ((*around)[6], glm::vec2(3700, 700));

    // Only the straight line blocked: x first.
    auto plan2 = three_rooms();
    add_pillar(plan2, {3500, 650});
    auto x_first = autorun_find_path(nullptr, {}, plan2, from, {3700, 800, 0}, 0.0f);
    ASSERT_TRUE(x_first);
    EXPECT_EQ((*x_first)[5], glm::vec2(3700, 500));

    // The stand-off moves the end back by at most half the last segment.
    auto near = autorun_find_path(nullptr, {}, plan, from, {3700, 700, 0}, 100.0f);
    EXPECT_EQ(near->back(), glm::vec2(3600, 700));
    auto half = autorun_find_path(nullptr, {}, plan, from, {3700, 700, 0}, 300.0f);
    EXPECT_EQ(half->back(), glm::vec2(3500, 700));

    // A start outside every room has no path.
    EXPECT_FALSE(autorun_find_path(nullptr, {}, plan, {1200, 2000, 92}, {3700, 700, 0}, 0.0f));
}

TEST(AutorunRoutes, OnlyExactForty_by_FortyPiecesOfFlagOneArePillars) {
    gs_sim::FloorPlan p;
    add_pillar(p, {100, 100});
    add_pillar(p, {500, 500}, 40.5f);
    p.boxes.push_back({{900, 900, 0}, {40, 40, 0}, 2});
    auto boxes = autorun_pillar_boxes(p);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].min, glm::vec2(60, 60));
    EXPECT_EQ(boxes[0].max, glm::vec2(140, 140));
    // Clear means more than 50 cm outside every box.
    EXPECT_TRUE(autorun_segment_clear({0, 0}, {0, 1000}, {}));
    EXPECT_TRUE(autorun_segment_clear({0, 0}, {0, 300}, boxes));       // 60 cm off
    EXPECT_FALSE(autorun_segment_clear({10, 0}, {10, 300}, boxes));    // exactly 50
    EXPECT_FALSE(autorun_segment_clear({100, 0}, {100, 300}, boxes));  // through it
}

// Rooms: 0 in the middle, 1 east, 2 north.
gs_sim::FloorPlan branching() {
    gs_sim::FloorPlan p;
    p.rooms.push_back({0, 0, 1000, 1000, 0, 0, 0});
    p.rooms.push_back({1400, 0, 2400, 1000, 0, 0, 0});
    p.rooms.push_back({0, 1400, 1000, 2400, 0, 0, 0});
    p.door_pairs = {{0, 1}, {0, 2}};
    p.corridors = {{1000, 350, 1400, 650}, {350, 1000, 650, 1400}};
    return p;
}

TEST(AutorunRoutes, TheChestChoiceCountsDangerPointsKeepsTheNearerOnATieAndTriesEightOnly) {
    const auto plan = branching();
    const glm::vec3 me{500, 500, 92};
    const std::vector<glm::vec3> chests{{2000, 500, 0}, {500, 2000, 0}};
    auto tie = autorun_best_chest(chests, {}, 0.0f, nullptr, {}, plan, me);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->first, chests[0]);
    // Three of the east path's four points in a disc: 4 + 60 against 4.
    const std::vector<gs_sim::DangerDisc> discs{{{1900, 500, 0}, 750}};
    auto safe = autorun_best_chest(chests, {}, 0.0f, nullptr, discs, plan, me);
    ASSERT_TRUE(safe);
    EXPECT_EQ(safe->first, chests[1]);
    // Eight unreachable chests hide a reachable ninth.
    std::vector<glm::vec3> nine(8, glm::vec3(5000, 5000, 0));
    nine.push_back(chests[0]);
    EXPECT_FALSE(autorun_best_chest(nine, {}, 0.0f, nullptr, {}, plan, me));
    nine.erase(nine.begin());
    EXPECT_TRUE(autorun_best_chest(nine, {}, 0.0f, nullptr, {}, plan, me));
}

TEST(AutorunRoutes, ThePortalRouteTakesTheShortestOfItsKind) {
    const auto plan = branching();
    const std::vector<gs_sim::PlannedPortal> portals{
        {{}, {2000, 500, 0}, 0, 1}, {{}, {500, 2000, 0}, 0, 0}, {{}, {600, 600, 0}, 0, 1}};
    auto down = autorun_portal_route(portals, 0, nullptr, {}, plan, {500, 500, 92});
    ASSERT_TRUE(down);
    EXPECT_EQ(down->first, glm::vec3(500, 2000, 0));
    auto out = autorun_portal_route(portals, 1, nullptr, {}, plan, {500, 500, 92});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->first, glm::vec3(600, 600, 0));
}

// ---------------------------------------------------------------- paths on a navigation map

std::shared_ptr<gs_sim::CryptMap> corridor_map() {
    auto map = std::make_shared<gs_sim::CryptMap>();
    map->floors.resize(1);
    map->nav.push_back(std::make_shared<const gs_sim::NavGraph>(gs_demo::demo_nav({{0, 0, 1000, 200, 0, 0}})));
    return map;
}

TEST(AutorunRoutes, ANavigationPathStartsAtTheFeetAndKeepsOnePointWithinTheStandOff) {
    const auto map = corridor_map();
    const gs_sim::FloorPlan plan;  // no rooms: the map's graph
    auto full = autorun_find_path(map.get(), {}, plan, {50, 50, 92}, {950, 50, 0}, 0.0f);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->back(), glm::vec2(950, 50));
    auto trimmed = autorun_find_path(map.get(), {}, plan, {50, 50, 92}, {950, 50, 0}, 250.0f);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->back(), glm::vec2(650, 50));  // 750 is 200 away
    auto one = autorun_find_path(map.get(), {}, plan, {50, 50, 92}, {250, 50, 0}, 5000.0f);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_FALSE(autorun_find_path(nullptr, {}, plan, {50, 50, 92}, {950, 50, 0}, 0.0f));
}

// ---------------------------------------------------------------- keeping to the floor

// The demo crypt's first floor: floor plates only, no walls, so a line
// across the corner of the corridor's mouth (room A 0..1200 x 0..1000, the
// corridor 1200..1500 x 400..700) leaves the floor.
std::shared_ptr<gs_sim::CryptMap> mouth_map() {
    auto map = std::make_shared<gs_sim::CryptMap>();
    map->floors.resize(1);
    map->nav.push_back(std::make_shared<const gs_sim::NavGraph>(support::demo_crypt_first_nav()));
    return map;
}

TEST(AutorunFloor, APointIsOnTheFloorInANodesCellNearTheFeetsHeight) {
    const auto map = mouth_map();
    const float nan = std::nanf("");
    struct Case {
        glm::vec3 feet;
        bool on;
    };
    for (const Case& c : std::vector<Case>{{{1200, 800, 0}, true},   // room A's edge
                                           {{1201, 800, 0}, false},  // beside the corridor's mouth
                                           {{1300, 700, 0}, true},   // the corridor's edge
                                           {{1300, 701, 0}, false},
                                           {{1300, 550, 120}, true},  // nodes up to 120 cm below the feet
                                           {{1300, 550, 121}, false},
                                           {{1300, 550, -60}, true},  // and up to 60 above
                                           {{1300, 550, -61}, false},
                                           {{-1, 500, 0}, false},
                                           {{1e30f, 500, 0}, false},
                                           {{nan, 500, 0}, false}})
        EXPECT_EQ(autorun_on_floor(*map, 0, c.feet), c.on) << c.feet.x << ", " << c.feet.y << ", " << c.feet.z;
    EXPECT_FALSE(autorun_on_floor(*map, 1, {300, 300, 0}));  // a floor the map lacks
    EXPECT_FLOAT_EQ(autorun_floor_ahead(*map, 0, {1100, 800, 0}, {1, 0}, 500), 100.0f);
    EXPECT_FLOAT_EQ(autorun_floor_ahead(*map, 0, {1100, 550, 0}, {1, 0}, 500), 500.0f);
    EXPECT_FLOAT_EQ(autorun_floor_ahead(*map, 0, {1250, 800, 0}, {1, 0}, 500), 0.0f);
}

TEST(AutorunFloor, AMoveKeepsItsWayWhileTheFloorHoldsElseFollowsTheGraphAndEndsOnTheFloor) {
    const auto map = mouth_map();
    const float travel = 130.0f;
    // Across room A: kept as it is.
    EXPECT_EQ(autorun_floor_move(*map, 0, {300, 500, 0}, {1, 0}, {900, 500}, travel), glm::vec2(1, 0));
    // Up to a target by the edge, the floor holds; the overshoot is cut off.
    const glm::vec2 cut = autorun_floor_move(*map, 0, {1100, 800, 0}, {1, 0}, {1150, 800}, travel);
    EXPECT_EQ(cut.y, 0.0f);
    EXPECT_LE(1100.0f + cut.x * travel, 1200.0f);
    EXPECT_GE(1100.0f + cut.x * travel, 1150.0f);
    // Across the corner of the corridor's mouth: along the graph, on the floor.
    const glm::vec3 feet{1150, 850, 0};
    const glm::vec2 foe{1280, 640};
    const glm::vec2 straight = glm::normalize(foe - glm::vec2(feet));
    ASSERT_LT(autorun_floor_ahead(*map, 0, feet, straight, travel), travel);
    const glm::vec2 round = autorun_floor_move(*map, 0, feet, straight, foe, travel);
    const float len = glm::length(round);
    ASSERT_GT(len, 0.5f);
    EXPECT_FLOAT_EQ(autorun_floor_ahead(*map, 0, feet, round / len, len * travel), len * travel);
    EXPECT_LT(glm::dot(round / len, straight), 0.99f);
    // No way on the graph: stand.
    EXPECT_EQ(autorun_floor_move(*map, 0, feet, straight, {9000, 9000}, travel), glm::vec2(0.0f));
    // Feet off the floor head back to the nearest node at full length.
    const glm::vec2 back = autorun_floor_move(*map, 0, {1250, 800, 0}, {1, 0}, {2000, 500}, travel);
    EXPECT_NEAR(glm::length(back), 1.0f, 1e-5f);
    EXPECT_LT(back.x, 0.0f);
}

// ---------------------------------------------------------------- perception

class Objects : public ::testing::Test {
protected:
    Objects() { world.insert_resource(gs_sim::SimIndex{}); }
    whorl::Entity add(std::uint64_t id, Kind kind, glm::vec3 at) {
        auto e = world.spawn(kind, Position{at}, SimId{id});
        world.resource_mut<gs_sim::SimIndex>().insert(SimId{id}, e);
        return e;
    }
    whorl::Entity monster(std::uint64_t id, glm::vec3 at, std::optional<SimId> target, double hp = 10.0) {
        auto e = add(id, Kind::Monster, at);
        gs_sim::MonsterAi ai;
        ai.target = target;
        world.insert(e, std::move(ai));
        world.insert(e, gs_sim::Health{hp, 10.0});
        return e;
    }
    const gs_sim::SimIndex& index() { return world.resource<gs_sim::SimIndex>(); }
    whorl::World world;
};

TEST_F(Objects, AttackersWithin250TargetingThePlayerTiesToTheSmallerId) {
    const SimId me{1};
    add(1, Kind::Player, {0, 0, 0});
    monster(2, {250, 0, 0}, me);         // exactly 250: out
    monster(3, {0, 100, 500}, me, 0.0);  // dead
    monster(4, {0, 200, 0}, SimId{9});   // someone else's
    EXPECT_FALSE(autorun_attacker_near(world, index(), me, {0, 0, 0}));
    monster(6, {0, -200, 900}, me);  // height does not count here
    monster(5, {200, 0, 0}, me);
    auto a = autorun_attacker_near(world, index(), me, {0, 0, 0});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, SimId{5});
    EXPECT_FLOAT_EQ(a->distance, 200.0f);
}

TEST_F(Objects, ShutDoorsWithin150AndKindsNearAPoint) {
    auto far = add(2, Kind::Door, {150, 0, 0});  // exactly 150: out
    world.insert(far, gs_sim::Door{false, 0});
    auto open = add(3, Kind::Door, {0, 100, 0});
    world.insert(open, gs_sim::Door{true, 0});
    add(4, Kind::Door, {0, 50, 0});  // neither component
    EXPECT_FALSE(autorun_shut_door_near(world, index(), {0, 0, 0}));
    auto swing = add(5, Kind::Door, {0, -100, 0});
    world.insert(swing, gs_sim::SwingDoor{});
    EXPECT_EQ(autorun_shut_door_near(world, index(), {0, 0, 0}), SimId{5});

    add(6, Kind::Chest, {1000, 0, 0});
    EXPECT_FALSE(autorun_first_of_kind_near(world, index(), Kind::Chest, {1010, 0}, 10.0f));
    EXPECT_EQ(autorun_first_of_kind_near(world, index(), Kind::Chest, {1009, 0}, 10.0f), SimId{6});
}

TEST_F(Objects, PortalsByKindLeverReachAndTheNearList) {
    auto down = add(2, Kind::Portal, {500, 0, 0});
    world.insert(down, gs_sim::Portal{std::nullopt, 0, 0, 0});
    auto out_far = add(3, Kind::Portal, {900, 0, 0});
    world.insert(out_far, gs_sim::Portal{std::nullopt, 0, 0, 1});
    auto out_near = add(4, Kind::Portal, {300, 0, 0});
    world.insert(out_near, gs_sim::Portal{std::nullopt, 0, 0, 1});
    EXPECT_EQ(autorun_nearest_portal(world, index(), 0, {0, 0}), SimId{2});
    EXPECT_EQ(autorun_nearest_portal(world, index(), 1, {0, 0}), SimId{4});

    gs_sim::Lever lever;
    lever.pos = {0, 0, 0};
    lever.handle = {100, 0, 0};
    lever.reach = 250.0f;
    EXPECT_TRUE(autorun_lever_in_reach({100, 209, 0}, lever));
    EXPECT_FALSE(autorun_lever_in_reach({100, 0, 210}, lever));  // 210 = reach - 40

    const SimId me{1};
    auto player = add(1, Kind::Player, {0, 0, 0});
    world.insert(player, gs_sim::Health{50, 50});
    monster(7, {0, 299, 40}, std::nullopt);
    auto near = autorun_near_list(world, index(), me, {0, 0, 0});
    ASSERT_EQ(near.size(), 1u);  // the portals are 300 and more away; never the player
    EXPECT_TRUE(near[0].starts_with("Monster SimId(7) 299 cm dz 40 ai Some(")) << near[0];
    EXPECT_EQ(autorun_actor_line(world, player),
              "ai None buffs None swing None hp Some(50) on_ground None input None speed None");
    EXPECT_EQ(autorun_kind_name(Kind::Destroyable), "Destroyable");
    EXPECT_EQ(autorun_kind_name(Kind::Player), "Player");
}

TEST_F(Objects, TheNearestLivingMonsterCountsHeight) {
    monster(2, {0, 0, 300}, std::nullopt);  // straight above: 300
    monster(3, {250, 0, 0}, std::nullopt);  // on the level: 250
    monster(4, {0, 250, 0}, std::nullopt);  // as near: the smaller id stays
    auto m = nearest_living_monster(world, index(), {0, 0, 0});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, SimId{3});
}

TEST(AutorunPerception, AChestDifferingInAnyCoordinateIsNotOpened) {
    const std::vector<gs_sim::PlannedChest> chests{{{1, 2, 3}, 0}, {{4, 5, 6}, 0}};
    const std::vector<glm::vec3> opened{{1, 2, 3.0001f}, {4, 5, 6}};
    auto left = autorun_unopened_chests(chests, opened);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], glm::vec3(1, 2, 3));
}

TEST_F(Objects, AShutGateOnThePathIsFoundWithItsLeversAndNeverAgainOnceTried) {
    auto def = std::make_shared<gs_sim::MechanismDef>();
    def->parts.push_back({{0, 0, 100}, {20, 100, 100}, 0, std::nullopt});
    auto gate = add(3, Kind::Mechanism, {300, 0, 0});
    world.insert(gate, gs_sim::Mechanism{std::nullopt, {}, def, 0.0f, false});
    gs_sim::Lever l;
    l.mechanism = SimId{3};
    world.insert(add(5, Kind::Lever, {0, 500, 0}), l);
    world.insert(add(4, Kind::Lever, {0, 400, 0}), l);
    const std::vector<glm::vec2> path{{600, 0}};
    auto found = autorun_route_to(world, index(), {0, 0, 90}, path, {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, SimId{3});
    EXPECT_EQ(found->second, (std::vector<SimId>{SimId{4}, SimId{5}}));
    const std::vector<SimId> tried{SimId{3}};
    EXPECT_FALSE(autorun_route_to(world, index(), {0, 0, 90}, path, tried));
    // Beyond the first 400 cm of the path, or standing open, it is no gate.
    EXPECT_FALSE(autorun_route_to(world, index(), {-200, 0, 90}, std::vector<glm::vec2>{{-50, 0}, {-50, 0}}, {}));
    world.get_mut<gs_sim::Mechanism>(gate)->on = true;
    EXPECT_FALSE(autorun_route_to(world, index(), {0, 0, 90}, path, {}));
}

// ---------------------------------------------------------------- the bot step

// A player on a one-floor run with a nav corridor.
class Bot : public Objects, protected gs_client::testing::BotRig {
protected:
    Bot() {
        map = corridor_map();
        dungeon.floors.resize(1);
        me = add(1, Kind::Player, {50, 50, 92});
        world.insert(me, gs_sim::RunStatus{0, 0});
    }
    void step(float t, float dt = 0.1f) { bot_step(world, t, dt); }
    void put(glm::vec3 p) { world.get_mut<Position>(me)->value = p; }
    std::vector<std::size_t> pushed() {
        std::vector<std::size_t> out;
        for (auto& c : commands.commands) out.push_back(c.index());
        commands.commands.clear();
        return out;
    }
    whorl::Entity me;
};

TEST_F(Bot, AFloorWithoutChestsGoesForTheDownPortalOrExtractWhenThatIsAll) {
    step(2.0f);
    EXPECT_EQ(st.goal.index(), 4u);
    EXPECT_EQ(std::get<goal::SeekPortal>(st.goal.v).kind, 1);  // no portals: extract only
    st.goal = BotGoal{};
    dungeon.floors[0].portals.push_back({{}, {900, 50, 0}, 0, 0});
    step(2.1f);
    EXPECT_EQ(std::get<goal::SeekPortal>(st.goal.v).kind, 0);
    ASSERT_EQ(shots.queue.size(), 1u);
    EXPECT_EQ(*shots.queue[0], "floor1");
    step(2.2f);  // a route: walk to it
    ASSERT_EQ(st.goal.index(), 1u);
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.then->index(), 6u);
}

TEST_F(Bot, NothingBeforeOneAndAHalfSecondsAndTheSecondRunOnlyEndsTheProgram) {
    step(1.4f);
    EXPECT_EQ(st.goal.index(), 0u);
    st.enter_count = 2;
    step(1.9f);
    EXPECT_TRUE(shots.queue.empty());
    step(2.1f);
    ASSERT_EQ(shots.queue.size(), 1u);
    EXPECT_EQ(*shots.queue[0], "run2");
    EXPECT_TRUE(shots.done);
    EXPECT_FALSE(move.direction);
    EXPECT_TRUE(commands.commands.empty());
}

TEST_F(Bot, AFloorPastThePlansIsNoStepAndOneWarning) {
    gs_client::testing::LogLines logs;
    world.get_mut<gs_sim::RunStatus>(me)->floor = 3;
    for (int i = 0; i < 5; ++i) step(2.0f + 0.1f * static_cast<float>(i));
    EXPECT_EQ(st.goal.index(), 0u);
    EXPECT_TRUE(shots.queue.empty());
    EXPECT_EQ(logs.matching("floor plans; not playing").size(), 1u);
}

BotGoal walk(BotPoints pts) {
    return BotGoal{goal::Walk{BotPath{std::move(pts), Boxed<BotGoal>(BotGoal{goal::SeekPortal{1}})}}};
}

TEST_F(Bot, PointsAreReachedBelowFortyAndTheLastBelowTwentyFive) {
    st.goal = walk({{90, 50}, {75, 50}});
    step(2.0f);  // exactly 40 away with a point after it: not reached
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.points.size(), 2u);
    EXPECT_EQ(*move.direction, glm::vec2(1, 0));
    EXPECT_EQ(pushed(), std::vector<std::size_t>{});
    put({51, 50, 92});
    step(2.1f);
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.points.size(), 1u);
    step(2.2f);  // 24 from the last point
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.points.size(), 0u);
    step(2.3f);
    EXPECT_EQ(st.goal.index(), 4u);
    EXPECT_FALSE(move.direction);
}

TEST_F(Bot, APointUnderAChestIsPassedOverUnlessItIsTheLast) {
    add(5, Kind::Chest, {500, 60, 0});
    st.goal = walk({{500, 50}, {900, 50}});
    step(2.0f);
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.points, (BotPoints{{900, 50}}));
    st.goal = walk({{500, 50}});
    step(2.1f);
    EXPECT_EQ(std::get<goal::Walk>(st.goal.v).path.points.size(), 1u);
}

TEST_F(Bot, FourStuckEventsStepAsideThreeTimesThenSkipThePoint) {
    gs_client::testing::LogLines logs;
    st.goal = walk({{900, 50}, {950, 50}});
    std::vector<float> signs;
    float t = 2.0f;
    float first_event = 0.0f;
    for (int i = 0; i < 400 && signs.size() < 4; ++i) {
        const auto before = st.stuck_count;
        const auto pts = std::get<goal::Walk>(st.goal.v).path.points.size();
        step(t += 0.1f);
        if (st.stuck_count != before || std::get<goal::Walk>(st.goal.v).path.points.size() != pts) {
            if (signs.empty()) first_event = t;
            signs.push_back(std::get<goal::Walk>(st.goal.v).path.points.size() != pts ? 0.0f : st.side_sign);
        }
    }
    EXPECT_EQ(signs, (std::vector<float>{1, -1, 1, 0}));
    // Stuck after 4 s without progress.
    EXPECT_GT(first_event, 2.0f + 4.0f);
    EXPECT_LT(first_event, 2.0f + 4.5f);
    EXPECT_EQ(logs.matching("stepping aside").size(), 3u);
    // Stepping aside is the bot's ordinary way round; only a point given up warns.
    for (const auto& l : logs.matching("stepping aside")) EXPECT_EQ(l.rfind("INFO ", 0), 0u) << l;
    for (const auto& l : logs.matching("skipping the point")) EXPECT_EQ(l.rfind("WARN ", 0), 0u) << l;
    ASSERT_EQ(logs.matching("skipping the point").size(), 1u);
    EXPECT_NE(logs.matching("skipping the point")[0].find("auto-run: stuck at [50, 50] (z 92) heading to [900, 50]"),
              std::string::npos);
}

// The prop search reaches farther than the sword: a prop that does not
// break is swung at three times, then the stuck handling takes over; moving
// on gives it three swings again.
TEST_F(Bot, APropThatDoesNotBreakIsLeftToTheStuckHandlingAfterThreeSwings) {
    gs_client::testing::LogLines logs;
    add(5, Kind::Destroyable, {50, 200, 0});  // 150 cm off: searched, out of the sword's reach
    st.goal = walk({{900, 50}, {950, 50}});
    float t = 2.0f;
    // The first swing comes after a second of standing still.
    while (logs.matching("breaking the prop SimId(5) in the way").empty() && t < 10.0f) step(t += 0.1f);
    EXPECT_GT(t - 2.0f, 1.0f);
    EXPECT_LT(t - 2.0f, 1.5f);
    auto run_until_stuck = [&](std::size_t stuck_events) {
        for (int i = 0; i < 400 && logs.matching("auto-run: stuck at").size() < stuck_events; ++i) step(t += 0.1f);
    };
    run_until_stuck(1);
    EXPECT_EQ(logs.matching("breaking the prop SimId(5) in the way").size(), 3u);
    ASSERT_EQ(logs.matching("auto-run: stuck at").size(), 1u);
    put({50, 100, 92});  // moved on: the prop is tried again
    run_until_stuck(2);
    EXPECT_EQ(logs.matching("breaking the prop SimId(5) in the way").size(), 6u);
    EXPECT_EQ(logs.matching("auto-run: stuck at").size(), 2u);
}

// Closing in on a foe beyond the sword's reach, 30 cm of way is progress; a
// second without it steps aside for 0.7 s.
TEST_F(Bot, ClosingInOnAFoeStepsAsideAfterASecondWithoutThirtyCentimetres) {
    monster(2, {250, 50, 92}, SimId{1});
    st.goal = walk({{900, 50}});
    float t = 2.0f;
    // 40 cm of way every half second.
    for (int i = 0; i < 30; ++i) {
        put({50, (i / 5) % 2 == 0 ? 50.0f : 90.0f, 92});
        step(t += 0.1f);
        ASSERT_EQ(st.sidestep_time, 0.0f) << i;
    }
    // 40 cm more, then held still.
    put({50, 130, 92});
    const float still_from = t;
    while (st.sidestep_time == 0.0f && t < still_from + 3.0f) step(t += 0.1f);
    EXPECT_GT(t - still_from, 1.0f);
    EXPECT_LT(t - still_from, 1.5f);
    EXPECT_FLOAT_EQ(st.sidestep_time, 0.7f);
}

// Once the fight is over, the rest of the walk is laid again from where the
// fight left the bot (a fight pushes it off its way) to the same end.
TEST_F(Bot, AfterAFightTheWalkIsLaidAgainToTheSameEnd) {
    gs_client::testing::LogLines logs;
    st.goal = walk({{900, 50}, {950, 50}});
    st.fighting = true;
    step(2.0f);
    EXPECT_FALSE(st.fighting);
    ASSERT_EQ(logs.matching("auto-run: at [50, 50], the fight is over; on to [950, 50]").size(), 1u);
    const auto& points = std::get<goal::Walk>(st.goal.v).path.points;
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back(), glm::vec2(950, 50));
    // With no fight before, nothing is laid again.
    step(2.1f);
    EXPECT_EQ(logs.matching("the fight is over").size(), 1u);
}

// A walk that ends short of the chest (a long frame carries the hero past
// the last point) closes in on it before it opens it, for four seconds at
// most: a chest it cannot come near is then opened from where it stands.
TEST_F(Bot, AChestOutOfReachIsClosedInOnForFourSecondsAtMost) {
    gs_client::testing::LogLines logs;
    add(7, Kind::Chest, {350, 50, 30});
    st.goal = BotGoal{goal::OpenChest{{350, 50, 30}}};
    step(2.0f);
    EXPECT_EQ(logs.matching("the chest is 300 cm away; closing in").size(), 1u);
    ASSERT_TRUE(move.direction);
    EXPECT_GT(move.direction->x, 0.9f);
    EXPECT_EQ(pushed(), std::vector<std::size_t>{});
    float t = 2.0f;
    int steps = 1;
    while (std::holds_alternative<goal::OpenChest>(st.goal.v) && steps < 100) {
        step(t += 0.1f);
        ++steps;
    }
    EXPECT_TRUE(std::holds_alternative<goal::Loot>(st.goal.v));
    EXPECT_GE(steps, 40);  // four seconds of 0.1 s steps
    EXPECT_LE(steps, 42);
    EXPECT_EQ(logs.matching("opening the chest at [350, 50, 30]").size(), 1u);
}

TEST_F(Bot, AnAttackerIsFoughtBackUnlessThePlayerStandsInATrapDisc) {
    gs_client::testing::LogLines logs;
    monster(2, {150, 50, 92}, SimId{1});
    st.goal = walk({{900, 50}});
    traps.push_back({{50, 50, 0}, 100});
    step(2.0f);
    EXPECT_EQ(pushed(), std::vector<std::size_t>{});
    EXPECT_TRUE(move.direction);
    traps.clear();
    step(2.1f);
    EXPECT_EQ(pushed(), std::vector<std::size_t>{10});
    EXPECT_FALSE(move.direction);
    EXPECT_NEAR(look.yaw, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(look.pitch, -0.25f);
    step(2.2f);
    EXPECT_EQ(logs.matching("fighting SimId(2) back").size(), 1u);
}

// At four frames a second one wish plays for 7 or 8 ticks: closing in on a
// foe across the corner of the corridor's mouth, or stepping aside at the
// corridor's edge, must keep to the floor (the demo maps have no walls).
TEST_F(Bot, ClosingInAndSteppingAsideKeepToTheFloorOnSlowFrames) {
    map = mouth_map();
    world.insert(me, gs_sim::MoveSpeed{300.0f});
    const float travel = 300.0f * 1.5f * (0.25f + 1.0f / 30.0f);
    auto stays_on = [&](glm::vec3 from) {
        const glm::vec2 wish = move.direction.value_or(glm::vec2(0.0f));
        const float len = glm::length(wish);
        return len > 0.5f && autorun_floor_ahead(*map, 0, from - glm::vec3(0, 0, 90), wish / len,
                                                 len * travel) >= len * travel;
    };
    struct Case {
        glm::vec3 me, foe;
        float sidestep;
    };
    for (const Case& c : std::vector<Case>{{{1150, 850, 92}, {1280, 640, 92}, 0.0f},
                                           {{1350, 650, 92}, {1590, 650, 92}, 0.5f}}) {
        put(c.me);
        if (auto old = world.resource_mut<gs_sim::SimIndex>().remove(SimId{2})) world.despawn(*old);
        monster(2, c.foe, SimId{1});
        st = AutoRunState{};
        st.goal = walk({{100, 500}});
        st.sidestep_time = c.sidestep;
        step(2.0f, 0.25f);
        EXPECT_EQ(pushed(), std::vector<std::size_t>{10});
        EXPECT_TRUE(stays_on(c.me)) << c.me.x << ", " << c.me.y;
    }
    EXPECT_EQ(st.side_sign, -1.0f);  // the side away from the corridor's edge
}

// A walk that ends out of the use's reach steps closer and uses the portal
// once in reach (200 cm, centre to centre), so the use is not refused; one
// that stays out of reach is tried after two seconds all the same.
TEST_F(Bot, APortalIsUsedOnceInReachOrAfterTwoSecondsOutOfIt) {
    auto portal = add(2, Kind::Portal, {400, 50, 0});
    world.insert(portal, gs_sim::Portal{std::nullopt, 0, 0, 1});
    st.goal = BotGoal{goal::UseExtractPortal{}};
    st.goal_time = 0.6f;  // 350 cm off, 92 cm above: out of reach
    step(3.0f);
    EXPECT_EQ(pushed(), std::vector<std::size_t>{});
    ASSERT_TRUE(move.direction);
    EXPECT_GT(move.direction->x, 0.9f);  // toward it
    put({250, 50, 92});  // 150 cm off: 176 cm centre to centre
    step(3.1f);
    EXPECT_EQ(pushed(), std::vector<std::size_t>{47});
    EXPECT_FLOAT_EQ(st.goal_time, 0.0f);
    // Out of reach again with the goal time run on (as after a walk): frames
    // of 0.1 s wait about two seconds, then the use is tried once.
    put({50, 50, 92});
    st.goal_time = 5.0f;
    for (int i = 0; i < 19; ++i) {
        step(3.2f + 0.1f * static_cast<float>(i));
        EXPECT_EQ(pushed(), std::vector<std::size_t>{}) << i;
    }
    std::vector<std::size_t> later;
    for (int i = 0; i < 2; ++i) {
        step(5.1f + 0.1f * static_cast<float>(i));
        for (std::size_t k : pushed()) later.push_back(k);
    }
    EXPECT_EQ(later, std::vector<std::size_t>{47});

    // Held off it, the bot tries twice more (three tries out of reach in
    // all), then walks to it again.
    float t = 5.3f;
    std::size_t tries = 0;
    for (int i = 0; i < 100 && std::holds_alternative<goal::UseExtractPortal>(st.goal.v); ++i) {
        st.goal_time += 0.1f;
        step(t += 0.1f);
        tries += pushed().size();
    }
    EXPECT_EQ(tries, 2u);  // the fourth try out of reach is the walk instead
    EXPECT_TRUE(std::holds_alternative<goal::SeekPortal>(st.goal.v));
    EXPECT_EQ(st.portal_far_tries, 0u);
}

TEST_F(Bot, LootIsPickedLastFirstEveryFourTenthsAfterTheFirstPickAtOnePointTwo) {
    gs_client::testing::LogLines logs;
    st.goal = BotGoal{goal::Loot{}};
    gs_sim::SimEvent opened;
    opened.kind = gs_sim::SimEventKind::ChestOpened;
    opened.id_list = {SimId{20}, SimId{21}, SimId{22}};
    events.push_back(opened);
    step(2.0f);
    events.clear();
    EXPECT_EQ(logs.matching("auto-run: chest opened, 3 items").size(), 1u);
    std::vector<std::pair<float, std::uint64_t>> picks;
    for (int i = 1; i <= 60; ++i) {
        st.goal_time += 0.05f;
        step(2.0f + 0.05f * static_cast<float>(i));
        for (auto& c : commands.commands)
            if (auto* in = std::get_if<gs_sim::cmd::Interact>(&c))
                picks.emplace_back(static_cast<float>(i) * 0.05f, in->target.value);
        commands.commands.clear();
    }
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[0].second, 22u);
    EXPECT_EQ(picks[1].second, 21u);
    EXPECT_EQ(picks[2].second, 20u);
    EXPECT_NEAR(picks[1].first - picks[0].first, 0.4f, 0.051f);
    EXPECT_NEAR(picks[2].first - picks[1].first, 0.4f, 0.051f);
    EXPECT_EQ(st.goal.index(), 4u);
}

TEST_F(Bot, AGateWhoseLeversAreAllUnreachableIsWarnedAboutOnce) {
    gs_client::testing::LogLines logs;
    auto def = std::make_shared<gs_sim::MechanismDef>();
    def->parts.push_back({{0, 0, 100}, {20, 100, 100}, 0, std::nullopt});
    auto gate = add(3, Kind::Mechanism, {400, 50, 0});
    world.insert(gate, gs_sim::Mechanism{std::nullopt, {}, def, 0.0f, false});
    gs_sim::Lever l;
    l.mechanism = SimId{3};
    l.pos = {5000, 5000, 0};
    world.insert(add(4, Kind::Lever, {5000, 5000, 0}), l);
    st.goal = walk({{900, 50}});
    for (int i = 0; i < 30; ++i) step(2.0f + 0.1f * static_cast<float>(i));
    EXPECT_EQ(logs.matching("none of its 1 levers reachable").size(), 1u);
    EXPECT_EQ(st.tried_gates, std::vector<SimId>{SimId{3}});
}

TEST_F(Bot, AGeneratedFloorRunsNoGateCheck) {
    auto def = std::make_shared<gs_sim::MechanismDef>();
    def->parts.push_back({{0, 0, 100}, {20, 100, 100}, 0, std::nullopt});
    world.insert(add(3, Kind::Mechanism, {400, 50, 0}), gs_sim::Mechanism{std::nullopt, {}, def, 0.0f, false});
    gs_sim::Lever l;
    l.mechanism = SimId{3};
    l.pos = {100, 100, 0};
    world.insert(add(4, Kind::Lever, l.pos), l);
    dungeon.floors[0].rooms.push_back({0, 0, 1000, 1000, 0, 0, 0});
    st.goal = walk({{900, 50}});
    for (int i = 0; i < 30; ++i) step(2.0f + 0.1f * static_cast<float>(i));
    EXPECT_TRUE(st.tried_gates.empty());
    EXPECT_EQ(st.goal.index(), 1u);
}

// A copy of a walk is a walk of its own: changing the copy's following goal
// leaves the first's.
TEST(AutorunGoals, AWalkOwnsItsFollowingGoal) {
    BotGoal a = walk({{1, 2}});
    BotGoal b = a;
    std::get<goal::Walk>(b.v).path.then->v = goal::FloorTwo{};
    EXPECT_EQ(std::get<goal::Walk>(a.v).path.then->index(), 4u);
}

}  // namespace
