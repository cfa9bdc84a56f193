#include "demo_data/monsters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "../asset_fixture.hpp"
#include "../sim_fixture.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/monsters/ai_abilities.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/monsters/monster_kit.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "support/demo_run_data.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

namespace phys = whorl::physics;

// A kit made in the scene: one bite with a hit window, its blueprint record
// from the demo file.
MonsterKit demo_kit(std::string_view name, const MonsterBpTable& records) {
    MonsterKit kit;
    kit.name = std::string(name);
    const auto row = monster_table_lookup(name);
    if (const MonsterBp* bp = row ? monster_bp_for_row(records, *row) : nullptr)
        kit.bp = std::make_shared<const MonsterBp>(*bp);
    KitAbility bite;
    bite.ability = "GA_" + kit.name + "_Bite_C";
    bite.name = "AM_" + kit.name + "_Attack";
    bite.windows = {{0.3f, 0.45f}};
    bite.duration = 1.0f;
    bite.weight = 1.0;
    bite.cooldown = 1.5f;
    bite.range = 60.0f;  // it closes to 130 cm of its target's centre (60 + 70)
    kit.abilities = {bite};
    return kit;
}

TEST(DemoMonsters, TheFilesReadAndBuild) {
    testing::ScratchRoot dir("demo_monsters_files");
    ASSERT_TRUE(gs_demo::write_demo_monsters(dir.path));
    auto lib = bt_load_trees(dir.root());
    ASSERT_TRUE(lib) << lib.error().chain();
    for (const char* tree : {"BT_Monster_Default", "BT_Ability", "BT_Alert", "BT_Wander",
                             "BT_Monster_Flanker", "BT_Ability_Flanker", "BT_Flank"})
        EXPECT_TRUE(lib->roots.contains(tree)) << tree;
    const MonsterBpTable records = load_monster_bp(dir.root());
    for (const char* name : {"GoblinAxe", "Rat", "GoblinDagger"}) {
        const auto row = monster_table_lookup(name);
        ASSERT_TRUE(row) << name;
        EXPECT_NE(monster_bp_for_row(records, *row), nullptr) << name;
    }
}

// Two goblins and a rat in the crypt's first room wander, see the player
// standing past the corridor, walk through it and strike. The three come out
// of the corridor in a file; the rat fights on the flanking tree, so once it
// has closed in it darts round to the player's side and leaves the front to
// the goblins behind it.
TEST(DemoMonsters, GoblinsAndARatChaseThePlayerThroughTheCorridor) {
    testing::ScratchRoot dir("demo_monsters_scene");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    ASSERT_TRUE(gs_demo::write_demo_monsters(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    auto lib = bt_load_trees(dir.root());
    ASSERT_TRUE(lib) << lib.error().chain();
    const MonsterBpTable records = load_monster_bp(dir.root());

    testing::Sim sim(11);
    sim.world().insert_resource(BtTreeSet{std::make_shared<const BtLibrary>(std::move(*lib))});
    sim.push(cmd::LoadMap{map->collision[0]});
    const glm::vec3 off = crypt_map_floor_offset(*map, 0);  // the floor's place in the world
    sim.push(cmd::AddNavMap{map->nav[0], off});
    sim.tick();
    // The player waits in the far corner of the second room, out of sight.
    const SimId player = sim.spawn(Kind::Player, off + glm::vec3(2600, 100, 90));
    sim.world().insert(sim.entity(player), Health{1000, 1000});
    std::vector<SimId> monsters;
    for (auto [name, at] : {std::pair{"GoblinAxe", glm::vec3(1000, 450, 90)},
                            std::pair{"GoblinAxe", glm::vec3(1000, 650, 90)}, std::pair{"Rat", glm::vec3(1100, 550, 90)}}) {
        const SimId id = sim.spawn(Kind::Monster, off + at, 250.0f);
        sim.push(cmd::MakeCombatant{Combatant{}, id, 100.0});
        MonsterKit kit = demo_kit(name, records);
        if (std::string_view(name) == "Rat") kit.behavior_tree = "BT_Monster_Flanker";
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(std::move(kit)), id});
        MonsterSpawnOptions o;
        o.dormant = 0;
        o.turn_rate = 540.0f;  // the attribute curve's turn speed
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 0, id});
        monsters.push_back(id);
    }
    const SimId rat = monsters.back();
    sim.tick();
    std::map<std::uint64_t, glm::vec3> start;
    for (SimId id : monsters) start[id.value] = sim.pos(id);
    sim.tick(60);
    bool wandered = false;
    for (SimId id : monsters) {
        EXPECT_FALSE(sim.world().get<MonsterAi>(sim.entity(id))->target) << id.value;
        const glm::vec3 d = sim.pos(id) - start[id.value];
        wandered = wandered || std::sqrt(d.x * d.x + d.y * d.y) > 20.0f;
    }
    EXPECT_TRUE(wandered);

    // The player steps into the second room, a metre off the corridor's
    // middle but where the monsters see it through the corridor past its
    // walls, and they turn toward the sound of the step.
    sim.world().get_mut<phys::Position>(sim.entity(player))->value = off + glm::vec3(1950, 450, 90);
    for (SimId id : monsters) sim.push(cmd::SetAim{id, 0.0f, 0.0f});
    std::map<std::uint64_t, bool> struck, through_corridor, saw;
    bool rat_flanked = false;
    for (int t = 0; t < 300; ++t) {
        sim.tick();
        rat_flanked = rat_flanked ||
                      sim.world().get<MonsterAi>(sim.entity(rat))->mode == static_cast<std::uint8_t>(AiMode::Flank);
        for (SimId id : monsters) {
            const glm::vec3 p = sim.pos(id) - off;
            if (p.x > 1250 && p.x < 1450) through_corridor[id.value] = p.y > 400 && p.y < 700 && p.z > 50;
            if (sim.world().get<MonsterAi>(sim.entity(id))->target == player) saw[id.value] = true;
        }
        for (const SimEvent& e : sim.world().resource<SimEvents>().events())
            if (e.kind == SimEventKind::MonsterAbilityStarted) struck[e.ids[0].value] = true;
    }
    for (SimId id : monsters) {
        EXPECT_TRUE(saw[id.value]) << id.value;
        EXPECT_TRUE(through_corridor[id.value]) << id.value;
        EXPECT_TRUE(struck[id.value]) << id.value;  // each one requests an ability
    }
    EXPECT_TRUE(rat_flanked);
}

// A goblin with its kit built from the demo exports, on an open floor: with
// the player at range it throws, with the player beside it it strikes.
TEST(DemoMonsters, ABuiltGoblinThrowsAtRangeAndStrikesNear) {
    testing::ScratchRoot dir("demo_monsters_built");
    ASSERT_TRUE(gs_demo::write_demo_monsters(dir.path));
    auto lib = bt_load_trees(dir.root());
    ASSERT_TRUE(lib) << lib.error().chain();
    const MonsterBpTable records = load_monster_bp(dir.root());
    const RootMotionTable motion = load_root_motion(dir.root());
    KitBuild ctx = KitBuild::at(dir.root(), records, motion);
    auto kit = monster_kit_build(ctx, *monster_table_lookup("GoblinAxe"));
    ASSERT_TRUE(kit) << kit.error().message();
    const auto ranged = monster_kit_ability_index(*kit, "GA_Goblin_Axe_Throw_C");
    const auto melee = monster_kit_ability_index(*kit, "GA_Goblin_Axe_Attack_C");
    ASSERT_TRUE(ranged && melee);

    auto started = [&](float distance) {
        testing::Sim sim(3);
        sim.world().insert_resource(BtTreeSet{std::make_shared<const BtLibrary>(*lib)});
        sim.floor();
        sim.tick();
        const SimId player = sim.spawn(Kind::Player, {distance, 0, 90});
        sim.world().insert(sim.entity(player), Health{5000, 5000});
        const SimId goblin = sim.spawn(Kind::Monster, {0, 0, 90}, 300.0f);
        sim.push(cmd::MakeCombatant{Combatant{}, goblin, 100.0});
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(*kit), goblin});
        MonsterSpawnOptions o;
        o.dormant = 0;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 0, goblin});
        sim.push(cmd::SetAim{goblin, 0.0f, 0.0f});
        std::vector<std::uint8_t> abilities;
        int shots = 0;
        for (int t = 0; t < 300; ++t) {
            sim.tick();
            for (const SimEvent& e : sim.world().resource_mut<SimEvents>().take_events()) {
                if (e.kind == SimEventKind::MonsterAbilityStarted && e.ids[0] == goblin)
                    abilities.push_back(e.bytes[0]);
                if (e.kind == SimEventKind::Spawned && e.bytes[0] == static_cast<std::uint8_t>(Kind::Projectile))
                    shots += 1;
            }
        }
        return std::pair{abilities, shots};
    };
    const auto [far, far_shots] = started(900.0f);
    EXPECT_NE(std::find(far.begin(), far.end(), *ranged), far.end());
    EXPECT_GT(far_shots, 0);
    const auto [near, near_shots] = started(120.0f);
    EXPECT_NE(std::find(near.begin(), near.end(), *melee), near.end());
    EXPECT_EQ(near_shots, 0);
}

// The third demo monster, a dagger goblin on the flanking tree, beside the
// two axe goblins: it sees the player past the corridor, lays out flank
// points around it, walks them (the flank mode shows) and strikes.
TEST(DemoMonsters, TheDaggerGoblinFlanksBeforeItStrikes) {
    testing::ScratchRoot dir("demo_monsters_flank");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    ASSERT_TRUE(gs_demo::write_demo_monsters(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    auto lib = bt_load_trees(dir.root());
    ASSERT_TRUE(lib) << lib.error().chain();
    const MonsterBpTable records = load_monster_bp(dir.root());
    // The built kit names the tree its controller names.
    const RootMotionTable motion = load_root_motion(dir.root());
    KitBuild ctx = KitBuild::at(dir.root(), records, motion);
    auto built = monster_kit_build(ctx, *monster_table_lookup("GoblinDagger"));
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->behavior_tree, "BT_Monster_Flanker");

    testing::Sim sim(11);
    sim.world().insert_resource(BtTreeSet{std::make_shared<const BtLibrary>(std::move(*lib))});
    sim.push(cmd::LoadMap{map->collision[0]});
    const glm::vec3 off = crypt_map_floor_offset(*map, 0);
    sim.push(cmd::AddNavMap{map->nav[0], off});
    sim.tick();
    const SimId player = sim.spawn(Kind::Player, off + glm::vec3(1950, 300, 90));
    sim.world().insert(sim.entity(player), Health{1000, 1000});
    std::vector<SimId> monsters;
    for (auto [name, at] : {std::pair{"GoblinAxe", glm::vec3(1000, 450, 90)},
                            std::pair{"GoblinAxe", glm::vec3(1000, 650, 90)},
                            std::pair{"GoblinDagger", glm::vec3(1100, 550, 90)}}) {
        const SimId id = sim.spawn(Kind::Monster, off + at, 250.0f);
        sim.push(cmd::MakeCombatant{Combatant{}, id, 100.0});
        MonsterKit kit = demo_kit(name, records);
        kit.behavior_tree = std::string(name) == "GoblinDagger" ? built->behavior_tree : "";
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(std::move(kit)), id});
        MonsterSpawnOptions o;
        o.dormant = 0;
        o.turn_rate = 540.0f;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 0, id});
        sim.push(cmd::SetAim{id, 0.0f, 0.0f});
        monsters.push_back(id);
    }
    const SimId dagger = monsters.back();
    bool flanked = false, laid_out = false;
    std::map<std::uint64_t, bool> struck;
    for (int t = 0; t < 400; ++t) {
        sim.tick();
        const MonsterAi* ai = sim.world().get<MonsterAi>(sim.entity(dagger));
        ASSERT_NE(ai, nullptr);
        flanked = flanked || ai->mode == static_cast<std::uint8_t>(AiMode::Flank);
        laid_out = laid_out || !ai->flank_points.empty();
        for (const SimEvent& e : sim.world().resource_mut<SimEvents>().take_events())
            if (e.kind == SimEventKind::MonsterAbilityStarted) struck[e.ids[0].value] = true;
    }
    EXPECT_TRUE(laid_out);
    EXPECT_TRUE(flanked);
    EXPECT_TRUE(struck[dagger.value]);
    // The axe goblins keep the default tree and never flank.
    for (SimId id : {monsters[0], monsters[1]})
        EXPECT_TRUE(sim.world().get<MonsterAi>(sim.entity(id))->flank_points.empty()) << id.value;
}

// A monster spawned without a loot source of its own drops from the spawn's
// default one, a planned monster of a run from its monster table row's id; on
// the demo root these sources are there and roll, so a demo monster that dies
// leaves its potion and no "can't be rolled" notice.
TEST(DemoMonsters, ADeadDemoMonsterDropsFromItsLootSource) {
    EXPECT_EQ(MonsterSpawn{}.loot_source, gs_demo::kDemoMonsterLootSource);
    auto tables = load_config_tables(std::filesystem::path(GS_BINARY_DIR) / "demo_data");
    ASSERT_TRUE(tables);
    auto built = game_data_build(std::move(*tables));
    ASSERT_TRUE(built) << built.error().chain();
    for (const std::uint32_t source : {gs_demo::kDemoMonsterLootSource, monster_table_lookup("GoblinAxe")->id,
                                       monster_table_lookup("Rat")->id, monster_table_lookup("Cyclop")->id}) {
        testing::Sim sim(5);
        sim.world().insert_resource(GameData{*built});
        const SimId monster = sim.spawn(Kind::Monster, {0, 0, 100});
        const whorl::Entity e = sim.entity(monster);
        sim.world().insert(e, LootSource{source, 0});
        sim.world().insert(e, Health{0, 5});
        sim.world().resource_mut<SimEvents>().take_events();
        world_items_system(sim.world());
        std::vector<SimId> dropped;
        for (const SimEvent& ev : sim.world().resource_mut<SimEvents>().take_events()) {
            EXPECT_NE(ev.kind, SimEventKind::Notice) << source << ": " << ev.text;
            if (ev.kind == SimEventKind::ItemsDropped) dropped = ev.id_list;
        }
        // The default source is the demo item set's own crypt drop; a row's
        // id gives the potion.
        if (source == gs_demo::kDemoMonsterLootSource) continue;
        ASSERT_EQ(dropped.size(), 1u) << source;
        const GroundItem* item = sim.world().get<GroundItem>(sim.entity(dropped[0]));
        ASSERT_NE(item, nullptr) << source;
        EXPECT_EQ(item->item.item.item_id, kHealingPotion) << source;
    }
}

// The shaman's blueprint holds one alternative, under the goblin tag its
// ability set grants: a bolt to three summons, its own weights turned round.
// In a run on the demo root, the second floor's shaman, with the hero held
// beside it (inside its summon's reach) and the other monsters gone, draws
// for 40 s of the run's clock. On the same seed and stand, with the tag it
// draws by the row's mix, and with the tag taken from its kit by its own (a
// summon to three bolts). The runs are deterministic, so the counts are
// pinned; both abilities must start under the tag, and its summons must
// stand in the run as rats of its own.
TEST(DemoMonsters, TheShamanUnderItsGoblinTagDrawsByItsAlternativeRow) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    struct Draws {
        std::map<std::string, int> starts;  // ability starts by montage name
        std::set<std::uint64_t> rats;       // the shaman's summoned rats seen
    };
    const auto draws = [&](bool tagged) {
        Draws out;
        Scenario s(d.data, d.map, 12);
        Profile profile = profile_new();
        profile.career = EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
        EXPECT_TRUE(s.start_run(profile, 600));
        std::optional<SimId> shaman;
        for (std::size_t i = 0; i < s.monsters.size(); ++i)
            if (s.monster_names[i] == "GoblinShaman") shaman = s.monsters[i];
        EXPECT_TRUE(shaman);
        if (!shaman) return out;
        s.tick();  // the set-ups land
        whorl::World& w = s.world();
        const auto entity = [&](SimId id) { return sim_index_get(w.resource<SimIndex>(), id).value(); };
        for (SimId m : s.living_monsters())
            if (m != *shaman) s.push(cmd::Despawn{m});
        MonsterKit* kit = w.get_mut<MonsterKit>(entity(*shaman));
        const std::uint32_t goblin = fnv1a32("ZHQ.Monster.Goblin");
        EXPECT_EQ(kit->alternatives.size(), 1u);
        const auto carried = ai_monster_tag_hashes(*kit, w.get<Buffs>(entity(*shaman)));
        EXPECT_NE(std::find(carried.begin(), carried.end(), goblin), carried.end());
        if (!tagged) kit->granted_tags.clear();
        *w.get_mut<Health>(entity(s.hero)) = Health{1.0e7, 1.0e7};
        const glm::vec3 home = *s.position(*shaman);
        const std::uint64_t until = w.resource<TickCount>().value + ticks_div(40.0f);
        while (w.resource<TickCount>().value < until && s.outcome() == kInRun) {
            w.get_mut<phys::Position>(entity(s.hero))->value = home + glm::vec3(-120.0f, 0.0f, 2.0f);
            const std::size_t seen = s.log.size();
            s.tick();
            const MonsterKit* now = w.get<MonsterKit>(entity(*shaman));
            for (std::size_t k = seen; k < s.log.size(); ++k) {
                const SimEvent& e = s.log[k];
                if (e.kind == SimEventKind::MonsterAbilityStarted && e.ids[0] == *shaman &&
                    e.bytes[0] < now->abilities.size())
                    out.starts[now->abilities[e.bytes[0]].name] += 1;
            }
            whorl::Query<const SimId&, const Kind&, const Summoned&>(w).for_each(
                [&](const SimId& id, const Kind& kind, const Summoned& mark) {
                    if (mark.owner == *shaman && kind == Kind::Monster && mark.monster_key == "Rat")
                        out.rats.insert(id.value);
                });
        }
        EXPECT_EQ(s.outcome(), kInRun);
        return out;
    };
    const auto starts = [](const Draws& r, const char* name) {
        const auto it = r.starts.find(name);
        return it == r.starts.end() ? 0 : it->second;
    };
    const Draws row = draws(true);
    const Draws own = draws(false);
    const std::string seen = ::testing::PrintToString(row.starts) + " / " + ::testing::PrintToString(own.starts);
    EXPECT_GE(starts(row, "AM_Goblin_Shaman_Summon"), 1) << seen;
    EXPECT_GE(starts(row, "AM_Goblin_Shaman_Thunderbolt"), 1) << seen;
    EXPECT_EQ(row.starts.size(), 2u) << seen;
    EXPECT_EQ(own.starts.size(), 2u) << seen;
    EXPECT_EQ(starts(row, "AM_Goblin_Shaman_Summon"), 16) << seen;
    EXPECT_EQ(starts(row, "AM_Goblin_Shaman_Thunderbolt"), 1) << seen;
    EXPECT_EQ(starts(own, "AM_Goblin_Shaman_Summon"), 5) << seen;
    EXPECT_EQ(starts(own, "AM_Goblin_Shaman_Thunderbolt"), 12) << seen;
    EXPECT_EQ(row.rats.size(), 4u) << seen;
    EXPECT_EQ(own.rats.size(), 3u) << seen;
}

}  // namespace
}  // namespace gs_sim
