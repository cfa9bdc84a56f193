/*
 * Turns decoded game assets into the immutable `StaffSpec` records that the staff actions run on.
 * `staffs_load_specs` reads the two shared combo steps, then sends each equipment row of the staff
 * subtype through `read_staff`, which loads the item's class chain, settles the element, finds the
 * granted abilities and lets one reader per ability fill the matching optional part. A staff that
 * lacks an ability gets no such part, whereas an ability that is present but lacks a required
 * value is an error that ends the whole load. Nothing is cached between calls; the asset root and
 * the table rows are passed down. `staffs_read_thunder_area_bp` stands apart: it reads one area
 * class by path and answers with an empty optional instead of an error.
 */
#include "gs_sim/weapons/staffs_load.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/weapons/relic_specs.hpp"

namespace gs_sim {

namespace {

constexpr std::string_view kAbilityDir = "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility";
constexpr std::string_view kMontageDir = "/Game/ZHQ/Character/Shared/Animation/1st/Staff";
constexpr std::string_view kChargeTag = "ZHQ.AbilityType.Active.Single.Charge";
constexpr std::string_view kMoveScale = "AN_Zhq_Gameplay_AnimationMoveScale_C";
constexpr std::string_view kExtraExplodeTag = "ZHQ.Ability.StaffFireExtraExplode";
// Stands in for a minimum split number when an area class gives none, so "not given" differs from
// any finite value in the data.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result is a bare `std::unexpected`, which converts to whichever `whorl::Result` the calling
// reader returns, so one helper serves readers of different result types.
template <class T = void>
auto fail(std::string message) {
    return std::unexpected(whorl::Error(std::move(message)));
}

std::string ability(std::string_view name) { return fmt::format("{}/{}", kAbilityDir, name); }
std::string montage(std::string_view name) { return fmt::format("{}/{}", kMontageDir, name); }

// Folds ASCII letters only and ignores the locale, so asset names compare the same on every
// machine.
char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Asset names are matched without regard to letter case: the data was
// extracted on a case-insensitive file system and spells "WID_Staff_Ice".
bool same_name(std::string_view a, std::string_view b) {
    // The size test must come first: `std::equal` is given no end for `b` and would read past it
    // if `a` were longer.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lower_char(x) == lower_char(y); });
}

// True when any level of the class chain has this name, so it answers "is this class, or does it
// derive from, that one" whatever the depth.
bool has_level(const std::vector<ClassChainLevel>& chain, std::string_view name) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const ClassChainLevel& l) { return same_name(l.name, name); });
}

// A value that is not a JSON object counts as no reference, so callers can pass the result of a
// failed lookup straight in and test only the optional.
std::optional<std::string> reference(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    return ability_json_object_path(v);
}

// Drops the fraction before the range conversion, so 2.9 becomes 2 and is not rounded up to 3.
std::uint32_t saturated(double v) { return saturate_cast<std::uint32_t>(std::trunc(v)); }

// For values a staff cannot do without: absence becomes an error carrying `message`. Optional
// values call `exports_chain_number` directly and choose their own default.
whorl::Result<double> required_number(const std::vector<ClassChainLevel>& chain,
                                      std::string_view key, std::string message) {
    if (auto n = exports_chain_number(chain, key)) return *n;
    return fail(std::move(message));
}

// The time of a named notify: its "NotifyName", else the notify's own name.
std::optional<float> notify_at(const MontageRecord& m, std::string_view name) {
    if (auto t = montage_has_notify(m, name)) return t;
    if (auto n = montage_first_notify_named(m, name)) return std::get<0>(*n);
    return std::nullopt;
}

// Yields 1.0, which leaves the speed unchanged, both when the montage has no such notify and when
// the notify has no readable "Scale". `read_laser` does not use this because it also needs the
// notify's times.
float move_scale_of(const MontageRecord& m) {
    auto n = montage_first_notify_named(m, kMoveScale);
    if (!n) return 1.0f;
    return jnumber_f32(jget(std::get<2>(*n), "Scale")).value_or(1.0f);
}

// Start of the window in which a charge may begin. The caller picks the fallback, usually the
// montage length, so without a tagged window the charge opens only once the animation is over.
float charge_start_or(const MontageRecord& m, float fallback) {
    if (auto w = montage_tag_notify_window(m, kChargeTag)) return w->first;
    return fallback;
}

whorl::Result<MontageRecord> load_montage(const AssetRoot& root, std::string_view name) {
    return montage_json_load_by_path(root, montage(name));
}

whorl::Result<DamageExecution> execution_of(const AssetRoot& root, std::string_view path) {
    return ability_json_damage_execution(root, path);
}

// Collects one class chain per ability granted by the definition's sets. A set that has no
// reference or cannot be read is skipped, not reported, so its abilities simply look absent to
// `read_staff`.
std::vector<std::vector<ClassChainLevel>> granted_chains(
    const AssetRoot& root, const std::vector<ClassChainLevel>& definition) {
    std::vector<std::vector<ClassChainLevel>> out;
    const Json& sets = ability_json_chain_value(chain_defaults(definition), "AbilitySetsToGrant");
    if (!sets.is_array()) return out;
    for (const Json& set : sets) {
        auto path = reference(set);
        if (!path) continue;
        auto doc = ability_json_read_asset(root, kAssetsFolder, *path);
        if (!doc || !doc->is_array()) continue;
        for (const auto& a : ability_set_next_granted_ability(*doc))
            out.push_back(ability_json_load_class_chain(root, a));
    }
    return out;
}

// Returns a pointer into `chains`, or null when no chain has the level. The vector must outlive
// the pointer and must not be changed while it is in use.
const std::vector<ClassChainLevel>* chain_with(
    const std::vector<std::vector<ClassChainLevel>>& chains, std::string_view level) {
    for (const auto& c : chains)
        if (has_level(c, level)) return &c;
    return nullptr;
}

// Decides by the strongest evidence first: the class chain, then the definition's name, then the
// equipment id, and Fire when none of them tells. For the id, 181000002 gives family 181 and digit
// 2, hence Ice, while 220000001 gives family 220 and digit 1, hence Thunder.
StaffElement element_of(const std::vector<ClassChainLevel>& chain, std::string_view definition,
                        std::uint32_t equip_id) {
    if (has_level(chain, "WID_Staff_Fire")) return StaffElement::Fire;
    if (has_level(chain, "WID_Staff_Thunder")) return StaffElement::Thunder;
    if (has_level(chain, "WID_Staff_ice")) return StaffElement::Ice;
    // Unlike `has_level`, this comparison respects letter case.
    if (definition.size() >= 15 && definition.ends_with("/WAID_Staff_Ice")) return StaffElement::Ice;
    const std::uint32_t family = equip_id / 1000000;
    const std::uint32_t digit = equip_id % 10;
    if (family == 220 && digit == 1) return StaffElement::Thunder;
    if (family == 181 && digit == 2) return StaffElement::Ice;
    if (family == 181 && digit == 3) return StaffElement::Thunder;
    return StaffElement::Fire;
}

// The word is pasted into the base class name in `read_staff`. `has_level` ignores its letter
// case, but the asset path built from it carries the spelling exactly as written here.
std::string_view element_word(StaffElement e) {
    switch (e) {
        case StaffElement::Ice: return "ice";
        case StaffElement::Thunder: return "Thunder";
        case StaffElement::Fire: break;
    }
    return "Fire";
}

// Gathers the beam from the ability's class chain, two damage effects, a distance curve and one
// montage. Apart from the values given a default below, anything missing is an error. The element
// comes from the main effect alone; the extra effect contributes only its rate.
whorl::Result<StaffLaser> read_laser(const AssetRoot& root,
                                     const std::vector<ClassChainLevel>& chain) {
    StaffLaser l;
    auto aoe = reference(ability_json_chain_value(chain_defaults(chain), "GE_FireAoeDMG"));
    if (!aoe) return fail("GE_FireAoeDMG");
    auto extra = reference(ability_json_chain_value(chain_defaults(chain), "GE_FireAoeDMG_Extra"));
    if (!extra) return fail("GE_FireAoeDMG_Extra");
    auto main_exec = execution_of(root, *aoe);
    if (!main_exec) return std::unexpected(std::move(main_exec).error());
    auto extra_exec = execution_of(root, *extra);
    if (!extra_exec) return std::unexpected(std::move(extra_exec).error());
    l.damage_rate = main_exec->rate;
    l.element = main_exec->element;
    l.extra_damage_rate = extra_exec->rate;

    auto curve = reference(ability_json_chain_value(chain_defaults(chain), "DamageRateCurve"));
    if (!curve) return fail("DamageRateCurve");
    auto doc = ability_json_read_asset(root, kAssetsFolder, *curve);
    if (!doc) return fail(context_not_decoded(*curve));
    // The conditional yields a temporary, which this reference keeps alive to the end of the
    // function. An empty or non-array document gives a null value, so the `is_array` test below
    // covers that case as well.
    const Json& keys =
        doc->is_array() && !doc->empty() ? jpath(doc->front(), {"Properties", "FloatCurve", "Keys"})
                                         : Json();
    if (!keys.is_array()) return fail("curve keys");
    l.damage_curve = curve_keys_collect(keys);

    auto m = load_montage(root, "AM_Staff_Skill_Laser_1st");
    if (!m) return std::unexpected(std::move(m).error());
    auto cancel = montage_has_section(*m, "ChargeCancel");
    if (!cancel) return fail("ChargeCancel");
    l.charge_cancel_start = *cancel;
    auto move = montage_first_notify_named(*m, kMoveScale);
    // Here a missing notify is an error, because its start and duration bound the slowed phase: a
    // start of 0.5 with a duration of 2.0 gives 0.5 to 2.5.
    if (!move) return fail("laser move scale");
    l.move_start = std::get<0>(*move);
    l.move_end = std::get<0>(*move) + std::get<1>(*move);
    l.move_scale = jnumber_f32(jget(std::get<2>(*move), "Scale")).value_or(1.0f);

    auto dist = required_number(chain, "Max Distance", "Max Distance");
    if (!dist) return std::unexpected(std::move(dist).error());
    auto interval = required_number(chain, "IntervalTime", "IntervalTime");
    if (!interval) return std::unexpected(std::move(interval).error());
    auto max_time = required_number(chain, "MaxTime", "MaxTime");
    if (!max_time) return std::unexpected(std::move(max_time).error());
    l.max_distance = to_f32(*dist);
    l.interval_secs = to_f32(*interval);
    // A count of pulses, not seconds, so the fraction is dropped.
    l.max_time = saturated(*max_time);

    auto cast = notify_at(*m, "Cast");
    if (!cast) return fail("Cast notify");
    auto end = notify_at(*m, "End");
    if (!end) return fail("End notify");
    l.cast_time = *cast;
    l.end_time = *end;
    // The cancel section is taken to run to the end of the montage: with a length of 3.0 and a
    // section start of 2.4, cancelling plays for 0.6.
    l.cancel_length = m->length - l.charge_cancel_start;
    l.charge_window_start = charge_start_or(*m, l.charge_cancel_start);
    // Only the first segment's rate is used, and it stands for the whole montage.
    l.play_rate = m->segments.empty() ? 1.0f : m->segments.front().rate;
    // A fixed share of the ammunition, not read from the assets.
    l.min_ammo_fraction = 0.2;
    return l;
}

// Draws on two class chains: the ability's own for the strike distance, and that of the area it
// spawns for the capsule, timing and split values. Damage comes from a fixed effect path, not from
// the area class.
whorl::Result<StaffThunder> read_thunder(const AssetRoot& root,
                                         const std::vector<ClassChainLevel>& chain) {
    StaffThunder t;
    auto area_path = reference(ability_json_chain_value(chain_defaults(chain), "SpawnThunderArea"));
    if (!area_path) return fail("SpawnThunderArea");
    const auto area = ability_json_load_class_chain(root, *area_path);
    auto exec = execution_of(root, ability("GE_ZHQ_Damage_Instant_Staff_Thunder"));
    if (!exec) return std::unexpected(std::move(exec).error());
    t.damage_rate = exec->rate;
    t.element = exec->element;

    auto charge = load_montage(root, "AM_Staff_Skill_Thunder_Charge_1st");
    if (!charge) return std::unexpected(std::move(charge).error());
    auto release = load_montage(root, "AM_Staff_Skill_Thunder_Release_1st");
    if (!release) return std::unexpected(std::move(release).error());
    auto failed = load_montage(root, "AM_Staff_Skill_ThunderFail_1st");
    if (!failed) return std::unexpected(std::move(failed).error());
    auto loop = montage_has_section(*charge, "Loop");
    if (!loop) return fail("thunder Loop section");
    t.loop_start = *loop;

    // Reads the release montage again as raw JSON to reach the first segment's start offset. This
    // value is optional: if any step of the path is missing, `release_anim_start` stays 0 and the
    // load goes on.
    if (auto doc = ability_json_read_asset(root, kAssetsFolder,
                                           montage("AM_Staff_Skill_Thunder_Release_1st"))) {
        if (const Json* exp = first_export_of_type(*doc, "AnimMontage")) {
            const Json& tracks = jpath(*exp, {"Properties", "SlotAnimTracks"});
            if (tracks.is_array() && !tracks.empty()) {
                const Json& segs = jpath(tracks.front(), {"AnimTrack", "AnimSegments"});
                if (segs.is_array() && !segs.empty())
                    t.release_anim_start = jnumber_f32(jget(segs.front(), "AnimStartTime")).value_or(0.0f);
            }
        }
    }

    auto dist = required_number(chain, "MaxDistance", "MaxDistance");
    if (!dist) return std::unexpected(std::move(dist).error());
    t.max_distance = to_f32(*dist);
    // `keys` and `values` are matched by index, and the assignments after the loop rely on that
    // order. A key inserted in the middle shifts every later value into the wrong field without a
    // compile error.
    double values[7] = {};
    constexpr std::string_view keys[7] = {"CapsuleRadius",  "CapsuleHalfHeight", "HeightOffset",
                                          "TriggerDeltaTime", "MaxExistTime",    "Min Split Num",
                                          "Min DPHRate"};
    for (int i = 0; i < 7; ++i) {
        auto v = required_number(area, keys[i], context_thunder_area(keys[i]));
        if (!v) return std::unexpected(std::move(v).error());
        values[i] = *v;
    }
    t.capsule_radius = to_f32(values[0]);
    t.capsule_half_height = to_f32(values[1]);
    t.height_offset = to_f32(values[2]);
    t.trigger_delta_secs = to_f32(values[3]);
    t.max_exist_secs = to_f32(values[4]);
    t.min_split_num = values[5];
    t.min_dph_rate = values[6];
    // Only a real JSON boolean overrides the default of false; a missing key or another type
    // leaves it.
    if (const Json& ti = ability_json_chain_value(chain_defaults(area), "TriggerImmediately"); ti.is_boolean())
        t.trigger_immediately = ti.get<bool>();

    t.move_scale = move_scale_of(*charge);
    auto cast = notify_at(*release, "CastCharge");
    if (!cast) return fail("CastCharge notify");
    t.cast_charge_time = *cast;
    // Time from the start of the loop to the end of the charge montage: 2.0 long with a loop at
    // 0.5 gives 1.5.
    t.loop_to_end = charge->length - t.loop_start;
    t.release_length = release->length;
    // Uses `release_length` as its fallback, so that field must be set first; the fail pair below
    // depends on the same order.
    t.release_charge_start = charge_start_or(*release, t.release_length);
    t.fail_length = failed->length;
    t.fail_charge_start = charge_start_or(*failed, t.fail_length);
    return t;
}

// The element only selects the montage, Thunder having its own; the recovery rate comes from the
// ability's class chain. Both the "Loop" and "End" sections are required.
whorl::Result<StaffRecharge> read_recharge(const AssetRoot& root,
                                           const std::vector<ClassChainLevel>& chain,
                                           StaffElement element) {
    auto m = load_montage(root, element == StaffElement::Thunder ? "AM_Staff_Recharge_Thunder_1st"
                                                                 : "AM_Staff_Recharge_1st");
    if (!m) return std::unexpected(std::move(m).error());
    auto rate = required_number(chain, "AddiRecoverRate", "AddiRecoverRate");
    if (!rate) return std::unexpected(std::move(rate).error());
    auto loop = montage_has_section(*m, "Loop");
    if (!loop) return fail("recharge Loop");
    auto end = montage_has_section(*m, "End");
    if (!end) return fail("recharge End");
    // Filled by position, so the order must follow the fields of `StaffRecharge`. Four of the
    // values are floats, and swapping two of them would still compile.
    return StaffRecharge{*rate, *loop, *end, m->length, move_scale_of(*m)};
}

// Has three outcomes: an error, an empty optional for a staff without the extra explosion, or the
// filled value.
whorl::Result<std::optional<StaffExtraExplode>> read_extra_explode(
    const AssetRoot& root, const StaffRows& rows, std::uint32_t equip_id,
    const std::vector<ClassChainLevel>& laser) {
    const auto grants = [&](std::int32_t affix) {
        return asset_table_lookup_ability_set(root, rows.legendary_rules, rows.ability_sets,
                                              kExtraExplodeTag, affix);
    };
    // This test comes before the curve and the radius are read, so a staff whose affixes do not
    // grant the tag does not fail for lacking them.
    if (!staffs_first_point_matching(rows.affix_templates, static_cast<std::int32_t>(equip_id),
                                     nullptr, grants))
        return std::optional<StaffExtraExplode>{};
    auto curve = ability_json_read_asset(root, kAssetsFolder, kHeroAttributeCurve);
    if (!curve) return fail("HeroAttributeCurve not decoded");
    auto radius = required_number(laser, "ExtraExplodeRadius", "ExtraExplodeRadius");
    if (!radius) return std::unexpected(std::move(radius).error());
    auto damage = staffs_curve_table_row_value(*curve, "Common.BuffArg.BurningDamage");
    if (!damage) return std::unexpected(std::move(damage).error());
    auto interval = staffs_curve_table_row_value(*curve, "Common.BuffArg.BurningIntervalBase");
    if (!interval) return std::unexpected(std::move(interval).error());
    StaffExtraExplode x;
    x.burn = StackGrant{*damage, to_f32(*interval), 2};
    x.radius = to_f32(*radius);
    return std::optional<StaffExtraExplode>(x);
}

// An empty optional means the row's class could not be loaded and the row is to be skipped; an
// error means the class was found but its data is incomplete.
whorl::Result<std::optional<StaffSpec>> read_staff(const AssetRoot& root, const StaffRows& rows,
                                                   const UeSourceEquipment& row,
                                                   const std::array<ComboStep, 2>& steps) {
    const std::string path = ability_json_ref_package_path(row.ue_path);
    auto chain = ability_json_load_class_chain(root, path);
    if (chain.empty()) return std::optional<StaffSpec>{};
    const auto equip_id = static_cast<std::uint32_t>(row.equip_id);

    std::string definition;
    // Looks at the item's own class only, not at inherited levels, and serves just to pick the
    // element. The definition whose abilities are used is looked up further down, over the whole
    // chain.
    if (auto d = reference(jget(chain.front().defaults, "SingleAnimWeaponDefinition")))
        definition = *d;
    StaffSpec s;
    s.gear_id = equip_id;
    s.element = element_of(chain, definition, equip_id);
    const std::string base = fmt::format("WID_Staff_{}", element_word(s.element));
    // When the chain does not reach the element's base class, only the item's own level is kept
    // and the base's chain is put behind it: [item, X, Y] becomes [item, base, base's parents].
    // The lookups below then also find values held by the base, which is why this must precede
    // them.
    if (!has_level(chain, base)) {
        std::vector<ClassChainLevel> joined{chain.front()};
        for (auto& l : ability_json_load_class_chain(root, ability(base))) joined.push_back(std::move(l));
        chain = std::move(joined);
    }

    auto def_path = reference(ability_json_chain_value(chain_defaults(chain), "SingleAnimWeaponDefinition"));
    if (!def_path) return fail("SingleAnimWeaponDefinition");
    const auto def_chain = ability_json_load_class_chain(root, *def_path);
    const auto granted = granted_chains(root, def_chain);
    // These three pointers refer into `granted`, which therefore has to stay alive and unchanged
    // until the last reader has run.
    const auto* laser = chain_with(granted, "GA_ZHQ_Staff_Laser");
    const auto* thunder = chain_with(granted, "GA_ZHQ_Staff_Thunder");
    const auto* recharge = chain_with(granted, "GA_ZHQ_AdditionalRecoverAmmo");

    // The ability's own cost wins, the laser's before the thunder's. If the chosen ability states
    // none, the item's "AmmoCost" is used, and failing that 0. A laser without a cost goes
    // straight to "AmmoCost"; the thunder ability is not asked.
    std::optional<std::uint32_t> cost;
    if (laser) cost = ability_cost_weapon_ammo(*laser);
    else if (thunder) cost = ability_cost_weapon_ammo(*thunder);
    if (!cost) {
        auto n = exports_chain_number(chain, "AmmoCost");
        cost = n ? saturated(*n) : 0;
    }
    s.ammo_cost = *cost;
    auto max = required_number(chain, "MaxAmmo", "MaxAmmo");
    if (!max) return std::unexpected(std::move(max).error());
    s.max_ammo = saturated(*max);
    auto recover = required_number(chain, "AmmoAutoRecover", "AmmoAutoRecover");
    if (!recover) return std::unexpected(std::move(recover).error());
    s.ammo_auto_recover = saturated(*recover);
    // NaN is ruled out first because `std::clamp` would pass it through and converting it to an
    // integer is undefined. Clamping before the cast keeps the count in 1 to 5: 0 gives 1, 2.7
    // gives 2 and 9 gives 5. Without the key the default of 1 stays.
    if (auto n = exports_chain_number(chain, "AmmoDisplayCnt"); n && !std::isnan(*n))
        s.ammo_display_count = static_cast<std::uint8_t>(std::trunc(std::clamp(*n, 1.0, 5.0)));
    s.combo_steps = steps;

    if (laser) {
        auto l = read_laser(root, *laser);
        if (!l) return std::unexpected(std::move(l).error());
        s.laser = std::move(*l);
    }
    if (thunder) {
        auto t = read_thunder(root, *thunder);
        if (!t) return std::unexpected(std::move(t).error());
        s.thunder = std::move(*t);
    }
    if (recharge) {
        auto r = read_recharge(root, *recharge, s.element);
        if (!r) return std::unexpected(std::move(r).error());
        s.recharge = *r;
    }
    // Tied to the laser because the explosion radius is read from the laser ability's chain.
    if (laser) {
        auto x = read_extra_explode(root, rows, equip_id, *laser);
        if (!x) return std::unexpected(std::move(x).error());
        s.extra_explode = *x;
    }
    return std::optional<StaffSpec>(std::move(s));
}

}  // namespace

// Builds plain-click attack `n` from its ability, which supplies the damage effect, and its
// montage, which supplies the timing. Only the first entry of "MeleeWeaponHitGE" is used, and a
// missing or empty list is an error.
whorl::Result<ComboStep> staffs_load_combo_step(const AssetRoot& root, int n) {
    const std::string name = fmt::format("GA_ZHQ_Staff_Combo{}", n);
    const auto chain = ability_json_load_class_chain(root, ability(name));
    const Json* hit = ability_json_chain_get(chain_defaults(chain), "MeleeWeaponHitGE");
    std::optional<std::string> effect;
    if (hit != nullptr && hit->is_array() && !hit->empty()) effect = reference(hit->front());
    if (!effect) return fail(fmt::format("{} MeleeWeaponHitGE", name));
    auto exec = execution_of(root, *effect);
    if (!exec) return std::unexpected(std::move(exec).error());
    auto m = load_montage(root, fmt::format("AM_Staff_Combo{}_1st", n));
    if (!m) return std::unexpected(std::move(m).error());

    // Picks the attack window that starts earliest, whatever order the notifies are stored in:
    // with windows at 0.6 and 0.3, the one at 0.3 wins. On equal starts the one stored first
    // stays. The pointer refers into `m`, so `m` must not be changed before the step is filled.
    const MontageNotify* first = nullptr;
    for (const auto& notify : m->notifies) {
        if (notify.name != "AGR_Attack_NotifyState") continue;
        if (first == nullptr || total_less(notify.link_value, first->link_value)) first = &notify;
    }
    if (first == nullptr) return fail("combo hit window");
    ComboStep step;
    // Stored as start and end, not start and duration: a start of 0.3 lasting 0.2 gives 0.3 to
    // 0.5.
    step.first_window = {{first->link_value, first->link_value + first->duration}, exec->rate};
    step.next_window = montage_tag_notify_window(*m, "ZHQ.Ability.CanQuickSide.CanQuickSide2");
    // Without a tagged charge window the next action has to wait for the full montage.
    step.chain_time = charge_start_or(*m, m->length);
    step.play_length = m->length;
    if (!m->segments.empty()) step.first_anim = m->segments.front().anim;
    step.anim_segments = m->segments;
    return step;
}

whorl::Result<StaffSpecs> staffs_load_specs(const AssetRoot& root, const StaffRows& rows) {
    // Read once, ahead of the rows, because `read_staff` copies the same two steps into every
    // spec. A failure here ends the load before any staff is looked at.
    std::array<ComboStep, 2> steps;
    for (int n = 1; n <= 2; ++n) {
        auto step = staffs_load_combo_step(root, n);
        if (!step) return std::unexpected(std::move(step).error());
        steps[static_cast<std::size_t>(n - 1)] = std::move(*step);
    }
    StaffSpecs out;
    for (const UeSourceEquipment& row : rows.equipment) {
        if (row.equip_subtype != EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_STAFF) continue;
        auto spec = read_staff(root, rows, row, steps);
        if (!spec) {
            // Adds the equipment id, since the readers' own messages often name only the missing
            // key.
            return std::unexpected(
                std::move(spec).error().context(fmt::format("staff {}", row.equip_id)));
        }
        if (*spec) {
            // The key is taken before the spec is moved from. Should two rows share an id, the
            // later one replaces the earlier.
            const std::uint32_t id = (*spec)->gear_id;
            out.by_equip_id[id] = std::make_shared<const StaffSpec>(std::move(**spec));
        }
    }
    // An empty table is reported as an error, so a wrong or undecoded asset folder shows up at
    // load and not later as staffs that do nothing.
    if (out.by_equip_id.empty())
        return fail(fmt::format("no staff weapon definitions decoded under {}",
                                (root.root / "json").string()));
    return out;
}

// Returns nothing if the class does not derive from the overlap-check base, its damage effect
// cannot be resolved, or one of the four capsule and timing values is missing. The other values
// have defaults.
std::optional<ThunderAreaBp> staffs_read_thunder_area_bp(const AssetRoot& root,
                                                         std::string_view path) {
    const auto chain = ability_json_load_class_chain(root, path);
    if (!has_level(chain, "B_ZHQ_Static_OverlapCheck_ProjectileBase")) return std::nullopt;
    ThunderAreaBp bp;
    std::string effect;
    // This one class takes its damage from a fixed effect path instead of "GameplayEffectClass",
    // and its split number stays infinite even if the class chain holds a "Min Split Num".
    const bool wendigo = path.size() > 25 && path.ends_with("/B_ZHQ_Wendigo_ThunderArea");
    if (wendigo) {
        effect = "/Game/ZHQ/Character/Monster/M_Wendigo/Ability/GE_ZHQ_Wendigo_Thunder";
        bp.min_split_num = kInf;
    } else {
        const Json* ge = ability_json_chain_get(chain_defaults(chain), "GameplayEffectClass");
        if (ge == nullptr || !ge->is_array() || ge->empty()) return std::nullopt;
        auto text = jtext(jget(ge->front(), "ObjectPath"));
        if (!text) return std::nullopt;
        effect = ability_json_ref_package_path(*text);
    }
    auto exec = ability_json_damage_execution(root, effect);
    if (!exec) return std::nullopt;
    bp.damage_rate = exec->rate;
    bp.element = exec->element;
    if (!wendigo) bp.min_split_num = exports_chain_number(chain, "Min Split Num").value_or(kInf);
    if (const Json& ti = ability_json_chain_value(chain_defaults(chain), "TriggerImmediately"); ti.is_boolean())
        bp.trigger_immediately = ti.get<bool>();
    auto number = [&](std::string_view key) { return ability_json_has_key(chain_defaults(chain), key); };
    auto radius = number("CapsuleRadius");
    auto half = number("CapsuleHalfHeight");
    auto delta = number("TriggerDeltaTime");
    auto life = number("MaxExistTime");
    // Tests only that the keys are present; a stored 0 is accepted as it is.
    if (!radius || !half || !delta || !life) return std::nullopt;
    bp.capsule_radius = *radius;
    bp.capsule_half_height = *half;
    bp.trigger_delta_secs = *delta;
    bp.max_exist_secs = *life;
    bp.height_offset = number("HeightOffset").value_or(0.0f);
    // Defaults to 1.0 here, whereas `read_thunder` treats the same key as required.
    bp.min_dph_rate = exports_chain_number(chain, "Min DPHRate").value_or(1.0);
    return bp;
}

}  // namespace gs_sim
