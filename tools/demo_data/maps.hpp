#pragma once
// The synthetic maps of the demo data root: per level a collision cache and a
// navigation file on a 100 cm lattice, and both run layouts. Nothing in them
// comes from any game; tests, the demo data tool and the benchmarks share
// these writers.
//
// The crypt's first floor has two 12 × 10 m rooms joined by a 3 m corridor, a
// ramp up to a 40 cm ledge, and an alcove reached only by a one-way drop from
// the ledge (a navigation component of its own). Its second floor is one
// hall; each castle floor is one room. Every floor is walled in.
#include <filesystem>
#include <string>
#include <vector>

#include "gs_sim/maps/crypt.hpp"

namespace gs_demo {

// A walkable region: a rectangle whose height rises linearly along x from z0
// to z1 (a ramp when they differ).
struct DemoArea {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float z0 = 0, z1 = 0;
};
// One triangle mesh per area (two triangles), one instance each.
gs_sim::CollisionCache demo_collision(const std::vector<DemoArea>& areas);
// Appends a wall `height` cm tall along every side of the areas that no other
// area continues, so that no one walks off the floor; one instance per wall,
// facing the inside.
void demo_add_walls(gs_sim::CollisionCache& c, const std::vector<DemoArea>& areas, float height = 400.0f);
// Lattice nodes every 100 cm over the areas, in area order, each linked to
// its eight neighbours when the height step is at most 50 cm; between the
// areas of a `one_way` pair (from, to) only the edges from -> to exist.
gs_sim::NavGraph demo_nav(const std::vector<DemoArea>& areas,
                  const std::vector<std::pair<std::size_t, std::size_t>>& one_way = {});

// Writes the demo maps under `root`; false on a write failure.
bool write_demo_maps(const std::filesystem::path& root);

}  // namespace gs_demo
