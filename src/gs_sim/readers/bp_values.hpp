#pragma once
// Single values pulled out of blueprint exports (vectors, magnitudes, curve
// rows, required numbers of a class chain) and the fixed texts of the errors
// that the loaders raise when one is missing.
//
// Indexing follows one rule everywhere: a key of a value that is not an object,
// or a missing member, gives null, so chains of keys never fail half-way.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/curve_key.hpp"
#include "gs_sim/readers/blueprint.hpp"

namespace gs_sim {

// The member, or a null value.
const Json& jget(const Json& value, std::string_view key);
// Chained members: jpath(v, {"A", "B"}) is v["A"]["B"] with nulls for gaps.
const Json& jpath(const Json& value, std::initializer_list<std::string_view> keys);
// A JSON number of any kind as a double.
std::optional<double> jnumber(const Json& value);
// A double as the nearest 32-bit float (infinity beyond the float range),
// with no undefined cast.
float to_f32(double d);
std::optional<float> jnumber_f32(const Json& value);
// The text of a string value.
std::optional<std::string_view> jtext(const Json& value);
// The first element of an export list whose "Type" is `type`; nullptr when
// there is none or the document is not a list.
const Json* first_export_of_type(const Json& document, std::string_view type);
// IEEE total order of 32-bit floats (-0 before +0, NaNs at the ends), so
// sorts and minimum searches over data stay well defined.
bool total_less(float a, float b);

struct Vec3f {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3f&) const = default;
};

// "X", "Y", "Z"; a part that is missing or not a number reads as 0.
Vec3f json_read_xyz(const Json& object);
// The value's vector when it is an object, else `fallback`.
Vec3f json_read_xyz_or(const Json& value, Vec3f fallback);
// The first "CollisionResponses"."ResponseArray" entry for the channel decides:
// true when its "Response" ends in "::2" (and is at least 3 bytes).
bool json_collision_response_for_channel(const Json* object, std::string_view channel);
// [[x, y, z, ...], [x, y, z, ...], ...] as its first two points; nothing when
// either is missing, too short or holds a non-number in its first three.
std::optional<std::pair<Vec3f, Vec3f>> json_read_point_pair(const Json& value);

// Whether `point` lies within `height` of the reference's height and within
// `distance` of it horizontally (both bounds inclusive; NaN fails).
bool within_height_and_distance(Vec3f reference, float height, float distance, Vec3f point);

std::optional<double> ability_json_scalable_float(
    const Json& object);  // "ScalableFloatMagnitude"."Value"
std::optional<double> ability_json_modifier_magnitude(
    const Json& object);  // "ModifierMagnitude"."ScalableFloatMagnitude"."Value"
std::optional<float> duration_magnitude_f32(const Json& object);  // "DurationMagnitude"...
// The first modifier of a "Modifiers" list on the attribute
// ("Attribute"."AttributeName"); nullptr when none is, or the list is none.
const Json* ability_json_modifier_on(const Json& modifiers, std::string_view attribute);
// The magnitude of the first modifier on the attribute, as f32; nothing when
// that modifier has no numeric magnitude (a later one is not asked) or none is on it.
std::optional<float> ability_json_has_attribute(const Json& modifiers, std::string_view attribute);
// The first "MoveSpeedRate" modifier whose "ModifierOp" ends in "::4".
const Json* ability_json_move_speed_rate_modifier(const Json& modifiers);
// The first execution whose "CalculationClass"."ObjectName" contains the class.
std::optional<double> affixes_execution_modifier_value(const Json& executions,
                                                       std::string_view calculation_class);
// The modifier when it captures "MoveFactorRate", else nullptr.
const Json* ge_captures_move_factor_rate(const Json& modifier);
// Modifiers capturing "MoveFactorRate", in order across all executions.
std::vector<const Json*> execution_next_captured_attribute(const Json& executions);
// An element's first member (in key order) of at least 10 bytes beginning
// "SpawnDelay"; an element without one, or holding a non-number, fails with
// "SpawnDelay".
whorl::Result<float> json_find_spawn_delay(const Json& element);
// Every element's spawn delay in array order, or the first element's failure.
whorl::Result<std::vector<float>> spawn_delays(const Json& array);
// The first "VectorParameterValues" entry named "EmissiveColor" of any export.
std::optional<Json> material_read_emissive_color(const Json& document);
// "R", "G", "B" of the value (a part that is missing or not a number reads as
// 1); `fallback` when there is no value.
std::array<float, 3> json_read_rgb_colour(const std::optional<Json>& value,
                                          std::array<float, 3> fallback);

// The key's value in the first chain level whose class defaults hold it, when
// that value is a number; nothing otherwise (a later level is not asked).
std::optional<double> exports_chain_number(const std::vector<ClassChainLevel>& chain,
                                           std::string_view key);
// Required numbers of a class chain: the first property object holding the key
// decides, whatever its value.
std::optional<float> ability_json_has_key(const std::vector<const Json*>& objects,
                                          std::string_view key);
whorl::Result<float> exports_required_f32(std::string_view label,
                                          const std::vector<const Json*>& objects,
                                          std::string_view key);  // "{label}: no {key}"
// The same over a class chain's levels (their class defaults).
whorl::Result<float> export_records_required_f32(std::string_view label,
                                                 const std::vector<ClassChainLevel>& chain,
                                                 std::string_view key);
// The key's value in the first object that holds it as a number (an object
// holding it as another kind is passed over), or nothing.
std::optional<double> exports_have_number(const std::vector<const Json*>& objects,
                                          std::string_view key);
whorl::Result<double> exports_required_f64(std::string_view label,
                                           const std::vector<const Json*>& objects,
                                           std::string_view key);  // "{label} {key}"

// First export's "Rows".<row>."Keys"[0]."Value"; "curve row {row}" otherwise.
whorl::Result<double> curve_table_row_value(const Json& document, std::string_view row);
// The staff and class-skill tables read their curve rows alike.
inline whorl::Result<double> staffs_curve_table_row_value(const Json& document,
                                                          std::string_view row) {
    return curve_table_row_value(document, row);
}
inline whorl::Result<double> skills_curve_table_row_value(const Json& document,
                                                          std::string_view row) {
    return curve_table_row_value(document, row);
}
inline constexpr std::string_view kHeroAttributeCurve =
    "/Game/ZHQ/Ability/Data/Attributes/HeroAttributeCurve";
// A row of the hero attribute curve (its extracted copy only), as
// `staffs_curve_table_row_value` reads it; nothing when the file or the row is missing.
std::optional<double> staffs_hero_attr_curve_value(const AssetRoot& root, std::string_view row);
// First export's "Properties"."FloatCurves"."Keys", read strictly.
whorl::Result<std::vector<CurveKey>> curve_asset_float_curves_keys(const Json& document);

// Option adapters: a missing value becomes an error with a fixed text.
template <class T>
whorl::Result<T> require(std::optional<T> value, std::string message) {
    if (value) return std::move(*value);
    return std::unexpected(whorl::Error(std::move(message)));
}
std::string context_not_decoded(std::string_view what);                       // "{} not decoded"
std::string context_no_spawn_actor(std::string_view what);                    // "{}: no SpawnActor"
std::string context_ge_damage_aoe(std::string_view what);                     // "{} GE_Damage_Aoe"
std::string context_bolt(std::string_view what);                              // "bolt {}"
std::string context_thunder_area(std::string_view what);                      // "thunder area {}"
std::string context_no_cooldown(std::string_view asset);                       // "{}: no cooldown"
std::string context_no_fixed_damage_effect(std::string_view asset);
std::string context_no_spawn_num(std::string_view what);       // "{}: no SpawnNum"
std::string context_no_key_f32(std::string_view asset, std::string_view key);  // "{}: no {}"
std::string context_no_max_exist_time(std::string_view asset);  // "{}: no MaxExistTime"
std::string context_no_spawn_size(std::string_view asset);      // "{}: no SpawnSize"
std::string context_no_explode_radius(std::string_view asset);  // "{}: no ExplodeRadius"
std::string context_no_min_hold_time(std::string_view asset);   // "{}: no MinHoldTime"
// A missing value of any kind under a text the caller chooses ("charge curve empty").
template <class T>
whorl::Result<T> context_record32(std::optional<T> value, std::string text) {
    return require(std::move(value), std::move(text));
}
template <class T>
whorl::Result<T> context_string(std::optional<T> value, std::string text) {
    return require(std::move(value), std::move(text));
}
template <class T>
whorl::Result<T> context_triple(std::optional<T> value, std::string text) {
    return require(std::move(value), std::move(text));
}
template <class T>
whorl::Result<T> context_value_ref(std::optional<T> value, std::string text) {
    return require(std::move(value), std::move(text));
}
template <class T>
whorl::Result<T> context_slice(std::optional<T> value, std::string text) {
    return require(std::move(value), std::move(text));
}
// Context adapters: a failure is wrapped under these texts.
std::string context_reading_path(std::string_view path);  // "reading {}"
// A failed read under the file's path: the path is the message, the failure its cause.
whorl::Error context_path(whorl::Error failure, std::string_view path);
std::string context_parsing_path(std::string_view path);  // "parsing {}"
// A failed write under "writing {path}", the failure kept as its cause.
whorl::Error context_writing_path(whorl::Error failure, std::string_view path);
std::string context_weapon_imports_missing(
    std::string_view file);  // "{} missing (tools/rebuild_data.sh)"
std::string context_label_key(std::string_view label, std::string_view key);  // "{}: {}"
std::string context_no_decoded_animations(
    std::string_view monster);  // "no decoded animations for {}"

// The member under `key`, first inserting {"ResponseArray": []} when absent.
Json& entry_or_insert_response_array(Json& object, std::string_view key);
// The member under `key`, first inserting a copy of `value` when absent.
Json& entry_or_insert_clone(Json& object, std::string_view key, const Json& value);

}  // namespace gs_sim

namespace gs_sim {

// The first chain level holding "Modifiers" decides: its first
// "MoveSpeedPercent" modifier's magnitude.
std::optional<double> ability_json_attribute_magnitude(const AssetRoot& root,
                                                       std::string_view package_path);
// A throwable effect's fixed damage: in the first level of the chain whose
// class defaults hold "Executions", the first execution whose calculation
// class names "ZhqFixedDamageExecution"; its first calculation modifier's
// magnitude when that is a number. Later levels are not searched once one
// holds "Executions".
std::optional<double> throwables_has_fixed_damage(const std::vector<ClassChainLevel>& chain);
// The "ChargeRollback" number along the asset's class chain.
std::optional<double> ability_json_charge_rollback(const AssetRoot& root,
                                                   std::string_view package_path);
// Each element's "FloatCurve"."Keys", else its "Properties"."FloatCurve"."Keys".
std::vector<const Json*> crossbow_next_curve_keys(const Json& exports);

// A damage effect's execution: the "MoveFactorRate" magnitude of its
// calculation modifiers (the first one whose operation ends in "::3" fixes
// it, else the last one met) and its attack element, 0 to 5. Errors:
// "{path}: no Executions", "{path}: no MoveFactorRate".
struct DamageExecution {
    double rate = 0;
    std::uint8_t element = 0;
    bool operator==(const DamageExecution&) const = default;
};
whorl::Result<DamageExecution> ability_json_damage_execution(const AssetRoot& root,
                                                             std::string_view package_path);

// The package path of the first reference under the key (one reference, or
// the first of a list that has an "ObjectPath"), or nothing.
std::optional<std::string> reference_path_under(const std::vector<const Json*>& objects,
                                                std::string_view key);
// The damage execution of the first reference under the key whose effect
// reads; "<label> <key>" when none does.
whorl::Result<DamageExecution> ability_json_damage_execution_under_key(
    const AssetRoot& root, std::string_view label, const std::vector<const Json*>& objects,
    std::string_view key);
// The "ChargeRollback" of the effect behind the first reference under the key.
std::optional<double> ability_json_charge_rollback_under_key(
    const AssetRoot& root, const std::vector<const Json*>& objects, std::string_view key);

// The "Properties" of each export that holds "BaseCoolDown", in order.
std::vector<const Json*> exports_first_with_base_cooldown(const Json& exports);

}  // namespace gs_sim
