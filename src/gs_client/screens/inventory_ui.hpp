#pragma once
// The inventory window's state and the auto-loot check's switch.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AutoLoot {
    bool on = false;
};

struct InventoryOpen {
    bool on = false;
};

}  // namespace gs_client
