#pragma once
// The hand-made maps' runs: the run layout (what each floor may hold), the
// loaded map (layout, collision caches and navigation graphs of every floor),
// the rolled plan of one run, and the bot's danger-avoiding paths.
//
// The layout file is read leniently: apart from the floor count and the entry
// categories, a missing or mistyped value takes its default and an unusable
// element is skipped, so a slightly wrong file still gives a playable run.
//
// When changing it: the generator must not fail and one seed must always
// give the same plan (runs are replayed from their seed); every position in a
// plan is a world position, with the floor's offset already added.
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gs_sim/core/rng.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "gs_sim/readers/mechanism_def.hpp"

namespace gs_sim {

// ---------------------------------------------------------------- run layout

enum class EntryCategory : std::uint8_t {
    Monster = 0,
    Chest = 1,
    Altar = 2,
    Trap = 3,
    EscapePoint = 4,
    Extract = 5,
    PlayerStart = 6,
    Arrival = 7,
    Destroyable = 8,
};
std::optional<EntryCategory> entry_category_from_text(std::string_view text);

inline constexpr std::uint8_t kNoAltarType = 255;

struct MonsterPick {
    std::string name;
    bool operator==(const MonsterPick&) const = default;
};
struct MimicPick {
    std::string monster;
    float yaw = 0;  // degrees, as written
    bool operator==(const MimicPick&) const = default;
};
struct ChestPick {
    std::uint32_t value = 0;
    bool operator==(const ChestPick&) const = default;
};
struct AltarPick {
    std::uint8_t type = kNoAltarType;
    bool operator==(const AltarPick&) const = default;
};
struct TrapPick {
    bool operator==(const TrapPick&) const = default;
};
struct ExitPick {
    bool down = false;
    bool operator==(const ExitPick&) const = default;
};
struct PropPick {
    std::string_view cls;  // in the process's class-name list, which only grows
    bool operator==(const PropPick&) const = default;
};
struct EntryChoice {
    double weight = 0;
    std::variant<MonsterPick, MimicPick, ChestPick, AltarPick, TrapPick, ExitPick, PropPick> pick;
    bool operator==(const EntryChoice&) const = default;
};

struct Patrol {
    std::vector<Float4> points;
    std::uint8_t mode = 0;
    bool operator==(const Patrol&) const = default;
};

struct LayoutGroup {
    std::optional<std::uint64_t> parent;
    std::optional<std::uint32_t> fixed;
    double chance = 1;
    bool room = false;
    bool operator==(const LayoutGroup&) const = default;
};

struct LayoutDoor {
    std::string package;
    glm::vec3 pos{0.0f};
    float yaw = 0;  // degrees
    glm::vec3 scale{1.0f};
    bool operator==(const LayoutDoor&) const = default;
};

struct LayoutEntry {
    EntryCategory cat = EntryCategory::Monster;
    std::vector<EntryChoice> choices;
    glm::vec3 pos{0.0f};
    glm::vec2 delay{0.0f};
    std::shared_ptr<const Patrol> patrol;
    std::optional<bool> dormant;
    std::optional<float> dormant_sight;
    std::optional<bool> wander;
    std::optional<float> wander_radius;
    std::optional<std::uint32_t> mechanism;
    std::uint8_t trigger = 1;
    float yaw = 0;  // radians
    std::optional<std::uint64_t> group;
    double chance = 1;
    glm::vec3 scale{1.0f};
    std::vector<std::uint32_t> opens;
};

struct FloorLayout {
    std::vector<LayoutGroup> groups;
    std::vector<LayoutEntry> entries;
    std::vector<LayoutDoor> doors;
    std::vector<MechanismDef> mechanisms;
    std::shared_ptr<const ZoneConfig> zone;
    std::shared_ptr<const CollapseDef> collapse;
};

// What the layout reader asks of the other tables.
struct LayoutLookups {
    std::function<bool(std::string_view package)> door_known;
    std::function<std::optional<std::string>(std::string_view name)> monster;  // the table's name
    std::function<bool(std::string_view cls)> prop_known;
};
// The swing-door definitions, the monster table and the breakable props under `root`.
LayoutLookups layout_lookups(const AssetRoot& root);

// Exactly `floors` layouts, or "no floors", "expected {} floors, the layout
// has {}", "unknown category {}".
whorl::Result<std::vector<FloorLayout>> crypt_read_layout(const Json& value, std::size_t floors,
                                                          const LayoutLookups& lookups);

// ---------------------------------------------------------------- loaded map

struct CryptMap {
    std::vector<FloorLayout> floors;
    std::vector<std::shared_ptr<const CollisionCache>> collision;
    std::vector<std::shared_ptr<const NavGraph>> nav;
    DungeonDef def;
};

whorl::Result<CryptMap> load_crypt_map(const AssetRoot& root, const DungeonDef& def);
// Also builds every floor's colliders; a failed build is the load's error.
whorl::Result<CryptMap> load_crypt_map_complete(const AssetRoot& root, const DungeonDef& def);
glm::vec3 crypt_map_floor_offset(const CryptMap& map, std::uint32_t floor);
// Per floor, the number of colliders its cache has built (0 before the build
// or after a failed one).
std::vector<std::size_t> crypt_map_collider_counts(const CryptMap& map);
// On two or more floors, escape points of floor 0 get a down exit carrying
// 37.5 % of their weight, unless some choice of floor 0 already leads down.
void crypt_complete_down_exits(std::vector<FloorLayout>& floors);
// Drops the instances whose placed box lies more than 3000 cm outside the
// graph's nodes (none dropped when the graph is empty).
void crypt_crop_to_nav(CollisionCache& cache, const NavGraph& graph);

// ---------------------------------------------------------------- run plan

struct PlannedMonster {
    std::string name;
    glm::vec3 pos{0.0f};
    float yaw = 0;
    std::optional<float> dormant_sight;
    std::optional<float> wander_radius;
    std::shared_ptr<const Patrol> patrol;  // world positions
    std::optional<std::uint32_t> mechanism;
    std::uint8_t trigger = 1;
    std::optional<bool> dormant;
    std::optional<bool> wander;
};
struct PlannedChest {
    glm::vec3 pos{0.0f};
    std::uint32_t type = 0;
    bool operator==(const PlannedChest&) const = default;
};
struct PlannedPortal {
    std::vector<std::uint32_t> opens;
    glm::vec3 pos{0.0f};
    float delay = 0;
    std::uint8_t kind = 1;  // 0 down, 1 extraction
    bool operator==(const PlannedPortal&) const = default;
};
struct PlannedAltar {
    glm::vec3 pos{0.0f};
    std::uint8_t type = 0;
    bool operator==(const PlannedAltar&) const = default;
};
struct PlannedTrap {
    glm::vec3 pos{0.0f};
    float yaw = 0;
    float phase = 0;
    std::uint8_t type = 0;
    bool operator==(const PlannedTrap&) const = default;
};
struct PlannedDestroyable {
    std::string name;
    glm::vec3 pos{0.0f};
    float yaw = 0;  // degrees
    glm::vec3 scale{1.0f};
    bool operator==(const PlannedDestroyable&) const = default;
};
struct PlannedBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
    std::uint8_t kind = 0;
    bool operator==(const PlannedBox&) const = default;
};
struct PlannedRoom {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::int32_t cx = 0, cy = 0;
    std::uint32_t depth = 0;
    bool operator==(const PlannedRoom&) const = default;
};
struct PlannedFeatureDoor {
    glm::vec3 centre{0.0f};
    std::uint8_t axis = 0;
    bool operator==(const PlannedFeatureDoor&) const = default;
};
struct PlannedCollapse {
    std::shared_ptr<const CollapseDef> config;
    glm::vec3 offset{0.0f};
    bool operator==(const PlannedCollapse&) const = default;
};

struct FloorPlan {
    std::optional<std::uint32_t> boss_room;
    std::vector<PlannedBox> boxes;
    std::vector<PlannedRoom> rooms;
    std::vector<std::array<float, 4>> corridors;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> door_pairs;
    std::vector<PlannedMonster> monsters;
    std::vector<PlannedChest> chests;
    std::vector<PlannedPortal> portals;
    std::vector<PlannedFeatureDoor> feature_doors;
    std::vector<LayoutDoor> doors;
    std::vector<MechanismDef> mechanisms;
    std::vector<PlannedTrap> traps;
    std::vector<PlannedAltar> altars;
    std::vector<PlannedDestroyable> destroyables;
    std::optional<ZonePlan> zone;
    std::optional<PlannedCollapse> collapse;
    std::uint32_t floor = 0;
    glm::vec3 start{0.0f, 0.0f, 90.0f};
    float start_yaw = 0;
};

struct RunPlan {
    std::vector<FloorPlan> floors;
    std::uint64_t seed = 0;
};

// Whether a monster flies (stands where the layout puts it instead of on the graph).
using MonsterFlies = std::function<bool(std::string_view name)>;
MonsterFlies monster_flies_by_table(const AssetRoot& root);

FloorPlan crypt_generate_floor(SimRng& rng, std::uint64_t seed, const FloorLayout& layout,
                               const NavGraph& graph, std::uint32_t floor, glm::vec3 offset,
                               bool is_crypt, const MonsterFlies& flies);
// Floors `first` to `last` (both included) rolled in order from one random
// stream, each at its place in the map; a floor without a navigation graph has
// no plan.
std::vector<FloorPlan> crypt_generate_floors(SimRng& rng, std::uint64_t seed, const CryptMap& map,
                                             std::uint32_t first, std::uint32_t last,
                                             const MonsterFlies& flies);
RunPlan crypt_roll_floors(const CryptMap& map, std::uint64_t seed, const MonsterFlies& flies);

// The spawn options a planned monster carries: its dormancy and dormant
// sight, its wander flag and radius, its patrol route with its mode and
// waits (a route of mode 0 is not walked), and its death trigger with the
// trigger's mode.
MonsterSpawnOptions monster_plan_options(const PlannedMonster& planned);

// A monster kind as the plan's spawn command needs it: its monster-table id
// (the loot source its set-up names) and its move speed in cm/s.
struct PlanMonsterKind {
    std::uint32_t table_id = 0;
    float move_speed = 0.0f;
};
// None: a name the monster table does not know, which is left out.
using PlanMonsterKinds = std::function<std::optional<PlanMonsterKind>(std::string_view name)>;

// What a run's population takes besides its plans.
struct PlanPopulation {
    PlanMonsterKinds kinds;
    bool peaceful = false;             // no monster at all
    std::optional<float> delay_cap;    // portals open no later than this (s); NaN: no cap
};

// A monster the plan asked the simulation for, in the order of its spawn
// command: what its set-up takes once the monster appears.
struct PlanMonsterSpawn {
    std::string name;
    float yaw = 0.0f;
    std::uint32_t loot_source = 0;
    MonsterSpawnOptions options;
};
struct PlanCommands {
    std::vector<SimCommand> commands;
    std::vector<PlanMonsterSpawn> monsters;
};

// The commands that create a rolled plan in the simulation. The geometry
// first: with a map, per floor its map pieces then its navigation map; every
// plan's level boxes (generated dungeons). Then per floor plan, in this
// order: its monsters (unless peaceful;
// their spawn records in `monsters`), chests, feature doors, mechanisms,
// swing doors, traps, altars, death zone, floor collapse, breakable props
// and portals (a down portal leads to the start of the plan of the next
// floor; none after the last). The player and the run clock are the caller's:
//
//     PlanCommands made = crypt_plan_commands(&map, plan.floors, {kinds});
//     for (auto& c : made.commands) push(std::move(c));
PlanCommands crypt_plan_commands(const CryptMap* map, std::span<const FloorPlan> floors,
                                 const PlanPopulation& how);

// ---------------------------------------------------------------- crypt paths

struct DangerDisc {
    glm::vec3 centre{0.0f};
    float radius = 0;
};
// World points (x, y) from the node nearest the start to the node nearest
// the goal, steering around the discs at `penalty` per node inside one.
std::optional<std::vector<glm::vec2>> crypt_find_path(const CryptMap& map, std::uint32_t floor,
                                                      glm::vec3 start, glm::vec3 goal,
                                                      std::span<const DangerDisc> discs,
                                                      float penalty);

}  // namespace gs_sim
