#pragma once
// What the shadow dragon's circle-section attacks are made of: its fire-spray
// attack abilities, the damage area of the fire patches they leave, and the
// sections of its circle montage with the attack location each one names.
// Every reader gives nothing instead of an error; nothing is logged.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/montage.hpp"

namespace gs_sim {

// One fire-spray attack ability.
struct SprayAttack {
    MontageTiming montage;     // of the ability's cast montage
    float start = 0;           // seconds into the montage of the first spray
    float interval = 0;        // seconds between sprays
    std::uint32_t count = 0;   // sprays in one attack
    float trace_distance = 0;  // length of each spray ray, cm
    float pitch = 0;           // radians
};

// The fire patch that the sprays leave: `DamageArea` (core/monster_kit.hpp).

// One section of the circle montage.
struct CircleSection {
    float start = 0;             // play seconds
    float length = 0;            // to the next section's start, or the montage's end
    float notify_offset = 0;     // the section's attack notify, after `start`
    std::uint32_t location = 0;  // 1-based attack location the notify names
    bool operator==(const CircleSection&) const = default;
};

// One "AttackAbilities" entry (a reference object). Nothing when a value is
// missing, and also when the spray interval is not positive while the spray
// lasts (the count would have no end) or the count does not fit 32 bits.
std::optional<SprayAttack> monster_json_read_spray(const AssetRoot& root, const Json& entry);

// The damage area of a decal actor blueprint.
std::optional<DamageArea> monster_damage_area_read(const AssetRoot& root,
                                                   std::string_view decal_blueprint);

// The sections of a montage, each paired with its first notify whose name is
// `prefix` followed by a location number. Nothing unless every section has one.
std::optional<std::vector<CircleSection>> monster_attack_montage_read(const Json& exports,
                                                                      const MontageTiming& timing,
                                                                      std::string_view prefix);
// The play-time start of each section whose "LinkValue" is a number, in order.
std::vector<float> montage_section_starts(const Json& sections, float rate_scale);
// `montage_json_read_notify` of each entry of "Notifies", those that read, in order.
std::vector<std::pair<float, std::uint32_t>> montage_prefixed_notifies(const Json& notifies,
                                                                       const Json& exports,
                                                                       float rate_scale,
                                                                       std::string_view prefix);
// (play time, location) of one notify entry named `prefix` + [+]digits.
std::optional<std::pair<float, std::uint32_t>> montage_json_read_notify(const Json& entry,
                                                                        const Json& exports,
                                                                        float rate_scale,
                                                                        std::string_view prefix);
// Section j spans [starts[j], starts[j + 1]) (the last one up to `end`) and
// takes the first notify inside it; a section without one is left out.
std::vector<CircleSection> circle_sections_pair(
    const std::vector<float>& starts, const std::vector<std::pair<float, std::uint32_t>>& notifies,
    float end);

// The elements that the spray reader accepts, in order.
std::vector<SprayAttack> circle_attack_sprays(const AssetRoot& root, const Json& list);


}  // namespace gs_sim
