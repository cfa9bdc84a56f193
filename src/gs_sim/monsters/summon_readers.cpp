/*
 * Turns the "SummonMonsters" list of an ability into a SummonSpec whose entries each carry a
 * position, a finished kit and combat numbers. For one entry the path runs from the actor's class
 * name to its blueprint, to its table row, to a kit, and then to the row's attribute curve; a
 * failure at any step drops that entry. The KitBuild context is shared along the way: it supplies
 * the blueprints and the curve table, and its list of rows in progress stops a summon cycle from
 * recursing. The limits of the summon are read last, once at least one entry has been found.
 */
#include "gs_sim/monsters/summon_readers.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "gs_sim/monsters/kit_readers.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"

namespace gs_sim {

namespace {

// The order fixes the slot of each element in the penetration and resistance arrays, and the
// spelling is appended to the curve column names, so both must stay as they are.
constexpr std::array<std::string_view, 6> kElements{"None", "Fire", "Ice", "Thunder", "Light", "Dark"};

// A boolean on the ability itself wins over an inherited one. A value of another kind counts as
// absent at either place, and the empty result leaves the default to the caller.
std::optional<bool> local_or_inherited_bool(KitBuild& ctx, const Json& props,
                                            std::string_view asset, std::string_view key) {
    const Json& own = jget(props, key);
    if (own.is_boolean()) return own.get<bool>();
    auto inh = monster_json_inherited_prop(*ctx.root, asset, key);
    if (inh && inh->is_boolean()) return inh->get<bool>();
    return std::nullopt;
}

}  // namespace

// A column the row lacks reads as 0, so an incomplete row still gives numbers instead of failing.
// For element 1 the loop reads "ElementResPierceFire" into penetration[1] and
// "ElementResistanceRateFire" into element_resistance[1].
CurveStats monster_curve_stats(const std::map<std::string, double, std::less<>>& row) {
    auto get = [&](std::string_view key) {
        auto it = row.find(key);
        return it != row.end() ? it->second : 0.0;
    };
    AttackStats a;
    DefendStats d;
    for (std::size_t e = 0; e < kElements.size(); ++e) {
        a.penetration[e] = get(std::string("ElementResPierce") + std::string(kElements[e]));
        d.element_resistance[e] = get(std::string("ElementResistanceRate") + std::string(kElements[e]));
    }
    a.right_weapon_attack = get("RightWeaponAttack");
    a.right_att_gear_level = get("RightAttGearLevel");
    a.critical_rate = get("CriticalRate");
    a.crit_damage_rate = get("CritDamageRate");
    d.chest_def_gear_level = get("ChestDefGearLevel");
    d.helmet_def_gear_level = get("HelmetDefGearLevel");
    CurveStats out;
    out.combatant.attack = attack_block_of(a);
    out.combatant.defence = defence_block_of(d);
    out.combatant.guard_reduction = get("RightGuardedDamageReduceRate");
    out.max_health = get("MaxHealthBase");
    out.move_speed = to_f32(get("MoveSpeedBase"));
    return out;
}

std::optional<SummonEntry> monster_json_read_summon_spawn(KitBuild& ctx, const Json& entry) {
    const Json* loc = json_member_by_stem(entry, "RelativeLocation");
    // Declared outside the branch because loc may point at it until the three coordinates have
    // been read.
    Json translation;
    if (loc == nullptr) {
        if (const Json* t = json_member_by_stem(entry, "Transform")) {
            translation = jget(*t, "Translation");
            loc = &translation;
        }
    }
    if (loc == nullptr) return std::nullopt;
    auto x = jnumber(jget(*loc, "X"));
    auto y = jnumber(jget(*loc, "Y"));
    auto z = jnumber(jget(*loc, "Z"));
    if (!x || !y || !z) return std::nullopt;
    const Json* monsters = json_member_by_stem(entry, "Monsters");
    if (monsters == nullptr || !monsters->is_array() || monsters->empty()) return std::nullopt;
    // The first element of "Monsters" alone decides the kind; further elements are ignored.
    const Json* actor = json_member_by_stem(monsters->front(), "Actor");
    auto cls = actor != nullptr ? json_quoted_object_name(*actor) : std::nullopt;
    if (!cls) return std::nullopt;
    auto bp = ctx.bps->find(*cls);
    if (bp == ctx.bps->end()) return std::nullopt;
    auto row = monster_row_of_bp(*ctx.bps, bp->second);
    row = monster_table_row_for_bp(row, bp->second);
    if (!row) return std::nullopt;
    // A row already being built summons back: it cannot hold a kit of itself.
    if (std::ranges::find(ctx.in_progress, row->name) != ctx.in_progress.end()) return std::nullopt;
    // Builds with the same ctx, so this call can come back here for the summons of the summoned
    // monster. The test against the rows in progress has to stay ahead of it.
    auto kit = monster_kit_build(ctx, *row);
    if (!kit) return std::nullopt;
    const MonsterCurveTable* curve = ctx.curve_table();
    if (curve == nullptr) return std::nullopt;
    const auto* attrs = monster_curve_row_find(*curve, row->name, monster_bp_for_row(*ctx.bps, *row));
    if (attrs == nullptr) return std::nullopt;
    const CurveStats stats = monster_curve_stats(*attrs);
    SummonEntry out;
    out.monster_key = std::string(row->name);
    out.relative = {to_f32(*x), to_f32(*y), to_f32(*z)};
    out.monster.kit = std::move(*kit);
    out.monster.combatant = stats.combatant;
    out.monster.health = stats.max_health;
    out.monster.move_speed = stats.move_speed;
    // Read from the kit inside out, because the local kit has been moved from by now.
    out.monster.dragon = out.monster.kit.circle_attacks;
    return out;
}

std::vector<SummonEntry> monster_json_collect_summon_spawns(KitBuild& ctx, const Json& entries,
                                                            std::size_t from) {
    std::vector<SummonEntry> out;
    for (std::size_t i = from; i < entries.size(); ++i)
        if (auto spawn = monster_json_read_summon_spawn(ctx, entries[i]))
            out.push_back(std::move(*spawn));
    return out;
}

std::optional<SummonSpec> monster_json_read_summon(KitBuild& ctx, const Json& props,
                                                   std::string_view asset) {
    // Every entry needs the curve table, so without it the list is not worth walking.
    if (ctx.curve_table() == nullptr) return std::nullopt;
    const Json& list = jget(props, "SummonMonsters");
    if (!list.is_array()) return std::nullopt;
    SummonSpec out;
    // Looks for the first entry that reads and leaves the rest of the list to the collector. If
    // entry 0 fails and entry 1 reads, collecting starts at 2, so all readable entries end up in
    // list order.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto first = monster_json_read_summon_spawn(ctx, list[i]);
        if (!first) continue;
        out.entries.push_back(std::move(*first));
        auto more = monster_json_collect_summon_spawns(ctx, list, i + 1);
        std::move(more.begin(), more.end(), std::back_inserter(out.entries));
        break;
    }
    if (out.entries.empty()) return std::nullopt;
    out.destroy_when_summoner_died =
        local_or_inherited_bool(ctx, props, asset, "DestroyWhenSummonerDied").value_or(false);
    out.destroy_delay = to_f32(monster_json_number(*ctx.root, props, asset, "DestroyDelayTime").value_or(0.0));
    // Looks at the whole list, including entries that did not read. A single "Transform" switches
    // the entire summon to the fixed values below, and the ability's own limit properties are then
    // not consulted.
    const bool fixed = std::ranges::any_of(
        list, [](const Json& e) { return json_member_by_stem(e, "Transform") != nullptr; });
    if (fixed) {
        out.transform = true;
        // The largest 32-bit unsigned value, which in practice means no limit.
        out.limit = 4294967295u;
        out.radius = 200.0f;
        out.min_distance = 0.0f;
        out.searches = 8;
        return out;
    }
    auto limit = monster_json_number(*ctx.root, props, asset, "SummonLimit");
    auto radius = monster_json_number(*ctx.root, props, asset, "SummoningRadius");
    auto min_distance = monster_json_number(*ctx.root, props, asset, "MinDistanceToOwner");
    auto tries = monster_json_number(*ctx.root, props, asset, "SearchingTimes");
    // There are no defaults for these four: if one is missing the whole summon is dropped, even
    // though its entries were read.
    if (!limit || !radius || !min_distance || !tries) return std::nullopt;
    out.limit = clamp_u32(*limit);
    out.radius = to_f32(*radius);
    out.min_distance = to_f32(*min_distance);
    out.searches = clamp_u32(*tries);
    return out;
}

}  // namespace gs_sim
