#pragma once
// Access to a monster's blueprint exports: the monster folder's file rule, and
// the small value shapes that recur in the monster data (member names with
// generated suffixes, quoted class names, activation entries, granted-ability
// entries of ability sets).
//
// Everything here is a pure function of the files under the root it is given;
// a missing file, member or value gives nothing and is never logged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"

namespace gs_sim {

inline constexpr std::string_view kMonsterPackagePrefix = "/Game/ZHQ/Character/Monster/";

// "/Game/ZHQ/Character/Monster/<rest>[.object]" -> the monster folder's
// "<rest>.json". The path is cut at its last "."; any path outside the monster
// folder gives nothing.
std::optional<Json> monster_json_read_monster_asset(const AssetRoot& root,
                                                    std::string_view asset_path);
// "<folder>/Animation/<name>.json" under the monster folder.
std::optional<Json> monster_anim_json_read(const AssetRoot& root, std::string_view folder,
                                           std::string_view name);

// Members of the source data's structures carry generated suffixes
// ("Name_2_0A1B..."); their stem is the text before the first "_". The first
// member (in key order) whose stem is `name`; null when there is none or the
// value is not an object.
const Json* json_member_by_stem(const Json& value, std::string_view name);
// As json_member_by_stem, over an object's member map.
const Json* json_map_member_by_stem(const Json::object_t& members, std::string_view name);

// The text between the first two apostrophes of the value's "ObjectName" (to
// the end when there is no second one); nothing without an apostrophe.
std::optional<std::string> json_quoted_object_name(const Json& value);

// The quoted class name of the "AbilityToActivate" member of one
// "MultiAbilityToActivate" element.
std::optional<std::string> monster_json_ability_to_activate(const Json& value);

struct ActivateEntry {
    std::string ability;  // class name of the ability to start
    double percent = 0;
    bool operator==(const ActivateEntry&) const = default;
};
// "AbilityToActivate" (a quoted class name) and "ActivatePercent" (a number).
std::optional<ActivateEntry> monster_json_read_activate_entry(const Json& value);

// The package path of a granted-ability entry's "Ability" when its
// "InputTagContainer" holds `tag`.
std::optional<std::string> ability_set_find_by_input_tag(std::string_view tag, const Json& entry);

// Each value's "ObjectPath" that is a text, in order.
std::vector<std::string> json_collect_object_path_texts(const Json& values);

// "/Game/<rest>[.object]" -> json/assets/Gloomspindle/Content/<rest>.json; the
// path is cut at its last ".".
// The numbers of the object's "Args" array, in order; other elements are
// passed over, and a missing or non-array "Args" gives none.
std::vector<double> monster_json_read_args(const Json& object);
std::optional<Json> monster_json_read_game_asset(const AssetRoot& root, std::string_view reference);
// A copy of the key's value in the class-default export of the blueprint or of
// its nearest ancestor (through the class export's "Super") that defines it;
// a stored null counts as defined. The walk ends after the class chain's
// level limit, so a class that names itself as parent ends too.
std::optional<Json> monster_json_inherited_prop(const AssetRoot& root, std::string_view blueprint,
                                                std::string_view key);

// The merged "Properties" of the first export of `type` (a component template
// such as "BoxComponent") in the class and all its ancestors: the most derived
// class wins member by member, members only an ancestor sets are kept. Empty
// when nothing reads.
Json::object_t monster_json_component_props(const AssetRoot& root, std::string_view asset,
                                            std::string_view type);
// A number of an ability: the local object's member when it is a number, else
// the blueprint's inherited property when that is a number.
std::optional<double> monster_json_number(const AssetRoot& root, const Json& local,
                                          std::string_view asset, std::string_view key);
// Two such numbers as 32-bit floats; none unless both are present.
std::optional<std::pair<float, float>> monster_json_number_pair(const AssetRoot& root,
                                                                const Json& local,
                                                                std::string_view asset,
                                                                std::string_view first,
                                                                std::string_view second);

}  // namespace gs_sim
