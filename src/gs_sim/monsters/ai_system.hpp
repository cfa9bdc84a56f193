#pragma once
// The monster AI tick: every monster, in `SimId` order, keeps or loses its
// target by sight, hearing and leash, handles damage, death, forced turns
// and the thief's escape phases, steps its behaviour tree once and derives
// the mode the presentation shows (`AiMode`).
//
// Monsters far from every player (beyond the larger of sight and hearing
// plus 1000 cm, with 1000 cm of hysteresis) are skipped, and the player,
// position and living-actor lists are built once per tick for all of them:
// a floor holds many monsters and few are near anyone.
//
// When changing it: a monster's tree instance is its `BtRunner`, added on
// first sight; trees come from the `BtTreeSet` resource when one is inserted
// (tests, tools), else from the process's library. Keep the `SimId` order.
//
// The folder monsters/ (may include the three base folders, `items/`, `maps/` for navigation graphs
// and path search, `combat/` for summon records and effective stats, `weapons/` for the dragon's
// staff hits and the thunder-area reader): kit lookups (`monster_kit`; the kit records are
// `core/monster_kit.hpp`), the AI's rays, colliders and spawn settings (`ai`; its state `MonsterAi`
// is in `core/components.hpp`, which combat reads), wanderers (`wander`), the behaviour-tree
// library with typed node properties, decorator logic and blackboard (`bt`), the tree runner
// (`bt_runner`), the AI tick with its snapshots and the `BtTreeSet` resource (`ai_system`; a
// monster's tree instance is its `BtRunner` component), the task dispatcher with the movement tasks
// and nav queries (`ai_tasks`), locations and flank and flyer patterns (`ai_places`), ability
// choice, interrupts and candidates (`ai_abilities`); the kit build with its parse cache, the
// montage-only kits and AI-controller readings (`monster_kit_build`), the ability-set loader with
// rules, dash, charge and guard timings, payloads and links (`kit_loader`), the projectile,
// area-effect, volley, tag and aim readers (`kit_readers`), the summon readers (`summon_readers`),
// the shadow dragon and its fires (`shadow_dragon`); the monster table is `readers/monster_table`.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gs_sim/monsters/ai_tasks.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

inline constexpr std::string_view kDefaultTree = "BT_Monster_Default";

// The trees the monsters run; an empty set means no monster is stepped.
struct BtTreeSet {
    std::shared_ptr<const BtLibrary> library;
};

// What the last AI tick cost, for the benchmarks.
struct AiTickStats {
    std::uint32_t stepped = 0;
    std::uint32_t rays = 0;
    std::uint32_t plans = 0;
};

// The fourth system of the tick, after the wanderers.
void monster_ai_system(whorl::World& world);

// ---- snapshots of the tick, each in `SimIndex` order
std::vector<AiCandidate> ai_collect_players(whorl::World& world);
std::vector<AiLiving> ai_collect_locations(whorl::World& world);
// The objects under a petrifying or freezing buff (kinds 6 and 10), in id
// order: the monsters among them are stunned this tick.
std::vector<SimId> ai_collect_buff_flagged_ids(whorl::World& world);

// A disguised monster that somebody tries to open: none when it is no
// mimic, true while it lies dormant (it now takes the opener as its
// provoker), false once it is awake.
std::optional<bool> monsters_wake_mimic(whorl::World& world, whorl::Entity monster, SimId actor);

// Whether the monster perceives the candidate (leash box, sight cone or
// dormant radius, then the eye line).
bool ai_can_perceive(AiContext& ctx, const AiCandidate& candidate, std::optional<float> sight_angle);

}  // namespace gs_sim
