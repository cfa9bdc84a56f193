#pragma once
// The values that tune the gear triggers, read once when the game data is
// built: what one kill layer of each kill-growth stat is worth (the player
// attribute curve table) and the floor of the skill cooldown factor (the
// battle calculation asset).
//
//   if (auto t = gear_load_battle_calc(root)) world.insert_resource(*t);
//
// The first failure ends the load; a partial read gives nothing.
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

inline constexpr std::string_view kPlayerAttrCurveTable =
    "/Game/ZHQ/Ability/GameplayEffect/Player/Attr/PlayerAttrCurveTable";
inline constexpr std::string_view kBattleCalculation = "/Game/ZHQ/Ability/Data/BattleCalculation";

whorl::Result<GearTuning> gear_load_battle_calc(const AssetRoot& root);

// The warning the game-data build logs when the load fails.
std::string gear_tuning_warning(const whorl::Error& error);

}  // namespace gs_sim
