#pragma once
// Where a monster goes when it is not attacking, and the point patterns it
// walks or flies around its target: patrol routes, wander points, flee
// chains, retreat and run-away points, the walker's flank and the insect
// flyer's hover, rise, feint and flank patterns.
//
// These tasks only compute points and write them to the blackboard (and to
// `flank_points` and `flee_points`); the move tasks then walk to the keys.
// Counts that come from data are capped at `kAiMaxPatternPoints`, so a bad
// record cannot make a task loop for long or grow a huge list.
//
//     if (flank_begin(ctx, bb, now) == BtResult::Succeeded) ...  // then move to "FlankPath"
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "gs_sim/monsters/ai_tasks.hpp"

namespace gs_sim {

inline constexpr std::uint32_t kAiMaxPatternPoints = 32;

enum class FlyerStyle : std::uint8_t { Hover, Rise, Feint, Flank };

BtResult patrol_begin(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult patrol_reach_point(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                            std::uint32_t now);
BtResult patrol_advance(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult set_wander_base_location(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult set_wander_interval(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult find_wander_location(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult flee_begin(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult find_flee_path(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult find_retreat_location(AiContext& ctx, Blackboard& bb);
BtResult thief_find_run_away_location(AiContext& ctx, Blackboard& bb);

// A random node in the base's connected region within `radius` of it, in
// world cm; the start node itself when no other qualifies.
std::optional<glm::vec3> ai_nav_random_point(const NavMaps& maps, glm::vec3 base, float radius,
                                             SimRng& rng);

BtResult flank_begin(AiContext& ctx, Blackboard& bb);
BtResult flyer_pattern_begin(AiContext& ctx, FlyerStyle style, Blackboard& bb);

// A kit flee value (entry `i` of the blueprint's flee list), else `fallback`.
float ai_flee_value(const MonsterKit& kit, std::size_t i, float fallback);

}  // namespace gs_sim
