/*
 * Reads the monster blueprint table from its prepared JSON file and finds the record that belongs
 * to a monster row. A record's reader lists its keys as `Field`s bound to a local struct, runs
 * `record` over them and returns the struct; `monster_bp` uses the smaller readers for nested
 * values. `monster_bp_table` keeps one loaded table for the process, and `monster_bp_for_row`
 * searches a table in steps that go from strict to loose. A missing or corrupt file gives an empty
 * table, so lookups find nothing instead of failing.
 */
#include "gs_sim/monster_bp.hpp"

#include <algorithm>
#include <array>

#include "gs_sim/prepared_json.hpp"
#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

namespace {

using namespace prepared;
constexpr whorl::Logger log{"gs_sim::monster_bp"};

// Binds a key to a reader and to the place its value goes. The `Field` keeps a reference to
// `target`, so it may only be used while that struct is alive and in place; the readers below run
// `record` before they return. A failed read passes its error on and leaves `target` as it was.
template <class T, class F>
Field field(std::string_view key, T& target, F read) {
    return Field{key, [&target, read](Reader& r) -> Res<void> {
                     auto v = read(r);
                     if (!v) return Fail(std::move(v).error());
                     target = std::move(*v);
                     return {};
                 }};
}

// These small readers share one shape, so they can be handed to `field`, `list` and `pair` and
// nested in each other, as `opt_number_list` does with `opt_number`.
Res<std::optional<std::string>> opt_text(Reader& r) { return nullable<std::string>(r, text); }
Res<std::optional<float>> opt_number(Reader& r) { return nullable<float>(r, number); }
Res<std::optional<double>> opt_wide(Reader& r) { return nullable<double>(r, wide); }
Res<std::optional<bool>> opt_flag(Reader& r) { return nullable<bool>(r, flag); }
Res<std::vector<std::string>> text_list(Reader& r) { return list<std::string>(r, text); }
Res<std::vector<std::optional<float>>> opt_number_list(Reader& r) {
    return list<std::optional<float>>(r, opt_number);
}
Res<std::optional<std::int32_t>> opt_int(Reader& r) {
    return nullable<std::int32_t>(r, [](Reader& x) { return x.read_i32(); });
}
Res<std::optional<std::uint8_t>> opt_small(Reader& r) {
    return nullable<std::uint8_t>(r, [](Reader& x) { return x.read_u8(); });
}
Res<AbilityWeight> ability_weight(Reader& r) {
    return pair<std::optional<std::string>, std::optional<double>>(r, opt_text, opt_wide);
}
Res<std::vector<AbilityWeight>> ability_weights(Reader& r) {
    return list<AbilityWeight>(r, ability_weight);
}
Res<OptPair> opt_number_pair(Reader& r) {
    return pair<std::optional<float>, std::optional<float>>(r, opt_number, opt_number);
}

// The values are read as optionals, so one left empty stays distinct from false or 0.
Res<BpDormant> dormant(Reader& r) {
    BpDormant d;
    const std::array fields{
        field("sight_radius", d.sight_radius, opt_number),
        field("sight_angle", d.sight_angle, opt_number),
        field("senses", d.senses, opt_flag),
        field("gravity", d.gravity, opt_flag),
        field("invisible", d.invisible, opt_flag),
        field("attackable", d.attackable, opt_flag),
        field("wake_ability", d.wake_ability, opt_text),
    };
    std::vector<bool> present;
    GS_TRY(record(r, fields, present));
    return d;
}

// The keys here start with capitals, unlike those of the enclosing monster record.
Res<Retreat> retreat(Reader& r) {
    Retreat t;
    const std::array fields{
        field("Chance", t.chance, wide),
        field("Angle", t.angle, number),
        field("DistanceMin", t.distance_min, number),
        field("DistanceMax", t.distance_max, number),
        field("LocationRadius", t.location_radius, number),
        field("Speed", t.speed, number),
        field("FocusTarget", t.focus_target, flag),
        field("AbilityChance", t.ability_chance, wide),
        field("Ability", t.ability, opt_text),
    };
    std::vector<bool> present;
    GS_TRY(record(r, fields, present));
    return t;
}

Res<MonsterBp> monster_bp(Reader& r) {
    MonsterBp b;
    // One alternative is a pair: a list of texts, then a list of ability weights. The
    // "alternatives" field captures this lambda by reference, which holds because `record` runs
    // before the function returns.
    auto alternative = [](Reader& x) {
        return pair<std::vector<std::string>, std::vector<AbilityWeight>>(x, text_list,
                                                                          ability_weights);
    };
    const std::array fields{
        field("folder", b.folder, text),
        field("curve_row", b.curve_row, opt_text),
        field("flyable", b.flyable, flag),
        field("dormantable", b.dormantable, flag),
        field("ability_interval", b.ability_interval, opt_number),
        field("ability_range", b.ability_range, opt_number),
        field("npc_state", b.npc_state, opt_text),
        field("threat_lost_time", b.threat_lost_time, opt_number),
        field("threat_lost_distance", b.threat_lost_distance, opt_number),
        field("dormant", b.dormant, [](Reader& x) { return nullable<BpDormant>(x, dormant); }),
        field("hard", b.hard, flag),
        field("wanderable", b.wanderable, flag),
        field("wander_interval", b.wander_interval, opt_number_list),
        field("mesh_scale", b.mesh_scale, opt_number),
        field("sight_angle", b.sight_angle, opt_number),
        field("parent", b.parent, opt_text),
        field("abilities", b.abilities, ability_weights),
        field("ability_interval_deviation", b.ability_interval_deviation, opt_number),
        field("alternatives", b.alternatives,
              [&](Reader& x) {
                  return list<std::pair<std::vector<std::string>, std::vector<AbilityWeight>>>(
                      x, alternative);
              }),
        field("ability_sets", b.ability_sets, text_list),
        field("retreat_chance", b.retreat_chance, opt_wide),
        field("retreat_range", b.retreat_range, opt_number),
        field("retreats", b.retreats, [](Reader& x) { return list<Retreat>(x, retreat); }),
        field("flank_chance", b.flank_chance, opt_wide),
        field("flank_blocked_tags", b.flank_blocked_tags, text_list),
        field("flank_point_count", b.flank_point_count, opt_int),
        field("flank_point_deviation", b.flank_point_deviation, opt_int),
        field("flank_direction_consistent", b.flank_direction_consistent, opt_flag),
        field("flank_angle", b.flank_angle, opt_number_pair),
        field("flank_time", b.flank_time, opt_number_pair),
        field("flank_speed", b.flank_speed, opt_number),
        field("wander_radius", b.wander_radius, opt_number),
        field("speed_low", b.speed_low, opt_number),
        field("wander_idle", b.wander_idle, opt_number_list),
        field("flee", b.flee, opt_number_list),
        field("combat_sound", b.combat_sound, opt_text),
        field("alive_loop_sound", b.alive_loop_sound, opt_text),
        field("hit_sounds", b.hit_sounds, text_list),
        field("hit_heavy_sounds", b.hit_heavy_sounds, text_list),
        field("death_sounds", b.death_sounds, text_list),
        field("actor_type", b.actor_type, opt_small),
        field("evade_time", b.evade_time, opt_number),
        field("combat_leave", b.combat_leave, opt_number_list),
    };
    // Adding or dropping a field stops the build until this count is changed with it. It covers
    // the list above only, not the members of `MonsterBp`.
    static_assert(fields.size() == 43);
    std::vector<bool> present;
    GS_TRY(record(r, fields, present));
    return b;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    // The size test has to come first, because `std::equal` with three iterators reads as many
    // characters from `b` as `a` has. Only A to Z are folded, whatever the locale: 'M' is 77, and
    // 77 - 65 + 97 = 109 is 'm'.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Case matters, and a word counts anywhere in the key: "idle" rules a key out, "Idle" does not.
// `BP_Zhq_Summon_Totem_C` is not plain because it holds "Summon".
bool key_is_plain(std::string_view key) {
    for (std::string_view word : {"idle", "Tutorial", "Loot", "Special", "Summon"}) {
        if (key.find(word) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

whorl::json::Result<MonsterBpTable> parse_monster_bp(std::string_view bytes) {
    return table<MonsterBp>(bytes, monster_bp);
}

// Either failure gives an empty table, and a corrupt file is never used in part. Only the log
// level differs: debug for an absent file, a warning for a corrupt one.
MonsterBpTable load_monster_bp(const AssetRoot& root) {
    auto bytes = root.read(kMonsterBpFile);
    if (!bytes) {
        log.debug("{} not found; no monster blueprint records", kMonsterBpFile);
        return {};
    }
    auto parsed = parse_monster_bp(*bytes);
    if (!parsed) {
        log.warn("{} is corrupt, no monster blueprint records loaded: {}", kMonsterBpFile,
                 parsed.error().text());
        return {};
    }
    return std::move(*parsed);
}

// The first call reads the file and later calls return the same table, so a change to the file is
// not seen until the process restarts.
const MonsterBpTable& monster_bp_table() {
    static whorl::Once<MonsterBpTable> once;
    return once.get_or_init([] { return load_monster_bp(process_asset_root()); });
}

// The result points into `table` and is valid only as long as the table is; it is null when no
// step finds a record. Fixed names come first, then folder with curve row, then the folder alone.
const MonsterBp* monster_bp_for_row(const MonsterBpTable& table, MonsterRowRef row) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFixed{{
        {"TotemLava", "BP_Zhq_Lava_Totem_C"},
        {"TotemSlow", "BP_Zhq_Slow_Totem_C"},
        {"MooseGhost", "BP_ZHQ_Monster_Moose_Ghost_C"},
        {"TotemSummon", "BP_Zhq_Summon_Totem_C"},
        {"TotemIceBolt", "BP_Zhq_IceBolt_Totem_C"},
    }};
    for (const auto& [name, key] : kFixed) {
        if (row.name == name) {
            // A fixed name is final: if its key is absent the answer is null, and the looser steps
            // below are not tried. Neither the folder nor the `hard` flag is compared here.
            auto it = table.find(key);
            return it == table.end() ? nullptr : &it->second;
        }
    }
    // Hard records never match, and the curve row is tested for a value before it is read.
    auto matches = [&](const MonsterBp& b) {
        return b.folder == row.folder && !b.hard && b.curve_row &&
               iequals_ascii(*b.curve_row, row.name);
    };
    // Plain keys are preferred. If several match, the first in the table's order wins.
    for (const auto& [key, b] : table) {
        if (matches(b) && key_is_plain(key)) return &b;
    }
    // No plain key matched, so a variant such as a "Summon" one is accepted if its folder and
    // curve row fit.
    for (const auto& [key, b] : table) {
        if (matches(b)) return &b;
    }
    // No curve row matched, so the folder alone has to decide, and only if it is unambiguous. One
    // plain record in the folder is taken; two give a count of 2 and a null result rather than an
    // arbitrary pick.
    const MonsterBp* only = nullptr;
    int count = 0;
    for (const auto& [key, b] : table) {
        if (b.folder == row.folder && !b.hard && key_is_plain(key)) {
            only = &b;
            ++count;
        }
    }
    return count == 1 ? only : nullptr;
}

}  // namespace gs_sim
