// The nav file (collision/<level>-nav.bin) and the grid scans over what it holds.
#include "fuzz_harness.hpp"
#include "gs_sim/maps/nav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto g = gs_sim::parse_nav_graph(gs_fuzz::text_of(data, size));
    if (!g || g->nodes.empty()) return 0;
    const glm::vec3 p = g->nodes[0];
    (void)gs_sim::nav_nearest_node(*g, p, 5000.0f, 500.0f);
    (void)gs_sim::nav_nodes_in_box(*g, p, 0.5f, {300, 300, 100}, g->cell);
    return 0;
}
