/*
 * Answers questions about class, level, map and market rows by scanning the span the caller passes
 * in. Single-row lookups share one search helper and then unwrap what the row holds, turning a
 * missing row or missing inner record into null, an empty optional, an empty span or 0. No index
 * or cache is kept, so each call costs a scan of its table. Returned pointers and spans view the
 * caller's rows and must not outlive them.
 */
#include "gs_sim/config/excel_lookups.hpp"

#include <algorithm>

namespace gs_sim {

namespace {

// Turns the iterator of the first match into a plain pointer into the rows, or null at the end.
// The function is noexcept, so a predicate that throws would end the program; the predicates here
// only compare fields.
template <class Row, class Pred>
const Row* first_row(std::span<const Row> rows, Pred&& pred) noexcept {
    const auto it = std::find_if(rows.begin(), rows.end(), pred);
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace

const ExcelRoleType* role_type_find(std::span<const ExcelRoleType> rows,
                                    std::int32_t type_id) noexcept {
    return first_row(rows, [type_id](const ExcelRoleType& r) { return r.type_id == type_id; });
}

bool role_type_is_playable(const ExcelRoleType& row) noexcept {
    return row.environment == EnEnvironmentType::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
}

std::optional<std::int32_t> role_type_playable_id(std::span<const ExcelRoleType> rows,
                                                  EnRoleCareerType career) noexcept {
    const ExcelRoleType* row = first_row(rows, [&career](const ExcelRoleType& r) {
        // The playable test belongs in the predicate: if class 1 is not playable and class 2 is,
        // and both have this career, the search passes 1 and returns 2. The meta must be tested
        // before it is read.
        return role_type_is_playable(r) && r.meta && r.meta->career == career;
    });
    if (!row) return std::nullopt;
    return row->type_id;
}

const ExcelRoleLevelUpgrade* role_level_upgrade_find(std::span<const ExcelRoleLevelUpgrade> rows,
                                                     std::int32_t role_type_id,
                                                     std::int32_t role_level) noexcept {
    // Both keys have to match, because a class has a row for each of several levels.
    return first_row(rows, [=](const ExcelRoleLevelUpgrade& r) {
        return r.role_type_id == role_type_id && r.role_level == role_level;
    });
}

const ExcelRoleDefaultEquipment* role_default_equipment_find(
    std::span<const ExcelRoleDefaultEquipment> rows, std::int32_t config_id) noexcept {
    return first_row(
        rows, [config_id](const ExcelRoleDefaultEquipment& r) { return r.config_id == config_id; });
}

std::optional<std::int32_t> role_level_max_exp(std::span<const ExcelRoleLevelExp> rows,
                                               std::int32_t level) noexcept {
    const ExcelRoleLevelExp* row =
        first_row(rows, [level](const ExcelRoleLevelExp& r) { return r.level == level; });
    // An empty result means no such level; a listed max_exp of 0 is returned as a value.
    if (!row) return std::nullopt;
    return row->max_exp;
}

std::optional<std::int32_t> role_level_cap(std::span<const ExcelRoleLevelExp> rows) noexcept {
    std::optional<std::int32_t> cap;
    for (const ExcelRoleLevelExp& r : rows) {
        // The empty test guards the read of the cap. Levels -3, 0, 2, 5, 4 set the cap to 2, then
        // 5, and leave it there.
        if (r.level >= 1 && (!cap || r.level > *cap)) cap = r.level;
    }
    return cap;
}

std::optional<std::int32_t> map_detail_timeout(std::span<const ExcelMapDetail> rows,
                                               std::int32_t map_id) noexcept {
    const ExcelMapDetail* row =
        first_row(rows, [map_id](const ExcelMapDetail& r) { return r.map_id == map_id; });
    if (!row) return std::nullopt;
    return row->timeout;
}

const MarketInfo* market_info_find(std::span<const ExcelMarketInfo> rows,
                                   std::int32_t market_id) noexcept {
    const ExcelMarketInfo* row =
        first_row(rows, [market_id](const ExcelMarketInfo& r) { return r.market_id == market_id; });
    // The first row with the id decides: when it has no data the result is null, even if a later
    // row with the same id has some.
    if (!row || !row->data) return nullptr;
    return &*row->data;
}

std::span<const std::int32_t> market_tab_ids(std::span<const ExcelMarketInfo> rows,
                                             std::int32_t market_id) noexcept {
    const MarketInfo* info = market_info_find(rows, market_id);
    if (!info) return {};
    return info->market_tab_ids;
}

std::int32_t market_tab_random_count(std::span<const ExcelMarketTabInfo> rows,
                                     std::int32_t market_tab_id) noexcept {
    const ExcelMarketTabInfo* row = first_row(rows, [market_tab_id](const ExcelMarketTabInfo& r) {
        return r.market_tab_id == market_tab_id;
    });
    if (!row || !row->data) return 0;
    // Clamping turns -3 into 0, so callers can use the result as a count.
    return std::max(row->data->random_count, 0);
}

std::vector<const ExcelMarketProductItem*> market_tab_products(
    std::span<const ExcelMarketProductItem> rows, std::int32_t market_tab_id) {
    std::vector<const ExcelMarketProductItem*> out;
    for (const ExcelMarketProductItem& r : rows) {
        // Rows without a product are dropped here, so callers can read the product of each
        // returned row without testing it.
        if (r.market_tab_id == market_tab_id && r.product) out.push_back(&r);
    }
    return out;
}

bool market_product_always_offered(const ExcelMarketProductItem& row) noexcept {
    // This reads the row's own pool id, not the copy inside the product.
    return row.refresh_pool_id == 0;
}

std::span<const MarketNormalCost> market_product_first_costs(
    const MarketProductItem& product) noexcept {
    // Calling front on an empty vector is undefined, so this test must come first. An empty result
    // can also mean a first option that lists no costs.
    if (product.cost_options.empty()) return {};
    return product.cost_options.front().cost_items;
}

}  // namespace gs_sim
