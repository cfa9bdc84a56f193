#include "gs_sim/combat/ground_cells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace gs_sim {
namespace {

bool inside(glm::vec3 p, glm::vec2 lo, glm::vec2 hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

// Whatever the box, every entry inside it comes out, in ascending order, so a
// caller's exact test over the picks finds what a walk of the whole list finds.
TEST(GroundCells, EveryEntryInsideABoxIsPickedInListOrder) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f), size(0.0f, 900.0f);
    std::vector<glm::vec3> points;
    GroundCells cells(400.0f);
    for (std::uint32_t i = 0; i < 500; ++i) {
        // Points on cell edges and at negative coordinates too.
        glm::vec3 p = i % 7 == 0 ? glm::vec3(400.0f * static_cast<float>(i % 9) - 1600.0f, -400.0f, 0)
                                 : glm::vec3(coord(gen), coord(gen), 0);
        points.push_back(p);
        cells.insert(i, p);
    }
    std::vector<std::uint32_t> picked;
    for (int q = 0; q < 200; ++q) {
        const glm::vec2 lo(coord(gen), coord(gen));
        const glm::vec2 hi = lo + glm::vec2(size(gen), size(gen));
        cells.collect(lo, hi, picked);
        EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            if (!inside(points[i], lo, hi)) continue;
            EXPECT_TRUE(std::binary_search(picked.begin(), picked.end(), i)) << i << " query " << q;
        }
    }
}

TEST(GroundCells, OddBoxesAndPositionsStillFindTheirEntries) {
    GroundCells cells(400.0f);
    cells.insert(0, {NAN, 0, 0});
    cells.insert(1, {1e30f, -1e30f, 0});
    cells.insert(2, {10, 10, 0});
    std::vector<std::uint32_t> picked;
    // A box wider than the cells it may walk, and a box with a NaN corner,
    // answer with every entry.
    cells.collect({-1e20f, -1e20f}, {1e20f, 1e20f}, picked);
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{0, 1, 2}));
    cells.collect({NAN, 0}, {5, 5}, picked);
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{0, 1, 2}));
    // A far-off entry sits in the outermost cell, found by a box reaching it.
    cells.collect({1e29f, -1e31f}, {1e31f, -1e29f}, picked);
    EXPECT_TRUE(std::find(picked.begin(), picked.end(), 1u) != picked.end());
    // An empty box (hi below lo) picks the cells between, which is harmless.
    cells.collect({20, 20}, {0, 0}, picked);
    EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
}

}  // namespace
}  // namespace gs_sim
