#pragma once
// Names of the skill kinds as the profile stores them, and the JSON forms
// accepted when a skill or the loadout pair is read back.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/core/components.hpp"

namespace gs_sim {

inline constexpr std::array<std::string_view, 32> kSkillKindNames{
    "Whirlwind",        "Charge",        "WarCry",           "Inspire",      "Rend",
    "FlyingSwords",     "BladeWaltz",    "PetrifyingPoison", "FadeIntoVoid", "FlyingBlades",
    "SwiftConcealment", "ShadowVeil",    "Pyroblast",        "FlameShock",   "Blizzard",
    "IceBarrier",       "FrostTorment",  "IceArmor",         "Oracle",       "DivineProtection",
    "HealSingle",       "Guardian",      "WraithRing",       "SoulChain",    "SoulStorm",
    "WildAwakening",    "ForceOfNature", "ShadowPounce",     "Rejuvenation", "Blessing",
    "MonsterAbility",   "Item",
};

// The name of a kind; values past the table have none.
std::optional<std::string_view> skill_kind_variant_name(SkillKind kind);
// The kind whose name equals the text exactly; the unknown-variant error
// lists every name otherwise.
whorl::Result<SkillKind> skill_kind_variant_index(std::string_view name);
// The variant named by `name`, which must carry no content: `content` is
// none (a bare string) or null.
whorl::Result<SkillKind> skill_kind_read_unit_variant(std::string_view name,
                                                      const Json* content = nullptr);
// A string, or an object of one entry whose value is null.
whorl::Result<SkillKind> skill_kind_read_value(const Json& value);

using SkillPair = std::pair<SkillKind, SkillKind>;
// null, or an array of exactly two skills.
whorl::Result<std::optional<SkillPair>> skill_pair_read(const Json& value);

}  // namespace gs_sim
