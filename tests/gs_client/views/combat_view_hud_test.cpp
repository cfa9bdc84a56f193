/*
 * Checks what the player sees of skills in first person: the words for each skill slot, the pose
 * of the held sword, the look of projectiles and the discs that mark skill areas. Plain tests feed
 * tables of kits and numbers to functions that need no world. The Hud tests run one frame of a
 * client, so that start-up has built the camera, sword and text, then change components and call a
 * single view system by hand. Since no schedule runs between those calls, a test that depends on
 * change detection has to advance the change tick itself.
 */
#include <cmath>

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/window.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

using namespace gs_client;
using gs_client::testing::Client;
namespace cp = gs_sim::class_params;

namespace {

// Thirty ticks make a second and a started second counts in full, so 31 ticks read 2. The 4 for 90
// ticks is a rounding effect: 90 times the single-precision 1/30 lands just above 3, while 60
// times it rounds to exactly 2. Doing the sum in double precision or integers would change the
// shown text.
TEST(SkillHudTexts, SecondsAreRoundedUpInSinglePrecision) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {90, 4}};
    for (auto [ticks, secs] : cases) EXPECT_EQ(ticks_to_shown_seconds(ticks), secs) << ticks;
}

// Sets the class parameters and leaves the rest of the kit at its defaults, so a test case shows
// the effect of just the state it adds.
gs_sim::ClassKit kit_of(gs_sim::ClassParams params) {
    gs_sim::ClassKit kit;
    kit.params = std::move(params);
    return kit;
}

TEST(SkillHudTexts, ClassKitSlotStates) {
    struct Case {
        const char* what;
        gs_sim::ClassKit kit;
        gs_sim::SkillKind kind;
        const char* text;
    };
    // Builds a kit, lets the case edit it and returns it, so that each row of the table can state
    // its own difference in one expression.
    auto with = [](gs_sim::ClassParams p, auto edit) {
        gs_sim::ClassKit k = kit_of(std::move(p));
        edit(k);
        return k;
    };
    cp::Swordmaster sword;
    sword.q_sword_count = 4;
    cp::Priest priest;
    // This is the maximum behind the slash in the two charge rows, "2/2" and "1/2".
    priest.invincible_charges = 2;
    // Times are in ticks: a recharge of 45 is 1.5 s and reads "2 s", 61 ticks of the ring read "3
    // s". The oracle is the exception with one decimal, 20 ticks being 0.7 s. A charge of 14 ticks
    // has no stage yet, 15 reaches stage 1 and 45 stage 2. In panther form slot 26 shows the
    // pounce with the cooldown stored under 27. The storm row has ticks left, the blizzard row has
    // none left and 120 ticks of linger, which read 4 s.
    const Case cases[] = {
        {"ready", kit_of(cp::Wizard{}), 12, "ready"},
        {"30 ticks", with(cp::Wizard{}, [](auto& k) { k.cooldowns[12] = 30; }), 12, "1 s"},
        {"31 ticks", with(cp::Wizard{}, [](auto& k) { k.cooldowns[12] = 31; }), 12, "2 s"},
        {"90 ticks", with(cp::Wizard{}, [](auto& k) { k.cooldowns[12] = 90; }), 12, "4 s"},
        {"full charges", with(priest, [](auto& k) { k.charges[19] = {2, 0}; }), 19, "2/2"},
        {"one charge", with(priest, [](auto& k) { k.charges[19] = {1, 45}; }), 19, "1/2  next 2 s"},
        {"one sword", with(sword, [](auto& k) { k.charging = {5, 1}; }), 5, "1 sword (let go to launch)"},
        {"three swords", with(sword, [](auto& k) { k.charging = {5, 45}; }), 5, "3 swords (let go to launch)"},
        {"charging", with(cp::Lich{}, [](auto& k) { k.charging = {16, 14}; }), 16, "charging"},
        {"stage 1", with(cp::Lich{}, [](auto& k) { k.charging = {16, 15}; }), 16, "charging: stage 1"},
        {"stage 2", with(cp::Lich{}, [](auto& k) { k.charging = {16, 45}; }), 16, "charged: stage 2"},
        {"seed aim", with(cp::DruidPanther{}, [](auto& k) { k.charging = {26, 3}; }), 26,
         "aiming (E or left click plants it, right click drops it)"},
        {"pounce waits", with(cp::DruidPanther{}, [](auto& k) { k.wild_form = true; k.cooldowns[27] = 60; }), 26,
         "Shadow Pounce 2 s"},
        {"pounce ready", with(cp::DruidPanther{}, [](auto& k) { k.wild_form = true; }), 28, "Shadow Pounce ready"},
        {"panther", with(cp::DruidPanther{}, [](auto& k) { k.wild_form = true; }), 25, "panther (Q to return)"},
        {"soul storm", with(cp::Deathknight{}, [](auto& k) { k.channel = {24, 100, 0}; }), 24, "on (Q to stop)"},
        {"wraith ring", with(cp::Deathknight{}, [](auto& k) { k.channel = {22, 61, 0}; }), 22, "circling 3 s"},
        {"oracle", with(priest, [](auto& k) { k.oracle = gs_sim::OracleMark{{}, 20}; }), 18, "blessing in 0.7 s"},
        {"storm", with(cp::Lich{}, [](auto& k) { k.blizzard = gs_sim::BlizzardArea{{}, 0, 40, 0}; }), 14,
         "storm 2 s (Q to unfold)"},
        {"blizzard", with(cp::Lich{}, [](auto& k) { k.blizzard = gs_sim::BlizzardArea{{}, 0, 0, 120}; }), 14,
         "blizzard 4 s"},
        {"preparing", with(cp::Wizard{}, [](auto& k) { k.cast = {13, 10}; }), 13, "preparing 1 s"},
        {"waltz", with(sword, [](auto& k) { k.blade_waltz = {1, 31, 0}; }), 6, "circling 2 s"},
        // 300 ticks read 10.0000005 s in single precision.
        {"poison", with(cp::Rogue{}, [](auto& k) { k.poison_blade = {1, 300, 0}; }), 7, "coated 11 s"},
    };
    // The row's name goes into the failure message, as many rows share a class and a skill number.
    for (const Case& c : cases) EXPECT_EQ(combat_view_skill_state_text(c.kit, c.kind), c.text) << c.what;
}

TEST(SkillHudTexts, ChargeQueriesKnowOnlyTheDruidAndPriestMaxima) {
    gs_sim::ClassKit druid = kit_of(cp::DruidPanther{});
    druid.charges[26] = {0, 50};
    // The maximum of 2 comes from the druid's default parameters, not from the stored charges,
    // which hold just the count and the ticks to the next one. With no charge left those 50 ticks
    // also serve as the cooldown.
    EXPECT_EQ(class_kit_charges(druid, 26), (SkillChargeState{0, 2, 50}));
    EXPECT_EQ(class_kit_cooldown_left(druid, 26), 50u);
    druid.charges[26] = {0, 0};
    EXPECT_EQ(class_kit_cooldown_left(druid, 26), 1u);  // an empty store is never ready
    gs_sim::ClassKit wizard = kit_of(cp::Wizard{});
    // A stored charge alone is not enough: the wizard has no maximum for this skill, so the query
    // returns nothing and the skill counts as having no cooldown.
    wizard.charges[12] = {1, 0};
    EXPECT_FALSE(class_kit_charges(wizard, 12));
    EXPECT_EQ(class_kit_cooldown_left(wizard, 12), 0u);
    // Skill 13 has no entry in the kit at all, which reads as ready.
    EXPECT_EQ(class_kit_cooldown_left(wizard, 13), 0u);
}

TEST(SkillHudTexts, FighterSlotStates) {
    gs_sim::SkillKit kit;
    // The slots are asked for by skill number: 0 spins, 1 and 3 have charges, 2 has a cooldown and
    // 4 is armed for a time. The states are set together, so the checks also show that one slot's
    // state does not leak into another's text.
    kit.params.charge_max = 2;
    kit.charge_charges = 1;
    kit.charge_recharge = 45;
    kit.params.inspire_max = 1;
    kit.inspire_charges = 1;
    kit.war_cry_cooldown = 30;
    kit.rend_armed = true;
    kit.rend_ticks_left = 60;
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 0), "ready");
    kit.whirling = true;
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 0), "spinning");
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 1), "1/2  next 2 s");
    // A full store leaves out the "next" part that slot 1 shows with 1 of 2 charges.
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 3), "1/1");
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 2), "1 s");
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 4), "armed 2 s");
    // Number 12 is not one of the skills handled here and falls back to "ready".
    EXPECT_EQ(combat_view_fighter_skill_text(kit, 12), "ready");
}

TEST(SkillHudTexts, EffectAndCrossbowLines) {
    gs_sim::Buffs buffs;
    // The two speed entries differ only in the skill they came from: the blessing gets a line, the
    // one from skill 25 does not. The knockback gets no line either, so six entries yield four
    // lines. The stat bonus is named after its source, skill 2.
    buffs.list.push_back({gs_sim::buff::SpeedChange{50}, 60, 0, gs_sim::kSkillBlessing});
    buffs.list.push_back({gs_sim::buff::SpeedChange{50}, 60, 0, 25});
    buffs.list.push_back({gs_sim::buff::Slow{0.3}, 31, 0, 30});
    buffs.list.push_back({gs_sim::buff::Knockback{}, 5, 0, 30});
    buffs.list.push_back({gs_sim::buff::DefenceUp{0.25}, 30, 0, 2});
    buffs.list.push_back({gs_sim::buff::StatBonus{}, 30, 0, 2});
    auto spec = std::make_shared<gs_sim::CrossbowSpec>();
    spec->max_ammo = 5;
    spec->ammo_item_id = 77;
    gs_sim::CrossbowState bow;
    bow.spec = spec;
    bow.item_uid = 3;
    // The loaded bolts are kept per weapon under its item uid, so this key must equal item_uid
    // above for the text to read 2 of 5.
    bow.loaded[3] = 2;
    bow.phase = 1;
    gs_sim::Inventory inv;
    gs_sim::BagEntry arrows;
    arrows.item.item.item_id = 77;
    arrows.item.count = 12;
    // Two stacks of 12 with the spec's ammunition id are added up to the 24 in the text.
    inv.bag = {arrows, arrows};
    std::string text;
    // The words are put into the string passed in, and each line starts with its own newline, so
    // they can follow the slot lines without a separator.
    combat_view_buff_words(text, &bow, &inv, &buffs);
    EXPECT_EQ(text,
              "\nBolt 2/5  arrows 24  [R] reload  reloading"
              "\n  Speed blessing 2 s\n  slowed 30% 2 s\n  25% damage reduction 1 s\n  War Cry 1 s");
    std::string none;
    // Without a spec there is no crossbow line, even though the state still has bolts and the bag
    // has arrows. A null buff list is accepted and adds nothing.
    bow.spec.reset();
    combat_view_buff_words(none, &bow, &inv, nullptr);
    EXPECT_EQ(none, "");
}

// A client whose start-up built the HUD under its camera.
class Hud : public ::testing::Test {
protected:
    // The mesh and material stores must exist before the first frame, because start-up builds the
    // sword's parts from them.
    void SetUp() override {
        whorl::gfx::init_meshes(c.app);
        c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        c.frames(1);
        c.res<gs_sim::CommandQueue>().commands.clear();
    }
    whorl::Entity object(std::uint64_t id, glm::vec3 at = glm::vec3(0.0f)) {
        const auto e = c.world().spawn(gs_sim::SimId{id}, whorl::physics::Position{at});
        // The views hold a simulation id, not an entity, and reach the actor through this index;
        // an object left out of it would count as gone.
        c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    }
    // Finds the single entity with the marker. On an empty result it returns a default entity
    // after the failed expectation, since front() of an empty vector is undefined.
    template <class M>
    whorl::Entity one() {
        std::vector<whorl::Entity> found;
        whorl::query<whorl::Entity, whorl::With<M>>(c.world()).for_each([&](whorl::Entity e) { found.push_back(e); });
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? whorl::Entity{} : found.front();
    }
    std::string hud_text() { return c.world().get<whorl::ui::Text>(one<SkillHud>())->value; }
    Client c;
};

TEST_F(Hud, TheStartUpHangsTheViewSwordUnderTheCameraSpawnedBeforeIt) {
    const auto sword = one<ViewSword>();
    const auto* parent = c.world().get<whorl::Parent>(sword);
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(c.world().has<PlayerCamera>(parent->entity));
    const auto& t = *c.world().get<whorl::Transform>(sword);
    EXPECT_EQ(t.scale, glm::vec3(0.6f));
    // The sword entity is just a mount for pose and scale; the visible parts hang one level lower,
    // under the placeholder. That gives the chain camera, sword, placeholder, parts that
    // visibility has to travel down.
    const auto placeholder = one<PlaceholderSword>();
    EXPECT_EQ(c.world().get<whorl::Parent>(placeholder)->entity, sword);
    std::size_t parts = 0;
    whorl::query<const whorl::Parent&, whorl::With<whorl::gfx::Mesh3d>>(c.world()).for_each([&](const whorl::Parent& p) {
        if (p.entity == placeholder) ++parts;
    });
    EXPECT_EQ(parts, 3u);
    // Hiding the sword reaches its parts: the camera carries a visibility, so
    // the propagation passes through it.
    c.world().insert(sword, whorl::Visibility::Hidden);
    // Run by hand, because the inherited visibility of the parts does not change at the insert
    // above, only when the propagation walks the tree.
    whorl::propagate_visibility(c.world());
    whorl::query<const whorl::Parent&, const whorl::InheritedVisibility*, whorl::With<whorl::gfx::Mesh3d>>(c.world())
        .for_each([&](const whorl::Parent& p, const whorl::InheritedVisibility* v) {
            // Other meshes in the world are not under the sword and say nothing about it.
            if (p.entity != placeholder) return;
            ASSERT_NE(v, nullptr);
            EXPECT_FALSE(v->visible);
        });
    const auto* font = c.world().get<whorl::ui::TextFont>(one<SkillHud>());
    EXPECT_EQ(font->family, "Noto Sans");
    EXPECT_EQ(font->size, 22.0f);
}

TEST_F(Hud, TextFollowsTheLocalCharactersKit) {
    // Three states lead up to a text: no local player, a local player without a kit, and one with
    // a kit. The first two must give an empty string.
    combat_view_skill_hud(c.world());
    EXPECT_EQ(hud_text(), "");
    const auto e = object(5);
    c.res<LocalPlayer>().id = gs_sim::SimId{5};
    combat_view_skill_hud(c.world());
    EXPECT_EQ(hud_text(), "");
    gs_sim::ClassKit kit = kit_of(cp::Wizard{});
    kit.slots = {12, 13};
    // The E slot holds skill 13, so its 45 ticks show on the second line as 2 s. The mana of 37.8
    // is cut to 37, not rounded.
    kit.cooldowns[13] = 45;
    c.world().insert(e, kit);
    c.world().insert(e, gs_sim::Power{37.8, 100.0, 1.0, 0});
    combat_view_skill_hud(c.world());
    EXPECT_EQ(hud_text(), "Mana 37 / 100\n[Q] Pyroblast  ready\n[E] Flame Shock  2 s");
    // The class kit and the power leave before the Fighter's kit arrives, so the next text is made
    // from that kit alone and has no mana line. Its default state has no charge and no recharge
    // running, hence "0/1  next 0 s".
    c.world().remove<gs_sim::ClassKit>(e);
    c.world().remove<gs_sim::Power>(e);
    gs_sim::SkillKit fighter;
    c.world().insert(e, fighter);
    combat_view_skill_hud(c.world());
    EXPECT_EQ(hud_text(), "[Q] Whirlwind  ready\n[E] Charge  0/1  next 0 s");
}

TEST_F(Hud, AnUnchangedTextIsNotWrittenAgain) {
    const auto e = object(5);
    c.res<LocalPlayer>().id = gs_sim::SimId{5};
    gs_sim::ClassKit kit = kit_of(cp::Wizard{});
    kit.slots = {12, 13};
    c.world().insert(e, kit);
    combat_view_skill_hud(c.world());
    // Remembers the tick of the first write and then moves on by one, so a later write is stamped
    // newer than `since` and the Changed filter can see it. Without the step a needless second
    // write would carry the same tick and go unnoticed.
    const whorl::Tick since = c.world().change_tick();
    c.world().increment_change_tick();
    combat_view_skill_hud(c.world());
    std::size_t changed = 0;
    whorl::query<const whorl::ui::Text&, whorl::With<SkillHud>, whorl::Changed<whorl::ui::Text>>(c.world(), since)
        .for_each([&](const whorl::ui::Text&) { ++changed; });
    EXPECT_EQ(changed, 0u);
    // The counter still stands at 0, and this real change must raise it to 1. That shows the
    // filter does report writes, so the 0 above means no write took place.
    c.world().get_mut<gs_sim::ClassKit>(e)->cooldowns[12] = 30;
    combat_view_skill_hud(c.world());
    whorl::query<const whorl::ui::Text&, whorl::With<SkillHud>, whorl::Changed<whorl::ui::Text>>(c.world(), since)
        .for_each([&](const whorl::ui::Text&) { ++changed; });
    EXPECT_EQ(changed, 1u);
}

TEST(ViewSwordPose, PhasesOfTheSwingAndTheSpin) {
    // A quaternion and its negative are the same rotation, so the dot product is compared by
    // magnitude: 1 or -1 both mean equal.
    auto near = [](const SwordPose& a, const SwordPose& b) {
        return glm::distance(a.translation, b.translation) < 1e-5f &&
               std::abs(std::abs(glm::dot(a.rotation, b.rotation)) - 1.0f) < 1e-5f;
    };
    // The four key poses: at rest, guarding, drawn back at the start of the hit window, and
    // carried through at its end. A swing goes from rest to drawn back, to carried through and
    // back to rest.
    const SwordPose idle{{0.3f, -0.3f, -0.5f}, sword_euler(0.25f, -0.35f, -0.3f)};
    const SwordPose guard{{0.05f, -0.2f, -0.5f}, sword_euler(0.0f, 0.0f, 1.45f)};
    const SwordPose wound{{0.38f, -0.12f, -0.45f}, sword_euler(-0.6f, -0.2f, -1.3f)};
    const SwordPose struck{{-0.3f, -0.3f, -0.5f}, sword_euler(0.9f, -0.6f, 1.2f)};
    EXPECT_TRUE(near(view_sword_pose(nullptr, std::nullopt), idle));
    gs_sim::Melee m;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), idle));
    m.guard_up = 1;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), guard));
    // The guard stays up from here on, so the checks below also show that a running attack takes
    // precedence over it.
    gs_sim::MeleeAttack a;
    // The window divides the 30 ticks into 0 to 10 for drawing back, 10 to 14 for the blow and 14
    // to 30 for the recovery. The checks sit on the borders, where the pose must equal a key pose
    // exactly.
    a.windows = {{10, 14}};
    a.total_ticks = 30;
    m.attack = a;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), idle));  // t = 0
    m.attack->tick = 10;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), wound));  // t = start
    m.attack->tick = 14;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), struck));  // t = end
    m.attack->tick = 30;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), idle));
    // No windows: start 0 counts as 1, so v = t, held at 1 beyond the first tick.
    m.attack->windows.clear();
    m.attack->tick = 7;
    EXPECT_TRUE(near(view_sword_pose(&m, std::nullopt), wound));
    // A tick inside a second window is past the first: the recovery, not a flight.
    m.attack->windows = {{2, 4}, {20, 26}};
    // Tick 22 also lies beyond the total of 10, so the pose must stop at an end pose and not be
    // extrapolated past it.
    m.attack->total_ticks = 10;
    m.attack->tick = 22;
    const SwordPose late = view_sword_pose(&m, std::nullopt);
    EXPECT_TRUE(near(late, idle) || near(late, struck)) << late.translation.x;
    // The spin is passed separately and wins over the attack that is still set. Only its place is
    // checked here.
    const SwordPose spin = view_sword_pose(&m, 10u);
    EXPECT_NEAR(glm::distance(spin.translation, glm::vec3(0.0f, -0.22f, -0.4f)), 0.0f, 1e-5f);
}

TEST(ViewSwordPose, FieldOfViewScale) {
    // 16:9 with a 90 degree horizontal setting: the same camera gives 1.
    const float aspect = 16.0f / 9.0f;
    // 0.7853982 is half of 90 degrees in radians. Its tangent of 1 divided by 16/9 is 0.5625,
    // which makes a vertical angle of about 58.7 degrees.
    const float fov_y = 2.0f * std::atan(std::tan(0.7853982f) / aspect);
    EXPECT_NEAR(view_sword_fov_scale(fov_y, aspect, 90.0f), 1.0f, 1e-5f);
    EXPECT_GT(view_sword_fov_scale(fov_y * 1.2f, aspect, 90.0f), 1.0f);
    // An aspect of 0, as a window without width would have, must give the neutral factor.
    EXPECT_EQ(view_sword_fov_scale(fov_y, 0.0f, 90.0f), 1.0f);
}

TEST_F(Hud, ReadyBodyScalesTheSwordAndDeadOnesAreNotPosedAway) {
    whorl::gfx::PrimaryWindow window;
    // 1600 by 900 is the 16:9 used for fov_y below, and together with the setting of 90 degrees it
    // makes the expected scale exactly 1.
    window.settings.resolution.width = 1600;
    window.settings.resolution.height = 900;
    c.world().insert_resource(window);
    const auto camera = one<PlayerCamera>();
    const float fov_y = 2.0f * std::atan(std::tan(0.7853982f) / (16.0f / 9.0f));
    c.world().insert(camera, whorl::gfx::Projection{whorl::gfx::Perspective{fov_y, 0.05f, 1000.0f}});
    c.res<FovSetting>().degrees = 90.0f;
    combat_view_first_person_camera(c.world());
    const auto sword = one<ViewSword>();
    EXPECT_EQ(c.world().get<whorl::Transform>(sword)->scale, glm::vec3(0.6f));
    EXPECT_NEAR(c.world().get<whorl::Transform>(sword)->translation.x, 0.3f, 1e-6f);
    // This marker switches the sword from its own pose to the hand of a body: the translation goes
    // to zero and the scale from 0.6 to the field-of-view factor. That factor is applied across
    // the view, while z stays at 1.
    c.world().spawn(FpReady{});
    combat_view_first_person_camera(c.world());
    const auto& t = *c.world().get<whorl::Transform>(sword);
    EXPECT_NEAR(t.scale.x, 1.0f, 1e-5f);
    EXPECT_EQ(t.scale.z, 1.0f);
    EXPECT_EQ(t.translation, glm::vec3(0.0f));
}

TEST(ProjectileLooks, ColourTable) {
    struct Case {
        std::uint8_t source, colour;
        float size, area;
        std::optional<glm::vec4> want;
    };
    // An element colour decides first. Without one, only source 2 gets a colour: orange for a
    // blast area, violet for a size from 15 up, and none at 14. Source 1 with size and area 30
    // shows that these two rules do not reach it.
    const Case cases[] = {{1, 1, 21, 0, glm::vec4(1.0f, 0.45f, 0.1f, 1.0f)},
                          {2, 2, 5, 0, glm::vec4(0.55f, 0.85f, 1.0f, 1.0f)},
                          {2, 0, 5, 40, glm::vec4(1.0f, 0.5f, 0.15f, 1.0f)},
                          {2, 0, 15, 0, glm::vec4(0.6f, 0.35f, 1.0f, 1.0f)},
                          {2, 0, 14, 0, std::nullopt},
                          {1, 0, 30, 30, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(projectile_colour(c.source, c.colour, c.size, c.area), c.want);
}

TEST_F(Hud, NewProjectileViewsGetTheirColourAndSize) {
    // Makes both halves of a shot: the simulation object with its spec, and the view that refers
    // to it by id. It returns the view, as that is what the system changes.
    auto shot = [&](std::uint64_t id, float radius, std::uint8_t element) {
        auto spec = std::make_shared<gs_sim::ProjectileSpec>();
        spec->radius = radius;
        spec->damage_element = element;
        spec->source = 1;
        // The skill number under which the effect table is asked further down.
        spec->variant = 12;
        const auto e = object(id);
        gs_sim::Projectile p;
        p.spec = spec;
        c.world().insert(e, std::move(p));
        return c.world().spawn(ActorView{gs_sim::SimId{id}}, whorl::Transform{});
    };
    const auto big = shot(20, 21.0f, 1);
    const auto small = shot(21, 5.0f, 1);
    const auto plain = shot(22, 30.0f, 0);
    combat_view_projectile_views(c.world());
    // A radius of 21 shows at three times the size, while 5 stays at 1 and is not shrunk. The
    // plain shot has no element and a source without a fallback colour, so it keeps its look and
    // gets no material.
    EXPECT_NEAR(c.world().get<whorl::Transform>(big)->scale.x, 3.0f, 1e-6f);
    EXPECT_EQ(c.world().get<whorl::Transform>(small)->scale, glm::vec3(1.0f));
    EXPECT_TRUE(c.world().has<whorl::gfx::MeshMaterial3d>(big));
    EXPECT_FALSE(c.world().has<whorl::gfx::MeshMaterial3d>(plain));
    // A class skill whose flight the effect table draws loses its sphere.
    SkillVfx table;
    SkillVfxTrigger flight;
    flight.phase.tag = SkillVfxPhaseTag::Projectile;
    table.skills[12] = {flight};
    c.world().insert_resource(std::move(table));
    c.world().increment_change_tick();  // the schedule's step between two runs
    const auto drawn = shot(23, 21.0f, 1);
    // Given a mesh on purpose, so that its removal can be seen.
    c.world().insert(drawn, whorl::gfx::Mesh3d{});
    combat_view_projectile_views(c.world());
    EXPECT_FALSE(c.world().has<whorl::gfx::Mesh3d>(drawn));
    // Views are finished once: the big one is not scaled again.
    c.world().get_mut<whorl::Transform>(big)->scale = glm::vec3(1.0f);
    c.world().increment_change_tick();
    combat_view_projectile_views(c.world());
    EXPECT_EQ(c.world().get<whorl::Transform>(big)->scale, glm::vec3(1.0f));
}

TEST_F(Hud, AFlatShotShowsItsBlastAreaAsADiscUnderIt) {
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->source = 2;
    spec->disc = true;
    spec->explode_radius = 40.0f;
    spec->damage_element = 1;  // the disc wins over the fire colour
    const auto e = object(30);
    gs_sim::Projectile p;
    p.spec = spec;
    c.world().insert(e, std::move(p));
    // The view starts with a mesh of its own, which the system must take away in favour of the
    // disc.
    const auto view = c.world().spawn(ActorView{gs_sim::SimId{30}}, whorl::Transform{}, whorl::gfx::Mesh3d{});
    combat_view_projectile_views(c.world());
    EXPECT_FALSE(c.world().has<whorl::gfx::Mesh3d>(view));
    EXPECT_FALSE(c.world().has<whorl::gfx::MeshMaterial3d>(view));
    std::vector<whorl::Entity> discs;
    whorl::query<whorl::Entity, const whorl::Parent&, whorl::With<whorl::gfx::Mesh3d>>(c.world())
        .for_each([&](whorl::Entity d, const whorl::Parent& parent) {
            // The sword's placeholder parts are also meshes with a parent, so only children of
            // this view are counted.
            if (parent.entity == view) discs.push_back(d);
        });
    ASSERT_EQ(discs.size(), 1u);
    const auto& t = *c.world().get<whorl::Transform>(discs[0]);
    EXPECT_NEAR(t.translation.y, -0.38f, 1e-6f);
    EXPECT_EQ(t.scale, glm::vec3(1.0f));
    const auto* m = c.world()
                        .resource<whorl::Assets<whorl::gfx::StandardMaterial>>()
                        .get(c.world().get<whorl::gfx::MeshMaterial3d>(discs[0])->handle);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->alpha_mode, whorl::gfx::AlphaMode::Blend);
    EXPECT_NEAR(m->emissive.x, 3.0f, 1e-6f);
}

TEST(SkillAreas, DiscRecordsByClass) {
    const gs_sim::SimId owner{4};
    cp::Lich lich;
    lich.snow_storm_radius = 550.0f;
    gs_sim::ClassKit storm = kit_of(lich);
    // The last two numbers are the ticks left and the linger. While ticks are left the radius is
    // the kit's 550; in the linger phase it is 400.
    storm.blizzard = gs_sim::BlizzardArea{{100, 200, 0}, 0, 30, 0};
    EXPECT_EQ(skill_area_of_kit(nullptr, nullptr, owner, storm, {})->radius, 550.0f);
    storm.blizzard->ticks_left = 0;
    storm.blizzard->linger = 100;
    EXPECT_EQ(skill_area_of_kit(nullptr, nullptr, owner, storm, {})->radius, 400.0f);
    cp::Deathknight knight;
    knight.q_radius = 265.0f;
    gs_sim::ClassKit ring = kit_of(knight);
    // The ring follows the owner, so its centre comes from the position passed in, lowered by 90
    // from 92 to 2. The radius of 265 gives a disc of 300.
    ring.channel = {22, 10, 0};
    const auto d = skill_area_of_kit(nullptr, nullptr, owner, ring, {10, 20, 92});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->radius, 300.0f);
    EXPECT_EQ(d->centre, glm::vec3(10, 20, 2));
    gs_sim::ClassKit oracle = kit_of(cp::Priest{});
    // A priest without a mark has no area; the mark alone brings the disc.
    EXPECT_FALSE(skill_area_of_kit(nullptr, nullptr, owner, oracle, {}));
    oracle.oracle = gs_sim::OracleMark{{1, 2, 3}, 30};
    EXPECT_EQ(skill_area_of_kit(nullptr, nullptr, owner, oracle, {})->colour, glm::vec4(1.0f, 0.9f, 0.5f, 0.4f));
    // The effect tables draw the oracle once they know one of its effects.
    SkillVfx table;
    SkillVfxTrigger t;
    t.effect = "FX_Oracle";
    table.skills[18] = {t};
    EffectLibrary library;
    // Naming an effect in the skill table is not enough: the library has to hold it too. Until
    // then the plain disc must stay, or the oracle would show nothing.
    EXPECT_FALSE(skill_has_effect(&table, &library, 18));
    library.effects["FX_Oracle"] = {};
    EXPECT_TRUE(skill_has_effect(&table, &library, 18));
    // Now the effect draws the area and the disc is withheld, so the two are not shown over each
    // other.
    EXPECT_FALSE(skill_area_of_kit(&table, &library, owner, oracle, {}));
    EXPECT_FALSE(skill_has_effect(nullptr, &library, 18));
}

TEST_F(Hud, DiscsComeAndGoWithTheirAreas) {
    cp::Deathknight knight;
    knight.q_radius = 265.0f;
    // Makes an indexed knight whose ring is running, which is all the system needs to give it a
    // disc.
    auto knight_at = [&](std::uint64_t id, glm::vec3 at) {
        const auto e = object(id, at);
        gs_sim::ClassKit ring = kit_of(knight);
        ring.channel = {22, 10, 0};
        c.world().insert(e, ring);
        return e;
    };
    const auto a = knight_at(7, {100, 200, 90});
    knight_at(8, {0, 0, 90});
    combat_view_storm_discs(c.world());
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> discs;
    whorl::query<whorl::Entity, const StormView&>(c.world()).for_each(
        [&](whorl::Entity e, const StormView& s) { discs.emplace_back(e, s.id); });
    ASSERT_EQ(discs.size(), 2u);
    // Query order is not relied on; the disc is found by its owner's id.
    for (auto [e, id] : discs) {
        if (id != gs_sim::SimId{7}) continue;
        const auto& t = *c.world().get<whorl::Transform>(e);
        // The knight stands at (100, 200, 90). Lowered by 90 to the floor, raised by 3 cm and
        // turned to y up in metres, that is (1, 0.03, 2). The scale of 3 is the disc's radius of
        // 300 cm in metres.
        EXPECT_NEAR(glm::distance(t.translation, glm::vec3(1.0f, 0.03f, 2.0f)), 0.0f, 1e-5f);
        EXPECT_NEAR(t.scale.x, 3.0f, 1e-5f);
        EXPECT_TRUE(c.world().has<LevelScoped>(e));
    }
    // An empty channel ends the ring. The next run must remove this knight's disc and leave the
    // other one's alone.
    c.world().get_mut<gs_sim::ClassKit>(a)->channel = {};
    combat_view_storm_discs(c.world());
    std::vector<gs_sim::SimId> left;
    whorl::query<const StormView&>(c.world()).for_each([&](const StormView& s) { left.push_back(s.id); });
    EXPECT_EQ(left, (std::vector<gs_sim::SimId>{gs_sim::SimId{8}}));
}

}  // namespace
