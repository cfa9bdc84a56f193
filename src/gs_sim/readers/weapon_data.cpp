#include "gs_sim/readers/weapon_data.hpp"

#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

std::string_view asset_file_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {
std::optional<std::string> first_with_file_prefix(std::span<const std::string> paths,
                                                  std::string_view prefix) {
    for (const auto& p : paths) {
        if (asset_file_name(p).starts_with(prefix)) return p;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> affixes_find_cast_shield_montage(std::span<const std::string> paths) {
    return first_with_file_prefix(paths, "AM_Sword_Shield_CastShield_1st");
}

std::optional<std::string> weapons_capitalize_first(std::string_view word) {
    if (word.empty()) return std::nullopt;
    std::string out(word);
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string weapon_kind_name(std::string_view constant) {
    constexpr std::string_view prefix = "EN_GEAR_EQUIP_SUBTYPE_";
    if (constant.starts_with(prefix)) constant.remove_prefix(prefix.size());
    std::string lower(constant);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string out;
    std::string_view rest = lower;
    while (true) {
        auto cut = rest.find('_');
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
    return extra != nullptr && any(*extra);
}

double affix_sum_exp_boost_out_of_portal(const WornItems& worn, double start) {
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

}  // namespace gs_sim
