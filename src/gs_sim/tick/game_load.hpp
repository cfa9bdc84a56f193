#pragma once
// Everything the simulation reads from a data root before a run, loaded once
// and copied into each world that plays on it: the item tables, the weapon,
// staff, relic, throwable and legendary-passive data, the behaviour trees and
// every monster kind's kit with its numbers from the attribute curve.
//
//     auto data = sim_data_load(root);      // never fails: what is missing is a line
//     sim_data_insert(app.world(), data);   // the resources the systems look for
//     monster_setup_commands(id, *data.monster("GoblinAxe"), spawn)  // after its spawn
//
// A missing or broken piece leaves its resource out and says so in `lines`;
// the systems then act as they do without it (generic swings, no loot).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct WeaponTable;
struct WeaponItems;
struct StaffSpecs;
struct RelicSpecs;
struct GearTuning;
struct ThrowableSpecs;
struct LegendaryPassives;
struct BtLibrary;
struct FeatureDefs;

// A monster kind's kit and the numbers its attribute-curve row gives it.
struct MonsterEntry {
    MonsterKit kit;
    Combatant combat{};
    double max_health = 0.0;
    float sight = 0.0f, hearing = 0.0f, turn_speed = 0.0f, move_speed = 0.0f;
};

using MonsterEntries = std::map<std::string, MonsterEntry, std::less<>>;

// A kind's entry from its kit and its attribute-curve row.
MonsterEntry monster_entry_of(MonsterKit kit, const std::map<std::string, double, std::less<>>& row);

// Every monster row's kit, or why it has none, and the attribute curve the
// rows take their numbers from (none without the curve file), built from
// one root through one parse cache. The simulation's data and the client's
// game data both start from it.
struct MonsterKits {
    std::optional<MonsterCurveTable> curve;
    std::map<std::string, whorl::Result<MonsterKit>, std::less<>> kits;
};
MonsterKits monster_kits_load(const AssetRoot& root);

struct SimData {
    std::shared_ptr<const ConfigTables> tables;  // none: no configuration cache
    GameData game;                               // tables null without item tables
    std::shared_ptr<const WeaponTable> weapons;
    std::shared_ptr<const WeaponItems> weapon_items;
    std::shared_ptr<const StaffSpecs> staffs;
    std::shared_ptr<const RelicSpecs> relics;
    std::shared_ptr<const GearTuning> battle_calc;
    std::shared_ptr<const ThrowableSpecs> throwables;
    std::shared_ptr<const LegendaryPassives> passives;
    std::shared_ptr<const BtLibrary> trees;
    // The swing doors and breakable props of the root; the doors are read on
    // first use, so the root's folder index must outlive the data.
    std::shared_ptr<const FeatureDefs> features;
    MonsterEntries monsters;
    // One line per piece that is missing or left out, in load order.
    std::vector<std::string> lines;

    const MonsterEntry* monster(std::string_view name) const;
};

SimData sim_data_load(const AssetRoot& root);

// Inserts every loaded piece as the resource its systems read.
void sim_data_insert(whorl::World& world, const SimData& data);

// What a spawn asks of a monster beyond its kind.
struct MonsterSpawn {
    float yaw = 3.1415927f;
    std::uint32_t loot_source = 207;  // 0: drops nothing
    MonsterSpawnOptions options;
};

// The commands that make a freshly spawned monster one of its kind, in the
// order the executor needs them: its combat sheet, its facing, its kit, its
// spawn options (with the kind's senses where the spawn sets none), then its
// loot source. Without an entry (a kind the data did not build) only the
// loot source is set.
std::vector<SimCommand> monster_setup_commands(SimId id, const MonsterEntry* entry,
                                               const MonsterSpawn& spawn);

// The set-up of a monster that a run's plan placed, from its spawn record.
MonsterSpawn monster_spawn_of(const PlanMonsterSpawn& planned);

// The kinds a run's plan may spawn: every monster-table row, with the move
// speed of its entry among `monsters` (0 without one). Keeps a reference.
PlanMonsterKinds monster_kinds_of(const MonsterEntries& monsters);

}  // namespace gs_sim
