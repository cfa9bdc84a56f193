#pragma once
// The map viewer's choice of map and its top and walk switches.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

// Map cells still to stream in.
struct StreamBacklog {
    std::uint64_t cells = 0;
};

struct MapViewer {
    std::optional<std::string> map;
    std::uint64_t start_index = 0;
    bool from_top = false;
    bool walked = false;
};

}  // namespace gs_client
