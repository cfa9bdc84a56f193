#pragma once
// The monster view's state and switches: the automatic fight, the class
// switch on a frame, the time the player has been dead.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AutoFight {
    std::optional<float> seconds;
    bool on = false;
    bool passive = false;
};

struct DevClassAt {
    std::optional<std::pair<std::uint32_t, CareerTypeValue>> at;
};

// Time the local player has been dead, seconds.
struct DeadFor {
    float seconds = 0.0f;
};

}  // namespace gs_client
