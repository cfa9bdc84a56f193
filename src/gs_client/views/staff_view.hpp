#pragma once
// The staff view's developer switch: the staff button held by itself.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AutoCast {
    std::uint32_t start_frame = 0;
    bool casting = false;
    bool recharging = false;
};

}  // namespace gs_client
