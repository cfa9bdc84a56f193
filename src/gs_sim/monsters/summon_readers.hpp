#pragma once
// The summon of a monster ability: which monsters it spawns where, each
// resolved to a complete kit of its own (built with the summoner's build
// context) and to its combat numbers from the attribute curve, and the
// summon's limits. A summoned kind whose row is already being built (a summon
// cycle) does not read.
//
//     if (auto spec = monster_json_read_summon(ctx, props, ability_path)) kit.summon = ...;
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/combat/summon.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"

namespace gs_sim {

std::optional<SummonSpec> monster_json_read_summon(KitBuild& ctx, const Json& props,
                                                   std::string_view asset);
// One "SummonMonsters" entry.
std::optional<SummonEntry> monster_json_read_summon_spawn(KitBuild& ctx, const Json& entry);
// The spawns of `entries[from..]` that read, in order (the rest of a summon's
// list after its first spawn).
std::vector<SummonEntry> monster_json_collect_summon_spawns(KitBuild& ctx, const Json& entries,
                                                            std::size_t from);
// The combat numbers of a curve row.
struct CurveStats {
    Combatant combatant;
    double max_health = 0.0;
    float move_speed = 0.0f;
};
CurveStats monster_curve_stats(const std::map<std::string, double, std::less<>>& row);

}  // namespace gs_sim
