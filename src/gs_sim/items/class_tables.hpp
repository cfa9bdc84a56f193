#pragma once
// A class's numbers from the role tables: its playable role row, its
// attributes at a level, its default equipment, and the starting sheet with
// the fixed affixes of its worn default gear. Pure lookups, first match in
// table order; every failure is a message.
//
//   auto role = class_tables_playable_role(config, career);          // type id
//   auto attrs = class_tables_level_attributes(config, *role, level); // AttributeMap
#include <cstdint>
#include <string_view>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct ConfigTables;
struct DBattleAttributeOffset;
struct ItemRollTables;

struct DefaultEquipmentEntry {
    EnItemWearingPart wear_part;
    std::int32_t item_id = 0;
    std::int32_t count = 0;
    bool operator==(const DefaultEquipmentEntry&) const = default;
};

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
AttributeMap attribute_offset_map(const DBattleAttributeOffset& record);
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

}  // namespace gs_sim
