/*
 * Checks that sim_data_load turns a data root into one SimData and that sim_data_insert hands its
 * pieces to a world as resources. When staffs or weapons cannot load, their fields stay empty, a
 * report line gives the reason and the world lacks the resource, while other pieces load as usual.
 * Without the configuration there are no report lines, and config_error holds the reason. Most of
 * these tests generate a demo root and may then remove or replace files in it. The last ones build
 * monster kits in memory and check what monster_treant_values takes from them.
 */
#include "gs_sim/tick/game_load.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../asset_fixture.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "demo_data/items.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/staffs_load.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/features/features.hpp"

namespace gs_sim {
namespace {

namespace fs = std::filesystem;

// A demo data root of its own, for a test that takes pieces out of it.
bool make_demo(const testing::ScratchRoot& s) {
    // False covers both a tool that is absent and one that exits with an error, and the callers
    // skip their test on either.
    const auto tool = fs::path(GS_BINARY_DIR) / "make_demo_data";
    if (!fs::exists(tool)) return false;
    return std::system((tool.string() + " '" + s.path.string() + "' >/dev/null").c_str()) == 0;
}

// Only the wording of the report lines, without their levels, for comparing and for printing when
// a check fails.
std::vector<std::string> texts(const SimData& data) {
    std::vector<std::string> out;
    for (const auto& line : data.lines) out.push_back(line.text);
    return out;
}

TEST(SimDataLoad, TheDemoRootLoadsEveryPieceWithoutAWarning) {
    testing::ScratchRoot s("sim_data_demo");
    if (!make_demo(s)) GTEST_SKIP() << "make_demo_data is not built";
    // Has to exist before the load, since it collects the warnings logged while it is alive. Each
    // one collected then becomes a failure of its own below.
    testing::CapturedWarnings warnings;
    // Through the caller's cache: every file it holds was parsed once, and
    // the files read again (the basic attacks of each staff) come from it.
    ParseCache cache;
    // A copy of the root that carries a pointer to the cache, so the cache must outlive it. The
    // plain s.root() used further down has no cache attached.
    AssetRoot cached = s.root();
    cached.parses = &cache;
    const SimData data = sim_data_load(cached);
    for (const auto& line : *warnings.lines) ADD_FAILURE() << line.target << ": " << line.message;
    EXPECT_GT(cache.parses, 0u);
    // Equal counts mean that no document was parsed twice; the hits prove that some were asked for
    // again.
    EXPECT_EQ(cache.parses, cache.docs.size());
    EXPECT_GT(cache.hits, 0u);

    ASSERT_TRUE(data.tables);
    EXPECT_FALSE(data.config_error);
    EXPECT_TRUE(data.game.tables);
    EXPECT_FALSE(data.item_tables_error);
    EXPECT_TRUE(data.fighter_skills);
    EXPECT_EQ(data.class_skills.classes.size(), 7u);
    EXPECT_TRUE(data.class_skills.warnings.empty());
    ASSERT_TRUE(data.curve);
    EXPECT_TRUE(data.monster("GoblinAxe"));
    EXPECT_TRUE(data.battle_calc);
    EXPECT_TRUE(data.passives);
    EXPECT_TRUE(data.trees);

    // The report: one info line per piece, in load order; the battle values
    // only speak when they fail.
    ASSERT_TRUE(data.staffs && data.relics && data.throwables && data.weapons && data.weapon_items);
    std::vector<std::string> kinds;
    // The expected weapons line is built from the loaded table itself, so a new weapon kind in the
    // demo data does not break the check. The kinds must come in the order in which the table
    // holds them.
    for (const auto& [kind, combos] : data.weapons->combos) kinds.push_back(kind);
    const std::vector<std::string> lines = texts(data);
    ASSERT_EQ(lines.size(), 5u) << fmt::format("{}", lines);
    EXPECT_EQ(lines[0], "staffs: 6 staff specs");  // the two kit staffs among them
    EXPECT_EQ(lines[1], fmt::format("relics: {} relic specs", data.relics->by_equip_id.size()));
    EXPECT_TRUE(lines[2].starts_with("throwables: ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("affixes: passives for ")) << lines[3];
    EXPECT_EQ(lines[4], fmt::format("weapons: combos for {}; left out: []", kinds));
    for (const auto& line : data.lines) EXPECT_EQ(line.level, whorl::LogLevel::Info) << line.text;

    // The two demo staffs, and their copies under the first-person weapon
    // table's ids.
    EXPECT_EQ(data.staffs->by_equip_id.at(181052001)->element, StaffElement::Thunder);
    const StaffSpec& fire = *data.staffs->by_equip_id.at(1810101);
    EXPECT_EQ(fire.element, StaffElement::Fire);
    ASSERT_TRUE(fire.laser);
    EXPECT_EQ(fire.laser->max_time, 5u);
    // The beam's montage: the cancel runs from its section to the end, and
    // with no charge window the charge starts at the cancel.
    EXPECT_FLOAT_EQ(fire.laser->cancel_length, 2.0f - 1.6f);
    // The cancel section starts at 1.6 s in a montage of 2.0 s, which leaves a cancel length of
    // 0.4 s. The charge start falls back to that same 1.6 s.
    EXPECT_FLOAT_EQ(fire.laser->charge_window_start, 1.6f);
    EXPECT_FLOAT_EQ(fire.laser->move_end, 0.1f + 1.0f);
    EXPECT_DOUBLE_EQ(fire.laser->min_ammo_fraction, 0.2);
    const StaffSpec& thunder = *data.staffs->by_equip_id.at(2200101);
    EXPECT_EQ(thunder.element, StaffElement::Thunder);
    EXPECT_TRUE(thunder.thunder);
    EXPECT_TRUE(thunder.recharge);
    // The cache gives what a read without it gives.
    const auto uncached = staffs_load_specs(
        s.root(), StaffRows{data.tables->ue_source_equipment, data.tables->excel_affix_template,
                            data.tables->excel_affix_legendary_rule, data.tables->uesource_ability_set});
    ASSERT_TRUE(uncached);
    // Compares the whole spec, so a field that came out differently through the cache would show
    // up here even if no line above looks at it.
    EXPECT_EQ(*uncached->by_equip_id.at(2200101), thunder);

    // The lookup gives a pointer to the table's own handle: test the outer pointer first, then go
    // through both levels to reach the spec.
    const auto* bow = data.weapons->crossbow("HeavyCrossbow");
    ASSERT_TRUE(bow);
    EXPECT_EQ((*bow)->max_ammo, 3u);
    EXPECT_EQ((*bow)->ammo_item_id, static_cast<std::uint32_t>(gs_demo::kDemoBolts));
    ASSERT_TRUE(data.weapon_items->find(1810201));
    EXPECT_EQ(data.weapon_items->find(1810201)->kind, "HeavyCrossbow");
    // The frost crossbow's own magazine, found through its item's equipment row.
    const WeaponItem* frost = data.weapon_items->find(gs_demo::kDemoFrostCrossbow);
    ASSERT_TRUE(frost);
    // Looked up by equipment id and not by kind, since the kind alone would not tell this
    // crossbow's magazine from that of the heavy crossbow above.
    const auto* own = data.weapons->crossbow_by_equip_id(frost->equip_id);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)->max_ammo, gs_demo::kDemoFrostMagazine);

    // Every piece is the resource its systems read.
    whorl::World world;
    sim_data_insert(world, data);
    EXPECT_TRUE(world.has_resource<GameData>());
    EXPECT_TRUE(world.has_resource<WeaponTable>());
    EXPECT_TRUE(world.has_resource<WeaponItems>());
    EXPECT_TRUE(world.has_resource<StaffSpecs>());
    EXPECT_TRUE(world.has_resource<RelicSpecs>());
    EXPECT_TRUE(world.has_resource<GearTuning>());
    EXPECT_TRUE(world.has_resource<ThrowableSpecs>());
    EXPECT_TRUE(world.has_resource<LegendaryPassives>());
    EXPECT_TRUE(world.has_resource<BtTreeSet>());
    EXPECT_TRUE(world.has_resource<FeatureDefs>());
}

TEST(SimDataLoad, AMissingPieceIsOneLineAndNoResource) {
    testing::ScratchRoot s("sim_data_missing");
    if (!make_demo(s)) GTEST_SKIP() << "make_demo_data is not built";
    // Each removal breaks one piece: the import list is needed by the weapons, the combo ability
    // by the staffs. The relics depend on neither and have to load all the same.
    fs::remove(s.path / "recovered/weapon_imports.tsv");
    fs::remove(s.path /
               "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/Staff/GameAbility/GA_ZHQ_Staff_Combo1.json");
    const SimData data = sim_data_load(s.root());
    ASSERT_TRUE(data.tables);
    EXPECT_FALSE(data.staffs);
    EXPECT_FALSE(data.weapons);
    EXPECT_FALSE(data.weapon_items);
    ASSERT_TRUE(data.relics);
    // Still five lines in the same order as in a full load: a failed piece keeps its place and
    // only changes its level and text. That is why the fixed indices below work.
    ASSERT_EQ(data.lines.size(), 5u) << fmt::format("{}", texts(data));
    EXPECT_EQ(data.lines[0].level, whorl::LogLevel::Warn);
    EXPECT_EQ(data.lines[0].text,
              "staffs: no staff specs (GA_ZHQ_Staff_Combo1 MeleeWeaponHitGE); staffs swing only");
    EXPECT_EQ(data.lines[1].level, whorl::LogLevel::Info);
    EXPECT_EQ(data.lines[4].level, whorl::LogLevel::Warn);
    // Only the two ends are compared; the detail between them is left open.
    EXPECT_TRUE(data.lines[4].text.starts_with(
        "weapons: no combos (recovered/weapon_imports.tsv missing (tools/rebuild_data.sh): "))
        << data.lines[4].text;
    EXPECT_TRUE(data.lines[4].text.ends_with("); generic swings")) << data.lines[4].text;
    whorl::World world;
    sim_data_insert(world, data);
    EXPECT_FALSE(world.has_resource<StaffSpecs>());
    EXPECT_FALSE(world.has_resource<WeaponTable>());
    EXPECT_TRUE(world.has_resource<RelicSpecs>());
    EXPECT_TRUE(world.has_resource<GameData>());
}

// What the weapon table leaves out is named in its report line, which stays
// an info line: the table itself loaded.
TEST(SimDataLoad, TheWeaponsLineNamesWhatWasLeftOutAtInfo) {
    testing::ScratchRoot s("sim_data_left_out");
    if (!make_demo(s)) GTEST_SKIP() << "make_demo_data is not built";
    // An empty export list still parses, but there are no guard break values to find in it. The
    // weapon table must then load without them and say so, instead of failing as a whole.
    s.write("json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json", "[]");
    const SimData data = sim_data_load(s.root());
    ASSERT_TRUE(data.weapons);
    // Searched by prefix, not by index, because the battle values report a line of their own when
    // they fail, and this file feeds them too.
    const auto line = std::find_if(data.lines.begin(), data.lines.end(),
                                   [](const auto& l) { return l.text.starts_with("weapons: "); });
    ASSERT_NE(line, data.lines.end()) << fmt::format("{}", texts(data));
    EXPECT_NE(line->text.find("left out: [\"guard breaks: "), std::string::npos) << line->text;
    EXPECT_EQ(line->level, whorl::LogLevel::Info);
}

TEST(SimDataLoad, WithoutTheConfigurationOnlyTheTableFreePiecesLoad) {
    testing::ScratchRoot s("sim_data_empty");
    const SimData data = sim_data_load(s.root());
    EXPECT_FALSE(data.tables);
    ASSERT_TRUE(data.config_error);
    // An empty root has to count as missing configuration, which is a different kind of error from
    // one that is there but cannot be read.
    EXPECT_EQ(data.config_error->kind, ConfigLoadError::Kind::Missing);
    EXPECT_FALSE(data.game.tables);
    EXPECT_TRUE(data.lines.empty());
    EXPECT_TRUE(data.class_skills.classes.empty());
    EXPECT_FALSE(data.fighter_skills);
    EXPECT_FALSE(data.curve);
    EXPECT_TRUE(data.monsters.empty());
    EXPECT_TRUE(data.monster_kit_errors.empty()) << "without the curve no row is judged";
    whorl::World world;
    // Inserting must also work on a load that failed: empty pieces are passed over, and no empty
    // resource is put in their place.
    sim_data_insert(world, data);
    EXPECT_FALSE(world.has_resource<GameData>());
    EXPECT_FALSE(world.has_resource<ThrowableSpecs>());
}

// The other attack comes first and has an earlier window, so code that took the first ability
// instead of looking for AM_Treant_Attack2 would get 0.1 s, or 3 ticks, and fail. Without the
// ability, with_window has no effect.
MonsterKit treant_kit(bool with_ability, bool with_window) {
    MonsterKit kit;
    kit.name = "Treant";
    KitAbility other;
    other.name = "AM_Treant_Attack1";
    other.windows = {{0.1f, 0.2f}};
    kit.abilities.push_back(other);
    if (with_ability) {
        KitAbility attack;
        attack.name = "AM_Treant_Attack2";
        if (with_window) attack.windows = {{0.4f, 0.6f}, {0.9f, 1.0f}};
        attack.cooldown = 1.5f;
        kit.abilities.push_back(attack);
    }
    return kit;
}

// Keeps three states of the Treant kit apart: nullopt leaves no entry at all, an error is stored
// as an entry that failed, and a kit is stored as loaded. A nullopt curve stands for a curve table
// that was not decoded.
MonsterKits kits_of(std::optional<MonsterCurveTable> curve, std::optional<whorl::Result<MonsterKit>> treant) {
    MonsterKits out;
    out.curve = std::move(curve);
    if (treant) out.kits.emplace("Treant", std::move(*treant));
    return out;
}

TEST(TreantValues, ComeFromTheTreantKitAndTheDryadRow) {
    const MonsterCurveTable curve = {{"DryadSummoned", {{"SightDistanceBase", 800.0}}}};
    auto values = monster_treant_values(kits_of(curve, treant_kit(true, true)));
    ASSERT_TRUE(values) << values.error().chain();
    EXPECT_EQ(values->sight_distance, 800.0f);
    // 0.4 s at 30 ticks a second is 12. The second window, from 0.9 s, would give 27.
    EXPECT_EQ(values->attack_hit_tick, 12u) << "the first window's start, 0.4 s, in ticks";
    // This is the 1.5 that treant_kit sets as the attack's cooldown.
    EXPECT_EQ(values->attack_value, 1.5f);
}

TEST(TreantValues, EachMissingInputSaysWhich) {
    const MonsterCurveTable curve = {{"DryadSummoned", {{"SightDistanceBase", 800.0}}}};
    // The table is there but lacks the wanted row, which must read differently from having no
    // table.
    const MonsterCurveTable no_row = {{"Dummy", {}}};
    const whorl::Result<MonsterKit> failed = std::unexpected(whorl::Error("no ability set in M_Treant"));
    const struct {
        MonsterKits kits;
        const char* error;
    } cases[] = {
        {kits_of(std::nullopt, treant_kit(true, true)), "MonsterAttributeCurve not decoded"},
        {kits_of(no_row, treant_kit(true, true)), "no DryadSummoned row"},
        {kits_of(curve, std::nullopt), "no Treant kit"},
        {kits_of(curve, failed), "no ability set in M_Treant"},
        {kits_of(curve, treant_kit(false, false)), "treant AM_Treant_Attack2"},
        {kits_of(curve, treant_kit(true, false)), "treant hit window"},
    };
    for (const auto& c : cases) {
        auto values = monster_treant_values(c.kits);
        ASSERT_FALSE(values) << c.error;
        // The whole chain is compared, so the kit's own error has to come through with nothing
        // wrapped around it.
        EXPECT_EQ(values.error().chain(), c.error);
    }
}

}  // namespace
}  // namespace gs_sim
