#include "gs_sim/maps/dungeon.hpp"

#include <gtest/gtest.h>

#include "support/plan_equal.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace gs_sim {
namespace {

bool inside(const PlannedRoom& r, glm::vec3 p) {
    return p.x >= r.min_x && p.x <= r.max_x && p.y >= r.min_y && p.y <= r.max_y;
}

TEST(DungeonGenerator, SameSeedSamePlanAndFloorsDiffer) {
    EXPECT_EQ(dungeon_generate(42), dungeon_generate(42));
    EXPECT_FALSE(dungeon_generate(42) == dungeon_generate(43));
}

// The room sizes of seed 1's first floor, pinned. Each half size is
// 300 + 260 u of one draw of the floor's stream, so the bounds checks below
// cannot see a shifted base or span; these numbers move with either.
TEST(DungeonGenerator, RoomSizesOfSeedOne) {
    const RunPlan plan = dungeon_generate(1);
    ASSERT_FALSE(plan.floors.empty());
    std::vector<float> sizes;
    for (const PlannedRoom& r : plan.floors[0].rooms) {
        sizes.push_back(r.max_x - r.min_x);
        sizes.push_back(r.max_y - r.min_y);
    }
    const std::vector<float> want{690.393921f,  967.444336f, 1089.6604f,  900.148438f, 1107.63684f,
                                   737.237305f,  834.747559f, 745.718872f,  969.951172f, 1074.4248f,
                                   734.048706f,  669.286743f, 706.515625f,  849.757324f, 1085.39551f,
                                   607.122559f,  733.293457f, 696.267456f,  1025.05762f, 739.428711f,
                                   663.060059f,  652.236328f};
    ASSERT_EQ(sizes.size(), want.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_FLOAT_EQ(sizes[i], want[i]) << i;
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

// What the generator's rules give every floor, checked on the plans of
// eight seeds: rooms inside their cells, depths that are corridor counts,
// corridors 300 wide on the cell centre lines, the box count the walls and
// pillars add up to, the start, the portals in the deepest rooms, the boss in
// the third deepest, and monsters, chests, doors, traps and altars where
// their rules put them.
TEST(DungeonGenerator, PlansFollowTheirRules) {
    constexpr float kCell = 1400.0f;
    constexpr float kEps = 0.01f;
    const std::vector<std::string> regular{"GoblinAxe",      "GoblinDagger",   "SkeletonSword", "SkeletonHammerShield",
                                           "SkeletonPolearm", "ArmorHammer",   "ArmorSword",    "InsectGround",
                                           "GoblinCrossBow", "GoblinShaman",   "SkeletonBow",   "SkeletonWizard",
                                           "Rat",            "Boar",           "Zombie"};
    const std::vector<std::string> bosses{"Khazra",  "Reaper",  "Executioner", "Werewolf",
                                          "Cyclop", "Wendigo", "ShadowKing",  "CuresdKing"};
    auto named = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    auto centre = [](const PlannedRoom& r) { return glm::vec2((r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2); };
    auto shrunk_inside = [](const PlannedRoom& r, glm::vec3 p, float by) {
        return p.x >= r.min_x + by - kEps && p.x <= r.max_x - by + kEps && p.y >= r.min_y + by - kEps &&
               p.y <= r.max_y - by + kEps;
    };
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const RunPlan plan = dungeon_generate(seed);
        EXPECT_EQ(plan.seed, seed);
        ASSERT_EQ(plan.floors.size(), 2u);
        for (std::uint32_t f = 0; f < 2; ++f) {
            SCOPED_TRACE(fmt::format("seed {} floor {}", seed, f));
            const FloorPlan& p = plan.floors[f];
            const float ox = static_cast<float>(f) * 20000.0f;
            const std::size_t n = p.rooms.size();
            EXPECT_EQ(p.floor, f);
            // Rooms: one per cell, 600 to 1120 across, 75 cm inside the cell;
            // a room's depth is the corridors of its shortest route from room 0.
            std::set<std::pair<int, int>> cells;
            for (std::size_t i = 0; i < n; ++i) {
                const PlannedRoom& r = p.rooms[i];
                EXPECT_TRUE(cells.insert({r.cx, r.cy}).second) << i;
                EXPECT_TRUE(r.cx >= 0 && r.cx < 5 && r.cy >= 0 && r.cy < 4) << i;
                for (float extent : {r.max_x - r.min_x, r.max_y - r.min_y}) {
                    EXPECT_GE(extent, 600.0f - kEps) << i;
                    EXPECT_LE(extent, 1120.0f + kEps) << i;
                }
                EXPECT_GE(r.min_x, ox + r.cx * kCell + 75.0f - kEps) << i;
                EXPECT_LE(r.max_x, ox + (r.cx + 1) * kCell - 75.0f + kEps) << i;
                EXPECT_GE(r.min_y, r.cy * kCell + 75.0f - kEps) << i;
                EXPECT_LE(r.max_y, (r.cy + 1) * kCell - 75.0f + kEps) << i;
                const auto route = dungeon_room_route(p, 0, static_cast<std::uint32_t>(i));
                ASSERT_TRUE(route) << i;
                EXPECT_EQ(route->size(), 2 * r.depth + 1) << i;
            }
            EXPECT_EQ(p.rooms[0].depth, 0u);
            // Corridors: a spanning tree and its loops, each 300 wide on the
            // centre line of its cells, from wall to wall.
            ASSERT_EQ(p.corridors.size(), p.door_pairs.size());
            EXPECT_GE(p.corridors.size(), n - 1);
            for (std::size_t k = 0; k < p.corridors.size(); ++k) {
                const auto& c = p.corridors[k];
                const PlannedRoom& a = p.rooms[p.door_pairs[k].first];
                const PlannedRoom& b = p.rooms[p.door_pairs[k].second];
                if (a.cy == b.cy) {
                    EXPECT_EQ(b.cx, a.cx + 1) << k;
                    const float y = (a.cy + 0.5f) * kCell;
                    EXPECT_EQ(c, (std::array<float, 4>{a.max_x, y - 150, b.min_x, y + 150})) << k;
                } else {
                    EXPECT_EQ(b.cx, a.cx) << k;
                    EXPECT_EQ(b.cy, a.cy + 1) << k;
                    const float x = ox + (a.cx + 0.5f) * kCell;
                    EXPECT_EQ(c, (std::array<float, 4>{x - 150, a.max_y, x + 150, b.min_y})) << k;
                }
            }
            // Boxes: the floor and ceiling slabs, two walls per corridor, each
            // room's four walls plus one more piece per door opening in them,
            // and four pillars per pillared room: 2 + 4 rooms + 4 corridors
            // walls and pieces, the rest pillars.
            ASSERT_GE(p.boxes.size(), 2u);
            EXPECT_EQ(p.boxes[0], (PlannedBox{{ox + 3500, 2800, -25}, {3500, 2800, 25}, 0}));
            EXPECT_EQ(p.boxes[1], (PlannedBox{{ox + 3500, 2800, 425}, {3500, 2800, 25}, 3}));
            std::size_t pillars = 0, deep_walls = 0;
            for (std::size_t i = 2; i < p.boxes.size(); ++i) {
                const PlannedBox& box = p.boxes[i];
                EXPECT_TRUE(box.kind == 1 || box.kind == 2) << i;
                EXPECT_EQ(box.centre.z, 200.0f) << i;
                EXPECT_EQ(box.half.z, 200.0f) << i;
                if (box.half.x == 40.0f && box.half.y == 40.0f) {
                    ++pillars;
                } else {
                    EXPECT_TRUE(box.half.x == 25.0f || box.half.y == 25.0f) << i;
                }
                deep_walls += box.kind == 2 ? 1 : 0;
            }
            EXPECT_EQ(p.boxes.size(), 2 + 4 * n + 4 * p.corridors.size() + pillars);
            EXPECT_EQ(pillars % 4, 0u);
            // The walls of a room two, five, ... corridors deep are of kind 2:
            // its four walls and one more piece per corridor it opens on.
            std::size_t deep_pieces = 0, pillar_rooms = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const PlannedRoom& r = p.rooms[i];
                std::size_t openings = 0;
                for (const auto& [a, b] : p.door_pairs) openings += (a == i ? 1 : 0) + (b == i ? 1 : 0);
                deep_pieces += r.depth % 3 == 2 ? 4 + openings : 0;
                pillar_rooms += std::min(r.max_x - r.min_x, r.max_y - r.min_y) >= 900.0f ? 1 : 0;
            }
            EXPECT_EQ(deep_walls, deep_pieces);
            EXPECT_LE(pillars, 4 * pillar_rooms);
            // The start: room 0's centre, 92 up, facing along a corridor.
            EXPECT_EQ(glm::vec2(p.start), centre(p.rooms[0]));
            EXPECT_EQ(p.start.z, 92.0f);
            const float yaw = p.start_yaw;
            EXPECT_TRUE(yaw == 0.0f || std::fabs(std::fabs(yaw) - 1.5707964f) < 1e-6f ||
                        std::fabs(yaw - 3.1415927f) < 1e-6f)
                << yaw;
            // The depth order: deepest first, ties by index.
            std::vector<std::uint32_t> order;
            for (std::uint32_t i = 1; i < n; ++i) order.push_back(i);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t x, std::uint32_t y) { return p.rooms[x].depth > p.rooms[y].depth; });
            // Portals: in the first rooms of the depth order, one per room.
            EXPECT_LE(p.portals.size(), f == 0 ? 1u : 2u);
            for (const auto& portal : p.portals) {
                EXPECT_EQ(portal.kind, f);
                EXPECT_EQ(portal.pos.z, 0.0f);
                bool in_deep = false;
                for (std::size_t k = 0; k < (f == 0 ? 1u : 2u); ++k)
                    in_deep |= shrunk_inside(p.rooms[order[k]], portal.pos, 120.0f);
                EXPECT_TRUE(in_deep);
            }
            // Monsters: from the regular groups, 90 up, never in room 0, in a
            // room shrunk by 120; the boss alone in the third deepest room.
            std::vector<std::size_t> per_room(n, 0);
            for (const auto& m : p.monsters) {
                EXPECT_EQ(m.pos.z, 90.0f) << m.name;
                EXPECT_FALSE(inside(p.rooms[0], m.pos)) << m.name;
                bool placed = false;
                for (std::size_t i = 1; i < n; ++i) {
                    if (!shrunk_inside(p.rooms[i], m.pos, 120.0f)) continue;
                    placed = true;
                    ++per_room[i];
                }
                EXPECT_TRUE(placed) << m.name;
                EXPECT_TRUE(named(regular, m.name) || (f == 1 && named(bosses, m.name))) << m.name;
            }
            for (std::size_t i = 1; i < n; ++i) EXPECT_LE(per_room[i], 2u) << i;
            if (f == 0 || order.size() < 3) {
                EXPECT_FALSE(p.boss_room);
                for (const auto& m : p.monsters) EXPECT_FALSE(named(bosses, m.name)) << m.name;
            } else {
                ASSERT_EQ(p.boss_room, order[2]);
                const PlannedMonster& boss = p.monsters.back();
                EXPECT_TRUE(named(bosses, boss.name)) << boss.name;
                EXPECT_EQ(glm::vec2(boss.pos), centre(p.rooms[order[2]]));
                EXPECT_EQ(per_room[order[2]], 1u);
            }
            // Chests against a room's -y wall, of the floor's types.
            for (const auto& c : p.chests) {
                EXPECT_TRUE(c.type == 159 || c.type == 173 || (f == 1 && c.type == 155)) << c.type;
                bool against = false;
                for (std::size_t i = 1; i < n; ++i)
                    against |= c.pos.y == p.rooms[i].min_y + 35 && c.pos.x >= p.rooms[i].min_x + 65 - kEps &&
                               c.pos.x <= p.rooms[i].max_x - 65 + kEps;
                EXPECT_TRUE(against) << c.pos.x << " " << c.pos.y;
            }
            // Doors and corridor traps at corridor centres; wall traps 210 in
            // from a room's +y wall; altars of the five kinds, out of room 0.
            auto corridor_at = [&](glm::vec3 at) -> std::optional<std::size_t> {
                for (std::size_t k = 0; k < p.corridors.size(); ++k) {
                    const auto& c = p.corridors[k];
                    if (at == glm::vec3((c[0] + c[2]) / 2, (c[1] + c[3]) / 2, 0)) return k;
                }
                return std::nullopt;
            };
            for (const auto& d : p.feature_doors) {
                const auto k = corridor_at(d.centre);
                ASSERT_TRUE(k);
                const auto [a, b] = p.door_pairs[*k];
                EXPECT_EQ(d.axis, p.rooms[a].cx == p.rooms[b].cx ? 1 : 0);
            }
            for (const auto& t : p.traps) {
                if (t.type == 2) {
                    EXPECT_EQ(t.yaw, -1.5707964f);
                    EXPECT_GE(t.phase, 0.0f);
                    EXPECT_LT(t.phase, 2.0f);
                    bool on_wall = false;
                    for (std::size_t i = 1; i < n; ++i) on_wall |= t.pos.y == p.rooms[i].max_y - 210;
                    EXPECT_TRUE(on_wall);
                } else {
                    EXPECT_LE(t.type, 1);
                    EXPECT_GE(t.phase, 0.0f);
                    EXPECT_LT(t.phase, 4.0f);
                    ASSERT_TRUE(corridor_at(t.pos));
                }
            }
            for (const auto& altar : p.altars) {
                EXPECT_LE(altar.type, 4);
                EXPECT_FALSE(inside(p.rooms[0], altar.pos));
                if (p.boss_room) {
                    EXPECT_FALSE(inside(p.rooms[*p.boss_room], altar.pos));
                }
            }
        }
    }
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
