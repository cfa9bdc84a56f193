#pragma once
// The monster kinds the program knows, as a built-in table rather than data:
// each kind's simulation name (used by spawn entries, kits and views), its
// model folder, its shown name and its number; with the per-kind constants
// kept in code (size scale, bigness), the head height of its model and its
// record in the prepared blueprint file.
//
// The table is code because the kinds' names and numbers are what the rest
// of the program keys on; only their blueprints come from files.
//
// When changing it: lookups search the forty regular kinds first, then the
// eight big ones, and return the first match, so order matters; everything
// here is a pure lookup over constant data and the maps the readers load once.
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
