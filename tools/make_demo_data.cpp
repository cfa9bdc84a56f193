// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <array>
#include <utility>
#include <vector>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace fs = std::filesystem;

namespace {

// The UI's fonts: free faces from the system's font package stand in under
// the file names the program looks for.
bool write_demo_fonts(const fs::path& root) {
    const fs::path from = "/usr/share/fonts/truetype/dejavu";
    const std::pair<const char*, const char*> faces[] = {
        {"DejaVuSerif.ttf", "LibreBaskerville-Regular.ttf"},
        {"DejaVuSerif-Bold.ttf", "LibreBaskerville-Bold.ttf"},
        {"DejaVuSans.ttf", "NotoSans-Regular.ttf"},
        {"DejaVuSans-Bold.ttf", "NotoSans-Bold.ttf"},
    };
    const fs::path to = root / "assets/fonts/game";
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& [src, dst] : faces) {
        fs::copy_file(from / src, to / dst, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            // Not fatal: the program runs on its built-in font.
            std::fprintf(stderr, "make_demo_data: no %s (package fonts-dejavu-core): %s\n",
                         (from / src).string().c_str(), ec.message().c_str());
            return true;
        }
    }
    return true;
}

// A procedural RGBA image: `shade(x, y)` gives each pixel.
template <class F>
whorl::gfx::Image paint(std::uint32_t w, std::uint32_t h, F&& shade) {
    whorl::gfx::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            auto px = shade(static_cast<int>(x), static_cast<int>(y));
            std::copy(px.begin(), px.end(), img.rgba.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
        }
    }
    return img;
}

using Px = std::array<std::uint8_t, 4>;

// A framed plate: a fill, a light frame `frame` px wide, and darker corners
// of `cx` x `cy` px (the nine-slice insets) so that a wrongly stretched corner
// shows.
whorl::gfx::Image plate(std::uint32_t w, std::uint32_t h, int frame, int cx, int cy, Px fill, Px edge) {
    return paint(w, h, [&](int x, int y) {
        const int W = static_cast<int>(w), H = static_cast<int>(h);
        bool in_corner = (x < cx || x >= W - cx) && (y < cy || y >= H - cy);
        bool on_frame = x < frame || y < frame || x >= W - frame || y >= H - frame;
        if (in_corner && on_frame) return Px{255, 236, 190, 255};
        if (in_corner) return Px{static_cast<std::uint8_t>(edge[0] / 2), static_cast<std::uint8_t>(edge[1] / 2),
                                 static_cast<std::uint8_t>(edge[2] / 2), 255};
        return on_frame ? edge : fill;
    });
}

// A round icon: a disc with a soft rim, transparent outside.
whorl::gfx::Image disc(std::uint32_t side, Px inner, Px rim) {
    return paint(side, side, [&](int x, int y) {
        float c = static_cast<float>(side) * 0.5f;
        float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c) / c;
        if (d > 1.0f) return Px{0, 0, 0, 0};
        return d > 0.85f ? rim : inner;
    });
}

bool write_demo_ui_textures(const fs::path& root) {
    const fs::path base = root / "assets/textures/Gloomspindle/Content/ZHQ/UI";
    const Px dark{40, 32, 26, 255}, gold{196, 160, 96, 255}, clear{0, 0, 0, 0};
    struct Tex {
        const char* path;
        whorl::gfx::Image image;
    };
    std::vector<Tex> textures;
    textures.push_back({"Textures/Login/T_Login_LoginButton", plate(128, 64, 3, 36, 22, dark, gold)});
    textures.push_back({"Textures/Common/PopupBox/T_Trade_Popup_Bg1", plate(256, 192, 4, 48, 48, {28, 24, 22, 235}, gold)});
    textures.push_back({"Textures/Login/T_Login_Background", paint(64, 36, [](int x, int y) {
                            return Px{static_cast<std::uint8_t>(20 + x / 2), static_cast<std::uint8_t>(16 + y / 2), 24, 255};
                        })});
    textures.push_back({"Textures/CreateRole/T_UI_CreateRole_Bg", paint(64, 36, [](int x, int y) {
                            return Px{24, static_cast<std::uint8_t>(18 + (x + y) / 4), 20, 255};
                        })});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_Dashboard_NewBG", plate(512, 128, 3, 24, 24, {30, 26, 24, 220}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_Skill_BG", disc(116, {52, 44, 36, 255}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_Skill_Disable_Mask", disc(116, {0, 0, 0, 160}, {0, 0, 0, 160})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_BG", disc(128, {20, 12, 12, 255}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_Inner_Full", disc(128, {170, 24, 24, 255}, {120, 16, 16, 255})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_Inner_HP_Half", disc(128, {140, 20, 20, 255}, {100, 12, 12, 255})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_HL", disc(128, {255, 255, 255, 40}, clear)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_MagicEnergy_Bar", plate(256, 16, 1, 4, 4, {40, 90, 200, 255}, {150, 190, 255, 255})});
    textures.push_back({"Game/HUD/HitDirection/T_UI_Hud_HitDirection", paint(64, 32, [](int x, int y) {
                            // An arrow pointing up: hit marks are turned toward the attacker.
                            int half = 32 - std::abs(x - 32);
                            return y < half ? Px{220, 30, 20, 220} : Px{0, 0, 0, 0};
                        })});
    textures.push_back({"Game/Reticles/T_UI_Reticle_Center", paint(32, 32, [](int x, int y) {
                            bool line = (std::abs(x - 16) < 1 && std::abs(y - 16) > 4) || (std::abs(y - 16) < 1 && std::abs(x - 16) > 4);
                            return line ? Px{255, 255, 255, 230} : Px{0, 0, 0, 0};
                        })});
    textures.push_back({"Game/InteractionPrompt/T_UI_ZhqGame_InteractionPrompt_Bg", plate(404, 43, 2, 12, 12, {20, 18, 16, 200}, gold)});
    for (const auto& t : textures) {
        const fs::path file = base / (std::string(t.path) + ".png");
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (auto r = whorl::gfx::save_image(file, t.image); !r) {
            std::fprintf(stderr, "make_demo_data: cannot write %s: %s\n", file.string().c_str(),
                         r.error().chain().c_str());
            return false;
        }
    }
    return true;
}

bool write_bytes(const fs::path& path, const void* data, std::size_t size) {
    auto written =
        whorl::write_file_atomic(path, std::string_view(static_cast<const char*>(data), size));
    if (!written) std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
    return written.has_value();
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

// The gear tuning assets: what a kill layer is worth and the floor of the
// skill cooldown factor, in the export form the gear tuning loader reads.
bool write_demo_gear_tuning(const fs::path& root) {
    auto row = [](double value) {
        return nlohmann::ordered_json{{"Keys", {{{"Time", 0}, {"Value", value}}}}};
    };
    nlohmann::ordered_json curves = nlohmann::ordered_json::array();
    curves.push_back({{"Type", "CurveTable"},
                      {"Rows",
                       {{"GE_PlayerAttr_AddMaxHealthPercent", row(0.02)},
                        {"GE_PlayerAttr_AddAttackBoostRate", row(0.01)},
                        {"GE_PlayerAttr_AddCriticalRate", row(0.005)}}}});
    nlohmann::ordered_json battle = nlohmann::ordered_json::array();
    battle.push_back({{"Properties", {{"SkillCooldownScaleRateMin", 0.4}}}});
    const std::pair<fs::path, const nlohmann::ordered_json*> files[] = {
        {root / "json/loose/Gloomspindle/Content/ZHQ/Ability/GameplayEffect/Player/Attr/"
                "PlayerAttrCurveTable.json",
         &curves},
        {root / "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json", &battle},
    };
    for (const auto& [path, doc] : files) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        const std::string text = doc->dump(2) + "\n";
        if (!write_bytes(path, text.data(), text.size())) return false;
    }
    return true;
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
    if (auto written = whorl::write_file_atomic(cache, tables); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return 1;
    }
    if (!write_demo_fonts(root) || !write_demo_ui_textures(root)) return 1;
    if (!write_demo_audio(root)) return 1;
    if (!write_demo_gear_tuning(root)) return 1;
    return 0;
}
