#pragma once
// The developer test rooms' geometry: fixed lists of axis-aligned boxes for
// a large arena and a small furnished room.
//
// The lists are code, not data, so the test rooms need no game files. The
// presentation sends one box-collider command per box and picks each box's
// surface from `theme`, which the simulation never reads.
//
// When changing it: keep `theme` presentation-only; the simulation must
// behave the same whatever surface a box shows.
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace gs_sim {

struct TestBox {
    glm::vec3 centre{0.0f};  // cm, world
    glm::vec3 half{0.0f};    // cm
    std::uint8_t theme = 0;  // 0 floor, 1 wall, 2 mossy wall, 3 ceiling, 4 wood, 5 metal, 6 door
    bool operator==(const TestBox&) const = default;
};
// The name the client gives the record.
using LevelBoxSpec = TestBox;

// A fresh copy of the arena's 8 boxes: walls to z 1000 around x -3200..3200, y -3000..9400.
std::vector<TestBox> level_boxes_test_arena();
// A fresh copy of the room's 13 boxes: walls to z 400 around x -800..800, y -600..600.
std::vector<TestBox> level_boxes_test_room();

}  // namespace gs_sim
