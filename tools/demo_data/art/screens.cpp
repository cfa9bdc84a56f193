#include "demo_data/art/screens.hpp"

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
#include "demo_data/items.hpp"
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

// The title's banner: the framed plate with the game's name across it in
// block letters of a 5 x 7 grid, 11 px to a cell.
whorl::gfx::Image title_banner(Px edge) {
    static const std::map<char, std::array<const char*, 7>> kLetters{
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
        {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    };
    constexpr std::string_view kName = "GLOOMSPINDLE";
    constexpr int kCell = 11, kAdvance = 6 * kCell, kW = 905, kH = 127;
    const int left = (kW - static_cast<int>(kName.size()) * kAdvance + kCell) / 2, top = (kH - 7 * kCell) / 2;
    whorl::gfx::Image img = plate(kW, kH, 4, 40, 40, {48, 30, 24, 230}, edge);
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const auto& rows = kLetters.at(kName[i]);
        for (int y = 0; y < 7 * kCell; ++y)
            for (int x = 0; x < 5 * kCell; ++x) {
                if (rows[static_cast<std::size_t>(y / kCell)][x / kCell] != '#') continue;
                const int px = left + static_cast<int>(i) * kAdvance + x, py = top + y;
                const Px ink{245, 226, 182, 255};
                std::copy(ink.begin(), ink.end(), img.rgba.begin() + (static_cast<std::size_t>(py) * kW + px) * 4);
            }
    }
    return img;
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
    // The popup panels stretch this one whole over their box (no nine-slice):
    // a plain frame with no corner pieces, which would grow over the panel.
    textures.push_back({"Textures/Common/PopupBox/T_Trade_Popup_Bg1", plate(256, 192, 2, 0, 0, {28, 24, 22, 235}, gold)});
    textures.push_back({"Textures/Login/T_Login_Background", paint(64, 36, [](int x, int y) {
                            return Px{static_cast<std::uint8_t>(20 + x / 2), static_cast<std::uint8_t>(16 + y / 2), 24, 255};
                        })});
    textures.push_back({"Textures/CreateRole/T_UI_CreateRole_Bg", paint(64, 36, [](int x, int y) {
                            return Px{24, static_cast<std::uint8_t>(18 + (x + y) / 4), 20, 255};
                        })});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_Dashboard_NewBG", plate(512, 128, 3, 24, 24, {30, 26, 24, 255}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_Skill_BG", disc(116, {52, 44, 36, 255}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_Skill_Disable_Mask", disc(116, {0, 0, 0, 160}, {0, 0, 0, 160})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_BG", disc(128, {20, 12, 12, 255}, gold)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_Inner_Full", disc(128, {170, 24, 24, 255}, {120, 16, 16, 255})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_Inner_HP_Half", disc(128, {140, 20, 20, 255}, {100, 12, 12, 255})});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_HPBar_HL", disc(128, {255, 255, 255, 40}, clear)});
    textures.push_back({"Game/HUD/Dashboard/Texture/T_UI_ZhqGame_MagicEnergy_Bar", plate(256, 16, 1, 4, 4, {40, 90, 200, 255}, {150, 190, 255, 255})});
    textures.push_back({"Game/HUD/HitDirection/T_UI_Hud_HitDirection", paint(128, 128, [](int x, int y) {
                            // A soft red arc near the top edge, the side the HUD turns
                            // toward the attacker; the rest of the square, stretched over
                            // the middle of the view, stays clear.
                            const float u = (static_cast<float>(x) + 0.5f) / 64.0f - 1.0f;
                            const float v = (static_cast<float>(y) + 0.5f) / 64.0f - 1.0f;
                            const float across = (std::hypot(u, v) - 0.86f) / 0.07f;
                            const float aside = std::atan2(u, -v) / 0.7f;  // 0.7 rad either side
                            const float a = std::exp(-across * across) * std::max(1.0f - aside * aside, 0.0f);
                            return Px{225, 30, 20, static_cast<std::uint8_t>(std::lround(200.0f * a))};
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

namespace {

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

}  // namespace

bool write_demo_screen_art(const fs::path& root) {
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    const fs::path ui = root / "assets/textures/Gloomspindle/Content/ZHQ/UI";

    // One flask per family, found by the HUD through its name and "_0101"
    // key, each under an id whose name the client knows. The burning family
    // has its flask already (the one in every starting bag): its row takes
    // the key.
    const std::pair<const char*, std::int32_t> families[] = {
        {"BurningPotion", 100055}, {"ThunderPotion", 100056}, {"SmokePotion", 100058}, {"EarthPotion", 100057}};
    for (const auto& [family, id] : families) {
        const std::string key = fmt::format("/Game/ZHQ/Items/Flask/BP_{}_0101", family);
        auto held = std::ranges::find_if(t.uesource_item_type, [&](const auto& r) { return r.type_id == id; });
        if (held != t.uesource_item_type.end()) {
            held->ue_path = key;
            continue;
        }
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = id;
        item.ue_source_type_id = id;
        item.name = std::string(family) + "_Demo";
        gs_sim::UESourceItemType& ue = t.uesource_item_type.emplace_back();
        ue.type_id = id;
        ue.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
        ue.ue_path = key;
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
            {{804, kDemoSword, 1}, {805, 100013, 3}}};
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
    if (!save_demo_image(ui / "Textures/Login/T_Login_Background_05.png", title_banner(gold)) ||
        !save_demo_image(ui / "Game/PostGame/T_PostGame_Extraction_BG.png", paint(64, 36, [](int x, int y) {
                             return Px{static_cast<std::uint8_t>(14 + y / 2), 12, static_cast<std::uint8_t>(18 + x / 4), 255};
                         })) ||
        !save_demo_image(ui / "Game/PostGame/T_PostGame_Extraction_Mid1.png",
                         plate(1146, 154, 3, 48, 48, {20, 16, 16, 220}, gold)))
        return false;

    return write_demo_config(root, t);
}

}  // namespace gs_demo
