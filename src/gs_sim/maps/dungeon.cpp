/*
 * Builds each floor in one pass: cells grow outward from a starting cell into a connected graph,
 * rooms are rolled inside the cells, and a breadth-first walk gives each room its depth. Corridors
 * then come before room walls, because they record where the walls must open. Placement follows in
 * a fixed order: start, portals, monsters and chests, boss, corridor features, then wall traps and
 * altars. These steps share the pillar list and a growing list of occupied points, so an earlier
 * step limits the later ones. Rejected tries also use up random draws, so adding, dropping or
 * reordering a draw changes everything later in that stream.
 */
#include "gs_sim/maps/dungeon.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "gs_sim/readers/crypt_data.hpp"

namespace gs_sim {

namespace {

// The floor and ceiling slabs spell out 3500 and 2800, half of 5 × 1400 and 4 × 1400, and the 625
// in `dungeon_random_spot` assumes a half cell of 700. Change them together.
constexpr float kCell = 1400.0f;
constexpr int kGridX = 5, kGridY = 4;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// Ordered by x, then y. An edge stores its smaller cell first, so its first cell is the left one
// in a row and the one with the lower y in a column; the corridor geometry depends on that.
struct Cell {
    int x = 0, y = 0;
    auto operator<=>(const Cell&) const = default;
};
using Edge = std::pair<Cell, Cell>;

struct Member {
    std::string_view name;
    double weight;
};
using Group = std::vector<Member>;

// Weights count only relative to their own group and need not add up to 1. The caller draws an
// index below 8, so that number must follow the number of groups.
const std::vector<Group>& regular_groups() {
    static const std::vector<Group> g{
        {{"GoblinAxe", 1}, {"GoblinDagger", 1}},
        {{"SkeletonSword", 5}, {"SkeletonHammerShield", 3}, {"SkeletonPolearm", 2}},
        {{"ArmorHammer", 1}, {"ArmorSword", 1}},
        {{"InsectGround", 0.95}},
        {{"GoblinCrossBow", 0.65}, {"GoblinShaman", 0.3}},
        {{"SkeletonBow", 0.65}, {"SkeletonWizard", 0.3}},
        {{"Rat", 1}, {"Boar", 1}},
        {{"Zombie", 1}},
    };
    return g;
}
// The boss draw uses the literal 3 for the number of groups here.
const std::vector<Group>& boss_groups() {
    static const std::vector<Group> g{
        {{"Khazra", 1}, {"Reaper", 1}},
        {{"Executioner", 1}, {"Werewolf", 1}},
        {{"Cyclop", 1}, {"Wendigo", 1}, {"ShadowKing", 1}, {"CuresdKing", 1}},
    };
    return g;
}

// A draw that yields no value becomes index 0, so the callers must rule out an empty list
// themselves.
std::uint32_t index_below(SimRng& rng, std::uint32_t n) { return sim_rng_range_u32(rng, 0, n).value_or(0); }
// Both ends are included: 9 to 12 is 9 plus an index below 4.
std::uint32_t range_draw(SimRng& rng, std::uint32_t lo, std::uint32_t hi) {
    return lo + index_below(rng, hi - lo + 1);
}

// Takes one draw even for a group of one. With weights 5, 3 and 2, a draw of 0.6 gives x = 6; that
// is not below 5, so x becomes 1, which is below 3, and the second member is chosen. The last
// member also catches an x left over by rounding.
std::string_view pick_member(SimRng& rng, const Group& g) {
    double total = 0;
    for (const auto& m : g) total += m.weight;
    double x = total * sim_rng_f64(rng);
    for (const auto& m : g) {
        if (x < m.weight) return m.name;
        x -= m.weight;
    }
    return g.back().name;
}

float cell_x(int cx, float ox) { return (static_cast<float>(cx) + 0.5f) * kCell + ox; }
float cell_y(int cy) { return (static_cast<float>(cy) + 0.5f) * kCell; }

glm::vec2 centre_of(const PlannedRoom& r) { return {(r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2}; }

// The larger of the gaps along x and y, not the straight-line distance; negative inside the
// rectangle. The grow values add the half size of the thing being placed.
float clearance(float x, float y, const ObstacleRect& o, float grow_x, float grow_y) {
    return std::max(std::fabs(x - o.x) - o.hx - grow_x, std::fabs(y - o.y) - o.hy - grow_y);
}
float distance(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Door positions along each wall of one room: `px` and `nx` hold y values for the walls at max x
// and min x, `py` and `ny` hold x values for those at max y and min y.
struct DoorLists {
    std::vector<float> px, nx, py, ny;
};

// For each cell in order, its room: four draws give a half width and depth of
// 300 to 560 cm and an offset of the centre that keeps the room 75 cm inside
// its half cell of 700 cm (and moves it at most 100 cm).
std::vector<PlannedRoom> dungeon_random_spot(SimRng& rng, const std::vector<Cell>& cells, float ox) {
    std::vector<PlannedRoom> out;
    out.reserve(cells.size());
    for (Cell c : cells) {
        // Separate declarations fix the order of the four draws; as arguments of one call their
        // order would be unspecified.
        const float u1 = sim_rng_f32(rng), u2 = sim_rng_f32(rng);
        const float u3 = sim_rng_f32(rng), u4 = sim_rng_f32(rng);
        const float a = u1 * 260 + 300, b = u2 * 260 + 300;
        // A half width of 400 may shift by 100, one of 560 only by 65, as 560 + 65 = 625. The room
        // still reaches at least 200 to each side of the cell centre, which covers a corridor
        // centred there with its walls (175 + 25).
        const float sx = std::max(std::min({a - 200, 625 - a, 100.0f}), 0.0f);
        const float sy = std::max(std::min({b - 200, 625 - b, 100.0f}), 0.0f);
        const float x = cell_x(c.x, ox) + u3 * 2 * sx - sx;
        const float y = cell_y(c.y) + u4 * 2 * sy - sy;
        out.push_back({x - a, y - b, x + a, y + b, c.x, c.y, 0});
    }
    return out;
}

}  // namespace

// Each stream starts from the seed mixed with its own constant, so an extra draw in one does not
// advance the others.
DungeonStreams::DungeonStreams(std::uint64_t seed)
    : main(seed),
      monsters(seed ^ 0x6D6F6E7374657273ull),
      bossroom(seed ^ 0x626F7373726F6F6Dull),
      features(seed ^ 0x6665617475726573ull) {}

// A cursor runs along the sorted doors and adds the solid piece before each opening. From 0 to
// 1000 with a door at 400, the pieces are 0 to 250 and 550 to 1000. Pieces of 1 cm or less are
// dropped, which also covers overlapping openings and an end before the start. `doors` is a copy,
// so sorting leaves the caller's list alone.
void dungeon_wall_segments(std::vector<PlannedBox>& boxes, bool along_x, float line, float start,
                           float end, std::vector<float> doors, std::uint8_t kind) {
    std::sort(doors.begin(), doors.end());
    auto add = [&](float s, float e) {
        const float mid = (s + e) / 2, h = (e - s) / 2;
        if (along_x) {
            boxes.push_back({{mid, line, 200}, {h, 25, 200}, kind});
        } else {
            boxes.push_back({{line, mid, 200}, {25, h, 200}, kind});
        }
    };
    float cursor = start;
    for (float d : doors) {
        const float e = d - 150;
        if (e - cursor > 1) add(cursor, e);
        cursor = d + 150;
    }
    if (end - cursor > 1) add(cursor, end);
}

std::optional<glm::vec2> dungeon_pick_spot(const PlannedRoom& room, SimRng& rng, float spacing,
                                           std::span<const ObstacleRect> obstacles,
                                           std::vector<glm::vec2>& occupied) {
    const float x0 = room.min_x + 120, x1 = room.max_x - 120;
    const float y0 = room.min_y + 120, y1 = room.max_y - 120;
    // Each try takes two draws, so the number used depends on what already stands in the room.
    // After 30 failures the result is empty and `occupied` is unchanged.
    for (int t = 0; t < 30; ++t) {
        const float x = x0 + sim_rng_f32(rng) * (x1 - x0);
        const float y = y0 + sim_rng_f32(rng) * (y1 - y0);
        bool bad = false;
        for (const auto& o : obstacles) bad = bad || clearance(x, y, o, 0, 0) <= spacing;
        for (glm::vec2 p : occupied) bad = bad || distance(p, {x, y}) <= 2 * spacing;
        if (bad) continue;
        occupied.emplace_back(x, y);
        return glm::vec2(x, y);
    }
    return std::nullopt;
}

FloorPlan dungeon_generate_floor(DungeonStreams& s, std::uint32_t floor) {
    FloorPlan plan;
    plan.floor = floor;
    const bool second = floor == 1;
    const float ox = static_cast<float>(floor) * 20000.0f;
    SimRng& rng = s.main;

    // Rooms on the grid.
    const std::uint32_t n = second ? range_draw(rng, 9, 12) : range_draw(rng, 10, 13);
    // The first cell lies in column 0 in a random row and becomes room 0, the start. The 4 is the
    // number of rows.
    std::vector<Cell> cells{{0, static_cast<int>(rng.next_u32() % 4)}};
    std::set<Cell> taken{cells[0]};
    std::set<Edge> edges;
    auto in_grid = [](Cell c) { return c.x >= 0 && c.y >= 0 && c.x < kGridX && c.y < kGridY; };
    while (cells.size() < n) {
        std::vector<std::pair<Cell, Cell>> candidates;
        // A free cell next to several rooms is listed once for each of them, which makes it
        // likelier to be picked. Each pick adds one cell and one edge, so all rooms stay
        // connected.
        for (Cell c : cells) {
            for (Cell nb : {Cell{c.x - 1, c.y}, Cell{c.x + 1, c.y}, Cell{c.x, c.y - 1}, Cell{c.x, c.y + 1}}) {
                if (in_grid(nb) && !taken.contains(nb)) candidates.emplace_back(c, nb);
            }
        }
        // At most 13 rooms in 20 cells always leave a candidate; with a larger `n` this stops
        // growth before an index is drawn from an empty list.
        if (candidates.empty()) break;
        const auto [c, nb] = candidates[index_below(rng, static_cast<std::uint32_t>(candidates.size()))];
        taken.insert(nb);
        cells.push_back(nb);
        edges.insert({std::min(c, nb), std::max(c, nb)});
    }
    // Looking only towards higher x and y meets each neighbouring pair once, with the smaller cell
    // first as `edges` stores it. A pair not yet joined has a 20% chance of a corridor, which
    // creates loops.
    for (Cell c : cells) {
        for (Cell nb : {Cell{c.x + 1, c.y}, Cell{c.x, c.y + 1}}) {
            if (!in_grid(nb) || !taken.contains(nb) || edges.contains({c, nb})) continue;
            if (sim_rng_f64(rng) < 0.2) edges.insert({c, nb});
        }
    }
    std::map<Cell, std::uint32_t> room_of;
    for (PlannedRoom& room : dungeon_random_spot(rng, cells, ox)) {
        // Rooms are added in the order of `cells`, so `cells[i]` and `plan.rooms[i]` belong
        // together; the depth walk relies on this.
        room_of[cells[plan.rooms.size()]] = static_cast<std::uint32_t>(plan.rooms.size());
        plan.rooms.push_back(room);
    }
    {
        // Rooms are marked when queued, not when visited, so each is queued once and its depth is
        // the fewest corridors from room 0.
        std::vector<bool> marked(plan.rooms.size(), false);
        std::deque<std::pair<std::uint32_t, std::uint32_t>> queue{{0, 0}};
        marked[0] = true;
        while (!queue.empty()) {
            const auto [r, d] = queue.front();
            queue.pop_front();
            plan.rooms[r].depth = d;
            const Cell rc = cells[r];
            for (const auto& [a, b] : edges) {
                if (a != rc && b != rc) continue;
                const std::uint32_t other = room_of[a == rc ? b : a];
                if (marked[other]) continue;
                marked[other] = true;
                queue.emplace_back(other, d + 1);
            }
        }
    }

    // Geometry.
    plan.boxes.push_back({{ox + 3500, 2800, -25}, {3500, 2800, 25}, 0});
    // The ceiling spans z 400 to 450 and rests on the walls, which are 400 high; the floor's top
    // is at 0.
    plan.boxes.push_back({{ox + 3500, 2800, 425}, {3500, 2800, 25}, 3});
    std::vector<DoorLists> doors(plan.rooms.size());
    for (const auto& [a, b] : edges) {
        const std::uint32_t ia = room_of[a], ib = room_of[b];
        const PlannedRoom& A = plan.rooms[ia];
        const PlannedRoom& B = plan.rooms[ib];
        // The side walls are centred 175 from the axis and 50 thick, so their inner faces lie 150
        // from it and line up with the 300 cm door opening.
        if (a.y == b.y) {
            const float y = cell_y(a.y);
            dungeon_wall_segments(plan.boxes, true, y - 175, A.max_x, B.min_x, {}, 1);
            dungeon_wall_segments(plan.boxes, true, y + 175, A.max_x, B.min_x, {}, 1);
            plan.corridors.push_back({A.max_x, y - 150, B.min_x, y + 150});
            doors[ia].px.push_back(y);
            doors[ib].nx.push_back(y);
        } else {
            const float x = cell_x(a.x, ox);
            dungeon_wall_segments(plan.boxes, false, x - 175, A.max_y, B.min_y, {}, 1);
            dungeon_wall_segments(plan.boxes, false, x + 175, A.max_y, B.min_y, {}, 1);
            plan.corridors.push_back({x - 150, A.max_y, x + 150, B.min_y});
            doors[ia].py.push_back(x);
            doors[ib].ny.push_back(x);
        }
        // Entry k here must describe `plan.corridors[k]`: the feature loop below and
        // `dungeon_room_route` read both lists with one index.
        plan.door_pairs.emplace_back(ia, ib);
    }
    for (std::size_t i = 0; i < plan.rooms.size(); ++i) {
        const PlannedRoom& r = plan.rooms[i];
        const std::uint8_t kind = r.depth % 3 == 2 ? 2 : 1;
        // The walls at min and max x run 50 past the room at both ends to close the corners; the
        // other two span only the room's width.
        dungeon_wall_segments(plan.boxes, false, r.max_x + 25, r.min_y - 50, r.max_y + 50, doors[i].px, kind);
        dungeon_wall_segments(plan.boxes, false, r.min_x - 25, r.min_y - 50, r.max_y + 50, doors[i].nx, kind);
        dungeon_wall_segments(plan.boxes, true, r.max_y + 25, r.min_x, r.max_x, doors[i].py, kind);
        dungeon_wall_segments(plan.boxes, true, r.min_y - 25, r.min_x, r.max_x, doors[i].ny, kind);
    }
    std::vector<ObstacleRect> pillars;
    for (const PlannedRoom& r : plan.rooms) {
        const float hx = (r.max_x - r.min_x) / 2, hy = (r.max_y - r.min_y) / 2;
        // A room with a half size below 450 is skipped before the draw and uses none. The pillars
        // stand halfway between the centre and the walls, leaving the centre free.
        if (std::min(hx, hy) < 450 || !(sim_rng_f64(rng) < 0.5)) continue;
        const glm::vec2 c = centre_of(r);
        for (auto [sx, sy] : {std::pair{-1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}}) {
            const float px = c.x + sx * hx / 2, py = c.y + sy * hy / 2;
            plan.boxes.push_back({{px, py, 200}, {40, 40, 200}, 1});
            pillars.push_back({px, py, 40, 40});
        }
    }

    // The start, facing the first corridor out of room 0.
    const glm::vec2 c0 = centre_of(plan.rooms[0]);
    plan.start = {c0.x, c0.y, 92};
    // `edges` is sorted by cell, so this is the lowest corridor in that order, not the earliest
    // created. The angle joins cell centres and ignores the rooms' own offsets.
    for (const auto& [a, b] : edges) {
        if (a != cells[0] && b != cells[0]) continue;
        const Cell other = a == cells[0] ? b : a;
        plan.start_yaw = std::atan2(cell_y(other.y) - cell_y(cells[0].y),
                                    cell_x(other.x, ox) - cell_x(cells[0].x, ox));
        break;
    }
    // Holds points for the whole floor from here on. The start goes in first so that nothing is
    // placed on top of it.
    std::vector<glm::vec2> occupied{c0};

    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> keys;
    // Subtracting from `UINT32_MAX` gives the deepest room the smallest key, for an ascending
    // sort. `keys` has an entry for room 0 so that room numbers index it directly; `order` leaves
    // room 0 out.
    for (std::uint32_t i = 0; i < plan.rooms.size(); ++i) keys.push_back(UINT32_MAX - plan.rooms[i].depth);
    for (std::uint32_t i = 1; i < plan.rooms.size(); ++i) order.push_back(i);
    order = dungeon_index_sort(std::move(order), keys);

    // On floor 1 the portals use `order[0]` and `order[1]` and the boss uses `order[2]`, so
    // raising this count would put a portal in the boss room.
    const std::size_t portal_rooms = second ? 2 : 1;
    for (std::size_t k = 0; k < portal_rooms && k < order.size(); ++k) {
        if (auto p = dungeon_pick_spot(plan.rooms[order[k]], rng, 90, pillars, occupied))
            plan.portals.push_back({{}, {p->x, p->y, 0}, 0.0f, static_cast<std::uint8_t>(floor)});
    }

    for (std::uint32_t i = 1; i < plan.rooms.size(); ++i) {
        const PlannedRoom& r = plan.rooms[i];
        // The group is drawn once per room, even when the count turns out to be 0, so the monsters
        // of a room share a group.
        const Group& group = regular_groups()[index_below(s.monsters, 8)];
        const std::uint32_t count = second ? range_draw(rng, 1, 2) : range_draw(rng, 0, 2);
        for (std::uint32_t m = 0; m < count; ++m) {
            auto spot = dungeon_pick_spot(r, rng, 60, pillars, occupied);
            if (!spot) continue;
            PlannedMonster pm;
            pm.yaw = sim_rng_f32(rng) * kTwoPi;
            pm.name = std::string(pick_member(s.monsters, group));
            pm.pos = {spot->x, spot->y, 90};
            plan.monsters.push_back(std::move(pm));
        }
        if (!(sim_rng_f64(rng) < 0.55)) continue;
        const float x0 = r.min_x + 65, x1 = r.max_x - 65, y = r.min_y + 35;
        for (int t = 0; t < 10; ++t) {
            const float x = x0 + sim_rng_f32(rng) * (x1 - x0);
            // Keeps chests away from the middle of the wall, where a doorway reaches 150 to each
            // side. This applies even if the wall has no door.
            bool bad = std::fabs(x - cell_x(r.cx, ox)) < 225;
            for (const auto& o : pillars) bad = bad || clearance(x, y, o, 45, 30) <= 10;
            for (glm::vec2 p : occupied) bad = bad || distance(p, {x, y}) <= 120;
            if (bad) continue;
            occupied.emplace_back(x, y);
            const double w = sim_rng_f64(rng);
            // One draw decides the type: on floor 1, below 0.12 gives 155, from 0.12 to 0.3 gives
            // 159 and the rest 173; on floor 0 everything below 0.3 is 159.
            std::uint32_t type = w < 0.3 ? 159 : 173;
            if (second && w < 0.12) type = 155;
            plan.chests.push_back({{x, y, 0}, type});
            break;
        }
    }

    if (second && order.size() >= 3) {
        const std::uint32_t boss = order[2];
        plan.boss_room = boss;
        const PlannedRoom& r = plan.rooms[boss];
        // The boss replaces the monsters already rolled for its room. They are found by position,
        // as rooms do not overlap; their points stay in `occupied`.
        std::erase_if(plan.monsters, [&](const PlannedMonster& m) {
            return m.pos.x >= r.min_x && m.pos.x <= r.max_x && m.pos.y >= r.min_y && m.pos.y <= r.max_y;
        });
        const Group& group = boss_groups()[index_below(s.bossroom, 3)];
        PlannedMonster pm;
        pm.yaw = sim_rng_f32(s.bossroom) * kTwoPi;
        pm.name = std::string(pick_member(s.bossroom, group));
        const glm::vec2 c = centre_of(r);
        pm.pos = {c.x, c.y, 90};
        plan.monsters.push_back(std::move(pm));
    }

    SimRng& fr = s.features;
    for (std::size_t k = 0; k < plan.corridors.size(); ++k) {
        const auto [ia, ib] = plan.door_pairs[k];
        const auto& c = plan.corridors[k];
        const bool along_y = plan.rooms[ia].cy != plan.rooms[ib].cy;
        const float len = along_y ? c[3] - c[1] : c[2] - c[0];
        const glm::vec3 mid{(c[0] + c[2]) / 2, (c[1] + c[3]) / 2, 0};
        // A corridor gets a door (40%), or else possibly a trap, never both. Traps need a length
        // of 250 or more and keep out of corridors touching room 0; there the chance is 0.6 × 0.3
        // = 18%.
        if (sim_rng_f64(fr) < 0.4) {
            plan.feature_doors.push_back({mid, static_cast<std::uint8_t>(along_y ? 1 : 0)});
        } else if (ia != 0 && ib != 0 && len >= 250) {
            if (sim_rng_f64(fr) < 0.3) {
                const std::uint8_t type = sim_rng_f64(fr) >= 0.5 ? 1 : 0;
                const float phase = sim_rng_f32(fr) * 4;
                plan.traps.push_back({mid, along_y ? kHalfPi : 0.0f, phase, type});
            }
        }
    }
    static constexpr std::array<std::pair<std::uint8_t, double>, 6> kAltars{
        {{0, 0.19}, {1, 0.19}, {2, 0.19}, {3, 0.19}, {4, 0.19}, {255, 0.05}}};
    for (std::uint32_t i = 1; i < plan.rooms.size(); ++i) {
        // Skips wall traps and altars for the boss room, without using any draws.
        if (plan.boss_room && *plan.boss_room == i) continue;
        const PlannedRoom& r = plan.rooms[i];
        // A copy for each room: the trap added below blocks only this room's altar, not later
        // rooms.
        std::vector<ObstacleRect> local = pillars;
        if (sim_rng_f64(fr) < 0.15) {
            const float x0 = r.min_x + 80, x1 = r.max_x - 80, y = r.max_y - 210;
            for (int t = 0; t < 10; ++t) {
                const float x = x0 + sim_rng_f32(fr) * (x1 - x0);
                bool bad = std::fabs(x - cell_x(r.cx, ox)) < 240 || r.max_y - r.min_y <= 520;
                for (const auto& o : local) bad = bad || clearance(x, y, o, 60, 150) <= 20;
                for (glm::vec2 p : occupied)
                    bad = bad || std::max(std::fabs(p.x - x) - 60, std::fabs(p.y - y) - 150) <= 60;
                if (bad) continue;
                occupied.emplace_back(x, y);
                // The trap's half size of 60 × 150 plus 40 on every side, so an altar keeps
                // further off.
                local.push_back({x, y, 100, 190});
                const float phase = 2 * sim_rng_f32(fr);
                plan.traps.push_back({{x, y, 0}, -kHalfPi, phase, 2});
                break;
            }
        }
        if (sim_rng_f64(fr) < 0.3) {
            double total = 0;
            for (const auto& [kind, w] : kAltars) total += w;
            double x = sim_rng_f64(fr) * total;
            std::uint8_t kind = 255;
            // Only the first five entries are tested; a draw beyond them keeps 255, which means no
            // altar. For x = 0.40, two subtractions of 0.19 leave 0.02, so kind 2 is chosen.
            for (std::size_t a = 0; a < 5; ++a) {
                if (x < kAltars[a].second) {
                    kind = kAltars[a].first;
                    break;
                }
                x -= kAltars[a].second;
            }
            if (kind != 255) {
                if (auto p = dungeon_pick_spot(r, fr, 80, local, occupied))
                    plan.altars.push_back({{p->x, p->y, 0}, kind});
            }
        }
    }
    return plan;
}

RunPlan dungeon_generate(std::uint64_t seed) {
    DungeonStreams streams(seed);
    RunPlan plan;
    plan.seed = seed;
    // Floor 0 must come first, since its draws decide where the shared streams stand for floor 1.
    plan.floors.push_back(dungeon_generate_floor(streams, 0));
    plan.floors.push_back(dungeon_generate_floor(streams, 1));
    return plan;
}

// Searches breadth-first from `from`, noting for each room the room and corridor it was reached
// through, then follows those links back from `to` and reverses the points. Two corridors give
// five points; equal ends give just the room's centre. The result is empty for an unknown room
// number or when no corridors connect the two.
std::optional<std::vector<glm::vec2>> dungeon_room_route(const FloorPlan& plan, std::uint32_t from,
                                                         std::uint32_t to) {
    const std::size_t n = plan.rooms.size();
    if (from >= n || to >= n) return std::nullopt;
    std::vector<bool> marked(n, false);
    std::vector<std::optional<std::pair<std::uint32_t, std::size_t>>> link(n);
    std::deque<std::uint32_t> queue{from};
    marked[from] = true;
    while (!queue.empty()) {
        const std::uint32_t r = queue.front();
        queue.pop_front();
        for (std::size_t k = 0; k < plan.door_pairs.size(); ++k) {
            const auto [a, b] = plan.door_pairs[k];
            if (a != r && b != r) continue;
            const std::uint32_t other = a == r ? b : a;
            if (other >= n || marked[other]) continue;
            marked[other] = true;
            link[other] = std::pair{r, k};
            queue.push_back(other);
        }
    }
    if (!marked[to]) return std::nullopt;
    std::vector<glm::vec2> route{centre_of(plan.rooms[to])};
    // `from` never gets a link, which ends the walk back.
    for (std::uint32_t at = to; link[at];) {
        const auto [prev, k] = *link[at];
        const auto& c = plan.corridors[k];
        route.emplace_back((c[0] + c[2]) / 2, (c[1] + c[3]) / 2);
        route.push_back(centre_of(plan.rooms[prev]));
        at = prev;
    }
    std::reverse(route.begin(), route.end());
    return route;
}

std::uint32_t dungeon_floor_of_x(float x) {
    const float f = std::floor(x / 20000.0f);
    // The negated test also catches NaN, for which every comparison is false, and `f` is never
    // converted to an integer. 19999 gives 0, 20000 gives 1 and 45000 also gives 1.
    if (!(f >= 1.0f)) return 0;  // below 1, and NaN
    return 1;
}

}  // namespace gs_sim
