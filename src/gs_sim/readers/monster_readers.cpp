/*
 * Turns a monster's exported JSON assets into plain structs for auras, NPC behaviours, the goblin
 * thief and the shadow dragon, and adds small helpers for file names, hashing and play times. The
 * larger readers follow chains of references: they take a class default or an inherited property,
 * resolve the object path it holds, open that asset and read on from there. A missing required
 * part ends such a reader with an empty optional, so a struct that is returned has its required
 * fields filled. The functions that collect lists pass over entries that do not read and keep the
 * rest in order. Nothing is cached between calls, so a repeated call reads the assets again.
 */
#include "gs_sim/readers/monster_readers.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace gs_sim {

// The second folder is tried only when the first yields no document. A document that is found but
// lacks the duration or the move-speed modifier ends the read with nothing, without trying the
// other folder.
std::optional<SlowEffect> monster_json_read_slow_effect(const AssetRoot& root,
                                                        std::string_view path) {
    auto doc = ability_json_read_asset(root, kAssetsFolder, path);
    if (!doc) doc = ability_json_read_asset(root, kLooseFolder, path);
    if (!doc) return std::nullopt;
    auto defaults = exports_class_default_properties(*doc);
    if (!defaults) return std::nullopt;
    auto secs = duration_magnitude_f32(*defaults);
    const Json* rate = ability_json_move_speed_rate_modifier(jget(*defaults, "Modifiers"));
    if (!secs || rate == nullptr) return std::nullopt;
    auto magnitude = ability_json_modifier_magnitude(*rate);
    if (!magnitude) return std::nullopt;
    // The modifier's magnitude is the share of speed taken away, while the factor is the share
    // that remains: a magnitude of 0.3 gives a factor of 0.7.
    return SlowEffect{*secs, 1.0 - *magnitude};
}

namespace {

// Only the front element counts. When it holds no object path the result is empty, even if later
// elements do. Taking the optional itself lets callers pass a property lookup straight in.
std::optional<std::string> first_element_reference(const std::optional<Json>& list) {
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    return json_object_path_text(list->front());
}

}  // namespace

// Every part is required except "bHostileOnly": without the curve, the applied effect, the capsule
// half height, the exist time or the slow effect there is no aura at all. The exist time comes
// from the monster's own blueprint, while the other values are reached through the aura it
// references.
std::optional<MonsterAura> monsters_read_gameplay_auras(const AssetRoot& root,
                                                        std::string_view monster) {
    auto aura_ref =
        first_element_reference(monster_json_inherited_prop(root, monster, "GameplayAuras"));
    if (!aura_ref) return std::nullopt;
    const std::string aura(str_before_first_dot(*aura_ref));

    MonsterAura out;
    auto curve_prop = monster_json_inherited_prop(root, aura, "RadiusCurve");
    auto curve_ref = curve_prop ? json_object_path_text(*curve_prop) : std::nullopt;
    if (!curve_ref) return std::nullopt;
    auto curve = monster_json_read_game_asset(root, str_before_first_dot(*curve_ref));
    if (!curve || !curve->is_array()) return std::nullopt;
    // Points into the curve document, which therefore has to stay alive until the keys have been
    // read. The first "CurveFloat" export wins and later ones are ignored.
    const Json* curve_export = nullptr;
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
    auto slow = monster_json_read_slow_effect(root, ability_json_ref_package_path(*applied));
    if (!slow) return std::nullopt;
    auto hostile = monster_json_inherited_prop(root, aura, "bHostileOnly");
    out.slow_factor = slow->factor;
    out.slow_secs = slow->secs;
    out.half_height = *half_height;
    out.max_exist = *max_exist;
    // A missing or non-boolean member counts as false, so the aura is then not limited to hostile
    // targets.
    out.hostile_only = hostile && hostile->is_boolean() && hostile->get<bool>();
    return out;
}

// Expects the keys in ascending time order. With keys (0, 100) and (2, 300), t = 0.5 gives 100 +
// 200 * 0.25 = 150.
float aura_radius_curve_eval(std::span<const CurveKey> keys, float t) {
    if (keys.empty()) return 0.0f;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The strict comparison makes the division below well defined: the key before did not stop
        // the loop, so a.time <= t < b.time and the difference is above zero. When two keys share
        // a time, t at exactly that time starts from the later of them.
        if (keys[i].time > t) {
            if (i == 0) return keys[0].value;
            const auto& a = keys[i - 1];
            const auto& b = keys[i];
            return a.value + (b.value - a.value) * ((t - a.time) / (b.time - a.time));
        }
    }
    return keys.back().value;
}

// Sorts the behaviours of the blueprint's events by what triggers them. A returned struct has at
// least one row in one of its lists; a monster without any matching row gives nothing instead of
// two empty lists.
std::optional<NpcBehaviors> monsters_read_npc_behaviors(const AssetRoot& root,
                                                        std::string_view monster) {
    auto doc = monster_json_read_game_asset(root, ability_json_ref_package_path(monster));
    if (!doc) return std::nullopt;
    auto defaults = exports_class_default_properties(*doc);
    if (!defaults) return std::nullopt;
    const Json& events = jget(*defaults, "Events");
    if (!events.is_array()) return std::nullopt;
    NpcBehaviors out;
    for (const auto& ev : events) {
        const auto tags = json_string_elements(jget(ev, "TriggerTags"));
        // The two tests are independent: an event that carries both tags puts its rows in both
        // lists, and one that carries neither adds nothing.
        const bool damage = std::ranges::find(tags, "ZHQ.GameplayEvent.Damage") != tags.end();
        const bool repick =
            std::ranges::find(tags, "ZHQ.GameplayEvent.AI.RepickAbility.Begin") != tags.end();
        const Json& behaviours = jget(ev, "NpcBehaviors");
        if (!behaviours.is_array()) continue;
        for (const auto& b : behaviours) {
            auto row = npc_behavior_from_object_name(b);
            if (!row) continue;
            if (damage) out.on_damage.push_back(*row);
            if (repick) out.on_repick.push_back(*row);
        }
    }
    if (out.on_damage.empty() && out.on_repick.empty()) return std::nullopt;
    return out;
}

// The match is case-sensitive, and nothing is required between prefix and extension, so
// "AbilitySet_M_.json" passes.
bool is_ability_set_file(std::string_view n) {
    return n.size() > 12 && n.starts_with("AbilitySet_M_") && n.ends_with(".json");
}

// "_Attack" may share its underscore with the prefix, so "M_Attack.json" passes as well as
// "M_Wolf_Attack01.json". "_Move" rules a name out wherever it stands, as in
// "M_Wolf_Attack_Move.json".
bool monster_is_attack_file(std::string_view n) {
    return n.size() >= 5 && n.starts_with("M_") && !n.starts_with("M_H_") &&
           n.find("_Attack") != std::string_view::npos &&
           n.find("_Move") == std::string_view::npos && n.ends_with(".json");
}

// Unlike the attack file test, this one does not exclude "_Move", so "AM_Wolf_Attack_Move.json"
// passes.
bool is_attack_montage_file(std::string_view n) {
    return n.size() > 2 && n.starts_with("AM_") && !n.starts_with("AM_H_") &&
           n.find("_Attack") != std::string_view::npos && n.ends_with(".json");
}

// The order of the result is the order in which the entries are listed; nothing is sorted here.
// The test sees the bare file name without its folder, which is why the name tests can check
// prefixes.
std::vector<std::string> monster_folder_files(const std::filesystem::path& folder,
                                              bool (*test)(std::string_view)) {
    std::vector<std::string> out;
    for (const auto& e : data_root::sorted_entries(folder)) {
        std::string name = e.path().filename().string();
        if (test(name)) out.push_back(std::move(name));
    }
    return out;
}

// Stored class names end in "_C", so the name searched for must carry that suffix too. When a name
// occurs twice the lower index is returned.
std::optional<std::size_t> ai_find_ability_by_name(std::span<const ThiefAbility> abilities,
                                                   std::string_view name) {
    for (std::size_t i = 0; i < abilities.size(); ++i)
        if (abilities[i].class_name == name) return i;
    return std::nullopt;
}

// The xor comes before the multiplication, which is what sets FNV-1a apart from FNV-1. The product
// wraps modulo 2^32 by the rules of unsigned arithmetic. Iterating as unsigned char keeps bytes of
// 0x80 and above from being sign-extended and changing the upper bits. An empty text returns the
// start value unchanged.
std::uint32_t fnv1a32(std::string_view text) {
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace gs_sim

namespace gs_sim {

// An empty result has two possible causes that the caller cannot tell apart: the reference holds
// no path, or the asset it names gives no slow effect.
std::optional<SlowEffect> reference_slow_effect(const AssetRoot& root, const Json& reference) {
    auto text = json_object_path_text(reference);
    if (!text) return std::nullopt;
    return monster_json_read_slow_effect(root, ability_json_ref_package_path(*text));
}

// References that fail are passed over, and the scan stops at the first success, so assets named
// later in the list are not opened.
std::optional<SlowEffect> crossbow_first_asset_reference(const AssetRoot& root,
                                                         const Json& references) {
    if (!references.is_array()) return std::nullopt;
    for (const auto& r : references) {
        if (auto e = reference_slow_effect(root, r)) return e;
    }
    return std::nullopt;
}

}  // namespace gs_sim

namespace gs_sim {

namespace {

// Reads a path on disk directly, for the files found by the folder scans, where the other readers
// go through the asset root. An unreadable file and invalid JSON both come back empty.
std::optional<Json> parse_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    auto doc = parse_json(*bytes);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// Takes an optional document so that a read can be nested directly in the call, with a failed read
// passing through as empty. The result is a value of its own, so the document may be a temporary.
std::optional<Json> parsed_defaults(const std::optional<Json>& doc) {
    if (!doc) return std::nullopt;
    return exports_class_default_properties(*doc);
}

// The class defaults of a file in a monster's folder.
std::optional<Json> folder_file_defaults(const AssetRoot& root, std::string_view folder,
                                         std::string_view file) {
    auto bytes = root.read(fmt::format("{}/{}/{}", kMonsterFolder, folder, file));
    if (!bytes) return std::nullopt;
    auto doc = parse_json(*bytes);
    if (!doc) return std::nullopt;
    return exports_class_default_properties(*doc);
}

// A property that is absent and one that holds no object path are treated alike.
std::optional<std::string> inherited_reference(const AssetRoot& root, std::string_view blueprint,
                                               std::string_view key) {
    auto value = monster_json_inherited_prop(root, blueprint, key);
    if (!value) return std::nullopt;
    return json_object_path_text(*value);
}

// (magnitude, duration) of the gameplay effect a member references.
std::optional<std::pair<float, float>> thief_effect(const AssetRoot& root, const Json& controller,
                                                    std::string_view key) {
    auto ref = json_object_path_text(jget(controller, key));
    if (!ref) return std::nullopt;
    auto defaults = parsed_defaults(monster_json_read_game_asset(root, *ref));
    if (!defaults) return std::nullopt;
    auto duration = duration_magnitude_f32(*defaults);
    if (!duration) return std::nullopt;
    const Json& modifiers = jget(*defaults, "Modifiers");
    // Only the duration is required. An effect without modifiers, or whose first modifier has no
    // readable magnitude, still counts, with magnitude 0. Modifiers after the first are not looked
    // at.
    std::optional<double> magnitude;
    if (modifiers.is_array() && !modifiers.empty())
        magnitude = ability_json_modifier_magnitude(modifiers[0]);
    return std::pair{static_cast<float>(magnitude.value_or(0.0)), *duration};
}

// Follows a granted entry to its ability blueprint and from there to the cast montage; a break
// anywhere on that path drops the ability. The cooldown and the three notify times are optional
// extras that do not.
std::optional<ThiefAbility> thief_ability(const AssetRoot& root, const Json& granted,
                                          const RootMotionTable& table) {
    auto ref = json_object_path_text(jget(granted, "Ability"));
    if (!ref) return std::nullopt;
    // A view into the reference text, so `ref` must outlive its use in the class name below. The
    // folder part is cut first, so that a dot in a folder name cannot end the name early:
    // "/Game/Thief/GA_Escape.0" becomes "GA_Escape" and then "GA_Escape_C". A reference without a
    // slash is refused.
    std::string_view component = *ref;
    if (auto slash = component.rfind('/'); slash != std::string_view::npos)
        component = component.substr(slash + 1);
    else
        return std::nullopt;
    component = str_before_first_dot(component);
    if (component.empty()) return std::nullopt;

    auto defaults = parsed_defaults(monster_json_read_monster_asset(root, *ref));
    if (!defaults) return std::nullopt;
    auto cast = json_object_path_text(jpath(*defaults, {"CastMontageSet", "DefaultMontage"}));
    if (!cast) return std::nullopt;
    auto montage_doc = monster_json_read_monster_asset(root, *cast);
    if (!montage_doc) return std::nullopt;
    // The action is built from the document, but the document itself is still needed afterwards
    // for the notify lookups.
    auto action = montage_json_read(*montage_doc, table);
    if (!action) return std::nullopt;

    ThiefAbility out;
    out.montage = std::move(*action);
    out.class_name = fmt::format("{}_C", component);
    // Without a cooldown effect, or when its duration does not read, the cooldown keeps its
    // default of 0.
    if (auto cooldown_ref = json_object_path_text(jget(*defaults, "CooldownGameplayEffectClass"))) {
        if (auto cd = parsed_defaults(monster_json_read_game_asset(root, *cooldown_ref)))
            out.cooldown = duration_magnitude_f32(*cd).value_or(0.0f);
    }
    out.notify = text_key_montage_has_notify_class(*defaults, *montage_doc, "Notify");
    out.notify_touch = text_key_montage_has_notify_class(*defaults, *montage_doc, "NotifyTouch");
    out.notify_enter = text_key_montage_has_notify_class(*defaults, *montage_doc, "NotifyEnter");
    return out;
}

}  // namespace

// Gathers the data in two stages: first the numbers from the controller, the run-away task and the
// drop ability, all of them required, then the abilities of one ability set.
std::optional<ThiefData> monsters_read_goblin_thief(const AssetRoot& root, std::string_view folder,
                                                    const RootMotionTable& table) {
    auto controllers = thief_ai_controller_files(root, folder);
    if (!controllers) return std::nullopt;
    // Sorting makes the choice below depend on the paths alone and not on the order in which the
    // files were listed.
    std::ranges::sort(*controllers);
    std::optional<Json> controller;
    for (const auto& path : *controllers) {
        auto defaults = parsed_defaults(parse_file(path));
        // Controllers that do not parse or lack "EscapeTime" are passed over, so an unrelated
        // controller in the same folder does no harm.
        if (defaults && defaults->is_object() && defaults->contains("EscapeTime")) {
            controller = std::move(defaults);
            break;
        }
    }
    if (!controller) return std::nullopt;
    const Json& c = *controller;
    auto task = folder_file_defaults(root, folder, "AI/BTT_Goblin_Thief_FindRunAwayLocation.json");
    auto drop = folder_file_defaults(root, folder, "Ability/GA_ZHQ_DropItem.json");

    auto escape_time = jnumber_f32(jget(c, "EscapeTime"));
    auto safe_range = jnumber_f32(jget(c, "SafeRange"));
    // The task and drop files may be missing at this point; their values then stay empty and are
    // caught by the combined check below, which refuses the thief when any one value is absent.
    auto run_distance = task ? jnumber_f32(jget(*task, "Distance")) : std::nullopt;
    auto accelerate_health = jnumber_f32(jget(c, "AccelerateHealth"));
    auto accelerate = thief_effect(root, c, "AccelerateGE");
    auto tired = thief_effect(root, c, "TiredGE");
    auto tired_time = jnumber_f32(jget(c, "TiredTime"));
    auto drop_item = thief_effect(root, c, "DropItemGE");
    auto drop_interval = drop ? jnumber_f32(jget(*drop, "DropInterval")) : std::nullopt;
    auto drop_chance = drop ? jnumber_f32(jget(*drop, "DropChance")) : std::nullopt;
    if (!escape_time || !safe_range || !run_distance || !accelerate_health || !accelerate ||
        !tired || !tired_time || !drop_item || !drop_interval || !drop_chance)
        return std::nullopt;

    auto sets = thief_ability_set_files(root, folder);
    if (!sets || sets->empty()) return std::nullopt;
    std::ranges::sort(*sets);
    // Only the first set in sorted order is used. When it does not parse the whole read fails, and
    // later sets are not tried.
    auto set = parse_file(sets->front());
    if (!set || !set->is_array()) return std::nullopt;
    // Points into `set`, which must stay alive until the abilities have been read. The check after
    // the loop covers both a file without a "LyraAbilitySet" export and an export without the
    // ability array.
    const Json* granted = nullptr;
    for (const auto& exp : *set) {
        if (auto t = jtext(jget(exp, "Type")); t && *t == "LyraAbilitySet") {
            granted = &jpath(exp, {"Properties", "GrantedGameplayAbilities"});
            break;
        }
    }
    if (granted == nullptr || !granted->is_array()) return std::nullopt;

    ThiefData out;
    out.escape_time = *escape_time;
    out.safe_range = *safe_range;
    out.run_distance = *run_distance;
    out.accelerate_health = *accelerate_health;
    out.accelerate = *accelerate;
    out.tired = *tired;
    out.tired_time = *tired_time;
    // The effect pairs are (magnitude, duration), so this keeps the duration; the magnitude of the
    // drop effect is not stored.
    out.drop_item_secs = drop_item->second;
    out.drop_interval = *drop_interval;
    out.drop_chance = *drop_chance;
    // Abilities that do not read are left out, so the list may be shorter than the granted one, or
    // empty, and its indices need not match the granted positions. Look abilities up by class name
    // instead.
    for (const auto& g : *granted) {
        if (auto ability = thief_ability(root, g, table))
            out.abilities.push_back(std::move(*ability));
    }
    return out;
}

std::optional<CircleAttacks> blueprint_read_circle_section_attacks(const AssetRoot& root,
                                                                   std::string_view folder) {
    const std::string controller =
        fmt::format("{}{}/AI/AIC_ShadowDragon.0", kMonsterPackagePrefix, folder);
    // Only tests that the controller asset can be read; the document is discarded, because the
    // members below are looked up by path with inheritance.
    if (!monster_json_read_game_asset(root, controller)) return std::nullopt;

    CircleAttacks out;
    auto locations = monster_json_inherited_prop(root, controller, "CircleSectionLocation");
    auto rotations = monster_json_inherited_prop(root, controller, "CircleSectionRotation");
    // The points are built from both lists together, so one without the other is of no use.
    if (!locations || !rotations || !locations->is_array() || !rotations->is_array())
        return std::nullopt;
    out.points = circle_attack_points(*locations, *rotations);

    auto spawn_class = inherited_reference(root, controller, "SpawnAbility");
    if (!spawn_class) return std::nullopt;
    auto spawn_doc = blueprint_read_cast_montage(root, *spawn_class);
    auto spawn = spawn_doc ? montage_read_timing(*spawn_doc) : std::nullopt;
    if (!spawn) return std::nullopt;
    out.spawn = std::move(*spawn);

    // The class reference is needed twice: for the cast montage and, further down, for the notify
    // prefix that marks its hits.
    auto circle_class = inherited_reference(root, controller, "CircleAbility");
    if (!circle_class) return std::nullopt;
    auto circle_doc = blueprint_read_cast_montage(root, *circle_class);
    auto circle = circle_doc ? montage_read_timing(*circle_doc) : std::nullopt;
    if (!circle) return std::nullopt;
    out.circle = std::move(*circle);
    auto prefix = monster_json_inherited_prop(root, *circle_class, "AttackNotifyPrefix");
    auto prefix_text = prefix ? jtext(*prefix) : std::nullopt;
    if (!prefix_text) return std::nullopt;
    // Uses the timing already stored in `out.circle`, so that assignment has to come before this
    // call.
    auto hits = monster_attack_montage_read(*circle_doc, out.circle, *prefix_text);
    if (!hits) return std::nullopt;
    out.circle_hits = std::move(*hits);

    auto attacks = monster_json_inherited_prop(root, controller, "AttackAbilities");
    if (!attacks || !attacks->is_array() || attacks->empty()) return std::nullopt;
    out.sprays = circle_attack_sprays(root, *attacks);
    // The damage area is taken from the decal of the first listed attack alone and stored once for
    // the whole set of attacks.
    auto first_class = json_object_path_text(attacks->front());
    if (!first_class) return std::nullopt;
    auto decal = inherited_reference(root, *first_class, "Decal");
    if (!decal) return std::nullopt;
    auto area = monster_damage_area_read(root, *decal);
    if (!area) return std::nullopt;
    out.area = *area;

    auto interval = monster_json_inherited_prop(root, controller, "AttackInterval");
    auto seconds = interval ? jnumber_f32(*interval) : std::nullopt;
    if (!seconds) return std::nullopt;
    out.interval = *seconds;
    // The list of attacks was not empty, but its entries may still have given no spray. Refusing
    // that here upholds the promise that `sprays` has an element.
    if (out.sprays.empty()) return std::nullopt;
    return out;
}

// Goes from each list entry to its ability blueprint and collects the names found there. An
// ability that does not read costs only its own names. Duplicates are kept, and the flat result
// does not show which ability a name came from.
std::vector<std::string> monsters_read_multi_ability(const AssetRoot& root,
                                                     const Json& ability_list) {
    std::vector<std::string> out;
    if (!ability_list.is_array()) return out;
    for (const auto& entry : ability_list) {
        auto ref = json_object_path_text(jget(entry, "Ability"));
        if (!ref) continue;
        auto defaults = parsed_defaults(monster_json_read_monster_asset(root, *ref));
        if (!defaults) continue;
        const Json& multi = jget(*defaults, "MultiAbilityToActivate");
        if (!multi.is_array()) continue;
        for (const auto& m : multi) {
            if (auto name = monster_json_ability_to_activate(m)) out.push_back(std::move(*name));
        }
    }
    return out;
}

namespace {
// Each element of "Properties"."GrantedGameplayAbilities" of every export
// (whatever its "Type"), in order, where that member is an array.
template <class F>
void for_each_granted(const Json& exports, F&& f) {
    // A document that is not a list simply yields no calls, so the collectors built on this return
    // an empty vector and not an error.
    if (!exports.is_array()) return;
    for (const auto& exp : exports) {
        const Json& granted = jpath(exp, {"Properties", "GrantedGameplayAbilities"});
        if (!granted.is_array()) continue;
        for (const auto& g : granted) f(g);
    }
}
}  // namespace

// Entries without a reference leave no gap, so an index here is not the position in the granted
// array.
std::vector<std::string> ability_set_next_granted_ability(const Json& exports) {
    std::vector<std::string> out;
    for_each_granted(exports, [&](const Json& g) {
        if (auto text = json_object_path_text(jget(g, "Ability")))
            out.push_back(ability_json_ref_package_path(*text));
    });
    return out;
}

// The tag match and the path both come from one lookup per entry; an entry for which it gives
// nothing is dropped. Several abilities may share a tag, which is why this returns a list.
std::vector<std::string> ability_set_next_granted_entry(const Json& exports, std::string_view tag) {
    std::vector<std::string> out;
    for_each_granted(exports, [&](const Json& g) {
        if (auto path = ability_set_find_by_input_tag(tag, g)) out.push_back(std::move(*path));
    });
    return out;
}

// Null pointers and values that are not arrays are allowed among the lists and count as empty, so
// callers can pass optional lists without checking them first. The pointers are only read during
// the call.
std::vector<ActivateEntry> activation_entries_next(const std::vector<const Json*>& lists) {
    std::vector<ActivateEntry> out;
    for (const Json* list : lists) {
        if (list == nullptr || !list->is_array()) continue;
        for (const auto& e : *list) {
            if (auto entry = monster_json_read_activate_entry(e)) out.push_back(std::move(*entry));
        }
    }
    return out;
}

// Gives exactly one action per entry, in entry order, even when no file can be read.
std::vector<MonsterAction> monsters_read_animation_entries(const AssetRoot& root,
                                                           std::span<const AnimationEntry> entries,
                                                           std::string_view folder,
                                                           const RootMotionTable& table) {
    std::vector<MonsterAction> out;
    for (const auto& e : entries) {
        MonsterAction ability;
        auto doc = monster_anim_json_read(root, folder, e.name);
        // The empty error stands for a file that was not read, so that a missing file and one that
        // does not decode take the same fallback branch.
        auto decoded = doc ? montage_json_read(*doc, table)
                           : whorl::Result<MonsterAction>(std::unexpected(whorl::Error("")));
        if (decoded) {
            ability = std::move(*decoded);
        } else {
            // For "Executioner_Chop" this leaves the name and a duration of 3 seconds; segments,
            // cues and root motion stay empty.
            ability.name = std::string(e.name);
            ability.duration = e.duration;
        }
        // Set after both branches on purpose, as it replaces any windows decoded from the montage.
        // "Executioner_Chop" always ends up with the single window 1.4 to 1.7.
        ability.hit_windows = {e.window};
        out.push_back(std::move(ability));
    }
    return out;
}

// The returned pointer refers into the shared attack data and does not own it. It stays valid only
// while some shared pointer keeps that data alive, so callers must not hold it longer than the
// dragon's own reference.
std::optional<std::pair<const MontageTiming*, float>> dragon_anim_time(const DragonAnimState& st) {
    if (st.data == nullptr) return std::nullopt;
    const CircleAttacks& d = *st.data;
    switch (st.variant) {
        case 0:
            // The time is not limited to the montage length: 45 ticks give 1.5 seconds even when
            // the montage is shorter.
            return std::pair{&d.spawn, static_cast<float>(st.ticks) * kTickSecondsF32};
        case 1: {
            // In this variant `ticks` is the section number, counted from 1, so section 2 reads
            // entry 1. Section 0 or one past the end keeps an offset of 0 and still shows the
            // loop.
            float offset = 0;
            if (st.ticks >= 1 && st.ticks - 1 < d.circle_hits.size())
                offset = d.circle_hits[st.ticks - 1].start;
            const float len = d.circle.length;
            // With 75 loop ticks, an offset of 1.0 and a length of 3.0 this is 2.5 + 1.0 = 3.5,
            // which wraps to 0.5.
            float r = std::fmod(static_cast<float>(st.second) * kTickSecondsF32 + offset, len);
            // std::fmod keeps the sign of its first argument, so a negative offset can leave a
            // negative remainder. Adding the length moves it into range: -0.5 with a length of 3.0
            // becomes 2.5.
            if (r < 0) r += std::fabs(len);
            return std::pair{&d.circle, r};
        }
        case 3:
            // The dragon system keeps the index inside the list; an index
            // outside it shows nothing rather than reading past the end.
            if (st.second >= d.sprays.size()) return std::nullopt;
            return std::pair{&d.sprays[st.second].montage,
                             static_cast<float>(st.ticks) * kTickSecondsF32};
        // Covers variant 2, in which the dragon flies, and any value without a case of its own.
        default:
            return std::nullopt;
    }
}

}  // namespace gs_sim
