// The map's sound: its audio files read at each map change, one ambient loop
// chosen by the screen, the floor and the ambience volume around the
// listener, and the positional emitters within hearing.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/state.hpp"

namespace gs_client {

using audio_detail::log;
using audio_detail::with_player;
using whorl::json::Document;

namespace {

// Distance at which an emitter stops being heard, itself included: 3000.0 is heard, 3000.1 is not.
// An emitter beyond it leaves the wanted set in audio_map_emitters, which then ends its voice.
constexpr float kHearing = 3000.0f;  // cm

// Gives null both for a value that isn't an object and for a missing key, so the readers below
// skip malformed entries with one test. The pointer refers into the document and lasts no longer
// than it does.
const Document* member(const Document& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Absent components stay 0 and elements past the third are ignored, so [100, 200] gives (100, 200,
// 0). A missing value gives the origin, which the callers still shift by the floor offset.
glm::vec3 point_of(const Document* v) {
    glm::vec3 out{0.0f};
    if (v == nullptr || !v->is_array()) return out;
    for (std::size_t i = 0; i < 3 && i < v->size(); ++i) out[static_cast<int>(i)] = audio_detail::number_or((*v)[i], 0.0f);
    return out;
}

// Shifts emitters and volumes by the floor's offset once, here, so later tests compare them
// directly with the listener's position. A malformed entry is skipped without losing the rest of
// its section.
MapAudioFloor floor_from_json(const Document& doc, glm::vec3 offset) {
    MapAudioFloor f;
    if (const Document* ambient = member(doc, "ambient"); ambient && ambient->is_array()) {
        for (const auto& a : *ambient) {
            const Document* ev = member(a, "event");
            if (ev == nullptr || !ev->is_string()) continue;
            const std::string name = ev->get<std::string>();
            // The first name of either sort wins: from Play_UI_A, Play_Amb_B, Play_Amb_C the floor
            // takes Play_UI_A as ui_event and Play_Amb_B as ambient, and drops Play_Amb_C.
            const bool ui = name.starts_with("Play_UI_");
            if (ui && !f.ui_event) f.ui_event = name;
            if (!ui && !f.ambient) f.ambient = name;
        }
    }
    if (const Document* emitters = member(doc, "emitters"); emitters && emitters->is_array()) {
        for (const auto& e : *emitters) {
            const Document* ev = member(e, "event");
            if (ev == nullptr || !ev->is_string()) continue;
            f.emitters.push_back(SoundEmitter{ev->get<std::string>(), point_of(member(e, "pos")) + offset});
        }
    }
    if (const Document* volumes = member(doc, "volumes"); volumes && volumes->is_array()) {
        for (const auto& v : *volumes) {
            const Document* state = member(v, "state");
            if (state == nullptr || !state->is_string()) continue;
            const Document* priority = member(v, "priority");
            f.volumes.push_back(SoundVolume{state->get<std::string>(), point_of(member(v, "min")) + offset,
                                            point_of(member(v, "max")) + offset,
                                            priority ? audio_detail::number_or(*priority, 1.0f) : 1.0f});
        }
    }
    return f;
}

// One entry that isn't a string empties the whole list; skipping it instead would shift the index
// of the surfaces after it.
std::vector<std::string> surfaces_from_json(const std::optional<Document>& doc) {
    std::vector<std::string> out;
    if (!doc || !doc->is_array()) return out;
    for (const auto& s : *doc) {
        if (!s.is_string()) return {};
        out.push_back(s.get<std::string>());
    }
    return out;
}

// An event keeps its row even with neither states nor a default; audio_map_ambience then finds it
// and gets an empty word.
std::map<std::string, AmbienceState, std::less<>> states_from_json(const std::optional<Document>& doc) {
    std::map<std::string, AmbienceState, std::less<>> out;
    if (!doc || !doc->is_object()) return out;
    whorl::json::for_each_member(*doc, [&](const std::string& event, const Document& v) {
        AmbienceState st;
        if (const Document* states = member(v, "states"); states && states->is_object())
            whorl::json::for_each_member(*states, [&](const std::string& k, const Document& w) {
                if (auto entry = gs_sim::json_string_entry(k, w))
                    st.states.insert(std::move(*entry));
            });
        if (const Document* d = member(v, "default"); d && d->is_string()) st.fallback = d->get<std::string>();
        out.emplace(event, std::move(st));
    });
    return out;
}

std::map<std::string, std::vector<std::uint64_t>, std::less<>> emitter_ids_from_json(
    const std::optional<Document>& doc) {
    std::map<std::string, std::vector<std::uint64_t>, std::less<>> out;
    if (!doc || !doc->is_object()) return {};
    // A return inside the lambda leaves just the current member, so this flag carries the failure
    // out. One bad event discards the whole table, and lookups then find no ids for any event.
    bool broken = false;
    whorl::json::for_each_member(*doc, [&](const std::string& event, const Document& v) {
        if (!v.is_array()) {
            broken = true;
            return;
        }
        std::vector<std::uint64_t> ids;
        for (const auto& x : v) {
            if (!x.is_number_unsigned()) {
                broken = true;
                return;
            }
            ids.push_back(x.get<std::uint64_t>());
        }
        out.emplace(event, std::move(ids));
    });
    if (broken) return {};
    return out;
}

// The map being played, as the world views built it: its key, level names
// and floor offsets.
std::optional<gs_sim::DungeonDef> current_map(const whorl::World& world) {
    const auto* crypt = world.get_resource<CurrentCrypt>();
    if (crypt == nullptr || !crypt->map) return std::nullopt;
    return crypt->map->def;
}

std::optional<Screen> current_screen(const whorl::World& world) {
    const auto* s = world.get_resource<whorl::State<Screen>>();
    if (s == nullptr) return std::nullopt;
    return s->current;
}

// Needs at least one floor: with none, size() - 1 wraps around and the result indexes nothing, so
// callers test for empty first. With 3 floors, a computed floor 5 is clamped to 2.
std::size_t floor_of(const MapAmbience& map, glm::vec3 at) {
    return std::min<std::size_t>(gs_sim::dungeon_floor_of_x(at.x), map.floors.size() - 1);
}

// Both bounds are inclusive, so a point on a face shared by two volumes is inside both, and
// priority or footprint has to decide between them.
bool inside(const SoundVolume& v, glm::vec3 p) {
    return v.min.x <= p.x && p.x <= v.max.x && v.min.y <= p.y && p.y <= v.max.y && v.min.z <= p.z &&
           p.z <= v.max.z;
}

// Area in x and y, height ignored. It breaks ties between volumes of equal priority, where the
// smaller one wins.
float footprint(const SoundVolume& v) { return (v.max.x - v.min.x) * (v.max.y - v.min.y); }

}  // namespace

MapAmbience map_ambience_read(const std::filesystem::path& root, const gs_sim::DungeonDef& def) {
    MapAmbience out;
    for (std::size_t i = 0; i < def.floor_levels.size(); ++i) {
        const std::string level(def.floor_levels[i]);
        const glm::vec3 offset = gs_sim::crypt_floor_offset_at(def, static_cast<std::uint32_t>(i));
        auto audio = audio_detail::read_json_under_data_root(root, "recovered/maps/" + level + "-audio.json");
        // A level without a readable audio file still gets an entry, which keeps floors and
        // surfaces indexed by the same floor number. The empty entry has no ambient, so a run
        // there falls back to the general dungeon loop.
        out.floors.push_back(audio ? floor_from_json(*audio, offset) : MapAudioFloor{});
        out.surfaces.push_back(
            surfaces_from_json(audio_detail::read_json_under_data_root(root, "recovered/maps/" + level + "-surfaces.json")));
    }
    out.states = states_from_json(audio_detail::read_json_under_data_root(root, "recovered/ambience_states.json"));
    out.emitter_ids = emitter_ids_from_json(audio_detail::read_json_under_data_root(root, "recovered/emitter_sounds.json"));
    out.map = std::string(def.key);
    return out;
}

void audio_map_ambience(whorl::World& world) {
    auto& map = world.resource_mut<MapAmbience>();
    if (auto def = current_map(world)) {
        // The files are read again only when the key differs. map_ambience_read stores the key
        // even if files were absent, so a map lacking them isn't reread on each call.
        if (map.map != def->key) map = map_ambience_read(world.resource<AudioDataRoot>().root, *def);
    } else if (map.map) {
        map = MapAmbience{};
    }
    const Screen screen = current_screen(world).value_or(Screen::Boot);
    const auto ears = world.resource<Ears>().position;
    std::string event;
    std::string word;
    std::optional<std::string> sting;
    bool from_floor = false;
    if (screen == Screen::Run && !map.floors.empty()) {
        // Without a listener the floor can't be chosen. Returning before the memory is touched
        // leaves the current loop playing and the decision open for a later call.
        if (!ears) return;
        const MapAudioFloor& f = map.floors[floor_of(map, *ears)];
        if (f.ambient) {
            from_floor = true;
            event = *f.ambient;
            sting = f.ui_event;
            // Volumes matter only for an event that has a row in the states table; for others the
            // word stays empty.
            if (auto st = map.states.find(event); st != map.states.end()) {
                const SoundVolume* best = nullptr;
                for (const auto& v : f.volumes) {
                    if (!inside(v, *ears)) continue;
                    // Highest priority first, then smallest footprint: priority 2 with area 900
                    // beats priority 1 with area 400, but at equal priority the 400 wins. On a
                    // full tie the earlier volume stays.
                    if (best == nullptr || v.priority > best->priority ||
                        (v.priority == best->priority && footprint(v) < footprint(*best)))
                        best = &v;
                }
                // The default is set first and replaced only if the chosen volume's state has a
                // word, so an unknown state sounds like being outside all volumes.
                word = st->second.fallback;
                if (best != nullptr)
                    if (auto w = st->second.states.find(best->state); w != st->second.states.end()) word = w->second;
            }
        }
    }
    if (!from_floor) {
        switch (screen) {
            case Screen::Title:
            case Screen::Stash:
            case Screen::Result: event = "Play_Music_Hall"; break;
            case Screen::Run:
            case Screen::TestRoom: event = "Play_Amb_Dungeon_Loop"; break;
            default: break;
        }
    }
    // Identifies the sound rather than the place: two volumes that lead to the same word give the
    // same key, so walking between them doesn't restart the loop.
    const std::string key = event + "|" + word;
    auto& memory = world.resource_mut<AudioMemory>();
    const auto screen_byte = static_cast<std::uint8_t>(screen);
    if (memory.ambience_key && memory.ambience_screen == screen_byte && *memory.ambience_key == key) return;
    // Must be worked out before the memory is overwritten below. It holds only when the remembered
    // screen wasn't Run, so a change of floor or volume within a run swaps the loop without
    // repeating the entry sound.
    const bool entering = screen == Screen::Run &&
                          (!memory.ambience_key || memory.ambience_screen != static_cast<std::uint8_t>(Screen::Run));
    with_player(world, [&](SoundPlayer& p) {
        if (memory.ambience_loop) p.commands.despawn(*memory.ambience_loop);
        if (entering) audio_detail::play_2d(p, from_floor && sting ? *sting : "Play_UI_Enter_Dungeon");
        WordLists prefer;
        if (!word.empty()) prefer.push_back({word});
        memory.ambience_loop = audio_play_cue(p, std::nullopt, event, prefer, {}, true);
    });
    memory.ambience_key = key;
    memory.ambience_screen = screen_byte;
}

// The event's id is the first in the emitter table, else the first media of the sound bank. No id,
// no rule for it, or a rule that isn't global all give nullopt, which audio_map_emitters treats as
// unlimited.
std::optional<SoundLimitRule> audio_event_limit_rule(const whorl::World& world, std::string_view event) {
    const auto& map = world.resource<MapAmbience>();
    const auto& bank = world.resource<SoundBank>();
    const auto& limits = world.resource<SoundLimits>();
    std::optional<std::uint64_t> id;
    if (auto ids = map.emitter_ids.find(event); ids != map.emitter_ids.end() && !ids->second.empty()) {
        id = ids->second.front();
    } else if (auto media = bank.events.find(event); media != bank.events.end() && !media->second.empty()) {
        id = media->second.front().id;
    }
    if (!id) return std::nullopt;
    auto rule = limits.rules.find(*id);
    if (rule == limits.rules.end() || !rule->second.global) return std::nullopt;
    return rule->second;
}

std::vector<HeardEmitter> audio_emitters_in_hearing(const whorl::World& world, const MapAudioFloor& floor,
                                                    glm::vec3 ears) {
    std::vector<HeardEmitter> out;
    for (std::size_t i = 0; i < floor.emitters.size(); ++i) {
        const float d = glm::distance(floor.emitters[i].position, ears);
        if (d <= kHearing) out.push_back({i, d, audio_event_limit_rule(world, floor.emitters[i].event)});
    }
    return out;
}

// Works in two steps: first the set of (floor, emitter index) pairs that should sound, then voices
// outside it are ended and missing ones started. Outside a run or without a listener the set stays
// empty, so the remembered emitters are all dropped.
void audio_map_emitters(whorl::World& world) {
    const auto& map = world.resource<MapAmbience>();
    const auto ears = world.resource<Ears>().position;
    const bool run = current_screen(world) == Screen::Run;
    auto& memory = world.resource_mut<AudioMemory>();
    std::set<std::pair<std::size_t, std::size_t>> wanted;
    std::optional<std::size_t> floor;
    if (ears && run && !map.floors.empty()) {
        floor = floor_of(map, *ears);
        auto heard = audio_emitters_in_hearing(world, map.floors[*floor], *ears);
        // Nearest first, because the loop below hands out a group's slots in this order. The
        // stable sort keeps emitters at equal distance in floor order, so they don't trade a last
        // slot between frames.
        std::ranges::stable_sort(heard, {}, &HeardEmitter::distance);
        // Voices already started by this function. They are left out of the count of others below;
        // otherwise playing emitters would use up their own budget and be stopped again.
        std::set<whorl::Entity> own;
        for (const auto& [key, rec] : memory.emitters)
            if (rec.entity) own.insert(*rec.entity);
        const auto& limits = world.resource<SoundLimits>();
        std::map<std::uint32_t, std::int64_t> budget;
        std::size_t held = 0;
        for (const auto& h : heard) {
            if (!h.rule) {
                wanted.insert({*floor, h.index});
                continue;
            }
            // The budget is set when a group is first met. With max 3 and four voices playing, two
            // of them our own, others is 2 and the budget 1: the nearest emitter gets it and the
            // rest are held back.
            auto [it, fresh] = budget.try_emplace(h.rule->group, 0);
            if (fresh) {
                std::int64_t others = 0;
                if (auto pl = limits.playing.find(h.rule->group); pl != limits.playing.end())
                    for (const auto& e : pl->second) others += own.contains(e.entity) ? 0 : 1;
                it->second = std::max<std::int64_t>(0, std::int64_t{h.rule->max} - others);
            }
            if (it->second > 0) {
                --it->second;
                wanted.insert({*floor, h.index});
            } else {
                ++held;
            }
        }
        const std::pair<std::size_t, std::size_t> pair{wanted.size(), held};
        if (pair != memory.emitters_logged) {
            log.info("emitters: {} heard of {} within hearing ({} held back by a playback limit)", wanted.size(),
                     heard.size(), held);
            memory.emitters_logged = pair;
        }
    }
    const float now = audio_detail::frame_now(world);
    with_player(world, [&](SoundPlayer& p) {
        for (auto it = memory.emitters.begin(); it != memory.emitters.end();) {
            if (wanted.contains(it->first)) {
                ++it;
                continue;
            }
            if (it->second.entity) {
                // Its limit entries go at once, together with the despawn, so the group's list no
                // longer counts this voice when cues are started below.
                for (auto& [g, list] : p.limits.playing)
                    std::erase_if(list, [&](const LimitEntry& e) { return e.entity == *it->second.entity; });
                p.commands.despawn(*it->second.entity);
            }
            it = memory.emitters.erase(it);
        }
        if (!floor) return;
        for (const auto& key : wanted) {
            const SoundEmitter& em = map.floors[key.first].emitters[key.second];
            // The name decides the handling: a "_Loop" event starts once and its entity is
            // remembered so it can be stopped, while other events are played again at intervals.
            const bool loops = em.event.size() > 4 && em.event.ends_with("_Loop");
            auto rec = memory.emitters.find(key);
            if (rec != memory.emitters.end() && (loops || now < rec->second.next_start)) continue;
            // Static, because id_list is a reference and needs something lasting to bind to when
            // the event has no ids.
            static const std::vector<std::uint64_t> kNoIds;
            auto ids = map.emitter_ids.find(em.event);
            const auto& id_list = ids == map.emitter_ids.end() ? kNoIds : ids->second;
            auto e = audio_play_cue(p, em.position, em.event, {}, id_list, loops);
            const float r = gs_sim::sim_rng_f32(p.rng.rng);
            // The next play lies 6 + 8r seconds ahead: at time 100 with r = 0.5 it is due at 110.
            // One-shots store no entity, so dropping out of hearing forgets the timer but lets the
            // sound finish, and coming back plays it at once.
            memory.emitters[key] = AudioMemory::Emitting{loops ? e : std::nullopt, now + 6.0f + 8.0f * r};
        }
    });
}

}  // namespace gs_client
