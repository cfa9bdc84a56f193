// The demo data root carries the class-skill tables of the seven skill
// classes; a hero of each uses both its skills on dummies.
#include <gtest/gtest.h>

#include <filesystem>

#include "data_root/data_root.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "demo_data/skills.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/tick/game_load.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_sim;

TEST(DemoClassSkills, EveryClassUsesBothSkills) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    data_root::FolderIndex index;
    const AssetRoot root{demo, &index};
    auto config = load_config_tables(demo);
    ASSERT_TRUE(config);
    const ClassSkillTables tables = class_skills_load_all(root, *config, TreantValues{800.0f, 12, 1.5f});
    ASSERT_TRUE(tables.warnings.empty()) << tables.warnings.front();
    ASSERT_EQ(tables.classes.size(), 7u);

    for (const ClassParams& params : tables.classes) {
        gs_sim::testing::Sim sim;
        sim.floor();
        const SimId hero = sim.spawn(Kind::Player, {0, 0, 100});
        sim.push(cmd::SetClassKit{std::make_unique<ClassParams>(params), hero});
        sim.tick();
        const whorl::Entity e = sim.entity(hero);
        Combatant c;
        c.attack[12] = 40.0;
        sim.world().insert(e, c);
        sim.world().insert(e, Health{500.0, 500.0});
        for (int i = 0; i < 3; ++i) {
            const SimId d = sim.spawn(Kind::Dummy, {300.0f + 150.0f * i, 40.0f * i, 100});
            sim.world().insert(sim.entity(d), Health{1e6, 1e6});
            sim.world().insert(sim.entity(d), Combatant{});
        }
        const auto slots = sim.world().get<ClassKit>(e)->slots;
        std::vector<SimEvent> seen;
        for (int t = 0; t < 300; ++t) {
            // Slot 1 first: a druid's slot-1 press in wild form would pounce.
            if (t == 1 || t == 150) {
                // Full power for each press: the economy is not under test here.
                if (Power* p = sim.world().get_mut<Power>(e)) p->current = p->max;
            }
            if (t == 1) sim.push(cmd::UseSkill{hero, slots[1]});
            if (t == 60) sim.push(cmd::ReleaseClassSkill{hero, slots[1]});
            if (t == 150) sim.push(cmd::UseSkill{hero, slots[0]});
            if (t == 210) sim.push(cmd::ReleaseClassSkill{hero, slots[0]});
            sim.tick();
            for (SimEvent& ev : sim.world().resource_mut<SimEvents>().take_events())
                seen.push_back(std::move(ev));
        }
        for (SkillKind kind : slots) {
            const auto started = std::count_if(seen.begin(), seen.end(), [&](const SimEvent& ev) {
                return ev.kind == SimEventKind::SkillUsed && ev.bytes[0] == kind;
            });
            EXPECT_EQ(started, 1) << "class " << params.index() << " skill " << int(kind);
        }
        const auto refused = std::count_if(seen.begin(), seen.end(), [](const SimEvent& ev) {
            return ev.kind == SimEventKind::SkillRefused;
        });
        EXPECT_EQ(refused, 0) << "class " << params.index();
    }
}

TEST(DemoClassSkills, TheGameDataLoadsThemWhole) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    data_root::FolderIndex index;
    const AssetRoot root{demo, &index};
    const SimData data = sim_data_load(root);
    ASSERT_TRUE(data.tables);
    // The druid's treant values come from the demo's own Treant kit and curve.
    EXPECT_EQ(data.class_skills.classes.size(), 7u);
    for (const auto& line : data.class_skills.warnings) ADD_FAILURE() << line;
    EXPECT_TRUE(data.battle_calc);
    ASSERT_TRUE(data.passives);
    EXPECT_EQ(data.passives->items.at(gs_demo::kDemoLegendaryShield).size(), 2u);
    for (const auto& line : data.lines)
        if (line.level != whorl::LogLevel::Info) ADD_FAILURE() << line.text;
    // Without treant values only the druid is missing, with its warning.
    const ClassSkillTables no_tree = class_skills_load_all(
        root, *data.tables, std::unexpected(whorl::Error("no DryadSummoned row")));
    EXPECT_EQ(no_tree.classes.size(), 6u);
    ASSERT_EQ(no_tree.warnings.size(), 1u);
    EXPECT_EQ(no_tree.warnings.front(), "DruidPanther skills unavailable: no DryadSummoned row");
}

}  // namespace
