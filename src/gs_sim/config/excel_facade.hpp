#pragma once
// Appearance rows: one row per facade (an avatar, an avatar border, a title
// or a skin, with its sale data, texts, icons, materials, payment options and
// display transform) and the sort entries that group them on three levels.
// Kept as read; nothing in the game shows them yet.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_market_cost.hpp"
#include "gs_sim/config/excel_ue_xyz.hpp"

namespace gs_sim {

// How a facade is obtained. The constants of the kind are named
// EN_FACADE_SALES_TYPE_*.
#define GS_FACADE_ACCESS_TYPE_FIELDS(F) \
    F(EnFacadeAccessType, type)         \
    F(std::string, url)
GS_CONFIG_RECORD(FacadeAccessType, facade_access_type, GS_FACADE_ACCESS_TYPE_FIELDS)

// `rarity` is a plain integer and `quality_type` plain text here; `descs` is
// one text; `scale` is one number.
#define GS_EXCEL_FACADE_FIELDS(F)                              \
    F(std::int32_t, id)                                        \
    F(EnFacadeType, type)                                      \
    F(std::int32_t, priority)                                  \
    F(bool, on_sales)                                          \
    F(std::string, sales_time)                                 \
    F(std::int32_t, worth_value)                               \
    F(std::string, name)                                       \
    F(std::string, descs)                                      \
    F(std::string, icon)                                       \
    F(bool, show_red_dot)                                      \
    F(std::int32_t, rarity)                                    \
    F(std::string, tips_icon)                                  \
    F(std::int32_t, suit_id)                                   \
    F(std::vector<EnGearEquipSubType>, materials)              \
    F(std::vector<EnFacadeSkinThirdSortType>, put_third_sorts) \
    F(std::optional<FacadeAccessType>, access_type)            \
    F(std::string, use_description)                            \
    F(std::string, video)                                      \
    F(std::string, marketplace_pic)                            \
    F(std::vector<MarketNormalOptionCost>, cost_options)       \
    F(std::optional<DExcelUeXYZ>, xyz)                         \
    F(std::optional<DExcelUeXYZ>, offset)                      \
    F(float, scale)                                            \
    F(bool, hidden_shadow)                                     \
    F(std::string, quality_type)                               \
    F(std::vector<EnGearEquipSubType>, materials_shows)        \
    F(std::vector<std::int32_t>, ue_skin_ids)
GS_CONFIG_RECORD(ExcelFacade, excel_facade, GS_EXCEL_FACADE_FIELDS)

// The third sort level comes first and the first last, as the data has them.
#define GS_EXCEL_FACADE_SORT_FIELDS(F)         \
    F(EnFacadeSkinThirdSortType, third_sort)   \
    F(std::int32_t, third_sort_priority)       \
    F(EnFacadeSkinSecondSortType, second_sort) \
    F(EnFacadeSkinFirstSortType, first_sort)   \
    F(std::string, name)                       \
    F(std::string, icon)                       \
    F(bool, show)                              \
    F(std::int32_t, original_resource_id)      \
    F(std::optional<DExcelUeXYZ>, xyz)         \
    F(std::optional<DExcelUeXYZ>, offset)      \
    F(float, scale)
GS_CONFIG_RECORD(ExcelFacadeSort, excel_facade_sort, GS_EXCEL_FACADE_SORT_FIELDS)

}  // namespace gs_sim
