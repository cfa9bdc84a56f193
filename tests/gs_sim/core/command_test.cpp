/*
 * Drives the simulation through its commands and checks what they leave in the world: components,
 * the id index, the event log and the notices that explain a refusal. A command is either pushed
 * on the queue and runs at the next tick, or handed to execute_command, which acts at once. Most
 * tests build a fresh Sim, so ids start at 1 and the log is empty. Actors must be spawned before a
 * command can name them, and several components exist only after another command has added them.
 */
#include "gs_sim/core/components.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/sim_fixture.hpp"

using namespace gs_sim;
using gs_sim::testing::Sim;
namespace phys = whorl::physics;

namespace {

// Keeps the order and number of the notices, so comparing with a full list also proves that no
// further notice was raised.
std::vector<std::string_view> texts(Sim& sim) {
    std::vector<std::string_view> out;
    for (const SimEvent& e : sim.notices()) out.push_back(e.text);
    return out;
}

}  // namespace

TEST(Spawn, IdsCountUpAndActorsGetTheirParts) {
    Sim sim;
    SimId p = sim.spawn(Kind::Player, {0, 0, 100});
    SimId w = sim.spawn(Kind::Wanderer, {0, 0, 100});
    SimId d = sim.spawn(Kind::Dummy, {0, 0, 100});
    SimId m = sim.spawn(Kind::Monster, {0, 0, 100});
    EXPECT_EQ(p.value, 1u);
    EXPECT_EQ(m.value, 4u);
    auto& world = sim.world();
    // A new player stands still: the direction is zero, and the optional speed and flying height
    // are unset, which is different from being zero.
    const MoveInput* in = world.get<MoveInput>(sim.entity(p));
    ASSERT_TRUE(in);
    EXPECT_FALSE(in->fly_height);
    EXPECT_FALSE(in->speed);
    EXPECT_EQ(in->dir, glm::vec2(0.0f));
    EXPECT_EQ(world.get<CharacterState>(sim.entity(p))->stamina, 100.0f);
    EXPECT_EQ(*world.get<phys::RigidBody>(sim.entity(p)), phys::RigidBody::Kinematic);
    EXPECT_EQ(*world.get<phys::CollisionLayers>(sim.entity(p)), (phys::CollisionLayers{1, 0}));
    EXPECT_EQ(world.get<Wander>(sim.entity(w))->interval, 45u);
    // Only the wanderer is given a Wander part; a monster spawned the same way has none.
    EXPECT_FALSE(world.has<Wander>(sim.entity(m)));
    // A dummy is a fixed body without movement input or character state, so commands that need
    // MoveInput are refused for it.
    EXPECT_EQ(*world.get<phys::RigidBody>(sim.entity(d)), phys::RigidBody::Static);
    EXPECT_FALSE(world.has<MoveInput>(sim.entity(d)));
    EXPECT_FALSE(world.has<CharacterState>(sim.entity(d)));
    const auto& events = world.resource<SimEvents>().events();
    // Four spawns leave exactly four events, so events[3] belongs to the monster, the last one
    // spawned. The size is asserted first because the lines below index into the list.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].kind, SimEventKind::Spawned);
    EXPECT_EQ(events[3].bytes[0], 3);
    EXPECT_EQ(events[3].ids[0], m);
}

TEST(Commands, DespawnRemovesAndLaterIdsAreNew) {
    Sim sim;
    sim.push(cmd::SpawnActor{{0, 0, 100}, 300, Kind::Player});
    sim.tick();
    // The spawn went through the queue, so no id was handed back here. The test relies on the
    // first actor of a fresh Sim having id 1.
    SimId first{1};
    // The entity has to be fetched before the despawn, since afterwards the index can no longer
    // lead from the id to it.
    const whorl::Entity gone = sim.entity(first);
    // All four commands run in one tick, in this order. The despawn takes effect at once, so the
    // move and the second despawn no longer find the actor and leave one notice each, while the
    // spawn still succeeds.
    sim.push(cmd::Despawn{first});
    sim.push(cmd::Move{first, 1, 0});
    sim.push(cmd::Despawn{first});
    sim.push(cmd::SpawnActor{{0, 0, 100}, 300, Kind::Player});
    sim.tick();
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(first));
    EXPECT_FALSE(sim.world().is_alive(gone));  // out of the world too, not only the index
    // The new actor gets id 2. Id 1 is not used again, so an old id cannot come to mean another
    // actor.
    EXPECT_TRUE(sim.world().resource<SimIndex>().contains(SimId{2}));
    EXPECT_EQ(texts(sim), (std::vector<std::string_view>{"unknown id or component", "unknown id"}));
    const auto& ev = sim.world().resource<SimEvents>().events();
    // The log also holds the spawns, so the event is searched for and its place is left open.
    EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [&](const SimEvent& e) {
        return e.kind == SimEventKind::Despawned && e.ids[0] == first;
    }));
}

TEST(Commands, DespawnForgetsTheTargetsLastAttacker) {
    Sim sim;
    SimId a = sim.spawn(Kind::Player, {0, 0, 100});
    SimId t = sim.spawn(Kind::Monster, {0, 0, 100});
    // The hit names a as attacker and t as target. Without it the checks below would pass on a
    // record that had never been filled.
    sim.world().resource_mut<SimEvents>().push(SimEvent::hit(false, false, 0, 0, a, t, 5, 1));
    sim.push(cmd::Despawn{t});
    sim.tick();
    EXPECT_EQ(sim.world().resource<SimEvents>().last_attacker(t), std::nullopt);
    // The count shows that the entry itself is gone, not merely that the lookup finds nothing for
    // t.
    EXPECT_EQ(sim.world().resource<SimEvents>().last_attacker_count(), 0u);
}

TEST(Commands, DespawnOfAnIndexEntryWhoseEntityIsGoneStillReports) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    // Going straight to the world skips the index, which still lists the id. The command has to
    // clear that leftover entry, and it counts as a normal despawn with an event and no notice.
    sim.world().despawn(sim.entity(id));
    execute_command(sim.world(), cmd::Despawn{id});
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(id));
    EXPECT_EQ(sim.world().resource<SimEvents>().events().back().kind, SimEventKind::Despawned);
    EXPECT_TRUE(sim.notices().empty());
}

// An id still in the index whose entity is gone names no actor: the command
// says so rather than writing to nothing.
TEST(Commands, AnIndexEntryWhoseEntityIsGoneIsAnUnknownActor) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    sim.world().despawn(sim.entity(id));
    execute_command(sim.world(), cmd::SetLootSource{id, 3});
    execute_command(sim.world(), cmd::MakeCombatant{Combatant{}, id, 5});
    EXPECT_EQ(texts(sim), (std::vector<std::string_view>{"unknown id", "unknown id"}));
}

TEST(Commands, EveryRefusalText) {
    struct Case {
        std::string name;
        // The command is built only when its case runs, so the table holds functions and never a
        // command.
        std::function<SimCommand()> make;
        std::string_view text;
    };
    // The Sims in the loop below have no actors at all, so this id cannot exist in them.
    const SimId nobody{99};
    // There are two wordings for an unknown actor. Commands such as Move, Attack and SetAim say
    // "unknown id or component", since the same text also covers an actor that lacks the part;
    // those such as Despawn or SetLootSource say "unknown id".
    std::vector<Case> cases{
        {"Move",
         [&] {
             return cmd::Move{nobody, 1, 0};
         },
         "unknown id or component"},
        {"MoveModes",
         [&] {
             return cmd::MoveModes{nobody, 1, 0};
         },
         "unknown id or component"},
        {"Jump", [&] { return cmd::Jump{nobody}; }, "unknown id or component"},
        {"SetAim",
         [&] {
             return cmd::SetAim{nobody, 1, 2};
         },
         "unknown id or component"},
        {"Attack",
         [&] {
             return cmd::Attack{nobody, 0};
         },
         "unknown id or component"},
        {"Secondary",
         [&] {
             return cmd::Secondary{nobody, 1};
         },
         "unknown id or component"},
        {"MeleeOneShot", [&] { return cmd::MeleeOneShot{nobody}; }, "unknown id or component"},
        {"MonsterAttack",
         [&] {
             return cmd::MonsterAttack{nobody, 1};
         },
         "unknown id or component"},
        {"Despawn", [&] { return cmd::Despawn{nobody}; }, "unknown id"},
        {"MakeCombatant",
         [&] {
             return cmd::MakeCombatant{Combatant{}, nobody, 5};
         },
         "unknown id"},
        {"CrossbowInput", [&] { return cmd::CrossbowInput{nobody}; }, "unknown id"},
        {"SwitchWeaponSet", [&] { return cmd::SwitchWeaponSet{nobody}; }, "unknown id"},
        {"SetSkillKit",
         [&] {
             return cmd::SetSkillKit{nullptr, nobody};
         },
         "unknown id"},
        {"SetClassKit",
         [&] {
             return cmd::SetClassKit{nullptr, nobody};
         },
         "unknown id"},
        {"SetMonsterKit",
         [&] {
             return cmd::SetMonsterKit{nullptr, nobody, 0, 0};
         },
         "unknown id"},
        {"SetLootSource",
         [&] {
             return cmd::SetLootSource{nobody, 3};
         },
         "unknown id"},
        {"InventoryEdit", [&] { return cmd::InventoryEdit{}; }, "no game data loaded"},
        {"Interact",
         [&] {
             return cmd::Interact{nobody, nobody};
         },
         "no game data loaded"},
    };
    for (auto& c : cases) {
        // A new Sim for each case keeps earlier notices out of the comparison.
        Sim sim;
        execute_command(sim.world(), c.make());
        EXPECT_EQ(texts(sim), (std::vector<std::string_view>{c.text})) << c.name;
    }
    // A dummy has no movement parts; a plain actor has no melee.
    Sim sim;
    SimId dummy = sim.spawn(Kind::Dummy, {0, 0, 0});
    SimId player = sim.spawn(Kind::Player, {0, 0, 0});
    // Three commands run but only two notices are expected. The dummy's move and the player's
    // attack are refused, while SetAim on the dummy raises nothing.
    execute_command(sim.world(), cmd::Move{dummy, 1, 0});
    execute_command(sim.world(), cmd::Attack{player, 0});
    execute_command(sim.world(), cmd::SetAim{dummy, 1, 1});
    EXPECT_EQ(texts(sim), (std::vector<std::string_view>{"unknown id or component",
                                                         "unknown id or component"}));
    // A game data resource without tables counts as none for the items; an
    // edit for an unknown actor is refused by the inventory.
    sim.world().insert_resource(GameData{});
    execute_command(sim.world(), cmd::Interact{player, nobody});
    execute_command(sim.world(), cmd::InventoryEdit{});
    // Notices add up over the calls, so entries 0 and 1 are the two compared above, and 2 and 3
    // belong to the last two commands.
    EXPECT_EQ(texts(sim).size(), 4u);
    EXPECT_EQ(texts(sim)[2], "no game data loaded");
    EXPECT_EQ(texts(sim)[3], "unknown id");
    // An unknown id in spawn options does nothing at all.
    execute_command(sim.world(), cmd::MonsterSpawnOptionsCmd{{}, 0, nobody});
    EXPECT_EQ(texts(sim).size(), 4u);
}

TEST(Commands, MoveDirectionIsClampedToLengthOne) {
    struct Case {
        float x, y;
        glm::vec2 want;
    };
    // (3, 4) has length 5 and is scaled down to (0.6, 0.8). (0.3, 0.4) has length 0.5 and stays as
    // it is, so a slow walk is not sped up. Zero must stay zero and not be divided by its own
    // length.
    for (Case c : {Case{3, 4, {0.6f, 0.8f}}, Case{0.3f, 0.4f, {0.3f, 0.4f}}, Case{0, 0, {0, 0}}}) {
        Sim sim;
        SimId id = sim.spawn(Kind::Player, {0, 0, 0});
        execute_command(sim.world(), cmd::Move{id, c.x, c.y});
        EXPECT_FLOAT_EQ(sim.input(id).dir.x, c.want.x);
        EXPECT_FLOAT_EQ(sim.input(id).dir.y, c.want.y);
    }
}

TEST(Commands, CombatantAndMeleeInputs) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    Combatant record;
    record.guard_reduction = 0.4;
    record.defence[6] = 12.0;
    // The one number 120 fills both the current and the maximum health, and the same command adds
    // the Combatant and Melee parts that the inputs further down need.
    execute_command(sim.world(), cmd::MakeCombatant{record, id, 120.0});
    whorl::Entity e = sim.entity(id);
    const Health* h = sim.world().get<Health>(e);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->current, 120.0);
    EXPECT_EQ(h->max, 120.0);
    ASSERT_TRUE(sim.world().has<Combatant>(e));
    EXPECT_EQ(sim.world().get<Combatant>(e)->guard_reduction, 0.4);
    EXPECT_EQ(sim.world().get<Combatant>(e)->defence[6], 12.0);
    const Melee& m = *sim.world().get<Melee>(e);
    // The request rests at 2 until an Attack command overwrites it with its own argument, which is
    // 1 below.
    EXPECT_EQ(m.attack_request, 2);
    EXPECT_EQ(m.guard_up, 0);
    EXPECT_FALSE(m.attack);
    execute_command(sim.world(), cmd::Attack{id, 1});
    execute_command(sim.world(), cmd::Secondary{id, 1});
    execute_command(sim.world(), cmd::MeleeOneShot{id});
    execute_command(sim.world(), cmd::MonsterAttack{id, 4});
    // The part is looked up again once the commands have run. The 4 given to MonsterAttack must
    // arrive as the index, next to a flag that tells a request from none, so that index 0 could be
    // asked for too.
    const Melee& after = *sim.world().get<Melee>(e);
    EXPECT_EQ(after.attack_request, 1);
    EXPECT_EQ(after.guard_up, 1);
    EXPECT_EQ(after.secondary_held, 1);
    EXPECT_EQ(after.extra_pressed, 1);
    EXPECT_TRUE(after.monster_request);
    EXPECT_EQ(after.monster_request_index, 4);
    EXPECT_TRUE(sim.notices().empty());
}

TEST(Commands, GroundItemsTakeFreshUids) {
    Sim sim;
    // last is the highest uid handed out so far. Three items after 7 take 8, 9 and 10, so it ends
    // at 10.
    sim.world().resource_mut<ItemUids>().last = 7;
    std::vector<ItemInstance> items(3);
    execute_command(sim.world(), cmd::SpawnGroundItems{items, {0, 0, 0}});
    EXPECT_EQ(sim.world().resource<ItemUids>().last, 10u);
}

TEST(Commands, ClassKitsAndPower) {
    struct Case {
        ClassParams params;
        SkillKind first, second;
        // Empty means that the class has no power and that the actor must end up without the
        // component.
        std::optional<Power> power;
    };
    class_params::Priest priest{.power_max = 30.0, .power_regen = 80.0};
    priest.invincible_charges = 1;
    priest.shield_charges = 0;
    // The starting power depends on the class. Wizard, priest and panther begin full at their
    // maximum, while lich and deathknight begin at 50 of 70. The last number is the power kind: 0
    // for the first pair, 1 for lich and deathknight, 2 for the panther.
    std::vector<Case> cases{
        {class_params::Swordmaster{}, 5, 6, std::nullopt},
        {class_params::Rogue{}, 7, 8, std::nullopt},
        {class_params::Wizard{.power_max = 30.0, .power_regen = 80.0}, 12, 13,
         Power{30.0, 30.0, 80.0, 0}},
        {class_params::Lich{.power_max = 70.0}, 14, 15, Power{50.0, 70.0, 0.0, 1}},
        {priest, 18, 19, Power{30.0, 30.0, 80.0, 0}},
        {class_params::Deathknight{.power_max = 70.0}, 22, 23, Power{50.0, 70.0, 0.0, 1}},
        {class_params::DruidPanther{.power_max = 70.0}, 25, 26, Power{70.0, 70.0, 0.0, 2}},
    };
    for (const Case& c : cases) {
        Sim sim;
        SimId id = sim.spawn(Kind::Player, {0, 0, 0});
        whorl::Entity e = sim.entity(id);
        // Both parts are planted beforehand with values that no case expects. This shows that the
        // class kit replaces an old Power, or removes it for a class without one, and that it
        // drops the SkillKit.
        sim.world().insert(e, Power{1, 1, 1, 9});
        sim.world().insert(e, SkillKit{});
        execute_command(sim.world(),
                        cmd::SetClassKit{std::make_unique<ClassParams>(c.params), id});
        const ClassKit* kit = sim.world().get<ClassKit>(e);
        ASSERT_TRUE(kit);
        EXPECT_EQ(kit->slots[0], c.first);
        EXPECT_EQ(kit->slots[1], c.second);
        EXPECT_FALSE(kit->charging.active());
        EXPECT_TRUE(kit->usable);
        EXPECT_FALSE(sim.world().has<SkillKit>(e));
        const Power* p = sim.world().get<Power>(e);
        // The assertion covers both directions: a power that is missing and one that should not be
        // there.
        ASSERT_EQ(p != nullptr, c.power.has_value()) << c.params.index();
        if (p) {
            EXPECT_EQ(p->current, c.power->current);
            EXPECT_EQ(p->max, c.power->max);
            EXPECT_EQ(p->regen, c.power->regen);
            EXPECT_EQ(p->kind, c.power->kind);
        }
    }
    // The charge counts come from the parameters. A skill with 0 charges keeps its entry in the
    // map, so {21, {0, 0}} is not the same as having no entry.
    EXPECT_EQ(class_kit_new(priest).charges,
              (std::map<SkillKind, SkillCharges>{{19, {1, 0}}, {21, {0, 0}}}));
    EXPECT_EQ(class_kit_new(class_params::DruidPanther{}).charges,
              (std::map<SkillKind, SkillCharges>{{26, {2, 0}}, {28, {2, 0}}}));
    // Without parameters the kit is there but marked unusable.
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    execute_command(sim.world(), cmd::SetClassKit{nullptr, id});
    EXPECT_FALSE(sim.world().get<ClassKit>(sim.entity(id))->usable);
}

TEST(Commands, MonsterKitAndSpawnOptions) {
    Sim sim;
    SimId id = sim.spawn(Kind::Monster, {10, 20, 30});
    auto kit = std::make_unique<MonsterKit>();
    kit->name = "Bat";
    kit->flyable = true;
    // The kit is moved into the command, so its name is read back from the world below and not
    // from the local pointer. 77 and 5 end up in the AI part as spawn_value and spawn_u32.
    execute_command(sim.world(), cmd::SetMonsterKit{std::move(kit), id, 77, 5});
    whorl::Entity e = sim.entity(id);
    const MonsterAi* ai = sim.world().get<MonsterAi>(e);
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->spawn_location, glm::vec3(10, 20, 30));
    EXPECT_EQ(ai->fly_height, 30.0f);  // a flier holds the height it was placed at
    EXPECT_EQ(ai->spawn_value, 77u);
    EXPECT_EQ(ai->spawn_u32, 5u);
    EXPECT_EQ(sim.world().get<MonsterKit>(e)->name, "Bat");
    MonsterSpawnOptions options;
    options.death_trigger = 12;
    execute_command(sim.world(), cmd::MonsterSpawnOptionsCmd{options, 0x1234, id});
    const DeathTrigger* t = sim.world().get<DeathTrigger>(e);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mechanism, 12u);
    // Only the low byte of 0x1234 is kept as the mode.
    EXPECT_EQ(t->mode, 0x34);
}

TEST(Commands, LevelBoxNavMapsLootAndCrossbow) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    execute_command(sim.world(), cmd::SpawnLevelBox{{1, 2, 3}, {4, 5, 6}});
    auto boxes =
        whorl::query<const LevelBox&, const phys::Position&, const phys::Collider&>(sim.world());
    // Asserted before the first match is dereferenced, which would be invalid on an empty result.
    ASSERT_EQ(boxes.count(), 1u);
    auto [box, pos, col] = *boxes.begin();
    // The second vector is half the size of the box, so it spans 8 by 10 by 12 around its centre
    // at (1, 2, 3).
    EXPECT_EQ(box.half_extents, glm::vec3(4, 5, 6));
    EXPECT_EQ(pos.value, glm::vec3(1, 2, 3));
    EXPECT_EQ(col, phys::Collider::box({4, 5, 6}));
    EXPECT_FALSE(sim.world().has_resource<NavMaps>());
    // The first map creates the NavMaps resource and the second is added to it; replacing it would
    // leave one map instead of two.
    execute_command(sim.world(), cmd::AddNavMap{std::make_shared<NavGraph>(), {0, 0, 5}});
    execute_command(sim.world(), cmd::AddNavMap{std::make_shared<NavGraph>(), {0, 0, 6}});
    EXPECT_EQ(sim.world().resource<NavMaps>().maps.size(), 2u);
    execute_command(sim.world(), cmd::SetLootSource{id, 9});
    EXPECT_EQ(sim.world().get<LootSource>(sim.entity(id))->source, 9u);
    execute_command(sim.world(), cmd::CrossbowInput{id});
    EXPECT_TRUE(sim.world().get<CrossbowState>(sim.entity(id))->request);
}

TEST(Commands, QueueRunsInPushOrderAndEmpties) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 1000});
    sim.push(cmd::Move{id, 1, 0});
    sim.push(cmd::Move{id, 0, 1});
    sim.tick();
    // Both moves run in the same tick and the later one wins. In reverse order the direction would
    // be (1, 0).
    EXPECT_EQ(sim.input(id).dir, glm::vec2(0, 1));
    EXPECT_TRUE(sim.world().resource<CommandQueue>().commands.empty());
}

TEST(Notices, NameTheActorOfTheCommandTheyAnswer) {
    Sim sim;
    // An unknown actor's inventory edit and move, and a spawn that has no actor.
    sim.push(cmd::InventoryEdit{edit::TakeOff{EnItemWearingPart::from_number(1), SimId{41}}});
    sim.push(cmd::Move{SimId{42}, 1.0f, 0.0f});
    sim.tick();
    auto notices = sim.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].notice_actor(), SimId{41});
    EXPECT_EQ(notices[1].notice_actor(), SimId{42});
    // A notice made outside any command carries the default id.
    EXPECT_EQ(SimEvent::notice("x").notice_actor(), SimId{});
}
