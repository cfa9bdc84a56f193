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

struct MapViewer {
    std::optional<std::string> map;
    std::uint64_t start_index = 0;
    bool from_top = false;
    bool walked = false;
};

}  // namespace gs_client
