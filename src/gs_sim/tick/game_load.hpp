#pragma once
// Everything the simulation reads from a data root before a run, loaded once
// and copied into each world that plays on it: the item tables, the weapon,
// staff, relic, throwable and legendary-passive data, the behaviour trees,
// every monster kind's kit with its numbers from the attribute curve, the
// Fighter's skills and the other classes' skill parameters. The game and the
// headless run both load through here; the game adds its view records.
//
//     auto data = sim_data_load(root);      // never fails: what is missing is said
//     sim_data_insert(app.world(), data);   // the resources the systems look for
//     monster_setup_commands(id, *data.monster("GoblinAxe"), spawn)  // after its spawn
//
// A missing or broken piece leaves its resource out and says why (`lines`,
// the `*_error` members, `monster_kit_errors`); the systems then act as they
// do without it (generic swings, no loot). Every export file is parsed once
// for the whole load.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "whorl/error.hpp"
#include "whorl/log.hpp"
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
    // Why the curve file that is there does not read; none when it reads or is missing.
    std::optional<std::string> curve_error;
    std::map<std::string, whorl::Result<MonsterKit>, std::less<>> kits;
};
MonsterKits monster_kits_load(const AssetRoot& root);

// The druid's treant values from the "Treant" kit and the "DryadSummoned"
// curve row, or which input lacks them: the curve ("MonsterAttributeCurve
// not decoded"), its row ("no DryadSummoned row"), the kit ("no Treant kit",
// or the kit's own error), its ability ("treant AM_Treant_Attack2") or that
// ability's hit window ("treant hit window").
whorl::Result<TreantValues> monster_treant_values(const MonsterKits& kits);

// One line the load reports about the gear data, in the game's words:
// "staffs: 2 staff specs", "relics: no relic specs (...); no relic energy".
struct SimDataLine {
    whorl::LogLevel level = whorl::LogLevel::Info;
    std::string text;
    bool operator==(const SimDataLine&) const = default;
};

struct SimData {
    std::shared_ptr<const ConfigTables> tables;  // none: no configuration cache
    std::optional<ConfigLoadError> config_error;  // why there are no tables
    GameData game;                               // tables null without item tables
    std::optional<whorl::Error> item_tables_error;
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
    // The attribute curve the entries' numbers come from; none without its file.
    std::optional<MonsterCurveTable> curve;
    // Why the curve file that is there does not read.
    std::optional<std::string> curve_error;
    // Why a monster row has no kit (rows without an entry and without an
    // error here lack their curve row); empty without the curve.
    std::map<std::string, whorl::Error, std::less<>> monster_kit_errors;
    // The Fighter's skill parameters, or why they did not read.
    whorl::Result<FighterSkillData> fighter_skills =
        std::unexpected(whorl::Error("no data root loaded"));
    // The other classes' skill parameters (careers 1, 3, 5, 7, 4, 6, 8), a
    // warning per class that failed; empty without the configuration.
    ClassSkillTables class_skills;
    // Staffs, relics, battle values (only when they fail), throwables,
    // affixes, weapons: one line each, in that order; empty without the
    // configuration.
    std::vector<SimDataLine> lines;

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

// The command that gives a hero of the career its skills on Q and E, as the
// program's set-up of its player and the headless run both give them: the
// Fighter's skill kit (parameters from `fighter`, none without), another
// class's class kit from its entry among `classes`; none when the data has
// no skills for the class.
std::optional<SimCommand> hero_skills_command(SimId hero, const EnRoleCareerType& career,
                                              const FighterSkillData* fighter,
                                              std::span<const ClassParams> classes);

// The set-up of a monster that a run's plan placed, from its spawn record.
MonsterSpawn monster_spawn_of(const PlanMonsterSpawn& planned);

// The kinds a run's plan may spawn: every monster-table row, with the move
// speed of its entry among `monsters` (0 without one). Keeps a reference.
PlanMonsterKinds monster_kinds_of(const MonsterEntries& monsters);

}  // namespace gs_sim
