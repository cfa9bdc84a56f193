#pragma once
// Montage records: the timeline of one action (length, named sections,
// notifies, animation segments, play-rate changes) as the weapon, staff,
// potion and monster loaders keep it, with the rate arithmetic that maps play
// time to montage position and back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/core/components.hpp"

namespace gs_sim {

// One animation segment that a montage plays.
struct AnimSegment {
    std::string anim;
    float start_pos = 0;   // where it begins on the montage timeline, seconds
    float anim_start = 0;  // the part of the animation it plays
    float anim_end = 0;
    float rate = 1;
    bool operator==(const AnimSegment&) const = default;
};

struct MontageRecord {
    std::vector<MontageSection> sections;
    std::vector<MontageNotify> notifies;
    std::vector<MontageSlot> slots;
    std::vector<AnimSegment> segments;
    std::vector<RateSegment> rate_segments;
    float length = 0;
};

// The compact record kept for monster attacks.
struct MontageTiming {
    std::vector<AnimSegment> segments;
    std::vector<std::pair<float, std::string>> cues;  // sorted by time
    float length = 0;
};

// The segments of a montage export file's first "AnimMontage" export; empty
// when the document is not an export list or has none.
std::vector<AnimSegment> montage_json_read_segments(const Json& document);

// Builds the record from an export file. Errors: "montage JSON" (not an export
// list), "no AnimMontage", "SequenceLength" (not a number).
whorl::Result<MontageRecord> montage_from_document(const Json& document);
// Reads the package's export file from the extracted tree, else the loose one;
// "<path> not decoded" when neither reads.
whorl::Result<MontageRecord> montage_json_load_by_path(const AssetRoot& root,
                                                       std::string_view package_path);
// The reference reduced to a package path; any failure gives nothing.
std::optional<MontageRecord> montage_load_by_reference(const AssetRoot& root,
                                                       std::string_view reference);

// Time of the first notify whose properties hold "NotifyName" equal to `name`.
std::optional<float> montage_has_notify(const MontageRecord& m, std::string_view name);
// The earliest notify with this name: (link value, duration, properties).
std::optional<std::tuple<float, float, Json>> montage_first_notify_named(const MontageRecord& m,
                                                                         std::string_view name);
// (start, end) of the earliest gameplay-tag notify holding `tag`.
std::optional<std::pair<float, float>> montage_tag_notify_window(const MontageRecord& m,
                                                                 std::string_view tag);
std::optional<float> montage_has_section(const MontageRecord& m, std::string_view name);
std::optional<float> montage_first_weapon_visible_time(const MontageRecord& m);

// Play time (seconds) needed to reach montage position `x` when the montage
// runs at rate 1 outside the segments and at each segment's rate inside.
float montage_play_time_of(const std::vector<RateSegment>& segments, float x);
// The montage position reached after `play` seconds of play.
float montage_time_after_play(const std::vector<RateSegment>& segments, float play);

// The charge montage followed by its release, times of the release shifted by
// the charge's length.
MontageRecord montage_join_charge_release(const MontageRecord& charge,
                                          const MontageRecord& release);

// One simulation tick as the nearest 32-bit float to 1/30 s.
inline constexpr float kTickSecondsF32 = 0.033333335f;

// A rate scale that is missing, not a number, zero, negative or not finite
// reads as 1: any other choice makes every time of the montage infinite or
// run backwards.
float montage_rate_scale(const Json& properties);

}  // namespace gs_sim
