/*
 * Checks the client side of thrown items by calling view functions directly on a small hand-built
 * world, with no scheduler and no simulation running. Apart from the material and table checks,
 * the tests build a Throws, put items, areas or events into its world, call a function and then
 * read back the queued commands or the spawned entities. Nothing drains the command queue, so its
 * size is a running total until a test clears it. Time stands still as well: frame and tick counts
 * move only when a test writes them. Calling a function twice in a row therefore asks whether it
 * repeats its work within the same tick.
 */
#include "gs_client/views/throwables_view.hpp"

#include <gtest/gtest.h>

#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/world.hpp"

#include <memory>

#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/state.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/throwables.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// The glass name must match whole and in its exact case, so "MI_Glass2" and "mi_glass" get no
// material. The blood name matches by its beginning: "MI_vfx_blood_118_more" counts as 118, while
// 115 is left alone.
TEST(ViewGlassMaterial, GlassIsSharedAndBloodMadeOncePerVariant) {
    whorl::World world;
    world.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    using N = whorl::gfx::GltfMaterialName;
    auto g1 = world.spawn(N{"MI_Glass"});
    auto g2 = world.spawn(N{"MI_Glass"});
    auto longer = world.spawn(N{"MI_Glass2"});
    auto cased = world.spawn(N{"mi_glass"});
    auto b1 = world.spawn(N{"MI_vfx_blood_118"});
    auto b2 = world.spawn(N{"MI_vfx_blood_118_more"});
    auto other = world.spawn(N{"MI_vfx_blood_115"});
    view_glass_material(world);
    auto mat = [&](whorl::Entity e) { return world.get<whorl::gfx::MeshMaterial3d>(e); };
    ASSERT_NE(mat(g1), nullptr);
    ASSERT_NE(mat(g2), nullptr);
    // Equal handle ids mean that both entities point at one asset, not at two materials that look
    // alike.
    EXPECT_EQ(mat(g1)->handle.id(), mat(g2)->handle.id());
    EXPECT_EQ(mat(longer), nullptr);
    EXPECT_EQ(mat(cased), nullptr);
    EXPECT_EQ(mat(other), nullptr);
    ASSERT_NE(mat(b1), nullptr);
    ASSERT_NE(mat(b2), nullptr);
    EXPECT_EQ(mat(b1)->handle.id(), mat(b2)->handle.id());
    const auto* grey = world.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(mat(b1)->handle);
    ASSERT_NE(grey, nullptr);
    EXPECT_FLOAT_EQ(grey->base_color.r, 0.401f);
    // A bottle spawned later shares the same glass.
    auto g3 = world.spawn(N{"MI_Glass"});
    view_glass_material(world);
    ASSERT_NE(mat(g3), nullptr);
    EXPECT_EQ(mat(g3)->handle.id(), mat(g1)->handle.id());
}


// Pins the pure lookup functions, which need no world. The name's case matters: "Torch" has a
// model path of its own, while "torch" falls through to the potion pattern with the name pasted
// into the file name.
TEST(ThrowablesView, ModelPathsAndLandingTable) {
    EXPECT_EQ(throwable_model_path("Torch"),
              "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb");
    EXPECT_EQ(throwable_model_path("torch"),
              "models/Gloomspindle/Content/ZHQ/Equipment/Item/AlchemicalPotion/CSM_AlchemicalPotion/"
              "SM_AlchemicalPotion_torch.glb");
    EXPECT_EQ(throwable_landing_effect("EarthPotion"), "flask_wall");
    EXPECT_FALSE(throwable_landing_effect("Torch"));
    // Fading over the last two seconds; full strength before.
    EXPECT_FALSE(throwable_decal_alpha(60));
    // Two seconds are 60 ticks at 30 ticks a second, so 45 ticks left give 45 / 60 = 0.75. At 60
    // the function returns no value at all rather than 1, hence the separate check above.
    EXPECT_NEAR(*throwable_decal_alpha(45), 0.75f, 1e-6f);
    EXPECT_NEAR(*throwable_decal_alpha(0), 0.0f, 1e-6f);
    // The wall grows from 0.5 to the full scale passed in. At 0.125 s it is halfway, 0.5 + 0.3 / 2
    // = 0.65, and by 0.3 s it has stopped at 0.8 instead of growing past it.
    EXPECT_NEAR(throwable_wall_scale(0.0f, 0.8f), 0.5f, 1e-6f);
    EXPECT_NEAR(throwable_wall_scale(0.125f, 0.8f), 0.65f, 1e-6f);
    EXPECT_NEAR(throwable_wall_scale(0.3f, 0.8f), 0.8f, 1e-6f);
}

// A world with one local player whose id, 4, leads through the SimIndex to the entity carrying the
// inventory. The three specs give the item ids 100012, 100020 and 100021 their names; an item id
// outside this table is not a throwable here.
struct Throws {
    whorl::World world;
    gs_sim::SimId player{4};
    whorl::Entity body;
    Throws() {
        world.insert_resource(gs_sim::CommandQueue{});
        world.insert_resource(gs_sim::TickCount{});
        world.insert_resource(whorl::FrameCount{});
        world.insert_resource(gs_sim::SimIndex{});
        world.insert_resource(LocalPlayer{player});
        world.insert_resource(FrameEvents{});
        // Keys reach the game only on a play screen.
        world.insert_resource(whorl::State<Screen>{Screen::Run});
        gs_sim::ThrowableSpecs specs;
        auto spec = [](const char* name) {
            auto s = std::make_shared<gs_sim::ThrowableSpec>();
            s->name = name;
            return std::shared_ptr<const gs_sim::ThrowableSpec>(s);
        };
        specs.specs[100012] = spec("Torch_0001");
        specs.specs[100020] = spec("SmokePotion_0101");
        specs.specs[100021] = spec("BurningPotion_0102");
        world.insert_resource(specs);
        body = world.spawn(gs_sim::Inventory{});
        world.resource_mut<gs_sim::SimIndex>().insert(player, body);
    }
    // Returns the world's own list by reference, so clearing it through this call really empties
    // the queue.
    std::vector<gs_sim::SimCommand>& queue() { return world.resource_mut<gs_sim::CommandQueue>().commands; }
    // Appends without looking for an equal uid or item, so the order of calls is the bag order
    // that the flask search sees.
    void bag(std::uint32_t uid, std::int32_t item) {
        gs_sim::BagEntry e;
        e.item.uid = uid;
        e.item.item.item_id = item;
        world.get_mut<gs_sim::Inventory>(body)->bag.push_back(e);
    }
    // Counts live Effect entities by exact name; the comparison adds 1 or 0. A result of 1 after
    // two calls shows that the second one spawned nothing.
    std::size_t effects(std::string_view name) {
        std::size_t n = 0;
        whorl::query<const Effect&>(world).for_each([&](const Effect& e) { n += e.name == name; });
        return n;
    }
};

// The burning flask with uid 1 comes first in the bag but is of the wrong kind. Uids 2 and 3 are
// both smoke flasks, and the earlier one, 2, has to be picked.
TEST(ThrowablesView, FlaskKeyThrowsTheFirstMatchingFlask) {
    Throws t;
    t.bag(1, 100021);
    t.bag(2, 100020);
    t.bag(3, 100020);
    whorl::gfx::ButtonInput<whorl::gfx::KeyCode> keys;
    keys.press(Keys{}.of(KeyAction::Flask3));
    t.world.insert_resource(keys);
    throwables_view_keys(t.world);
    ASSERT_EQ(t.queue().size(), 1u);
    EXPECT_EQ(std::get<gs_sim::cmd::ThrowItem>(t.queue()[0]).uid, 2u);
    // No earth flask in the bag: nothing.
    t.queue().clear();
    // Starts from an empty key state. Otherwise the Flask3 press would still be set and the smoke
    // flask would be thrown again, hiding whether Flask4 finds nothing.
    keys = {};
    keys.press(Keys{}.of(KeyAction::Flask4));
    t.world.insert_resource(keys);
    throwables_view_keys(t.world);
    EXPECT_TRUE(t.queue().empty());
}

TEST(ThrowablesView, AutoFlaskThrowsOncePerTickWhileReady) {
    Throws t;
    t.bag(5, 100021);
    t.world.insert_resource(AutoFlask{1});
    throwables_view_keys(t.world);
    throwables_view_keys(t.world);  // a second frame before the tick ran
    EXPECT_EQ(t.queue().size(), 1u);
    t.world.resource_mut<gs_sim::TickCount>().value = 1;
    // The cooldown holds the tick at which throwing is allowed again. At tick 1 it blocks the
    // throw, and at tick 5 itself, not 6, the second command is queued.
    t.world.insert(t.body, gs_sim::FlaskCooldown{5});
    throwables_view_keys(t.world);
    EXPECT_EQ(t.queue().size(), 1u);
    t.world.resource_mut<gs_sim::TickCount>().value = 5;
    throwables_view_keys(t.world);
    EXPECT_EQ(t.queue().size(), 2u);
}

TEST(ThrowablesView, FireGroundFadesAndLeavesWithItsArea) {
    Throws t;
    t.world.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    t.world.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    gs_sim::FlaskAreas areas;
    gs_sim::FlaskArea a;
    // Having an effect, even one with default contents, is what earns an area its decal.
    a.effect = gs_sim::AreaEffect{};
    a.thrower = t.player;
    a.start_tick = 3;
    a.end_tick = 100;
    a.center = {100, 200, 0};
    areas.list.push_back(a);
    // The same local is reused for the second area, which therefore keeps the thrower, center and
    // end tick and differs only in its missing effect and its start tick.
    a.effect.reset();
    a.start_tick = 4;
    areas.list.push_back(a);  // no gameplay effect: no decal
    t.world.insert_resource(areas);
    throwables_view_fire_ground(t.world);
    // The second call has to recognise the decal of the first, or the count below would be 2.
    throwables_view_fire_ground(t.world);
    std::vector<whorl::Entity> decals;
    whorl::query<whorl::Entity, whorl::With<FireGround>>(t.world).for_each([&](whorl::Entity e) { decals.push_back(e); });
    ASSERT_EQ(decals.size(), 1u);
    EXPECT_NEAR(t.world.get<whorl::Transform>(decals[0])->translation.y, 0.05f, 1e-6f);
    // Goes from the entity through its handle to the asset on each call, so it reads the current
    // alpha even if the handle has been changed in between.
    auto alpha = [&] {
        const auto& h = t.world.get<whorl::gfx::MeshMaterial3d>(decals[0])->handle;
        return t.world.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(h)->base_color.a;
    };
    EXPECT_EQ(alpha(), 1.0f);
    // The area ends at tick 100, so 45 ticks remain, which is the 0.75 case of the alpha table. At
    // tick 0, with 100 left, the decal was still at full strength.
    t.world.resource_mut<gs_sim::TickCount>().value = 55;
    throwables_view_fire_ground(t.world);
    EXPECT_NEAR(alpha(), 0.75f, 1e-6f);
    t.world.resource_mut<gs_sim::FlaskAreas>().list.clear();
    throwables_view_fire_ground(t.world);
    EXPECT_FALSE(t.world.is_alive(decals[0]));
}

TEST(ThrowablesView, LandingEffectsTorchGlowAndWallEndOnce) {
    Throws t;
    EffectLibrary lib;
    // Effects are looked up by name. Only these two exist, and the missing torch flame is what
    // later leaves the glow without an effect.
    lib.effects["flask_smoke_area"] = {};
    lib.effects["flask_wall_end"] = {};
    t.world.insert_resource(lib);
    gs_sim::SimEvent landed;
    landed.kind = gs_sim::SimEventKind::ThrowLanded;
    // The event carries the item id in its first integer and the effect's duration in its second
    // float, as the 4.0 checked below shows.
    landed.u32s[0] = 100020;
    landed.f32s[1] = 4.0f;
    t.world.resource_mut<FrameEvents>().events.push_back(landed);
    landed.u32s[0] = 7;  // not a throwable
    t.world.resource_mut<FrameEvents>().events.push_back(landed);
    throwables_view_flask_effects(t.world);
    EXPECT_EQ(t.effects("flask_smoke_area"), 1u);
    whorl::query<const Effect&>(t.world).for_each([](const Effect& e) { EXPECT_EQ(e.duration, 4.0f); });
    // A lit torch: a light without a flame (the library lacks it), then gone.
    const gs_sim::SimId torch{30};
    const auto te = t.world.spawn(torch, whorl::physics::Position{{0, 0, 0}}, gs_sim::Lit{});
    t.world.resource_mut<gs_sim::SimIndex>().insert(torch, te);
    throwables_view_torch_glow(t.world);
    throwables_view_torch_glow(t.world);
    std::size_t glows = 0;
    whorl::query<const TorchGlow&>(t.world).for_each([&](const TorchGlow& g) {
        ++glows;
        EXPECT_FALSE(g.effect);
    });
    EXPECT_EQ(glows, 1u);
    // Only the Lit component goes while the torch entity lives on, so the glow has to follow the
    // component and not just the entity's existence.
    t.world.remove<gs_sim::Lit>(te);
    throwables_view_torch_glow(t.world);
    glows = 0;
    whorl::query<const TorchGlow&>(t.world).for_each([&](const TorchGlow&) { ++glows; });
    EXPECT_EQ(glows, 0u);
    // An expired wall plays its end once, turned about the view's Y axis.
    gs_sim::Destroyable d;
    d.yaw = 1.0f;
    // With the tick count at 0, an expiry of 0 is already due. The entity stays in the world after
    // the first call, so the second call meets it again and must not replay the end.
    t.world.spawn(gs_sim::SimId{40}, d, gs_sim::Expires{0});
    throwables_view_expiring(t.world);
    throwables_view_expiring(t.world);
    EXPECT_EQ(t.effects("flask_wall_end"), 1u);
    // The effect keeps its turn for its emitters; its node is only placed.
    whorl::query<const Effect&>(t.world).for_each(
        [](const Effect& e) {
            if (e.name != "flask_wall_end") return;
            // A yaw of 1 radian moves the X axis to z = sin(1), about 0.84. A positive turn about
            // view Y would give a negative z, so the simulation yaw changes sign on its way into
            // the view.
            const glm::vec3 x = e.rotation * glm::vec3(1, 0, 0);
            EXPECT_NEAR(x.y, 0.0f, 1e-6f);
            EXPECT_NEAR(x.z, std::sin(1.0f), 1e-5f);
        });
}

TEST(ThrowablesView, AutoTorchScriptAndArenaKit) {
    Throws t;
    // The script waits for frame 100 and from then on measures its steps in ticks, 30 to the
    // second. Frame and tick are set separately below, so each stage can be reached without
    // running those between.
    t.world.insert_resource(AutoTorch{100});
    // The input system reports the secondary button with every tick: the
    // raise holds it down until the lowering.
    using Mouse = whorl::gfx::ButtonInput<whorl::gfx::MouseButton>;
    t.world.insert_resource(Mouse{});
    auto right_held = [&] { return t.world.resource<Mouse>().pressed(whorl::gfx::MouseButton::Right); };
    throwables_view_auto_torch(t.world);
    EXPECT_TRUE(t.queue().empty());
    t.world.resource_mut<whorl::FrameCount>().value = 100;
    throwables_view_auto_torch(t.world);
    ASSERT_EQ(t.queue().size(), 2u);  // the draw, and held raised from then on
    EXPECT_TRUE(std::holds_alternative<gs_sim::cmd::DrawTorch>(t.queue()[0]));
    EXPECT_EQ(std::get<gs_sim::cmd::Secondary>(t.queue()[1]).held, 1);
    t.queue().clear();
    t.world.resource_mut<gs_sim::TickCount>().value = 90;  // 3 s
    throwables_view_auto_torch(t.world);
    ASSERT_EQ(t.queue().size(), 2u);  // the raise, then held
    EXPECT_TRUE(right_held());
    t.queue().clear();
    t.world.resource_mut<gs_sim::TickCount>().value = 225;  // 7.5 s: lower and throw
    throwables_view_auto_torch(t.world);
    ASSERT_EQ(t.queue().size(), 2u);
    // The lowering has to stand before the attack in the queue, and the held mouse button is
    // released in the same call.
    EXPECT_EQ(std::get<gs_sim::cmd::Secondary>(t.queue()[0]).held, 0);
    EXPECT_TRUE(std::holds_alternative<gs_sim::cmd::Attack>(t.queue()[1]));
    EXPECT_FALSE(right_held());
    t.queue().clear();
    t.world.insert_resource(Arena{true});
    throwables_view_arena_kit(t.world);
    throwables_view_arena_kit(t.world);
    // The table has three throwables but only two are given: the burning flask's name ends in
    // _0102 and it is passed over. The second call adds nothing.
    ASSERT_EQ(t.queue().size(), 2u);  // the torch (100012) and the _0101 flask
    const auto& give = std::get<gs_sim::edit::GiveItem>(std::get<gs_sim::cmd::InventoryEdit>(t.queue()[1]).edit);
    EXPECT_EQ(give.item, 100020);
    EXPECT_EQ(give.count, 3);
}

TEST(ThrowablesView, AutoDrinkGivesThenDrinksOnce) {
    Throws t;
    t.world.insert_resource(AutoDrink{0});
    throwables_view_auto_drink(t.world);
    // The give has been queued but nothing carries it out, so the bag is still empty. The function
    // must wait instead of asking for another potion.
    throwables_view_auto_drink(t.world);  // no potion yet
    EXPECT_EQ(t.queue().size(), 1u);
    t.bag(9, 100013);
    throwables_view_auto_drink(t.world);
    throwables_view_auto_drink(t.world);
    ASSERT_EQ(t.queue().size(), 2u);
    EXPECT_EQ(std::get<gs_sim::cmd::UseItem>(t.queue()[1]).uid, 9u);
}

TEST(FpTorchFlame, LightSwellsWhileRaisedAndGoesDarkOnceThrown) {
    Throws t;
    whorl::Time clock;
    // The clock is never advanced again, so each later call sees the same step of 0.2225 s. Two
    // calls with the torch raised add up to the 0.445 s at which the range is checked.
    clock.advance_by(whorl::Duration::from_secs_f64(0.2225));
    t.world.insert_resource(clock);
    const auto torch = t.world.spawn(FpWeapon{"Torch", true}, whorl::Transform{}, whorl::Visibility::Inherited);
    fp_body_torch_flame(t.world);  // no bounds yet: no light
    const auto mesh = t.world.spawn(whorl::gfx::Aabb{{-0.1f, 0, -0.1f}, {0.1f, 0.6f, 0.1f}}, whorl::Transform{});
    // The torch entity has no bounds of its own; they are found on this child. Its box ends at a
    // height of 0.6, and the light is expected just below that, at 0.55.
    t.world.set_parent(mesh, torch);
    fp_body_torch_flame(t.world);
    std::vector<whorl::Entity> lights;
    whorl::query<whorl::Entity, whorl::With<HeldTorchGlow>>(t.world).for_each([&](whorl::Entity e) { lights.push_back(e); });
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_NEAR(t.world.get<whorl::Transform>(lights[0])->translation.y, 0.55f, 1e-6f);
    gs_sim::HeldTorch held;
    held.raise_start = 1;
    t.world.insert(t.body, held);
    fp_body_torch_flame(t.world);
    fp_body_torch_flame(t.world);  // 0.445 s raised
    EXPECT_NEAR(t.world.get<whorl::gfx::PointLight>(lights[0])->range, 8.0f, 1e-4f);
    // While the torch is being thrown the held model is hidden, but the light entity stays and
    // only its intensity drops to 0, so the reads below still find it.
    t.world.insert(t.body, gs_sim::Throwing{0, 10, 1, 100012});
    fp_body_torch_flame(t.world);
    EXPECT_EQ(*t.world.get<whorl::Visibility>(torch), whorl::Visibility::Hidden);
    EXPECT_EQ(t.world.get<whorl::gfx::PointLight>(lights[0])->intensity, 0.0f);
}

}  // namespace
}  // namespace gs_client
