#pragma once
// Which ability a monster uses next, whether it may use it now and when it
// is in range; the request hands the choice to the melee system through the
// `Melee` request flag and index. Also the per-monster pieces the AI tick
// gathers: gameplay-tag hashes, interrupt requests and ability candidates.
//
// A chosen ability is written as Int "Ability" (its kit index) with Object
// "AbilityTarget". Abilities without a projectile are melee (kind 2,
// `kit_ability_is_melee`): they
// reach their own `range`, else the monster's default reach (reach scale x
// 140 + 35 cm); ranged ones reach their projectile's range, and an explicit
// `range` replaces both in the range tests.
//
// How an `AbilityCondition` is read: `kind` is the rule's filter type; kinds
// 1 and 2 compare the health fraction with `value`; 3 and 4 take (radius,
// low, high) from `arguments`; 6 its radius from `value`; 7 (low, high) from
// `arguments`; 8 the tag hashes from `arguments`, inverted by `negate`. Any
// other kind always holds.
//
//     if (pick_ability(ctx, bb)) request_ability(ctx, blackboard_int(bb, "Ability"), now);
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gs_sim/monsters/ai_tasks.hpp"

namespace gs_sim {

// The reach of a melee ability without a range of its own, in cm.
float ai_default_reach(const MonsterKit& kit);

bool ability_usable(const AiContext& ctx, std::size_t index, glm::vec3 target);
float ability_activate_range(const AiContext& ctx, const Blackboard& bb);
bool pick_ability(AiContext& ctx, Blackboard& bb);
std::optional<std::size_t> pick_retreat_index(const MonsterKit& kit, SimRng& rng);
void chase_timer_step(AiContext& ctx, std::uint32_t now);
// Stops, sets the melee request and starts the ability's cooldown.
void request_ability(AiContext& ctx, std::size_t index, std::uint32_t now);
// No attack and no request under way, no dormant transition, no escape phase.
bool monster_idle(const AiContext& ctx);
// An attack is in progress or requested.
bool melee_busy(const AiContext& ctx);
// The range test of `BTS_CheckInAbilityRange_C`.
bool in_ability_range(AiContext& ctx, const Blackboard& bb);

// Task bodies.
BtResult pick_ability_directly(AiContext& ctx, const BtNode& node, Blackboard& bb);
BtResult ability_begin(AiContext& ctx, Blackboard& bb, std::uint32_t now);
BtResult activate_ability_directly(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint32_t now);
BtResult retreat_ability(AiContext& ctx, Blackboard& bb, std::uint32_t now);
BtResult thief_activate_ability(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint32_t now);
BtResult check_action_on_ability(AiContext& ctx, Blackboard& bb);
BtResult check_retreat_on_distance(AiContext& ctx, Blackboard& bb);
BtResult check_chase_result(AiContext& ctx, const BtNode& node, const Blackboard& bb, std::uint32_t now);

// ---- per-monster pieces of the AI tick

struct AiInterrupt {
    std::uint8_t kind = 0;  // 1 the current action, anything else the current ability
    bool clear_activation_time = false;
    std::string_view ability;
};
// The kit's granted tags, then the ids of the monster's granted-tag buffs.
std::vector<std::uint32_t> ai_monster_tag_hashes(const MonsterKit& kit, const Buffs* buffs);
void ai_blackboard_interrupt(const AiInterrupt& request, Blackboard& bb, bool& pending,
                             std::uint8_t& pending_index, const MonsterKit& kit);
// Every interrupt rule of the kit for hits (on_damage), as requests.
std::vector<AiInterrupt> ai_hit_interrupts(const MonsterKit& kit, bool from_behind);
void ai_named_abilities_remove(std::vector<std::pair<std::string, std::string>>& named,
                               std::string_view key);

// Ability candidates among [first, end), ascending.
std::vector<std::uint8_t> ai_weighted_usable_abilities(const AiContext& ctx, std::size_t first,
                                                       std::size_t end, std::span<const double> weights,
                                                       glm::vec3 target);
std::vector<std::uint8_t> ai_melee_abilities(const MonsterKit& kit, std::size_t first, std::size_t end);
std::vector<std::uint8_t> ai_ranged_abilities(const MonsterKit& kit, std::size_t first, std::size_t end);
std::vector<std::uint8_t> ai_melee_abilities_in_reach(const MonsterKit& kit, std::size_t first,
                                                      std::size_t end, float distance);
std::vector<std::uint8_t> ai_ranged_abilities_in_range(const MonsterKit& kit, std::size_t first,
                                                       std::size_t end, float distance, bool clear_line);

}  // namespace gs_sim
