#pragma once
// The simulation library's root plugin.
#include <cstdint>

#include "whorl/app.hpp"

namespace gs_sim {

// Creates the fixed-tick schedule `SimTick` and the simulation's resources.
struct SimPlugin : whorl::Plugin {
    std::uint64_t seed = 0;
    explicit SimPlugin(std::uint64_t s = 0) : seed(s) {}
    void build(whorl::App& app) override;
};

}  // namespace gs_sim
