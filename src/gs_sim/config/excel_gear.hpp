#pragma once
// Gear rows: the sub-type of each base item, what dismantling gives, how
// durability is lost and repaired, the gem and heirloom guides with their
// unlock and instantiation costs, gem inlay shapes, insurance rates,
// soul-binding costs and wearing-part groups, and one template per gear item.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

// Reading does not compare `max` with `min`.
#define GS_D_GEAR_DURABILITY_LOSS_FIELDS(F) \
    F(std::int32_t, min)                    \
    F(std::int32_t, max)
GS_CONFIG_RECORD(DGearDurabilityLoss, d_gear_durability_loss, GS_D_GEAR_DURABILITY_LOSS_FIELDS)

// `as_show` is a number although it reads like a flag.
#define GS_GEAR_DISPLAY_CONFIG_FIELDS(F) F(float, as_show)
GS_CONFIG_RECORD(GearDisplayConfig, gear_display_config, GS_GEAR_DISPLAY_CONFIG_FIELDS)

// An indexed group of item costs.
#define GS_D_CONFIG_COST_ITEM_FIELDS(F) \
    F(std::int32_t, index)              \
    F(std::vector<DItemOffset>, items)
GS_CONFIG_RECORD(DConfigCostItem, d_config_cost_item, GS_D_CONFIG_COST_ITEM_FIELDS)

#define GS_EXCEL_GEAR_BASE_ITEM_FIELDS(F) \
    F(EnGearEquipSubType, gear_sub_type)  \
    F(std::int32_t, id)
GS_CONFIG_RECORD(ExcelGearBaseItem, excel_gear_base_item, GS_EXCEL_GEAR_BASE_ITEM_FIELDS)

#define GS_EXCEL_GEAR_DISMANTLE_FIELDS(F) \
    F(std::int32_t, item_id)              \
    F(std::vector<DItemOffset>, reward)
GS_CONFIG_RECORD(ExcelGearDismantle, excel_gear_dismantle, GS_EXCEL_GEAR_DISMANTLE_FIELDS)

// `equip_type` is an equipment sub-type, not an equipment type.
#define GS_EXCEL_GEAR_DURABILITY_FIELDS(F)             \
    F(EnGearEquipSubType, equip_type)                  \
    F(EnItemRarity, rarity)                            \
    F(std::optional<DGearDurabilityLoss>, normal_loss) \
    F(std::optional<DGearDurabilityLoss>, death_loss)  \
    F(std::vector<DItemOffset>, repair_item_consume)
GS_CONFIG_RECORD(ExcelGearDurability, excel_gear_durability, GS_EXCEL_GEAR_DURABILITY_FIELDS)

// `unlock_cost` and `unlock_costs` are two fields with elements of two types.
#define GS_EXCEL_GEAR_GEM_GUIDE_FIELDS(F)         \
    F(std::int32_t, id)                           \
    F(std::vector<DItemOffset>, unlock_cost)      \
    F(std::vector<DConfigCostItem>, unlock_costs) \
    F(std::int32_t, sort_priority)                \
    F(std::int32_t, inst_id)                      \
    F(std::string, unlock_condition_text)         \
    F(std::string, name_text)
GS_CONFIG_RECORD(ExcelGearGemGuide, excel_gear_gem_guide, GS_EXCEL_GEAR_GEM_GUIDE_FIELDS)

#define GS_EXCEL_GEAR_GEM_INST_FIELDS(F) \
    F(std::int32_t, item_id)             \
    F(EnGearInlaidShapeType, shape_type)
GS_CONFIG_RECORD(ExcelGearGemInst, excel_gear_gem_inst, GS_EXCEL_GEAR_GEM_INST_FIELDS)

// `unlock_condition` and `display_slot` are lists although their keys are
// singular; `display_slot` holds inlay shapes.
#define GS_EXCEL_GEAR_HEIRLOOM_GUIDE_FIELDS(F)           \
    F(std::int32_t, id)                                  \
    F(std::int32_t, group_id)                            \
    F(std::int32_t, type_id)                             \
    F(std::vector<std::int32_t>, unlock_condition)       \
    F(std::vector<DItemOffset>, unlock_cost)             \
    F(std::vector<DConfigCostItem>, unlock_costs)        \
    F(std::vector<DConfigCostItem>, instantiation_costs) \
    F(std::int32_t, inst_id)                             \
    F(std::int32_t, sort_priority)                       \
    F(std::vector<EnGearInlaidShapeType>, display_slot)  \
    F(std::string, unlock_condition_text)                \
    F(std::string, name_text)                            \
    F(std::string, icon_path)
GS_CONFIG_RECORD(ExcelGearHeirloomGuide, excel_gear_heirloom_guide,
                 GS_EXCEL_GEAR_HEIRLOOM_GUIDE_FIELDS)

// The rates are whole numbers.
#define GS_EXCEL_GEAR_INSURANCE_ITEM_FIELDS(F) \
    F(EnItemRarity, rarity)                    \
    F(std::int32_t, id)                        \
    F(EnItemRarity, standard_rarity)           \
    F(std::int32_t, standard_rate)             \
    F(std::int32_t, sp_rate)
GS_CONFIG_RECORD(ExcelGearInsuranceItem, excel_gear_insurance_item,
                 GS_EXCEL_GEAR_INSURANCE_ITEM_FIELDS)

#define GS_EXCEL_GEAR_SOUL_BOUND_COST_FIELDS(F) \
    F(std::int32_t, count)                      \
    F(std::vector<DItemOffset>, cost_item)
GS_CONFIG_RECORD(ExcelGearSoulBoundCost, excel_gear_soul_bound_cost,
                 GS_EXCEL_GEAR_SOUL_BOUND_COST_FIELDS)

#define GS_EXCEL_GEAR_SOUL_BOUND_WEAR_PART_RANDOM_FIELDS(F) \
    F(std::int32_t, group_id)                               \
    F(EnItemWearingPart, wear_part)
GS_CONFIG_RECORD(ExcelGearSoulBoundWearPartRandom, excel_gear_soul_bound_wear_part_random,
                 GS_EXCEL_GEAR_SOUL_BOUND_WEAR_PART_RANDOM_FIELDS)

#define GS_EXCEL_GEAR_TEMPLATE_FIELDS(F)         \
    F(std::int32_t, item_id)                     \
    F(std::optional<GearDisplayConfig>, display) \
    F(EnGearElement, element)                    \
    F(std::int32_t, durability)                  \
    F(EnFacadeSkinThirdSortType, skin_third_sort)
GS_CONFIG_RECORD(ExcelGearTemplate, excel_gear_template, GS_EXCEL_GEAR_TEMPLATE_FIELDS)

// The heirloom item ids: the `type_id` of every heirloom guide row, each once
// (a row without one gives 0).
std::set<std::int32_t> excel_gear_heirloom_ids(std::span<const ExcelGearHeirloomGuide> rows);

}  // namespace gs_sim
