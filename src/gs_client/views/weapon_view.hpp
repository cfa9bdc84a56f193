#pragma once
// The weapon the player wields, seen before (or without) a first-person body,
// and the developer switches that act as the player on a given frame.
//
// `weapon_view_update_model` hangs the main-hand weapon's model on the view
// sword while no body is `FpReady`, hiding the placeholder sword whenever a
// model or a ready body is shown; it rebuilds only when (item, view sword,
// ready) changes. The frame switches compare the engine's frame counter with
// their number for equality, so each acts at most once; `--wield` pushes at
// most once per simulation tick, since its edits are seen only after a tick.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ViewWeapon {
    std::optional<std::int32_t> item;
};

struct DevWield {
    std::optional<std::pair<std::int32_t, std::optional<std::int32_t>>> item;
};

struct DevSwitchAt {
    std::optional<std::uint32_t> frame;
};

struct DevInteractAt {
    std::optional<std::uint32_t> frame;
};

struct DevTriggerAt {
    std::optional<std::uint32_t> frame;
};

struct DevSummonDragonAt {
    std::optional<std::uint32_t> frame;
};

struct DevAttackAt {
    std::optional<std::uint32_t> frame;
};

// Marks the root of the weapon model hung on the view sword.
struct WeaponModel {};

}  // namespace gs_client

namespace whorl {
class World;
}

namespace gs_client {

void weapon_view_update_model(whorl::World& world);
void weapon_view_dev_attack_at(whorl::World& world);
void weapon_view_dev_trigger_at(whorl::World& world);
void weapon_view_dev_summon_dragon_at(whorl::World& world);
void weapon_view_dev_wield(whorl::World& world);

}  // namespace gs_client

namespace gs_client {

// The entity under the player camera that the first-person camera sways in
// front of the view; the first-person body and weapon hang below it.
struct ViewSword {};
// The sword shown on the view sword while no weapon model or body is.
struct PlaceholderSword {};

}  // namespace gs_client
