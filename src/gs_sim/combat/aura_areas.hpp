#pragma once
// Lingering slow areas that monster attacks leave on the ground, each a disc
// whose radius follows a curve over its age, kept oldest first.
//
// An area renews the slow of whoever stands inside it every tick rather than
// slowing once, so it keeps no list of whom it touched and the slow runs out
// its own time after the object steps out.
//
// When changing it: expired areas are dropped before the renewal, so an area
// never slows on the tick it ends.
#include <cstdint>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The aura data a monster attack carries: radius keys, the slow's rate
// (`slow_factor`) and seconds, half height, lifetime and the hostile-only flag.
using AuraSpec = MonsterAura;

struct AuraArea {
    AuraSpec spec;
    SimId owner;
    std::uint64_t start_tick = 0;
    glm::vec3 centre{0.0f};
};
// Oldest first.
struct AuraAreas {
    std::vector<AuraArea> list;
};

// Lays an area under the owner's target (or the owner) on the ground below.
void aura_areas_spawn(whorl::World& world, SimId owner, whorl::Entity owner_entity, AuraSpec spec);
// Drops what outlived its time and slows whoever stands inside the rest.
void aura_areas_tick(whorl::World& world);

}  // namespace gs_sim
