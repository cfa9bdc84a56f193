/*
 * Checks the developer triggers and the first-person weapon model by calling the view functions on
 * a world that holds just a player and an inventory. The trigger tests set a Dev resource, move
 * the frame or tick count by hand and inspect the commands that were queued. No simulation carries
 * those commands out, so a test that needs their result, such as a new item in the bag, puts it
 * there itself. The model tests look instead at the visibility of the placeholder sword and at the
 * entity hung on the view sword.
 */
#include "gs_client/views/weapon_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/input.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/assets.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_client {
namespace {

using Part = gs_sim::EnItemWearingPart;

// The player's id, 7, leads through the SimIndex to the entity with the inventory, which starts
// out empty. Frame and tick both start at 0, so a trigger set for frame 0 is due at once.
struct Fixture {
    whorl::World world;
    gs_sim::SimId player{7};
    whorl::Entity body;
    Fixture() {
        world.insert_resource(gs_sim::CommandQueue{});
        world.insert_resource(whorl::FrameCount{});
        world.insert_resource(gs_sim::TickCount{});
        world.insert_resource(gs_sim::SimIndex{});
        world.insert_resource(LocalPlayer{player});
        body = world.spawn(gs_sim::Inventory{});
        world.resource_mut<gs_sim::SimIndex>().insert(player, body);
    }
    std::vector<gs_sim::SimCommand>& queue() { return world.resource_mut<gs_sim::CommandQueue>().commands; }
    void bag(std::uint32_t uid, std::int32_t item) {
        gs_sim::BagEntry e;
        e.item.uid = uid;
        e.item.item.item_id = item;
        world.get_mut<gs_sim::Inventory>(body)->bag.push_back(e);
    }
    // Fills a worn slot, replacing what was there, and leaves the bag alone. A test can thus have
    // one uid both worn and in the bag.
    void wear(Part::Kind slot, std::uint32_t uid, std::int32_t item) {
        gs_sim::ItemInstance it;
        it.uid = uid;
        it.item.item_id = item;
        world.get_mut<gs_sim::Inventory>(body)->worn[Part{slot}] = it;
    }
};

// The collapse zone is spawned first on purpose: the mechanism's command must still come first in
// the queue, so the order cannot come from the order of spawning.
TEST(WeaponViewDev, TriggerStartsMechanismsBeforeCollapses) {
    Fixture f;
    f.world.insert_resource(DevTriggerAt{3});
    gs_sim::FloorCollapse zone;
    zone.id = 9;
    f.world.spawn(zone);
    auto def = std::make_shared<gs_sim::MechanismDef>();
    // The command names the mechanism by this index from its shared definition, not by its entity.
    def->index = 4;
    gs_sim::Mechanism m;
    m.def = def;
    f.world.spawn(m);
    weapon_view_dev_trigger_at(f.world);
    EXPECT_TRUE(f.queue().empty());  // frame 0
    f.world.resource_mut<whorl::FrameCount>().value = 3;
    weapon_view_dev_trigger_at(f.world);
    ASSERT_EQ(f.queue().size(), 2u);
    ASSERT_TRUE(std::holds_alternative<gs_sim::cmd::TriggerMechanism>(f.queue()[0]));
    EXPECT_EQ(std::get<gs_sim::cmd::TriggerMechanism>(f.queue()[0]).mechanism, 4u);
    EXPECT_EQ(std::get<gs_sim::cmd::TriggerMechanism>(f.queue()[0]).mode, 1);
    EXPECT_EQ(std::get<gs_sim::cmd::StartFloorCollapse>(f.queue()[1]).id, 9u);
}

// On its frame the dragon trigger makes the player all but unkillable and
// has every Shadow King (a boss kit holding the summoning ability) cast it.
TEST(WeaponViewDev, SummonDragonMakesEveryShadowKingCastItOnItsFrame) {
    Fixture f;
    f.world.insert_resource(DevSummonDragonAt{2});
    gs_sim::Combatant mine;
    // A value that differs from the default makes it visible that the command starts from the
    // player's existing Combatant and changes only the hit points.
    mine.guard_reduction = 0.25;
    f.world.insert(f.body, mine);
    // Spawns a monster whose kit has the given abilities in order. Having phase timings, even
    // default ones, is what marks it as a boss.
    auto king = [&](std::uint64_t id, bool boss, std::vector<std::string> abilities) {
        gs_sim::MonsterKit kit;
        if (boss) kit.boss_phases = gs_sim::BossPhaseTimings{};
        for (auto& a : abilities) {
            kit.abilities.emplace_back();
            kit.abilities.back().ability = a;
        }
        f.world.spawn(gs_sim::SimId{id}, std::move(kit));
    };
    // The only one that meets both conditions. The summoning ability is second in its list, so the
    // attack must be cast with index 1; an index of 0 would cast the first ability.
    king(20, true, {"GA_ZHQ_M_ShadowKing_Attack1_C", "GA_ZHQ_M_ShadowKing_Attack8_C"});
    king(21, false, {"GA_ZHQ_M_ShadowKing_Attack8_C"});  // not a boss
    king(22, true, {"GA_ZHQ_M_ShadowKing_Attack1_C"});   // a boss without the ability
    weapon_view_dev_summon_dragon_at(f.world);
    EXPECT_TRUE(f.queue().empty());  // frame 0
    f.world.resource_mut<whorl::FrameCount>().value = 2;
    weapon_view_dev_summon_dragon_at(f.world);
    ASSERT_EQ(f.queue().size(), 2u);
    const auto& tough = std::get<gs_sim::cmd::MakeCombatant>(f.queue()[0]);
    EXPECT_EQ(tough.actor, f.player);
    EXPECT_EQ(tough.hit_points, 1e9);
    EXPECT_EQ(tough.combatant.guard_reduction, 0.25);  // its own record, kept
    const auto& cast = std::get<gs_sim::cmd::MonsterAttack>(f.queue()[1]);
    EXPECT_EQ(cast.actor, gs_sim::SimId{20});
    EXPECT_EQ(cast.index, 1);
    f.world.resource_mut<whorl::FrameCount>().value = 3;
    weapon_view_dev_summon_dragon_at(f.world);
    EXPECT_EQ(f.queue().size(), 2u);  // once
}

// The whole tap is one Attack command with input 0, with no release to follow on the next frame.
TEST(WeaponViewDev, AttackIsATapOnItsFrame) {
    Fixture f;
    f.world.insert_resource(DevAttackAt{0});
    weapon_view_dev_attack_at(f.world);
    ASSERT_EQ(f.queue().size(), 1u);
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(f.queue()[0]).input, 0);
    f.world.resource_mut<whorl::FrameCount>().value = 1;
    weapon_view_dev_attack_at(f.world);
    EXPECT_EQ(f.queue().size(), 1u);
}

TEST(WeaponViewDev, WieldEquipsFromTheBagOncePerTick) {
    Fixture f;
    // The first number is the item for the right hand and the optional one the item for the left.
    // Asking for the same item twice tests that one instance cannot serve both hands.
    f.world.insert_resource(DevWield{std::pair{181010000, std::optional<std::int32_t>{181010000}}});
    f.bag(11, 181010000);
    weapon_view_dev_wield(f.world);
    weapon_view_dev_wield(f.world);  // same tick: nothing more
    // Both hands are still empty, yet only the right one is served: a tick brings at most one
    // edit, and the left hand waits for a later one.
    ASSERT_EQ(f.queue().size(), 1u);
    auto edit = std::get<gs_sim::edit::Wear>(std::get<gs_sim::cmd::InventoryEdit>(f.queue()[0]).edit);
    EXPECT_EQ(edit.uid, 11u);
    EXPECT_EQ(edit.slot, Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON});
    // Worn in the right hand: the left hand never takes that same instance,
    // so a second one is added, once.
    f.queue().clear();
    f.world.get_mut<gs_sim::Inventory>(f.body)->bag.clear();
    f.wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, 11, 181010000);
    // Puts the worn instance into the bag too. A search by item id alone would find uid 11 and
    // move it to the left hand; the uid has to be compared with the one already worn.
    f.bag(11, 181010000);
    f.world.resource_mut<gs_sim::TickCount>().value = 1;
    weapon_view_dev_wield(f.world);
    ASSERT_EQ(f.queue().size(), 1u);
    EXPECT_EQ(std::get<gs_sim::edit::GiveRolled>(std::get<gs_sim::cmd::InventoryEdit>(f.queue()[0]).edit).item,
              181010000);
    f.world.resource_mut<gs_sim::TickCount>().value = 2;
    weapon_view_dev_wield(f.world);  // added once, never again
    EXPECT_EQ(f.queue().size(), 1u);
    // Stands in for the arrival of the item asked for at tick 1. Its new uid, 12, makes it free
    // for the left hand.
    f.bag(12, 181010000);
    f.world.resource_mut<gs_sim::TickCount>().value = 3;
    weapon_view_dev_wield(f.world);
    ASSERT_EQ(f.queue().size(), 2u);
    auto left = std::get<gs_sim::edit::Wear>(std::get<gs_sim::cmd::InventoryEdit>(f.queue()[1]).edit);
    EXPECT_EQ(left.uid, 12u);
    EXPECT_EQ(left.slot, Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON});
}

TEST(WeaponViewModel, PlaceholderShowsUntilAModelOrAReadyBody) {
    Fixture f;
    auto sword = f.world.spawn(ViewSword{});
    auto placeholder = f.world.spawn(PlaceholderSword{}, whorl::Visibility::Hidden);
    // No item (the test has no model files either): the placeholder shows.
    weapon_view_update_model(f.world);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(placeholder), whorl::Visibility::Inherited);
    // The same key: nothing is touched.
    f.world.insert(placeholder, whorl::Visibility::Visible);
    weapon_view_update_model(f.world);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(placeholder), whorl::Visibility::Visible);
    // A ready body hides it.
    f.world.spawn(FpReady{});
    weapon_view_update_model(f.world);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(placeholder), whorl::Visibility::Hidden);
    (void)sword;
}

// With the worn sword's model file under the asset folder, the model hangs
// on the view sword, turned by the mount rotation, and the placeholder hides.
TEST(WeaponViewModel, AModelFileHangsOnTheViewSwordTurnedByTheMount) {
    namespace fs = std::filesystem;
    const auto row = weapon_model_for_item(181012000);
    ASSERT_TRUE(row);
    // The process id in the folder name keeps test processes running at the same time from
    // deleting each other's files.
    const fs::path root = fs::path(::testing::TempDir()) / ("weapon_view_model_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories((root / row->path).parent_path());
    // The content is no real model; the update only needs the file to be there. The temporary
    // stream closes at the end of this statement, so the file is on disk before the update looks
    // for it.
    std::ofstream(root / row->path) << "glb";
    Fixture f;
    f.world.insert_resource(whorl::AssetServer{});
    f.world.resource_mut<whorl::AssetServer>().add_source("", root);
    f.wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, 1, 181012000);
    auto sword = f.world.spawn(ViewSword{});
    auto placeholder = f.world.spawn(PlaceholderSword{}, whorl::Visibility::Inherited);
    weapon_view_update_model(f.world);
    std::vector<whorl::Entity> models;
    whorl::query<whorl::Entity, whorl::With<WeaponModel>>(f.world).for_each([&](whorl::Entity e) { models.push_back(e); });
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(f.world.get<whorl::Parent>(models[0])->entity, sword);
    const glm::quat r = f.world.get<whorl::Transform>(models[0])->rotation;
    // For unit quaternions a dot product of 1 means the same rotation. The negated quaternion
    // would turn the model equally but give -1, so this check also fixes the sign.
    EXPECT_NEAR(glm::dot(r, fp_mount_rotation()), 1.0f, 1e-6f);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(placeholder), whorl::Visibility::Hidden);
    fs::remove_all(root);
}

}  // namespace
}  // namespace gs_client
