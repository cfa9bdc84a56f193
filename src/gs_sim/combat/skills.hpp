#pragma once
// Skill slots, the fighter's five skills and the reader of their parameters.
//
// Every character has a Q and an E slot; a kind can only be used from the
// slot the kind table gives it, and each class may load only its own lists.
// A character with a `ClassKit` hands its skills to the class skills; the
// fighter's Whirlwind, Charge, War Cry, Inspire and Rend run here on its
// `SkillKit` (core/components.hpp, which movement reads for the Whirlwind's
// speed and the Charge's dash). Refusals are events: 26 for a use, the notice
// "bad skill loadout" for a loadout.
//
//   skills_set_loadout(world, actor, kRend, kCharge);
//   skills_use(world, actor, kRend);   // SkillUsed, or SkillRefused
//
// `skills_system` runs once a tick after movement: Whirlwind pulses every 15
// ticks (7, 22, 37, ...), ends of the timed skills, cooldowns and recharges.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "gs_sim/core/components.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct AssetRoot;

inline constexpr SkillKind kWhirlwind = 0;
inline constexpr SkillKind kCharge = 1;
inline constexpr SkillKind kWarCry = 2;
inline constexpr SkillKind kInspire = 3;
inline constexpr SkillKind kRend = 4;
inline constexpr SkillKind kSkillKindCount = 32;

inline constexpr std::string_view kBadLoadoutNotice = "bad skill loadout";
inline constexpr std::string_view kHeroFolder =
    "json/assets/Gloomspindle/Content/ZHQ/Character/Hero";

// 0 for a Q skill, 1 for an E skill (and for kinds beyond the table).
std::uint8_t skill_slot_of(SkillKind kind);

// `cmd::SetSkillLoadout`: both kinds must be on the actor's class lists.
void skills_set_loadout(whorl::World& world, SimId actor, SkillKind q, SkillKind e);
// `cmd::UseSkill`: starts the skill or reports the refusal.
void skills_use(whorl::World& world, SimId actor, SkillKind kind);
// The tick's system: exclusive world access.
void skills_system(whorl::World& world);
// The Rend trigger of a landed melee hit: spends an armed Rend on the target.
void skills_on_melee_hit(whorl::World& world, SimId attacker_id, whorl::Entity attacker,
                         SimId target_id, whorl::Entity target, double hit_damage);

// Reads the fighter's parameters from the hero assets; the first failure
// is the error, nothing is returned half read.
whorl::Result<FighterSkillData> fighter_skills_load(const AssetRoot& root);


}  // namespace gs_sim
