/*
 * Checks how game data gets from the loaders into the world, and what is logged when part of it is
 * absent or broken. The first tests swap in a fake build and follow it along three routes: applied
 * by hand, inline in the first frame, and through a thread whose result is joined during a later
 * frame. The rest call the real build on temporary data roots, one empty but for a cache folder
 * and one a damaged copy of the demo data, and compare the warnings word for word. LogLines has to
 * exist before the code under test runs, since the checks read what it captured.
 */
#include "gs_client/core/loading.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs.hpp"

using namespace gs_client;
using gs_client::testing::Client;
using gs_client::testing::LogLines;
namespace fs = std::filesystem;

namespace {

// A build with game data whose tables are empty, staff specs and no relic specs.
ClientBuild with_game_data() {
    // The relic specs are left unset on purpose of the checks below: they stand for a loader that
    // failed, next to staff specs that loaded.
    ClientBuild b;
    auto tables = std::make_shared<gs_sim::GameTables>();
    tables->config = std::make_shared<gs_sim::ConfigTables>();
    b.sim.game = gs_sim::GameData{tables};
    b.sim.staffs = std::make_shared<const gs_sim::StaffSpecs>();
    using L = whorl::LogLevel;
    // One line is a warning among infos, so a test on these lines checks the level as well as the
    // text and the order.
    b.sim.lines = {{L::Info, "staffs: 2 staff specs"},
                   {L::Warn, "relics: no relic specs (x); no relic energy"},
                   {L::Info, "throwables: 0 flasks; not modelled: []"},
                   {L::Info, "affixes: passives for 1 legendary items; not modelled: []"},
                   {L::Info, "weapons: combos for [\"Sword\"]; left out: []"}};
    // Unlike the 330 cm/s of the fallback warnings, so a test that reads 412 knows the value came
    // from this build.
    b.combat.fighter_speed = 412.0f;
    return b;
}

GameDataLoaders fakes(std::function<ClientBuild()> build) {
    // Starts from the real loaders and replaces the build alone. The spawn function stays real, so
    // the thread tests below run on an actual thread unless they replace it too.
    GameDataLoaders l = GameDataLoaders::real();
    l.client_build = std::move(build);
    return l;
}

// The loading thread is scheduled as the machine allows: a loaded one may
// run hundreds of frames before it gets to the load, so the wait is for the
// load to be done, with a give-up by the clock that only bounds a hang.
void run_until_done(Client& c) {
    // The steady clock does not jump when the system time is set, so the bound stays 30 seconds.
    // Running out of time is not reported here; the callers check done afterwards and fail there.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!c.res<GameDataLoad>().done && std::chrono::steady_clock::now() < give_up) {
        // The sleep gives the loading thread time to run, and the frame after it lets the client
        // notice a finished load. Without frames done would never be seen to change.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.frames();
    }
}

TEST(GameDataLoad, EveryLoaderGoodInsertsAndReportsInOrder) {
    LogLines logs;
    whorl::World world;
    // The result is a queue of commands, not a changed world: the resources checked below are
    // there after apply. That is what lets the same function run on another thread.
    auto queue = load_game_data(fakes(with_game_data));
    queue.apply(world);
    EXPECT_TRUE(world.has_resource<gs_sim::StaffSpecs>());
    EXPECT_FALSE(world.has_resource<gs_sim::RelicSpecs>()) << "a failed loader inserts nothing";
    EXPECT_TRUE(world.has_resource<gs_sim::GameData>());
    EXPECT_EQ(world.resource<ClientCombatData>().fighter_speed, 412.0f);
    EXPECT_EQ(logs.matching("gs_client: "),
              (std::vector<std::string>{
                  "INFO gs_client: staffs: 2 staff specs",
                  "WARN gs_client: relics: no relic specs (x); no relic energy",
                  "INFO gs_client: throwables: 0 flasks; not modelled: []",
                  "INFO gs_client: affixes: passives for 1 legendary items; not modelled: []",
                  "INFO gs_client: weapons: combos for [\"Sword\"]; left out: []"}));
}

// Staff specs and report lines stay filled in and only the item tables are taken out, so the
// missing tables alone hold back the staff specs and the lines. The combat data goes in
// regardless, with the default speed.
TEST(GameDataLoad, WithoutItemTablesNoSimulationDataIsInserted) {
    LogLines logs;
    whorl::World world;
    load_game_data(fakes([] {
        ClientBuild b = with_game_data();
        b.sim.game = {};
        b.combat.fighter_speed = kDefaultMoveSpeed;
        return b;
    })).apply(world);
    EXPECT_FALSE(world.has_resource<gs_sim::GameData>());
    EXPECT_FALSE(world.has_resource<gs_sim::StaffSpecs>());
    EXPECT_EQ(world.resource<ClientCombatData>().fighter_speed, kDefaultMoveSpeed);
    EXPECT_TRUE(logs.matching("gs_client: ").empty());
}

// BlockingDataLoad is left as the fixture has it, where the thread tests below insert false. The
// fake loaders must be in place before the first frame, because that is when the load runs.
TEST(GameDataLoad, InlineIsDoneBeforeTheFirstFrame) {
    Client c;
    c.app.insert_resource(fakes(with_game_data));
    c.frames(1);
    EXPECT_TRUE(c.res<GameDataLoad>().done);
    EXPECT_TRUE(c.world().has_resource<ClientCombatData>());
    EXPECT_TRUE(c.world().has_resource<gs_sim::StaffSpecs>());
}

// The first frame starts the load and a later one takes the result. Once it is joined the handle
// is empty, so a second join cannot happen.
TEST(GameDataLoad, TheThreadsResultArrivesThroughTheJoin) {
    Client c;
    c.app.insert_resource(BlockingDataLoad{false});
    c.app.insert_resource(fakes(with_game_data));
    c.frames(1);
    run_until_done(c);
    c.frames(1);
    EXPECT_TRUE(c.res<GameDataLoad>().done);
    EXPECT_FALSE(c.res<GameDataLoad>().handle);
    EXPECT_TRUE(c.world().has_resource<gs_sim::GameData>());
    EXPECT_TRUE(c.world().has_resource<ClientCombatData>());
}

// The exception crosses from the thread to the main loop and ends as one log line holding its
// text. The load still counts as done, so the client goes on without data instead of waiting.
TEST(GameDataLoad, AThrowOnTheThreadIsReportedAndNothingApplied) {
    LogLines logs;
    Client c;
    c.app.insert_resource(BlockingDataLoad{false});
    c.app.insert_resource(fakes([]() -> ClientBuild { throw std::runtime_error("boom"); }));
    c.frames(1);
    run_until_done(c);
    EXPECT_TRUE(c.res<GameDataLoad>().done);
    EXPECT_FALSE(c.world().has_resource<ClientCombatData>());
    EXPECT_EQ(logs.matching("loading thread").size(), 1u);
    EXPECT_EQ(logs.matching("loading thread").at(0),
              "ERROR gs_client::loading: game data: the loading thread failed (boom); starting "
              "without it");
}

TEST(GameDataLoad, ARefusedThreadStartsWithoutData) {
    LogLines logs;
    Client c;
    c.app.insert_resource(BlockingDataLoad{false});
    GameDataLoaders l = fakes(with_game_data);
    // Throws the error that std::thread itself gives when the system cannot start a thread. The
    // build would have succeeded, so the absent combat data shows that it is not run inline as a
    // substitute.
    l.spawn = [](std::function<whorl::CommandBuffer()>) -> whorl::JoinHandle<whorl::CommandBuffer> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    c.app.insert_resource(l);
    c.frames(1);
    EXPECT_TRUE(c.res<GameDataLoad>().done);
    EXPECT_FALSE(c.world().has_resource<ClientCombatData>());
    // An assertion, because the next line indexes the list. The text inside the parentheses comes
    // from the standard library and differs between platforms, so the check stops at the opening
    // one.
    ASSERT_EQ(logs.matching("no loading thread").size(), 1u);
    EXPECT_TRUE(logs.matching("no loading thread")[0].starts_with("ERROR gs_client: game data: no loading thread ("));
}

class CacheRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders. Clearing the folder first removes leftovers of an earlier process with
        // the same id.
        root = fs::temp_directory_path() /
               ("gs_client_cache_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "cache/config");
    }
    void TearDown() override { fs::remove_all(root); }
    // Builds on the root as the test has prepared it and returns the lines about the config cache.
    // The checks inside hold for an absent and for a corrupt cache alike: no tables, and the
    // default speed.
    std::vector<std::string> cache_lines() {
        LogLines logs;
        data_root::FolderIndex index;
        ClientBuild b = client_game_data_build(gs_sim::AssetRoot{root, &index});
        EXPECT_FALSE(b.sim.game.tables);
        EXPECT_EQ(b.combat.fighter_speed, kDefaultMoveSpeed);
        // What else the empty root lacks, once each.
        EXPECT_EQ(logs.matching("Fighter skills unavailable"),
                  (std::vector<std::string>{
                      "WARN gs_client::combat_view: Fighter skills unavailable: decoded hero assets "
                      "not found under " + (root / "json").string()}));
        EXPECT_EQ(logs.matching("dummy"),
                  (std::vector<std::string>{"WARN gs_client::combat_view: MonsterAttributeCurve JSON "
                                            "missing; the dummy has no health"}));
        return logs.matching("config cache");
    }
    fs::path root;
};

TEST_F(CacheRoot, AMissingCacheSaysMissing) {
    const auto lines = cache_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "WARN gs_client::combat_view: config cache missing (run `gs_pipeline config`); "
              "Fighter has no combat stats, speed 330 cm/s");
}

TEST_F(CacheRoot, ACorruptCacheSaysCorruptNotMissing) {
    // The array is opened and never closed, so the file exists but cannot be parsed.
    std::ofstream(root / "cache/config/tables.json") << "{\"excel_item\": [";
    const auto lines = cache_lines();
    ASSERT_FALSE(lines.empty());
    // Other readers of the cache may log before the combat view does, so the word is ruled out in
    // each line, while the exact wording is checked on the last.
    for (const auto& l : lines) EXPECT_EQ(l.find("missing"), std::string::npos) << l;
    const std::string& mine = lines.back();
    EXPECT_TRUE(mine.starts_with("WARN gs_client::combat_view: config cache ")) << mine;
    EXPECT_NE(mine.find("corrupt"), std::string::npos) << mine;
    EXPECT_TRUE(mine.ends_with("; Fighter has no combat stats, speed 330 cm/s")) << mine;
}

// A curve file that is there but does not read is told apart from one never
// extracted: one line names it with the reader's reason.
TEST_F(CacheRoot, ABrokenMonsterCurveSaysWhyNotMissing) {
    const std::string curve = "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json";
    fs::create_directories((root / curve).parent_path());
    // The text is ten characters long, counting the space at its end, so the reader meets the end
    // of the file at column 11, the column in the expected message.
    std::ofstream(root / curve) << "[{\"Rows\": ";
    // Does not go through cache_lines, which expects the curve to be reported as missing and would
    // fail here.
    LogLines logs;
    data_root::FolderIndex index;
    (void)client_game_data_build(gs_sim::AssetRoot{root, &index});
    EXPECT_EQ(logs.matching("MonsterAttributeCurve"),
              (std::vector<std::string>{"WARN gs_client::combat_view: MonsterAttributeCurve JSON does not read (" + curve +
                                        ": EOF while parsing a value at line 1 column 11); the dummy has no health"}));
}

// A monster whose kit cannot be built (here: its ability and animation
// exports are gone) is named by its row, as the kits and spawn entries know
// it ("GoblinAxe", shown as "Goblin Axe"), with the kit's reason; the other
// monsters load.
TEST(GameDataLoad, AMonsterWhoseKitFailsIsNamedByItsRow) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    const fs::path root = fs::temp_directory_path() / ("gs_client_kit_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Works on a copy, since the next steps delete folders and the demo data is shared with other
    // tests.
    fs::copy(demo, root, fs::copy_options::recursive);
    const fs::path goblin = root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe";
    // remove_all returns how many entries it deleted. Zero would mean the folder was never there,
    // and the test would then prove nothing about a kit that lost its exports.
    ASSERT_GT(fs::remove_all(goblin / "Ability"), 0u);
    ASSERT_GT(fs::remove_all(goblin / "Animation"), 0u);
    LogLines logs;
    data_root::FolderIndex index;
    ClientBuild b = client_game_data_build(gs_sim::AssetRoot{root, &index});
    fs::remove_all(root);
    EXPECT_FALSE(b.combat.monsters.contains("GoblinAxe"));
    EXPECT_TRUE(b.combat.monsters.contains("Rat"));
    EXPECT_EQ(logs.matching("montages unavailable"),
              (std::vector<std::string>{"WARN gs_client::combat_view: GoblinAxe montages unavailable: "
                                        "no ability set in M_Goblin_Axe"}));
    EXPECT_TRUE(logs.matching("curve row missing").empty());
}

TEST(ClassSpeed, AMissingSpeedIsTheDefaultWithAWarnNamingTheClass) {
    LogLines logs;
    const gs_sim::EnRoleCareerType rogue(gs_sim::EnRoleCareerType::EN_ROLE_CAREER_ROGUE);
    EXPECT_EQ(class_move_speed({{"affix_speed_move_speed_base", 345.0}}, rogue), 345.0f);
    // Has to come before the second call: the same LogLines collects from both, and the lookup
    // that succeeds must log nothing.
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(class_move_speed({{"affix_other", 1.0}}, rogue), 330.0f);
    EXPECT_EQ(logs.lines(),
              (std::vector<std::string>{"WARN gs_client::combat_view: Rogue has no "
                                        "affix_speed_move_speed_base; speed 330 cm/s"}));
}

}  // namespace
