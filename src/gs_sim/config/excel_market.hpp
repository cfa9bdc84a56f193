/*
 * Declares the market tables, several of them as an outer row with its own ids around an optional
 * inner record, so a row can exist without its contents. The lookups lead from a market row to the
 * tab ids in its data, from a tab id to the tab's row and its product rows, and from a product to
 * its payment options. Product rows carry the tab and refresh pool ids outside the product too,
 * and those outer ids steer the lookups, so changing only the inner copies has no effect there.
 * Each inner record must precede its outer row, because the optional needs a complete type.
 */
#pragma once
// Market rows: the markets with their tabs, the products they offer, and the
// discount, pop-up video, refresh pool and special-cost tables beside them.
// A row's own id decides the merchant's lookups; the copy of the id inside
// its `data` or `product` is kept as read and never compared with it.
// Lookups: excel_lookups.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_market_cost.hpp"

namespace gs_sim {

// `type` is a plain number, not an enum name.
#define GS_MARKET_INFO_FIELDS(F)                 \
    F(std::int32_t, market_id)                   \
    F(std::string, name)                         \
    F(std::int32_t, display_order)               \
    F(std::vector<std::int32_t>, market_tab_ids) \
    F(bool, is_on_sale)                          \
    F(std::int32_t, type)                        \
    F(std::vector<std::int32_t>, shared_market_tab_ids)
// The market lookup hands out market_tab_ids as a view of this record's own list, in the same
// order. It reads neither is_on_sale nor shared_market_tab_ids: a market with tabs 3, 7, 3 and
// shared tab 9 yields 3, 7, 3 whether or not it is on sale, so a caller that cares about those
// fields has to read them itself. In the field lists a type must not hold a bare comma, as a map
// of two types would, because the preprocessor would split it into two arguments of F.
GS_CONFIG_RECORD(MarketInfo, market_info, GS_MARKET_INFO_FIELDS)

#define GS_EXCEL_MARKET_INFO_FIELDS(F) \
    F(std::int32_t, market_id)         \
    F(std::optional<MarketInfo>, data)
GS_CONFIG_RECORD(ExcelMarketInfo, excel_market_info, GS_EXCEL_MARKET_INFO_FIELDS)

#define GS_MARKET_TAB_INFO_FIELDS(F) \
    F(std::int32_t, market_tab_id)   \
    F(std::string, name)             \
    F(std::int32_t, display_order)   \
    F(std::int32_t, random_count)    \
    F(config::I64OrText, period)     \
    F(std::string, start_timepoint)  \
    F(std::int32_t, display_tab_id)
GS_CONFIG_RECORD(MarketTabInfo, market_tab_info, GS_MARKET_TAB_INFO_FIELDS)

#define GS_EXCEL_MARKET_TAB_INFO_FIELDS(F) \
    F(std::int32_t, market_tab_id)         \
    F(std::optional<MarketTabInfo>, data)
GS_CONFIG_RECORD(ExcelMarketTabInfo, excel_market_tab_info, GS_EXCEL_MARKET_TAB_INFO_FIELDS)

// `random_weight` and `market_type` take JSON numbers only; the times stay
// texts.
#define GS_MARKET_PRODUCT_ITEM_FIELDS(F)                 \
    F(std::int32_t, product_id)                          \
    F(std::string, sku_id)                               \
    F(std::int32_t, market_tab_id)                       \
    F(std::int32_t, display_order)                       \
    F(bool, is_on_sale)                                  \
    F(std::int32_t, random_weight)                       \
    F(std::vector<MarketNormalOptionCost>, cost_options) \
    F(std::string, name)                                 \
    F(std::string, description)                          \
    F(std::vector<DItemOffset>, reward_items)            \
    F(std::string, icon)                                 \
    F(std::int32_t, refresh_pool_id)                     \
    F(std::int32_t, refresh_count)                       \
    F(bool, is_disabled_auto_refresh)                    \
    F(bool, is_special_cost)                             \
    F(bool, auto_use_reward_items)                       \
    F(std::int32_t, level_trigger)                       \
    F(std::int32_t, market_type)                         \
    F(EnItemRarity, rarity)                              \
    F(bool, identified)                                  \
    F(std::string, buy_start_timepoint)                  \
    F(std::string, buy_end_timepoint)                    \
    F(std::string, discount_start_timepoint)             \
    F(std::string, discount_end_timepoint)               \
    F(std::string, videopath)
GS_CONFIG_RECORD(MarketProductItem, market_product_item, GS_MARKET_PRODUCT_ITEM_FIELDS)

#define GS_EXCEL_MARKET_PRODUCT_ITEM_FIELDS(F) \
    F(std::int32_t, product_id)                \
    F(std::int32_t, market_tab_id)             \
    F(std::int32_t, refresh_pool_id)           \
    F(std::string, display_template)           \
    F(std::optional<MarketProductItem>, product)
GS_CONFIG_RECORD(ExcelMarketProductItem, excel_market_product_item,
                 GS_EXCEL_MARKET_PRODUCT_ITEM_FIELDS)

#define GS_EXCEL_MARKET_POOR_MAN_FIELDS(F) \
    F(std::int32_t, role_type_id)          \
    F(std::vector<std::int32_t>, poorman_discount_product_ids)
GS_CONFIG_RECORD(ExcelMarketPoorMan, excel_market_poor_man, GS_EXCEL_MARKET_POOR_MAN_FIELDS)

#define GS_MARKET_POPUP_VIDEO_FIELDS(F) \
    F(std::int32_t, popup_video_id)     \
    F(std::int32_t, market_id)          \
    F(std::string, begin_time)          \
    F(std::string, end_time)            \
    F(std::string, videopath)
GS_CONFIG_RECORD(MarketPopupVideo, market_popup_video, GS_MARKET_POPUP_VIDEO_FIELDS)

#define GS_EXCEL_MARKET_POPUP_VIDEO_FIELDS(F) \
    F(std::int32_t, popup_video_id)           \
    F(std::optional<MarketPopupVideo>, data)
GS_CONFIG_RECORD(ExcelMarketPopupVideo, excel_market_popup_video,
                 GS_EXCEL_MARKET_POPUP_VIDEO_FIELDS)

#define GS_EXCEL_MARKET_REFRESH_POOL_FIELDS(F)  \
    F(std::int32_t, market_refresh_pool_id)     \
    F(std::int32_t, market_location_count)      \
    F(std::int32_t, refresh_pool_random_weight) \
    F(std::int32_t, role_level_limit)           \
    F(EnRefreshPoolType, refresh_pool_type)
GS_CONFIG_RECORD(ExcelMarketRefreshPool, excel_market_refresh_pool,
                 GS_EXCEL_MARKET_REFRESH_POOL_FIELDS)

#define GS_MARKET_SPECIAL_COST_FIELDS(F) \
    F(std::int32_t, stock)               \
    F(std::vector<MarketNormalOptionCost>, cost_options)
GS_CONFIG_RECORD(MarketSpecialCost, market_special_cost, GS_MARKET_SPECIAL_COST_FIELDS)

#define GS_EXCEL_MARKET_SPECIAL_COST_FIELDS(F) \
    F(std::int32_t, product_id)                \
    F(std::int32_t, sort_idx)                  \
    F(std::optional<MarketSpecialCost>, data)
GS_CONFIG_RECORD(ExcelMarketSpecialCost, excel_market_special_cost,
                 GS_EXCEL_MARKET_SPECIAL_COST_FIELDS)

}  // namespace gs_sim
