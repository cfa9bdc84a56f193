/*
 * Answers read-only questions about asset paths, affix tables and worn gear, and keeps no state
 * between calls. The path searches reduce each path to its file name before matching a prefix, so
 * the folder has no influence on a match. Two of the walks take their position by reference and
 * leave it just past the element they return, so a caller resumes by passing the same variable
 * again. The tag lookup goes from affix rule to ability-set source to asset document to its
 * exports, and answers false at the first missing link.
 */
#include "gs_sim/readers/weapon_data.hpp"

#include "gs_sim/readers/bp_values.hpp"

#include <algorithm>

namespace gs_sim {

// The result is a view into `path` and lives only as long as that text. A path that ends in "/"
// gives an empty view.
std::string_view asset_file_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {
std::optional<std::string> first_with_file_prefix(std::span<const std::string> paths,
                                                  std::string_view prefix) {
    for (const auto& p : paths) {
        // The test looks at the file name, but the whole path is copied out, so the folder is kept
        // for the caller.
        if (asset_file_name(p).starts_with(prefix)) return p;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> weapons_table_get(const WeaponImportMap& imports,
                                             std::string_view asset) {
    auto it = imports.find(asset);
    if (it == imports.end()) return std::nullopt;
    return first_with_file_prefix(it->second, "AbilitySet_");
}

std::string_view waid_stem(std::string_view name) {
    // The search for "_Base" runs from the back, so a stem may itself contain that word:
    // "WAID_A_Base_B_Base_2" gives "A_Base_B", and "WAID_Bow_Base" gives "Bow".
    auto at = name.find("WAID_");
    if (at == name.npos) return {};
    auto rest = name.substr(at + 5);
    auto base = rest.rfind("_Base");
    return base == rest.npos ? std::string_view{} : rest.substr(0, base);
}

bool waid_name_is_new(std::span<const std::string> known, std::string_view name) {
    if (name.size() <= 4 || !name.starts_with("WAID_")) return false;
    // A name without "_Base" has an empty stem here, so it is compared with `known` as an empty
    // name.
    const auto stem = waid_stem(name);
    return std::find(known.begin(), known.end(), stem) == known.end();
}

std::optional<std::string> weapons_next_ability_asset_path(std::span<const std::string> paths,
                                                           std::size_t& pos,
                                                           std::span<const std::string> known) {
    while (pos < paths.size()) {
        // `pos` advances before the test, so a returned path is not seen again. `known` is not
        // extended here: until the caller adds the new stem, a later asset with the same stem is
        // returned too.
        const auto name = asset_file_name(paths[pos++]);
        if (waid_name_is_new(known, name)) return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> affixes_find_cast_shield_montage(std::span<const std::string> paths) {
    return first_with_file_prefix(paths, "AM_Sword_Shield_CastShield_1st");
}

std::optional<std::string> weapons_capitalize_first(std::string_view word) {
    if (word.empty()) return std::nullopt;
    std::string out(word);
    // Compares plain ASCII ranges, independent of the locale; a digit or any other first character
    // stays as it is.
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string weapon_kind_name(std::string_view constant) {
    constexpr std::string_view prefix = "EN_GEAR_EQUIP_SUBTYPE_";
    // A constant without the prefix is not refused, it is converted whole.
    if (constant.starts_with(prefix)) constant.remove_prefix(prefix.size());
    std::string lower(constant);
    // Everything is lowered first because the loop below raises just the first letter of each
    // piece: "LONG_SWORD" becomes "long_sword", then "Long" and "Sword".
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string out;
    std::string_view rest = lower;
    while (true) {
        auto cut = rest.find('_');
        // For the last piece `cut` is npos and the substring runs to the end. An empty piece, as
        // between two underscores in a row, gives nothing and is left out: "A__B" becomes "AB".
        if (auto piece = weapons_capitalize_first(rest.substr(0, cut))) out += *piece;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return out;
}

bool blueprint_read_granted_tags(const Json& exp, std::string_view tag) {
    const Json& granted = jpath(exp, {"Properties", "GrantedGameTags"});
    if (!granted.is_array()) return false;
    for (const auto& g : granted) {
        const Json& tags = jget(g, "GamePlayTags");
        if (!tags.is_array()) continue;
        for (const auto& t : tags) {
            // Tags are compared as whole text, without regard to their hierarchy: asking for "A.B"
            // does not match a granted "A.B.C".
            if (auto s = jtext(t); s && *s == tag) return true;
        }
    }
    return false;
}

bool asset_table_lookup_ability_set(const AssetRoot& root,
                                    std::span<const ExcelAffixLegendaryRule> affixes,
                                    std::span<const UESourceAbilitySet> sources,
                                    std::string_view tag, std::int32_t affix_id) {
    const ExcelAffixLegendaryRule* rule = nullptr;
    for (const auto& a : affixes) {
        if (a.affix_alias_id == affix_id) {
            rule = &a;
            break;
        }
    }
    // Only the first rule of the alias counts, even when it has no offset.
    if (rule == nullptr || !rule->offset) return false;
    const UESourceAbilitySet* src =
        ue_source_ability_set_find(sources, rule->offset->ability_set_id);
    if (src == nullptr) return false;
    auto doc =
        ability_json_read_asset(root, kAssetsFolder, ability_json_ref_package_path(src->ue_path));
    if (!doc || !doc->is_array()) return false;
    for (const auto& exp : *doc) {
        if (blueprint_read_granted_tags(exp, tag)) return true;
    }
    return false;
}

const ExcelAffixTemplate* staffs_next_matching_record(std::span<const ExcelAffixTemplate> rows,
                                                      std::size_t& pos, std::int32_t wanted) {
    while (pos < rows.size()) {
        const ExcelAffixTemplate& row = rows[pos++];
        // Rows of the item without data are stepped over, not treated as the end. The returned
        // pointer refers into `rows`.
        if (row.item_id == wanted && row.data) return &row;
    }
    return nullptr;
}

bool staffs_first_point_matching(std::span<const ExcelAffixTemplate> rows, std::int32_t wanted,
                                 const ExcelAffixTemplate* extra,
                                 const std::function<bool(std::int32_t)>& grants) {
    auto any = [&](const ExcelAffixTemplate& r) {
        if (!r.data) return false;
        for (const auto& e : r.data->legendary_rule) {
            if (grants(e.affix_alias_id)) return true;
        }
        return false;
    };
    std::size_t pos = 0;
    while (const ExcelAffixTemplate* r = staffs_next_matching_record(rows, pos, wanted)) {
        if (any(*r)) return true;
    }
    // The extra template is tested whatever its item id, and only when none of the item's own rows
    // passed.
    return extra != nullptr && any(*extra);
}

double affix_sum_exp_boost_out_of_portal(const WornItems& worn, double start) {
    // The start value shows when nothing matches: with the default -0.0 the result stays -0.0,
    // while adding an affix of +0.0 makes it +0.0.
    double sum = start;
    for (const auto& [slot, worn_item] : worn) {
        if (slot == EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON ||
            slot == EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON)
            continue;
        for (const auto& a : worn_item.item.affixes) {
            if (a.attribute == "recover_exp_boost_rate_out_of_portal") sum += a.value;
        }
    }
    return sum;
}

double gear_attr(const WornAttributes& worn, std::string_view key) {
    auto it = worn.values.find(key);
    return it == worn.values.end() ? 0.0 : it->second;
}

namespace {
// A dead entity and a living one without worn attributes both give null, so the row builders below
// skip them alike.
const WornAttributes* worn_of(const whorl::World& world, whorl::Entity e) {
    return world.is_alive(e) ? world.get<WornAttributes>(e) : nullptr;
}
}  // namespace

std::vector<GearSpeedRow> gear_speed_attribute_rows(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> actors) {
    std::vector<GearSpeedRow> out;
    for (const auto& [id, e] : actors) {
        const WornAttributes* w = worn_of(world, e);
        if (w == nullptr) continue;
        // A wearer with neither attribute still gets a row, with both values 0.
        out.push_back({e, gear_attr(*w, "affix_speed_move_speed_base"),
                       gear_attr(*w, "affix_stat_effect_move_speed_with_hit_running")});
    }
    return out;
}

std::vector<GearRegenRow> gear_regen_attribute_rows(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> actors) {
    std::vector<GearRegenRow> out;
    for (const auto& [id, e] : actors) {
        const WornAttributes* w = worn_of(world, e);
        const Health* h = w ? world.get<Health>(e) : nullptr;
        // The negated comparison also drops a health that is not a number, which `current <= 0.0`
        // would let through.
        if (h == nullptr || !(h->current > 0.0)) continue;
        out.push_back({e, id, gear_attr(*w, "affix_recover_heal_over_time_base"),
                       gear_attr(*w, "affix_magic_magic_over_time"),
                       gear_attr(*w, "affix_natural_energy_natural_energy_over_time")});
    }
    return out;
}

}  // namespace gs_sim
