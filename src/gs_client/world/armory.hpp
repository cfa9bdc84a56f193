#pragma once
// The test arena's armory: two rows of tables, each with up to ten weapons of
// one family, and a table of flasks. The tables are built once per visit;
// the weapons are plain ground items, put back every three seconds when one
// has been taken (a slot counts as filled by an item of its id within 40 cm).
//
//   armory_layout(world);   // per frame in the test room
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "whorl/world.hpp"

namespace gs_client {

struct ArmorySlot {
    glm::vec3 position{0.0f};  // cm
    std::uint32_t item = 0;
};
struct Armory {
    std::vector<ArmorySlot> slots;
    float restock = 0.0f;  // seconds until the slots are looked at
};

// The item ids of each table in the order the tables are made.
std::vector<std::vector<std::int32_t>> armory_tables(const whorl::World& world);
// Table i's side (+1, -1) and row position y (cm) among n tables.
std::pair<float, float> armory_table_place(std::size_t i, std::size_t n);

void armory_layout(whorl::World& world);
// Leaving the test room: the next visit builds its tables again.
void armory_clear(whorl::World& world);

}  // namespace gs_client
