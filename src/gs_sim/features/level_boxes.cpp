#include "gs_sim/features/level_boxes.hpp"

namespace gs_sim {

std::vector<TestBox> level_boxes_test_arena() {
    return {
        {{0, 3200, -25}, {3200, 6200, 25}, 0},    // floor slab
        {{0, 3200, 1025}, {3200, 6200, 25}, 3},   // ceiling slab
        {{3225, 3200, 500}, {25, 6250, 500}, 1},  // wall at +X
        {{-3225, 3200, 500}, {25, 6250, 500}, 1}, // wall at -X
        {{0, 9425, 500}, {3200, 25, 500}, 2},     // far wall at +Y
        {{0, -3025, 500}, {3200, 25, 500}, 1},    // near wall at -Y
        {{-1600, -1900, 60}, {400, 30, 60}, 4},   // low block
        {{1600, -1900, 60}, {400, 30, 60}, 4},    // low block
    };
}

std::vector<TestBox> level_boxes_test_room() {
    return {
        {{0, 0, -25}, {800, 600, 25}, 0},      // floor slab
        {{0, 0, 425}, {800, 600, 25}, 3},      // ceiling slab
        {{825, 0, 200}, {25, 650, 200}, 1},    // wall at +X
        {{-825, 0, 200}, {25, 650, 200}, 1},   // wall at -X
        {{0, 625, 200}, {800, 25, 200}, 2},    // far wall at +Y
        {{0, -625, 200}, {800, 25, 200}, 1},   // near wall at -Y
        {{-250, 150, 200}, {40, 40, 200}, 1},  // pillar
        {{250, 150, 200}, {40, 40, 200}, 1},   // pillar
        {{450, -350, 40}, {40, 40, 40}, 4},    // cube on the floor
        {{530, -350, 40}, {40, 40, 40}, 4},    // cube beside it
        {{490, -350, 120}, {40, 40, 40}, 4},   // cube stacked on the two
        {{-500, 350, 30}, {80, 50, 30}, 5},    // low block
        {{798, 0, 120}, {4, 70, 120}, 6},      // thin panel against the +X wall
    };
}

}  // namespace gs_sim
