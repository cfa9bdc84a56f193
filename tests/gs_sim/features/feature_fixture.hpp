#pragma once
// Helpers of the level-feature tests: the last id handed out, events of one
// kind, and characters that stand still.
#include <vector>

#include "../sim_fixture.hpp"
#include "gs_sim/core/events.hpp"

namespace gs_sim::testing {

inline SimId last_id(Sim& sim) { return SimId{sim.world().resource<SimIdAllocator>().last}; }

inline std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

inline std::vector<std::string_view> notice_texts(Sim& sim) {
    std::vector<std::string_view> out;
    for (const auto& e : sim.notices()) out.push_back(e.text);
    return out;
}

inline void clear_events(Sim& sim) { sim.world().resource_mut<SimEvents>().take_events(); }

// A character of `kind` with health; dummies are static, so they stay put.
inline SimId character(Sim& sim, Kind kind, glm::vec3 at, double hp = 100.0) {
    const SimId id = sim.spawn(kind, at);
    sim.world().insert(sim.entity(id), Health{hp, hp});
    return id;
}

}  // namespace gs_sim::testing
