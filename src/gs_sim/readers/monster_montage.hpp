#pragma once
// Monster montages: a montage (or bare animation sequence) export file turned
// into the timing of one monster action, in seconds of play (montage seconds
// divided by the montage's rate scale): its duration, hit windows, sound cues,
// gameplay events and tag windows, the animation segments it plays and the
// root displacement of every simulation tick of its play.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gs_sim/readers/montage.hpp"
#include "gs_sim/readers/root_motion.hpp"

namespace gs_sim {

// The montage fields of a monster kit ability.
struct MonsterAction {
    std::string name;  // the montage export's "Name"
    float duration = 0;
    std::vector<std::pair<float, float>> hit_windows;       // sorted by start
    std::vector<std::pair<float, std::string>> audio_cues;  // sorted by time
    std::vector<std::pair<float, std::string>> gameplay_events;
    std::vector<std::tuple<float, float, std::string>> tag_windows;
    std::vector<AnimSegment> segments;
    std::vector<std::pair<float, float>> root_motion;  // (forward, sideways) per tick
    double damage_rate = 1.0;
};


// Root displacements are kept for at most this many ticks (one hour of play),
// so a corrupt length cannot make the reader allocate without bound.
inline constexpr std::uint32_t kMaxRootMotionTicks = 30 * 3600;

// Errors: "montage JSON is not an export list", "no AnimMontage or
// AnimSequence export", "SequenceLength". The root displacements come from
// `table`.
whorl::Result<MonsterAction> montage_json_read(const Json& document, const RootMotionTable& table);

// The audio event of the notify object that a notify reference's
// "ObjectName" names, with its "AkAudioEvent'" prefix and trailing quotes removed.
std::optional<std::string> montage_json_audio_event(const Json& exports,
                                                    std::string_view object_name);

// Play time of the first notify whose notify object's "NotifyName" is `name`.
std::optional<float> montage_json_has_notify_class(const Json& document, std::string_view name);

// The cast montage's export file of an actor blueprint: the inherited
// "CastMontageSet"."DefaultMontage" read from the monster folder.
std::optional<Json> blueprint_read_cast_montage(const AssetRoot& root,
                                                std::string_view actor_blueprint);
// The sound cues and play length of the monster montage reader, with the
// segments of the file's first "AnimMontage" export. Nothing when the
// montage does not read.
std::optional<MontageTiming> montage_read_timing(const Json& document);

// The play time of the montage's notify of the class named by the object's
// text member under `key`; none when the montage has no such notify or that
// member is not a text.
std::optional<float> text_key_montage_has_notify_class(const Json& object, const Json& montage,
                                                       std::string_view key);

}  // namespace gs_sim
