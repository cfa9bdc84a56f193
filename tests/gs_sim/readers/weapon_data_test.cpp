/*
 * Checks the readers that turn weapon assets and affix tables into values: names cut from asset
 * paths, ability set tags, projectile imports and the experience boost sum. The name and table
 * tests pass literals straight in. The asset tests first write JSON under a scratch root in the
 * extracted-asset layout, then hand over "/Game/..." references that must resolve to those files.
 * Several readers are steps that advance a caller-held position, so those tests check the position
 * as well as the result.
 */
#include "gs_sim/readers/weapon_data.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/weapons/staffs.hpp"

namespace gs_sim {
namespace {

TEST(WeaponImports, FileNamePrefixes) {
    EXPECT_EQ(asset_file_name("AbilitySet_B"), "AbilitySet_B");
    // A path that ends in "/" has an empty file name, which later keeps it from matching a prefix.
    EXPECT_EQ(asset_file_name("/Game/A/"), "");
    // The first path ends in "1s" and lacks the "t" of "1st", so it is passed over although it
    // comes first.
    const std::vector<std::string> montages{"/Game/AM_Sword_Shield_CastShield_1s",
                                            "/X/AM_Sword_Shield_CastShield_1st_B"};
    EXPECT_EQ(affixes_find_cast_shield_montage(montages), "/X/AM_Sword_Shield_CastShield_1st_B");
}

TEST(WeaponImports, FirstAbilitySetOfAnAsset) {
    const WeaponImportMap imports{
        {"WAID_A", {"/Game/W/AbilitySetX", "/Game/W/AbilitySet_", "/Game/W/AbilitySet_B"}},
        {"WAID_B", {"/Game/W/AbilitySet_/", "AbilitySet_Top"}},
        {"WAID_C", {"/Game/W/AM_Draw"}}};
    // "AbilitySetX" fails for want of the underscore. The bare "AbilitySet_" is enough to match
    // and wins over "AbilitySet_B" because it comes earlier.
    EXPECT_EQ(weapons_table_get(imports, "WAID_A"), "/Game/W/AbilitySet_");  // the whole path
    EXPECT_EQ(weapons_table_get(imports, "WAID_B"), "AbilitySet_Top");  // "/" at the end: no name
    EXPECT_FALSE(weapons_table_get(imports, "WAID_C"));
    EXPECT_FALSE(weapons_table_get(imports, "WAID_"));  // not in the map
}

TEST(WeaponImports, NewWeaponAbilityNames) {
    const std::vector<std::string> known{"Sword", "Mace"};
    const std::pair<std::string_view, bool> cases[] = {
        {"WAID_Sword_Base", false}, {"WAID_Sword_Fire_Base", true}, {"WAID_Axe", true},
        {"WAID_", true},            {"WAID", false},               {"XWAID_Axe_Base", false},
    };
    // The part between "WAID_" and an optional "_Base" is compared whole with the known names.
    // "Sword_Fire" is therefore new although "Sword" is known, and the empty rest of "WAID_" is
    // new too. Without the prefix at the very start a name is never new.
    for (const auto& [name, fresh] : cases) EXPECT_EQ(waid_name_is_new(known, name), fresh) << name;
    const std::vector<std::string> paths{"/Game/W/WAID_Mace_Base", "/Game/W/WAID_Mace_Ice_Base",
                                         "/Game/W/AM_Mace", "WAID_Axe_Base"};
    // The position is left one past the match. The first call skips the known Mace at 0, returns
    // index 1 and leaves 2; the next skips the montage at 2 and returns index 3.
    std::size_t pos = 0;
    EXPECT_EQ(weapons_next_ability_asset_path(paths, pos, known), "WAID_Mace_Ice_Base");
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(weapons_next_ability_asset_path(paths, pos, known), "WAID_Axe_Base");
    EXPECT_FALSE(weapons_next_ability_asset_path(paths, pos, known));
}

TEST(WeaponKinds, NamesFromSubtypeConstants) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD", "LongSword"},
        {"EN_GEAR_EQUIP_SUBTYPE_LONG__SWORD_", "LongSword"},
        {"EN_GEAR_EQUIP_SUBTYPE_2H_AXE", "2hAxe"},
        {"EN_GEAR_EQUIP_SUBTYPE_ZIGZAG_AXE", "ZigzagAxe"},  // z and Z, the last letters
        {"EN_GEAR_EQUIP_SUBTYPE_", ""},
    };
    // Each piece between underscores gets a capital first letter and a lower-case rest, and empty
    // pieces vanish, so a doubled or trailing underscore changes nothing. A leading digit stays as
    // it is: "2H" gives "2h".
    for (const auto& [in, out] : cases) EXPECT_EQ(weapon_kind_name(in), out) << in;
    EXPECT_FALSE(weapons_capitalize_first(""));
    EXPECT_EQ(weapons_capitalize_first("9lives"), "9lives");
    // Only the keys are returned. The empty map in the middle adds nothing.
    std::map<std::string, int> a{{"b", 1}, {"a", 1}}, c{{"z", 1}};
    std::map<std::string, int> b;
    EXPECT_EQ(weapons_collect_table_entries(a, b, c), (std::vector<std::string>{"a", "b", "z"}));
}

// Without an ability set the offset itself stays empty, which the lookup must tell apart from an
// offset holding an id.
ExcelAffixLegendaryRule legendary(std::int32_t alias, std::optional<std::int32_t> ability_set) {
    ExcelAffixLegendaryRule r;
    r.affix_alias_id = alias;
    if (ability_set) {
        r.offset.emplace();
        r.offset->ability_set_id = *ability_set;
    }
    return r;
}

// A nullopt leaves the data empty, while an empty vector gives data with no rules. The step test
// below relies on the difference: it passes over the first and returns the second.
ExcelAffixTemplate affix_template(std::int32_t item,
                                  std::optional<std::vector<std::int32_t>> aliases) {
    ExcelAffixTemplate t;
    t.item_id = item;
    if (aliases) {
        t.data.emplace();
        for (auto alias : *aliases) {
            DBattleAffixLegendaryRule rule;
            rule.affix_alias_id = alias;
            t.data->legendary_rule.push_back(rule);
        }
    }
    return t;
}

TEST(AffixTags, AbilitySetGrantsTheTag) {
    testing::ScratchRoot scratch("affix_tags");
    scratch.write(
        "json/assets/Gloomspindle/Content/Sets/AbilitySet_Fire.json",
        R"([{"Name": "A"}, {"Properties": {"GrantedGameTags": [{"GamePlayTags": ["ZHQ.Other"]},
            {"GamePlayTags": ["ZHQ.Ability.StaffFireExtraExplode"]}]}}])");
    // Found through the case-insensitive match of the extracted file name.
    scratch.write("json/assets/Gloomspindle/Content/cold/abilityset_cold.json",
                  R"([{"Properties": {"GrantedGameTags": [{"GamePlayTags":
                      ["ZHQ.Ability.StaffFireExtraExplode"]}]}}])");
    // Truncated JSON has to read as "tag not granted" rather than stop the lookup.
    scratch.write("json/assets/Gloomspindle/Content/Sets/AbilitySet_Broken.json", "[{");
    // Only the extracted copy counts, not a loose one.
    scratch.write("json/loose/Gloomspindle/Content/Sets/AbilitySet_Loose.json",
                  R"([{"Properties": {"GrantedGameTags": [{"GamePlayTags":
                      ["ZHQ.Ability.StaffFireExtraExplode"]}]}}])");
    // Alias 101 appears twice: the first rule has no offset, the second points at set 10, which
    // would grant the tag. The expected false shows that the lookup does not go on to the second.
    const ExcelAffixLegendaryRule affixes[] = {
        legendary(100, 10), legendary(101, std::nullopt), legendary(101, 10),
        legendary(102, 99), legendary(103, 11),           legendary(104, 12),
        legendary(105, 13), legendary(106, 14),           legendary(107, 15)};
    // Id 10 has two rows and the second names a missing file, so affix 100 is granted only if the
    // first row is used.
    std::vector<UESourceAbilitySet> sources{
        {10, "AbilitySet'/Game/Sets/AbilitySet_Fire.AbilitySet_Fire'"},
        {10, "/Game/Sets/AbilitySet_Missing"},
        {11, "/Game/Sets/AbilitySet_Missing.AbilitySet_Missing"},
        {12, "/Game/Cold/AbilitySet_Cold.AbilitySet_Cold"},
        {13, "/Game/Sets/AbilitySet_Broken"},
        {14, "/Game/Sets/AbilitySet_Loose"},
        {15, "/Game/../../outside/AbilitySet_Fire"},
    };
    const auto tag = "ZHQ.Ability.StaffFireExtraExplode";
    struct Case {
        std::int32_t affix;
        bool granted;
        const char* why;
    };
    const Case cases[] = {
        {100, true, "first source row of the id"},
        {101, false, "the first rule of the alias has no offset"},
        {102, false, "no source row"},
        {103, false, "missing file"},
        {104, true, "case-insensitive file name"},
        {105, false, "invalid JSON"},
        {106, false, "loose copies are not read"},
        {107, false, "cut at the first \".\", a path cannot leave the data root"},
        {999, false, "no rule"},
    };
    for (const auto& c : cases) {
        // The chain runs from the affix alias to its rule, to the ability set id, to the source
        // row, to the asset file and to its tags. A break at any link gives false. For affix 100
        // it goes 100, 10, AbilitySet_Fire, where the tag sits in the second grant of the second
        // export.
        EXPECT_EQ(asset_table_lookup_ability_set(scratch.root(), affixes, sources, tag, c.affix),
                  c.granted)
            << c.why;
    }
    // Affix 100 holds a tag that begins with "ZHQ.Ability", but the whole tag must be equal.
    EXPECT_FALSE(
        asset_table_lookup_ability_set(scratch.root(), affixes, sources, "ZHQ.Ability", 100));
}

TEST(AffixTags, StaffTemplatesOfTheItemThenTheExtraOne) {
    const ExcelAffixTemplate rows[] = {affix_template(7, std::nullopt),
                                       affix_template(7, std::vector<std::int32_t>{5, 6}),
                                       affix_template(8, std::vector<std::int32_t>{100}),
                                       affix_template(7, std::vector<std::int32_t>{}),
                                       affix_template(9, std::vector<std::int32_t>{5, 100, 101})};
    std::vector<std::int32_t> asked;
    // Records the affixes in the order they are asked about, so the tests can see the order and
    // the early stop as well as the answer.
    auto grants = [&](std::int32_t affix) {
        asked.push_back(affix);
        return affix == 100;
    };
    EXPECT_FALSE(staffs_first_point_matching(rows, 7, nullptr, grants));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{5, 6}));
    asked.clear();
    EXPECT_TRUE(staffs_first_point_matching(rows, 9, nullptr, grants));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{5, 100}));  // stops at the first that passes
    asked.clear();
    // The extra template belongs to item 8 and is still asked, after the rules of item 7 have
    // failed.
    EXPECT_TRUE(staffs_first_point_matching(rows, 7, &rows[2], grants));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{5, 6, 100}));
    // An extra template without data counts as having no rules.
    EXPECT_FALSE(staffs_first_point_matching(rows, 7, &rows[0], grants));

    // The step passes over templates of other items and those without data.
    std::size_t pos = 0;
    std::vector<const ExcelAffixTemplate*> seen;
    while (const auto* r = staffs_next_matching_record(rows, pos, 7)) seen.push_back(r);
    // Row 3 has data but an empty rule list and is still returned; row 0 has the right item but no
    // data and is not.
    EXPECT_EQ(seen, (std::vector<const ExcelAffixTemplate*>{&rows[1], &rows[3]}));
    // Running out of matches leaves the position at the end, so a further call has nothing to
    // scan.
    EXPECT_EQ(pos, std::size(rows));
}

// A stand-in for the weapon's ability import: the ability's class defaults
// give its "Damage"; a missing file has nothing to import; a file without a
// number fails.
struct ImportSettings {
    AssetRoot root;
    double scale = 1;
};

struct FakeAbility {
    std::string path;
    double damage = 0;
    bool operator==(const FakeAbility&) const = default;
};

// Has three outcomes that the caller must keep apart: a value, an empty optional when there is no
// file, and an error when the file has no usable number.
AbilityImport<FakeAbility> fake_import(const std::string& ref, const ImportSettings& s) {
    const std::string path = ability_json_ref_package_path(ref);
    auto doc = ability_json_read_asset(s.root, kAssetsFolder, path);
    if (!doc) return std::optional<FakeAbility>{};
    auto defaults = exports_class_default_properties(*doc);
    const Json* damage = defaults ? &jget(*defaults, "Damage") : nullptr;
    // Reached both by GA_Other, which has no "Damage", and by GA_Broken, whose "Damage" is text.
    // The message carries the package path, not the reference as given, and the cases below
    // compare it exactly.
    if (damage == nullptr || !jnumber(*damage))
        return std::unexpected(whorl::Error(fmt::format("{}: no Damage", path)));
    return FakeAbility{path, *jnumber(*damage) * s.scale};
}

TEST(WeaponProjectileImports, InOrderSkippingNothingAndEndingAtTheFirstFailure) {
    testing::ScratchRoot scratch("projectile_imports");
    auto ability = [&](std::string_view file, std::string_view damage) {
        // Doubled braces are literal ones in fmt. For GA_Bolt the file reads [{"Name":
        // "Default__X", "Properties": {"Damage": 10}}].
        scratch.write(fmt::format("json/assets/Gloomspindle/Content/Abilities/{}.json", file),
                      fmt::format(R"([{{"Name": "Default__X", "Properties": {{{}}}}}])", damage));
    };
    ability("GA_Bolt", R"("Damage": 10)");
    ability("ga_arc", R"("Damage": 2.5)");  // found by a case-insensitive match
    ability("GA_Broken", R"("Damage": "lots")");
    ability("GA_Other", R"("Range": 3)");
    // A scale other than 1 shows that the settings reach the import: 10 becomes 20 and 2.5 becomes
    // 5.
    const ImportSettings settings{scratch.root(), 2};

    struct Case {
        std::vector<std::string> refs;
        std::optional<std::vector<FakeAbility>> abilities;  // none: fails
        std::string error;
        std::size_t imports_run;
    };
    const std::string bolt = "BlueprintGeneratedClass'/Game/Abilities/GA_Bolt.GA_Bolt_C'";
    const std::string arc = "/Game/Abilities/GA_Arc.GA_Arc_C";
    const std::string missing = "/Game/Abilities/GA_Missing.GA_Missing_C";
    // Cut at its first ".", so it cannot climb out of the data root.
    const std::string escape = "/Game/../Abilities/GA_Bolt";
    const std::string broken = "/Game/Abilities/GA_Broken";
    const std::string other = "/Game/Abilities/GA_Other";
    // A missing file counts as a run but adds no ability. The last two cases hold the broken and
    // other references in opposite order, and the error is that of whichever comes first. In the
    // fourth case the bolt already imported is dropped along with the rest.
    const Case cases[] = {
        {{}, std::vector<FakeAbility>{}, "", 0},
        {{bolt, missing, arc},
         std::vector<FakeAbility>{{"/Game/Abilities/GA_Bolt", 20}, {"/Game/Abilities/GA_Arc", 5}},
         "",
         3},
        {{missing, escape}, std::vector<FakeAbility>{}, "", 2},
        {{bolt, broken, other, arc}, std::nullopt, "/Game/Abilities/GA_Broken: no Damage", 2},
        {{other, broken}, std::nullopt, "/Game/Abilities/GA_Other: no Damage", 1},
    };
    for (const auto& c : cases) {
        std::size_t runs = 0;
        // Counting the calls proves that nothing is imported after a failure, which the returned
        // error alone would not show.
        auto counted = [&](const std::string& ref, const ImportSettings& s) {
            ++runs;
            return fake_import(ref, s);
        };
        auto got = weapon_projectile_imports(c.refs, settings, counted);
        EXPECT_EQ(runs, c.imports_run) << c.refs.size();
        if (c.abilities) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *c.abilities);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), c.error);
        }
    }
}

TEST(WeaponProjectileImports, StepsEndAfterAFailure) {
    const std::vector<std::string> refs{"a", "", "fail", "b"};
    // Mimics the three outcomes without files: an empty reference has nothing to import, "fail" is
    // an error, and other text gives the base plus its first character.
    auto import = [](const std::string& ref, const int& base) -> AbilityImport<int> {
        if (ref.empty()) return std::optional<int>{};
        if (ref == "fail") return std::unexpected(whorl::Error("bad"));
        return base + static_cast<int>(ref[0]);
    };
    std::size_t pos = 0;
    // The outer optional says whether a step was left to take, the inner expected whether that
    // import worked.
    auto first = weapons_next_projectile_import(refs, pos, 1000, import);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 1000 + 'a');
    EXPECT_EQ(pos, 1u);
    // Passes over the empty reference at 1 and fails at 2. The position then jumps to the end, 4,
    // so "b" is never imported and the next call returns nothing.
    auto second = weapons_next_projectile_import(refs, pos, 1000, import);
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(second->error().message(), "bad");
    EXPECT_EQ(pos, refs.size());
    EXPECT_FALSE(weapons_next_projectile_import(refs, pos, 1000, import));
}

TEST(ExpBoost, SecondWeaponPairDoesNotCount) {
    // The second affix differs from the first by a trailing "X" and is worth 100, so a prefix
    // match would show at once in the sum.
    auto with_boost = [](double v) {
        ItemInstance i;
        i.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portal", {}, v, {}});
        i.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portalX", {}, 100, {}});
        return i;
    };
    using P = EnItemWearingPart;
    const WornItems worn{{P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, with_boost(0.25)},
                         {P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON, with_boost(5)},
                         {P::EN_ITEM_WEARING_PART_TYPE_HELMET, with_boost(0.5)}};
    // 0.25 from the first weapon pair plus 0.5 from the helmet; the 5 on the second pair is left
    // out.
    EXPECT_DOUBLE_EQ(affix_sum_exp_boost_out_of_portal(worn), 0.75);
    // With nothing worn the sum is negative zero. It compares equal to 0.0, so the sign bit has to
    // be tested.
    EXPECT_TRUE(std::signbit(affix_sum_exp_boost_out_of_portal({})));
}

}  // namespace
}  // namespace gs_sim
