/*
 * Fixes how loot config rows are read from JSON and how two helpers turn them into a drop chance
 * and a chest look. The tests move from key order, through complete rows, to the inputs each field
 * accepts or refuses. Rows can be keyed objects or positional arrays, so the order of keys is part
 * of the format. The reading tests compare a parsed row with one built by hand, or compare the
 * exact error text, while the helper test builds its rows directly and parses nothing.
 */
#include "gs_sim/config/excel_loot.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelLoot, KeysAreTheDataKeysInOrder) {
    // Positional rows are filled in this order, so moving a field would put array values into the
    // wrong members without any change to the data. These strings make such a move fail here.
    EXPECT_EQ(keys_of<ExcelItemDropItem>(), "random_id,item_id,cnt,level,rate");
    EXPECT_EQ(keys_of<ExcelItemLootRate>(),
              "random_id,unlucky_value,unlucky_group,corruption_id,corruption_rate");
    EXPECT_EQ(keys_of<ExcelLootChooseGroupRate>(),
              "loot_id,random_ids,pr,condition,default_rate,max_rate,rare_pool");
    EXPECT_EQ(keys_of<DExcelLootChooseGroupRateCondition>(),
              "random_id,max_loot_cnt,unlucky_loot_cnt,priority");
    EXPECT_EQ(keys_of<LootRarePoolConfig>(), "pool_id,basic_rate,min_rate");
    EXPECT_EQ(keys_of<ExcelLootDisableLootId>(), "loot_id");
    EXPECT_EQ(keys_of<ExcelLootRarePoolCntLimit>(),
              "item_id,period_loot_limit_num,period_interval");
    EXPECT_EQ(keys_of<ExcelLootRarePoolItemRate>(), "random_id,item_id,cnt,rate");
    EXPECT_EQ(keys_of<ExcelLootSourceMap>(), "name,id");
    EXPECT_EQ(keys_of<ExcelLootUeSourceChooseGroup>(),
              "ue_loot_source_id,map_id,loot_type,loot_ids,limit");
    EXPECT_EQ(keys_of<ExcelLootUnluckyValue>(),
              "rule_id,reward_score,priority,only_active_by_other");
}

TEST(ExcelLoot, RowsWithEveryFieldReadInEveryForm) {
    // Ids in random_ids may mix numbers and quoted decimals, while pr holds plain numbers. The
    // condition list mixes a positional entry with a keyed one, and the keyed entry gives just
    // random_id 8, so its other three fields stay 0.
    expect_both_forms<ExcelLootChooseGroupRate>(
        R"({"loot_id": "900", "random_ids": [5, "6", "-7"], "pr": [60, 40, -1],
          "condition": [["100", 2, 1, 5], {"random_id": 8}], "default_rate": 2500, "max_rate": 10000,
          "rare_pool": [[3, 20, 5]]})",
        ExcelLootChooseGroupRate{900,
                                 {5, 6, -7},
                                 {60, 40, -1},
                                 {{100, 2, 1, 5}, {8, 0, 0, 0}},
                                 2500,
                                 10000,
                                 {LootRarePoolConfig{3, 20, 5}}});
    expect_both_forms<ExcelItemDropItem>(
        R"({"random_id": "+120", "item_id": 100069, "cnt": 3, "level": 2, "rate": 50})",
        ExcelItemDropItem{120, 100069, 3, 2, 50});
    expect_both_forms<ExcelItemLootRate>(
        R"({"random_id": 1, "unlucky_value": 2, "unlucky_group": 3, "corruption_id": "EN_AFFIX_CORRUPTION_TYPE_2",
          "corruption_rate": 4})",
        ExcelItemLootRate{1, 2, 3, EnAffixCorruptionType::EN_AFFIX_CORRUPTION_TYPE_2, 4});
    expect_both_forms<ExcelLootDisableLootId>(R"({"loot_id": "-3"})", ExcelLootDisableLootId{-3});
    // The interval is free text and keeps its surrounding spaces; nothing trims it on reading.
    expect_both_forms<ExcelLootRarePoolCntLimit>(
        R"({"item_id": 7, "period_loot_limit_num": 2, "period_interval": " 7 days "})",
        ExcelLootRarePoolCntLimit{7, 2, " 7 days "});
    expect_both_forms<ExcelLootRarePoolItemRate>(
        R"({"random_id": "9", "item_id": 1, "cnt": 2, "rate": 3})",
        ExcelLootRarePoolItemRate{9, 1, 2, 3});
    expect_both_forms<ExcelLootSourceMap>(R"({"name": "BP_Chest_Gold_C", "id": 3})",
                                          ExcelLootSourceMap{"BP_Chest_Gold_C", 3});
    expect_both_forms<ExcelLootUeSourceChooseGroup>(
        R"({"ue_loot_source_id": 3, "map_id": 10201, "loot_type": 1, "loot_ids": ["900", 901], "limit": 4})",
        ExcelLootUeSourceChooseGroup{3, 10201, 1, {900, 901}, 4});
    // The rule is given as the number 3 and has to equal the named legendary enumerator, which
    // ties that name to its number.
    expect_both_forms<ExcelLootUnluckyValue>(
        R"({"rule_id": 3, "reward_score": 10, "priority": 2, "only_active_by_other": true})",
        ExcelLootUnluckyValue{EnLootUnluckyType::EN_LOOT_UNLUCKY_TYPE_LEGENDARY, 10, 2, true});
}

TEST(ExcelLoot, FieldRules) {
    struct Case {
        const char* text;
        bool reads;
    };
    // A quoted id is an optional sign followed by digits. A leading space, an empty string or a
    // decimal point is refused, and so is the unquoted 120.0 although its value is whole. The
    // leniency belongs to random_id: item_id refuses a quoted number.
    const Case ids[] = {{R"({"random_id": 120})", true},     {R"({"random_id": "120"})", true},
                        {R"({"random_id": "+120"})", true},  {R"({"random_id": "-7"})", true},
                        {R"({"random_id": " 120"})", false}, {R"({"random_id": ""})", false},
                        {R"({"random_id": "1.5"})", false},  {R"({"random_id": 120.0})", false},
                        {R"({"random_id": null})", false},   {R"({"item_id": "1"})", false},
                        {R"({"rate": 1.5})", false}};
    // read_error gives "(read)" when parsing succeeds, so the comparison becomes a bool to match
    // against reads. The text is streamed out to show which case failed.
    for (const Case& c : ids)
        EXPECT_EQ(read_error<ExcelItemDropItem>(c.text) == "(read)", c.reads) << c.text;
    EXPECT_EQ(read_ok<ExcelItemDropItem>(R"({"random_id": "-7"})").random_id, -7);
    EXPECT_EQ(read_error<ExcelItemDropItem>(R"({"random_id": null})"),
              "invalid type: null, expected a int64 as string or number");

    // A short array fills the leading fields and leaves the rest at their defaults. The next check
    // passes eight values for seven fields, which is an error instead of being cut short.
    EXPECT_EQ(read_ok<ExcelLootChooseGroupRate>("[900, [1, 2], [60, 40]]"),
              (ExcelLootChooseGroupRate{900, {1, 2}, {60, 40}, {}, 0, 0, {}}));
    EXPECT_EQ(read_error<ExcelLootChooseGroupRate>("[900, [], [], [], 0, 0, [], 1]"),
              "trailing characters");
    // Null is refused both as an element and in place of the list; leaving the key out is the way
    // to get an empty list. Quoted numbers, accepted in random_ids, are refused in pr.
    EXPECT_NE(read_error<ExcelLootChooseGroupRate>(R"({"random_ids": [5, null]})"), "(read)");
    EXPECT_NE(read_error<ExcelLootChooseGroupRate>(R"({"random_ids": null})"), "(read)");
    EXPECT_NE(read_error<ExcelLootChooseGroupRate>(R"({"pr": ["60"]})"), "(read)");
    EXPECT_TRUE(read_ok<ExcelLootChooseGroupRate>("{}").random_ids.empty());

    // A number is stored as given, even -1, while a name has to be a known enumerator. Code that
    // switches on corruption_id therefore needs a path for values it does not recognise.
    EXPECT_EQ(read_ok<ExcelItemLootRate>(R"({"corruption_id": 2})").corruption_id,
              EnAffixCorruptionType::EN_AFFIX_CORRUPTION_TYPE_2);
    EXPECT_EQ(read_ok<ExcelItemLootRate>(R"({"corruption_id": 7})").corruption_id,
              EnAffixCorruptionType::from_number(7));
    EXPECT_EQ(read_ok<ExcelItemLootRate>(R"({"corruption_id": -1})").corruption_id.number(), -1);
    EXPECT_EQ(read_error<ExcelItemLootRate>(R"({"corruption_id": "EN_AFFIX_CORRUPTION_TYPE_4"})"),
              "unknown EnAffixCorruptionType `EN_AFFIX_CORRUPTION_TYPE_4`");

    EXPECT_NE(read_error<ExcelLootRarePoolCntLimit>(R"({"period_interval": 7})"), "(read)");
    EXPECT_EQ(read_error<ExcelLootDisableLootId>(R"({"id": 1})"),
              "unknown field `id`, expected `loot_id`");
    // A repeated key is an error, so neither the first nor the last value silently wins.
    EXPECT_EQ(read_error<ExcelLootDisableLootId>(R"({"loot_id": 1, "loot_id": 2})"),
              "duplicate field `loot_id`");
    EXPECT_EQ(read_error<ExcelLootDisableLootId>(R"({"loot_id": 1, "id": 2})"),
              "unknown field `id`, expected `loot_id`");
    EXPECT_EQ(read_ok<ExcelLootSourceMap>(R"(["Chest", 3])"), (ExcelLootSourceMap{"Chest", 3}));
    // Values are matched by position alone. Swapping the two is refused and not sorted out by
    // their types.
    EXPECT_NE(read_error<ExcelLootSourceMap>(R"([3, "Chest"])"), "(read)");
}

TEST(ExcelLoot, RollHelpers) {
    struct Chance {
        std::int32_t rate;
        double chance;
    };
    // Rates are parts of 10000 and the result is clamped to 0 through 1: 2500 gives 0.25, -10
    // gives 0, and 25000 gives 1. These results are exact in binary, so comparing doubles with
    // EXPECT_EQ works here.
    for (const Chance c : {Chance{2500, 0.25}, Chance{-10, 0.0}, Chance{0, 0.0}, Chance{10000, 1.0},
                           Chance{25000, 1.0}}) {
        EXPECT_EQ(loot_default_chance(ExcelLootChooseGroupRate{.default_rate = c.rate}), c.chance)
            << c.rate;
    }

    // Two sources share id 3, and the first one decides the result.
    const std::vector<ExcelLootSourceMap> sources = {
        {"BP_Chest_Gold_C", 3}, {"Other", 3}, {"Crate", 4}, {"_C_C", 5}};
    EXPECT_EQ(excel_loot_source_map_find(sources, 3), &sources[0]);
    // One trailing "_C" is removed and nothing else. The "_C" inside "_Chest" stays, "Crate" has
    // no such ending and is unchanged, and "_C_C" loses one copy to become "_C".
    EXPECT_EQ(loot_chest_look(sources, 3), "BP_Chest_Gold");
    EXPECT_EQ(loot_chest_look(sources, 4), "Crate");
    EXPECT_EQ(loot_chest_look(sources, 5), "_C");
    // An id with no source gives an empty result, not an empty name.
    EXPECT_FALSE(loot_chest_look(sources, 6));
}

}  // namespace
}  // namespace gs_sim
