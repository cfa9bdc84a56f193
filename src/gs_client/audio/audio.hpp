#pragma once
// The game's sound: the sound index, the one play operation, footsteps, map
// ambience and emitters, event cues and loops.
//
// Every sound starts through `audio_play_cue`: an event name of the sound
// index (`SoundBank`) picks one media file, the distance cull, the playback
// limits and the mute switch apply, and one entity with Whorl's
// `AudioPlayer` plays "audio://{id}.ogg". A loop is that entity with a marker
// naming its owner; despawning it stops the sound.
//
//   SoundPlayer p = SoundPlayer::of(world, commands);
//   audio_play_cue(p, position, "Play_Chest_Metal_Open", {}, {}, false);
//
// Rules:
// - Positions are centimetres in simulation axes (Z up); a sound entity's
//   transform is the engine's metres with Y up: (x, z, y) x 0.01.
// - `AudioPlugin` reads the index and the footstep and limit tables once, at
//   build; the map's audio files are read at each map change. A broken or
//   missing file leaves its part empty; nothing stops the program.
// - The twenty audio systems run as one chain after the frame's events reach
//   `FrameEvents`; each keeps its own memory in `AudioMemory`.
// - Sound choices draw from `SoundRng`, never from the simulation's stream.
//
// The folder gs_client/audio/ is the game's sound (`audio`, one header): the sound index and the
// footstep and limit tables read by `AudioPlugin` (on top of Whorl's audio plugin), the one play
// operation `audio_play_cue` with its limits and muting and the listener (`audio.cpp`), footsteps
// and surfaces (`audio_steps.cpp`), the map's ambience and emitters (`audio_map.cpp`), event cues
// (`audio_cues.cpp`), combat, skill and staff sounds (`audio_skills.cpp`) and body, projectile and
// dragon loops (`audio_loops.cpp`); `audio_detail.hpp` is the units' shared helpers and the only
// one of them to see the JSON document type. The twenty systems run as one chain after
// `frame_events_transfer`. A calling system's play lines reach the log as one message of one line
// each (`CueLines`, written when its `SoundPlayer` goes).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "gs_sim/core/rng.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/audio/sound.hpp"
#include "whorl/commands.hpp"
#include "whorl/entity.hpp"

namespace gs_sim {
struct DungeonDef;
struct MonsterKit;
}

namespace gs_client {

struct Settings;

// All sound muted: automated runs without a window.
struct AudioMuted {
    bool on = false;
};

// Which volumes scale a sound: effects by master x effects, music by master.
enum class SoundGroup : std::uint8_t { EffectSound = 0, MusicSound = 1 };

// ---- the sound index and the tables read at build

struct SoundMedia {
    std::uint64_t id = 0;  // the file "{id}.ogg" of the "audio" source
    std::string source;    // where the media came from; preference words match it
};

struct SoundBank {
    std::map<std::string, std::vector<SoundMedia>, std::less<>> events;
};

struct FootstepEntry {
    std::map<std::string, std::vector<std::uint64_t>, std::less<>> surfaces;
    std::string fallback = "Stone";  // the file's `default`
};

struct FootstepTable {
    std::map<std::string, FootstepEntry, std::less<>> events;
};

struct SoundLimitRule {
    std::uint32_t group = 0;
    std::uint16_t max = 0;
    bool kill_newest = false;
    bool global = false;  // also limits positional sounds
};

struct LimitEntry {
    whorl::Entity entity;
    float started = 0.0f;  // elapsed seconds
};

struct SoundLimits {
    std::map<std::uint64_t, SoundLimitRule> rules;
    std::map<std::uint32_t, std::vector<LimitEntry>> playing;
    // The events already warned of as having no media: a looping cue such as
    // a torch asks again every second, and one line says it all.
    std::set<std::string, std::less<>> without_media;
};

// The audio's own random stream, apart from the simulation's.
struct SoundRng {
    gs_sim::SimRng rng = gs_sim::sim_rng_new(5262916);
};

// Handles of sounds resolved while muted, the last 64 kept.
struct MutedHandles {
    std::deque<whorl::Handle<whorl::audio::Sound>> handles;
};

// The local player's footstep state.
struct Steps {
    bool has_last = false;
    glm::vec3 last{0.0f};
    float walked = 0.0f;    // cm since the last step sound
    float air_time = 0.0f;  // s off the ground
    bool grounded = false;
};

struct CueRequest {
    gs_sim::SimId owner;
    float delay = 0.0f;  // seconds, counted down
    std::string event;
};

// Delayed sound requests, played in queue order when due.
struct Cues {
    std::vector<CueRequest> requests;
};

// Where the listener stands (cm, simulation axes), when known.
struct Ears {
    std::optional<glm::vec3> position;
};

// ---- the current map's audio

struct SoundEmitter {
    std::string event;
    glm::vec3 position{0.0f};  // cm, floor offset included
};

struct SoundVolume {
    std::string state;
    glm::vec3 min{0.0f}, max{0.0f};
    float priority = 1.0f;
};

struct MapAudioFloor {
    std::vector<SoundEmitter> emitters;
    std::vector<SoundVolume> volumes;
    std::optional<std::string> ambient;
    std::optional<std::string> ui_event;
};

struct AmbienceState {
    std::string fallback;  // the file's `default` word
    std::map<std::string, std::string, std::less<>> states;
};

struct MapAmbience {
    std::vector<MapAudioFloor> floors;
    std::vector<std::vector<std::string>> surfaces;  // per floor, by map-piece index
    std::optional<std::string> map;
    std::map<std::string, AmbienceState, std::less<>> states;
    std::map<std::string, std::vector<std::uint64_t>, std::less<>> emitter_ids;
};

// The folder the audio's data files are read under (the data root).
struct AudioDataRoot {
    std::filesystem::path root;
};

// ---- markers of looping sound entities

struct SkillLoop {
    gs_sim::SimId owner;
    std::uint8_t kind = 0;  // 0 the whirlwind
};
struct StaffLoop {
    gs_sim::SimId owner;
    std::uint8_t kind = 0;  // 0 the fire beam, 1 the energy charge
};
struct CloudHum {
    float remaining = 0.0f;  // seconds
};
struct BodyLoop {
    std::string event;
    gs_sim::SimId owner;
};
struct ShotLoop {
    gs_sim::SimId projectile;
};
struct PortalHum {
    gs_sim::SimId portal;
};

// What each audio system remembers between frames.
struct AudioMemory {
    // audio_surface_footstep
    std::optional<std::string> surface;
    std::int32_t surface_piece = -1;
    // audio_map_ambience
    std::optional<std::string> ambience_key;
    std::uint8_t ambience_screen = 0;
    std::optional<whorl::Entity> ambience_loop;
    // audio_map_emitters
    struct Emitting {
        std::optional<whorl::Entity> entity;
        float next_start = 0.0f;
    };
    std::map<std::pair<std::size_t, std::size_t>, Emitting> emitters;
    std::pair<std::size_t, std::size_t> emitters_logged{0, 0};
    // ability starts already queued: (monster, start) pairs
    std::set<std::pair<std::uint64_t, std::uint64_t>> ability_starts;
    // audio_portal_hum
    std::set<std::uint64_t> portals_announced;
    std::map<std::uint64_t, float> portal_retry;
    // audio_guard_cues
    bool guarding = false;
    // audio_crossbow
    std::uint8_t crossbow_state = 0;
    std::uint32_t crossbow_ticks = 0;
    // audio_player_event_cues
    float switch_elapsed = 0.0f;
    std::optional<std::vector<std::pair<float, std::string>>> switch_cues;
    // audio_ui_clicks
    std::uint8_t inventory_open = 2;  // 2: not seen yet
    whorl::Tick ui_since = 0;         // button changes after this tick are new
    // audio_countdown
    bool countdown_announced = false;
    std::uint32_t countdown_value = 0;
    // audio_staff_loops
    std::vector<std::pair<std::uint64_t, glm::vec3>> clouds;
    std::map<std::uint64_t, std::uint32_t> energy;
    // audio_monster_loops: (owner, event) -> no start before this time
    std::map<std::pair<std::uint64_t, std::string>, float> body_retry;
    // audio_projectile_cues
    std::set<std::uint64_t> shots_known;
    // audio_shadow_dragon_cues: dragon -> (clip identity, clip time)
    std::map<std::uint64_t, std::pair<const void*, float>> dragon_clips;
};

// ---- the readers (lenient: malformed entries are skipped)

struct SoundIndexRead {
    SoundBank bank;
    // Why the text is not JSON, with the position: "expected value at line 3 column 9".
    std::optional<std::string> error;
};
SoundIndexRead sound_bank_from_json(std::string_view text);
FootstepTable footstep_table_from_json(std::string_view text);
SoundLimits sound_limits_from_json(std::string_view text);
// A limit key: decimal u64 with an optional leading "+".
std::optional<std::uint64_t> sound_limit_key(std::string_view key);

// ---- the play operation

// The play lines of one calling system, one line each, handed to the log as
// one message when the player goes (or on `flush`): a frame of many plays
// costs the log one write instead of one per sound. Nothing is formatted
// while the log is off for info.
class CueLines {
public:
    CueLines() = default;
    CueLines(CueLines&& other) noexcept : text_(std::exchange(other.text_, {})) {}
    CueLines(const CueLines&) = delete;
    CueLines& operator=(const CueLines&) = delete;
    CueLines& operator=(CueLines&&) = delete;
    ~CueLines() { flush(); }
    template <class... A>
    void add(fmt::format_string<A...> f, A&&... a) {
        if (!enabled()) return;
        if (!text_.empty()) text_ += '\n';
        fmt::format_to(std::back_inserter(text_), f, std::forward<A>(a)...);
    }
    void flush();

private:
    static bool enabled();
    std::string text_;
};

// What a calling system lends the play operation.
struct SoundPlayer {
    const SoundBank& bank;
    const AudioMuted& muted;
    SoundRng& rng;
    MutedHandles& handles;
    whorl::AssetServer& assets;
    const Ears& ears;
    float master_volume = 1.0f;
    float effects_volume = 1.0f;
    SoundLimits& limits;
    float now = 0.0f;  // the virtual clock's elapsed seconds
    whorl::World& world;
    whorl::CommandBuffer& commands;
    CueLines lines{};

    // Every resource must exist (the plugin inserts them); `Settings` may be
    // missing (full volumes).
    static SoundPlayer of(whorl::World& world, whorl::CommandBuffer& commands);
};

using WordLists = std::vector<std::vector<std::string>>;

std::optional<whorl::Entity> audio_play_cue(SoundPlayer& player, std::optional<glm::vec3> position,
                                            std::string_view event, const WordLists& prefer,
                                            std::span<const std::uint64_t> ids, bool looped);

// Keeps a group's entries that still play or started less than 0.25 s ago.
void audio_limit_prune(std::vector<LimitEntry>& list, float now, const whorl::World& world);

// The playing position of an actor: none for the local player or an unknown
// actor, else its position.
std::optional<glm::vec3> audio_sim_id_place(whorl::World& world, gs_sim::SimId actor);

// ---- the systems, in their chain order

void audio_attach_listener(whorl::World& world);
void audio_listener(whorl::World& world);
void audio_skill_loops(whorl::World& world);
void audio_staff_loops(whorl::World& world);
void audio_projectile_cues(whorl::World& world);
void audio_monster_ability_cues(whorl::World& world);
void audio_shadow_dragon_cues(whorl::World& world);
void audio_portal_hum(whorl::World& world);
void audio_monster_loops(whorl::World& world);
// The loop a living monster of this kit plays while it lives, if any.
std::optional<std::string_view> audio_monster_alive_loop(const gs_sim::MonsterKit& kit);

// The media of sounds a level plays from its first ticks (its monsters'
// body loops, its open portals' sting and hum), asked for as the level is
// built: their files load with the level's instead of after its first
// frames. Held until the level is cleaned up (a playing sound holds its own
// handle).
struct SoundPreloads {
    std::vector<whorl::Handle<whorl::audio::Sound>> handles;
};
// Every file an event may pick: the choice among them is made when it plays.
void audio_events_preload(whorl::World& world, std::span<const std::string_view> events);
// The sting and the hum of open portals (audio_portal_hum).
void audio_portal_sounds_preload(whorl::World& world);
// The body loops of these monster kinds (names of the client's monster table).
void audio_monster_loops_preload(whorl::World& world, std::span<const std::string> kinds);
void audio_play_requests(whorl::World& world);
void audio_footsteps(whorl::World& world);
void audio_item_cues(whorl::World& world);
void audio_guard_cues(whorl::World& world);
void audio_crossbow(whorl::World& world);
void audio_player_event_cues(whorl::World& world);
void audio_ui_clicks(whorl::World& world);
void audio_map_ambience(whorl::World& world);
void audio_map_emitters(whorl::World& world);
void audio_countdown(whorl::World& world);
void audio_floor_collapse(whorl::World& world);

// The map's audio files under `root`, per floor of `def` with its offsets.
MapAmbience map_ambience_read(const std::filesystem::path& root, const gs_sim::DungeonDef& def);

// The global limit rule of an emitter event's media, when it has one.
std::optional<SoundLimitRule> audio_event_limit_rule(const whorl::World& world, std::string_view event);

struct HeardEmitter {
    std::size_t index = 0;  // in the floor's list
    float distance = 0.0f;  // cm
    std::optional<SoundLimitRule> rule;
};
// A floor's emitters within 3000 cm of the listener, in list order.
std::vector<HeardEmitter> audio_emitters_in_hearing(const whorl::World& world, const MapAudioFloor& floor,
                                                    glm::vec3 ears);

// Whether a clip notify at `m` s is passed between the clip times `last` and
// `t` (a time below `last` means the looping clip wrapped; `last` -1: a clip
// seen for the first time).
bool audio_notify_due(float last, float t, float m);

// When a projectile starts to move: the time of the last key of the leading
// resting run of its (time, speed) keys; 0 when it moves at once.
float audio_projectile_launch_time(const std::vector<std::pair<float, float>>& speed_keys);

// Plays a footstep event on the surface under `at`.
std::optional<whorl::Entity> audio_surface_footstep(SoundPlayer& player, std::string_view event,
                                                    glm::vec3 at);

// Despawns the staff loops of an owner and kind.
void audio_stop_staff_loops(whorl::World& world, whorl::CommandBuffer& commands,
                            gs_sim::SimId owner, std::uint8_t kind);

// The plugin: adds Whorl's audio plugin when absent, reads the tables under
// `root` (the data root when unset), inserts the resources and the chain.
struct AudioPlugin : whorl::Plugin {
    std::optional<std::filesystem::path> root;
    void build(whorl::App& app) override;
};

}  // namespace gs_client
