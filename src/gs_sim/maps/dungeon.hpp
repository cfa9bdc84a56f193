#pragma once
// The generated dungeon: two floors of rooms on a 5 × 4 grid of 1400 cm
// cells, joined by corridors, with their geometry, monsters, chests, portals,
// doors, traps and altars, all rolled from one seed. Floor f lies at x from
// f × 20000 to f × 20000 + 7000 and y from 0 to 5600.
//
// Four streams serve both floors (floor 1 continues each where floor 0 left
// it): main (layout, rooms, spots, monster counts, chests), monsters (group
// and member), bossroom (the boss) and features (doors, traps, altars). The
// same seed gives the same plan, bit for bit.
//
//   RunPlan plan = dungeon_generate(seed);
//   auto route = dungeon_room_route(plan.floors[0], 0, 3);
#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <span>
#include <vector>

#include "gs_sim/core/rng.hpp"
#include "gs_sim/maps/crypt.hpp"

namespace gs_sim {

struct DungeonStreams {
    SimRng main, monsters, bossroom, features;
    explicit DungeonStreams(std::uint64_t seed);
};

RunPlan dungeon_generate(std::uint64_t seed);
FloorPlan dungeon_generate_floor(DungeonStreams& streams, std::uint32_t floor);

// The boxes of one straight wall with a 300 cm opening at every door.
void dungeon_wall_segments(std::vector<PlannedBox>& boxes, bool along_x, float line, float start,
                           float end, std::vector<float> doors, std::uint8_t kind);

struct ObstacleRect {
    float x = 0, y = 0, hx = 0, hy = 0;
};
// A free point in the room shrunk by 120, at least `spacing` from every
// obstacle and 2 × `spacing` from every occupied point; it joins `occupied`.
std::optional<glm::vec2> dungeon_pick_spot(const PlannedRoom& room, SimRng& rng, float spacing,
                                           std::span<const ObstacleRect> obstacles,
                                           std::vector<glm::vec2>& occupied);

// Room centre, corridor centre, room centre, ... over the fewest corridors.
std::optional<std::vector<glm::vec2>> dungeon_room_route(const FloorPlan& plan, std::uint32_t from,
                                                         std::uint32_t to);
// floor(x / 20000) limited to 0 and 1; NaN gives 0.
std::uint32_t dungeon_floor_of_x(float x);

}  // namespace gs_sim
