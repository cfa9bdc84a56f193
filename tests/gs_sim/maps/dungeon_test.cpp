#include "gs_sim/maps/dungeon.hpp"

#include <gtest/gtest.h>

#include "support/plan_equal.hpp"

#include <fmt/core.h>

#include <cmath>

namespace gs_sim {
namespace {

bool inside(const PlannedRoom& r, glm::vec3 p) {
    return p.x >= r.min_x && p.x <= r.max_x && p.y >= r.min_y && p.y <= r.max_y;
}

TEST(DungeonGenerator, SameSeedSamePlanAndFloorsDiffer) {
    EXPECT_EQ(dungeon_generate(42), dungeon_generate(42));
    EXPECT_FALSE(dungeon_generate(42) == dungeon_generate(43));
}

TEST(DungeonGenerator, InvariantsOverEightSeeds) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const RunPlan plan = dungeon_generate(seed);
        ASSERT_EQ(plan.floors.size(), 2u);
        for (std::uint32_t f = 0; f < 2; ++f) {
            const FloorPlan& p = plan.floors[f];
            SCOPED_TRACE(fmt::format("seed {} floor {}", seed, f));
            const std::size_t n = p.rooms.size();
            EXPECT_GE(n, f == 0 ? 10u : 9u);
            EXPECT_LE(n, f == 0 ? 13u : 12u);
            EXPECT_EQ(p.rooms[0].cx, 0);
            for (const auto& r : p.rooms) {
                EXPECT_GE(r.min_x, f * 20000.0f);
                EXPECT_LE(r.max_x, f * 20000.0f + 7000.0f);
                EXPECT_GE(r.min_y, 0.0f);
                EXPECT_LE(r.max_y, 5600.0f);
            }
            // Every room reachable; corridors join grid neighbours only.
            for (std::uint32_t i = 0; i < n; ++i) EXPECT_TRUE(dungeon_room_route(p, 0, i)) << i;
            for (const auto& [a, b] : p.door_pairs)
                EXPECT_EQ(std::abs(p.rooms[a].cx - p.rooms[b].cx) + std::abs(p.rooms[a].cy - p.rooms[b].cy), 1);
            for (const auto& portal : p.portals) EXPECT_EQ(portal.kind, f);
            EXPECT_LE(p.portals.size(), f == 0 ? 1u : 2u);
            for (const auto& c : p.chests) {
                if (f == 0) {
                    EXPECT_NE(c.type, 155u);
                }
            }
            for (std::size_t k = 0; k < p.corridors.size(); ++k) {
                const auto& c = p.corridors[k];
                const glm::vec3 mid{(c[0] + c[2]) / 2, (c[1] + c[3]) / 2, 0};
                for (const auto& t : p.traps) {
                    if (t.type == 2 || t.pos != mid) continue;
                    EXPECT_NE(p.door_pairs[k].first, 0u);
                    EXPECT_NE(p.door_pairs[k].second, 0u);
                    EXPECT_GE(std::max(c[2] - c[0], c[3] - c[1]), 250.0f);
                }
            }
            for (const auto& t : p.traps) {
                if (t.type != 2) continue;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!inside(p.rooms[i], t.pos)) continue;
                    EXPECT_GT(p.rooms[i].max_y - p.rooms[i].min_y, 520.0f);
                    EXPECT_NE(p.boss_room, std::optional<std::uint32_t>(static_cast<std::uint32_t>(i)));
                }
            }
            if (f == 0) {
                EXPECT_FALSE(p.boss_room);
            } else if (p.boss_room) {
                const PlannedRoom& boss = p.rooms[*p.boss_room];
                std::size_t in_boss = 0;
                for (const auto& m : p.monsters) in_boss += inside(boss, m.pos) ? 1 : 0;
                EXPECT_EQ(in_boss, 1u);
                for (const auto& a : p.altars) EXPECT_FALSE(inside(boss, a.pos));
            }
        }
    }
}

TEST(DungeonGenerator, GoldenPlanOfSeedOne) {
    const RunPlan plan = dungeon_generate(1);
    std::string digest;
    for (const FloorPlan& p : plan.floors) {
        digest += fmt::format("rooms {} boxes {} corridors {} monsters {} chests {} portals {} doors {} traps {} altars {} start ({:.1f} {:.1f}) | ",
                              p.rooms.size(), p.boxes.size(), p.corridors.size(), p.monsters.size(),
                              p.chests.size(), p.portals.size(), p.feature_doors.size(), p.traps.size(),
                              p.altars.size(), p.start.x, p.start.y);
        digest += p.monsters.empty() ? "" : p.monsters.front().name + " " + p.monsters.back().name + " | ";
    }
    // Floor 1's last monster is its boss.
    EXPECT_EQ(digest,
              "rooms 11 boxes 94 corridors 11 monsters 14 chests 3 portals 1 doors 7 traps 1 altars 3 "
              "start (605.5 3496.7) | SkeletonSword GoblinShaman | "
              "rooms 11 boxes 98 corridors 11 monsters 16 chests 3 portals 2 doors 3 traps 4 altars 2 "
              "start (20745.1 3416.7) | GoblinAxe Werewolf | ");
}

TEST(DungeonGenerator, WallSegmentsLeaveDoorOpenings) {
    std::vector<PlannedBox> boxes;
    dungeon_wall_segments(boxes, true, 100, 0, 1000, {500}, 2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (PlannedBox{{175, 100, 200}, {175, 25, 200}, 2}));
    EXPECT_EQ(boxes[1], (PlannedBox{{825, 100, 200}, {175, 25, 200}, 2}));
    boxes.clear();
    dungeon_wall_segments(boxes, false, 7, 0, 301, {150}, 1);
    ASSERT_EQ(boxes.size(), 0u);  // no piece longer than 1 cm is left
}

TEST(DungeonRoutes, RoutesAndFloors) {
    FloorPlan p;
    p.rooms = {{0, 0, 100, 100, 0, 0, 0}, {300, 0, 400, 100, 1, 0, 1}, {0, 300, 100, 400, 0, 1, 1}};
    p.corridors = {{100, 25, 300, 75}};
    p.door_pairs = {{0, 1}};
    auto r = dungeon_room_route(p, 0, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<glm::vec2>{{50, 50}, {200, 50}, {350, 50}}));
    EXPECT_EQ(*dungeon_room_route(p, 1, 1), (std::vector<glm::vec2>{{350, 50}}));
    EXPECT_FALSE(dungeon_room_route(p, 0, 2));
    struct Case {
        float x;
        std::uint32_t floor;
    };
    for (auto [x, floor] : {Case{19999.9f, 0}, Case{20000, 1}, Case{45000, 1}, Case{-5, 0}, Case{NAN, 0}})
        EXPECT_EQ(dungeon_floor_of_x(x), floor) << x;
}

}  // namespace
}  // namespace gs_sim
