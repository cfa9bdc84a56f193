// The collision cache (collision/<level>.bin).
#include "fuzz_harness.hpp"
#include "gs_sim/maps/map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)gs_sim::parse_collision_cache(gs_fuzz::text_of(data, size));
    return 0;
}
