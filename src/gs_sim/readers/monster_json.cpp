/*
 * Reads exported asset documents under an asset root and picks typed values out of their JSON. A
 * caller gets a document from one of the path readers, then hands it or a piece of it to the small
 * extractors, which answer with an empty optional, a null pointer or an empty container when the
 * shape does not fit. The class lookups combine both steps: they load a blueprint, follow its
 * parent link to the next document and repeat, up to a fixed number of levels. No state is kept
 * here between calls.
 */
#include "gs_sim/readers/monster_json.hpp"

#include <fmt/core.h>

#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

namespace {

std::optional<Json> read_parsed(const AssetRoot& root, const std::string& relative) {
    return root.read_json(relative);
}

}  // namespace

std::optional<Json> monster_json_read_monster_asset(const AssetRoot& root,
                                                    std::string_view asset_path) {
    std::string_view package = asset_path;
    if (auto dot = package.rfind('.'); dot != std::string_view::npos)
        package = package.substr(0, dot);
    // The prefix is 28 characters long, so the length test turns away just what is too short to
    // hold it. For "/Game/ZHQ/Character/Monster/Wolf/AM_Bite.AM_Bite" the cut above drops
    // ".AM_Bite", and "Wolf/AM_Bite" is what remains after the prefix.
    if (package.size() <= 27 || !package.starts_with(kMonsterPackagePrefix)) return std::nullopt;
    return read_parsed(root, fmt::format("{}/{}.json", kMonsterFolder,
                                         package.substr(kMonsterPackagePrefix.size())));
}

std::optional<Json> monster_anim_json_read(const AssetRoot& root, std::string_view folder,
                                           std::string_view name) {
    return read_parsed(root, fmt::format("{}/{}/Animation/{}.json", kMonsterFolder, folder, name));
}

const Json* json_map_member_by_stem(const Json::object_t& members, std::string_view name) {
    for (const auto& [key, value] : members) {
        std::string_view stem = key;
        // A key without "_" is its own stem, so both "ActivatePercent" and
        // "ActivatePercent_5_0A1B" match "ActivatePercent". A `name` that itself contains "_" can
        // never match. The result points into `members` and lives no longer than that map.
        if (auto cut = stem.find('_'); cut != std::string_view::npos) stem = stem.substr(0, cut);
        if (stem == name) return &value;
    }
    return nullptr;
}

const Json* json_member_by_stem(const Json& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    return json_map_member_by_stem(value.get_ref<const Json::object_t&>(), name);
}

std::optional<std::string> json_quoted_object_name(const Json& value) {
    auto text = jtext(jget(value, "ObjectName"));
    if (!text) return std::nullopt;
    auto first = text->find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    // For "Class'GA_Bite_C'" the first apostrophe is at 5, the rest is "GA_Bite_C'" and its
    // apostrophe at 9 ends the name. An apostrophe at the very end of the text gives an empty
    // name, not an absent one.
    auto rest = text->substr(first + 1);
    return std::string(rest.substr(0, rest.find('\'')));
}

std::optional<std::string> monster_json_ability_to_activate(const Json& value) {
    const Json* member = json_member_by_stem(value, "AbilityToActivate");
    if (member == nullptr) return std::nullopt;
    return json_quoted_object_name(*member);
}

std::optional<ActivateEntry> monster_json_read_activate_entry(const Json& value) {
    auto ability = monster_json_ability_to_activate(value);
    const Json* percent = json_member_by_stem(value, "ActivatePercent");
    auto number = percent != nullptr ? jnumber(*percent) : std::nullopt;
    // Both halves must be present, but a percent of 0 is a present number and keeps the entry.
    if (!ability || !number) return std::nullopt;
    return ActivateEntry{std::move(*ability), *number};
}

std::vector<double> monster_json_read_args(const Json& object) {
    std::vector<double> out;
    // Skipped elements close up, so positions in the result can differ from those in the file: [1,
    // "x", 3] gives {1, 3}.
    const Json& a = jget(object, "Args");
    if (a.is_array())
        for (const auto& v : a)
            if (auto n = jnumber(v)) out.push_back(*n);
    return out;
}

std::optional<std::string> ability_set_find_by_input_tag(std::string_view tag, const Json& entry) {
    const Json& tags = jget(entry, "InputTagContainer");
    if (!tags.is_array()) return std::nullopt;
    bool held = false;
    for (const auto& t : tags) {
        // Tags are compared as whole texts; a parent tag such as "Input.Attack" does not match
        // "Input.Attack.Heavy".
        if (auto s = jtext(t); s && *s == tag) {
            held = true;
            break;
        }
    }
    if (!held) return std::nullopt;
    auto path = json_object_path_text(jget(entry, "Ability"));
    if (!path) return std::nullopt;
    return ability_json_ref_package_path(*path);
}

std::vector<std::string> json_collect_object_path_texts(const Json& values) {
    std::vector<std::string> out;
    if (!values.is_array()) return out;
    for (const auto& v : values) {
        if (auto text = json_object_path_text(v)) out.push_back(std::move(*text));
    }
    return out;
}

std::optional<Json> monster_json_read_game_asset(const AssetRoot& root,
                                                 std::string_view reference) {
    std::string_view package = reference;
    if (auto dot = package.rfind('.'); dot != std::string_view::npos)
        package = package.substr(0, dot);
    // Parents outside "/Game/", such as the engine's "/Script/..." classes, stop here, which is
    // what normally ends the class chain walks below. Unlike the monster folder reader, this one
    // passes the package on with its prefix.
    if (package.size() <= 5 || !package.starts_with("/Game/")) return std::nullopt;
    return ability_json_read_asset(root, kAssetsFolder, package);
}

std::optional<Json> monster_json_inherited_prop(const AssetRoot& root, std::string_view blueprint,
                                                std::string_view key) {
    std::string path(blueprint);
    for (std::size_t level = 0; level < kMaxClassChainLevels; ++level) {
        auto doc = monster_json_read_game_asset(root, path);
        if (!doc || !doc->is_array()) return std::nullopt;
        const Json* cdo = nullptr;
        const Json* cls = nullptr;
        // One pass finds the first export of both kinds, in whichever order they stand: the
        // "Default__" object holds the values, the class export holds the link to the parent.
        for (const auto& exp : *doc) {
            auto name = jtext(jget(exp, "Name"));
            if (cdo == nullptr && name && name->size() >= 9 && name->starts_with("Default__"))
                cdo = &exp;
            auto type = jtext(jget(exp, "Type"));
            if (cls == nullptr && type && *type == "BlueprintGeneratedClass") cls = &exp;
        }
        if (cdo != nullptr) {
            const Json& props = jget(*cdo, "Properties");
            if (props.is_object()) {
                // The test is for the key, not for a usable value, so a null stored by a derived
                // class hides whatever its ancestors hold. The value is returned as a copy because
                // the document dies with this loop step.
                if (auto it = props.find(key); it != props.end()) return *it;
            }
        }
        if (cls == nullptr) return std::nullopt;
        auto parent = jtext(jpath(*cls, {"Super", "ObjectPath"}));
        if (!parent) return std::nullopt;
        path = std::string(*parent);
    }
    return std::nullopt;
}

Json::object_t monster_json_component_props(const AssetRoot& root, std::string_view asset,
                                            std::string_view type) {
    // The chain's documents, most derived first, then merged from the root
    // class down so that derived members replace inherited ones.
    std::vector<Json> chain;
    std::string path(asset);
    for (std::size_t level = 0; level < kMaxClassChainLevels; ++level) {
        auto doc = monster_json_read_game_asset(root, path);
        // An unreadable ancestor ends the walk but keeps what the more derived classes already
        // gave.
        if (!doc || !doc->is_array()) break;
        const Json* cls = nullptr;
        for (const auto& exp : *doc) {
            auto t = jtext(jget(exp, "Type"));
            if (t && *t == "BlueprintGeneratedClass") {
                cls = &exp;
                break;
            }
        }
        // The parent path is taken before the document is moved into the chain, since `doc` no
        // longer holds the exports afterwards. A class without a parent still contributes its own
        // document.
        auto parent = cls != nullptr ? jtext(jpath(*cls, {"Super", "ObjectPath"})) : std::nullopt;
        std::string next = parent ? std::string(*parent) : std::string();
        chain.push_back(std::move(*doc));
        if (next.empty()) break;
        path = std::move(next);
    }
    Json::object_t merged;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Json* component = first_export_of_type(*it, type);
        if (component == nullptr) continue;
        const Json& props = jget(*component, "Properties");
        if (!props.is_object()) continue;
        // Members are replaced whole, nested objects are not merged. With {A: 1, B: 2} in the root
        // class and {B: 3} in the derived one the result is {A: 1, B: 3}.
        for (const auto& [key, value] : props.items()) merged.insert_or_assign(key, value);
    }
    return merged;
}

std::optional<double> monster_json_number(const AssetRoot& root, const Json& local,
                                          std::string_view asset, std::string_view key) {
    if (auto own = jnumber(jget(local, key))) return own;
    // The nearest class that defines the key decides: if its value is not a number the result is
    // empty, even when a further ancestor holds one.
    auto inherited = monster_json_inherited_prop(root, asset, key);
    return inherited ? jnumber(*inherited) : std::nullopt;
}

std::optional<std::pair<float, float>> monster_json_number_pair(const AssetRoot& root,
                                                                const Json& local,
                                                                std::string_view asset,
                                                                std::string_view first,
                                                                std::string_view second) {
    // The two numbers are looked up independently, so one may come from the local object and the
    // other from an ancestor.
    auto a = monster_json_number(root, local, asset, first);
    auto b = monster_json_number(root, local, asset, second);
    if (!a || !b) return std::nullopt;
    return std::pair{to_f32(*a), to_f32(*b)};
}

}  // namespace gs_sim
