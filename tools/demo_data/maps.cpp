#include "demo_data/maps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {

float height_at(const DemoArea& a, float x) {
    if (a.x1 <= a.x0) return a.z0;
    return a.z0 + (a.z1 - a.z0) * (x - a.x0) / (a.x1 - a.x0);
}

bool write(const fs::path& root, const std::string& relative, const std::string& bytes) {
    const fs::path file = root / relative;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return static_cast<bool>(whorl::write_file_atomic(file, bytes));
}

bool write_level(const fs::path& root, std::string_view level, const std::vector<DemoArea>& areas,
                 const std::vector<std::pair<std::size_t, std::size_t>>& one_way = {}, bool walled = false) {
    const NavGraph g = demo_nav(areas, one_way);
    CollisionCache c = demo_collision(areas);
    if (walled) demo_add_walls(c, areas);
    return write(root, fmt::format("collision/{}.bin", level), collision_cache_bytes(c)) &&
           write(root, fmt::format("collision/{}-nav.bin", level),
                 nav_graph_bytes(g.nodes, g.offsets, g.targets, g.cell));
}

// The crypt's first floor: the alcove first, so its nodes have the lowest ids
// and the one-way drop leaves it a component of its own.
const std::vector<DemoArea> kCryptFirst{
    {2900, 0, 3300, 300, 0, 0},        // 0 alcove
    {0, 0, 1200, 1000, 0, 0},          // 1 room A
    {1200, 400, 1500, 700, 0, 0},      // 2 corridor, 3 m
    {1500, 0, 2700, 1000, 0, 0},       // 3 room B
    {1500, 1000, 2100, 1300, 0, 40},   // 4 ramp
    {2100, 1000, 2900, 1300, 40, 40},  // 5 ledge, 40 cm up
    {2900, 300, 3300, 1300, 40, 40},   // 6 ledge's end above the alcove
};
const std::vector<std::pair<std::size_t, std::size_t>> kCryptFirstOneWay{{6, 0}};
const std::vector<DemoArea> kCryptSecond{{0, 0, 2000, 2000, 0, 0}};
const std::vector<DemoArea> kCastleRoom{{0, 0, 1200, 1000, 0, 0}};
// The castle's second floor shares the world origin with no offset, so its
// room lies where the floor of an x says floor 1: past x = 20000.
constexpr float kCastleSecondX = 30000.0f;
const std::vector<DemoArea> kCastleSecondRoom{{kCastleSecondX, 0, kCastleSecondX + 1200, 1000, 0, 0}};

// The crypt's second floor also holds what its first never shows: three
// boars on patrol routes of a loop, a ping-pong and a walk once through,
// with waits at their points (short-sighted, so that a player who keeps
// still watches them walk), a dagger goblin whose route is of mode 0, which
// no monster walks, and who flanks once it fights, and a goblin shaman who
// casts its bolt at range. They come last on the floor, so the roll of
// everything before them stays as it was.
constexpr std::string_view kCryptLayout = R"({"floors": [
 {"groups": [{"room": true, "fixed": 1}, {"parent": 0}, {"parent": 0},
             {"room": true}, {"parent": 3, "chance": 1}, {"parent": 3, "chance": 1}],
  "entries": [
   {"cat": "player_start", "pos": [300, 500, 90], "yaw": 0},
   {"cat": "player_start", "pos": [3100, 150, 90], "yaw": 180},
   {"cat": "escape_point", "pos": [2500, 200, 0], "delay": [2, 4], "choices": [[1, "Out"]]},
   {"cat": "escape_point", "pos": [2500, 800, 0], "delay": [2, 4], "choices": [[1, "Out"]]},
   {"cat": "escape_point", "pos": [1800, 500, 0], "delay": [2, 4], "choices": [[1, "Out"]]},
   {"cat": "extract", "pos": [100, 900, 0], "choices": [[1, "Out"]]},
   {"cat": "monster", "group": 1, "pos": [800, 300, 0], "dormant": true, "dormant_sight": 250,
    "choices": [[2, "GoblinAxe"], [1, "Rat"]]},
   {"cat": "monster", "group": 2, "pos": [800, 700, 0], "choices": [[1, "SkeletonSword"]]},
   {"cat": "chest", "group": 4, "pos": [2000, 200, 0], "choices": [[1, 155], [1, 159]]},
   {"cat": "chest", "group": 5, "pos": [2000, 800, 0], "choices": [[1, 173]]},
   {"cat": "altar", "pos": [600, 900, 0], "chance": 0.5, "choices": [[1, "Heal"]]}
  ]},
 {"entries": [
   {"cat": "arrival", "pos": [200, 200, 90]},
   {"cat": "arrival", "pos": [1800, 1800, 90]},
   {"cat": "monster", "pos": [1000, 1000, 0], "choices": [[1, "Zombie"]]},
   {"cat": "chest", "pos": [1000, 1500, 0], "choices": [[1, 155]]},
   {"cat": "monster", "pos": [300, 1300, 0], "choices": [[1, "Boar"]], "patrol_mode": 1,
    "patrol": [[300, 1300, 0, 1], [700, 1300, 0, 0], [700, 1700, 0, 1.5], [300, 1700, 0, 0]]},
   {"cat": "monster", "pos": [1300, 300, 0], "choices": [[1, "Boar"]], "patrol_mode": 2,
    "patrol": [[1300, 300, 0, 1], [1700, 300, 0, 0], [1700, 600, 0, 2]]},
   {"cat": "monster", "pos": [1200, 1500, 0], "choices": [[1, "Boar"]], "patrol_mode": 3,
    "patrol": [[1200, 1500, 0, 0], [1500, 1500, 0, 0.5], [1500, 1200, 0, 1]]},
   {"cat": "monster", "pos": [400, 900, 0], "choices": [[1, "GoblinDagger"]], "patrol_mode": 0,
    "patrol": [[400, 900, 0, 1], [400, 600, 0, 1]]},
   {"cat": "monster", "pos": [1000, 400, 0], "choices": [[1, "GoblinShaman"]]}
  ],
  "zone": {"discs": [
     {"radius": 1500, "pause": 30, "interval": 30, "duration": 30,
      "damage": [{"rate": 0.05, "period": 1}], "portals": [[10, 1, [["exit", 1, 3]]]],
      "scrolls": [5], "messages": [[60, "The walls begin to close."]],
      "boxes": [[1000, 1000, 200, 200, 1]]},
     {"radius": 600, "pause": 20, "duration": 20, "damage": [{"rate": 0.1, "period": 1}],
      "messages": [[0, "The last light fades."]], "boxes": [[1000, 1000, 300, 300, 1]]}],
   "kill_all_after": 15, "spots": [[1000, 1000, 0], [500, 500, 0]],
   "scroll_spots": [[1100, 1000, 0]]}}
]})";

constexpr std::string_view kCastleLayout = R"({"floors": [
 {"entries": [
   {"cat": "player_start", "pos": [200, 500, 90]},
   {"cat": "escape_point", "pos": [1000, 500, 0], "delay": [3, 3], "choices": [[1, "Down"]]},
   {"cat": "monster", "pos": [600, 500, 0], "choices": [[1, "ArmorSword"]]}]},
 {"entries": [
   {"cat": "arrival", "pos": [30200, 500, 90]},
   {"cat": "extract", "pos": [31000, 500, 0], "choices": [[1, "Out"]]}]}
]})";

}  // namespace

CollisionCache demo_collision(const std::vector<DemoArea>& areas) {
    CollisionCache c;
    for (const DemoArea& a : areas) {
        CollisionMesh m;
        m.vertices = {{a.x0, a.y0, a.z0}, {a.x1, a.y0, a.z1}, {a.x1, a.y1, a.z1}, {a.x0, a.y1, a.z0}};
        m.triangles = {{0, 1, 2}, {0, 2, 3}};
        CollisionInstance inst;
        inst.mesh = static_cast<std::uint32_t>(c.meshes.size());
        c.meshes.push_back(std::move(m));
        c.instances.push_back(inst);
    }
    return c;
}

void demo_add_walls(CollisionCache& c, const std::vector<DemoArea>& areas, float height) {
    // One side of an area: the line it lies on (x or y fixed), its span along
    // the other axis, and which way the inside lies.
    struct Side {
        bool along_x;  // the side runs along x at y = at
        float at, lo, hi;
        float inward;  // +1: the area lies on the greater side of the line
    };
    auto sides = [](const DemoArea& a) {
        return std::array<Side, 4>{Side{true, a.y0, a.x0, a.x1, 1.0f}, Side{true, a.y1, a.x0, a.x1, -1.0f},
                                   Side{false, a.x0, a.y0, a.y1, 1.0f}, Side{false, a.x1, a.y0, a.y1, -1.0f}};
    };
    for (std::size_t k = 0; k < areas.size(); ++k) {
        for (const Side& s : sides(areas[k])) {
            // The parts of the side that no neighbour continues.
            std::vector<std::pair<float, float>> open{{s.lo, s.hi}};
            for (std::size_t j = 0; j < areas.size(); ++j) {
                if (j == k) continue;
                for (const Side& t : sides(areas[j])) {
                    if (t.along_x != s.along_x || t.at != s.at || t.inward == s.inward) continue;
                    std::vector<std::pair<float, float>> left;
                    for (auto [lo, hi] : open) {
                        if (t.lo > lo) left.push_back({lo, std::min(hi, t.lo)});
                        if (t.hi < hi) left.push_back({std::max(lo, t.hi), hi});
                    }
                    std::erase_if(left, [](auto r) { return r.second - r.first < 1.0f; });
                    open = std::move(left);
                }
            }
            for (auto [lo, hi] : open) {
                auto point = [&](float u) {
                    const glm::vec2 p = s.along_x ? glm::vec2(u, s.at) : glm::vec2(s.at, u);
                    return glm::vec3(p, height_at(areas[k], p.x));
                };
                const glm::vec3 a = point(lo), b = point(hi);
                CollisionMesh m;
                m.vertices = {a, b, b + glm::vec3(0, 0, height), a + glm::vec3(0, 0, height)};
                m.triangles = {{0, 1, 2}, {0, 2, 3}};
                // Face the inside, so that the drawn wall shows from the room.
                const glm::vec3 n = glm::cross(m.vertices[1] - m.vertices[0], m.vertices[2] - m.vertices[0]);
                const float inside = (s.along_x ? n.y : n.x) * s.inward;
                if (inside < 0.0f) m.triangles = {{0, 2, 1}, {0, 3, 2}};
                CollisionInstance inst;
                inst.mesh = static_cast<std::uint32_t>(c.meshes.size());
                c.meshes.push_back(std::move(m));
                c.instances.push_back(inst);
            }
        }
    }
}

NavGraph demo_nav(const std::vector<DemoArea>& areas,
                  const std::vector<std::pair<std::size_t, std::size_t>>& one_way) {
    std::vector<glm::vec3> nodes;
    std::vector<std::size_t> area_of;
    std::map<std::pair<int, int>, std::vector<std::uint32_t>> at;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const DemoArea& a = areas[k];
        for (float x = a.x0 + 50; x < a.x1; x += 100) {
            for (float y = a.y0 + 50; y < a.y1; y += 100) {
                at[{static_cast<int>(std::floor(x / 100)), static_cast<int>(std::floor(y / 100))}].push_back(
                    static_cast<std::uint32_t>(nodes.size()));
                nodes.push_back({x, y, height_at(a, x)});
                area_of.push_back(k);
            }
        }
    }
    auto blocked = [&](std::size_t from, std::size_t to) {
        for (auto [a, b] : one_way) {
            if (from == b && to == a) return true;
        }
        return false;
    };
    std::vector<std::vector<std::uint32_t>> edges(nodes.size());
    for (std::uint32_t n = 0; n < nodes.size(); ++n) {
        const int cx = static_cast<int>(std::floor(nodes[n].x / 100));
        const int cy = static_cast<int>(std::floor(nodes[n].y / 100));
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (!dx && !dy) continue;
                auto it = at.find({cx + dx, cy + dy});
                if (it == at.end()) continue;
                for (std::uint32_t v : it->second) {
                    if (std::fabs(nodes[v].z - nodes[n].z) > 50.0f) continue;
                    if (blocked(area_of[n], area_of[v])) continue;
                    edges[n].push_back(v);
                }
            }
        }
    }
    return nav_graph_from_edges(std::move(nodes), edges, 100.0f);
}

bool write_demo_maps(const fs::path& root) {
    // Every floor is walled in, so that no one walks off its edge into a
    // fall that nothing ends.
    bool ok = write_level(root, "L_Dungeon_Official_01", kCryptFirst, kCryptFirstOneWay, true);
    ok = ok && write_level(root, "L_Dungeon_Official_02", kCryptSecond, {}, true);
    ok = ok && write_level(root, "L_GothicCastle_WP_Main", kCastleRoom, {}, true);
    ok = ok && write_level(root, "L_GothicCastle_WP_Main_SecondFloor", kCastleSecondRoom, {}, true);
    ok = ok && write(root, "recovered/maps/crypt-run.json", std::string(kCryptLayout));
    ok = ok && write(root, "recovered/maps/castle-run.json", std::string(kCastleLayout));
    // Lamps under the ceiling line of the floors that have none of their own
    // (floor-local centimetres), so that each floor shows lit from its start.
    const auto lamps = [](float x0, float y0, float x1, float y1) {
        std::string out = "[";
        for (float x = x0 + 300; x < x1; x += 600)
            for (float y = y0 + 250; y < y1; y += 500)
                out += fmt::format(R"({}{{"pos":[{},{},320],"color":[255,196,140],"Intensity":6,"AttenuationRadius":1200}})",
                                   out.size() > 1 ? "," : "", x, y);
        return out + "]";
    };
    ok = ok && write(root, "recovered/maps/L_GothicCastle_WP_Main-lights.json", lamps(0, 0, 1200, 1000));
    ok = ok && write(root, "recovered/maps/L_GothicCastle_WP_Main_SecondFloor-lights.json",
                     lamps(kCastleSecondX, 0, kCastleSecondX + 1200, 1000));
    ok = ok && write(root, "recovered/maps/L_Dungeon_Official_02-lights.json", lamps(0, 0, 2000, 2000));
    return ok;
}

}  // namespace gs_demo
