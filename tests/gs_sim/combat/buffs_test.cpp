/*
 * Checks timed effects on actors: how entries are added and replaced, how they pulse and run out,
 * and how they change healing, stats, damage taken and life leech. Tests put entries on with
 * add_buff, then either call one rule function directly or step buffs_system alone, where one call
 * stands for one tick at 30 ticks a second. Results are read back from Health, from the Buffs list
 * and from the SimEvents log, which keeps growing over the runs of a test. Entries of one kind
 * need different sources to stand side by side, which is why several tests pass unusual source
 * numbers.
 */
#include "gs_sim/combat/buffs.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// A dummy with health, standing at `at`, in a world without floors: the
// buffs system needs no physics step to act.
struct Actor {
    // Both handles are kept because they serve different ends: attacker fields and events hold the
    // id, components hang on the entity, and the heal and leech calls take both.
    SimId id;
    whorl::Entity e;
};
// Inserts Health but no Buffs. The component first appears with the first add_buff, so its absence
// shows that an actor was given nothing.
Actor actor(Sim& sim, glm::vec3 at, double health = 100.0, double max = 100.0) {
    SimId id = sim.spawn(Kind::Dummy, at);
    whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{health, max});
    return {id, e};
}

// Elapsed starts at 0, so the first pulse comes after one whole interval. Two entries of one kind
// with the default source replace each other.
BuffEntry entry(BuffPayload p, std::uint32_t remaining = 100, SkillKind source = kSkillItem) {
    return BuffEntry{.payload = p, .remaining = remaining, .elapsed = 0, .source = source};
}

// The actor must already have been given a buff, as the component is read without a null check.
// The reference is to the live list and shows later changes.
const std::vector<BuffEntry>& list_of(Sim& sim, whorl::Entity e) {
    return sim.world().get<Buffs>(e)->list;
}

// Returns copies in log order. Events of earlier runs are included, so a test that wants the
// effect of one run compares counts before and after it.
std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& ev : sim.world().resource<SimEvents>().events()) {
        if (ev.kind == kind) out.push_back(ev);
    }
    return out;
}

// Runs only the buffs system, `n` times.
void run_buffs(Sim& sim, int n) {
    for (int i = 0; i < n; ++i) buffs_system(sim.world());
}

// A replacement erases the old entry and appends the new one instead of overwriting in place. The
// blessing's slow therefore moves to index 0 and the second item slow stands behind it.
TEST(Buffs, AddReplacesSameKindAndSourceOnly) {
    Sim sim;
    auto a = actor(sim, {});
    add_buff(sim.world(), a.e, entry(buff::Slow{0.2}));
    add_buff(sim.world(), a.e, entry(buff::Slow{0.3}, 100, kSkillBlessing));
    add_buff(sim.world(), a.e, entry(buff::Slow{0.5}));
    const auto& l = list_of(sim, a.e);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].source, kSkillBlessing);
    EXPECT_EQ(l[1].as<buff::Slow>()->rate, 0.5);  // the new one, at the end

    // Tags and affix stacks replace only their own tag or id.
    add_buff(sim.world(), a.e, entry(buff::GrantedTag{1}));
    add_buff(sim.world(), a.e, entry(buff::GrantedTag{2}));
    add_buff(sim.world(), a.e, entry(buff::GrantedTag{1}, 7));
    add_buff(sim.world(), a.e, entry(buff::AffixStack{.stacks = 1, .id = 9}));
    add_buff(sim.world(), a.e, entry(buff::AffixStack{.stacks = 2, .id = 10}));
    int tags = 0, stacks = 0;
    for (const auto& b : list_of(sim, a.e)) {
        tags += b.kind() == BuffKind::GrantedTag;
        stacks += b.kind() == BuffKind::AffixStack;
    }
    EXPECT_EQ(tags, 2);
    EXPECT_EQ(stacks, 2);
    // Two slows come first, then tag 2 at index 2; tag 1 was removed and added again behind it
    // with 7 ticks, so it is at index 3.
    EXPECT_EQ(list_of(sim, a.e)[3].as<buff::GrantedTag>()->tag, 1u);
    EXPECT_EQ(list_of(sim, a.e)[3].remaining, 7u);
}

TEST(Buffs, HealTable) {
    struct Case {
        double current, amount, down_rate;
        double healed;
        bool event;
    };
    const Case cases[] = {
        {40, 50, 0.5, 25, true},  // reduced by the heal-receive-down
        {90, 50, 0.0, 10, true},  // capped by the missing health
        {40, 50, 1.5, 0, true},   // a rate above 1 heals nothing, the event still comes
        {100, 20, 0.0, 0, true},  // full health
        {0, 50, 0.0, 0, false},   // the dead are not healed
        {40, 0, 0.0, 0, false},   // nothing asked
    };
    for (const auto& c : cases) {
        Sim sim;
        auto a = actor(sim, {}, c.current);
        // Rows with rate 0 add no entry at all, so they also cover healing an actor that has no
        // Buffs component.
        if (c.down_rate > 0) add_buff(sim.world(), a.e, entry(buff::HealReceiveDown{c.down_rate}));
        EXPECT_DOUBLE_EQ(buffs_heal_actor(sim.world(), a.id, a.e, c.amount), c.healed);
        EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, c.current + c.healed);
        auto heals = events_of(sim, SimEventKind::Healed);
        ASSERT_EQ(heals.size(), c.event ? 1u : 0u) << c.current << " " << c.amount;
        if (c.event) {
            // The event carries what was really healed, not what was asked: 10 for a heal of 50 at
            // 90 of 100 health.
            EXPECT_DOUBLE_EQ(heals[0].f64s[0], c.healed);
        }
    }
}

// Kind alone does not settle what is harm: an affix stack goes when its speed rate is negative and
// stays when it is positive. The survivors keep their order.
TEST(Buffs, CleanseRemovesOnlyHarm) {
    Sim sim;
    auto a = actor(sim, {});
    for (BuffPayload p : {BuffPayload{buff::Bleed{}}, BuffPayload{buff::Slow{0.1}},
                          BuffPayload{buff::StatBonus{}}, BuffPayload{buff::Burning{}},
                          BuffPayload{buff::AffixStack{.id = 1, .speed_rate = -0.2}},
                          BuffPayload{buff::AffixStack{.id = 2, .speed_rate = 0.2}},
                          BuffPayload{buff::Stealth{}}}) {
        add_buff(sim.world(), a.e, entry(p));
    }
    buffs_cleanse(sim.world(), a.e);
    const auto& l = list_of(sim, a.e);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].kind(), BuffKind::StatBonus);
    EXPECT_EQ(l[1].as<buff::AffixStack>()->id, 2u);
    EXPECT_EQ(l[2].kind(), BuffKind::Stealth);
}

// A second grant joins the burning already there instead of adding an entry: stacks sum to 2 + 3 =
// 5 and the attacker becomes the latest one, while interval (0.5 s, 15 ticks) and damage stay as
// first set. It is endless because spent stacks end it, not time.
TEST(Buffs, StacksAddUpOnTheFirstBurning) {
    Sim sim;
    auto a = actor(sim, {});
    buffs_add_stacks(sim.world(), a.e, SimId{50}, StackGrant{.magnitude = 4, .secs = 0.5f, .stacks = 2});
    buffs_add_stacks(sim.world(), a.e, SimId{51}, StackGrant{.magnitude = 9, .secs = 2.0f, .stacks = 3});
    const auto& l = list_of(sim, a.e);
    ASSERT_EQ(l.size(), 1u);
    const auto* b = l[0].as<buff::Burning>();
    EXPECT_EQ(b->stacks, 5u);
    EXPECT_EQ(b->attacker, SimId{51});
    EXPECT_EQ(b->interval, 15u);  // the first grant's
    EXPECT_EQ(b->damage, 4.0);
    EXPECT_EQ(l[0].remaining, BuffEntry::kEndless);
    EXPECT_EQ(l[0].source, kSkillItem);
    // An interval below one tick is one tick.
    Sim other;
    auto c = actor(other, {});
    buffs_add_stacks(other.world(), c.e, SimId{1}, StackGrant{.magnitude = 1, .secs = 0.001f, .stacks = 1});
    EXPECT_EQ(list_of(other, c.e)[0].as<buff::Burning>()->interval, 1u);
}

TEST(Buffs, EffectiveStatsAndDefence) {
    Sim sim;
    auto a = actor(sim, {});
    add_buff(sim.world(), a.e, entry(buff::StatBonus{.attack_boost = 0.15, .resistance = 0.2}));
    add_buff(sim.world(), a.e, entry(buff::StatBonus{.attack_boost = 0.1}, 100, kSkillBlessing));
    add_buff(sim.world(), a.e, entry(buff::Stealth{.crit_damage = 0.5}));
    AttackBlock base{};
    base[14] = 1.0;
    base[19] = 2.0;
    AttackBlock out = buffs_effective_stats(sim.world(), a.e, base);
    EXPECT_DOUBLE_EQ(out[14], 1.25);
    EXPECT_DOUBLE_EQ(out[19], 2.5);
    EXPECT_DOUBLE_EQ(defence_with_buffs(sim.world(), a.e, DefenceBlock{})[0], 0.2);
}

// Each dot ends one parent prefix, and the whole tag comes last, so hashes run from the root down
// to the tag itself.
TEST(Buffs, TagHashesWalkTheParents) {
    EXPECT_EQ(tags_collect_hashes("A.B.C"),
              (std::vector<std::uint32_t>{tag_hash("A"), tag_hash("A.B"), tag_hash("A.B.C")}));
    EXPECT_EQ(tags_collect_hashes("Solo"), (std::vector<std::uint32_t>{tag_hash("Solo")}));
    // A leading dot still ends a prefix, one with no characters, and its hash is listed like any
    // other parent's.
    EXPECT_EQ(tags_collect_hashes(".X"), (std::vector<std::uint32_t>{2166136261u, tag_hash(".X")}));
    EXPECT_EQ(tag_hash(""), 2166136261u);
    EXPECT_EQ(tag_hash("a"), 0xe40c292cu);  // the published FNV-1a value
}

// A pulse every 30 runs uses up one of the 3 stacks and deals 10, whatever the number of stacks
// left: 100 - 3 x 10 = 70. The loop goes on to 100 to show that the entry is gone after the third
// pulse.
TEST(BuffsSystem, BurningPulsesThenEnds) {
    Sim sim;
    auto a = actor(sim, {}, 100);
    add_buff(sim.world(), a.e,
             BuffEntry{.payload = buff::Burning{.stacks = 3, .interval = 30, .attacker = SimId{77}, .damage = 10},
                       .remaining = BuffEntry::kEndless, .elapsed = 0, .source = kSkillItem});
    std::vector<int> pulse_runs;
    for (int run = 1; run <= 100; ++run) {
        const auto before = events_of(sim, SimEventKind::Hit).size();
        run_buffs(sim, 1);
        if (events_of(sim, SimEventKind::Hit).size() > before) pulse_runs.push_back(run);
    }
    EXPECT_EQ(pulse_runs, (std::vector<int>{30, 60, 90}));
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, 70.0);
    EXPECT_TRUE(list_of(sim, a.e).empty());
    const auto hit = events_of(sim, SimEventKind::Hit)[0];
    EXPECT_EQ(hit.bytes[2], kHitSourceStaff);
    EXPECT_EQ(hit.bytes[3], 4);
    EXPECT_EQ(hit.hit_attacker(), SimId{77});
}

// Distance is measured on the ground plane in centimetres: a move of (150, 200) is 250 cm, 2.5 m,
// for 10 damage. The 40 cm of height would make it about 10.13, which the tolerance rejects,
// though the stored position does take the new height.
TEST(BuffsSystem, BleedDealsByDistanceWalked) {
    Sim sim;
    auto a = actor(sim, {0, 0, 0});
    add_buff(sim.world(), a.e,
             entry(buff::Bleed{.interval = 10, .last_position = {0, 0, 0}, .attacker = SimId{5},
                               .damage_per_metre = 4.0},
                   1000));
    run_buffs(sim, 10);
    EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());  // standing still
    sim.world().get_mut<whorl::physics::Position>(a.e)->value = {150, 200, 40};
    run_buffs(sim, 10);
    auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].f64s[0], 2.5 * 4.0, 1e-5);
    EXPECT_EQ(hits[0].bytes[2], kHitSourceBuff);
    EXPECT_EQ(list_of(sim, a.e)[0].as<buff::Bleed>()->last_position, glm::vec3(150, 200, 40));
}

// The pulse finds the caster by the id in the entry and heals it by the fixed 6, not by a share of
// the damage: 50 becomes 56 although the target lost nothing. The hit is still logged, with 0.
TEST(BuffsSystem, FrostCurseHealsItsLivingCaster) {
    Sim sim;
    auto target = actor(sim, {});
    auto caster = actor(sim, {100, 0, 0}, 50);
    add_buff(sim.world(), target.e,
             entry(buff::FrostCurse{.interval = 5, .attacker = caster.id, .damage = 10, .heal = 6}, 1000));
    // Damage cancelled to 0 by invincibility still heals the caster.
    add_buff(sim.world(), target.e, entry(buff::Invincible{}, 1000));
    run_buffs(sim, 5);
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(target.e)->current, 100.0);
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(caster.e)->current, 56.0);
    auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].f64s[0], 0.0);
}

// Both pulses fall due in run 3. The first deals 10 to 8 health, which stops at 0, and the second
// must see the death, or there would be a second hit. Sources 1 and 2 keep the entries from
// replacing each other.
TEST(BuffsSystem, AKillByTheFirstPulseStopsTheSecond) {
    Sim sim;
    auto a = actor(sim, {}, 8);
    add_buff(sim.world(), a.e, entry(buff::DamageOverTime{.interval = 3, .attacker = SimId{1}, .damage = 10}, 50, 1));
    add_buff(sim.world(), a.e, entry(buff::DamageOverTime{.interval = 3, .attacker = SimId{2}, .damage = 10}, 50, 2));
    run_buffs(sim, 3);
    EXPECT_EQ(events_of(sim, SimEventKind::Hit).size(), 1u);
    EXPECT_EQ(events_of(sim, SimEventKind::Death).size(), 1u);
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, 0.0);
    run_buffs(sim, 1);
    EXPECT_TRUE(list_of(sim, a.e).empty());  // death empties the list
}

// In 60 runs the damage entry pulses 6 times, each logged as a hit of 0, and the ice heals at runs
// 30 and 60: 50 + 2 x 5 = 60.
TEST(BuffsSystem, FrozenTakesNothingAndHealsEverySecond) {
    Sim sim;
    auto a = actor(sim, {}, 50);
    add_buff(sim.world(), a.e, entry(buff::Frozen{.heal_per_second = 5}, 200));
    add_buff(sim.world(), a.e, entry(buff::DamageOverTime{.interval = 10, .attacker = SimId{1}, .damage = 10}, 200));
    run_buffs(sim, 60);
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, 60.0);
    auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 6u);
    for (const auto& h : hits) EXPECT_DOUBLE_EQ(h.f64s[0], 0.0);
}

// An entry leaves in the run that uses up its last tick, so 3 ticks last through runs 1 and 2 and
// end in run 3. The counter is unsigned: an entry that arrives with 0 must be dropped, not counted
// down past zero.
TEST(BuffsSystem, EntriesRunOutAfterTheirTicks) {
    Sim sim;
    auto a = actor(sim, {});
    add_buff(sim.world(), a.e, entry(buff::Slow{0.3}, 3));
    add_buff(sim.world(), a.e, entry(buff::CastLock{}, 0));
    run_buffs(sim, 1);
    EXPECT_EQ(list_of(sim, a.e).size(), 1u);  // remaining 0 on arrival goes at the next run
    run_buffs(sim, 1);
    EXPECT_EQ(list_of(sim, a.e).size(), 1u);
    run_buffs(sim, 1);
    EXPECT_TRUE(list_of(sim, a.e).empty());
}

// Defence-ups do not combine: 0.5 alone gives 40 x 0.5 = 20, where both together would give 17.
// Petrification lets 40 x 0.2 = 8 through, and a blow without an attacker is treated as a far one.
TEST(AdjustDamage, RulesInOrder) {
    struct Case {
        const char* name;
        std::vector<BuffPayload> buffs;
        float attacker_distance;  // < 0: no attacker
        double expected;
    };
    const Case cases[] = {
        {"none", {}, 100, 40},
        {"frozen", {buff::Frozen{}}, 100, 0},
        {"invincible", {buff::Invincible{}}, -1, 0},
        {"strongest defence-up", {buff::DefenceUp{0.15}, buff::DefenceUp{0.5}}, 100, 20},
        {"petrified, far shot", {buff::Petrified{0.8}}, 1000, 8},
        {"petrified, close blow", {buff::Petrified{0.8}}, 150, 40},
        {"petrified, no attacker", {buff::Petrified{0.8}}, -1, 8},
    };
    for (const auto& c : cases) {
        Sim sim;
        auto t = actor(sim, {0, 0, 0});
        // The attacker stands 500 higher than the target, so the close blow at 150 counts as close
        // only because height is left out of the distance.
        auto att = actor(sim, {c.attacker_distance < 0 ? 0.0f : c.attacker_distance, 0, 500});
        // The index serves as source; with one shared source the second defence-up would replace
        // the first and the choice of the strongest would go untested.
        for (std::size_t i = 0; i < c.buffs.size(); ++i)
            add_buff(sim.world(), t.e, entry(c.buffs[i], 100, static_cast<SkillKind>(i)));
        std::optional<whorl::Entity> from;
        if (c.attacker_distance >= 0) from = att.e;
        EXPECT_NEAR(buffs_adjust_damage(sim.world(), t.e, 40.0, from), c.expected, 1e-9) << c.name;
    }
}

// The far attacker goes first because its blow leaves both entries in place. The near one then
// uses up both in a single call: the petrification breaks and lets the full 40 through, and the
// armour answers once with a slow that takes over its source, 17.
TEST(AdjustDamage, PetrificationShattersAndIceArmourAnswers) {
    Sim sim;
    auto t = actor(sim, {0, 0, 0});
    auto near = actor(sim, {250, 0, 0});
    auto far = actor(sim, {350, 0, 0});
    add_buff(sim.world(), t.e, entry(buff::Petrified{0.8}));
    add_buff(sim.world(), t.e,
             entry(buff::IceArmorCounter{.range = 300, .slow_secs = 2.0f, .slow_rate = 0.4}, 100, 17));
    EXPECT_NEAR(buffs_adjust_damage(sim.world(), t.e, 40, far.e), 8.0, 1e-9);
    EXPECT_EQ(sim.world().get<Buffs>(far.e), nullptr);  // out of the armour's range
    EXPECT_DOUBLE_EQ(buffs_adjust_damage(sim.world(), t.e, 40, near.e), 40.0);
    EXPECT_FALSE(sim.world().get<Buffs>(t.e)->has(BuffKind::Petrified));
    EXPECT_FALSE(sim.world().get<Buffs>(t.e)->has(BuffKind::IceArmorCounter));
    const auto& slow = list_of(sim, near.e);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_DOUBLE_EQ(slow[0].as<buff::Slow>()->rate, 0.4);
    // 2 s is 60 ticks, plus one, the same sum as for an aura's slow.
    EXPECT_EQ(slow[0].remaining, 61u);
    EXPECT_EQ(slow[0].source, 17);
}

// Both close-range rules reach as far as their distance and no farther: the
// ice armour answers an attacker standing at its range, and a blow from
// 300 cm still shatters a petrified target.
TEST(AdjustDamage, TheArmourAndTheShatterReachTheirDistanceExactly) {
    // The two rules run in separate worlds so that neither can hide the other's result. At 300.0
    // both act; at 300.5 the armour stays unused and the stone lets 40 x 0.25 = 10 through.
    for (const float at : {300.0f, 300.5f}) {
        const bool within = at <= 300.0f;
        Sim sim;
        auto t = actor(sim, {0, 0, 0});
        auto a = actor(sim, {0, at, 0});
        add_buff(sim.world(), t.e,
                 entry(buff::IceArmorCounter{.range = 300, .slow_secs = 1.0f, .slow_rate = 0.5}, 100, 17));
        buffs_adjust_damage(sim.world(), t.e, 10, a.e);
        EXPECT_EQ(sim.world().get<Buffs>(a.e) != nullptr, within) << at;
        EXPECT_EQ(sim.world().get<Buffs>(t.e)->has(BuffKind::IceArmorCounter), !within) << at;

        Sim stone;
        auto s = actor(stone, {0, 0, 0});
        auto b = actor(stone, {at, 0, 0});
        add_buff(stone.world(), s.e, entry(buff::Petrified{0.75}));
        EXPECT_DOUBLE_EQ(buffs_adjust_damage(stone.world(), s.e, 40, b.e), within ? 40.0 : 10.0) << at;
        EXPECT_EQ(stone.world().get<Buffs>(s.e)->has(BuffKind::Petrified), !within) << at;
    }
}

// Leech rates add up, with an affix stack's rate counted once per stack: 0.1 + 2 x 0.05 = 0.2, so
// a hit of 100 heals 20. A hit of 0 returns before it touches either health or stealth.
TEST(LifeLeech, LeechGainsAndStealthEnd) {
    Sim sim;
    auto a = actor(sim, {}, 50);
    add_buff(sim.world(), a.e, entry(buff::StatBonus{.life_leech = 0.1}));
    add_buff(sim.world(), a.e, entry(buff::AffixStack{.stacks = 2, .id = 1, .life_leech = 0.05}));
    add_buff(sim.world(), a.e, entry(buff::Stealth{.crit_damage = 1}, 100, 10));

    buffs_life_leech_on_hit(sim.world(), a.id, a.e, 0.0, 0);  // nothing for a 0 hit
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, 50.0);
    EXPECT_TRUE(sim.world().get<Buffs>(a.e)->has(BuffKind::Stealth));

    buffs_life_leech_on_hit(sim.world(), a.id, a.e, 100.0, 0);
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(a.e)->current, 70.0);  // 0.2 x 100
    const Buffs& b = *sim.world().get<Buffs>(a.e);
    EXPECT_FALSE(b.has(BuffKind::Stealth));
    ASSERT_TRUE(b.has(BuffKind::DefenceUp));
    // The defence-up is appended when the stealth ends, lasts 90 ticks (3 s) and takes over the
    // source of the stealth entry, 10.
    EXPECT_EQ(b.list.back().remaining, 90u);
    EXPECT_EQ(b.list.back().source, 10);
    EXPECT_DOUBLE_EQ(b.list.back().as<buff::DefenceUp>()->damage_reduction, 0.5);

    // From stealth against a guarding target: no defence-up.
    Sim other;
    auto c = actor(other, {}, 50);
    add_buff(other.world(), c.e, entry(buff::Stealth{}, 100, 10));
    // The last argument marks the guarding target. The stealth ends all the same, and the empty
    // list shows that nothing took its place.
    buffs_life_leech_on_hit(other.world(), c.id, c.e, 10.0, 1);
    EXPECT_TRUE(list_of(other, c.e).empty());
}

}  // namespace
}  // namespace gs_sim
