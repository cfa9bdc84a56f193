#pragma once
// The settings record and the key table with their defaults. Every system
// that reads the keyboard looks its keys up in `Keys`, never a fixed key, so
// a rebinding reaches all of them at once.
//
//   if (keys->pressed(k.of(KeyAction::Jump))) ...
#include <array>
#include <filesystem>
#include <optional>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "whorl/gfx/input.hpp"

namespace gs_client {

// The settings file; none: settings are neither read nor written.
struct SettingsPath {
    std::optional<std::filesystem::path> path;
};

struct SettingsOverride {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;
    bool settings_open = false;
    // 0 low, 1 medium, 2 high.
    std::optional<std::uint8_t> quality;
};

// The 23 bindable actions, by index.
enum class KeyAction : std::uint8_t {
    Forward, Back, Left, Right, Sprint, Crouch, Jump, SkillQ, SkillE, Interact, Inventory,
    Potion1, Potion2, DropOne, DropAll, Destroy, Reload, SwapWeapons, Flask1, Flask2, Flask3,
    Flask4, Torch,
};
inline constexpr std::size_t kKeyActionCount = 23;

// The resolved key of each action.
struct Keys {
    using K = whorl::gfx::KeyCode;
    std::array<K, kKeyActionCount> keys = {
        K::KeyW,   K::KeyS,   K::KeyA,   K::KeyD,   K::ShiftLeft, K::ControlLeft, K::Space,
        K::KeyQ,   K::KeyE,   K::KeyF,   K::Tab,    K::Digit1,    K::Digit2,      K::KeyG,
        K::KeyH,   K::Delete, K::KeyR,   K::KeyX,   K::Digit3,    K::Digit4,      K::Digit5,
        K::Digit6, K::Digit7,
    };
    K of(KeyAction a) const { return keys[static_cast<std::size_t>(a)]; }
};

enum class DisplayMode : std::uint8_t { Windowed, Borderless };
enum class Quality : std::uint8_t { Low, Medium, High };

struct Settings {
    std::uint32_t version = 1;
    std::pair<std::uint32_t, std::uint32_t> resolution{1920, 1080};
    DisplayMode window = DisplayMode::Windowed;
    Quality quality = Quality::Medium;
    float fov = 110.0f;
    float sensitivity = 1.0f;
    float master_volume = 1.0f;
    float effects_volume = 1.0f;
    std::map<KeyAction, std::string> keys;
    bool operator==(const Settings&) const = default;
};

// Marks every light of a map level; the light budget works on these.
struct MapLight {};

// The settings overlay's state; `capture` 255: no key being captured.
struct SettingsOpen {
    bool open = false;
    bool escape_closed = false;
    std::uint8_t capture = 255;
};

}  // namespace gs_client
