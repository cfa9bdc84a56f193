#include "gs_sim/tick/scenario.hpp"
#include "support/demo_run_data.hpp"
#include "demo_data/items.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "../asset_fixture.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/tick/world_hash.hpp"
#include "support/world_hash_diff.hpp"

namespace gs_sim {
namespace {

namespace fs = std::filesystem;

using Demo = support::DemoRunData;

const Demo& demo() { return support::demo_run_data(); }


Profile class_profile(EnRoleCareerType::Kind career) {
    Profile p = profile_new();
    p.career = EnRoleCareerType(career);
    return p;
}

// Plays goals in order of preference: each tick the first one with
// something to do steers. Stops when the run ends or after `limit` ticks.
// Skills are cast on the lower floor only: the first floor's fight, and so
// its rolled loot, stays that of the swords alone.
void play(Scenario& s, const std::vector<Goal>& goals, std::uint64_t limit) {
    for (std::uint64_t t = 0; t < limit && s.outcome() == kInRun; ++t) {
        const auto at = s.position(s.hero);
        const bool lower = at && s.floor_at(*at) == 1;
        for (Goal g : goals) {
            if (g == Goal::CastSkills && !lower) continue;
            if (s.steer(g)) break;
        }
        s.tick();
    }
}

std::size_t count(const Scenario& s, SimEventKind kind, SimId actor) {
    std::size_t n = 0;
    for (const SimEvent& e : s.log) n += e.kind == kind && e.ids[0] == actor ? 1 : 0;
    return n;
}

const std::vector<Goal> kClearAndLeave = {Goal::ThrowFlask, Goal::CastSkills, Goal::Fight, Goal::OpenChest,
                                          Goal::PickUp,     Goal::Wear,        Goal::DrinkPotion,
                                          Goal::PullLever,  Goal::Descend,     Goal::Extract};

bool killed(const Scenario& s, SimId id) {
    for (const SimEvent& e : s.log) {
        if (e.kind == SimEventKind::Death && e.ids[0] == id) return true;
    }
    return false;
}

// The skills a new hero of the class has on E and Q, in that order.
std::vector<std::uint8_t> class_skill_pair(EnRoleCareerType::Kind career) {
    using K = EnRoleCareerType;
    switch (career) {
        case K::EN_ROLE_CAREER_FIGHTER: return {1, 0};  // Charge, Whirlwind
        case K::EN_ROLE_CAREER_SWORDMASTER: return {6, 5};  // Blade Waltz, Flying Swords
        case K::EN_ROLE_CAREER_ROGUE: return {8, 7};  // Fade into Void, Petrifying Poison
        case K::EN_ROLE_CAREER_WIZARD: return {13, 12};  // Flame Shock, Pyroblast
        case K::EN_ROLE_CAREER_LICH: return {15, 14};  // Ice Barrier, Blizzard
        case K::EN_ROLE_CAREER_PRIEST: return {19, 18};  // Divine Protection, Oracle
        case K::EN_ROLE_CAREER_DEATHKNIGHT: return {23, 22};  // Soul Chain, Wraith Ring
        case K::EN_ROLE_CAREER_DRUID_PANTHER: return {26, 25};  // Force of Nature, Wild Awakening
        default: return {};
    }
}

// The skills of the pair that strike: the skill sources of their hits on
// monsters (a buff, a shield, a form or a mark strikes nothing itself).
std::set<std::uint8_t> striking_skills(EnRoleCareerType::Kind career) {
    using K = EnRoleCareerType;
    switch (career) {
        case K::EN_ROLE_CAREER_FIGHTER: return {0};  // the whirlwind; the charge only moves
        case K::EN_ROLE_CAREER_SWORDMASTER: return {5, 6};
        case K::EN_ROLE_CAREER_WIZARD: return {12, 13};
        case K::EN_ROLE_CAREER_DEATHKNIGHT: return {22, 23};
        case K::EN_ROLE_CAREER_DRUID_PANTHER: return {26};  // the treant's blows
        default: return {};
    }
}

// Each class walks the crypt's two floors with its starting kit, kills every
// planned monster (a goblin and a rat on the first floor; below, a zombie,
// three patrolling boars, a dagger goblin and a shaman),
// throws a flask on the way, casts its E and its Q at the zombie, opens the
// chests, takes what fits, wears a piece
// from the bag, drinks a potion, pulls the lever of the gate before the way
// down and leaves through the lower floor's portal; the profile keeps what it
// carried out, and the saved file reads back equal.
TEST(Scenario, EveryClassClearsTheCryptAndLeavesWithItsLoot) {
    using K = EnRoleCareerType;
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    ASSERT_TRUE(d.data->game.tables);
    testing::ScratchRoot dir("scenario_profiles");
    for (auto career : {K::EN_ROLE_CAREER_FIGHTER, K::EN_ROLE_CAREER_SWORDMASTER, K::EN_ROLE_CAREER_PRIEST,
                        K::EN_ROLE_CAREER_ROGUE, K::EN_ROLE_CAREER_WIZARD, K::EN_ROLE_CAREER_DEATHKNIGHT,
                        K::EN_ROLE_CAREER_LICH, K::EN_ROLE_CAREER_DRUID_PANTHER}) {
        SCOPED_TRACE(career_text(K(career)));
        // The loot is rolled: this seed's holds a piece that every class may
        // wear, which the wear step needs (seed 7's, for one, holds none).
        Scenario s(d.data, d.map, 12);
        Profile profile = class_profile(career);
        auto started = s.start_run(profile, 600);
        ASSERT_TRUE(started) << started.error().chain();
        ASSERT_EQ(s.monster_names, (std::vector<std::string>{"GoblinAxe", "Rat", "Zombie", "Boar", "Boar", "Boar",
                                                             "GoblinDagger", "GoblinShaman"}));
        play(s, kClearAndLeave, 6000);
        EXPECT_EQ(s.outcome(), kOutcomeExtracted);
        if (s.outcome() != kOutcomeExtracted) continue;
        for (SimId m : s.monsters) EXPECT_TRUE(killed(s, m)) << m.value;
        // The class's skills on Q and E with its starting kit: its E, then
        // its Q, each started once at the lower floor's monster.
        EXPECT_EQ(s.skills_started, class_skill_pair(career));
        std::set<std::uint8_t> struck;
        for (const SimEvent& e : s.log) {
            const bool monster = std::find(s.monsters.begin(), s.monsters.end(), e.ids[1]) != s.monsters.end();
            // A worn piece's affix strikes under a skill source of its own.
            if (e.kind == SimEventKind::Hit && e.ids[0] == s.hero && monster && e.bytes[2] == kHitSourceSkill &&
                e.bytes[3] != kAffixBuffSource)
                struck.insert(e.bytes[3]);
        }
        EXPECT_EQ(struck, striking_skills(career));
        // The rogue's starting crossbow shoots its bolts at the monsters, and
        // a bolt hurts one; no other class's kit shoots.
        const bool crossbow = career == K::EN_ROLE_CAREER_ROGUE;
        bool bolt_hit = false;
        for (const SimEvent& e : s.log) {
            const bool monster = std::find(s.monsters.begin(), s.monsters.end(), e.ids[1]) != s.monsters.end();
            bolt_hit = bolt_hit || (e.kind == SimEventKind::Hit && e.ids[0] == s.hero && monster &&
                                    e.bytes[2] == kHitSourceCrossbow);
        }
        EXPECT_EQ(bolt_hit, crossbow);
        EXPECT_EQ(count(s, SimEventKind::CrossbowShot, s.hero) > 0, crossbow);
        // Each shot aimed (the secondary button held): none flies scattered
        // from the hip.
        for (const SimEvent& e : s.log)
            if (e.kind == SimEventKind::CrossbowShot && e.ids[0] == s.hero) {
                EXPECT_EQ(e.bytes[0], 1u);
            }
        // Every planned chest is opened once, by the hero.
        std::size_t chests = 0;
        for (const FloorPlan& f : s.plan.floors) chests += f.chests.size();
        EXPECT_EQ(chests, 2u);
        EXPECT_EQ(count(s, SimEventKind::ChestOpened, s.hero), chests);
        // Each monster drops one item, its loot source's roll.
        std::map<SimId, std::size_t> dropped;
        for (const SimEvent& e : s.log) {
            const bool monster = std::find(s.monsters.begin(), s.monsters.end(), e.ids[0]) != s.monsters.end();
            if (e.kind == SimEventKind::ItemsDropped && monster) dropped[e.ids[0]] += e.id_list.size();
        }
        for (SimId m : s.monsters) EXPECT_EQ(dropped[m], 1u) << m.value;
        // What the hero takes: every item the chests and the monsters put
        // on the ground (each fits the bag).
        std::size_t laid = 0;
        for (const SimEvent& e : s.log)
            laid += e.kind == SimEventKind::Spawned && e.bytes[0] == static_cast<std::uint8_t>(Kind::Item) ? 1 : 0;
        EXPECT_EQ(count(s, SimEventKind::ItemPickedUp, s.hero), laid);
        // One flask thrown and one potion drunk, each used up once.
        EXPECT_EQ(count(s, SimEventKind::ThrowStarted, s.hero), 1u);
        EXPECT_EQ(count(s, SimEventKind::ItemUsed, s.hero), 2u);
        // Only its lever opens the gate before the way down: pulled once.
        EXPECT_EQ(count(s, SimEventKind::MechanismEvent, s.hero), 1u);
        ASSERT_NE(s.carried(), nullptr);
        const Inventory out = *s.carried();
        // The crossbow's bolts came out of the bag: fewer are carried out
        // than the kit's two stacks.
        if (crossbow) {
            std::uint32_t bolts = 0;
            for (const BagEntry& b : out.bag) bolts += b.item.item.item_id == gs_demo::kDemoBolts ? b.item.count : 0;
            EXPECT_LT(bolts, 60u);
        }
        // The wear step wears a piece whenever the bag holds one the class
        // may wear (the rolled loot decides whether it does).
        if (!s.worn_from_bag) {
            const GameTables& g = *d.data->game.tables;
            for (const BagEntry& b : out.bag) {
                const ItemInfo* info = game_data_item_info(g, b.item.item.item_id);
                EXPECT_FALSE(info && !info->wear_parts.empty() && item_fits_career(*info, K(career)))
                    << b.item.item.item_id;
            }
        } else {
        EXPECT_TRUE(std::any_of(out.worn.begin(), out.worn.end(),
                                [&](const auto& w) { return w.second.uid == *s.worn_from_bag; }));
        }
        // Nothing the hero asked for and nothing the plan built was refused.
        std::vector<std::string_view> refusals;
        for (const SimEvent& e : s.log) {
            if (e.kind == SimEventKind::Notice) refusals.push_back(e.text);
        }
        EXPECT_EQ(refusals, std::vector<std::string_view>{});

        profile_end_run(profile, d.data->game.tables.get(), s.run_end());
        EXPECT_EQ(profile.runs, 1u);
        EXPECT_EQ(profile.extractions, 1u);
        EXPECT_EQ(profile.deaths, 0u);
        // Everything carried out but the coins is the character's now.
        std::size_t kept = 0;
        for (const BagEntry& b : out.bag) kept += b.item.item.item_id == kGoldCoinItem ? 0 : 1;
        EXPECT_EQ(profile.character.bag.size(), kept);
        EXPECT_EQ(profile.character.worn.size(), out.worn.size());
        const auto file = dir.path / "profile.json";
        ASSERT_TRUE(profile_save(profile, file));
        auto back = profile_load(file);
        ASSERT_TRUE(back && *back);
        EXPECT_EQ(**back, profile);
    }
}

// A hero who never strikes back dies among the monsters: the run ends as a
// death and the profile loses the character's items.
// Only a walk that stops getting nearer is given up. One toward a target
// that was broken off (the hero stood still a while) and is taken up again
// is watched afresh: the item is reached, not given up the moment the walk
// goes on; and a long walk that keeps getting nearer is followed to its end.
TEST(Scenario, AWalkThatGetsNearerIsNeverGivenUp) {
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 12);
    ASSERT_TRUE(s.start_run(class_profile(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER), 600));
    whorl::World& w = s.world();
    const auto hero = w.resource<SimIndex>().get(s.hero);
    ASSERT_TRUE(hero);
    w.get_mut<Health>(*hero)->current = 1e9;  // the first floor's goblin may come meanwhile
    const glm::vec3 start = *s.position(s.hero);
    // Four metres on along the first room, on its floor.
    const auto potion = world_items_spawn_item_by_id(w, {start.x + 400.0f, start.y, 0.0f}, kHealingPotion);
    ASSERT_TRUE(potion);
    for (int t = 0; t < 10; ++t) {
        ASSERT_TRUE(s.steer(Goal::PickUp));
        s.tick();
    }
    s.push(cmd::Move{s.hero, 0.0f, 0.0f});
    for (int t = 0; t < 200; ++t) s.tick();
    for (int t = 0; t < 300 && s.steer(Goal::PickUp); ++t) s.tick();
    EXPECT_TRUE(s.given_up.empty());
    EXPECT_FALSE(w.resource<SimIndex>().contains(*potion));  // picked up
    // A long walk that keeps getting nearer is never given up, however long
    // it takes: through the corridor's doors to the far side of room B.
    const glm::vec3 offset = crypt_map_floor_offset(*d.map, 0);
    const auto far = world_items_spawn_item_by_id(w, offset + glm::vec3(2500.0f, 500.0f, 0.0f), kHealingPotion);
    ASSERT_TRUE(far);
    const std::uint64_t from = s.ticks;
    for (int t = 0; t < 900 && s.steer(Goal::PickUp); ++t) s.tick();
    EXPECT_TRUE(s.given_up.empty());
    EXPECT_FALSE(w.resource<SimIndex>().contains(*far));
    EXPECT_GT(s.ticks - from, 150u);  // longer than the five seconds a stuck walk is given
}

TEST(Scenario, DyingLosesWhatTheHeroCarried) {
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 3);
    Profile profile = class_profile(EnRoleCareerType::EN_ROLE_CAREER_ROGUE);
    ASSERT_TRUE(s.start_run(profile, 600));
    play(s, {Goal::Approach}, 9000);
    ASSERT_EQ(s.outcome(), kOutcomeDied);
    EXPECT_FALSE(s.run_end().carried);
    profile_end_run(profile, d.data->game.tables.get(), s.run_end());
    EXPECT_EQ(profile.deaths, 1u);
    EXPECT_EQ(profile.extractions, 0u);
    EXPECT_TRUE(inventory_is_empty(profile.character));
}

// The run's clock ends a run that stays put: the hero times out and brings
// nothing home.
TEST(Scenario, TheClockEndsARunThatStaysPut) {
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 5);
    Profile profile = class_profile(EnRoleCareerType::EN_ROLE_CAREER_PRIEST);
    ASSERT_TRUE(s.start_run(profile, 3));
    for (int t = 0; t < 200 && s.outcome() == kInRun; ++t) s.tick();
    EXPECT_EQ(s.outcome(), kOutcomeTimedOut);
    const RunEnd end = s.run_end();
    EXPECT_FALSE(end.carried);
    // The whole 3 s of the clock were played.
    EXPECT_FLOAT_EQ(end.seconds, 3.0f);
}

// Two plays of one scenario agree on the whole world after every tick.
TEST(Scenario, TwoPlaysAgreeTickByTick) {
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    Scenario a(d.data, d.map, 11), b(d.data, d.map, 11);
    const Profile profile = class_profile(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    ASSERT_TRUE(a.start_run(profile, 600));
    ASSERT_TRUE(b.start_run(profile, 600));
    for (int t = 0; t < 900 && a.outcome() == kInRun; ++t) {
        for (Scenario* s : {&a, &b}) {
            for (Goal g : kClearAndLeave) {
                if (s->steer(g)) break;
            }
            s->tick();
        }
        const auto pa = world_hash_parts(a.world()), pb = world_hash_parts(b.world());
        const auto apart = support::world_hash_first_difference(pa, pb);
        ASSERT_FALSE(apart) << "tick " << t << ": " << *apart;
    }
    EXPECT_GT(a.log.size(), 100u);
}

}  // namespace
}  // namespace gs_sim
