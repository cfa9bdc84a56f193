/*
 * Gathers the special parts of a monster from its assets and turns listed names into positions in
 * its ability kit. Blueprint properties are looked up through the class chain, and the references
 * found there lead on to further assets: a monster names an aura, and the aura names a radius
 * curve and a slow effect. The asset readers give no result when a required piece is absent, while
 * the list builders skip the unusable element and carry on. The rule and entry tables share one
 * alias lookup, so both resolve a listed name in the same way. The functions keep no state between
 * calls.
 */
#include "gs_sim/monster_readers.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace gs_sim {

std::optional<Json> monster_json_read_game_asset(const AssetRoot& root,
                                                 std::string_view reference) {
    if (!reference.starts_with("/Game/")) return std::nullopt;
    return read_asset(root, kAssetsFolder, str_before_first_dot(reference));
}

// An empty result covers both a chain without the key and a chain that could not supply any
// defaults, so callers cannot tell the two apart.
std::optional<Json> monster_json_inherited_prop(const AssetRoot& root, std::string_view blueprint,
                                                std::string_view key) {
    const auto chain = load_class_chain(root, ref_package_path(blueprint));
    const Json* v = chain_get(chain_defaults(chain), key);
    if (v == nullptr) return std::nullopt;
    // Returned as a copy because the chain the lookup ran on is local and ends with this call.
    return *v;
}

std::optional<SlowEffect> monster_json_read_slow_effect(const AssetRoot& root,
                                                        std::string_view path) {
    auto doc = read_asset(root, kAssetsFolder, path);
    // The loose folder is tried only when the first read gives no document. A document that is
    // read but lacks a duration or a rate modifier ends in an empty result without a second try.
    if (!doc) doc = read_asset(root, kLooseFolder, path);
    if (!doc) return std::nullopt;
    auto defaults = class_default_properties(*doc);
    if (!defaults) return std::nullopt;
    auto secs = duration_magnitude_f32(*defaults);
    const Json* rate = move_speed_rate_modifier(jget(*defaults, "Modifiers"));
    if (!secs || rate == nullptr) return std::nullopt;
    auto magnitude = modifier_magnitude(*rate);
    if (!magnitude) return std::nullopt;
    // A modifier of 0.3 gives a factor of 0.7, and a negative one of -0.2 gives 1.2. The factor is
    // not clamped here.
    return SlowEffect{*secs, 1.0 - *magnitude};
}

namespace {

// Only the front element counts: if it holds no path, later elements are not tried.
std::optional<std::string> first_element_reference(const std::optional<Json>& list) {
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    return object_path_text(list->front());
}

}  // namespace

// Follows the monster's first aura and fills the result from two blueprints: the exist time comes
// from the monster, the rest from the aura or the assets it names. Every part except the hostile
// flag is required, so one absent value drops the whole aura and callers never get a half-filled
// one.
std::optional<MonsterAura> monsters_read_gameplay_auras(const AssetRoot& root,
                                                        std::string_view monster) {
    auto aura_ref =
        first_element_reference(monster_json_inherited_prop(root, monster, "GameplayAuras"));
    if (!aura_ref) return std::nullopt;
    const std::string aura(str_before_first_dot(*aura_ref));

    MonsterAura out;
    auto curve_prop = monster_json_inherited_prop(root, aura, "RadiusCurve");
    auto curve_ref = curve_prop ? object_path_text(*curve_prop) : std::nullopt;
    if (!curve_ref) return std::nullopt;
    auto curve = monster_json_read_game_asset(root, str_before_first_dot(*curve_ref));
    if (!curve || !curve->is_array()) return std::nullopt;
    const Json* curve_export = nullptr;
    // An asset file is a list of exports, and the first one of type CurveFloat supplies the keys.
    for (const auto& e : *curve) {
        if (auto t = jtext(jget(e, "Type")); t && *t == "CurveFloat") {
            curve_export = &e;
            break;
        }
    }
    if (curve_export == nullptr) return std::nullopt;
    const Json& keys = jpath(*curve_export, {"Properties", "FloatCurve", "Keys"});
    if (!keys.is_array()) return std::nullopt;
    out.radius_keys = curve_keys_lenient(keys);

    auto applied =
        first_element_reference(monster_json_inherited_prop(root, aura, "GEsAppliedToTargets"));
    if (!applied) return std::nullopt;
    auto half = monster_json_inherited_prop(root, aura, "CapsuleHalfHeight");
    auto half_height = half ? jnumber_f32(*half) : std::nullopt;
    if (!half_height) return std::nullopt;
    auto exist = monster_json_inherited_prop(root, monster, "MaxExistTime");
    auto max_exist = exist ? jnumber_f32(*exist) : std::nullopt;
    if (!max_exist) return std::nullopt;
    auto slow = monster_json_read_slow_effect(root, ref_package_path(*applied));
    if (!slow) return std::nullopt;
    auto hostile = monster_json_inherited_prop(root, aura, "bHostileOnly");
    out.slow_factor = slow->factor;
    out.slow_secs = slow->secs;
    out.half_height = *half_height;
    out.max_exist = *max_exist;
    // An absent or non-boolean flag counts as false. The type check must come first, since
    // get<bool> throws on another JSON type.
    out.hostile_only = hostile && hostile->is_boolean() && hostile->get<bool>();
    return out;
}

// Keys must be in ascending time order, because the scan stops at the first key later than t.
float aura_radius_curve_eval(std::span<const CurveKey> keys, float t) {
    if (keys.empty()) return 0.0f;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].time > t) {
            if (i == 0) return keys[0].value;
            const auto& a = keys[i - 1];
            const auto& b = keys[i];
            // Here a.time <= t < b.time, so the divisor is above zero. With keys (0, 100) and (2,
            // 300), t = 0.5 gives 100 + 200 * 0.25 = 150. A t equal to a key's time gives exactly
            // that key's value.
            return a.value + (b.value - a.value) * ((t - a.time) / (b.time - a.time));
        }
    }
    return keys.back().value;
}

// Sorts the behaviours of the blueprint's own events into two lists by trigger tag. The defaults
// come from this one document and not from the class chain, so inherited events are not looked up
// here.
std::optional<NpcBehaviors> monsters_read_npc_behaviors(const AssetRoot& root,
                                                        std::string_view monster) {
    auto doc = monster_json_read_game_asset(root, ref_package_path(monster));
    if (!doc) return std::nullopt;
    auto defaults = class_default_properties(*doc);
    if (!defaults) return std::nullopt;
    const Json& events = jget(*defaults, "Events");
    if (!events.is_array()) return std::nullopt;
    NpcBehaviors out;
    for (const auto& ev : events) {
        const auto tags = json_string_elements(jget(ev, "TriggerTags"));
        const bool damage = std::ranges::find(tags, "ZHQ.GameplayEvent.Damage") != tags.end();
        const bool repick =
            std::ranges::find(tags, "ZHQ.GameplayEvent.AI.RepickAbility.Begin") != tags.end();
        const Json& behaviours = jget(ev, "NpcBehaviors");
        if (!behaviours.is_array()) continue;
        for (const auto& b : behaviours) {
            auto row = npc_behavior_from_object_name(b);
            if (!row) continue;
            // The two tests are independent: an event with both tags puts its rows in both lists,
            // and one with neither adds nothing.
            if (damage) out.on_damage.push_back(*row);
            if (repick) out.on_repick.push_back(*row);
        }
    }
    // A result that is present therefore holds at least one row, though one of its lists may be
    // empty.
    if (out.on_damage.empty() && out.on_repick.empty()) return std::nullopt;
    return out;
}

bool is_ability_set_file(std::string_view n) {
    return n.size() > 12 && n.starts_with("AbilitySet_M_") && n.ends_with(".json");
}

// The match is case-sensitive, and "_Attack" may use the prefix's own underscore, so
// "M_Attack.json" passes. "M_Bat_Attack_Move.json" fails because "_Move" is refused anywhere in
// the name.
bool monster_is_attack_file(std::string_view n) {
    return n.size() >= 5 && n.starts_with("M_") && !n.starts_with("M_H_") &&
           n.find("_Attack") != std::string_view::npos &&
           n.find("_Move") == std::string_view::npos && n.ends_with(".json");
}

// Unlike the attack file test this one does not refuse "_Move", so "AM_Bat_Attack_Move.json"
// passes.
bool is_attack_montage_file(std::string_view n) {
    return n.size() > 2 && n.starts_with("AM_") && !n.starts_with("AM_H_") &&
           n.find("_Attack") != std::string_view::npos && n.ends_with(".json");
}

// Returns bare file names, so the caller has to join them with the folder again. The order is the
// one sorted_entries delivers.
std::vector<std::string> monster_folder_files(const std::filesystem::path& folder,
                                              bool (*test)(std::string_view)) {
    std::vector<std::string> out;
    for (const auto& e : data_root::sorted_entries(folder)) {
        std::string name = e.path().filename().string();
        if (test(name)) out.push_back(std::move(name));
    }
    return out;
}

// Walks all exports and not just the first, keeping file order. An ability granted twice appears
// twice.
std::vector<std::string> ability_set_next_granted_ability(const Json& exports) {
    std::vector<std::string> out;
    if (!exports.is_array()) return out;
    for (const auto& exp : exports) {
        const Json& granted = jpath(exp, {"Properties", "GrantedGameplayAbilities"});
        if (!granted.is_array()) continue;
        for (const auto& g : granted) {
            auto text = object_path_text(jget(g, "Ability"));
            if (!text) continue;
            std::string path = ref_package_path(*text);
            if (!path.empty()) out.push_back(std::move(path));
        }
    }
    return out;
}

std::vector<std::pair<std::string, Json>> ability_cost_exports(const Json& exports) {
    std::vector<std::pair<std::string, Json>> out;
    if (!exports.is_array()) return out;
    for (const auto& exp : exports) {
        auto t = jtext(jget(exp, "Type"));
        if (!t || t->size() < 14 || !t->starts_with("ZhqAbilityCost")) continue;
        const Json& props = jget(exp, "Properties");
        // Absent, empty or non-object properties become an empty object, so callers can look up
        // members without checking the type first.
        out.emplace_back(std::string(*t),
                         props.is_object() && !props.empty() ? props : Json::object());
    }
    return out;
}

std::uint32_t fnv1a32(std::string_view text) {
    std::uint32_t h = 0x811C9DC5u;
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended into the high
    // bits of the hash. The multiplication is meant to wrap modulo 2^32. Empty text returns the
    // starting value.
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

namespace {
// The first alias row with the listed name decides. If its ability is not in the kit the search
// ends there, even when a later row has the same name.
std::optional<std::size_t> kit_position(const AliasTable& aliases, std::span<const std::string> kit,
                                        std::string_view listed) {
    for (const auto& [name, ability] : aliases) {
        if (name != listed) continue;
        auto it = std::ranges::find(kit, ability);
        if (it == kit.end()) return std::nullopt;
        return static_cast<std::size_t>(it - kit.begin());
    }
    return std::nullopt;
}
}  // namespace

std::vector<std::pair<bool, std::uint8_t>> monsters_mark_listed_entries(
    std::span<const std::optional<std::string>> entries, const AliasTable& aliases,
    std::span<const std::string> kit) {
    std::vector<std::pair<bool, std::uint8_t>> out;
    for (const auto& e : entries) {
        auto pos = e ? kit_position(aliases, kit, *e) : std::nullopt;
        // Each entry gets a pair, keeping the output aligned with the input. An unresolved entry
        // is (false, 0), and 0 is also a real position, so the flag must be read first. The
        // position is stored in one byte, which requires a kit of at most 256 abilities.
        out.emplace_back(pos.has_value(), static_cast<std::uint8_t>(pos.value_or(0)));
    }
    return out;
}

std::vector<AttributeRow> monsters_build_attribute_rows(std::span<const AttributeRule> rules,
                                                        const AliasTable& aliases,
                                                        std::span<const std::string> kit) {
    std::vector<AttributeRow> out;
    for (const auto& r : rules) {
        AttributeRow row;
        // Sized to the kit before any weight is added, so every kit position is a valid index and
        // unlisted abilities weigh 0.
        row.weights.assign(kit.size(), 0.0);
        for (const auto& [name, value] : r.weights) {
            // Weights add up when several names lead to the same ability: 0.5 and 0.25 give 0.75.
            // Names outside the kit are dropped, and a name without a value adds 0.
            if (auto pos = kit_position(aliases, kit, name))
                row.weights[*pos] += value.value_or(0.0);
        }
        for (const auto& t : r.tags) row.tag_hashes.push_back(fnv1a32(t));
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<std::size_t> ai_find_ability_by_name(std::span<const std::string> abilities,
                                                   std::string_view name) {
    for (std::size_t i = 0; i < abilities.size(); ++i) {
        if (abilities[i] == name) return i;
    }
    return std::nullopt;
}

std::optional<whorl::Entity> thief_query_monsters(const whorl::World& world,
                                                  std::span<const whorl::Entity> hits) {
    for (auto e : hits) {
        if (world.has<MonsterKit>(e)) return e;
    }
    return std::nullopt;
}

}  // namespace gs_sim

namespace gs_sim {

std::optional<SlowEffect> reference_slow_effect(const AssetRoot& root, const Json& reference) {
    auto text = object_path_text(reference);
    if (!text) return std::nullopt;
    return monster_json_read_slow_effect(root, ref_package_path(*text));
}

std::optional<SlowEffect> crossbow_first_asset_reference(const AssetRoot& root,
                                                         const Json& references) {
    if (!references.is_array()) return std::nullopt;
    for (const auto& r : references) {
        // Stops at the first success, so assets of later references are not read. References that
        // fail are passed over.
        if (auto e = reference_slow_effect(root, r)) return e;
    }
    return std::nullopt;
}

}  // namespace gs_sim
