/*
 * Finds, reads and interprets exported asset JSON. A package path is mapped to a relative file
 * name, looked up below one of two folders through the root's path index, and parsed, with an
 * optional cache on the root keeping the results. On top of that, a class is loaded as a chain of
 * levels from the class itself up through its parents, and the lookups search that chain front to
 * back so that the nearest level wins. Many results are pointers into those JSON documents, so the
 * chain must outlive them.
 */
#include "gs_sim/readers/blueprint.hpp"

#include "gs_sim/readers/bp_values.hpp"

#include <map>

#include <fmt/core.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "whorl/log.hpp"

namespace gs_sim {

namespace fs = std::filesystem;

namespace {

constexpr whorl::Logger log{"gs_sim::blueprint"};

// The bytes, or nothing; a file that is there but unusable says why.
std::optional<std::string> read_or_warn(const fs::path& path, const data_root::FileKind& kind) {
    auto bytes = data_root::read_data_file(path, kind);
    if (bytes) return std::move(*bytes);
    // A file that is simply missing is an ordinary outcome and stays silent; other failures are
    // logged, since the caller gets the same empty result for both.
    if (!bytes.error().missing) log.warn("cannot read {}", bytes.error().describe(path));
    return std::nullopt;
}

}  // namespace

// A root without an index finds nothing, here and in read.
std::optional<fs::path> AssetRoot::find(std::string_view relative) const {
    if (index == nullptr) return std::nullopt;
    return index->resolve_under(root, relative);
}

std::optional<std::string> AssetRoot::read(std::string_view relative,
                                           const data_root::FileKind& kind) const {
    if (index == nullptr) return std::nullopt;
    auto path = index->locate_under(root, relative);
    if (!path) {
        const int err = path.error().value();
        // ENOENT and ENOTDIR both mean that no such file exists, which callers probing several
        // folders expect. Any other error is worth a warning.
        if (err != ENOENT && err != ENOTDIR) {
            log.warn("cannot read {}: {}", (root / std::string(relative)).string(),
                     path.error().message());
        }
        return std::nullopt;
    }
    return read_or_warn(*path, kind);
}

// With a cache attached, each relative path is read and parsed once. The key is the relative path
// alone, without the root folder, so a cache must not be shared between roots that point at
// different folders.
std::optional<Json> AssetRoot::read_json(std::string_view relative) const {
    if (parses != nullptr) {
        if (auto it = parses->docs.find(relative); it != parses->docs.end()) {
            ++parses->hits;
            return it->second;
        }
    }
    std::optional<Json> out;
    if (auto bytes = read(relative)) {
        if (auto doc = parse_json(*bytes)) out = std::move(*doc);
    }
    if (parses != nullptr) {
        ++parses->parses;
        // Failures are stored too, as an empty result, so a missing or malformed file is not tried
        // again. A file that appears later stays unseen by this cache.
        parses->docs.emplace(std::string(relative), out);
    }
    return out;
}

AssetRoot process_asset_root() {
    return AssetRoot{data_root::data_root(), &data_root::shared_index()};
}

std::optional<std::string> read_file_bytes(const fs::path& path) {
    return read_or_warn(path, data_root::kExportKind);
}

whorl::Result<Json> parse_json(std::string_view text) {
    auto doc = whorl::json::parse_document(text);
    if (!doc) return std::unexpected(whorl::Error(doc.error().text()));
    return std::move(*doc);
}

// "/Game/A/B" becomes "Gloomspindle/Content/A/B.json", and "/Plug/A/B" becomes
// "Gloomspindle/Plugins/GameFeatures/Plug/Content/A/B.json". A path without a leading slash, or
// without a second one, names no package file.
std::optional<std::string> package_file(std::string_view path) {
    if (path.size() >= 6 && path.starts_with("/Game/")) {
        return fmt::format("Gloomspindle/Content/{}.json", path.substr(6));
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    auto second = path.find('/', 1);
    if (second == std::string_view::npos) return std::nullopt;
    return fmt::format("Gloomspindle/Plugins/GameFeatures/{}/Content/{}.json",
                       path.substr(1, second - 1), path.substr(second + 1));
}

std::optional<Json> ability_json_read_asset(const AssetRoot& root, std::string_view folder,
                                            std::string_view package_path) {
    auto file = package_file(package_path);
    if (!file) return std::nullopt;
    return root.read_json(fmt::format("{}/{}", folder, *file));
}

// The loose copy wins whenever it parses, whatever it contains; a missing or malformed one falls
// through to the assets folder.
std::optional<Json> asset_json_loose_then_assets(const AssetRoot& root,
                                                 std::string_view package_path) {
    if (auto doc = ability_json_read_asset(root, kLooseFolder, package_path)) return doc;
    return ability_json_read_asset(root, kAssetsFolder, package_path);
}

// Strips the closing quotes first, so that the last quote left is the opening one.
// "Class'/Game/A/B.B_C'" is cut to "/Game/A/B.B_C" and then, at the first dot, to "/Game/A/B".
// Text without quotes only loses what follows the dot.
std::string ability_json_ref_package_path(std::string_view text) {
    while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
    if (auto q = text.rfind('\''); q != std::string_view::npos) text = text.substr(q + 1);
    return std::string(str_before_first_dot(text));
}

// The result is a view into text and lives no longer than it does.
std::string_view str_before_first_dot(std::string_view text) {
    auto dot = text.find('.');
    return dot == std::string_view::npos ? text : text.substr(0, dot);
}

std::optional<std::string> json_object_path_text(const Json& reference) {
    if (!reference.is_object()) return std::nullopt;
    auto it = reference.find("ObjectPath");
    if (it == reference.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> ability_json_object_path(const Json& reference) {
    auto text = json_object_path_text(reference);
    if (!text) return std::nullopt;
    return ability_json_ref_package_path(*text);
}

std::optional<std::pair<std::string, std::string>> json_string_entry(const std::string& key,
                                                                     const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return std::pair{key, value.get<std::string>()};
}

namespace {

bool name_begins_with(const Json& exp, std::string_view prefix) {
    if (!exp.is_object()) return false;
    auto it = exp.find("Name");
    return it != exp.end() && it->is_string() &&
           it->get_ref<const std::string&>().starts_with(prefix);
}

bool type_is(const Json& exp, std::string_view type) {
    if (!exp.is_object()) return false;
    auto it = exp.find("Type");
    return it != exp.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

std::string last_segment(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Gathers one level in a single pass over the exports: the parent from the first generated class,
// the defaults from the first "Default__" export, and every cost export with its properties.
// Defaults start as an empty object, which the chain loader relies on to notice a copy without
// any.
ClassChainLevel chain_level(std::string_view path, const Json& doc) {
    ClassChainLevel level;
    level.name = last_segment(path);
    level.defaults = Json::object();
    // These flags record that the deciding export was met, not that it gave a value, so a later
    // export of the same sort cannot fill in for it.
    bool parent_decided = false;
    bool defaults_decided = false;
    for (const auto& exp : doc) {
        if (!exp.is_object()) continue;
        if (!parent_decided && type_is(exp, "BlueprintGeneratedClass")) {
            parent_decided = true;
            auto super = exp.find("Super");
            if (super != exp.end()) {
                // Only a parent under "/Game/" is kept. Any other parent leaves the field unset,
                // which makes this the last level of the chain.
                if (auto text = json_object_path_text(*super);
                    text && text->size() >= 6 && text->starts_with("/Game/")) {
                    level.parent = ability_json_ref_package_path(*text);
                }
            }
        }
        if (!defaults_decided && name_begins_with(exp, "Default__")) {
            defaults_decided = true;
            auto props = exp.find("Properties");
            if (props != exp.end() && props->is_object()) level.defaults = *props;
        }
        auto type = exp.find("Type");
        if (type != exp.end() && type->is_string()) {
            const auto& t = type->get_ref<const std::string&>();
            if (t.size() >= 14 && t.starts_with("ZhqAbilityCost")) {
                auto props = exp.find("Properties");
                level.costs.emplace_back(
                    t, props != exp.end() && props->is_object() ? *props : Json::object());
            }
        }
    }
    return level;
}

}  // namespace

// Tells two cases apart: no "Default__" export gives an empty result, while one without
// "Properties" gives a JSON null. Unlike in chain_level, the properties are passed on whatever
// their kind.
std::optional<Json> exports_class_default_properties(const Json& document) {
    if (!document.is_array()) return std::nullopt;
    for (const auto& exp : document) {
        if (!name_begins_with(exp, "Default__")) continue;
        auto props = exp.find("Properties");
        return props == exp.end() ? Json(nullptr) : *props;
    }
    return std::nullopt;
}

// The requested class comes first and each parent after its child, the order the lookups depend
// on. The level limit also ends the walk when parents form a cycle.
std::vector<ClassChainLevel> ability_json_load_class_chain(const AssetRoot& root,
                                                           std::string_view package_path) {
    std::vector<ClassChainLevel> chain;
    std::optional<std::string> current{std::string(package_path)};
    while (current && chain.size() < kMaxClassChainLevels) {
        // Both copies are looked at: either one that is not an export list
        // ends the walk, even when the other would have served.
        auto assets = ability_json_read_asset(root, kAssetsFolder, *current);
        auto loose = ability_json_read_asset(root, kLooseFolder, *current);
        if ((assets && !assets->is_array()) || (loose && !loose->is_array())) break;
        std::optional<ClassChainLevel> level;
        if (assets) level = chain_level(*current, *assets);
        // The assets copy is preferred, but one with empty defaults gives way to the loose copy.
        // The level is replaced as a whole, so parent and costs then come from the loose copy too.
        if (loose && (!level || level->defaults.empty())) level = chain_level(*current, *loose);
        if (!level) break;
        // Copied out before the level is moved into the chain.
        current = level->parent;
        chain.push_back(std::move(*level));
    }
    return chain;
}

// The first object that has the key decides, even if its value there is null, so a child can mask
// its parent's value. The pointer refers into the given objects.
const Json* ability_json_chain_get(const std::vector<const Json*>& objects, std::string_view key) {
    for (const Json* obj : objects) {
        if (obj == nullptr || !obj->is_object()) continue;
        auto it = obj->find(key);
        if (it != obj->end()) return &*it;
    }
    return nullptr;
}

const Json& ability_json_chain_value(const std::vector<const Json*>& objects, std::string_view key) {
    // Static, so that the returned reference stays valid when the key is nowhere found.
    static const Json null_value;
    const Json* v = ability_json_chain_get(objects, key);
    return v ? *v : null_value;
}

// The pointers refer into the chain's own levels; destroying or growing the chain afterwards would
// leave them dangling.
std::vector<const Json*> chain_defaults(const std::vector<ClassChainLevel>& chain) {
    std::vector<const Json*> out;
    out.reserve(chain.size());
    for (const auto& level : chain) out.push_back(&level.defaults);
    return out;
}

// A cost export of the right type that lacks the key does not end the search: the walk goes on to
// further exports and to the parents. A child that overrides one property thus still inherits the
// others.
const Json* ability_json_named_lookup(std::span<const ClassChainLevel> chain, std::string_view type,
                                      std::string_view key) {
    for (const ClassChainLevel& level : chain) {
        for (const auto& [name, props] : level.costs) {
            if (name != type || !props.is_object()) continue;
            if (auto it = props.find(key); it != props.end()) return &*it;
        }
    }
    return nullptr;
}

// The nearest list replaces those of the parents; nothing is merged. If the nearest value is not
// an array, the result is empty even when a parent has a usable list.
std::vector<std::string> blueprint_gameplay_effect_classes(
    const std::vector<const Json*>& property_objects) {
    std::vector<std::string> out;
    const Json* list = ability_json_chain_get(property_objects, "GameplayEffectClass");
    if (list == nullptr || !list->is_array()) return out;
    for (const Json& element : *list) {
        if (auto text = json_object_path_text(element))
            out.push_back(ability_json_ref_package_path(*text));
    }
    return out;
}

// The name must be a whole last segment: "Sword" matches "/Game/A/Sword.uasset" but not
// "/Game/A/LongSword.uasset". Requiring the path to be strictly longer than the name keeps the
// index of the preceding character in range.
bool uasset_path_ends_with_name(std::string_view name, std::string_view path) {
    constexpr std::string_view ext = ".uasset";
    while (path.ends_with(ext)) path.remove_suffix(ext.size());
    return path.size() > name.size() && path.ends_with(name) &&
           path[path.size() - name.size() - 1] == '/';
}

// Elements without a readable ability path are passed over, so the result may come from a later
// element than the first.
std::optional<std::string> ability_json_first_ability_path(const Json& list) {
    if (!list.is_array()) return std::nullopt;
    for (const auto& element : list) {
        if (!element.is_object()) continue;
        auto ability = element.find("Ability");
        if (ability == element.end()) continue;
        if (auto text = json_object_path_text(*ability))
            return ability_json_ref_package_path(*text);
    }
    return std::nullopt;
}

// Compares the object name up to its first quote, exactly and with case, against the table; a
// class not listed there has no behaviour here.
std::optional<NpcBehavior> npc_behavior_from_object_name(const Json& reference) {
    static constexpr std::array<NpcBehavior, 3> kTable{{
        {"BP_NpcBehavior_Wendigo_PickDash_C", 0, false, std::nullopt},
        {"BP_NpcBehavior_Wendigo_Behitbehind_C", 1, false, "GA_ZHQ_M_Wendigo_Attack1_C"},
        {"BP_NpcBehavior_Cyclop_Behitbehind_C", 1, true, "GA_ZHQ_M_Cyclop_Attack5_C"},
    }};
    if (!reference.is_object()) return std::nullopt;
    auto it = reference.find("ObjectName");
    if (it == reference.end() || !it->is_string()) return std::nullopt;
    std::string_view name = it->get_ref<const std::string&>();
    if (auto q = name.find('\''); q != std::string_view::npos) name = name.substr(0, q);
    for (const auto& row : kTable) {
        if (row.class_name == name) return row;
    }
    return std::nullopt;
}

whorl::Result<Json> read_json_file_at(const fs::path& base, std::string_view relative) {
    // The path is data: it stays under `base` (a "..", a root, a drive letter,
    // a NUL or ill-formed UTF-8 reads as missing) and falls back to a
    // case-insensitive match.
    const fs::path shown = base / fs::path(std::string(relative));
    // The joined path serves the messages only. The file opened below is the one the index
    // located, whose spelling may differ in case.
    auto fail = [&](std::string why) {
        return std::unexpected(context_path(whorl::Error(std::move(why)), shown.string()));
    };
    const auto full = data_root::shared_index().locate_under(base, relative);
    if (!full) return fail(full.error().message());
    auto bytes = data_root::read_data_file(*full, data_root::kExportKind);
    if (!bytes) return fail(std::move(bytes.error().reason));
    return parse_json(*bytes);
}

std::optional<std::string> loose_content_find(
    const AssetRoot& root, std::string_view subfolder,
    const std::function<std::optional<std::string>(const fs::directory_entry&)>& matcher) {
    auto folder = root.find(fmt::format("json/loose/Gloomspindle/Content/{}", subfolder));
    if (!folder) return std::nullopt;
    // The matcher sees entries in the order sorted_entries gives, and the first hit ends the walk,
    // so that order decides between several matching files.
    for (const auto& entry : data_root::sorted_entries(*folder)) {
        if (auto hit = matcher(entry)) return hit;
    }
    return std::nullopt;
}

// An asset not in the index gives an empty list, the same as one listed without imports.
std::vector<std::string> weapon_imports_of(const WeaponImportMap& index, std::string_view asset) {
    auto it = index.find(asset);
    return it == index.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace gs_sim
