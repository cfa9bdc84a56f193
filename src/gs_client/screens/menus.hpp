#pragma once
// The menus' developer switch: the title presses its Arena button by itself.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct PressArena {
    bool on = false;
};

}  // namespace gs_client
