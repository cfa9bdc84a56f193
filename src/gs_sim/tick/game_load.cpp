/*
 * Reads a data root into one SimData value and turns that value into world resources and set-up
 * commands. The load first takes the trees, the Fighter's skills, the monsters and the features,
 * which need no configuration tables, then the tables and what is built from them. Monster data
 * travels through MonsterKits, which the treant values are read from before load_monsters takes it
 * apart. A part that fails does not stop the others, except that failed configuration tables end
 * the load early. Inserting and command building leave the loaded data unchanged, so one load can
 * serve several worlds.
 */
#include "gs_sim/tick/game_load.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <span>
#include <utility>

#include "gs_sim/combat/skills.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/skills/affix_passives.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/skills/gear_tuning.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/staffs_load.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace gs_sim {

// Gives null for a name without an entry. The pointer leads into the map itself, so it holds only
// as long as this SimData and that entry do.
const MonsterEntry* SimData::monster(std::string_view name) const {
    auto it = monsters.find(name);
    return it == monsters.end() ? nullptr : &it->second;
}

// The kit is taken over by move, while the numbers come from the curve row alone. Health stays a
// double; senses and speeds are narrowed to float, the form the spawn options and the plan use.
MonsterEntry monster_entry_of(MonsterKit kit, const AttributeMap& row) {
    MonsterEntry out;
    out.kit = std::move(kit);
    out.combat.attack = attack_block_of(attr_map_read_attack(row));
    out.combat.defence = defence_block_of(attr_map_read_defence(row));
    out.combat.guard_reduction = attr_map_guarded_damage_reduce_rate(row);
    out.max_health = attr_map_max_health_base(row);
    const Senses senses = attr_map_read_senses(row);
    out.sight = static_cast<float>(senses.sight);
    out.hearing = static_cast<float>(senses.hearing);
    out.turn_speed = static_cast<float>(senses.angle_speed);
    out.move_speed = static_cast<float>(attr_map_move_speed_base(row));
    return out;
}

// A row whose kit fails still gets an element, holding the error, so afterwards each row of both
// monster tables can be found in the map.
MonsterKits monster_kits_load(const AssetRoot& root) {
    MonsterKits out;
    // One parse per file for the whole build, unless the caller keeps its own.
    ParseCache cache;
    // The cache pointer is set on a copy because the caller's root is const and must not be left
    // pointing at a cache that ends with this function.
    AssetRoot cached = root;
    if (cached.parses == nullptr) cached.parses = &cache;
    const MonsterBpTable bps = load_monster_bp(cached);
    const RootMotionTable motion = load_root_motion(cached);
    KitBuild ctx = KitBuild::at(cached, bps, motion);
    // Hands the kit build the staff module's reader as a plain callback. It has to be set before
    // the first monster_kit_build call below, since those calls receive this context.
    ctx.thunder_area = [](const AssetRoot& r, std::string_view path) {
        return staffs_read_thunder_area_bp(r, path);
    };
    // There are three outcomes: a curve, an error from a file that does not read, or neither when
    // the file is missing. In the last case both members stay empty.
    if (const MonsterCurveTable* curve = ctx.curve_table()) {
        out.curve = *curve;
    } else if (!*ctx.curve) {
        out.curve_error = ctx.curve->error().chain();
    }
    auto one = [&](const MonsterTableRow& row) {
        out.kits.insert_or_assign(std::string(row.name), monster_kit_build(ctx, row));
    };
    for (const auto& row : monster_table_regular()) one(row);
    for (const auto& row : monster_table_big()) one(row);
    return out;
}

// The inputs are checked one after another and the first one lacking decides the error, so without
// a curve the kit is not looked at. The kits must still be whole here, which is why the load calls
// this before load_monsters.
whorl::Result<TreantValues> monster_treant_values(const MonsterKits& kits) {
    if (!kits.curve) return std::unexpected(whorl::Error("MonsterAttributeCurve not decoded"));
    const auto row = kits.curve->find("DryadSummoned");
    if (row == kits.curve->end()) return std::unexpected(whorl::Error("no DryadSummoned row"));
    const auto kit = kits.kits.find("Treant");
    if (kit == kits.kits.end()) return std::unexpected(whorl::Error("no Treant kit"));
    if (!kit->second) return std::unexpected(kit->second.error());
    // The first ability with the name wins. It is copied into an optional so that "not found" can
    // go to context_record32 as an empty value and come back as a named error.
    std::optional<KitAbility> found;
    for (const auto& a : kit->second->abilities) {
        if (a.name == "AM_Treant_Attack2") {
            found = a;
            break;
        }
    }
    const auto attack = context_record32(std::move(found), "treant AM_Treant_Attack2");
    if (!attack) return std::unexpected(attack.error());
    // An empty window list is turned into no value, which makes it an error here. Past the check
    // below, front() therefore has an element to return.
    const auto windows = context_slice(
        attack->windows.empty() ? std::nullopt : std::optional(std::span(attack->windows)),
        "treant hit window");
    if (!windows) return std::unexpected(windows.error());
    TreantValues out;
    out.sight_distance = static_cast<float>(attr_map_read_senses(row->second).sight);
    // The hit tick is the start of the first window only; later windows have no effect on it.
    out.attack_hit_tick = ticks_div(windows->front().first);
    // The entry's last plain number: the seconds between two of its blows.
    out.attack_value = attack->cooldown;
    return out;
}

namespace {

// Every monster row with a kit and a curve row an entry; the kits' failures
// kept by row.
void load_monsters(MonsterKits built, SimData& out) {
    // The curve and its error are moved over before the early return, so the reason for a missing
    // curve survives. Without a curve neither entries nor kit errors are recorded.
    out.curve = std::move(built.curve);
    out.curve_error = std::move(built.curve_error);
    if (!out.curve) return;
    auto one = [&](const MonsterTableRow& row) {
        // The lookup has no end check: it relies on monster_kits_load having walked the same two
        // tables. A row added to one walk must be added to the other.
        auto& kit = built.kits.find(row.name)->second;
        const auto* numbers = monster_curve_row_find(*out.curve, row.name);
        if (!kit) {
            // The kit is tested before the curve row, so a monster lacking both is listed with its
            // kit's error.
            out.monster_kit_errors.insert_or_assign(std::string(row.name), kit.error());
        } else if (numbers != nullptr) {
            out.monsters.insert_or_assign(std::string(row.name), monster_entry_of(std::move(*kit), *numbers));
        }
    };
    for (const auto& row : monster_table_regular()) one(row);
    for (const auto& row : monster_table_big()) one(row);
}

// Moves a loaded value behind a pointer to const, so copies of SimData share one unchangeable
// object instead of duplicating the tables.
template <class T>
std::shared_ptr<const T> shared(T value) {
    return std::make_shared<const T>(std::move(value));
}

// Each block stands alone: a failure adds a warning and leaves its pointer null, and the next
// block still runs. The order of the blocks is the order of the lines. When everything reads there
// are five lines, as the battle values speak only on failure; if they alone fail there are six.
void load_tables_data(const AssetRoot& root, const ConfigTables& tables, SimData& out) {
    auto info = [&](std::string text) { out.lines.push_back({whorl::LogLevel::Info, std::move(text)}); };
    auto warn = [&](std::string text) { out.lines.push_back({whorl::LogLevel::Warn, std::move(text)}); };
    if (auto specs = staffs_load_specs(root, StaffRows{tables.ue_source_equipment,
                                                       tables.excel_affix_template,
                                                       tables.excel_affix_legendary_rule,
                                                       tables.uesource_ability_set})) {
        info(fmt::format("staffs: {} staff specs", specs->by_equip_id.size()));
        out.staffs = shared(std::move(*specs));
    } else {
        warn(fmt::format("staffs: no staff specs ({}); staffs swing only", specs.error().chain()));
    }
    if (auto specs = weapons_load_relic_specs(root, tables.ue_source_equipment)) {
        info(fmt::format("relics: {} relic specs", specs->by_equip_id.size()));
        out.relics = shared(std::move(*specs));
    } else {
        warn(fmt::format("relics: no relic specs ({}); no relic energy", specs.error().chain()));
    }
    if (auto values = gear_load_battle_calc(root)) {
        out.battle_calc = shared(std::move(*values));
    } else {
        warn(gear_tuning_warning(values.error()));
    }
    // This load has no failure branch, so the throwables pointer is set even when no specs were
    // found. The summary must be taken before the specs are moved out.
    ThrowableSpecsLoad throwables = throwables_load_specs(tables, root);
    info(throwables_load_summary(throwables));
    out.throwables = shared(ThrowableSpecs{std::move(throwables.specs)});
    if (auto passives = affixes_load_passives(root, tables)) {
        info(fmt::format("affixes: passives for {} legendary items; not modelled: {}",
                         passives->table.items.size(), passives->not_modelled));
        out.passives = shared(std::move(passives->table));
    } else {
        warn(fmt::format("affixes: no legendary passives ({})", passives.error().chain()));
    }
    // The item index is built only once the combos have loaded, so the two weapon resources are
    // present or absent together. The kinds are collected first because the table is moved away
    // afterwards.
    if (auto loaded = weapons_load_table(root)) {
        std::vector<std::string> kinds;
        for (const auto& [kind, combos] : loaded->table.combos) kinds.push_back(kind);
        info(fmt::format("weapons: combos for {}; left out: {}", kinds, loaded->warnings));
        out.weapons = shared(std::move(loaded->table));
        // The weapons system finds items through the index of the item rows.
        out.weapon_items =
            shared(weapon_items_index(tables.uesource_item_type, tables.ue_source_equipment));
    } else {
        warn(fmt::format("weapons: no combos ({}); generic swings", loaded.error().chain()));
    }
}

}  // namespace

SimData sim_data_load(const AssetRoot& given) {
    // Each export file is parsed once for the whole load: through the root's
    // own cache when the caller keeps one, else through one that goes with
    // the load. The door definitions read later keep the caller's root.
    ParseCache cache;
    AssetRoot root = given;
    if (root.parses == nullptr) root.parses = &cache;
    SimData out;
    if (auto trees = bt_load_trees(root)) out.trees = shared(std::move(*trees));
    out.fighter_skills = fighter_skills_load(root);
    // The order of these three steps matters: the treant values are read from the kits, and only
    // then does load_monsters move the kits out. The values are used further down by the class
    // skills.
    MonsterKits kits = monster_kits_load(root);
    const whorl::Result<TreantValues> treant = monster_treant_values(kits);
    load_monsters(std::move(kits), out);
    // Takes the caller's root, not the local copy, whose parse cache may be the one that ends with
    // this function while doors are still read later.
    out.features = shared(feature_defs_for_root(given));
    // What was loaded above stays in the result when the tables fail; the class skills, gear data
    // and item tables below are skipped.
    auto tables = load_config_tables(root.root);
    if (!tables) {
        out.config_error = std::move(tables.error());
        return out;
    }
    out.tables = shared(std::move(*tables));
    out.class_skills = class_skills_load_all(root, *out.tables, treant);
    load_tables_data(root, *out.tables, out);
    if (auto game = game_data_build(*out.tables)) {
        out.game.tables = std::move(*game);
    } else {
        out.item_tables_error = std::move(game.error());
    }
    return out;
}

// A piece that did not load inserts nothing, so systems can tell it from an empty one. The tables
// are copied into the world, while the behaviour trees are handed over as a shared pointer.
void sim_data_insert(whorl::World& world, const SimData& data) {
    if (data.game.tables) world.insert_resource(data.game);
    if (data.weapons) world.insert_resource(WeaponTable(*data.weapons));
    if (data.weapon_items) world.insert_resource(WeaponItems(*data.weapon_items));
    if (data.staffs) world.insert_resource(StaffSpecs(*data.staffs));
    if (data.relics) world.insert_resource(RelicSpecs(*data.relics));
    if (data.battle_calc) world.insert_resource(GearTuning(*data.battle_calc));
    if (data.throwables) world.insert_resource(ThrowableSpecs(*data.throwables));
    if (data.passives) world.insert_resource(LegendaryPassives(*data.passives));
    if (data.trees) world.insert_resource(BtTreeSet{data.trees});
    if (data.features) world.insert_resource(FeatureDefs(*data.features));
}

// With an entry and the default loot source this gives five commands, and four when the loot
// source is 0. Without an entry it gives one, or an empty list when the loot source is 0 too.
std::vector<SimCommand> monster_setup_commands(SimId id, const MonsterEntry* entry,
                                               const MonsterSpawn& spawn) {
    std::vector<SimCommand> out;
    if (entry != nullptr) {
        out.push_back(cmd::MakeCombatant{entry->combat, id, entry->max_health});
        out.push_back(cmd::SetAim{id, spawn.yaw, 0.0f});
        // Each monster gets its own copy of the kit, because the command owns what it carries and
        // the entry must remain for the next spawn.
        out.push_back(cmd::SetMonsterKit{std::make_unique<MonsterKit>(entry->kit), id});
        // Works on a copy, since the spawn is only read. With an entry sight of 1200 and hearing
        // of 0, an unset sight range becomes 1200 and an unset hearing range stays unset; a sight
        // range the spawn set to 800 is kept.
        MonsterSpawnOptions options = spawn.options;
        // The curve's senses, unless the spawn sets its own.
        if (!options.sight_range && entry->sight > 0.0f) options.sight_range = entry->sight;
        if (!options.hearing_range && entry->hearing > 0.0f) options.hearing_range = entry->hearing;
        if (!options.turn_rate && entry->turn_speed > 0.0f) options.turn_rate = entry->turn_speed;
        out.push_back(cmd::MonsterSpawnOptionsCmd{options, 0, id});
    }
    if (spawn.loot_source != 0) out.push_back(cmd::SetLootSource{id, spawn.loot_source});
    return out;
}

// The Fighter is decided first and never falls through to the class list, so missing Fighter data
// gives no command even if the list has entries. The parameters are copied into the command,
// leaving the source usable for other heroes.
std::optional<SimCommand> hero_skills_command(SimId hero, const EnRoleCareerType& career,
                                              const FighterSkillData* fighter,
                                              std::span<const ClassParams> classes) {
    if (career == EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER)) {
        if (fighter == nullptr) return std::nullopt;
        return cmd::SetSkillKit{std::make_unique<FighterSkillData>(*fighter), hero};
    }
    const ClassParams* params = class_skills_of_career(classes, career);
    if (params == nullptr) return std::nullopt;
    return cmd::SetClassKit{std::make_unique<ClassParams>(*params), hero};
}

MonsterSpawn monster_spawn_of(const PlanMonsterSpawn& planned) {
    return MonsterSpawn{planned.yaw, planned.loot_source, planned.options};
}

// The returned function reads the map at each call, so the map must outlive it. A name outside the
// monster table gives no kind, while a table row without an entry is still a kind, with speed 0.
PlanMonsterKinds monster_kinds_of(const MonsterEntries& monsters) {
    return [&monsters](std::string_view name) -> std::optional<PlanMonsterKind> {
        const auto row = monster_table_lookup(name);
        if (!row) return std::nullopt;
        const auto entry = monsters.find(name);
        return PlanMonsterKind{static_cast<std::uint32_t>(row->id),
                               entry == monsters.end() ? 0.0f : entry->second.move_speed};
    };
}

}  // namespace gs_sim
