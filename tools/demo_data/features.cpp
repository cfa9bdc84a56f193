#include "demo_data/features.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "whorl/files.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {

bool write(const fs::path& root, std::string_view relative, const std::string& bytes) {
    const fs::path file = root / std::string(relative);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return static_cast<bool>(whorl::write_file_atomic(file, bytes));
}

// A low box under 45 cm (never blocks navigation), a tall barrel with loot,
// a mud wall whose model the views know by its name, and a class that leaves
// everything to its defaults.
constexpr std::string_view kProps = R"({
  "DemoLowBox": {"model": "models/Demo/WorldObjects/SM_DemoLowBox.glb", "scale": [1, 1, 1], "center": [0, 0, 20],
                 "half": [40, 40, 20], "hp": 30, "sound": "Prop_Wood_Break"},
  "DemoBarrel": {"model": "models/Demo/WorldObjects/SM_DemoBarrel.glb", "scale": [1, 1, 1], "center": [0, 0, 60],
                 "half": [35, 35, 60], "hp": 40, "sound": "Prop_Barrel_Break", "source": 155},
  "BP_Destructible_Wall": {"scale": [1, 1, 1], "center": [0, 0, 160], "half": [125, 25, 160], "hp": 60,
                           "sound": "Prop_Wood_Break"},
  "DemoPlain": {}
})";

// The shared base: class defaults and the first leaf's hinge and box; the
// derived classes add or override leaves.
constexpr std::string_view kBaseDoor = R"([
  {"Name": "BP_SwingDoor_C", "Type": "BlueprintGeneratedClass",
   "Super": {"ObjectPath": "/Script/Engine.Actor"}},
  {"Name": "Default__BP_SwingDoor_C", "Type": "BP_SwingDoor_C", "Properties": {
     "SwingAngle": 90, "MoveDuration": 1, "OpenBaseInteractTime": 0.5,
     "CloseBaseInteractTime": 0.5, "BaseInteractDistance": 250, "InteractionInterval": 0.5}},
  {"Name": "Hinge_GEN_VARIABLE", "Type": "SceneComponent", "Properties": {
     "RelativeLocation": {"X": 0, "Y": -150, "Z": 100}}},
  {"Name": "TraceBox_Door_GEN_VARIABLE", "Type": "BoxComponent", "Properties": {
     "RelativeLocation": {"X": 0, "Y": 75, "Z": 0}, "BoxExtent": {"X": 5, "Y": 75, "Z": 100},
     "BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}}}
])";

constexpr std::string_view kDoubleDoor = R"([
  {"Name": "BP_DemoDoubleDoor_C", "Type": "BlueprintGeneratedClass",
   "Super": {"ObjectPath": "/Game/Demo/Doors/BP_SwingDoor.BP_SwingDoor_C"}},
  {"Name": "Default__BP_DemoDoubleDoor_C", "Type": "BP_DemoDoubleDoor_C", "Properties": {
     "SwingAngle": 100}},
  {"Name": "Hinge1_GEN_VARIABLE", "Type": "SceneComponent", "Properties": {
     "RelativeLocation": {"X": 0, "Y": 150, "Z": 100}}},
  {"Name": "TraceBox_Door1_GEN_VARIABLE", "Type": "BoxComponent", "Properties": {
     "RelativeLocation": {"X": 0, "Y": -75, "Z": 0}, "BoxExtent": {"X": 5, "Y": 75, "Z": 100},
     "BodyInstance": {"CollisionProfileName": "Custom", "CollisionResponses": {"ResponseArray": [
        {"Channel": "Pawn", "Response": "ECR_Block::2"},
        {"Channel": "Projectile", "Response": "ECR_Block::2"}]}}}}
])";

constexpr std::string_view kHollowDoor = R"([
  {"Name": "BP_DemoHollowDoor_C", "Type": "BlueprintGeneratedClass",
   "Super": {"ObjectPath": "/Game/Demo/Doors/BP_SwingDoor.BP_SwingDoor_C"}},
  {"Name": "Default__BP_DemoHollowDoor_C", "Type": "BP_DemoHollowDoor_C", "Properties": {
     "OpenBaseInteractTime": 1, "InteractionInterval": 1}},
  {"Name": "TraceBox_Door_GEN_VARIABLE", "Type": "BoxComponent", "Properties": {
     "RelativeLocation": {"X": 0, "Y": 150, "Z": 0}, "BoxExtent": {"X": 5, "Y": 150, "Z": 100},
     "BodyInstance": {"CollisionProfileName": "ZhqInteractableHollowDoor"}}}
])";

// Floor 0 of the crypt: doors on the corridor (x 1200..1500, y 400..700), a
// gate in room B that a lever, an escape portal and a rat's death open, a
// looping platform in room A, a trap, two altars and two props.
constexpr std::string_view kFloorZero = R"({
  "doors": [
    {"package": "/Game/Demo/Doors/BP_DemoDoubleDoor.BP_DemoDoubleDoor_C", "pos": [1300, 550, 0], "yaw": 0},
    {"package": "/Game/Demo/Doors/BP_DemoHollowDoor.BP_DemoHollowDoor_C", "pos": [1450, 550, 0], "yaw": 0}],
  "mechanisms": [
    {"class": "DemoGate", "pos": [2550, 500, 0], "turn": [0, 90, 0], "secs": 1,
     "parts": [{"center": [0, 0, 10], "half": [150, 150, 10]}],
     "sounds": {"TurnOnSound": "Play_Gate_Open", "TurnOffSound": "Play_Gate_Close"}},
    {"class": "DemoPlatform", "pos": [600, 200, 0], "travel": [0, 0, 40], "secs": 2,
     "parts": [{"center": [0, 0, 5], "half": [100, 100, 5], "kind": 1}],
     "loop": {"loop": true, "up": 1, "down": 1}}],
  "levers": [
    {"mechanism": 0, "class": "DemoLever", "pos": [2300, 150, 0], "handle": [0, 0, 100],
     "hold_on": 1, "hold_off": 1, "interval": 1, "sounds": {"TurnOnSound": "Play_Lever_On"}}],
  "entries": [
    {"cat": "escape_point", "pos": [2600, 900, 0], "delay": [20, 20], "opens": [0], "choices": [[1, "Out"]]},
    {"cat": "monster", "pos": [2200, 800, 0], "mechanism": 0, "trigger": 1, "choices": [[1, "Rat"]]},
    {"cat": "trap", "pos": [900, 500, 0], "choices": [[1, "Spikes"]]},
    {"cat": "altar", "pos": [300, 300, 0], "choices": [[1, "Attack"]]},
    {"cat": "altar", "pos": [300, 700, 0], "choices": [[1, "Speed"]]},
    {"cat": "destroyable", "pos": [1700, 200, 0], "choices": [[1, "DemoBarrel"]]},
    {"cat": "destroyable", "pos": [1700, 800, 0], "yaw": 45, "choices": [[1, "DemoLowBox"]]}]
})";

// Floor 1: a pit in the hall's middle that gives way in two stages, with a
// floor box far below and a kill box above it.
constexpr std::string_view kFloorOne = R"({
  "collapse": {"warn_secs": 2, "move_secs": 1, "stages": [[1, 0], [2, 1]],
    "warnings": [[1000, 1000, 0]],
    "fall": {"floor": [[1000, 1000, -650], [600, 600, 50]], "kill": [[1000, 1000, -400], [300, 300, 100]]},
    "view": {"stages": [[1, "SM_DemoPitWest", [900, 1000, 0], "Floor_Crack"],
                        [2, "SM_DemoPitEast", [1100, 1000, 0], "Floor_Fall"]],
             "decals": [[1000, 1000, 0, 200, 200]], "decal_secs": 2, "decal_color": [0.8, 0.2, 0.1]}}
})";

// The hall of floor 1 with the pit cut out: four floor strips, two pit pieces
// that fall at stages 1 and 2, a ledge that becomes solid at stage 2, a
// throne dais, and the walls around it.
struct Piece {
    DemoArea area;
    std::uint32_t kind;
};
const std::vector<Piece> kHall{
    {{0, 0, 2000, 800, 0, 0}, 0},
    {{0, 1200, 2000, 2000, 0, 0}, 0},
    {{0, 800, 800, 1200, 0, 0}, 0},
    {{1200, 800, 2000, 1200, 0, 0}, 0},
    {{800, 800, 1000, 1200, 0, 0}, 1u << 8},   // falls at stage 1
    {{1000, 800, 1200, 1200, 0, 0}, 2u << 8},  // falls at stage 2
    {{1200, 1300, 1300, 1400, 20, 20}, 2u << 16},  // solid from stage 2
    {{1700, 1700, 1900, 1900, 50, 50}, 0x01000000u},  // the throne's dais
};

CollisionCache hall_cache() {
    std::vector<DemoArea> areas;
    for (const Piece& p : kHall) areas.push_back(p.area);
    CollisionCache c = demo_collision(areas);
    for (std::size_t i = 0; i < kHall.size(); ++i) c.instances[i].kind = kHall[i].kind;
    // Walled along its outer edge only: the pieces inside meet each other
    // (or, the ledge and the dais, stand on a strip) and need no wall.
    demo_add_walls(c, {{0, 0, 2000, 2000, 0, 0}});
    return c;
}

void merge_floor(Json& floor, const Json& extra) {
    for (const auto& [key, value] : extra.items()) {
        if (value.is_array() && floor.contains(key) && floor[key].is_array()) {
            for (const auto& v : value) floor[key].push_back(v);
        } else {
            floor[key] = value;
        }
    }
}

}  // namespace

bool write_demo_features(const fs::path& root) {
    constexpr std::string_view kDoors = "json/loose/Gloomspindle/Content/Demo/Doors/";
    bool ok = write(root, kDestroyablesFile, std::string(kProps));
    ok = ok && write(root, fmt::format("{}BP_SwingDoor.json", kDoors), std::string(kBaseDoor));
    ok = ok && write(root, fmt::format("{}BP_DemoDoubleDoor.json", kDoors), std::string(kDoubleDoor));
    ok = ok && write(root, fmt::format("{}BP_DemoHollowDoor.json", kDoors), std::string(kHollowDoor));
    ok = ok && write(root, "collision/L_Dungeon_Official_02.bin", collision_cache_bytes(hall_cache()));
    if (!ok) return false;

    const auto text = read_file_bytes(root / "recovered/maps/crypt-run.json");
    if (!text) return false;
    auto layout = parse_json(*text);
    if (!layout || !(*layout)["floors"].is_array() || (*layout)["floors"].size() < 2) return false;
    Json& floors = (*layout)["floors"];
    merge_floor(floors[0], Json::parse(kFloorZero));
    merge_floor(floors[1], Json::parse(kFloorOne));
    return write(root, "recovered/maps/crypt-run.json", layout->dump(1) + "\n");
}

// The level features over the demo maps: props, door classes, the crypt's
// doors, mechanisms, traps, altars, props, collapse and throne.
bool write_demo_level_features(const fs::path& root) {
    if (write_demo_features(root)) return true;
    std::fprintf(stderr, "make_demo_data: cannot write the demo level features\n");
    return false;
}

namespace {

// What the test bot's whole cycle needs on the demo crypt: a ten-minute run
// clock (the game data's row 1), and on floor 0 a gate standing across room
// B between the chests and the down portal that the roll of seed 1 places
// there, with a lever on the chests' side that sinks it into the floor.
constexpr std::string_view kBotGate = R"({
  "class": "DemoBotGate", "pos": [2300, 300, 0], "yaw": -50, "secs": 1, "travel": [0, 0, -220],
  "parts": [{"center": [0, 0, 100], "half": [10, 100, 100]}],
  "sounds": {"TurnOnSound": "Play_Gate_Open", "TurnOffSound": "Play_Gate_Close"}})";
constexpr std::string_view kBotLever = R"({
  "class": "DemoLever", "pos": [2050, 450, 0], "handle": [0, 0, 100],
  "hold_on": 1, "hold_off": 1, "interval": 1, "sounds": {"TurnOnSound": "Play_Lever_On"}})";

}  // namespace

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

}  // namespace gs_demo
