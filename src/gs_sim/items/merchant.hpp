#pragma once
// The merchant's goods: the offers of the market tabs of the merchant's
// market (`kMerchantMarketId`), fixed offers in display order and then random
// offers drawn without replacement with a small linear congruential
// generator, so the same tables and seed always give the same list (the
// stash screen passes the run count).
#include <cstdint>
#include <vector>

#include "gs_sim/config/excel_lookups.hpp"

namespace gs_sim {

struct ConfigTables;

struct MerchantOffer {
    std::uint64_t price = 0;  // gold for the whole offer
    std::int32_t product_id = 0;
    std::int32_t market_tab_id = 0;
    std::int32_t item_id = 0;
    std::uint16_t count = 1;

    bool operator==(const MerchantOffer&) const = default;
};

inline constexpr std::int32_t kGoldCostType = 1001;

std::vector<MerchantOffer> merchant_roll_goods(const ConfigTables& tables, std::uint64_t seed);

}  // namespace gs_sim
