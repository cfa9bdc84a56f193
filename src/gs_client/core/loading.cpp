/*
 * Builds the client's class and monster numbers from one load of the simulation data and hands
 * them to the world as queued inserts. `start_game_data_load` runs `load_game_data` inline or on a
 * thread, and `join_game_data_load` polls that thread and appends its queue. Inside,
 * `client_game_data_build` fills a `ClientBuild` piece by piece; a piece that fails keeps its
 * default value and the rest still load. `GameDataLoad::done` is the flag other systems wait on,
 * and it turns true after a failure too, so start-up goes on without the data.
 */
#include "gs_client/core/loading.hpp"

#include <array>
#include <system_error>
#include <utility>

#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/items.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/tick/game_load.hpp"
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

// `ClientCombatData::classes` and `class_speeds` follow this order, less the classes that failed
// to load. Look an entry up by its career, not by its position.
const std::array<EnRoleCareerType, 8> kClassOrder = {
    K(K::EN_ROLE_CAREER_FIGHTER),     K(K::EN_ROLE_CAREER_SWORDMASTER), K(K::EN_ROLE_CAREER_PRIEST),
    K(K::EN_ROLE_CAREER_ROGUE),       K(K::EN_ROLE_CAREER_WIZARD),      K(K::EN_ROLE_CAREER_DEATHKNIGHT),
    K(K::EN_ROLE_CAREER_LICH),        K(K::EN_ROLE_CAREER_DRUID_PANTHER)};

}  // namespace

// Only a missing attribute gives the default. A speed that is present is returned as it stands,
// even 0.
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
    // The item rolls come first because the starting sheet is built from them. Each step hands its
    // error up at once, so a half-filled sheet is never returned.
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
    // This speed comes from the starting sheet's attributes, while `class_speeds` is read from the
    // level-1 attributes in `class_entry`. The Fighter's two figures therefore have separate
    // sources.
    return std::pair{out, class_move_speed(sheet->attributes, fighter)};
}

// Keeps a class's level-1 attributes and its default equipment side by side, without combining
// them into combat numbers as `fighter_loadout` does. An error in any of the three lookups fails
// the whole entry.
whorl::Result<ClassEntry> class_entry(const gs_sim::ConfigTables& tables, const K& career) {
    auto role = gs_sim::class_tables_playable_role(tables, career);
    if (!role) return std::unexpected(role.error());
    auto attributes = gs_sim::class_tables_level_attributes(tables, *role, 1);
    if (!attributes) return std::unexpected(attributes.error());
    auto equipment = gs_sim::class_tables_default_equipment(tables, *role);
    if (!equipment) return std::unexpected(equipment.error());
    return ClassEntry{career, std::move(*attributes), std::move(*equipment)};
}

MonsterCurveRow curve_numbers(const gs_sim::AttributeMap& row) {
    // The simulation's own reading of a curve row, without a kit.
    const gs_sim::MonsterEntry e = gs_sim::monster_entry_of({}, row);
    return MonsterCurveRow{e.combat.attack, e.combat.defence, e.max_health, e.combat.guard_reduction,
                           e.sight, e.hearing, e.turn_speed, e.move_speed};
}

// Copies the monster entries and picks out the dummy's row. It needs only the curve, not the
// configuration tables, so it runs even when the class data could not be built.
void build_monsters(const gs_sim::SimData& sim, ClientCombatData& out) {
    const gs_sim::AttributeMap* dummy =
        sim.curve ? gs_sim::monster_curve_row_find(*sim.curve, "Dummy") : nullptr;
    // The order of these tests picks the message: a curve that failed to parse is reported first,
    // then one that parsed without a Dummy row, and only then a missing file.
    if (dummy == nullptr && sim.curve_error) {
        combat_log.warn("MonsterAttributeCurve JSON does not read ({}); the dummy has no health", *sim.curve_error);
    } else if (dummy == nullptr && sim.curve) {
        combat_log.warn("MonsterAttributeCurve has no Dummy row; the dummy has no health");
    } else if (dummy == nullptr) {
        combat_log.warn("MonsterAttributeCurve JSON missing; the dummy has no health");
    } else {
        out.dummy = curve_numbers(*dummy);
    }
    // Without the curve no monster has numbers: one line says so, rather
    // than one per monster.
    if (!sim.curve) return;
    out.monsters = sim.monsters;
    // Reports a table row that has no entry in `sim.monsters`. A recorded kit error is the more
    // exact cause, so it is looked up first; without one the curve row is taken to be missing.
    auto say = [&](const gs_sim::MonsterTableRow& row) {
        if (sim.monsters.contains(row.name)) return;
        if (auto failed = sim.monster_kit_errors.find(row.name); failed != sim.monster_kit_errors.end()) {
            combat_log.warn("{} montages unavailable: {}", row.name, failed->second.chain());
        } else {
            combat_log.warn("{} curve row missing", row.display_name);
        }
    };
    for (const auto& row : gs_sim::monster_table_regular()) say(row);
    for (const auto& row : gs_sim::monster_table_big()) say(row);
}

void build_class_data(const gs_sim::SimData& sim, ClientCombatData& out) {
    // Dereferenced unchecked: the caller must have made sure that `sim.tables` is set.
    const gs_sim::ConfigTables& tables = *sim.tables;
    if (auto f = fighter_loadout(tables)) {
        out.fighter = f->first;
        out.fighter_speed = f->second;
    } else {
        combat_log.warn("Fighter loadout: {}", f.error().chain());
    }
    // The sheet is built apart from the loadout above, so either can be present without the other,
    // and each logs its own failure.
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
    for (const std::string& line : sim.class_skills.warnings) combat_log.warn("{}", line);
    out.class_skills = sim.class_skills.classes;
    for (const ClassEntry& entry : out.classes) {
        out.class_speeds.push_back({entry.career, class_move_speed(entry.attributes, entry.career)});
    }
    // Values below 2 are passed over and leave the field's default of 1. A row value of 900 gives
    // 900 seconds.
    if (auto limit = gs_sim::game_data_row_value(tables, 1); limit && *limit >= 2) {
        out.default_run_seconds = static_cast<std::uint32_t>(*limit);
    }
}

whorl::JoinHandle<whorl::CommandBuffer> spawn_loader(std::function<whorl::CommandBuffer()> body) {
    return whorl::spawn_named("game data", std::move(body));
}

}  // namespace

GameDataLoaders GameDataLoaders::real() {
    GameDataLoaders l;
    // The asset root is looked up when the loader is called, not when this struct is made, so with
    // a thread that happens on the thread.
    l.client_build = [] { return client_game_data_build(gs_sim::process_asset_root()); };
    l.spawn = &spawn_loader;
    return l;
}

ClientBuild client_game_data_build(const gs_sim::AssetRoot& root) {
    ClientBuild out;
    // The simulation data is loaded first because every client record below is derived from it.
    // `sim` refers to the member of `out`, so it must not be moved from before `build_monsters`
    // has run.
    out.sim = gs_sim::sim_data_load(root);
    const gs_sim::SimData& sim = out.sim;
    if (sim.fighter_skills) {
        out.combat.fighter_skills = *sim.fighter_skills;
    } else {
        combat_log.warn("Fighter skills unavailable: {}", sim.fighter_skills.error().chain());
    }
    if (!sim.tables) {
        // A cache that is there but broken must not read as one never made.
        const gs_sim::ConfigLoadError& error = *sim.config_error;
        if (error.kind == gs_sim::ConfigLoadError::Kind::Missing) {
            combat_log.warn("config cache missing (run `gs_pipeline config`); {}",
                            kNoCacheConsequence);
        } else {
            combat_log.warn("{}; {}", error.message, kNoCacheConsequence);
        }
    } else {
        build_class_data(sim, out.combat);
        if (sim.item_tables_error) combat_log.warn("item tables: {}", sim.item_tables_error->chain());
    }
    build_monsters(sim, out.combat);
    return out;
}

whorl::CommandBuffer load_game_data(const GameDataLoaders& loaders) {
    whorl::CommandBuffer queue;
    ClientBuild built = loaders.client_build();
    // Without the item tables the report lines are skipped along with the data; the combat records
    // below are still inserted.
    if (built.sim.game.tables) {
        for (const gs_sim::SimDataLine& line : built.sim.lines) {
            whorl::log_write(line.level, log.target, line.text);
        }
        // The queued command holds a share of the data, which keeps it alive until the main thread
        // applies the queue, after this function and its thread have ended.
        auto data = std::make_shared<const gs_sim::SimData>(std::move(built.sim));
        queue.add([data](whorl::World& world) { gs_sim::sim_data_insert(world, *data); });
    }
    // Only the `sim` member was moved away above, so `combat` is still whole here.
    queue.insert_resource(std::move(built.combat));
    return queue;
}

void start_game_data_load(whorl::Commands cmd, whorl::Res<BlockingDataLoad> blocking,
                          whorl::OptRes<GameDataLoaders> injected) {
    // A copy, because the thread's closure may outlive this system call and the injected resource.
    GameDataLoaders loaders = injected ? *injected : GameDataLoaders::real();
    if (blocking->value) {
        cmd.append(load_game_data(loaders));
        cmd.insert_resource(GameDataLoad{std::nullopt, true});
        return;
    }
    try {
        auto handle = loaders.spawn([loaders] { return load_game_data(loaders); });
        // The handle is kept in the resource so that a later frame can join it.
        cmd.insert_resource(GameDataLoad{std::move(handle), false});
    } catch (const std::system_error& e) {
        log.error("game data: no loading thread ({})", e.what());
        // With no thread there is nothing to join, so the load is marked done and no data is
        // inserted, not even empty combat records.
        cmd.insert_resource(GameDataLoad{std::nullopt, true});
    }
}

void join_game_data_load(whorl::Commands cmd, whorl::ResMut<GameDataLoad> load) {
    const GameDataLoad& now = load.read();
    // Leaves until the thread has finished, so the join below does not hold up a frame.
    if (now.done || !now.handle || !now.handle->is_finished()) return;
    // The handle is moved out and the optional emptied before the join, so a thread is joined
    // once.
    auto handle = std::move(*load->handle);
    load->handle.reset();
    if (auto queue = handle.join()) {
        cmd.append(std::move(*queue));
    } else {
        loading_log.error("game data: the loading thread failed ({}); starting without it",
                          queue.error().message);
    }
    // Set on failure as well; otherwise whatever waits on `game_data_ready` would wait for ever.
    load->done = true;
}

// A missing resource counts as not ready, which covers the time before the start-up system's
// insert is applied.
bool game_data_ready(whorl::OptRes<GameDataLoad> load) { return load && load->done; }

}  // namespace gs_client
