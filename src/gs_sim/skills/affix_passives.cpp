/*
 * Turns the ability assets behind legendary affixes and weapon folders into typed passive records,
 * grouped by item id. Loading makes two passes over the affix templates: the first follows their
 * rules to ability sets and decodes the granted abilities, the second scans the folder of the
 * item's weapon blueprint. The second has to come later, because it adds less to an item that
 * already has passives. Decoders are chosen by asset name, read their values from class chains and
 * effect assets, and give nothing when a required value is missing.
 */
#include "gs_sim/skills/affix_passives.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace gs_sim {

namespace {

using Chain = std::vector<ClassChainLevel>;

const Json* chain_get(const Chain& chain, std::string_view key) {
    return ability_json_chain_get(chain_defaults(chain), key);
}

// Only a real JSON number counts; a number written as a string or a boolean gives nothing.
std::optional<double> number(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}
// Accepts null and returns null for it, so calls can be nested along a path of keys and checked
// once at the end: the first missing step makes the whole lookup null. `number` and `text` take
// the same null.
const Json* member(const Json* v, std::string_view key) {
    if (!v || !v->is_object()) return nullptr;
    auto it = v->find(key);
    return it == v->end() ? nullptr : &*it;
}
std::optional<std::string> text(const Json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}
// "<key>"."ObjectPath" of the chain, as a package path.
std::optional<std::string> chain_ref(const Chain& chain, std::string_view key) {
    auto t = text(member(chain_get(chain, key), "ObjectPath"));
    if (!t) return std::nullopt;
    return ability_json_ref_package_path(*t);
}
std::optional<float> chain_duration(const Chain& chain) {
    // A missing duration stays "nothing" instead of becoming 0, so callers can drop the effect
    // rather than keep one that lasts no time.
    auto v = number(member(member(chain_get(chain, "DurationMagnitude"), "ScalableFloatMagnitude"),
                           "Value"));
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
}
std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Folds ASCII letters only, where upper and lower case lie 32 apart: 'W' is 87 and 'w' is
        // 119.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(s[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// Drops trailing "'", keeps what follows the first remaining "'", cuts at ".".
std::string ue_package_path(std::string_view ue_path) {
    while (!ue_path.empty() && ue_path.back() == '\'') ue_path.remove_suffix(1);
    // Trailing quotes must be gone by now: in a path with no leading type name, the closing quote
    // would be the first one found and nothing would remain. "Blueprint'/Game/A/B.B_C'" becomes
    // "/Game/A/B.B_C" here and "/Game/A/B" after the cut at the dot.
    if (auto q = ue_path.find('\''); q != std::string_view::npos) ue_path = ue_path.substr(q + 1);
    return std::string(str_before_first_dot(ue_path));
}

std::optional<AffixPassive> decode_speed_up(const AssetRoot& root,
                                            std::span<const std::string> imports) {
    // These are views into `imports`, kept in import order, which decides both the cooldown effect
    // chosen and the order of steps of equal length.
    std::vector<std::string_view> effects;
    for (const auto& i : imports) {
        if (last_segment(i).starts_with("GE_")) effects.push_back(i);
    }
    auto cd = std::find_if(effects.begin(), effects.end(),
                           [](std::string_view e) { return e.find("Cooldown") != e.npos; });
    if (cd == effects.end()) return std::nullopt;
    auto cooldown = chain_duration(ability_json_load_class_chain(root, ability_json_ref_package_path(*cd)));
    if (!cooldown) return std::nullopt;
    passive::SpeedUpOnHit p;
    p.cooldown_secs = *cooldown;
    // The cooldown effect is in this list as well; it adds a step only if it also modifies
    // "MoveSpeedBase". Effects without that modifier or without a duration are passed over.
    for (std::string_view e : effects) {
        if (auto m = affix_ge_modifier(root, e, "MoveSpeedBase")) {
            p.steps.push_back({static_cast<float>(m->magnitude), m->secs});
        }
    }
    if (p.steps.empty()) return std::nullopt;
    // Longest duration first: 1, 3, 2 seconds become 3, 2, 1. `strong_order` is a total order over
    // floats, so even odd values keep the comparison valid for the sort, and equal durations stay
    // in import order.
    std::stable_sort(p.steps.begin(), p.steps.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.secs, b.secs) > 0;
    });
    return p;
}

std::optional<AffixPassive> decode_bounce(const AssetRoot& root, const Chain& chain) {
    auto slow_path = chain_ref(chain, "SpeedDownGE");
    auto dmg_path = chain_ref(chain, "DMG GE");
    // Both effects are named by the ability itself, and the passive is dropped unless both
    // references are present.
    if (!slow_path || !dmg_path) return std::nullopt;
    auto slow = monster_json_read_slow_effect(root, *slow_path);
    if (!slow) return std::nullopt;
    const Json* ex = chain_get(ability_json_load_class_chain(root, *dmg_path), "Executions");
    if (!ex || !ex->is_array() || ex->empty()) return std::nullopt;
    const Json* mods = member(&(*ex)[0], "CalculationModifiers");
    if (!mods || !mods->is_array() || mods->empty()) return std::nullopt;
    auto dmg = ability_json_modifier_magnitude((*mods)[0]);
    if (!dmg) return std::nullopt;
    return passive::BounceSpeedDown{slow->factor, slow->secs, *dmg};
}

std::optional<AffixPassive> decode_mana_break(const AssetRoot& root, const Chain& chain) {
    auto ge = chain_ref(chain, "ReduceManaGE");
    if (!ge) return std::nullopt;
    const Json* ex = chain_get(ability_json_load_class_chain(root, *ge), "Executions");
    if (!ex || !ex->is_array()) return std::nullopt;
    auto damage = affixes_execution_modifier_value(*ex, "ZhqFixedDamageExecution");
    auto magic = affixes_execution_modifier_value(*ex, "ZhqFixedMagicExecution");
    if (!damage || !magic) return std::nullopt;
    // The magic value changes sign on the way into the record: a modifier of -20 is stored as 20.
    return passive::ManaBreak{*damage, -*magic};
}

// The first match in import order wins, and a longer name with the same beginning matches too. The
// result is a view into `imports`, so it must not outlive that list.
std::optional<std::string_view> first_import_named(std::span<const std::string> imports,
                                                  std::string_view prefix) {
    for (const auto& i : imports) {
        if (last_segment(i).starts_with(prefix)) return i;
    }
    return std::nullopt;
}

// Initial speed and half width from the projectile's body, walking at most
// four class files up from the projectile.
std::optional<std::pair<float, float>> projectile_body(const AssetRoot& root, std::string path) {
    // Each value is filled once and not overwritten, so the class nearest to the projectile wins
    // over its parents. A component that lacks the value leaves it open for a later export or a
    // parent file.
    std::optional<double> speed, half_width;
    // The fixed count also ends the walk should parent references form a loop.
    for (int files = 0; files < 4; ++files) {
        auto doc = asset_json_loose_then_assets(root, path);
        if (!doc || !doc->is_array()) break;
        std::optional<std::string> next;
        for (const Json& exp : *doc) {
            const auto type = text(member(&exp, "Type"));
            if (type == "BlueprintGeneratedClass" && !next) {
                auto super = text(member(member(&exp, "Super"), "ObjectPath"));
                // Only parents under "/Game/" are followed; a parent elsewhere, such as a native
                // class under "/Script/", ends the walk after this file.
                if (super && super->starts_with("/Game/")) next = ability_json_ref_package_path(*super);
            } else if (type == "ProjectileMovementComponent" && !speed) {
                speed = number(member(member(&exp, "Properties"), "InitialSpeed"));
            } else if (type == "BoxComponent" && !half_width) {
                half_width = number(member(member(member(&exp, "Properties"), "BoxExtent"), "X"));
            }
        }
        if (!next) break;
        path = *next;
    }
    // Speed is required, while a missing box extent falls back to a half width of 15.
    if (!speed) return std::nullopt;
    return std::pair{static_cast<float>(*speed), static_cast<float>(half_width.value_or(15.0))};
}

// Gathers one record from several assets: the ability gives distance and angle, the projectile's
// chain gives lifetime, hit count and radius, its effect list gives damage and slow, and the
// imports lead to the projectile, the cooldown and the montage. Apart from the release time and
// the half width, which have defaults, any missing part drops the whole passive.
std::optional<AffixPassive> decode_shield_projectile(const AssetRoot& root, const Chain& ability,
                                                     std::span<const std::string> imports) {
    auto projectile = first_import_named(imports, "B_ShieldProjectile");
    if (!projectile) return std::nullopt;
    const std::string projectile_path = ability_json_ref_package_path(*projectile);
    const Chain chain = ability_json_load_class_chain(root, projectile_path);
    const Json* list = chain_get(chain, "Level1GEList");
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::string> effects;
    for (const Json& entry : *list) {
        if (auto t = text(member(&entry, "ObjectPath"))) effects.push_back(ability_json_ref_package_path(*t));
    }
    // The damage effect is recognised by "Damage" anywhere in its package path, folder included,
    // and the first such entry is used.
    auto dmg_path = std::find_if(effects.begin(), effects.end(),
                                 [](const std::string& e) { return e.find("Damage") != e.npos; });
    if (dmg_path == effects.end()) return std::nullopt;
    auto damage = ability_json_damage_execution(root, *dmg_path);
    if (!damage) return std::nullopt;
    std::optional<SlowEffect> slow;
    for (const auto& e : effects) {
        // The assignment inside the condition is intended: the first effect that reads as a slow
        // is kept and ends the loop, and `slow` stays empty if none does.
        if ((slow = monster_json_read_slow_effect(root, e))) break;
    }
    if (!slow) return std::nullopt;
    auto cd_import = first_import_named(imports, "GE_ZHQ_ShieldProjectile_Cooldown");
    if (!cd_import) return std::nullopt;
    auto cooldown = chain_duration(ability_json_load_class_chain(root, ability_json_ref_package_path(*cd_import)));
    if (!cooldown) return std::nullopt;
    // The release time is optional: without a shield montage, or without a weapon-visible time in
    // it, it stays 0.
    float release = 0;
    const std::vector<std::string> paths(imports.begin(), imports.end());
    if (auto montage_ref = affixes_find_cast_shield_montage(paths)) {
        if (auto montage = montage_load_by_reference(root, *montage_ref)) {
            release = montage_first_weapon_visible_time(*montage).value_or(0.0f);
        }
    }
    auto body = projectile_body(root, projectile_path);
    auto distance = exports_chain_number(ability, "Max Distance");
    auto angle = exports_chain_number(ability, "Unselect Angle");
    auto exist = exports_have_number(chain_defaults(chain), "MaxExistTime");
    auto hits = exports_have_number(chain_defaults(chain), "MaxHitNum");
    auto radius = exports_have_number(chain_defaults(chain), "QueryRadius");
    // All remaining values are checked together before the record is filled, so the dereferences
    // below need no tests of their own.
    if (!body || !distance || !angle || !exist || !hits || !radius) return std::nullopt;
    passive::ShieldProjectile p;
    p.slow_factor = slow->factor;
    p.slow_secs = slow->secs;
    p.damage_rate = damage->rate;
    p.max_distance = static_cast<float>(*distance);
    p.unselect_angle = static_cast<float>(*angle);
    p.release_secs = release;
    p.initial_speed = body->first;
    p.half_width = body->second;
    p.max_exist_secs = static_cast<float>(*exist);
    p.query_radius = static_cast<float>(*radius);
    p.cooldown_secs = *cooldown;
    // Clamped before the cast, because converting a double outside the range of the target type is
    // undefined. 300 becomes 255, -1 becomes 0, and a fraction is cut off, so 3.7 becomes 3.
    p.max_hit_count = static_cast<std::uint8_t>(std::clamp(*hits, 0.0, 255.0));
    p.element = damage->element;
    return p;
}

// An entry is dropped if its id or its decoded value is already in the list. Two differently named
// abilities with equal values therefore count once, and the earlier entry stays.
void merge(std::vector<PassiveEntry>& list, PassiveEntry entry) {
    for (const auto& e : list) {
        if (e.id == entry.id || e.passive == entry.passive) return;
    }
    list.push_back(std::move(entry));
}

// The "GA_" blueprints in the folder of an item's weapon blueprint.
std::vector<PassiveEntry> scan_weapon_folder(const AssetRoot& root, std::string_view ue_path) {
    std::vector<PassiveEntry> out;
    if (!ue_path.starts_with("/Game/")) return out;
    // "/Game/" is 6 characters long, so a last slash at 6 or before leaves no folder name. For
    // "/Game/Weapons/WP_Bow/B_Bow" the slash is at 20 and the folder is the 14 characters
    // "Weapons/WP_Bow".
    const auto slash = ue_path.rfind('/');
    if (slash == std::string_view::npos || slash <= 6) return out;
    const std::string_view folder = ue_path.substr(6, slash - 6);
    if (!starts_with_ci(last_segment(folder), "WP_")) return out;
    auto dir = root.find(fmt::format("json/loose/Gloomspindle/Content/{}", folder));
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(*dir, ec)) return out;
    std::vector<std::string> stems;
    // With the error code passed in, a directory that cannot be opened yields no entries instead
    // of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 5 && file.ends_with(".json") && file.starts_with("GA_")) {
            stems.push_back(file.substr(0, file.size() - 5));
        }
    }
    // Directory iteration has no guaranteed order. Sorting makes the result repeatable, which
    // matters because `merge` keeps the earlier of two equal entries.
    std::sort(stems.begin(), stems.end());
    for (const std::string& stem : stems) {
        const std::string path = fmt::format("/Game/{}/{}", folder, stem);
        if (stem.size() > 12 && stem.starts_with("GA_ZHQ_Affix_")) {
            // No imports are passed here, so a decoder that depends on them, such as the one for
            // "GA_ZHQ_Affix_SpeedUpOnHit", gives nothing. A failed decode is not final: the file
            // still goes through the shield test below.
            if (auto p = affix_decode_passive(root, path, stem, {})) {
                out.push_back({affix_passive_id(stem), std::move(*p)});
                continue;
            }
        }
        const Chain chain = ability_json_load_class_chain(root, path);
        // The first shield effect serves only as a sign that this is a shield ability; the
        // recorded duration comes from the second. Both keys must be present.
        if (!chain_get(chain, "GEAddShield1")) continue;
        auto second = chain_ref(chain, "GEAddShield2");
        if (!second) continue;
        if (auto secs = chain_duration(ability_json_load_class_chain(root, *second))) {
            out.push_back({affix_passive_id(stem), passive::AddShield{*secs}});
        }
    }
    return out;
}

}  // namespace

// The id is a hash of the name it is given. Callers pass the bare file name, so equal names in
// different folders share one id.
std::uint32_t affix_passive_id(std::string_view asset_name) { return tag_hash(asset_name); }

std::optional<GeModifier> affix_ge_modifier(const AssetRoot& root, std::string_view reference,
                                            std::string_view attribute) {
    const Chain chain = ability_json_load_class_chain(root, ability_json_ref_package_path(reference));
    const Json* mods = chain_get(chain, "Modifiers");
    if (!mods || !mods->is_array()) return std::nullopt;
    const Json* found = nullptr;
    for (const Json& m : *mods) {
        // Only the first modifier of the attribute is used; later ones for the same attribute are
        // not added up.
        if (text(member(member(&m, "Attribute"), "AttributeName")) == attribute) {
            found = &m;
            break;
        }
    }
    if (!found) return std::nullopt;
    auto magnitude = ability_json_modifier_magnitude(*found);
    auto secs = chain_duration(chain);
    // An effect without a readable duration is refused even when its magnitude is known, so a
    // returned modifier has both.
    if (!magnitude || !secs) return std::nullopt;
    std::uint8_t limit = 1;
    if (const Json* s = chain_get(chain, "StackLimitCount"); s && s->is_number_integer()) {
        // The sign is tested before the value is read as unsigned: -1 would otherwise turn into a
        // huge number and end up as 255. A missing, negative or fractional limit leaves 1, 0 also
        // becomes 1, and 300 becomes 255.
        if (s->is_number_unsigned() || s->get<std::int64_t>() >= 0) {
            const std::uint64_t v = s->get<std::uint64_t>();
            limit = v == 0 ? 1 : static_cast<std::uint8_t>(std::min<std::uint64_t>(v, 255));
        }
    }
    return GeModifier{*magnitude, *secs, limit};
}

// Gives the reference as it is written in the asset, unlike `chain_ref`; `affix_ge_modifier` does
// the conversion to a package path itself.
std::optional<std::string> affix_chain_effect_path(const Chain& chain) {
    return text(member(chain_get(chain, "Effect"), "ObjectPath"));
}

// `name` alone selects the decoder, by exact match, and `path` says where to read. `imports`
// matters just for the speed-up and shield projectile abilities; the others find their effects
// through keys of their own chain.
std::optional<AffixPassive> affix_decode_passive(const AssetRoot& root, std::string_view path,
                                                 std::string_view name,
                                                 std::span<const std::string> imports) {
    const Chain chain = ability_json_load_class_chain(root, path);
    // Lets a missing reference pass through as "no modifier", so the branches below test only the
    // final result.
    auto modifier_at = [&](std::optional<std::string> ref, std::string_view attribute) {
        return ref ? affix_ge_modifier(root, *ref, attribute) : std::nullopt;
    };
    auto object_path = [&](std::string_view key) { return text(member(chain_get(chain, key), "ObjectPath")); };
    if (name == "GA_ZHQ_Affix_ManaBreak") return decode_mana_break(root, chain);
    if (name == "GA_ZHQ_Affix_BattleKing") {
        // Two different effects change the same attribute, each with its own magnitude and
        // duration, and both are required.
        auto target = modifier_at(object_path("Gameplay Effect Class"), "MoveSpeedPercent");
        auto self = modifier_at(affix_chain_effect_path(chain), "MoveSpeedPercent");
        if (!target || !self) return std::nullopt;
        return passive::BattleKing{target->magnitude, target->secs, self->magnitude, self->secs};
    }
    if (name == "GA_ZHQ_Affix_SpeedUpOnHit") return decode_speed_up(root, imports);
    if (name == "GA_ZHQ_ShieldProjectile") return decode_shield_projectile(root, chain, imports);
    if (name == "GA_ZHQ_Affix_BounceSpeedDown") return decode_bounce(root, chain);
    if (name == "GA_ZHQ_Affix_LifeStealWhileHit") {
        auto m = modifier_at(affix_chain_effect_path(chain), "LifeLeachRate");
        if (!m) return std::nullopt;
        return passive::LifeStealWhileHit{m->magnitude, m->secs, m->stack_limit};
    }
    if (name == "GA_ZHQ_SucceedGuardRecoverAmmo") {
        const Json* v = chain_get(chain, "AddAmmoCount");
        if (!v || !v->is_number_integer()) return std::nullopt;
        // A negative count is refused before the value is read as unsigned below.
        if (!v->is_number_unsigned() && v->get<std::int64_t>() < 0) return std::nullopt;
        return passive::SucceedGuardRecoverAmmo{static_cast<std::uint32_t>(v->get<std::uint64_t>())};
    }
    if (name == "GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed") {
        auto m = modifier_at(object_path("SpeedUpGE"), "MoveSpeedPercent");
        if (!m) return std::nullopt;
        return passive::MoveSpeedBurstWhenGuardSucceed{m->magnitude, m->secs};
    }
    // An unknown name gives the same answer as a known one with incomplete data, so a caller
    // cannot tell the two apart.
    return std::nullopt;
}

std::vector<std::string> affix_imports_of(
    std::span<const std::pair<std::string, std::string>> lines, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [asset, imported] : lines) {
        // File order and repeated imports are kept, because the decoders settle for the first
        // import that fits.
        if (uasset_path_ends_with_name(name, asset)) out.push_back(imported);
    }
    return out;
}

whorl::Result<LoadedPassives> affixes_load_passives(const AssetRoot& root,
                                                    const ConfigTables& tables) {
    // An unreadable import list fails the whole load, unlike a missing asset further down, which
    // costs only the passives that depend on it.
    auto tsv = root.read(kWeaponImportsFile, data_root::kPreparedKind);
    if (!tsv) {
        return std::unexpected(whorl::Error(context_weapon_imports_missing(kWeaponImportsFile),
                                            whorl::Error("the file cannot be read")));
    }
    std::vector<std::pair<std::string, std::string>> imports;
    // Splits by hand into lines and two fields. The last line needs no newline, a carriage return
    // before the newline is dropped, and a line without a tab is ignored. The cut is at the first
    // tab, so any further tab stays in the second field.
    for (std::string_view rest = *tsv; !rest.empty();) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == rest.npos ? std::string_view{} : rest.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto tab = line.find('\t');
        if (tab == line.npos) continue;
        imports.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }

    LoadedPassives out;
    for (const ExcelAffixTemplate& row : tables.excel_affix_template) {
        if (!row.data) continue;
        for (const auto& rule : row.data->legendary_rule) {
            const auto* lr = excel_affix_legendary_rule_find(tables.excel_affix_legendary_rule,
                                                             rule.affix_alias_id);
            // A rule whose chain breaks, here or in the steps below, is skipped without a trace in
            // the result; `not_modelled` lists only abilities that were reached but not decoded.
            if (!lr || !lr->offset) continue;
            const auto* set = ue_source_ability_set_find(tables.uesource_ability_set,
                                                         lr->offset->ability_set_id);
            if (!set) continue;
            auto doc = ability_json_read_asset(root, kLooseFolder, ue_package_path(set->ue_path));
            if (!doc || !doc->is_array()) continue;
            for (const std::string& path : ability_set_next_granted_ability(*doc)) {
                const std::string name(last_segment(path));
                const auto imp = affix_imports_of(imports, name);
                if (auto p = affix_decode_passive(root, path, name, imp)) {
                    // Entries are appended in template and rule order without a look for equal
                    // ones; only the folder pass goes through `merge`.
                    out.table.items[row.item_id].push_back({affix_passive_id(name), std::move(*p)});
                } else if (std::find(out.not_modelled.begin(), out.not_modelled.end(), name) ==
                           out.not_modelled.end()) {
                    out.not_modelled.push_back(name);
                }
            }
        }
    }
    // Items share weapon folders: each folder is scanned (and each of its
    // files parsed) once per load.
    std::map<std::string, std::vector<PassiveEntry>, std::less<>> scanned;
    for (const ExcelAffixTemplate& row : tables.excel_affix_template) {
        // Must be read before the subscript further down, which creates the item's list. If an
        // item has several template rows, a later row also sees what the folder pass added for an
        // earlier one.
        const bool had = out.table.items.contains(row.item_id);
        const auto* type = ue_source_item_type_find(tables.uesource_item_type, row.item_id);
        if (!type) continue;
        const auto* equip =
            ue_source_equipment_find(tables.ue_source_equipment, type->ue_source_equipment_equip_id);
        if (!equip) continue;
        const std::string_view ue_path = equip->ue_path;
        // Without a slash `rfind` gives npos, and the minimum then takes the whole path as the
        // key.
        const std::string folder(ue_path.substr(0, std::min(ue_path.rfind('/'), ue_path.size())));
        auto it = scanned.find(folder);
        // Any item's path will do for the scan, as it uses only the folder part. Empty results are
        // stored as well, so a folder without passives is not read again.
        if (it == scanned.end()) it = scanned.emplace(folder, scan_weapon_folder(root, ue_path)).first;
        // A copy, because the entries are moved out below and the stored list must stay whole for
        // the next item that shares the folder.
        std::vector<PassiveEntry> found = it->second;
        if (found.empty()) continue;
        auto& list = out.table.items[row.item_id];
        for (auto& entry : found) {
            // An item that already has passives takes only shield entries from its folder; an item
            // without any takes everything found there.
            if (had && !std::holds_alternative<passive::AddShield>(entry.passive)) continue;
            merge(list, std::move(entry));
        }
        if (list.empty()) out.table.items.erase(row.item_id);
    }
    // Single abilities may fail quietly, but a table with no item at all is reported as an error
    // instead of being returned empty.
    if (out.table.items.empty()) {
        // The root in use, not a fixed name: the data may live anywhere.
        return std::unexpected(whorl::Error(fmt::format(
            "no legendary affix passives decoded under {}", (root.root / "json").string())));
    }
    return out;
}

}  // namespace gs_sim
