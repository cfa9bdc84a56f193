/*
 * Assembles one monster's kit from the decoded JSON files under an asset root. The build tries its
 * ability sources in a fixed order and stops at the first that yields a kit, then adds what the
 * folder's controllers, tasks and wake montages tell. A KitBuild is passed through nearly every
 * step; it carries the root, the blueprint table, the root motion table, a curve table loaded on
 * first use and the stack of names being built. Most optional extras give none when their file or
 * value is absent, while failures in the ability sources travel as errors.
 */
#include "gs_sim/monsters/monster_kit_build.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>

#include "data_root/data_file.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/monsters/kit_loader.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/weapons/staffs_load.hpp"
#include "whorl/log.hpp"

namespace gs_sim {

namespace {

constexpr std::string_view kCurveFile =
    "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json";

// The sizes are compared first because the three-iterator equal would otherwise read past the end
// of a shorter `b`. The cast matters too: tolower is undefined for a negative char.
bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string monster_relative(std::string_view folder, std::string_view sub) {
    return fmt::format("{}/{}/{}", kMonsterFolder, folder, sub);
}

std::optional<Json> read_doc(const AssetRoot& root, const std::string& relative) {
    return root.read_json(relative);
}

// Finds the export that holds a class's default property values, by its "Default__" name prefix.
// The result points into `doc`, so the document must outlive it; none is given as null, which
// callers test before reading "Properties".
const Json* class_default(const Json& doc) {
    if (!doc.is_array()) return nullptr;
    for (const auto& e : doc) {
        auto n = jtext(jget(e, "Name"));
        if (n && n->size() >= 9 && n->starts_with("Default__")) return &e;
    }
    return nullptr;
}

// Decodes every file of a folder listing with the montage reader; the first
// failure fails the whole kit.
whorl::Result<std::vector<MonsterAction>> decode_all(KitBuild& ctx, const std::filesystem::path& dir,
                                                     const std::vector<std::string>& names) {
    // Keeps the order of `names`, which later becomes the order of the kit's abilities and so
    // their indices.
    std::vector<MonsterAction> out;
    for (const auto& name : names) {
        auto bytes = read_file_bytes(dir / name);
        if (!bytes) return std::unexpected(whorl::Error(fmt::format("{}: cannot be read", name)));
        auto doc = parse_json(*bytes);
        if (!doc) return std::unexpected(doc.error());
        auto action = montage_json_read(*doc, *ctx.motion);
        if (!action)
            return std::unexpected(whorl::Error(fmt::format("{}: {}", name, action.error().message())));
        out.push_back(std::move(*action));
    }
    return out;
}

MonsterKit montage_only_kit(std::string_view name, std::vector<MonsterAction> actions) {
    MonsterKit kit;
    kit.name = std::string(name);
    for (auto& a : actions) kit.abilities.push_back(kit_ability_of(std::move(a)));
    return kit;
}

// Turns a class name into the name of its file. The loop removes repeated suffixes too, so
// "GA_Wake_C_C" gives "GA_Wake".
std::string strip_trailing_c(std::string s) {
    while (s.ends_with("_C")) s.resize(s.size() - 2);
    return s;
}

// Pairs the animation of the montage's first segment with the duration of the whole montage. A
// montage without segments gives none, since there is no animation to name.
std::optional<MontageRef> ref_of(KitBuild& ctx, const Json& file) {
    auto decoded = montage_json_read(file, *ctx.motion);
    if (!decoded) return std::nullopt;
    auto segments = montage_json_read_segments(file);
    if (segments.empty()) return std::nullopt;
    return MontageRef{segments.front().anim, decoded->duration};
}

}  // namespace

// Only addresses are stored, so the root and both tables must outlive the returned context.
KitBuild KitBuild::at(const AssetRoot& root, const MonsterBpTable& bps, const RootMotionTable& motion) {
    KitBuild ctx;
    ctx.root = &root;
    ctx.bps = &bps;
    ctx.motion = &motion;
    return ctx;
}

// Loads the table on the first call and keeps the outcome, a failure included, so the file is not
// read again. The three dereferences pass the cache slot, the load result and the optional table
// in turn. An absent file and a broken one both give null here; a caller that needs the reason
// must call the loader itself. The pointer refers to storage inside this context.
const MonsterCurveTable* KitBuild::curve_table() {
    if (!curve) curve = monster_load_attribute_curve(*root);
    return *curve && **curve ? &***curve : nullptr;
}

// ---------------------------------------------------------------- attribute curve

whorl::Result<std::optional<MonsterCurveTable>> monster_load_attribute_curve(const AssetRoot& root) {
    // Has three outcomes: a table, an empty optional when the file is absent, and an error when it
    // is present but cannot be read, parsed or understood.
    const auto path = root.find(kCurveFile);
    if (!path) return std::optional<MonsterCurveTable>{};
    // Read for its reason: a file that is there but broken must not read as
    // one never extracted.
    auto failed = [](whorl::Error why) { return std::unexpected(context_path(std::move(why), kCurveFile)); };
    auto bytes = data_root::read_data_file(*path, data_root::kExportKind);
    // A file that was found but is reported as missing by the read still counts as absent, not as
    // broken.
    if (!bytes && bytes.error().missing) return std::optional<MonsterCurveTable>{};
    if (!bytes) return failed(whorl::Error(bytes.error().reason));
    auto doc = parse_json(*bytes);
    if (!doc) return failed(std::move(doc.error()));
    auto table = curve_table_parse(*doc);
    if (!table) return failed(std::move(table.error()));
    return std::optional<MonsterCurveTable>(std::move(*table));
}

// The blueprint's own curve row name, when it has one, replaces `row_name` entirely; there is no
// second try with `row_name` if it is not found. An exact match wins over one that differs in
// case, and among several of the latter the first in the map's key order is taken. The result
// points into `table`.
const std::map<std::string, double, std::less<>>* monster_curve_row_find(
    const MonsterCurveTable& table, std::string_view row_name, const MonsterBp* bp) {
    std::string_view wanted = bp != nullptr && bp->curve_row ? std::string_view(*bp->curve_row) : row_name;
    if (auto it = table.find(wanted); it != table.end()) return &it->second;
    for (const auto& [name, row] : table)
        if (iequal(name, wanted)) return &row;
    return nullptr;
}

// Finds a table row for a blueprint that came without one; a row already given is returned
// unchanged. The curve row name is the key, so a blueprint without it gives none.
std::optional<MonsterTableRow> monster_table_row_for_bp(std::optional<MonsterTableRow> row,
                                                        const MonsterBp& bp) {
    if (row) return row;
    if (!bp.curve_row) return std::nullopt;
    const std::string& curve = *bp.curve_row;
    // Both folder and name must agree, because a name match in another folder would pick a
    // different monster's row.
    for (const auto& r : monster_table_regular())
        if (r.folder == bp.folder && iequal(r.name, curve)) return r;
    if (curve.size() >= 16) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> kBig[] = {
        {"M_Reaper", "reaper"},       {"M_Cyclop", "cyclop"},         {"M_Khazra", "khazra"},
        {"M_Wendigo", "wendigo"},     {"M_Werewolf", "werewolf"},     {"M_Shadow_King", "shadowking"},
        {"M_Cursed_King", "cursedking"}, {"M_Executioner", "executioner"}};
    // Here the curve name is checked against a fixed word, and the row is then found by folder
    // alone. Folder "M_Shadow_King" with curve "ShadowKing" matches the word "shadowking" ignoring
    // case and gives the first big row of that folder; the same curve in another folder gives
    // none.
    for (const auto& [folder, word] : kBig) {
        if (bp.folder != folder || !iequal(curve, word)) continue;
        for (const auto& r : monster_table_big())
            if (r.folder == folder) return r;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- AI controllers

std::vector<std::string> monster_dir_file_names(const std::filesystem::path& dir) {
    // Bare names without the directory, and nothing is filtered by type or extension, so callers
    // test the prefix and the ".json" ending themselves.
    std::vector<std::string> names;
    for (const auto& e : data_root::sorted_entries(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Takes the tree named by the first suitable controller file in name order. A controller that
// names no tree passes the search on to the next file, but one that cannot be read or parsed ends
// it with none.
std::optional<std::string> monster_behavior_tree_name(const AssetRoot& root, std::string_view folder) {
    auto dir = root.find(monster_relative(folder, "AI"));
    if (!dir) return std::nullopt;
    std::vector<std::string> names = monster_dir_file_names(*dir);
    // Fixes which controller wins when several name a tree.
    std::ranges::sort(names);
    for (const auto& n : names) {
        if (!n.starts_with("AIC_") || !n.ends_with(".json") || n.starts_with("AIC_H_") ||
            n.starts_with("AIC_Hard_"))
            continue;
        auto bytes = read_file_bytes(*dir / n);
        if (!bytes) return std::nullopt;
        auto doc = parse_json(*bytes);
        if (!doc) return std::nullopt;
        if (!doc->is_array()) continue;
        for (const auto& exp : *doc) {
            auto text = jtext(jpath(exp, {"Properties", "BehaviorTree", "ObjectName"}));
            if (!text) continue;
            std::string_view s = *text;
            // Reduces the object text to the bare name: "BehaviorTree'BT_Wolf'" loses its prefix,
            // then its closing quote, and gives "BT_Wolf". A text without this wrapping passes
            // unchanged.
            constexpr std::string_view kPrefix = "BehaviorTree'";
            while (s.starts_with(kPrefix)) s.remove_prefix(kPrefix.size());
            while (s.ends_with('\'')) s.remove_suffix(1);
            return std::string(s);
        }
    }
    return std::nullopt;
}

// Reads a controller file with a fixed name, so a folder without that file gives none. The result
// is all or nothing: one value that is no number discards the rest, so a reader never meets a
// partly filled list.
std::optional<BossPhaseTimings> monster_boss_phase_timings(const AssetRoot& root,
                                                           std::string_view folder) {
    auto doc = monster_json_read_game_asset(
        root, fmt::format("{}{}/AI/AIC_Shadow_King.0", kMonsterPackagePrefix, folder));
    if (!doc) return std::nullopt;
    const Json* cdo = class_default(*doc);
    if (cdo == nullptr) return std::nullopt;
    const Json& p = jget(*cdo, "Properties");
    // The order of this list is the order of `cooldowns`, which carries no keys: "Attack5CDP1"
    // lands at index 0 and "MoveCD" at index 9. Inserting or moving a key shifts the meaning of
    // the indices after it.
    static constexpr std::string_view kCooldowns[] = {"Attack5CDP1", "Attack5CDP2", "Attack5CDP3",
                                                      "Attack5CDP4", "Attack7CDP2", "Attack7CDP4",
                                                      "Attack9CDP3", "Attack9CDP4", "Phase2CD", "MoveCD"};
    BossPhaseTimings out;
    for (auto key : kCooldowns) {
        auto v = jnumber(jget(p, key));
        if (!v) return std::nullopt;
        out.cooldowns.push_back(to_f32(*v));
    }
    for (auto key : {"Phase1HP%", "Phase3HP%"}) {
        auto v = jnumber(jget(p, key));
        if (!v) return std::nullopt;
        out.thresholds.push_back(*v);
    }
    return out;
}

// Like the boss timings, tied to one controller file name; a folder without it has no totem time.
std::optional<float> monster_totem_time(const AssetRoot& root, std::string_view folder) {
    auto doc = monster_json_read_game_asset(
        root, fmt::format("{}{}/AI/AIC_Wendigo.0", kMonsterPackagePrefix, folder));
    if (!doc) return std::nullopt;
    const Json* cdo = class_default(*doc);
    if (cdo == nullptr) return std::nullopt;
    return jnumber_f32(jpath(*cdo, {"Properties", "TotemTime"}));
}

// ---------------------------------------------------------------- montage-only kits

std::string_view monster_folder_stem(std::string_view folder) {
    while (folder.starts_with("M_")) folder.remove_prefix(2);
    return folder;
}

// Tries the regular kit loader first and drops its error on failure, then builds a plain kit from
// the folder's attack montages. An error returned from here therefore describes the fallback.
whorl::Result<MonsterKit> monster_kit_load_with_fallback(KitBuild& ctx, std::string_view name,
                                                         std::string_view folder) {
    if (auto kit = load_monster_kit(ctx, name, folder)) return std::move(*kit);
    auto dir = ctx.root->find(monster_relative(folder, "Animation"));
    if (!dir || !std::filesystem::is_directory(*dir))
        return std::unexpected(whorl::Error(fmt::format("no decoded montages for {}", folder)));
    auto names = monsters_list_attack_montage_files(*dir);
    auto actions = decode_all(ctx, *dir, names);
    if (!actions) return std::unexpected(actions.error());
    // A montage without a hit window cannot land a hit, so it is no attack. This must come before
    // the "_Broken" test below, which should count just the montages that remain.
    std::erase_if(*actions, [](const MonsterAction& a) { return a.hit_windows.empty(); });
    // The "_Broken" montages go only if a plain one is left to replace them. With "AM_A" and
    // "AM_A_Broken" the second is dropped; with "AM_A_Broken" alone it stays, and the kit is not
    // empty.
    const bool any_plain = std::ranges::any_of(
        *actions, [](const MonsterAction& a) { return a.name.find("_Broken") == std::string::npos; });
    if (any_plain)
        std::erase_if(*actions, [](const MonsterAction& a) { return a.name.find("_Broken") != std::string::npos; });
    if (actions->empty())
        return std::unexpected(whorl::Error(fmt::format("{}: no attack montage with a hit window", folder)));
    return montage_only_kit(name, std::move(*actions));
}

// Builds a kit from attack animation files when no montage kit could be made. Unlike the montage
// fallback, it keeps an attack without hit windows and gives it an estimated one.
whorl::Result<MonsterKit> monster_kit_from_sequences(KitBuild& ctx, std::string_view name,
                                                     std::string_view folder) {
    auto dir = ctx.root->find(monster_relative(folder, "Animation"));
    if (!dir || !std::filesystem::is_directory(*dir))
        return std::unexpected(whorl::Error(context_no_decoded_animations(folder)));
    auto names = monsters_list_attack_spec_files(*dir);
    auto actions = decode_all(ctx, *dir, names);
    if (!actions) return std::unexpected(actions.error());
    std::vector<MonsterAction> kept;
    for (auto& a : *actions) {
        // Written as a negated comparison so that a NaN duration is skipped along with the very
        // short ones.
        if (!(a.duration > 0.2f)) continue;
        if (a.hit_windows.empty()) {
            // The estimated window opens at 40% of the duration and lasts 0.25, cut at the end of
            // the animation. A duration of 1.0 gives 0.4 to 0.65; a duration of 0.3 gives 0.12 to
            // 0.3, as 0.37 would lie beyond the end.
            const float s = 0.4f * a.duration;
            a.hit_windows = {{s, std::min(s + 0.25f, a.duration)}};
        }
        // Gives the sequence the form of a montage name, so "M_Wolf_Attack" becomes
        // "AM_Wolf_Attack".
        a.name = "A" + a.name;
        kept.push_back(std::move(a));
    }
    if (kept.empty()) return std::unexpected(whorl::Error(fmt::format("{}: no attack sequence", folder)));
    return montage_only_kit(name, std::move(kept));
}

std::optional<MontageRef> monster_montage_ref(KitBuild& ctx, std::string_view folder,
                                              std::string_view montage) {
    auto doc = monster_anim_json_read(*ctx.root, folder, montage);
    if (!doc) return std::nullopt;
    return ref_of(ctx, *doc);
}

// A sequence is itself the animation, so the reference carries its own name and its
// "SequenceLength" instead of a first segment and a montage duration.
std::optional<MontageRef> monster_sequence_ref(KitBuild& ctx, std::string_view folder,
                                               std::string_view stem, std::string_view key) {
    const std::string name = fmt::format("M_{}_{}", stem, key);
    auto doc = monster_anim_json_read(*ctx.root, folder, name);
    const Json* seq = doc ? first_export_of_type(*doc, "AnimSequence") : nullptr;
    if (seq == nullptr) return std::nullopt;
    auto len = jnumber_f32(jpath(*seq, {"Properties", "SequenceLength"}));
    if (!len) return std::nullopt;
    return MontageRef{name, *len};
}

// Follows an ability file to its montage: the class default's "CastMontageSet" names a default
// montage, whose file is then read and decoded. `ability` is the file's name, without the class
// suffix "_C". A break anywhere along the way gives none.
std::optional<MontageRef> monster_ability_montage_ref(KitBuild& ctx, std::string_view folder,
                                                      std::string_view ability) {
    auto doc = read_doc(*ctx.root, monster_relative(folder, fmt::format("Ability/{}.json", ability)));
    if (!doc) return std::nullopt;
    const Json* cdo = class_default(*doc);
    if (cdo == nullptr) return std::nullopt;
    auto path = jtext(jpath(*cdo, {"Properties", "CastMontageSet", "DefaultMontage", "ObjectPath"}));
    if (!path) return std::nullopt;
    auto montage = monster_json_read_monster_asset(*ctx.root, *path);
    if (!montage) return std::nullopt;
    return ref_of(ctx, *montage);
}

// The two are looked up independently, so either may be none while the other is found.
std::pair<std::optional<MontageRef>, std::optional<MontageRef>> monster_montage_pair(
    KitBuild& ctx, std::string_view folder, std::string_view stem, std::string_view first,
    std::string_view second) {
    return {monster_montage_ref(ctx, folder, fmt::format("AM_{}_{}", stem, first)),
            monster_montage_ref(ctx, folder, fmt::format("AM_{}_{}", stem, second))};
}

// Fills each of the dormant and wake references from the first source that has it: montage, then
// plain sequence, then the montage of an ability. For folder "M_Wolf" the dormant names tried are
// "AM_Wolf_Dormant", "M_Wolf_Dormant" and "GA_ZHQ_M_Wolf_Dormant".
DormantWake monster_dormant_wake_search(KitBuild& ctx, std::string_view folder) {
    const std::string_view stem = monster_folder_stem(folder);
    DormantWake out;
    std::tie(out.dormant, out.wake) = monster_montage_pair(ctx, folder, stem, "Dormant", "WakeUp");
    // The second set is used when the first has no wake montage, and it is taken as a pair. If
    // "WakeUp_2" exists without "Dormant_2", the dormant found earlier is cleared and left to the
    // fallbacks below.
    if (!out.wake) {
        auto [d2, w2] = monster_montage_pair(ctx, folder, stem, "Dormant_2", "WakeUp_2");
        if (w2) {
            out.dormant = std::move(d2);
            out.wake = std::move(w2);
        }
    }
    // The no-damage window is searched separately from the references above: the first wake
    // montage that carries the tag supplies it, and one that does not decode or lacks the tag is
    // passed over.
    for (std::string_view key : {"WakeUp", "WakeUp_2"}) {
        auto doc = monster_anim_json_read(*ctx.root, folder, fmt::format("AM_{}_{}", stem, key));
        if (!doc) continue;
        auto decoded = montage_json_read(*doc, *ctx.motion);
        if (!decoded) continue;
        auto it = std::ranges::find_if(decoded->tag_windows, [](const auto& w) {
            return std::get<2>(w) == "ZHQ.Ability.BuffState.NoDamage";
        });
        if (it == decoded->tag_windows.end()) continue;
        out.no_damage = std::pair{std::get<0>(*it), std::get<1>(*it)};
        break;
    }
    if (!out.dormant) out.dormant = monster_sequence_ref(ctx, folder, stem, "Dormant");
    if (!out.dormant)
        out.dormant = monster_ability_montage_ref(ctx, folder, fmt::format("GA_ZHQ_M_{}_Dormant", stem));
    if (!out.wake) out.wake = monster_sequence_ref(ctx, folder, stem, "WakeUp");
    if (!out.wake)
        out.wake = monster_ability_montage_ref(ctx, folder, fmt::format("GA_ZHQ_M_{}_WakeUp", stem));
    return out;
}

// Lists the montages that the folder's behavior tree tasks play, in file name order. A task whose
// montage cannot be resolved is left out.
std::vector<KitTaskMontage> monster_task_montages(KitBuild& ctx, std::string_view folder) {
    std::vector<KitTaskMontage> out;
    auto dir = ctx.root->find(monster_relative(folder, "AI"));
    if (!dir || !std::filesystem::is_directory(*dir)) return out;
    std::vector<std::string> names = monster_dir_file_names(*dir);
    std::ranges::sort(names);
    for (const auto& n : names) {
        // The limit counts entries kept, not files looked at.
        if (out.size() >= 256) break;
        if (!n.starts_with("BTT_") || !n.ends_with(".json")) continue;
        auto doc = read_doc(*ctx.root, monster_relative(folder, "AI/" + n));
        const Json* cdo = doc ? class_default(*doc) : nullptr;
        if (cdo == nullptr) continue;
        const Json& props = jget(*cdo, "Properties");
        auto path = jtext(jpath(props, {"Montage", "ObjectPath"}));
        if (!path) path = jtext(jpath(props, {"AnimMontage", "ObjectPath"}));
        if (!path) continue;
        std::string_view name = *path;
        // Cuts the object path down to the asset name: "/Game/Wolf/AM_Roar.0" gives "AM_Roar".
        // Without a dot, find returns npos and substr keeps the whole rest.
        if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        name = name.substr(0, name.find('.'));
        if (name.empty()) continue;
        auto ref = monster_montage_ref(ctx, folder, name);
        if (!ref) continue;
        // The five characters removed are ".json", so "BTT_Roar.json" is recorded under its class
        // name "BTT_Roar_C".
        out.push_back(KitTaskMontage{n.substr(0, n.size() - 5) + "_C", std::string(name), ref->duration});
    }
    return out;
}

// An unreadable file and a montage without segments look the same to the caller: an empty list.
std::vector<AnimSegment> monster_anim_read_segments(const AssetRoot& root, std::string_view folder,
                                                    std::string_view name) {
    auto doc = monster_anim_json_read(root, folder, name);
    if (!doc) return {};
    return montage_json_read_segments(*doc);
}

// ---------------------------------------------------------------- the build

whorl::Result<MonsterKit> monster_kit_build(KitBuild& ctx, const MonsterTableRow& row) {
    // `bp` may be null from here on, so every use of it is guarded.
    const AssetRoot& root = *ctx.root;
    const MonsterBp* bp = monster_bp_for_row(*ctx.bps, row);
    // A monster with circle section attacks gets a kit of just those, and the build ends here: no
    // abilities, behavior tree or wake data are read for it.
    if (auto circle = blueprint_read_circle_section_attacks(root, row.folder)) {
        MonsterKit kit;
        if (bp != nullptr) kit.bp = std::make_shared<const MonsterBp>(*bp);
        kit.name = std::string(row.name);
        kit.circle_attacks = std::make_shared<const CircleAttacks>(std::move(*circle));
        kit.flyable = bp != nullptr && bp->flyable;
        return kit;
    }
    std::string folder(row.folder);
    // A variant without an "Ability" folder borrows its parent's folder, one level up and no
    // further. Every later read uses `folder`, while the kit keeps the name from `row`.
    if (!root.find(monster_relative(folder, "Ability")) && bp != nullptr && bp->parent) {
        if (auto it = ctx.bps->find(*bp->parent); it != ctx.bps->end()) folder = it->second.folder;
    }
    // The name stays on the stack while the sources load. The guard's destructor removes it on
    // every way out, the error returns included; otherwise a failed build would leave its name
    // behind in a context that is used again.
    ctx.in_progress.emplace_back(row.name);
    struct Pop {
        KitBuild& c;
        ~Pop() { c.in_progress.pop_back(); }
    } pop{ctx};

    auto loaded = monster_kit_load_with_fallback(ctx, row.name, folder);
    std::optional<MonsterKit> kit;
    if (loaded) kit = std::move(*loaded);
    // Reserved for one monster by name. The kit is set even if no entry was read, so the sequence
    // fallback below is then skipped.
    if (!kit && row.name == kAnimationEntryMonster) {
        MonsterKit k;
        k.name = std::string(row.name);
        for (auto& a : monsters_read_animation_entries(root, kExecutionerAnimationEntries, folder, *ctx.motion))
            k.abilities.push_back(kit_ability_of(std::move(a)));
        kit = std::move(k);
    }
    if (!kit) {
        if (auto seq = monster_kit_from_sequences(ctx, row.name, folder)) kit = std::move(*seq);
    }
    // Last resort: a folder that has an ability set file, yet gave no usable ability, still gets a
    // kit with an empty ability list. Without such a file the build fails.
    if (!kit) {
        auto dir = root.find(monster_relative(folder, "Ability"));
        std::error_code ec;
        if (dir) {
            // Opened just to learn whether the directory can be listed; the error code form
            // reports a failure through `ec` instead of throwing, and its reason is returned
            // rather than "no ability set".
            std::filesystem::directory_iterator it(*dir, ec);
            if (ec) return std::unexpected(whorl::Error(ec.message()));
        }
        const bool has_set = dir && !monsters_next_ability_set_file(*dir).empty();
        if (!has_set) return std::unexpected(whorl::Error(fmt::format("no ability set in {}", folder)));
        MonsterKit k;
        k.name = std::string(row.name);
        kit = std::move(k);
    }
    // From here on a lookup that finds nothing leaves its field empty and does not fail the build.
    kit->behavior_tree = monster_behavior_tree_name(root, folder).value_or("");
    if (auto thief = monsters_read_goblin_thief(root, folder, *ctx.motion))
        kit->thief = std::make_shared<const ThiefData>(std::move(*thief));
    kit->boss_phases = monster_boss_phase_timings(root, folder);
    kit->totem_time = monster_totem_time(root, folder);
    if (bp != nullptr && bp->npc_state)
        if (auto npc = monsters_read_npc_behaviors(root, *bp->npc_state))
            kit->npc_behaviors = std::make_shared<const NpcBehaviors>(std::move(*npc));
    if (bp != nullptr) {
        // The kit owns a copy, so it does not depend on the blueprint table staying alive.
        kit->bp = std::make_shared<const MonsterBp>(*bp);
        kit->flyable = bp->flyable;
    } else {
        // Without a blueprint there is no flag to read, so flight is decided by these exact,
        // case-sensitive row names.
        kit->flyable = row.name == "InsectFly" || row.name == "Ghost" || row.name == "Bat";
    }
    auto dw = monster_dormant_wake_search(ctx, folder);
    kit->dormant_montage = std::move(dw.dormant);
    kit->wake_montage = std::move(dw.wake);
    kit->wake_no_damage = dw.no_damage;
    kit->task_montages = monster_task_montages(ctx, folder);
    // Runs after the folder search, so the wake ability named by the blueprint counts only when
    // montage, sequence and conventional ability name have all failed.
    if (!kit->wake_montage && bp != nullptr && bp->dormant && bp->dormant->wake_ability)
        kit->wake_montage =
            monster_ability_montage_ref(ctx, folder, strip_trailing_c(*bp->dormant->wake_ability));
    return std::move(*kit);
}

}  // namespace gs_sim
