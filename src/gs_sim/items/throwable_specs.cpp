/*
 * Turns the throwable rows of the config tables into specs that hold the timing, launch values,
 * gravity, cooldown and effect of a throw. The loader follows a row's type id to its source item
 * and then to its equipment, and the folder in which a throw ability is found decides whether the
 * flask or the torch reader builds the spec. Both readers take their timing from a shared montage
 * and look the other values up along class chains. A required value that is absent comes back as
 * an error, which the loader turns into a report line for that item, so one bad asset does not
 * stop the rows after it. The summary puts the number of specs and the report into one line of
 * text.
 */
#include "gs_sim/items/throwable_specs.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/config_values.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/montage.hpp"

namespace gs_sim {

namespace {

using Chain = std::vector<ClassChainLevel>;
using whorl::Error;
using whorl::Result;

// Every flask takes its release and end times from this one montage, whatever its own ability
// says; torches share the next one in the same way.
constexpr std::string_view kFlaskMontage =
    "/Game/ZHQ/Character/Shared/Animation/1st/OtherItems/AM_AlchemicalPotion_Sub_Throw_1st";
constexpr std::string_view kTorchMontage =
    "/Game/ZHQ/Character/Shared/Animation/1st/OtherItems/AM_Torch_Sub_Throw_1st";
// Used twice: to pick ability files out of a folder listing and to shorten an ability's name into
// the spec's name. A change here affects both.
constexpr std::string_view kAbilityPrefix = "GA_ZHQ_Throw";

Error fail(std::string text) { return Error(std::move(text)); }

// ---------------------------------------------------------------- spec reading

// The text before the last "/", none without one.
std::optional<std::string_view> folder_of(std::string_view path) {
    // The result is a view into the argument, so the string behind it must outlive it. "/Game/A/B"
    // gives "/Game/A", and "/A" gives an empty view, which is not the same as none.
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return path.substr(0, slash);
}

// Keeps the part after the last "/" and strips the prefix from its front as often as it repeats:
// "/Game/X/GA_ZHQ_ThrowFire" becomes "Fire". A name that is nothing but the prefix ends up empty.
std::string spec_name(std::string_view ability_path) {
    const auto slash = ability_path.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? ability_path : ability_path.substr(slash + 1);
    while (name.starts_with(kAbilityPrefix)) name.remove_prefix(kAbilityPrefix.size());
    return std::string(name);
}

// Null when the key is not found. Callers hold the chain in a local for as long as they use the
// pointer, because the value belongs to the loaded JSON.
const Json* first_value(const Chain& chain, std::string_view key) {
    return ability_json_chain_get(chain_defaults(chain), key);
}

// Passes null through as none, so a lookup can be nested directly inside the call. The result is
// an owned string and stays valid after the chain it came from is gone.
std::optional<std::string> ref_path(const Json* reference) {
    if (reference == nullptr) return std::nullopt;
    auto text = json_object_path_text(*reference);
    if (!text) return std::nullopt;
    return ability_json_ref_package_path(*text);
}

// "ScalableFloatMagnitude"."Value" inside the first "DurationMagnitude".
std::optional<double> duration_of(const Chain& chain) {
    // The number is returned by value, which is why callers may pass a chain that lives only for
    // the call.
    const Json* d = first_value(chain, "DurationMagnitude");
    return d ? jnumber(jpath(*d, {"ScalableFloatMagnitude", "Value"})) : std::nullopt;
}

// The export file of one class, the extracted copy first.
std::optional<Json> class_document(const AssetRoot& root, std::string_view path) {
    // A document that is not an array counts as absent, since the caller walks it as a list of
    // exports. The second folder is tried in that case too, not just when the first read fails.
    auto doc = ability_json_read_asset(root, kAssetsFolder, path);
    if (!doc || !doc->is_array()) doc = ability_json_read_asset(root, kLooseFolder, path);
    if (!doc || !doc->is_array()) return std::nullopt;
    return doc;
}

// 980 times the gravity scale of the first class of the chain whose
// projectile movement component sets one.
float chain_gravity(const AssetRoot& root, std::string_view actor_path, const Chain& chain) {
    // The path and the chain level move in step: the path starts at the actor itself and takes
    // each level's parent at the end of the round. A class whose file cannot be read is passed
    // over and the walk goes on to its parent.
    std::optional<std::string> path{std::string(actor_path)};
    for (const ClassChainLevel& level : chain) {
        if (!path) break;
        if (auto doc = class_document(root, *path)) {
            for (const Json& exp : *doc) {
                const bool named = jtext(jget(exp, "Name")) == "ProjectileMovementComponent" ||
                                   jtext(jget(exp, "Type")) == "ProjectileMovementComponent";
                const Json& props = jget(exp, "Properties");
                // A component that does not mention the scale is skipped, so an inherited setting
                // can still be found further up the chain.
                if (!named || !props.is_object() || !props.contains("ProjectileGravityScale"))
                    continue;
                auto scale = jnumber(props.find("ProjectileGravityScale").value());
                // The first class that sets the key decides, even when its value is not a number;
                // the result is then plain 980. A scale of 0.5 gives 490.
                return scale ? 980.0f * to_f32(*scale) : 980.0f;
            }
        }
        path = level.parent;
    }
    return 980.0f;
}

// Despite its name, the helper yields the notify's time rather than a yes or no, and both readers
// use it as the base of the release time.
std::optional<float> montage_release(const MontageRecord& m) {
    return montage_has_notify(m, "ThrowItem");
}

Result<throw_effect::Area> read_area(const AssetRoot& root, std::string_view t) {
    const Chain ct = ability_json_load_class_chain(root, t);
    throw_effect::Area area;
    // The effect is optional: with no list, or no usable reference in it, the area keeps its
    // default effect and still loads. Once a reference is found, though, a failure to read it
    // fails the whole area.
    const Json* list = first_value(ct, "GameplayEffectClass");
    if (list != nullptr && list->is_array()) {
        std::vector<std::string> paths;
        for (const Json& element : *list) {
            if (auto p = ref_path(&element)) paths.push_back(std::move(*p));
        }
        if (!paths.empty()) {
            // Only the first usable reference counts; later ones in the list are ignored.
            auto effect = throwables_read_area_effect(root, paths.front());
            if (!effect) return std::unexpected(effect.error());
            area.effect = std::move(*effect);
        }
    }
    // The lookup hands back the value itself, and require turns a missing one into an error
    // carrying the given context. The same pairing is used for the other required numbers.
    auto radius = require(ability_json_has_key(chain_defaults(ct), "ExplodeRadius"),
                          context_no_explode_radius(t));
    if (!radius) return std::unexpected(radius.error());
    auto duration = require(ability_json_has_key(chain_defaults(ct), "MaxExistTime"),
                            context_no_max_exist_time(t));
    if (!duration) return std::unexpected(duration.error());
    auto interval = export_records_required_f32(t, ct, "DeltaTime");
    if (!interval) return std::unexpected(interval.error());
    area.radius = *radius;
    area.duration_secs = *duration;
    area.interval_secs = *interval;
    return area;
}

// Accepts only JSON integers of zero or more. A negative number, a fraction, a text and even 3.0,
// which JSON parsing stores as floating point, all give none, and the caller reports the missing
// count.
std::optional<std::uint32_t> whole_count(const Json* v) {
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) return saturate_cast<std::uint32_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return saturate_cast<std::uint32_t>(static_cast<double>(v->get<std::int64_t>()));
    return std::nullopt;
}

Result<ThrowableSpec> read_flask(const AssetRoot& root, const std::string& a) {
    auto montage = montage_json_load_by_path(root, kFlaskMontage);
    if (!montage) return std::unexpected(montage.error());
    auto release = montage_release(*montage);
    if (!release) return std::unexpected(fail("AM_AlchemicalPotion_Sub_Throw_1st: no ThrowItem notify"));
    ThrowableSpec spec;
    spec.release_secs = *release;
    spec.end_secs = montage->length;

    const Chain c = ability_json_load_class_chain(root, a);
    // The cooldown is two steps away: the ability names an effect class, and that effect's
    // duration is the value. A missing reference and an effect without a duration end in the same
    // error.
    std::optional<double> cooldown;
    if (auto cd = ref_path(first_value(c, "CooldownGameplayEffectClass")))
        cooldown = duration_of(ability_json_load_class_chain(root, *cd));
    if (!cooldown) return std::unexpected(fail(context_no_cooldown(a)));

    // From here on the life time, gravity and effect come from the spawned actor's chain, while
    // the launch values further down are read from the ability's own chain.
    auto s = ref_path(first_value(c, "SpawnActor"));
    if (!s) return std::unexpected(fail(context_no_spawn_actor(a)));
    const Chain cs = ability_json_load_class_chain(root, *s);
    auto exist = require(ability_json_has_key(chain_defaults(cs), "MaxExistTime"),
                         context_no_max_exist_time(*s));
    if (!exist) return std::unexpected(exist.error());
    spec.max_exist_secs = *exist;
    spec.gravity = chain_gravity(root, *s, cs);

    // The template found on the actor picks the kind of effect, in a fixed order: burning area,
    // then earth wall, then burst. An actor with both templates becomes an area, and one with
    // neither must have a radius and a fixed damage.
    if (auto t = ref_path(first_value(cs, "BurningEffectTemplate"))) {
        auto area = read_area(root, *t);
        if (!area) return std::unexpected(area.error());
        spec.effect = std::move(*area);
    } else if (auto w = ref_path(first_value(cs, "EarthTemplate"))) {
        auto count = whole_count(first_value(cs, "SpawnNum"));
        if (!count) return std::unexpected(fail(context_no_spawn_num(*s)));
        auto size = require(ability_json_has_key(chain_defaults(cs), "SpawnSize"),
                            context_no_spawn_size(*s));
        if (!size) return std::unexpected(size.error());
        auto piece = throwables_read_wall_piece(root, *w);
        if (!piece) return std::unexpected(piece.error());
        spec.effect = throw_effect::Wall{*count, *size};
        // The piece is shared and const, so copies of the spec refer to one definition and cannot
        // alter it.
        spec.wall_piece = std::make_shared<const DestroyableDef>(std::move(*piece));
    } else {
        auto radius = require(ability_json_has_key(chain_defaults(cs), "ExplodeRadius"),
                              context_no_explode_radius(*s));
        if (!radius) return std::unexpected(radius.error());
        const auto paths = blueprint_gameplay_effect_classes(chain_defaults(cs));
        // The loader and the damage reader are passed in as functions. Finding no damage is an
        // error, unlike the slow below, which may be absent.
        auto damage = throwable_scan_effects_for_fixed_damage(
            paths, [&](const std::string& p) { return ability_json_load_class_chain(root, p); },
            [](const Chain& chain) { return throwables_has_fixed_damage(chain); });
        if (!damage) return std::unexpected(fail(context_no_fixed_damage_effect(*s)));
        throw_effect::Burst burst{*radius, *damage, std::nullopt};
        // The first effect that reads as a slow wins; if none does, the burst keeps its empty
        // slow.
        for (const auto& p : paths) {
            if (auto slow = monster_json_read_slow_effect(root, p)) {
                burst.slow = BurstSlow{slow->factor, slow->secs};
                break;
            }
        }
        spec.effect = burst;
    }

    spec.name = spec_name(a);
    // The two arrays are matched by index, so an entry added, removed or moved in one needs the
    // same change in the other. The loop runs over the keys and would write past the fields if
    // there were more keys than pointers.
    float* fields[] = {&spec.up_offset, &spec.right_offset, &spec.pitch_adjust, &spec.yaw_adjust,
                       &spec.speed};
    constexpr std::string_view keys[] = {"BornUpAdjust", "BornRightAdjust", "PitchAdjust",
                                         "YawAdjust", "VelocityMag"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto v = export_records_required_f32(a, c, keys[i]);
        if (!v) return std::unexpected(v.error());
        *fields[i] = *v;
    }
    spec.cooldown_secs = to_f32(*cooldown);
    spec.min_hold_secs = 0.0f;
    return spec;
}

Result<ThrowableSpec> read_torch(const AssetRoot& root, const std::string& a) {
    auto montage = montage_json_load_by_path(root, kTorchMontage);
    if (!montage) return std::unexpected(montage.error());
    auto notify = montage_release(*montage);
    if (!notify) return std::unexpected(fail("AM_Torch_Sub_Throw_1st: no ThrowItem notify"));
    ThrowableSpec spec;
    spec.name = spec_name(a);
    const Chain c = ability_json_load_class_chain(root, a);
    const Json* delay_value = first_value(c, "ThrowDelayTime");
    // The delay is optional: a missing or non-numeric value counts as 0.
    const float delay = delay_value ? jnumber_f32(*delay_value).value_or(0.0f) : 0.0f;
    // With a notify at 0.4 and a delay of 0.2 the release is at 0.65.
    spec.release_secs = *notify + delay + 0.05f;
    // The delay can push the release past the montage's end, so the end is raised to match and a
    // throw never ends before its release. With the release at 0.65 and a montage of 0.5 the end
    // is 0.65.
    spec.end_secs = std::max(montage->length, spec.release_secs);

    // The hold time lives in a different ability in the same folder as the throw ability, so it
    // needs a chain of its own.
    const std::string b = std::string(folder_of(a).value_or("")) + "/GA_ZHQ_BrightTorch";
    const Chain cb = ability_json_load_class_chain(root, b);
    auto hold = require(ability_json_has_key(chain_defaults(cb), "MinHoldTime"),
                        context_no_min_hold_time(b));
    if (!hold) return std::unexpected(hold.error());
    spec.min_hold_secs = *hold;

    // Matched by index as in the flask reader, but without a yaw key and with the speed taken from
    // a different key.
    float* fields[] = {&spec.up_offset, &spec.right_offset, &spec.pitch_adjust, &spec.speed};
    constexpr std::string_view keys[] = {"BornUpAdjust", "BornRightAdjust", "PitchAdjust",
                                         "ImpluseForce"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto v = export_records_required_f32(a, c, keys[i]);
        if (!v) return std::unexpected(v.error());
        *fields[i] = *v;
    }
    // These values are fixed for every torch and are not read from the assets.
    spec.effect = throw_effect::Torch{};
    spec.yaw_adjust = 0.0f;
    spec.gravity = 980.0f;
    spec.max_exist_secs = 10.0f;
    spec.cooldown_secs = 0.0f;
    return spec;
}

// The folder must begin with "/Game/" and be at least six characters long. The prefix is cut off
// by length alone, and substr throws on a shorter path, so callers check the size first.
std::optional<std::string> find_ability(const AssetRoot& root, std::string_view folder) {
    constexpr std::string_view game = "/Game/";
    return loose_content_find(root, folder.substr(game.size()), throwables_list_throw_abilities);
}

}  // namespace

// ---------------------------------------------------------------- loading

Result<AreaEffect> throwables_read_area_effect(const AssetRoot& root, std::string_view e) {
    // Damage, period and duration are required and checked in that order; the wound is an extra
    // that may be absent without an error.
    const Chain ce = ability_json_load_class_chain(root, e);
    AreaEffect fx;
    auto damage = throwables_has_fixed_damage(ce);
    if (!damage) return std::unexpected(fail(fmt::format("{}: no fixed damage", e)));
    fx.damage = *damage;
    const Json* period = first_value(ce, "Period");
    auto period_value = period ? jnumber(jget(*period, "Value")) : std::nullopt;
    if (!period_value) return std::unexpected(fail(fmt::format("{}: no Period", e)));
    fx.period_secs = to_f32(*period_value);
    auto secs = duration_of(ce);
    if (!secs) return std::unexpected(fail(fmt::format("{}: no duration", e)));
    fx.secs = to_f32(*secs);

    auto folder = folder_of(e);
    if (!folder) return std::unexpected(fail("effect path"));
    // The wound effect is found by name beside the main one: "/Game/X/GE_Burn" leads to
    // "/Game/X/GE_Wound_Burn". The 1 skips the slash after the folder.
    std::string_view file = e.substr(folder->size() + 1);
    if (file.starts_with("GE_")) file.remove_prefix(3);
    const std::string w = fmt::format("{}/GE_Wound_{}", *folder, file);
    const Chain cw = ability_json_load_class_chain(root, w);
    std::optional<double> rate;
    if (const Json* mods = first_value(cw, "Modifiers"); mods && mods->is_array()) {
        for (const Json& m : *mods) {
            if (jtext(jpath(m, {"Attribute", "AttributeName"})) != "HealWoundRate") continue;
            rate = jnumber(jpath(m, {"ModifierMagnitude", "ScalableFloatMagnitude", "Value"}));
            // A matching modifier without a readable number does not end the search; a later one
            // can still supply the rate.
            if (rate) break;
        }
    }
    auto wound_secs = duration_of(cw);
    // The wound needs both its rate and its duration. With only one of them it is left out
    // entirely.
    if (rate && wound_secs) fx.wound = WoundEffect{*rate, to_f32(*wound_secs)};
    return fx;
}

Result<DestroyableDef> throwables_read_wall_piece(const AssetRoot& root, std::string_view t) {
    // Read for its error: the reason a template cannot be used is the
    // reader's (the missing file, or the line and column of bad JSON).
    const auto file = package_file(t);
    if (!file) return std::unexpected(Error(context_not_decoded(t), Error("not a package path")));
    auto doc = read_json_file_at(root.root, fmt::format("{}/{}", kLooseFolder, *file));
    if (!doc) return std::unexpected(Error(context_not_decoded(t), std::move(doc.error())));
    if (!doc->is_array()) return std::unexpected(fail("wall JSON"));
    DestroyableDef def;
    std::optional<double> hp;
    // These point into the parsed document, which therefore has to stay alive and unchanged until
    // the definition is filled in.
    const Json* box = nullptr;
    const Json* defaults = nullptr;
    for (const Json& exp : *doc) {
        // One pass gathers three independent things, each from the first export that fits. Hit
        // points are searched for until a number is found, so a battle component without one does
        // not block a later one.
        const auto name = jtext(jget(exp, "Name")).value_or("");
        if (!hp && jtext(jget(exp, "Type")) == "ZhqInteractorBattleComponent")
            hp = jnumber(jpath(exp, {"Properties", "TotalHP"}));
        if (box == nullptr && name.starts_with("TraceBox")) box = &exp;
        if (defaults == nullptr && name.starts_with("Default__")) defaults = &exp;
    }
    if (!hp) return std::unexpected(fail(fmt::format("{}: no TotalHP", t)));
    if (box == nullptr) return std::unexpected(fail(fmt::format("{}: no TraceBox", t)));
    def.hp = *hp;
    const Vec3f center = json_read_xyz(jpath(*box, {"Properties", "RelativeLocation"}));
    const Vec3f half = json_read_xyz(jpath(*box, {"Properties", "BoxExtent"}));
    def.center = {center.x, center.y, center.z};
    def.half = {half.x, half.y, half.z};
    if (defaults != nullptr) {
        if (auto s = jtext(jpath(*defaults, {"Properties", "DeathSound", "ObjectName"}))) {
            // The sound's name is the part between single quotes: "SoundCue'Boom'" gives "Boom".
            // Without a closing quote the rest of the text is taken, and without any quote the
            // sound stays unset.
            const auto first = s->find('\'');
            if (first != std::string_view::npos) {
                std::string_view rest = s->substr(first + 1);
                def.sound = std::string(rest.substr(0, rest.find('\'')));
            }
        }
    }
    const auto slash = t.rfind('/');
    def.name = std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
    def.scale = glm::vec3(1.0f);
    def.source = 0;
    return def;
}

// Gives the file name without ".json" when it starts with the throw prefix, else none. The
// extension has to go because the caller joins the result to a folder to form a package path.
std::optional<std::string> throwables_list_throw_abilities(
    const std::filesystem::directory_entry& entry) {
    std::string name = entry.path().filename().string();
    constexpr std::string_view kJson = ".json";
    if (!name.ends_with(kJson)) return std::nullopt;
    name.resize(name.size() - kJson.size());
    if (!name.starts_with(kAbilityPrefix)) return std::nullopt;
    return name;
}

ThrowableSpecsLoad throwables_load_specs(const ConfigTables& tables, const AssetRoot& root) {
    ThrowableSpecsLoad out;
    for (const ThrowableItemType& row : excel_item_type_throwables(tables.excel_item_type)) {
        // Both lookups are linear and stop at the first match, so with duplicate ids the earlier
        // entry is used. A missing source item leaves the equipment null as well, and the two
        // cases share one report line.
        const UESourceItemType* source = nullptr;
        for (const auto& s : tables.uesource_item_type) {
            if (s.type_id == row.ue_source_type_id) {
                source = &s;
                break;
            }
        }
        const UeSourceEquipment* equipment = nullptr;
        if (source != nullptr) {
            for (const auto& q : tables.ue_source_equipment) {
                if (q.equip_id == source->ue_source_equipment_equip_id) {
                    equipment = &q;
                    break;
                }
            }
        }
        if (equipment == nullptr) {
            out.report.push_back(fmt::format("{}: no weapon definition (a torch)", row.type_id));
            continue;
        }
        // Must stay a named local: both folder views below point into this string.
        const std::string p = ability_json_ref_package_path(equipment->ue_path);
        const auto d = folder_of(p);
        // "/Game/X" has the folder "/Game", five characters, which is too short for the search.
        // Such rows are skipped without a report line.
        if (!d || d->size() < 6 || !p.starts_with("/Game/")) continue;
        // A placeholder, since a result cannot be empty; both branches that reach the check below
        // replace it.
        Result<ThrowableSpec> spec = std::unexpected(Error(""));
        // A throw ability in the equipment's own folder makes the item a flask. Otherwise the
        // folder above is tried, and an ability found there makes it a torch: for "/Game/A/B/C"
        // that means "/Game/A/B" first, then "/Game/A".
        if (auto stem = find_ability(root, *d)) {
            spec = read_flask(root, fmt::format("{}/{}", *d, *stem));
        } else {
            const auto d2 = folder_of(*d);
            std::optional<std::string> parent;
            if (d2 && d2->size() >= 6) parent = find_ability(root, *d2);
            if (!parent) {
                out.report.push_back(
                    fmt::format("{}: no throw ability beside {}", row.type_id, p));
                continue;
            }
            spec = read_torch(root, fmt::format("{}/{}", *d2, *parent));
        }
        if (!spec) {
            out.report.push_back(fmt::format("{}: {}", row.type_id, spec.error().chain()));
            continue;
        }
        // The cut must come before the spec moves into its const pointer. The item still loads, so
        // its id can appear in both the report and the specs.
        if (auto* wall = std::get_if<throw_effect::Wall>(&spec->effect);
            wall && wall->count > kMaxWallPieces) {
            out.report.push_back(fmt::format("{}: SpawnNum {} cut to {}", row.type_id,
                                             wall->count, kMaxWallPieces));
            wall->count = kMaxWallPieces;
        }
        out.specs[row.type_id] = std::make_shared<const ThrowableSpec>(std::move(*spec));
    }
    return out;
}

// Writes the report as a quoted, comma-separated list, with a backslash before each quote or
// backslash so that the ends of an entry stay clear. Three specs and an empty report give
// "throwables: 3 flasks; not modelled: []".
std::string throwables_load_summary(const ThrowableSpecsLoad& load) {
    std::string lines;
    for (const auto& line : load.report) {
        if (!lines.empty()) lines += ", ";
        lines += '"';
        for (char ch : line) {
            if (ch == '"' || ch == '\\') lines += '\\';
            lines += ch;
        }
        lines += '"';
    }
    return fmt::format("throwables: {} flasks; not modelled: [{}]", load.specs.size(), lines);
}

}  // namespace gs_sim
