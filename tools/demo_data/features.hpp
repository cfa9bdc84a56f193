#pragma once
// The level features of the demo data root, written over the demo maps: the
// breakable-prop classes, two synthetic swing-door class chains over one
// shared base class, and the crypt layout's features (floor 0: both doors on
// the corridor, a lever-driven gate that turns upright, a looping platform,
// an escape portal and a monster that open the gate, a trap, two altars and
// props; floor 1: a two-stage collapse over a pit with its fall, the pit's
// collision pieces and a throne). Nothing in them comes from any game.
//
//   write_demo_maps(root) && write_demo_features(root);
#include <filesystem>
#include <string_view>

namespace gs_demo {

// The door classes' references as the layout names them.
inline constexpr std::string_view kDemoDoubleDoor = "/Game/Demo/Doors/BP_DemoDoubleDoor.BP_DemoDoubleDoor_C";
inline constexpr std::string_view kDemoHollowDoor = "/Game/Demo/Doors/BP_DemoHollowDoor.BP_DemoHollowDoor_C";

// Writes the features under `root`, where `write_demo_maps` wrote the maps;
// false on a write failure or a crypt layout that is not there.
bool write_demo_features(const std::filesystem::path& root);

// The tool's step: `write_demo_features`, with a message on a failure.
bool write_demo_level_features(const std::filesystem::path& root);
// What the test bot's whole cycle needs on the demo crypt: a ten-minute run
// clock, and on floor 0 a gate across room B with a lever that sinks it.
bool write_demo_bot_cycle(const std::filesystem::path& root);

}  // namespace gs_demo
