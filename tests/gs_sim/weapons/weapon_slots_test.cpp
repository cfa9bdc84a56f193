/*
 * Checks the switch between two worn weapon sets and the buffs that a monster's attack gives to
 * those around it. Each test builds its own world, calls the function under test directly and
 * reads components and events back, without running a whole tick. Time moves by writing TickCount
 * by hand, and the expected end ticks follow from seconds at 30 ticks a second. switch_weapon_set
 * starts a switch, and weapon_slots_system then decides by tick whether an attack press counts.
 */
#include "gs_sim/weapons/weapon_slots.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/weapons/weapons.hpp"

namespace gs_sim {
namespace {

using testing::Sim;
using P = EnItemWearingPart;

struct SwitchWorld {
    Sim sim;
    SimId hero;
    whorl::Entity e;
    // With second_weapon false the second pair still holds its left item, uid 4, so a test can
    // show that a left item alone is not enough to switch to.
    explicit SwitchWorld(bool second_weapon = true) {
        WeaponTable table;
        table.switch_secs = 0.5f;
        table.switch_cooldown_secs = 1.0f;
        sim.world().insert_resource(std::move(table));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        Inventory inv;
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = ItemInstance{1, {11, {}, {}}, 1};
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON}] = ItemInstance{4, {14, {}, {}}, 1};
        if (second_weapon)
            inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON}] = ItemInstance{3, {13, {}, {}}, 1};
        sim.world().insert(e, std::move(inv));
        if (!sim.world().get<Melee>(e)) sim.world().insert(e, Melee{});
    }
    whorl::World& w() { return sim.world(); }
    void at(std::uint64_t tick) { w().resource_mut<TickCount>().value = tick; }
    std::vector<std::string_view> notices() {
        std::vector<std::string_view> out;
        for (const auto& ev : w().resource<SimEvents>().events())
            if (ev.kind == SimEventKind::Notice) out.push_back(ev.text);
        return out;
    }
    // An empty slot gives 0, so the items under test need uids other than 0.
    std::uint32_t uid_at(P::Kind part) {
        const auto& worn = w().get<Inventory>(e)->worn;
        auto it = worn.find(P{part});
        return it == worn.end() ? 0 : it->second.uid;
    }
};

TEST(WeaponSlots, SwitchTimingPressesAndCooldown) {
    SwitchWorld t;
    t.at(100);
    switch_weapon_set(t.w(), t.hero, t.e);
    const WeaponSlots* s = t.w().get<WeaponSlots>(t.e);
    ASSERT_TRUE(s);
    // 0.5 s is 15 ticks, so 100 + 15 = 115. The cooldown also starts at 100, not at the end of the
    // switch, and gives 100 + 30 = 130.
    EXPECT_EQ(s->switch_end_tick, 115u);
    EXPECT_EQ(s->cooldown_end_tick, 130u);
    EXPECT_TRUE(s->second_set_active);
    // The pairs trade places slot by slot: 3 and 4 move to pair 1, and 1 goes to pair 2. Pair 1
    // had no left item, so the left slot of pair 2 ends up empty instead of keeping 4.
    EXPECT_EQ(t.uid_at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON), 3u);
    EXPECT_EQ(t.uid_at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON), 4u);
    EXPECT_EQ(t.uid_at(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON), 1u);
    EXPECT_EQ(t.uid_at(P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON), 0u);
    // A press at 110 is dropped, one at 115 counts.
    t.at(110);
    t.w().get_mut<Melee>(t.e)->attack_request = 0;
    weapon_slots_system(t.w());
    EXPECT_EQ(t.w().get<Melee>(t.e)->attack_request, kNoAttackRequest);
    // The end tick is exclusive: at 115 the switch is over. The cooldown runs on to 130 but does
    // not block attacks.
    t.at(115);
    t.w().get_mut<Melee>(t.e)->attack_request = 0;
    weapon_slots_system(t.w());
    EXPECT_EQ(t.w().get<Melee>(t.e)->attack_request, 0);
    t.w().get_mut<Melee>(t.e)->attack_request = kNoAttackRequest;
    // Busy while running, cooling down after.
    t.at(110);
    // At 110 both the switch and the cooldown still run. The notice says busy, so a running switch
    // takes precedence over the cooldown.
    switch_weapon_set(t.w(), t.hero, t.e);
    t.at(120);
    switch_weapon_set(t.w(), t.hero, t.e);
    EXPECT_EQ(t.notices(), (std::vector<std::string_view>{"busy", "weapon switch cooling down"}));
    t.at(130);
    switch_weapon_set(t.w(), t.hero, t.e);
    EXPECT_FALSE(t.w().get<WeaponSlots>(t.e)->second_set_active);
    EXPECT_EQ(t.uid_at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON), 1u);
    // Two accepted and two refused switches leave two events. The system does not run after the
    // last switch, so that event comes from switch_weapon_set itself.
    std::size_t done = 0;
    for (const auto& ev : t.w().resource<SimEvents>().events())
        if (ev.kind == SimEventKind::WeaponSetSwitched) ++done;
    EXPECT_EQ(done, 2u);
}

TEST(WeaponSlots, Refusals) {
    SwitchWorld t(false);
    switch_weapon_set(t.w(), t.hero, t.e);
    SwitchWorld u;
    u.w().get_mut<Melee>(u.e)->attack = MeleeAttack{};  // a swing outside any cancel window
    switch_weapon_set(u.w(), u.hero, u.e);
    EXPECT_EQ(t.notices(), std::vector<std::string_view>{"no weapon in the other set"});
    EXPECT_EQ(u.notices(), std::vector<std::string_view>{"busy"});
    // A refused switch must not leave a WeaponSlots component behind.
    EXPECT_FALSE(u.w().get<WeaponSlots>(u.e));
    Sim bare;
    const SimId id = bare.spawn(Kind::Monster, {0, 0, 0});
    bare.world().remove<Inventory>(bare.entity(id));
    switch_weapon_set(bare.world(), id, bare.entity(id));
    ASSERT_EQ(bare.notices().size(), 1u);
    EXPECT_EQ(bare.notices()[0].text, "actor has no inventory");
}

// A monster whose kit attack 0 gives area buffs, with three others around it.
struct BuffRing {
    Sim sim;
    whorl::Entity caster;
    std::vector<whorl::Entity> around;
    // The caster's kit has one attack, so 0 is the one valid index. The others are spawned in list
    // order, which gives around[1] the lower id of the two at equal distance.
    explicit BuffRing(KitAreaBuffs buffs) {
        const SimId c = sim.spawn(Kind::Monster, {0, 0, 100});
        caster = sim.entity(c);
        MonsterKit kit;
        kit.abilities.resize(1);
        kit.abilities[0].area_buffs = std::move(buffs);
        sim.world().insert(caster, std::move(kit));
        sim.world().insert(caster, Health{10, 10});
        // At 300, 100 (tagged 7) and 100 again (tagged 7 and 9), then a dead one at 50.
        const std::vector<std::pair<glm::vec3, std::vector<std::uint32_t>>> others{
            {{300, 0, 100}, {}}, {{0, 100, 100}, {7}}, {{-100, 0, 100}, {7, 9}}, {{50, 0, 100}, {}}};
        for (std::size_t i = 0; i < others.size(); ++i) {
            const SimId id = sim.spawn(Kind::Monster, others[i].first);
            const whorl::Entity e = sim.entity(id);
            sim.world().insert(e, Health{i == 3 ? 0.0 : 10.0, 10});
            MonsterKit k;
            k.granted_tags = others[i].second;
            sim.world().insert(e, std::move(k));
            around.push_back(e);
        }
    }
    std::vector<BuffKind> kinds(whorl::Entity e) {
        std::vector<BuffKind> out;
        if (const Buffs* b = sim.world().get<Buffs>(e))
            for (const auto& x : b->list) out.push_back(x.kind());
        return out;
    }
};

TEST(AreaBuffs, RulesPickTheirTargets) {
    using R = KitAreaBuffs::Rule;
    const std::vector<BuffKind> speed{BuffKind::SpeedChange};
    const std::vector<BuffKind> none{};
    {
        // Range 150 leaves out the one at 300, and the caster itself is no candidate although its
        // distance is 0.
        BuffRing t(KitAreaBuffs{.rule = R::Nearest, .range = 150, .duration = 1, .magnitude = 40});
        weapon_slots_apply_area_buffs(t.sim.world(), t.caster, 0);
        // Two at 100: the lower id wins; the dead one at 50 is no candidate.
        EXPECT_EQ(t.kinds(t.around[1]), speed);
        EXPECT_EQ(t.kinds(t.around[2]), none);
        EXPECT_EQ(t.kinds(t.around[3]), none);
        EXPECT_EQ(t.kinds(t.caster), none);
        // One second of duration is stored as 30 ticks.
        EXPECT_EQ(t.sim.world().get<Buffs>(t.around[1])->list[0].remaining, 30u);
        EXPECT_EQ(t.sim.world().get<Buffs>(t.around[1])->list[0].source, kSkillMonsterAbility);
    }
    {
        BuffRing t(KitAreaBuffs{.rule = R::Filter, .range = 400, .excluded_tags = {9},
                                .duration = 1, .magnitude = 40});
        weapon_slots_apply_area_buffs(t.sim.world(), t.caster, 0);
        // An empty required list takes every one in range without an excluded tag.
        EXPECT_EQ(t.kinds(t.around[0]), speed);
        EXPECT_EQ(t.kinds(t.around[1]), speed);
        // This one carries both 7 and 9; a single excluded tag is enough to reject it.
        EXPECT_EQ(t.kinds(t.around[2]), none);
    }
    {
        BuffRing t(KitAreaBuffs{.rule = R::Filter, .range = 400, .required_tags = {7},
                                .duration = 1, .granted_tags = {5, 6}});
        weapon_slots_apply_area_buffs(t.sim.world(), t.caster, 0);
        EXPECT_EQ(t.kinds(t.around[0]), none);
        // With no magnitude there is no SpeedChange, and each granted tag becomes a buff of its
        // own, so 5 and 6 give two entries.
        EXPECT_EQ(t.kinds(t.around[2]), (std::vector<BuffKind>{BuffKind::GrantedTag, BuffKind::GrantedTag}));
    }
    {
        // No speed change and no tags: only the slow.
        BuffRing t(KitAreaBuffs{.rule = R::Self, .duration = 2, .slow = 0.3});
        weapon_slots_apply_area_buffs(t.sim.world(), t.caster, 0);
        EXPECT_EQ(t.kinds(t.caster), (std::vector<BuffKind>{BuffKind::Slow}));
        weapon_slots_apply_area_buffs(t.sim.world(), t.caster, 1);  // no such attack: nothing
        EXPECT_EQ(t.kinds(t.caster).size(), 1u);
    }
}

}  // namespace
}  // namespace gs_sim
