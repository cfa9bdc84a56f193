#pragma once
// Relic energy limits, and the small blueprint readers every weapon loader
// shares (object references, ability costs, inherited component properties,
// the projectile actor an enchant or staff launches).
//
// They run on the game-data thread and only read files. A reader reports
// absence, not an error, and leaves naming what was missing to its caller,
// which knows what the value was for.
//
// When changing it: keep them free of world access, since the loaders call
// them off the simulation thread.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct RelicSpec {
    std::uint32_t max_ammo = 0;
    std::uint32_t ammo_auto_recover = 0;
    std::uint8_t ammo_display_count = 1;  // 1..5
    bool operator==(const RelicSpec&) const = default;
};

// Relic limits by the relic's equipment id.
struct RelicSpecs {
    std::map<std::int32_t, RelicSpec> by_equip_id;
    const RelicSpec* find(std::int32_t equip_id) const {
        auto it = by_equip_id.find(equip_id);
        return it == by_equip_id.end() ? nullptr : &it->second;
    }
};

// Every relic row whose blueprint gives both numbers; "no relic weapon
// definitions decoded under <root>/json" when none does.
whorl::Result<RelicSpecs> weapons_load_relic_specs(const AssetRoot& root,
                                                   std::span<const UeSourceEquipment> rows);

// "ZhqAbilityCost_WeaponAmmo"'s "Quantity"."Value", the first level that has a number.
std::optional<std::uint32_t> ability_cost_weapon_ammo(const std::vector<ClassChainLevel>& chain);
// The properties of the first export of `type`, over those its parents set
// (key by key). The parent walk stops after the class chain's level limit.
Json blueprint_component_properties(const AssetRoot& root, std::string_view package_path,
                                    std::string_view type);
// A projectile actor's flight and damage; nothing without a numeric
// "InitialSpeed" or a readable damage effect.
std::optional<ProjectileActorSpec> projectile_actor_read(const AssetRoot& root,
                                                         std::string_view package_path,
                                                         const std::vector<ClassChainLevel>& chain);

}  // namespace gs_sim
