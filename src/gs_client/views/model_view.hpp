#pragma once
// The single-model viewer's choice of model, clip and turn.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ModelViewer {
    std::optional<std::string> model;
    std::uint64_t clip = 0;
    float yaw_degrees = 0.0f;
};

}  // namespace gs_client
