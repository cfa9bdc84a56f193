#include "whorl/audio/audio.hpp"

#include <glm/geometric.hpp>

#include <cmath>
#include <map>
#include <vector>

#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace whorl::audio {

namespace {

// A sound handed to the audio thread, until it ends or its entity goes.
struct Tracked {
    std::uint64_t id = 0;
    std::shared_ptr<VoiceState> state;
    PlaybackMode mode = PlaybackMode::Once;
    bool spatial = false;
    glm::vec3 scale{1.0f};
};

struct AudioVoices {
    std::map<Entity, Tracked> playing;
    std::uint64_t next_id = 1;
    // The audio thread's view of each loaded sound, shared with its voices:
    // it must outlive the asset, which the main thread may free at any frame.
    std::map<std::uint64_t, std::shared_ptr<const Sound>> shared;
};

// Sounds the thread can play, or nothing when the asset is not there (yet).
std::shared_ptr<const Sound> shared_sound(AudioVoices& voices, const Assets<Sound>* assets,
                                          AssetId<Sound> id) {
    const Sound* sound = assets ? assets->get(id) : nullptr;
    if (sound == nullptr) return nullptr;
    auto& slot = voices.shared[id.index];
    if (!slot) slot = std::make_shared<const Sound>(*sound);
    return slot;
}

enum class Readiness : std::uint8_t { Ready, Waiting, Failed };

Readiness readiness(const AssetServer* server, const Assets<Sound>* assets, const Handle<Sound>& h) {
    if (h.is_null()) return Readiness::Failed;
    if (assets && assets->contains(h.id())) return Readiness::Ready;
    const LoadState state = server ? server->load_state(h) : LoadState::NotLoaded;
    // A handle reserved for an asset that someone will insert is still strong.
    if (state == LoadState::Loading || (state == LoadState::NotLoaded && h.is_strong()))
        return Readiness::Waiting;
    return Readiness::Failed;
}

glm::vec3 world_position(const World& w, Entity e) {
    if (const auto* g = w.get<GlobalTransform>(e)) return g->translation();
    if (const auto* t = w.get<Transform>(e)) return t->translation;
    return glm::vec3(0.0f);
}

glm::vec3 device_position(const ListenerPose& listener, glm::vec3 source, glm::vec3 scale) {
    return listener.position + (source - listener.position) * scale;
}

// The pose of the first entity with a listener; the origin looking down -Z
// when there is none.
ListenerPose listener_pose(World& w) {
    ListenerPose pose;
    for (auto [listener, global] : query<const SpatialListener&, const GlobalTransform&>(w)) {
        const glm::mat4& m = global.matrix;
        glm::vec3 left = glm::vec3(m * glm::vec4(listener.left_ear, 1.0f));
        glm::vec3 right = glm::vec3(m * glm::vec4(listener.right_ear, 1.0f));
        pose.position = (left + right) * 0.5f;
        glm::vec3 axis = right - left;
        if (glm::length(axis) < 1e-6f) axis = glm::vec3(m[0]);
        axis = glm::normalize(axis);
        glm::vec3 forward = -glm::vec3(m[2]);
        glm::vec3 up = glm::cross(axis, forward);
        if (glm::length(up) < 1e-6f) up = glm::vec3(m[1]);
        up = glm::normalize(up);
        pose.up = up;
        pose.forward = glm::normalize(glm::cross(up, axis));
        break;
    }
    return pose;
}

// How a sound that ended (or never could start) leaves its entity.
void end_sound(World& w, Entity e, PlaybackMode mode) {
    switch (mode) {
        case PlaybackMode::Despawn: w.despawn(e); break;
        case PlaybackMode::Remove:
            w.remove<AudioPlayer>(e);
            w.remove<PlaybackSettings>(e);
            w.remove<AudioSink>(e);
            break;
        case PlaybackMode::Once:
        case PlaybackMode::Loop: break;
    }
}

// Settings from data may hold NaN or negative numbers; the audio thread gets
// only values that let a sound end.
double seconds_or(std::optional<double> v, double fallback) {
    return v && std::isfinite(*v) && *v >= 0.0 ? *v : fallback;
}

AudioOutput& output_of(World& w) {
    if (auto* out = w.get_resource_mut<AudioOutput>()) return *out;
    const auto* config = w.get_resource<AudioConfig>();
    return w.insert_resource(AudioOutput::open(config ? config->output : OutputSettings{}));
}

}  // namespace

void audio_sync(World& w) {
    const auto* server = w.get_resource<AssetServer>();
    const auto* assets = w.get_resource<Assets<Sound>>();
    auto& voices = w.init_resource<AudioVoices>();
    // A sound freed by the asset server leaves the thread's view with its
    // last voice (the voices hold their own reference).
    for (auto it = voices.shared.begin(); it != voices.shared.end();) {
        if (assets == nullptr || !assets->contains(AssetId<Sound>{it->first})) {
            it = voices.shared.erase(it);
        } else {
            ++it;
        }
    }
    OutputBatch batch;

    // Sounds that ended on the thread, and sounds whose entity went away.
    std::vector<std::pair<Entity, PlaybackMode>> ended;
    for (auto it = voices.playing.begin(); it != voices.playing.end();) {
        auto& [e, t] = *it;
        if (!w.is_alive(e) || !w.has<AudioPlayer>(e)) {
            batch.stops.push_back(t.id);
            it = voices.playing.erase(it);
        } else if (t.state->finished.load()) {
            ended.emplace_back(e, t.mode);
            it = voices.playing.erase(it);
        } else {
            ++it;
        }
    }
    for (auto [e, mode] : ended) end_sound(w, e, mode);

    const bool any_output = w.has_resource<AudioOutput>();
    const ListenerPose pose = listener_pose(w);

    // New sounds whose file is ready, in the order the entities got AudioPlayer.
    std::vector<Entity> waiting = query<Entity, With<AudioPlayer>, Without<AudioSink>>(w).entities();
    for (Entity e : waiting) {
        const AudioPlayer& player = *w.get<AudioPlayer>(e);
        const Readiness ready = readiness(server, assets, player.handle);
        if (ready == Readiness::Waiting) continue;
        const PlaybackSettings* found = w.get<PlaybackSettings>(e);
        const PlaybackSettings settings = found ? *found : PlaybackSettings{};
        auto voice = std::make_shared<VoiceState>();
        voice->volume = std::isfinite(settings.volume) ? settings.volume : 0.0f;
        voice->paused = settings.paused;
        voice->muted = settings.muted;
        if (ready == Readiness::Failed) {
            // A file that failed (or was never asked for) ends at once.
            voice->finished = true;
            if (settings.mode == PlaybackMode::Once || settings.mode == PlaybackMode::Loop) {
                w.insert(e, AudioSink(voice));
            } else {
                end_sound(w, e, settings.mode);
            }
            continue;
        }
        AudioOutput& out = output_of(w);
        (void)out;
        Tracked t;
        t.id = voices.next_id++;
        t.state = voice;
        t.mode = settings.mode;
        t.spatial = settings.spatial;
        t.scale = settings.spatial_scale.value_or(glm::vec3(1.0f));
        VoiceStart s;
        s.id = t.id;
        s.sound_key = player.handle.id().index;
        s.sound = shared_sound(voices, assets, player.handle.id());
        s.state = voice;
        s.loop = settings.mode == PlaybackMode::Loop;
        s.speed = std::isfinite(settings.speed) && settings.speed > 0.0f ? settings.speed : 1.0f;
        s.spatial = settings.spatial;
        s.position = device_position(pose, world_position(w, e), t.scale);
        s.start_position = seconds_or(settings.start_position, 0.0);
        if (settings.duration) s.duration = seconds_or(settings.duration, 0.0);
        batch.starts.push_back(std::move(s));
        w.insert(e, AudioSink(voice));
        voices.playing.emplace(e, std::move(t));
    }

    // Spatial sources follow their entities; the listener follows its own.
    batch.moves.reserve(voices.playing.size());
    for (auto& [e, t] : voices.playing) {
        if (t.spatial) batch.moves.emplace_back(t.id, device_position(pose, world_position(w, e), t.scale));
    }
    if (auto* out = w.get_resource_mut<AudioOutput>()) {
        if (!any_output || !batch.empty() || !voices.playing.empty()) batch.listener = pose;
        out->submit(std::move(batch));
    }
}

void register_sound_loader(AssetServer& server) {
    server.register_loader<Sound>({"ogg"}, [](LoadContext&, std::span<const std::uint8_t> bytes, const std::monostate&) {
        return load_ogg(std::as_bytes(bytes));
    });
}

void AudioPlugin::build(App& app) {
    // After the propagation, so that sources and the listener are where the
    // frame left them.
    if (!app.is_plugin_added<TransformPlugin>()) app.add_plugins(TransformPlugin{});
    app.insert_resource(AudioConfig{output});
    if (!app.world().has_resource<AssetServer>()) app.add_plugins(AssetServerPlugin{});
    init_asset<Sound>(app);
    register_sound_loader(app.world().resource_mut<AssetServer>());
    app.world().init_resource<AudioVoices>();
    app.add_systems(PostFrame, sys<&audio_sync>().in_set(AudioSystems));
}

}  // namespace whorl::audio
