/*
 * Builds a class's starting data from the config tables, and reads flat attribute maps into combat
 * and sense structs. Two families of keys meet here: "affix_" keys, made from level rows and gear
 * affixes, and curve names such as "MaxHealthBase", which come from the parsed curve table. Each
 * family has its own readers, and a map read with the wrong one quietly gives zeros, because an
 * absent key reads as 0. Failures in the tables travel up as Result errors, so a starting sheet is
 * either complete or not returned.
 */
#include "gs_sim/items/class_tables.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/items.hpp"
#include "gs_sim/readers/item_helpers.hpp"
#include "gs_sim/readers/monster_table.hpp"

namespace gs_sim {

namespace {

std::unexpected<whorl::Error> fail(std::string m) { return std::unexpected(whorl::Error(std::move(m))); }

// The slots whose gear counts towards the starting sheet. Gear for any other part is neither
// rolled nor listed as worn there.
bool is_sheet_slot(const EnItemWearingPart& p) {
    using P = EnItemWearingPart;
    for (P s : {P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON,
                P::EN_ITEM_WEARING_PART_TYPE_UPPERARMOR, P::EN_ITEM_WEARING_PART_TYPE_LOWERARMOR,
                P::EN_ITEM_WEARING_PART_TYPE_HELMET, P::EN_ITEM_WEARING_PART_TYPE_SHOE,
                P::EN_ITEM_WEARING_PART_TYPE_GLOVE}) {
        if (p == s) return true;
    }
    return false;
}

}  // namespace

std::string career_text(const EnRoleCareerType& career) {
    // Indexed by the numeric value of kind(), so the order must follow that enum. A career that is
    // unnamed or past the end of the list falls back to its number, for example NotInSchema(57).
    static constexpr std::array<std::string_view, 12> kNames = {
        "Invalid", "Swordmaster", "Fighter", "Rogue", "Priest", "Wizard", "Deathknight", "Lich",
        "DruidPanther", "StarsilverForceFighter", "StarsilverForceRogue", "StarsilverForcePriest"};
    const auto kind = static_cast<std::size_t>(career.kind());
    if (career.is_named() && kind < kNames.size()) return std::string(kNames[kind]);
    return fmt::format("NotInSchema({})", career.number());
}

whorl::Result<std::int32_t> class_tables_playable_role(const ConfigTables& t, const EnRoleCareerType& career) {
    if (auto id = role_type_playable_id(t.excel_role_type, career)) return *id;
    return fail(fmt::format("no playable ExcelRoleType row for {}", career_text(career)));
}

// Turns the offsets of one record into "affix_" keys, the same form class_tables_starting_sheet
// uses when it adds gear. When a key comes twice, emplace keeps the first value.
whorl::Result<AttributeMap> attribute_offset_map(const DBattleAttributeOffset& record) {
    auto entries = attribute_offset_entries(record);
    if (!entries) return std::unexpected(std::move(entries).error());
    AttributeMap out;
    for (const AttributeEntry& e : *entries) {
        const auto value = e.value.find("fixed_value");
        // A fixed value that is not a number (a non-finite float) is no offset.
        if (!value->is_number()) continue;
        out.emplace("affix_" + e.key, decimal_widen(static_cast<float>(value->get<double>())));
    }
    return out;
}

// A missing row, a row without attributes and a map that ends up empty are separate errors, so a
// successful result has at least one entry.
whorl::Result<AttributeMap> class_tables_level_attributes(const ConfigTables& t, std::int32_t type_id,
                                                          std::int32_t level) {
    const ExcelRoleLevelUpgrade* row = role_level_upgrade_find(t.excel_role_level_upgrade, type_id, level);
    if (row == nullptr) return fail(fmt::format("no ExcelRoleLevelUpgrade row for class {} level {}", type_id, level));
    if (!row->role_attribute) return fail(fmt::format("class {} level {}: no attributes", type_id, level));
    auto attributes = attribute_offset_map(*row->role_attribute);
    if (!attributes) return std::unexpected(std::move(attributes).error());
    AttributeMap map = std::move(*attributes);
    if (map.empty()) return fail(fmt::format("class {} level {}: empty sheet", type_id, level));
    return map;
}

whorl::Result<std::vector<DefaultEquipmentEntry>> class_tables_default_equipment(const ConfigTables& t,
                                                                                std::int32_t type_id) {
    const ExcelRoleType* role = role_type_find(t.excel_role_type, type_id);
    if (role == nullptr) return fail(fmt::format("no class {}", type_id));
    return role_default_equipment_lookup(role->create_default_item_config_ids,
                                         t.excel_role_default_equipment, type_id);
}

whorl::Result<std::vector<std::pair<std::int32_t, std::uint16_t>>> class_tables_default_bag_items(
    const ConfigTables& t, std::int32_t type_id) {
    auto all = class_tables_default_equipment(t, type_id);
    if (!all) return std::unexpected(std::move(all).error());
    std::vector<std::pair<std::int32_t, std::uint16_t>> out;
    for (const auto& e : *all) {
        // Entries with no wearing part are the bag items; the rest are gear to be worn. The clamp
        // runs before the narrowing cast: a count of 0 becomes 1, and 70000 becomes 65535 where
        // the bare cast would wrap to 4464.
        if (e.wear_part == EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID)
            out.emplace_back(e.item_id, static_cast<std::uint16_t>(std::clamp(e.count, 1, 65535)));
    }
    return out;
}

// Starts from the level's attributes and adds the fixed affixes of the default gear in the sheet
// slots. One piece that fails to roll fails the whole sheet.
whorl::Result<StartingSheet> class_tables_starting_sheet(const ConfigTables& t, std::int32_t type_id,
                                                         std::int32_t level, const ItemRollTables& rolls) {
    auto attributes = class_tables_level_attributes(t, type_id, level);
    if (!attributes) return std::unexpected(std::move(attributes).error());
    auto gear = class_tables_default_equipment(t, type_id);
    if (!gear) return std::unexpected(std::move(gear).error());
    StartingSheet sheet{std::move(*attributes), {}, 0.0};
    // The constant seed makes the rolls repeatable for the same tables. The generator is shared by
    // all pieces, so what one piece draws can depend on those rolled before it.
    SimRng rng(0);
    for (const auto& e : *gear) {
        if (!is_sheet_slot(e.wear_part)) continue;
        auto item = roll_gear_item(rolls, e.item_id, rng);
        if (!item) return std::unexpected(std::move(item).error());
        for (const Affix& a : item->affixes) {
            // Only fixed affixes enter the sheet; whatever else the roll put on the item is left
            // out.
            if (a.source.kind != AffixSource::Kind::Fixed) continue;
            // Guard takes the best single piece and does not add up: 0.3 and 0.5 give 0.5. It goes
            // in its own field and never into the attribute map.
            if (a.attribute == "defend_guarded_damage_reduce_rate") {
                sheet.guard = std::max(sheet.guard, a.value);
            } else {
                // A key the level row lacks starts from 0, so gear can bring in new attributes;
                // one already there is summed, 10 from the level and 5 from gear giving 15.
                sheet.attributes["affix_" + a.attribute] += a.value;
            }
        }
        sheet.worn.push_back(e.item_id);
    }
    return sheet;
}

// Absent and stored as 0 look the same to the caller.
double attr_map_get(const AttributeMap& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? 0.0 : it->second;
}

// Both name lists share one element index, though the words differ: index 2 is "ice" for the boost
// and "cold" for the penetration. Reordering one list alone would pair the wrong values.
AttackStats attr_map_read_affix_attack(const AttributeMap& m) {
    static constexpr std::array<std::string_view, 6> kElements = {"none", "fire", "ice", "thunder", "light", "dark"};
    static constexpr std::array<std::string_view, 6> kPenetrations = {"physical", "fire", "cold",
                                                                      "lightning", "divine", "shadow"};
    auto get = [&](std::string_view n) { return attr_map_get(m, n); };
    AttackStats a;
    const double all = get("affix_attack_element_boost_rate_all");
    for (std::size_t e = 0; e < 6; ++e) {
        // The "all" rate is added to each of the six elements, "none" included: with all at 0.05
        // and fire at 0.10, fire reads 0.15 and an element with no key of its own 0.05.
        // Penetration has no such shared part.
        a.element_boost[e] = get(fmt::format("affix_attack_element_boost_rate_{}", kElements[e])) + all;
        a.penetration[e] = get(fmt::format("affix_attack_{}_penetration", kPenetrations[e]));
    }
    a.right_weapon_attack = get("affix_attack_right_weapon_attack");
    a.attack_bonus = get("affix_attack_attack_bonus");
    a.attack_boost_rate = get("affix_attack_attack_boost_rate");
    a.def_ignore_base = get("affix_attack_def_ignore_base");
    a.right_att_gear_level = get("affix_attack_right_att_gear_level");
    a.extra_att_gear_level = get("affix_attack_extra_att_gear_level");
    a.critical_rate = get("affix_attack_critical_rate");
    a.crit_damage_rate = get("affix_attack_crit_damage_rate");
    a.skill_damage = get("affix_attack_skill_damage");
    a.first_level_strength = get("affix_first_level_strength");
    a.first_level_intelligence = get("affix_first_level_intelligence");
    a.first_level_will = get("affix_first_level_will");
    a.heal_boost_rate = get("affix_recover_heal_boost_rate");
    a.shield_boost_rate = get("affix_recover_shield_boost_rate");
    return a;
}

DefendStats attr_map_read_affix_defend(const AttributeMap& m) {
    static constexpr std::array<std::string_view, 6> kElements = {"none", "fire", "ice", "thunder", "light", "dark"};
    DefendStats d;
    const double all = attr_map_get(m, "affix_defend_element_resistance_rate_all");
    for (std::size_t e = 0; e < 6; ++e)
        d.element_resistance[e] = attr_map_get(m, fmt::format("affix_defend_element_resistance_rate_{}", kElements[e])) + all;
    // These keys do not tell chest from helmet, so both get the same sum: levels 3 and 2 give 5
    // for each.
    d.chest_def_gear_level = attr_map_get(m, "affix_defend_def_gear_level") +
                             attr_map_get(m, "affix_defend_extra_def_gear_level");
    d.helmet_def_gear_level = d.chest_def_gear_level;
    return d;
}

namespace {

// Must keep the element order of the lower-case lists in the affix readers, since both kinds of
// reader fill the same arrays by index.
constexpr std::array<std::string_view, 6> kCurveElements = {"None", "Fire", "Ice",
                                                            "Thunder", "Light", "Dark"};

// Folds only A to Z, independent of locale; other bytes must match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

double attr_map_max_health_base(const AttributeMap& m) { return attr_map_get(m, "MaxHealthBase"); }
double attr_map_move_speed_base(const AttributeMap& m) { return attr_map_get(m, "MoveSpeedBase"); }
double attr_map_guarded_damage_reduce_rate(const AttributeMap& m) {
    return attr_map_get(m, "RightGuardedDamageReduceRate");
}

// Sets only the fields read here; the others, the element boosts among them, keep the defaults of
// AttackStats.
AttackStats attr_map_read_attack(const AttributeMap& m) {
    AttackStats a;
    for (std::size_t e = 0; e < 6; ++e)
        a.penetration[e] = attr_map_get(m, fmt::format("ElementResPierce{}", kCurveElements[e]));
    a.right_weapon_attack = attr_map_get(m, "RightWeaponAttack");
    a.right_att_gear_level = attr_map_get(m, "RightAttGearLevel");
    a.critical_rate = attr_map_get(m, "CriticalRate");
    a.crit_damage_rate = attr_map_get(m, "CritDamageRate");
    return a;
}

// Chest and helmet have separate keys here, unlike in the affix reader.
DefendStats attr_map_read_defence(const AttributeMap& m) {
    DefendStats d;
    for (std::size_t e = 0; e < 6; ++e) {
        d.element_resistance[e] =
            attr_map_get(m, fmt::format("ElementResistanceRate{}", kCurveElements[e]));
    }
    d.chest_def_gear_level = attr_map_get(m, "ChestDefGearLevel");
    d.helmet_def_gear_level = attr_map_get(m, "HelmetDefGearLevel");
    return d;
}

Senses attr_map_read_senses(const AttributeMap& m) {
    return Senses{attr_map_get(m, "SightDistanceBase"), attr_map_get(m, "HearingDistanceBase"),
                  attr_map_get(m, "AngleSpeedBase")};
}

// Accepts the table object itself or an array whose first element is that object. Row names are
// split at their dots: "Wolf.Base.MaxHealthBase" goes to group "Wolf", attribute "MaxHealthBase",
// and the middle part is dropped. Rows that differ only in the middle therefore share one entry,
// and the one visited last wins.
whorl::Result<CurveTable> curve_table_parse(const nlohmann::json& value) {
    const nlohmann::json& doc = value.is_array() && !value.empty() ? value.front() : value;
    const auto rows = doc.is_object() ? doc.find("Rows") : doc.end();
    if (!doc.is_object() || rows == doc.end() || !rows->is_object())
        return std::unexpected(whorl::Error("no Rows in curve table"));
    CurveTable table;
    for (const auto& [name, row] : rows->items()) {
        const auto first_dot = name.find('.');
        // A name without a dot has no group, so its row is passed over before its keys are checked
        // and cannot fail the parse.
        if (first_dot == std::string::npos) continue;
        const std::string group = name.substr(0, first_dot);
        const std::string attribute = name.substr(name.rfind('.') + 1);
        const nlohmann::json* keys = row.is_object() && row.contains("Keys") ? &row["Keys"] : nullptr;
        const nlohmann::json* v = nullptr;
        // Only the first key of a curve is used; later points are ignored. Each step of the chain
        // protects the next, as front() on an empty array is undefined.
        if (keys && keys->is_array() && !keys->empty() && keys->front().is_object() &&
            keys->front().contains("Value")) {
            v = &keys->front()["Value"];
        }
        // One dotted row without a numeric first value rejects the whole table, and the error
        // names that row.
        if (v == nullptr || !v->is_number())
            return std::unexpected(whorl::Error(fmt::format("{}: no key value", name)));
        table[group][attribute] = v->get<double>();
    }
    return table;
}

// Tries the mapped row name, or the given name when there is no mapping, first exactly and then
// ignoring case; if several groups differ only in case, the first in the table's order is taken.
// The result points into the table, so it must not outlive it, and is null when nothing matches.
const AttributeMap* monster_curve_row_find(const CurveTable& table, std::string_view monster) {
    const std::optional<std::string> row = monster_curve_row_name(monster);
    // Must stay a named local: the view on the next line may point into its string.
    const std::string_view name = row ? std::string_view(*row) : monster;
    if (auto it = table.find(name); it != table.end()) return &it->second;
    for (const auto& [group, attributes] : table) {
        if (same_ignoring_ascii_case(group, name)) return &attributes;
    }
    return nullptr;
}

}  // namespace gs_sim
