#pragma once
// The object in reach for interaction.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/core/id.hpp"

namespace gs_client {

// The SimId of the object in reach for interaction.
struct InteractTarget {
    std::optional<gs_sim::SimId> id;
};

// Marks the interaction prompt text; the HUD shows its plate while any such
// text is non-empty.
struct InteractPrompt {};

}  // namespace gs_client
