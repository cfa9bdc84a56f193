#pragma once
// The lookups that play makes in the configuration rows: a class's row, its
// playable class id, its attributes at a level and its starting items; each
// level's experience and the level cap; a map's time-out; and the merchant's
// market, tabs and products.
//
// Every lookup scans its table in file order and the first matching row wins:
// the data may repeat an id, and later rows with it are never reached. None
// of them fails: what the data lacks is reported as absent.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gs_sim/config/excel_map.hpp"
#include "gs_sim/config/excel_market.hpp"
#include "gs_sim/config/excel_role.hpp"

namespace gs_sim {

// --- classes -----------------------------------------------------------------

// The first row whose `type_id` is `type_id`.
const ExcelRoleType* role_type_find(std::span<const ExcelRoleType> rows,
                                    std::int32_t type_id) noexcept;

// Whether the row can be played: environment EN_ENVIRONMENT_TYPE_ALL_AVAILABLE.
bool role_type_is_playable(const ExcelRoleType& row) noexcept;

// The class id (`type_id`) of the first playable row whose meta is present
// with this career; an unnamed career matches by its number.
std::optional<std::int32_t> role_type_playable_id(std::span<const ExcelRoleType> rows,
                                                  EnRoleCareerType career) noexcept;

// The first row of this class at this level, present attributes or not.
const ExcelRoleLevelUpgrade* role_level_upgrade_find(std::span<const ExcelRoleLevelUpgrade> rows,
                                                     std::int32_t role_type_id,
                                                     std::int32_t role_level) noexcept;

// The first default-equipment row whose `config_id` is `config_id`.
const ExcelRoleDefaultEquipment* role_default_equipment_find(
    std::span<const ExcelRoleDefaultEquipment> rows, std::int32_t config_id) noexcept;

// One starting item of a class: where it is worn (the invalid part for an
// item that goes to the bag), which item, how many.
struct RoleStartingItem {
    EnItemWearingPart wear_part{};
    std::int32_t item_id = 0;
    std::int32_t count = 0;
    friend bool operator==(const RoleStartingItem&, const RoleStartingItem&) = default;
};


// --- profile levels ----------------------------------------------------------

// The `max_exp` of the first row with this level: the experience that
// completes the level.
std::optional<std::int32_t> role_level_max_exp(std::span<const ExcelRoleLevelExp> rows,
                                               std::int32_t level) noexcept;

// The highest level the table lists, which caps a profile's level. Rows with a
// level below 1 name no level a profile can have and are passed over, so a
// stray negative level never lifts the cap; none when no row has a level of 1
// or more.
std::optional<std::int32_t> role_level_cap(std::span<const ExcelRoleLevelExp> rows) noexcept;

// --- maps --------------------------------------------------------------------

// The `timeout` of the first map-detail row of this map, as given (no range
// check: the caller decides what a time-out below its minimum means).
std::optional<std::int32_t> map_detail_timeout(std::span<const ExcelMapDetail> rows,
                                               std::int32_t map_id) noexcept;

// --- the merchant ------------------------------------------------------------

// The market the merchant sells from.
inline constexpr std::int32_t kMerchantMarketId = 101;

// The `data` of the first market row whose own `market_id` is `market_id`;
// none when there is no such row or it has no data.
const MarketInfo* market_info_find(std::span<const ExcelMarketInfo> rows,
                                   std::int32_t market_id) noexcept;

// That market's tab ids in the data's order, repeats included; empty when the
// market or its data is missing.
std::span<const std::int32_t> market_tab_ids(std::span<const ExcelMarketInfo> rows,
                                             std::int32_t market_id) noexcept;

// The number of products the merchant draws at random from the tab: the
// `random_count` of the first row of the tab, below 0 counted as 0; 0 when
// the tab has no row or that row has no data.
std::int32_t market_tab_random_count(std::span<const ExcelMarketTabInfo> rows,
                                     std::int32_t market_tab_id) noexcept;

// Every product row of the tab, by the row's own `market_tab_id`, in file
// order; rows without a product are passed over.
std::vector<const ExcelMarketProductItem*> market_tab_products(
    std::span<const ExcelMarketProductItem> rows, std::int32_t market_tab_id);

// Whether the merchant always offers the product (refresh pool 0) rather than
// drawing it at random.
bool market_product_always_offered(const ExcelMarketProductItem& row) noexcept;

// The costs of the product's first payment option; empty when it has none.
std::span<const MarketNormalCost> market_product_first_costs(
    const MarketProductItem& product) noexcept;

}  // namespace gs_sim
