/*
 * Loads root-motion tracks and head heights from prepared files and samples the tracks at
 * animation or montage times. A montage time is first mapped through the animation segment that
 * covers it to a time in the clip, and the track's channels are then interpolated between the two
 * nearest keys. Differences between samples at neighbouring ticks give the movement of each tick.
 * The process-wide tables and the potion timing are loaded on first use and then shared, while the
 * other functions work only on what they are given.
 */
#include "gs_sim/readers/root_motion.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(RootTrack)
GS_CONFIG_RECORD_CODE(Head)

namespace {

constexpr whorl::Logger log{"gs_sim::root_motion"};

// Either the whole table loads or an empty one is returned, so callers see missing entries rather
// than an error. An unreadable file is only a debug message, but one that is read and fails to
// parse gives a warning.
template <class Table, class Parse>
Table load_strict(const AssetRoot& root, std::string_view file, std::string_view what,
                  Parse parse) {
    auto bytes = root.read(file, data_root::kPreparedKind);
    if (!bytes) {
        log.debug("{} not read; no {}", file, what);
        return {};
    }
    auto parsed = parse(*bytes);
    if (!parsed) {
        log.warn("{} is corrupt, no {} loaded: {}", file, what, parsed.error().text());
        return {};
    }
    return std::move(*parsed);
}

// The segment of the key times around x: the count of times not above x.
std::size_t keys_not_above(const std::vector<float>& t, float x) {
    // No key lies at or below a time that is not a number: it samples the start.
    if (std::isnan(x)) return 0;
    // The binary search needs the key times in ascending order. A key exactly at x counts as not
    // above it, so sampling there yields that key's own value.
    return static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), x) - t.begin());
}

float lerp_channel(const std::vector<float>& ch, std::size_t lo, std::size_t hi, float frac) {
    if (ch.empty()) return 0.0f;
    // Loaded tracks have every non-empty channel as long as the key times;
    // clamping keeps hand-built tracks from reading past the end.
    lo = std::min(lo, ch.size() - 1);
    hi = std::min(hi, ch.size() - 1);
    return ch[lo] + (ch[hi] - ch[lo]) * frac;
}

// Two key indices and the weight of the second; equal indices with weight 0 mean one key's value
// is held.
struct KeySpan {
    std::size_t lo = 0, hi = 0;
    float frac = 0;
};

// With keys at 0, 0.5 and 1.0, x = 0.75 has two keys not above it and gives {1, 2, 0.5}. Times
// before the first key hold the first, and times from the last key on hold the last.
KeySpan key_span(const std::vector<float>& t, float x) {
    const std::size_t n = t.size();
    const std::size_t a = keys_not_above(t, x);
    // This also catches an empty key list, which would otherwise reach n - 1 and wrap around.
    if (a == 0) return {0, 0, 0};
    if (a >= n) return {n - 1, n - 1, 0};
    // The floor keeps the divisor from becoming vanishingly small when two keys nearly coincide.
    float frac = (x - t[a - 1]) / std::max(t[a] - t[a - 1], 0.000001f);
    frac = std::clamp(frac, 0.0f, 1.0f);
    return {a - 1, a, frac};
}

}  // namespace

// An empty string means the track is accepted; otherwise the text names the first channel that is
// too short. Channels "u" and "y" may be left out entirely, but if present they must cover every
// key time. Extra values are accepted.
std::string config_record_check(const RootTrack& track) {
    const std::size_t keys = track.t.size();
    struct Channel {
        std::string_view key;
        const std::vector<float>& values;
        bool may_be_empty;
    };
    const Channel channels[] = {
        {"f", track.f, false}, {"s", track.s, false}, {"u", track.u, true}, {"y", track.y, true}};
    for (const Channel& ch : channels) {
        if (ch.may_be_empty && ch.values.empty()) continue;
        if (ch.values.size() < keys)
            return fmt::format("channel `{}` has {} values for {} key times", ch.key,
                               ch.values.size(), keys);
    }
    return {};
}

whorl::json::Result<RootMotionTable> parse_root_motion(std::string_view bytes) {
    return config::read_text<RootMotionTable>(bytes);
}

whorl::json::Result<HeadHeightTable> parse_head_heights(std::string_view bytes) {
    return config::read_text<HeadHeightTable>(bytes);
}

RootMotionTable load_root_motion(const AssetRoot& root) {
    return load_strict<RootMotionTable>(root, kRootMotionFile, "root-motion tracks",
                                        parse_root_motion);
}

HeadHeightTable load_head_heights(const AssetRoot& root) {
    return load_strict<HeadHeightTable>(root, kHeadHeightsFile, "head heights", parse_head_heights);
}

// The result of the first load is kept even when it is empty, so a file that appears later is not
// picked up in the same run.
const RootMotionTable& root_motion_table() {
    static whorl::Once<RootMotionTable> once;
    return once.get_or_init([] { return load_root_motion(process_asset_root()); });
}

const HeadHeightTable& head_height_table() {
    static whorl::Once<HeadHeightTable> once;
    return once.get_or_init([] { return load_head_heights(process_asset_root()); });
}

// Without a "UseItem" notify there is no timing at all, while a missing "EndAbility" makes the
// drink last for the montage's full length.
std::optional<DrinkTiming> drink_timing_of(const MontageRecord& m) {
    auto use = montage_has_notify(m, "UseItem");
    if (!use) return std::nullopt;
    auto end = montage_has_notify(m, "EndAbility");
    return DrinkTiming{*use, end.value_or(m.length)};
}

std::optional<DrinkTiming> load_drink_timing(const AssetRoot& root) {
    auto m = montage_json_load_by_path(root, kDrinkMontage);
    if (!m) return std::nullopt;
    return drink_timing_of(*m);
}

const std::optional<DrinkTiming>& potion_drink_timing() {
    static whorl::Once<std::optional<DrinkTiming>> once;
    return once.get_or_init([] { return load_drink_timing(process_asset_root()); });
}

std::pair<float, float> root_motion_sample(const RootTrack& tr, float x) {
    if (tr.t.empty()) return {0.0f, 0.0f};
    const KeySpan k = key_span(tr.t, x);
    return {lerp_channel(tr.f, k.lo, k.hi, k.frac), lerp_channel(tr.s, k.lo, k.hi, k.frac)};
}

const RootTrack* root_motion_track(const RootMotionTable& table, const std::string& anim) {
    auto it = table.find(anim);
    return it == table.end() ? nullptr : &it->second;
}

// Unlike root_motion_sample, this flips the sign of the side channel and converts the last one
// from degrees to radians, so 90 becomes about 1.5708. Side values from the two functions must not
// be mixed.
std::array<float, 4> root_motion_sample_full(const RootTrack& tr, float x) {
    if (tr.t.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    const KeySpan k = key_span(tr.t, x);
    return {lerp_channel(tr.f, k.lo, k.hi, k.frac), -lerp_channel(tr.s, k.lo, k.hi, k.frac),
            lerp_channel(tr.u, k.lo, k.hi, k.frac),
            lerp_channel(tr.y, k.lo, k.hi, k.frac) * 0.017453292f};
}

// Segments must be in order of start_pos, because the search stops at the first one that starts
// after t. Before the first segment, or when the animation has no track, there is no sample.
std::optional<RootSample> root_motion_sample_named(const RootMotionTable& table,
                                                   const std::vector<AnimSegment>& segments,
                                                   float t) {
    if (segments.empty() || segments.front().start_pos > t) return std::nullopt;
    const AnimSegment* seg = &segments.front();
    for (const auto& s : segments) {
        if (s.start_pos > t) break;
        seg = &s;
    }
    // fmax/fmin pass over a NaN operand: a NaN rate counts as the floor, a
    // NaN span or end leaves the other value.
    const float span = (seg->anim_end - seg->anim_start) / std::fmax(seg->rate, 0.001f);
    // Once the segment has played out, time is held at its end. For a segment at 1.0 playing 0.2
    // to 1.2 at rate 2, the span is 0.5; t = 1.25 gives clip time 0.25 * 2 + 0.2 = 0.7, and from t
    // = 1.5 on it stays at 1.2.
    const float local = std::fmin(t - seg->start_pos, span);
    const float clip = std::fmin(local * seg->rate + seg->anim_start, seg->anim_end);
    auto it = table.find(seg->anim);
    if (it == table.end()) return std::nullopt;
    auto [f, s] = root_motion_sample(it->second, clip);
    // The sample carries the address of the table's key, so it must not outlive the table.
    return RootSample{&it->first, f, s};
}

std::vector<std::pair<float, float>> root_motion_tick_deltas(
    const std::vector<AnimSegment>& segments, const RootMotionTable& table, std::uint32_t first,
    std::uint32_t end) {
    std::vector<std::pair<float, float>> out;
    // The values are unsigned, so subtracting without this test would wrap to a huge size when end
    // is below first; such a range gives an empty list.
    if (end > first) out.reserve(end - first);
    for (std::uint32_t j = first; j < end; ++j) {
        // Times come from the tick index rather than a running sum, so rounding does not build up
        // and one tick's end is exactly the next one's start.
        auto a = root_motion_sample_named(table, segments, static_cast<float>(j) * kTickSecondsF32);
        auto b =
            root_motion_sample_named(table, segments, static_cast<float>(j + 1) * kTickSecondsF32);
        // Positions from different animations have no common origin, so a tick that crosses from
        // one to another, or lacks a sample at either end, counts as no movement. It still gets an
        // entry, which keeps entry i matched to tick first + i.
        if (a && b && a->anim == b->anim) {
            out.emplace_back(b->forward - a->forward, b->side - a->side);
        } else {
            out.emplace_back(0.0f, 0.0f);
        }
    }
    return out;
}

}  // namespace gs_sim
