// The settings file and the key-binding vocabulary: pure functions, no world.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "data_root/data_file.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"
#include "whorl/log.hpp"

namespace gs_client {

namespace {

// Turns the settings file's JSON into a `Settings` record and back, and holds the lookups and
// edits that the overlay makes on such a record. Loading goes through a guarded read, a strict
// parse and then normalisation; a read or parse that fails ends in the defaults. The `read_*`
// helpers share one reader and its position, so each must consume exactly its own value, and the
// first error is handed up unchanged. Bindings are stored as key names and resolved on demand, an
// absent or unusable name standing for the default key. Nothing is remembered between calls.
constexpr whorl::Logger log{"gs_client::settings"};
namespace json = whorl::json;
using whorl::gfx::KeyCode;

// Indexed by `KeyAction`, so the order must match the enum: `key_action_from_name` casts the index
// back. These spellings are part of the file format. Changing one makes a file that still holds
// the old spelling unreadable as a whole, since `read_keys` refuses unknown actions.
constexpr std::array<std::string_view, kKeyActionCount> kActionNames{
    "Forward", "Back",   "Left",     "Right",   "Sprint",  "Crouch",  "Jump",   "SkillQ",
    "SkillE",  "Interact", "Inventory", "Potion1", "Potion2", "DropOne", "DropAll", "Destroy",
    "Reload",  "SwapWeapons", "Flask1", "Flask2", "Flask3", "Flask4", "Torch"};

// Same index order as the names above, but only shown, never stored, so a label can be reworded
// without touching any file.
constexpr std::array<std::string_view, kKeyActionCount> kActionLabels{
    "Forward", "Back", "Left", "Right", "Sprint", "Crouch", "Jump", "Skill (Q)", "Skill (E)",
    "Interact", "Inventory", "Healing potion", "Protection potion", "Drop one (inventory)",
    "Drop all (inventory)", "Destroy (inventory)", "Reload", "Switch weapon set",
    "Incendiary flask", "Thunderclap flask", "Smokescreen flask", "Stoneshaping flask",
    "Torch (take out / put away)"};

// Keys KeyA .. Delete come first in the key enum, in the bindable order.
constexpr std::size_t kBindableKeyCount = 76;

// The position of a name is the index `read_field` switches on and, in the array form of the file,
// the position of the value. A new member therefore goes at the end and needs its own case, a
// larger `seen` array and a new length message in `read_settings`.
constexpr std::array<std::string_view, 9> kFieldNames{
    "version", "resolution", "window", "quality", "fov", "sensitivity",
    "master_volume", "effects_volume", "keys"};

json::Error plain(std::string text) { return json::Error::plain(std::move(text)); }

// An enumeration word: a string, or an object whose one member is the word
// with the value null.
template <class E, std::size_t N>
json::Result<E> read_word(json::Reader& r, const std::array<std::string_view, N>& words) {
    // The kind is looked at first because the two accepted forms need different reader calls.
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    std::string word;
    if (*kind == json::Kind::String) {
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        word = std::string(*s);
    } else if (*kind == json::Kind::Object) {
        if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return std::unexpected(r.locate(plain("expected a word, found an empty object")));
        // Copied into its own string, so the word does not depend on the reader once the null and
        // the closing brace are read.
        word = std::string(**key);
        if (auto n = r.read_null(); !n) return std::unexpected(n.error());
        // Asking for one more key is what takes the closing brace, and no key is the answer
        // wanted: `{"Low": null}` passes, `{"Low": null, "High": null}` is refused.
        auto end = r.next_key();
        if (!end) return std::unexpected(end.error());
        if (*end) return std::unexpected(r.locate(plain("expected one word, found more members")));
    } else {
        return std::unexpected(r.locate(plain("invalid type, expected a word")));
    }
    // The index becomes the enumerator, so `words` must follow the enum's order: "High" at index 2
    // gives `Quality::High`. The match is exact; "high" is an unknown variant.
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == word) return static_cast<E>(i);
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) expected += fmt::format("{}`{}`", i ? ", " : "", words[i]);
    return std::unexpected(
        r.locate(plain(fmt::format("unknown variant `{}`, expected one of {}", word, expected))));
}

// Used for reading and for writing, so a saved word always reads back to the same value.
constexpr std::array<std::string_view, 2> kWindowWords{"Windowed", "Borderless"};
constexpr std::array<std::string_view, 3> kQualityWords{"Low", "Medium", "High"};

// Any JSON number as a 32-bit float; a finite number beyond the float range
// becomes an infinity of its sign (normalisation repairs it), since casting
// such a double is undefined.
json::Result<float> read_float(json::Reader& r) {
    auto n = r.read_number();
    if (!n) return std::unexpected(n.error());
    const double d = n->to_double();
    constexpr double kMax = std::numeric_limits<float>::max();
    // Written as a negated `<=` so that a NaN would fail it too. A fov of 1e39 is beyond the float
    // limit of about 3.4e38, becomes infinity here and ends as the default 110, not as the upper
    // bound 120.
    if (!(std::abs(d) <= kMax)) {
        return d < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

json::Result<std::pair<std::uint32_t, std::uint32_t>> read_resolution(json::Reader& r) {
    if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
    std::uint32_t v[2] = {0, 0};
    // The third turn reads no number, it only checks that the array ends. `[1920, 1080]` returns
    // there, while `[1920]` stops on the second turn with "invalid length 1".
    for (int i = 0; i < 3; ++i) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) {
            if (i == 2) return std::pair{v[0], v[1]};
            return std::unexpected(r.locate(plain(fmt::format(
                "invalid length {}, expected an array of two sizes", i))));
        }
        if (i == 2)
            return std::unexpected(r.locate(plain("invalid length, expected an array of two sizes")));
        auto n = r.read_u32();
        if (!n) return std::unexpected(n.error());
        // Any 32-bit size is taken here. `[800, 600]` reads without error and `normalize_settings`
        // then replaces the pair with the default.
        v[i] = *n;
    }
    return std::pair{v[0], v[1]};
}

// Strict about actions, lenient about keys: an unknown action name fails the whole file, while an
// unknown key name is stored as it is and later costs only its own entry in `normalize_settings`.
json::Result<std::map<KeyAction, std::string>> read_keys(json::Reader& r) {
    std::map<KeyAction, std::string> out;
    if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
    for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        const std::string name(**key);
        auto action = key_action_from_name(name);
        if (!action) {
            std::string expected;
            for (std::size_t i = 0; i < kKeyActionCount; ++i)
                expected += fmt::format("{}`{}`", i ? ", " : "", kActionNames[i]);
            return std::unexpected(r.locate(
                plain(fmt::format("unknown variant `{}`, expected one of {}", name, expected))));
        }
        auto value = r.read_string();
        if (!value) return std::unexpected(value.error());
        // A repeated action: the later entry holds.
        out[*action] = std::string(*value);
    }
    // An empty object gives an empty map, which leaves every action on its default key through
    // `binding_for`.
    return out;
}

// Reads the member with field index `i` into `s`.
json::Result<void> read_field(json::Reader& r, std::size_t i, Settings& s) {
    // The values read below have different result types, so an error has to be wrapped anew for
    // this function's `void` result.
    auto fail = [](json::Error e) -> json::Result<void> { return std::unexpected(std::move(e)); };
    switch (i) {
        case 0: {
            auto v = r.read_u32();
            if (!v) return fail(v.error());
            s.version = *v;
            return {};
        }
        case 1: {
            auto v = read_resolution(r);
            if (!v) return fail(v.error());
            s.resolution = *v;
            return {};
        }
        case 2: {
            auto v = read_word<DisplayMode>(r, kWindowWords);
            if (!v) return fail(v.error());
            s.window = *v;
            return {};
        }
        case 3: {
            auto v = read_word<Quality>(r, kQualityWords);
            if (!v) return fail(v.error());
            s.quality = *v;
            return {};
        }
        case 4:
        case 5:
        case 6:
        case 7: {
            auto v = read_float(r);
            if (!v) return fail(v.error());
            // In the order of names 4 to 7 in `kFieldNames`: index 5 is "sensitivity" and picks
            // slot 1.
            float* slots[] = {&s.fov, &s.sensitivity, &s.master_volume, &s.effects_volume};
            *slots[i - 4] = *v;
            return {};
        }
        // Stands for index 8, "keys". Both callers keep `i` below the size of `kFieldNames`, so no
        // other index arrives here.
        default: {
            auto v = read_keys(r);
            if (!v) return fail(v.error());
            s.keys = std::move(*v);
            return {};
        }
    }
}

json::Result<Settings> read_settings(json::Reader& r) {
    // Starts from the defaults, so a member the file leaves out keeps its own: `{"fov": 90}`
    // changes the field of view alone.
    Settings s;
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    // Here the values go by position and may stop early: `[1, [1280, 720]]` sets the version and
    // the resolution, and `[]` gives the defaults.
    if (*kind == json::Kind::Array) {
        if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
        for (std::size_t i = 0;; ++i) {
            auto more = r.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            // Checked only once the reader has reported another element, so nine values pass and
            // the tenth is refused.
            if (i >= kFieldNames.size())
                return std::unexpected(r.locate(plain("invalid length, expected at most 9 values")));
            if (auto ok = read_field(r, i, s); !ok) return std::unexpected(ok.error());
        }
    } else if (*kind == json::Kind::Object) {
        if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
        // Only known members are tracked: a second "fov" is an error, a repeated unknown member is
        // not. Inside "keys" a repeat is allowed.
        std::array<bool, 9> seen{};
        for (;;) {
            auto key = r.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            const auto it = std::find(kFieldNames.begin(), kFieldNames.end(), **key);
            if (it == kFieldNames.end()) {
                // An ignored value still has to be consumed, or the next call for a key would
                // start in the middle of it.
                if (auto ok = r.skip_value_unbounded(); !ok) return std::unexpected(ok.error());
                continue;
            }
            const auto i = static_cast<std::size_t>(it - kFieldNames.begin());
            if (seen[i])
                return std::unexpected(r.locate(plain(fmt::format("duplicate field `{}`", *it))));
            seen[i] = true;
            if (auto ok = read_field(r, i, s); !ok) return std::unexpected(ok.error());
        }
    } else {
        return std::unexpected(r.locate(plain("invalid type, expected struct Settings")));
    }
    // Asked last, after either form has been read whole; an error here discards the record like
    // any other.
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    return s;
}

float normalized(float v, float lo, float hi, float fallback) {
    // Tested before the clamp, which would turn an infinity into a bound and let a NaN through.
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

}  // namespace

whorl::Result<Settings> settings_from_json(std::string_view text) {
    json::Reader r{text};
    auto s = read_settings(r);
    if (!s) return std::unexpected(whorl::Error(s.error().text()));
    return std::move(*s);
}

// Names and forms are those `read_settings` accepts, so the text reads back. The map is ordered by
// action, so equal records give equal text. Only bindings present in the map are written; actions
// on an implied default key do not appear.
std::string settings_to_json(const Settings& s) {
    json::Writer w;
    w.begin_object();
    w.member("version", s.version);
    w.key("resolution").begin_array().value(s.resolution.first).value(s.resolution.second).end_array();
    w.member("window", display_mode_word(s.window));
    w.member("quality", quality_word(s.quality));
    w.member("fov", s.fov);
    w.member("sensitivity", s.sensitivity);
    w.member("master_volume", s.master_volume);
    w.member("effects_volume", s.effects_volume);
    w.key("keys").begin_object();
    for (const auto& [action, key] : s.keys) w.member(key_action_write_name(action), key);
    w.end_object();
    w.end_object();
    return std::move(w).take();
}

// Normalising a second time changes nothing, as the replacement values are themselves within the
// rules. The version is not checked: whatever number the file held becomes 1.
Settings normalize_settings(Settings s) {
    const Settings d;
    s.version = 1;
    if (std::find(kAllowedResolutions.begin(), kAllowedResolutions.end(), s.resolution) ==
        kAllowedResolutions.end())
        s.resolution = d.resolution;
    // A finite value outside the range moves to the nearer bound: 60 becomes 80 and 200 becomes
    // 120.
    s.fov = normalized(s.fov, 80.0f, 120.0f, d.fov);
    s.sensitivity = normalized(s.sensitivity, 0.25f, 3.0f, d.sensitivity);
    s.master_volume = normalized(s.master_volume, 0.0f, 1.0f, d.master_volume);
    s.effects_volume = normalized(s.effects_volume, 0.0f, 1.0f, d.effects_volume);
    // Removing an entry puts its action back on the default key. Two actions that name the same
    // key both keep it.
    std::erase_if(s.keys, [](const auto& entry) { return !parse_key_name(entry.second); });
    return s;
}

Settings load_settings(const std::filesystem::path& path) {
    if (whorl::remove_stale_temporary(path))
        log.info("settings: removed {}.tmp, left by a save that did not finish", path.string());
    // A folder, FIFO or device in place of the file, or one too large, is
    // refused by the safe read; only a missing file is silent.
    auto text = data_root::read_data_file(path, data_root::kSaveKind);
    if (!text) {
        if (!text.error().missing)
            log.warn("settings: {} unreadable ({}); using defaults", path.string(), text.error().reason);
        // The defaults already meet the rules of `normalize_settings`, so they are returned
        // directly.
        return Settings{};
    }
    auto s = settings_from_json(*text);
    if (!s) {
        log.warn("settings: {} unreadable ({}); using defaults", path.string(), s.error().message());
        return Settings{};
    }
    // The record can differ from what the file says; the file itself is not rewritten here.
    return normalize_settings(std::move(*s));
}

// Writes the record as given, without normalising it. The whole text is built before the file is
// touched.
whorl::Result<void> save_settings(const Settings& s, const std::filesystem::path& path) {
    return whorl::write_file_atomic(path, settings_to_json(s));
}

std::string_view display_mode_word(DisplayMode m) {
    // The modulo keeps the index inside the table even for a value that is no enumerator.
    return kWindowWords[static_cast<std::size_t>(m) % kWindowWords.size()];
}

std::string_view quality_word(Quality q) {
    return kQualityWords[static_cast<std::size_t>(q) % kQualityWords.size()];
}

// ---------------------------------------------------------------- key bindings

std::optional<KeyAction> key_action_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKeyActionCount; ++i)
        if (kActionNames[i] == name) return static_cast<KeyAction>(i);
    return std::nullopt;
}

std::string_view key_action_write_name(KeyAction a) {
    return kActionNames[static_cast<std::size_t>(a) % kKeyActionCount];
}

std::string_view key_action_label(KeyAction a) {
    return kActionLabels[static_cast<std::size_t>(a) % kKeyActionCount];
}

std::optional<KeyCode> parse_key_name(std::string_view name) {
    const auto k = whorl::gfx::key_code_from_name(name);
    // The enum may know a key that cannot be bound; one at index 76 or later is refused just like
    // an unknown name.
    if (!k || static_cast<std::size_t>(*k) >= kBindableKeyCount) return std::nullopt;
    return k;
}

KeyCode binding_for(const Settings& s, KeyAction a) {
    // Two cases fall through to the default: no entry for the action, and an entry whose name is
    // not bindable.
    if (auto it = s.keys.find(a); it != s.keys.end())
        if (auto k = parse_key_name(it->second)) return *k;
    return Keys{}.of(a);
}

std::optional<KeyAction> rebind_action(Settings& s, KeyAction a, KeyCode key) {
    // Read before anything is written, as it is the key handed to the other action. With the
    // defaults, binding Jump to KeyE finds `old` as Space, gives Space to SkillE, then stores KeyE
    // for Jump and returns SkillE.
    const KeyCode old = binding_for(s, a);
    std::optional<KeyAction> swapped;
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        const auto other = static_cast<KeyAction>(i);
        // Compares resolved bindings, not map entries, so an action that holds the key only by
        // default is found as well.
        if (other == a || binding_for(s, other) != key) continue;
        s.keys[other] = std::string(whorl::gfx::key_code_name(old));
        swapped = other;
        break;
    }
    // `key` must be bindable: any other name would be stored, but `binding_for` would answer with
    // the default key. Binding the key the action already has just makes the entry explicit.
    s.keys[a] = std::string(whorl::gfx::key_code_name(key));
    return swapped;
}

std::string rebind_notice(KeyCode key, std::optional<KeyAction> swapped, KeyCode swapped_to) {
    if (!swapped) return {};
    return fmt::format("{} was {}; {} is now {}.", key_display_name(key), key_action_label(*swapped),
                       key_action_label(*swapped), key_display_name(swapped_to));
}

std::string key_display_name(KeyCode key) {
    const std::string n(whorl::gfx::key_code_name(key));
    // Puts the side first and shortens one modifier: "ControlRight" arrives as "Right" and
    // "Control" and becomes "Right Ctrl".
    auto side = [](std::string_view word, std::string prefix) {
        if (prefix == "Control") prefix = "Ctrl";
        return fmt::format("{} {}", word, prefix);
    };
    if (n.size() <= 2) return n;
    if (n.starts_with("Key")) return n.substr(3);
    if (n.size() >= 5 && n.starts_with("Digit")) return n.substr(5);
    // "ShiftLeft" leaves the prefix "Shift" and becomes "Left Shift". "ArrowLeft" names a
    // direction, not a side, so it is excluded and returned whole further down.
    if (n.ends_with("Left")) {
        const std::string prefix = n.substr(0, n.size() - 4);
        if (!prefix.empty() && !(prefix.size() >= 5 && prefix.starts_with("Arrow")))
            return side("Left", prefix);
    }
    if (n.ends_with("Right")) {
        const std::string prefix = n.substr(0, n.size() - 5);
        if (!prefix.empty() && !prefix.starts_with("Arrow")) return side("Right", prefix);
    }
    return n;
}

// ---------------------------------------------------------------- overlay values

std::string_view settings_field_label(SettingsField f) {
    static constexpr std::array<std::string_view, kSettingsFieldCount> kLabels{
        "Resolution", "Window", "Quality", "Field of view", "Mouse sensitivity", "Master volume",
        "Effects volume"};
    return kLabels[static_cast<std::size_t>(f) % kSettingsFieldCount];
}

void settings_step(Settings& s, SettingsField f, int delta, std::pair<std::uint32_t, std::uint32_t> fits) {
    // `%` keeps the sign of a negative number, hence the second round: for -1 and 4 it gives -1,
    // then 3, then 3.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    auto volume = [&](float v) {
        // Rounding to whole tenths puts an odd value from the file on the grid and stops float
        // error from building up: 0.37 one step up is 4.7 tenths, so 0.5. At 1.0 a step up gives
        // 11, clamped to 10.
        const float tenths = std::round((v + 0.1f * static_cast<float>(delta)) * 10.0f);
        return std::clamp(tenths, 0.0f, 10.0f) / 10.0f;
    };
    switch (f) {
        case SettingsField::Resolution: {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;
            for (const auto& r : kAllowedResolutions)
                if ((fits.first == 0 || r.first <= fits.first) && (fits.second == 0 || r.second <= fits.second))
                    offered.push_back(r);
            // Also keeps `n` at 1 or more, which `wrap` needs as its divisor.
            if (offered.empty()) offered.push_back(kAllowedResolutions.front());
            const int n = static_cast<int>(offered.size());
            // A size kept from a larger display steps to the largest that fits
            // going down, the smallest going up; any other size steps as if
            // it were the default one.
            const bool kept = std::find(kAllowedResolutions.begin(), kAllowedResolutions.end(), s.resolution) !=
                              kAllowedResolutions.end();
            auto it = std::find(offered.begin(), offered.end(), s.resolution);
            if (it == offered.end() && !kept) it = std::find(offered.begin(), offered.end(), Settings{}.resolution);
            // With a 1920 × 1080 display, a saved 2560 × 1440 is not offered: down gives index 2,
            // 1920 × 1080, and up gives index 0, 1280 × 720. An unlisted 800 × 600 starts from
            // 1920 × 1080, so a step up wraps to 1280 × 720.
            const int index = it != offered.end() ? wrap(static_cast<int>(it - offered.begin()) + delta, n)
                              : delta < 0     ? n - 1
                                              : 0;
            s.resolution = offered[static_cast<std::size_t>(index)];
            break;
        }
        // There are only two modes, so either direction flips and `delta` is not used.
        case SettingsField::Window:
            s.window = s.window == DisplayMode::Windowed ? DisplayMode::Borderless
                                                         : DisplayMode::Windowed;
            break;
        case SettingsField::Quality:
            // Wraps round: a step down from Low gives High.
            s.quality = static_cast<Quality>(wrap(static_cast<int>(s.quality) + delta, 3));
            break;
        case SettingsField::Fov:
            // The number fields stop at their ends instead of wrapping. The step counts from the
            // present value, so 97 goes to 102 and 118 to 120.
            s.fov = std::clamp(s.fov + 5.0f * static_cast<float>(delta), 80.0f, 120.0f);
            break;
        case SettingsField::Sensitivity:
            s.sensitivity =
                std::clamp(s.sensitivity + 0.25f * static_cast<float>(delta), 0.25f, 3.0f);
            break;
        case SettingsField::MasterVolume:
            s.master_volume = volume(s.master_volume);
            break;
        case SettingsField::EffectsVolume:
            s.effects_volume = volume(s.effects_volume);
            break;
    }
}

std::string settings_field_text(const Settings& s, SettingsField f,
                                std::optional<std::pair<std::uint32_t, std::uint32_t>> window) {
    switch (f) {
        case SettingsField::Resolution:
            // A width of 0 counts as no known window size, and the saved size is shown.
            if (window && window->first != 0 && *window != s.resolution)
                return fmt::format("{} \u00d7 {}", window->first, window->second);
            return fmt::format("{} \u00d7 {}", s.resolution.first, s.resolution.second);
        case SettingsField::Window:
            return std::string(display_mode_word(s.window));
        case SettingsField::Quality:
            return std::string(quality_word(s.quality));
        case SettingsField::Fov:
            return fmt::format("{}\u00b0", static_cast<long long>(std::lround(s.fov)));
        case SettingsField::Sensitivity:
            return fmt::format("{:.2f}", s.sensitivity);
        case SettingsField::MasterVolume:
            // Rounded, not cut off: 0.346 shows as 35 %.
            return fmt::format("{} %", static_cast<long long>(std::lround(s.master_volume * 100.0f)));
        case SettingsField::EffectsVolume:
            return fmt::format("{} %", static_cast<long long>(std::lround(s.effects_volume * 100.0f)));
    }
    // Reached only by a value that is no enumerator.
    return {};
}

void select_nearest_lights(std::vector<std::pair<float, std::uint32_t>>& by_key, std::size_t budget) {
    // Also guarantees that the place passed to `nth_element` lies inside the vector. Nothing is
    // removed below, so the caller must stop at `budget` itself: keys 9, 1, 4, 2 with a budget of
    // 2 leave 1 and 2 in front and the others behind them.
    if (by_key.size() <= budget) return;
    // Compared by key alone: the pairs end where the places would, as the
    // same compares make the same moves.
    std::nth_element(by_key.begin(), by_key.begin() + static_cast<std::ptrdiff_t>(budget), by_key.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

float vertical_fov(float horizontal_degrees, float aspect) {
    const float half = horizontal_degrees * 0.017453292f * 0.5f;
    // The half angles' tangents relate as width to height, so the division must come between `tan`
    // and `atan`. For 90 degrees and an aspect of 16:9, tan is 1, divided it is 0.5625, and the
    // result is about 1.02 radians, or 58.7 degrees.
    return 2.0f * std::atan(std::tan(half) / aspect);
}

}  // namespace gs_client
