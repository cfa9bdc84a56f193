/*
 * Builds the weapon table in one pass from a tab-separated list of asset imports and the decoded
 * blueprint JSON. The import list is parsed first and then used as the map: each weapon name leads
 * to an ability set, the set to its abilities by input tag, and each ability to its class chain,
 * its damage effects and a first-person montage. The small readers return either a value or an
 * error with a reason, and the weapon and crossbow loaders turn most of those errors into
 * warnings, so a broken weapon does not stop the rest. Base weapons of each kind have to be
 * imported before the specific ones, which are matched against their names and borrow missing
 * parts from them. Crossbows come last and use their own spec loader. Times come in two scales,
 * raw montage positions and play time after the rate segments, and every window is stored in the
 * scale noted at its reader.
 */
#include "gs_sim/weapons/weapons_load.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "data_root/data_file.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/weapons/crossbow_load.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs_load.hpp"

namespace gs_sim {

namespace {

// The melee kinds, spelled as they appear in blueprint names: each yields `WID_<kind>_Base` for
// the base weapons and the prefix `WID_<kind>_` for the specific ones. The crossbow is left out
// because it is loaded on its own path.
constexpr std::string_view kKinds[] = {"Sword", "Dagger", "Mace", "LongSword"};
constexpr std::string_view kComboFirstBase = "GA_ZHQ_MeleeWeapon_Combo_First_Base";
constexpr std::string_view kEnchantBase = "GA_ZHQ_MeleeWeapon_Charge_Enchant_Base";
constexpr std::string_view kQuickSideTag = "ZHQ.AbilityType.Active.Single.QuickSide";
constexpr std::string_view kChargeTag = "ZHQ.AbilityType.Active.Single.Charge";
constexpr std::string_view kSwitchSlotTag = "ZHQ.AbilityType.Active.Single.SwitchSlot";
constexpr std::string_view kShieldTag = "ZHQ.Ability.Defence.Shield";

whorl::Error err(std::string message) { return whorl::Error(std::move(message)); }
template <class T = void>
auto fail(std::string message) {
    // An unexpected value carries no result type, so it converts to whichever `whorl::Result` the
    // calling reader returns.
    return std::unexpected(err(std::move(message)));
}

// The last path segment, or the whole input when it has no slash. The result is a view into the
// argument, so the string behind it must outlive the use.
std::string_view name_of(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_first_person(std::string_view path) { return path.find("/Animation/1st/") != path.npos; }

// Tests every level of the class chain for an exact name, so an ability counts as derived from a
// base however many classes lie between them.
bool chain_has_level(const std::vector<ClassChainLevel>& chain, std::string_view name) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const ClassChainLevel& l) { return l.name == name; });
}

// The package path of an imported path (a reference form reduces too).
std::string package_of(std::string_view path) { return ability_json_ref_package_path(path); }

// Turns a raw montage position into play time by running it through the montage's rate segments.
// Two times may only be compared or subtracted when both have been through this, or neither has.
float play_of(const MontageRecord& m, float x) { return montage_play_time_of(m.rate_segments, x); }

// Empty both when no level of the effect's chain has a duration and when the one found is not a
// plain scalable number. Callers decide which of their effects may lack it: the shield delay falls
// back to 0, the enchant durations are errors.
std::optional<float> effect_duration(const AssetRoot& root, std::string_view effect) {
    const auto chain = ability_json_load_class_chain(root, effect);
    const Json* d = ability_json_chain_get(chain_defaults(chain), "DurationMagnitude");
    if (d == nullptr) return std::nullopt;
    auto v = ability_json_scalable_float(*d);
    if (!v) return std::nullopt;
    return to_f32(*v);
}

// The property names of the hit effects, right hand first and left hand second. All users of the
// pair rely on that order.
std::pair<std::string_view, std::string_view> rate_keys(const std::vector<const Json*>& objects) {
    const Json& split = ability_json_chain_value(objects, "CheckLeftRightGE");
    if (split.is_boolean() && split.get<bool>())
        return {"MeleeWeaponHitGERightHand", "MeleeWeaponHitGELeftHand"};
    // Without a flag that is truly boolean and true, both hands read the same effect and so end up
    // with the same value.
    return {"MeleeWeaponHitGE", "MeleeWeaponHitGE"};
}

// The largest rollback among the windows ending after `after`; 0 when none.
float max_rollback(const std::vector<HitWindow>& windows, float after) {
    // The windows are reduced to end time and value. With ends 0.4 and 0.9, values 10 and 6 and
    // `after` 0.5, the first window is dropped and the result is 6.
    std::vector<TimedValue> ends;
    ends.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i)
        ends.push_back({static_cast<std::uint32_t>(i), windows[i].end, windows[i].damage_rate});
    // Minus infinity marks "no window qualified". A start of 0 would hide a largest value that is
    // negative, since the search only accepts values above its start.
    constexpr double none = -std::numeric_limits<double>::infinity();
    const double best = max_value_after(std::move(ends), after, none);
    return best == none ? 0.0f : to_f32(best);
}

// Both ends are converted to play time, unlike `notify_time`, which hands back the raw position.
std::optional<std::pair<float, float>> play_window(const MontageRecord& m, std::string_view tag) {
    auto w = montage_tag_notify_window(m, tag);
    if (!w) return std::nullopt;
    return std::pair{play_of(m, w->first), play_of(m, w->second)};
}

// The raw montage position of the first notify with this name. The caller has to convert it where
// play time is wanted, as the thunder chain does; the charge code instead subtracts the raw
// release start.
std::optional<float> notify_time(const MontageRecord& m, std::string_view name) {
    auto n = montage_first_notify_named(m, name);
    if (!n) return std::nullopt;
    return std::get<0>(*n);
}

// The thunder actor's own file and up to three parents, for a component's property.
std::optional<float> actor_component_number(const AssetRoot& root, std::string_view actor,
                                            std::string_view type,
                                            std::initializer_list<std::string_view> keys) {
    std::string path(actor);
    // Each round looks at one class file and then steps to its parent, so a value set on the actor
    // itself wins over an inherited one. The limit also ends the walk if the parent links were to
    // form a loop.
    for (int depth = 0; depth < 4 && !path.empty(); ++depth) {
        auto doc = ability_json_read_asset(root, kAssetsFolder, path);
        if (!doc) doc = ability_json_read_asset(root, kLooseFolder, path);
        // A file that cannot be read in either folder ends the search with no value, even if a
        // further parent might have held one.
        if (!doc || !doc->is_array()) return std::nullopt;
        for (const auto& e : *doc) {
            auto t = jtext(jget(e, "Type"));
            if (!t || *t != type) continue;
            // A component of the right type without the number does not end the scan; later
            // components of the same file and then the parents are still tried.
            if (auto v = jnumber_f32(jpath(jget(e, "Properties"), keys))) return v;
        }
        const Json* cls = first_export_of_type(*doc, "BlueprintGeneratedClass");
        auto super = cls ? jtext(jpath(*cls, {"Super", "ObjectPath"})) : std::nullopt;
        // A parent outside `/Game/` is not a content asset with a file to read, so the walk stops
        // there.
        if (!super || !super->starts_with("/Game/")) break;
        path = package_of(*super);
    }
    return std::nullopt;
}

whorl::Result<ThunderChain> read_thunder(const AssetRoot& root, std::span<const std::string> list,
                                         float time, float judge_radius) {
    // The thunder actor is found by its name prefix among the ability's imports, and the first
    // match wins. Damage, speed, query radius and hit limit are required; the box extent alone has
    // a fallback.
    ThunderChain t;
    t.time = time;
    t.judge_radius = judge_radius;
    std::optional<std::string> actor;
    for (const auto& p : list)
        if (name_of(p).starts_with("B_ZHQ_ThunderChain_")) {
            actor = package_of(p);
            break;
        }
    if (!actor) return fail("no thunder chain import");
    const auto chain = ability_json_load_class_chain(root, *actor);
    const auto objects = chain_defaults(chain);
    // Only the first entry of the list is used for the damage rate and the element.
    const Json& ges = ability_json_chain_value(objects, "Level1GEList");
    if (!ges.is_array() || ges.empty()) return fail("Level1GEList");
    auto effect = ability_json_object_path(ges.front());
    if (!effect) return fail("Level1GEList");
    auto execution = ability_json_damage_execution(root, *effect);
    if (!execution) return std::unexpected(std::move(execution).error());
    t.damage_rate = execution->rate;
    t.element = execution->element;
    auto speed = actor_component_number(root, *actor, "ProjectileMovementComponent",
                                        {"InitialSpeed"});
    if (!speed) return fail("thunder chain speed");
    t.speed = *speed;
    t.box_x = actor_component_number(root, *actor, "BoxComponent", {"BoxExtent", "X"})
                  .value_or(15.0f);
    auto query = ability_json_has_key(objects, "QueryRadius");
    if (!query) return fail(context_label_key(*actor, "QueryRadius"));
    auto hits = jnumber(ability_json_chain_value(objects, "MaxHitNum"));
    if (!hits) return fail(context_label_key(*actor, "MaxHitNum"));
    t.query_radius = *query;
    // NaN has to be caught first, because `std::clamp` would let it through and converting NaN to
    // an integer is undefined. Other values are limited to the byte's range and cut: 3.7 becomes 3
    // and 400 becomes 255.
    t.max_hits = std::isnan(*hits) ? 0
                                   : static_cast<std::uint8_t>(std::clamp(*hits, 0.0, 255.0));
    return t;
}

whorl::Result<GuardSpec> read_guard(const AssetRoot& root, const std::string& ability) {
    // The two guard angles are required and fail the whole spec when missing, while the three
    // times fall back to 0. The angles are not on the ability itself but in the modifiers of the
    // effect it names.
    GuardSpec g;
    const auto chain = ability_json_load_class_chain(root, ability);
    const auto objects = chain_defaults(chain);
    g.min_shield_secs = ability_json_has_key(objects, "MinShieldTime").value_or(0.0f);
    auto angle_effect = ability_json_object_path(ability_json_chain_value(objects, "GuardAngleHandGE"));
    if (!angle_effect) return fail("GuardAngleHandGE");
    const auto effect_chain = ability_json_load_class_chain(root, *angle_effect);
    const Json* mods = ability_json_chain_get(chain_defaults(effect_chain), "Modifiers");
    if (mods == nullptr || !mods->is_array()) return fail("guard angle modifiers");
    auto angle = [&](std::string_view attribute) -> std::optional<float> {
        const auto v = ability_json_has_attribute(*mods, attribute);
        // The sign is dropped, so a modifier of -60 and one of 60 give the same angle.
        return v ? std::optional<float>(std::fabs(*v)) : std::nullopt;
    };
    auto left = angle("LeftShieldAngle");
    if (!left) return fail("LeftShieldAngle");
    auto right = angle("RightShieldAngle");
    if (!right) return fail("RightShieldAngle");
    g.left_angle = *left;
    g.right_angle = *right;
    if (auto delay = ability_json_object_path(ability_json_chain_value(objects, "DelayShieldGE")))
        g.shield_delay_secs = effect_duration(root, *delay).value_or(0.0f);
    g.perfect_guard_secs =
        ability_json_has_key(objects, "PerfectGuardAutoEndShineTime").value_or(0.0f);
    return g;
}

whorl::Result<EnchantSpec> read_enchant(const AssetRoot& root,
                                        const std::vector<ClassChainLevel>& chain,
                                        std::string_view ability, const MontageRecord& m,
                                        float release_start) {
    // Follows a chain of references: ability to projectile actor to its damage effect, then
    // ability to pair effect to granted ability to speed and ice effects. A missing link at any
    // point fails the enchant, and with it the charged attack that asked for it.
    EnchantSpec e;
    const auto objects = chain_defaults(chain);
    auto cost = ability_cost_weapon_ammo(chain);
    if (!cost) return fail(fmt::format("{}: no relic energy cost", ability));
    e.energy_cost = *cost;
    auto cast = notify_time(m, "CastCharge");
    if (!cast) return fail(fmt::format("{}: no CastCharge notify", ability));
    // Measured from the start of the release section in raw montage positions: a cast at 1.4 with
    // a release start of 1.0 gives 0.4.
    e.cast_time = *cast - release_start;

    auto actor = ability_json_object_path(ability_json_chain_value(objects, "SpawnActor"));
    if (!actor) return fail(fmt::format("{} SpawnActor", ability));
    const auto actor_chain = ability_json_load_class_chain(root, *actor);
    auto projectile = projectile_actor_read(root, *actor, actor_chain);
    if (!projectile) return fail(fmt::format("{}: projectile {}", ability, *actor));
    e.projectile = *projectile;
    auto damage = ability_json_damage_execution_under_key(root, *actor, chain_defaults(actor_chain),
                                                          "GameplayEffectClass");
    if (!damage) return fail("projectile damage effect");
    e.projectile_damage_rate = damage->rate;
    e.projectile_element = damage->element;

    auto pair_effect = reference_path_under(objects, "EnchantGEWeaponPair1");
    if (!pair_effect) return fail("EnchantGEWeaponPair1");
    auto duration = effect_duration(root, *pair_effect);
    if (!duration) return fail("enchant duration");
    e.duration_secs = *duration;
    const auto pair_chain = ability_json_load_class_chain(root, *pair_effect);
    // The pair effect only grants the enchant's ability; the slow and the ice damage are read from
    // that ability's own chain, not from the charged attack's.
    std::optional<std::string> enchant_ability;
    if (const Json* granted = ability_json_chain_get(chain_defaults(pair_chain), "GrantedAbilities"))
        enchant_ability = ability_json_first_ability_path(*granted);
    if (!enchant_ability) return fail("enchant ability");
    const auto enchant_chain = ability_json_load_class_chain(root, *enchant_ability);
    const auto enchant_objects = chain_defaults(enchant_chain);
    auto speed_ge = reference_path_under(enchant_objects, "SpeedGE");
    if (!speed_ge) return fail("SpeedGE");
    auto speed_secs = effect_duration(root, *speed_ge);
    if (!speed_secs) return fail("SpeedGE duration");
    const auto speed_chain = ability_json_load_class_chain(root, *speed_ge);
    const Json* mod = nullptr;
    if (const Json* mods = ability_json_chain_get(chain_defaults(speed_chain), "Modifiers"))
        mod = ability_json_move_speed_rate_modifier(*mods);
    auto rate = mod ? ability_json_modifier_magnitude(*mod) : std::nullopt;
    if (!rate) return fail("SpeedGE MoveSpeedRate");
    e.speed_secs = *speed_secs;
    // The modifier holds the part of the speed that is taken away, so the factor is its
    // complement: 0.3 becomes 0.7.
    e.speed_factor = 1.0 - *rate;
    auto ice = ability_json_damage_execution_under_key(root, *enchant_ability, enchant_objects,
                                                       "Add ice damage GE");
    if (!ice) return fail("ice damage effect");
    e.ice_damage_rate = ice->rate;
    return e;
}

whorl::Result<std::optional<ChargeSpec>> read_charge(const AssetRoot& root,
                                                     std::string_view ability_set,
                                                     const WeaponImports& imports) {
    // There are three outcomes: an error when something needed cannot be read, an empty optional
    // when the ability set grants no charged attack, and the filled spec. The caller warns about
    // the first only, so the last two must stay apart.
    auto granted = ability_set_abilities_by_input_tag(root, ability_set,
                                                      "InputTag.Weapon.Charge.ChargeLeft");
    if (!granted) return std::unexpected(std::move(granted).error());
    if (granted->empty()) return std::optional<ChargeSpec>{};
    // When the tag grants several abilities, only the first becomes the charged attack.
    const std::string& path = granted->front();
    const std::string ability(name_of(path));
    const auto chain = ability_json_load_class_chain(root, path);
    const auto objects = chain_defaults(chain);
    const bool enchant = chain_has_level(chain, kEnchantBase);
    auto rates = weapons_hit_damage_rates(root, chain, ability);
    if (!rates) return std::unexpected(std::move(rates).error());

    const auto list = weapon_imports_of(imports.imports, ability);
    const auto montages = fp_animation_path_filter(list);
    // Only the first level of the chain is asked, so a flag set on a later level does not count.
    // With an empty chain the value is null, which reads as off.
    const Json& use_release = chain.empty() ? Json() : jget(chain.front().defaults,
                                                             "bUseReleaseMontage");
    std::optional<std::string> charge_path, release_path;
    if (use_release.is_boolean() && use_release.get<bool>()) {
        // The first match of each kind wins, in import order. Both have to be found; with only one
        // of them the code falls back to the first first-person montage as if the flag were off.
        for (const auto& p : montages) {
            if (!charge_path && name_of(p).find("_Charge_") != std::string_view::npos)
                charge_path = p;
            if (!release_path && name_of(p).find("_Release_") != std::string_view::npos)
                release_path = p;
        }
    }
    MontageRecord m;
    std::string montage_path;
    if (charge_path && release_path) {
        auto c = montage_json_load_by_path(root, package_of(*charge_path));
        if (!c) return std::unexpected(std::move(c).error());
        auto r = montage_json_load_by_path(root, package_of(*release_path));
        if (!r) return std::unexpected(std::move(r).error());
        // The two montages are joined into one record, so everything below can look for the `Loop`
        // and `ChargeRelease` sections without knowing which layout the data used. The charge
        // montage's path stands for both in error messages.
        m = montage_join_charge_release(*c, *r);
        montage_path = package_of(*charge_path);
    } else {
        if (montages.empty()) return fail(fmt::format("{}: no 1st-person montage import", ability));
        montage_path = package_of(montages.front());
        auto c = montage_json_load_by_path(root, montage_path);
        if (!c) return std::unexpected(std::move(c).error());
        m = std::move(*c);
    }

    ChargeSpec s;
    auto loop = montage_has_section(m, "Loop");
    if (!loop) return fail("Loop section");
    auto release = montage_has_section(m, "ChargeRelease");
    if (!release) return fail("ChargeRelease section");
    s.loop_start = *loop;
    s.release_start = *release;
    // The hit windows are in play time, so the release start is converted once for them. The
    // sections, tags and quick-side windows below stay in raw positions and are measured against
    // the unconverted `release_start`.
    const float r_play = play_of(m, s.release_start);
    for (const auto& w : weapons_hit_windows(m, rates->first, rates->second)) {
        // Windows that end before the release belong to the charging part and are dropped. One
        // that spans the release start is kept with a negative start: with a release at 1.0, a
        // window from 0.75 to 1.5 becomes -0.25 to 0.5.
        if (!(w.end > r_play)) continue;
        s.release_windows.push_back({w.start - r_play, w.end - r_play, w.damage_rate});
    }
    if (enchant) {
        auto e = read_enchant(root, chain, ability, m, s.release_start);
        if (!e) return std::unexpected(std::move(e).error());
        s.enchant = std::move(*e);
    } else if (s.release_windows.empty()) {
        return fail(fmt::format("{}: no hit window", montage_path));
    }
    // For an enchant without windows `first_window` keeps its default, so it must not be read as a
    // real window there.
    if (!s.release_windows.empty()) {
        const auto& f = s.release_windows.front();
        s.first_window = {{f.start, f.end}, f.damage_rate};
    }
    // Where the charge tag is absent, the offset reaches to the end of the montage.
    if (auto w = montage_tag_notify_window(m, kChargeTag))
        s.charge_tag_offset = w->first - s.release_start;
    else
        s.charge_tag_offset = m.length - s.release_start;
    // A missing, zero or negative value leaves the spec's own default in place instead of storing
    // it.
    if (auto max = ability_json_has_key(objects, "MaxChargeTime"); max && *max > 0.0f)
        s.max_charge_secs = *max;
    s.min_charge_secs = ability_json_has_key(objects, "MinChargeTime").value_or(0.0f);
    for (const auto& q : montage_quickside_windows(m)) {
        if (!(q.end > s.release_start)) continue;
        // Start and end are shifted to the release start, and as above a window already open at
        // that moment gets a negative start.
        s.release_quickside_windows.push_back(
            {q.start - s.release_start, q.level, q.end - s.release_start});
    }
    // The shield counts as held while charging when its tag window covers the start of the loop,
    // both ends included: a tag from 0.2 to 1.5 covers a loop start of 0.8.
    if (auto w = montage_tag_notify_window(m, kShieldTag))
        s.shield_while_charging = w->first <= s.loop_start && s.loop_start <= w->second;
    // The window builder is run a second time with rollbacks in place of damage rates. Windows
    // that merge add up their rollbacks just as they add up their rates, and the largest one
    // ending after the release start is kept.
    const auto [rb_r, rb_l] = weapons_hit_charge_rollbacks(root, chain);
    s.charge_rollback = max_rollback(weapons_hit_windows(m, rb_r, rb_l), r_play);
    if (auto debuff = ability_json_object_path(ability_json_chain_value(objects, "MoveSpeedDebuffGE")))
        s.move_speed_debuff = ability_json_attribute_magnitude(root, *debuff).value_or(0.0);

    // The area strike needs both the `AOE` notify and a damage-area import; without either the
    // spec simply has none. Once both are there, an unreadable effect, radius or height fails the
    // whole charged attack.
    if (auto aoe_time = notify_time(m, "AOE")) {
        if (auto area = fp_damage_area_pick(list)) {
            const std::string actor = package_of(*area);
            const auto area_chain = ability_json_load_class_chain(root, actor);
            const auto area_objects = chain_defaults(area_chain);
            auto effect = reference_path_under(area_objects, "GE_Damage_Aoe");
            if (!effect) return fail(context_ge_damage_aoe(actor));
            auto execution = ability_json_damage_execution(root, *effect);
            if (!execution) return std::unexpected(std::move(execution).error());
            auto radius = exports_required_f64(actor, area_objects, "CapsuleRadius");
            if (!radius) return std::unexpected(std::move(radius).error());
            auto height = exports_required_f64(actor, area_objects, "HeightDeltaCheck");
            if (!height) return std::unexpected(std::move(height).error());
            s.aoe = ChargeAoe{execution->rate, *aoe_time - s.release_start, to_f32(*radius),
                              to_f32(*height)};
        }
    }
    // The segments are those of the joined montage where charge and release come from two files.
    s.anim_segments = m.segments;
    s.segments = m.rate_segments;
    return std::optional<ChargeSpec>(std::move(s));
}

std::string chain_text(const whorl::Error& e) { return e.chain(); }

}  // namespace

// ------------------------------------------------------------------ damage rates

whorl::Result<std::pair<double, double>> weapons_hit_damage_rates(
    const AssetRoot& root, const std::vector<ClassChainLevel>& chain, std::string_view ability) {
    // The pair is the right hand's rate, then the left's. Both effects must be readable, even for
    // a weapon whose montage uses one hand, because the hand is only known once the windows are
    // read.
    const auto objects = chain_defaults(chain);
    const auto [rk, lk] = rate_keys(objects);
    auto r = ability_json_damage_execution_under_key(root, ability, objects, rk);
    if (!r) return std::unexpected(std::move(r).error());
    auto l = ability_json_damage_execution_under_key(root, ability, objects, lk);
    if (!l) return std::unexpected(std::move(l).error());
    return std::pair{r->rate, l->rate};
}

// Unlike the damage rates, a missing rollback is no error and counts as 0.
std::pair<double, double> weapons_hit_charge_rollbacks(const AssetRoot& root,
                                                       const std::vector<ClassChainLevel>& chain) {
    const auto objects = chain_defaults(chain);
    const auto [rk, lk] = rate_keys(objects);
    return {ability_json_charge_rollback_under_key(root, objects, rk).value_or(0.0),
            ability_json_charge_rollback_under_key(root, objects, lk).value_or(0.0)};
}

// ------------------------------------------------------------------ imports file

WeaponImports weapon_imports_parse(std::string_view text) {
    // Reads one import per line, the importing asset's file on the left of a tab and the imported
    // path on the right. The order of lines is kept in each list, which matters because the
    // pickers take the first match.
    WeaponImports out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == text.npos ? std::string_view{} : text.substr(nl + 1);
        // Lines ended with carriage return and line feed are accepted, so the file may come from
        // either kind of system.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto tab = line.find('\t');
        // Lines without a tab, blank ones included, are skipped without a warning.
        if (tab == line.npos) continue;
        std::string_view left = line.substr(0, tab);
        std::string_view right = line.substr(tab + 1);
        constexpr std::string_view ws = " \t\r\n\f\v";
        auto b = right.find_first_not_of(ws);
        right = b == right.npos ? std::string_view{} : right.substr(b);
        // For an empty rest the search gives `npos`, and adding 1 wraps to 0, so the result is an
        // empty string rather than an error.
        right = right.substr(0, right.find_last_not_of(ws) + 1);

        std::string_view last = name_of(left);
        auto dot = last.rfind(".uasset");
        // The key is the bare file name without its extension: a left side ending in
        // `Weapons/WID_Sword_Base.uasset` is filed under `WID_Sword_Base`. A left side without the
        // extension is filed under the empty name.
        std::string name(dot == last.npos ? std::string_view{} : last.substr(0, dot));
        constexpr std::string_view content = "Gloomspindle/Content/";
        std::string_view rel = left;
        // The asset path is what follows the content folder, without the extension and with
        // `/Game/` in front: `ZHQ/Weapons/WID_Sword_Base.uasset` below that folder becomes
        // `/Game/ZHQ/Weapons/WID_Sword_Base`.
        if (auto at = left.find(content); at != left.npos) rel = left.substr(at + content.size());
        if (auto u = rel.rfind(".uasset"); u != rel.npos) rel = rel.substr(0, u);
        // `try_emplace` keeps the first path seen for a name. Two assets with the same file name
        // in different folders therefore share one path and one list of imports.
        out.asset_paths.try_emplace(name, fmt::format("/Game/{}", rel));
        out.imports[name].emplace_back(right);
    }
    return out;
}

// ------------------------------------------------------------------ filters

std::vector<std::string> fp_animation_path_filter(std::vector<std::string> paths) {
    // Keeps the order of the remaining paths, since callers take the front one as the attack's
    // montage. On-hit and hit-environment montages are also first-person `AM_` files and would
    // otherwise be picked as the swing; they are told apart ignoring case.
    std::erase_if(paths, [](const std::string& p) {
        const auto name = name_of(p);
        const auto low = lower(name);
        return !(is_first_person(p) && name.size() >= 3 && name.starts_with("AM_") &&
                 low.find("onhit") == low.npos && low.find("hitenv") == low.npos);
    });
    return paths;
}

std::optional<std::string> fp_animation_pick(std::span<const std::string> paths) {
    auto kept = fp_animation_path_filter({paths.begin(), paths.end()});
    if (kept.empty()) return std::nullopt;
    return kept.front();
}

// The counterpart of the filter above: it finds the first of the on-hit montages that the filter
// leaves out.
std::optional<std::string> fp_onhit_animation_pick(std::span<const std::string> paths) {
    for (const auto& p : paths) {
        const auto name = name_of(p);
        if (is_first_person(p) && name.starts_with("AM_") &&
            lower(name).find("onhit") != std::string::npos)
            return p;
    }
    return std::nullopt;
}

std::optional<std::string> fp_draw_animation_filter(std::span<const std::string> paths) {
    for (const auto& p : paths)
        if (is_first_person(p) && name_of(p).find("_Draw_") != std::string_view::npos) return p;
    return std::nullopt;
}

// Empty when no path ends in this suffix, which the charged attack takes to mean that it has no
// area strike.
std::optional<std::string> fp_damage_area_pick(std::span<const std::string> paths) {
    for (const auto& p : paths)
        if (p.size() >= 11 && std::string_view(p).ends_with("_DamageArea")) return p;
    return std::nullopt;
}

bool waid_path_matches(std::string_view path) { return name_of(path).starts_with("WAID_"); }

std::vector<std::string> waid_imports_of(std::span<const std::string> paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        if (waid_path_matches(p)) out.push_back(p);
    return out;
}

std::vector<std::string> ability_paths_from_names(std::span<const std::string> paths,
                                                  std::span<const std::string> known) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // `pos` carries the scan position from call to call and has to start at 0; the loop ends at
    // the first empty answer. The result depends on `known`, so the base weapons must be in the
    // table beforehand.
    while (auto name = weapons_next_ability_asset_path(paths, pos, known))
        out.push_back(std::move(*name));
    return out;
}

// The names come from guards, combos and charges alone. A weapon that has nothing but draw sounds
// is not handed in through any of them.
std::vector<std::string> weapon_table_entries(const WeaponTable& table) {
    return weapons_collect_table_entries(table.guards, table.combos, table.charges);
}

// Removes only neighbours that are equal, so the list has to be sorted first: A, B, A would stay
// as it is.
void dedup_names(std::vector<std::string>& names) {
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// ------------------------------------------------------------------ montage pieces

std::vector<AttackNotifyWindow> montage_attack_windows(const MontageRecord& m) {
    std::vector<AttackNotifyWindow> out;
    for (const auto& n : m.notifies) {
        if (n.name != "ZhqAttack" && n.name != "AGR_Attack_NotifyState") continue;
        auto flag = [&](std::string_view key) {
            const Json& v = jget(n.properties, key);
            return v.is_boolean() && v.get<bool>();
        };
        // Hand 1 is left, 0 is right and 2 means that neither flag is set. The left flag is asked
        // first, so a window with both flags counts as left.
        const std::uint8_t hand = flag("LeftHandWeaponTakeEffect")    ? 1
                                  : flag("RightHandWeaponTakeEffect") ? 0
                                                                      : 2;
        out.push_back({n.link_value, n.link_value + n.duration, hand});
    }
    return out;
}

std::vector<HitWindow> weapons_hit_windows(const MontageRecord& m, double right, double left) {
    auto raw = montage_attack_windows(m);
    // The merge below compares each window with the last one only, so they must be in order of
    // start. The stable sort keeps windows with equal starts in montage order.
    std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) {
        return total_less(a.start, b.start);
    });
    std::vector<HitWindow> out;
    for (const auto& w : raw) {
        const float s = play_of(m, w.start);
        const float e = play_of(m, w.end);
        // A window without a hand flag, value 2, uses the right hand's value.
        const double v = w.hand == 1 ? left : right;
        // Overlapping windows become one that spans both and adds their values: 0.2 to 0.5 with
        // 1.0 and 0.4 to 0.6 with 0.8 give 0.2 to 0.6 with 1.8. The comparison is strict, so a
        // window starting exactly at 0.6 stays separate.
        if (!out.empty() && s < out.back().end) {
            // The larger end is kept, so a window lying wholly inside the previous one does not
            // shorten it.
            out.back().end = std::max(out.back().end, e);
            out.back().damage_rate += v;
        } else {
            out.push_back({s, e, v});
        }
    }
    return out;
}

// Reads the level off the end of a tag: both `CanQuickSide2` and `CanQuickSide+2` give 2. Any
// other tag gives nothing.
std::optional<std::uint8_t> weapons_quickside_level(std::string_view tag) {
    constexpr std::string_view prefix = "ZHQ.Ability.CanQuickSide.CanQuickSide";
    if (!tag.starts_with(prefix)) return std::nullopt;
    auto rest = tag.substr(prefix.size());
    // An explicit "+" is the data's own way of writing a level.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    // After the one permitted plus, a further sign or an empty rest is refused.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    std::uint8_t v = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // The number must fill the rest of the tag and fit a byte, so `2a` and `256` are both refused.
    if (ec != std::errc() || ptr != rest.data() + rest.size()) return std::nullopt;
    return v;
}

// One notify can carry several tags and gives one window for each tag that names a level, all with
// the same times. The times are raw positions; the combo import converts them to play time, the
// charged attack shifts them as they are.
std::vector<QuickSideWindow> montage_quickside_windows(const MontageRecord& m) {
    std::vector<QuickSideWindow> out;
    for (const auto& n : m.notifies) {
        if (n.name != "AN_Zhq_GameplayTagOperation_C" && n.name != "ZhqGameplayTag") continue;
        const Json& tags = jget(n.properties, "Tags");
        if (!tags.is_array()) continue;
        for (const auto& t : tags) {
            auto text = jtext(t);
            if (!text) continue;
            if (auto level = weapons_quickside_level(*text))
                out.push_back({n.link_value, *level, n.link_value + n.duration});
        }
    }
    return out;
}

std::optional<std::pair<float, std::string>> montage_json_notify_event_name(
    float time, const Json& properties) {
    auto event = json_quoted_object_name(jget(properties, "Event"));
    if (!event) return std::nullopt;
    return std::pair{time, std::move(*event)};
}

std::vector<DrawSound> montage_audio_events(const MontageRecord& m) {
    std::vector<DrawSound> out;
    // The notify's own name is not checked; any notify whose `Event` property names an object
    // counts as a sound.
    for (const auto& n : m.notifies)
        if (auto event = montage_json_notify_event_name(n.link_value, n.properties))
            out.push_back({std::move(event->second), event->first});
    return out;
}

// Reads the level from an asset name, ignoring case. It is looser than the tag reader: the digits
// may be followed by more text, so `GA_Sword_QuickSide2_Heavy` gives 2.
std::optional<std::uint8_t> weapons_quickside_of_path(std::string_view path) {
    const auto low = lower(name_of(path));
    auto at = low.find("quickside");
    if (at == low.npos) return std::nullopt;
    // The 9 is the length of `quickside`; the digits have to follow it directly or after a single
    // plus.
    std::string_view rest = std::string_view(low).substr(at + 9);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::uint8_t v = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + digits, v);
    // Digits that do not fit a byte, such as 300, give no level rather than a cut one.
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// Looks only at entries strictly later than `t` and skips NaN. `start` is both the answer for an
// empty selection and a floor, because a value has to exceed it to be taken.
double max_value_after(std::vector<TimedValue> entries, float t, double start) {
    double best = start;
    for (const auto& e : entries)
        if (e.time > t && !std::isnan(e.value) && e.value > best) best = e.value;
    return best;
}

std::vector<std::uint8_t> quickside_levels_at(std::span<const QuickSideWindow> windows, float t) {
    std::vector<std::uint8_t> out;
    // A window opens slightly before its start, by 0.016666668, and includes its end. For a window
    // from 0.50 to 0.80, a `t` of 0.49 and of 0.80 count while 0.48 does not. Overlapping windows
    // of one level list that level twice.
    for (const auto& w : windows)
        if (w.start - 0.016666668f <= t && t <= w.end) out.push_back(w.level);
    return out;
}

// ------------------------------------------------------------------ ability sets

std::vector<std::string> granted_abilities_with_tag(const Json& exports, std::string_view tag) {
    return ability_set_next_granted_entry(exports, tag);
}

whorl::Result<std::vector<std::string>> ability_set_abilities_by_input_tag(
    const AssetRoot& root, std::string_view ability_set, std::string_view tag) {
    auto doc = asset_json_loose_then_assets(root, ability_set);
    // An unreadable ability set is an error, which keeps it apart from a set that was read and is
    // then searched for the tag.
    if (!doc) return fail(context_not_decoded(ability_set));
    return granted_abilities_with_tag(*doc, tag);
}

// ------------------------------------------------------------------ one attack

whorl::Result<ComboStep> weapons_import_ability(const AssetRoot& root, std::string_view path,
                                                std::uint8_t weapon_quickside_level,
                                                const WeaponImports& imports) {
    // Builds one combo step from one ability. Damage rates, a first-person montage and at least
    // one hit window are required; quick-side windows, counter kind, thunder chain and on-hit
    // montage are optional. All window times of the step are stored in play time.
    const std::string ability(name_of(path));
    const auto chain = ability_json_load_class_chain(root, path);
    const auto objects = chain_defaults(chain);
    auto rates = weapons_hit_damage_rates(root, chain, ability);
    if (!rates) return std::unexpected(std::move(rates).error());
    const auto list = weapon_imports_of(imports.imports, ability);
    auto montage_ref = fp_animation_pick(list);
    if (!montage_ref) return fail(fmt::format("{}: no 1st-person montage import", ability));
    const std::string montage_path = package_of(*montage_ref);
    auto loaded = montage_json_load_by_path(root, montage_path);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    const MontageRecord& m = *loaded;

    ComboStep s;
    s.hit_windows = weapons_hit_windows(m, rates->first, rates->second);
    if (s.hit_windows.empty()) return fail(fmt::format("{}: no hit window", montage_path));
    const auto& f = s.hit_windows.front();
    s.first_window = {{f.start, f.end}, f.damage_rate};
    const auto [rb_r, rb_l] = weapons_hit_charge_rollbacks(root, chain);
    // Minus infinity lets every window with an ordinary end take part, whereas the charged attack
    // only counts those that end after its release.
    s.charge_rollback = max_rollback(weapons_hit_windows(m, rb_r, rb_l),
                                     -std::numeric_limits<float>::infinity());
    for (const auto& q : montage_quickside_windows(m))
        s.quickside_windows.push_back({play_of(m, q.start), q.level, play_of(m, q.end)});
    // An attack whose name holds no level counts as level 0, so the follow-up it looks for is
    // level 1.
    s.quickside_level = weapons_quickside_of_path(path).value_or(0);
    const auto next_level = static_cast<std::uint8_t>(s.quickside_level + 1);
    // The first window of the next level becomes the follow-up window: an attack named
    // `QuickSide1` looks for level 2. Without such a window `next_window` stays empty.
    for (const auto& q : s.quickside_windows)
        if (q.level == next_level) {
            s.next_window = std::pair{q.start, q.end};
            break;
        }
    // The heavy name contains the light one, so it has to be told apart inside this branch;
    // testing for `_Counter` alone would make both light.
    if (ability.find("_Counter") != std::string::npos)
        s.counter = ability.find("_Counter_Heavy") != std::string::npos ? CounterKind::Heavy
                                                                        : CounterKind::Light;
    s.is_first = chain_has_level(chain, kComboFirstBase);

    // A thunder chain needs both the radius on the ability and the `Thunder` notify in the
    // montage. With both present, a chain that cannot be read fails the whole step.
    if (auto judge = ability_json_has_key(objects, "JudgeRadius")) {
        if (auto at = notify_time(m, "Thunder")) {
            auto t = read_thunder(root, list, play_of(m, *at), *judge);
            if (!t) return std::unexpected(std::move(t).error().context(ability + " thunder chain"));
            s.thunder = *t;
        }
    }

    // Uses the weapon's level, taken from its first attack, and not the level of this step. All
    // steps of a combo therefore look for the same tag.
    const std::string quick_tag = fmt::format("{}{}", kQuickSideTag, weapon_quickside_level);
    // The time from which the next attack may chain is looked up in order: the quick-side tag,
    // then the charge tag, then the end of the montage.
    if (auto w = montage_tag_notify_window(m, quick_tag))
        s.chain_time = play_of(m, w->first);
    else if (auto c = montage_tag_notify_window(m, kChargeTag))
        s.chain_time = play_of(m, c->first);
    else
        s.chain_time = play_of(m, m.length);
    s.play_length = play_of(m, m.length);
    s.switch_window = play_window(m, kSwitchSlotTag);

    if (auto on_hit_ref = fp_onhit_animation_pick(list)) {
        // The on-hit montage is an extra, so one that cannot be loaded is left out without a
        // warning and the step is kept.
        if (auto oh = montage_json_load_by_path(root, package_of(*on_hit_ref))) {
            OnHitMontage o;
            for (const auto& q : montage_quickside_windows(*oh))
                o.quickside_windows.push_back(
                    {play_of(*oh, q.start), q.level, play_of(*oh, q.end)});
            o.anim_segments = oh->segments;
            o.segments = oh->rate_segments;
            o.play_length = play_of(*oh, oh->length);
            // The same order as for the step's own chain time, but measured on the on-hit montage
            // and its own rate segments.
            auto quick = montage_tag_notify_window(*oh, quick_tag);
            auto charge = montage_tag_notify_window(*oh, kChargeTag);
            o.next_start = quick    ? play_of(*oh, quick->first)
                           : charge ? play_of(*oh, charge->first)
                                    : o.play_length;
            // An on-hit montage that offers no follow-up of any kind is dropped, so a set `on_hit`
            // has at least one tag or window behind it.
            if (quick || charge || !o.quickside_windows.empty()) s.on_hit = std::move(o);
        }
    }
    if (!m.segments.empty()) s.first_anim = m.segments.front().anim;
    s.anim_segments = m.segments;
    s.segments = m.rate_segments;
    return s;
}

// ------------------------------------------------------------------ one weapon

void weapons_import_weapon(const AssetRoot& root, WeaponTable& table,
                           std::vector<std::string>& warnings, std::string_view weapon,
                           std::string_view ability_asset, const WeaponImports& imports) {
    // Each part is stored as soon as it is read: draw sounds, guard, charged attack, then the
    // combo. An early return leaves the earlier parts in the table, so a weapon can have sounds or
    // a guard without a combo.
    const std::string name(weapon);
    const auto list = weapon_imports_of(imports.imports, ability_asset);
    if (auto draw = fp_draw_animation_filter(list)) {
        if (auto m = montage_json_load_by_path(root, package_of(*draw)))
            table.draw_sounds[name] = montage_audio_events(*m);
    }
    auto set = weapons_table_get(imports.imports, ability_asset);
    if (!set) {
        warnings.push_back(fmt::format("{}: no ability set import", name));
        return;
    }
    const std::string set_path = package_of(*set);

    if (auto guards = ability_set_abilities_by_input_tag(root, set_path,
                                                         "InputTag.Weapon.Charge.ChargeRight");
        guards && !guards->empty()) {
        // A guard that cannot be read is left out without a warning, unlike the charged attack and
        // the combo.
        if (auto g = read_guard(root, guards->front())) table.guards[name] = *g;
    }

    // A failed charged attack is reported and the import goes on to the left-click combo. An empty
    // optional means there is none and is not reported.
    if (auto charge = read_charge(root, set_path, imports); !charge)
        warnings.push_back(fmt::format("{} charge: {}", name, chain_text(charge.error())));
    else if (*charge)
        table.charges[name] = std::move(**charge);

    auto lefts = ability_set_abilities_by_input_tag(root, set_path, "InputTag.Weapon.Fire.FireLeft");
    if (!lefts) {
        warnings.push_back(fmt::format("{}: {}", name, chain_text(lefts.error())));
        return;
    }
    // The level has to be known before any step is imported, hence a separate pass over the
    // abilities. The first one derived from the combo's first-attack base decides; without one, or
    // without a level in its name, it is 1.
    std::uint8_t level = 1;
    for (const auto& p : *lefts) {
        if (chain_has_level(ability_json_load_class_chain(root, p), kComboFirstBase)) {
            level = weapons_quickside_of_path(p).value_or(1);
            break;
        }
    }
    std::vector<ComboStep> steps;
    for (const auto& p : *lefts) {
        auto step = weapons_import_ability(root, p, level, imports);
        if (!step) {
            warnings.push_back(fmt::format("{}: {}", name, chain_text(step.error())));
            // One step that fails drops the whole combo, since the steps are chained and a gap
            // would change which attack follows which.
            return;
        }
        steps.push_back(std::move(*step));
    }
    if (steps.empty()) {
        warnings.push_back(fmt::format("{}: no left-click abilities", name));
        return;
    }
    // The steps are shared and constant, so copying the list's handle copies a pointer and no
    // holder can alter the steps for another.
    table.combos[name] = std::make_shared<const std::vector<ComboStep>>(std::move(steps));
}

// ------------------------------------------------------------------ crossbows

namespace {

// The equipment id of a specific crossbow blueprint: an integer that fits a
// signed 64-bit number, from the first level that holds `EquipDefId`.
std::optional<std::int64_t> equip_def_id(const std::vector<ClassChainLevel>& chain) {
    const Json* v = ability_json_chain_get(chain_defaults(chain), "EquipDefId");
    // A number with a fraction or an id written as text is refused instead of being converted.
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // An unsigned number above the signed maximum would turn negative in the cast, so it gives
        // no id.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return v->get<std::int64_t>();
}

// The ability set a specific crossbow plays with: the first "AbilitySet_"
// import of its animation definition, else of that definition's "WAID_" imports.
std::optional<std::string> specific_ability_set(const std::vector<ClassChainLevel>& chain,
                                                const WeaponImports& imports) {
    const Json* single = ability_json_chain_get(chain_defaults(chain), "SingleAnimWeaponDefinition");
    if (single == nullptr) return std::nullopt;
    const Json& object_path = jget(*single, "ObjectPath");
    if (!object_path.is_string()) return std::nullopt;
    // `package_of` makes a temporary string and `name_of` returns a view into it. Copying into
    // `definition` within the same statement is what keeps the name alive afterwards.
    const std::string definition(name_of(package_of(object_path.get<std::string>())));
    // The definition's own import goes first; the `WAID_` imports are tried in order only when it
    // has none.
    if (auto set = weapons_table_get(imports.imports, definition)) return package_of(*set);
    for (const auto& p : waid_imports_of(weapon_imports_of(imports.imports, definition)))
        if (auto set = weapons_table_get(imports.imports, name_of(p))) return package_of(*set);
    return std::nullopt;
}

}  // namespace

void weapons_load_crossbows(const AssetRoot& root, WeaponTable& table,
                            std::vector<std::string>& warnings, const WeaponImports& imports) {
    constexpr std::string_view kind = "HeavyCrossbow";
    // The base crossbow is handled in a lambda called on the spot, so that its early return skips
    // only this part and the specific crossbows below are still loaded.
    [&] {
        const std::string base = fmt::format("WID_{}_Base", kind);
        const auto list = weapon_imports_of(imports.imports, base);
        // The built path is the fallback; an import with exactly the base's name replaces it with
        // the path the data gives.
        std::string blueprint = crossbow_definition_path(kind);
        for (const auto& p : list)
            if (name_of(p) == base) {
                blueprint = package_of(p);
                break;
            }
        const std::string waid = fmt::format("WAID_{}_Base", kind);
        const bool has_ability = std::any_of(list.begin(), list.end(),
                                             [&](const std::string& p) { return name_of(p) == waid; });
        const auto ability_imports =
            has_ability ? weapon_imports_of(imports.imports, waid) : std::vector<std::string>{};
        // The set is only looked up when the base blueprint really imports the animation
        // definition, not merely because a definition of that name is in the list.
        const auto set = has_ability ? weapons_table_get(imports.imports, waid) : std::nullopt;
        if (!set) {
            // No crossbow in the data at all is no fault of it.
            if (!list.empty()) warnings.push_back(fmt::format("{}: no ability set import", kind));
            return;
        }
        if (auto draw = fp_draw_animation_filter(ability_imports)) {
            if (auto m = montage_json_load_by_path(root, package_of(*draw)))
                table.draw_sounds[std::string(kind)] = montage_audio_events(*m);
        }
        auto spec = load_crossbow_spec(root, blueprint, package_of(*set), imports);
        // The draw sounds are stored before this point and stay in the table even when the spec
        // fails.
        if (spec)
            table.crossbows[std::string(kind)] = std::make_shared<const CrossbowSpec>(std::move(*spec));
        else
            warnings.push_back(fmt::format("{}: {}", kind, chain_text(spec.error())));
    }();

    // Specific crossbows are stored by equipment id rather than by name. If two blueprints carry
    // the same id, the one visited last replaces the other.
    for (const auto& [name, path] : imports.asset_paths) {
        const std::string_view n(name);
        const bool specific = (n.starts_with("WID_HeavyCrossbow_") && n != "WID_HeavyCrossbow_Base") ||
                              (n.size() > 25 && n.starts_with("WID_HeirloomHeavyCrossbow_"));
        if (!specific) continue;
        const auto chain = ability_json_load_class_chain(root, path);
        const auto id = equip_def_id(chain);
        if (!id) {
            // Neither a missing id nor a missing ability set ends the loop; the blueprint is
            // reported and the next one is tried.
            warnings.push_back(fmt::format("{}: no EquipDefId", name));
            continue;
        }
        const auto set = specific_ability_set(chain, imports);
        if (!set) {
            warnings.push_back(fmt::format("{}: no ability set", name));
            continue;
        }
        auto spec = load_crossbow_spec(root, path, *set, imports);
        if (spec)
            table.crossbows_by_equip_id[*id] = std::make_shared<const CrossbowSpec>(std::move(*spec));
        else
            warnings.push_back(fmt::format("{}: {}", name, chain_text(spec.error())));
    }
}

// ------------------------------------------------------------------ the table

whorl::Result<LoadedWeaponTable> weapons_load_table(const AssetRoot& root) {
    auto file = root.find(kWeaponImportsFile);
    // A file that is not found is given the same failure type as one that cannot be read, so a
    // single branch reports both.
    std::expected<std::string, data_root::ReadFailure> bytes =
        file ? data_root::read_data_file(*file, data_root::kExportKind)
             : std::unexpected(data_root::ReadFailure{true, "No such file or directory"});
    if (!bytes) {
        const auto where = root.root / std::string(kWeaponImportsFile);
        // This is the only error the function returns. Everything after it ends up in `warnings`,
        // and the caller gets a table even if parts are missing.
        return std::unexpected(whorl::Error(std::string(context_weapon_imports_missing(kWeaponImportsFile)),
                                            whorl::Error(bytes.error().describe(where))));
    }
    const WeaponImports imports = weapon_imports_parse(*bytes);
    LoadedWeaponTable out;
    WeaponTable& table = out.table;
    auto& warnings = out.warnings;

    for (std::string_view kind : kKinds) {
        std::vector<std::string> names;
        for (const auto& p :
             waid_imports_of(weapon_imports_of(imports.imports, fmt::format("WID_{}_Base", kind))))
            names.emplace_back(name_of(p));
        // Sorting brings equal names together, which `dedup_names` needs, and also fixes the order
        // in which weapons are imported and warned about.
        std::sort(names.begin(), names.end());
        dedup_names(names);
        for (const auto& n : names)
            weapons_import_weapon(root, table, warnings, waid_stem(n), n, imports);
    }

    // Taken after the base weapons and before the specific ones. The list is not refreshed in the
    // loop below, so a specific weapon is matched only against base weapons.
    const std::vector<std::string> known = weapon_table_entries(table);

    for (const auto& [blueprint, path] : imports.asset_paths) {
        const bool specific =
            std::any_of(std::begin(kKinds), std::end(kKinds), [&](std::string_view kind) {
                // The test is on the start of the name, with the underscore included, so
                // `WID_LongSword_` is not mistaken for a `Sword`.
                return std::string_view(blueprint).starts_with(fmt::format("WID_{}_", kind));
            });
        if (!specific || std::string_view(blueprint).ends_with("_Base")) continue;
        const std::vector<std::string> abilities =
            ability_paths_from_names(weapon_imports_of(imports.imports, blueprint), known);
        if (abilities.empty()) continue;
        std::vector<std::string> weapons;
        for (const auto& a : abilities) {
            // The name after the prefix is the weapon's key, and its part up to the first
            // underscore is the kind: `WAID_Sword_Frost` gives `Sword_Frost` and `Sword`. Without
            // an underscore both are the same and nothing is borrowed.
            const std::string weapon = a.substr(a.find("WAID_") + 5);
            weapons_import_weapon(root, table, warnings, weapon, a, imports);
            const std::string kind = weapon.substr(0, weapon.find('_'));
            auto copy = [&](auto& map) {
                auto it = map.find(kind);
                // The kind's entry only fills a gap; whatever the weapon brought itself is kept.
                // This has to run after its import, or the borrowed entry would be there first.
                // Combos are not borrowed.
                if (it != map.end() && !map.contains(weapon)) {
                    auto value = it->second;
                    map.emplace(weapon, std::move(value));
                }
            };
            copy(table.charges);
            copy(table.guards);
            copy(table.draw_sounds);
            // The weapon is listed even when its import ended in a warning, so a name in this list
            // does not promise a combo in the table.
            weapons.push_back(weapon);
        }
        table.weapon_abilities[blueprint] = std::move(weapons);
    }

    {
        auto doc = ability_json_read_asset(root, kAssetsFolder,
                                           "/Game/ZHQ/Ability/Data/BattleCalculation");
        // If the bound is not found, the table keeps its default and a warning is added.
        std::optional<float> bound;
        if (doc && doc->is_array() && !doc->empty())
            bound = jnumber_f32(jpath(doc->front(), {"Properties", "HurtInterruptBound"}));
        if (bound)
            table.hurt_interrupt_bound = *bound;
        else
            warnings.emplace_back(
                "guard breaks: BattleCalculation's HurtInterruptBound not decoded");
    }
    {
        const auto sw = ability_json_load_class_chain(
            root, "/Game/ZHQ/Ability/GameAbility/Equipment/GA_ZHQ_SwitchWeaponSlot_Base");
        const auto cd = ability_json_load_class_chain(
            root, "/Game/ZHQ/Ability/GameAbility/Equipment/GE_ZHQ_SwitchWeapon_Cooldown");
        const Json* duration = ability_json_chain_get(chain_defaults(sw), "SwitchWeaponDuration");
        const Json* cooldown = ability_json_chain_get(chain_defaults(cd), "DurationMagnitude");
        auto d = duration ? jnumber(*duration) : std::nullopt;
        auto c = cooldown ? ability_json_scalable_float(*cooldown) : std::nullopt;
        // The two times are taken together or not at all, so a read duration is never paired with
        // a default cooldown.
        if (d && c) {
            table.switch_secs = to_f32(*d);
            table.switch_cooldown_secs = to_f32(*c);
        } else {
            warnings.emplace_back(
                "weapon switch: GA_ZHQ_SwitchWeaponSlot_Base / GE_ZHQ_SwitchWeapon_Cooldown not "
                "decoded");
        }
    }
    // The crossbow loader needs only the parsed imports and the asset root, not the melee entries;
    // placed here, its warnings follow all the others.
    weapons_load_crossbows(root, table, warnings, imports);
    return out;
}

}  // namespace gs_sim
