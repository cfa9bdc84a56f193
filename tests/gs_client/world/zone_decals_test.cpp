/*
 * Checks the views that draw areas on the ground and their warnings: the death zone's wall, tint
 * and messages, the dragon's fire patches, and the decals under monster auras. Each test puts
 * simulation state or frame events into a small world, calls the view functions directly and reads
 * back transforms, visibility, texts and log lines. Events stay in FrameEvents until a test clears
 * them, so a second call would otherwise take them again. Simulation ticks run at 30 a second and
 * lengths are centimetres, while the decals and walls are placed in metres.
 */
#include <cmath>
#include <memory>

#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/world/aura_view.hpp"
#include "gs_client/world/dragon_view.hpp"
#include "gs_client/world/zone_view.hpp"
#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "whorl/ui/text.hpp"
#include "world_objects_fixture.hpp"
#include "../client_fixture.hpp"
#include "../../gs_sim/asset_fixture.hpp"

using namespace gs_client;

namespace {

class Zones : public gs_client::testing::ObjectViews {
protected:
    void SetUp() override {
        ObjectViews::SetUp();
        w().init_resource<LocalPlayer>();
        w().init_resource<FrameEvents>();
        w().init_resource<gs_sim::TickCount>();
    }
    whorl::Entity zone(std::uint32_t floor, bool started, float radius) {
        gs_sim::DeathZone z;
        z.floor = floor;
        z.phase = started ? gs_sim::ZonePhase::Shrinking : gs_sim::ZonePhase::Waiting;
        z.centre = {1000.0f, 2000.0f};
        z.radius = radius;
        return w().spawn(std::move(z));
    }
    // Plays one frame of the zone views. The clock moves first, so a frame's own time already
    // counts for a message that arrives in it. At the default half second, times can be counted in
    // frames.
    void frame(float dt = 0.5f) {
        step(dt);
        zone_view_walls(w());
        zone_view_tint(w());
        zone_view_toasts(w());
    }
    whorl::Visibility vis(whorl::Entity e) { return *w().get<whorl::Visibility>(e); }
};

}  // namespace

TEST(ZoneWallMesh, AnOpenCylinderThatWrapsItsTexture) {
    const auto m = zone_view_wall_mesh();
    // The ring has 129 columns of two vertices, 128 segments with six indices each. The last
    // column repeats the first one's position but with u at 64, so the texture runs on to the seam
    // and does not jump back to 0 within one segment.
    EXPECT_EQ(m.positions.size(), 258u);
    EXPECT_EQ(m.indices.size(), 768u);
    EXPECT_EQ(m.positions.front(), glm::vec3(1, 0, 0));
    EXPECT_NEAR(m.positions[257].x, 1.0f, 1e-6f);
    EXPECT_EQ(m.uvs[257], glm::vec2(64.0f, 1.0f));
    EXPECT_EQ(zone_view_message_text("Shadowking_Overtime"), "Time is up...");
    // A key without a text of its own is shown as it is.
    EXPECT_EQ(zone_view_message_text("Other_Key"), "Other_Key");
}

TEST_F(Zones, WallsTintAndToastsFollowThePlayersFloor) {
    zone(0, false, 5000.0f);
    const auto closing = zone(1, true, 3000.0f);
    // One frame makes a wall for each zone but a single tint and a single toast, even before there
    // is a player.
    frame();
    const auto walls = with<ZoneWall>();
    ASSERT_EQ(walls.size(), 2u);
    ASSERT_EQ(with<ZoneTint>().size(), 1u);
    ASSERT_EQ(with<ZoneToast>().size(), 1u);
    for (auto e : walls) EXPECT_EQ(vis(e), whorl::Visibility::Hidden);  // no player

    gs_sim::ZoneExposure exposure;
    const auto player = sim(1, gs_sim::RunStatus{1}, exposure);
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    frame();
    // The walls come in the order their zones were spawned: the first is the waiting zone on floor
    // 0, the second the closing one on floor 1.
    EXPECT_EQ(vis(walls[0]), whorl::Visibility::Hidden);     // not started
    EXPECT_EQ(vis(walls[1]), whorl::Visibility::Inherited);  // the player's floor
    // The centre (1000, 2000) and the radius 3000 become 10, 20 and 30 m, with the simulation's y
    // as the view's z.
    EXPECT_EQ(tf(walls[1]).translation, glm::vec3(10.0f, -50.0f, 20.0f));
    EXPECT_EQ(tf(walls[1]).scale, glm::vec3(30.0f, 100.0f, 30.0f));
    EXPECT_EQ(vis(with<ZoneTint>()[0]), whorl::Visibility::Hidden);
    w().get_mut<gs_sim::ZoneExposure>(player)->outside = true;
    frame();
    EXPECT_EQ(vis(with<ZoneTint>()[0]), whorl::Visibility::Inherited);

    // Messages: only this floor's, the last of a frame wins, 6 s on the clock.
    auto& events = w().resource_mut<FrameEvents>().events;
    events.push_back(gs_sim::SimEvent::zone_message(0, "Castle_ClosingAlert"));
    events.push_back(gs_sim::SimEvent::zone_message(1, "Shadowking_ClosingAlert"));
    frame();
    const auto toast = with<ZoneToast>()[0];
    EXPECT_EQ(w().get<whorl::ui::Text>(toast)->value, "3 minutes left...");
    EXPECT_EQ(vis(toast), whorl::Visibility::Inherited);
    w().resource_mut<FrameEvents>().events = {gs_sim::SimEvent::zone_message(1, "Castle_ClosingCountdown")};
    // The new message's own frame counts, so eleven frames make 5.5 s and the twelfth reaches 6 s.
    // Had the clock not started again, the earlier message would have run out on the eleventh.
    for (int i = 0; i < 11; ++i) {
        frame();
        // Left in place, the event would be taken again each frame and the message would never run
        // out.
        w().resource_mut<FrameEvents>().events.clear();
    }
    EXPECT_EQ(w().get<whorl::ui::Text>(toast)->value, "The castle will soon sleep in darkness - escape now...");
    EXPECT_EQ(vis(toast), whorl::Visibility::Inherited);  // 5.5 s since the restart
    frame();
    EXPECT_EQ(vis(toast), whorl::Visibility::Hidden);

    // The zone closes to nothing, and opens again; the player moves floors.
    w().get_mut<gs_sim::DeathZone>(closing)->radius = 0.0f;
    frame();
    EXPECT_EQ(vis(walls[1]), whorl::Visibility::Hidden);
    w().get_mut<gs_sim::DeathZone>(closing)->radius = 3000.0f;
    frame();
    EXPECT_EQ(vis(walls[1]), whorl::Visibility::Inherited);
    // The floor 0 zone has not started, so the player now has no wall to see.
    w().get_mut<gs_sim::RunStatus>(player)->floor = 0;
    frame();
    EXPECT_EQ(vis(walls[1]), whorl::Visibility::Hidden);
    // Walls and tint go with the run.
    for (auto e : walls) EXPECT_TRUE(w().has<LevelScoped>(e));
}

TEST(FirePatches, ColourAndFade) {
    // The colour is divided by its largest channel: 2, 1, 0 becomes 1, 0.5, 0, and the alpha is
    // 0.5.
    EXPECT_EQ(dragon_view_patch_colour({2, 1, 0}), glm::vec4(1, 0.5f, 0, 0.5f));
    // Black has no largest channel to divide by and has to stay black, not turn into NaN.
    EXPECT_EQ(dragon_view_patch_colour({0, 0, 0}), glm::vec4(0, 0, 0, 0.5f));
    const FirePatchDecal d{0.0f, 2.0f, 4.0f, 0.5f};
    EXPECT_EQ(dragon_view_patch_alpha(d, 1.0f), 0.5f);
    // The fade runs from 2 to 4 s, so at 3 s half of the 0.5 alpha is left.
    EXPECT_NEAR(dragon_view_patch_alpha(d, 3.0f), 0.25f, 1e-6f);
    const FirePatchDecal same{0.0f, 4.0f, 4.0f, 0.5f};
    // A fade that starts at the end has no length to divide by; the patch keeps its full alpha
    // until it goes.
    EXPECT_EQ(dragon_view_patch_alpha(same, 3.99f), 0.5f);
}

TEST_F(Zones, FirePatchesStackFadeAndBelongToTheRun) {
    gs_client::testing::LogLines logs;
    auto& events = w().resource_mut<FrameEvents>().events;
    // Seventeen patches at one spot are one more than there are heights. Patch i lies at 0.1 +
    // 0.004 * (i mod 16) m, since decals in the same plane would flicker against each other.
    for (int i = 0; i < 17; ++i) {
        auto e = gs_sim::SimEvent::of(gs_sim::SimEventKind::DragonFire, gs_sim::SimId{9});
        e.vectors[0] = {100.0f, 0.0f, 0.0f};
        // The 4 here and the 2 in the third vector make a patch that lives 4 s and fades over its
        // last 2.
        e.f32s = {200.0f, 0.0f, 4.0f, 0.0f};
        e.vectors[1] = {2, 1, 0};
        e.vectors[2] = {2.0f, 0.0f, 0.0f};
        events.push_back(e);
    }
    dragon_view_fire_patches(w());
    const auto patches = with<FirePatchDecal>();
    ASSERT_EQ(patches.size(), 17u);
    EXPECT_NEAR(tf(patches[0]).translation.y, 0.1f, 1e-6f);
    EXPECT_NEAR(tf(patches[16]).translation.y, 0.1f, 1e-6f);  // the seventeenth reuses the first height
    EXPECT_NEAR(tf(patches[1]).translation.y, 0.104f, 1e-6f);
    EXPECT_NEAR(tf(patches[8]).translation.y, 0.132f, 1e-6f);
    EXPECT_NEAR(tf(patches[15]).translation.y, 0.16f, 1e-6f);  // sixteen heights, 4 mm apart
    for (auto p : patches) EXPECT_TRUE(w().has<LevelScoped>(p));
    // Without this the next call would lay another seventeen patches.
    w().resource_mut<FrameEvents>().events.clear();
    step(3.0f);
    dragon_view_fire_patches(w());
    const auto& mats = w().resource<whorl::Assets<whorl::gfx::StandardMaterial>>();
    EXPECT_NEAR(mats.get(w().get<whorl::gfx::MeshMaterial3d>(patches[0])->handle)->base_color.a, 0.25f, 1e-5f);
    // This reaches 4 s in all, the end of the patches' life, so the next call removes them.
    step(1.0f);
    dragon_view_fire_patches(w());
    EXPECT_TRUE(with<FirePatchDecal>().empty());

    w().spawn(gs_sim::ShadowDragon{gs_sim::DragonSpawn{}, nullptr, {1.4f, 2.6f, -3.0f}, 0.0f, {10, 20, 30}});
    dragon_view_summoned(w());
    // The second call must stay silent: a dragon is announced once, with its position rounded, 1.4
    // to 1 and 2.6 to 3.
    dragon_view_summoned(w());
    EXPECT_EQ(logs.matching("Shadow Dragon summoned at [1, 3, -3] (its circle round [10, 20, 30])").size(), 1u);
}

TEST_F(Zones, AuraDecalsGrowWithTheirAreaAndGoWithIt) {
    gs_client::testing::LogLines logs;
    w().insert_resource(AuraDecalSource{[](const whorl::World&, std::string_view ability) -> std::optional<AuraDecalSpec> {
        if (ability != "Aura") return std::nullopt;
        return AuraDecalSpec{std::nullopt, {50.0f, 25.0f}, {1, 0, 0}};
    }});
    gs_sim::MonsterKit kit;
    kit.abilities.resize(2);
    // The first ability carries no aura and its name has no decal, so the view has to pick the
    // ability that does carry one.
    kit.abilities[0].name = "Other";
    kit.abilities[1].name = "Aura";
    kit.abilities[1].aura = std::make_shared<gs_sim::MonsterAura>();
    sim(4, kit);
    gs_sim::AuraArea a;
    a.owner = gs_sim::SimId{4};
    a.centre = {100, 200, 0};
    // The radius grows from 50 to 300 over the first second, which is 30 ticks.
    a.spec.radius_keys = {{0.0f, 50.0f}, {1.0f, 300.0f}};
    w().insert_resource(gs_sim::AuraAreas{{a}});
    aura_view_decals(w());
    auto decals = with<AuraDecal>();
    ASSERT_EQ(decals.size(), 1u);
    // A radius of 50 would give a factor of one half, so it is raised to 1 and the decal keeps its
    // own size, 1 m by 0.5 m.
    EXPECT_EQ(tf(decals[0]).scale, glm::vec3(1.0f, 1.0f, 0.5f));  // k at least 1
    EXPECT_EQ(logs.matching("aura area decal laid at [100, 200, 0] (None)").size(), 1u);
    w().resource_mut<gs_sim::TickCount>().value = 30;
    aura_view_decals(w());
    EXPECT_EQ(with<AuraDecal>().size(), 1u);
    // At tick 30 the radius is 300 and the factor 3. The same entity is rescaled, not laid anew.
    EXPECT_NEAR(tf(decals[0]).scale.x, 3.0f, 1e-5f);
    // Moved: a new decal, the old one gone in the same frame.
    w().resource_mut<gs_sim::AuraAreas>().list[0].centre = {0, 0, 0};
    aura_view_decals(w());
    const auto moved = with<AuraDecal>();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NE(moved[0], decals[0]);
    // The age counts from the area's own start, and from 0 before it.
    for (const std::uint64_t start : {30u, 40u}) {
        // The tick is still 30, so the first start gives an age of 0 and the second lies ten ticks
        // ahead. Subtracting unsigned ticks there would wrap round to a huge age.
        w().resource_mut<gs_sim::AuraAreas>().list[0].start_tick = start;
        aura_view_decals(w());
        EXPECT_NEAR(tf(moved[0]).scale.x, 1.0f, 1e-5f) << start;
    }
    w().resource_mut<gs_sim::AuraAreas>().list.clear();
    aura_view_decals(w());
    EXPECT_TRUE(with<AuraDecal>().empty());
}

// The effect library answers the view: the demo root's aura monster lays
// its ring picture at the record's size; an ability whose actor has no decal,
// or no actor, lays none.
TEST_F(Zones, TheDemoAuraMonsterLaysItsRecordedDecal) {
    const std::filesystem::path demo = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    // The demo root is built apart from the tests, so its absence skips this one and does not fail
    // it.
    if (!std::filesystem::exists(demo / ".stamp")) GTEST_SKIP() << "no demo root built";
    gs_sim::testing::FixtureRoot fx(demo);
    const auto doc = fx.root.read_json("recovered/effects/monster_actor_vfx.json");
    ASSERT_TRUE(doc);
    w().insert_resource(monster_actor_vfx_from(*doc, fx.root));
    // The source is the effect library's own lookup, which needs the records inserted just above.
    w().insert_resource(AuraDecalSource{&monster_actor_vfx_aura_decal});
    w().init_resource<gs_sim::AuraAreas>();
    gs_client::testing::LogLines logs;
    const char* abilities[] = {"AM_DemoAura_Pulse", "AM_Goblin_Shaman_Summon", "AM_Nothing"};
    std::uint64_t id = 10;
    for (const char* ability : abilities) {
        gs_sim::MonsterKit kit;
        kit.abilities.resize(1);
        kit.abilities[0].name = ability;
        kit.abilities[0].aura = std::make_shared<gs_sim::MonsterAura>();
        // The ids run from 11 to 13 and serve as the areas' x positions too, so the log line tells
        // which monster's decal was laid.
        sim(++id, kit);
        gs_sim::AuraArea a;
        a.owner = gs_sim::SimId{id};
        a.centre = {static_cast<float>(id), 0, 0};
        a.spec.radius_keys = {{0.0f, 80.0f}};
        w().resource_mut<gs_sim::AuraAreas>().list.push_back(a);
    }
    aura_view_decals(w());
    const auto decals = with<AuraDecal>();
    ASSERT_EQ(decals.size(), 1u);
    EXPECT_EQ(w().get<AuraDecal>(decals[0])->owner, gs_sim::SimId{11});
    // The radius of 80 leaves the factor at 1, so 1.5 m is the size given by the record itself.
    EXPECT_NEAR(tf(decals[0]).scale.x, 1.5f, 1e-5f);
    EXPECT_NEAR(tf(decals[0]).scale.z, 1.5f, 1e-5f);
    EXPECT_EQ(logs.matching("aura area decal laid at [11, 0, 0] (Some(\"generated/effects/decal_T_DemoAuraRing.png\"))").size(),
              1u);
}
