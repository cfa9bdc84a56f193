/*
 * Turns JSON tables into resources when the plugin is built, then turns event names into sound
 * entities while the game runs. The readers fill the bank, footstep and limit tables, and a caller
 * borrows these and the frame's time through a `SoundPlayer`. For each cue the code narrows the
 * event's media to candidates, draws one, checks it against its limit group and queues a spawn in
 * the caller's command buffer. The group lists in `SoundLimits` carry over between frames, and
 * ended sounds leave them only when the next limited cue of that group prunes them. The listener
 * system must run before the systems that play cues, since the distance cull reads the `Ears` it
 * writes.
 */
#include "gs_client/audio/audio.hpp"

#include "gs_client/world/view_queries.hpp"

#include <algorithm>
#include <charconv>
#include <expected>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "data_root/data_file.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

using audio_detail::log;
using whorl::json::Document;

namespace audio_detail {

// An unresolved path, a failed read and a parse error all come back as nullopt, so a caller cannot
// tell them apart; `read_data_text` below is the variant that keeps the reason.
std::optional<Document> read_json_under_data_root(const std::filesystem::path& root,
                                                  std::string_view relative) {
    auto path = data_root::shared_index().resolve_under(root, relative);
    if (!path) return std::nullopt;
    auto text = data_root::read_data_file(*path, data_root::kPreparedKind);
    if (!text) return std::nullopt;
    auto doc = whorl::json::parse_document(*text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

std::optional<gs_sim::SimId> local_player(const whorl::World& world) { return local_player_id(world); }

std::optional<whorl::Entity> entity_of(const whorl::World& world, gs_sim::SimId id) {
    return sim_entity(world, id);
}

// Empty both when the id has no entity and when its entity carries no physics `Position`.
std::optional<glm::vec3> position_of(const whorl::World& world, gs_sim::SimId id) {
    auto e = entity_of(world, id);
    if (!e) return std::nullopt;
    const auto* p = world.get<whorl::physics::Position>(*e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// Without a `Time` resource the step is 0, so timers fed from it stand still instead of failing.
float frame_delta(const whorl::World& world) {
    const auto* t = world.get_resource<whorl::Time>();
    return t ? t->delta_secs() : 0.0f;
}

float frame_now(const whorl::World& world) {
    const auto* t = world.get_resource<whorl::Time>();
    return t ? t->elapsed_secs() : 0.0f;
}

// Integers are converted through double as well; a numeric string is not a number here and gives
// the fallback.
float number_or(const Document& v, float fallback) {
    if (!v.is_number()) return fallback;
    return static_cast<float>(v.get<double>());
}

}  // namespace audio_detail

// ---------------------------------------------------------------- readers

namespace {

// The result points into `object`, so it is valid only while that document lives unchanged. A
// value that is not an object gives null just like an absent key, which lets callers look inside
// array elements without checking their type first.
const Document* member(const Document& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes the null that `member` may return, so the two can be nested. Negative and fractional
// numbers are refused rather than converted.
std::optional<std::uint64_t> unsigned_of(const Document* v) {
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
}

std::optional<bool> bool_of(const Document* v) {
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Elements that are not unsigned integers are left out one by one; a value that is no array gives
// an empty list.
std::vector<std::uint64_t> id_list(const Document& v) {
    std::vector<std::uint64_t> out;
    if (!v.is_array()) return out;
    for (const auto& x : v)
        if (x.is_number_unsigned()) out.push_back(x.get<std::uint64_t>());
    return out;
}

}  // namespace

// Only text that fails to parse sets `error`. Valid JSON without an `events` array returns an
// empty bank and no error, so the plugin logs nothing for it.
SoundIndexRead sound_bank_from_json(std::string_view text) {
    SoundIndexRead out;
    auto doc = whorl::json::parse_document(text);
    if (!doc) {
        out.error = doc.error().text();
        return out;
    }
    const Document* events = member(*doc, "events");
    if (events == nullptr || !events->is_array()) return out;
    for (const auto& ev : *events) {
        const Document* name = member(ev, "name");
        const Document* media = member(ev, "media");
        // A bad name or media list skips the whole event, while a bad medium further down loses
        // only itself. An event whose media all drop out is still stored, with an empty list.
        if (name == nullptr || !name->is_string() || media == nullptr || !media->is_array()) continue;
        std::vector<SoundMedia> list;
        for (const auto& m : *media) {
            auto id = unsigned_of(member(m, "id"));
            const Document* source = member(m, "source");
            if (!id || source == nullptr || !source->is_string()) continue;
            list.push_back(SoundMedia{*id, source->get<std::string>()});
        }
        // When a name occurs twice the later entry replaces the earlier one; their media are not
        // merged.
        out.bank.events.insert_or_assign(name->get<std::string>(), std::move(list));
    }
    return out;
}

FootstepTable footstep_table_from_json(std::string_view text) {
    FootstepTable out;
    auto doc = whorl::json::parse_document(text);
    if (!doc || !doc->is_object()) return out;
    // An event whose value is malformed still gets an entry, with no surfaces and the fallback
    // "Stone" from the struct's initializer.
    whorl::json::for_each_member(*doc, [&](const std::string& event, const Document& v) {
        FootstepEntry entry;
        if (const Document* surfaces = member(v, "surfaces"); surfaces && surfaces->is_object()) {
            whorl::json::for_each_member(*surfaces, [&](const std::string& s, const Document& ids) {
                entry.surfaces.emplace(s, id_list(ids));
            });
        }
        if (const Document* d = member(v, "default"); d && d->is_string()) entry.fallback = d->get<std::string>();
        out.events.emplace(event, std::move(entry));
    });
    return out;
}

// "+42" and "42" both give 42. "+", "-1", "12a" and a value beyond 64 bits give nullopt.
std::optional<std::uint64_t> sound_limit_key(std::string_view key) {
    // `std::from_chars` accepts no leading plus, so it is stripped first; only one is, and "++4"
    // therefore fails.
    if (!key.empty() && key.front() == '+') key.remove_prefix(1);
    if (key.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    // The end check refuses trailing characters, because `from_chars` reports success after
    // reading just the digits of "12a".
    if (ec != std::errc{} || end != key.data() + key.size()) return std::nullopt;
    return value;
}

SoundLimits sound_limits_from_json(std::string_view text) {
    SoundLimits out;
    auto doc = whorl::json::parse_document(text);
    if (!doc || !doc->is_object()) return out;
    whorl::json::for_each_member(*doc, [&](const std::string& key, const Document& v) {
        auto id = sound_limit_key(key);
        auto group = unsigned_of(member(v, "group"));
        auto max = unsigned_of(member(v, "max"));
        auto kill = bool_of(member(v, "kill_newest"));
        auto global = bool_of(member(v, "global"));
        // A rule is taken whole or not at all: one missing or mistyped field drops it, and that
        // medium then plays without a limit.
        if (!id || !group || !max || !kill || !global) return;
        out.rules[*id] = SoundLimitRule{static_cast<std::uint32_t>(*group & 0xFFFFFFFFu),
                                        static_cast<std::uint16_t>(*max & 0xFFFFu), *kill, *global};
    });
    return out;
}

// ---------------------------------------------------------------- play

SoundPlayer SoundPlayer::of(whorl::World& world, whorl::CommandBuffer& commands) {
    const auto* settings = world.get_resource<Settings>();
    return SoundPlayer{
        world.resource<SoundBank>(),
        world.resource<AudioMuted>(),
        world.resource_mut<SoundRng>(),
        world.resource_mut<MutedHandles>(),
        world.resource_mut<whorl::AssetServer>(),
        world.resource<Ears>(),
        settings ? settings->master_volume : 1.0f,
        settings ? settings->effects_volume : 1.0f,
        world.resource_mut<SoundLimits>(),
        audio_detail::frame_now(world),
        world,
        commands,
    };
}

bool CueLines::enabled() { return log.enabled(whorl::LogLevel::Info); }

// Clearing the text makes a second call harmless, so an explicit flush followed by the
// destructor's writes each line once. The log level is tested when a line is added, not here.
void CueLines::flush() {
    if (text_.empty()) return;
    whorl::log_write(whorl::LogLevel::Info, log.target, text_);
    text_.clear();
}

// The grace time covers a sound whose spawn is still waiting in a command buffer: it has no
// `AudioPlayer` in the world yet but must already count. With `now` at 10.0 an entry without a
// player stays if it started at 9.8 and goes if it started at 9.7.
void audio_limit_prune(std::vector<LimitEntry>& list, float now, const whorl::World& world) {
    std::erase_if(list, [&](const LimitEntry& e) {
        const bool playing =
            world.is_alive(e.entity) && world.get<whorl::audio::AudioPlayer>(e.entity) != nullptr;
        return !playing && !(e.started > now - 0.25f);
    });
}

namespace {

std::string sound_media_path(const SoundMedia& media) { return fmt::format("audio://{}.ogg", media.id); }

// Every word must occur somewhere in the source, in any order and with matching case. An empty
// word list matches every source.
bool has_all_words(const std::string& source, const std::vector<std::string>& words) {
    return std::ranges::all_of(words, [&](const std::string& w) {
        return source.find(w) != std::string::npos;
    });
}

bool is_music(std::string_view event) {
    return event.size() >= 10 && event.starts_with("Play_Music");
}

// The preference lists are tried in order and the first with a match decides alone; if none
// matches, all media remain. `ids` then overrides that result, since it selects from the full
// media again and not from the preferred ones, but ids that match nothing leave it unchanged. The
// pointers refer into `media`, which must outlive them.
std::vector<const SoundMedia*> candidates_of(const std::vector<SoundMedia>& media,
                                             const WordLists& prefer,
                                             std::span<const std::uint64_t> ids) {
    std::vector<const SoundMedia*> out;
    for (const auto& words : prefer) {
        for (const auto& m : media)
            if (has_all_words(m.source, words)) out.push_back(&m);
        if (!out.empty()) break;
    }
    if (out.empty())
        for (const auto& m : media) out.push_back(&m);
    if (!ids.empty()) {
        std::vector<const SoundMedia*> chosen;
        for (const auto& m : media)
            if (std::ranges::find(ids, m.id) != ids.end()) chosen.push_back(&m);
        if (!chosen.empty()) out = std::move(chosen);
    }
    return out;
}

}  // namespace

// Returns an entity only when one was really queued to spawn. An empty event, a distant position,
// missing media, a full group and muting all give nullopt, so a caller that keeps loops must
// expect none.
std::optional<whorl::Entity> audio_play_cue(SoundPlayer& p, std::optional<glm::vec3> position,
                                            std::string_view event, const WordLists& prefer,
                                            std::span<const std::uint64_t> ids, bool looped) {
    if (event.empty()) return std::nullopt;
    // Without a position, or while the listener's place is unknown, nothing is culled. Exactly
    // 3000 cm (30 m) still plays.
    if (position && p.ears.position && glm::distance(*position, *p.ears.position) > 3000.0f)
        return std::nullopt;
    // A named empty list lets `media` bind by reference in both cases, so the candidate pointers
    // point into the bank and not into a temporary copy.
    static const std::vector<SoundMedia> kNone;
    auto it = p.bank.events.find(event);
    const auto& media = it == p.bank.events.end() ? kNone : it->second;
    auto candidates = candidates_of(media, prefer, ids);
    if (candidates.empty()) {
        // `emplace` reports an insertion only the first time, which keeps the warning to one per
        // event.
        if (p.limits.without_media.emplace(event).second) log.warn("sound: {} has no media", event);
        return std::nullopt;
    }
    // The draw comes before the limit check because rules are keyed by the chosen medium's id; a
    // sound dropped later has therefore still advanced the random stream. The clamp on the next
    // line keeps the index valid even if the draw returns the upper bound.
    const auto pick = gs_sim::sim_rng_range_u32(p.rng.rng, 0, static_cast<std::uint32_t>(candidates.size()))
                          .value_or(0);
    const SoundMedia& chosen = *candidates[std::min<std::size_t>(pick, candidates.size() - 1)];
    const float now = p.now;
    std::vector<LimitEntry>* group = nullptr;
    // A rule that is not global neither limits nor counts positional sounds. Muted runs skip
    // limits altogether, as they spawn nothing that could fill a group.
    if (auto rule = p.limits.rules.find(chosen.id);
        rule != p.limits.rules.end() && !p.muted.on && (rule->second.global || !position)) {
        // Media with the same group number share one list, created on first use. Map elements do
        // not move, so the pointer is still good for the `push_back` at the end.
        group = &p.limits.playing[rule->second.group];
        audio_limit_prune(*group, now, p.world);
        // With max 2 and two sounds playing, `kill_newest` drops the new one. Otherwise the oldest
        // is despawned, the list falls to 1 and the new sound brings it back to 2.
        if (group->size() >= rule->second.max) {
            if (rule->second.kill_newest || group->empty()) {
                // A group of max 0 has nothing to stop to make room: the new
                // sound is dropped as when the group keeps its oldest.
                p.lines.add("sound: {} dropped ({} of {} playing)", event, group->size(), rule->second.max);
                return std::nullopt;
            }
            // Entries are appended as sounds start, so the front is the oldest.
            p.commands.despawn(group->front().entity);
            group->erase(group->begin());
        }
    }
    // Logged ahead of the mute branch so that muted runs show their choices too.
    p.lines.add("sound: {} -> {}.ogg ({}){}", event, chosen.id, chosen.source, p.muted.on ? " [muted]" : "");
    auto handle = p.assets.load<whorl::audio::Sound>(sound_media_path(chosen));
    // Muted cues still request the file from the asset server, but no entity is spawned.
    if (p.muted.on) {
        p.handles.handles.push_back(std::move(handle));
        while (p.handles.handles.size() > 64) p.handles.handles.pop_front();
        return std::nullopt;
    }
    const bool music = is_music(event);
    // With master 0.8 and effects 0.5, an effect plays at 0.4 and music at 0.8. The volume is
    // fixed into the settings at this point, from the values the player was created with.
    const float volume = music ? p.master_volume : p.master_volume * p.effects_volume;
    auto settings = (looped ? whorl::audio::PlaybackSettings::loop() : whorl::audio::PlaybackSettings::despawn())
                        .with_volume(volume);
    if (position) settings = settings.with_spatial(true, glm::vec3(0.15f));
    const SoundGroup sg = music ? SoundGroup::MusicSound : SoundGroup::EffectSound;
    whorl::Entity e;
    if (position) {
        e = p.commands.spawn(whorl::audio::AudioPlayer{handle}, settings, sg,
                             whorl::Transform::from_translation(audio_detail::engine_point(*position)))
                .id();
    } else {
        e = p.commands.spawn(whorl::audio::AudioPlayer{handle}, settings, sg).id();
    }
    // `group` is set only when a rule applied, so unlimited sounds are never counted. A limited
    // loop holds its slot until its entity is despawned.
    if (group != nullptr) group->push_back(LimitEntry{e, now});
    return e;
}

// Uses the same `candidates_of` as playing, without preferences or ids, which yields all media of
// an event. Unknown events are skipped without a warning, and nothing happens if the bank or the
// asset server is absent.
void audio_events_preload(whorl::World& world, std::span<const std::string_view> events) {
    const auto* bank = world.get_resource<SoundBank>();
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    if (bank == nullptr || server == nullptr) return;
    auto& held = world.init_resource<SoundPreloads>().handles;
    for (std::string_view event : events) {
        auto it = bank->events.find(event);
        if (it == bank->events.end()) continue;
        for (const SoundMedia* m : candidates_of(it->second, {}, {})) {
            auto handle = server->load<whorl::audio::Sound>(sound_media_path(*m));
            // Events may share media and the call may be repeated, so each handle is held once.
            if (std::ranges::find(held, handle) == held.end()) held.push_back(std::move(handle));
        }
    }
}

// None means the cue plays without a position: it is then not culled by distance, and limit rules
// that are not global apply to it as well.
std::optional<glm::vec3> audio_sim_id_place(whorl::World& world, gs_sim::SimId actor) {
    if (audio_detail::local_player(world) == actor) return std::nullopt;
    return audio_detail::position_of(world, actor);
}

// ---------------------------------------------------------------- listener

void audio_attach_listener(whorl::World& world) {
    // The cameras are collected first because inserting a component while the query is iterating
    // would change the storage being walked. The `Without` filter makes this run once per camera,
    // including cameras that appear later.
    std::vector<whorl::Entity> cameras;
    whorl::query<whorl::Entity, const PlayerCamera&, whorl::Without<whorl::audio::SpatialListener>>(world)
        .for_each([&](whorl::Entity e, const PlayerCamera&) { cameras.push_back(e); });
    for (auto e : cameras)
        world.insert(e, whorl::audio::SpatialListener{{-0.1f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}});
}

// The position is written even when it is empty, so a vanished player does not leave an old place
// behind for the distance cull.
void audio_listener(whorl::World& world) {
    std::optional<glm::vec3> at;
    if (auto id = audio_detail::local_player(world)) at = audio_detail::position_of(world, *id);
    world.resource_mut<Ears>().position = at;
}

// ---------------------------------------------------------------- plugin

namespace {

// A path that does not resolve is reported as `missing`; any other failure keeps the reader's own
// reason. `build` chooses its warning by that flag.
std::expected<std::string, data_root::ReadFailure> read_data_text(const std::filesystem::path& root,
                                                                 std::string_view relative) {
    auto path = data_root::shared_index().resolve_under(root, relative);
    if (!path) return std::unexpected(data_root::ReadFailure{.missing = true, .reason = {}});
    return data_root::read_data_file(*path, data_root::kPreparedKind);
}

// Drops the failure reason: the tables read through this fall back to empty ones without a log
// line.
std::optional<std::string> read_text(const std::filesystem::path& root, std::string_view relative) {
    auto text = read_data_text(root, relative);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// Keeps a resource that was inserted before the plugin, for example an `AudioMuted` already
// switched on. Those set with plain `insert_resource` in `build` are replaced instead.
template <class R>
void init_keeping(whorl::App& app) {
    if (!app.world().has_resource<R>()) app.insert_resource(R{});
}

}  // namespace

void AudioPlugin::build(whorl::App& app) {
    if (!app.is_plugin_added<whorl::audio::AudioPlugin>()) app.add_plugins(whorl::audio::AudioPlugin{});
    const std::filesystem::path dir = root ? *root : data_root::data_root();
    SoundBank bank;
    constexpr std::string_view kIndex = "audio/index.json";
    auto text = read_data_text(dir, kIndex);
    if (!text && text.error().missing) {
        log.warn("_data/audio/index.json missing (run the S9 audio steps); no sounds");
    } else if (!text) {
        // A folder, FIFO or device in its place is there, not missing.
        log.warn("{}; no sounds", text.error().describe(std::filesystem::path("_data") / kIndex));
    } else if (auto read = sound_bank_from_json(*text); read.error) {
        log.warn("_data/audio/index.json does not parse ({}); no sounds", *read.error);
    } else {
        bank = std::move(read.bank);
    }
    // Inserted even when reading failed, since `SoundPlayer::of` requires the resource; with an
    // empty bank each requested event is warned of once and stays silent.
    app.insert_resource(std::move(bank));
    init_keeping<AudioMuted>(app);
    init_keeping<MutedHandles>(app);
    init_keeping<Steps>(app);
    init_keeping<Cues>(app);
    init_keeping<Ears>(app);
    init_keeping<MapAmbience>(app);
    auto steps = read_text(dir, "recovered/footsteps.json");
    app.insert_resource(steps ? footstep_table_from_json(*steps) : FootstepTable{});
    auto limits = read_text(dir, "recovered/sound_limits.json");
    app.insert_resource(limits ? sound_limits_from_json(*limits) : SoundLimits{});
    // Starts from the constant seed in `SoundRng`, so every build begins the same random sequence.
    app.insert_resource(SoundRng{});
    app.insert_resource(AudioDataRoot{dir});
    init_keeping<AudioMemory>(app);
    using whorl::sys;
    // The chain order matters at its head: the listener is attached and `Ears` refreshed before
    // any later system plays a cue, so culling uses this frame's position.
    app.add_systems(
        whorl::Frame,
        whorl::chain(sys<&audio_attach_listener>(), sys<&audio_listener>(), sys<&audio_skill_loops>(),
                     sys<&audio_staff_loops>(), sys<&audio_projectile_cues>(),
                     sys<&audio_monster_ability_cues>(), sys<&audio_shadow_dragon_cues>(),
                     sys<&audio_portal_hum>(), sys<&audio_monster_loops>(), sys<&audio_play_requests>(),
                     sys<&audio_footsteps>(), sys<&audio_item_cues>(), sys<&audio_guard_cues>(),
                     sys<&audio_crossbow>(), sys<&audio_player_event_cues>(), sys<&audio_ui_clicks>(),
                     sys<&audio_map_ambience>(), sys<&audio_map_emitters>(), sys<&audio_countdown>(),
                     sys<&audio_floor_collapse>())
            .after(whorl::system_set<&frame_events_transfer>()));
}

}  // namespace gs_client
