/*
 * Turns parsed monster JSON into paths, names and activation entries, reporting absence as an
 * empty optional, a null pointer or an empty list instead of an error. Two readers build a path
 * below the monster folder and share one step that reads and parses it. The other functions work
 * on values already in memory: members are matched by the part of the key before its first
 * underscore, and names are taken from between quotes in object references. Nothing is cached, so
 * each read call goes back to the asset root.
 */
#include "gs_sim/monster_json.hpp"

#include <fmt/core.h>

#include "gs_sim/bp_lists.hpp"
#include "gs_sim/bp_values.hpp"

namespace gs_sim {

namespace {

std::optional<Json> read_parsed(const AssetRoot& root, const std::string& relative) {
    auto bytes = root.read(relative);
    if (!bytes) return std::nullopt;
    auto doc = parse_json(*bytes);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

}  // namespace

std::optional<Json> monster_json_read_monster_asset(const AssetRoot& root,
                                                    std::string_view asset_path) {
    std::string_view package = asset_path;
    // Only the text after the last dot is dropped, so "a/b.c.d" becomes "a/b.c".
    if (auto dot = package.rfind('.'); dot != std::string_view::npos)
        package = package.substr(0, dot);
    if (package.size() <= 27 || !package.starts_with(kMonsterPackagePrefix)) return std::nullopt;
    return read_parsed(root, fmt::format("{}/{}.json", kMonsterFolder,
                                         package.substr(kMonsterPackagePrefix.size())));
}

std::optional<Json> monster_anim_json_read(const AssetRoot& root, std::string_view folder,
                                           std::string_view name) {
    return read_parsed(root, fmt::format("{}/{}/Animation/{}.json", kMonsterFolder, folder, name));
}

// The key is cut at its first underscore, so "ActivatePercent_7_X" answers to "ActivatePercent",
// while a name that itself holds an underscore can never match. The first match in iteration order
// wins. The pointer refers into the passed value and must not outlive it.
const Json* json_member_by_stem(const Json& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string_view key = it.key();
        if (auto cut = key.find('_'); cut != std::string_view::npos) key = key.substr(0, cut);
        if (key == name) return &*it;
    }
    return nullptr;
}

std::optional<std::string> json_quoted_object_name(const Json& value) {
    auto text = jtext(jget(value, "ObjectName"));
    if (!text) return std::nullopt;
    auto first = text->find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    auto rest = text->substr(first + 1);
    // "Foo'Bar'" gives "Bar". Without a closing quote find returns npos, and substr then keeps the
    // whole remainder.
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
    // Only presence is tested, so a percent of 0 still makes an entry.
    if (!ability || !number) return std::nullopt;
    return ActivateEntry{std::move(*ability), *number};
}

std::optional<std::string> ability_set_find_by_input_tag(std::string_view tag, const Json& entry) {
    const Json& tags = jget(entry, "InputTagContainer");
    if (!tags.is_array()) return std::nullopt;
    bool held = false;
    for (const auto& t : tags) {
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
        // Elements without a path are skipped, so positions in the result need not match positions
        // in the list.
        if (auto text = json_object_path_text(v)) out.push_back(std::move(*text));
    }
    return out;
}

}  // namespace gs_sim
