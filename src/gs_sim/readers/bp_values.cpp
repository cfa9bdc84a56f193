/*
 * Turns members of parsed blueprint exports into numbers, texts, vectors and gameplay-effect
 * values. At the bottom, jget and jpath answer a missing key or a non-object with one shared null
 * value, so a gap anywhere in a path reaches the typed readers as an ordinary null. Above them sit
 * the readers of modifiers and executions, and lookups over a class chain whose property objects
 * run from most derived to least. The required variants turn an empty result into an error that
 * names what was sought. Returned pointers, references and string views point into the document or
 * chain passed in, which must outlive them.
 */
#include "gs_sim/readers/bp_values.hpp"

#include <fmt/core.h>

#include <cmath>
#include <compare>
#include <limits>

#include "gs_sim/readers/bp_lists.hpp"

namespace gs_sim {

namespace {
// A static object, so the references handed out by jget stay valid after the call.
const Json& null_json() {
    static const Json kNull = nullptr;
    return kNull;
}
// The suffixes passed here include the "::", so "::12" does not pass for "::2".
bool ends_with_response(const Json& v, std::string_view suffix) {
    auto t = jtext(v);
    return t && t->size() >= 3 && t->ends_with(suffix);
}
const Json& first_export(const Json& document) {
    if (!document.is_array() || document.empty()) return null_json();
    return document.front();
}
}  // namespace

// A key that holds null and a key that is absent look the same to the caller. The reference points
// into `value`, so do not keep it when `value` is a temporary.
const Json& jget(const Json& value, std::string_view key) {
    if (!value.is_object()) return null_json();
    auto it = value.find(key);
    return it == value.end() ? null_json() : *it;
}

// No early exit is needed: once a step is missing, each further jget on null gives null again. An
// empty key list returns `value` itself.
const Json& jpath(const Json& value, std::initializer_list<std::string_view> keys) {
    const Json* v = &value;
    for (auto k : keys) v = &jget(*v, k);
    return *v;
}

std::optional<double> jnumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

float to_f32(double d) {
    // Rounded as IEEE rounds to nearest: beyond the largest float by at least
    // half a step is infinity, below that the largest float. (A plain cast of
    // an out-of-range double is undefined.)
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    constexpr double kOverflow = 3.4028235677973366e38;  // FLT_MAX + half an ulp
    // 3.4028235e38 is above kMax but below kOverflow and gives the largest float, while 1e39 gives
    // infinity. NaN fails this comparison and goes through the cast below.
    if (std::abs(d) > kMax) {
        const float big = std::abs(d) >= kOverflow ? std::numeric_limits<float>::infinity()
                                                   : std::numeric_limits<float>::max();
        return d < 0 ? -big : big;
    }
    return static_cast<float>(d);
}

std::optional<float> jnumber_f32(const Json& value) {
    auto d = jnumber(value);
    if (!d) return std::nullopt;
    return to_f32(*d);
}

// The view points at the string inside the document, without a copy.
std::optional<std::string_view> jtext(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return std::string_view(value.get_ref<const std::string&>());
}

const Json* first_export_of_type(const Json& document, std::string_view type) {
    if (!document.is_array()) return nullptr;
    for (const auto& exp : document) {
        auto t = jtext(jget(exp, "Type"));
        if (t && *t == type) return &exp;
    }
    return nullptr;
}

// Unlike `<`, this orders NaN too and puts -0 before +0, so a sort that uses it keeps a valid
// ordering on any input.
bool total_less(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::less; }

// Missing components read as 0, and a value that is not an object reads as the zero vector. Use
// json_read_xyz_or where absence must be told apart.
Vec3f json_read_xyz(const Json& o) {
    return {jnumber_f32(jget(o, "X")).value_or(0.0f), jnumber_f32(jget(o, "Y")).value_or(0.0f),
            jnumber_f32(jget(o, "Z")).value_or(0.0f)};
}

std::optional<std::pair<Vec3f, Vec3f>> json_read_point_pair(const Json& value) {
    if (!value.is_array() || value.size() < 2) return std::nullopt;
    auto triple = [](const Json& p) -> std::optional<Vec3f> {
        // Points are arrays here, not X/Y/Z objects. Extra elements are ignored, but one missing
        // number among the six discards the whole pair.
        if (!p.is_array() || p.size() < 3) return std::nullopt;
        const auto x = jnumber_f32(p[0]), y = jnumber_f32(p[1]), z = jnumber_f32(p[2]);
        if (!x || !y || !z) return std::nullopt;
        return Vec3f{*x, *y, *z};
    };
    const auto a = triple(value[0]);
    const auto b = triple(value[1]);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

Vec3f json_read_xyz_or(const Json& value, Vec3f fallback) {
    // The fallback replaces the whole vector or nothing: {"X": 5} gives (5, 0, 0) whatever the
    // fallback holds.
    return value.is_object() ? json_read_xyz(value) : fallback;
}

std::array<float, 3> json_read_rgb_colour(const std::optional<Json>& value,
                                          std::array<float, 3> fallback) {
    // Only an absent optional takes the fallback. A value that is present but lacks a channel, or
    // is null, reads that channel as 1.
    if (!value) return fallback;
    return {jnumber_f32(jget(*value, "R")).value_or(1.0f),
            jnumber_f32(jget(*value, "G")).value_or(1.0f),
            jnumber_f32(jget(*value, "B")).value_or(1.0f)};
}

bool json_collision_response_for_channel(const Json* object, std::string_view channel) {
    // A null object, a missing array and an unlisted channel all give false, so false does not
    // show that the channel was listed.
    if (object == nullptr || !object->is_object()) return false;
    const Json& arr = jpath(*object, {"CollisionResponses", "ResponseArray"});
    if (!arr.is_array()) return false;
    // The channel's first entry alone decides: a later entry of the same
    // channel (a parent's, say) does not overrule it.
    for (const auto& entry : arr) {
        auto c = jtext(jget(entry, "Channel"));
        if (c && *c == channel) return ends_with_response(jget(entry, "Response"), "::2");
    }
    return false;
}

bool within_height_and_distance(Vec3f reference, float height, float distance, Vec3f point) {
    // Written as a negated `<=` so that a NaN height fails the test. Both limits are inclusive,
    // and the distance is measured in the XY plane only: with height 50 and distance 5, an offset
    // of (3, 4, 50) is inside.
    if (!(std::fabs(point.z - reference.z) <= height)) return false;
    const float dx = point.x - reference.x, dy = point.y - reference.y;
    return std::sqrt(dx * dx + dy * dy) <= distance;
}

// Expects the object that directly holds "ScalableFloatMagnitude"; ability_json_modifier_magnitude
// starts one level further out, at the modifier.
std::optional<double> ability_json_scalable_float(const Json& o) {
    return jnumber(jpath(o, {"ScalableFloatMagnitude", "Value"}));
}

std::optional<double> ability_json_modifier_magnitude(const Json& o) {
    return jnumber(jpath(o, {"ModifierMagnitude", "ScalableFloatMagnitude", "Value"}));
}

std::optional<float> duration_magnitude_f32(const Json& o) {
    return jnumber_f32(jpath(o, {"DurationMagnitude", "ScalableFloatMagnitude", "Value"}));
}

// Returns the first match even if its magnitude turns out to be unusable. A modifier without a
// text name gives an empty optional, which equals no attribute.
const Json* ability_json_modifier_on(const Json& modifiers, std::string_view attribute) {
    if (!modifiers.is_array()) return nullptr;
    for (const auto& m : modifiers)
        if (jtext(jpath(m, {"Attribute", "AttributeName"})) == attribute) return &m;
    return nullptr;
}

const Json* ability_json_move_speed_rate_modifier(const Json& modifiers) {
    if (!modifiers.is_array()) return nullptr;
    for (const auto& m : modifiers) {
        auto name = jtext(jpath(m, {"Attribute", "AttributeName"}));
        // Name and operation must both match, so a "MoveSpeedRate" modifier with another operation
        // is passed over and the search goes on.
        if (name && *name == "MoveSpeedRate" && ends_with_response(jget(m, "ModifierOp"), "::4"))
            return &m;
    }
    return nullptr;
}

std::optional<double> affixes_execution_modifier_value(const Json& executions,
                                                       std::string_view cls) {
    if (!executions.is_array()) return std::nullopt;
    for (const auto& e : executions) {
        auto name = jtext(jpath(e, {"CalculationClass", "ObjectName"}));
        // `cls` may be any part of the object name, since references wrap the class name in other
        // text.
        if (!name || name->find(cls) == std::string_view::npos) continue;
        const Json& mods = jget(e, "CalculationModifiers");
        // The first matching execution decides: if it has no modifiers the result is nothing, and
        // later executions are not tried. Only its first modifier is read.
        if (!mods.is_array() || mods.empty()) return std::nullopt;
        return ability_json_modifier_magnitude(mods.front());
    }
    return std::nullopt;
}

// Despite the bool-like name, this gives the magnitude of the first modifier on the attribute.
// Nothing can mean either no such modifier or one without a number.
std::optional<float> ability_json_has_attribute(const Json& modifiers, std::string_view attribute) {
    const Json* m = ability_json_modifier_on(modifiers, attribute);
    const auto v = m ? ability_json_modifier_magnitude(*m) : std::nullopt;
    return v ? std::optional<float>(to_f32(*v)) : std::nullopt;
}

// Returns the address of its argument, so the modifier must live in a document that outlasts the
// pointer.
const Json* ge_captures_move_factor_rate(const Json& modifier) {
    const auto name =
        jtext(jpath(modifier, {"CapturedAttribute", "AttributeToCapture", "AttributeName"}));
    return name && *name == "MoveFactorRate" ? &modifier : nullptr;
}

// Flattens the matches of all executions into one list, in execution order and then modifier
// order.
std::vector<const Json*> execution_next_captured_attribute(const Json& executions) {
    std::vector<const Json*> out;
    if (!executions.is_array()) return out;
    for (const auto& e : executions) {
        const Json& mods = jget(e, "CalculationModifiers");
        if (!mods.is_array()) continue;
        for (const auto& m : mods) {
            if (ge_captures_move_factor_rate(m) != nullptr) out.push_back(&m);
        }
    }
    return out;
}

whorl::Result<float> json_find_spawn_delay(const Json& element) {
    if (element.is_object()) {
        for (const auto& [key, value] : element.items()) {
            // Matches by prefix, so a key with something after "SpawnDelay" is accepted.
            if (key.size() >= 10 && key.starts_with("SpawnDelay")) {
                if (auto delay = jnumber_f32(value)) return *delay;
                // The first key with the prefix decides; if its value is not a number, the read
                // fails without trying another key.
                break;
            }
        }
    }
    return std::unexpected(whorl::Error("SpawnDelay"));
}

// No element is skipped: either delay i belongs to element i, or the whole read fails. A value
// that is not an array succeeds with an empty list.
whorl::Result<std::vector<float>> spawn_delays(const Json& array) {
    std::vector<float> out;
    if (!array.is_array()) return out;
    for (const auto& element : array) {
        auto delay = json_find_spawn_delay(element);
        if (!delay) return std::unexpected(std::move(delay).error());
        out.push_back(*delay);
    }
    return out;
}

std::optional<Json> material_read_emissive_color(const Json& document) {
    if (!document.is_array()) return std::nullopt;
    for (const auto& exp : document) {
        const Json& params = jpath(exp, {"Properties", "VectorParameterValues"});
        if (!params.is_array()) continue;
        for (const auto& p : params) {
            auto n = jtext(jpath(p, {"ParameterInfo", "Name"}));
            // A matching parameter without "ParameterValue" gives an optional that holds null, not
            // an empty one; json_read_rgb_colour would read that as 1, 1, 1 instead of its
            // fallback.
            if (n && *n == "EmissiveColor") return jget(p, "ParameterValue");
        }
    }
    return std::nullopt;
}

// The nearest level that has the key decides, so a value there that is not a number hides a
// parent's number. exports_have_number differs in this.
std::optional<double> exports_chain_number(const std::vector<ClassChainLevel>& chain,
                                           std::string_view key) {
    return jnumber(ability_json_chain_value(chain_defaults(chain), key));
}

// Gives the value itself, narrowed to float, not a yes or no. Nothing means either that the key is
// absent or that its first value is not a number.
std::optional<float> ability_json_has_key(const std::vector<const Json*>& objects,
                                          std::string_view key) {
    const Json* v = ability_json_chain_get(objects, key);
    return v ? jnumber_f32(*v) : std::nullopt;
}

whorl::Result<float> exports_required_f32(std::string_view label,
                                          const std::vector<const Json*>& objects,
                                          std::string_view key) {
    return require(ability_json_has_key(objects, key), context_no_key_f32(label, key));
}

whorl::Result<float> export_records_required_f32(std::string_view label,
                                                 const std::vector<ClassChainLevel>& chain,
                                                 std::string_view key) {
    return exports_required_f32(label, chain_defaults(chain), key);
}

// Asks each object in turn until one holds a number, passing over values of other types. Every
// pointer in `objects` must be non-null.
std::optional<double> exports_have_number(const std::vector<const Json*>& objects,
                                          std::string_view key) {
    for (const Json* object : objects)
        if (auto v = jnumber(jget(*object, key))) return v;
    return std::nullopt;
}

// Keeps the full double and words its error as "<label> <key>", unlike the float variant's
// "<label>: no <key>".
whorl::Result<double> exports_required_f64(std::string_view label,
                                           const std::vector<const Json*>& objects,
                                           std::string_view key) {
    const Json* v = ability_json_chain_get(objects, key);
    return require(v ? jnumber(*v) : std::nullopt, fmt::format("{} {}", label, key));
}

whorl::Result<double> curve_table_row_value(const Json& document, std::string_view row) {
    const Json& keys = jget(jget(jget(first_export(document), "Rows"), row), "Keys");
    std::optional<double> v;
    // The first key stands for the whole row; later keys are ignored and nothing is interpolated.
    if (keys.is_array() && !keys.empty()) v = jnumber(jget(keys.front(), "Value"));
    return require(v, fmt::format("curve row {}", row));
}

// Looks only in the extracted folder, not at a loose copy. The row reader's error is dropped, so a
// missing file and a missing row look alike to the caller.
std::optional<double> staffs_hero_attr_curve_value(const AssetRoot& root, std::string_view row) {
    const auto curve = ability_json_read_asset(root, kAssetsFolder, kHeroAttributeCurve);
    if (!curve) return std::nullopt;
    auto v = staffs_curve_table_row_value(*curve, row);
    if (!v) return std::nullopt;
    return *v;
}

whorl::Result<std::vector<CurveKey>> curve_asset_float_curves_keys(const Json& document) {
    const Json& keys = jpath(first_export(document), {"Properties", "FloatCurves", "Keys"});
    // Checked here because curve_keys_strict takes a value that is not an array for an empty list.
    // An array with no elements still succeeds with no keys.
    if (!keys.is_array()) return std::unexpected(whorl::Error("curve has no FloatCurves keys"));
    return curve_keys_strict(keys);
}

std::string context_not_decoded(std::string_view what) {
    return fmt::format("{} not decoded", what);
}
std::string context_no_spawn_num(std::string_view what) {
    return fmt::format("{}: no SpawnNum", what);
}
std::string context_no_spawn_actor(std::string_view what) {
    return fmt::format("{}: no SpawnActor", what);
}
std::string context_ge_damage_aoe(std::string_view what) {
    return fmt::format("{} GE_Damage_Aoe", what);
}
std::string context_bolt(std::string_view what) { return fmt::format("bolt {}", what); }
std::string context_thunder_area(std::string_view what) {
    return fmt::format("thunder area {}", what);
}
std::string context_no_cooldown(std::string_view asset) {
    return fmt::format("{}: no cooldown", asset);
}
std::string context_no_fixed_damage_effect(std::string_view asset) {
    return fmt::format("{}: no fixed damage effect", asset);
}
std::string context_no_key_f32(std::string_view asset, std::string_view key) {
    return fmt::format("{}: no {}", asset, key);
}
std::string context_no_max_exist_time(std::string_view asset) {
    return context_no_key_f32(asset, "MaxExistTime");
}
std::string context_no_spawn_size(std::string_view asset) {
    return context_no_key_f32(asset, "SpawnSize");
}
std::string context_no_explode_radius(std::string_view asset) {
    return context_no_key_f32(asset, "ExplodeRadius");
}
std::string context_no_min_hold_time(std::string_view asset) {
    return context_no_key_f32(asset, "MinHoldTime");
}
std::string context_reading_path(std::string_view path) { return fmt::format("reading {}", path); }
// Takes over the failure and places it inside a new error headed by the path, so the original
// reason is kept.
whorl::Error context_path(whorl::Error failure, std::string_view path) {
    return whorl::Error(std::string(path), std::move(failure));
}
std::string context_parsing_path(std::string_view path) { return fmt::format("parsing {}", path); }
whorl::Error context_writing_path(whorl::Error failure, std::string_view path) {
    return whorl::Error(fmt::format("writing {}", path), std::move(failure));
}
std::string context_label_key(std::string_view label, std::string_view key) {
    return fmt::format("{}: {}", label, key);
}
std::string context_no_decoded_animations(std::string_view monster) {
    return fmt::format("no decoded animations for {}", monster);
}
std::string context_weapon_imports_missing(std::string_view file) {
    return fmt::format("{} missing (tools/rebuild_data.sh)", file);
}
// The empty array is inserted only when the key is absent. An existing value comes back as it is,
// even if it has no "ResponseArray" of its own.
Json& entry_or_insert_response_array(Json& object, std::string_view key) {
    Json empty = Json::object();
    empty["ResponseArray"] = Json::array();
    return entry_or_insert_clone(object, key, empty);
}
// Never overwrites an existing entry. The reference points into `object`, so edits made through it
// change that object.
Json& entry_or_insert_clone(Json& object, std::string_view key, const Json& value) {
    auto it = object.find(key);
    if (it != object.end()) return *it;
    return object[std::string(key)] = value;
}

}  // namespace gs_sim

namespace gs_sim {

std::optional<double> ability_json_attribute_magnitude(const AssetRoot& root,
                                                       std::string_view path) {
    const auto chain = ability_json_load_class_chain(root, path);
    // The pointers lead into `chain`, not into the temporary vector, so `chain` has to stay a
    // named local until the number is read. The nearest "Modifiers" list replaces those of its
    // parents: if it lacks "MoveSpeedPercent", no parent is asked.
    const Json* mods = ability_json_chain_get(chain_defaults(chain), "Modifiers");
    const Json* m = mods ? ability_json_modifier_on(*mods, "MoveSpeedPercent") : nullptr;
    return m ? ability_json_modifier_magnitude(*m) : std::nullopt;
}

std::optional<double> throwables_has_fixed_damage(const std::vector<ClassChainLevel>& chain) {
    for (const ClassChainLevel& level : chain) {
        const Json& executions = jget(level.defaults, "Executions");
        // An absent or null "Executions" passes the question on to the parent level.
        if (executions.is_null()) continue;
        if (!executions.is_array()) return std::nullopt;
        for (const Json& execution : executions) {
            auto calculation = jtext(jpath(execution, {"CalculationClass", "ObjectName"}));
            if (!calculation || calculation->find("ZhqFixedDamageExecution") == std::string::npos)
                continue;
            const Json& modifiers = jget(execution, "CalculationModifiers");
            // A fixed-damage execution without modifiers ends the search; neither its siblings nor
            // the parents are tried.
            if (!modifiers.is_array() || modifiers.empty()) return std::nullopt;
            return jnumber(
                jpath(modifiers[0], {"ModifierMagnitude", "ScalableFloatMagnitude", "Value"}));
        }
        // This level has its own list without fixed damage, and that list stands in place of the
        // parents' lists.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> ability_json_charge_rollback(const AssetRoot& root, std::string_view path) {
    const auto chain = ability_json_load_class_chain(root, path);
    const Json* v = ability_json_chain_get(chain_defaults(chain), "ChargeRollback");
    return v ? jnumber(*v) : std::nullopt;
}

// Each pointer is to a whole "Keys" array, not to a single key. An export adds at most one: the
// direct "FloatCurve" if it has an array, otherwise the one under "Properties".
std::vector<const Json*> crossbow_next_curve_keys(const Json& exports) {
    std::vector<const Json*> out;
    if (!exports.is_array()) return out;
    for (const auto& e : exports) {
        if (const Json& a = jpath(e, {"FloatCurve", "Keys"}); a.is_array()) {
            out.push_back(&a);
        } else if (const Json& b = jpath(e, {"Properties", "FloatCurve", "Keys"}); b.is_array()) {
            out.push_back(&b);
        }
    }
    return out;
}

whorl::Result<DamageExecution> ability_json_damage_execution(const AssetRoot& root,
                                                             std::string_view path) {
    const auto chain = ability_json_load_class_chain(root, path);
    const Json* executions = ability_json_chain_get(chain_defaults(chain), "Executions");
    if (executions == nullptr || !executions->is_array())
        return std::unexpected(whorl::Error(fmt::format("{}: no Executions", path)));
    std::optional<double> rate;
    bool fixed = false;
    DamageExecution out;
    for (const auto& e : *executions) {
        const Json& mods = jget(e, "CalculationModifiers");
        if (!mods.is_array()) continue;
        for (const auto& m : mods) {
            // A missing magnitude counts as 0, so a MoveFactorRate modifier without a number still
            // sets the rate and avoids the error below.
            const double magnitude = ability_json_modifier_magnitude(m).value_or(0.0);
            // Later captures replace earlier ones until one with operation "::3" is met, which
            // then holds. Magnitudes 1.2, then 2.0 with "::3", then 3.0 give a rate of 2.0.
            if (ge_captures_move_factor_rate(m) != nullptr && !fixed) {
                rate = magnitude;
                fixed = ends_with_response(jget(m, "ModifierOp"), "::3");
            }
            auto tag = jtext(jpath(m, {"TransientAggregatorIdentifier", "TagName"}));
            // Checked apart from the captured attribute, so one modifier may set both rate and
            // element. The last tagged modifier wins.
            if (tag && *tag == "ZHQ.Gameplay.Execution.Damage.AttackElement") {
                // Fraction dropped; anything outside 0..5 (NaN included) is element 0.
                const double whole = std::trunc(magnitude);
                out.element = whole >= 0.0 && whole <= 5.0 ? static_cast<std::uint8_t>(whole) : 0;
            }
        }
    }
    // The element alone is not enough for a result; a rate must have been found.
    if (!rate) return std::unexpected(whorl::Error(fmt::format("{}: no MoveFactorRate", path)));
    out.rate = *rate;
    return out;
}

// For an array, takes the first element that yields a path, without checking that the package can
// be loaded.
std::optional<std::string> reference_path_under(const std::vector<const Json*>& objects,
                                                std::string_view key) {
    const Json& v = ability_json_chain_value(objects, key);
    if (v.is_array()) {
        for (const auto& r : v)
            if (auto p = ability_json_object_path(r)) return p;
        return std::nullopt;
    }
    return ability_json_object_path(v);
}

whorl::Result<DamageExecution> ability_json_damage_execution_under_key(
    const AssetRoot& root, std::string_view label, const std::vector<const Json*>& objects,
    std::string_view key) {
    const Json& refs = ability_json_chain_value(objects, key);
    auto one = [&](const Json& r) -> std::optional<DamageExecution> {
        auto path = ability_json_object_path(r);
        if (!path) return std::nullopt;
        auto e = ability_json_damage_execution(root, *path);
        // The reason for a failed load is dropped, so that the next reference can be tried; the
        // final error names only the label and the key.
        if (!e) return std::nullopt;
        return *e;
    };
    std::optional<DamageExecution> found;
    if (refs.is_array()) {
        // The assignment is intended: the loop stops at the first reference whose execution reads
        // fully, and a failed one leaves `found` empty.
        for (const auto& r : refs)
            if ((found = one(r))) break;
    } else {
        found = one(refs);
    }
    return require(found, fmt::format("{} {}", label, key));
}

std::optional<double> ability_json_charge_rollback_under_key(
    const AssetRoot& root, const std::vector<const Json*>& objects, std::string_view key) {
    // Only the first usable path is followed. If that effect has no "ChargeRollback", later
    // references are not tried, unlike in ability_json_damage_execution_under_key.
    auto path = reference_path_under(objects, key);
    if (!path) return std::nullopt;
    return ability_json_charge_rollback(root, *path);
}

std::vector<const Json*> exports_first_with_base_cooldown(const Json& exports) {
    std::vector<const Json*> out;
    if (!exports.is_array()) return out;
    for (const auto& e : exports) {
        const Json& props = jget(e, "Properties");
        // Presence of the key is enough, whatever its type. Every such export is kept in file
        // order, giving a list that exports_have_number can search for the first real number.
        if (props.is_object() && props.contains("BaseCoolDown")) out.push_back(&props);
    }
    return out;
}

}  // namespace gs_sim
