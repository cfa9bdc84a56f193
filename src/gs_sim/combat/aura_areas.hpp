#pragma once
// Lingering slow areas that monster attacks leave on the ground: a disc whose
// radius follows a curve over its age. Every tick the expired areas go and
// each living object inside one of the others gets its slow renewed, so the
// slow runs out its effect time after the object leaves.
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
