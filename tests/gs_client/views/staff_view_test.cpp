/*
 * Checks the staff views: the energy bar, the beam, casts, impacts, burning and recharge. A test
 * puts staff state, effects and events into a bare world, calls the view function directly and
 * looks at the entities that come out. Views are often called twice in a row to show that a
 * running effect is not spawned again. Nothing advances by itself: events stay until a test clears
 * them and the time step stays until frame() replaces it, so the order of these calls decides the
 * result.
 */
#include "gs_client/views/staff_view.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/world.hpp"

namespace gs_client::staff_view {
namespace {

// Segments share 162 px with gaps of 4 px between them: three leave (162 - 8) / 3 = 51.33 each,
// and a count of 0 is laid out as one full-width segment. With 15 of 30 energy a segment holds 10,
// which gives fills of 1, 0.5 and 0. A maximum of 0 must give empty segments rather than a
// division by zero. With seven segments the width is still shared by seven, though the layout
// reports five.
TEST(StaffEnergyLayout, SegmentWidthsAndFills) {
    struct Case {
        double e, max;
        std::uint32_t n;
        float width;
        std::array<double, 5> fill;
        std::array<bool, 5> full;
    };
    const Case cases[] = {
        {10, 10, 0, 162.0f, {1, 0, 0, 0, 0}, {true, false, false, false, false}},
        {30, 30, 3, 154.0f / 3.0f, {1, 1, 1, 0, 0}, {true, true, true, false, false}},
        {15, 30, 3, 154.0f / 3.0f, {1, 0.5, 0, 0, 0}, {true, false, false, false, false}},
        {0, 0, 3, 154.0f / 3.0f, {0, 0, 0, 0, 0}, {false, false, false, false, false}},
        {70, 70, 7, (162.0f - 24.0f) / 7.0f, {1, 1, 1, 1, 1}, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        const auto l = staff_energy_layout(c.e, c.max, c.n);
        EXPECT_NEAR(l.width, c.width, 1e-4f) << c.n;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(l.fill[i], c.fill[i], 1e-9) << c.e << " " << i;
            EXPECT_EQ(l.full[i], c.full[i]) << c.e << " " << i;
        }
    }
    EXPECT_NEAR(staff_energy_layout(0, 1, 3).width, 51.33f, 0.01f);
    // Just below the boundary still counts as full once it rounds to 1 in f32.
    EXPECT_TRUE(staff_energy_layout(10.0 - 1e-9, 10, 1).full[0]);
    // 9.99 of 10 is 0.999, which f32 can tell from 1, so the segment is not full.
    EXPECT_FALSE(staff_energy_layout(9.99, 10, 1).full[0]);
}

TEST(StaffEnergyLayout, TexturesByElement) {
    auto fire = staff_energy_textures(0);
    // The result is empty for an element without textures, as for 3 below, so it is checked before
    // it is read.
    ASSERT_TRUE(fire);
    EXPECT_EQ((*fire)[1],
              "textures_256/Gloomspindle/Content/ZHQ/UI/Game/HUD/Dashboard/Texture/T_UI_Energy_FireGrey_Inner.png");
    EXPECT_TRUE((*staff_energy_textures(1))[0].ends_with("/Texture/T_UI_Energy_Ice_Inner.png"));
    EXPECT_FALSE(staff_energy_textures(3));
}

// The column is a mesh along Y that is stretched, turned and centred on the span. From the origin
// to z = -4 it gets a Y scale of 4, its middle at z = -2, and its Y axis pointing to -Z; the last
// argument sets its thickness.
TEST(StaffColumn, TurnsYOntoTheSpan) {
    const auto t = staff_column({0, 0, 0}, {0, 0, -4}, 0.03f);
    EXPECT_NEAR(t.scale.y, 4.0f, 1e-5f);
    EXPECT_NEAR(t.scale.x, 0.03f, 1e-6f);
    const glm::vec3 y = t.rotation * glm::vec3(0, 1, 0);
    EXPECT_NEAR(y.z, -1.0f, 1e-5f);
    EXPECT_NEAR(t.translation.z, -2.0f, 1e-5f);
    // Straight down, and a zero-length span stays finite.
    EXPECT_NEAR((staff_turn_y_onto({0, -1, 0}) * glm::vec3(0, 1, 0)).y, -1.0f, 1e-5f);
    // Equal end points have no direction and no length, so the Y scale stops at a floor of 0.001
    // instead of reaching 0.
    EXPECT_NEAR(staff_column({1, 1, 1}, {1, 1, 1}, 0.1f).scale.y, 0.001f, 1e-7f);
}

// A bare world with the resources the staff views read, and a local player with an indexed body.
// It has no effect library, effect table, camera or sockets to begin with, so a test starts in the
// fallback case and adds what it needs.
struct Fixture {
    whorl::World world;
    gs_sim::SimId player{5};
    whorl::Entity body;
    Fixture() {
        world.insert_resource(gs_sim::SimIndex{});
        world.insert_resource(LocalPlayer{player});
        world.insert_resource(FrameEvents{});
        world.insert_resource(whorl::Time{});
        world.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
        world.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        // This must follow the insertion of SimIndex, because actor() writes the new id into it.
        body = actor(player, {0, 0, 100});
    }
    // Positions are simulation centimetres with Z up. The id is indexed so that events and areas
    // that name it can be traced to the body.
    whorl::Entity actor(gs_sim::SimId id, glm::vec3 pos) {
        auto e = world.spawn(whorl::physics::Position{pos});
        world.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    // Replaces the player's whole StaffState, so a test changes the phase by calling this again.
    // Ammo is stored per weapon, and its key must equal weapon_uid for the amount to belong to the
    // held staff. The spec is shared, so repeated calls can pass the same one.
    void staff(std::shared_ptr<gs_sim::StaffSpec> spec, std::uint32_t ammo, std::optional<gs_sim::StaffAction> a) {
        gs_sim::StaffState s;
        s.spec = spec;
        s.weapon_uid = 3;
        s.ammo[3] = ammo;
        s.action = std::move(a);
        world.insert(body, s);
    }
    // Registers effects with default content, since the tests ask for a name and not for what it
    // draws. A second call replaces the earlier library.
    void library(std::initializer_list<const char*> names) {
        EffectLibrary lib;
        for (const char* n : names) lib.effects[n] = {};
        world.insert_resource(std::move(lib));
    }
    // Replaces the whole table, so after a call one staff kind has triggers. A test that needs two
    // kinds has to fill a SkillVfx itself.
    void table(std::uint8_t kind, std::vector<StaffVfxTrigger> triggers) {
        SkillVfx t;
        t.staffs[kind] = std::move(triggers);
        world.insert_resource(std::move(t));
    }
    // Counts the living effect entities of that name, which shows both a missing spawn and a
    // double one.
    std::size_t effects(std::string_view name) {
        std::size_t n = 0;
        whorl::query<const Effect&>(world).for_each([&](const Effect& e) { n += e.name == name; });
        return n;
    }
    template <class C>
    std::size_t count() {
        std::size_t n = 0;
        whorl::query<whorl::Entity, whorl::With<C>>(world).for_each([&](whorl::Entity) { ++n; });
        return n;
    }
    // The event stays in the list until the test clears it, so two view calls without a clear
    // between them both see it.
    void event(gs_sim::SimEvent e) { world.resource_mut<FrameEvents>().events.push_back(std::move(e)); }
    // Builds a fresh Time advanced once, so the step is dt and the elapsed time does not add up
    // over calls. View calls that follow see the same step again until the next frame().
    void frame(float dt) {
        whorl::Time t;
        t.advance_by(whorl::Duration::from_secs_f64(dt));
        world.insert_resource(t);
    }
};

std::shared_ptr<gs_sim::StaffSpec> fire_staff(std::uint8_t segments = 3) {
    auto s = std::make_shared<gs_sim::StaffSpec>();
    s->element = gs_sim::StaffElement::Fire;
    s->max_ammo = 30;
    s->ammo_display_count = segments;
    gs_sim::StaffLaser laser;
    laser.cast_time = 0.2f;
    laser.end_time = 1.0f;
    s->laser = laser;
    return s;
}

// Collects the entities first, so the caller can look up or change components outside the query.
// The order is the query's own, which is why the tests read a segment's index component instead of
// counting along.
template <class M>
std::vector<whorl::Entity> marked(whorl::World& world) {
    std::vector<whorl::Entity> out;
    whorl::query<whorl::Entity, whorl::With<M>>(world).for_each([&](whorl::Entity e) { out.push_back(e); });
    return out;
}

TEST(StaffEnergyBar, ShowsTheStaffsSegmentsAndHidesWithoutASource) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    ASSERT_TRUE(f.world.has_resource<StaffAssets>());
    const auto bar = marked<EnergyBar>(f.world);
    ASSERT_EQ(bar.size(), 1u);
    // Five segments are spawned up front whatever the staff; a staff with fewer hides the rest.
    ASSERT_EQ(marked<Segment>(f.world).size(), 5u);
    staff_view_relic_energy(f.world);
    // The body has neither a staff nor a relic yet, so the bar has nothing to show.
    EXPECT_EQ(*f.world.get<whorl::Visibility>(bar[0]), whorl::Visibility::Hidden);
    f.staff(fire_staff(3), 15, std::nullopt);
    staff_view_relic_energy(f.world);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(bar[0]), whorl::Visibility::Inherited);
    for (auto e : marked<Segment>(f.world)) {
        const auto i = f.world.get<Segment>(e)->index;
        const auto& node = *f.world.get<whorl::ui::Node>(e);
        if (i >= 3) {
            EXPECT_EQ(*f.world.get<whorl::Visibility>(e), whorl::Visibility::Hidden);
            continue;
        }
        // For 15 of 30 the left edges are 11.5, 66.83 and 122.17, and the widths are 51.33, 25.67
        // and 0. A segment's position does not depend on its fill.
        const float w = 154.0f / 3.0f;
        EXPECT_NEAR(node.left.value, i * (w + 4.0f) + 11.5f, 1e-3f);
        EXPECT_NEAR(node.width.value, i == 0 ? w : (i == 1 ? 0.5f * w : 0.0f), 1e-3f);
    }
    for (auto e : marked<SegmentFull>(f.world)) {
        // Full and grey parts exclude each other: 15 energy fills segment 0 alone, so that one has
        // its full part in the layout and the others have the grey one.
        const auto i = f.world.get<SegmentFull>(e)->index;
        EXPECT_EQ(f.world.get<whorl::ui::Node>(e)->in_layout, i == 0) << int(i);
    }
    for (auto e : marked<SegmentGrey>(f.world))
        EXPECT_EQ(f.world.get<whorl::ui::Node>(e)->in_layout, f.world.get<SegmentGrey>(e)->index != 0);
    // A relic takes over with the ice set when the staff is gone.
    f.world.remove<gs_sim::StaffState>(f.body);
    // The 9 links the current relic with its entry in the energy map. Its 10 energy fills one
    // segment, so segment 0 spans the whole 162 px.
    gs_sim::RelicEnergy relic;
    relic.current = gs_sim::CurrentRelic{9, 10, 0, 1};
    relic.energy[9] = 10;
    f.world.insert(f.body, relic);
    staff_view_relic_energy(f.world);
    EXPECT_EQ(*f.world.get<whorl::Visibility>(bar[0]), whorl::Visibility::Inherited);
    for (auto e : marked<Segment>(f.world))
        if (f.world.get<Segment>(e)->index == 0) {
            EXPECT_NEAR(f.world.get<whorl::ui::Node>(e)->width.value, 162.0f, 1e-3f);
        }
}

TEST(StaffEnergyBar, WarningShowsForOneAndAHalfSecondsAfterTheLastRefusal) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    const auto tip = marked<StaffTip>(f.world).at(0);
    // Reads the visibility anew at each call, because the view changes it between the checks.
    auto shown = [&] { return *f.world.get<whorl::Visibility>(tip) != whorl::Visibility::Hidden; };
    f.frame(0.1f);
    staff_view_energy_warning(f.world);
    EXPECT_FALSE(shown());
    // Another actor's refusal does nothing.
    f.event(gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffStartRefused, gs_sim::SimId{99}));
    staff_view_energy_warning(f.world);
    EXPECT_FALSE(shown());
    // Without this the other actor's refusal would be handed to the view again together with the
    // player's own.
    f.world.resource_mut<FrameEvents>().events.clear();
    f.event(gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffStartRefused, f.player));
    staff_view_energy_warning(f.world);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.world.get<whorl::ui::Text>(tip)->value, "Not enough staff energy");
    f.world.resource_mut<FrameEvents>().events.clear();
    // The step of 0.1 s from the call that saw the refusal counts too: 0.1 + 1.0 = 1.1 s, still
    // under 1.5.
    f.frame(1.0f);
    staff_view_energy_warning(f.world);  // 1.1 s
    EXPECT_TRUE(shown());
    f.event(gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffStartRefused, f.player));
    staff_view_energy_warning(f.world);  // again: 1.0 s from now
    f.world.resource_mut<FrameEvents>().events.clear();
    staff_view_energy_warning(f.world);  // 2.0 s after the second
    EXPECT_FALSE(shown());
}

TEST(StaffBeamView, FallbackColumnOnlyInsideTheWindowAndWithoutStop) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    // Three types here are called Beam: this one is the simulation's action, the plain Beam
    // counted below is this view's fallback column, and gs_client::Beam in the recharge test holds
    // an effect's end point.
    gs_sim::staff::Beam b;
    b.end_point = {500, 0, 100};
    struct Case {
        std::uint32_t ticks;
        bool stop;
        bool shown;
    };
    // 0.2 s is tick 6; 1.0 s is tick 30.
    for (const Case c : {Case{5, false, false}, Case{6, false, true}, Case{29, false, true},
                         Case{30, false, false}, Case{10, true, false}}) {
        b.ticks = c.ticks;
        b.stop_requested = c.stop;
        f.staff(fire_staff(), 30, gs_sim::StaffAction{b});
        staff_view_beam(f.world);
        // A count of exactly 1 at tick 29, after tick 6 had already shown a column, means the old
        // one was kept or replaced and not joined by a second.
        EXPECT_EQ(f.count<Beam>(), c.shown ? 1u : 0u) << c.ticks << " " << c.stop;
    }
    // A beam effect in the library replaces the column.
    f.library({"fire_beam", "fire_end"});
    f.table(0, {{"beam", "fire_beam", SkillVfxView::Both}, {"beam_end", "fire_end", SkillVfxView::FirstPerson},
                {"beam", "fire_beam_3rd", SkillVfxView::ThirdPerson}});
    b.ticks = 10;
    b.stop_requested = false;
    f.staff(fire_staff(), 30, gs_sim::StaffAction{b});
    // Without sockets the camera is what the beam effects are attached to, so it has to exist
    // before the view runs.
    const auto cam = f.world.spawn(PlayerCamera{}, whorl::GlobalTransform{});
    (void)cam;
    staff_view_beam(f.world);
    staff_view_beam(f.world);
    EXPECT_EQ(f.count<Beam>(), 0u);
    EXPECT_EQ(f.effects("fire_beam"), 1u);
    EXPECT_EQ(f.effects("fire_end"), 1u);
    EXPECT_TRUE(f.world.resource<StaffFx>().beam_on_camera);
    // The socket appears: the effects move there once.
    FpSockets sockets;
    // The weapon point stands for the tip's parent. The effect's own transform is then local to
    // it, which is why the offset can be checked without a world position.
    sockets.weapon_point = f.world.spawn(whorl::GlobalTransform{}, whorl::Transform{});
    f.world.insert_resource(sockets);
    staff_view_beam(f.world);
    staff_view_beam(f.world);
    EXPECT_EQ(f.effects("fire_beam"), 1u);
    EXPECT_FALSE(f.world.resource<StaffFx>().beam_on_camera);
    // At the tip: 0.515 m along the held staff, which its mount lays on the
    // bone's Z.
    whorl::query<const Effect&, const whorl::Transform&>(f.world).for_each([](const Effect& e, const whorl::Transform& t) {
        if (e.name != "fire_beam") return;
        EXPECT_NEAR(t.translation.x, 0.0f, 1e-5f);
        EXPECT_NEAR(t.translation.y, 0.0f, 1e-5f);
        EXPECT_NEAR(t.translation.z, 0.515f, 1e-5f);
    });
    // When the action ends, both the beam and its end effect must go, not just the one at the
    // staff.
    f.staff(fire_staff(), 30, std::nullopt);
    staff_view_beam(f.world);
    EXPECT_EQ(f.effects("fire_beam"), 0u);
    EXPECT_EQ(f.effects("fire_end"), 0u);
}

TEST(StaffCastView, RingFallbackAndBoltThatAgesOut) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    spec->element = gs_sim::StaffElement::Thunder;
    gs_sim::StaffThunder thunder;
    // The radius is in centimetres, so 250 becomes a ring scale of 2.5.
    thunder.capsule_radius = 250.0f;
    spec->thunder = thunder;
    gs_sim::staff::ThunderAim aim;
    aim.target = glm::vec3(100, 200, 0);
    f.staff(spec, 10, gs_sim::StaffAction{aim});
    staff_view_cast_effects(f.world);
    f.frame(0.016f);
    staff_view_cast_effects(f.world);
    ASSERT_EQ(f.count<AimRing>(), 1u);
    const auto ring = marked<AimRing>(f.world)[0];
    const auto& t = *f.world.get<whorl::Transform>(ring);
    EXPECT_NEAR(t.scale.x, 2.5f, 1e-5f);
    EXPECT_NEAR(t.scale.y, 0.02f, 1e-6f);
    EXPECT_NEAR(t.translation.y, 0.03f, 1e-6f);
    // The target (100, 200, 0) lands at z = 2.0 m, since simulation Y becomes world Z; the ring
    // lies 0.03 m above the target's height.
    EXPECT_NEAR(t.translation.z, 2.0f, 1e-6f);
    // Aiming without a target hides the ring.
    f.staff(spec, 10, gs_sim::StaffAction{gs_sim::staff::ThunderAim{}});
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.count<AimRing>(), 0u);
    // A strike without a cloud effect: a 7 m column and a light, gone after 0.18 s.
    gs_sim::SimEvent strike = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffAreaStrike, f.player);
    strike.vectors[0] = {0, 0, 0};
    f.event(strike);
    staff_view_cast_effects(f.world);
    // The strike has to leave the list here, or the next two calls would each make a new bolt and
    // the counts would never fall.
    f.world.resource_mut<FrameEvents>().events.clear();
    // The column and its light both carry the marker, so they age and vanish together.
    EXPECT_EQ(f.count<Bolt>(), 2u);
    EXPECT_EQ(f.count<whorl::gfx::PointLight>(), 1u);
    // The step of 0.1 s is used by two calls: after the first the bolt is still younger than 0.18
    // s, after the second it has lived at least 0.2 s and is gone.
    f.frame(0.1f);
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.count<Bolt>(), 2u);
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.count<Bolt>(), 0u);
}

// The ring stands in for the aim effect unless an aim entry for the
// first-person view names an effect of the library.
TEST(StaffCastView, TheAimRingStandsInUnlessAFirstPersonAimEntryHasItsEffect) {
    // The ring is expected unless both conditions hold: the entry serves the first-person view,
    // and its effect is in the library.
    struct Case {
        const char* name;
        SkillVfxView view;
        bool in_library;
        std::size_t rings;
    };
    const Case cases[] = {{"a third-person entry", SkillVfxView::ThirdPerson, true, 1},
                          {"a first-person entry without its effect", SkillVfxView::FirstPerson, false, 1},
                          {"a first-person entry", SkillVfxView::FirstPerson, true, 0},
                          {"an entry for both views", SkillVfxView::Both, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps a ring or effect of the previous one out of the count.
        Fixture f;
        staff_view_spawn_energy_bar(f.world);
        if (c.in_library) {
            f.library({"aim_fx"});
        } else {
            // An empty library is still inserted, so this case is about a missing effect and not
            // about a missing resource.
            f.library({});
        }
        // Index 2 is the table slot of the thunder staff that the spec below describes.
        f.table(2, {{"aim", "aim_fx", c.view}});
        auto spec = std::make_shared<gs_sim::StaffSpec>();
        spec->element = gs_sim::StaffElement::Thunder;
        gs_sim::StaffThunder thunder;
        thunder.capsule_radius = 250.0f;
        spec->thunder = thunder;
        gs_sim::staff::ThunderAim aim;
        aim.target = glm::vec3(100, 200, 0);
        f.staff(spec, 10, gs_sim::StaffAction{aim});
        staff_view_cast_effects(f.world);
        f.frame(0.016f);
        staff_view_cast_effects(f.world);
        EXPECT_EQ(f.count<AimRing>(), c.rings);
    }
}

TEST(StaffCastView, ReleaseFlashOncePerPhaseAndCloudsPerArea) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    f.library({"rel", "cloud"});
    f.table(2, {{"release", "rel", SkillVfxView::Both}, {"cloud", "cloud", SkillVfxView::Both}});
    f.world.spawn(PlayerCamera{}, whorl::GlobalTransform{});
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    spec->element = gs_sim::StaffElement::Thunder;
    f.staff(spec, 10, gs_sim::StaffAction{gs_sim::staff::ThunderRelease{}});
    staff_view_cast_effects(f.world);
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.effects("rel"), 1u);
    f.staff(spec, 10, std::nullopt);
    // The view has to run once without an action to notice that the release ended. Without this
    // call it would meet the next release as a continuation and make no second flash.
    staff_view_cast_effects(f.world);
    f.staff(spec, 10, gs_sim::StaffAction{gs_sim::staff::ThunderRelease{}});
    staff_view_cast_effects(f.world);
    // The count is 2 because the first flash is still alive: the end of the phase does not remove
    // it.
    EXPECT_EQ(f.effects("rel"), 2u);
    gs_sim::ThunderAreas areas;
    gs_sim::ThunderArea a;
    a.caster = f.player;
    a.point = {0, 0, 0};
    areas.list.push_back(a);
    a.point = {300, 0, 0};
    areas.list.push_back(a);
    f.world.insert_resource(areas);
    staff_view_cast_effects(f.world);
    // The second call finds the same two points and must not add clouds.
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.effects("cloud"), 2u);
    // An area that moves is a new area.
    f.world.resource_mut<gs_sim::ThunderAreas>().list[1].point = {300, 10, 0};
    staff_view_cast_effects(f.world);
    // The move from (300, 0, 0) to (300, 10, 0) drops the old cloud and makes a new one, so the
    // total stays at 2 both in the world and in the view's own record.
    EXPECT_EQ(f.effects("cloud"), 2u);
    EXPECT_EQ(f.world.resource<StaffFx>().clouds.size(), 2u);
    // With the cloud effect, strikes make no fallback bolt.
    gs_sim::SimEvent strike = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffAreaStrike, f.player);
    f.event(strike);
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.count<Bolt>(), 0u);
    f.world.resource_mut<gs_sim::ThunderAreas>().list.clear();
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.effects("cloud"), 0u);
}

// An area is traced to its look in steps: the caster's kit, the ability at the area's variant, the
// actor listed for that ability name, and that actor's placements. If a step finds nothing, the
// staff's cloud is used.
TEST(StaffCastView, AMonstersAreaShowsItsAbilitysEffectsAndNotTheStaffs) {
    Fixture f;
    staff_view_spawn_energy_bar(f.world);
    f.library({"cloud", "strike", "over", "hit"});
    f.table(2, {{"cloud", "cloud", SkillVfxView::Both}, {"strike", "strike", SkillVfxView::Both}});
    const gs_sim::SimId shaman{9};
    // The caster stands away from its area, so the position checks below show that the effects are
    // placed at the area and not at the body.
    const auto body = f.actor(shaman, {500, 0, 0});
    gs_sim::MonsterKit kit;
    kit.abilities.resize(2);
    // Index 1 is what the area's variant points to, and the name is the key into the ability table
    // below.
    kit.abilities[1].name = "GA_Storm";
    f.world.insert(body, kit);
    MonsterActorVfx actors;
    actors.abilities["GA_Storm"] = {{"Storm", "AOEConfig"}};
    ParticlePlacement over;
    over.name = "over";
    over.offset = {0, 0, 100};  // cm, Z up: 1 m above the area
    ParticlePlacement hit;
    hit.name = "hit";
    // This placement does not start with the area; it waits for the strike.
    hit.auto_activate = false;
    actors.actors["Storm"].niagara = {over, hit};
    f.world.insert_resource(std::move(actors));
    gs_sim::ThunderAreas areas;
    gs_sim::ThunderArea a;
    a.caster = shaman;
    a.point = {200, 300, 0};
    a.source = 2;
    a.variant = 1;
    areas.list.push_back(a);
    // A second area whose ability index is past the kit: the staff's look.
    a.point = {0, 0, 0};
    a.variant = 5;
    areas.list.push_back(a);
    f.world.insert_resource(areas);
    staff_view_cast_effects(f.world);
    staff_view_cast_effects(f.world);
    EXPECT_EQ(f.effects("over"), 1u);
    // The hit effect is held back while the area is still running.
    EXPECT_EQ(f.effects("hit"), 0u);
    EXPECT_EQ(f.effects("cloud"), 1u);
    whorl::query<const Effect&, const whorl::Transform&>(f.world).for_each(
        [&](const Effect& e, const whorl::Transform& t) {
            if (e.name != "over") return;
            // (200, 300, 0) cm becomes (2, 0, 3) m, and the offset of 100 cm up adds 1 to Y, which
            // gives (2, 1, 3).
            EXPECT_NEAR(t.translation.x, 2.0f, 1e-5f);
            EXPECT_NEAR(t.translation.y, 1.0f, 1e-5f);
            EXPECT_NEAR(t.translation.z, 3.0f, 1e-5f);
        });
    // Its strike, in the tick its area ended: the unflagged entries, no
    // staff strike and no column.
    gs_sim::SimEvent strike = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffAreaStrike, shaman);
    // The strike names the same point as the area. The area is already off the list when the view
    // runs, so the look must come from what the view remembered of it.
    strike.vectors[0] = {200, 300, 0};
    f.event(strike);
    f.world.resource_mut<gs_sim::ThunderAreas>().list.erase(f.world.resource_mut<gs_sim::ThunderAreas>().list.begin());
    staff_view_cast_effects(f.world);
    f.world.resource_mut<FrameEvents>().events.clear();
    EXPECT_EQ(f.effects("hit"), 1u);
    EXPECT_EQ(f.effects("strike"), 0u);
    EXPECT_EQ(f.count<Bolt>(), 0u);
    EXPECT_EQ(f.effects("over"), 0u) << "the area's effects end with it";
    // The second area is still listed, so its cloud outlives the end of the first.
    EXPECT_EQ(f.effects("cloud"), 1u);
}

TEST(StaffImpactView, HitsOnlyFromStaffsWithSourceZeroAndExplosionsUseFire) {
    Fixture f;
    f.library({"ice_hit", "boom"});
    // Ice and fire are needed together, and table() would replace the first with the second.
    SkillVfx t;
    t.staffs[1] = {{"hit", "ice_hit", SkillVfxView::Both}};
    t.staffs[0] = {{"explode", "boom", SkillVfxView::ThirdPerson}};
    f.world.insert_resource(t);
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    spec->element = gs_sim::StaffElement::Ice;
    // Ammo is 0 on purpose of the check: an impact shows whatever energy is left.
    f.staff(spec, 0, std::nullopt);
    const gs_sim::SimId target{8};
    f.actor(target, {100, 0, 0});
    // The first of three hits is the one that counts. The second has source 1, and the third comes
    // from an actor without a StaffState.
    f.event(gs_sim::SimEvent::hit(false, false, 0, 0, f.player, target, 1, 1));
    f.event(gs_sim::SimEvent::hit(false, false, 1, 0, f.player, target, 1, 1));  // another source
    f.event(gs_sim::SimEvent::hit(false, false, 0, 0, target, f.player, 1, 1));   // a melee hit
    // The explosion names an actor that holds no staff, yet the fire table's entry is used, even
    // though it is marked for the third-person view.
    gs_sim::SimEvent boom = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffBeamExploded, target);
    f.event(boom);
    staff_view_hit_effects(f.world);
    EXPECT_EQ(f.effects("ice_hit"), 1u);
    EXPECT_EQ(f.effects("boom"), 1u);
}

TEST(StaffBurnView, FlamesFollowTheBuffAndComeBack) {
    Fixture f;
    f.library({"flame"});
    f.table(0, {{"burn", "flame", SkillVfxView::Both}});
    gs_sim::Buffs buffs;
    gs_sim::BuffEntry burn;
    // Picks the payload by its position in the variant, so a change in the order of the variant's
    // types would give this buff another meaning.
    burn.payload.emplace<15>();
    buffs.list.push_back(burn);
    f.world.insert(f.body, buffs);
    staff_view_burn_effects(f.world);
    staff_view_burn_effects(f.world);
    ASSERT_EQ(f.effects("flame"), 1u);
    // The flame is tied to the burning actor by id, so it can keep up with the body as it moves.
    whorl::query<const Follow&>(f.world).for_each([&](const Follow& fo) { EXPECT_EQ(fo.target, f.player); });
    f.world.get_mut<gs_sim::Buffs>(f.body)->list.clear();
    staff_view_burn_effects(f.world);
    EXPECT_EQ(f.effects("flame"), 0u);
    // The view must have forgotten the first flame by now, or the returning buff would be taken as
    // already shown.
    f.world.get_mut<gs_sim::Buffs>(f.body)->list.push_back(burn);
    staff_view_burn_effects(f.world);
    EXPECT_EQ(f.effects("flame"), 1u);
}

TEST(StaffRechargeView, BeamRunsToTheLeftHandElseNearTheCamera) {
    Fixture f;
    f.library({"rech"});
    f.table(1, {{"recharge", "rech", SkillVfxView::Both}});
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    spec->element = gs_sim::StaffElement::Ice;
    f.staff(spec, 0, gs_sim::StaffAction{gs_sim::staff::Recharge{}});
    staff_view_recharge_effects(f.world);  // no camera, no hand: nothing
    EXPECT_EQ(f.effects("rech"), 0u);
    f.world.spawn(PlayerCamera{}, whorl::GlobalTransform{});
    staff_view_recharge_effects(f.world);
    staff_view_recharge_effects(f.world);
    ASSERT_EQ(f.effects("rech"), 1u);
    // Returns the end of the beam, or zero if there is none. Zero differs from both expected end
    // points, so a missing beam fails the checks.
    auto end = [&] {
        glm::vec3 out(0.0f);
        whorl::query<const gs_client::Beam&>(f.world).for_each([&](const gs_client::Beam& b) { out = b.end; });
        return out;
    };
    // The camera sits at the origin without rotation, so the fallback end point is a plain offset:
    // 0.24 m to the left and 0.5 m ahead.
    EXPECT_NEAR(end().x, -0.24f, 1e-6f);
    EXPECT_NEAR(end().z, -0.5f, 1e-6f);
    FpSockets sockets;
    sockets.left_hand = f.world.spawn(whorl::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3))});
    f.world.insert_resource(sockets);
    // The running beam must switch to the hand as soon as it exists. From (1, 2, 3) the end lies
    // 0.03 lower in Y and 0.15 less in Z.
    staff_view_recharge_effects(f.world);
    EXPECT_NEAR(end().y, 1.97f, 1e-5f);
    EXPECT_NEAR(end().z, 2.85f, 1e-5f);
    f.staff(spec, 0, std::nullopt);
    staff_view_recharge_effects(f.world);
    EXPECT_EQ(f.effects("rech"), 0u);
}

}  // namespace
}  // namespace gs_client::staff_view
