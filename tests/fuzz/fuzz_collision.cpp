// The collision cache (collision/<level>.bin).
#include <cmath>

#include "fuzz_harness.hpp"
#include "gs_sim/maps/map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto cache = gs_sim::parse_collision_cache(gs_fuzz::text_of(data, size));
    if (!cache) return 0;
    // What the physics is handed is finite: a NaN corner corrupts its tree.
    for (const auto& mesh : cache->meshes) {
        for (const auto& v : mesh.vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
        }
    }
    return 0;
}
