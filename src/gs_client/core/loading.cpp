#include "gs_client/core/loading.hpp"
#include "gs_client/core/class_skill_data.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <system_error>
#include <utility>

#include "gs_sim/combat/skills.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/items.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/skills/affix_passives.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/skills/gear_tuning.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs_load.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/weapons/weapons_load.hpp"
#include "whorl/log.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client"};
constexpr whorl::Logger combat_log{"gs_client::combat_view"};
constexpr whorl::Logger loading_log{"gs_client::loading"};

using gs_sim::EnRoleCareerType;
using K = EnRoleCareerType;

constexpr std::string_view kSpeedAttribute = "affix_speed_move_speed_base";
constexpr std::string_view kNoCacheConsequence = "Fighter has no combat stats, speed 330 cm/s";

const std::array<EnRoleCareerType, 8> kClassOrder = {
    K(K::EN_ROLE_CAREER_FIGHTER),     K(K::EN_ROLE_CAREER_SWORDMASTER), K(K::EN_ROLE_CAREER_PRIEST),
    K(K::EN_ROLE_CAREER_ROGUE),       K(K::EN_ROLE_CAREER_WIZARD),      K(K::EN_ROLE_CAREER_DEATHKNIGHT),
    K(K::EN_ROLE_CAREER_LICH),        K(K::EN_ROLE_CAREER_DRUID_PANTHER)};

}  // namespace

float class_move_speed(const gs_sim::AttributeMap& attributes, const EnRoleCareerType& career) {
    if (!attributes.contains(kSpeedAttribute)) {
        combat_log.warn("{} has no {}; speed {} cm/s", gs_sim::career_text(career), kSpeedAttribute,
                        kDefaultMoveSpeed);
        return kDefaultMoveSpeed;
    }
    return static_cast<float>(gs_sim::attr_map_get(attributes, kSpeedAttribute));
}

namespace {

// The starting Fighter's combat sheet and speed, or the failure's text.
whorl::Result<std::pair<CombatSheet, float>> fighter_loadout(const gs_sim::ConfigTables& tables) {
    auto rolls = gs_sim::item_rolls_build(tables);
    if (!rolls) return std::unexpected(rolls.error());
    const K fighter(K::EN_ROLE_CAREER_FIGHTER);
    auto role = gs_sim::class_tables_playable_role(tables, fighter);
    if (!role) return std::unexpected(role.error());
    auto sheet = gs_sim::class_tables_starting_sheet(tables, *role, 1, *rolls);
    if (!sheet) return std::unexpected(sheet.error());
    CombatSheet out;
    out.attack = gs_sim::attr_map_read_affix_attack(sheet->attributes);
    out.defend = gs_sim::attr_map_read_affix_defend(sheet->attributes);
    out.max_health = gs_sim::gear_max_health(sheet->attributes, 0.0);
    out.guard_reduce_rate = sheet->guard;
    return std::pair{out, class_move_speed(sheet->attributes, fighter)};
}

whorl::Result<ClassEntry> class_entry(const gs_sim::ConfigTables& tables, const K& career) {
    auto role = gs_sim::class_tables_playable_role(tables, career);
    if (!role) return std::unexpected(role.error());
    auto attributes = gs_sim::class_tables_level_attributes(tables, *role, 1);
    if (!attributes) return std::unexpected(attributes.error());
    auto equipment = gs_sim::class_tables_default_equipment(tables, *role);
    if (!equipment) return std::unexpected(equipment.error());
    return ClassEntry{career, std::move(*attributes), std::move(*equipment)};
}

// Every monster row's kit (or why it has none) and the attribute curve,
// built once: the druid's treant needs them before the monster step logs.
using MonsterData = gs_sim::MonsterKits;

MonsterCurveRow curve_numbers(const gs_sim::AttributeMap& row) {
    // The simulation's own reading of a curve row, without a kit.
    const gs_sim::MonsterEntry e = gs_sim::monster_entry_of({}, row);
    return MonsterCurveRow{e.combat.attack, e.combat.defence, e.max_health, e.combat.guard_reduction,
                           e.sight, e.hearing, e.turn_speed, e.move_speed};
}

void build_monsters(MonsterData data, ClientCombatData& out) {
    const gs_sim::AttributeMap* dummy =
        data.curve ? gs_sim::monster_curve_row_find(*data.curve, "Dummy") : nullptr;
    if (dummy == nullptr) {
        combat_log.warn("MonsterAttributeCurve JSON missing; the dummy has no health");
    } else {
        out.dummy = curve_numbers(*dummy);
    }
    // Without the curve no monster has numbers: one line says so, rather
    // than one per monster.
    if (!data.curve) return;
    auto add = [&](const gs_sim::MonsterTableRow& row) {
        const gs_sim::AttributeMap* numbers = gs_sim::monster_curve_row_find(*data.curve, row.name);
        auto& kit = data.kits.find(row.name)->second;
        if (!kit) {
            combat_log.warn("{} montages unavailable: {}", row.name, kit.error().chain());
        } else if (numbers == nullptr) {
            combat_log.warn("{} curve row missing", row.display_name);
        } else {
            out.monsters.insert_or_assign(std::string(row.name),
                                          gs_sim::monster_entry_of(std::move(*kit), *numbers));
        }
    };
    for (const auto& row : gs_sim::monster_table_regular()) add(row);
    for (const auto& row : gs_sim::monster_table_big()) add(row);
}

void build_class_data(const gs_sim::AssetRoot& root, const gs_sim::ConfigTables& tables,
                      const MonsterData& monsters, ClientCombatData& out) {
    if (auto f = fighter_loadout(tables)) {
        out.fighter = f->first;
        out.fighter_speed = f->second;
    } else {
        combat_log.warn("Fighter loadout: {}", f.error().chain());
    }
    if (auto sheet = class_entry(tables, K(K::EN_ROLE_CAREER_FIGHTER))) {
        out.fighter_sheet = FighterSheet{sheet->attributes, sheet->equipment};
    } else {
        combat_log.warn("Fighter sheet: {}", sheet.error().chain());
    }
    for (const K& career : kClassOrder) {
        if (auto entry = class_entry(tables, career)) out.classes.push_back(std::move(*entry));
    }
    // In the order Swordmaster, Rogue, Wizard, Lich, Priest, Deathknight,
    // DruidPanther; a class that fails is one line and left out.
    const auto treant = monsters.kits.find("Treant");
    ClassSkillLoad skills = class_skill_data_load(
        root, tables, monsters.curve ? &*monsters.curve : nullptr,
        treant == monsters.kits.end() ? nullptr : &treant->second);
    for (const std::string& line : skills.warnings) combat_log.warn("{}", line);
    out.class_skills = std::move(skills.classes);
    for (const ClassEntry& entry : out.classes) {
        out.class_speeds.push_back({entry.career, class_move_speed(entry.attributes, entry.career)});
    }
    if (auto limit = gs_sim::game_data_row_value(tables, 1); limit && *limit >= 2) {
        out.default_run_seconds = static_cast<std::uint32_t>(*limit);
    }
}

template <class T>
std::function<void(whorl::CommandBuffer&)> insert_of(T value) {
    auto shared = std::make_shared<T>(std::move(value));
    return [shared](whorl::CommandBuffer& q) { q.insert_resource(std::move(*shared)); };
}

LoadStep staffs_step(const gs_sim::ConfigTables& tables) {
    auto specs = gs_sim::staffs_load_specs(
        gs_sim::process_asset_root(),
        gs_sim::StaffRows{tables.ue_source_equipment, tables.excel_affix_template,
                          tables.excel_affix_legendary_rule, tables.uesource_ability_set});
    if (!specs) {
        return {fmt::format("staffs: no staff specs ({}); staffs swing only", specs.error().chain()),
                true, {}};
    }
    std::string line = fmt::format("staffs: {} staff specs", specs->by_equip_id.size());
    return {std::move(line), false, insert_of(std::move(*specs))};
}

LoadStep relics_step(const gs_sim::ConfigTables& tables) {
    auto specs = gs_sim::weapons_load_relic_specs(gs_sim::process_asset_root(),
                                                  tables.ue_source_equipment);
    if (!specs) {
        return {fmt::format("relics: no relic specs ({}); no relic energy", specs.error().chain()),
                true, {}};
    }
    std::string line = fmt::format("relics: {} relic specs", specs->by_equip_id.size());
    return {std::move(line), false, insert_of(std::move(*specs))};
}

LoadStep battle_calc_step(const gs_sim::ConfigTables&) {
    auto values = gs_sim::gear_load_battle_calc(gs_sim::process_asset_root());
    if (!values) return {gs_sim::gear_tuning_warning(values.error()), true, {}};
    return {{}, false, insert_of(std::move(*values))};
}

LoadStep throwables_step(const gs_sim::ConfigTables& tables) {
    gs_sim::ThrowableSpecsLoad loaded =
        gs_sim::throwables_load_specs(tables, gs_sim::process_asset_root());
    std::string line = gs_sim::throwables_load_summary(loaded);
    return {std::move(line), false, insert_of(gs_sim::ThrowableSpecs{std::move(loaded.specs)})};
}

LoadStep affixes_step(const gs_sim::ConfigTables& tables) {
    auto loaded = gs_sim::affixes_load_passives(gs_sim::process_asset_root(), tables);
    if (!loaded) {
        return {fmt::format("affixes: no legendary passives ({})", loaded.error().chain()), true, {}};
    }
    std::string line = fmt::format("affixes: passives for {} legendary items; not modelled: {}",
                                   loaded->table.items.size(), loaded->not_modelled);
    return {std::move(line), false, insert_of(std::move(loaded->table))};
}

LoadStep weapons_step(const gs_sim::ConfigTables& tables) {
    auto loaded = gs_sim::weapons_load_table(gs_sim::process_asset_root());
    if (!loaded) {
        return {fmt::format("weapons: no combos ({}); generic swings", loaded.error().chain()), true,
                {}};
    }
    std::vector<std::string> kinds;
    for (const auto& [kind, combos] : loaded->table.combos) kinds.push_back(kind);
    std::string line =
        fmt::format("weapons: combos for {}; left out: {}", kinds, loaded->warnings);
    // The weapons system finds items through the index of the item rows.
    auto items = gs_sim::weapon_items_index(tables.uesource_item_type, tables.ue_source_equipment);
    auto table = std::make_shared<gs_sim::WeaponTable>(std::move(loaded->table));
    auto index = std::make_shared<gs_sim::WeaponItems>(std::move(items));
    return {std::move(line), !loaded->warnings.empty(), [table, index](whorl::CommandBuffer& q) {
                q.insert_resource(std::move(*table));
                q.insert_resource(std::move(*index));
            }};
}

whorl::JoinHandle<whorl::CommandBuffer> spawn_loader(std::function<whorl::CommandBuffer()> body) {
    return whorl::spawn_named("game data", std::move(body));
}

}  // namespace

GameDataLoaders GameDataLoaders::real() {
    GameDataLoaders l;
    l.client_build = [] { return client_game_data_build(gs_sim::process_asset_root()); };
    l.steps = {&staffs_step, &relics_step, &battle_calc_step, &throwables_step, &affixes_step,
               &weapons_step};
    l.spawn = &spawn_loader;
    return l;
}

ClientBuild client_game_data_build(const gs_sim::AssetRoot& root) {
    ClientBuild out;
    if (auto skills = gs_sim::fighter_skills_load(root)) {
        out.combat.fighter_skills = std::move(*skills);
    } else {
        combat_log.warn("Fighter skills unavailable: {}", skills.error().chain());
    }
    MonsterData monsters = gs_sim::monster_kits_load(root);
    auto tables = gs_sim::load_config_tables(root.root);
    if (!tables) {
        // A cache that is there but broken must not read as one never made.
        if (tables.error().kind == gs_sim::ConfigLoadError::Kind::Missing) {
            combat_log.warn("config cache missing (run `gs_pipeline config`); {}",
                            kNoCacheConsequence);
        } else {
            combat_log.warn("{}; {}", tables.error().message, kNoCacheConsequence);
        }
    } else {
        build_class_data(root, *tables, monsters, out.combat);
        if (auto data = gs_sim::game_data_build(std::move(*tables))) {
            out.game_data = gs_sim::GameData{std::move(*data)};
        } else {
            combat_log.warn("item tables: {}", data.error().chain());
        }
    }
    build_monsters(std::move(monsters), out.combat);
    return out;
}

whorl::CommandBuffer load_game_data(const GameDataLoaders& loaders) {
    whorl::CommandBuffer queue;
    ClientBuild built = loaders.client_build();
    if (built.game_data) {
        const gs_sim::ConfigTables& tables = *built.game_data->tables->config;
        for (const auto& step : loaders.steps) {
            LoadStep s = step(tables);
            if (!s.line.empty()) {
                whorl::log_write(s.warn ? whorl::LogLevel::Warn : whorl::LogLevel::Info, log.target,
                                 s.line);
            }
            if (s.insert) s.insert(queue);
        }
        queue.insert_resource(std::move(*built.game_data));
    }
    queue.insert_resource(std::move(built.combat));
    return queue;
}

void start_game_data_load(whorl::Commands cmd, whorl::Res<BlockingDataLoad> blocking,
                          whorl::OptRes<GameDataLoaders> injected) {
    GameDataLoaders loaders = injected ? *injected : GameDataLoaders::real();
    if (blocking->value) {
        cmd.append(load_game_data(loaders));
        cmd.insert_resource(GameDataLoad{std::nullopt, true});
        return;
    }
    try {
        auto handle = loaders.spawn([loaders] { return load_game_data(loaders); });
        cmd.insert_resource(GameDataLoad{std::move(handle), false});
    } catch (const std::system_error& e) {
        log.error("game data: no loading thread ({})", e.what());
        cmd.insert_resource(GameDataLoad{std::nullopt, true});
    }
}

void join_game_data_load(whorl::Commands cmd, whorl::ResMut<GameDataLoad> load) {
    const GameDataLoad& now = load.read();
    if (now.done || !now.handle || !now.handle->is_finished()) return;
    auto handle = std::move(*load->handle);
    load->handle.reset();
    if (auto queue = handle.join()) {
        cmd.append(std::move(*queue));
    } else {
        loading_log.error("game data: the loading thread failed ({}); starting without it",
                          queue.error().message);
    }
    load->done = true;
}

bool game_data_ready(whorl::OptRes<GameDataLoad> load) { return load && load->done; }

}  // namespace gs_client
