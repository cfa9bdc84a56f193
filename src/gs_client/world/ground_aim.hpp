#pragma once
// Three flat glowing rings that show where the local player's ground skill
// would land (near and far aim) and where the area it placed lies.
#include <cstdint>

#include "whorl/world.hpp"

namespace gs_client {

// A ring's kind: 0 the aimed point, 1 the far aimed point, 2 the placed area.
struct AimRing {
    std::uint8_t kind = 0;
};

void ground_aim_update(whorl::World& world);

}  // namespace gs_client
