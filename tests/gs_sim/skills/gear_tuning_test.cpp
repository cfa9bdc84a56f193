/*
 * Checks how gear_load_battle_calc gets the per-layer growth values and the cooldown floor out of
 * two JSON files, the attribute curve table and the battle calculation asset. Each test puts those
 * files under a scratch root and hands that root to the loader. The curve table is read first, so
 * a fault in it hides whatever is wrong with the battle file. A failure comes back as an error
 * message, which gear_tuning_warning wraps into one warning line.
 */
#include "gs_sim/skills/gear_tuning.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

constexpr std::string_view kCurveFile =
    "json/loose/Gloomspindle/Content/ZHQ/Ability/GameplayEffect/Player/Attr/"
    "PlayerAttrCurveTable.json";
constexpr std::string_view kBattleFile =
    "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json";

// The value goes in as raw JSON, without quotes, so "2" becomes the integer 2. Doubled braces are
// fmt's escape for a single one.
std::string row(std::string_view name, std::string_view value) {
    return fmt::format(R"("{}": {{"Keys": [{{"Time": 0, "Value": {}}}]}})", name, value);
}
const std::string kRows = "{" + row("GE_PlayerAttr_AddMaxHealthPercent", "0.02") + "," +
                          row("GE_PlayerAttr_AddAttackBoostRate", "2") + "," +
                          row("GE_PlayerAttr_AddCriticalRate", "0.01") + "}";

TEST(GearTuning, ReadsRowsFromFirstExportWithRowsAndTheCooldownFloor) {
    testing::ScratchRoot s("gear_tuning");
    s.write(kCurveFile, R"([{"Name": "x"}, {"Rows": )" + kRows + "}]");
    s.write(kBattleFile, R"([{"Properties": {"SkillCooldownScaleRateMin": 0.5}}])");
    auto t = gear_load_battle_calc(s.root());
    ASSERT_TRUE(t) << t.error().chain();
    EXPECT_DOUBLE_EQ(t->max_health_percent_per_layer, 0.02);
    EXPECT_DOUBLE_EQ(t->attack_boost_rate_per_layer, 2.0);  // an integer reads as its value
    EXPECT_DOUBLE_EQ(t->critical_rate_per_layer, 0.01);
    EXPECT_DOUBLE_EQ(t->skill_cooldown_scale_rate_min, 0.5);
}

TEST(GearTuning, Failures) {
    const std::string no_crit = "{" + row("GE_PlayerAttr_AddMaxHealthPercent", "1") + "," +
                                row("GE_PlayerAttr_AddAttackBoostRate", "1") + "}";
    struct Case {
        std::optional<std::string> curves;
        std::optional<std::string> battle;
        std::string_view error;
    };
    // The two files are searched differently. Rows may sit in a later export, as the test above
    // has it, but Properties counts only in the first, so the case with "Name": "a" in front
    // fails. An object at the top instead of an array yields no rows, and a floor given as the
    // string "0.5" counts as absent.
    const std::vector<Case> cases{
        {std::nullopt, "[]", "PlayerAttrCurveTable not decoded (tools/rebuild_data.sh)"},
        {"[not json", "[]", "PlayerAttrCurveTable not decoded (tools/rebuild_data.sh)"},
        // The battle file is broken too, but never read.
        {R"([{"Rows": )" + no_crit + "}]", "{",
         "PlayerAttrCurveTable: no GE_PlayerAttr_AddCriticalRate"},
        {R"({"Rows": )" + kRows + "}", "[]",
         "PlayerAttrCurveTable: no GE_PlayerAttr_AddMaxHealthPercent"},
        {R"([{"Rows": )" + kRows + "}]", std::nullopt, "BattleCalculation not decoded"},
        {R"([{"Rows": )" + kRows + "}]",
         R"([{"Name": "a"}, {"Properties": {"SkillCooldownScaleRateMin": 0.5}}])",
         "BattleCalculation: no SkillCooldownScaleRateMin"},
        {R"([{"Rows": )" + kRows + "}]",
         R"([{"Properties": {"SkillCooldownScaleRateMin": "0.5"}}])",
         "BattleCalculation: no SkillCooldownScaleRateMin"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because a case with nullopt needs the file absent and must not
        // find the one an earlier case wrote.
        testing::ScratchRoot s("gear_tuning_fail");
        if (c.curves) s.write(kCurveFile, *c.curves);
        if (c.battle) s.write(kBattleFile, *c.battle);
        auto t = gear_load_battle_calc(s.root());
        ASSERT_FALSE(t) << c.error;
        EXPECT_EQ(t.error().message(), c.error);
    }
    EXPECT_EQ(gear_tuning_warning(whorl::Error("BattleCalculation not decoded")),
              "gear triggers: no kill-growth values (BattleCalculation not decoded)");
}

TEST(GearTuning, TheDemoDataRootHasIt) {
    const auto tool = std::filesystem::path(GS_BINARY_DIR) / "make_demo_data";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "make_demo_data is not built";
    testing::ScratchRoot s("gear_tuning_demo");
    // The quotes keep a scratch path with spaces in it one argument.
    ASSERT_EQ(std::system((tool.string() + " '" + s.path.string() + "' >/dev/null").c_str()), 0);
    auto t = gear_load_battle_calc(s.root());
    ASSERT_TRUE(t) << t.error().chain();
    EXPECT_DOUBLE_EQ(t->skill_cooldown_scale_rate_min, 0.4);
    EXPECT_DOUBLE_EQ(t->max_health_percent_per_layer, 0.02);
}

}  // namespace
}  // namespace gs_sim
