// The legendary passives and the druid's treant on the demo data root, as
// the build writes them: the throwing shield's projectile and life steal
// loaded from its legendary rule and played in the tick, and a treant whose
// numbers come from the demo Treant kit and its curve row.
#include <gtest/gtest.h>

#include <filesystem>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/skills/affix_passives.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "demo_data/skills.hpp"

namespace gs_sim {
namespace {

using Part = EnItemWearingPart;
using skill::kForceOfNature;

// The data root lies under the build directory, so the demo data must have been written there
// before these tests run.
std::filesystem::path demo_root_path() { return std::filesystem::path(GS_BINARY_DIR) / "demo_data"; }

// Scans the events the world still holds, without draining them, so the count covers earlier ticks
// too, not just the last one. For a Hit, ids[0] is the attacker, bytes[2] the source category and
// bytes[3] the value within that category. Both bytes have to match, which keeps plain blows out
// of a count of skill hits.
int count_hits(testing::Sim& sim, SimId attacker, std::uint8_t category, std::uint8_t value) {
    int n = 0;
    for (const SimEvent& e : sim.world().resource<SimEvents>().events())
        if (e.kind == SimEventKind::Hit && e.ids[0] == attacker && e.bytes[2] == category &&
            e.bytes[3] == value)
            ++n;
    return n;
}

// The combatant command is queued here, so the caller has to tick before it relies on the monster.
// The million health keeps it standing through the whole script.
SimId monster(testing::Sim& sim, glm::vec3 at) {
    const SimId id = sim.spawn(Kind::Monster, at);
    sim.push(cmd::MakeCombatant{Combatant{}, id, 1.0e6});
    return id;
}

// Runs in two halves: the loaded rule is checked first, then the same table is played in a world,
// so a failure shows whether loading or play broke. The presses that follow depend on their order,
// because the cooldown and the event log carry over from one to the next.
TEST(DemoAffixes, TheThrowingShieldThrowsBouncesAndStealsLife) {
    auto tables = load_config_tables(demo_root_path());
    ASSERT_TRUE(tables);
    testing::FixtureRoot demo(demo_root_path());
    auto loaded = affixes_load_passives(demo.root, *tables);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    ASSERT_TRUE(loaded->table.items.contains(gs_demo::kDemoThrowingShield));
    const auto& passives = loaded->table.items.at(gs_demo::kDemoThrowingShield);
    // The checks below index the list by position, the projectile at 0 and the life steal at 1.
    // The size and the held alternative are asserted first because std::get throws on the wrong
    // alternative.
    ASSERT_EQ(passives.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<passive::ShieldProjectile>(passives[0].passive));
    const auto& shield = std::get<passive::ShieldProjectile>(passives[0].passive);
    EXPECT_EQ(shield.max_hit_count, 2u);
    EXPECT_EQ(shield.cooldown_secs, 4.0f);
    ASSERT_TRUE(std::holds_alternative<passive::LifeStealWhileHit>(passives[1].passive));
    EXPECT_EQ(std::get<passive::LifeStealWhileHit>(passives[1].passive).stack_limit, 3u);

    testing::Sim sim(3);
    // The table is moved out of the load result here, so checks on the loaded rule belong above
    // this line.
    sim.world().insert_resource(std::move(loaded->table));
    sim.floor();
    const SimId hero = sim.spawn(Kind::Player, {0, 0, 90});
    Combatant c;
    c.attack[12] = 40.0;
    sim.push(cmd::MakeCombatant{c, hero, 1000.0});
    const SimId near = monster(sim, {150, 0, 90});
    // The far monster stands about 282 cm from the near one (270 ahead, 80 aside), close enough
    // for the shield to bounce across.
    const SimId far = monster(sim, {420, 80, 90});
    sim.tick();
    const whorl::Entity e = sim.entity(hero);
    Inventory inv;
    // The shield is put straight into the left weapon slot, with no wear edit. Inserting the
    // inventory sets the whole component, so the hero wears nothing else.
    inv.worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}] =
        ItemInstance{1, {gs_demo::kDemoThrowingShield, {}, {}}, 1};
    sim.world().insert(e, std::move(inv));

    // Guarding, the attack press throws the shield instead of striking.
    sim.push(cmd::Secondary{hero, 1});
    // One tick lets the guard command take hold before the attack press arrives; the throw depends
    // on a guard that is already up.
    sim.tick();
    sim.push(cmd::Attack{hero, 0});
    sim.tick(40);
    // Counts over the whole log, so the result is a running total: 1 after the first throw, and
    // still 1 at the end if nothing more was thrown.
    auto actives = [&] {
        int n = 0;
        for (const SimEvent& ev : sim.world().resource<SimEvents>().events())
            if (ev.kind == SimEventKind::AffixActive && ev.ids[0] == hero) ++n;
        return n;
    };
    EXPECT_EQ(actives(), 1);
    EXPECT_GE(count_hits(sim, hero, kHitSourceSkill, kSkillItem), 2);  // thrown, then bounced on
    // The flag stays false when the far monster has no Buffs at all. A Slow on it shows that the
    // shield reached the second target and did not just strike the near one twice.
    bool slowed_far = false;
    if (const Buffs* b = sim.world().get<Buffs>(sim.entity(far)))
        slowed_far = b->has(BuffKind::Slow);
    EXPECT_TRUE(slowed_far);

    // Unguarded, two blows: the life steal stacks on the hero.
    sim.push(cmd::Secondary{hero, 0});
    sim.tick();
    // Each press gets 40 ticks to land before the next, so the two blows count apart.
    for (int i = 0; i < 2; ++i) {
        sim.push(cmd::Attack{hero, 0});
        sim.tick(40);
    }
    // Stacks on an actor are told apart by an id made from the passive's name, so other affix
    // stacks in the same list are passed over.
    const std::uint32_t leech = affix_passive_id("GA_ZHQ_Affix_LifeStealWhileHit");
    std::uint8_t stacks = 0;
    if (const Buffs* b = sim.world().get<Buffs>(e))
        for (const BuffEntry& entry : b->list)
            if (const auto* s = std::get_if<buff::AffixStack>(&entry.payload); s && s->id == leech)
                stacks = s->stacks;
    // Two lies under the stack limit of 3 checked above, so this measures one stack for each blow
    // and not the cap.
    EXPECT_EQ(stacks, 2u);
    // Guarding again once the throw has cooled down, a heavy press throws nothing.
    sim.push(cmd::Secondary{hero, 1});
    // The heavy press comes 271 ticks after the throwing one (40 + 1 + 80 + 150), so the unchanged
    // count rests on the kind of press and not on the cooldown.
    sim.tick(150);
    sim.push(cmd::Attack{hero, 1});
    sim.tick(40);
    EXPECT_EQ(actives(), 1);
    (void)near;
}

// Derives the treant's numbers from the kit and the curve row, hands them to the druid's tables,
// and then checks that a cast in a live world ends in a hit.
TEST(DemoAffixes, TheTreantFromTheDemoKitStrikesForTheDruid) {
    auto tables = load_config_tables(demo_root_path());
    ASSERT_TRUE(tables);
    testing::FixtureRoot demo(demo_root_path());
    const MonsterBpTable bps = load_monster_bp(demo.root);
    const RootMotionTable motion = load_root_motion(demo.root);
    KitBuild ctx = KitBuild::at(demo.root, bps, motion);
    auto kit = monster_kit_build(ctx, *monster_table_lookup("Treant"));
    ASSERT_TRUE(kit) << kit.error().chain();
    // The numbers the game-data build takes for the druid: the second
    // attack's first hit window and its cooldown, the summoned row's sight.
    const KitAbility* attack = nullptr;
    // The pointer aims into the kit's own ability list, so the kit has to stay alive and unchanged
    // while it is used.
    for (const auto& a : kit->abilities)
        if (a.name == "AM_Treant_Attack2") attack = &a;
    ASSERT_NE(attack, nullptr);
    ASSERT_FALSE(attack->windows.empty());
    const MonsterCurveTable* curve = ctx.curve_table();
    ASSERT_NE(curve, nullptr);
    const auto row = curve->find("DryadSummoned");
    ASSERT_NE(row, curve->end());
    AttributeMap attrs(row->second.begin(), row->second.end());
    // The hit tick is the start of the first hit window converted to simulation ticks. Sight is
    // narrowed to float here, so the exact comparison below is between equal types.
    TreantValues values{static_cast<float>(attr_map_read_senses(attrs).sight),
                        ticks_div(attack->windows.front().first), attack->cooldown};
    EXPECT_GT(values.sight_distance, 0.0f);
    // Career 8 has to yield the DruidPanther alternative; the values are passed in because the
    // treant's numbers come from the monster data.
    auto params = class_skills_load_tables(demo.root, *tables, EnRoleCareerType::from_number(8), values);
    ASSERT_TRUE(params) << params.error().chain();
    const auto* druid = std::get_if<class_params::DruidPanther>(&*params);
    ASSERT_NE(druid, nullptr);
    EXPECT_EQ(druid->treant_sight_distance, values.sight_distance);
    // A hit tick of 0 is raised to 1, so the treant's blow lands at the earliest one tick into its
    // attack.
    EXPECT_EQ(druid->treant_attack_hit_tick, std::max<std::uint32_t>(values.attack_hit_tick, 1));

    testing::Sim sim(4);
    sim.floor();
    const SimId hero = sim.spawn(Kind::Player, {0, 0, 90});
    const whorl::Entity e = sim.entity(hero);
    Combatant c;
    c.attack[12] = 40.0;
    sim.push(cmd::MakeCombatant{c, hero, 1000.0});
    const SimId target = sim.spawn(Kind::Dummy, {300, 0, 90});
    sim.push(cmd::MakeCombatant{Combatant{}, target, 1.0e6});
    sim.tick();
    sim.world().insert(e, class_kit_new(*params));
    // Power kind 2 is natural energy, and it starts full at 100 of 100.
    sim.world().insert(e, Power{100.0, 100.0, 0.0, 2});
    sim.push(cmd::UseSkill{hero, kForceOfNature});
    sim.tick(5);
    // The skill is cast by a press and a release five ticks apart. The 200 ticks after it leave
    // the treant time to find the dummy and strike.
    sim.push(cmd::ReleaseClassSkill{hero, kForceOfNature});
    sim.tick(200);
    int trees = 0;
    for (const SimEvent& ev : sim.world().resource<SimEvents>().events())
        if (ev.kind == SimEventKind::ClassSkillCast && ev.bytes[1] == kForceOfNature) ++trees;
    // Press and release together log one cast, not two.
    EXPECT_EQ(trees, 1);
    // The treant's blows are credited to the hero, with the skill as their source, so they are
    // looked up under the hero's id.
    EXPECT_GE(count_hits(sim, hero, kHitSourceSkill, kForceOfNature), 1);
}

}  // namespace
}  // namespace gs_sim
