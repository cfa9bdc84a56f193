/*
 * Builds one parameter record per hero class from decoded JSON assets, rows of a shared curve
 * table, the skill-number table and level-1 attributes. The load-all function walks seven careers
 * and calls the single-class loader, which checks the career and folder, creates a `HeroFiles`
 * cache and hands it to that class's builder. Builders stop at the first required value that can't
 * be read, and the load-all function turns that error into a warning and goes on. A failed class
 * leaves no gap in the list, so the final lookup goes by variant index and not by position.
 */
#include "gs_sim/skills/class_skill_tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

namespace {

using whorl::Error;
template <class T>
using Result = whorl::Result<T>;

// Returning the bare unexpected value lets one helper serve functions with different `Result`
// types, since it converts to whichever one the caller returns.
std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// The clamp must come before the cast, because converting an out-of-range double to an 8-bit
// integer is undefined. Fractions are cut off: 3.9 gives 3, -2 gives 0 and 300 gives 255.
std::uint8_t count_u8(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// The hero files of one build, each read and parsed once.
class HeroFiles {
public:
    HeroFiles(std::filesystem::path folder, const ConfigTables& tables)
        : folder_(std::move(folder)), tables_(tables) {}

    // The pointer returned leads into `cache_`. Map nodes don't move when others are added, so it
    // stays valid through later reads, for as long as this object lives.
    Result<const Json*> json(std::string_view file) {
        auto it = cache_.find(file);
        if (it == cache_.end()) {
            // The shared skill bases sit two folders up, beside the hero folder's parent.
            std::filesystem::path base = folder_;
            // Each leading "../" takes one folder off the base: with a folder a/b/c,
            // "../../Ability/x.json" is read as "Ability/x.json" under a.
            std::string_view relative = file;
            while (relative.starts_with("../")) {
                base = base.parent_path();
                relative.remove_prefix(3);
            }
            auto read = read_json_file_at(base, relative);
            // A file that is there but is not JSON fails with the reader's
            // own error: the file it is in is named as the Fighter's are.
            if (!read && read.error().cause() == nullptr) {
                // The message is built from the fixed hero folder name and not from the folder in
                // use. Normalizing folds any "../" steps away, so the path shown is the one really
                // meant.
                const auto shown = (std::filesystem::path(kHeroFolder) / std::string(file)).lexically_normal();
                read = std::unexpected(whorl::Error(context_parsing_path(shown.generic_string()), std::move(read.error())));
            }
            // Failures are stored as well as documents, under the name as it was asked for. A
            // second request for a bad file gives the same error without another read.
            it = cache_.emplace(std::string(file), std::move(read)).first;
        }
        if (!it->second) return std::unexpected(it->second.error());
        return &*it->second;
    }
    // Keys keep the order of the file, and one unreadable key fails the whole curve. An empty key
    // list is a success, so a caller that needs a first or last key must check for it, as `lich`
    // does.
    Result<std::vector<CurveKey>> curve_keys(std::string_view file) {
        auto doc = json(file);
        if (!doc) return std::unexpected(doc.error());
        const std::string name(stem(file));
        const Json& keys = jpath(first(**doc), {"Properties", "FloatCurve", "Keys"});
        if (!keys.is_array()) return fail(fmt::format("{} keys", name));
        std::vector<CurveKey> out;
        for (const Json& k : keys) {
            auto t = jnumber_f32(jget(k, "Time"));
            if (!t) return fail("Time");
            auto v = jnumber_f32(jget(k, "Value"));
            if (!v) return fail("Value");
            out.push_back({*t, *v});
        }
        return out;
    }
    // Picks the first entry whose name starts with "Default__" and returns a pointer to its
    // properties inside the cached document, so nothing is copied. A document that isn't an array
    // fails like one without such an entry.
    Result<const Json*> defaults(std::string_view file) {
        auto doc = json(file);
        if (!doc) return std::unexpected(doc.error());
        if ((*doc)->is_array()) {
            for (const Json& e : **doc) {
                auto name = jtext(jget(e, "Name"));
                if (name && name->starts_with("Default__")) return &jget(e, "Properties");
            }
        }
        return fail(fmt::format("{}: no defaults", file));
    }
    // Two kinds of missing data are treated differently: without a magnitude object on the first
    // modifier the read fails, but an object whose coefficient can't be read as a number counts as
    // 0.
    Result<double> modifier_coefficient(std::string_view file) {
        auto d = defaults(file);
        if (!d) return std::unexpected(d.error());
        const Json& mods = jget(**d, "Modifiers");
        const Json& magnitude =
            mods.is_array() && !mods.empty() ? jget(mods[0], "ModifierMagnitude") : jget(mods, "");
        if (!magnitude.is_object()) return fail(fmt::format("{}: no modifier", file));
        return jnumber(jpath(magnitude, {"CustomMagnitude", "Coefficient", "Value"})).value_or(0.0);
    }
    Result<float> duration(std::string_view file) {
        auto d = defaults(file);
        if (!d) return std::unexpected(d.error());
        return require(jnumber_f32(jpath(**d, {"DurationMagnitude", "ScalableFloatMagnitude", "Value"})),
                       fmt::format("{}: duration", file));
    }
    // 1 - or minus the first modifier's scalable magnitude of the defaults.
    Result<double> first_modifier_value(std::string_view file, std::string message) {
        auto d = defaults(file);
        if (!d) return std::unexpected(d.error());
        const Json& mods = jget(**d, "Modifiers");
        if (!mods.is_array() || mods.empty()) return fail(std::move(message));
        return require(jnumber(jpath(mods[0], {"ModifierMagnitude", "ScalableFloatMagnitude", "Value"})),
                       std::move(message));
    }
    // Looks only at the defaults entry, so a key that appears on some other entry of the file
    // isn't found. Use `any_number` where the owning entry doesn't matter.
    Result<double> default_number(std::string_view file, std::string_view key) {
        auto d = defaults(file);
        if (!d) return std::unexpected(d.error());
        return require(jnumber(jget(**d, key)), context_label_key(file, key));
    }
    // Scans entries in file order, and the first whose properties hold the key as a number wins,
    // whatever its name. An entry where the key has another type is passed over, not reported.
    Result<double> any_number(std::string_view file, std::string_view key) {
        auto doc = json(file);
        if (!doc) return std::unexpected(doc.error());
        if ((*doc)->is_array()) {
            for (const Json& e : **doc) {
                if (auto v = jnumber(jpath(e, {"Properties", std::string(key)}))) return *v;
            }
        }
        return fail(fmt::format("{} {}", file, key));
    }
    // Name prefix and key must match on the same entry. An entry with the right name but no value
    // for the key is skipped, so a later one with the same prefix can still answer.
    Result<const Json*> named(std::string_view file, std::string_view prefix, std::string_view key) {
        auto doc = json(file);
        if (!doc) return std::unexpected(doc.error());
        if ((*doc)->is_array()) {
            for (const Json& e : **doc) {
                auto name = jtext(jget(e, "Name"));
                const Json& v = jpath(e, {"Properties", std::string(key)});
                if (name && name->starts_with(prefix) && !v.is_null()) return &v;
            }
        }
        return fail(fmt::format("{}: {} {}", file, prefix, key));
    }
    // Whatever goes wrong, the caller's message replaces the underlying error, so even an
    // unreadable file is reported under that message.
    Result<double> named_number(std::string_view file, std::string_view prefix,
                                std::string_view key, std::string message) {
        auto v = named(file, prefix, key);
        if (!v) return fail(std::move(message));
        return require(jnumber(**v), std::move(message));
    }
    // Goes through the same cache as the other files, so the many rows a builder asks for cost a
    // single parse of the table.
    Result<double> row(std::string_view name) {
        auto doc = json("CareerSkillDamageCurveTable.json");
        if (!doc) return std::unexpected(doc.error());
        return curve_table_row_value(**doc, name);
    }
    // The one lookup here that touches no file: it reads the skill-number table already loaded
    // with the configuration.
    Result<double> exchange(std::string_view id) {
        return excel_skill_num_lookup(tables_.excel_skill_num_exchange, id);
    }

private:
    static const Json& first(const Json& doc) {
        return doc.is_array() && !doc.empty() ? doc[0] : jget(doc, "");
    }
    // Cuts the folder and the last extension: "Lich/GameAbility/SnowStormAreaRadius.json" gives
    // "SnowStormAreaRadius". The result is a view into the argument and must not outlive it.
    static std::string_view stem(std::string_view file) {
        auto slash = file.rfind('/');
        if (slash != std::string_view::npos) file = file.substr(slash + 1);
        auto dot = file.rfind('.');
        return dot == std::string_view::npos ? file : file.substr(0, dot);
    }

    std::filesystem::path folder_;
    // Held by reference, so the tables must outlive this object. That holds in
    // `class_skills_load_tables`, where it is a local and the tables are a parameter.
    const ConfigTables& tables_;
    // The transparent comparator lets `find` take a string view directly; a string is made only
    // when an entry is added.
    std::map<std::string, Result<Json>, std::less<>> cache_;
};

// Unwraps a result into `out` or returns its error from the enclosing build.
#define GS_TRY(out, expr)                                       \
    do {                                                        \
        auto try_value_ = (expr);                               \
        if (!try_value_) return std::unexpected(try_value_.error()); \
        out = static_cast<std::decay_t<decltype(out)>>(*try_value_); \
    } while (false)

// A missing attribute gives an empty optional, not 0 and not an error, so a class can load without
// it and "unknown" stays distinct from zero.
std::optional<double> attribute(const AttributeMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

// Two lookups in a row: the career gives its playable role, and the role gives the attributes at
// level 1. Either error is passed on unchanged.
Result<AttributeMap> level_one(const ConfigTables& tables, const EnRoleCareerType& career) {
    auto role = class_tables_playable_role(tables, career);
    if (!role) return std::unexpected(role.error());
    return class_tables_level_attributes(tables, *role, 1);
}

// Keys into the level-1 attributes. The magic pair serves the wizard and the priest, the soul key
// the lich and the death knight, and the natural key the druid.
constexpr std::string_view kMagicMax = "affix_magic_max_magic_base";
constexpr std::string_view kMagicRegen = "affix_magic_magic_over_time";
constexpr std::string_view kSoulMax = "affix_soul_energy_max_soul_energy_base";
constexpr std::string_view kNaturalMax = "affix_natural_energy_max_natural_energy_base";

// In this and the other builders, `GS_TRY` also casts to the type of its target, so a double from
// a table lands in a float field without a further step. It returns from the enclosing function,
// which must therefore itself return a `Result`.
Result<ClassParams> swordmaster(HeroFiles& f) {
    class_params::Swordmaster p;
    GS_TRY(p.q_damage_rate_curve, f.curve_keys("SwordMaster/GameAbility/SwordMasterQ_DamageRate.json"));
    GS_TRY(p.q_sub_damage_rate, f.row("GE_ZHQ_Damage_Instant_Projectile_SwordMasterQ_Sub.MoveFactorRate"));
    GS_TRY(p.e_damage_rate, f.row("GE_ZHQ_Damage_Instant_Projectile_SwordMasterE.MoveFactorRate"));
    GS_TRY(p.e_time, f.exchange("SwordMasterE_Time"));
    // The count goes through a double first. Handing the 8-bit field straight to `GS_TRY` would
    // cast without the clamp in `count_u8`.
    double swords = 0;
    GS_TRY(swords, f.exchange("SwordMasterQ_SwordNum"));
    p.q_sword_count = count_u8(swords);
    // Unlike the Q count above, this one is optional: a failed lookup gives 0 swords and the class
    // still loads.
    p.e_sword_count = count_u8(f.exchange("SwordMasterE_SwordNum").value_or(0.0));
    return p;
}

Result<ClassParams> rogue(HeroFiles& f) {
    class_params::Rogue p;
    GS_TRY(p.q_damage_res, f.exchange("RogueQ_DamageRes"));
    GS_TRY(p.starsilver_q_damage_rate, f.row("GE_ZHQ_Damage_Instant_Projectile_StarsilverRogue_Q.MoveFactor"));
    GS_TRY(p.wound_move_speed_percent, f.row("GE_ZHQ_StarsilverRogue_Skill1_Wound.MoveSpeedPercent"));
    GS_TRY(p.e_time, f.exchange("RogueE_Time"));
    GS_TRY(p.e2_time, f.exchange("RogueE2_Time"));
    GS_TRY(p.e3_time, f.exchange("RogueE3_Time"));
    GS_TRY(p.starsilver_q_time, f.exchange("StarsilverRogueQ_Time"));
    // No rule reads the stealth aura's values: missing ones read as 0.
    p.stealth_min_distance_2d = static_cast<float>(
        f.any_number("Rogue/GameAbility/Aura_ZHQ_Rouge_Stealth.json", "MinDistance2D").value_or(0.0));
    p.stealth_max_z_distance = static_cast<float>(
        f.any_number("Rogue/GameAbility/Aura_ZHQ_Rouge_Stealth.json", "MaxZDistance").value_or(0.0));
    // Read as a double and then clamped, but still required: a missing number ends the build,
    // where the two stealth values above fall back to 0.
    double n = 0;
    GS_TRY(n, f.exchange("StarsilverRogueQ_Num"));
    p.starsilver_q_count = count_u8(n);
    return p;
}

Result<ClassParams> wizard(HeroFiles& f, const AttributeMap& attrs) {
    class_params::Wizard p;
    const std::string base = "Wizard/GameAbility/";
    // Returns a temporary string that lives until the end of the full expression, long enough for
    // the call it is passed to. Paths needed more than once are kept in named strings instead.
    auto q = [&](std::string_view s) { return base + std::string(s); };
    p.power_max = attribute(attrs, kMagicMax);
    p.power_regen = attribute(attrs, kMagicRegen);
    GS_TRY(p.q_speed_curve, f.curve_keys(q("WizardQSpeedCurve.json")));
    GS_TRY(p.q_damage_rate_curve, f.curve_keys(q("WizardQ_DamageRate.json")));
    GS_TRY(p.q2_damage_rate, f.row("GE_ZHQ_Damage_Instant_Projectile_WizardQ2_New.MoveFactorRate"));
    GS_TRY(p.q3_damage_rate, f.row("GE_ZHQ_Damage_Instant_Projectile_WizardQ3.MoveFactorRate"));
    GS_TRY(p.e3_add_damage, f.row("GE_ZHQ_Damage_Wizard_E3_AddDamage.Damage.Base"));
    GS_TRY(p.q_magic_cost, f.modifier_coefficient(q("GE_ZHQ_MagicCost_Wizard_Q.json")));
    GS_TRY(p.q1_magic_cost, f.modifier_coefficient(q("GE_ZHQ_MagicCost_Wizard_Q1.json")));
    GS_TRY(p.q2_magic_cost, f.modifier_coefficient(q("GE_ZHQ_MagicCost_Wizard_Q2.json")));
    GS_TRY(p.q_cooldown, f.duration(q("GE_ZHQ_Cooldown_WizardQ_ApplyCD.json")));
    GS_TRY(p.q_cooldown_2, f.duration(q("GE_ZHQ_Cooldown_WizardQ_ApplyCD_2.json")));
    const std::string qa = q("GA_ZHQ_Wizard_Q_New.json");
    GS_TRY(p.q_max_charge_time, f.default_number(qa, "MaxChargeTime"));
    // The ability's own value wins, and the shared base is asked only when it has none.
    // `MaxChargeTime` was just read from the same defaults, so a failure here means this key is
    // absent or not a number, not that the file is unreadable.
    if (auto r = f.default_number(qa, "ReturnEnergyRate")) {
        p.q_return_energy_rate = *r;
    } else {
        GS_TRY(p.q_return_energy_rate,
               f.default_number("../../Ability/GameAbility/Skill/GA_ZHQ_MultiLevel_Charge_Skill_Base.json",
                                "ReturnEnergyRate"));
    }
    GS_TRY(p.q_max_distance, f.default_number(qa, "MaxDistance"));
    // Same fallback as for the energy rate, but to a different base file. If the base has no value
    // either, the build fails.
    if (auto r = f.default_number(qa, "MaxUnselectAngle")) {
        p.q_max_unselect_angle = static_cast<float>(*r);
    } else {
        GS_TRY(p.q_max_unselect_angle,
               f.default_number("../../Ability/GameAbility/Skill/GA_ZHQ_Charge_Skill_Base.json",
                                "MaxUnselectAngle"));
    }
    // The two lists below need the raw JSON, so the defaults entry is fetched itself. The file is
    // already cached, and the pointer remains good while `f` lives.
    const Json* defaults = nullptr;
    GS_TRY(defaults, f.defaults(qa));
    const Json& restrict = jget(*defaults, "RestrictWeapon");
    if (!restrict.is_array()) return fail("RestrictWeapon");
    constexpr std::string_view kPrefix = "EZhqEquipSubType::ZhqEquipSubTypeEquip";
    // Only entries with the full prefix are kept, with the prefix removed, so
    // "EZhqEquipSubType::ZhqEquipSubTypeEquipBow" would be stored as "Bow". Other entries are
    // dropped without an error, and an empty array gives an empty list.
    for (const Json& e : restrict) {
        auto t = jtext(e);
        if (t && t->starts_with(kPrefix)) p.q_restrict_weapons.emplace_back(t->substr(kPrefix.size()));
    }
    const Json& spawn = jget(*defaults, "ProjectileSpawnData");
    if (!spawn.is_array()) return fail("ProjectileSpawnData");
    GS_TRY(p.q_spawn_delays, spawn_delays(spawn));
    const std::string e3 = q("Wizard_E2/GA_ZHQ_Wizard_E3.json");
    GS_TRY(p.e3_cooldown, f.duration(q("Wizard_E2/GE_ZHQ_Cooldown_Wizard_E3.json")));
    GS_TRY(p.e3_radius, f.default_number(e3, "Radius"));
    GS_TRY(p.e3_hit_back_distance, f.default_number(e3, "HitBackDistance"));
    GS_TRY(p.e3_knock_back_duration, f.default_number(e3, "KnockBackDuration"));
    const std::string slow = q("Wizard_E2/GE_ZHQ_Buff_Wizard_E3_SlowDown.json");
    double m = 0;
    GS_TRY(m, f.first_modifier_value(slow, "slow magnitude"));
    // Stored as the share of speed that remains: a magnitude of 0.4 gives a factor of 0.6.
    p.e3_slow_factor = 1.0 - m;
    GS_TRY(p.e3_slow_duration, f.duration(slow));
    const std::string small = q("B_ZHQ_Track_Projectile_WizardQ2_Spline_New.json");
    const Json* box = nullptr;
    // The lookup's own error is dropped for a short label, which is used again below when the
    // entry exists but its X isn't a number.
    auto small_box = f.named(small, "BoxCollision_GEN_VARIABLE", "BoxExtent");
    if (!small_box) return fail("small box");
    box = *small_box;
    GS_TRY(p.q2_box_extent_x, require(jnumber(jget(*box, "X")), "small box"));
    // No rule reads the small shot's blast radius: missing reads as 0.
    p.q2_explode_radius = static_cast<float>(
        f.named_number(small, "Default__", "ExplodeRadius", "small ExplodeRadius").value_or(0.0));
    const std::string big = q("B_ZHQ_Normal_Projectile_WizardQ3.json");
    GS_TRY(p.q3_initial_speed, f.named_number(big, "ProjectileMovement_GEN_VARIABLE", "InitialSpeed", "big InitialSpeed"));
    GS_TRY(p.q3_max_speed, f.named_number(big, "ProjectileMovement_GEN_VARIABLE", "MaxSpeed", "big MaxSpeed"));
    GS_TRY(p.q3_acc_mag, f.named_number(big, "Default__", "AccMag", "big AccMag"));
    auto big_box = f.named(big, "BoxCollision_GEN_VARIABLE", "BoxExtent");
    if (!big_box) return fail("big box");
    GS_TRY(p.q3_box_extent_x, require(jnumber(jget(**big_box, "X")), "big box"));
    // Required here, while the small shot's blast radius may be missing.
    GS_TRY(p.q3_explode_radius, f.named_number(big, "Default__", "ExplodeRadius", "big ExplodeRadius"));
    GS_TRY(p.q3_hitback_distance, f.named_number(big, "Default__", "Hitback Distance", "Hitback Distance"));
    const std::string floating = q("GE_ZHQ_Buff_Floating_SpeedDown.json");
    GS_TRY(m, f.first_modifier_value(floating, "floating slow"));
    // `m` is reused from the slow above but stored by another convention: 0.4 becomes -0.4 here,
    // not 0.6. The two fields can't be swapped for each other.
    p.floating_slow_magnitude = -m;
    GS_TRY(p.floating_slow_duration, f.duration(floating));
    // The only wizard value set in code; the rest come from the files, the tables or the
    // attributes.
    p.fixed_rate = 0.15f;
    return p;
}

Result<ClassParams> lich(HeroFiles& f, const AttributeMap& attrs) {
    class_params::Lich p;
    p.power_max = attribute(attrs, kSoulMax);
    std::vector<CurveKey> radius, speed;
    GS_TRY(radius, f.curve_keys("Lich/GameAbility/SnowStormAreaRadius.json"));
    // Must come before the `front` and `back` calls below, which are undefined on an empty vector.
    // `curve_keys` itself accepts an empty list.
    if (radius.empty()) return fail("SnowStormAreaRadius");
    GS_TRY(speed, f.curve_keys("Lich/GameAbility/SnowStormMoveSpeedFactor.json"));
    if (speed.empty()) return fail("SnowStormMoveSpeedFactor");
    // Each curve is reduced to its first value, and the duration is the time of the last radius
    // key. Keys (0, 300) and (8, 600) give a radius of 300 and a duration of 8; the 600 isn't
    // kept.
    p.snow_storm_radius = radius.front().value;
    p.snow_storm_move_speed_factor = speed.front().value;
    p.snow_storm_duration = radius.back().time;
    GS_TRY(p.q_ice_damage_rate, f.row("GE_ZHQ_Damage_Instant_Lich_Q_Ice.MoveFactorRate"));
    GS_TRY(p.q_ice_stage2_damage_rate, f.row("GE_ZHQ_Damage_Instant_Lich_Q_Ice_Stage2.MoveFactorRate"));
    GS_TRY(p.fridge_heal_magnitude, f.row("GE_Lich_FridgeHeal.ScalableFloatMagnitude"));
    GS_TRY(p.fridge_heal_max_hp_rate, f.row("GE_Lich_FridgeHeal.Heal.MaxHPRate"));
    GS_TRY(p.q_ice_dot_duration, f.row("GE_Buff_DOT_Lich_Q_Ice.Duration"));
    GS_TRY(p.q_dot_damage_rate, f.row("GE_ZHQ_Damage_OverTime_Lich_Q_Dot.MoveFactorRate"));
    GS_TRY(p.q_dot_damage_interval,
           f.any_number("Lich/GameAbility/Lich_Q_DOT/GA_ZHQ_Lich_Q_DOT_Passive.json", "DamageInterval"));
    GS_TRY(p.q_dot_heal_base, f.row("GE_ZHQ_Heal_Lich_Q_DOT.Base"));
    GS_TRY(p.q_dot_heal_factor, f.row("GE_ZHQ_Heal_Lich_Q_DOT.MoveFactor"));
    GS_TRY(p.q_dot_explode_damage_rate, f.row("GE_ZHQ_Damage_Instant_Lich_Q_Dot.MoveFactorRate"));
    const std::string explode = "Lich/GameAbility/Lich_Q_DOT/GA_ZHQ_Lich_Q_DOT_Explode_Passive.json";
    GS_TRY(p.q_dot_explode_radius, f.any_number(explode, "ExplodeRadius"));
    // No rule reads the burst's delay: missing reads as 0.
    p.q_dot_explode_delay = static_cast<float>(f.any_number(explode, "ExplodeDelayTime").value_or(0.0));
    GS_TRY(p.ice_armor_shield_factor, f.row("GE_ZHQ_Buff_Lich_E_IceArmor_AddShield_1.MoveFactor"));
    GS_TRY(p.ice_armor_duration, f.row("GE_ZHQ_Buff_Lich_E_IceArmor.Duration"));
    GS_TRY(p.ice_armor_counter_range,
           f.any_number("Lich/GameAbility/Lich_E_IceArmor/GA_ZHQ_Lich_E_IceArmor_Passive.json", "CounterRange"));
    return p;
}

// Both power values are optional attributes, so their absence doesn't end the build. The table
// rows and ability numbers that follow are all required.
Result<ClassParams> priest(HeroFiles& f, const AttributeMap& attrs) {
    class_params::Priest p;
    p.power_max = attribute(attrs, kMagicMax);
    p.power_regen = attribute(attrs, kMagicRegen);
    GS_TRY(p.q_aoe_heal_base, f.row("GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.Base"));
    GS_TRY(p.q_aoe_heal_additive, f.row("GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.AdditiveHeal"));
    GS_TRY(p.q_aoe_attack_boost_rate, f.row("GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.ArttackBoostRateToBase"));
    GS_TRY(p.q_aoe_damage_rate, f.row("GE_ZHQ_Damage_Instant_Priest_Q_AOE.MoveFactorRate"));
    GS_TRY(p.q_single_heal.base, f.row("GE_ZHQ_HealSingle_Basic_Priest_Q.Base"));
    GS_TRY(p.q_single_heal.additive, f.row("GE_ZHQ_HealSingle_Basic_Priest_Q.Additive"));
    GS_TRY(p.q1_single_heal.base, f.row("GE_ZHQ_HealSingle_Basic_Priest_Q1.Base"));
    GS_TRY(p.q1_single_heal.additive, f.row("GE_ZHQ_HealSingle_Basic_Priest_Q1.Additive"));
    GS_TRY(p.invincible_magnitude, f.row("GE_ZHQ_Buff_Priest_Invincible.ScalableFloatMagnitude"));
    const std::string inv = "Priest/GameAbility/Priest_E_Invincible/GA_ZHQ_Priest_E_DoubleCharge.json";
    // Scratch value for both charge counts. Each must be clamped into its field before the next
    // read overwrites it.
    double n = 0;
    GS_TRY(n, f.any_number(inv, "DoubleChargeCount"));
    p.invincible_charges = count_u8(n);
    GS_TRY(p.invincible_recharge, f.any_number(inv, "BaseCoolDown"));
    GS_TRY(p.shield_factor, f.row("GE_ZHQ_Buff_Priest_E_ShieldAOE_AddShield_1.MoveFactor"));
    GS_TRY(p.shield_duration, f.row("GE_ZHQ_Buff_Priest_E_ShieldAOE_AddShield.Duration"));
    const std::string sh = "Priest/GameAbility/Priest_E_ShieldAOE/GA_ZHQ_Priest_E_ShieldAOE_DoubleCharge.json";
    GS_TRY(n, f.any_number(sh, "DoubleChargeCount"));
    p.shield_charges = count_u8(n);
    GS_TRY(p.shield_recharge, f.any_number(sh, "BaseCoolDown"));
    return p;
}

// Takes only the maximum from the attributes; no regeneration value is set, unlike for the wizard
// and the priest.
Result<ClassParams> deathknight(HeroFiles& f, const AttributeMap& attrs) {
    class_params::Deathknight p;
    p.power_max = attribute(attrs, kSoulMax);
    GS_TRY(p.q_damage_rate, f.row("GE_ZHQ_Damage_Instant_DeathKnightQ.MoveFactorRate"));
    GS_TRY(p.q_damage_rate_2, f.row("GE_ZHQ_Damage_Instant_DeathKnightQ.MoveFactorRate2"));
    const std::string passive = "DeathKnight/GameAbility/GA_ZHQ_DeathKnightQ_Passive.json";
    GS_TRY(p.q_radius, f.any_number(passive, "Radius"));
    GS_TRY(p.q_damage_interval, f.any_number(passive, "DamageInterval"));
    GS_TRY(p.q_time, f.exchange("DeathKnightQ_Time"));
    GS_TRY(p.e_damage_rate, f.row("GE_ZHQ_Damage_Instant_DeathKnightE.MoveFactorRate"));
    return p;
}

Result<ClassParams> druid(HeroFiles& f, const AttributeMap& attrs,
                          const whorl::Result<TreantValues>& treant) {
    class_params::DruidPanther p;
    p.power_max = attribute(attrs, kNaturalMax);
    GS_TRY(p.active_q_energy_cost, f.row("GE_ZHQ_NaturalEnergyCost_DruidPanther_ActiveQ.CurNaturalEnergy"));
    GS_TRY(p.panther_energy_reduce, f.row("GE_ZHQ_DruidPanther_PantherNEReduce.CurNaturalEnergy"));
    GS_TRY(p.transform_move_speed, f.row("GE_ZHQ_DruidPanther_Q_Transform.MoveSpeedBase"));
    GS_TRY(p.e_panther_damage_rate, f.row("GE_ZHQ_Damage_Instant_DruidPanther_E_Panther.MoveFactorRate"));
    GS_TRY(p.e_human_damage_rate, f.row("GE_ZHQ_Damage_InstantDruidPanther_E_Human.MoveFactorRate"));
    GS_TRY(p.e_time, f.exchange("DruidE_Time"));
    GS_TRY(p.e_heal_rate, f.row("GE_ZHQ_DruidPanther_E_Heal.MoveFactorRate"));
    GS_TRY(p.double_seeds_recharge,
           f.any_number("DruidPanther/GameAbility/GA_ZHQ_DruidPanther_DoubleSeeds.json", "BaseCoolDown"));
    GS_TRY(p.double_heal_recharge,
           f.any_number("DruidPanther/GameAbility/GA_ZHQ_DruidPanther_DoubleHeal.json", "BaseCoolDown"));
    // The treant result was produced by the caller and is checked last, so a fault in the druid's
    // own data is reported first. If it failed, the whole druid build fails with that error.
    if (!treant) return std::unexpected(treant.error());
    p.treant_sight_distance = treant->sight_distance;
    // Keeps the hit tick at 1 or later: 0 becomes 1, and 5 stays 5.
    p.treant_attack_hit_tick = std::max<std::uint32_t>(treant->attack_hit_tick, 1);
    p.treant_attack_value = treant->attack_value;
    return p;
}

#undef GS_TRY

}  // namespace

whorl::Result<ClassParams> class_skills_load_tables(const AssetRoot& root, const ConfigTables& tables,
                                                    const EnRoleCareerType& career,
                                                    const whorl::Result<TreantValues>& treant) {
    const std::int32_t n = career.number();
    // Lets through 1, 3 and 4 to 8, so career 2, for example, is refused before any file is
    // touched. The `switch` below relies on this check.
    if (n != 1 && n != 3 && (n < 4 || n > 8)) {
        return fail(fmt::format("no skills for {} yet", career_text(career)));
    }
    const auto folder = root.find(kHeroFolder);
    if (!folder || !std::filesystem::is_directory(*folder)) {
        // The root in use, not a fixed name: the data may live anywhere.
        return fail(fmt::format("decoded hero assets not found under {}",
                                (root.root / "json").string()));
    }
    // The cache lives for this one call. Builders must copy what they need into the parameters,
    // because pointers into the documents end with it.
    HeroFiles files(*folder, tables);
    // Read up front so that a missing or broken curve table is reported the same way for every
    // class, before any class-specific read. The parsed table stays cached for `row`.
    if (auto table = files.json("CareerSkillDamageCurveTable.json"); !table)
        return std::unexpected(table.error());
    AttributeMap attrs;
    // Careers 1 and 3 use no attributes, so a failure in the attribute tables can't stop those two
    // from loading.
    if (n != 1 && n != 3) {
        auto a = level_one(tables, career);
        if (!a) return std::unexpected(a.error());
        attrs = std::move(*a);
    }
    switch (n) {
        case 1: return swordmaster(files);
        case 3: return rogue(files);
        case 4: return priest(files, attrs);
        case 5: return wizard(files, attrs);
        case 6: return deathknight(files, attrs);
        case 7: return lich(files, attrs);
        // Only career 8 can get here, given the check at the top. A career newly admitted there
        // needs its own case, or it would be built as a druid.
        default: return druid(files, attrs, treant);
    }
}

ClassSkillTables class_skills_load_all(const AssetRoot& root, const ConfigTables& tables,
                                       const whorl::Result<TreantValues>& treant) {
    ClassSkillTables out;
    // This order fixes the order of both the loaded classes and the warnings. It is the same
    // sequence that `class_skills_of_career` uses to number the variants.
    for (std::int32_t n : {1, 3, 5, 7, 4, 6, 8}) {
        const EnRoleCareerType career = EnRoleCareerType::from_number(n);
        auto params = class_skills_load_tables(root, tables, career, treant);
        if (params) {
            out.classes.push_back(std::move(*params));
        } else {
            out.warnings.push_back(fmt::format("{} skills unavailable: {}", career_text(career),
                                               params.error().chain()));
        }
    }
    return out;
}

// The pointer returned leads into the caller's storage, so it is valid only while that list is
// neither changed nor destroyed.
const ClassParams* class_skills_of_career(std::span<const ClassParams> classes,
                                          const EnRoleCareerType& career) {
    // A career's position in this list is its variant index: career 5 stands at position 2, so its
    // entry holds alternative 2 of `ClassParams`. Reordering either the list or the variant alone
    // would return another class's parameters.
    constexpr std::int32_t kOrder[] = {1, 3, 5, 7, 4, 6, 8};
    const auto at = std::ranges::find(kOrder, career.number());
    if (at == std::end(kOrder)) return nullptr;
    const auto variant = static_cast<std::size_t>(at - std::begin(kOrder));
    // Compares the variant index because failed classes close up the list: if career 1 didn't
    // load, the wizard sits at position 1 but still holds variant 2.
    for (const ClassParams& p : classes)
        if (p.index() == variant) return &p;
    return nullptr;
}

}  // namespace gs_sim
