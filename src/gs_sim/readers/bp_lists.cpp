/*
 * Turns lists inside parsed blueprint exports into plain records: curve keys, strings, montage
 * notifies with their play-rate segments, and attack points; two folder scans pick files by name.
 * The list readers treat a value that is not an array as an empty list. They differ on a bad
 * element: the strict curve reader fails, while the others skip it. Montage data passes through in
 * steps, where montage_notify_entry resolves one notify against the export list and
 * montage_rate_segments then picks the rate windows from the results. No state is kept between
 * calls.
 */
#include "gs_sim/readers/bp_lists.hpp"

#include <fmt/core.h>

#include <algorithm>


namespace gs_sim {

// A value that is not an array succeeds with no keys, so a caller that must tell a missing curve
// from an empty one checks first, as curve_asset_float_curves_keys does.
whorl::Result<std::vector<CurveKey>> curve_keys_strict(const Json& keys) {
    std::vector<CurveKey> out;
    if (!keys.is_array()) return out;
    for (const auto& k : keys) {
        auto t = jnumber_f32(jget(k, "Time"));
        if (!t) return std::unexpected(whorl::Error("Time"));
        auto v = jnumber_f32(jget(k, "Value"));
        if (!v) return std::unexpected(whorl::Error("Value"));
        out.push_back({*t, *v});
    }
    return out;
}

std::vector<CurveKey> curve_keys_lenient(const Json& keys) {
    std::vector<CurveKey> out;
    if (!keys.is_array()) return out;
    for (const auto& k : keys) {
        auto t = jnumber_f32(jget(k, "Time"));
        auto v = jnumber_f32(jget(k, "Value"));
        // A skipped key leaves no placeholder, so positions in the result can differ from
        // positions in `keys`.
        if (t && v) out.push_back({*t, *v});
    }
    return out;
}

std::vector<std::pair<float, float>> curve_keys_collect(const Json& keys) {
    std::vector<std::pair<float, float>> out;
    for (const CurveKey& k : curve_keys_lenient(keys)) out.emplace_back(k.time, k.value);
    return out;
}

std::vector<std::string> json_string_elements(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        if (e.is_string()) out.push_back(e.get<std::string>());
    }
    return out;
}

MontageNotify montage_notify_entry(const Json& element, const Json& exports) {
    MontageNotify n;
    n.name = std::string(jtext(jget(element, "NotifyName")).value_or(""));
    n.link_value = jnumber_f32(jget(element, "LinkValue")).value_or(0.0f);
    n.duration = jnumber_f32(jget(element, "Duration")).value_or(0.0f);
    std::string_view object_name;
    // The state class is asked only when "Notify" has no text name; an empty text there still
    // counts as found.
    if (auto a = jtext(jpath(element, {"Notify", "ObjectName"}))) {
        object_name = *a;
    } else if (auto b = jtext(jpath(element, {"NotifyStateClass", "ObjectName"}))) {
        object_name = *b;
    }
    // Reduces the reference to the bare export name compared below: "Cls'Montage:Notify_3'"
    // becomes "Notify_3". Without a colon the whole text stays, less its trailing quotes.
    if (auto colon = object_name.rfind(':'); colon != std::string_view::npos)
        object_name = object_name.substr(colon + 1);
    while (!object_name.empty() && object_name.back() == '\'') object_name.remove_suffix(1);
    n.properties = nullptr;
    if (exports.is_array()) {
        for (const auto& exp : exports) {
            auto name = jtext(jget(exp, "Name"));
            // The first export of that name decides, even when it has no "Properties" and so
            // leaves null.
            if (name && *name == object_name) {
                n.properties = jget(exp, "Properties");
                break;
            }
        }
    }
    return n;
}

std::vector<RateSegment> montage_rate_segments(const std::vector<MontageNotify>& notifies) {
    std::vector<RateSegment> out;
    for (const auto& n : notifies) {
        if (n.name != "ZhqMontagePlayRate") continue;
        auto rate = jnumber_f32(jget(n.properties, "PlayRate"));
        // A notify at 0.5 lasting 0.25 with rate 2 gives {0.5, 0.75, 2}. Segments keep the notify
        // order and are neither sorted nor merged.
        if (rate) out.push_back({n.link_value, n.link_value + n.duration, *rate});
    }
    return out;
}

void montage_release_sections(const std::vector<MontageSection>& release, float charge_length,
                              std::vector<MontageSection>& out) {
    for (const auto& [name, time] : release) {
        if (name == "ChargeStart") continue;
        // Appends, so entries already in `out` stay. With a charge length of 1.5, a release
        // section at 0.25 lands at 1.75.
        out.emplace_back(name, time + charge_length);
    }
}

// Unlike the sections, the release slots keep their numbers unchanged.
std::vector<MontageSlot> montage_concat_slots(const std::vector<MontageSlot>& charge,
                                              const std::vector<MontageSlot>& release) {
    std::vector<MontageSlot> out = charge;
    out.insert(out.end(), release.begin(), release.end());
    return out;
}

namespace {
std::optional<std::vector<std::filesystem::path>> scan(const AssetRoot& root,
                                                       std::string_view monster,
                                                       std::string_view sub,
                                                       std::string_view prefix,
                                                       std::size_t longer_than) {
    auto folder = root.find(fmt::format("{}/{}/{}", kMonsterFolder, monster, sub));
    std::error_code ec;
    // The error_code overload makes a failed check read as "not a folder" instead of throwing. A
    // folder without matches gives an empty list, which callers can tell from nothing.
    if (!folder || !std::filesystem::is_directory(*folder, ec)) return std::nullopt;
    std::vector<std::filesystem::path> out;
    for (const auto& entry : data_root::sorted_entries(*folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > longer_than && name.starts_with(prefix)) out.push_back(entry.path());
    }
    return out;
}
}  // namespace

std::optional<std::vector<std::filesystem::path>> thief_ai_controller_files(
    const AssetRoot& root, std::string_view monster) {
    return scan(root, monster, "AI", "AIC_", 3);
}

std::optional<std::vector<std::filesystem::path>> thief_ability_set_files(
    const AssetRoot& root, std::string_view monster) {
    return scan(root, monster, "Ability", "AbilitySet_M_", 12);
}

}  // namespace gs_sim

namespace gs_sim {

std::optional<AttackPoint> monster_json_read_xyz_yaw(const Json& loc, const Json& rot) {
    auto x = jnumber_f32(jget(loc, "X")), y = jnumber_f32(jget(loc, "Y")),
         z = jnumber_f32(jget(loc, "Z"));
    auto yaw = jnumber_f32(jget(rot, "Yaw"));
    if (!x || !y || !z || !yaw) return std::nullopt;
    // Only the yaw is converted: 90 degrees becomes about 1.5708.
    return AttackPoint{*x, *y, *z, *yaw * 0.017453292f};
}

std::vector<AttackPoint> circle_attack_points(const Json& locations, const Json& rotations) {
    std::vector<AttackPoint> out;
    if (!locations.is_array() || !rotations.is_array()) return out;
    const std::size_t n = std::min(locations.size(), rotations.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Pairs are matched by index before any is skipped, so a bad location never shifts a later
        // one onto the wrong rotation.
        if (auto p = monster_json_read_xyz_yaw(locations[i], rotations[i])) out.push_back(*p);
    }
    return out;
}

}  // namespace gs_sim
