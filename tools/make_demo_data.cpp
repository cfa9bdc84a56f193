// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/features/demo_features.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/demo_items.hpp"
#include "gs_sim/maps/demo_maps.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/monsters/demo_monsters.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/skills/demo_affixes.hpp"
#include "gs_sim/skills/demo_heroes.hpp"
#include "gs_sim/weapons/demo_weapons.hpp"
#include "whorl/files.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace fs = std::filesystem;
using whorl::gfx::GltfWriter;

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

// Each tone as audio/ogg/{id}.ogg; false on an encode or write failure.
bool write_tones(const fs::path& root, std::span<const Tone> tones, std::uint32_t rate) {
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
    if (!write_tones(root, tones, kRate)) return false;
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

// The hero assets the fighter's skills and the wizard's Q speed are read
// from: synthetic numbers in the shapes of the extracted files.
constexpr const char* kHero = "json/assets/Gloomspindle/Content/ZHQ/Character/Hero/";
struct DemoFile {
    const char* path;  // under the hero folder
    const char* text;
};
constexpr DemoFile kHeroFiles[] = {
    {"CareerSkillDamageCurveTable.json", R"([{"Name": "CareerSkillDamageCurveTable", "Rows": {
  "GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate": {"Keys": [{"Time": 0, "Value": 0.6}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.AttackBoostRate": {"Keys": [{"Time": 0, "Value": 0.2}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ElementResistanceRateNone": {"Keys": [{"Time": 0, "Value": 0.1}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.LifeLeachRate": {"Keys": [{"Time": 0, "Value": 0.05}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 8}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.MoveSpeedBase": {"Keys": [{"Time": 0, "Value": 150}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 5}]}
}}]
)"},
    {"Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_DoubleE_Inspire_C", "Properties": {
  "BaseCoolDown": 12, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_Q_Rupture_To_Target_C", "Properties": {
  "Trigger Interval": 0.5, "Dist Factor": 2.0}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_WhirlWind/CV_ZHQ_Fighter_QWhirlWind.json",
     R"([{"Name": "CV_ZHQ_Fighter_QWhirlWind", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0}, {"Time": 0.5, "Value": 120}, {"Time": 1.5, "Value": 120}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json",
     R"([{"Name": "CV_ZHQ_Fighter_E3", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0, "LeaveTangent": 1800}, {"Time": 0.5, "Value": 600}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json",
     R"([{"Name": "GA_ZHQ_Fighter_DoubleE", "Properties": {}},
 {"Name": "Default__GA_ZHQ_Fighter_DoubleE_C", "Properties": {
  "BaseCoolDown": 4, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Wizard/GameAbility/WizardQSpeedCurve.json",
     R"([{"Name": "WizardQSpeedCurve", "Properties": {"FloatCurve": {"Keys": [
  {"Time": 0, "Value": 600}, {"Time": 0.4, "Value": 1400}, {"Time": 1.2, "Value": 900}]}}}]
)"},
};

// Writes a text file whole (through the atomic writer, which makes its folder).
bool write_text(const fs::path& file, std::string_view text) {
    if (auto written = whorl::write_file_atomic(file, text); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return false;
    }
    return true;
}

// Every writer after the generator adds its rows to the configuration cache
// the same way: read the cache back, change its tables, write it again.
std::optional<gs_sim::ConfigTables> read_demo_config(const fs::path& root) {
    if (auto bytes = gs_sim::read_file_bytes(root / gs_sim::kConfigCacheFile)) {
        if (auto tables = gs_sim::parse_config_tables(*bytes)) return std::move(*tables);
    }
    std::fprintf(stderr, "make_demo_data: the generated cache does not read back\n");
    return std::nullopt;
}

bool write_demo_config(const fs::path& root, const gs_sim::ConfigTables& tables) {
    whorl::json::Writer w{whorl::json::Writer::Style::Pretty};
    gs_sim::config::write<gs_sim::ConfigTables>(w, tables);
    if (auto written = whorl::write_file_atomic(root / gs_sim::kConfigCacheFile, std::move(w).take()); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return false;
    }
    return true;
}

// Writes binary bytes whole (through the atomic writer, which makes its folder).
bool write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    return write_bytes(p, bytes.data(), bytes.size());
}

// A cheap repeatable noise in [0, 1).
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65536.0f;
}

// 64 x 64 maps of one surface: colour, normal (flat with mortar grooves) and
// a packed map (occlusion, roughness, metallic).
struct ThemeLook {
    const char* dir;
    const char* stem;
    const char* colour_suffix;
    const char* packed_suffix;
    glm::vec3 colour;
    bool bricks;
    float roughness, metallic;
};

std::vector<std::uint8_t> theme_map(const ThemeLook& t, int which, std::uint32_t seed) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint32_t bx = (x + ((y / 16) % 2) * 16) % 32;
            bool groove = t.bricks && (y % 16 == 0 || bx == 0);
            float n = hash01(x, y, seed);
            if (which == 0) {
                glm::vec3 c = t.colour * (0.8f + 0.4f * n) * (groove ? 0.45f : 1.0f);
                c = glm::clamp(c, 0.0f, 1.0f) * 255.0f;
                px.insert(px.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                     static_cast<std::uint8_t>(c.b), 255});
            } else if (which == 1) {
                std::uint8_t tilt = groove ? 100 : static_cast<std::uint8_t>(120 + n * 16);
                px.insert(px.end(), {tilt, tilt, 255, 255});
            } else {
                auto ao = static_cast<std::uint8_t>(groove ? 150 : 255);
                px.insert(px.end(), {ao, static_cast<std::uint8_t>(t.roughness * 255),
                                     static_cast<std::uint8_t>(t.metallic * 255), 255});
            }
        }
    }
    return whorl::gfx::encode_png(64, 64, px);
}

// The seven surface themes at the paths their table names.
bool write_themes(const fs::path& assets) {
    const fs::path prefix = assets / "textures_starter/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/SceneAssets";
    const ThemeLook looks[] = {
        {"FantasyDungeon2/Textures/Floor", "T_Floor01", "_D", "_SRM", {0.45f, 0.40f, 0.35f}, true, 0.9f, 0.0f},
        {"Ft_Gothic_castle/Textures/InteriorBrickWall", "T_InWall", "_BC", "_ORM", {0.55f, 0.35f, 0.28f}, true, 0.85f, 0.0f},
        {"FantasyDungeon/Textures/Wall", "brick2moss", "_D", "_SRM", {0.35f, 0.45f, 0.30f}, true, 0.9f, 0.0f},
        {"Ft_Gothic_castle/Textures/basic_stone", "T_BaseStone", "_BC", "_ORM", {0.5f, 0.5f, 0.52f}, false, 0.8f, 0.0f},
        {"Ft_Gothic_castle/Textures/Wood", "T_Wood", "_BC", "_ORM", {0.5f, 0.32f, 0.18f}, false, 0.7f, 0.0f},
        {"Ft_Gothic_castle/Textures/Metal", "T_Metal", "_BC", "_ORM", {0.6f, 0.6f, 0.65f}, false, 0.35f, 1.0f},
        {"FantasyDungeon/Textures/Door", "Door1", "_D", "_SRM", {0.4f, 0.25f, 0.12f}, false, 0.75f, 0.0f},
    };
    std::uint32_t seed = 1;
    for (const auto& t : looks) {
        fs::path dir = prefix / t.dir;
        std::string stem = t.stem;
        if (!write_bytes(dir / (stem + t.colour_suffix + ".png"), theme_map(t, 0, seed++)) ||
            !write_bytes(dir / (stem + "_N.png"), theme_map(t, 1, seed++)) ||
            !write_bytes(dir / (stem + t.packed_suffix + ".png"), theme_map(t, 2, seed++))) {
            return false;
        }
    }
    return true;
}

// The hand-held torch: a wooden handle and a glowing head, one textured map.
bool write_torch(const fs::path& assets) {
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            auto v = static_cast<std::uint8_t>(110 + 60 * hash01(x, y, 77));
            px.insert(px.end(), {v, static_cast<std::uint8_t>(v * 0.7f), static_cast<std::uint8_t>(v * 0.4f), 255});
        }
    }
    int tex = w.add_image(whorl::gfx::encode_png(16, 16, px));
    GltfWriter::MaterialDesc wood;
    wood.name = "TorchWood";
    wood.base_color_texture = tex;
    wood.roughness = 0.8f;
    GltfWriter::MaterialDesc flame;
    flame.name = "TorchFlame";
    flame.base_color = {1.0f, 0.6f, 0.2f, 1.0f};
    flame.emissive = {1.0f, 0.5f, 0.15f};
    flame.emissive_strength = 6.0f;
    int m_wood = w.add_material(wood), m_flame = w.add_material(flame);
    whorl::gfx::Mesh handle = whorl::gfx::cylinder(0.02f, 0.2f, 12);
    whorl::gfx::Mesh head = whorl::gfx::uv_sphere(0.05f, 12, 8);
    for (auto& p : head.positions) p.y += 0.24f;
    int mesh = w.add_mesh("SM_Torch_Handheld_01", {{handle, m_wood}, {head, m_flame}});
    w.add_scene({w.add_node({.name = "SM_Torch_Handheld_01", .mesh = mesh})});
    return write_bytes(assets / "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb",
                       w.glb());
}

// Appends a rigid part of a skinned figure to `m`: `b` moved by `at`, every
// vertex bound wholly to `joint`.
void add_skinned_part(whorl::gfx::Mesh& m, const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const auto& p : b.positions) m.positions.push_back(p + at);
    m.normals.insert(m.normals.end(), b.normals.begin(), b.normals.end());
    m.uvs.insert(m.uvs.end(), b.uvs.begin(), b.uvs.end());
    for (auto i : b.indices) m.indices.push_back(base + i);
    for (std::size_t i = 0; i < b.positions.size(); ++i) {
        m.joints.emplace_back(joint, 0, 0, 0);
        m.weights.emplace_back(1, 0, 0, 0);
    }
}

// Hangs the skinned mesh `mesh` under `parent` as the node `name`, its skin
// the joints with their inverse binds.
void add_skinned_node(GltfWriter& w, int parent, std::string name, int mesh, std::vector<int> joints,
                      std::vector<glm::mat4> inverse_binds) {
    const int skin = w.add_skin(std::move(joints), std::move(inverse_binds));
    w.add_child(parent, w.add_node({.name = std::move(name), .mesh = mesh, .skin = skin}));
}

// The small skinned figure of the "Virus" monster row: Armature > Root > Body
// > Head, a two-part body, and four clip files with the same node names.
void add_figure_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int body = w.add_node({.name = "Body", .translation = {0, 0.5f, 0}});
    int head = w.add_node({.name = "Head", .translation = {0, 0.6f, 0}});
    w.add_child(armature, root);
    w.add_child(root, body);
    w.add_child(body, head);
    if (with_mesh) {
        whorl::gfx::Mesh m;
        auto part = [&](const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
            add_skinned_part(m, b, at, joint);
        };
        part(whorl::gfx::cuboid(glm::vec3(0.25f, 0.3f, 0.15f)), {0, 0.8f, 0}, 1);
        part(whorl::gfx::uv_sphere(0.2f, 12, 8), {0, 1.3f, 0}, 2);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {-0.12f, 0.25f, 0}, 0);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {0.12f, 0.25f, 0}, 0);
        GltfWriter::MaterialDesc md;
        md.name = "VirusSkin";
        md.base_color = {0.3f, 0.7f, 0.35f, 1.0f};
        int mat = w.add_material(md);
        int mesh = w.add_mesh("SK_Virus", {{m, mat}});
        add_skinned_node(w, armature, "SK_Virus", mesh, {root, body, head},
                         {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.5f, 0)),
                          glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.1f, 0))});
    }
    w.add_scene({armature});
}

bool write_figure(const fs::path& assets) {
    const fs::path model = assets / "models/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/SK_Virus.glb";
    const fs::path clips = assets / "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/Animation";
    GltfWriter w;
    add_figure_skeleton(w, true);
    if (!write_bytes(model, w.glb())) return false;
    struct Clip {
        const char* stem;
        float sway;    // body roll, radians
        float bob;     // body rise, metres
        float length;  // seconds
    };
    const Clip list[] = {{"M_Virus_Idle", 0.05f, 0.02f, 2.0f}, {"M_Virus_Walk", 0.25f, 0.08f, 1.0f},
                         {"M_Virus_Hit", 0.5f, -0.05f, 0.4f}, {"M_Virus_Death01", 1.5f, -0.45f, 1.2f}};
    for (const auto& c : list) {
        GltfWriter cw;
        add_figure_skeleton(cw, false);
        std::vector<float> times, rot, pos;
        for (int k = 0; k <= 8; ++k) {
            float t = c.length * static_cast<float>(k) / 8.0f;
            float phase = std::sin(static_cast<float>(k) / 8.0f * 6.2831853f);
            bool death = std::string(c.stem).find("Death") != std::string::npos;
            float a = death ? c.sway * static_cast<float>(k) / 8.0f : c.sway * phase;
            glm::quat q = glm::angleAxis(a, glm::vec3(0, 0, 1));
            times.push_back(t);
            rot.insert(rot.end(), {q.x, q.y, q.z, q.w});
            float rise = death ? c.bob * static_cast<float>(k) / 8.0f : c.bob * std::abs(phase);
            pos.insert(pos.end(), {0.0f, 0.5f + rise, 0.0f});
        }
        cw.add_animation(c.stem, {{2, "rotation", whorl::Interpolation::Linear, times, rot},
                                  {2, "translation", whorl::Interpolation::Linear, times, pos}});
        if (!write_bytes(clips / (std::string(c.stem) + ".glb"), cw.glb())) return false;
    }
    return true;
}

// Two rooms joined by a doorway, a .gltf with its buffer and an image in a
// sibling folder.
bool write_level(const fs::path& assets) {
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            auto v = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 150 : 110) + 20 * hash01(x, y, 5));
            px.insert(px.end(), {v, v, static_cast<std::uint8_t>(v * 0.9f), 255});
        }
    }
    int tex = w.add_image(whorl::gfx::encode_png(32, 32, px), "../textures/DemoStone.png");
    GltfWriter::MaterialDesc stone;
    stone.name = "DemoStone";
    stone.base_color_texture = tex;
    stone.uv_scale = glm::vec2(4.0f);
    stone.roughness = 0.9f;
    int mat = w.add_material(stone);
    std::vector<int> roots;
    auto slab = [&](const char* name, glm::vec3 centre, glm::vec3 half) {
        int mesh = w.add_mesh(name, {{whorl::gfx::cuboid(half), mat}});
        roots.push_back(w.add_node({.name = name, .translation = centre, .mesh = mesh}));
    };
    for (int room = 0; room < 2; ++room) {
        float z = -8.0f * static_cast<float>(room);
        std::string r = "Room" + std::to_string(room + 1);
        slab((r + "_Floor").c_str(), {0, -0.25f, z}, {4, 0.25f, 4});
        slab((r + "_WallLeft").c_str(), {-4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
        slab((r + "_WallRight").c_str(), {4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
    }
    slab("Wall_DoorLeft", {-2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    slab("Wall_DoorRight", {2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    slab("Wall_Back", {0, 1.5f, -12.25f}, {4.5f, 1.5f, 0.25f});
    w.add_scene(roots, "TwoRooms");
    const fs::path dir = assets / "maps/Demo/Levels";
    if (!write_text(dir / "TwoRooms.gltf", w.gltf("TwoRooms.bin")) || !write_bytes(dir / "TwoRooms.bin", w.buffer())) {
        return false;
    }
    for (const auto& [uri, bytes] : w.external_files()) {
        if (!write_bytes(dir / uri, bytes)) return false;
    }
    return true;
}

// A sword kind with two combo steps, a guard and a charged attack with an
// area strike, plus the battle values and the weapon-set switch times: what
// the weapon table build reads, under the names it looks for.
constexpr DemoFile kWeaponFiles[] = {
    {"recovered/weapon_imports.tsv",
     "Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WID_Sword_Base.uasset\t/Game/Demo/Sword/WAID_Sword_Base\n"
     "Gloomspindle/Content/Demo/Sword/WAID_Sword_Base.uasset\t/Game/Demo/Sword/AbilitySet_Sword\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack01\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo2.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack02\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Charge\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/B_Sword_DamageArea\n"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/AbilitySet_Sword.json",
     R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo_QuickSide1.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo2.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeRight"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Guard.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Charge.C"}}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__First","Properties":{}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.json",
     R"([{"Type":"BlueprintGeneratedClass","Super":{"ObjectPath":"/Game/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.C"}},
{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo2.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_Hit.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"ChargeRollback":0.2,"Executions":[{"CalculationModifiers":[
{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}}]}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Attack01.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":0.9,"Notifies":[
{"NotifyName":"ZhqAttack","LinkValue":0.2,"Duration":0.15},
{"NotifyName":"ZhqGameplayTag","LinkValue":0.35,"Duration":0.3,"Notify":{"ObjectName":"C'A:Q'"}}]}},
{"Name":"Q","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2","ZHQ.AbilityType.Active.Single.QuickSide1"]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Attack02.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":0.8,"Notifies":[{"NotifyName":"ZhqAttack","LinkValue":0.25,"Duration":0.15}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Guard.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MinShieldTime":0.3,"PerfectGuardAutoEndShineTime":0.5,
"GuardAngleHandGE":{"ObjectPath":"/Game/Demo/Sword/GE_GuardAngle.GE"},"DelayShieldGE":{"ObjectPath":"/Game/Demo/Sword/GE_GuardDelay.GE"}}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_GuardAngle.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"Modifiers":[
{"Attribute":{"AttributeName":"LeftShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":60}}},
{"Attribute":{"AttributeName":"RightShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":60}}}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_GuardDelay.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":0.1}}}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}],"MinChargeTime":0.5,"MaxChargeTime":2.0}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Charge.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":1.4,
"CompositeSections":[{"SectionName":"Start","LinkValue":0},{"SectionName":"Loop","LinkValue":0.3},{"SectionName":"ChargeRelease","LinkValue":0.7}],
"Notifies":[{"NotifyName":"ZhqAttack","LinkValue":0.8,"Duration":0.2},{"NotifyName":"AOE","LinkValue":0.85}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/B_Sword_DamageArea.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__B","Properties":{"GE_Damage_Aoe":{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"},"CapsuleRadius":200,"HeightDeltaCheck":120}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GA_ZHQ_SwitchWeaponSlot_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"SwitchWeaponDuration":0.5}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GE_ZHQ_SwitchWeapon_Cooldown.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}}}])"},
};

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
    // One battle-calculation asset serves the gear tuning and the weapons.
    battle.push_back(
        {{"Properties", {{"SkillCooldownScaleRateMin", 0.4}, {"HurtInterruptBound", 0.3}}}});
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

// The monster ability effect table: one entry, so the client's count of it
// is not zero.
bool write_demo_monster_vfx(const fs::path& root) {
    return write_text(root / "recovered/effects/monster_vfx.json",
                      "{\n  \"GoblinAxe\": {\"GA_Attack\": \"FX_Slash\"}\n}\n");
}

// The level features over the demo maps: props, door classes, the crypt's
// doors, mechanisms, traps, altars, props, collapse and throne.
bool write_demo_level_features(const fs::path& root) {
    if (gs_sim::write_demo_features(root)) return true;
    std::fprintf(stderr, "make_demo_data: cannot write the demo level features\n");
    return false;
}

// The class skills of the seven skill classes: their hero blueprints and
// curve rows, and in the configuration cache their skill numbers and a
// playable role with level-1 Power for each class that has Power; and a
// legendary shield whose weapon folder carries three passives.
bool write_demo_class_skills(const fs::path& root) {
    if (!gs_sim::write_demo_hero_skill_files(root) || !gs_sim::write_demo_legendary_shield(root))
        return false;
    auto tables = read_demo_config(root);
    if (!tables) return false;
    for (auto& row : gs_sim::demo_skill_numbers()) tables->excel_skill_num_exchange.push_back(row);
    gs_sim::add_demo_class_roles(*tables);
    gs_sim::add_demo_legendary_shield(*tables);
    return write_demo_config(root, *tables);
}

// The staffs and the heavy crossbow: a fire staff with a beam, a thunder
// staff with its strike and a recharge, the two basic attacks they share, and
// a crossbow with bolts and a relic, under the names their loaders look for. Their
// equipment and item rows join the configuration cache.
constexpr std::string_view kStaffGa = "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/Staff/GameAbility/";
constexpr std::string_view kStaffAm = "json/assets/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/Staff/";
constexpr std::string_view kDemoStaff = "json/assets/Gloomspindle/Content/Demo/Staff/";
constexpr std::string_view kDemoBow = "json/assets/Gloomspindle/Content/Demo/Bow/";
constexpr std::string_view kBowDef =
    "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/";
constexpr std::int32_t kDemoFireStaff = 1810101, kDemoThunderStaff = 2200101;
constexpr std::int32_t kDemoCrossbow = 1810201, kDemoBolt = 100801, kDemoRelic = 1810301;

std::string demo_class(std::string_view props, std::string_view super = "", std::string_view extra = "") {
    std::string out = R"([{"Type":"BlueprintGeneratedClass")";
    if (!super.empty()) out += std::string(R"(,"Super":{"ObjectPath":")") + std::string(super) + R"(.C"})";
    out += std::string(R"(},{"Name":"Default__C","Properties":)") + std::string(props) + "}" +
           std::string(extra) + "]";
    return out;
}

std::string demo_effect(double rate, int element) {
    return demo_class(
        std::string(R"({"Executions":[{"CalculationModifiers":[
{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":)") +
        std::to_string(rate) +
        R"(}}},{"TransientAggregatorIdentifier":{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":)" +
        std::to_string(element) + "}}}]}]}");
}

std::string demo_montage(float length, std::string_view sections, std::string_view notifies,
                         std::string_view extra = "") {
    return std::string(R"([{"Type":"AnimMontage","Properties":{"SequenceLength":)") +
           std::to_string(length) + R"(,"CompositeSections":[)" + std::string(sections) +
           R"(],"Notifies":[)" + std::string(notifies) +
           R"(],"SlotAnimTracks":[{"AnimTrack":{"AnimSegments":[{"AnimReference":{"ObjectName":"AnimSequence'Demo_Cast'"},"StartPos":0,"AnimStartTime":0,"AnimEndTime":1,"AnimPlayRate":1}]}}]}})" +
           std::string(extra) + "]";
}

std::string demo_ability_set(std::initializer_list<std::pair<std::string_view, std::string_view>> granted) {
    std::string out = R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[)";
    bool first = true;
    for (const auto& [tag, path] : granted) {
        if (!first) out += ",";
        first = false;
        out += std::string(R"({"InputTagContainer":[")") + std::string(tag) +
               R"("],"Ability":{"ObjectPath":")" + std::string(path) + R"(.C"}})";
    }
    return out + "]}}]";
}

bool write_demo_staffs_and_crossbow(const fs::path& root) {
    const std::string move_notify =
        R"({"NotifyName":"AN_Zhq_Gameplay_AnimationMoveScale_C","LinkValue":0.1,"Duration":1.0,"Notify":{"ObjectName":"C'A:M'"}})";
    const std::string move_export = R"(,{"Name":"M","Properties":{"Scale":0.6}})";
    const std::string cost = R"(,{"Type":"ZhqAbilityCost_WeaponAmmo","Properties":{"Quantity":{"Value":2}}})";
    const std::string hit = R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Staff/GE_StaffHit.GE"}]})";
    const std::string combo = demo_montage(
        0.9f, "",
        R"({"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.25,"Duration":0.15},
{"NotifyName":"ZhqGameplayTag","LinkValue":0.4,"Duration":0.3,"Notify":{"ObjectName":"C'A:Q'"}})",
        R"(,{"Name":"Q","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2"]}})");
    const std::vector<std::pair<std::string, std::string>> files{
        {std::string(kStaffGa) + "GA_ZHQ_Staff_Combo1.json", demo_class(hit)},
        {std::string(kStaffGa) + "GA_ZHQ_Staff_Combo2.json", demo_class(hit)},
        {std::string(kStaffGa) + "GE_ZHQ_Damage_Instant_Staff_Thunder.json", demo_effect(1.6, 3)},
        {std::string(kStaffGa) + "WID_Staff_Fire.json", demo_class("{}")},
        {std::string(kStaffGa) + "WID_Staff_Thunder.json", demo_class("{}")},
        {std::string(kStaffAm) + "AM_Staff_Combo1_1st.json", combo},
        {std::string(kStaffAm) + "AM_Staff_Combo2_1st.json", combo},
        {std::string(kStaffAm) + "AM_Staff_Skill_Laser_1st.json",
         demo_montage(2.0f, R"({"SectionName":"Default","LinkValue":0},{"SectionName":"ChargeCancel","LinkValue":1.6})",
                      move_notify + R"(,{"NotifyName":"Cast","LinkValue":0.2},{"NotifyName":"End","LinkValue":1.4})",
                      move_export)},
        {std::string(kStaffAm) + "AM_Staff_Skill_Thunder_Charge_1st.json",
         demo_montage(1.5f, R"({"SectionName":"Default","LinkValue":0},{"SectionName":"Loop","LinkValue":0.4})",
                      move_notify, move_export)},
        {std::string(kStaffAm) + "AM_Staff_Skill_Thunder_Release_1st.json",
         demo_montage(0.9f, "", R"({"NotifyName":"CastCharge","LinkValue":0.3})")},
        {std::string(kStaffAm) + "AM_Staff_Skill_ThunderFail_1st.json", demo_montage(0.5f, "", "")},
        {std::string(kStaffAm) + "AM_Staff_Recharge_Thunder_1st.json",
         demo_montage(1.6f, R"({"SectionName":"Loop","LinkValue":0.3},{"SectionName":"End","LinkValue":1.2})", "")},
        {std::string(kDemoStaff) + "GE_StaffHit.json", demo_effect(1.0, 0)},
        {std::string(kDemoStaff) + "GE_FireBeam.json", demo_effect(0.4, 1)},
        {std::string(kDemoStaff) + "GE_FireBeamLast.json", demo_effect(1.2, 1)},
        {std::string(kDemoStaff) + "GA_ZHQ_Staff_Laser.json", demo_class("{}")},
        {std::string(kDemoStaff) + "GA_ZHQ_Staff_Thunder.json", demo_class("{}")},
        {std::string(kDemoStaff) + "GA_ZHQ_AdditionalRecoverAmmo.json", demo_class("{}")},
        {std::string(kDemoStaff) + "B_ZHQ_Static_OverlapCheck_ProjectileBase.json", demo_class("{}")},
        {std::string(kDemoStaff) + "BP_Staff_Fire.json",
         demo_class(R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/Demo/Staff/WAID_Staff_Fire.C"},"MaxAmmo":10,"AmmoAutoRecover":1,"AmmoDisplayCnt":5})",
                    "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility/WID_Staff_Fire")},
        {std::string(kDemoStaff) + "BP_Staff_Thunder.json",
         demo_class(R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/Demo/Staff/WAID_Staff_Thunder.C"},"MaxAmmo":6,"AmmoAutoRecover":1,"AmmoDisplayCnt":3})",
                    "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility/WID_Staff_Thunder")},
        {std::string(kDemoStaff) + "WAID_Staff_Fire.json",
         demo_class(R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/Demo/Staff/AbilitySet_StaffFire.S"}]})")},
        {std::string(kDemoStaff) + "WAID_Staff_Thunder.json",
         demo_class(R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/Demo/Staff/AbilitySet_StaffThunder.S"}]})")},
        {std::string(kDemoStaff) + "AbilitySet_StaffFire.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeft", "/Game/Demo/Staff/GA_Demo_Laser"}})},
        {std::string(kDemoStaff) + "AbilitySet_StaffThunder.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeft", "/Game/Demo/Staff/GA_Demo_Thunder"},
                           {"InputTag.Weapon.Fire.FireRight", "/Game/Demo/Staff/GA_Demo_Recharge"}})},
        {std::string(kDemoStaff) + "GA_Demo_Laser.json",
         demo_class(R"({"GE_FireAoeDMG":{"ObjectPath":"/Game/Demo/Staff/GE_FireBeam.G"},"GE_FireAoeDMG_Extra":{"ObjectPath":"/Game/Demo/Staff/GE_FireBeamLast.G"},
"DamageRateCurve":{"ObjectPath":"/Game/Demo/Staff/C_BeamRate.C"},"Max Distance":1500,"IntervalTime":0.2,"MaxTime":5})",
                    "/Game/Demo/Staff/GA_ZHQ_Staff_Laser", cost)},
        {std::string(kDemoStaff) + "C_BeamRate.json",
         R"([{"Type":"CurveFloat","Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":1500,"Value":-0.5}]}}}])"},
        {std::string(kDemoStaff) + "GA_Demo_Thunder.json",
         demo_class(R"({"SpawnThunderArea":{"ObjectPath":"/Game/Demo/Staff/B_Demo_ThunderArea.C"},"MaxDistance":2500})",
                    "/Game/Demo/Staff/GA_ZHQ_Staff_Thunder", cost)},
        {std::string(kDemoStaff) + "B_Demo_ThunderArea.json",
         demo_class(R"({"CapsuleRadius":200,"CapsuleHalfHeight":150,"HeightOffset":0,"TriggerDeltaTime":0.5,"MaxExistTime":2,
"Min Split Num":3,"Min DPHRate":0.5,"TriggerImmediately":true,"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Staff/GE_StaffHit.G"}]})",
                    "/Game/Demo/Staff/B_ZHQ_Static_OverlapCheck_ProjectileBase")},
        {std::string(kDemoStaff) + "GA_Demo_Recharge.json",
         demo_class(R"({"AddiRecoverRate":1.0})", "/Game/Demo/Staff/GA_ZHQ_AdditionalRecoverAmmo")},
        // The heavy crossbow.
        {std::string(kBowDef) + "WID_HeavyCrossbow_Base.json",
         demo_class(R"({"MaxAmmo":3,"AmmoDefinition":{"ObjectPath":"/Game/Demo/Bow/Ammo_Bolt.C"}})")},
        {std::string(kDemoBow) + "Ammo_Bolt.json", demo_class(R"({"ItemDefId":100801})")},
        {std::string(kDemoBow) + "WAID_HeavyCrossbow_Base.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeftByPress", "/Game/Demo/Bow/GA_Demo_BowShot"},
                           {"InputTag.Weapon.Fire.FireReload", "/Game/Demo/Bow/GA_Demo_BowReload"},
                           {"InputTag.Weapon.Fire.FireRight", "/Game/Demo/Bow/GA_Demo_BowAim"}})},
        {std::string(kDemoBow) + "GA_Demo_BowShot.json",
         demo_class(R"({"ProjectileTemplate":{"ObjectPath":"/Game/Demo/Bow/B_Demo_Bolt.C"},"DamageRateCurve":{"ObjectPath":"/Game/Demo/Bow/C_BoltRate.C"},"MaxScatterDegree":2})")},
        {std::string(kDemoBow) + "B_Demo_Bolt.json",
         demo_class(R"({"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Bow/GE_Demo_Bolt.G"}],"MaxExistTime":3})", "",
                    R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":6000}})")},
        {std::string(kDemoBow) + "GE_Demo_Bolt.json", demo_effect(1.2, 0)},
        {std::string(kDemoBow) + "C_BoltRate.json",
         R"([{"Type":"CurveFloat","Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":3000,"Value":-0.3}]}}}])"},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_HipFire.json", demo_montage(0.5f, "", "")},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_AimFire.json", demo_montage(0.6f, "", "")},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_HipReload.json",
         demo_montage(1.5f, "", R"({"NotifyName":"Reload","LinkValue":0.9})")},
        {std::string(kDemoBow) + "GA_Demo_BowReload.json", demo_class("{}")},
        {std::string(kDemoBow) + "GA_Demo_BowAim.json",
         demo_class(R"({"CameraMode":{"ObjectPath":"/Game/Demo/Bow/CM_Demo_Aim.C"},"MoveRate":0.6})")},
        {std::string(kDemoBow) + "CM_Demo_Aim.json", demo_class(R"({"FieldOfView":55,"BlendTime":0.2})")},
        // A relic with its energy store.
        {"json/assets/Gloomspindle/Content/Demo/Relic/BP_Relic.json",
         demo_class(R"({"MaxAmmo":100,"AmmoAutoRecover":10,"AmmoDisplayCnt":4})")},
    };
    for (const auto& [path, text] : files)
        if (!write_text(root / path, text)) return false;

    // The crossbow's imports join the weapon imports file.
    const std::string imports =
        "Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base.uasset\t/Game/Demo/Bow/WAID_HeavyCrossbow_Base\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowShot.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_HipFire\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowShot.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_AimFire\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowReload.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_HipReload\n";
    const fs::path tsv = root / "recovered/weapon_imports.tsv";
    std::string text;
    if (std::FILE* f = std::fopen(tsv.string().c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    if (auto written = whorl::write_file_atomic(tsv, text + imports); !written) return false;

    // Equipment and item rows of the three weapons and the bolts.
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    std::string cached;
    if (std::FILE* f = std::fopen(cache.string().c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) cached.append(buf, n);
        std::fclose(f);
    }
    nlohmann::ordered_json tables = nlohmann::ordered_json::parse(cached, nullptr, false);
    if (!tables.is_object()) return false;
    auto equipment = [](std::int32_t id, const char* subtype, const char* path) {
        return nlohmann::ordered_json{{"equip_id", id}, {"equip_subtype", subtype}, {"equipment_type", 1},
                                      {"weapon_configs", nlohmann::ordered_json::array()},
                                      {"gear_configs", nlohmann::ordered_json::array()}, {"ue_path", path}};
    };
    auto item = [](std::int32_t id, std::int32_t equip) {
        return nlohmann::ordered_json{{"type_id", id}, {"ue_source_equipment_equip_id", equip}};
    };
    tables["ue_source_equipment"].push_back(
        equipment(kDemoFireStaff, "EN_GEAR_EQUIP_SUBTYPE_STAFF", "/Game/Demo/Staff/BP_Staff_Fire.BP_Staff_Fire_C"));
    tables["ue_source_equipment"].push_back(equipment(
        kDemoThunderStaff, "EN_GEAR_EQUIP_SUBTYPE_STAFF", "/Game/Demo/Staff/BP_Staff_Thunder.BP_Staff_Thunder_C"));
    tables["ue_source_equipment"].push_back(equipment(
        kDemoCrossbow, "EN_GEAR_EQUIP_SUBTYPE_HEAVY_CROSSBOW",
        "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base.WID_HeavyCrossbow_Base_C"));
    tables["ue_source_equipment"].push_back(
        equipment(kDemoRelic, "EN_GEAR_EQUIP_SUBTYPE_RELIC", "/Game/Demo/Relic/BP_Relic.BP_Relic_C"));
    for (std::int32_t id : {kDemoFireStaff, kDemoThunderStaff, kDemoCrossbow, kDemoRelic})
        tables["uesource_item_type"].push_back(item(id, id));
    tables["uesource_item_type"].push_back(item(kDemoBolt, 0));
    return static_cast<bool>(whorl::write_file_atomic(cache, tables.dump(2) + "\n"));
}

// ---- the effects: the effect materials with their generated formula
// module, the skill effect table and the effect names it uses, and two
// effect textures (a soft dot and a 2x2 flipbook).
constexpr std::string_view kDemoFxMaterials = R"({
  "materials": {
    "/Game/FX/Materials/M_AddDot": {"perm": 1, "blend": "Additive",
      "textures": [{"path": "fx/T_SoftDot.png"}]},
    "/Game/FX/Materials/M_LitSmoke": {"perm": 2, "lit": true,
      "textures": [{"path": "fx/T_Flipbook2x2.png"}]},
    "/Game/FX/Materials/M_SoftFade": {"perm": 3, "textures": [{"path": "fx/T_SoftDot.png", "clamp": true}]},
    "/Game/FX/Materials/M_Darken": {"perm": 0, "blend": "Modulate"},
    "/Game/FX/Materials/M_HeatHaze": {"skip": "uses refraction"},
    "/Game/FX/Materials/M_MissingTex": {"perm": 1, "blend": "Additive",
      "textures": [{"path": "fx/T_NotThere.png"}]},
    "/Game/FX/Materials/M_Looping": {"perm": 4}
  }
}
)";

// Four permutations in the formula language: 1 to 3 translate, 4 (a loop)
// does not and draws the plain look.
constexpr std::string_view kDemoFxPerms = R"(// generated effect formulas (demo)
fn fx_soft(d: f32, range: f32) -> f32 {
    return clamp(d / range, 0.0, 1.0);
}
#if FX_PERM == 1
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(t.rgb * i.color.rgb * 2.0, t.a * i.color.a);
}
#endif
#if FX_PERM == 2
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(vec3<f32>(0.0), t.a * i.color.a);
}
fn fx_base_color(i: FxIn) -> vec3<f32> {
    return i.color.rgb * 0.6;
}
#endif
#if FX_PERM == 3
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(i.color.rgb, t.a * i.color.a * fx_soft(i.depth_delta, 20.0));
}
#endif
#if FX_PERM == 4
fn fx_material(i: FxIn) -> vec4<f32> {
    var s = 0.0;
    for (var k = 0; k < 4; k++) {
        s += 0.25;
    }
    return vec4f(s);
}
#endif
)";

// The demo classes' skill effects: the wizard's Pyroblast through every
// phase, Ice Armor as a buff, Blizzard's storm, a hit, the Fire staff, each
// socket class and a few refused entries.
constexpr std::string_view kDemoSkillVfx = R"({
  "skills": {
    "Pyroblast": {"triggers": [
      {"phase": "charge0", "effect": "pyro_charge_0", "socket": "Point_Weapon_Help05", "view": "1st"},
      {"phase": "charge1", "effect": "pyro_charge_1", "socket": "Point_Weapon_Help05"},
      {"phase": "charge2", "effect": "pyro_charge_2", "socket": "Point_Weapon_Help05"},
      {"phase": "hold1", "effect": "pyro_hold", "socket": "Bip001-HandRight"},
      {"phase": "reach2", "effect": "pyro_reach", "socket": "Bip001-HandLeft"},
      {"phase": "cast1", "effect": "pyro_cast", "socket": "Point_Weapon_Help05"},
      {"phase": "cast2", "effect": "pyro_cast_big", "socket": "Point_Weapon_Help05"},
      {"phase": "projectile", "effect": "pyro_missile"},
      {"phase": "impact", "effect": "pyro_impact"},
      {"phase": "burst", "effect": "pyro_burst"},
      {"phase": "cast", "effect": "pyro_never_on_use"},
      {"phase": "hold", "effect": "refused_bare_hold"},
      {"phase": "cast-1", "effect": "refused_sign"}]},
    "IceArmor": {"triggers": [
      {"phase": "buff", "effect": "ice_armor_aura", "socket": "root", "up_cm": 10},
      {"phase": "buff_self", "effect": "ice_armor_hands", "socket": "Bip001-HandLeft", "view": "1st"},
      {"phase": "buff_start", "effect": "ice_armor_start", "socket": "Head"},
      {"phase": "end", "effect": "ice_armor_end"}]},
    "Blizzard": {"triggers": [
      {"phase": "cast", "effect": "blizzard_cast", "socket": "ThunderCast"},
      {"phase": "area", "effect": "blizzard_storm"}]},
    "FlameShock": {"triggers": [
      {"phase": "hit", "effect": "flame_shock_hit"},
      {"phase": "cast", "effect": "flame_shock_cast", "socket": "Weapon_L", "view": "3rd"}]},
    "whirlwind": {"triggers": [{"phase": "cast", "effect": "refused_lower_case_key"}]}
  },
  "staffs": {
    "Fire": {"triggers": [
      {"phase": "aim", "effect": "staff_fire_aim", "view": "1st"},
      {"phase": "beam", "effect": "staff_fire_beam"},
      {"phase": "hit", "effect": "staff_fire_hit", "view": "3rd"},
      {"phase": "sparkle", "effect": "refused_phase"}]}
  }
}
)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kDemoSkillEffects{{
    {"pyro_charge_0", "M_AddDot"}, {"pyro_charge_1", "M_AddDot"}, {"pyro_charge_2", "M_AddDot"},
    {"pyro_hold", "M_AddDot"}, {"pyro_reach", "M_AddDot"}, {"pyro_cast", "M_AddDot"},
    {"pyro_cast_big", "M_AddDot"}, {"pyro_missile", "M_AddDot"}, {"pyro_impact", "M_LitSmoke"},
    {"pyro_burst", "M_AddDot"}, {"ice_armor_aura", "M_SoftFade"}, {"ice_armor_hands", "M_AddDot"},
    {"ice_armor_start", "M_AddDot"}, {"ice_armor_end", "M_LitSmoke"}, {"blizzard_cast", "M_AddDot"},
    {"blizzard_storm", "M_SoftFade"}, {"flame_shock_hit", "M_AddDot"}, {"flame_shock_cast", "M_AddDot"},
    {"staff_fire_aim", "M_AddDot"}, {"staff_fire_beam", "M_AddDot"}, {"staff_fire_hit", "M_LitSmoke"},
    {"mace6002_ground_hit", "M_Darken"}, {"fx_soft_fade_floor", "M_SoftFade"}, {"fx_heat_haze", "M_HeatHaze"},
}};

float unit_clamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

bool write_demo_effects(const fs::path& root) {
    const fs::path fx = root / "recovered/effects";
    std::string lib = "{\n";
    for (std::size_t i = 0; i < kDemoSkillEffects.size(); ++i) {
        const auto& [name, material] = kDemoSkillEffects[i];
        lib += "  \"" + std::string(name) +
               "\": {\"emitters\": [{\"name\": \"main\", \"sim\": \"CPU\", \"lifetime\": [0.4, 0.8], "
               "\"renderer\": {\"type\": \"Sprite\", \"material\": \"/Game/FX/Materials/" +
               std::string(material) + "\"}}]}" + (i + 1 < kDemoSkillEffects.size() ? "," : "") + "\n";
    }
    lib += "}\n";
    if (!write_text(fx / "fx_materials.json", kDemoFxMaterials) ||
        !write_text(root / "assets/generated/effects/fx_perms.wgsl", kDemoFxPerms) ||
        !write_text(fx / "skill_vfx.json", kDemoSkillVfx)) {
        return false;
    }
    // The library file is shared with the effect library's own demo effects:
    // written only when nothing wrote it first.
    if (!fs::exists(fx / "effects.json") && !write_text(fx / "effects.json", lib)) return false;
    const auto dot = paint(32, 32, [](int x, int y) {
        const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy));
        return Px{255, 255, 255, static_cast<std::uint8_t>(a * a * 255.0f)};
    });
    // Four frames, each a dot of its own colour and size.
    const auto book = paint(64, 64, [](int x, int y) {
        const int frame = (y / 32) * 2 + x / 32;
        const float r = 6.0f + 3.0f * static_cast<float>(frame);
        const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y % 32) - 15.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy) / r);
        const auto g = static_cast<std::uint8_t>(255 - 60 * frame);
        return Px{255, g, static_cast<std::uint8_t>(60 * frame), static_cast<std::uint8_t>(a * 255.0f)};
    });
    const auto dot_png = whorl::gfx::encode_png(dot.width, dot.height, dot.rgba);
    const auto book_png = whorl::gfx::encode_png(book.width, book.height, book.rgba);
    std::error_code ec;
    fs::create_directories(root / "assets/fx", ec);
    return write_bytes(root / "assets/fx/T_SoftDot.png", dot_png.data(), dot_png.size()) &&
           write_bytes(root / "assets/fx/T_Flipbook2x2.png", book_png.data(), book_png.size());
}


// ---- the wizard's Pyroblast, moment by moment: a warm glow growing at the
// staff's tip while it charges (dimmer ones at the hands), one flash at the
// tip when it is let go, a fireball with a trail of embers on each flying
// shot, and a flash of fire and smoke where a shot ends (bigger for the
// charged blast). They replace the plain steady sprites the other skill
// effects keep, in the library file both writers share.
bool write_demo_pyroblast_effects(const fs::path& root) {
    using J = nlohmann::ordered_json;
    const fs::path file = root / "recovered/effects/effects.json";
    J lib;
    {
        std::ifstream in(file, std::ios::binary);
        lib = J::parse(in, nullptr, false);
    }
    if (!lib.is_object()) return false;
    const std::string dot = "/Game/FX/Materials/M_AddDot", smoke = "/Game/FX/Materials/M_LitSmoke";
    // A fire colour over a particle's life: white-hot, orange, then out.
    const J fire = {{"over_life", {{0, 1, 0.75, 0.4, 1}, {0.4, 1, 0.42, 0.1, 0.9}, {1, 0.8, 0.15, 0.02, 0}}}};
    auto glow = [&](double rate, double lo, double hi) {
        return J{{"name", "glow"}, {"sim", "CPU"}, {"lifetime", {0.25, 0.45}}, {"spawn", {{"rate", rate}}},
                 {"velocity", {{"speed", {2, 8}}}}, {"size", {{"initial", {lo, hi}}, {"over_life", {{0, 0.6}, {0.3, 1}, {1, 0.4}}}}},
                 {"color", fire}, {"renderer", {{"type", "Sprite"}, {"material", dot}}},
                 // Held at the tip while the staff moves.
                 {"local_space", true}};
    };
    auto once = [](J e, int count) {
        e["spawn"] = {{"loop_duration", 0.3}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", count}, {"time", 0}}}}};
        return e;
    };
    auto sparks = [&](int count, double speed) {
        return once(J{{"name", "sparks"}, {"sim", "CPU"}, {"lifetime", {0.3, 0.6}},
                      {"velocity", {{"speed", {speed * 0.4, speed}}}}, {"drag", 2.0}, {"size", {{"initial", {4, 9}}}},
                      {"color", fire}, {"renderer", {{"type", "Sprite"}, {"material", dot}}}},
                    count);
    };
    auto flash = [&](double size, double life) {
        return once(J{{"name", "flash"}, {"sim", "CPU"}, {"lifetime", {life, life}},
                      {"size", {{"initial", {size, size}}, {"over_life", {{0, 0.5}, {0.25, 1}, {1, 1.2}}}}},
                      {"color", {{"over_life", {{0, 1, 0.85, 0.55, 1}, {0.5, 1, 0.5, 0.15, 0.8}, {1, 1, 0.25, 0.05, 0}}}}},
                      {"renderer", {{"type", "Sprite"}, {"material", dot}}}},
                    size > 100 ? 3 : 2);
    };
    auto puff = [&](double size) {
        return once(J{{"name", "smoke"}, {"sim", "CPU"}, {"lifetime", {0.8, 1.2}}, {"velocity", {{"speed", {20, 50}}}},
                      {"size", {{"initial", {size * 0.5, size}}, {"over_life", {{0, 0.6}, {1, 1.4}}}}},
                      {"color", {{"over_life", {{0, 0.3, 0.25, 0.22, 0.6}, {1, 0.2, 0.2, 0.2, 0}}}}},
                      {"renderer", {{"type", "Sprite"}, {"material", smoke}}}},
                    4);
    };
    auto effect = [](std::initializer_list<J> emitters) { return J{{"emitters", J(emitters)}}; };
    lib["pyro_charge_0"] = effect({glow(30, 14, 20)});
    lib["pyro_charge_1"] = effect({glow(36, 20, 28)});
    lib["pyro_charge_2"] = effect({glow(40, 28, 38)});
    lib["pyro_hold"] = effect({glow(16, 6, 10)});
    lib["pyro_reach"] = effect({glow(16, 8, 12)});
    lib["pyro_cast"] = effect({flash(35, 0.6), sparks(14, 250)});
    lib["pyro_cast_big"] = effect({flash(55, 0.7), sparks(24, 350)});
    J trail = glow(40, 14, 24);
    trail["name"] = "trail";
    trail["lifetime"] = {0.35, 0.55};
    trail["local_space"] = false;
    // The core rides with the shot; the trail's embers stay where they left it.
    lib["pyro_missile"] = effect({glow(30, 30, 40), trail});
    lib["pyro_impact"] = effect({flash(150, 0.7), sparks(20, 400), puff(50)});
    lib["pyro_burst"] = effect({flash(220, 0.8), sparks(40, 700), puff(120)});
    return write_text(file, lib.dump(1) + "\n");
}

// ---- the effect library: about twenty-five effects in a file whose keys are
// out of order, the textures they draw with, the monster effect tables, the
// torches of the crypt's floors and the escape points' effects.
bool write_demo_effect_library(const fs::path& root) {
    using J = nlohmann::ordered_json;
    auto sprite = [](std::string name, std::string texture, J extra) {
        J e = {{"name", std::move(name)}, {"sim", "CPU"}, {"lifetime", {0.3, 0.6}},
               {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/" + texture + ".png"}}}};
        e.merge_patch(extra);
        return e;
    };
    const J burst = {{"spawn", {{"loop_duration", 0.2}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 24}, {"time", 0}}}}}},
                     {"velocity", {{"speed", {150, 450}}, {"cone", {{"axis", {0, 0, 1}}, {"max_angle_deg", 70}}}}},
                     {"gravity", -600}, {"drag", 1.5}, {"size", {{"initial", {3, 6}}}},
                     {"renderer", {{"subuv", {4, 4}}, {"subuv_blend", true}}},
                     {"color", {{"over_life", {{0, 4, 2.5, 1, 1}, {1, 2, 0.5, 0.1, 0}}}}}};
    // Colours are linear: a smoke of 0.03 draws as a dark grey, darker than
    // the lit walls behind it.
    const J puff = {{"spawn", {{"loop_duration", 0.5}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 6}, {"time", 0}}}}}},
                    {"lifetime", {0.8, 1.4}}, {"velocity", {{"speed", {20, 60}}}}, {"size", {{"initial", {30, 60}}, {"over_life", {{0, 0.5}, {1, 1.5}}}}},
                    {"renderer", {{"blend", "Translucent"}}},
                    {"color", {{"over_life", {{0, 0.035, 0.03, 0.028, 0.85}, {1, 0.03, 0.03, 0.03, 0}}}}}};
    const J glow = {{"spawn", {{"rate", 6}}}, {"lifetime", {0.5, 0.8}}, {"size", {{"initial", {40, 60}}}},
                    {"color", {{"over_life", {{0, 1, 0.6, 0.25, 0}, {0.3, 1, 0.6, 0.25, 0.8}, {1, 1, 0.4, 0.1, 0}}}}}};
    auto light = [](double r, double g, double b, double radius, bool loops) {
        J l = {{"name", "light"}, {"lifetime", {0.5, 0.5}},
               {"light", {{"color_initial", {r, g, b}}, {"radius_cm", radius}}}};
        if (!loops) l["spawn"] = {{"lifecycle", {{"final_state", 1}}}, {"loop_duration", 0.5}};
        return l;
    };
    auto one = [](J e) { return J{{"emitters", J::array({std::move(e)})}}; };
    J lib = J::object();
    // Written in an order of their own, not sorted.
    lib["torch_flame"] = {{"emitters", {sprite("flame", "T_Glow", glow), light(1, 0.6, 0.3, 600, true),
                                        sprite("smoke", "T_Puff", {{"spawn", {{"rate", 2}}}, {"lifetime", {1.5, 2.5}},
                                                                   {"velocity", {{"speed", {30, 50}}, {"cone", {{"max_angle_deg", 10}}}}},
                                                                   {"size", {{"initial", {20, 40}}}}, {"renderer", {{"blend", "Translucent"}}},
                                                                   {"color", {{"over_life", {{0, 0.03, 0.03, 0.03, 0.5}, {1, 0.03, 0.03, 0.03, 0}}}}}})}}};
    lib["sys:FX_Torch_Wall"] = lib["torch_flame"];
    lib["hit_generic"] = {{"emitters", {sprite("sparks", "T_Spark_4x4", burst), light(1, 0.7, 0.4, 300, false)}}};
    lib["hit_crit"] = one(sprite("flash", "T_Glow", {{"spawn", {{"loop_duration", 0.1}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 1}, {"time", 0}}}}}},
                                                     {"size", {{"initial", {80, 80}}}}, {"color", {{"over_life", {{0, 2, 2, 1.5, 1}, {1, 1, 1, 1, 0}}}}}}));
    lib["hit_flesh_slash"] = one(sprite("blood", "T_Puff", puff));
    lib["hit_flesh_blunt"] = one(sprite("dust", "T_Puff", puff));
    lib["hit_bone_broken"] = one(sprite("chips", "T_Spark_4x4", burst));
    lib["hit_metal_sparks"] = one({{"name", "gpu_sparks"}, {"sim", "GPU"},
                                   {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/T_Streak.png"}}}});
    lib["projectile_fire_impact"] = {{"emitters", {sprite("fire", "T_Spark_4x4", burst), sprite("smoke", "T_Puff", puff)}}};
    lib["projectile_ice_impact"] = one(sprite("ice", "T_Glow", burst));
    lib["trap_fire_burn"] = one(sprite("burn", "T_Glow", glow));
    lib["goblin_shaman_cast"] = one(sprite("cast", "T_Glow", glow));
    lib["goblin_shaman_missile"] = {{"emitters", {sprite("core", "T_Glow", glow),
                                                  sprite("trail", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"rate", 30}}},
                                                                              {"ribbon_width_over_life", {{0, 16}, {1, 3}}},
                                                                              {"color", {{"over_life", {{0, 2, 1.8, 1.4, 1}, {1, 1, 0.5, 0.2, 0}}}}}})}}};
    lib["goblin_shaman_hit"] = one(sprite("hit", "T_Spark_4x4", burst));
    lib["skeleton_wizard_missile"] = one(sprite("core", "T_Glow", glow));
    lib["portal_red"] = {{"emitters", {sprite("swirl", "T_Glow", glow), light(1, 0.2, 0.1, 500, true)}}};
    lib["portal_blue"] = {{"emitters", {sprite("swirl", "T_Glow", glow), light(0.2, 0.4, 1, 500, true)}}};
    lib["altar_relive"] = one(sprite("rise", "T_Glow", glow));
    // A beam lays out the points it spawns in a frame along its line and
    // drops the last frame's: it needs several a frame at any frame rate.
    lib["totem_summon_line"] = one(sprite("line", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"rate", 600}}},
                                                              {"ribbon_width", {0, 0, 8}}, {"color_along", {{0, 1, 1, 1, 1}, {1, 0.5, 0.5, 1, 1}}}}));
    lib["sword_swing_trail"] = one(sprite("swing", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"per_unit", {{"per_100cm", 40}}}}},
                                                               {"lifetime", {0.2, 0.25}}}));
    lib["debris_fall"] = one({{"name", "rocks"}, {"sim", "CPU"}, {"lifetime", {1.0, 1.5}},
                              {"spawn", {{"loop_duration", 0.2}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 8}, {"time", 0}}}}}},
                              {"velocity", {{"speed", {100, 250}}, {"cone", {{"max_angle_deg", 40}}}}}, {"gravity", -980},
                              {"renderer", {{"type", "Mesh"}, {"texture", "/Game/FX/Textures/T_Rock.png"}, {"blend", "Masked"}, {"mesh_glb", {"fx/SM_Debris.glb"}}}},
                              {"color", {{"initial", {0.1, 0.085, 0.07, 1}}}}});
    J short_burst = burst;
    short_burst["lifetime"] = {0.2, 0.3};
    lib["sparks_to_smoke"] = {{"emitters", {sprite("sparks", "T_Spark_4x4", short_burst),
                                            sprite("smoke", "T_Puff", {{"lifetime", {0.6, 0.9}}, {"renderer", {{"blend", "Translucent"}}},
                                                                       {"spawn", {{"events", {{{"mode", 1}, {"source_event", "DeathEvent"}, {"source_emitter", "sparks"},
                                                                                               {"spawn_number", 1}, {"max_events_per_frame", 0}}}}}},
                                                                       {"color", {{"over_life", {{0, 0.03, 0.03, 0.03, 0.6}, {1, 0.03, 0.03, 0.03, 0}}}}}})}}};
    lib["ember_no_lifetime"] = one({{"name", "ember"}, {"sim", "GPU"}, {"gpu_modules", {"GravityForce"}},
                                    {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/T_Glow.png"}}}});
    lib["reject_refraction"] = one(sprite("Refraction_01", "T_Glow", J::object()));
    lib["reject_disabled"] = one(sprite("off", "T_Glow", {{"enabled", false}}));
    lib["reject_missing_mesh"] = one({{"name", "gone"}, {"lifetime", 1}, {"renderer", {{"type", "Mesh"}, {"mesh_glb", {"fx/SM_None.glb"}}}},
                                      {"color", {{"initial", {1, 1, 1, 1}}}}});
    lib["sys:FX_Escape_Glow"] = lib["portal_blue"];
    lib["sys:goblin_shaman_missile"] = lib["goblin_shaman_missile"];
    lib["sys:NS_Shaman_Hand"] = one(sprite("hand", "T_Glow", glow));
    // The skill effects of the effect materials' demo keep their names.
    // They emit steadily, so a skill's phase shows while it lasts; the floor
    // fade's sprites are large enough to cut the floor.
    for (const auto& [name, material] : kDemoSkillEffects) {
        const bool floor = name == "fx_soft_fade_floor";
        lib[std::string(name)] = {{"emitters", {{{"name", "main"}, {"sim", "CPU"}, {"lifetime", {0.4, 0.8}},
                                                 {"spawn", {{"rate", floor ? 6 : 14}}},
                                                 {"size", {{"initial", floor ? J{60, 90} : J{15, 30}}}},
                                                 {"renderer", {{"type", "Sprite"}, {"material", "/Game/FX/Materials/" + std::string(material)}}}}}}};
    }
    const fs::path fx = root / "recovered/effects";
    if (!write_text(fx / "effects.json", lib.dump(1) + "\n")) return false;
    // The shaman's cast montage on the figure's hand (and a bone it lacks).
    J hand_fx = {{"system", "/Game/FX/NS_Shaman_Hand"}, {"start", 0.2}, {"duration", 1.5}};
    hand_fx["chain"] = J::array({J::array({"Bip001-R-Finger", J::array({0, 0, 0})}), J::array({"Head", J::array({0, 0, 5})})});
    J monster_vfx = J::object();
    monster_vfx["AM_Goblin_Shaman_Summon"] = J::array({hand_fx});
    J bolt = J::object();
    bolt["niagara"] = J::array({J{{"system", "/Game/FX/goblin_shaman_missile"}, {"scale", {1, 1, 1}}},
                                J{{"system", "/Game/FX/NS_Shaman_Hand"}, {"location", {-20, 0, 0}}, {"scale", {0.5, 0.5, 0.5}}}});
    bolt["sounds"] = J{{"LaunchSound", {"Play_Shaman_Launch"}}, {"LoopSound", {"Play_Shaman_Loop"}},
                       {"WooshSounds", {"Play_Shaman_Woosh"}}};
    J actor_vfx = J::object();
    actor_vfx["abilities"]["AM_Goblin_Shaman_Summon"] = J::array({J{{"actor", "BP_ShamanBolt_C"}, {"via", "SpawnActor"}}});
    actor_vfx["actors"]["BP_ShamanBolt_C"] = bolt;
    if (!write_text(fx / "monster_vfx.json", monster_vfx.dump(1) + "\n") ||
        !write_text(fx / "monster_actor_vfx.json", actor_vfx.dump(1) + "\n"))
        return false;
    // Torches: forty in the first floor's hall, a few on the second; one
    // escape point per floor.
    for (const std::string_view floor : {"L_Dungeon_Official_01", "L_Dungeon_Official_02"}) {
        J placed = J::array();
        const int n = floor.ends_with("01") ? 40 : 8;
        for (int i = 0; i < n; ++i)
            placed.push_back({{"system", "/Game/FX/FX_Torch_Wall"}, {"pos", {(i % 10) * 300 - 1350, (i / 10) * 400 - 600, 180}},
                              {"rot", {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {"scale", {1, 1, 1}}});
        placed.push_back({{"system", "/Game/FX/NS_NotInLibrary"}});
        const J escapes = {{{"point", {0, 0, 0}}, {"effects", {{{"system", "/Game/FX/FX_Escape_Glow"}, {"pos", {0, 0, 20}}}}}}};
        if (!write_text(root / "recovered/maps" / (std::string(floor) + "-vfx.json"), placed.dump(1) + "\n") ||
            !write_text(root / "recovered/maps" / (std::string(floor) + "-escape-vfx.json"), escapes.dump(1) + "\n"))
            return false;
    }
    // The textures: a 4 x 4 spark flipbook, a puff, a streak and a glow, with
    // the additive and mesh variants of the glow and the puff.
    const auto spark = paint(64, 64, [](int x, int y) {
        const int frame = (y / 16) * 4 + x / 16;
        const float r = 7.0f - 0.35f * static_cast<float>(frame);
        const float dx = static_cast<float>(x % 16) - 7.5f, dy = static_cast<float>(y % 16) - 7.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy) / r);
        return Px{255, static_cast<std::uint8_t>(230 - 8 * frame), 120, static_cast<std::uint8_t>(a * 255.0f)};
    });
    auto round = [](std::uint8_t c, float power) {
        return paint(32, 32, [c, power](int x, int y) {
            const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
            const float a = std::pow(unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy)), power);
            return Px{c, c, c, static_cast<std::uint8_t>(a * 255.0f)};
        });
    };
    const auto streak = paint(32, 8, [](int x, int y) {
        const float a = unit_clamp(1.0f - std::fabs(static_cast<float>(y) - 3.5f) / 3.5f) *
                        unit_clamp(static_cast<float>(x) / 31.0f + 0.2f);
        return Px{255, 240, 200, static_cast<std::uint8_t>(a * 255.0f)};
    });
    // The debris' stone: opaque, mottled.
    const auto rock = paint(8, 8, [](int x, int y) {
        const auto c = static_cast<std::uint8_t>(150 + ((x * 7 + y * 13) % 5) * 20);
        return Px{c, c, c, 255};
    });
    // The prepared variants are found by the texture's file name alone.
    const std::pair<std::string, whorl::gfx::Image> images[] = {
        {"T_Spark_4x4.png", spark}, {"T_Puff.png", round(200, 1.0f)}, {"T_Streak.png", streak}, {"T_Glow.png", round(255, 2.0f)},
        {"T_Rock.png", rock}};
    for (const auto& [file, img] : images) {
        const auto png = whorl::gfx::encode_png(img.width, img.height, img.rgba);
        for (const char* prefix : {"", "add_", "geo_", "geo_add_"}) {
            const fs::path path = root / "assets/generated/effects" / (std::string(prefix) + file);
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            if (!write_bytes(path, png.data(), png.size())) return false;
        }
    }
    // Material overrides: the keys are source material paths as the glTF
    // extras name them.
    const J overrides = {{"/Game/Demo/Materials/M_Grate", {{"alpha", "mask"}, {"clip", 0.5}, {"double_sided", true}}},
                         {"/Game/Demo/Materials/M_Lamp", {{"emissive", {4, 2.5, 1}}}},
                         {"/Game/Demo/Materials/M_Stone", {{"tint", {0.8, 0.75, 0.7}}}}};
    const J unresolved = {{"SM_Demo_Pool", {{"look", "water"}, {"color", {0.1, 0.3, 0.6}}}},
                          {"SM_Demo_Proxy", {{"look", "hidden"}}}};
    if (!write_text(root / "recovered/materials/overrides.json", overrides.dump(1) + "\n") ||
        !write_text(root / "recovered/materials/unresolved_meshes.json", unresolved.dump(1) + "\n"))
        return false;
    // Debris: twelve triangles.
    GltfWriter w;
    GltfWriter::MaterialDesc stone;
    stone.name = "Debris";
    stone.base_color = {0.5f, 0.45f, 0.4f, 1.0f};
    const int mesh = w.add_mesh("SM_Debris", {{whorl::gfx::cuboid(glm::vec3(0.06f, 0.04f, 0.05f)), w.add_material(stone)}});
    w.add_scene({w.add_node({.name = "SM_Debris", .mesh = mesh})});
    std::error_code ec;
    fs::create_directories(root / "assets/fx", ec);
    return write_bytes(root / "assets/fx/SM_Debris.glb", w.glb());
}

// The material overrides' showcase: a cell of crypt floor 1 beside the
// player's start whose materials name their source paths in the extras as
// the converted maps do, so that every override of overrides.json and both
// unresolved meshes apply on the demo root: a grate cut out of a barred
// texture, a lamp that glows, a tinted stone block, a water pool and a
// hidden proxy box.
bool write_demo_material_showcase(const fs::path& root) {
    GltfWriter w;
    std::vector<std::uint8_t> bars;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool bar = x % 4 == 0 || y % 8 == 0;
            bars.insert(bars.end(), {90, 80, 70, static_cast<std::uint8_t>(bar ? 255 : 0)});
        }
    auto material = [&](const char* name, glm::vec4 colour, std::string source, int texture = -1) {
        GltfWriter::MaterialDesc m;
        m.name = name;
        m.base_color = colour;
        m.base_color_texture = texture;
        m.roughness = 0.8f;
        m.extras_json = source.empty() ? "{}" : R"({"unrealMaterial": ")" + source + R"("})";
        return w.add_material(m);
    };
    const int grate = material("M_Grate", glm::vec4(1.0f), "/Game/Demo/Materials/M_Grate",
                               w.add_image(whorl::gfx::encode_png(16, 16, bars)));
    const int lamp = material("M_Lamp", {1.0f, 0.85f, 0.6f, 1.0f}, "/Game/Demo/Materials/M_Lamp");
    const int stone = material("M_Stone", {0.6f, 0.6f, 0.6f, 1.0f}, "/Game/Demo/Materials/M_Stone");
    const int plain = material("M_Unresolved", {0.5f, 0.5f, 0.5f, 1.0f}, "");
    std::vector<int> roots;
    auto node = [&](const char* mesh_name, whorl::gfx::Mesh mesh, int mat, glm::vec3 at) {
        roots.push_back(w.add_node({.name = std::string(mesh_name) + "_Node",
                                    .translation = at,
                                    .mesh = w.add_mesh(mesh_name, {{std::move(mesh), mat}})}));
    };
    // View metres in the level's frame: the start stands at (3, 0.9, 5).
    node("SM_Demo_Grate", whorl::gfx::cuboid({0.02f, 0.8f, 0.8f}), grate, {6.0f, 0.8f, 5.0f});
    node("SM_Demo_Lamp", whorl::gfx::uv_sphere(0.15f, 12, 8), lamp, {6.0f, 2.0f, 6.2f});
    node("SM_Demo_Block", whorl::gfx::cuboid(glm::vec3(0.3f)), stone, {6.0f, 0.3f, 3.6f});
    node("SM_Demo_Pool", whorl::gfx::plane({0.6f, 0.6f}), plain, {4.8f, 0.02f, 6.4f});
    node("SM_Demo_Proxy", whorl::gfx::cuboid(glm::vec3(0.25f)), plain, {4.8f, 0.6f, 3.6f});
    w.add_scene(roots, "Showcase");
    const std::string level = "L_Dungeon_Official_01";
    const std::string scene = "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/Dungeon/" + level +
                              "_MaterialShowcase.gltf";
    const fs::path file = root / "assets" / scene;
    if (!write_text(file, w.gltf(level + "_MaterialShowcase.bin")) ||
        !write_bytes(file.parent_path() / (level + "_MaterialShowcase.bin"), w.buffer()))
        return false;
    const nlohmann::json cells = nlohmann::json::array({{{"scene", scene}, {"min", {4.0, 0.0, 3.0}}, {"max", {7.0, 3.0, 7.0}}, {"nodes", 5}}});
    return write_text(root / "recovered/maps" / (level + "-cells.json"), cells.dump(1) + "\n");
}
}  // namespace

// The item side of the demo root: the configuration cache's item, gear,
// loot, role, level and market rows replaced by one coherent set, and the
// throwables' blueprint exports with the throw and drink montages.
bool write_demo_items(const fs::path& root) {
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::demo_item_tables(*tables);
    return write_demo_config(root, *tables) && gs_sim::write_demo_throwables(root);
}

// The monsters: exports, attribute curve, trees and prepared records.
bool write_demo_monsters_data(const fs::path& root) {
    if (gs_sim::write_demo_monsters(root)) return true;
    std::fprintf(stderr, "make_demo_data: cannot write the demo monsters\n");
    return false;
}

// Every monster row the demo does not model gets a one-attack montage (its
// kit is timings only) and an attribute curve row, and the curve gets the
// training dummy's and the druid treant's rows, so the game-data report has
// no line for them and the arena fills.
std::string demo_attack_montage(const std::string& name, const std::string& anim) {
    return R"([{"Type":"AnimMontage","Name":")" + name + R"(","Properties":{"SequenceLength":1,
        "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.4,"Duration":0.2}],
        "SlotAnimTracks":[{"AnimTrack":{"AnimSegments":[{"AnimReference":{"ObjectName":"AnimSequence')" +
           anim + R"('"},"StartPos":0,"AnimStartTime":0,"AnimEndTime":1,"AnimPlayRate":1}]}}]}}])";
}

bool write_demo_other_monsters(const fs::path& root) {
    const std::string monster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";
    const fs::path curve_file =
        root / "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json";
    std::ifstream in(curve_file);
    nlohmann::json curve = nlohmann::json::parse(in, nullptr, false);
    if (!curve.is_array() || curve.empty() || !curve[0].contains("Rows")) {
        std::fprintf(stderr, "make_demo_data: the demo monster curve is not readable\n");
        return false;
    }
    nlohmann::json& rows = curve[0]["Rows"];
    auto add_row = [&](const std::string& group, double health, double attack, double speed) {
        if (rows.contains(group + ".Attr.MaxHealthBase")) return;
        const std::pair<const char*, double> values[] = {
            {"MaxHealthBase", health}, {"RightWeaponAttack", attack}, {"MoveSpeedBase", speed},
            {"SightDistanceBase", 1200.0}, {"HearingDistanceBase", 800.0}, {"AngleSpeedBase", 360.0}};
        for (const auto& [attr, value] : values)
            rows[group + ".Attr." + attr] = {{"Keys", {{{"Time", 1}, {"Value", value}}}}};
    };
    add_row("Dummy", 1000.0, 0.0, 0.0);
    add_row("DryadSummoned", 300.0, 10.0, 0.0);
    std::vector<gs_sim::MonsterTableRow> all(gs_sim::monster_table_regular().begin(),
                                             gs_sim::monster_table_regular().end());
    all.insert(all.end(), gs_sim::monster_table_big().begin(), gs_sim::monster_table_big().end());
    for (const auto& row : all) {
        add_row(std::string(row.name), 100.0, 8.0, 300.0);
        std::string_view stem = row.folder;
        while (stem.starts_with("M_")) stem.remove_prefix(2);
        const fs::path anim = root / (monster + std::string(row.folder) + "/Animation");
        if (fs::exists(anim) || fs::exists(root / (monster + std::string(row.folder) + "/Ability")))
            continue;
        std::vector<std::string> attacks = {"Attack1"};
        if (row.name == "Treant") attacks.push_back("Attack2");
        for (const auto& a : attacks) {
            const std::string name = "AM_" + std::string(stem) + "_" + a;
            const std::string text = demo_attack_montage(name, "M_" + std::string(stem) + "_" + a);
            if (!whorl::write_file_atomic(anim / (name + ".json"), text)) return false;
        }
    }
    return whorl::write_file_atomic(curve_file, curve.dump()).has_value();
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
    auto source_of = [&](std::uint64_t id) -> std::string {
        for (const Tone& t : tones)
            if (t.id == id) return t.source;
        return "Demo/" + std::to_string(id);
    };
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
        if (in) index = nlohmann::ordered_json::parse(in, nullptr, false);
        if (!index.is_object() || !index["events"].is_array())
            index = {{"events", nlohmann::ordered_json::array()}};
    }
    auto& list = index["events"];
    for (const auto& [name, ids] : events) {
        nlohmann::ordered_json media = nlohmann::ordered_json::array();
        for (auto id : ids) media.push_back({{"id", id}, {"source", source_of(id)}});
        nlohmann::ordered_json ev = {{"name", name}, {"media", media}};
        bool replaced = false;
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
    nlohmann::ordered_json limits = {
        {"1101", {{"group", 1}, {"max", 2}, {"kill_newest", false}, {"global", false}}},
        {"1102", {{"group", 1}, {"max", 2}, {"kill_newest", false}, {"global", false}}},
        {"1005", {{"group", 2}, {"max", 1}, {"kill_newest", true}, {"global", true}}},
        {"1109", {{"group", 3}, {"max", 4}, {"kill_newest", true}, {"global", true}}},
    };
    nlohmann::ordered_json steps = nlohmann::ordered_json::object();
    for (const char* e : {"Play_Footstep_Walk_1P", "Play_Footstep_Crouch_1P"})
        steps[e] = {{"surfaces", {{"Stone", {1101}}, {"Wood", {1102}}}}, {"default", "Stone"}};
    // The landing row names no default: "Stone" applies.
    steps["Play_Footstep_Land_1P"] = {{"surfaces", {{"Stone", {1101}}, {"Wood", {1102}}}}};
    nlohmann::ordered_json states = {
        {"Play_Amb_Crypt_Loop", {{"states", {{"Hall", "Amb"}, {"Nook", "Music"}}}, {"default", "Amb"}}}};
    nlohmann::ordered_json emitter_ids = {{"Play_Crypt_Brazier_Loop", {1109}}, {"Play_Crypt_Drip", {1110}}};
    if (!put("audio/index.json", index) || !put("recovered/sound_limits.json", limits) ||
        !put("recovered/footsteps.json", steps) || !put("recovered/ambience_states.json", states) ||
        !put("recovered/emitter_sounds.json", emitter_ids))
        return false;
    const nlohmann::ordered_json first_floor = {
        {"ambient", {{{"event", "Play_Amb_Crypt_Loop"}}, {{"event", "Play_UI_Crypt_Sting"}}}},
        {"emitters",
         {{{"event", "Play_Crypt_Brazier_Loop"}, {"pos", {600, 500, 100}}},
          {{"event", "Play_Crypt_Drip"}, {"pos", {2000, 500, 250}}}}},
        {"volumes",
         {{{"state", "Hall"}, {"min", {0, 0, -200}}, {"max", {1200, 1000, 500}}, {"priority", 1}},
          {{"state", "Nook"}, {"min", {100, 300, -200}}, {"max", {400, 700, 500}}, {"priority", 2}}}},
    };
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
    nlohmann::ordered_json bps = nlohmann::ordered_json::parse(bp_in, nullptr, false);
    bp_in.close();
    std::ifstream index_in(root / "audio" / "index.json", std::ios::binary);
    nlohmann::ordered_json index = nlohmann::ordered_json::parse(index_in, nullptr, false);
    index_in.close();
    if (!bps.is_object() || !index.is_object() || !index["events"].is_array()) {
        std::fprintf(stderr, "make_demo_data: the monster blueprints or the sound index are not readable\n");
        return false;
    }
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
        if (!bp.is_object()) continue;
        const std::string m = std::string("Play_M_") + v.stem;
        if (v.loop) {
            bp["alive_loop_sound"] = m + "_Scurry_Loop";
            add_event(m + "_Scurry_Loop", tones[2]);
        }
        bp["combat_sound"] = m + "_Alert";
        bp["hit_sounds"] = {m + "_Hurt"};
        bp["hit_heavy_sounds"] = {m + "_Hurt_Heavy"};
        bp["death_sounds"] = {m + "_Death"};
        add_event(m + "_Alert", tones[3]);
        add_event(m + "_Hurt", tones[0]);
        add_event(m + "_Hurt_Heavy", tones[0]);
        add_event(m + "_Death", tones[1]);
    }
    return whorl::write_file_atomic(bp_file, bps.dump(1) + "\n").has_value() &&
           whorl::write_file_atomic(root / "audio" / "index.json", index.dump(2) + "\n").has_value();
}

// ---------------------------------------------------------------- first-person arms and held items

namespace {

// The first-person clips the demo's bodies load (the sets of the demo
// weapons, the torch, the potion and the panther, and the skill rows), under
// the shared animation folder without ".glb".
constexpr const char* kFirstPersonClips[] = {
    "1st/Classes_DeathKnight/A_Classes_DeathKnight_Skill2_Cast_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidElf_PantherSkillQ_Elf_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidPanther_SkillE_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidPanther_SkillE_Cancel_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_Aiming_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_FullRelease_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_Guiding_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillE_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_Cancle_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage4_1st",
    "1st/Fighter/A_Classes_Fighter_Skill1_Cast_1st",
    "1st/Fighter/A_Classes_Fighter_Skill2_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_AimFire_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_AimLoop_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Draw_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_HipFire_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_HipReload_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Idle_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Run_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Walk_1st",
    "1st/OtherItems/A_Potion_Sub_Drink_1st",
    "1st/OtherItems/A_Potion_Sub_Idle_1st",
    "1st/OtherItems/A_Potion_Sub_Run_1st",
    "1st/OtherItems/A_Potion_Sub_Walk_1st",
    "1st/OtherItems/A_Torch_Sub_Draw_1st",
    "1st/OtherItems/A_Torch_Sub_Hold_1st_OnIdle",
    "1st/OtherItems/A_Torch_Sub_Idle_1st",
    "1st/OtherItems/A_Torch_Sub_Run_1st",
    "1st/OtherItems/A_Torch_Sub_Throw_1st",
    "1st/OtherItems/A_Torch_Sub_Walk_1st",
    "1st/Rogue/A_Classes_Rogue_Skill2_Cast_1st",
    "1st/Rogue/A_Classes_Rogue_Skill3_Cast_1st",
    "1st/Staff/A_Staff_Combo1_1st",
    "1st/Staff/A_Staff_Combo2_1st",
    "1st/Staff/A_Staff_Draw_1st",
    "1st/Staff/A_Staff_Idle_1st",
    "1st/Staff/A_Staff_Recharge_1st",
    "1st/Staff/A_Staff_Run_1st",
    "1st/Staff/A_Staff_Skill_CastFailed",
    "1st/Staff/A_Staff_Skill_Fire_1st",
    "1st/Staff/A_Staff_Skill_Fire_Cancel_1st",
    "1st/Staff/A_Staff_Skill_ThunderFail_1st",
    "1st/Staff/A_Staff_Skill_Thunder_1st",
    "1st/Staff/A_Staff_Walk_1st",
    "1st/Sword/A_Sword_Draw_1st",
    "1st/Sword/A_Sword_Guard_1st",
    "1st/Sword/A_Sword_HeavyAttack_1st_Iteration",
    "1st/Sword/A_Sword_Idle_1st",
    "1st/Sword/A_Sword_QuickAttack1_1st_Iteration",
    "1st/Sword/A_Sword_QuickAttack2_1st_Iteration",
    "1st/Sword/A_Sword_QuickAttack3_1st_Iteration",
    "1st/Sword/A_Sword_Run_1st",
    "1st/Sword/A_Sword_Walk_1st",
    "1st/SwordMaster/A_Classes_SwordMaster_Skill1_Idle_1st",
    "1st/SwordMaster/A_Classes_SwordMaster_Skill1_Release_1st",
    "1st/Sword_Shield/A_Sword_Shield_CastShield_1st",
    "1st/Sword_Shield/A_Sword_Shield_Draw_1st",
    "1st/Sword_Shield/A_Sword_Shield_Guard_1st",
    "1st/Sword_Shield/A_Sword_Shield_Guard_Counter_1st",
    "1st/Sword_Shield/A_Sword_Shield_HeavyAttack_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_Idle_1st",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack1_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack2_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack3_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack4_1st_Iteration_Anim",
    "1st/Sword_Shield/A_Sword_Shield_Run_1st",
    "1st/Sword_Shield/A_Sword_Shield_Walk_1st",
    "1st/Unarmed/A_Unarmed_Main_Idle_1st",
    "1st/Unarmed/A_Unarmed_MoveFront_1st",
    "1st/priest/A_Classes_Priest_Skill1_Cast_1st",
    "1st/priest/A_Classes_Priest_Skill1_Cast_Self_1st",
    "1st/priest/A_Classes_Priest_Skill2_Cast_1st",
    "1st/priest/A_Classes_Priest_Skill2_ChargeBegin_1st",
    "1st/priest/A_Classes_Priest_Skill2_Failed_1st",
    "1st/priest/A_Classes_Priest_V2_Skill2_Cast_Self_1st",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Classes_DruidElf_PantherSkillQ_Panthe_3rd",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Attack01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Attack02",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Idle01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Jump01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_RunFront",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_WalkFront",
};

// The arms rig: Point_Camera under the spine, the hands with their weapon
// points, an arm mesh on each hand and a body mesh the view hides by its
// material. The rig faces +Z; the view turns it a half turn about Y.
void add_arms_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int pelvis = w.add_node({.name = "Bip001", .translation = {0, 1.0f, 0}});
    int spine = w.add_node({.name = "Bip001-Spine", .translation = {0, 0.45f, 0}});
    int camera = w.add_node({.name = "Point_Camera", .translation = {0, 0.2f, 0.05f}});
    int r_hand = w.add_node({.name = "Bip001-R-Hand", .translation = {-0.2f, -0.05f, 0.45f}});
    int l_hand = w.add_node({.name = "Bip001-L-Hand", .translation = {0.2f, -0.05f, 0.45f}});
    int r_point = w.add_node({.name = "Point_Weapon_R01", .translation = {0, 0, 0.02f}});
    int l_point = w.add_node({.name = "Point_Weapon_L01", .translation = {0, 0, 0.02f}});
    w.add_child(armature, root);
    w.add_child(root, pelvis);
    w.add_child(pelvis, spine);
    w.add_child(spine, camera);
    w.add_child(spine, r_hand);
    w.add_child(spine, l_hand);
    w.add_child(r_hand, r_point);
    w.add_child(l_hand, l_point);
    if (with_mesh) {
        GltfWriter::MaterialDesc arm;
        arm.name = "MI_Man0001_Arm";
        arm.base_color = {0.78f, 0.6f, 0.48f, 1.0f};
        GltfWriter::MaterialDesc body;
        body.name = "MI_Man0001_Body";
        body.base_color = {0.3f, 0.3f, 0.35f, 1.0f};
        const int m_arm = w.add_material(arm), m_body = w.add_material(body);
        whorl::gfx::Mesh forearm = whorl::gfx::cuboid(glm::vec3(0.04f, 0.04f, 0.18f));
        for (auto& p : forearm.positions) p.z -= 0.16f;
        const int arm_mesh = w.add_mesh("SK_Man_Arm", {{forearm, m_arm}});
        for (int hand : {r_hand, l_hand}) w.add_child(hand, w.add_node({.name = "SK_Man_Arm", .mesh = arm_mesh}));
        const int body_mesh = w.add_mesh("SK_Man_Body", {{whorl::gfx::cuboid(glm::vec3(0.25f, 0.4f, 0.15f)), m_body}});
        w.add_child(spine, w.add_node({.name = "SK_Man_Body", .mesh = body_mesh}));
    }
    w.add_scene({armature});
}

// The panther's fore body: its head under the neck node, which the view
// scales to nothing while the camera sits in it.
void add_panther_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int pelvis = w.add_node({.name = "Bip001", .translation = {0, 0.7f, 0}});
    int neck = w.add_node({.name = "Bip001-Neck1", .translation = {0, 0.15f, 0.45f}});
    int camera = w.add_node({.name = "Point_Camera", .translation = {0, 0.25f, 0.1f}});
    w.add_child(armature, root);
    w.add_child(root, pelvis);
    w.add_child(pelvis, neck);
    w.add_child(neck, camera);
    if (with_mesh) {
        GltfWriter::MaterialDesc fur;
        fur.name = "MI_Panther";
        fur.base_color = {0.12f, 0.1f, 0.1f, 1.0f};
        const int m = w.add_material(fur);
        const int body = w.add_mesh("SK_Panther_Body", {{whorl::gfx::cuboid(glm::vec3(0.2f, 0.2f, 0.5f)), m}});
        const int head = w.add_mesh("SK_Panther_Head", {{whorl::gfx::uv_sphere(0.15f, 12, 8), m}});
        w.add_child(pelvis, w.add_node({.name = "SK_Panther_Body", .mesh = body}));
        w.add_child(neck, w.add_node({.name = "SK_Panther_Head", .mesh = head}));
    }
    w.add_scene({armature});
}

whorl::gfx::Mesh moved(whorl::gfx::Mesh m, glm::vec3 by) {
    for (auto& p : m.positions) p += by;
    return m;
}

// One held model: a few primitives under one node; `glass` adds a bottle
// whose material the views replace by their shared glass.
bool write_held_model(const fs::path& file, glm::vec4 color, std::vector<whorl::gfx::Mesh> parts, bool glass) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "MI_Held";
    md.base_color = color;
    md.roughness = 0.4f;
    md.metallic = 0.6f;
    const int m = w.add_material(md);
    std::vector<std::pair<whorl::gfx::Mesh, int>> prims;
    for (auto& p : parts) prims.emplace_back(std::move(p), m);
    if (glass) {
        GltfWriter::MaterialDesc g;
        g.name = "MI_Glass";
        g.base_color = {0.9f, 0.95f, 1.0f, 0.3f};
        prims.emplace_back(whorl::gfx::uv_sphere(0.06f, 12, 8), w.add_material(g));
    }
    const std::string name = file.stem().string();
    const int mesh = w.add_mesh(name, prims);
    w.add_scene({w.add_node({.name = name, .mesh = mesh})});
    return write_bytes(file, w.glb());
}

// ---------------------------------------------------------------- screen and HUD art
//
// The pictures the screens and the HUD name that the UI set above leaves
// out, and the table rows they need: title banner, result background and
// banner, a role and a career icon per class (a colour and the class
// initial), an icon for every item row (given its icon reference), the skill,
// buff and potion icons, one flask per family with its "_0101" key, and the
// test room's chest source 174 (a main-hand sword and a potion stack).

// A 5 x 7 letter, rows from the top, the low five bits left to right.
std::array<std::uint8_t, 7> demo_glyph(char c) {
    switch (c) {
        case 'D': return {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
        case 'F': return {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};
        case 'L': return {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
        case 'P': return {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
        case 'R': return {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
        case 'S': return {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
        case 'W': return {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11};
        default: return {0, 0, 0, 0, 0, 0, 0};
    }
}

// A square icon: a colour with a darker rim and, when given, a letter.
whorl::gfx::Image demo_icon(std::uint32_t side, Px colour, char letter = 0, bool round = false) {
    const auto glyph = demo_glyph(letter);
    const int cell = static_cast<int>(side) / 10;
    return paint(side, side, [&](int x, int y) {
        const float c = static_cast<float>(side) * 0.5f;
        const float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c) / c;
        if (round && d > 1.0f) return Px{0, 0, 0, 0};
        const int gx = (x - static_cast<int>(side) / 2 + 5 * cell / 2), gy = (y - static_cast<int>(side) / 2 + 7 * cell / 2);
        if (letter != 0 && cell > 0 && gx >= 0 && gy >= 0 && gx < 5 * cell && gy < 7 * cell &&
            ((glyph[static_cast<std::size_t>(gy / cell)] >> (4 - gx / cell)) & 1))
            return Px{245, 238, 220, 255};
        const int edge = std::min({x, y, static_cast<int>(side) - 1 - x, static_cast<int>(side) - 1 - y});
        const bool rim = round ? d > 0.86f : edge < static_cast<int>(side) / 16 + 1;
        const float shade = rim ? 0.5f : 1.0f - 0.35f * std::min(d, 1.0f);
        return Px{static_cast<std::uint8_t>(colour[0] * shade), static_cast<std::uint8_t>(colour[1] * shade),
                  static_cast<std::uint8_t>(colour[2] * shade), colour[3]};
    });
}

// A colour of its own for index `i` of `n`: hues around the circle.
Px demo_hue(std::size_t i, std::size_t n) {
    const float h = 6.0f * static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 1));
    const float f = h - std::floor(h);
    const float v = 220.0f, lo = 60.0f;
    float r = lo, g = lo, b = lo;
    switch (static_cast<int>(h) % 6) {
        case 0: r = v; g = lo + (v - lo) * f; break;
        case 1: r = v - (v - lo) * f; g = v; break;
        case 2: g = v; b = lo + (v - lo) * f; break;
        case 3: g = v - (v - lo) * f; b = v; break;
        case 4: b = v; r = lo + (v - lo) * f; break;
        default: b = v - (v - lo) * f; r = v; break;
    }
    return Px{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

bool save_demo_image(const fs::path& file, const whorl::gfx::Image& image) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (auto r = whorl::gfx::save_image(file, image); !r) {
        std::fprintf(stderr, "make_demo_data: cannot write %s: %s\n", file.string().c_str(), r.error().chain().c_str());
        return false;
    }
    return true;
}


// The arms and panther rigs with their clips, the demo's held models, the
// energy bar's images and the flask decal.
bool write_demo_first_person(const fs::path& root) {
    const fs::path assets = root / "assets";
    const std::string models = "models/Gloomspindle/Content/ZHQ/";
    GltfWriter arms;
    add_arms_skeleton(arms, true);
    if (!write_bytes(assets / (models + "Character/Shared/Animation/Skeleton/SKM_Man_0001.glb"), arms.glb()))
        return false;
    GltfWriter panther;
    add_panther_skeleton(panther, true);
    if (!write_bytes(assets / (models + "Character/Shared/Animation/3rd/Classes_DruidPanther/Leopard/SKM_Panther.glb"),
                     panther.glb()))
        return false;
    // Each clip swings the right hand and nods the left (the panther: its
    // neck); 1 s long, the torch raise 3 s (raise, hold loop, lower).
    const fs::path anims = assets / "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation";
    for (const char* clip : kFirstPersonClips) {
        const std::string_view name(clip);
        const bool is_panther = name.starts_with("3rd/");
        const float length = name.ends_with("Hold_1st_OnIdle") ? 3.0f : 1.0f;
        GltfWriter cw;
        if (is_panther) {
            add_panther_skeleton(cw, false);
        } else {
            add_arms_skeleton(cw, false);
        }
        std::vector<float> times, swing, nod;
        for (int k = 0; k <= 6; ++k) {
            const float f = static_cast<float>(k) / 6.0f;
            const float a = std::sin(f * std::numbers::pi_v<float>);
            times.push_back(length * f);
            const glm::quat q =
                glm::angleAxis(-0.9f * a, glm::vec3(1, 0, 0)) * glm::angleAxis(0.4f * a, glm::vec3(0, 1, 0));
            const glm::quat n = glm::angleAxis(0.25f * a, glm::vec3(1, 0, 0));
            swing.insert(swing.end(), {q.x, q.y, q.z, q.w});
            nod.insert(nod.end(), {n.x, n.y, n.z, n.w});
        }
        // Nodes in the order the skeletons add them: 5 is the right hand
        // (3 the panther's neck), 6 the left hand.
        std::vector<GltfWriter::Channel> channels{
            {is_panther ? 3 : 5, "rotation", whorl::Interpolation::Linear, times, swing}};
        if (!is_panther) channels.push_back({6, "rotation", whorl::Interpolation::Linear, times, nod});
        cw.add_animation(std::string(name.substr(name.rfind('/') + 1)), std::move(channels));
        if (!write_bytes(anims / (std::string(name) + ".glb"), cw.glb())) return false;
    }
    // The demo's weapons (sword 181010000, shield 181030000, fire staff
    // 181050001, thunder staff 181052001, crossbow 181040000, relic
    // 181080000), the potions and the thrown bottles.
    const std::string weapons = models + "Equipment/Weapon/";
    const glm::vec4 steel{0.75f, 0.77f, 0.8f, 1.0f}, wood{0.45f, 0.3f, 0.18f, 1.0f};
    struct Held {
        std::string path;
        glm::vec4 color;
        std::vector<whorl::gfx::Mesh> parts;
        bool glass = false;
    };
    std::vector<Held> held;
    held.push_back({weapons + "Sword/WP_Sword_1001/Mesh/SM_WP_Sword_1001.glb", steel,
                    {moved(whorl::gfx::cuboid({0.02f, 0.4f, 0.005f}), {0, 0.5f, 0}),
                     whorl::gfx::cuboid({0.08f, 0.012f, 0.02f}),
                     moved(whorl::gfx::cylinder(0.015f, 0.08f, 8), {0, -0.08f, 0})}});
    held.push_back({weapons + "Shield/WP_Shield_0001/Mesh/SM_WP_Shield_0001.glb", wood,
                    {whorl::gfx::cylinder(0.3f, 0.02f, 20)}});
    for (const char* staff : {"WP_Staff_1001/Mesh/SM_WP_Staff_1001", "WP_Staff_2001/Mesh/SM_WP_Staff_2001"})
        held.push_back({weapons + "Staff/" + staff + ".glb", wood,
                        {whorl::gfx::cylinder(0.018f, 0.6f, 10), moved(whorl::gfx::uv_sphere(0.05f, 10, 6), {0, 0.62f, 0})}});
    held.push_back({weapons + "HeavyCrossbow/WP_HeavyCrossbow_1001/Mesh/SM_WP_HeavyCrossbow_1001.glb", wood,
                    {whorl::gfx::cuboid({0.04f, 0.04f, 0.3f}), moved(whorl::gfx::cuboid({0.3f, 0.015f, 0.02f}), {0, 0, 0.25f})}});
    held.push_back({weapons + "Relic/WP_Relic_0001/Mesh/SM_WP_Relic_0001.glb", {0.4f, 0.6f, 0.9f, 1.0f},
                    {whorl::gfx::ico_sphere(0.07f, 1)}});
    const std::string potions = models + "Equipment/Item/Potion/CSM_Potion/CSM_Potion_01/";
    for (auto [name, color] : {std::pair{"SM_HealingPotion_01", glm::vec4(0.8f, 0.1f, 0.1f, 1.0f)},
                               std::pair{"SM_ShieldPotion_01", glm::vec4(0.8f, 0.7f, 0.2f, 1.0f)},
                               std::pair{"SM_ManaPotion_01", glm::vec4(0.2f, 0.3f, 0.9f, 1.0f)}})
        held.push_back({potions + name + ".glb", color, {whorl::gfx::cylinder(0.035f, 0.06f, 12)}, true});
    const std::string bottles = models + "Equipment/Item/AlchemicalPotion/CSM_AlchemicalPotion/SM_AlchemicalPotion_";
    for (const char* kind : {"BurningPotion", "ThunderPotion", "SmokePotion", "EarthPotion"})
        held.push_back({bottles + kind + ".glb", {0.5f, 0.35f, 0.2f, 1.0f},
                        {moved(whorl::gfx::cylinder(0.015f, 0.03f, 8), {0, 0.08f, 0})}, true});
    for (auto& h : held)
        if (!write_held_model(assets / h.path, h.color, std::move(h.parts), h.glass)) return false;
    // The energy bar's seven images and the flask decal.
    const fs::path dash = assets / "textures_256/Gloomspindle/Content/ZHQ/UI/Game/HUD/Dashboard/Texture";
    if (!save_demo_image(dash / "T_UI_WeaponEnergyBar_NewBG.png", plate(185, 33, 2, 10, 10, {24, 20, 18, 230}, {196, 160, 96, 255})))
        return false;
    for (auto [name, c] : {std::pair{"Fire", Px{255, 110, 30, 255}}, std::pair{"Ice", Px{90, 170, 255, 255}},
                           std::pair{"Thunder", Px{190, 150, 255, 255}}}) {
        const Px grey{static_cast<std::uint8_t>(c[0] / 2 + 40), static_cast<std::uint8_t>(c[1] / 2 + 40),
                      static_cast<std::uint8_t>(c[2] / 2 + 40), 255};
        const std::string stem = std::string("T_UI_Energy_") + name;
        if (!save_demo_image(dash / (stem + "_Inner.png"), paint(162, 9, [c](int, int) { return c; })) ||
            !save_demo_image(dash / (stem + "Grey_Inner.png"), paint(162, 9, [grey](int, int) { return grey; })))
            return false;
    }
    return save_demo_image(assets / "textures/Gloomspindle/Content/ZHQ/VFX/Textures/TX_FX_Decal_104.png",
                    paint(64, 64, [](int x, int y) {
                        const float d =
                            std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32.0f;
                        const auto a = static_cast<std::uint8_t>(255.0f * std::clamp(1.0f - d, 0.0f, 1.0f));
                        return Px{255, 255, 255, a};
                    }));
}

}  // namespace

// The demo's weapons also under the ids the first-person weapon-model table
// knows (sword 181010000, shield 181030000, fire staff 181050001, thunder
// staff 181052001, crossbow 181040000, relic 181080000): each a copy of the
// demo item of that kind with an equipment row of its own, the demo item's
// kind and class path and the hand it is held in, so a wielded or worn table
// weapon plays as the demo's and shows its model in the hands.
bool write_demo_table_weapon_items(const fs::path& root) {
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    using Hand = gs_sim::EnWeaponEquipType;
    struct Copy {
        std::int32_t id, from;
        Hand::Kind hand;
    };
    constexpr Copy kCopies[] = {{181010000, gs_sim::kDemoSwordItem, Hand::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT},
                                {181030000, gs_sim::kDemoShield, Hand::EN_WEAPON_EQUIP_TYPE_ONLYLEFT},
                                {181050001, 1810101, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND},
                                {181052001, 2200101, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND},
                                {181040000, 1810201, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND},
                                {181080000, 1810301, Hand::EN_WEAPON_EQUIP_TYPE_ONLYLEFT}};
    for (const Copy& c : kCopies) {
        auto ue = std::ranges::find_if(t.uesource_item_type, [&](const auto& r) { return r.type_id == c.from; });
        if (ue == t.uesource_item_type.end()) {
            std::fprintf(stderr, "make_demo_data: no demo item %d to copy as %d\n", c.from, c.id);
            return false;
        }
        gs_sim::UESourceItemType copy = *ue;
        copy.type_id = c.id;
        auto eq = std::ranges::find_if(t.ue_source_equipment,
                                       [&](const auto& r) { return r.equip_id == ue->ue_source_equipment_equip_id; });
        gs_sim::UeSourceEquipment equipment = eq != t.ue_source_equipment.end() ? *eq : gs_sim::UeSourceEquipment{};
        equipment.equip_id = c.id;
        gs_sim::EquipmentWeaponConfig held;
        held.is_weapon = true;
        held.weapon_equip_type = Hand{c.hand};
        equipment.weapon_configs = {held};
        copy.ue_source_equipment_equip_id = c.id;
        t.uesource_item_type.push_back(std::move(copy));
        t.ue_source_equipment.push_back(std::move(equipment));
        auto ex = std::ranges::find_if(t.excel_item_type, [&](const auto& r) { return r.type_id == c.from; });
        if (ex != t.excel_item_type.end()) {
            gs_sim::ExcelItemType row = *ex;
            row.type_id = c.id;
            row.ue_source_type_id = c.id;
            t.excel_item_type.push_back(std::move(row));
        }
    }
    return write_demo_config(root, t);
}

// A burning flask under the family name the flask keys look for (key 1,
// "BurningPotion"): the demo fire flask's throw in a folder of its own, an
// item of its own (100061, two of them in every class's starting bag), so
// that the first flask key and `--auto-flask 1` throw a fire area on the demo
// root.
bool write_demo_burning_potion(const fs::path& root) {
    const fs::path loose = root / "json/loose/Gloomspindle/Content/Demo/Throwables/BurningPotion";
    if (!write_text(loose / "SM_BurningPotion.json", R"([{"Name":"SM_BurningPotion","Type":"StaticMesh"}])") ||
        !write_text(loose / "GA_ZHQ_ThrowBurningPotion.json",
                    R"([{"Name":"Default__GA_ZHQ_ThrowBurningPotion_C","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/Throwables/Fire/BP_FireFlask.BP_FireFlask_C"},
"BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}])"))
        return false;
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    constexpr std::int32_t kItem = 100061, kEquip = 9061, kKitEntry = 990;
    gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
    item.type_id = kItem;
    item.item_minor_type = gs_sim::EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
    item.ue_source_type_id = kItem;
    item.name = "BurningPotion_Demo";
    item.system_repurchase_price = 5;
    gs_sim::UESourceItemType& source = t.uesource_item_type.emplace_back();
    source.type_id = kItem;
    source.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
    source.ue_source_equipment_equip_id = kEquip;
    source.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_NORMAL;
    gs_sim::UeSourceEquipment& equipment = t.ue_source_equipment.emplace_back();
    equipment.equip_id = kEquip;
    equipment.ue_path = "/Game/Demo/Throwables/BurningPotion/SM_BurningPotion.SM_BurningPotion";
    gs_sim::ExcelRoleDefaultEquipment& kit = t.excel_role_default_equipment.emplace_back();
    kit.config_id = kKitEntry;
    kit.item_id = kItem;
    kit.count = 2;
    kit.wear_part = gs_sim::EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID;
    for (auto& role : t.excel_role_type) role.create_default_item_config_ids.push_back(kKitEntry);
    return write_demo_config(root, t);
}

bool write_demo_screen_art(const fs::path& root) {
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    const fs::path ui = root / "assets/textures/Gloomspindle/Content/ZHQ/UI";

    // One flask per family, found by the HUD through its name and "_0101" key.
    const char* families[] = {"BurningPotion", "ThunderPotion", "SmokePotion", "EarthPotion"};
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::int32_t id = 100051 + i;
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = id;
        item.ue_source_type_id = id;
        item.name = std::string(families[i]) + "_Demo";
        gs_sim::UESourceItemType& ue = t.uesource_item_type.emplace_back();
        ue.type_id = id;
        ue.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
        ue.ue_path = fmt::format("/Game/ZHQ/Items/Flask/BP_{}_0101", families[i]);
    }
    // The test room's chest: a main-hand sword and a stack of healing potions.
    {
        gs_sim::ExcelLootSourceMap& s = t.excel_loot_source_map.emplace_back();
        s.id = 174;
        s.name = "BP_Chest_TestRoom_C";
        gs_sim::ExcelLootUeSourceChooseGroup& g = t.excel_loot_ue_source_choose_group.emplace_back();
        g.ue_loot_source_id = 174;
        g.loot_ids = {74, 75};
        const std::pair<std::int64_t, std::int64_t> rates[] = {{74, 804}, {75, 805}};
        for (const auto& [loot, random] : rates) {
            gs_sim::ExcelLootChooseGroupRate& r = t.excel_loot_choose_group_rate.emplace_back();
            r.loot_id = loot;
            r.random_ids = {random};
            r.pr = {1};
            r.default_rate = 10000;
        }
        const std::array<std::tuple<std::int64_t, std::int32_t, std::int32_t>, 2> drops{
            {{804, gs_sim::kDemoSword, 1}, {805, 100013, 3}}};
        for (const auto& [random, item, count] : drops) {
            gs_sim::ExcelItemDropItem& d = t.excel_item_drop_item.emplace_back();
            d.random_id = random;
            d.item_id = item;
            d.cnt = count;
            d.rate = 1;
        }
    }
    // Every item row names its icon, and the icon is there.
    std::size_t index = 0;
    for (auto& row : t.uesource_item_type) {
        if (!row.brush_data) {
            gs_sim::DUeSourceBrushData brush;
            brush.resource_name = fmt::format("/Game/ZHQ/UI/Textures/Icon/ItemIcon/T_Icon_{0}.T_Icon_{0}", row.type_id);
            row.brush_data = brush;
        }
        auto package = gs_sim::ue_source_item_icon_path(row);
        if (!package) continue;
        const fs::path file = root / "assets/textures_256/Gloomspindle/Content" / (std::string(package->substr(6)) + ".png");
        if (!save_demo_image(file, demo_icon(64, demo_hue(index++, t.uesource_item_type.size())))) return false;
    }
    // A role and a career icon per class: the class colour with its initial.
    const std::pair<const char*, char> careers[] = {{"Swordmaster", 'S'}, {"Fighter", 'F'}, {"Rogue", 'R'},
                                                    {"Priest", 'P'},      {"Wizard", 'W'},  {"DeathKnight", 'D'},
                                                    {"Lich", 'L'},        {"Druid", 'D'}};
    for (std::int32_t c = 1; c <= 8; ++c) {
        auto role = gs_sim::class_tables_playable_role(t, gs_sim::EnRoleCareerType::from_number(c));
        if (!role) continue;
        for (auto& r : t.excel_role_type) {
            if (r.type_id != *role) continue;
            const auto& [name, initial] = careers[c - 1];
            r.icon_career = fmt::format("CareerIcon_{}", name);
            const Px colour = demo_hue(static_cast<std::size_t>(c - 1), 8);
            if (!save_demo_image(ui / fmt::format("Textures/Icon/CareerIcon/{}.png", r.icon_career),
                                 demo_icon(76, colour, initial, true)) ||
                !save_demo_image(ui / fmt::format("Textures/Icon/CareerIcon/RoleIcon_{}.png", *role),
                                 plate(142, 190, 3, 12, 12, {static_cast<std::uint8_t>(colour[0] / 3),
                                                             static_cast<std::uint8_t>(colour[1] / 3),
                                                             static_cast<std::uint8_t>(colour[2] / 3), 255},
                                       colour)))
                return false;
        }
    }
    // The skill icons of every kind with an id but Charge, whose slot shows its name.
    const char* skills[] = {"107002", "107003", "107004", "107006", "101002", "101001", "103002",
                            "103001", "103003", "103004", "103005", "109001", "109002", "110001",
                            "110002", "110003", "110004", "105001", "105004", "105002", "105003",
                            "108001_1", "108002", "106002", "106003", "106004", "106006"};
    for (std::size_t i = 0; i < std::size(skills); ++i)
        if (!save_demo_image(ui / fmt::format("Textures/Icon/SkillIcon/D_Icon_Skill_{}.png", skills[i]),
                             demo_icon(116, demo_hue(i, std::size(skills)), 0, true)))
            return false;
    const char* buffs[] = {"SpdUp",      "SpdDown",     "Bleed",       "HealReceiveDown", "Petrochemical",
                           "DefUp",      "Lich_Curse",  "Lich_Fridge", "Enchant_Ice",     "Invincible",
                           "HealOnTime", "Burning",     "Floating"};
    for (std::size_t i = 0; i < std::size(buffs); ++i)
        if (!save_demo_image(ui / fmt::format("Textures/Icon/BuffIcon/D_Icon_Buff_{}.png", buffs[i]),
                             demo_icon(44, demo_hue(i, std::size(buffs)))))
            return false;
    if (!save_demo_image(ui / "Textures/Icon/EquipIcon/Icon_1300001skin_HealingPotion64.png",
                         demo_icon(64, {200, 40, 40, 255}, 0, true)) ||
        !save_demo_image(ui / "Textures/Icon/EquipIcon/Icon_1300001skin_ShieldPotion64.png",
                         demo_icon(64, {60, 110, 220, 255}, 0, true)))
        return false;
    // The title's banner, the result's background and banner.
    const Px gold{196, 160, 96, 255};
    if (!save_demo_image(ui / "Textures/Login/T_Login_Background_05.png",
                         plate(905, 127, 4, 40, 40, {48, 30, 24, 230}, gold)) ||
        !save_demo_image(ui / "Game/PostGame/T_PostGame_Extraction_BG.png", paint(64, 36, [](int x, int y) {
                             return Px{static_cast<std::uint8_t>(14 + y / 2), 12, static_cast<std::uint8_t>(18 + x / 4), 255};
                         })) ||
        !save_demo_image(ui / "Game/PostGame/T_PostGame_Extraction_Mid1.png",
                         plate(1146, 154, 3, 48, 48, {20, 16, 16, 220}, gold)))
        return false;

    return write_demo_config(root, t);
}

// The axe goblin's model: Armature > Root > Spine > Arm > Axe with box parts
// (legs on the root, body, head and ears on the spine, the arm, the axe),
// and one file per clip, each the whole rig with its one clip. The walk and
// run move the root forward, which the view pins, so the figure walks on the
// spot of its simulated position. The first attack's montage gets two
// segments, the first swing and then the second at twice the rate, when its
// export has fewer.
void add_goblin_rig(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int spine = w.add_node({.name = "Spine", .translation = {0, 0.45f, 0}});
    int arm = w.add_node({.name = "Arm", .translation = {0.22f, 0.35f, 0}});
    int axe = w.add_node({.name = "Axe", .translation = {0, -0.35f, 0.1f}});
    w.add_child(armature, root);
    w.add_child(root, spine);
    w.add_child(spine, arm);
    w.add_child(arm, axe);
    if (with_mesh) {
        struct Part {
            whorl::gfx::Mesh mesh;
            glm::vec3 at;
            std::uint16_t joint;
        };
        auto build = [](std::vector<Part> parts) {
            whorl::gfx::Mesh m;
            for (const auto& [b, at, joint] : parts) add_skinned_part(m, b, at, joint);
            return m;
        };
        using whorl::gfx::cuboid;
        std::vector<Part> skin_parts;
        skin_parts.push_back({cuboid({0.08f, 0.2f, 0.08f}), {-0.1f, 0.2f, 0}, 0});
        skin_parts.push_back({cuboid({0.08f, 0.2f, 0.08f}), {0.1f, 0.2f, 0}, 0});
        skin_parts.push_back({whorl::gfx::uv_sphere(0.16f, 12, 8), {0, 0.98f, 0.02f}, 1});
        skin_parts.push_back({cuboid({0.1f, 0.03f, 0.02f}), {-0.22f, 1.02f, 0}, 1});
        skin_parts.push_back({cuboid({0.1f, 0.03f, 0.02f}), {0.22f, 1.02f, 0}, 1});
        skin_parts.push_back({cuboid({0.05f, 0.18f, 0.05f}), {0.24f, 0.62f, 0}, 2});
        std::vector<Part> cloth_parts;
        cloth_parts.push_back({cuboid({0.18f, 0.22f, 0.12f}), {0, 0.62f, 0}, 1});
        std::vector<Part> axe_parts;
        axe_parts.push_back({cuboid({0.02f, 0.22f, 0.02f}), {0.24f, 0.5f, 0.1f}, 3});
        axe_parts.push_back({cuboid({0.015f, 0.07f, 0.1f}), {0.24f, 0.68f, 0.17f}, 3});
        GltfWriter::MaterialDesc skin_m, cloth_m, metal_m;
        skin_m.name = "GoblinSkin";
        skin_m.base_color = {0.25f, 0.45f, 0.18f, 1.0f};
        cloth_m.name = "GoblinCloth";
        cloth_m.base_color = {0.4f, 0.27f, 0.15f, 1.0f};
        metal_m.name = "GoblinAxe";
        metal_m.base_color = {0.6f, 0.6f, 0.62f, 1.0f};
        metal_m.metallic = 0.8f;
        int mesh = w.add_mesh("SK_Goblin_Axe", {{build(std::move(skin_parts)), w.add_material(skin_m)},
                                                {build(std::move(cloth_parts)), w.add_material(cloth_m)},
                                                {build(std::move(axe_parts)), w.add_material(metal_m)}});
        // The inverse binds undo each joint's rest place in the model.
        auto at = [](glm::vec3 v) { return glm::translate(glm::mat4(1.0f), -v); };
        add_skinned_node(w, armature, "SK_Goblin_Axe", mesh, {root, spine, arm, axe},
                         {glm::mat4(1.0f), at({0, 0.45f, 0}), at({0.22f, 0.8f, 0}), at({0.22f, 0.45f, 0.1f})});
    }
    w.add_scene({armature});
}

bool write_demo_goblin_model(const fs::path& root) {
    const fs::path assets = root / "assets";
    const fs::path model = assets / "models/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/SK_Goblin_Axe.glb";
    const fs::path clips = assets / "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/Animation";
    GltfWriter w;
    add_goblin_rig(w, true);
    if (!write_bytes(model, w.glb())) return false;
    // Per clip: length, how far the root walks, the spine's sway, the arm's
    // swing (radians about X) and whether it ends lying (death) or rising (wake-up).
    struct Clip {
        const char* stem;
        float length, walk, sway, swing;
        int end;  // 0 loops back, 1 falls, 2 rises
    };
    const Clip list[] = {
        {"Attack1", 1.5f, 0, 0.1f, -2.2f, 0},  {"Attack2", 1.5f, 0, 0.15f, 2.0f, 0},
        {"Attack3", 1.2f, 0, 0.1f, -1.6f, 0},  {"Attack4", 1.2f, 0, 0.2f, -2.6f, 0},
        {"Attack5", 1.0f, 0, 0.1f, 1.4f, 0},   {"Attack6", 1.0f, 0, 0.1f, -1.2f, 0},
        {"Death", 1.2f, 0, 1.4f, 0.5f, 1},     {"HitReact_Front", 0.4f, 0, -0.4f, 0.3f, 0},
        {"Idle1", 2.0f, 0, 0.05f, 0.1f, 0},    {"Idle2", 2.0f, 0, 0.08f, 0.2f, 0},
        {"Idle3_End", 1.0f, 0, 0.1f, 0.1f, 0}, {"Idle3_Loop", 1.0f, 0, 0.1f, 0.1f, 0},
        {"Idle3_Ready", 1.0f, 0, 0.1f, 0.1f, 0}, {"MoveFront", 0.6f, 2.4f, 0.2f, 0.6f, 0},
        {"WakeUp", 1.5f, 0, 1.2f, 0.2f, 2},    {"WalkFront", 1.0f, 1.2f, 0.12f, 0.4f, 0},
    };
    for (const Clip& c : list) {
        GltfWriter cw;
        // A whole figure in every clip file, so that the single-model viewer
        // shows one when handed a clip file.
        add_goblin_rig(cw, true);
        std::vector<float> times, root_pos, spine_rot, arm_rot;
        for (int k = 0; k <= 8; ++k) {
            const float f = static_cast<float>(k) / 8.0f;
            const float wave = std::sin(f * 6.2831853f);
            times.push_back(c.length * f);
            root_pos.insert(root_pos.end(), {0.0f, 0.0f, c.walk * c.length * f});
            const float lean = c.end == 1 ? -c.sway * f : c.end == 2 ? -c.sway * (1.0f - f) : c.sway * wave;
            const glm::quat s = glm::angleAxis(lean, glm::vec3(1, 0, 0));
            spine_rot.insert(spine_rot.end(), {s.x, s.y, s.z, s.w});
            const float swing = c.end == 0 ? c.swing * std::sin(f * 3.1415927f) : c.swing * f;
            const glm::quat a = glm::angleAxis(swing, glm::vec3(1, 0, 0));
            arm_rot.insert(arm_rot.end(), {a.x, a.y, a.z, a.w});
        }
        const std::string name = std::string("M_Goblin_Axe_") + c.stem;
        cw.add_animation(name, {{1, "translation", whorl::Interpolation::Linear, times, root_pos},
                                {2, "rotation", whorl::Interpolation::Linear, times, spine_rot},
                                {3, "rotation", whorl::Interpolation::Linear, times, arm_rot}});
        if (!write_bytes(clips / (name + ".glb"), cw.glb())) return false;
    }
    const fs::path montage =
        root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/Animation/AM_Goblin_Axe_Attack1.json";
    std::ifstream in(montage);
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(in, nullptr, false);
    in.close();
    if (!doc.is_array() || doc.empty() || !doc[0].is_object()) {
        std::fprintf(stderr, "make_demo_data: the goblin's first attack montage is not readable\n");
        return false;
    }
    nlohmann::ordered_json& tracks = doc[0]["Properties"]["SlotAnimTracks"];
    if (!tracks.is_array() || tracks.empty()) tracks = nlohmann::ordered_json::array({{{"AnimTrack", {{"AnimSegments", nlohmann::ordered_json::array()}}}}});
    nlohmann::ordered_json& segments = tracks[0]["AnimTrack"]["AnimSegments"];
    if (segments.is_array() && segments.size() >= 2) return true;
    auto segment = [](const char* anim, double start, double rate) {
        return nlohmann::ordered_json{{"AnimReference", {{"ObjectName", std::string("AnimSequence'") + anim + "'"}}},
                                      {"StartPos", start}, {"AnimStartTime", 0.0}, {"AnimEndTime", 1.5},
                                      {"AnimPlayRate", rate}};
    };
    segments = nlohmann::ordered_json::array({segment("M_Goblin_Axe_Attack1", 0.0, 1.0),
                                              segment("M_Goblin_Axe_Attack2", 0.75, 2.0)});
    return write_text(montage, doc.dump());
}

// The axe goblin taunts after each round of wandering: its controller names
// a tree of its own, the default one whose roaming branch runs the wander
// tree and then a behaviour task of the goblin's, and that task's class
// default names a two-second montage of the model's ready and end idles. A
// goblin that spots its foe before a round ends never taunts (the fight
// branch aborts the roaming), so the fights of the crypt go as before.
bool write_demo_goblin_taunt(const fs::path& root) {
    const fs::path trees_file = root / std::string(gs_sim::kBtTreesFile);
    std::ifstream in(trees_file);
    nlohmann::ordered_json trees = nlohmann::ordered_json::parse(in, nullptr, false);
    in.close();
    if (!trees.is_object() || !trees.contains("BT_Monster_Default")) {
        std::fprintf(stderr, "make_demo_data: the demo behaviour trees are not readable\n");
        return false;
    }
    nlohmann::ordered_json tree = trees["BT_Monster_Default"];
    nlohmann::ordered_json& nodes = tree["nodes"];
    nodes["3"] = {{"class", "BTComposite_Sequence"}, {"name", "roam"},
                  {"children", nlohmann::ordered_json::array({{{"node", 7}}, {{"node", 8}}})}};
    nodes["7"] = {{"class", "BTTask_RunBehavior"}, {"name", "wander"}, {"props", {{"BehaviorAsset", "BT_Wander"}}}};
    nodes["8"] = {{"class", "BTT_Goblin_Axe_Taunt_C"}, {"name", "taunt"}};
    trees["BT_Monster_Goblin"] = std::move(tree);
    if (!write_text(trees_file, trees.dump(1))) return false;

    const fs::path goblin = root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe";
    const std::string package = "/Game/ZHQ/Character/Monster/M_Goblin_Axe/Animation/AM_Goblin_Axe_Taunt.AM_Goblin_Axe_Taunt";
    const nlohmann::ordered_json task = nlohmann::ordered_json::array(
        {{{"Type", "BlueprintGeneratedClass"}, {"Name", "BTT_Goblin_Axe_Taunt_C"}},
         {{"Type", "BTT_Goblin_Axe_Taunt_C"}, {"Name", "Default__BTT_Goblin_Axe_Taunt_C"},
          {"Properties", {{"Montage", {{"ObjectName", "AnimMontage'AM_Goblin_Axe_Taunt'"}, {"ObjectPath", package}}}}}}});
    if (!write_text(goblin / "AI/BTT_Goblin_Axe_Taunt.json", task.dump())) return false;
    const nlohmann::ordered_json controller = nlohmann::ordered_json::array(
        {{{"Type", "BlueprintGeneratedClass"}, {"Name", "AIC_Goblin_Axe_C"}},
         {{"Type", "AIC_Goblin_Axe_C"}, {"Name", "Default__AIC_Goblin_Axe_C"},
          {"Properties", {{"BehaviorTree", {{"ObjectName", "BehaviorTree'BT_Monster_Goblin'"}}}}}}});
    if (!write_text(goblin / "AI/AIC_Goblin_Axe.json", controller.dump())) return false;
    auto segment = [](const char* anim, double start) {
        return nlohmann::ordered_json{{"AnimReference", {{"ObjectName", std::string("AnimSequence'") + anim + "'"}}},
                                      {"StartPos", start}, {"AnimStartTime", 0.0}, {"AnimEndTime", 1.0},
                                      {"AnimPlayRate", 1.0}};
    };
    const nlohmann::ordered_json montage = nlohmann::ordered_json::array(
        {{{"Type", "AnimMontage"}, {"Name", "AM_Goblin_Axe_Taunt"},
          {"Properties",
           {{"SequenceLength", 2.0},
            {"Notifies", nlohmann::ordered_json::array()},
            {"SlotAnimTracks",
             nlohmann::ordered_json::array({{{"AnimTrack", {{"AnimSegments", nlohmann::ordered_json::array(
                 {segment("M_Goblin_Axe_Idle3_Ready", 0.0), segment("M_Goblin_Axe_Idle3_End", 1.0)})}}}}})}}}}});
    return write_text(goblin / "Animation/AM_Goblin_Axe_Taunt.json", montage.dump());
}

// What the test bot's whole cycle needs on the demo crypt: a ten-minute run
// clock (the game data's row 1), and on floor 0 a gate standing across room
// B between the chests and the down portal that the roll of seed 1 places
// there, with a lever on the chests' side that sinks it into the floor.
constexpr std::string_view kBotGate = R"({
  "class": "DemoBotGate", "pos": [2300, 300, 0], "yaw": -50, "secs": 1, "travel": [0, 0, -220],
  "parts": [{"center": [0, 0, 100], "half": [10, 100, 100]}],
  "sounds": {"TurnOnSound": "Gate_Open", "TurnOffSound": "Gate_Close"}})";
constexpr std::string_view kBotLever = R"({
  "class": "DemoLever", "pos": [2050, 450, 0], "handle": [0, 0, 100],
  "hold_on": 1, "hold_off": 1, "interval": 1, "sounds": {"TurnOnSound": "Lever_On"}})";

bool write_demo_bot_cycle(const fs::path& root) {
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    auto bytes = gs_sim::read_file_bytes(cache);
    if (!bytes) return false;
    auto tables = gs_sim::parse_config_tables(*bytes);
    if (!tables) return false;
    gs_sim::ExcelMapDetail clock;
    clock.map_id = 1;
    clock.timeout = 600;
    tables->excel_map_detail.push_back(clock);
    // The bot's first chest (room B's old chest, whose source had no loot
    // lists and rolled by the chest fallback, empty on some draws) always
    // holds two things: one of the crypt chest's drops and a throwable.
    constexpr std::int32_t kFirstChest = 173;
    constexpr std::int64_t kThrowableLoot = 77;
    std::erase_if(tables->excel_loot_ue_source_choose_group,
                  [&](const gs_sim::ExcelLootUeSourceChooseGroup& g) { return g.ue_loot_source_id == kFirstChest; });
    gs_sim::ExcelLootUeSourceChooseGroup& first_chest = tables->excel_loot_ue_source_choose_group.emplace_back();
    first_chest.ue_loot_source_id = kFirstChest;
    first_chest.loot_ids = {70, kThrowableLoot};
    gs_sim::ExcelLootChooseGroupRate& sure = tables->excel_loot_choose_group_rate.emplace_back();
    sure.loot_id = kThrowableLoot;
    sure.random_ids = {801};  // the crypt's flasks and torch
    sure.pr = {1};
    sure.default_rate = 10000;  // always
    whorl::json::Writer w;
    gs_sim::config::write<gs_sim::ConfigTables>(w, *tables);
    if (!whorl::write_file_atomic(cache, std::move(w).take())) return false;

    const fs::path layout_file = root / "recovered/maps/crypt-run.json";
    auto text = gs_sim::read_file_bytes(layout_file);
    if (!text) return false;
    nlohmann::json layout = nlohmann::json::parse(*text, nullptr, false);
    if (!layout.is_object() || !layout["floors"].is_array() || layout["floors"].empty()) return false;
    nlohmann::json& floor = layout["floors"][0];
    if (!floor["mechanisms"].is_array()) floor["mechanisms"] = nlohmann::json::array();
    if (!floor["levers"].is_array()) floor["levers"] = nlohmann::json::array();
    nlohmann::json lever = nlohmann::json::parse(kBotLever);
    const std::size_t gate = floor["mechanisms"].size();
    // Only this lever opens this gate: nothing else in the run (the rat's
    // death, the escape portal) is bound to it, so the bot always finds it
    // shut and pulls the lever on its way to the Down portal.
    lever["mechanism"] = gate;
    floor["mechanisms"].push_back(nlohmann::json::parse(kBotGate));
    floor["levers"].push_back(std::move(lever));
    // Floor 1: an extraction portal across the open hall, clear of the pit
    // and the throne's dais.
    nlohmann::json& lower = layout["floors"][layout["floors"].size() > 1 ? 1 : 0];
    if (!lower["entries"].is_array()) lower["entries"] = nlohmann::json::array();
    lower["entries"].push_back(nlohmann::json::parse(R"({"cat": "extract", "pos": [1500, 400, 0], "choices": [[1, "Out"]]})"));
    return whorl::write_file_atomic(layout_file, layout.dump(1) + "\n").has_value();
}

// ---------------------------------------------------------------- collapse pieces
//
// The floor pieces that fall at a collapse stage, each drawn as a mesh of its
// own named as the floor's collapse view names that stage, so that hiding the
// stage's mesh opens the pit in the picture as the fall opens it in the
// simulation.

// Fall stage -> mesh name, from the collapse view of the crypt floor that
// plays on `level`; empty for a level without one.
std::map<std::uint8_t, std::string> demo_collapse_stage_names(const fs::path& root, std::string_view level) {
    std::map<std::uint8_t, std::string> out;
    const auto& crypt = gs_sim::dungeon_defs()[1];
    std::ifstream in(root / "recovered/maps/crypt-run.json", std::ios::binary);
    const auto layout = nlohmann::json::parse(in, nullptr, false);
    if (!layout.is_object() || !layout.contains("floors") || !layout["floors"].is_array()) return out;
    for (std::size_t i = 0; i < layout["floors"].size() && i < crypt.floor_levels.size(); ++i) {
        if (crypt.floor_levels[i] != level) continue;
        const auto& view = layout["floors"][i].value("collapse", nlohmann::json::object()).value(
            "view", nlohmann::json::object());
        for (const auto& st : view.value("stages", nlohmann::json::array()))
            if (st.is_array() && st.size() > 1 && st[0].is_number_unsigned() && st[1].is_string())
                out[static_cast<std::uint8_t>(st[0].get<unsigned>())] = st[1].get<std::string>();
    }
    return out;
}

// The stage whose mesh draws this instance, or 0 when the level's own mesh does.
std::uint8_t demo_collapse_stage_of(const gs_sim::CollisionInstance& inst,
                                    const std::map<std::uint8_t, std::string>& names) {
    const auto stage = static_cast<std::uint8_t>((inst.kind >> 8) & 0xFF);
    return names.contains(stage) ? stage : 0;
}

// One node per named stage with that stage's pieces, in the view frame
// (metres, Y up), added to `roots`.
void add_demo_collapse_meshes(GltfWriter& w, const gs_sim::CollisionCache& cache,
                              const std::map<std::uint8_t, std::string>& names, int material, std::vector<int>& roots) {
    for (const auto& [stage, name] : names) {
        whorl::gfx::Mesh mesh;
        for (const auto& inst : cache.instances) {
            if (demo_collapse_stage_of(inst, names) != stage || inst.mesh >= cache.meshes.size()) continue;
            const auto& m = cache.meshes[inst.mesh];
            auto view = [&](std::uint32_t i) {
                const glm::vec3 cm = inst.position + inst.rotation * (inst.scale * m.vertices[i]);
                return glm::vec3(cm.x, cm.z, cm.y) * 0.01f;
            };
            for (const auto& tri : m.triangles) {
                if (tri[0] >= m.vertices.size() || tri[1] >= m.vertices.size() || tri[2] >= m.vertices.size())
                    continue;
                // The axis swap mirrors, so the winding turns.
                const glm::vec3 a = view(tri[0]), b = view(tri[2]), c = view(tri[1]);
                const glm::vec3 cr = glm::cross(b - a, c - a);
                if (glm::dot(cr, cr) <= 0.0f) continue;
                const glm::vec3 n = glm::normalize(cr);
                for (const glm::vec3& p : {a, b, c}) {
                    mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
                    mesh.positions.push_back(p);
                    mesh.normals.push_back(n);
                    mesh.uvs.push_back(glm::vec2(p.x, p.z) * 0.5f);
                }
            }
        }
        if (mesh.positions.empty()) continue;
        roots.push_back(w.add_node({.name = name, .mesh = w.add_mesh(name, {{std::move(mesh), material}})}));
    }
}

// ---------------------------------------------------------------- level scenes
//
// Each map level's scene, where the world views look for the imported one:
// the level's collision geometry as one stone-textured mesh in the view frame
// (metres, Y up), and a magenta box named as the exported maps name their
// far-distance proxies, which the views drop (seen only if they do not).
bool write_demo_level_scenes(const fs::path& root) {
    data_root::FolderIndex index;
    const gs_sim::AssetRoot assets{root, &index};
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            auto v = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 120 : 95) + 25 * hash01(x, y, 11));
            px.insert(px.end(), {v, static_cast<std::uint8_t>(v * 0.95f), static_cast<std::uint8_t>(v * 0.85f), 255});
        }
    const auto stone_png = whorl::gfx::encode_png(32, 32, px);
    for (const auto& def : gs_sim::dungeon_defs()) {
        for (std::string_view level : def.floor_levels) {
            auto cache = gs_sim::load_collision_cache(assets, level);
            if (!cache) {
                std::fprintf(stderr, "make_demo_data: no collision for %s: %s\n", std::string(level).c_str(),
                             cache.error().chain().c_str());
                return false;
            }
            whorl::gfx::Mesh mesh;
            const auto collapse_names = demo_collapse_stage_names(root, level);
            for (const auto& inst : cache->instances) {
                if (inst.mesh >= cache->meshes.size() || demo_collapse_stage_of(inst, collapse_names) != 0) continue;
                const auto& m = cache->meshes[inst.mesh];
                auto view = [&](std::uint32_t i) {
                    const glm::vec3 cm = inst.position + inst.rotation * (inst.scale * m.vertices[i]);
                    return glm::vec3(cm.x, cm.z, cm.y) * 0.01f;
                };
                for (const auto& tri : m.triangles) {
                    if (tri[0] >= m.vertices.size() || tri[1] >= m.vertices.size() || tri[2] >= m.vertices.size())
                        continue;
                    // Swapping the vertical and the second horizontal axis mirrors: the winding turns.
                    const glm::vec3 a = view(tri[0]), b = view(tri[2]), c = view(tri[1]);
                    const glm::vec3 cr = glm::cross(b - a, c - a);
                    if (glm::dot(cr, cr) <= 0.0f) continue;
                    const glm::vec3 n = glm::normalize(cr);
                    const glm::vec3 an = glm::abs(n);
                    for (const glm::vec3& p : {a, b, c}) {
                        const glm::vec2 uv = an.y >= an.x && an.y >= an.z ? glm::vec2(p.x, p.z)
                                             : an.x >= an.z              ? glm::vec2(p.z, p.y)
                                                                         : glm::vec2(p.x, p.y);
                        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
                        mesh.positions.push_back(p);
                        mesh.normals.push_back(n);
                        mesh.uvs.push_back(uv * 0.5f);
                    }
                }
            }
            GltfWriter w;
            GltfWriter::MaterialDesc stone;
            stone.name = "DemoCryptStone";
            stone.base_color_texture = w.add_image(stone_png);
            stone.roughness = 0.9f;
            const int stone_mat = w.add_material(stone);
            GltfWriter::MaterialDesc magenta;
            magenta.name = "DemoProxy";
            magenta.base_color = {1.0f, 0.0f, 1.0f, 1.0f};
            magenta.emissive = {1.0f, 0.0f, 1.0f};
            const int proxy_mat = w.add_material(magenta);
            std::vector<int> roots;
            if (!mesh.positions.empty())
                roots.push_back(w.add_node({.name = std::string(level) + "_Geometry",
                                            .mesh = w.add_mesh(std::string(level), {{std::move(mesh), stone_mat}})}));
            roots.push_back(w.add_node({.name = "InstancedStaticMeshComponent_DemoProxy",
                                        .translation = {0.0f, 1.5f, 0.0f},
                                        .mesh = w.add_mesh("DemoProxy", {{whorl::gfx::cuboid(glm::vec3(0.5f)), proxy_mat}})}));
            add_demo_collapse_meshes(w, *cache, collapse_names, stone_mat, roots);
            w.add_scene(roots, std::string(level));
            const fs::path dir = root / "assets/maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes" /
                                 std::string(gs_sim::level_family_name(level));
            const std::string name(level);
            if (!write_text(dir / (name + ".gltf"), w.gltf(name + ".bin")) || !write_bytes(dir / (name + ".bin"), w.buffer()))
                return false;
        }
    }
    const fs::path maps = root / "recovered/maps";
    // The map viewer's files of each crypt floor, from its run layout: the
    // player starts, every entry as a placement, and the floor's bounds.
    {
        std::ifstream in(root / "recovered/maps/crypt-run.json", std::ios::binary);
        const auto layout = nlohmann::json::parse(in, nullptr, false);
        const auto& crypt = gs_sim::dungeon_defs()[1];
        if (layout.is_object() && layout.contains("floors") && layout["floors"].is_array()) {
            for (std::size_t i = 0; i < layout["floors"].size() && i < crypt.floor_levels.size(); ++i) {
                const auto& floor = layout["floors"][i];
                nlohmann::json starts = nlohmann::json::array(), placements = nlohmann::json::array();
                glm::vec2 lo(0.0f), hi(0.0f);
                bool any = false;
                for (const auto& e : floor.value("entries", nlohmann::json::array())) {
                    if (!e.is_object() || !e.contains("pos") || !e.contains("cat")) continue;
                    placements.push_back({{"pos", e["pos"]}, {"cat", e["cat"]}, {"waiting", false}});
                    if (e["cat"] == "player_start") starts.push_back({{"pos", e["pos"]}, {"yaw", e.value("yaw", 0.0)}});
                    const glm::vec2 at(e["pos"][0].get<float>(), e["pos"][1].get<float>());
                    lo = any ? glm::min(lo, at) : at;
                    hi = any ? glm::max(hi, at) : at;
                    any = true;
                }
                const std::string level(crypt.floor_levels[i]);
                const nlohmann::json info = {{"min", {lo.x - 300.0f, lo.y - 300.0f, 0}},
                                             {"max", {hi.x + 300.0f, hi.y + 300.0f, 0}}};
                if (!write_text(maps / (level + "-starts.json"), starts.dump()) ||
                    !write_text(maps / (level + "-placement.json"), placements.dump()) ||
                    !write_text(maps / (level + "-info.json"), info.dump()))
                    return false;
            }
        }
    }
    // The crypt's first floor: a sun, a sky and fog; lights of mixed
    // intensities around its start (300, 500), a spot, a light of intensity 0
    // and a distant-detail one, both left out by the views.
    return write_text(maps / "L_Dungeon_Official_01-sky.json",
                      R"({"sun":{"dir":[0.3,0.2,-1],"color":[255,236,210],"Intensity":1.2},)"
                      R"("sky":{"color":[110,120,150],"Intensity":0.5},)"
                      R"("fog":{"inscattering":[0.30,0.32,0.42],"FogMaxOpacity":0.85,"StartDistance":900}})") &&
           write_text(maps / "L_Dungeon_Official_01-lights.json",
                      R"([{"pos":[300,500,320],"color":[255,190,120],"Intensity":8,"AttenuationRadius":1500},)"
                      R"({"pos":[1500,500,320],"color":[255,170,100],"Intensity":3,"AttenuationRadius":1200},)"
                      R"({"kind":"spot","pos":[2500,500,450],"dir":[0,0,-1],"color":[200,210,255],"Intensity":12,)"
                      R"("AttenuationRadius":1000,"OuterConeAngle":40,"InnerConeAngle":20},)"
                      R"({"pos":[800,500,300],"color":[255,255,255],"Intensity":0},)"
                      R"({"pos":[600,500,300],"color":[255,0,255],"Intensity":50,"actor":"WorldPartitionHLOD"}])");
}

// ---------------------------------------------------------------- world objects

// One coloured box as a model file (the object views' synthetic parts).
bool write_box_model(const fs::path& assets, const std::string& path, glm::vec3 half, glm::vec4 colour,
                     float lift = 0.0f) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "DemoPart";
    md.base_color = colour;
    md.roughness = 0.7f;
    whorl::gfx::Mesh m = whorl::gfx::cuboid(half);
    for (auto& q : m.positions) q.y += lift;
    const int mesh = w.add_mesh("SM_DemoPart", {{m, w.add_material(md)}});
    w.add_scene({w.add_node({.name = "SM_DemoPart", .mesh = mesh})});
    return write_bytes(assets / path, w.glb());
}

// The blueprint classes the feature, chest, mechanism and door views look up,
// over small generated models, and the breakable props' piece files.
bool write_demo_world_objects(const fs::path& root) {
    const fs::path assets = root / "assets";
    const std::string dir = "models/Demo/WorldObjects/";
    struct Model {
        const char* name;
        glm::vec3 half;
        glm::vec4 colour;
        float lift;
    };
    const Model models[] = {
        {"ChestBody", {0.45f, 0.22f, 0.3f}, {0.45f, 0.3f, 0.15f, 1}, 0.22f},
        {"ChestLid", {0.45f, 0.06f, 0.3f}, {0.55f, 0.38f, 0.2f, 1}, 0.0f},
        {"SpikePlate", {1.0f, 0.03f, 1.0f}, {0.3f, 0.3f, 0.32f, 1}, 0.03f},
        {"Spike", {0.03f, 0.4f, 0.03f}, {0.7f, 0.7f, 0.72f, 1}, 0.4f},
        {"BladeTrack", {0.15f, 0.03f, 1.0f}, {0.3f, 0.3f, 0.32f, 1}, 0.0f},
        {"Blade", {0.04f, 0.3f, 0.7f}, {0.8f, 0.8f, 0.85f, 1}, -3.3f},
        {"Statue", {0.3f, 0.9f, 0.3f}, {0.45f, 0.45f, 0.42f, 1}, 0.9f},
        {"Altar", {0.4f, 0.5f, 0.4f}, {0.5f, 0.48f, 0.45f, 1}, 0.5f},
        {"DoorLeaf", {0.06f, 1.3f, 0.55f}, {0.42f, 0.28f, 0.16f, 1}, 1.3f},
        {"DoorFrame", {0.3f, 0.15f, 1.4f}, {0.4f, 0.4f, 0.4f, 1}, 3.0f},
        {"Lock", {0.15f, 0.15f, 0.08f}, {0.75f, 0.6f, 0.2f, 1}, 0.0f},
        {"Gate", {1.5f, 1.5f, 0.1f}, {0.35f, 0.35f, 0.38f, 1}, 1.5f},
        {"LeverBase", {0.15f, 0.1f, 0.15f}, {0.3f, 0.3f, 0.3f, 1}, 0.1f},
        {"Handle", {0.04f, 0.35f, 0.04f}, {0.5f, 0.35f, 0.2f, 1}, 0.35f},
        {"SwingLeaf", {0.6f, 1.2f, 0.05f}, {0.4f, 0.26f, 0.15f, 1}, 1.2f},
    };
    for (const auto& m : models)
        if (!write_box_model(assets, dir + m.name + ".glb", m.half, m.colour, m.lift)) return false;
    if (!write_box_model(assets, "models/ZhqMaps/SceneAssets/FantasyDungeon/meshes/Chain/Chain01.glb",
                         {0.12f, 0.03f, 0.03f}, {0.6f, 0.6f, 0.62f, 1}))
        return false;
    // The escape door's chain: a skinned-free "Armature" node with a 1 s clip.
    {
        GltfWriter w;
        GltfWriter::MaterialDesc md;
        md.name = "DemoChain";
        md.base_color = {0.6f, 0.6f, 0.62f, 1};
        const int mesh = w.add_mesh("SM_Chain", {{whorl::gfx::cuboid({0.05f, 0.6f, 0.05f}), w.add_material(md)}});
        const int armature = w.add_node({.name = "Armature"});
        const int link = w.add_node({.name = "Chain", .mesh = mesh});
        w.add_child(armature, link);
        w.add_scene({armature});
        if (!write_bytes(assets / "models/ZhqMaps/SceneComp/Demo/SKM_DemoChain.glb", w.glb())) return false;
        GltfWriter cw;
        const int a2 = cw.add_node({.name = "Armature"});
        const int l2 = cw.add_node({.name = "Chain"});
        cw.add_child(a2, l2);
        cw.add_scene({a2});
        cw.add_animation("A_DemoChain", {{l2, "translation", whorl::Interpolation::Linear, {0.0f, 1.0f},
                                          {0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.0f}}});
        if (!write_bytes(assets / "animations/ZhqMaps/SceneComp/Animation/A_DemoChain.glb", cw.glb())) return false;
    }
    auto part = [&](std::string_view node, int parent, std::string_view model, glm::vec3 t = glm::vec3(0.0f)) {
        std::string out = fmt::format(R"({{"node": "{}", )", node);
        if (!model.empty()) {
            out += fmt::format(R"("mesh": "{}", )", model.starts_with("models/") ? std::string(model) : dir + std::string(model) + ".glb");
        }
        out += fmt::format(R"("rotation": [0, 0, 0, 1], "translation": [{}, {}, {}], "scale": [1, 1, 1], )", t.x, t.y, t.z);
        out += model.empty() ? R"("bounds": [[0, 0, 0], [0, 0, 0]])" : R"("bounds": [[-0.5, 0, -0.5], [0.5, 1, 0.5]])";
        if (parent >= 0) out += fmt::format(R"(, "parent": {})", parent);
        return out + "}";
    };
    auto cls = [](std::string_view name, std::vector<std::string> parts) {
        std::string out = fmt::format(R"(    {{"name": "{}", "parts": [)", name);
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ",\n      " : "\n      ") + parts[i];
        return out + "]}";
    };
    auto same = [](std::string_view name, std::string_view as) {
        return fmt::format(R"(    {{"name": "{}", "same_as": "{}"}})", name, as);
    };
    std::vector<std::string> classes;
    classes.push_back(cls("BP_TreasureChest_Wood_02", {part("ObjectNode", -1, ""), part("Chest", 0, "ChestBody"),
                                                       part("Lid", 0, "ChestLid", {0, 0.44f, -0.3f})}));
    classes.push_back(same("BP_GoblinThief_TreasureChest_Wood_02", "BP_TreasureChest_Wood_02"));
    {
        std::vector<std::string> spikes = {part("BoxTrigger", -1, ""), part("StaticMesh", 0, "SpikePlate"),
                                           part("MoveNode", 0, "", {0, -0.1f, 0})};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                spikes.push_back(part("Spike", 2, "Spike", {-0.6f + 0.4f * i, 0, -0.6f + 0.4f * k}));
        classes.push_back(cls("BP_Trap_FloorSpikes", spikes));
    }
    classes.push_back(cls("BP_Trap_SwingBlade", {part("BoxTrigger", -1, ""), part("MoveNode", 0, ""),
                                                 part("Track", 0, "BladeTrack"), part("Axe", 1, "Blade")}));
    classes.push_back(cls("BP_Trap_FireStatue_02", {part("DefaultSceneRoot", -1, ""), part("Statue", 0, "Statue")}));
    classes.push_back(cls("BP_Altar_Attack", {part("ObjectNode", -1, ""), part("Altar", 0, "Altar"),
                                              part("VFX", 0, "", {0, 1.6f, 0})}));
    for (const char* a : {"BP_Altar_Defend", "BP_Altar_Heal", "BP_Altar_Clarity", "BP_Altar_Speed"})
        classes.push_back(same(a, "BP_Altar_Attack"));
    classes.push_back(cls("BP_FantasyDungeon_Door_07",
                          {part("ObjectNode", -1, ""), part("Hinge", 0, "", {0, 0, -0.55f}),
                           part("Door", 1, "DoorLeaf", {0, 0, 0.55f}), part("Entrance", 0, "DoorFrame"),
                           part("Hinge1", 0, "", {0, 0, 1})}));
    classes.push_back(cls("BP_EscapeMechanism_Door_01",
                          {part("ObjectNode", -1, ""), part("MoveBase", 0, "Gate"),
                           part("SM_Lock_04", 0, "Lock", {0, 1.2f, 0.15f}),
                           part("SKM_DemoChain", 0, "models/ZhqMaps/SceneComp/Demo/SKM_DemoChain.glb", {1.2f, 1.5f, 0.2f})}));
    classes.push_back(cls("BP_Handle_02", {part("root", -1, ""), part("Base", 0, "LeverBase"),
                                           part("Handle", 0, "Handle", {0, 0.15f, 0})}));
    classes.push_back(cls("BP_DemoDoubleDoor", {part("root", -1, ""), part("Hinge", 0, "", {-1.2f, 0, 0}),
                                                part("LeafA", 1, "SwingLeaf", {0.6f, 0, 0}),
                                                part("Hinge1", 0, "", {1.2f, 0, 0}),
                                                part("LeafB", 3, "SwingLeaf", {-0.6f, 0, 0})}));
    // A class whose model is not there: its objects keep their plain bodies.
    classes.push_back(cls("BP_Metal_Door_04", {part("root", -1, ""), part("Door", 0, "models/Demo/WorldObjects/Missing.glb")}));
    std::string parts_file = "{\"classes\": [\n";
    for (std::size_t i = 0; i < classes.size(); ++i) parts_file += classes[i] + (i + 1 < classes.size() ? ",\n" : "\n");
    parts_file += "]}\n";
    if (!write_text(root / "recovered/class_parts.json", parts_file)) return false;

    // Six pieces of a barrel, eight of the wall (small boxes, seen from any
    // side), and a file the strict reader refuses.
    auto piece = [](glm::vec3 at, glm::vec3 half) {
        const whorl::gfx::Mesh m = whorl::gfx::cuboid(half);
        auto list = [](const auto& values, auto&& each) {
            std::string out;
            for (const auto& v : values) out += (out.empty() ? "" : ",") + each(v);
            return "[" + out + "]";
        };
        auto v3 = [](const glm::vec3& v) { return fmt::format("{:.3f},{:.3f},{:.3f}", v.x, v.y, v.z); };
        auto v2 = [](const glm::vec2& v) { return fmt::format("{:.3f},{:.3f}", v.x, v.y); };
        auto u = [](std::uint32_t i) { return std::to_string(i); };
        return fmt::format(R"(  {{"at": [{:.1f}, {:.1f}, {:.1f}], "p": {}, "n": {}, "uv": {}, "i": {}}})", at.x, at.y, at.z,
                           list(m.positions, v3), list(m.normals, v3), list(m.uvs, v2), list(m.indices, u));
    };
    auto piece_file = [](const std::vector<std::string>& list) {
        std::string out = "{\"pieces\": [\n";
        for (std::size_t k = 0; k < list.size(); ++k) out += list[k] + (k + 1 < list.size() ? ",\n" : "\n");
        return out + "]}\n";
    };
    std::vector<std::string> barrel, wall;
    for (int k = 0; k < 6; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 6.0f;
        barrel.push_back(piece({25.0f * std::cos(a), 25.0f * std::sin(a), k % 2 == 0 ? 20.0f : 70.0f},
                               {0.1f, 0.15f, 0.06f}));
    }
    for (int k = 0; k < 8; ++k)
        wall.push_back(piece({-75.0f + 50.0f * static_cast<float>(k % 4), 0.0f, k < 4 ? 60.0f : 180.0f},
                             {0.22f, 0.28f, 0.12f}));
    if (!write_text(root / "recovered/destroyable_pieces/DemoBarrel.json", piece_file(barrel))) return false;
    if (!write_text(root / "recovered/destroyable_pieces/BP_Destructible_Wall.json", piece_file(wall))) return false;
    return write_text(root / "recovered/destroyable_pieces/DemoLowBox.json",
                      R"({"pieces": [], "pieces": []})" "\n");
}

// The breakable props' models, the whirl body with its four clips, the
// rune-sword rig with its clip, the waltz sword, and an aura monster's decal
// record with its picture.
namespace demo_world_objects_2 {

// A Y-turn of `turns` full circles over `length` s, keyed every eighth turn
// so that each step stays under a half turn.
GltfWriter::Channel spin_channel(int node, float turns, float length) {
    const int keys = std::max(2, static_cast<int>(std::ceil(turns * 8.0f)) + 1);
    GltfWriter::Channel c{node, "rotation", whorl::Interpolation::Linear, {}, {}};
    for (int k = 0; k < keys; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(keys - 1);
        const glm::quat q = glm::angleAxis(-turns * 6.2831853f * f, glm::vec3(0, 1, 0));
        c.times.push_back(length * f);
        c.values.insert(c.values.end(), {q.x, q.y, q.z, q.w});
    }
    return c;
}

// A rotation held from 0 to `length`.
GltfWriter::Channel held_channel(int node, glm::quat q, float length) {
    return {node, "rotation", whorl::Interpolation::Linear, {0.0f, length}, {q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w}};
}

bool write_cylinder_model(const fs::path& file, float radius, float height, glm::vec4 colour) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "DemoProp";
    md.base_color = colour;
    md.roughness = 0.8f;
    whorl::gfx::Mesh m = whorl::gfx::cylinder(radius, height * 0.5f, 16);
    for (auto& q : m.positions) q.y += height * 0.5f;
    const int mesh = w.add_mesh(file.stem().string(), {{m, w.add_material(md)}});
    w.add_scene({w.add_node({.name = file.stem().string(), .mesh = mesh})});
    return write_bytes(file, w.glb());
}

bool write_props(const fs::path& assets) {
    const std::string dir = "models/Demo/WorldObjects/";
    return write_cylinder_model(assets / (dir + "SM_DemoBarrel.glb"), 0.35f, 1.2f, {0.5f, 0.32f, 0.16f, 1}) &&
           write_box_model(assets, dir + "SM_DemoLowBox.glb", {0.4f, 0.2f, 0.4f}, {0.55f, 0.42f, 0.25f, 1}, 0.2f) &&
           write_box_model(assets, "models/ZhqMaps/SceneAssets/Wooden_Trench/Mud/Mesh/SM_WallMud_2x4_04_Lowpoly.glb",
                           {1.25f, 1.6f, 0.25f}, {0.42f, 0.33f, 0.24f, 1}, 1.6f);
}

// The shared male skeleton: the arms rig's nodes and meshes, a skinned
// figure for the third-person views (hidden in first person by its
// material) and a rest clip, so that its scene comes with a player.
bool write_body(const fs::path& assets) {
    GltfWriter w;
    add_arms_skeleton(w, true);
    // The arms rig adds Armature 0, Root 1, Bip001 2 and Bip001-Spine 3 first.
    whorl::gfx::Mesh m;
    auto part = [&](const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
        add_skinned_part(m, b, at, joint);
    };
    part(whorl::gfx::cuboid({0.1f, 0.5f, 0.1f}), {-0.13f, 0.5f, 0}, 0);
    part(whorl::gfx::cuboid({0.1f, 0.5f, 0.1f}), {0.13f, 0.5f, 0}, 0);
    part(whorl::gfx::cuboid({0.24f, 0.12f, 0.14f}), {0, 1.05f, 0}, 1);
    part(whorl::gfx::uv_sphere(0.14f, 12, 8), {0, 2.0f, 0}, 2);
    GltfWriter::MaterialDesc md;
    md.name = "MI_Man0001_Figure";
    md.base_color = {0.32f, 0.3f, 0.36f, 1.0f};
    const int mesh = w.add_mesh("SK_Man_Figure", {{m, w.add_material(md)}});
    add_skinned_node(w, 0, "SK_Man_Figure", mesh, {1, 2, 3},
                     {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.0f, 0)),
                      glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.45f, 0))});
    w.add_animation("A_Man_Rest", {held_channel(1, glm::quat(1, 0, 0, 0), 1.0f)});
    const std::string models = "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/Skeleton/";
    if (!write_bytes(assets / (models + "SKM_Man_0001.glb"), w.glb())) return false;
    // The four third-person clips: the whirlwind's start and loop turn the
    // body with the sword arm out, the waltz turns it slower, the channel
    // holds both hands up.
    const std::string clips = "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/";
    const glm::quat arm_out = glm::angleAxis(-1.2f, glm::vec3(0, 1, 0));
    const glm::quat hands_up = glm::angleAxis(-1.0f, glm::vec3(1, 0, 0));
    struct Clip {
        std::string path;
        float length, turns;
        glm::quat right, left;
    };
    const Clip list[] = {
        {"Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_start", 1.5f, 1.5f, arm_out, glm::quat(1, 0, 0, 0)},
        {"Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_loop", 0.467f, 1.0f, arm_out, glm::quat(1, 0, 0, 0)},
        {"SwordMaster/A_Classes_SwordMaster_Skill2_3rd", 1.5f, 1.0f, arm_out, arm_out},
        {"Classes_Lich/A_Classes_Lich_Skill2_Loop_3rd", 1.0f, 0.0f, hands_up, hands_up},
    };
    for (const auto& c : list) {
        GltfWriter cw;
        add_arms_skeleton(cw, false);
        std::vector<GltfWriter::Channel> ch{held_channel(5, c.right, c.length), held_channel(6, c.left, c.length)};
        ch.push_back(c.turns > 0.0f ? spin_channel(1, c.turns, c.length) : held_channel(1, glm::quat(1, 0, 0, 0), c.length));
        cw.add_animation(c.path.substr(c.path.rfind('/') + 1), std::move(ch));
        if (!write_bytes(assets / (clips + c.path + ".glb"), cw.glb())) return false;
    }
    return true;
}

// The rune-sword rig: Armature > Root > Weapon_Help006 a metre out, a bone
// mesh the view hides, and its 2.7333 s clip turning Root once round.
void add_rune_rig(GltfWriter& w, bool with_mesh) {
    const int armature = w.add_node({.name = "Armature"});
    const int root = w.add_node({.name = "Root"});
    const int bone = w.add_node({.name = "Weapon_Help006", .translation = {1.0f, 1.3f, 0.0f},
                                 .rotation = glm::angleAxis(-1.5707964f, glm::vec3(0, 0, 1))});
    w.add_child(armature, root);
    w.add_child(root, bone);
    if (with_mesh) {
        GltfWriter::MaterialDesc md;
        md.name = "MI_RuneSword_Bones";
        const int mesh = w.add_mesh("SK_RuneSword_Bones", {{whorl::gfx::cuboid(glm::vec3(0.05f)), w.add_material(md)}});
        w.add_child(bone, w.add_node({.name = "SK_RuneSword_Bones", .mesh = mesh}));
    }
    w.add_scene({armature});
}

bool write_rune_rig(const fs::path& assets) {
    const std::string dir = "Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/SwordMaster/SwordMaster_RuneSword/";
    GltfWriter w;
    add_rune_rig(w, true);
    if (!write_bytes(assets / ("models/" + dir + "SK_SwordMaster_RuneSword.glb"), w.glb())) return false;
    GltfWriter cw;
    add_rune_rig(cw, false);
    cw.add_animation("A_Classes_SwordMaster_Skill2_RuneSword_3rd_Anim", {spin_channel(1, 1.0f, 2.7333333f)});
    if (!write_bytes(assets / ("animations/" + dir + "A_Classes_SwordMaster_Skill2_RuneSword_3rd_Anim.glb"), cw.glb()))
        return false;
    // The waltz's and the thrown sword's model: a pale blade.
    return write_held_model(
        assets / "models/Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WP_Sword_5002/Mesh/SM_WP_Sword_5002_.glb",
        {0.7f, 0.8f, 0.95f, 1.0f},
        {moved(whorl::gfx::cuboid({0.025f, 0.45f, 0.006f}), {0, 0.55f, 0}), whorl::gfx::cuboid({0.09f, 0.014f, 0.022f}),
         moved(whorl::gfx::cylinder(0.016f, 0.08f, 8), {0, -0.08f, 0})},
        false);
}

// The aura monster's area: the ability "AM_DemoAura_Pulse" spawns an actor
// whose first decal is a violet ring 150 cm across each way.
inline constexpr std::string_view kAuraAbility = "AM_DemoAura_Pulse";

bool write_aura_decal(const fs::path& root) {
    const fs::path file = root / "recovered/effects/monster_actor_vfx.json";
    nlohmann::json doc = nlohmann::json::object();
    {
        std::ifstream in(file, std::ios::binary);
        if (in) doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object()) doc = nlohmann::json::object();
    }
    doc["abilities"][std::string(kAuraAbility)] =
        nlohmann::json::array({{{"actor", "BP_DemoAuraArea_C"}, {"via", "SpawnActor"}}});
    doc["actors"]["BP_DemoAuraArea_C"] = {
        {"decals", nlohmann::json::array({{{"mask", "/Game/FX/Decals/T_DemoAuraRing"},
                                           {"size", {10, 75, 75}},
                                           {"color", {0.8, 0.3, 1.0}}}})}};
    if (!write_text(file, doc.dump(1) + "\n")) return false;
    return save_demo_image(root / "assets/generated/effects/decal_T_DemoAuraRing.png",
                           paint(64, 64, [](int x, int y) {
                               const float d = std::hypot(static_cast<float>(x) - 31.5f,
                                                          static_cast<float>(y) - 31.5f) / 32.0f;
                               const float ring = std::clamp(1.0f - std::abs(d - 0.8f) * 8.0f, 0.0f, 1.0f);
                               const float fill = d < 0.8f ? 0.25f : 0.0f;
                               const auto a = static_cast<std::uint8_t>(255.0f * std::max(ring, fill));
                               return Px{255, 255, 255, a};
                           }));
}

// The escape door the test room's `--test-door BP_EscapeMechanism_Door_01`
// finds, on the castle's second floor: a gate that rises 1.5 m with a lock
// and a chain from its side to a fix point beside it.
bool write_escape_door(const fs::path& root) {
    const fs::path file = root / "recovered/maps/castle-run.json";
    std::ifstream in(file, std::ios::binary);
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    in.close();
    if (!doc.is_object() || !doc["floors"].is_array() || doc["floors"].size() < 2) return false;
    doc["floors"][1]["mechanisms"] = nlohmann::json::array(
        {{{"class", "BP_EscapeMechanism_Door_01"}, {"pos", {600, 800, 0}}, {"travel", {0, 0, 150}}, {"secs", 3},
          {"parts", nlohmann::json::array({{{"center", {0, 0, 150}}, {"half", {150, 10, 150}}}})},
          {"chain", {{"fix", {420, 20, 260}}, {"fastener", {140, 20, 150}}, {"unit", 20}}}}});
    return write_text(file, doc.dump(1) + "\n");
}

}  // namespace demo_world_objects_2

bool write_demo_world_objects_2(const fs::path& root) {
    namespace d = demo_world_objects_2;
    const fs::path assets = root / "assets";
    return d::write_props(assets) && d::write_body(assets) && d::write_rune_rig(assets) && d::write_aura_decal(root) &&
           d::write_escape_door(root);
}

// ---------------------------------------------------------------- armory stock

// The arena's armory on the demo root: swords, daggers and maces among the
// weapon families it lays out, and two "_0101" flasks for its flask table.
// Written before the item icons, so that every new row gets its icon.
bool write_demo_armory_stock(const fs::path& root) {
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    using W = gs_sim::EnWeaponEquipType;
    struct Weapon {
        std::int32_t id;  // 181 FF nnnn: FF the family
        std::int32_t equip;
        W hand;
        std::int32_t rows;
        float lo, hi;  // attack
    };
    const Weapon weapons[] = {
        {181010001, 9201, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 18, 26},
        {181010002, 9202, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 22, 30},
        {181110001, 9203, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 2, 12, 18},
        {181120001, 9204, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 25, 34},
    };
    const std::int32_t value_template =
        t.excel_affix_template.empty() || !t.excel_affix_template.front().data
            ? 0
            : t.excel_affix_template.front().data->affix_value_id;
    for (const Weapon& wp : weapons) {
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = wp.id;
        item.ue_source_type_id = wp.id;
        item.system_repurchase_price = 30;
        gs_sim::UESourceItemType& row = t.uesource_item_type.emplace_back();
        row.type_id = wp.id;
        row.position_cfg = gs_sim::DItemPositionCfg{1, wp.rows, 1};
        row.ue_source_equipment_equip_id = wp.equip;
        row.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_NORMAL;
        gs_sim::UeSourceEquipment& eq = t.ue_source_equipment.emplace_back();
        eq.equip_id = wp.equip;
        gs_sim::EquipmentWeaponConfig& w = eq.weapon_configs.emplace_back();
        w.is_weapon = true;
        w.weapon_equip_type = wp.hand;
        // A roll needs a template: one basic attack affix, no random ones.
        gs_sim::ExcelAffixTemplate& tpl = t.excel_affix_template.emplace_back();
        tpl.item_id = wp.id;
        tpl.data = gs_sim::DBattleAffixOffset{};
        tpl.data->affix_value_id = value_template;
        gs_sim::DBattleAffixFixedRule& f = tpl.data->fixed_rule.emplace_back();
        f.affix_type = gs_sim::EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC;
        gs_sim::DBattleAttributeValueOffset attack;
        attack.offset = gs_sim::DBattleAffixAttributeOffsetValue{wp.lo, wp.hi, 1};
        f.attribute = gs_sim::DBattleAttributeOffset{};
        f.attribute->attack_right_weapon_attack = attack;
    }
    // Two flasks whose abilities end in "_0101", each in its model's folder,
    // throwing the demo burst.
    const std::pair<std::int32_t, const char*> flasks[] = {{100071, "Burst_0101"}, {100072, "Frost_0101"}};
    for (std::size_t i = 0; i < std::size(flasks); ++i) {
        const auto [id, name] = flasks[i];
        const std::int32_t equip = 9211 + static_cast<std::int32_t>(i);
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = id;
        item.item_minor_type = gs_sim::EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        item.ue_source_type_id = id;
        item.system_repurchase_price = 5;
        gs_sim::UESourceItemType& row = t.uesource_item_type.emplace_back();
        row.type_id = id;
        row.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
        row.ue_source_equipment_equip_id = equip;
        row.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_NORMAL;
        gs_sim::UeSourceEquipment& eq = t.ue_source_equipment.emplace_back();
        eq.equip_id = equip;
        eq.ue_path = fmt::format("/Game/Demo/Throwables/{0}/SM_{0}.SM_{0}", name);
        const std::string ability = fmt::format(
            R"([{{"Name":"Default__GA_ZHQ_Throw{}_C","Properties":{{)"
            R"("CooldownGameplayEffectClass":{{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"}},)"
            R"("SpawnActor":{{"ObjectPath":"/Game/Demo/Throwables/Burst/BP_BurstFlask.BP_BurstFlask_C"}},)"
            R"("BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}}}])",
            name);
        if (!write_text(root / fmt::format("json/loose/Gloomspindle/Content/Demo/Throwables/{0}/GA_ZHQ_Throw{0}.json", name),
                        ability))
            return false;
    }
    return write_demo_config(root, t);
}

// ---------------------------------------------------------------- crypt cells and landscape

// The crypt's first floor streams four cells beside its whole scene (it has
// no always-present cell): dressing boxes of declared node counts 2500, 400,
// 200 and 100, the second with two lamps, and, in the first, the ground of
// room A as the landscape component painted from three layers (grass and
// rock from two-row stacks, a colour-only water) by a 4 x 4 weightmap.
bool write_demo_crypt_cells_and_landscape(const fs::path& root) {
    const std::string level = "L_Dungeon_Official_01";
    const std::string family(gs_sim::level_family_name(level));
    const std::string cell_dir = "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/" + family + "/Cells/";
    const fs::path assets = root / "assets";
    std::vector<std::uint8_t> crate_px;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool plank = y % 4 == 0 || x == 0 || x == 15;
            const auto v = static_cast<std::uint8_t>((plank ? 70 : 120) + 30 * hash01(x, y, 41));
            crate_px.insert(crate_px.end(), {v, static_cast<std::uint8_t>(v * 0.75f), static_cast<std::uint8_t>(v * 0.45f), 255});
        }
    const auto crate_png = whorl::gfx::encode_png(16, 16, crate_px);
    struct Box {
        glm::vec3 centre, half;  // view metres
    };
    struct Cell {
        std::vector<Box> boxes;
        std::uint64_t nodes;
        glm::vec3 min, max;  // view metres
        std::string lights;  // JSON array, cm, simulation axes
        bool ground;
    };
    const Cell cells[] = {
        {{{{0.4f, 0.4f, 0.4f}, {0.3f, 0.4f, 0.3f}}, {{11.6f, 0.3f, 0.4f}, {0.3f, 0.3f, 0.3f}}}, 2500,
         {0, 0, 0}, {12, 4, 10}, "[]", true},
        {{{{15.4f, 0.4f, 0.4f}, {0.3f, 0.4f, 0.3f}}, {{26.6f, 0.4f, 9.6f}, {0.3f, 0.4f, 0.3f}}}, 400,
         {15, 0, 0}, {27, 4, 10},
         R"([{"pos":[1600,100,250],"color":[255,180,110],"Intensity":4,"AttenuationRadius":900},)"
         R"({"pos":[2600,900,250],"color":[255,170,90],"Intensity":3,"AttenuationRadius":900}])",
         false},
        {{{{22.0f, 0.65f, 12.8f}, {0.25f, 0.25f, 0.15f}}}, 200, {21, 0, 10}, {29, 4, 13}, "[]", false},
        {{{{32.7f, 0.25f, 0.3f}, {0.2f, 0.25f, 0.2f}}}, 100, {29, 0, 0}, {33, 4, 3}, "[]", false},
    };
    // Cells other writers placed on this level (the material showcase) stay.
    nlohmann::json file = nlohmann::json::array();
    {
        std::ifstream in(root / "recovered/maps" / (level + "-cells.json"), std::ios::binary);
        if (in) {
            auto existing = nlohmann::json::parse(in, nullptr, false);
            if (existing.is_array()) file = std::move(existing);
        }
    }
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        const Cell& c = cells[i];
        GltfWriter w;
        GltfWriter::MaterialDesc crate;
        crate.name = "DemoCrate";
        crate.base_color_texture = w.add_image(crate_png);
        crate.roughness = 0.8f;
        const int crate_mat = w.add_material(crate);
        std::vector<int> roots;
        for (std::size_t b = 0; b < c.boxes.size(); ++b)
            roots.push_back(w.add_node({.name = fmt::format("Crate_{}_{}", i, b),
                                        .translation = c.boxes[b].centre,
                                        .mesh = w.add_mesh(fmt::format("SM_DemoCrate_{}_{}", i, b),
                                                           {{whorl::gfx::cuboid(c.boxes[b].half), crate_mat}})}));
        if (c.ground) {
            GltfWriter::MaterialDesc plain;
            plain.name = "DemoLandscapeFallback";
            plain.base_color = {0.3f, 0.35f, 0.25f, 1.0f};
            const int plain_mat = w.add_material(plain);
            // Room A, 2 cm above the stone floor; its uv spans the weightmap once.
            roots.push_back(w.add_node({.name = "Landscape_RoomA",
                                        .translation = {6.0f, 0.02f, 5.0f},
                                        .mesh = w.add_mesh("LandscapeComponent_RoomA",
                                                           {{whorl::gfx::plane({6.0f, 5.0f}), plain_mat}})}));
        }
        w.add_scene(roots, fmt::format("{}_Cell{}", level, i));
        const std::string name = fmt::format("{}_Cell{}", level, i);
        if (!write_text(assets / (cell_dir + name + ".gltf"), w.gltf(name + ".bin")) ||
            !write_bytes(assets / (cell_dir + name + ".bin"), w.buffer()))
            return false;
        file.push_back({{"scene", cell_dir + name + ".gltf"},
                        {"min", {c.min.x, c.min.y, c.min.z}},
                        {"max", {c.max.x, c.max.y, c.max.z}},
                        {"nodes", c.nodes},
                        {"lights", nlohmann::json::parse(c.lights)}});
    }
    const fs::path maps = root / "recovered/maps";
    if (!write_text(maps / (level + "-cells.json"), file.dump(1))) return false;

    // Stacks: two 64 x 64 rows each (grass, rock). Rock stands higher, so at
    // a grass-rock border the rock wins over a short band.
    constexpr std::uint32_t side = 64;
    std::vector<std::uint8_t> base, normal, rough;
    for (std::uint32_t layer = 0; layer < 2; ++layer)
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                const float n = hash01(x / 2, y / 2, 70 + layer), fine = hash01(x, y, 80 + layer);
                if (layer == 0) {
                    base.insert(base.end(), {static_cast<std::uint8_t>(50 + 40 * n), static_cast<std::uint8_t>(110 + 60 * fine),
                                             static_cast<std::uint8_t>(35 + 20 * n), 255});
                } else {
                    const auto g = static_cast<std::uint8_t>(105 + 60 * n);
                    base.insert(base.end(), {g, static_cast<std::uint8_t>(g * 0.93f), static_cast<std::uint8_t>(g * 0.85f), 255});
                }
                normal.insert(normal.end(), {static_cast<std::uint8_t>(118 + 20 * fine), static_cast<std::uint8_t>(118 + 20 * n), 250, 255});
                const auto height = static_cast<std::uint8_t>(layer == 0 ? 60 + 50 * fine : 150 + 80 * n);
                rough.insert(rough.end(), {static_cast<std::uint8_t>(layer == 0 ? 230 : 190), 0,
                                           static_cast<std::uint8_t>(200 + 55 * fine), height});
            }
    // Weightmap texels (rows from the top): R grass, G rock, B water.
    static constexpr char kPaint[4][5] = {"RRGG", "RRGG", "RBBG", "BBBG"};
    std::vector<std::uint8_t> weights;
    for (const auto& row : kPaint)
        for (int x = 0; x < 4; ++x)
            weights.insert(weights.end(), {static_cast<std::uint8_t>(row[x] == 'R' ? 255 : 0),
                                           static_cast<std::uint8_t>(row[x] == 'G' ? 255 : 0),
                                           static_cast<std::uint8_t>(row[x] == 'B' ? 255 : 0), 0});
    const fs::path land = assets / "textures/landscape";
    if (!write_bytes(land / "demo_base.png", whorl::gfx::encode_png(side, side * 2, base)) ||
        !write_bytes(land / "demo_normal.png", whorl::gfx::encode_png(side, side * 2, normal)) ||
        !write_bytes(land / "demo_rmah.png", whorl::gfx::encode_png(side, side * 2, rough)) ||
        !write_bytes(land / "demo_weights_roomA.png", whorl::gfx::encode_png(4, 4, weights)))
        return false;
    return write_text(maps / (level + "-landscape.json"), R"({
  "stacks": {"base": "textures/landscape/demo_base.png", "normal": "textures/landscape/demo_normal.png",
             "rough": "textures/landscape/demo_rmah.png"},
  "layers": [{"base": "Grass", "tiling": 1.0}, {"base": "Rock", "tiling": 0.5}, {"color": [0.12, 0.25, 0.45]}],
  "repeat_quads": 4,
  "components": {"LandscapeComponent_RoomA": {"weightmaps": ["textures/landscape/demo_weights_roomA.png"],
                                              "channels": [[0, 0], [0, 1], [0, 2]],
                                              "scale_bias": [1, 1, 0, 0]}}
})");
}

int main(int argc, char** argv) {
    // An option is never taken for the folder (a folder whose name begins
    // with a dash is given as ./-name).
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return std::string_view(argv[argc - 1]) == "--help" ? 0 : 1;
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
    // The maps: collision caches, navigation files and run layouts.
    if (!gs_sim::write_demo_maps(root)) {
        std::fprintf(stderr, "make_demo_data: cannot write the demo maps\n");
        return 1;
    }
    if (!write_demo_level_features(root)) return 1;
    if (!write_demo_fonts(root) || !write_demo_ui_textures(root)) return 1;
    if (!write_demo_audio(root)) return 1;
    if (!write_demo_audio_cues(root)) return 1;
    const fs::path assets = root / "assets";
    if (!write_themes(assets) || !write_torch(assets) || !write_figure(assets) || !write_level(assets)) {
        return 1;
    }
    for (const DemoFile& f : kHeroFiles) {
        if (!write_text(root / (std::string(kHero) + f.path), f.text)) return 1;
    }
    if (!write_demo_gear_tuning(root)) return 1;
    if (!write_demo_items(root)) return 1;
    if (!write_demo_monster_vfx(root)) return 1;
    if (!write_demo_monsters_data(root)) return 1;
    if (!gs_sim::write_demo_monster_loot(root)) return 1;
    for (const auto& file : kWeaponFiles) {
        if (!write_text(root / file.path, file.text)) return 1;
    }
    if (!write_demo_class_skills(root)) return 1;
    if (!write_demo_staffs_and_crossbow(root)) return 1;
    if (!gs_sim::write_demo_weapon_items(root)) return 1;
    if (!gs_sim::write_demo_affix_items(root)) return 1;
    if (!write_demo_other_monsters(root)) return 1;
    if (!write_demo_effect_library(root)) return 1;
    if (!write_demo_effects(root)) return 1;
    if (!write_demo_pyroblast_effects(root)) return 1;
    if (!write_demo_material_showcase(root)) return 1;
    if (!write_demo_first_person(root)) return 1;
    if (!write_demo_table_weapon_items(root) || !write_demo_burning_potion(root)) return 1;
    if (!write_demo_armory_stock(root)) return 1;
    if (!write_demo_screen_art(root)) return 1;
    if (!write_demo_goblin_model(root)) return 1;
    if (!write_demo_goblin_taunt(root)) return 1;
    if (!write_demo_bot_cycle(root)) return 1;
    if (!write_demo_level_scenes(root)) return 1;
    if (!write_demo_world_objects(root)) return 1;
    if (!write_demo_crypt_cells_and_landscape(root)) return 1;
    if (!write_demo_world_objects_2(root)) return 1;
    if (!write_demo_monster_sounds(root)) return 1;
    return 0;
}
