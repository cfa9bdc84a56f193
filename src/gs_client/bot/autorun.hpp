#pragma once
// The test bot's resources: whether it plays, its screenshot interval, and
// its move wish, which the input turns into the move command.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

namespace gs_client {

struct AutoRun {
    bool on = false;
};

struct ShotEvery {
    std::optional<float> seconds;
};

// The bot's planar move wish; none: the keys move the player.
struct BotMove {
    std::optional<glm::vec2> direction;
};

}  // namespace gs_client
