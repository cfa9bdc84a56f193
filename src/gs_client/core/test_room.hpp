#pragma once
// The test room and the test arena: fixed boxes, populated through
// simulation commands with the player, a training dummy and what the test
// options ask for. Built on entering TestRoom, once the game data is in.
//
// Each monster's `MonsterSpawns` entry is appended right before its spawn
// command, so the actor views can pair them first in, first out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/world.hpp"

namespace gs_client {

// Marks the test set-ups' lights; the index is the light's place in its list.
struct Torch {
    std::uint32_t index = 0;
};

// Whether a test option's name can be used where it reaches data paths: a
// plain name, no path separator, no "..", no NUL.
bool is_plain_test_name(std::string_view name);


// The mechanism group of a test door from the run layouts under `root`: the
// first mechanism of class `cls` that reads, after the ones it binds, all
// moved so that its lever (or itself) stands in front of `start` along `yaw`.
std::optional<std::vector<gs_sim::MechanismDef>> test_door_group(const gs_sim::AssetRoot& root,
                                                                 std::string_view cls,
                                                                 glm::vec2 start, float yaw);

void setup_test_room(whorl::World& world);

// The class kit the arena's hero gets when it appears: the `ClassParams`
// index of its class, set by the arena's set-up and taken by the first
// player spawn. None: no class kit (the Fighter has its own skills).
struct PendingClassKit {
    std::optional<std::size_t> variant;
};
// The `ClassParams` index of a career number; none for the Fighter and
// numbers no class has.
std::optional<std::size_t> class_kit_variant(std::uint8_t career);
// On the first player spawn after the arena's set-up, gives that player the
// class's parameters as the game data loaded them (or none, so its skills
// refuse, when they failed to load).
void class_kit_on_spawn(whorl::World& world);
// Hides everything under the player camera while observing from behind.
void hide_camera_children_when_observing(whorl::World& world);

}  // namespace gs_client
