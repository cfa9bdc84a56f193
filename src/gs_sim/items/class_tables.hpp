#pragma once
// A class's numbers from the role tables: its playable role row, its
// attributes at a level, its default equipment, and the starting sheet with
// the fixed affixes of its worn default gear. Pure lookups, first match in
// table order; every failure is a message.
//
//   auto role = class_tables_playable_role(config, career);          // type id
//   auto attrs = class_tables_level_attributes(config, *role, level); // AttributeMap
//
// Monsters take theirs from a curve table, rows "Group.Attribute" parsed into
// one curve-scheme map per group ("MaxHealthBase", "ElementResPierceFire").
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/excel_lookups.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct ConfigTables;
struct DBattleAttributeOffset;
struct ItemRollTables;

// One starting item of a class: its worn part (the invalid part for the
// bag), item and count.
using DefaultEquipmentEntry = RoleStartingItem;

struct StartingSheet {
    AttributeMap attributes;
    std::vector<std::int32_t> worn;
    double guard = 0.0;
};

// `Fighter`, `StarsilverForceRogue`, ... or `NotInSchema(n)`.
std::string career_text(const EnRoleCareerType& career);

whorl::Result<std::int32_t> class_tables_playable_role(const ConfigTables& t, const EnRoleCareerType& career);
whorl::Result<AttributeMap> class_tables_level_attributes(const ConfigTables& t, std::int32_t type_id,
                                                          std::int32_t level);
// "affix_" + field name -> the fixed value of every attribute that has one.
whorl::Result<AttributeMap> attribute_offset_map(const DBattleAttributeOffset& record);
whorl::Result<std::vector<DefaultEquipmentEntry>> class_tables_default_equipment(const ConfigTables& t,
                                                                                std::int32_t type_id);
// The entries worn nowhere, as (item id, count 1..65535).
whorl::Result<std::vector<std::pair<std::int32_t, std::uint16_t>>> class_tables_default_bag_items(
    const ConfigTables& t, std::int32_t type_id);
whorl::Result<StartingSheet> class_tables_starting_sheet(const ConfigTables& t, std::int32_t type_id,
                                                         std::int32_t level, const ItemRollTables& rolls);

double attr_map_get(const AttributeMap& map, std::string_view name);
// The attack and defend numbers from totals in the affix scheme; the "all"
// element values add to each element's boost and resistance.
AttackStats attr_map_read_affix_attack(const AttributeMap& map);
DefendStats attr_map_read_affix_defend(const AttributeMap& map);

// Sight distance, hearing distance and turn speed of a curve row.
struct Senses {
    double sight = 0.0;
    double hearing = 0.0;
    double angle_speed = 0.0;
    bool operator==(const Senses&) const = default;
};
// Group name -> its attributes in the curve scheme.
using CurveTable = std::map<std::string, AttributeMap, std::less<>>;

// Readers of curve-scheme maps; a missing attribute reads as 0.
double attr_map_max_health_base(const AttributeMap& map);
double attr_map_move_speed_base(const AttributeMap& map);
double attr_map_guarded_damage_reduce_rate(const AttributeMap& map);
AttackStats attr_map_read_attack(const AttributeMap& map);
DefendStats attr_map_read_defence(const AttributeMap& map);
Senses attr_map_read_senses(const AttributeMap& map);

// The "Rows" of a curve table file (its first element when it is a list);
// fails whole on the first row without a numeric first key value.
whorl::Result<CurveTable> curve_table_parse(const nlohmann::json& value);
// A monster's group: the curve row its blueprint names, else its own name;
// exact first, then ignoring ASCII case.
const AttributeMap* monster_curve_row_find(const CurveTable& table, std::string_view monster);

}  // namespace gs_sim
