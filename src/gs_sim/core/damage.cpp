/*
 * Works out what a single hit does and the two inputs around it: the defence after buffs, and
 * values read off a curve. A caller passes the buffed defence block to the roll, which reads both
 * blocks by fixed index. Nothing here keeps state; only the caller's generator advances.
 */
#include "gs_sim/core/damage.hpp"

#include <algorithm>

#include "gs_sim/core/components.hpp"

namespace gs_sim {

DamageRoll roll_damage(const AttackBlock& s, const DefenceBlock& d, std::size_t element,
                       std::uint8_t kind, std::size_t slot, SimRng& rng) {
    // The top 53 bits give a value in [0, 1), so a chance of 0 never crits and 1 does each time.
    // Drawing before the switch keeps the random sequence the same for every kind.
    const double u = static_cast<double>(rng.next_u64() >> 11) * 0x1.0p-53;
    // Out-of-range element or slot indices count as the first, so bad data
    // never reads past the blocks.
    const std::size_t e = element < 6 ? element : 0;
    const std::size_t t = slot < 2 ? slot : 0;
    double base = 1.0;
    double boost = 1.0 + s[14];
    bool may_crit = true;
    switch (kind) {
        case 0:
            base = s[12] + s[13];
            break;
        case 2:
            boost = 1.0;
            may_crit = false;
            break;
        case 3:
            base = 1.0;
            break;
        case 1:
            may_crit = false;
            [[fallthrough]];
        default:
            base = (s[21] + s[22] + s[23]) * 0.31 + 38.0;
            break;
    }
    const bool critical = may_crit && std::clamp(s[18], 0.0, 1.0) > u;
    const double multiplier = critical ? s[19] : 1.0;
    // s[15] can only cancel defence down to zero, while s[16] and s[17] also eat into the 40; the
    // floor of 1 keeps the divisor positive. Defence 60 with 10, 5 and 5 gives 80, a factor of
    // 0.25.
    const double defence_term =
        std::max(1.0, std::max(d[6 + t] - s[15], 0.0) - s[16] - s[17] + 40.0);
    const double element_factor = 1.0 - (1.0 - s[6 + e]) * d[e];
    const double damage = element_factor * ((s[e] + 1.0 + s[20]) *
                                            (20.0 / defence_term * (boost * base) * multiplier));
    return DamageRoll{critical, damage};
}

DefenceBlock defence_with_buffs(const whorl::World& world, whorl::Entity defender,
                                const DefenceBlock& base) {
    DefenceBlock out = base;
    if (!world.is_alive(defender)) return out;
    if (const Buffs* b = world.get<Buffs>(defender)) {
        for (const BuffEntry& x : b->list) {
            if (const auto* bonus = x.as<buff::StatBonus>()) out[0] += bonus->resistance;
        }
    }
    return out;
}

float float_curve_eval(const std::vector<std::pair<float, float>>& curve, float x) {
    if (curve.empty()) return 0.0f;
    auto it = std::find_if(curve.begin(), curve.end(), [&](const auto& k) { return k.first > x; });
    if (it == curve.end()) return curve.back().second;
    if (it == curve.begin()) return it->second;
    auto [ta, va] = *std::prev(it);
    // The search is strict, so ta <= x < tb and the divisor is never zero, even with duplicate
    // times.
    auto [tb, vb] = *it;
    return (x - ta) * (vb - va) / (tb - ta) + va;
}

}  // namespace gs_sim
