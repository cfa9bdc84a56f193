/*
 * Reads monster attack data out of blueprint exports: repeated sprays, a damage area with its
 * decal, and montage sections paired with numbered notifies. The spray and area readers start from
 * an asset reference and look their numbers up as inherited properties, while the montage reader
 * works on an export list that the caller has already loaded. It divides section starts and notify
 * times by one rate scale, then matches them by time. A reader of a single record gives nothing
 * when a required value is missing, whereas the list readers skip the element and go on. No state
 * is kept between calls.
 */
#include "gs_sim/readers/circle_section.hpp"

#include <cmath>
#include <limits>

#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_montage.hpp"
#include "gs_sim/readers/monster_json.hpp"

namespace gs_sim {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// A property that is absent and one that is not a number both come back as nothing, so callers
// need a single check.
std::optional<double> inherited_number(const AssetRoot& root, std::string_view blueprint,
                                       std::string_view key) {
    auto v = monster_json_inherited_prop(root, blueprint, key);
    return v ? jnumber(*v) : std::nullopt;
}

// 1 + the smallest whole m >= 0 with m * interval >= duration. Nothing when
// that count has no end (interval not positive, or NaN) or does not fit.
std::optional<std::uint32_t> spray_count(double duration, double interval) {
    if (std::isnan(duration)) return std::nullopt;
    // Decided before the interval is looked at, so a zero or negative duration counts as one even
    // when the interval is zero or NaN.
    if (duration <= 0) return 1;
    // The negated comparison also catches a NaN interval, which a plain "interval <= 0" would let
    // through.
    if (!(interval > 0) || !std::isfinite(duration)) return std::nullopt;
    const double quotient = duration / interval;
    // Bounding the quotient here also keeps m small enough for a double to hold every whole number
    // exactly, so the steps of one below do move m and come to an end.
    if (!(quotient < static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
        return std::nullopt;
    // Duration 1.0 with interval 0.3 gives a quotient near 3.33, so m is 4 and the result 5.
    // Duration 1.0 with interval 0.5 gives m = 2 and the result 3, since 2 * 0.5 already reaches
    // the duration.
    double m = std::ceil(quotient);
    // The quotient may round across a whole number; settle on the exact rule.
    while (m > 0 && (m - 1) * interval >= duration) m -= 1;
    while (m * interval < duration) m += 1;
    // Rounding up can land on the 32-bit maximum itself, where adding one would wrap to 0.
    if (m + 1 > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return static_cast<std::uint32_t>(m) + 1;
}

// Optional "+" then one or more decimal digits, within 32 unsigned bits.
std::optional<std::uint32_t> location_number(std::string_view text) {
    // "+7" and "7" both give 7; a lone "+" becomes empty here and is refused by the next check.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value never exceeds ten times the 32-bit maximum
        // plus nine and cannot overflow, however long the text is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<SprayAttack> monster_json_read_spray(const AssetRoot& root, const Json& entry) {
    auto path = json_object_path_text(entry);
    if (!path) return std::nullopt;
    auto duration = inherited_number(root, *path, "SprayDuration");
    auto interval = inherited_number(root, *path, "SprayInterval");
    if (!duration || !interval) return std::nullopt;
    // The count is worked out from the doubles as read; the interval is narrowed to a float only
    // when it is stored. The duration itself is not kept.
    auto count = spray_count(*duration, *interval);
    if (!count) return std::nullopt;
    auto cast = blueprint_read_cast_montage(root, *path);
    auto montage = cast ? montage_read_timing(*cast) : std::nullopt;
    if (!montage) return std::nullopt;
    auto start = inherited_number(root, *path, "SprayStartTime");
    auto trace = inherited_number(root, *path, "TraceDistance");
    auto direction = monster_json_inherited_prop(root, *path, "SprayDirection");
    // Only the "Y" part of the direction is used. It is taken as degrees and stored in radians, so
    // 90 becomes about 1.5708.
    auto pitch = direction ? jnumber_f32(jget(*direction, "Y")) : std::nullopt;
    if (!start || !trace || !pitch) return std::nullopt;
    SprayAttack out;
    out.montage = std::move(*montage);
    out.start = to_f32(*start);
    out.interval = to_f32(*interval);
    out.count = *count;
    out.trace_distance = to_f32(*trace);
    out.pitch = *pitch * kDegreesToRadians;
    return out;
}

std::optional<DamageArea> monster_damage_area_read(const AssetRoot& root,
                                                   std::string_view decal_blueprint) {
    auto decal = monster_json_read_game_asset(root, decal_blueprint);
    if (!decal || !decal->is_array()) return std::nullopt;
    // Points into the decal document, which therefore has to outlive every use of the component
    // below.
    const Json* component = nullptr;
    for (const auto& exp : *decal) {
        if (auto t = jtext(jget(exp, "Type")); t && *t == "DecalComponent") {
            // Without "Properties" this points at a null value, not at nothing, so the function
            // goes on and fails later at the required numbers.
            component = &jget(exp, "Properties");
            break;
        }
    }
    if (component == nullptr) return std::nullopt;
    const Json& c = *component;

    auto area_ref = monster_json_inherited_prop(root, decal_blueprint, "DamageArea");
    auto area_path = area_ref ? json_object_path_text(*area_ref) : std::nullopt;
    if (!area_path) return std::nullopt;
    auto applied = monster_json_inherited_prop(root, *area_path, "GEsAppliedToTargets");
    if (!applied || !applied->is_array() || applied->empty()) return std::nullopt;
    // Only the first applied effect counts. Its package path supplies the damage execution here
    // and the burn duration and period further down.
    auto effect_ref = json_object_path_text(applied->front());
    if (!effect_ref) return std::nullopt;
    const std::string effect = ability_json_ref_package_path(*effect_ref);
    auto execution = ability_json_damage_execution(root, effect);
    if (!execution) return std::nullopt;

    DamageArea out;
    out.damage_rate = execution->rate;
    out.element = execution->element;

    // Colour is the one optional part: if the material reference, its document or the emissive
    // entry is missing, the area is still returned, in white.
    std::optional<Json> emissive;
    if (auto material = json_object_path_text(jget(c, "DecalMaterial"))) {
        if (auto doc = asset_json_loose_then_assets(root, ability_json_ref_package_path(*material)))
            emissive = material_read_emissive_color(*doc);
    }
    out.colour = json_read_rgb_colour(emissive, {1.0f, 1.0f, 1.0f});

    auto decal_radius = jnumber_f32(jpath(c, {"DecalSize", "Y"}));
    auto fade_delay = jnumber(jget(c, "FadeStartDelay"));
    auto fade_duration = jnumber(jget(c, "FadeDuration"));
    auto radius = inherited_number(root, *area_path, "CapsuleRadius");
    auto half_height = inherited_number(root, *area_path, "CapsuleHalfHeight");
    auto burn = monster_json_inherited_prop(root, effect, "DurationMagnitude");
    auto burn_secs =
        burn ? jnumber_f32(jpath(*burn, {"ScalableFloatMagnitude", "Value"})) : std::nullopt;
    auto period = monster_json_inherited_prop(root, effect, "Period");
    auto period_secs = period ? jnumber_f32(jget(*period, "Value")) : std::nullopt;
    // All seven numbers are required, so a partly filled area is never returned.
    if (!decal_radius || !fade_delay || !fade_duration || !radius || !half_height || !burn_secs ||
        !period_secs)
        return std::nullopt;
    out.decal_radius = *decal_radius;
    out.fade_delay = to_f32(*fade_delay);
    // The two times are added as doubles and narrowed once; a delay of 2.5 and a fade of 0.5 give
    // a lifetime of 3.
    out.lifetime = to_f32(*fade_delay + *fade_duration);
    out.radius = to_f32(*radius);
    out.half_height = to_f32(*half_height);
    out.burn_duration = *burn_secs;
    out.period = *period_secs;
    return out;
}

// Gives the notify's scaled time and the number that follows the prefix in its name. The entry
// holds the time but only refers to the notify object, so the name has to be fetched from the
// export list.
std::optional<std::pair<float, std::uint32_t>> montage_json_read_notify(const Json& entry,
                                                                        const Json& exports,
                                                                        float rate_scale,
                                                                        std::string_view prefix) {
    auto reference = jtext(jpath(entry, {"Notify", "ObjectName"}));
    if (!reference || !exports.is_array()) return std::nullopt;
    std::string_view object_name = *reference;
    // Cuts the reference down to the bare export name: "Kind'Montage:Notify_3'" becomes "Notify_3"
    // once the closing quote is dropped as well.
    if (auto colon = object_name.rfind(':'); colon != std::string_view::npos)
        object_name = object_name.substr(colon + 1);
    while (!object_name.empty() && object_name.back() == '\'') object_name.remove_suffix(1);
    const Json* object = nullptr;
    for (const auto& exp : exports) {
        if (auto name = jtext(jget(exp, "Name")); name && *name == object_name) {
            object = &exp;
            break;
        }
    }
    if (object == nullptr) return std::nullopt;
    auto name = jtext(jpath(*object, {"Properties", "NotifyName"}));
    // The name must be longer than the prefix, and all that follows must be a number: with prefix
    // "Loc", "Loc12" gives 12, while "Loc" and "Loc1a" give nothing.
    if (!name || name->size() <= prefix.size() || !name->starts_with(prefix)) return std::nullopt;
    auto number = location_number(name->substr(prefix.size()));
    if (!number) return std::nullopt;
    auto link = jnumber_f32(jget(entry, "LinkValue"));
    if (!link) return std::nullopt;
    return std::pair{*link / rate_scale, *number};
}

// Sections run from one start to the next, the last one to `end`. Starts 0, 1, 2.5 with end 4 and
// notifies (0.4, 3), (1.2, 1) give sections of length 1 and 1.5, with offsets 0.4 and 0.2; the
// third has no notify and is left out.
std::vector<CircleSection> circle_sections_pair(
    const std::vector<float>& starts, const std::vector<std::pair<float, std::uint32_t>>& notifies,
    float end) {
    std::vector<CircleSection> out;
    for (std::size_t j = 0; j < starts.size(); ++j) {
        const float s = starts[j];
        const float e = j + 1 < starts.size() ? starts[j + 1] : end;
        for (const auto& [time, location] : notifies) {
            // The range is half-open, so a notify exactly on a boundary belongs to the later
            // section. The first match in list order wins, which need not be the earliest in time.
            if (s <= time && time < e) {
                out.push_back({s, e - s, time - s, location});
                break;
            }
        }
    }
    return out;
}

// Keeps the order of the list without sorting, and drops entries whose "LinkValue" is not a
// number, so the result can be shorter than the list.
std::vector<float> montage_section_starts(const Json& sections, float rate_scale) {
    std::vector<float> starts;
    if (!sections.is_array()) return starts;
    for (const auto& s : sections)
        if (auto link = jnumber_f32(jget(s, "LinkValue"))) starts.push_back(*link / rate_scale);
    return starts;
}

std::vector<std::pair<float, std::uint32_t>> montage_prefixed_notifies(const Json& notifies,
                                                                       const Json& exports,
                                                                       float rate_scale,
                                                                       std::string_view prefix) {
    std::vector<std::pair<float, std::uint32_t>> marks;
    if (!notifies.is_array()) return marks;
    for (const auto& n : notifies)
        if (auto mark = montage_json_read_notify(n, exports, rate_scale, prefix))
            marks.push_back(*mark);
    return marks;
}

// Uses the first "AnimMontage" export. `timing.length` closes the last section and is compared
// directly with scaled times, so it must be on that same scale.
std::optional<std::vector<CircleSection>> monster_attack_montage_read(const Json& exports,
                                                                      const MontageTiming& timing,
                                                                      std::string_view prefix) {
    if (!exports.is_array()) return std::nullopt;
    const Json* montage = nullptr;
    for (const auto& exp : exports) {
        if (auto t = jtext(jget(exp, "Type")); t && *t == "AnimMontage") {
            montage = &exp;
            break;
        }
    }
    if (montage == nullptr) return std::nullopt;
    const Json& props = jget(*montage, "Properties");
    const float scale = montage_rate_scale(props);
    const Json& sections = jget(props, "CompositeSections");
    if (!sections.is_array()) return std::nullopt;
    const std::vector<float> starts = montage_section_starts(sections, scale);
    const Json& notifies = jget(props, "Notifies");
    if (!notifies.is_array()) return std::nullopt;
    const auto marks = montage_prefixed_notifies(notifies, exports, scale, prefix);
    auto out = circle_sections_pair(starts, marks, timing.length);
    // Each start yields at most one section, so equal sizes mean every start found its notify. A
    // single unmatched section rejects the whole montage.
    if (out.empty() || out.size() != starts.size()) return std::nullopt;
    return out;
}

// Unreadable entries are dropped, so positions in the result need not match positions in the list.
std::vector<SprayAttack> circle_attack_sprays(const AssetRoot& root, const Json& list) {
    std::vector<SprayAttack> out;
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        if (auto spray = monster_json_read_spray(root, e)) out.push_back(std::move(*spray));
    }
    return out;
}


}  // namespace gs_sim
