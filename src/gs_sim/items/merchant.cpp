/*
 * Turns the product rows of each of the market's tabs into a flat list of offers. A row that
 * passes offer_of goes either to the fixed offers, which are all listed, or to the random ones,
 * which merchant_roll_goods draws by weight. Nothing is kept between calls, and rows that can't be
 * sold this way are skipped without an error.
 */
#include "gs_sim/items/merchant.hpp"

#include <algorithm>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_lookups.hpp"

namespace gs_sim {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
constexpr std::uint64_t kIncrement = 1442695040888963407ull;

struct Candidate {
    MerchantOffer offer;
    std::int32_t display_order = 0;
    std::uint64_t weight = 1;
};

// The offer a product row of the tab makes: on sale now, one price in gold,
// one reward.
std::optional<MerchantOffer> offer_of(const ExcelMarketProductItem& row, std::int32_t tab) {
    const MarketProductItem& p = *row.product;
    if (!p.is_on_sale || !p.buy_start_timepoint.empty()) return std::nullopt;
    const auto costs = market_product_first_costs(p);
    if (costs.size() != 1 || costs.front().cost_type != kGoldCostType ||
        costs.front().cost_price <= 0 || p.reward_items.size() != 1) {
        return std::nullopt;
    }
    const auto& reward = p.reward_items.front();
    // The count is clamped before it is narrowed, so 0 becomes 1 and 70000 becomes 65535 instead
    // of wrapping.
    return MerchantOffer{static_cast<std::uint64_t>(costs.front().cost_price), row.product_id, tab,
                         reward.type_id,
                         static_cast<std::uint16_t>(std::clamp(reward.count, 1, 65535))};
}

}  // namespace

std::vector<MerchantOffer> merchant_roll_goods(const ConfigTables& t, std::uint64_t seed) {
    std::vector<MerchantOffer> out;
    const std::uint64_t scaled = seed * kMultiplier;
    for (const std::int32_t tab : market_tab_ids(t.excel_market_info, kMerchantMarketId)) {
        const auto draws = static_cast<std::uint32_t>(market_tab_random_count(t.excel_market_tab_info, tab));
        std::vector<Candidate> fixed, random;
        for (const ExcelMarketProductItem* row : market_tab_products(t.excel_market_product_item, tab)) {
            auto offer = offer_of(*row, tab);
            if (!offer) continue;
            Candidate c{*offer, row->product->display_order,
                        static_cast<std::uint64_t>(std::max(row->product->random_weight, 1))};
            (market_product_always_offered(*row) ? fixed : random).push_back(c);
        }
        std::stable_sort(fixed.begin(), fixed.end(), [](const Candidate& a, const Candidate& b) {
            return a.display_order < b.display_order;
        });
        for (const auto& c : fixed) out.push_back(c.offer);

        // Each tab starts its own sequence from the seed and its id, so the number of draws in one
        // tab doesn't shift the results of the next.
        std::uint64_t state = scaled + (static_cast<std::uint64_t>(static_cast<std::int64_t>(tab)) | 1u);
        const std::size_t n = std::min<std::size_t>(draws, random.size());
        for (std::size_t i = 0; i < n; ++i) {
            state = state * kMultiplier + kIncrement;
            // The low bits of a generator modulo 2^64 repeat after short periods, so only the top
            // 31 bits are used.
            const std::uint64_t x = state >> 33;
            std::uint64_t total = 0;
            for (const auto& c : random) total += c.weight;
            total = std::max<std::uint64_t>(total, 1);
            std::uint64_t r = x % total;
            std::size_t pick = random.size() - 1;
            // Walks the weights until r falls inside one. With weights 3, 1, 6 and r = 3, the
            // first is passed (r becomes 0) and the second is picked.
            for (std::size_t k = 0; k < random.size(); ++k) {
                if (random[k].weight > r) {
                    pick = k;
                    break;
                }
                r -= random[k].weight;
            }
            out.push_back(random[pick].offer);
            random.erase(random.begin() + static_cast<std::ptrdiff_t>(pick));
        }
    }
    return out;
}

}  // namespace gs_sim
