#pragma once
// Element rules of the lists that blueprint readers share: curve keys, text
// lists, montage notifies and their play-rate segments, the section and slot
// steps of joining a charge montage with its release, and the folder scans of
// a monster's AI and ability folders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

// Every element needs the numbers "Time" then "Value"; the first that fails
// ends the read with the name of the missing key.
whorl::Result<std::vector<CurveKey>> curve_keys_strict(const Json& keys);
// Elements without both numbers are skipped.
std::vector<CurveKey> curve_keys_lenient(const Json& keys);
// The same keys as (time, value) pairs, the form the staff and crossbow damage curves keep.
std::vector<std::pair<float, float>> curve_keys_collect(const Json& keys);
// The string elements, others skipped.
std::vector<std::string> json_string_elements(const Json& list);

struct MontageNotify {
    std::string name;
    float link_value = 0;
    float duration = 0;
    Json properties;  // the matching export's "Properties", or null
};
// One element of "Notifies"; `exports` is the whole montage file.
MontageNotify montage_notify_entry(const Json& element, const Json& exports);

struct RateSegment {
    float start = 0, end = 0, rate = 1;
    bool operator==(const RateSegment&) const = default;
};
// Notifies named "ZhqMontagePlayRate" with a number "PlayRate".
std::vector<RateSegment> montage_rate_segments(const std::vector<MontageNotify>& notifies);

using MontageSection = std::pair<std::string, float>;
using MontageSlot = std::pair<std::string, float>;
// Release sections, except "ChargeStart", shifted by the charge length.
void montage_release_sections(const std::vector<MontageSection>& release, float charge_length,
                              std::vector<MontageSection>& out);
std::vector<MontageSlot> montage_concat_slots(const std::vector<MontageSlot>& charge,
                                              const std::vector<MontageSlot>& release);

// The monsters' blueprint tree under a data root.
inline constexpr std::string_view kMonsterFolder =
    "json/assets/Gloomspindle/Content/ZHQ/Character/Monster";
// "AIC_*" files (longer than 3 bytes) of <monster>/AI and "AbilitySet_M_*"
// files (longer than 12 bytes) of <monster>/Ability, sorted by name. Nothing
// when the folder cannot be opened.
std::optional<std::vector<std::filesystem::path>> thief_ai_controller_files(
    const AssetRoot& root, std::string_view monster);
std::optional<std::vector<std::filesystem::path>> thief_ability_set_files(const AssetRoot& root,
                                                                          std::string_view monster);

}  // namespace gs_sim

namespace gs_sim {

struct AttackPoint {
    float x = 0, y = 0, z = 0, yaw = 0;  // yaw in radians
    bool operator==(const AttackPoint&) const = default;
};
// X, Y, Z of the location and Yaw (degrees, turned into radians) of the
// rotation, all four required.
std::optional<AttackPoint> monster_json_read_xyz_yaw(const Json& location, const Json& rotation);
// Element i of each list, as many pairs as the shorter list; failing pairs skipped.
std::vector<AttackPoint> circle_attack_points(const Json& locations, const Json& rotations);

}  // namespace gs_sim
