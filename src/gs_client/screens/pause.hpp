#pragma once
// The pause: whether the game is paused, and the developer switch that
// pauses after a number of playing frames.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct PauseAt {
    std::optional<std::uint32_t> frame;
};

struct Paused {
    bool on = false;
};

}  // namespace gs_client
