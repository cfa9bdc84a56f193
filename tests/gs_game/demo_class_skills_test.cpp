// The demo data root carries the class-skill tables of the seven skill
// classes. A new hero of each class, set up as the program sets up its
// player (its starting kit worn, its class's skills on Q and E), uses its E
// and then its Q on dummies before it on the demo crypt's first floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "data_root/data_root.hpp"
#include "gs_sim/combat/skills.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "demo_data/skills.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/tick/scenario.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_sim;
using K = EnRoleCareerType;

struct Demo {
    fs::path path = fs::path(GS_BINARY_DIR) / "demo_data";
    data_root::FolderIndex index;
    AssetRoot root{path, &index};
    std::shared_ptr<const SimData> data;
    std::shared_ptr<const CryptMap> map;
    Demo() {
        data = std::make_shared<const SimData>(sim_data_load(root));
        auto m = load_crypt_map_complete(root, *dungeon_def_lookup("crypt"));
        if (m) map = std::make_shared<const CryptMap>(std::move(*m));
    }
};

const Demo& demo() {
    static const Demo d;
    return d;
}

// What a new hero of the class did with E at tick 1 and Q at tick 150
// (each held skill let go 30 ticks after its press), striking at the
// nearest dummy in between: those blows give a lich the soul energy its Q
// needs after its E, and the last swing ends before the Q.
struct Casts {
    std::vector<SimEvent> events;
    SimId hero;
    std::vector<SimId> dummies;
    std::array<SkillKind, 2> slots{};
    // The (skill, buff kind) pairs the hero and the dummies carried at any
    // tick: buffs whose source is a skill.
    std::set<std::pair<SkillKind, BuffKind>> hero_buffs, dummy_buffs;
    bool wild_form = false, poison_armed = false;
    std::size_t summoned = 0;  // summons that appeared while casting
    bool ok = false;
};

void note_buffs(const whorl::World& w, SimId id, std::set<std::pair<SkillKind, BuffKind>>& out) {
    const auto e = w.resource<SimIndex>().get(id);
    const Buffs* b = e ? w.get<Buffs>(*e) : nullptr;
    if (b == nullptr) return;
    for (const BuffEntry& entry : b->list)
        if (entry.source != kNoSkill) out.emplace(entry.source, entry.kind());
}

Casts cast_both(K::Kind career) {
    Casts out;
    const Demo& d = demo();
    if (!d.map) return out;
    Scenario s(d.data, d.map, 12);
    Profile profile = profile_new();
    profile.career = K(career);
    if (!s.start_run(profile, 600)) return out;
    out.hero = s.hero;
    const glm::vec3 at = *s.position(s.hero);
    const float yaw = s.plan.floors.front().start_yaw;
    const glm::vec2 ahead{std::cos(yaw), std::sin(yaw)}, left{-ahead.y, ahead.x};
    for (glm::vec2 p : {glm::vec2{120, 0}, glm::vec2{250, 60}, glm::vec2{400, -40}}) {
        const glm::vec2 q = glm::vec2{at.x, at.y} + ahead * p.x + left * p.y;
        s.push(cmd::SpawnActor{{q.x, q.y, at.z}, 0.0f, Kind::Dummy});
    }
    s.tick();
    for (const SimEvent& ev : s.log)
        if (ev.kind == SimEventKind::Spawned && ev.bytes[0] == static_cast<std::uint8_t>(Kind::Dummy))
            out.dummies.push_back(ev.ids[0]);
    for (SimId dummy : out.dummies) s.push(cmd::MakeCombatant{Combatant{}, dummy, 1.0e6});
    s.tick();
    const whorl::World& w = s.world();
    const whorl::Entity e = *w.resource<SimIndex>().get(s.hero);
    if (const ClassKit* k = w.get<ClassKit>(e)) out.slots = k->slots;
    if (const SkillKit* k = w.get<SkillKit>(e)) out.slots = k->slots;
    const std::size_t from = s.log.size();
    for (int t = 0; t < 300; ++t) {
        if (t == 1) s.push(cmd::UseSkill{s.hero, out.slots[1]});
        if (t == 31) s.push(cmd::ReleaseClassSkill{s.hero, out.slots[1]});
        if (t >= 40 && t < 120 && t % 12 == 4) s.push(cmd::Attack{s.hero, 0});
        if (t == 150) s.push(cmd::UseSkill{s.hero, out.slots[0]});
        if (t == 180) s.push(cmd::ReleaseClassSkill{s.hero, out.slots[0]});
        s.tick();
        note_buffs(w, s.hero, out.hero_buffs);
        for (SimId dummy : out.dummies) note_buffs(w, dummy, out.dummy_buffs);
        if (const ClassKit* k = w.get<ClassKit>(e)) {
            out.wild_form = out.wild_form || k->wild_form;
            out.poison_armed = out.poison_armed || k->poison_blade.on != 0;
        }
    }
    out.events.assign(s.log.begin() + static_cast<std::ptrdiff_t>(from), s.log.end());
    for (const SimEvent& ev : out.events)
        out.summoned += ev.kind == SimEventKind::Spawned && ev.bytes[0] == static_cast<std::uint8_t>(Kind::Summon);
    out.ok = true;
    return out;
}

// What each class's pair does in this script, from the demo's numbers: the
// skill hits on each dummy (first at 120 cm, second at 257 cm, third at
// 402 cm), a count where the skill strikes a fixed number of times, -1 for
// "struck" where it pulses for as long as it runs; and the buffs it gives.
struct Expected {
    K::Kind career;
    std::array<SkillKind, 2> slots;  // Q, E
    std::map<std::pair<SkillKind, std::size_t>, int> hits;
    std::set<std::pair<SkillKind, BuffKind>> hero_buffs, dummy_buffs;
};

using B = BuffKind;
const Expected kExpected[] = {
    // Charge only moves; the whirlwind's three pulses (every 0.5 s of its
    // 1.5 s) reach the first dummy alone.
    {K::EN_ROLE_CAREER_FIGHTER, {0, 1}, {{{0, 0}, 3}}, {}, {}},
    // The waltz strikes the first dummy while it runs; the swords, held
    // 30 ticks, let go at level 2: two swords.
    {K::EN_ROLE_CAREER_SWORDMASTER, {5, 6}, {{{6, 0}, -1}, {{5, 0}, 2}}, {}, {}},
    // Fade into the void hides the rogue and hardens it once its cast ends;
    // the poison arms the blade for a blow that never comes after the press.
    {K::EN_ROLE_CAREER_ROGUE, {7, 8}, {}, {{8, B::Stealth}, {8, B::DefenceUp}}, {}},
    // Flame shock reaches all three within 400 + 35 cm and slows and pushes
    // them; the fire, let go after 30 ticks (level 1), sends its three
    // shots at the nearest.
    {K::EN_ROLE_CAREER_WIZARD, {12, 13}, {{{13, 0}, 1}, {{13, 1}, 1}, {{13, 2}, 1}, {{12, 0}, 3}},
     {}, {{13, B::Slow}, {13, B::Knockback}}},
    // The barrier freezes the lich itself; the blizzard falls 1200 cm ahead,
    // past the dummies, and marks the lich with its cast lock.
    {K::EN_ROLE_CAREER_LICH, {14, 15}, {}, {{15, B::Frozen}, {14, B::CastLock}}, {}},
    // Divine protection makes the priest invincible; the oracle falls
    // 1500 cm ahead.
    {K::EN_ROLE_CAREER_PRIEST, {18, 19}, {}, {{19, B::Invincible}, {18, B::CastLock}}, {}},
    // The chain strikes the first dummy once and pulls it in; the wraith
    // ring slows the two inside its radius and its channel strikes them.
    {K::EN_ROLE_CAREER_DEATHKNIGHT, {22, 23}, {{{23, 0}, 1}, {{22, 0}, -1}, {{22, 1}, -1}}, {},
     {{22, B::Slow}, {23, B::Knockback}}},
    // The seed grows a treant, which fights the crypt's monsters rather
    // than dummies; the awakening's cast turns the druid wild, and fast.
    {K::EN_ROLE_CAREER_DRUID_PANTHER, {25, 26}, {}, {{25, B::CastLock}, {25, B::SpeedChange}}, {}},
};

TEST(DemoClassSkills, EveryClassUsesBothSkills) {
    for (const Expected& want : kExpected) {
        SCOPED_TRACE(career_text(K(want.career)));
        const Casts c = cast_both(want.career);
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(c.dummies.size(), 3u);
        EXPECT_EQ(c.slots, want.slots);
        std::map<SkillKind, int> started, refused;
        std::map<std::pair<SkillKind, std::size_t>, int> hits;
        for (const SimEvent& ev : c.events) {
            if (ev.kind == SimEventKind::SkillUsed && ev.ids[0] == c.hero) started[ev.bytes[0]] += 1;
            if (ev.kind == SimEventKind::SkillRefused && ev.ids[0] == c.hero) refused[ev.bytes[0]] += 1;
            const auto d = std::find(c.dummies.begin(), c.dummies.end(), ev.ids[1]);
            if (ev.kind == SimEventKind::Hit && ev.ids[0] == c.hero && ev.bytes[2] == kHitSourceSkill &&
                d != c.dummies.end())
                hits[{ev.bytes[3], static_cast<std::size_t>(d - c.dummies.begin())}] += 1;
            EXPECT_NE(ev.kind, SimEventKind::Notice) << ev.text;
        }
        // Each of the pair started once, and nothing was refused.
        EXPECT_EQ(started, (std::map<SkillKind, int>{{want.slots[0], 1}, {want.slots[1], 1}}));
        EXPECT_EQ(refused, (std::map<SkillKind, int>{}));
        std::map<std::pair<SkillKind, std::size_t>, int> counted = hits;
        for (const auto& [key, n] : want.hits) {
            if (n < 0) counted[key] = hits.contains(key) ? -1 : 0;
        }
        EXPECT_EQ(counted, want.hits);
        std::set<std::pair<SkillKind, BuffKind>> hero_from_pair, dummy_from_pair;
        for (const auto& b : c.hero_buffs)
            if (b.first == want.slots[0] || b.first == want.slots[1]) hero_from_pair.insert(b);
        for (const auto& b : c.dummy_buffs)
            if (b.first == want.slots[0] || b.first == want.slots[1]) dummy_from_pair.insert(b);
        EXPECT_EQ(hero_from_pair, want.hero_buffs);
        EXPECT_EQ(dummy_from_pair, want.dummy_buffs);
        EXPECT_EQ(c.wild_form, want.career == K::EN_ROLE_CAREER_DRUID_PANTHER);
        EXPECT_EQ(c.poison_armed, want.career == K::EN_ROLE_CAREER_ROGUE);
        EXPECT_EQ(c.summoned, want.career == K::EN_ROLE_CAREER_DRUID_PANTHER ? 1u : 0u);
    }
}

// The wizard's charged fire wants a sword, staff, dagger, mace or bare
// hands in hand: a new wizard who wears the frost crossbow from its bag
// (both hands: the sword and shield come off) is refused it, and with the
// fire staff worn in its place casts it.
TEST(DemoClassSkills, TheWizardsFireWantsItsWeapon) {
    const Demo& d = demo();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 12);
    Profile profile = profile_new();
    profile.career = K(K::EN_ROLE_CAREER_WIZARD);
    ASSERT_TRUE(s.start_run(profile, 600));
    const auto wear = [&](std::int32_t item) {
        s.push(cmd::InventoryEdit{edit::GiveItem{s.hero, item, 1}});
        s.tick();
        for (const BagEntry& b : s.carried()->bag)
            if (b.item.item.item_id == item)
                s.push(cmd::InventoryEdit{edit::Wear{
                    EnItemWearingPart(EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON), s.hero,
                    b.item.uid}});
        s.tick();
    };
    const auto press = [&] {
        const std::size_t from = s.log.size();
        s.push(cmd::UseSkill{s.hero, 12});
        s.tick();
        std::vector<SimEventKind> seen;
        for (std::size_t i = from; i < s.log.size(); ++i)
            if (s.log[i].kind == SimEventKind::SkillUsed || s.log[i].kind == SimEventKind::SkillRefused)
                seen.push_back(s.log[i].kind);
        return seen;
    };
    wear(gs_demo::kDemoFrostCrossbow);
    const Inventory& worn = *s.carried();
    EXPECT_EQ(worn.worn.count(EnItemWearingPart(EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON)), 0u);
    EXPECT_EQ(press(), std::vector<SimEventKind>{SimEventKind::SkillRefused});
    wear(1810101);  // the fire staff
    EXPECT_EQ(press(), std::vector<SimEventKind>{SimEventKind::SkillUsed});
    for (const SimEvent& ev : s.log) EXPECT_NE(ev.kind, SimEventKind::Notice) << ev.text;
}

TEST(DemoClassSkills, TheGameDataLoadsThemWhole) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    data_root::FolderIndex index;
    const AssetRoot root{demo, &index};
    const SimData data = sim_data_load(root);
    ASSERT_TRUE(data.tables);
    // The druid's treant values come from the demo's own Treant kit and curve.
    EXPECT_EQ(data.class_skills.classes.size(), 7u);
    for (const auto& line : data.class_skills.warnings) ADD_FAILURE() << line;
    EXPECT_TRUE(data.battle_calc);
    ASSERT_TRUE(data.passives);
    EXPECT_EQ(data.passives->items.at(gs_demo::kDemoLegendaryShield).size(), 2u);
    for (const auto& line : data.lines)
        if (line.level != whorl::LogLevel::Info) ADD_FAILURE() << line.text;
    // Without treant values only the druid is missing, with its warning.
    const ClassSkillTables no_tree = class_skills_load_all(
        root, *data.tables, std::unexpected(whorl::Error("no DryadSummoned row")));
    EXPECT_EQ(no_tree.classes.size(), 6u);
    ASSERT_EQ(no_tree.warnings.size(), 1u);
    EXPECT_EQ(no_tree.warnings.front(), "DruidPanther skills unavailable: no DryadSummoned row");
}

// With the exports broken (here the damage curve table every class reads
// first, and the monster attribute curve), every class's line names the file
// with the reader's reason, as the Fighter's does, and the curve that is
// there is told apart from one never extracted.
TEST(DemoClassSkills, ABrokenExportIsNamedForEveryClass) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    const fs::path copy = fs::temp_directory_path() / ("gs_broken_exports_" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(demo, copy, fs::copy_options::recursive);
    const std::string table = std::string(kHeroFolder) + "/CareerSkillDamageCurveTable.json";
    const std::string curve = "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json";
    for (const auto& file : {table, curve}) std::ofstream(copy / file, std::ios::trunc) << "[1e999]";
    data_root::FolderIndex index;
    const SimData data = sim_data_load(AssetRoot{copy, &index});
    ASSERT_TRUE(data.tables);
    EXPECT_EQ(data.class_skills.classes.size(), 0u);
    ASSERT_EQ(data.class_skills.warnings.size(), 7u);
    for (const auto& line : data.class_skills.warnings)
        EXPECT_TRUE(line.ends_with(" skills unavailable: parsing " + table + ": number out of range at line 1 column 2"))
            << line;
    ASSERT_FALSE(data.fighter_skills);
    EXPECT_EQ(data.fighter_skills.error().chain(), "parsing " + table + ": number out of range at line 1 column 2");
    EXPECT_FALSE(data.curve);
    EXPECT_EQ(data.curve_error, curve + ": number out of range at line 1 column 2");
    fs::remove_all(copy);
}

}  // namespace
