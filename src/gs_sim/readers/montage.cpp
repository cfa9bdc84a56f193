/*
 * Turns a montage export document into a timeline record, then answers questions about that record
 * and does time arithmetic on it. Loading finds the montage export, reads sections, notifies and
 * slots, and derives the animation and rate segments. Queries for notifies mostly share one helper
 * that picks the earliest match by link value. Two functions convert between montage position and
 * play time using the rate segments, and another joins a charge montage and its release into a
 * single timeline. Nothing is shared between calls, and missing optional fields fall back to
 * defaults instead of failing the load.
 */
#include "gs_sim/readers/montage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>


namespace gs_sim {

namespace {

// Takes the text between the first two single quotes: "AnimSequence'Walk'" gives "Walk". Without
// quotes the whole text is kept, with a single quote everything after it, and a value that is not
// text gives an empty name.
std::string slot_anim_name(const Json& object_name) {
    auto text = jtext(object_name);
    if (!text) return {};
    auto first = text->find('\'');
    if (first == std::string_view::npos) return std::string(*text);
    auto rest = text->substr(first + 1);
    auto second = rest.find('\'');
    return std::string(second == std::string_view::npos ? rest : rest.substr(0, second));
}

template <class Pred>
const MontageNotify* earliest_notify(const MontageRecord& m, Pred pred) {
    const MontageNotify* best = nullptr;
    for (const auto& n : m.notifies) {
        if (!pred(n)) continue;
        // A later notify replaces the best one only when it orders strictly before it, so among
        // equal times the first in the list stays. The result points into the record's own list
        // and lives only as long as that does.
        if (best == nullptr || total_less(n.link_value, best->link_value)) best = &n;
    }
    return best;
}

}  // namespace

std::vector<AnimSegment> montage_json_read_segments(const Json& document) {
    std::vector<AnimSegment> out;
    if (!document.is_array()) return out;
    const Json* montage = first_export_of_type(document, "AnimMontage");
    if (montage == nullptr) return out;
    const Json& props = jget(*montage, "Properties");
    // The montage's overall rate is folded into each segment, so users of the segments need not
    // know it. With a scale of 2, a segment at StartPos 1.0 and play rate 1 becomes one that
    // starts at 0.5 and runs at rate 2.
    const float scale = montage_rate_scale(props);
    const Json& tracks = jget(props, "SlotAnimTracks");
    if (!tracks.is_array()) return out;
    for (const auto& track : tracks) {
        const Json& segs = jpath(track, {"AnimTrack", "AnimSegments"});
        if (!segs.is_array()) continue;
        for (const auto& s : segs) {
            AnimSegment seg;
            if (auto name = jtext(jpath(s, {"AnimReference", "ObjectName"}))) {
                constexpr std::string_view marker = "AnimSequence'";
                // A reference without this marker leaves the name empty, but the segment is still
                // added, so the timeline keeps its place and timing.
                if (auto at = name->find(marker); at != std::string_view::npos) {
                    auto rest = name->substr(at + marker.size());
                    while (!rest.empty() && rest.back() == '\'') rest.remove_suffix(1);
                    seg.anim = std::string(rest);
                }
            }
            seg.start_pos = jnumber_f32(jget(s, "StartPos")).value_or(0.0f) / scale;
            seg.anim_start = jnumber_f32(jget(s, "AnimStartTime")).value_or(0.0f);
            seg.anim_end = jnumber_f32(jget(s, "AnimEndTime")).value_or(0.0f);
            seg.rate = jnumber_f32(jget(s, "AnimPlayRate")).value_or(1.0f) * scale;
            out.push_back(std::move(seg));
        }
    }
    return out;
}

whorl::Result<MontageRecord> montage_from_document(const Json& document) {
    if (!document.is_array()) return std::unexpected(whorl::Error("montage JSON"));
    const Json* montage = first_export_of_type(document, "AnimMontage");
    if (montage == nullptr) return std::unexpected(whorl::Error("no AnimMontage"));
    const Json& props = jget(*montage, "Properties");
    auto length = jnumber_f32(jget(props, "SequenceLength"));
    // Length is the one field without a default: a missing one fails the load, whereas sections,
    // notifies and slots may be absent.
    if (!length) return std::unexpected(whorl::Error("SequenceLength"));

    MontageRecord m;
    if (const Json& secs = jget(props, "CompositeSections"); secs.is_array()) {
        for (const auto& s : secs) {
            m.sections.emplace_back(std::string(jtext(jget(s, "SectionName")).value_or("")),
                                    jnumber_f32(jget(s, "LinkValue")).value_or(0.0f));
        }
    }
    if (const Json& notifies = jget(props, "Notifies"); notifies.is_array()) {
        for (const auto& n : notifies) m.notifies.push_back(montage_notify_entry(n, document));
    }
    if (const Json& tracks = jget(props, "SlotAnimTracks"); tracks.is_array()) {
        for (const auto& track : tracks) {
            const Json& segs = jpath(track, {"AnimTrack", "AnimSegments"});
            if (!segs.is_array()) continue;
            for (const auto& s : segs) {
                // Slots keep the play rate as read; only the segments have the montage's rate
                // scale multiplied in.
                m.slots.emplace_back(slot_anim_name(jpath(s, {"AnimReference", "ObjectName"})),
                                     jnumber_f32(jget(s, "AnimPlayRate")).value_or(1.0f));
            }
        }
    }
    m.segments = montage_json_read_segments(document);
    // Derived from the notifies, so it must come after the loop that fills them.
    m.rate_segments = montage_rate_segments(m.notifies);
    m.length = *length;
    return m;
}

whorl::Result<MontageRecord> montage_json_load_by_path(const AssetRoot& root,
                                                       std::string_view package_path) {
    auto doc = ability_json_read_asset(root, kAssetsFolder, package_path);
    // The loose folder is tried only when the first read fails. A document that was read but holds
    // no montage reports its own error and does not lead to a second try.
    if (!doc) doc = ability_json_read_asset(root, kLooseFolder, package_path);
    if (!doc) return std::unexpected(whorl::Error(context_not_decoded(package_path)));
    return montage_from_document(*doc);
}

std::optional<MontageRecord> montage_load_by_reference(const AssetRoot& root,
                                                       std::string_view reference) {
    auto m = montage_json_load_by_path(root, ability_json_ref_package_path(reference));
    if (!m) return std::nullopt;
    return std::move(*m);
}

// Takes the first match in list order, not the earliest in time, and compares the "NotifyName"
// property rather than the notify's own name.
std::optional<float> montage_has_notify(const MontageRecord& m, std::string_view name) {
    for (const auto& n : m.notifies) {
        auto t = jtext(jget(n.properties, "NotifyName"));
        if (t && *t == name) return n.link_value;
    }
    return std::nullopt;
}

std::optional<std::tuple<float, float, Json>> montage_first_notify_named(const MontageRecord& m,
                                                                         std::string_view name) {
    const auto* n = earliest_notify(m, [&](const MontageNotify& x) { return x.name == name; });
    if (n == nullptr) return std::nullopt;
    // The properties are copied, so the result stays usable after the record is gone.
    return std::tuple{n->link_value, n->duration, n->properties};
}

std::optional<std::pair<float, float>> montage_tag_notify_window(const MontageRecord& m,
                                                                 std::string_view tag) {
    const auto* n = earliest_notify(m, [&](const MontageNotify& x) {
        // Two notify classes count as tag notifies; one whose "Tags" is not an array is passed
        // over. A zero duration gives a window whose start and end are equal.
        if (x.name != "AN_Zhq_GameplayTagOperation_C" && x.name != "ZhqGameplayTag") return false;
        const Json& tags = jget(x.properties, "Tags");
        if (!tags.is_array()) return false;
        return std::any_of(tags.begin(), tags.end(), [&](const Json& t) {
            auto s = jtext(t);
            return s && *s == tag;
        });
    });
    if (n == nullptr) return std::nullopt;
    return std::pair{n->link_value, n->link_value + n->duration};
}

// The first match in list order wins, so in a joined montage a charge section hides a release
// section of the same name.
std::optional<float> montage_has_section(const MontageRecord& m, std::string_view name) {
    for (const auto& [n, t] : m.sections) {
        if (n == name) return t;
    }
    return std::nullopt;
}

std::optional<float> montage_first_weapon_visible_time(const MontageRecord& m) {
    const auto* n = earliest_notify(
        m, [](const MontageNotify& x) { return x.name == "AN_Zhq_WeaponVisibleState_C"; });
    if (n == nullptr) return std::nullopt;
    return n->link_value;
}

// Starts from x as if all ran at rate 1, then swaps each overlapped stretch for its length divided
// by its rate. With a segment from 1 to 3 at rate 2, x = 4 gives 4 - 2 + 1 = 3. Segment order does
// not matter beyond rounding, but overlapping segments would have the shared stretch corrected
// twice.
float montage_play_time_of(const std::vector<RateSegment>& segments, float x) {
    float t = x;
    for (const auto& s : segments) {
        // An end that is not a number means the segment stays open, so it reaches as far as x.
        const float upto = std::isnan(s.end) ? x : std::min(x, s.end);
        const float overlap = std::max(0.0f, upto - s.start);
        t = t - overlap + overlap / std::max(s.rate, 0.001f);
    }
    return t;
}

// Walks forward with two running values, the montage position and the play time used to reach it.
// With a segment from 1 to 3 at rate 2, 1.5 s of play ends inside it at 1 + 0.5 * 2 = 2, and 3 s
// ends past it at 3 + 1 = 4.
float montage_time_after_play(const std::vector<RateSegment>& segments, float x) {
    std::vector<RateSegment> sorted = segments;
    // The walk only moves forward, so it needs the segments by start time; a copy is sorted to
    // leave the caller's list alone.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RateSegment& a, const RateSegment& b) {
        return total_less(a.start, b.start);
    });
    float pos = 0;
    float used = 0;
    for (const auto& s : sorted) {
        const float a = std::isnan(pos) ? s.start : std::max(s.start, pos);
        const float b = s.end;
        // Skips segments that are empty or already passed. One that is partly passed was trimmed
        // above to begin at the current position, so no stretch is counted twice.
        if (!(b > a)) continue;
        const float h = used + (a - pos);
        if (x <= h) return pos + (x - used);
        used = h + (b - a) / std::max(s.rate, 0.001f);
        pos = b;
        if (x <= used) return a + (x - h) * s.rate;
    }
    return pos + (x - used);
}

MontageRecord montage_join_charge_release(const MontageRecord& charge,
                                          const MontageRecord& release) {
    const float L = charge.length;
    MontageRecord j;
    j.sections = charge.sections;
    // Marks the seam, so the point where the release begins can be found by name.
    j.sections.emplace_back("ChargeRelease", L);
    montage_release_sections(release.sections, L, j.sections);
    j.notifies = charge.notifies;
    for (auto n : release.notifies) {
        // Shifts a copy, leaving the release record unchanged. With a charge of 2 s, a release
        // notify at 0.5 lands at 2.5.
        n.link_value += L;
        j.notifies.push_back(std::move(n));
    }
    j.slots = montage_concat_slots(charge.slots, release.slots);
    j.segments = charge.segments;
    for (auto s : release.segments) {
        // Only the place on the montage timeline moves; anim_start and anim_end count time within
        // the animation and stay as they are.
        s.start_pos += L;
        j.segments.push_back(std::move(s));
    }
    j.rate_segments = charge.rate_segments;
    for (auto r : release.rate_segments) {
        r.start += L;
        // An open end that is not a number remains so after the addition, and the segment stays
        // open.
        r.end += L;
        j.rate_segments.push_back(r);
    }
    j.length = release.length + L;
    return j;
}

// The segment reader divides by this result, so it must stay positive and finite.
float montage_rate_scale(const Json& properties) {
    auto scale = jnumber_f32(jget(properties, "RateScale"));
    if (!scale || !std::isfinite(*scale) || !(*scale > 0)) return 1.0f;
    return *scale;
}

}  // namespace gs_sim
