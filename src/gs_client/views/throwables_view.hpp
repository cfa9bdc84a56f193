#pragma once
// The throwables view: its developer switches (automatic flask, torch and
// drink) and the glass and blood materials that replace those of the glTF
// files on every model as it is spawned, whichever view spawned it: all glass
// shares one clear blended material, each blood variant one opaque colour.
//
//   app.add_systems(Frame, sys<&view_glass_material>());
#include <array>
#include <cstdint>
#include <string_view>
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

// The blood variant's linear colour by its three-character id; none for an
// id outside the table.
std::optional<std::array<float, 3>> view_blood_color(std::string_view id);

}  // namespace gs_client

namespace whorl {
class World;
}

namespace gs_client {

void view_glass_material(whorl::World& world);

}  // namespace gs_client
