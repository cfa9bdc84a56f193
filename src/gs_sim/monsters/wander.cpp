/*
 * Every due wanderer gets a fresh unit direction from one word of the shared random stream.
 */
#include "gs_sim/monsters/wander.hpp"

#include <cmath>
#include <numbers>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"

namespace gs_sim {

namespace {

// A heading in [0, 2pi) from the top 24 bits of one word.
float heading_of(std::uint32_t word) {
    // A float holds 24 bits exactly, so the scaled value stays below 1. For 0x80000000 the shift
    // gives 8388608, the scale 0.5, and the heading is pi.
    return static_cast<float>(word >> 8) * 0x1.0p-24f * 2.0f * std::numbers::pi_v<float>;
}

}  // namespace

void wander_system(whorl::World& world) {
    if (!any_holds<Wander>(world)) return;
    const std::uint64_t tick = world.resource<TickCount>().value;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        const Wander* w = world.get<Wander>(e);
        if (w == nullptr || !world.has<MoveInput>(e)) continue;
        // An interval of 0 counts as 1, which keeps the modulo defined.
        const std::uint64_t interval = w->interval == 0 ? 1 : w->interval;
        if (tick % interval != 0) continue;
        const float a = heading_of(world.resource_mut<SimRng>().next_u32());
        world.get_mut<MoveInput>(e)->dir = glm::vec2(std::cos(a), std::sin(a));
    }
}

}  // namespace gs_sim
