/*
 * Builds a `CrossbowSpec` by walking from asset to asset. The weapon definition leads to the
 * ammunition, and the ability set yields the shot, reload and aim abilities by their input tags.
 * These lead on to the projectile, damage curve, montages and camera. Some links are object
 * references inside the JSON. Others, such as montages and the cooldown, are found only by
 * searching the import index for a matching name. Times stay in seconds here and become ticks in
 * the system that uses the spec.
 */
#include "gs_sim/weapons/crossbow_load.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/weapons/relic_specs.hpp"

namespace gs_sim {

namespace {

constexpr std::string_view kMoveScale = "AN_Zhq_Gameplay_AnimationMoveScale_C";
constexpr std::string_view kCantShoot = "ZHQ.Ability.BlockAction.CrossBowCantShoot";
// A bolt whose template names no lifetime still leaves the world.
constexpr float kDefaultBoltSecs = 10.0f;

// The returned `unexpected` converts to a `Result` of whatever type the calling function returns.
template <class T = void>
auto fail(std::string message) {
    return std::unexpected(whorl::Error(std::move(message)));
}

std::string_view last_part(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

// A value that is no object, has no path or has an empty path comes back as none, so callers have
// one case to test.
std::optional<std::string> reference(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto p = ability_json_object_path(v);
    if (!p || p->empty()) return std::nullopt;
    return p;
}

// Counts: the number as f32, truncated and saturated.
std::uint32_t count_of(double v) {
    // 2.9 becomes 2, and a negative number becomes 0.
    return saturate_cast<std::uint32_t>(std::trunc(static_cast<double>(static_cast<float>(v))));
}

float number_or(const std::vector<ClassChainLevel>& chain, std::string_view key, float fallback) {
    if (auto n = exports_chain_number(chain, key)) return to_f32(*n);
    return fallback;
}

std::optional<Json> loose_then_assets(const AssetRoot& root, std::string_view path) {
    return asset_json_loose_then_assets(root, path);
}

// `name` need only occur somewhere in the file name, but the path must also contain the
// "/Animation/1st/" folder, which keeps montages from other folders out.
whorl::Result<MontageRecord> ability_find_montage(const AssetRoot& root, std::string_view ability,
                                                  std::string_view name,
                                                  const WeaponImports& imports) {
    auto found = imports_find_recursive(ability, imports, [&](std::string_view p) {
        return p.find("/Animation/1st/") != p.npos && last_part(p).find(name) != p.npos;
    });
    if (!found) return fail(fmt::format("{}: no {} montage", ability, name));
    return montage_json_load_by_path(root, ability_json_ref_package_path(*found));
}

// Tries the definition's own imports first, then those of each animation definition it imports.
// `definition` is a bare file name, since the import index is looked up by file name here.
std::optional<std::string> weapon_find_draw_animation(std::string_view definition,
                                                      const WeaponImports& imports) {
    const auto list = weapon_imports_of(imports.imports, definition);
    if (auto draw = fp_draw_animation_filter(list)) return draw;
    for (const auto& p : waid_imports_of(list))
        if (auto draw = fp_draw_animation_filter(weapon_imports_of(imports.imports, last_part(p))))
            return draw;
    return std::nullopt;
}

// The template's flight and damage as the live projectile carries them.
ProjectileSpec bolt_of(const ProjectileActorSpec& a) {
    ProjectileSpec b;
    // The keys are (seconds, speed). An initial speed of 1000, a maximum of 3000 and an
    // acceleration of 500 add a second key at 4 seconds with speed 3000. Without acceleration, or
    // with no higher maximum, the single key keeps the speed constant.
    b.speed_keys = {{0.0f, a.initial_speed}};
    if (a.acceleration > 0.0f && a.max_speed > a.initial_speed)
        b.speed_keys.emplace_back((a.max_speed - a.initial_speed) / a.acceleration, a.max_speed);
    b.gravity = a.gravity;
    b.lifetime_secs = a.max_exist_secs.value_or(kDefaultBoltSecs);
    b.radius = a.radius;
    b.explode_radius = a.explode_radius;
    b.damage_factor = a.damage_rate;
    b.source = static_cast<std::uint8_t>(AttackSource::Crossbow);
    return b;
}

}  // namespace

std::string crossbow_definition_path(std::string_view kind) {
    return fmt::format("/Game/ZHQ/Equipment/Weapon/{}/GameAbility/WID_{}_Base", kind, kind);
}

std::optional<std::string> imports_find_recursive(std::string_view asset,
                                                  const WeaponImports& imports,
                                                  const std::function<bool(std::string_view)>& wanted,
                                                  int depth) {
    const auto list = weapon_imports_of(imports.imports, last_part(asset));
    // All direct imports are tested before any ability is entered, so a near match wins over a
    // deeper one.
    for (const auto& p : list)
        if (wanted(p)) return p;
    // The depth limit also ends the search when abilities import each other in a circle. With a
    // depth of 3, the asset's own imports and up to three further levels are looked at.
    if (depth <= 0) return std::nullopt;
    for (const auto& p : list) {
        const auto n = last_part(p);
        if (n.size() <= 6 || !n.starts_with("GA_ZHQ_")) continue;
        if (auto found = imports_find_recursive(p, imports, wanted, depth - 1)) return found;
    }
    return std::nullopt;
}

whorl::Result<CrossbowSpec> load_crossbow_spec(const AssetRoot& root,
                                               std::string_view definition_path,
                                               std::string_view ability_set_path,
                                               const WeaponImports& imports) {
    CrossbowSpec s;
    const auto definition = ability_json_load_class_chain(root, definition_path);
    auto max = exports_chain_number(definition, "MaxAmmo");
    if (!max) return fail("MaxAmmo");
    s.max_ammo = count_of(*max);
    auto ammo_def = reference(ability_json_chain_value(chain_defaults(definition), "AmmoDefinition"));
    if (!ammo_def) return fail("AmmoDefinition");
    const auto ammo_chain = ability_json_load_class_chain(root, *ammo_def);
    const Json& item = ability_json_chain_value(chain_defaults(ammo_chain), "ItemDefId");
    // Only a JSON integer is accepted; a value written as 5.0 fails the load.
    if (!item.is_number_integer()) return fail("the ammunition's ItemDefId");
    // A negative id wraps to unsigned, as the bag's item ids do when bolts are counted and taken,
    // so the two sides still match.
    s.ammo_item_id = item.is_number_unsigned()
                         ? static_cast<std::uint32_t>(item.get<std::uint64_t>())
                         : static_cast<std::uint32_t>(item.get<std::int64_t>());

    // Passes on the reader's own error when the set cannot be read, and uses `what` when it was
    // read but no ability has the tag. Of several abilities with the tag, the first is used.
    auto first_with = [&](std::string_view tag, std::string_view what)
        -> whorl::Result<std::string> {
        auto list = ability_set_abilities_by_input_tag(root, ability_set_path, tag);
        if (!list) return std::unexpected(std::move(list).error());
        if (list->empty()) return fail(std::string(what));
        return list->front();
    };
    auto shot = first_with("InputTag.Weapon.Fire.FireLeftByPress", "no shoot ability");
    if (!shot) return std::unexpected(std::move(shot).error());
    auto reload = first_with("InputTag.Weapon.Fire.FireReload", "no reload ability");
    if (!reload) return std::unexpected(std::move(reload).error());
    auto aim = first_with("InputTag.Weapon.Fire.FireRight", "no aim ability");
    if (!aim) return std::unexpected(std::move(aim).error());

    const auto shot_chain = ability_json_load_class_chain(root, *shot);
    auto template_path = reference(ability_json_chain_value(chain_defaults(shot_chain), "ProjectileTemplate"));
    if (!template_path) return fail("ProjectileTemplate");
    const auto template_chain = ability_json_load_class_chain(root, *template_path);
    auto actor = projectile_actor_read(root, *template_path, template_chain);
    if (!actor) return fail(context_bolt(*template_path));
    s.bolt = bolt_of(*actor);

    const auto template_doc = loose_then_assets(root, *template_path);
    // The whole document is searched as text for the buff markers, so it does not matter where in
    // it they stand. A template without a document gives an empty text and thus no freezing or
    // burning, not a failure.
    const std::string text = template_doc ? template_doc->dump() : std::string();
    const std::optional<SlowEffect> slow =
        crossbow_first_asset_reference(root, ability_json_chain_value(chain_defaults(template_chain), "GameplayEffectClass"));
    // An explicit slow effect takes precedence over the freezing marker. The buff takes 1 - factor
    // here but the curve's rate unchanged below, so a factor of 0.7 and a rate of 0.3 mean the
    // same slow.
    if (slow) {
        s.bolt.buff = buff::Slow{1.0 - slow->factor};
        s.bolt.buff_secs = slow->secs;
    } else if (text.find("Add Freezing Buff Arg") != std::string::npos) {
        auto rate = staffs_hero_attr_curve_value(root, "Common.BuffArg.FreezingRateBase");
        auto secs = staffs_hero_attr_curve_value(root, "Common.BuffArg.FreezingDurationBase");
        // Rate and duration are needed together; with one missing the bolt stays without a slow.
        if (rate && secs) {
            s.bolt.buff = buff::Slow{*rate};
            s.bolt.buff_secs = to_f32(*secs);
        }
    }
    // Independent of the slow above, so a bolt can carry both. The burn is kept on the crossbow
    // spec rather than in `bolt`, and is handed over separately when the projectile spawns.
    if (text.find("Add Burning Buff Arg") != std::string::npos) {
        auto damage = staffs_hero_attr_curve_value(root, "Common.BuffArg.BurningDamage");
        auto interval = staffs_hero_attr_curve_value(root, "Common.BuffArg.BurningIntervalBase");
        auto stacks = staffs_hero_attr_curve_value(root, "Common.BuffArg.BurningStack");
        if (damage && interval && stacks)
            s.burn = StackGrant{*damage, to_f32(*interval),
                                saturate_cast<std::uint32_t>(std::trunc(*stacks))};
    }

    auto rate_curve = reference(ability_json_chain_value(chain_defaults(shot_chain), "DamageRateCurve"));
    if (!rate_curve) return fail("DamageRateCurve");
    auto rate_doc = loose_then_assets(root, *rate_curve);
    if (!rate_doc) return fail(context_not_decoded(*rate_curve));
    const auto key_lists = crossbow_next_curve_keys(*rate_doc);
    if (key_lists.empty()) return fail("damage rate keys");
    // Only the first key list of the curve asset is used.
    s.damage_rate_keys = curve_keys_collect(*key_lists.front());

    auto hip = ability_find_montage(root, *shot, "HipFire", imports);
    if (!hip) return std::unexpected(std::move(hip).error());
    auto aimed = ability_find_montage(root, *shot, "AimFire", imports);
    if (!aimed) return std::unexpected(std::move(aimed).error());
    // These lengths set how long the firing phase lasts, and so the earliest tick at which the
    // next shot or reload can begin.
    s.hip_fire_secs = hip->length;
    s.aim_fire_secs = aimed->length;

    // The cooldown is recognised by its file name among the shot's imports. When no such asset or
    // no number is found, the spec's default cooldown stays.
    if (auto cd = imports_find_recursive(*shot, imports, [](std::string_view p) {
            return last_part(p).find("Cooldown") != std::string_view::npos;
        })) {
        const auto cd_chain = ability_json_load_class_chain(root, ability_json_ref_package_path(*cd));
        const Json& d = ability_json_chain_value(chain_defaults(cd_chain), "DurationMagnitude");
        if (auto v = jnumber(jpath(d, {"ScalableFloatMagnitude", "Value"})))
            s.shot_cooldown_secs = to_f32(*v);
    }

    auto hip_reload = ability_find_montage(root, *reload, "HipReload", imports);
    if (!hip_reload) return std::unexpected(std::move(hip_reload).error());
    s.reload_secs = hip_reload->length;
    // The notify's time is the moment the bolts enter the magazine, and a second lookup by name is
    // tried when the first finds none. It is required because the system fills the magazine at
    // this moment only.
    auto refill = montage_has_notify(*hip_reload, "Reload");
    if (!refill) {
        if (auto n = montage_first_notify_named(*hip_reload, "Reload")) refill = std::get<0>(*n);
    }
    if (!refill) return fail("Reload notify");
    s.reload_refill_secs = *refill;
    if (auto n = montage_first_notify_named(*hip_reload, kMoveScale)) {
        const float at = std::get<0>(*n);
        // The notify gives a start and a duration, the window a start and an end: 0.4 with 1.2
        // becomes 0.4 to 1.6. A missing scale counts as 1.
        s.window = MoveScaleWindow{at, at + std::get<1>(*n),
                                   jnumber_f32(jget(std::get<2>(*n), "Scale")).value_or(1.0f)};
    }

    // Each link in this chain is optional, and a break in it leaves the default draw block. Only
    // the window's second value is kept, because the system counts the block from the weapon
    // switch itself.
    if (auto single = reference(ability_json_chain_value(chain_defaults(definition), "SingleAnimWeaponDefinition"))) {
        if (auto draw = weapon_find_draw_animation(last_part(*single), imports)) {
            if (auto m = montage_load_by_reference(root, *draw)) {
                if (auto w = montage_tag_notify_window(*m, kCantShoot)) s.draw_block_secs = w->second;
            }
        }
    }

    const auto aim_chain = ability_json_load_class_chain(root, *aim);
    auto camera = reference(ability_json_chain_value(chain_defaults(aim_chain), "CameraMode"));
    if (!camera) return fail("CameraMode");
    if (auto n = exports_chain_number(shot_chain, "OnceUseAmmoCount")) s.ammo_per_shot = count_of(*n);
    s.max_scatter_deg = number_or(shot_chain, "MaxScatterDegree", 0.0f);
    // Taken from the aimed shot's montage; without the notify the spec's default stays.
    if (auto n = montage_first_notify_named(*aimed, kMoveScale))
        s.fallback_scale = jnumber_f32(jget(std::get<2>(*n), "Scale")).value_or(1.0f);
    s.aim_move_rate = number_or(aim_chain, "MoveRate", 1.0f);
    const auto camera_chain = ability_json_load_class_chain(root, *camera);
    auto fov = exports_chain_number(camera_chain, "FieldOfView");
    // The field of view is required, while a missing blend time becomes 0.
    if (!fov) return fail("the aim camera's FieldOfView");
    s.aim_fov = to_f32(*fov);
    s.aim_fov_blend_secs = number_or(camera_chain, "BlendTime", 0.0f);
    return s;
}

}  // namespace gs_sim
