// The demo data root's two legendary shields worn in a headless run, as the
// build writes them: a Fighter on the demo crypt's first floor takes the
// demo sword and a shield from its backpack through the wear edit and plays
// what the shield's passives do, the legendary shield's burst of speed when
// a guard in the front arc takes a blow, the throwing shield's throw from a
// raised guard that strikes and bounces on.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "demo_data/skills.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/skills/affix_passives.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "support/demo_run_data.hpp"

namespace gs_sim {
namespace {

using Part = EnItemWearingPart;

struct Armed {
    std::vector<SimId> others;  // the actors set around the hero, in the order given
    std::size_t from = 0;       // the log's first event of the script
    float yaw = 0.0f;
    bool ok = false;
};

using support::bag_uid;

// A new Fighter at the first floor's start wearing the demo sword and
// `shield` through the wear edit, with actors of `kind` at the given
// (ahead, left) offsets, each a combatant of 40 physical attack facing the
// hero. The floor's monsters are taken away, so that nothing else fights.
Armed arm(Scenario& s, std::int32_t shield, Kind kind, std::vector<glm::vec2> offsets) {
    Armed out;
    const bool started = support::start_fighter_among(s, kind, offsets);
    EXPECT_TRUE(started);
    if (!started) return out;
    out.yaw = s.plan.floors.front().start_yaw;
    for (std::int32_t item : {gs_demo::kDemoSwordItem, shield})
        s.push(cmd::InventoryEdit{edit::GiveItem{s.hero, item, 1}});
    s.push(cmd::SetAim{s.hero, out.yaw, 0.0f});
    s.tick();
    for (const SimEvent& ev : s.log)
        if (ev.kind == SimEventKind::Spawned && ev.bytes[0] == static_cast<std::uint8_t>(kind) &&
            ev.ids[0] != s.hero)
            out.others.push_back(ev.ids[0]);
    EXPECT_EQ(out.others.size(), offsets.size());
    for (SimId m : s.living_monsters()) s.push(cmd::Despawn{m});
    Combatant fighter;
    fighter.attack[12] = 40.0;
    for (SimId o : out.others) {
        s.push(cmd::MakeCombatant{fighter, o, 1.0e7});
        const glm::vec3 d = *s.position(s.hero) - *s.position(o);
        s.push(cmd::SetAim{o, std::atan2(d.y, d.x), 0.0f});
    }
    const std::uint32_t sword = bag_uid(s, gs_demo::kDemoSwordItem);
    const std::uint32_t held = bag_uid(s, shield);
    EXPECT_NE(sword, 0u);
    EXPECT_NE(held, 0u);
    s.push(cmd::InventoryEdit{edit::Wear{Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}, s.hero, sword}});
    s.push(cmd::InventoryEdit{edit::Wear{Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}, s.hero, held}});
    s.tick();
    const Inventory* inv = s.carried();
    EXPECT_TRUE(inv != nullptr &&
                inv->worn.contains(Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}) &&
                inv->worn.at(Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}).item.item_id == shield);
    for (const SimEvent& ev : s.log)
        if (ev.kind == SimEventKind::Notice) ADD_FAILURE() << "arming: " << ev.text;
    out.from = s.log.size();
    out.ok = true;
    return out;
}

struct Blow {
    SimId from;
    bool guarded;
    double damage;
};

// Hits on `target` from any of `from`, in order.
std::vector<Blow> blows_on(const Scenario& s, std::size_t start, SimId target) {
    std::vector<Blow> out;
    for (std::size_t i = start; i < s.log.size(); ++i) {
        const SimEvent& ev = s.log[i];
        if (ev.kind == SimEventKind::Hit && ev.ids[1] == target)
            out.push_back({ev.ids[0], ev.bytes[1] != 0, ev.f64s[0]});
    }
    return out;
}

// The hero's speed-burst stacks from the legendary shield's passive.
std::uint8_t burst_stacks(const Scenario& s) {
    const std::uint32_t id = affix_passive_id("GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed");
    const auto e = s.world().resource<SimIndex>().get(s.hero);
    const Buffs* b = e ? s.world().get<Buffs>(*e) : nullptr;
    if (b == nullptr) return 0;
    for (const BuffEntry& x : b->list)
        if (const auto* st = x.as<buff::AffixStack>(); st && st->id == id) return st->stacks;
    return 0;
}

// The hero raises the guard and holds it; the dummy behind strikes first,
// then the one in front, each with the default light blow that lands 12
// ticks after its press. Then the guard is let go and raised again just
// before the front dummy's second blow. The guard stands for all three
// (the hit's guard flag), but only the front blows fall in its 60 degree
// arc: they give the shield's speed burst, and the one that lands within
// the sword's 0.1 s of the guard's raising is stopped whole. A Fighter's
// guard takes nothing off a blow that is not stopped so (its guard
// reduction is 0), so the other two land in full.
TEST(DemoShields, TheLegendaryShieldsGuardTakesTheFrontBlowAndBurstsTheHerosSpeed) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 7);
    const Armed a = arm(s, gs_demo::kDemoLegendaryShield, Kind::Dummy, {{120, 0}, {-120, 0}});
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.others.size(), 2u);
    const SimId front = a.others[0], back = a.others[1];
    std::vector<std::uint8_t> stacks;  // the burst's stacks before each blow lands
    for (int i = 0; i < 140; ++i) {
        if (i == 0) s.push(cmd::Secondary{s.hero, 1});
        if (i == 30) s.push(cmd::Attack{back, 0});
        if (i == 60) s.push(cmd::Attack{front, 0});
        if (i == 80) s.push(cmd::Secondary{s.hero, 0});  // down 0.3 s later
        if (i == 100) s.push(cmd::Attack{front, 0});
        if (i == 111) s.push(cmd::Secondary{s.hero, 1});
        s.tick();
        if (i == 29 || i == 59 || i == 99 || i == 139) stacks.push_back(burst_stacks(s));
    }
    const Combatant& hero = *s.world().get<Combatant>(*s.world().resource<SimIndex>().get(s.hero));
    EXPECT_EQ(hero.guard_reduction, 0.0);
    const std::vector<Blow> blows = blows_on(s, a.from, s.hero);
    ASSERT_EQ(blows.size(), 3u);
    EXPECT_EQ(blows[0].from, back);
    EXPECT_EQ(blows[1].from, front);
    EXPECT_EQ(blows[2].from, front);
    for (const Blow& b : blows) EXPECT_TRUE(b.guarded);
    EXPECT_GT(blows[0].damage, 0.0);
    EXPECT_EQ(blows[1].damage, blows[0].damage);
    EXPECT_EQ(blows[2].damage, 0.0);
    // None before the front blows; one from the first, refreshed by the second.
    EXPECT_EQ(stacks, (std::vector<std::uint8_t>{0, 0, 1, 1}));
}

// With the throwing shield worn, the attack press from a raised guard
// throws the shield: it flies at the nearest dummy in its cone, strikes it
// and bounces on to the next within 400 cm, the second of its two hits,
// slowing each. A press during the 4 s cooldown is a plain swing; the press
// after it throws again.
TEST(DemoShields, TheThrowingShieldFliesFromARaisedGuardStrikesTwiceAndCoolsDown) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 7);
    const Armed a = arm(s, gs_demo::kDemoThrowingShield, Kind::Dummy,
                        {{400, 0}, {450, 200}, {450, -900}});
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.others.size(), 3u);
    std::map<SimId, int> struck;  // the shield's hits by dummy
    std::vector<int> thrown_at;
    int slowed = 0;
    for (int i = 0; i < 200; ++i) {
        if (i == 0) s.push(cmd::Secondary{s.hero, 1});
        if (i == 10 || i == 40 || i == 150) s.push(cmd::Attack{s.hero, 0});
        const std::size_t seen = s.log.size();
        s.tick();
        for (std::size_t k = seen; k < s.log.size(); ++k) {
            const SimEvent& ev = s.log[k];
            if (ev.kind == SimEventKind::AffixActive && ev.ids[0] == s.hero) thrown_at.push_back(i);
            if (ev.kind == SimEventKind::Hit && ev.ids[0] == s.hero && ev.bytes[2] == kHitSourceSkill &&
                ev.bytes[3] == kSkillItem)
                struck[ev.ids[1]] += 1;
        }
        if (i == 30) {
            for (SimId o : a.others) {
                const Buffs* b = s.world().get<Buffs>(*s.world().resource<SimIndex>().get(o));
                slowed += b != nullptr && b->has(BuffKind::Slow);
            }
        }
    }
    // The 4 s cooldown runs from the first throw at 10: the press at 40
    // is refused by it, the one at 150 throws.
    EXPECT_EQ(thrown_at, (std::vector<int>{10, 150}));
    EXPECT_EQ(struck, (std::map<SimId, int>{{a.others[0], 2}, {a.others[1], 2}}));
    EXPECT_EQ(slowed, 2);
}

}  // namespace
}  // namespace gs_sim
