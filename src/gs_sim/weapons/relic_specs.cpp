/*
 * Reads relic energy limits and projectile actors out of exported blueprint JSON. Relic rows are
 * resolved through their class chain, whose defaults supply the limits, and a row without both
 * numbers is left out. Projectile flight values come from component exports merged along the
 * parent classes, while damage and flags come from the chain the caller has loaded.
 * projectile_actor_read therefore needs a package path and a chain that describe the same
 * blueprint. Nothing is cached, so each call reads its files again.
 */
#include "gs_sim/weapons/relic_specs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

namespace {

std::optional<Json> read_exports(const AssetRoot& root, std::string_view path) {
    auto doc = ability_json_read_asset(root, kAssetsFolder, path);
    if (!doc) doc = ability_json_read_asset(root, kLooseFolder, path);
    return doc;
}

// A parent outside "/Game/" ends the walk, because there is no asset of that kind to read
// properties from.
std::optional<std::string> game_super_of(const Json& exports) {
    const Json* cls = first_export_of_type(exports, "BlueprintGeneratedClass");
    if (cls == nullptr) return std::nullopt;
    auto super = jtext(jpath(*cls, {"Super", "ObjectPath"}));
    if (!super || !super->starts_with("/Game/")) return std::nullopt;
    return ability_json_ref_package_path(*super);
}

// The recursion visits the parent before writing this level's keys, so the most derived blueprint
// has the last word. A level that lacks the component still passes on what its parents set, but an
// unreadable level cuts off everything above it.
void component_properties_into(const AssetRoot& root, std::string_view path,
                               std::string_view type, std::size_t depth, Json& out) {
    // A chain of parents that leads back to itself ends at the class chain's limit.
    if (depth >= kMaxClassChainLevels) return;
    auto exports = read_exports(root, path);
    if (!exports || !exports->is_array()) return;
    if (auto super = game_super_of(*exports))
        component_properties_into(root, *super, type, depth + 1, out);
    const Json* component = first_export_of_type(*exports, type);
    if (component == nullptr) return;
    const Json& props = jget(*component, "Properties");
    if (!props.is_object()) return;
    // Keys are replaced whole and not merged deeper. If a parent sets "InitialSpeed" 1000 and the
    // child 1500, the result is 1500; a child's "BoxExtent" object likewise replaces the parent's
    // entire object.
    whorl::json::for_each_member(props, [&](const std::string& k, const Json& v) { out[k] = v; });
}

}  // namespace

whorl::Result<RelicSpecs> weapons_load_relic_specs(const AssetRoot& root,
                                                   std::span<const UeSourceEquipment> rows) {
    RelicSpecs out;
    for (const auto& row : rows) {
        if (row.equip_subtype != EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_RELIC) continue;
        const auto chain =
            ability_json_load_class_chain(root, ability_json_ref_package_path(row.ue_path));
        const auto objects = chain_defaults(chain);
        const Json* max_ammo = ability_json_chain_get(objects, "MaxAmmo");
        const Json* recover = ability_json_chain_get(objects, "AmmoAutoRecover");
        auto max_n = max_ammo ? jnumber(*max_ammo) : std::nullopt;
        auto rec_n = recover ? jnumber(*recover) : std::nullopt;
        // Both limits are required; a relic missing either gets no entry, so RelicSpecs::find
        // answers null for it.
        if (!max_n || !rec_n) continue;
        RelicSpec spec;
        spec.max_ammo = saturate_cast<std::uint32_t>(*max_n);
        spec.ammo_auto_recover = saturate_cast<std::uint32_t>(*rec_n);
        const Json* display = ability_json_chain_get(objects, "AmmoDisplayCnt");
        // NaN is kept out because clamp would pass it on to the integer cast. The rest is
        // truncated and then limited: 3.9 gives 3, 0 gives 1 and 9 gives 5. Without a number the
        // default of 1 stays.
        if (auto d = display ? jnumber(*display) : std::nullopt; d && !std::isnan(*d))
            spec.ammo_display_count =
                static_cast<std::uint8_t>(std::clamp(std::trunc(*d), 1.0, 5.0));
        // When two rows share an equipment id, the later row wins.
        out.by_equip_id[row.equip_id] = spec;
    }
    if (out.by_equip_id.empty())
        return std::unexpected(whorl::Error(fmt::format(
            "no relic weapon definitions decoded under {}", (root.root / "json").string())));
    return out;
}

std::optional<std::uint32_t> ability_cost_weapon_ammo(const std::vector<ClassChainLevel>& chain) {
    // Level by level: a level whose ammunition cost has no number is passed over.
    for (const ClassChainLevel& level : chain) {
        // The lookup gets a span of one level, so a level without a usable number cannot hide the
        // number of the next one.
        const Json* quantity = ability_json_named_lookup(std::span(&level, 1),
                                                         "ZhqAbilityCost_WeaponAmmo", "Quantity");
        if (quantity == nullptr) continue;
        if (auto n = jnumber(jget(*quantity, "Value"))) return saturate_cast<std::uint32_t>(*n);
    }
    return std::nullopt;
}

Json blueprint_component_properties(const AssetRoot& root, std::string_view package_path,
                                    std::string_view type) {
    Json out = Json::object();
    component_properties_into(root, package_path, type, 0, out);
    return out;
}

std::optional<ProjectileActorSpec> projectile_actor_read(const AssetRoot& root,
                                                         std::string_view package_path,
                                                         const std::vector<ClassChainLevel>& chain) {
    const auto objects = chain_defaults(chain);
    auto is_true = [](const Json& v) { return v.is_boolean() && v.get<bool>(); };

    ProjectileActorSpec spec;
    const Json movement =
        blueprint_component_properties(root, package_path, "ProjectileMovementComponent");
    auto initial = jnumber_f32(jget(movement, "InitialSpeed"));
    if (!initial) return std::nullopt;
    spec.initial_speed = *initial;
    spec.max_speed = jnumber_f32(jget(movement, "MaxSpeed")).value_or(*initial);
    // The scale multiplies a gravity of 980, so 0.5 gives 490. Without a scale the default of the
    // spec stays.
    if (auto g = jnumber_f32(jget(movement, "ProjectileGravityScale"))) spec.gravity = 980.0f * *g;
    if (is_true(ability_json_chain_value(objects, "ShouldAcc")))
        spec.acceleration = ability_json_has_key(objects, "AccMag").value_or(0.0f);

    const Json box = blueprint_component_properties(root, package_path, "BoxComponent");
    auto bx = jnumber_f32(jpath(box, {"BoxExtent", "X"}));
    auto by = jnumber_f32(jpath(box, {"BoxExtent", "Y"}));
    // The box becomes a sphere of its smaller horizontal half extent: X 10 and Y 4 give a radius
    // of 4. One missing side leaves the default.
    if (bx && by) spec.radius = std::min(*bx, *by);
    if (is_true(ability_json_chain_value(objects, "Explosive")))
        spec.explode_radius = ability_json_has_key(objects, "ExplodeRadius").value_or(0.0f);

    const Json& effects = ability_json_chain_value(objects, "GameplayEffectClass");
    if (!effects.is_array()) return std::nullopt;
    std::optional<std::string> effect;
    // The first entry that yields an object path is the damage effect; later entries are not
    // tried, even if its execution turns out to be unreadable.
    for (const auto& e : effects) {
        if (auto p = ability_json_object_path(e)) {
            effect = std::move(p);
            break;
        }
    }
    if (!effect) return std::nullopt;
    auto execution = ability_json_damage_execution(root, *effect);
    if (!execution) return std::nullopt;
    spec.damage_rate = execution->rate;
    spec.max_exist_secs = ability_json_has_key(objects, "MaxExistTime");
    return spec;
}

}  // namespace gs_sim
