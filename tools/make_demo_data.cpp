// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/audio/ogg_writer.hpp"

namespace fs = std::filesystem;

namespace {

bool write_bytes(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::fprintf(stderr, "make_demo_data: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(out);
}

// Synthetic sounds, from fixed seeds: tones, clicks and noise bursts.
struct Tone {
    std::uint64_t id;
    const char* source;
    double seconds;
    std::uint32_t channels;
    double hz;          // 0: noise
    double decay;       // per second; 0 holds the level
    std::uint32_t seed;
};

std::vector<float> synthesize(const Tone& t, std::uint32_t rate) {
    auto frames = static_cast<std::size_t>(t.seconds * rate);
    std::vector<float> out(frames * t.channels);
    std::uint32_t state = t.seed;
    for (std::size_t i = 0; i < frames; ++i) {
        double time = static_cast<double>(i) / rate;
        double envelope = t.decay > 0 ? std::exp(-t.decay * time) : 1.0;
        for (std::uint32_t ch = 0; ch < t.channels; ++ch) {
            double v;
            if (t.hz > 0) {
                // A slow beat between the channels makes stereo audible.
                double hz = t.hz * (1.0 + 0.003 * ch);
                v = std::sin(2.0 * std::numbers::pi * hz * time) +
                    0.3 * std::sin(2.0 * std::numbers::pi * hz * 1.5 * time);
                v *= 0.3;
            } else {
                state = state * 1664525u + 1013904223u;
                v = (static_cast<double>(state >> 8) / double(1u << 24) - 0.5) * 0.8;
            }
            out[i * t.channels + ch] = static_cast<float>(v * envelope);
        }
    }
    return out;
}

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
    for (const Tone& t : tones) {
        whorl::audio::OggEncodeOptions options;
        options.serial = static_cast<int>(t.seed);
        auto bytes = whorl::audio::encode_ogg(synthesize(t, kRate), t.channels, kRate, options);
        if (!bytes) {
            std::fprintf(stderr, "make_demo_data: %s\n", bytes.error().chain().c_str());
            return false;
        }
        auto path = root / "audio" / "ogg" / (std::to_string(t.id) + ".ogg");
        if (!write_bytes(path, bytes->data(), bytes->size())) return false;
    }
    auto media = [&](const std::vector<std::uint64_t>& ids) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (auto id : ids) {
            for (const Tone& t : tones) {
                if (t.id == id) list.push_back({{"id", id}, {"source", t.source}});
            }
        }
        return list;
    };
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
        steps[e] = {{"surfaces", {{"Stone", {1001}}, {"Wood", {1002}}}}, {"default", "Stone"}};
    }
    text = steps.dump(2) + "\n";
    return write_bytes(root / "recovered" / "footsteps.json", text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    std::ofstream out(cache, std::ios::binary | std::ios::trunc);
    out.write(tables.data(), static_cast<std::streamsize>(tables.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_data: cannot write %s\n", cache.string().c_str());
        return 1;
    }
    if (!write_demo_audio(root)) return 1;
    return 0;
}
