#pragma once
// Root motion and head heights: the prepared files `recovered/root_motion.json`
// (how an animation's root moves over time) and `recovered/head_heights.json`
// (where a monster model's head begins), the potion drink timing taken from
// the first-person drinking montage, and the per-tick root displacement of a
// montage's segments.
//
// Both files are strict as a whole. A track whose channel holds fewer values
// than it has key times would make the samplers read past its end, so it
// rejects the file like any other broken record.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/montage.hpp"
#include "whorl/json_reader.hpp"

namespace gs_sim {

struct RootTrack {
    std::vector<float> t;  // key times, ascending
    std::vector<float> f;  // forward, cumulative cm
    std::vector<float> s;  // sideways
    std::vector<float> u;  // upward (may be empty)
    std::vector<float> y;  // turn, degrees (may be empty)
    bool operator==(const RootTrack&) const = default;
};

// Animation name -> track (exact match, no order).
using RootMotionTable = std::unordered_map<std::string, RootTrack>;

struct Head {
    float head = 0;
    bool operator==(const Head&) const = default;
};
using HeadHeightTable = std::map<std::string, Head, std::less<>>;

inline constexpr std::string_view kRootMotionFile = "recovered/root_motion.json";
inline constexpr std::string_view kHeadHeightsFile = "recovered/head_heights.json";

whorl::json::Result<RootMotionTable> parse_root_motion(std::string_view bytes);
whorl::json::Result<HeadHeightTable> parse_head_heights(std::string_view bytes);

// Read under `root`; a corrupt file logs one warn line and gives an empty table.
RootMotionTable load_root_motion(const AssetRoot& root);
HeadHeightTable load_head_heights(const AssetRoot& root);

// The process's tables, loaded on first use.
const RootMotionTable& root_motion_table();
const HeadHeightTable& head_height_table();

struct DrinkTiming {
    float use_time = 0;
    float end_time = 0;
    bool operator==(const DrinkTiming&) const = default;
};
inline constexpr std::string_view kDrinkMontage =
    "/Game/ZHQ/Character/Shared/Animation/1st/OtherItems/AM_Potion_Sub_Drink_1st";
// The "UseItem" notify's time and the first "EndAbility" (else the length).
std::optional<DrinkTiming> drink_timing_of(const MontageRecord& montage);
std::optional<DrinkTiming> load_drink_timing(const AssetRoot& root);
const std::optional<DrinkTiming>& potion_drink_timing();

// (forward, side) at time x, interpolated between the keys around x; the first
// values before the first key, the last after the last. An empty track gives 0.
std::pair<float, float> root_motion_sample(const RootTrack& track, float x);
// (forward, -side, up, turn in radians), kept within the key range.
std::array<float, 4> root_motion_sample_full(const RootTrack& track, float x);

struct RootSample {
    const std::string* anim = nullptr;
    float forward = 0;
    float side = 0;
};
// The sample of the segment that plays at montage time t, or nothing.
std::optional<RootSample> root_motion_sample_named(const RootMotionTable& table,
                                                   const std::vector<AnimSegment>& segments,
                                                   float t);
// One (forward, sideways) delta per tick in [first, end).
std::vector<std::pair<float, float>> root_motion_tick_deltas(
    const std::vector<AnimSegment>& segments, const RootMotionTable& table, std::uint32_t first,
    std::uint32_t end);

}  // namespace gs_sim
