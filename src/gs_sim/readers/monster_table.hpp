#pragma once
// The monster kinds the program knows: a built-in table, not data. Each kind
// has the name the simulation uses everywhere (spawn entries, kits, views), the
// model folder of its blueprints and animations, the name shown to the player
// and a number (0 where the kind has none). Forty regular kinds come first,
// then the eight big ones; every lookup searches them in that order.
//
// Alongside: the per-kind constants kept in code (size scale, bigness), the
// head height of a kind's model and the kind's record in the prepared
// blueprint file. All are pure lookups over constant data and the two maps
// the readers load once.
//
//     if (auto row = monster_table_lookup("Rat"))
//         if (const MonsterBp* bp = monster_bp_for_row(*row)) ...
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"

namespace gs_sim {

struct MonsterTableRow {
    std::string_view name;
    std::string_view folder;  // under the monster folder root
    std::string_view display_name;
    std::uint32_t id = 0;
};

// The two arrays, in table order.
std::span<const MonsterTableRow> monster_table_regular();
std::span<const MonsterTableRow> monster_table_big();

// The row of a name: exact, case-sensitive; regular kinds first.
std::optional<MonsterTableRow> monster_table_lookup(std::string_view name);

// The size scale of a kind: the big kinds' own, 1 for every other name (also
// names not in the table). Abilities without a range reach scale*140+35 cm.
float monster_reach_scale(std::string_view monster_name);

// True exactly for the eight big kinds.
bool monster_is_big(std::string_view monster_name);

// Where the kind's head begins, in cm above its feet: the head-height map's
// value for the row's folder; none for a name outside the table or a folder
// outside the map.
std::optional<float> monster_head_height(const HeadHeightTable& heights, std::string_view name);
std::optional<float> monster_head_height(std::string_view name);
// The head height of a kit's monster, by its name.
std::optional<float> monster_head_height(const MonsterKit& kit);

// The row's blueprint record: five kinds use fixed keys; the rest take the
// record of their folder (not hard, no "idle", "Tutorial", "Loot", "Special"
// or "Summon" in its key) whose curve row names them (ASCII case folded),
// else the folder's only such record.
const MonsterBp* monster_bp_for_row(const MonsterBpTable& table, const MonsterTableRow& row);
const MonsterBp* monster_bp_for_row(const MonsterTableRow& row);

// The first row whose record is that very record.
std::optional<MonsterTableRow> monster_row_of_bp(const MonsterBpTable& table, const MonsterBp& bp);

// How many rows, in both arrays, use exactly this model folder.
std::size_t monster_table_count_folder(std::string_view folder);

// The table's own name for a kind, none for a name outside it (the maps read
// spawn entries through it).
std::optional<std::string_view> monster_table_name(std::string_view name);
// The blueprint record of a kind among `records`, through its table row.
const MonsterBp* monster_bp_for_name(const MonsterBpTable& records, std::string_view name);
// The curve row a kind's blueprint names, if any (the class tables' monster
// stat rows are keyed by it).
std::optional<std::string> monster_curve_row_name(std::string_view monster_name);

}  // namespace gs_sim
