#pragma once
// Lists, optional values and numbers-as-text outside of a record.
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim::config {

// A list of T at the reader's position: a JSON array, never null; the first
// failing element fails the whole list.
template <class T>
Result<std::vector<value_type_t<T>>> read_vec(Reader& r) {
    return read<std::vector<T>>(r);
}

// An optional T at the reader's position: null gives none.
template <class T>
Result<std::optional<value_type_t<T>>> read_option(Reader& r) {
    return read<std::optional<T>>(r);
}

}  // namespace gs_sim::config

namespace gs_sim {

// The fixed damage of a throwable: the answer of the first of its effect
// assets, in order, that has one. `load_chain(path)` loads an asset's class
// chain (an empty or partial chain when it cannot be loaded);
// `fixed_damage(chain) -> std::optional<double>` asks a loaded chain. Assets
// after the first answer are never loaded.
template <class Paths, class LoadChain, class FixedDamage>
std::optional<double> throwable_scan_effects_for_fixed_damage(const Paths& effect_paths,
                                                              LoadChain&& load_chain,
                                                              FixedDamage&& fixed_damage) {
    for (const auto& path : effect_paths) {
        const auto chain = load_chain(path);
        if (std::optional<double> damage = fixed_damage(chain)) return damage;
    }
    return std::nullopt;
}

}  // namespace gs_sim
