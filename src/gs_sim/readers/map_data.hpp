#pragma once
// Nested records of the run layouts: a floor's boss-floor collapse, the closing
// death zone's stages and a monster entry's patrol route. Tolerant readers: a
// collapse missing a required value is absent as a whole; every other missing
// or mistyped value takes its default.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"

namespace gs_sim {

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using Float5 = std::array<float, 5>;

struct CollapseStage {
    std::uint8_t group = 0;
    float secs = 0;
    bool operator==(const CollapseStage&) const = default;
};
struct CollapseBox {
    Float3 centre{};
    Float3 half{};
    bool operator==(const CollapseBox&) const = default;
};
struct CollapseFall {
    CollapseBox floor, kill;
    bool operator==(const CollapseFall&) const = default;
};
struct CollapseViewStage {
    std::uint8_t index = 0;
    std::string name;
    Float3 pos{};
    std::string text;
    bool operator==(const CollapseViewStage&) const = default;
};
struct CollapseDef {
    float warn_secs = 0;
    std::vector<CollapseStage> stages;
    float move_secs = 0;
    std::vector<Float3> warnings;
    std::optional<CollapseFall> fall;
    std::vector<CollapseViewStage> view_stages;
    std::vector<Float5> decals;
    float decal_secs = 0;
    Float3 decal_color{1.0f, 1.0f, 1.0f};
    bool operator==(const CollapseDef&) const = default;
};

// The name the collapse's users give the configuration.
using CollapseConfig = CollapseDef;

struct ZoneDamage {
    float rate = 0, flat = 0, period = 1;
    bool operator==(const ZoneDamage&) const = default;
};
// One choice of a zone portal: its name (kept, not used), weight and the use
// time the placed portal gets.
struct ZonePortalChoice {
    std::string name;
    float weight = 1, use_secs = 0;
    bool operator==(const ZonePortalChoice&) const = default;
};
// An extraction portal a stage places `delay` seconds after its start, with
// probability `chance`.
struct ZonePortal {
    float delay = 0;
    float chance = 1;
    std::vector<ZonePortalChoice> choices;
    bool operator==(const ZonePortal&) const = default;
};
struct ZoneMessage {
    float secs = 0;
    std::optional<std::string> text;
    bool operator==(const ZoneMessage&) const = default;
};
struct ZoneStage {
    float radius = 0, padding = 0, pause = 0, interval = 0, duration = 0, max_time = 0;
    std::vector<Float5> boxes;
    std::vector<ZoneDamage> damage;
    std::vector<ZonePortal> portals;
    std::vector<float> scrolls;
    std::vector<ZoneMessage> messages;
    bool operator==(const ZoneStage&) const = default;
};

// A JSON non-negative integer's lowest eight bits (300 -> 44); -1 and 2.0 fail.
std::optional<std::uint8_t> small_index(const Json& value);

std::optional<Float3> floor_collapse_json_point3(const Json& value);
std::optional<CollapseViewStage> floor_collapse_json_view_stage(const Json& value);
std::optional<Float5> floor_collapse_json_decal(const Json& value);
std::optional<CollapseBox> floor_collapse_json_box(const Json& value);
// The collapse's lists, each in array order with invalid elements skipped,
// and its decal colour (each channel 1 when missing).
std::vector<CollapseStage> collapse_stage_pairs(const Json& stages);
std::vector<Float3> collapse_warning_points(const Json& warnings);
std::vector<CollapseViewStage> collapse_view_stages(const Json& stages);
std::vector<Float5> collapse_view_decals(const Json& decals);
Float3 floor_collapse_read_decal_color(const Json& colour);
std::optional<CollapseDef> crypt_read_collapse(const Json& collapse);

// A zone stage's lists: one record per element, in array order, missing or
// mistyped items taking their defaults; anything but an array gives none.
std::vector<Float5> zone_box_read(const Json& boxes);
std::vector<ZoneDamage> zone_stage_damage_entry(const Json& damage);
std::vector<ZonePortal> zone_portal_choice_read(const Json& portals);
std::vector<ZonePortalChoice> zone_portal_option_read(const Json& options);
std::vector<float> zone_stage_scroll_values(const Json& scrolls);
std::vector<ZoneMessage> zone_stage_messages(const Json& messages);
ZoneStage death_zone_read_stage(const Json& disc);
// Appends one stage per element of the "discs" array.
void death_zone_read_stages(const Json& discs, std::vector<ZoneStage>& out);

using PatrolPoints = std::shared_ptr<const std::vector<Float4>>;
// One point per element; missing numbers 0, non-arrays (0, 0, 0, 0).
std::vector<Float4> crypt_read_xyz_arrays(const Json& patrol);

}  // namespace gs_sim
