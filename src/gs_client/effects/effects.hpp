#pragma once
// The effects' developer switches: an effect to preview, the automatic
// skill release, an effect screenshot series, and the material overrides off.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ShowEffect {
    std::optional<std::string> key;
};

struct AutoRelease {
    std::optional<float> seconds;
};

// An effect screenshot series; present only when one was asked for.
struct VfxShots {
    std::string name;
    std::vector<float> times;
    std::optional<std::string> monster_attack;
    std::uint32_t skip = 0;
};

// Material overrides off.
struct RawMaterials {
    bool on = false;
};

}  // namespace gs_client
