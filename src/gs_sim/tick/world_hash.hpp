#pragma once
// The simulation state in one number, for replay checks: two runs of the same
// script must agree on it after every tick, in one process and across
// builds. It covers every simulation component of every entity in `SimId`
// order, the resources the tick changes, the random stream's position and
// the tick counter; floats count by their bits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "whorl/world.hpp"

namespace gs_sim {

// One hashed piece of state: "SimId 12 gs_sim::Health", "gs_sim::SimRng".
struct HashPart {
    std::string what;
    std::uint64_t hash = 0;
};

std::uint64_t world_hash(const whorl::World& world);
// The pieces the hash is made of, in its order.
std::vector<HashPart> world_hash_parts(const whorl::World& world);

// The names of component stores that hold entities of the simulation's
// types but that the hash leaves out: a new component must be added to the
// hash (or named as presentation-only) before this is empty again.
std::vector<std::string> world_hash_unhashed_stores(const whorl::World& world);

}  // namespace gs_sim
