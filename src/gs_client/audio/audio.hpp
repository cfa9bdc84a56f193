#pragma once
// The client audio's switch: all sound muted.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AudioMuted {
    bool on = false;
};

}  // namespace gs_client
