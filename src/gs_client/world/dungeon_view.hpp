#pragma once
// The run's level: on entering a run the dungeon view settles the map and
// seed, takes over (or loads) the map, asks the simulation for the run's
// geometry, navigation, contents, player and clock in a fixed order, and
// builds what the player sees: map levels or the generated dungeon's boxes
// and lamps, and a ring, disc, light and label at every portal.
//
//   dungeon_view_build_crypt(world);   // on entering Screen::Run
//
// Floors share one world, told apart by their x offsets; every level entity
// carries `OnFloor`, and only the current floor is shown. A placed marker is
// hidden while its portal is still closed.
//
// The folder gs_client/world/ holds the world views: the run's level and its portal markers and
// floor visibility (`dungeon_view`), map levels from scene assets with their lights, cell
// streaming, sky, the dropping of proxy roots and the map viewer with its overview and walk
// (`map_view`), the landscape material with its layer stacks and height blend (`landscape`), loot
// bodies, item names and icons, the interaction prompt and keys (`items_view`), the arena's armory
// (`armory`) and the shared finders of monsters, views and clips (`view_queries`); the blueprint
// parts table and loot dressing (`props_view`), traps, altars and feature doors (`features_view`),
// mechanisms and levers (`mechanism_view`), swing doors (`swing_door_view`), breakable props and
// their pieces (`destroyable_view`), the death zone (`zone_view`), fire patches and aura decals
// (`dragon_view`, `aura_view`), ground-aim rings (`ground_aim`), held and flying weapons
// (`projectile_view`), the whirl body and panther camera (`whirl_view`), the rune-sword rig
// (`waltz_view`) and the view conversions (`view_math.hpp`).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>

#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/system.hpp"

namespace gs_client {

struct PlaySpace {
    std::optional<std::uint64_t> seed;
};

struct TopDown {
    std::optional<std::uint32_t> floor;
};

struct EscapeDelay {
    std::optional<float> seconds;
};

struct StartPose {
    float x = 0, y = 0, z = 0, yaw = 0;
    friend bool operator==(const StartPose&, const StartPose&) = default;
};

struct DevStartAt {
    std::optional<StartPose> pose;
    std::uint32_t floor_index = 0;
};

// One monster spawn of the test set-ups and the dungeon view, paired first in
// first out with the monster actors that appear.
struct MonsterSpawn {
    std::string name;
    float facing = 0.0f;
    std::uint32_t id = 0;
    std::uint8_t thief = 0;
    float leash = 900.0f;
    float delay = 0.0f;
    std::uint64_t zeros = 0;
    std::uint8_t mode = 2;
    std::uint8_t last = 2;
    // The placement's behaviour options, handed to the monster once it appears.
    gs_sim::MonsterSpawnOptions options{};
    bool operator==(const MonsterSpawn& o) const {
        return name == o.name && facing == o.facing && id == o.id && thief == o.thief &&
               leash == o.leash && delay == o.delay && zeros == o.zeros && mode == o.mode &&
               last == o.last;
    }
};

struct MonsterSpawns {
    std::vector<MonsterSpawn> entries;
    std::uint64_t value = 0;
};

// The floor a level entity belongs to.
struct OnFloor {
    std::uint32_t floor = 0;
};
// A placed portal marker's part, with the portal's position (cm).
struct PortalMarker {
    glm::vec3 position{0.0f};
};
// A portal's standing hoop, with its centre (cm). A player standing in the
// portal has the hoop at arm's length round the eye, where it would cover
// most of the view: it is hidden while the player stands within
// kStandInRingRadius of the centre, the disc underfoot still marking the spot.
struct PortalRing {
    glm::vec2 centre{0.0f};
    bool hidden_near = false;
};
inline constexpr float kStandInRingRadius = 120.0f;
// A part of the view of a portal the simulation spawned during the run.
struct RuntimePortal {
    gs_sim::SimId id;
};

// The loaded map; it stays loaded between runs.
struct CurrentCrypt {
    std::shared_ptr<const gs_sim::CryptMap> map;
};
// The run's floor plans and seed, map or generated; emptied on leaving Run.
struct CurrentDungeon {
    std::vector<gs_sim::FloorPlan> floors;
    std::uint64_t seed = 0;
    // The key of the map played ("castle", "crypt"); empty for the generated dungeon.
    std::string map;
};
// The character a run starts with; none when the class tables fail.
struct RunCharacter {
    gs_sim::EnRoleCareerType career;
    std::int32_t role = 0;
    gs_sim::AttributeMap attributes;
    gs_sim::Inventory inventory;
    std::vector<gs_sim::DefaultEquipmentEntry> equipment;
};
struct PendingCharacter {
    std::optional<RunCharacter> character;
};
// The items (id, count) a class's hero gets in the bag when it enters a run
// carrying nothing; none when the class tables lack them. The spawner hands
// them over, and the level build asks for their icons.
std::vector<std::pair<std::int32_t, std::uint16_t>> class_default_bag(const gs_sim::GameData* game,
                                                                      std::int32_t role);

// What one run's population takes besides the plans.
struct PopulateOptions {
    bool chest_labels = false;
    bool peaceful = false;
    std::optional<float> delay_cap;
};

// Pushes the map's pieces (none for a generated dungeon) and each floor's
// boxes, monsters, chests, doors, mechanisms, swing doors, traps, altars,
// death zone, collapse, props and portals through `crypt_plan_commands`,
// queues each monster's spawn record, and builds the markers.
void dungeon_view_spawn_markers(whorl::World& world, const gs_sim::CryptMap* map,
                                const std::vector<gs_sim::FloorPlan>& plans, const PopulateOptions& options);
// The player, the run clock (at least 1 s), the start yaw and the seed line.
void dungeon_view_report(whorl::World& world, const std::vector<gs_sim::FloorPlan>& plans,
                         std::uint64_t seed, float move_speed, std::uint32_t run_seconds);
// The sRGB colour and label of a portal the simulation spawned.
std::pair<glm::vec3, std::string_view> runtime_portal_look(const gs_sim::Portal& portal);
// Start yaw wrapped into [0, 2 pi).
float wrap_yaw(float yaw);

void dungeon_view_build_crypt(whorl::World& world);
void dungeon_view_marker_visibility(whorl::World& world);
void dungeon_view_portals(whorl::World& world);
void dungeon_view_floor_visibility(whorl::World& world);
// Hides the hoop of the portal the local player stands in (after the floor rules).
void dungeon_view_ring_nearness(whorl::World& world);
void dungeon_view_setup(whorl::World& world);
// Leaving Run: the run's plans go.
void dungeon_view_leave(whorl::World& world);

}  // namespace gs_client
