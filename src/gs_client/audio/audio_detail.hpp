#pragma once
// What the audio's units share and nobody else needs: reading a JSON file
// under the data root, the local player, and the frame's clock. Included by
// the audio's own .cpp files only (it pulls in the JSON document type).
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "gs_client/audio/audio.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/commands.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/world.hpp"

namespace gs_client::audio_detail {

inline constexpr whorl::Logger log{"gs_client::audio"};

// Reads a file given relative to `root` as JSON: none when the path could
// leave the root, the file cannot be read, or it does not parse (no log).
std::optional<whorl::json::Document> read_json_under_data_root(const std::filesystem::path& root,
                                                               std::string_view relative);

// The local player's id, when there is one.
std::optional<gs_sim::SimId> local_player(const whorl::World& world);

// The entity of a simulation object, when the index has it.
std::optional<whorl::Entity> entity_of(const whorl::World& world, gs_sim::SimId id);

// The simulation position of an object (cm), when known.
std::optional<glm::vec3> position_of(const whorl::World& world, gs_sim::SimId id);

// Seconds since the last frame, and elapsed, of the virtual clock.
float frame_delta(const whorl::World& world);
float frame_now(const whorl::World& world);

// A number member as f32 (integer or fraction), else `fallback`.
float number_or(const whorl::json::Document& v, float fallback);

// A non-positional, unfiltered, one-shot play.
inline std::optional<whorl::Entity> play_2d(SoundPlayer& p, std::string_view event) {
    return audio_play_cue(p, std::nullopt, event, {}, {}, false);
}
inline std::optional<whorl::Entity> play_at(SoundPlayer& p, std::optional<glm::vec3> at,
                                            std::string_view event, bool looped = false) {
    return audio_play_cue(p, at, event, {}, {}, looped);
}

// Runs `f(player)` with a sound player whose deferred changes are applied
// when it returns.
template <class F>
void with_player(whorl::World& world, F&& f) {
    whorl::CommandBuffer commands(world);
    {
        SoundPlayer player = SoundPlayer::of(world, commands);
        f(player);
    }
    commands.apply(world);
}

// The renderer translation (m, Y up) of a simulation point (cm, Z up).
inline glm::vec3 engine_point(glm::vec3 cm) { return glm::vec3(cm.x, cm.z, cm.y) * 0.01f; }

}  // namespace gs_client::audio_detail
