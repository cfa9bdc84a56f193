/*
 * Turns an exported animation document into timed data: duration, audio cues, hit and tag windows,
 * gameplay events, segments and root displacements per tick. A notify entry carries the time,
 * while details such as the event or the tags sit in a separate export, so the reading goes from
 * the entry through its object reference to the export of that name. Times are divided by the
 * animation's rate scale, which puts them on the clock of the animation as played. The timing
 * reading is built on the full one, and a separate lookup finds the time of a single notify by
 * name.
 */
#include "gs_sim/readers/monster_montage.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"

namespace gs_sim {

namespace {

// A notify reference's "ObjectName" is "Class'Outer:Object'"; the notify
// object is the export named after the last ":", without trailing quotes.
const Json* notify_object(const Json& exports, std::string_view object_name) {
    // "AN_X_C'AM_Bite:AN_X_C_0'" is cut to "AN_X_C_0'" and then loses its quote. A text without
    // ":" is kept whole apart from trailing quotes.
    if (auto colon = object_name.rfind(':'); colon != std::string_view::npos)
        object_name = object_name.substr(colon + 1);
    while (!object_name.empty() && object_name.back() == '\'') object_name.remove_suffix(1);
    for (const auto& exp : exports) {
        auto name = jtext(jget(exp, "Name"));
        if (name && *name == object_name) return &exp;
    }
    return nullptr;
}

const Json* notify_object_of(const Json& exports, const Json& entry, std::string_view reference) {
    auto name = jtext(jpath(entry, {reference, "ObjectName"}));
    if (!name) return nullptr;
    return notify_object(exports, *name);
}

std::optional<std::string> audio_event_of(const Json& exports, const Json& entry,
                                          std::string_view reference) {
    auto name = jtext(jpath(entry, {reference, "ObjectName"}));
    if (!name) return std::nullopt;
    return montage_json_audio_event(exports, *name);
}

std::uint32_t root_motion_ticks(float duration) {
    // Rounded up so that a last, partly filled tick is still covered: a duration of 2.5 ticks
    // gives 3. The limits are checked while the value is still a float, because converting a float
    // outside the integer's range is undefined; infinity ends at the maximum.
    const float ticks = std::ceil(duration / kTickSecondsF32);
    if (!(ticks > 0)) return 0;  // negative or NaN
    if (ticks >= static_cast<float>(kMaxRootMotionTicks)) return kMaxRootMotionTicks;
    return static_cast<std::uint32_t>(ticks);
}

}  // namespace


std::optional<std::string> montage_json_audio_event(const Json& exports,
                                                    std::string_view object_name) {
    const Json* object = notify_object(exports, object_name);
    if (object == nullptr) return std::nullopt;
    auto text = jtext(jpath(*object, {"Properties", "Event", "ObjectName"}));
    if (!text) return std::nullopt;
    std::string_view name = *text;
    // "AkAudioEvent'Play_Bite'" becomes "Play_Bite"; a name without the prefix passes through,
    // less any trailing quotes.
    constexpr std::string_view prefix = "AkAudioEvent'";
    while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    while (!name.empty() && name.back() == '\'') name.remove_suffix(1);
    return std::string(name);
}

whorl::Result<MonsterAction> montage_json_read(const Json& document, const RootMotionTable& table) {
    if (!document.is_array())
        return std::unexpected(whorl::Error("montage JSON is not an export list"));
    const Json* main = first_export_of_type(document, "AnimMontage");
    const bool sequence = main == nullptr;
    // A bare sequence is accepted in place of a montage, but a montage wins wherever it stands in
    // the list. The flag is needed again below, when the segments are filled in.
    if (sequence) main = first_export_of_type(document, "AnimSequence");
    if (main == nullptr)
        return std::unexpected(whorl::Error("no AnimMontage or AnimSequence export"));
    const Json& props = jget(*main, "Properties");
    const float scale = montage_rate_scale(props);
    auto length = jnumber_f32(jget(props, "SequenceLength"));
    if (!length) return std::unexpected(whorl::Error("SequenceLength"));

    MonsterAction out;
    out.name = std::string(jtext(jget(*main, "Name")).value_or(""));
    // A length of 3.0 at scale 1.5 plays in 2.0 seconds.
    out.duration = *length / scale;

    if (const Json& notifies = jget(props, "Notifies"); notifies.is_array()) {
        for (const auto& entry : notifies) {
            const float link = jnumber_f32(jget(entry, "LinkValue")).value_or(0.0f);
            const float span = jnumber_f32(jget(entry, "Duration")).value_or(0.0f);
            auto kind = jtext(jget(entry, "NotifyName"));
            // 16 and 29 are the lengths of the shortest and longest names handled below,
            // "AN_Zhq_AkEvent_C" and "AN_Zhq_GameplayTagOperation_C". A new kind outside that
            // range needs the bounds widened or its branch is never reached.
            if (!kind || kind->size() < 16 || kind->size() > 29) continue;
            const float time = link / scale;
            // With link 0.9, span 0.3 and scale 1.5 the window runs from 0.6 to 0.8. A missing
            // duration gives a window that ends where it starts.
            const float end = time + span / scale;
            if (*kind == "AN_Zhq_AkEvent_C") {
                if (auto e = audio_event_of(document, entry, "Notify"))
                    out.audio_cues.emplace_back(time, std::move(*e));
            } else if (*kind == "AN_Zhq_TimedAkEvent_C") {
                // Timed notifies keep their object under "NotifyStateClass", plain ones under
                // "Notify". Only the start becomes a cue; the span is not kept.
                if (auto e = audio_event_of(document, entry, "NotifyStateClass"))
                    out.audio_cues.emplace_back(time, std::move(*e));
            } else if (*kind == "AGR_Attack_NotifyState") {
                out.hit_windows.emplace_back(time, end);
            } else if (*kind == "AN_Zhq_GamePlayEvent_C") {
                const Json* object = notify_object_of(document, entry, "Notify");
                if (object == nullptr) continue;
                if (auto tag = jtext(jpath(*object, {"Properties", "Event Tag", "TagName"})))
                    out.gameplay_events.emplace_back(time, std::string(*tag));
            } else if (*kind == "AN_Zhq_GameplayTagOperation_C") {
                const Json* object = notify_object_of(document, entry, "NotifyStateClass");
                if (object == nullptr) continue;
                const Json& tags = jpath(*object, {"Properties", "Tags"});
                if (!tags.is_array()) continue;
                // One notify yields a separate window for each tag text, all with the same start
                // and end.
                for (const auto& t : tags) {
                    if (auto tag = jtext(t))
                        out.tag_windows.emplace_back(time, end, std::string(*tag));
                }
            }
        }
    }
    // Stable, so entries that start at the same time keep the file's order. Gameplay events and
    // tag windows are not sorted and stay in notify order.
    std::ranges::stable_sort(
        out.hit_windows, [](const auto& a, const auto& b) { return total_less(a.first, b.first); });
    std::ranges::stable_sort(
        out.audio_cues, [](const auto& a, const auto& b) { return total_less(a.first, b.first); });

    out.segments = montage_json_read_segments(document);
    // A sequence without segments of its own is treated as one segment covering all of it.
    // Multiplying by the scale undoes the division above: 1.5 * 2.0 gives back the length 3.0. A
    // montage without segments stays empty.
    if (out.segments.empty() && sequence) {
        out.segments.push_back(AnimSegment{out.name, 0.0f, 0.0f, scale * out.duration, scale});
    }

    // Displacements are worked out when at least one segment's animation has a track in the table;
    // otherwise `root_motion` keeps its default value.
    const bool tracked = !table.empty() && std::ranges::any_of(out.segments, [&](const auto& s) {
        return table.contains(s.anim);
    });
    if (tracked) {
        out.root_motion =
            root_motion_tick_deltas(out.segments, table, 0, root_motion_ticks(out.duration));
    }
    return out;
}

// Gives the time of the first matching notify, not a yes or no. The name is compared with the
// "NotifyName" property of the referenced export, not with the one on the entry that the full
// reading uses. Sequences are not accepted here.
std::optional<float> montage_json_has_notify_class(const Json& document, std::string_view name) {
    if (!document.is_array()) return std::nullopt;
    const Json* montage = first_export_of_type(document, "AnimMontage");
    if (montage == nullptr) return std::nullopt;
    const Json& props = jget(*montage, "Properties");
    // Divided in double precision and rounded once, so the scale is not
    // rounded to a float first.
    double scale = jnumber(jget(props, "RateScale")).value_or(1.0);
    // Zero, negative, infinite and NaN scales count as 1, so the division below cannot blow up or
    // reverse the time.
    if (!std::isfinite(scale) || !(scale > 0)) scale = 1.0;
    const Json& notifies = jget(props, "Notifies");
    if (!notifies.is_array()) return std::nullopt;
    for (const auto& entry : notifies) {
        auto reference = jtext(jpath(entry, {"NotifyStateClass", "ObjectName"}));
        // "Notify" is tried only when the state reference has no text. A state reference that
        // names no export skips the entry.
        if (!reference) reference = jtext(jpath(entry, {"Notify", "ObjectName"}));
        if (!reference) continue;
        const Json* object = notify_object(document, *reference);
        if (object == nullptr) continue;
        auto kind = jtext(jpath(*object, {"Properties", "NotifyName"}));
        if (kind && *kind == name) {
            const double link = jnumber(jget(entry, "LinkValue")).value_or(0.0);
            return to_f32(link / scale);
        }
    }
    return std::nullopt;
}

std::optional<Json> blueprint_read_cast_montage(const AssetRoot& root,
                                                std::string_view actor_blueprint) {
    // The nearest class that defines the set decides alone: if its set has no default montage, an
    // ancestor's set is not consulted. The montage itself must lie in the monster folder.
    auto set = monster_json_inherited_prop(root, actor_blueprint, "CastMontageSet");
    if (!set) return std::nullopt;
    auto path = jtext(jpath(*set, {"DefaultMontage", "ObjectPath"}));
    if (!path) return std::nullopt;
    return monster_json_read_monster_asset(root, *path);
}

std::optional<MontageTiming> montage_read_timing(const Json& document) {
    // The timing keeps no root displacements, so none are computed.
    static const RootMotionTable kNoTracks;
    auto action = montage_json_read(document, kNoTracks);
    if (!action) return std::nullopt;
    MontageTiming out;
    // Read from the document again instead of taken from the action, so the single segment made up
    // for a bare sequence does not appear here.
    out.segments = montage_json_read_segments(document);
    out.cues = std::move(action->audio_cues);
    out.length = action->duration;
    return out;
}

std::optional<float> text_key_montage_has_notify_class(const Json& object, const Json& montage,
                                                       std::string_view key) {
    // The notify to look for is itself data: `object` holds its name under `key`, and without such
    // a text there is no result.
    auto name = jtext(jget(object, key));
    if (!name) return std::nullopt;
    return montage_json_has_notify_class(montage, *name);
}

}  // namespace gs_sim
