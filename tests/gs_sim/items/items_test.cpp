/*
 * Checks the gear roll from config rows to finished item, and the JSON form of attribute offsets
 * that the pool weights pass through. Most roll tests start from roll_tables, change one thing in
 * their copy, run it through build and roll with a seeded generator, so each result can be
 * repeated. The tables are joined by ids (gear, value id, count pool, affix pool), and a missing
 * link shows up as an error or a fallback when rolling, not when building. The later tests take
 * the offset conversion by itself: which members appear, in what order, and how floats and weights
 * are written.
 */
#include "gs_sim/items/items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"

namespace gs_sim {
namespace {

using whorl::json::Document;
using K = EnBattleAffixType;
// The expected error messages spell this id out as text, as in "item 2001: empty template", so a
// new value has to be carried over to them.
constexpr std::int32_t kGear = 2001;

DBattleAttributeValueOffset ranged(float lo, float hi, float unit) {
    DBattleAttributeValueOffset v;
    v.offset = DBattleAffixAttributeOffsetValue{lo, hi, unit};
    return v;
}
DBattleAttributeValueOffset fixed(float value) {
    DBattleAttributeValueOffset v;
    v.fixed_value = value;
    return v;
}
// Used for pool entries, where the weight is what counts. It is signed, so tests can also pass
// zero and negative weights.
DBattleAttributeValueOffset weighted(std::int64_t w) {
    DBattleAttributeValueOffset v;
    v.weight = w;
    return v;
}

// The rule gets a single pool entry with no condition set. That matters because an entry with a
// condition is skipped by the roll.
DBattleAffixRandomRule random_rule(K kind, std::int32_t count_pool, std::vector<std::int32_t> pools) {
    DBattleAffixRandomRule r;
    r.affix_type = kind;
    r.affix_count_pool_id = count_pool;
    DBattleAffixRandomRulePool p;
    p.affix_pool_id = std::move(pools);
    r.pool_random.push_back(p);
    return r;
}

// One gear id (epic) with a ranged and a fixed fixed affix, a random rule of
// two attributes from pool 31 and the value ranges of three attributes.
ConfigTables roll_tables() {
    // Three numbers tie these rows together: 77 links the template to its value ranges, 9 links
    // the random rule to its count, and 31 links it to its attributes. Changing one side alone
    // breaks the roll.
    ConfigTables c;
    UESourceItemType item;
    item.type_id = kGear;
    item.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    c.uesource_item_type = {item};
    ExcelAffixTemplate tpl;
    tpl.item_id = kGear;
    tpl.data = DBattleAffixOffset{};
    tpl.data->affix_value_id = 77;
    DBattleAffixFixedRule f;
    f.affix_type = K::EN_BATTLE_AFFIX_TYPE_BASIC;
    f.attribute = DBattleAttributeOffset{};
    // The two fixed attributes are set against key order on purpose of no effect: rolled affixes
    // follow the key order, so the attack bonus comes out before the health base.
    f.attribute->defend_max_health_base = ranged(1, 3, 1);
    f.attribute->attack_attack_bonus = fixed(0.1f);
    tpl.data->fixed_rule = {f};
    tpl.data->random_rule = {random_rule(K::EN_BATTLE_AFFIX_TYPE_MINOR, 9, {31})};
    c.excel_affix_template = {tpl};
    ExcelAffixCountRandomPool count;
    count.affix_count_pool_id = 9;
    // The only count in pool 9, so each roll of the unchanged tables adds exactly two random
    // affixes.
    count.count = 2;
    count.random_weight = 1;
    c.excel_affix_count_random_pool = {count};
    ExcelAffixPool pool;
    pool.affix_pool_id = 31;
    pool.attribute_weight = DBattleAttributeOffset{};
    // Equal weights give the three attributes the same chance. With two picks out of three, a roll
    // always leaves one of them out.
    pool.attribute_weight->attack_critical_rate = weighted(5);
    pool.attribute_weight->speed_move_speed_base = weighted(5);
    pool.attribute_weight->defend_max_health_base = weighted(5);
    c.excel_affix_pool = {pool};
    std::int32_t type = 500;
    for (const char* name : {"affix_attack_critical_rate", "affix_speed_move_speed_base",
                             "affix_defend_max_health_base"}) {
        ExcelBattleAttributeDescription d;
        d.name = name;
        // The type is raised here and used again for the value row below, which is how a name
        // finds its range. The three names get 501, 502 and 503.
        d.attribute_type = ++type;
        c.excel_battle_attribute_description.push_back(d);
        ExcelAffixValueTemplate v;
        v.affix_value_id = 77;
        v.attribute_type = type;
        v.data = DBattleAffixAttributeValueOffset{};
        v.data->unit = 0.01f;
        DBattleAffixAttributeValue range;
        // Ranges exist for the minor kind only. The tests of a major rule rely on this gap to get
        // their errors.
        range.affix_type = K::EN_BATTLE_AFFIX_TYPE_MINOR;
        // The key is the rarity number as text. 5 is the number of epic, the rarity of the gear
        // above; under another key its random affixes would find no range.
        range.rarity_range["5"] = DBattleAffixAttributeOffset{0.01f, 0.05f};
        v.data->affix_data = {range};
        c.excel_affix_value_template.push_back(v);
    }
    return c;
}

// ASSERT macros cannot be used in a function that returns a value, so a failed build is recorded
// with EXPECT and empty tables are returned. Lookups with at() in the caller then throw, which
// gtest reports as a further failure.
ItemRollTables build(const ConfigTables& c) {
    auto t = item_rolls_build(c);
    EXPECT_TRUE(t) << (t ? "" : t.error().chain());
    return t ? std::move(*t) : ItemRollTables{};
}

TEST(ItemRolls, BuildTables) {
    ConfigTables c = roll_tables();
    // A second row with the same pool id joins the first instead of replacing it, so pool 9 ends
    // with two entries. The negative weight is kept as 0, which leaves the entry in the list.
    ExcelAffixCountRandomPool second;
    second.affix_count_pool_id = 9;
    second.count = 5;
    second.random_weight = -3;
    c.excel_affix_count_random_pool.push_back(second);
    // Neither member makes a candidate: the gem slot is left out in spite of its weight of 7, and
    // the critical rate has weight 0. The pool itself must still exist, as an empty list, because
    // a missing pool is treated differently when rolling.
    ExcelAffixPool gems;
    gems.affix_pool_id = 40;
    gems.attribute_weight = DBattleAttributeOffset{};
    gems.attribute_weight->gem_slot_attack = DBattleGemSlotOffset{7, 1};
    gems.attribute_weight->attack_critical_rate = weighted(0);
    c.excel_affix_pool.push_back(gems);
    // The prefix "affix_" is matched exactly and with its case, then cut off. So "affix_" gives an
    // empty name and "affix__first_level_all" keeps one underscore, while "affixes" and "Affix_x"
    // are dropped.
    for (const char* name : {"affix_", "affixes", "Affix_x", "affix__first_level_all"}) {
        ExcelBattleAttributeDescription d;
        d.name = name;
        d.attribute_type = 9;
        c.excel_battle_attribute_description.push_back(d);
    }
    const ItemRollTables t = build(c);
    ASSERT_EQ(t.count_pools.at(9).size(), 2u);
    EXPECT_EQ(t.count_pools.at(9)[1].weight, 0u);
    EXPECT_TRUE(t.affix_pools.at(40).empty());
    ASSERT_EQ(t.affix_pools.at(31).size(), 3u);
    EXPECT_EQ(t.affix_pools.at(31)[0].attribute, "attack_critical_rate");  // key order
    EXPECT_EQ(t.affix_pools.at(31)[2].attribute, "speed_move_speed_base");
    EXPECT_TRUE(t.attribute_types.contains(""));
    EXPECT_TRUE(t.attribute_types.contains("_first_level_all"));
    EXPECT_TRUE(t.attribute_types.contains("all_first_level"));
    EXPECT_FALSE(t.attribute_types.contains("es"));
    // Three names from roll_tables, the empty one, "_first_level_all" and "all_first_level" make
    // six.
    EXPECT_EQ(t.attribute_types.size(), 6u);
    // The lookup goes from the gear to its value id 77 and its rarity 5. The numbers equal the
    // double literals exactly, which a plain cast from the float 0.01f would not give.
    EXPECT_EQ(value_range_of(t, kGear, "attack_critical_rate", K::EN_BATTLE_AFFIX_TYPE_MINOR),
              (ValueRange{0.01, 0.05, 0.01}));
    EXPECT_FALSE(value_range_of(t, kGear, "attack_critical_rate", K::EN_BATTLE_AFFIX_TYPE_MAJOR));
    EXPECT_EQ(t.gear_ids(), std::vector<std::int32_t>{kGear});
    EXPECT_EQ(t.gear_ids_by_rarity().at(5), std::vector<std::int32_t>{kGear});

    // The key is a signed 32-bit decimal; a failure carries the integer
    // reader's reason.
    const std::pair<const char*, const char*> keys[] = {
        {"+5", nullptr},
        {"-2147483648", nullptr},
        {"x", "invalid digit found in string"},
        {"", "cannot parse integer from empty string"},
        {"-", "invalid digit found in string"},
        {"2147483648", "number too large to fit in target type"},
        {"99999999999x", "number too large to fit in target type"},
        {"-2147483649", "number too small to fit in target type"},
    };
    // Digits are read from the left and the first problem decides the reason: "99999999999x" is
    // reported as too large, since it overflows before the x is reached.
    for (const auto& [key, cause] : keys) {
        ConfigTables k = roll_tables();
        // The key is added beside the existing "5". "+5" reads as the same number, and the build
        // has to accept both together.
        k.excel_affix_value_template[0].data->affix_data[0].rarity_range[key] = {1, 2};
        auto r = item_rolls_build(k);
        if (cause == nullptr) {
            EXPECT_TRUE(r) << key;
        } else {
            ASSERT_FALSE(r) << key;
            EXPECT_EQ(r.error().chain(), fmt::format("rarity key `{}`: {}", key, cause));
        }
    }
}

// Each item has four affixes: the two fixed ones first, then two from pool 31. Forty seeds are
// used so that the set of health values can be compared as a whole.
TEST(ItemRolls, RollsFixedThenRandomAffixes) {
    const ConfigTables c = roll_tables();
    const ItemRollTables t = build(c);
    std::set<double> health;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        SimRng rng(seed);
        auto item = roll_gear_item(t, kGear, rng);
        ASSERT_TRUE(item) << item.error().message();
        EXPECT_EQ(item->rarity, EnItemRarity(EnItemRarity::EN_ITEM_RARITY_EPIC));
        ASSERT_EQ(item->affixes.size(), 4u);
        EXPECT_EQ(item->affixes[0].attribute, "attack_attack_bonus");  // key order
        EXPECT_EQ(item->affixes[0].value, 0.1);
        EXPECT_EQ(item->affixes[1].attribute, "defend_max_health_base");
        health.insert(item->affixes[1].value);
        EXPECT_EQ(item->affixes[1].source, AffixSource::fixed());
        // Random picks are made without putting the attribute back, so one item never holds the
        // same random attribute twice.
        EXPECT_NE(item->affixes[2].attribute, item->affixes[3].attribute);
        for (int i : {2, 3}) {
            EXPECT_EQ(item->affixes[i].source, AffixSource::from_pool(31));
            EXPECT_GE(item->affixes[i].value, 0.01);
            // The small allowance covers rounding, since a value is worked out as the minimum plus
            // a number of steps.
            EXPECT_LE(item->affixes[i].value, 0.05 + 1e-12);
        }
        // A fresh generator with the same seed has to give an equal item, so the roll may depend
        // on nothing but the tables and the generator.
        SimRng again(seed);
        EXPECT_EQ(*roll_gear_item(t, kGear, again), *item);
    }
    // The range 1 to 3 in steps of 1 has three values, both ends included, and each has to turn up
    // at least once.
    EXPECT_EQ(health, (std::set<double>{1, 2, 3}));
}

// A range's steps are counted with a small nudge, so that 0.1 .. 0.3 in
// steps of 0.1 keeps its last step although (0.3 - 0.1) / 0.1 is just below 2.
TEST(ItemRolls, RangedAffixKeepsItsLastStep) {
    ConfigTables c = roll_tables();
    // This replaces the health range, which is the second affix of the item because the attack
    // bonus sorts before it.
    c.excel_affix_template[0].data->fixed_rule[0].attribute->defend_max_health_base = ranged(0.1f, 0.3f, 0.1f);
    const ItemRollTables t = build(c);
    std::set<double> values;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        SimRng rng(seed);
        auto item = roll_gear_item(t, kGear, rng);
        ASSERT_TRUE(item);
        values.insert(item->affixes[1].value);
    }
    // The expected values are written as minimum plus steps because equality is exact: 0.1 + 0.1 *
    // 2 is 0.30000000000000004 as a double, not 0.3.
    EXPECT_EQ(values, (std::set<double>{0.1, 0.1 + 0.1 * 1, 0.1 + 0.1 * 2}));
}

TEST(ItemRolls, RuleCases) {
    // No rules at all: the rarity, no affixes and no draw.
    {
        ConfigTables c = roll_tables();
        c.excel_affix_template[0].data->fixed_rule.clear();
        c.excel_affix_template[0].data->random_rule.clear();
        const ItemRollTables t = build(c);
        SimRng rng(3);
        // A copy of the generator shows whether anything was drawn. An extra draw would shift the
        // results of all rolls that follow with the same generator.
        const SimRng before = rng;
        EXPECT_TRUE(roll_gear_item(t, kGear, rng)->affixes.empty());
        EXPECT_EQ(rng, before);
    }
    // A pool entry with a condition is never used.
    {
        ConfigTables c = roll_tables();
        c.excel_affix_template[0].data->fixed_rule.clear();
        // The condition is left empty; its presence alone rules the entry out. As the generator
        // stays unchanged, not even the affix count is drawn.
        c.excel_affix_template[0].data->random_rule[0].pool_random[0].condition =
            DBattleAffixRandomRulePoolCondition{};
        const ItemRollTables t = build(c);
        SimRng rng(3);
        const SimRng before = rng;
        EXPECT_TRUE(roll_gear_item(t, kGear, rng)->affixes.empty());
        EXPECT_EQ(rng, before);
    }
    // A minor rule without its pool falls back to the attributes with a
    // minor range; a major one fails.
    {
        ConfigTables c = roll_tables();
        // No pool 99 exists. Affix 2 is the first random one, after the two fixed affixes, and its
        // source records the fallback instead of a pool id.
        c.excel_affix_template[0].data->random_rule[0].pool_random[0].affix_pool_id = {99};
        const ItemRollTables t = build(c);
        SimRng rng(1);
        auto item = roll_gear_item(t, kGear, rng);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->affixes[2].source, AffixSource::minor_fallback());
        c.excel_affix_template[0].data->random_rule[0].affix_type = K::EN_BATTLE_AFFIX_TYPE_MAJOR;
        const ItemRollTables major = build(c);
        EXPECT_EQ(roll_gear_item(major, kGear, rng).error().message(),
                  "item 2001: affix pool 99 missing");
    }
    struct Case {
        std::function<void(ConfigTables&)> change;
        std::string message;
    };
    // The changes leave tables that still build, and the error appears only when the gear is
    // rolled. The count pool message is the one without the item id in front.
    const Case cases[] = {
        {[](ConfigTables& c) { c.excel_affix_template.clear(); }, "no affix template for item 2001"},
        {[](ConfigTables& c) { c.excel_affix_template[0].data.reset(); }, "item 2001: empty template"},
        {[](ConfigTables& c) { c.uesource_item_type.clear(); }, "item 2001: no UESourceItemType rarity"},
        {[](ConfigTables& c) { c.excel_affix_count_random_pool.clear(); }, "count pool 9 missing"},
        {[](ConfigTables& c) {
             c.excel_affix_template[0].data->random_rule[0].affix_type = K::EN_BATTLE_AFFIX_TYPE_MAJOR;
             // Removing the other two attributes leaves one candidate, so the name in the message
             // does not depend on the draw.
             c.excel_affix_pool[0].attribute_weight->speed_move_speed_base.reset();
             c.excel_affix_pool[0].attribute_weight->defend_max_health_base.reset();
         },
         "item 2001: no Major value range for `attack_critical_rate`"},
    };
    for (const Case& k : cases) {
        ConfigTables c = roll_tables();
        k.change(c);
        const ItemRollTables t = build(c);
        SimRng rng(0);
        auto r = roll_gear_item(t, kGear, rng);
        ASSERT_FALSE(r) << k.message;
        EXPECT_EQ(r.error().message(), k.message);
    }
    // A count above the candidates adds what there is.
    {
        ConfigTables c = roll_tables();
        // Pool 31 has only three candidates, so ten picks end after three; with the two fixed
        // affixes that makes five.
        c.excel_affix_count_random_pool[0].count = 10;
        const ItemRollTables t = build(c);
        SimRng rng(0);
        EXPECT_EQ(roll_gear_item(t, kGear, rng)->affixes.size(), 5u);
    }
}

TEST(AttributeOffsetJson, EveryFieldIsAMemberInKeyOrder) {
    // An empty offset still writes all its members: 121 as null, and the ability set as an empty
    // array, which makes 122. A new attribute field changes both counts.
    const Document empty = attribute_offset_to_json(DBattleAttributeOffset{});
    ASSERT_TRUE(empty.is_object());
    EXPECT_EQ(empty.size(), 122u);
    std::size_t nulls = 0;
    std::string previous;
    whorl::json::for_each_member(empty, [&](const std::string& key, const Document& value) {
        // The comparison is strict, so it rules out repeated keys as well as a wrong order. The
        // first key is compared with an empty string.
        EXPECT_LT(previous, key);
        previous = key;
        if (value.is_null()) ++nulls;
    });
    EXPECT_EQ(nulls, 121u);
    EXPECT_EQ(empty.at("ability_set"), Document::array());

    DBattleAttributeOffset v;
    // JSON has no NaN or infinity, so the NaN here and the infinite maximum below are expected as
    // null. Weights are written as text, which keeps 64-bit values exact for readers that hold
    // numbers as doubles.
    v.attack_attack_bonus = DBattleAttributeValueOffset{-7, std::nullopt,
                                                        std::numeric_limits<float>::quiet_NaN()};
    v.attack_critical_rate =
        DBattleAttributeValueOffset{0, DBattleAffixAttributeOffsetValue{0.1f, INFINITY, 2.0f}, 1.5f};
    v.gear_set_coin_master = DBattleGearSetOffset{6, -2};
    v.gem_slot_attack = DBattleGemSlotOffset{3, 1};
    v.ability_index_2 = DBattleAbillitySetOffset{4};
    v.ability_set = {{5}, {-1}};
    const Document json = attribute_offset_to_json(v);
    EXPECT_EQ(json.at("attack_attack_bonus"),
              Document::parse(R"({"weight": "-7", "offset": null, "fixed_value": null})"));
    const Document& rate = json.at("attack_critical_rate");
    EXPECT_EQ(rate.at("weight"), "0");
    // Widened exactly, not through the shortest text: that is the readers' step.
    EXPECT_EQ(rate.at("offset").at("min_value").get<double>(), static_cast<double>(0.1f));
    EXPECT_TRUE(rate.at("offset").at("max_value").is_null());
    EXPECT_EQ(rate.at("offset").at("unit").get<double>(), 2.0);
    EXPECT_EQ(rate.at("fixed_value").get<double>(), 1.5);
    EXPECT_EQ(json.at("gear_set_coin_master"),
              Document::parse(R"({"weight": "6", "fixed_value": -2})"));
    // The fixed value of a gear set is a whole number and has to stay one in the JSON, unlike the
    // float of an attribute value.
    EXPECT_TRUE(json.at("gear_set_coin_master").at("fixed_value").is_number_integer());
    EXPECT_EQ(json.at("gem_slot_attack"), Document::parse(R"({"weight": "3", "fixed_count": 1})"));
    EXPECT_EQ(json.at("ability_index_2"), Document::parse(R"({"weight": "4"})"));
    EXPECT_EQ(json.at("ability_set"), Document::parse(R"([{"weight": "5"}, {"weight": "-1"}])"));
}

TEST(AttributeOffsetJson, EntriesAreTheMembersWithAFixedValue) {
    DBattleAttributeOffset v;
    v.speed_move_speed_base = fixed(0.1f);
    // This one is listed although only its range was set, since its JSON form still has a
    // fixed_value member.
    v.attack_critical_rate = ranged(1, 2, 0.5f);
    v.gear_set_kleptomancy = DBattleGearSetOffset{2, 3};
    v.all_first_level = fixed(7);
    // The next three are left out: the ability members have only a weight, and the gem slot has a
    // fixed_count in place of a fixed_value.
    v.ability_index_1 = DBattleAbillitySetOffset{8};
    v.gem_slot_attack = DBattleGemSlotOffset{8, 1};
    v.ability_set = {{8}};
    const auto entries = attribute_offset_entries(v);
    ASSERT_TRUE(entries);
    std::vector<std::string> keys;
    for (const AttributeEntry& e : *entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"all_first_level", "attack_critical_rate",
                                              "gear_set_kleptomancy", "speed_move_speed_base"}));
    // An entry carries the whole JSON object of its member, weight included, not just the fixed
    // value.
    EXPECT_EQ((*entries)[2].value, Document::parse(R"({"weight": "2", "fixed_value": 3})"));
}

// The float is turned into its shortest decimal text and read back as a double, so 0.1f gives 0.1.
// A plain cast would give about 0.10000000149. Numbers a float holds exactly, such as 2.5, come
// out the same either way.
TEST(AttributeOffsetJson, DecimalWidenKeepsTheShortestText) {
    EXPECT_EQ(decimal_widen(0.1f), 0.1);
    EXPECT_NE(static_cast<double>(0.1f), 0.1);
    EXPECT_EQ(decimal_widen(0.05f), 0.05);
    EXPECT_EQ(decimal_widen(2.5f), 2.5);
    EXPECT_EQ(decimal_widen(-1.3f), -1.3);
    EXPECT_EQ(decimal_widen(16777216.0f), 16777216.0);
    EXPECT_TRUE(std::isnan(decimal_widen(std::numeric_limits<float>::quiet_NaN())));
}

// Pool weights come from the JSON form's decimal text: only a weight above
// zero makes a candidate.
TEST(AttributeOffsetJson, PoolCandidatesHaveAWeightAboveZero) {
    // The pool is added beside pool 31, and just two of its five members should be left: -7 and 0
    // fail the weight test, and the gem slot is no candidate even with weight 5.
    ConfigTables c = roll_tables();
    ExcelAffixPool pool;
    pool.affix_pool_id = 41;
    pool.attribute_weight = DBattleAttributeOffset{};
    pool.attribute_weight->attack_attack_bonus = weighted(-7);
    // The largest signed 64-bit number. It would be rounded to 9223372036854775808 on its way
    // through a double, so the exact match below shows that no digits are lost.
    pool.attribute_weight->attack_critical_rate = weighted(9223372036854775807);
    pool.attribute_weight->first_level_will = weighted(0);
    pool.attribute_weight->gear_set_avoid_death = DBattleGearSetOffset{2, 1};
    pool.attribute_weight->gem_slot_defend = DBattleGemSlotOffset{5, 1};
    c.excel_affix_pool.push_back(pool);
    const ItemRollTables t = build(c);
    const auto& list = t.affix_pools.at(41);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].attribute, "attack_critical_rate");
    EXPECT_EQ(list[0].weight, 9223372036854775807u);
    EXPECT_EQ(list[1].attribute, "gear_set_avoid_death");
    EXPECT_EQ(list[1].weight, 2u);
}

TEST(ItemRolls, AffixKindText) {
    EXPECT_EQ(affix_kind_text(K::EN_BATTLE_AFFIX_TYPE_LEGENDARY), "Legendary");
    // The number 3 has no named kind. The text keeps the number, so such a value can still be told
    // apart in a message.
    EXPECT_EQ(affix_kind_text(en_battle_affix_type_from_number(3)), "NotInSchema(3)");
}

}  // namespace
}  // namespace gs_sim
