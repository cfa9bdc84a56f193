#pragma once
// Sound playback for entities.
//
// An entity with `AudioPlayer{handle}` and `PlaybackSettings` plays a sound
// of the world's `Assets<Sound>`, loaded by the asset server (the plugin
// registers `load_ogg` as its loader of ".ogg" files):
//
//   Handle<Sound> h = world.resource<AssetServer>().load<Sound>("audio://12.ogg");
//   cmd.spawn(AudioPlayer{h}, PlaybackSettings::despawn().with_volume(0.5f),
//             Transform::from_translation(p));   // spatial when settings.spatial
//
// Rules:
// - A sound spawned before its file has loaded starts when it has. A sound
//   whose file failed ends at once, as if it had played: a despawn sound
//   despawns its entity, a remove sound loses its components, and the others
//   get an `AudioSink` that reports finished.
// - Once playing the entity gets an `AudioSink` (volume, pause, stop, finished,
//   position). When the sound ends: Once keeps the entity with its finished
//   sink, Despawn despawns the entity, Remove removes the audio components;
//   Loop plays until stopped. Despawning the entity stops its sound at once.
// - `SpatialListener` on one entity makes it the listener: its world position
//   and orientation, its right axis along the ears. A spatial source follows
//   its entity's world translation; the listener-to-source offset is scaled per
//   axis by the source's spatial scale, then attenuated by inverse distance
//   (clamped, reference 1, rolloff 1) and panned by the device. Non-spatial
//   sources play at the listener, at their volume.
//
// `audio_sync`, a PostFrame system after transform propagation, hands the
// frame's starts, stops and positions to the audio thread (output.hpp) and
// takes back the ends. The device opens with the first sound entity, so a run
// that never plays a sound never opens one.
//
// The folder src/whorl/audio/ (the library `whorl_audio`, linked by `gs_client` only): Ogg Vorbis
// sounds (`sound`, a writer for tests and demo data in `ogg_writer`), loaded as `Sound` assets by
// the asset server (`AudioPlugin` registers `load_ogg` as its ".ogg" loader; "audio://{id}.ogg"
// reads the "audio" source), the audio thread that owns OpenAL Soft (`output`: real, null and
// loopback devices) and entity playback of `AudioPlayer{Handle<Sound>}` with sinks and the spatial
// listener (`audio`); OpenAL and Vorbis stay behind its headers.
#include <cstdint>
#include <memory>
#include <optional>

#include <glm/vec3.hpp>

#include "whorl/app.hpp"
#include "whorl/audio/output.hpp"
#include "whorl/assets.hpp"
#include "whorl/audio/sound.hpp"
#include "whorl/schedule.hpp"

namespace whorl::audio {

struct AudioPlayer {
    Handle<Sound> handle;
};

enum class PlaybackMode : std::uint8_t { Once, Loop, Despawn, Remove };

struct PlaybackSettings {
    PlaybackMode mode = PlaybackMode::Once;
    float volume = 1.0f;  // linear
    float speed = 1.0f;
    bool paused = false;
    bool muted = false;
    bool spatial = false;
    std::optional<glm::vec3> spatial_scale;
    std::optional<double> start_position;  // seconds
    std::optional<double> duration;        // seconds of sound, then the end

    static PlaybackSettings once() { return {}; }
    static PlaybackSettings loop() { return with_mode(PlaybackMode::Loop); }
    static PlaybackSettings despawn() { return with_mode(PlaybackMode::Despawn); }
    static PlaybackSettings remove() { return with_mode(PlaybackMode::Remove); }
    PlaybackSettings with_volume(float v) const {
        auto s = *this;
        s.volume = v;
        return s;
    }
    PlaybackSettings with_speed(float v) const {
        auto s = *this;
        s.speed = v;
        return s;
    }
    PlaybackSettings with_spatial(bool on, std::optional<glm::vec3> scale = std::nullopt) const {
        auto s = *this;
        s.spatial = on;
        s.spatial_scale = scale;
        return s;
    }
    PlaybackSettings paused_at_start() const {
        auto s = *this;
        s.paused = true;
        return s;
    }

private:
    static PlaybackSettings with_mode(PlaybackMode m) {
        PlaybackSettings s;
        s.mode = m;
        return s;
    }
};

// The control of a playing sound. Changes reach the audio thread at once and
// are heard from the next mixed samples.
class AudioSink {
public:
    explicit AudioSink(std::shared_ptr<VoiceState> state) : state_(std::move(state)) {}
    float volume() const { return state_->volume.load(); }
    void set_volume(float v) const { state_->volume = v; }
    void pause() const { state_->paused = true; }
    void play() const { state_->paused = false; }
    bool is_paused() const { return state_->paused.load(); }
    void mute() const { state_->muted = true; }
    void unmute() const { state_->muted = false; }
    // Ends the sound as if it had finished.
    void stop() const { state_->stop_requested = true; }
    bool finished() const { return state_->finished.load(); }
    // Seconds into the sound, as the audio thread last saw it.
    double position() const { return state_->position.load(); }
    bool is_virtual() const { return state_->is_virtual.load(); }

private:
    std::shared_ptr<VoiceState> state_;
};

struct SpatialListener {
    glm::vec3 left_ear{-0.1f, 0.0f, 0.0f};
    glm::vec3 right_ear{0.1f, 0.0f, 0.0f};
};

// The set of the audio systems, for ordering against them.
inline const SystemSet AudioSystems{"whorl::audio::AudioSystems"};

struct AudioPlugin : Plugin {
    OutputSettings output;
    void build(App& app) override;
};

// The settings the plugin was built with (read when the device opens).
struct AudioConfig {
    OutputSettings output;
};

// Registers `load_ogg` as the server's loader of ".ogg" sounds (decoded up to
// the default length, streamed past it).
void register_sound_loader(AssetServer& server);

// Hands the frame to the audio thread; see the header comment.
void audio_sync(World& world);

}  // namespace whorl::audio
