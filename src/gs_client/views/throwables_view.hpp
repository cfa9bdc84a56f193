#pragma once
// The throwables view's developer switches: automatic flask, torch and drink.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AutoFlask {
    std::optional<std::uint64_t> slot;
};

struct AutoTorch {
    std::optional<std::uint32_t> value;
};

struct AutoDrink {
    std::optional<std::uint32_t> value;
};

}  // namespace gs_client
