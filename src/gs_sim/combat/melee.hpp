#pragma once
// Melee attacks: building a monster's attack from its kit, where an attack's
// tick stands against its hit windows, the per-tick melee system, and the hit
// routine that every blow goes through.
//
// An attack is counted in ticks from its start; a window (start, end) covers
// the ticks start <= t < end. The melee system visits actors in ascending
// `SimId`: it starts what the request asks (staff, weapon combo, or the
// built-in default), runs a monster attack's follow-ups and actions, hands
// every tick inside a window to `melee_apply_hit`, and ends the attack at its
// `total_ticks`.
//
//   Melee m = ...;
//   melee_apply_hit(world, id, e, m, candidates, melee_cone_filter(1.0f));
//
// Every damage path keeps one order: attacker's stats with buffs, defender's
// defence with buffs, the roll, the path's factor, the guard, the buff rules,
// the damage entry, the hit and death events, then the on-hit effects.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The guard arc on each side when the defender publishes none, in degrees.
inline constexpr float kDefaultGuardArc = 75.0f;
// How long a petrifying poison holds its victim.
inline constexpr std::uint32_t kPetrifyTicks = 150;

// The built-in attacks of a player with neither staff nor weapon: light
// (kind 0) hits at ticks 12-17 of 28, heavy (kind 1) at 24-30 of 48 for 1.5.
MeleeAttack melee_default_attack(std::uint8_t kind);

// A monster's kit attack in ticks: windows at least one tick long, the guard
// window as given, at least one tick in all.
MeleeAttack melee_build_monster_attack(std::uint8_t index, const KitAbility& record);
std::vector<TagWindow> melee_tag_windows_from_secs(const std::vector<KitTag>& tags);

// 0 before the first window, 1 inside a window, 2 past the first window's
// start but outside every window.
std::uint8_t melee_hit_window_phase(const MeleeAttack& attack);


// Says whether a blow reaches a candidate: (candidate id, attacker position,
// attacker aim, candidate position).
using ReachPredicate = std::function<bool(SimId, glm::vec3, const Aim&, glm::vec3)>;
// The plain blow: within 150 s vertically, 170 s + 35 horizontally, in the
// 110-degree cone ahead (or standing on the attacker).
ReachPredicate melee_cone_filter(float scale);
// Accepts exactly the given ids.
ReachPredicate melee_list_filter(std::vector<SimId> ids);

// One attack's blows in one tick: every candidate the predicate accepts that
// is not struck yet takes a hit. Changes the attack in `melee` (struck list,
// and after a landed combo step its windows and length); the caller writes it
// back.
void melee_apply_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                     Melee& melee, const std::vector<std::pair<SimId, whorl::Entity>>& candidates,
                     const ReachPredicate& reaches);

// Whether a guarding defender at `target_pos` facing `yaw` takes a blow from
// `attacker_pos` inside its guard arc (75 degrees a side without one); a blow
// from the defender's own position always is.
bool melee_in_guard_arc(float yaw, const std::optional<std::pair<float, float>>& guard_arc,
                        glm::vec3 target_pos, glm::vec3 attacker_pos);

// The front-arc guard rule for skill and staff hits of a guarding target.
double melee_guard_scale_damage(double damage, const Combatant& target, float yaw,
                                const std::optional<std::pair<float, float>>& guard_arc,
                                glm::vec3 target_pos, glm::vec3 attacker_pos);

void melee_system(whorl::World& world);

}  // namespace gs_sim
