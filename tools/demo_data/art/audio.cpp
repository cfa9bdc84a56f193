/*
 * Synthesizes the demo root's sounds as Ogg files and writes the JSON that ties event names to
 * them. The three public writers share one synthesizer and build on each other's output: the first
 * creates the sound index, the second merges many more events into it and replaces the footstep
 * table, and the third adds monster cries to both the index and the monster blueprint table. They
 * are meant to run in that order, because the second refers to media the first generated and the
 * third refuses to work without a readable index. Media ids double as file names, so they must
 * stay distinct across all three tone tables.
 */
#include "demo_data/art/audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "demo_data/art/pictures.hpp"
#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;
using whorl::gfx::GltfWriter;

namespace {

// Synthetic sounds, from fixed seeds: tones, clicks and noise bursts.
struct Tone {
    // Names the Ogg file and is the key by which events refer to the sound.
    std::uint64_t id;
    // A label copied into the index; the file on disk is named by the id instead.
    const char* source;
    double seconds;
    std::uint32_t channels;
    double hz;          // 0: noise
    double decay;       // per second; 0 holds the level
    // Starts the noise generator and also becomes the Ogg serial, so for a pitched tone only the
    // second use matters.
    std::uint32_t seed;
};

// Returns interleaved samples, frames times channels of them: a 2 second stereo tone at 48000 Hz
// gives 96000 frames and 192000 floats. The same tone and rate give the same noise on each call,
// since the generator state is local and starts from the seed.
std::vector<float> synthesize(const Tone& t, std::uint32_t rate) {
    auto frames = static_cast<std::size_t>(t.seconds * rate);
    std::vector<float> out(frames * t.channels);
    std::uint32_t state = t.seed;
    for (std::size_t i = 0; i < frames; ++i) {
        double time = static_cast<double>(i) / rate;
        // With a decay of 30, a 0.12 second click has fallen to exp(-3.6), about 3 percent, by its
        // end, so it stops without a loud cut. A decay of 0 would give the loops a constant level.
        double envelope = t.decay > 0 ? std::exp(-t.decay * time) : 1.0;
        for (std::uint32_t ch = 0; ch < t.channels; ++ch) {
            double v;
            if (t.hz > 0) {
                // A slow beat between the channels makes stereo audible.
                double hz = t.hz * (1.0 + 0.003 * ch);
                v = std::sin(2.0 * std::numbers::pi * hz * time) +
                    0.3 * std::sin(2.0 * std::numbers::pi * hz * 1.5 * time);
                // The two sines together stay within 1.3, so this scaling keeps a tone within 0.39
                // and clear of clipping.
                v *= 0.3;
            } else {
                // Unsigned arithmetic wraps, which this generator relies on. The low 8 bits are
                // dropped because they are the least random ones; the remaining 24 map to the
                // range from -0.4 up to but not including 0.4. The state advances once per
                // channel, so stereo noise would differ between the sides.
                state = state * 1664525u + 1013904223u;
                v = (static_cast<double>(state >> 8) / double(1u << 24) - 0.5) * 0.8;
            }
            // Frame 10, channel 1 of a stereo tone lands at index 21.
            out[i * t.channels + ch] = static_cast<float>(v * envelope);
        }
    }
    return out;
}

// Each tone as audio/ogg/{id}.ogg; false on an encode or write failure.
bool write_tones(const fs::path& root, std::span<const Tone> tones, std::uint32_t rate) {
    // Stops at the first failure and leaves the files already written in place.
    for (const Tone& t : tones) {
        whorl::audio::OggEncodeOptions options;
        options.serial = static_cast<int>(t.seed);
        auto bytes = whorl::audio::encode_ogg(synthesize(t, rate), t.channels, rate, options);
        if (!bytes) {
            std::fprintf(stderr, "make_demo_data: %s\n", bytes.error().chain().c_str());
            return false;
        }
        auto path = root / "audio" / "ogg" / (std::to_string(t.id) + ".ogg");
        if (!write_bytes(path, bytes->data(), bytes->size())) return false;
    }
    return true;
}

}  // namespace

// audio/ogg/{id}.ogg, audio/index.json naming them under the events the game
// plays, and the footstep surfaces.
bool write_demo_audio(const fs::path& root) {
    constexpr std::uint32_t kRate = 48000;
    const Tone tones[] = {
        {1001, "Demo_Boots_Stone_01", 0.12, 1, 0, 30.0, 11},
        {1002, "Demo_Boots_Wood_02", 0.12, 1, 180.0, 25.0, 12},
        {1003, "Demo_UI_Click_Common", 0.05, 1, 1800.0, 60.0, 13},
        {1004, "Demo_Impact_Sword", 0.25, 1, 0, 12.0, 14},
        {1005, "Demo_Portal_Active_Loop", 2.0, 2, 110.0, 0, 15},
        {1006, "Demo_Amb_Dungeon_Loop", 20.0, 2, 55.0, 0, 16},
    };
    // The sounds go out before the index, so a failure here returns before the new index is
    // written.
    if (!write_tones(root, tones, kRate)) return false;
    // Turns ids into index entries in the order given. An id that has no tone in the table is
    // skipped without an error, so a mistyped one just shortens the list.
    auto media = [&](const std::vector<std::uint64_t>& ids) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (auto id : ids) {
            for (const Tone& t : tones) {
                // Each inner pair starts with a string, so the JSON library builds an object from
                // the braces and not a nested array.
                if (t.id == id) list.push_back({{"id", id}, {"source", t.source}});
            }
        }
        return list;
    };
    // Media may be shared between events: 1005 serves both portal events and the hall music.
    const std::pair<const char*, std::vector<std::uint64_t>> events[] = {
        {"Play_Footstep_Walk_1P", {1001, 1002}},   {"Play_Footstep_Crouch_1P", {1001, 1002}},
        {"Play_Footstep_Land_1P", {1001}},         {"Play_UI_Click_Common_1", {1003}},
        {"Play_Impact_Type_Sword", {1004, 1001}},  {"Play_Portal_Active", {1005}},
        {"Play_Portal_Active_Loop", {1005}},       {"Play_Amb_Dungeon_Loop", {1006}},
        {"Play_Music_Hall", {1006, 1005, 1003}},
    };
    nlohmann::ordered_json index = {{"events", nlohmann::ordered_json::array()}};
    for (const auto& [name, ids] : events) index["events"].push_back({{"name", name}, {"media", media(ids)}});
    std::string text = index.dump(2) + "\n";
    if (!write_bytes(root / "audio" / "index.json", text.data(), text.size())) return false;

    nlohmann::ordered_json steps = nlohmann::ordered_json::object();
    for (const char* e : {"Play_Footstep_Walk_1P", "Play_Footstep_Crouch_1P", "Play_Footstep_Land_1P"}) {
        // The braces around a single id make a one-element array, so each surface maps to a list.
        steps[e] = {{"surfaces", {{"Stone", {1001}}, {"Wood", {1002}}}}, {"default", "Stone"}};
    }
    text = steps.dump(2) + "\n";
    return write_bytes(root / "recovered" / "footsteps.json", text.data(), text.size());
}

// The game's sound events on the demo root: a dozen more generated media,
// the index grown to every event a demo run can trigger (each with one to
// three media whose sources hold the footsteps' preference words), the
// playback limits, the ambience words and emitter ids, and per crypt floor
// its ambience, emitters and surfaces.
bool write_demo_audio_cues(const fs::path& root) {
    constexpr std::uint32_t kRate = 48000;
    const Tone tones[] = {
        {1101, "Demo/Boots_Stone_Step_A", 0.10, 1, 0, 40.0, 21},
        {1102, "Demo/Boots_Wood_Step_B", 0.14, 1, 220.0, 30.0, 22},
        {1103, "Demo/Chest_Metal_Open", 0.40, 1, 330.0, 6.0, 23},
        {1104, "Demo/Item_Pickup", 0.15, 1, 880.0, 20.0, 24},
        {1105, "Demo/Impact_Flesh_Sword", 0.20, 1, 0, 15.0, 25},
        {1106, "Demo/Voice_Pain", 0.35, 1, 260.0, 5.0, 26},
        {1107, "Demo/Swing_Whoosh", 0.18, 1, 0, 25.0, 27},
        {1108, "Demo/UI_Sting", 0.60, 2, 440.0, 3.0, 28},
        {1109, "Demo/Brazier_Loop", 3.0, 1, 0, 0, 29},
        {1110, "Demo/Drip", 0.08, 1, 1200.0, 50.0, 30},
        {1111, "Demo/Escape_Fanfare", 1.0, 2, 523.0, 2.0, 31},
        {1112, "Demo/Countdown_Beep", 0.12, 1, 1000.0, 20.0, 32},
    };
    if (!write_tones(root, tones, kRate)) return false;
    // Ids outside this table, such as 1001, 1004 and 1006, belong to the tones of write_demo_audio
    // and get a plain label like "Demo/1001". Nothing here generates their files, so that writer
    // has to have run.
    auto source_of = [&](std::uint64_t id) -> std::string {
        for (const Tone& t : tones)
            if (t.id == id) return t.source;
        return "Demo/" + std::to_string(id);
    };
    // Only names listed here are replaced in the index. Play_Portal_Active thus moves from media
    // 1005 to 1108, while Play_Portal_Active_Loop, which is not listed, keeps 1005.
    const std::pair<std::string, std::vector<std::uint64_t>> events[] = {
        {"Play_Footstep_Walk_1P", {1101, 1102, 1001}},
        {"Play_Footstep_Crouch_1P", {1101, 1102}},
        {"Play_Footstep_Land_1P", {1101, 1102}},
        {"Play_Footstep_Jump_Common_1P", {1107}},
        {"Play_LongSword_QuickAttack", {1107}},
        {"Play_LongSword_HeavyAttack_Stab", {1107, 1105}},
        {"Play_Impact_Type_Sword", {1105, 1004}},
        {"Play_Impact_Type_Axe", {1105}},
        {"Play_Impact_Type_Dagger", {1105}},
        {"Play_Impact_Type_Hammer", {1105}},
        {"Play_Impact_Type_WoodenShield", {1102}},
        {"Play_Characters_Voice_Human_Male_Pain", {1106}},
        {"Play_Characters_Voice_Human_Male_Death", {1106}},
        {"Play_Chest_Metal_Open", {1103}},
        {"Play_Item_Pickup_Coin", {1104}},
        {"Play_Item_Pickup_Sword", {1104}},
        {"Play_Item_Pickup_Potion_2D", {1104}},
        {"Play_Item_Pickup_Leather", {1104}},
        {"Play_Item_Drink_Potion", {1104}},
        {"Play_Item_Throw_Potion", {1107}},
        {"Play_Item_Explode_Potion_Explosion", {1105}},
        {"Play_Item_Throw_Torch", {1107}},
        {"Play_Item_Smoke_Potion_Smoke", {1105}},
        {"Play_Item_Alchemical_Potion_Wall_Rise", {1105}},
        {"Play_Item_Thunder_Potion_Explosion", {1105}},
        {"Play_Item_Body_Burning_Loop", {1109}},
        {"Play_Fighter_New_Spell_Q_Start", {1107}},
        {"Play_Fighter_New_Spell_Q_Loop", {1109}},
        {"Play_Fighter_New_Spell_Q_End", {1107}},
        {"Play_Fighter_New_Spell_Q_Single", {1105}},
        {"Play_Fighter_Spell_Q_Buff_Start", {1108}},
        {"Play_Door_Open", {1102}},
        {"Play_Door_Close", {1102}},
        {"Play_Lever_On", {1110}},
        // The mechanisms' own sounds, named as their records name them.
        {"Play_Gate_Open", {1102}},
        {"Play_Gate_Close", {1102}},
        {"Play_Gate_Open_Loop", {1109}},
        {"Play_Trap_FloorSpike_Appear", {1105}},
        {"Play_Trap_FloorSpike_Disappear", {1110}},
        {"Play_Spell_Buff_Health_Up_Start_Altar", {1108}},
        {"Play_Portal_Enter", {1108}},
        // The portal's announcement has its own media: sharing the hum's,
        // whose rule keeps one playing, it would drop the hum while it rings.
        {"Play_Portal_Active", {1108}},
        {"Play_UI_Enter_Dungeon", {1108}},
        {"Play_UI_Crypt_Sting", {1108}},
        {"Play_UI_Escape_Success", {1111}},
        {"Play_UI_Evacuate_Success_Vo", {1111}},
        {"Play_UI_Escape_Fail", {1106}},
        {"Play_UI_Evacuate_Fail_Vo", {1106}},
        {"Play_UI_Item_Open_Inventory", {1104}},
        {"Play_UI_Item_Close_Inventory", {1104}},
        {"Play_Crypt_Brazier_Loop", {1109}},
        {"Play_Crypt_Drip", {1110}},
        {"Play_Amb_Crypt_Loop", {1006}},
        {"Play_UI_CountDown_5", {1112}},
        {"Play_UI_CountDown_4", {1112}},
        {"Play_UI_CountDown_3", {1112}},
        {"Play_UI_CountDown_2", {1112}},
        {"Play_UI_CountDown_1", {1112}},
        {"Play_UI_CountDown_0", {1112}},
    };
    // Grow the index already written: an event of the same name is replaced.
    nlohmann::ordered_json index = {{"events", nlohmann::ordered_json::array()}};
    {
        std::ifstream in(root / "audio" / "index.json", std::ios::binary);
        // With exceptions turned off, bad text yields a discarded value, which is not an object
        // and so falls back to an empty index below. A missing file keeps the empty index from
        // above.
        if (in) index = nlohmann::ordered_json::parse(in, nullptr, false);
        // The object test must come first, because indexing an array by name throws. Indexing an
        // object that lacks "events" inserts a null, which the second test then rejects.
        if (!index.is_object() || !index["events"].is_array())
            index = {{"events", nlohmann::ordered_json::array()}};
    }
    // The reference points inside index, whose ordered objects store members in a vector; adding
    // another top-level key while it is in use could leave it dangling.
    auto& list = index["events"];
    for (const auto& [name, ids] : events) {
        nlohmann::ordered_json media = nlohmann::ordered_json::array();
        for (auto id : ids) media.push_back({{"id", id}, {"source", source_of(id)}});
        nlohmann::ordered_json ev = {{"name", name}, {"media", media}};
        bool replaced = false;
        // A match is overwritten where it stands, so the order of the index is kept and a repeat
        // run does not add duplicates.
        for (auto& old : list)
            if (old.value("name", std::string{}) == name) {
                old = ev;
                replaced = true;
            }
        if (!replaced) list.push_back(ev);
    }
    auto put = [&](const std::string& relative, const nlohmann::ordered_json& doc) {
        const std::string text = doc.dump(2) + "\n";
        return write_bytes(root / relative, text.data(), text.size());
    };
    // The keys are media ids written as text, not event names. A row therefore belongs to the
    // sound and not to one event: 1109 is the brazier's loop but also the gate's and the burning
    // body's.
    nlohmann::ordered_json limits = {
        {"1101", {{"group", 1}, {"max", 2}, {"kill_newest", false}, {"global", false}}},
        {"1102", {{"group", 1}, {"max", 2}, {"kill_newest", false}, {"global", false}}},
        {"1005", {{"group", 2}, {"max", 1}, {"kill_newest", true}, {"global", true}}},
        {"1109", {{"group", 3}, {"max", 4}, {"kill_newest", true}, {"global", true}}},
    };
    // This replaces the whole table left by write_demo_audio, moving the steps from 1001 and 1002
    // to 1101 and 1102, which the same events list above.
    nlohmann::ordered_json steps = nlohmann::ordered_json::object();
    for (const char* e : {"Play_Footstep_Walk_1P", "Play_Footstep_Crouch_1P"})
        steps[e] = {{"surfaces", {{"Stone", {1101}}, {"Wood", {1102}}}}, {"default", "Stone"}};
    // The landing row names no default: "Stone" applies.
    steps["Play_Footstep_Land_1P"] = {{"surfaces", {{"Stone", {1101}}, {"Wood", {1102}}}}};
    // Hall and Nook are the state names that the first floor's volumes use below, so a rename has
    // to change both places.
    nlohmann::ordered_json states = {
        {"Play_Amb_Crypt_Loop", {{"states", {{"Hall", "Amb"}, {"Nook", "Music"}}}, {"default", "Amb"}}}};
    nlohmann::ordered_json emitter_ids = {{"Play_Crypt_Brazier_Loop", {1109}}, {"Play_Crypt_Drip", {1110}}};
    // The chain stops at the first failed write, so the files before it are already replaced when
    // this returns false.
    if (!put("audio/index.json", index) || !put("recovered/sound_limits.json", limits) ||
        !put("recovered/footsteps.json", steps) || !put("recovered/ambience_states.json", states) ||
        !put("recovered/emitter_sounds.json", emitter_ids))
        return false;
    // The Nook box lies wholly inside the Hall box, so a point such as (200, 500, 0) is in both
    // and only the priorities, 2 against 1, tell them apart. The drip at x 2000 is outside both.
    const nlohmann::ordered_json first_floor = {
        {"ambient", {{{"event", "Play_Amb_Crypt_Loop"}}, {{"event", "Play_UI_Crypt_Sting"}}}},
        {"emitters",
         {{{"event", "Play_Crypt_Brazier_Loop"}, {"pos", {600, 500, 100}}},
          {{"event", "Play_Crypt_Drip"}, {"pos", {2000, 500, 250}}}}},
        {"volumes",
         {{{"state", "Hall"}, {"min", {0, 0, -200}}, {"max", {1200, 1000, 500}}, {"priority", 1}},
          {{"state", "Nook"}, {"min", {100, 300, -200}}, {"max", {400, 700, 500}}, {"priority", 2}}}},
    };
    // The extra pair of braces keeps "ambient" an array with one object in it; without it the
    // value would be the object itself.
    const nlohmann::ordered_json second_floor = {{"ambient", {{{"event", "Play_Amb_Crypt_Loop"}}}}};
    // The first floor's pieces by index: rooms and corridors of stone, the
    // ramp (piece 4) of wood.
    const nlohmann::ordered_json first_surfaces = {"Stone", "Stone", "Stone", "Stone", "Wood", "Stone", "Stone"};
    const nlohmann::ordered_json second_surfaces = {"Stone"};
    return put("recovered/maps/L_Dungeon_Official_01-audio.json", first_floor) &&
           put("recovered/maps/L_Dungeon_Official_02-audio.json", second_floor) &&
           put("recovered/maps/L_Dungeon_Official_01-surfaces.json", first_surfaces) &&
           put("recovered/maps/L_Dungeon_Official_02-surfaces.json", second_surfaces);
}

// The demo monsters' own voices: each walking monster's blueprint names a
// cry when it turns to fight, a hurt cry for a light and one for a heavy
// blow, and a death cry, and the rat the scurry it carries while it lives;
// the index gains those events on four more generated media (one for each
// use, so a scene can tell them by ear).
bool write_demo_monster_sounds(const fs::path& root) {
    constexpr std::uint32_t kRate = 48000;
    const Tone tones[] = {
        {1113, "Demo/Creature_Hurt", 0.30, 1, 180.0, 6.0, 33},
        {1114, "Demo/Creature_Death", 0.70, 1, 120.0, 3.0, 34},
        {1115, "Demo/Creature_Scurry_Loop", 2.0, 1, 70.0, 0, 35},
        {1116, "Demo/Creature_Alert", 0.25, 1, 520.0, 8.0, 36},
    };
    if (!write_tones(root, tones, kRate)) return false;
    // The stem goes into the event names, so "Goblin_Axe" gives Play_M_Goblin_Axe_Alert, while
    // blueprint is the key looked up in the blueprint table.
    struct Voice {
        const char* blueprint;
        const char* stem;
        bool loop;
    };
    const Voice voices[] = {{"BP_GoblinAxe_C", "Goblin_Axe", false},
                            {"BP_GoblinDagger_C", "Goblin_Dagger", false},
                            {"BP_Rat_C", "Rat", true}};
    const fs::path bp_file = root / "recovered/monster_bp.json";
    std::ifstream bp_in(bp_file, std::ios::binary);
    // A file that did not open parses as empty input and gives a discarded value, which the check
    // below turns into a failure.
    nlohmann::ordered_json bps = nlohmann::ordered_json::parse(bp_in, nullptr, false);
    // Closed by hand because the file is replaced at the end, while the stream object is still in
    // scope.
    bp_in.close();
    std::ifstream index_in(root / "audio" / "index.json", std::ios::binary);
    nlohmann::ordered_json index = nlohmann::ordered_json::parse(index_in, nullptr, false);
    index_in.close();
    // There is no fallback to an empty index here, unlike in write_demo_audio_cues; the new tone
    // files are already on disk when this fails.
    if (!bps.is_object() || !index.is_object() || !index["events"].is_array()) {
        std::fprintf(stderr, "make_demo_data: the monster blueprints or the sound index are not readable\n");
        return false;
    }
    // Replaces the first event of that name or appends a new one, so running the writer again
    // leaves one entry per cry.
    auto add_event = [&](const std::string& name, const Tone& tone) {
        nlohmann::ordered_json ev = {{"name", name},
                                     {"media", {{{"id", tone.id}, {"source", tone.source}}}}};
        for (auto& old : index["events"])
            if (old.value("name", std::string{}) == name) {
                old = ev;
                return;
            }
        index["events"].push_back(ev);
    };
    for (const Voice& v : voices) {
        auto& bp = bps[v.blueprint];
        // A monster the table does not describe gets neither sound fields nor events.
        if (!bp.is_object()) continue;
        const std::string m = std::string("Play_M_") + v.stem;
        if (v.loop) {
            bp["alive_loop_sound"] = m + "_Scurry_Loop";
            // Tones are picked by position, so reordering the table above would swap the cries.
            add_event(m + "_Scurry_Loop", tones[2]);
        }
        bp["combat_sound"] = m + "_Alert";
        // The hit and death fields hold lists, hence the braces, while the combat and loop fields
        // hold a single name.
        bp["hit_sounds"] = {m + "_Hurt"};
        bp["hit_heavy_sounds"] = {m + "_Hurt_Heavy"};
        bp["death_sounds"] = {m + "_Death"};
        add_event(m + "_Alert", tones[3]);
        add_event(m + "_Hurt", tones[0]);
        // The heavy blow has an event of its own but plays the same medium as the light one.
        add_event(m + "_Hurt_Heavy", tones[0]);
        add_event(m + "_Death", tones[1]);
    }
    // The index is written only once the blueprints are, so a failure on the first file leaves the
    // old index as it was.
    return whorl::write_file_atomic(bp_file, bps.dump(1) + "\n").has_value() &&
           whorl::write_file_atomic(root / "audio" / "index.json", index.dump(2) + "\n").has_value();
}

}  // namespace gs_demo
