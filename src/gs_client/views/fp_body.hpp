#pragma once
// The first-person body's developer switches: the off-hand item and a pose.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ViewOffhand {
    std::optional<std::int32_t> item;
};

// A first-person clip name with an optional point in it.
struct FpPose {
    std::optional<std::pair<std::string, std::optional<float>>> pose;
};

}  // namespace gs_client
