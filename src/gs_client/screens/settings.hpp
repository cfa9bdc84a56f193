#pragma once
// The settings record and the key table with their defaults, the settings
// file, the settings overlay and the systems that apply a change. Every
// system that reads the keyboard looks its keys up in `Keys`, never a fixed
// key, so a rebinding reaches all of them at once.
//
//   if (keys->pressed(k.of(KeyAction::Jump))) ...
//
// Two rules hold. Reading is lenient where the file's author may have been
// (an array in place of the object, unknown members, a number too large for
// a float) and strict everywhere else: any other deviation makes the whole
// file unreadable and the defaults are used. Whatever edits `Settings` only
// marks it changed; `settings_apply_and_save` applies every member and saves
// the file through `whorl::write_file_atomic` in the same frame (the first
// application after start-up is not saved).
//
//   Settings s = load_settings(path);            // never fails
//   rebind_action(s, KeyAction::Jump, KeyCode::KeyW);
//   if (auto r = save_settings(s, path); !r) ...  // the old file stays on failure
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "whorl/error.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/world.hpp"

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

// The window sizes the program accepts, in the overlay's cycling order.
inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 4> kAllowedResolutions{{
    {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}}};

// ---------------------------------------------------------------- the file

// The record a file holds, not normalised; the error's message is the
// reader's description (with line and column where it has them).
whorl::Result<Settings> settings_from_json(std::string_view text);
// The file's exact text: two-space indentation, no line break at the end.
std::string settings_to_json(const Settings& s);
// Version 1, an allowed resolution, the four numbers in range (a value that
// is not finite takes its default), and only bindable key names.
Settings normalize_settings(Settings s);
// The defaults when the file is missing or unreadable (a warn line for the
// latter; the file is left for the next save to replace).
Settings load_settings(const std::filesystem::path& path);
// Through `write_file_atomic`: a failed step leaves the old file whole.
[[nodiscard]] whorl::Result<void> save_settings(const Settings& s,
                                                const std::filesystem::path& path);

std::string_view display_mode_word(DisplayMode m);
std::string_view quality_word(Quality q);

// ---------------------------------------------------------------- key bindings

std::optional<KeyAction> key_action_from_name(std::string_view name);
std::string_view key_action_write_name(KeyAction a);
// The overlay's label of an action ("Skill (Q)").
std::string_view key_action_label(KeyAction a);
// One of the 76 bindable keys, by exact stored name; none for any other text.
std::optional<whorl::gfx::KeyCode> parse_key_name(std::string_view name);
// The key stored for an action when it is bindable, else its default key.
whorl::gfx::KeyCode binding_for(const Settings& s, KeyAction a);
// Binds `key` to `a`; the first other action (in index order) that held the
// key gets `a`'s previous key. Returns that other action, if any.
std::optional<KeyAction> rebind_action(Settings& s, KeyAction a, whorl::gfx::KeyCode key);
// What the settings screen says after a binding: a swap is told, since the
// other action's key changed too ("E was Skill (E); Skill (E) is now Q.").
std::string rebind_notice(whorl::gfx::KeyCode key, std::optional<KeyAction> swapped, whorl::gfx::KeyCode swapped_to);
// The text the overlay shows for a key ("W", "Left Shift", "Right Ctrl").
std::string key_display_name(whorl::gfx::KeyCode key);

// ---------------------------------------------------------------- the overlay

enum class SettingsField : std::uint8_t {
    Resolution, Window, Quality, Fov, Sensitivity, MasterVolume, EffectsVolume,
};
inline constexpr std::size_t kSettingsFieldCount = 7;
std::string_view settings_field_label(SettingsField f);
// One "<" / ">" step of a field (the overlay's clicks). The resolution steps
// only through the sizes that fit `fits` (physical pixels; 0 is no bound),
// the smallest when none does: a size the display cannot show is not offered.
void settings_step(Settings& s, SettingsField f, int delta,
                   std::pair<std::uint32_t, std::uint32_t> fits = {0, 0});
// The text of a field's value box ("1920 × 1080", "110°", "1.00", "100 %").
// The resolution's value is the window's real size when the window could not
// take the saved one (a smaller display keeps it from fitting); the saved size
// stays in the settings file.
std::string settings_field_text(const Settings& s, SettingsField f,
                                std::optional<std::pair<std::uint32_t, std::uint32_t>> window = std::nullopt);

struct SettingsScreen {};
// The line under the keys' heading that tells a swapped binding.
struct BindNotice {};
struct SettingsControl {
    enum class Kind : std::uint8_t { Step, Bind };
    Kind kind = Kind::Step;
    std::uint8_t value = 0;  // the field or the action
    std::int32_t delta = 0;
    // The interaction seen last frame, so a press is acted on once.
    whorl::ui::Interaction seen = whorl::ui::Interaction::None;
};
struct FieldValue {
    SettingsField field;
};
struct BindValue {
    KeyAction action;
};

// ---------------------------------------------------------------- applying


// The state the applying systems keep between frames.
struct SettingsApplyState {
    bool applied_once = false;
    std::uint64_t seen_tick = 0;
};
struct SettingsScreenSeen {
    std::uint64_t settings_tick = 0;
    std::uint64_t open_tick = 0;
    // The window's size the texts were made for: a new size comes frames
    // after the change that asked for it, and the Resolution row follows it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window;
};
struct FovApplyState {
    float aim_progress = 0.0f;
};
// What a component's store held at the last look: its live count and the
// world's count of its removals, so that additions since show without a walk.
struct StoreMark {
    std::size_t live = 0;
    std::uint64_t removed = 0;
};
struct LightQualityState {
    std::optional<std::array<float, 3>> last_camera;
    std::uint64_t settings_seen = 0;
    StoreMark map_lights;
    StoreMark effect_lights;
    StoreMark torches;
    // Map lights were added that had no global transform yet: the placed ones
    // are counted each frame until every map light is placed.
    bool map_lights_waiting = false;
    std::size_t map_lights_placed = 0;
    // Effect lights added after this change tick are not yet set.
    std::uint64_t effect_lights_since = 0;
    // Scratch of the selection, kept to spare allocations.
    std::vector<std::pair<float, std::uint32_t>> by_key;
    std::vector<whorl::Entity> lights;
    std::vector<std::uint8_t> keep;
};
struct PressArenaState {
    float seconds = 0.0f;
    bool pressed = false;
};

// The map lights kept on a quality: moves the `budget` pairs (squared
// distance, place) with the smallest keys to the front, in no particular
// order (lights at equal distance in any order); all are kept when within
// the budget.
void select_nearest_lights(std::vector<std::pair<float, std::uint32_t>>& by_key, std::size_t budget);
// The vertical field of view (radians) of a horizontal one (degrees).
float vertical_fov(float horizontal_degrees, float aspect);

// Systems, in the client's wiring.
void settings_startup_load(whorl::World& world);
void settings_spawn_overlay(whorl::World& world);
void press_arena_after_delay(whorl::World& world);
void settings_screen_update(whorl::World& world);
void settings_apply_and_save(whorl::World& world);
void camera_apply_fov(whorl::World& world);
void light_quality_apply(whorl::World& world);
void pause_toggle_on_escape(whorl::World& world);

}  // namespace gs_client
