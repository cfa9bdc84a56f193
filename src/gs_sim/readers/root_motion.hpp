#pragma once
// Root motion and head heights: the prepared files `recovered/root_motion.json`
// (how an animation's root moves over time) and `recovered/head_heights.json`
// (where a monster model's head begins), the potion drink timing taken from
// the first-person drinking montage, and the per-tick root displacement of a
// montage's segments.
//
// Both files are strict as a whole: one broken record rejects the file, which
// then yields an empty table and one warn line naming the file and the
// error's line and column. A track whose channel holds fewer values than it
// has key times would make the samplers read past its end, so it rejects the
// file like any other broken record.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/config/config_containers.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/readers/montage.hpp"
#include "whorl/json_reader.hpp"

namespace gs_sim {

// One animation's root track. "t", "f" and "s" are required; "u" and "y" may
// be left out (also at the end of the array form). Every channel that is not
// empty holds a value per key time, or the track fails to read: the samplers
// index the channels by key.
struct RootTrack;
std::string config_record_check(const RootTrack& track);

#define GS_ROOT_TRACK_FIELDS(F)                                             \
    F(config::Required<std::vector<float>>, t) /* key times, ascending */   \
    F(config::Required<std::vector<float>>, f) /* forward, cumulative cm */ \
    F(config::Required<std::vector<float>>, s) /* sideways */               \
    F(std::vector<float>, u)                   /* upward (may be empty) */  \
    F(std::vector<float>, y)                   /* turn, degrees (may be empty) */
GS_CONFIG_RECORD_PREPARED(RootTrack, root_track, GS_ROOT_TRACK_FIELDS)

// Animation name -> track (exact match, no order); the file's top-level
// object, a repeated name keeping its later track.
using RootMotionTable = std::unordered_map<std::string, RootTrack>;

// Where a monster model's head begins, in cm above its feet; required.
#define GS_HEAD_FIELDS(F) F(config::Required<float>, head)
GS_CONFIG_RECORD_PREPARED(Head, head, GS_HEAD_FIELDS)
// Model folder -> head, in ascending byte order of the folders.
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
// The track of an animation in the table, or none.
const RootTrack* root_motion_track(const RootMotionTable& table, const std::string& anim);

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
