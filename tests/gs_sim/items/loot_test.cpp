#include "gs_sim/items/loot.hpp"

#include <gtest/gtest.h>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"

namespace gs_sim {
namespace {

using L = LootCategory;

TEST(Loot, Categories) {
    struct Case {
        std::string_view name;
        L category;
    };
    for (const Case c : {Case{"BP_AltarBase_C", L::NoLoot}, Case{"BP_Big_Door_C", L::NoLoot},
                         Case{"BP_Summon_Skel_C", L::NoLoot}, Case{"BP_Mimic_Monster_C", L::MimicChest},
                         Case{"BP_Goblin_Thief_Monster_C", L::GoblinThief},
                         Case{"BP_Monster_Chest_C", L::MimicChest}, Case{"BP_Reaper_H_C", L::BossH},
                         Case{"BP_Reaper_C", L::Boss}, Case{"BP_Altar_Heal_C", L::NoLoot},
                         Case{"BP_Altar_Big_C", L::Chest}, Case{"BP_Monster_Skel_H_C", L::MonsterH},
                         Case{"BP_Monster_Skel_C", L::Monster}, Case{"BP_Chest_Gold_C", L::SpecialChest},
                         Case{"BP_Chest_C", L::Chest}, Case{"BP_FlowerCoffin_C", L::Chest},
                         Case{"BP_LegendWeapon_C", L::LegendWeapon},
                         Case{"BP_CollectableBase_Gem_C", L::NoLoot}, Case{"BP_Vase_C", L::Plain}}) {
        EXPECT_EQ(loot_source_class_category(c.name), c.category) << c.name;
    }
}

ConfigTables loot_tables() {
    ConfigTables c;
    auto source = [](std::int32_t id, std::string name) {
        ExcelLootSourceMap s;
        s.id = id;
        s.name = std::move(name);
        return s;
    };
    c.excel_loot_source_map = {source(1, "BP_Chest_C"), source(2, "BP_Door_C"),
                               source(3, "BP_LegendWeapon_C"), source(4, "BP_Chest_Table_C")};
    ExcelLootUeSourceChooseGroup group;
    group.ue_loot_source_id = 4;
    group.loot_ids = {70, 70};
    ExcelLootUeSourceChooseGroup unknown;
    unknown.ue_loot_source_id = 9;
    unknown.loot_ids = {70};
    c.excel_loot_ue_source_choose_group = {group, unknown};
    ExcelLootChooseGroupRate rate;
    rate.loot_id = 70;
    rate.random_ids = {800, 801};
    rate.pr = {1, -5, 7};  // only the first two count; -5 as 0
    rate.default_rate = 10000;
    c.excel_loot_choose_group_rate = {rate};
    auto drop = [](std::int64_t random, std::int32_t item, std::int32_t cnt, std::int32_t weight) {
        ExcelItemDropItem d;
        d.random_id = random;
        d.item_id = item;
        d.cnt = cnt;
        d.rate = weight;
        return d;
    };
    c.excel_item_drop_item = {drop(800, 100069, 0, 3), drop(800, 100069, 0, -1)};
    // Legendary gear for the fallback.
    UESourceItemType gear;
    gear.type_id = 3001;
    gear.rarity = EnItemRarity::EN_ITEM_RARITY_LEGENDARY;
    c.uesource_item_type = {gear};
    ExcelAffixTemplate tpl;
    tpl.item_id = 3001;
    tpl.data = DBattleAffixOffset{};
    c.excel_affix_template = {tpl};
    return c;
}

whorl::Result<std::vector<LootDrop>> roll(const ConfigTables& c, std::int32_t source, std::uint64_t seed) {
    auto index = loot_index_build(c, nullptr);
    EXPECT_TRUE(index);
    SimRng rng(seed);
    return roll_loot_source(*index, source, rng);
}

TEST(Loot, Rolls) {
    const ConfigTables c = loot_tables();
    EXPECT_EQ(roll(c, 9, 0).error().message(), "unknown loot source 9");
    EXPECT_TRUE(roll(c, 2, 0)->empty());
    // The tables: the same loot id twice, each time one stack of 1 coin.
    auto table = roll(c, 4, 0);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ(std::get<LootStack>((*table)[0]), (LootStack{100069, 1}));
    // The legendary weapon: exactly one legendary gear item.
    for (std::uint64_t seed = 0; seed < 5; ++seed) {
        auto legend = roll(c, 3, seed);
        ASSERT_EQ(legend->size(), 1u);
        EXPECT_EQ(std::get<Item>((*legend)[0]).item_id, 3001);
    }
    // A chest finds no gear of most rarities: fewer drops than its count, and
    // only legendary gear (the one gear there is).
    std::size_t found = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        auto chest = roll(c, 1, seed);
        ASSERT_TRUE(chest);
        EXPECT_LE(chest->size(), 3u);
        for (const LootDrop& d : *chest) EXPECT_EQ(std::get<Item>(d).item_id, 3001);
        found += chest->size();
    }
    EXPECT_GT(found, 0u);
    EXPECT_LT(found, 200u);

    ConfigTables missing = loot_tables();
    missing.excel_item_drop_item.clear();
    EXPECT_EQ(roll(missing, 4, 0).error().message(), "loot id 70: random id 800 has no drop items");
    missing.excel_loot_choose_group_rate.clear();
    EXPECT_EQ(roll(missing, 4, 0).error().message(), "source 4: loot id 70 has no group rate");
    ConfigTables never = loot_tables();
    never.excel_loot_choose_group_rate[0].default_rate = 0;
    EXPECT_TRUE(roll(never, 4, 0)->empty());
}

// A gear roll that fails in the middle of a list fails the whole roll: the
// stack drawn before it is not handed out with a half-made list.
TEST(Loot, AFailingGearRollDiscardsTheDropsAlreadyRolled) {
    ConfigTables c = loot_tables();
    ExcelLootUeSourceChooseGroup group;
    group.ue_loot_source_id = 5;
    group.loot_ids = {70, 71};
    c.excel_loot_ue_source_choose_group.push_back(group);
    ExcelLootSourceMap source;
    source.id = 5;
    source.name = "BP_Chest_Broken_C";
    c.excel_loot_source_map.push_back(source);
    ExcelLootChooseGroupRate rate;
    rate.loot_id = 71;
    rate.random_ids = {802};
    rate.pr = {1};
    rate.default_rate = 10000;
    c.excel_loot_choose_group_rate.push_back(rate);
    ExcelItemDropItem broken;
    broken.random_id = 802;
    broken.item_id = 3002;
    broken.cnt = 1;
    broken.rate = 1;
    c.excel_item_drop_item.push_back(broken);
    UESourceItemType gear;
    gear.type_id = 3002;
    gear.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    c.uesource_item_type.push_back(gear);
    ExcelAffixTemplate empty;
    empty.item_id = 3002;  // a template without its data: the gear roll fails
    c.excel_affix_template.push_back(empty);
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
        auto drops = roll(c, 5, seed);
        ASSERT_FALSE(drops) << seed;
        EXPECT_EQ(drops.error().message(), "item 3002: empty template");
    }
    // The first loot id alone still gives its stack.
    c.excel_loot_ue_source_choose_group.back().loot_ids = {70};
    auto alone = roll(c, 5, 0);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->size(), 1u);
}

// The draws worked out by hand, as the loot rules give them.
double float_draw(SimRng& r) { return static_cast<double>(r.next_u64() >> 11) * 0x1.0p-53; }
std::uint32_t uniform_below(SimRng& r, std::uint32_t n) {
    const std::uint64_t zone = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % n);
    for (;;) {
        const std::uint32_t w = r.next_u32();
        if (w < zone) return w % n;
    }
}

// The table road: per loot id one chance draw, then one 64-bit draw for the
// random id and one for the row; a rate of 0 still takes its chance draw; a
// source that holds no loot takes none.
TEST(Loot, TableRollsTakeTheirDrawsInOrder) {
    const ConfigTables c = loot_tables();
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
        auto index = loot_index_build(c, nullptr);
        ASSERT_TRUE(index);
        SimRng rng(seed), expected(seed);
        ASSERT_TRUE(roll_loot_source(*index, 4, rng));
        for (int i = 0; i < 6; ++i) expected.next_u64();
        EXPECT_EQ(rng, expected) << seed;

        ConfigTables never = loot_tables();
        never.excel_loot_choose_group_rate[0].default_rate = 0;
        auto never_index = loot_index_build(never, nullptr);
        SimRng r0(seed), e0(seed);
        ASSERT_TRUE(roll_loot_source(*never_index, 4, r0)->empty());
        e0.next_u64();
        e0.next_u64();
        EXPECT_EQ(r0, e0) << seed;

        SimRng door(seed);
        ASSERT_TRUE(roll_loot_source(*index, 2, door)->empty());
        EXPECT_EQ(door, SimRng(seed)) << seed;
    }
}

// The built-in road for a chest: chance 1, one to three picks, each a
// rarity by the weights 10 35 30 15 8 2 0 0 (a 64-bit draw modulo 100); only
// a legendary pick (98 or 99) finds gear here. Worked out per seed.
TEST(Loot, ChestFallbackFollowsTheBuiltInWeights) {
    const ConfigTables c = loot_tables();
    auto index = loot_index_build(c, nullptr);
    ASSERT_TRUE(index);
    int legendary_seeds = 0, plain_seeds = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SimRng probe(seed);
        (void)float_draw(probe);
        const std::uint32_t count = 1 + uniform_below(probe, 3);
        std::size_t legendary = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint64_t x = probe.next_u64() % 100;
            std::size_t rarity = 0;
            for (std::uint64_t w : {10, 35, 30, 15, 8, 2, 0, 0}) {
                ++rarity;
                if (x < w) break;
                x -= w;
            }
            if (rarity == 6) {
                ++legendary;
                break;  // the gear roll's own draws follow; stop working out here
            }
        }
        SimRng rng(seed);
        auto drops = roll_loot_source(*index, 1, rng);
        ASSERT_TRUE(drops) << seed;
        if (legendary == 0) {
            EXPECT_TRUE(drops->empty()) << seed;
            EXPECT_EQ(rng, probe) << seed;
            ++plain_seeds;
        } else {
            ASSERT_FALSE(drops->empty()) << seed;
            EXPECT_EQ(std::get<Item>(drops->front()).item_id, 3001) << seed;
            ++legendary_seeds;
        }
    }
    EXPECT_GT(legendary_seeds, 0);
    EXPECT_GT(plain_seeds, 0);
}

}  // namespace
}  // namespace gs_sim
