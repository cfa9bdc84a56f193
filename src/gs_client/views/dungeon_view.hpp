#pragma once
// The dungeon view's resources: the generated dungeon's seed and top view,
// the start point, and the monster spawns paired with the actors that appear.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/core/id.hpp"

namespace gs_client {

struct PlaySpace {
    std::optional<std::uint64_t> seed;
};

struct TopDown {
    std::optional<std::uint32_t> floor;
};

struct EscapeDelay {
    std::optional<float> seconds;
};

struct StartPose {
    float x = 0, y = 0, z = 0, yaw = 0;
    friend bool operator==(const StartPose&, const StartPose&) = default;
};

struct DevStartAt {
    std::optional<StartPose> pose;
    std::uint32_t floor_index = 0;
};

// One monster spawn of the test set-ups and the dungeon view, paired first in
// first out with the monster actors that appear.
struct MonsterSpawn {
    std::string name;
    float facing = 0.0f;
    std::uint32_t id = 0;
    std::uint8_t thief = 0;
    float leash = 900.0f;
    float delay = 0.0f;
    std::uint64_t zeros = 0;
    std::uint8_t mode = 2;
    std::uint8_t last = 2;
    bool operator==(const MonsterSpawn&) const = default;
};

struct MonsterSpawns {
    std::vector<MonsterSpawn> entries;
    std::uint64_t value = 0;
};

}  // namespace gs_client
