/*
 * Checks how hero asset files and config tables are combined into one parameter set per class.
 * DemoHeroes writes a full set of demo files and fills the matching tables, so that each class
 * loads before a test changes anything. The tests then overwrite a file, change a number or remove
 * a row, and look at the value or the error text that results. Changes to one DemoHeroes stay for
 * its later loads, so the order of steps within a test matters.
 */
#include "gs_sim/skills/class_skill_tables.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "demo_data/skills.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// Each test names its own scratch folder: the tests may run as parallel
// processes.
struct DemoHeroes {
    ScratchRoot scratch;
    ConfigTables tables;
    // Uses EXPECT because the ASSERT macros return from the function and can't be used in a
    // constructor. If writing fails, the test is marked as failed but goes on.
    explicit DemoHeroes(std::string_view name) : scratch(name) {
        EXPECT_TRUE(gs_demo::write_demo_hero_skill_files(scratch.path));
        tables.excel_skill_num_exchange = gs_demo::demo_skill_numbers();
        gs_demo::add_demo_class_roles(tables);
    }
    whorl::Result<ClassParams> load(std::int32_t career) const {
        return class_skills_load_tables(scratch.root(), tables, EnRoleCareerType::from_number(career),
                                        TreantValues{800.0f, 12, 1.5f});
    }
    // Replaces a demo file by its path below the hero folder. It can be const because only the
    // disk changes, and a later load reads the new text.
    void write(std::string_view hero_file, std::string_view text) const {
        scratch.write(std::string(kHeroFolder) + "/" + std::string(hero_file), text);
    }
    // An id without a row changes nothing, so a misspelt id leaves the demo value in force.
    void set_number(std::string_view id, std::string value) {
        for (auto& row : tables.excel_skill_num_exchange)
            if (row.id == id) row.value = std::move(value);
    }
};

// Turns a result into text for comparison: "ok" or the whole error chain, so that the outer
// context is checked along with the cause.
std::string error_of(const whorl::Result<ClassParams>& r) {
    return r ? std::string("ok") : r.error().chain();
}

TEST(ClassSkillTables, EveryClassOfTheDemoHeroes) {
    DemoHeroes demo("class_tables_every");
    const ClassSkillTables all = class_skills_load_all(demo.scratch.root(), demo.tables,
                                                       TreantValues{800.0f, 12, 1.5f});
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(all.warnings.empty()) << all.warnings.front();
    ASSERT_EQ(all.classes.size(), 7u);
    // Careers 1, 3, 5, 7, 4, 6, 8 give variants 0, 1, 2, 3, 4, 5, 6.
    const std::size_t order[] = {0, 1, 2, 3, 4, 5, 6};
    // Checks that each class sits at its own variant index, which the std::get calls below depend
    // on: a wrong type there would throw.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(all.classes[i].index(), order[i]);
    const auto& sword = std::get<class_params::Swordmaster>(all.classes[0]);
    EXPECT_EQ(sword.q_sword_count, 4u);
    EXPECT_EQ(sword.q_damage_rate_curve.size(), 2u);
    EXPECT_EQ(std::get<class_params::Rogue>(all.classes[1]).q_damage_res, 0.5);  // "50%"
    const auto& wizard = std::get<class_params::Wizard>(all.classes[2]);
    EXPECT_EQ(wizard.power_max, 100.0);
    EXPECT_EQ(wizard.q_restrict_weapons.front(), "Staff");
    EXPECT_EQ(wizard.q_spawn_delays, (std::vector<float>{0.0f, 0.1f, 0.2f}));
    EXPECT_NEAR(wizard.e3_slow_factor, 0.6, 1e-12);
    EXPECT_EQ(wizard.floating_slow_magnitude, 0.3);
    EXPECT_EQ(std::get<class_params::Lich>(all.classes[3]).snow_storm_duration, 5.0f);
    EXPECT_EQ(std::get<class_params::Priest>(all.classes[4]).q_single_heal.factor, 0.6);
    // The hit tick comes from the TreantValues passed in, not from the hero files.
    EXPECT_EQ(std::get<class_params::DruidPanther>(all.classes[6]).treant_attack_hit_tick, 12u);
}

TEST(ClassSkillTables, CountsClampAndNumbersParse) {
    struct Case {
        std::string value;
        std::string result;
        std::uint8_t swords;
    };
    // Whole numbers outside the range of std::uint8_t are held at its ends, 300 at 255 and -1 at
    // 0. Text that is no number fails the class instead of counting as 0.
    for (const Case& c : {Case{"300", "ok", 255}, Case{"-1", "ok", 0}, Case{"5", "ok", 5},
                          Case{"x", "", 0}}) {
        DemoHeroes demo("class_tables_counts");
        demo.set_number("SwordMasterQ_SwordNum", c.value);
        auto r = demo.load(1);
        if (c.result == "ok") {
            ASSERT_TRUE(r) << error_of(r);
            EXPECT_EQ(std::get<class_params::Swordmaster>(*r).q_sword_count, c.swords) << c.value;
        } else {
            EXPECT_FALSE(r) << c.value;
        }
    }
}

TEST(ClassSkillTables, ErrorTexts) {
    {
        ScratchRoot empty{"class_skill_tables_none"};
        // The tables are empty as well, but the missing asset folder is reported first.
        auto r = class_skills_load_tables(empty.root(), ConfigTables{},
                                          EnRoleCareerType::from_number(1), TreantValues{});
        // The message names the data root in use.
        EXPECT_EQ(error_of(r), "decoded hero assets not found under " + (empty.path / "json").string());
    }
    DemoHeroes demo("class_tables_errors");
    EXPECT_EQ(error_of(demo.load(2)), "no skills for Fighter yet");
    // Relies on the first row of the demo numbers being SwordMasterE_Time, the id named in the
    // error below. A new first row in the demo data would change that text.
    demo.tables.excel_skill_num_exchange.erase(demo.tables.excel_skill_num_exchange.begin());
    EXPECT_EQ(error_of(demo.load(1)), "ExcelSkillNumExchange SwordMasterE_Time");
    demo.tables.excel_role_type.clear();
    EXPECT_EQ(error_of(demo.load(5)), "no playable ExcelRoleType row for Wizard");
    // The role table is still empty from the step above, and the treant values are an error too.
    // The text must still name the role table, so a bad treant value doesn't hide that problem.
    const auto treant = class_skills_load_tables(demo.scratch.root(), demo.tables,
                                                 EnRoleCareerType::from_number(8),
                                                 std::unexpected(whorl::Error("no DryadSummoned row")));
    EXPECT_NE(error_of(treant).find("ExcelRoleType"), std::string::npos);
}

TEST(ClassSkillTables, WizardFallbacksAndUnreadValues) {
    DemoHeroes demo("class_tables_wizard");
    // Without its own ReturnEnergyRate and MaxUnselectAngle the wizard's
    // charged skill takes the charge-skill bases'.
    demo.write("Wizard/GameAbility/GA_ZHQ_Wizard_Q_New.json",
               R"([{"Name":"Default__Q","Properties":{"MaxChargeTime":3,"MaxDistance":3000,)"
               R"("RestrictWeapon":["EZhqEquipSubType::ZhqEquipSubTypeEquipStaff",7,"Other"],)"
               R"("ProjectileSpawnData":[{"SpawnDelay":0}]}}])");
    // The base files don't exist yet, so the fallback has nowhere to look, and the error names the
    // file that is needed.
    auto missing = demo.load(5);
    EXPECT_NE(error_of(missing).find("GA_ZHQ_MultiLevel_Charge_Skill_Base.json"), std::string::npos);
    // Each base file holds just one of the two missing values, so both must be read: 0.25 can come
    // only from this one and 45 only from the next.
    demo.scratch.write("json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Skill/"
                       "GA_ZHQ_MultiLevel_Charge_Skill_Base.json",
                       R"([{"Name":"Default__B","Properties":{"ReturnEnergyRate":0.25}}])");
    demo.scratch.write("json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Skill/"
                       "GA_ZHQ_Charge_Skill_Base.json",
                       R"([{"Name":"Default__B","Properties":{"MaxUnselectAngle":45}}])");
    auto w = demo.load(5);
    ASSERT_TRUE(w) << error_of(w);
    const auto& wizard = std::get<class_params::Wizard>(*w);
    EXPECT_EQ(wizard.q_return_energy_rate, 0.25);
    EXPECT_EQ(wizard.q_max_unselect_angle, 45.0f);
    EXPECT_EQ(wizard.q_restrict_weapons, std::vector<std::string>{"Staff"});

    // Values no rule reads are 0 when missing instead of failing the class.
    demo.write("Rogue/GameAbility/Aura_ZHQ_Rouge_Stealth.json", "[]");
    // This row may be missing and gives 0, while the missing SwordMasterE_Time in the error test
    // fails the class. Whether a number is required is decided id by id.
    demo.tables.excel_skill_num_exchange.erase(
        std::remove_if(demo.tables.excel_skill_num_exchange.begin(),
                       demo.tables.excel_skill_num_exchange.end(),
                       [](const auto& r) { return r.id == "SwordMasterE_SwordNum"; }),
        demo.tables.excel_skill_num_exchange.end());
    auto rogue = demo.load(3);
    ASSERT_TRUE(rogue) << error_of(rogue);
    EXPECT_EQ(std::get<class_params::Rogue>(*rogue).stealth_min_distance_2d, 0.0f);
    auto sword = demo.load(1);
    ASSERT_TRUE(sword) << error_of(sword);
    EXPECT_EQ(std::get<class_params::Swordmaster>(*sword).e_sword_count, 0u);
}

}  // namespace
}  // namespace gs_sim
