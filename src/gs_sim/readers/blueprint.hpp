#pragma once
// Extracted blueprint export files: where a package path lives under the data
// root, how object references reduce to package paths, and the class chain
// through which a blueprint inherits its parents' defaults.
//
// Every reader here is a pure function of the files under the root it is
// given, so tests point it at a small tree of their own. Nothing is cached
// except the data root's per-folder name indexes, and the parsed files of a
// root whose `parses` cache is set.
//
// The folder readers/ (may include `config/`, `core/`): the readers of extracted assets: blueprint
// exports and their value and list readers, montages, monster blueprints and monster montages,
// circle-section attacks, prepared files (monster, root motion), colliders, map and crypt data,
// door, mechanism and prop definitions, skill kind names, target filters, weapon, item and shot
// helpers; the two compiled-in tables that describe the extracted data: the monster table with its
// per-kind constants (`monster_table`) and the two dungeon definitions with their level names
// (`dungeon_defs`).
//
// The monster blueprint access, the monster montage reader and the circle-section records are
// readers (pure functions of files under the data root) that the monsters subsystem defines. They
// live in `readers/` because the readers' own monster readers are built on them, and `readers/`
// must stay below the gameplay folders.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_root/data_file.hpp"
#include "data_root/data_root.hpp"
#include "whorl/error.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {

// Blueprint exports are tree-shaped; records that keep a piece of one (class
// defaults, notify properties) hold it as a document value.
using Json = whorl::json::Document;

// Parsed export files by relative path, kept while one caller (the monster
// kit build, the weapon data load) reads the same files many times; misses
// are kept too. Not for sharing between threads.
struct ParseCache {
    std::map<std::string, std::optional<Json>, std::less<>> docs;
    std::size_t parses = 0;  // files actually read and parsed
    std::size_t hits = 0;    // reads answered from the cache
};

// A data root and the name index used to find files under it. Paths from data
// are joined under `root` only; a path that would leave it reads as missing,
// and a name that differs only in letter case is found (the data is extracted
// on a case-insensitive file system).
struct AssetRoot {
    std::filesystem::path root;
    data_root::FolderIndex* index = nullptr;  // never null in a usable root
    ParseCache* parses = nullptr;              // set: parsed files are kept there

    // The existing file or folder for `relative`, or nothing.
    std::optional<std::filesystem::path> find(std::string_view relative) const;
    // The whole file at `relative`, or nothing when it is missing or cannot
    // be used. A file that is there but cannot be read (no permission, not a
    // regular file, larger than its kind allows) logs one warn line naming it
    // and the reason; a missing one is quiet.
    std::optional<std::string> read(std::string_view relative,
                                    const data_root::FileKind& kind = data_root::kExportKind) const;
    // The parsed export file at `relative`: nothing when it cannot be read or
    // is not JSON. Through `parses` when set; the result is the same.
    std::optional<Json> read_json(std::string_view relative) const;
};

// The process's data root with the shared index.
AssetRoot process_asset_root();

// The whole export file, or nothing when it cannot be read (with a warn line
// as `AssetRoot::read` when it is there but unusable).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Parses JSON text into a document (strict reader; trailing text fails). The
// error is the reader's, with line and column.
whorl::Result<Json> parse_json(std::string_view text);

inline constexpr std::string_view kAssetsFolder = "json/assets";
inline constexpr std::string_view kLooseFolder = "json/loose";

// The file of a package path relative to an asset folder:
//   "/Game/" + p             -> "Gloomspindle/Content/<p>.json"
//   "/" + plugin + "/" + p   -> "Gloomspindle/Plugins/GameFeatures/<plugin>/Content/<p>.json"
// Nothing for an empty path, one not starting with "/", or a plugin path
// without its second "/".
std::optional<std::string> package_file(std::string_view package_path);

// Reads and parses a package's export file from one asset folder, through
// the root's parse cache when it has one. Missing, unreadable and unparsable
// files all give nothing.
std::optional<Json> ability_json_read_asset(const AssetRoot& root, std::string_view folder,
                                            std::string_view package_path);
// The loose copy first, then the extracted one.
std::optional<Json> asset_json_loose_then_assets(const AssetRoot& root,
                                                 std::string_view package_path);

// A reference text reduced to a package path: trailing "'" removed, then the
// text after the last remaining "'", cut before its first ".". May be empty.
std::string ability_json_ref_package_path(std::string_view reference);

// The text before the first ".", or the whole text.
std::string_view str_before_first_dot(std::string_view text);

// The "ObjectPath" text of a reference object, or nothing.
std::optional<std::string> json_object_path_text(const Json& reference);
// That text reduced to its package path.
std::optional<std::string> ability_json_object_path(const Json& reference);

// One member of an object as (key, text) when its value is a string; the
// readers of name-to-text maps keep these and skip the other members.
std::optional<std::pair<std::string, std::string>> json_string_entry(const std::string& key,
                                                                     const Json& value);

// The class-default export's "Properties" (null when it has none), taking the
// first export whose "Name" begins with "Default__"; nothing when the document
// is not an export list or has no such export.
std::optional<Json> exports_class_default_properties(const Json& document);

// One level of a class chain, most derived first.
struct ClassChainLevel {
    std::string name;                                 // last segment of the package path
    std::vector<std::pair<std::string, Json>> costs;  // ZhqAbilityCost* exports
    std::optional<std::string> parent;                // package path under /Game/
    Json defaults;                                    // class defaults, an object
};

// At most this many levels are read, so a chain that loops back on itself ends.
inline constexpr std::size_t kMaxClassChainLevels = 17;

// Walks the chain from `package_path` up through "Super"."ObjectPath". Each
// level prefers the extracted copy; its loose copy replaces it when the
// extracted class defaults are empty. A document that is not an export list
// ends the walk; so does a class found in neither folder.
std::vector<ClassChainLevel> ability_json_load_class_chain(const AssetRoot& root,
                                                           std::string_view package_path);

// The key's value in the first property object that has it.
const Json* ability_json_chain_get(const std::vector<const Json*>& property_objects,
                                   std::string_view key);
// The same value, or a null value when no object has the key.
const Json& ability_json_chain_value(const std::vector<const Json*>& property_objects,
                                     std::string_view key);
// The key's value in an ability-cost export of the type `type`: level after
// level, the first such export whose properties hold the key.
const Json* ability_json_named_lookup(std::span<const ClassChainLevel> chain, std::string_view type,
                                      std::string_view key);
// The property objects of a chain, most derived first.
std::vector<const Json*> chain_defaults(const std::vector<ClassChainLevel>& chain);
// The package paths of the first "GameplayEffectClass" among the property
// objects, in list order; empty when that value is not an array (a later
// object is not asked once one has the key).
std::vector<std::string> blueprint_gameplay_effect_classes(
    const std::vector<const Json*>& property_objects);

// True when `asset_path`, with every trailing ".uasset" removed, ends with "/<name>".
bool uasset_path_ends_with_name(std::string_view name, std::string_view asset_path);

// The package path of the first element whose "Ability"."ObjectPath" is a text.
std::optional<std::string> ability_json_first_ability_path(const Json& ability_list);

// A built-in NPC behaviour class.
struct NpcBehavior {
    std::string_view class_name;
    std::uint8_t kind = 0;  // 0 pick-dash, 1 counter when hit from behind
    bool flag = false;
    std::optional<std::string_view> ability_class;
    bool operator==(const NpcBehavior&) const = default;
};
// The behaviour named by a reference's "ObjectName" (cut before its first "'").
std::optional<NpcBehavior> npc_behavior_from_object_name(const Json& reference);

// Reads and parses `base / relative` (an export: at most
// `data_root::kExportKind` bytes). A read failure's message is the full path,
// with the system's error or the reason the file was refused as its cause; a
// parse failure is the reader's own error.
whorl::Result<Json> read_json_file_at(const std::filesystem::path& base, std::string_view relative);

// Offers the entries of "json/loose/Gloomspindle/Content/<subfolder>", sorted
// by name, to `matcher`; the first value it returns is the result.
std::optional<std::string> loose_content_find(
    const AssetRoot& root, std::string_view subfolder,
    const std::function<std::optional<std::string>(const std::filesystem::directory_entry&)>&
        matcher);

// The weapon import index: an asset name and the asset paths it imports, in
// the order of the imports file (`recovered/weapon_imports.tsv`).
using WeaponImportMap = std::map<std::string, std::vector<std::string>, std::less<>>;
// A copy of the asset's imports; empty for a name the index does not hold.
std::vector<std::string> weapon_imports_of(const WeaponImportMap& index, std::string_view asset);

}  // namespace gs_sim
