#include "gs_sim/config/excel_skill_calc.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelSkillCalc, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelSkillCalculate>(), "id,formula_lua_id,ge_key");
    EXPECT_EQ(keys_of<ExcelSkillNumExchange>(), "id,value,ge_key,as_percent,decimal");
}

TEST(ExcelSkillCalc, RowsWithEveryFieldReadInEveryForm) {
    expect_both_forms<ExcelSkillNumExchange>(
        R"({"id": "RogueE_Time", "value": "2.5", "ge_key": "GE.Rogue.E", "as_percent": true, "decimal": 1})",
        ExcelSkillNumExchange{"RogueE_Time", "2.5", "GE.Rogue.E", true, 1});
    expect_both_forms<ExcelSkillCalculate>(
        R"({"id": "Q1", "formula_lua_id": "f_q1", "ge_key": "GE.Q"})",
        ExcelSkillCalculate{"Q1", "f_q1", "GE.Q"});
    EXPECT_EQ(read_ok<ExcelSkillNumExchange>(R"(["RogueE_Time", "2.5"])"),
              (ExcelSkillNumExchange{"RogueE_Time", "2.5", "", false, 0}));
    EXPECT_EQ(read_ok<ExcelSkillCalculate>("{}"), ExcelSkillCalculate{});
    for (const char* bad : {R"({"id": 1})", R"({"value": 3})", R"({"ge_key": null})",
                            R"({"decimal": "2"})", R"({"decimal": 2.5})", R"({"decimal": -0})",
                            R"({"as_percent": 1})", R"({"as_percent": "true"})"}) {
        EXPECT_NE(read_error<ExcelSkillNumExchange>(bad), "(read)") << bad;
    }
    EXPECT_NE(read_error<ExcelSkillCalculate>(R"({"id": 1})"), "(read)");
    EXPECT_EQ(read_error<ExcelSkillCalculate>(R"({"formula_lua": ""})"),
              "unknown field `formula_lua`, expected one of `id`, `formula_lua_id`, `ge_key`");
}

TEST(ExcelSkillCalc, NumberTexts) {
    struct Case {
        const char* text;
        double value;
        bool reads;
    };
    const Case cases[] = {
        {"2.5", 2.5, true},  {"25%", 0.25, true},  {" 25 ", 25.0, true}, {"\t-3\n", -3.0, true},
        {"+4", 4.0, true},   {"1e2", 100.0, true}, {" 50% ", 0.5, true}, {".5", 0.5, true},
        {"25 %", 0, false},  {"", 0, false},       {"%", 0, false},      {"abc", 0, false},
        {"2.5x", 0, false},  {"+-1", 0, false},    {"inf", 0, false},    {"nan", 0, false},
        {"1e999", 0, false},
    };
    for (const Case& c : cases) {
        const auto v = skill_number_from_text(c.text);
        EXPECT_EQ(v.has_value(), c.reads) << c.text;
        if (v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(ExcelSkillCalc, LookupTakesTheFirstRowByExactId) {
    const std::vector<ExcelSkillNumExchange> rows = {
        {"RogueE_Time", "2.5", "", false, 0},
        {"RogueQ_DamageRes", "25%", "", false, 0},
        {"SwordMasterQ_SwordNum", "25", "", true, 0},
        {"RogueE_Time", "9", "", false, 0},
        {"Broken", "25 %", "", false, 0},
    };
    EXPECT_EQ(excel_skill_num_lookup(rows, "RogueE_Time"), 2.5);
    EXPECT_EQ(excel_skill_num_lookup(rows, "RogueQ_DamageRes"), 0.25);
    EXPECT_EQ(excel_skill_num_lookup(rows, "SwordMasterQ_SwordNum"), 25.0);
    const auto missing = excel_skill_num_lookup(rows, "roguee_time");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "ExcelSkillNumExchange roguee_time");
    EXPECT_FALSE(excel_skill_num_lookup(rows, "Broken"));
}

}  // namespace
}  // namespace gs_sim
