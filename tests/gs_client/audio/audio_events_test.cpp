// The audio systems fed synthetic frames: footsteps, event cues, skill and
// staff sounds, the map's ambience and emitters, and the body loops.
#include <gtest/gtest.h>

#include "audio_rig.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/ui/interaction.hpp"

namespace gs_client {
namespace {

using gs_sim::SimEvent;
using gs_sim::SimEventKind;
using gs_sim::SimId;
using testing::AudioRig;
using testing::LogLines;
using testing::sound_lines;

// Every event the tests play, each with one media.
std::string all_events() {
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> ev;
    // The ids count up from 1 in list order, so a name's place in the list is its media id. Tests
    // rely on two of them: Play_Footstep_Walk_1P is 1 and Play_Brazier_Loop is 31. A name put in
    // ahead of either moves its number, so new names belong at the end.
    std::uint64_t id = 1;
    for (std::string name :
         {"Play_Footstep_Walk_1P", "Play_Footstep_Crouch_1P", "Play_Footstep_Land_1P",
          "Play_Footstep_Jump_Common_1P", "Play_UI_CountDown_5", "Play_UI_CountDown_4", "Play_UI_CountDown_3",
          "Play_UI_CountDown_2", "Play_UI_CountDown_1", "Play_UI_CountDown_0", "Play_Crossbow_Shot",
          "Play_Crossbow_Reload_1", "Play_Crossbow_Reload_2", "Play_Characters_Voice_Human_Male_Pain",
          "Play_Chest_Metal_Open", "Play_LongSword_QuickAttack", "Play_LongSword_HeavyAttack_Stab",
          "Play_Fighter_New_Spell_Q_Start", "Play_Fighter_New_Spell_Q_Loop", "Play_Fighter_New_Spell_Q_End",
          "Play_Impact_Type_Sword", "Play_Impact_Type_WoodenShield", "Play_Impact_Type_Dagger",
          "Play_M_Hiss", "Play_Item_Body_Burning_Loop", "Play_Amb_Crypt", "Play_UI_Crypt_Sting",
          "Play_UI_Enter_Dungeon", "Play_Amb_Dungeon_Loop", "Play_Music_Hall", "Play_Brazier_Loop",
          "Play_Drip", "Play_Portal_Active", "Play_Portal_Active_Loop", "Play_M_Hurt", "Play_M_Hurt_Heavy",
          "Play_M_Death", "Play_M_Alert", "Play_M_Breath_Loop", "Play_Item_Throw_Torch", "Play_Item_Throw_Potion",
          "Play_Item_Smoke_Potion_Smoke", "Play_Item_Alchemical_Potion_Wall_Rise",
          "Play_Item_Thunder_Potion_Explosion", "Play_Item_Explode_Potion_Explosion", "Play_Staff_Attack_1",
          "Play_Staff_Attack_2", "Play_Impact_Staff_Skill_Fire", "Play_Staff_Skill_Thunder_Ready",
          "Play_Staff_Skill_Fire_Start", "Play_Staff_Skill_Fire_Loop", "Play_Staff_Skill_Fire_Release",
          "Play_Staff_Skill_Fire_End", "Play_Staff_Skill_Thunder_Release", "Play_Staff_Skill_Thunder_Cancel",
          "Play_Staff_Skill_Thunder_Loop", "Play_M_Cloud_Loop", "Play_M_Wendigo_Attack8_Lightning",
          "Play_Staff_Skill_Thunder_Strike", "Play_Staff_ChargeEnerge_1st_Start", "Play_Staff_ChargeEnerge_1st_Loop",
          "Play_Staff_ChargeEnerge_1st_End", "Play_Staff_Skill_Energy_Ready", "Play_Staff_Skill_Energy_Full",
          "Play_Staff_Skill_Energy_Error", "Play_Shield_Guard", "Play_Dagger_Dagger_Guard", "Play_Mace_Guard",
          "Play_LongSword_Guard", "Play_Dagger_Guard", "Play_Sword_Guard", "Play_UI_Click_Common_1",
          "Play_UI_Item_Open_Inventory", "Play_UI_Item_Close_Inventory", "Play_Draw_Sword", "Play_Draw_Shield",
          "Play_Floor_Crack", "Play_Floor_Fall", "Play_Item_Pickup_Hammer", "Play_Item_Pickup_Staff",
          "Play_Item_Pickup_Sword", "Play_Item_Pickup_Leather", "Play_Item_Pickup_Necklace",
          "Play_Item_Pickup_Ring", "Play_Item_Pickup_Potion_2D", "Play_Item_Pickup_Arrow",
          "Play_Item_Pickup_Loot_Cup_Golden", "Play_Item_Pickup_Coin", "Play_Item_Pickup_Gem",
          "Play_UI_Escape_Success", "Play_UI_Evacuate_Success_Vo", "Play_UI_Escape_Fail", "Play_UI_Evacuate_Fail_Vo",
          // Level features, skill stages and ends, bursts, monster impacts and headshots.
          "Play_Door_Open", "Play_Door_Close", "Play_Lever_On", "Play_Lever_Off", "Play_Gate_Open", "Play_Gate_Close",
          "Play_Gate_Loop_On", "Play_Gate_Loop_Off", "Play_Trap_FloorSpike_Appear", "Play_Trap_FloorSpike_Disappear",
          "Play_Trap_SwingBlade_Whoosh", "Play_Torch_Burning_Light", "Play_Torch_Burning_Extinguish",
          "Play_Spell_Buff_Attack_Up_Start_Altar", "Play_Spell_Buff_Defence_Up_Start_Altar",
          "Play_Spell_Buff_Health_Up_Start_Altar", "Play_Spell_Buff_Shield_Up_Start_Altar",
          "Play_Shield_Heavy_DamageArea", "Play_SwordMaster_Spell_Q_Release", "Play_Wizard_Q_1st_Charge_Release",
          "Play_Wizard_Q_2nd_Charge_Release", "Play_Wizard_Ice_Q_2nd_Release", "Play_Wizard_Ice_Q2_Release",
          "Play_Priest_Fix_Spell_Q_Blast", "Play_Priest_New_Spell_Q_Release", "Play_Druid_Spell_E_HitGround",
          "Play_SwordMaster_Spell_E_Charge_End", "Play_Wizard_Ice_Q_2nd_End", "Play_Druid_Spell_Q_End",
          "Play_Wizard_Q_2nd_Fire_Explosion", "Play_M_Beholder_Attack1_FireBurst", "Play_M_Goblin_Shaman_Attack2_Explo",
          "Play_Impact_Type_Axe", "Play_Impact_Type_Hammer", "Play_Rogue_New_Spell_Q_Cockatrice_Start",
          "Play_Headshot_Common"})
        ev.push_back({name, {id++}});
    return testing::index_json(ev);
}

// An AudioRig whose data folder holds the index of all_events(), with helpers to collect the
// sounds of one action and to put in the local player. Table tests that build a new one per case
// keep loops and remembered values from passing on to the next case.
struct Rig : AudioRig {
    explicit Rig(std::map<std::string, std::string> files = {}, bool physics = false)
        : AudioRig(with_index(std::move(files)), physics) {}
    static std::map<std::string, std::string> with_index(std::map<std::string, std::string> f) {
        // emplace keeps an entry that is already there, so a test that passes its own
        // audio/index.json is played with that one and not with all_events().
        f.emplace("audio/index.json", all_events());
        return f;
    }
    // The events of the sound lines logged while `f` ran.
    template <class F>
    std::vector<std::string> heard(LogLines& log, F&& f) {
        // The log grows through the whole test, so only the lines past this count belong to `f`.
        // Sounds of an earlier setup frame are left out of the result.
        const auto before = sound_lines(log).size();
        f();
        auto all = sound_lines(log);
        std::vector<std::string> out;
        for (std::size_t i = before; i < all.size(); ++i) {
            auto& l = all[i];
            // Drops the 7 characters of "sound: " and everything from the arrow on: "sound:
            // Play_Drip -> 32.ogg" becomes "Play_Drip". A line without an arrow keeps its whole
            // rest.
            out.push_back(l.substr(7, l.find(" -> ") == std::string::npos ? std::string::npos : l.find(" -> ") - 7));
        }
        return out;
    }
    // Puts in the local player: an object with id 1, on the ground, with LocalPlayer pointing at
    // it. The systems tell his events from those of others by this id, so no other object of the
    // same rig may take 1.
    whorl::Entity player(glm::vec3 at) {
        auto e = object(1, at);
        world().insert(e, gs_sim::CharacterState{});
        world().get_mut<gs_sim::CharacterState>(e)->grounded = true;
        res<LocalPlayer>().id = SimId{1};
        return e;
    }
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- footsteps

TEST(AudioFootsteps, StepsEvery130CmOnTheGround) {
    LogLines log;
    // 10 cm over 26 frames is 260 cm, two steps of 130. 129 cm is one short and stays in `walked`.
    // 301 cm within one frame is no walk at all: no step sounds, and `walked` ends at 0.
    struct Case {
        float per_frame;
        int frames;
        std::size_t steps;
    };
    // 300 cm in a frame is still walked (a step, and 170 cm towards the next).
    for (const Case& c : {Case{10, 26, 2}, Case{1, 129, 0}, Case{301, 1, 0}, Case{300, 1, 1}}) {
        Rig rig;
        auto e = rig.player({0, 0, 0});
        // A frame at the start place, outside the listening, so that the first move below is
        // measured from x 0.
        rig.frame();
        auto heard = rig.heard(log, [&] {
            for (int i = 1; i <= c.frames; ++i) {
                // The place is worked out from the frame number and not added up, so no rounding
                // gathers over the 129 frames of the longest case.
                rig.world().get_mut<whorl::physics::Position>(e)->value.x = c.per_frame * static_cast<float>(i);
                rig.frame();
            }
        });
        // The round brackets matter to the reader: this is `steps` copies of the name, and an
        // empty list for 0 steps.
        EXPECT_EQ(heard, Names(c.steps, "Play_Footstep_Walk_1P")) << c.per_frame;
        if (c.per_frame == 1) {
            EXPECT_FLOAT_EQ(rig.res<Steps>().walked, 129.0f);
        }
        if (c.per_frame == 301) {
            EXPECT_FLOAT_EQ(rig.res<Steps>().walked, 0.0f);
        }
        if (c.per_frame == 300) {
            // 300 less one step leaves 170, which is more than the 130 of another step. So one
            // frame plays at most one step and keeps the rest, instead of playing all that is due
            // at once.
            EXPECT_FLOAT_EQ(rig.res<Steps>().walked, 170.0f);
        }
    }
}

// Each part goes on from the state the one before left, so their order matters: the jump leaves
// the character in the air for the short landing, and the level departure leaves him there for the
// landing after exactly 0.2 s.
TEST(AudioFootsteps, JumpsOnceAndLandsAfterAFifthOfASecond) {
    LogLines log;
    Rig rig;
    auto e = rig.player({0, 0, 0});
    rig.frame();
    auto* st = rig.world().get_mut<gs_sim::CharacterState>(e);
    // Three frames in the air with upward speed give a single sound: the jump is heard on leaving
    // the ground, not for as long as the character rises.
    auto jump = rig.heard(log, [&] {
        st->grounded = false;
        st->velocity.z = 300.0f;
        rig.frame(3);
    });
    EXPECT_EQ(jump, Names{"Play_Footstep_Jump_Common_1P"});
    // The three frames of the jump are less than a fifth of a second, so this landing is silent.
    auto short_land = rig.heard(log, [&] {
        st->grounded = true;
        rig.frame();
    });
    EXPECT_TRUE(short_land.empty());
    auto long_land = rig.heard(log, [&] {
        st->grounded = false;
        st->velocity.z = -10.0f;  // stepping off a ledge
        // Fourteen frames last longer than a fifth of a second. The speed is downward when the
        // ground is left, so the landing is the only sound expected.
        rig.frame(14);
        st->grounded = true;
        rig.frame();
    });
    EXPECT_EQ(long_land, Names{"Play_Footstep_Land_1P"});
    // Leaving the ground without rising is no jump.
    auto level_leave = rig.heard(log, [&] {
        st->grounded = false;
        st->velocity.z = 0.0f;
        rig.frame();
    });
    EXPECT_TRUE(level_leave.empty());
    // Exactly a fifth of a second in the air lands with a sound.
    rig.res<Steps>().air_time = 0.2f;
    // The limit itself counts as long enough. The air time is written by hand because a sum of
    // frame times need not come to exactly 0.2. The character is still off the ground from the
    // part above, so grounding him is a landing.
    auto fifth_land = rig.heard(log, [&] {
        st->grounded = true;
        rig.frame();
    });
    EXPECT_EQ(fifth_land, Names{"Play_Footstep_Land_1P"});
}

// Follows a step from its place to its sound: the piece underfoot gives a mesh number, the floor's
// row turns that into a surface word, and the footstep table gives the media of that word. Meshes
// 0 and 1 are Stone and Wood; mesh 2 is past the end of the row and takes the default.
TEST(AudioFootsteps, TheSurfaceUnderThePlayerPicksTheIdsAndIsLoggedOnChange) {
    LogLines log;
    Rig rig({{"recovered/footsteps.json",
              R"({"Play_Footstep_Walk_1P":{"surfaces":{"Stone":[1],"Wood":[77]},"default":"Stone"}})"}},
            true);
    namespace ph = whorl::physics;
    auto piece = [&](std::uint32_t mesh, float x) {
        rig.world().spawn(ph::Position{{x, 0, -10}}, ph::Collider::box({100, 100, 10}), ph::RigidBody::Static,
                          ph::CollisionLayers{1, UINT32_MAX}, gs_sim::MapPiece{mesh});
    };
    piece(0, 0);
    piece(1, 200);
    piece(2, 400);
    piece(1, 20200);  // the second floor, past the one floor of the table
    // The pieces have only been spawned as entities; the physics has to take them in before a step
    // can find what lies below it.
    ph::sync_bodies(rig.world());
    // One floor with two surfaces, written by hand because this test loads no map.
    rig.res<MapAmbience>().surfaces = {{"Stone", "Wood"}};
    whorl::CommandBuffer cmd(rig.world());
    {
        // The player records into `cmd`, so its scope ends before the commands are applied to the
        // world.
        auto p = SoundPlayer::of(rig.world(), cmd);
        // The odd fractions check how the place is logged: 0.4 becomes 0 and -0.5 becomes -1, so a
        // half is rounded away from zero.
        audio_surface_footstep(p, "Play_Footstep_Walk_1P", {0.4f, -0.5f, 50});
        audio_surface_footstep(p, "Play_Footstep_Walk_1P", {200, 0, 50});
        audio_surface_footstep(p, "Play_Footstep_Walk_1P", {400, 0, 50});
        audio_surface_footstep(p, "Play_Footstep_Walk_1P", {3000, 0, 50});
        audio_surface_footstep(p, "Play_Footstep_Walk_1P", {20200, 0, 50});
    }
    cmd.apply(rig.world());
    // Five steps but four lines: at x 3000 no piece lies below, and that step adds none.
    EXPECT_EQ(log.matching("footsteps: on").size(), 4u);
    EXPECT_EQ(log.matching("footsteps: on Stone (mesh Some(0) at [0, -1, 50])").size(), 1u);
    EXPECT_EQ(log.matching("footsteps: on Wood (mesh Some(1) at [200, 0, 50])").size(), 1u);
    EXPECT_EQ(log.matching("footsteps: on the default (mesh Some(2) at [400, 0, 50])").size(), 1u);
    // A floor the table has no row for takes the last floor's surfaces.
    EXPECT_EQ(log.matching("footsteps: on Wood (mesh Some(1) at [20200, 0, 50])").size(), 1u);
    // Wood's id is not in the index: the step falls back to its words.
    EXPECT_EQ(log.matching("sound: Play_Footstep_Walk_1P -> 1.ogg").size(), 5u);
}

// ---------------------------------------------------------------- event cues

TEST(AudioCues, CountdownFrom4Point2SecondsAnnouncesEachSecondOnce) {
    LogLines log;
    Rig rig;
    rig.world().insert_resource(gs_sim::RunClock{126, 900});
    // The clock counts 30 ticks to the second and the seconds left are rounded up: 126 ticks are
    // 4.2 s and announce 5, 120 are 4.0 s and announce 4, and the last 3 ticks still count as 1.
    // Only 0 ticks announce 0.
    auto heard = rig.heard(log, [&] {
        rig.res<gs_sim::RunClock>().remaining = 177;  // 5.9 s: six seconds left, not counted
        rig.frame();
        // Three ticks a frame gives about ten frames to each second, so a cue tied to the value
        // and not to its change would be heard many times over.
        for (std::uint32_t t = 126; t > 0; t -= 3) {
            rig.res<gs_sim::RunClock>().remaining = t;
            rig.frame();
        }
        rig.res<gs_sim::RunClock>().remaining = 0;
        // Two frames at zero, to show that the last announcement is not repeated either.
        rig.frame(2);
    });
    EXPECT_EQ(heard, (Names{"Play_UI_CountDown_5", "Play_UI_CountDown_4", "Play_UI_CountDown_3",
                            "Play_UI_CountDown_2", "Play_UI_CountDown_1", "Play_UI_CountDown_0"}));
}

// The sounds hang on what changed since the last frame, so every call of `at` also prepares the
// next one. Phase 0 is the shot and phase 1 the reload, whose two sounds fall due as the tick
// count passes 18 and 87.
TEST(AudioCues, CrossbowShotAndReloadsAtTicks18And87) {
    LogLines log;
    Rig rig;
    auto e = rig.player({0, 0, 0});
    rig.world().insert(e, gs_sim::CrossbowState{});
    auto* cb = rig.world().get_mut<gs_sim::CrossbowState>(e);
    auto at = [&](std::uint8_t phase, std::uint32_t ticks) {
        return rig.heard(log, [&] {
            cb->phase = phase;
            cb->phase_ticks = ticks;
            rig.frame();
        });
    };
    // Starts from another phase, so that the following frame is seen as a change into phase 0 and
    // fires the shot.
    EXPECT_EQ(at(2, 0), Names{});
    EXPECT_EQ(at(0, 0), Names{"Play_Crossbow_Shot"});
    EXPECT_EQ(at(0, 1), Names{});
    EXPECT_EQ(at(0, 1), Names{}) << "a frame without a tick";
    EXPECT_EQ(at(1, 0), Names{});
    EXPECT_EQ(at(1, 17), Names{});
    // The mark is reached exactly: going from 17 to 18 plays it. The next call stays at 18 and is
    // silent, so a mark equal to the last tick seen is not due again.
    EXPECT_EQ(at(1, 18), Names{"Play_Crossbow_Reload_1"});
    EXPECT_EQ(at(1, 18), Names{}) << "a frame without a tick";
    EXPECT_EQ(at(1, 86), Names{});
    EXPECT_EQ(at(1, 87), Names{"Play_Crossbow_Reload_2"});
    // Sets the tick count back to 0, which makes both marks of the reload due once more.
    EXPECT_EQ(at(1, 0), Names{});
    // One frame jumps from 0 to 90 and passes both marks. Neither is lost, and they sound in the
    // order of their ticks.
    EXPECT_EQ(at(1, 90), (Names{"Play_Crossbow_Reload_1", "Play_Crossbow_Reload_2"}));
}

// One hit per case, with one condition of the first case broken in each of the others: the hit is
// guarded, it does no damage, or it strikes id 9 and not the local player.
TEST(AudioCues, PainOnlyForAnUnguardedHitWithDamageOnTheLocalPlayer) {
    LogLines log;
    Rig rig;
    rig.player({0, 0, 0});
    struct Case {
        bool blocked;
        double damage;
        std::uint64_t target;
        bool pain;
    };
    for (const Case& c : {Case{false, 5, 1, true}, Case{true, 5, 1, false}, Case{false, 0, 1, false},
                          Case{false, 5, 9, false}}) {
        auto heard = rig.heard(log, [&] {
            rig.events({SimEvent::hit(false, c.blocked, 4, 0, SimId{7}, SimId{c.target}, c.damage, 10)});
            // The system is called directly, without a frame, so nothing else of the audio chain
            // adds to what is heard.
            audio_item_cues(rig.world());
        });
        // Only the pain cry is counted, since the same hit may start other sounds that this test
        // does not judge.
        EXPECT_EQ(std::ranges::count(heard, "Play_Characters_Voice_Human_Male_Pain"), c.pain ? 1 : 0);
    }
}

TEST(AudioCues, ChestOpensAtTheChest) {
    Rig rig;
    rig.object(5, {100, 200, 300});
    SimEvent ev = SimEvent::of(SimEventKind::ChestOpened, SimId{1});
    // The first id is the one who opened the chest, the second the chest itself. The sound has to
    // be placed by the second.
    ev.ids[1] = SimId{5};
    rig.events({ev});
    audio_item_cues(rig.world());
    auto p = rig.playing();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].positional);
    // The simulation counts centimetres with z up, the engine metres with y up. So (100, 200, 300)
    // becomes (1, 3, 2): divided by 100, with y and z swapped.
    EXPECT_EQ(p[0].at, glm::vec3(1, 3, 2));
}

TEST(AudioCues, PortalAnnouncesOnceAndHumsWhileOpen) {
    LogLines log;
    Rig rig;
    auto portal = rig.object(4, {0, 0, 0});
    // A portal with its default values is already open, so the first frame both announces it and
    // starts its hum.
    rig.world().insert(portal, gs_sim::Portal{});
    auto first = rig.heard(log, [&] { rig.frame(); });
    EXPECT_EQ(first, (Names{"Play_Portal_Active", "Play_Portal_Active_Loop"}));
    // Three more frames with the portal open stay silent: neither the announcement nor the start
    // of the loop is repeated.
    EXPECT_TRUE(rig.heard(log, [&] { rig.frame(3); }).empty());
    // A wait above zero means the portal is closed. One frame is enough to take its hum away.
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 5;
    rig.frame();
    std::size_t hums = 0;
    whorl::query<const PortalHum&>(rig.world()).for_each([&](const PortalHum&) { ++hums; });
    EXPECT_EQ(hums, 0u);
    // Opened again, it is announced again.
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 0;
    EXPECT_EQ(rig.heard(log, [&] { rig.frame(); }), (Names{"Play_Portal_Active", "Play_Portal_Active_Loop"}));
}

// A hum that cannot start (the player out of hearing) is not tried every
// frame: the portal waits two seconds of the run's clock, then tries again.
TEST(AudioCues, AHumThatCannotStartIsTriedAgainTwoSecondsLater) {
    LogLines log;
    Rig rig;
    // 50 m from the portal is too far for the hum to be heard, so the first attempt fails and
    // starts the wait.
    auto me = rig.player({5000, 0, 0});
    auto portal = rig.object(4, {0, 0, 0});
    rig.world().insert(portal, gs_sim::Portal{});
    const auto hums = [&] {
        std::size_t n = 0;
        whorl::query<const PortalHum&>(rig.world()).for_each([&](const PortalHum&) { ++n; });
        return n;
    };
    rig.frame();
    ASSERT_EQ(hums(), 0u);
    // The time of the frame that has just failed, read after it ran. The two seconds are counted
    // from here.
    const float failed_at = audio_detail::frame_now(rig.world());
    // The player is brought within hearing at once, so from here on only the wait can hold the hum
    // back.
    rig.world().get_mut<whorl::physics::Position>(me)->value = glm::vec3(100, 0, 0);
    // Runs up to the first frame whose time reaches the two seconds. The time is asked again after
    // each frame: while it is still short there must be no hum, and the frame that reaches the
    // limit is left for the check below the loop.
    while (audio_detail::frame_now(rig.world()) < failed_at + 2.0f) {
        rig.frame();
        if (audio_detail::frame_now(rig.world()) < failed_at + 2.0f) {
            ASSERT_EQ(hums(), 0u);
        }
    }
    EXPECT_EQ(hums(), 1u);
    // A portal that closes forgets its wait: opened again, it hums at once.
    rig.world().get_mut<whorl::physics::Position>(me)->value = glm::vec3(5000, 0, 0);
    // Closing takes away the hum that is playing. The portal is then opened with the player far
    // off, so that a new attempt fails and a new wait begins, which the second closing must wipe
    // out.
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 5;
    rig.frame();
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 0;
    rig.frame();
    ASSERT_EQ(hums(), 0u);
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 5;
    rig.frame();
    rig.world().get_mut<whorl::physics::Position>(me)->value = glm::vec3(100, 0, 0);
    rig.world().get_mut<gs_sim::Portal>(portal)->open_in = 0;
    // Only a few frames have passed since the last failure, far less than two seconds, so a hum
    // now can only mean that the wait was dropped on closing.
    rig.frame();
    EXPECT_EQ(hums(), 1u);
}

// ---------------------------------------------------------------- skills

TEST(AudioSkills, EventsTable) {
    // Each row is one event with the sounds it starts and whether the first of them is placed. Id
    // 1 is the local player, 2 and 3 are plain objects near him, and 99 belongs to nothing, so its
    // swing has no place and is played 2D.
    struct Case {
        std::string name;
        SimEvent event;
        Names heard;
        bool positional;
    };
    // The first byte of the event picks the swing: 0 is the quick attack and 1 the heavy one.
    auto attack = [](std::uint64_t actor, std::uint8_t heavy) {
        SimEvent e = SimEvent::of(SimEventKind::CombatAction, SimId{actor});
        e.bytes[0] = heavy;
        return e;
    };
    // The two hits from object 2 differ only in the guarded flag: guarded, the shield is heard;
    // unguarded, it is the dagger's impact, which is what an attacker without a monster kit gets.
    const std::vector<Case> cases{
        {"local swing is 2D", attack(1, 0), {"Play_LongSword_QuickAttack"}, false},
        {"another's swing is at him", attack(2, 1), {"Play_LongSword_HeavyAttack_Stab"}, true},
        {"unknown attacker swings 2D", attack(99, 0), {"Play_LongSword_QuickAttack"}, false},
        {"guarded hit", SimEvent::hit(false, true, 2, 0, SimId{2}, SimId{3}, 5, 1), {"Play_Impact_Type_WoodenShield"}, true},
        {"monster with no kit", SimEvent::hit(false, false, 2, 0, SimId{2}, SimId{3}, 5, 1), {"Play_Impact_Type_Dagger"}, true},
        {"weapon on a prop", SimEvent::hit(false, false, 0, 0, SimId{1}, SimId{3}, 5, 1), {"Play_Impact_Type_Sword"}, true},
        {"whirlwind", SimEvent::skill(SimEventKind::SkillUsed, 0, SimId{1}),
         {"Play_Fighter_New_Spell_Q_Start", "Play_Fighter_New_Spell_Q_Loop"}, false},
    };
    for (const auto& c : cases) {
        LogLines log;
        Rig rig;
        rig.player({0, 0, 0});
        rig.object(2, {500, 0, 0});
        rig.object(3, {0, 500, 0});
        // No frame runs in this test, so the listener is put at the origin by hand. The objects
        // stand 500 cm from him.
        rig.res<Ears>().position = glm::vec3(0.0f);
        auto heard = rig.heard(log, [&] {
            rig.events({c.event});
            audio_skill_loops(rig.world());
        });
        EXPECT_EQ(heard, c.heard) << c.name;
        auto p = rig.playing();
        ASSERT_FALSE(p.empty()) << c.name;
        // Only the first sound is checked. The whirlwind starts two, its opening and its loop, and
        // an empty list would make this read invalid, hence the assertion before it.
        EXPECT_EQ(p[0].positional, c.positional) << c.name;
    }
}

// A monster's own voice comes from its blueprint: hurt cries after a
// weapon's impact (heavy blows the heavy list when it has one), its death
// cries, and its cry when it turns to fight; each at the monster.
TEST(AudioSkills, MonsterVoicesTable) {
    // `light` and `heavy` go into the blueprint as they stand. Each list stands in for the other
    // when that one is empty, and when both are empty only the weapon's impact is heard. All
    // entries of the chosen list play, in their order.
    struct Case {
        std::string name;
        Names light, heavy;  // the blueprint's two hurt lists
        SimEvent event;
        Names heard;
    };
    // A hit by the local player on monster 2. Only the heavy flag, the fourth value, changes
    // between the rows.
    auto weapon = [](std::uint8_t heavy) { return SimEvent::hit(false, false, 0, heavy, SimId{1}, SimId{2}, 5, 1); };
    // Mode 1 is the turn to fight and is the only one of the two tried here that makes the monster
    // cry out.
    auto mode = [](std::uint8_t m) {
        SimEvent e = SimEvent::of(SimEventKind::MonsterBehaviour, SimId{2});
        e.bytes[0] = m;
        return e;
    };
    const Names light{"Play_M_Hurt"}, heavy{"Play_M_Hurt_Heavy"};
    const std::vector<Case> cases{
        {"light blow", light, heavy, weapon(0), {"Play_Impact_Type_Sword", "Play_M_Hurt"}},
        {"heavy blow", light, heavy, weapon(1), {"Play_Impact_Type_Sword", "Play_M_Hurt_Heavy"}},
        {"heavy blow, no heavy list", light, {}, weapon(1), {"Play_Impact_Type_Sword", "Play_M_Hurt"}},
        {"light blow, only a heavy list", {}, heavy, weapon(0), {"Play_Impact_Type_Sword", "Play_M_Hurt_Heavy"}},
        {"both lists in order", {"Play_M_Hurt", "Play_M_Alert"}, {}, weapon(0),
         {"Play_Impact_Type_Sword", "Play_M_Hurt", "Play_M_Alert"}},
        {"no lists", {}, {}, weapon(0), {"Play_Impact_Type_Sword"}},
        {"death", light, heavy, SimEvent::death(SimId{2}), {"Play_M_Death"}},
        {"turns to fight", light, heavy, mode(1), {"Play_M_Alert"}},
        {"another mode", light, heavy, mode(2), {}},
    };
    for (const auto& c : cases) {
        LogLines log;
        Rig rig;
        rig.player({0, 0, 0});
        auto m = rig.object(2, {500, 0, 0});
        rig.world().insert(m, gs_sim::Kind::Monster);
        // The death and combat sounds are the same in every row; the kit holds the blueprint
        // through a shared pointer, as the systems read it from there.
        auto bp = std::make_shared<gs_sim::MonsterBp>();
        bp->hit_sounds = c.light;
        bp->hit_heavy_sounds = c.heavy;
        bp->death_sounds = {"Play_M_Death"};
        bp->combat_sound = "Play_M_Alert";
        gs_sim::MonsterKit kit;
        kit.name = "Rat";
        kit.bp = bp;
        rig.world().insert(m, kit);
        rig.res<Ears>().position = glm::vec3(0.0f);
        auto heard = rig.heard(log, [&] {
            rig.events({c.event});
            audio_skill_loops(rig.world());
        });
        EXPECT_EQ(heard, c.heard) << c.name;
        // Even the weapon's impact is placed, since what was struck stands at the monster and not
        // at the local player.
        for (const auto& p : rig.playing()) EXPECT_TRUE(p.positional) << c.name;
    }
}

// Each thrown item sounds as its family: a torch is thrown as a torch and
// only drops where it lands; each flask bursts its own way.
TEST(AudioSkills, EveryThrowableThrowsAndLandsWithItsOwnSound) {
    // An empty `landed` list is a real expectation: the torch makes no sound when it lands. Item
    // 99 is missing from the table and is treated as a potion that explodes.
    struct Case {
        std::int32_t item;
        Names thrown, landed;
    };
    const std::vector<Case> cases{
        {10, {"Play_Item_Throw_Torch"}, {}},
        {11, {"Play_Item_Throw_Potion"}, {"Play_Item_Smoke_Potion_Smoke"}},
        {12, {"Play_Item_Throw_Potion"}, {"Play_Item_Alchemical_Potion_Wall_Rise"}},
        {13, {"Play_Item_Throw_Potion"}, {"Play_Item_Thunder_Potion_Explosion"}},
        {14, {"Play_Item_Throw_Potion"}, {"Play_Item_Explode_Potion_Explosion"}},
        {99, {"Play_Item_Throw_Potion"}, {"Play_Item_Explode_Potion_Explosion"}},  // no row
    };
    auto config = std::make_shared<gs_sim::ConfigTables>();
    // The sound is found through the item's name, not its id. Some names carry more than the
    // family word, such as SmokePotion_2 and EarthPotion_Demo, so a comparison with the bare word
    // would miss them.
    for (auto [id, name] : std::vector<std::pair<std::int32_t, std::string>>{
             {10, "Torch"}, {11, "SmokePotion_2"}, {12, "EarthPotion_Demo"}, {13, "ThunderPotion"},
             {14, "BurningPotion_1"}}) {
        gs_sim::ExcelItemType row;
        row.type_id = id;
        row.name = name;
        config->excel_item_type.push_back(row);
    }
    auto tables = std::make_shared<gs_sim::GameTables>();
    tables->config = config;
    for (const auto& c : cases) {
        LogLines log;
        Rig rig;
        rig.world().insert_resource(gs_sim::GameData{tables});
        rig.player({0, 0, 0});
        rig.object(2, {500, 0, 0});
        rig.res<Ears>().position = glm::vec3(0.0f);
        SimEvent thrown;
        thrown.kind = SimEventKind::ThrowStarted;
        // The item type travels in the first number of the event and the thrower in its first id.
        // The landing event is a copy with another kind and the place of impact added.
        thrown.u32s[0] = static_cast<std::uint32_t>(c.item);
        thrown.ids[0] = SimId{2};
        SimEvent landed = thrown;
        landed.kind = SimEventKind::ThrowLanded;
        landed.vectors[0] = glm::vec3(0, 300, 0);
        EXPECT_EQ(rig.heard(log, [&] {
            rig.events({thrown});
            audio_skill_loops(rig.world());
        }), c.thrown) << c.item;
        // Runs on the rig that already played the throw, so only what the landing adds may be in
        // the result.
        EXPECT_EQ(rig.heard(log, [&] {
            rig.events({landed});
            audio_skill_loops(rig.world());
        }), c.landed) << c.item;
    }
}

// The staff's sounds, frame after frame: swings and fire hits, the beam's
// and the charge's loops from start to end, thunder with a monster's own hum,
// and the energy meter's ready and full sounds for the local player only.
TEST(AudioStaff, SwingsBeamsThunderAndTheEnergyMeter) {
    // One rig serves all the steps, and loops and energy values carry over from one to the next. A
    // step that is moved or taken out changes what the later ones should hear.
    LogLines log;
    Rig rig;
    const auto me = rig.player({0, 0, 0});
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    // Four segments split the meter: with a maximum of 100 each is worth 25, and the ready sound
    // marks the entry into a higher one.
    spec->ammo_display_count = 4;
    gs_sim::StaffState staff;
    staff.spec = spec;
    rig.world().insert(me, staff);
    rig.object(2, {300, 0, 0});
    // A monster whose ability 0 makes a thunder area with its own hum, and
    // whose ability 1 makes one without.
    const auto monster = rig.object(3, {0, 300, 0});
    gs_sim::MonsterKit kit;
    kit.abilities.resize(2);
    kit.abilities[0].name = "GA_Cloud";
    kit.abilities[1].name = "GA_Plain";
    rig.world().insert(monster, std::move(kit));
    // The way to a monster's own hum: the ability's name gives the actors it makes, and the
    // actor's LoopSound gives the event. Plain is listed but names no sound, so its area falls
    // back on the staff's thunder loop.
    MonsterActorVfx table;
    table.abilities["GA_Cloud"] = {{"Cloud", "AOEConfig"}};
    table.abilities["GA_Plain"] = {{"Plain", "AOEConfig"}};
    table.actors["Cloud"].sounds["LoopSound"] = {"Play_M_Cloud_Loop"};
    table.actors["Plain"] = {};
    rig.world().insert_resource(std::move(table));
    const glm::vec3 cloud{0, 400, 0}, plain{0, 500, 0};
    auto& areas = rig.world().init_resource<gs_sim::ThunderAreas>();
    // Both areas have the same caster, so only their places tell them apart. `variant` is the
    // index of the ability in the kit: 0 for GA_Cloud, 1 for GA_Plain. The release events below
    // use the same two points.
    for (auto [at, ability] : {std::pair{cloud, 0}, std::pair{plain, 1}}) {
        gs_sim::ThunderArea a;
        a.caster = SimId{3};
        a.point = at;
        a.source = 2;
        a.variant = static_cast<std::uint8_t>(ability);
        areas.list.push_back(a);
    }
    rig.res<Ears>().position = glm::vec3(0.0f);
    rig.frame();  // one frame's time: the hums count down by it below

    // An event with an actor and one byte. The byte's meaning depends on the kind: for StaffPhase
    // 0 starts the beam and 1 readies the thunder; for StaffCharge 1 is a release and 0 a plain
    // end.
    auto ev = [](SimEventKind kind, std::uint64_t actor, std::uint8_t byte = 0) {
        SimEvent e = SimEvent::of(kind, SimId{actor});
        e.bytes[0] = byte;
        return e;
    };
    // An event with a place; `secs` is how long an area's hum lasts and is used only by the
    // thunder releases.
    auto at = [](SimEventKind kind, std::uint64_t owner, glm::vec3 p, float secs = 0.0f) {
        SimEvent e = SimEvent::of(kind, SimId{owner});
        e.vectors[0] = p;
        e.f32s[0] = secs;
        return e;
    };
    // `n` is the energy now and `m` the maximum. A maximum of 0 is allowed and must not be divided
    // by.
    auto energy = [](std::uint64_t actor, std::uint32_t n, std::uint32_t m) {
        SimEvent e = SimEvent::of(SimEventKind::StaffAmmoChanged, SimId{actor});
        e.u32s[0] = n;
        e.u32s[1] = m;
        return e;
    };
    // Counts the loops of one kind that are alive: 0 is the beam and 1 the charge. The comparison
    // adds 1 for a match and 0 otherwise.
    auto loops = [&](std::uint8_t kind) {
        std::size_t n = 0;
        whorl::query<const StaffLoop&>(rig.world()).for_each([&](const StaffLoop& l) { n += l.kind == kind; });
        return n;
    };
    auto hums = [&] {
        std::size_t n = 0;
        whorl::query<const CloudHum&>(rig.world()).for_each([&](const CloudHum&) { ++n; });
        return n;
    };
    // The two counts are the loops left after the step, not the ones it started. That is how the
    // release and the end are seen to take their loop away.
    struct Step {
        std::string name;
        std::vector<SimEvent> events;
        Names heard;
        std::size_t beam_loops, charge_loops;
    };
    // The energy rows by number, in segments of 25: 30 and 45 are both in segment 1, so nothing
    // sounds; 50 is segment 2 and is ready. 90 is segment 3, ready again, while 100 plays the full
    // sound alone. The three fire hits differ only in their fourth value, and just two of them are
    // heard.
    const std::vector<Step> steps{
        {"a staff swing", {ev(SimEventKind::CombatAction, 1)}, {"Play_Staff_Attack_1"}, 0, 0},
        {"a swing without a staff is not the staff's", {ev(SimEventKind::CombatAction, 2)}, {}, 0, 0},
        {"fire hits", {SimEvent::hit(false, false, 5, 0, SimId{1}, SimId{2}, 5, 1),
                       SimEvent::hit(false, false, 5, 1, SimId{1}, SimId{2}, 5, 1),
                       SimEvent::hit(false, false, 5, 2, SimId{1}, SimId{2}, 5, 1)},
         {"Play_Impact_Staff_Skill_Fire", "Play_Impact_Staff_Skill_Fire"}, 0, 0},
        {"thunder readied", {ev(SimEventKind::StaffPhase, 1, 1)}, {"Play_Staff_Skill_Thunder_Ready"}, 0, 0},
        {"the beam starts", {ev(SimEventKind::StaffPhase, 1, 0)},
         {"Play_Staff_Skill_Fire_Start", "Play_Staff_Skill_Fire_Loop"}, 1, 0},
        {"the beam released", {ev(SimEventKind::StaffCharge, 1, 1)}, {"Play_Staff_Skill_Fire_Release"}, 0, 0},
        {"a beam that just ends", {ev(SimEventKind::StaffCharge, 1, 0)}, {"Play_Staff_Skill_Fire_End"}, 0, 0},
        {"thunder released and cancelled",
         {at(SimEventKind::StaffArea, 1, {0, 0, 0}), ev(SimEventKind::StaffEmpty, 1)},
         {"Play_Staff_Skill_Thunder_Release", "Play_Staff_Skill_Thunder_Cancel"}, 0, 0},
        {"the charge starts", {ev(SimEventKind::StaffStart, 1)},
         {"Play_Staff_ChargeEnerge_1st_Start", "Play_Staff_ChargeEnerge_1st_Loop"}, 0, 1},
        {"the charge ends", {ev(SimEventKind::StaffStop, 1)}, {"Play_Staff_ChargeEnerge_1st_End"}, 0, 0},
        {"two areas hum, the monster's own and the plain",
         {at(SimEventKind::StaffThunderReleased, 3, cloud, 0.05f), at(SimEventKind::StaffThunderReleased, 3, plain, 5.0f)},
         {"Play_M_Cloud_Loop", "Play_Staff_Skill_Thunder_Loop"}, 0, 0},
        {"their strikes", {at(SimEventKind::StaffAreaStrike, 3, plain), at(SimEventKind::StaffAreaStrike, 3, cloud),
                           at(SimEventKind::StaffAreaStrike, 3, cloud)},
         {"Play_Staff_Skill_Thunder_Strike", "Play_M_Wendigo_Attack8_Lightning", "Play_Staff_Skill_Thunder_Strike"}, 0, 0},
        {"the first energy value is only kept", {energy(1, 30, 100)}, {}, 0, 0},
        {"within one of four segments", {energy(1, 45, 100)}, {}, 0, 0},
        {"into the next segment", {energy(1, 50, 100)}, {"Play_Staff_Skill_Energy_Ready"}, 0, 0},
        {"a fall", {energy(1, 10, 100)}, {}, 0, 0},
        {"full", {energy(1, 90, 100), energy(1, 100, 100)}, {"Play_Staff_Skill_Energy_Ready", "Play_Staff_Skill_Energy_Full"}, 0, 0},
        {"no maximum: every rise is full", {energy(1, 101, 0)}, {"Play_Staff_Skill_Energy_Full"}, 0, 0},
        {"another's energy", {energy(2, 1, 100), energy(2, 90, 100)}, {}, 0, 0},
        {"refused", {ev(SimEventKind::StaffStartRefused, 1), ev(SimEventKind::StaffStartRefused, 2)},
         {"Play_Staff_Skill_Energy_Error"}, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(rig.heard(log, [&] {
            rig.events(s.events);
            // No frame runs between the steps, so every call takes the same frame time off the
            // hums that are left. Only the 0.05 s hum is short enough to end this way; the other
            // was given 5 s.
            audio_staff_loops(rig.world());
        }), s.heard) << s.name;
        EXPECT_EQ(loops(0), s.beam_loops) << s.name;
        EXPECT_EQ(loops(1), s.charge_loops) << s.name;
    }
    // The short hum has run out over these frames; the long one hums on.
    EXPECT_EQ(hums(), 1u);
}

// An item of the weapon kind `kind` in the first-person model table.
std::int32_t weapon_of_kind(std::string_view kind) {
    // Returns the first item whose own lookup gives this kind, so the result is sure to be seen as
    // that weapon by code that asks weapon_model_for_item.
    for (const auto& row : weapon_model_table())
        if (auto m = weapon_model_for_item(row.id); m && m->kind == kind) return row.id;
    // This marks the test as failed but does not stop it, and the 0 returned then goes on into the
    // inventory.
    ADD_FAILURE() << "no " << kind << " in the model table";
    return 0;
}

// `uid` names this one item in an inventory, `id` its type. The pick-up events refer to the uid,
// so it has to be unique within one inventory.
gs_sim::ItemInstance item(std::uint32_t uid, std::int32_t id) {
    gs_sim::ItemInstance i;
    i.uid = uid;
    i.item.item_id = id;
    return i;
}

// The guard sound follows the weapons held, once per raise; a guard window
// of an attack counts as a raise.
TEST(AudioCues, TheGuardSoundsByTheWeaponsHeldOncePerRaise) {
    // `one` and `two` are the weapons worn in parts 1 and 2, empty for none. The pair decides
    // first: a shield in part 2 is heard whatever weapon goes with it, and two daggers have a
    // sound of their own. Staff, bare hands and a mixed pair get the sword's guard.
    struct Case {
        std::string one, two;
        std::string heard;
    };
    const std::vector<Case> cases{
        {"Sword", "Shield", "Play_Shield_Guard"},     {"Mace", "Shield", "Play_Shield_Guard"},
        {"Dagger", "Dagger", "Play_Dagger_Dagger_Guard"}, {"Mace", "", "Play_Mace_Guard"},
        {"LongSword", "", "Play_LongSword_Guard"},   {"Dagger", "", "Play_Dagger_Guard"},
        {"Staff", "", "Play_Sword_Guard"},           {"", "", "Play_Sword_Guard"},
        {"Sword", "Dagger", "Play_Sword_Guard"},
    };
    for (const auto& c : cases) {
        LogLines log;
        Rig rig;
        const auto me = rig.player({0, 0, 0});
        gs_sim::Inventory inv;
        if (!c.one.empty()) inv.worn[gs_sim::EnItemWearingPart::from_number(1)] = item(1, weapon_of_kind(c.one));
        if (!c.two.empty()) inv.worn[gs_sim::EnItemWearingPart::from_number(2)] = item(2, weapon_of_kind(c.two));
        rig.world().insert(me, inv);
        rig.world().insert(me, gs_sim::Melee{});
        // Sets the guard and runs the system once. It compares with the state of the call before,
        // so 1 after 1 is a guard held and only 1 after 0 a new raise.
        auto guard = [&](std::uint8_t up) {
            rig.world().get_mut<gs_sim::Melee>(me)->guard_up = up;
            return rig.heard(log, [&] { audio_guard_cues(rig.world()); });
        };
        EXPECT_EQ(guard(1), Names{c.heard}) << c.one << c.two;
        EXPECT_EQ(guard(1), Names{}) << "held";
        EXPECT_EQ(guard(0), Names{});
        EXPECT_EQ(guard(1), Names{c.heard}) << "raised again";
        // An attack: guarding inside its guard window only.
        gs_sim::MeleeAttack attack;
        attack.guard_window = std::pair{3u, 6u};
        // guard_up is still 1 from the last raise. With an attack in progress only its window
        // counts, so tick 0 lowers the guard and tick 3 raises it again. Without that, the opening
        // of the window would be silent.
        rig.world().get_mut<gs_sim::Melee>(me)->attack = attack;
        auto at = [&](std::uint32_t tick) {
            rig.world().get_mut<gs_sim::Melee>(me)->attack->tick = tick;
            return rig.heard(log, [&] { audio_guard_cues(rig.world()); });
        };
        EXPECT_EQ(at(0), Names{}) << "before the window";
        EXPECT_EQ(at(3), Names{c.heard}) << "the window opens";
        EXPECT_EQ(at(5), Names{});
        // The window runs from 3 up to but not including 6. Silence alone does not show that, as a
        // guard still held is silent too; the sound at the second tick 3 does, since the guard
        // must have been down at 6.
        EXPECT_EQ(at(6), Names{});
        EXPECT_EQ(at(3), Names{c.heard}) << "the window again";
    }
}

// What the local player takes is heard by its kind; the run's end by its
// outcome; a collapsing floor where its stage's row puts it.
TEST(AudioCues, PickUpWordsRunEndsAndTheFloorCollapse) {
    LogLines log;
    Rig rig;
    const auto me = rig.player({0, 0, 0});
    auto tables = std::make_shared<gs_sim::GameTables>();
    // Registers an item type for the pick-up sounds. The parts matter only for type 3, where part
    // 10 gives the necklace's sound and part 11 the ring's.
    auto info = [&](std::int32_t id, std::int32_t type, std::vector<std::int32_t> parts = {}) {
        gs_sim::ItemInfo i;
        i.item_type = gs_sim::EnItemUeType::from_number(type);
        for (auto p : parts) i.wear_parts.push_back(gs_sim::EnItemWearingPart::from_number(p));
        tables->item_info[id] = i;
    };
    // The three types must come from the model table, because a weapon's word follows its model:
    // the mace is heard as a hammer. 900001 is a weapon as well but has no model, and is heard as
    // a sword.
    const std::int32_t mace = weapon_of_kind("Mace"), staff = weapon_of_kind("Staff"), sword = weapon_of_kind("Sword");
    info(mace, 1);
    info(staff, 1);
    info(sword, 1);
    info(900001, 1);  // a weapon without a model
    info(900002, 2);
    info(900003, 3, {10});
    info(900004, 3, {11});
    info(900005, 4);
    info(900006, 5);
    info(900007, 6);
    info(900008, 7);
    info(900009, 8);
    info(900010, 9);
    info(900011, 12);
    rig.world().insert_resource(gs_sim::GameData{tables});
    gs_sim::Inventory inv;
    inv.worn[gs_sim::EnItemWearingPart::from_number(1)] = item(1, mace);
    const std::vector<std::int32_t> bag{staff, sword, 900001, 900002, 900003, 900004, 900005,
                                        900006, 900007, 900008, 900009, 900010, 900011, 999999};
    // The bag's uids run from 10 to 23 in the order of `bag`, clear of the worn mace's 1 and of
    // the 500 that is left free for the item that is not there.
    for (std::size_t i = 0; i < bag.size(); ++i) inv.bag.push_back({item(static_cast<std::uint32_t>(10 + i), bag[i])});
    rig.world().insert(me, inv);
    auto taken = [](std::uint64_t who, std::uint32_t uid) {
        SimEvent e = SimEvent::of(SimEventKind::ItemPickedUp, SimId{who});
        e.u32s[0] = uid;
        return e;
    };
    // Starts with the worn mace, to show that the search covers what is worn and not only the bag.
    std::vector<SimEvent> picks{taken(1, 1)};
    for (std::size_t i = 0; i < bag.size(); ++i) picks.push_back(taken(1, static_cast<std::uint32_t>(10 + i)));
    picks.push_back(taken(1, 500));  // not in the inventory
    picks.push_back(taken(2, 1));    // someone else's
    // The worn mace, the bag in order, then the item that is nowhere.
    const Names words{"Hammer", "Staff", "Sword", "Sword", "Leather", "Necklace", "Ring", "Potion_2D",
                      "Potion_2D", "Arrow", "Loot_Cup_Golden", "Coin", "Gem", "Coin", "Coin", "Coin"};
    Names expected;
    // 16 words for 17 events: one for the mace, 14 for the bag and one for uid 500, which is heard
    // as a coin like the unknown type 999999. The last event belongs to player 2 and gives
    // nothing.
    for (const auto& w : words) expected.push_back("Play_Item_Pickup_" + w);
    EXPECT_EQ(rig.heard(log, [&] {
        rig.events(picks);
        audio_item_cues(rig.world());
    }), expected);

    auto ended = [](std::uint64_t who, std::uint8_t outcome) {
        SimEvent e = SimEvent::of(SimEventKind::RunEnded, SimId{who});
        e.bytes[0] = outcome;
        return e;
    };
    // Each end of the local player's run gives two sounds, the sting and then the voice. Player
    // 2's end comes between them and is not heard.
    EXPECT_EQ(rig.heard(log, [&] {
        rig.events({ended(1, gs_sim::kOutcomeExtracted), ended(2, 1), ended(1, 1)});
        audio_item_cues(rig.world());
    }), (Names{"Play_UI_Escape_Success", "Play_UI_Evacuate_Success_Vo", "Play_UI_Escape_Fail",
               "Play_UI_Evacuate_Fail_Vo"}));

    auto def = std::make_shared<gs_sim::CollapseDef>();
    // Stage 2 has a row with no sound, and stage 3 has two rows, of which only the first is
    // played.
    def->view_stages = {{1, "crack", {100, 0, 0}, "Play_Floor_Crack"}, {2, "quiet", {}, ""},
                        {3, "fall", {0, 0, -200}, "Play_Floor_Fall"}, {3, "again", {}, "Play_Floor_Crack"}};
    gs_sim::FloorCollapse fc;
    fc.config = def;
    fc.id = 4;
    fc.offset = {0, 300, 0};
    rig.world().spawn(fc);
    // A second collapse with the same definition at the same place. If the id were not compared,
    // every stage of collapse 4 would be heard twice.
    fc.id = 5;
    rig.world().spawn(fc);
    auto stage = [](std::uint32_t id, std::uint8_t piece) {
        SimEvent e;
        e.kind = SimEventKind::CollapseStage;
        e.u32s[0] = id;
        e.bytes[0] = piece;
        return e;
    };
    // The sounds of the pick-ups and the run's end may still be playing, so the collapse's own are
    // those past this count.
    const auto before = rig.playing().size();
    EXPECT_EQ(rig.heard(log, [&] {
        // Five events, two sounds: stage 2 is quiet, there is no collapse 6, and no row is for
        // stage 9.
        rig.events({stage(4, 1), stage(4, 2), stage(4, 3), stage(6, 1), stage(4, 9)});
        audio_floor_collapse(rig.world());
    }), (Names{"Play_Floor_Crack", "Play_Floor_Fall"}));
    auto p = rig.playing();
    ASSERT_EQ(p.size(), before + 2);
    std::vector<glm::vec3> places;
    for (std::size_t i = before; i < p.size(); ++i) {
        EXPECT_TRUE(p[i].positional);
        places.push_back(*p[i].at);
    }
    // Engine metres: the collapse's place plus the row's offset.
    std::ranges::sort(places, {}, [](glm::vec3 v) { return v.y; });
    EXPECT_LT(glm::length(places[0] - glm::vec3(0, -2, 3)), 1e-4f) << places[0].x << " " << places[0].y << " " << places[0].z;
    EXPECT_LT(glm::length(places[1] - glm::vec3(1, 0, 3)), 1e-4f);
}

// Clicks and the inventory's opening, and the draw sounds of a weapon switch
// at their times, frame by frame through the audio chain.
TEST(AudioCues, ClicksTheInventoryAndTheWeaponSwitch) {
    LogLines log;
    Rig rig;
    const auto me = rig.player({0, 0, 0});
    gs_sim::Inventory inv;
    inv.worn[gs_sim::EnItemWearingPart::from_number(1)] = item(1, weapon_of_kind("Sword"));
    inv.worn[gs_sim::EnItemWearingPart::from_number(2)] = item(2, weapon_of_kind("Shield"));
    rig.world().insert(me, inv);
    gs_sim::WeaponTable table;
    // The key joins the kinds worn in parts 1 and 2, so it has to match the sword and shield put
    // on above. Each entry is an event and its time in seconds after the switch.
    table.draw_sounds["Sword_Shield"] = {{"Play_Draw_Sword", 0.02f}, {"Play_Draw_Shield", 0.06f}};
    rig.world().insert_resource(std::move(table));
    rig.world().insert_resource(InventoryOpen{false});
    const auto button = rig.world().spawn(whorl::ui::Interaction::None);
    // Runs the whole chain for one frame, so each check below covers every audio system, and a
    // sound from any other one would fail it.
    auto frame = [&] { return rig.heard(log, [&] { rig.frame(); }); };
    EXPECT_EQ(frame(), Names{});  // the first frame only notes the inventory
    *rig.world().get_mut<whorl::ui::Interaction>(button) = whorl::ui::Interaction::Hovered;
    EXPECT_EQ(frame(), Names{});
    *rig.world().get_mut<whorl::ui::Interaction>(button) = whorl::ui::Interaction::Pressed;
    EXPECT_EQ(frame(), Names{"Play_UI_Click_Common_1"});
    EXPECT_EQ(frame(), Names{});  // still pressed: no new press
    // Only the change of the flag is heard: a different sound for each direction, and none while
    // it stays as it is.
    rig.world().resource_mut<InventoryOpen>().on = true;
    EXPECT_EQ(frame(), Names{"Play_UI_Item_Open_Inventory"});
    rig.world().resource_mut<InventoryOpen>().on = false;
    EXPECT_EQ(frame(), Names{"Play_UI_Item_Close_Inventory"});

    SimEvent switched = SimEvent::of(SimEventKind::WeaponSetSwitched, SimId{1});
    rig.events({switched});
    Names heard = frame();
    // The event is taken away after one frame. Left in place, it would start the switch again in
    // every frame that follows.
    rig.events({});
    // Six more frames go past the later cue at 0.06 s. Whatever they play is collected in one
    // list, so the test depends on the order of the cues and not on the frame each falls in.
    for (int i = 0; i < 6; ++i)
        for (auto& n : frame()) heard.push_back(n);
    EXPECT_EQ(heard, (Names{"Play_Draw_Sword", "Play_Draw_Shield"}));
    // The list being gone is what says that no switch is in progress; it is not merely left empty.
    EXPECT_FALSE(rig.world().resource<AudioMemory>().switch_cues) << "the list is dropped once played";
}

// A switch's cue plays in the frame whose time span begins at it: one at the
// very end of a frame waits for the next, and keeps the list until then.
TEST(AudioCues, AWeaponSwitchCueAtAFramesEndPlaysInTheNext) {
    LogLines log;
    Rig rig;
    rig.player({0, 0, 0});
    auto& memory = rig.res<AudioMemory>();
    // 0.25 can be held exactly in binary, so the elapsed time meets the cue without a rounding
    // error that would decide the test by chance.
    memory.switch_cues = std::vector<std::pair<float, std::string>>{{0.25f, "Play_Draw_Shield"}};
    memory.switch_elapsed = 0.0f;
    auto frame = [&] {
        return rig.heard(log, [&] {
            // Every call puts in a clock whose last step is 0.25 s. The first call covers 0 up to
            // but not including 0.25, the second starts at 0.25 and takes the cue.
            whorl::Time t;
            t.advance_by(whorl::Duration::from_secs_f64(0.25));
            rig.world().insert_resource(t);
            audio_player_event_cues(rig.world());
        });
    };
    EXPECT_EQ(frame(), Names{});
    ASSERT_TRUE(rig.res<AudioMemory>().switch_cues);
    EXPECT_EQ(frame(), Names{"Play_Draw_Shield"});
    EXPECT_FALSE(rig.res<AudioMemory>().switch_cues);
}

// A delayed cue whose delay runs out exactly this frame plays now.
TEST(AudioCues, ADelayedCueThatFallsDueNowPlays) {
    LogLines log;
    Rig rig;
    rig.player({0, 0, 0});
    rig.res<Cues>().requests.push_back(CueRequest{SimId{1}, 0.0f, "Play_M_Hiss"});
    auto heard = rig.heard(log, [&] {
        // A new clock has no time step, so the delay is still exactly 0 when it is judged. Zero
        // counts as due, and the request leaves the queue once it is played.
        rig.world().insert_resource(whorl::Time{});
        audio_play_requests(rig.world());
    });
    EXPECT_EQ(heard, Names{"Play_M_Hiss"});
    EXPECT_TRUE(rig.res<Cues>().requests.empty());
}

// The loop is an entity of its own that outlives the event which started it, so it is counted
// through a query and not through the log.
TEST(AudioSkills, TheWhirlwindLoopEndsWithItsSkillAndASecondEndFindsNone) {
    LogLines log;
    Rig rig;
    rig.player({0, 0, 0});
    rig.events({SimEvent::skill(SimEventKind::SkillUsed, 0, SimId{1})});
    audio_skill_loops(rig.world());
    std::size_t loops = 0;
    whorl::query<const SkillLoop&>(rig.world()).for_each([&](const SkillLoop&) { ++loops; });
    EXPECT_EQ(loops, 1u);
    auto ends = rig.heard(log, [&] {
        // Two ends of the same skill in one batch. The first takes the loop away, the second finds
        // nothing to remove, and each still plays the end sound.
        rig.events({SimEvent::skill(SimEventKind::SkillState, 0, SimId{1}),
                    SimEvent::skill(SimEventKind::SkillState, 0, SimId{1})});
        audio_skill_loops(rig.world());
    });
    EXPECT_EQ(ends, Names(2, "Play_Fighter_New_Spell_Q_End"));
    loops = 0;
    whorl::query<const SkillLoop&>(rig.world()).for_each([&](const SkillLoop&) { ++loops; });
    EXPECT_EQ(loops, 0u);
}

TEST(AudioSkills, AnAbilityStartQueuesItsNotifiesOnceAndDeathDropsThem) {
    LogLines log;
    Rig rig;
    auto m = rig.object(2, {0, 0, 0});
    gs_sim::MonsterKit kit;
    kit.name = "Boar";
    kit.abilities.resize(1);
    // The same event twice, due at once and after half a second, so the count of log lines tells
    // how many have been played and the queue how many still wait.
    kit.abilities[0].audio_cues = {{0.0f, "Play_M_Hiss"}, {0.5f, "Play_M_Hiss"}};
    rig.world().insert(m, kit);
    SimEvent start = SimEvent::of(SimEventKind::MonsterAbilityStarted, SimId{2});
    rig.events({start});
    rig.frame();
    // The frame's whole chain ran: the first notify played once, the second waits.
    EXPECT_EQ(log.matching("sound: Play_M_Hiss").size(), 1u);
    // Also shows that the start was taken in once: queued a second time, there would be more than
    // this one request left.
    ASSERT_EQ(rig.res<Cues>().requests.size(), 1u);
    rig.events({SimEvent::death(SimId{2})});
    // Only this system is run, not the one that plays the queue, so the request can have gone only
    // because its monster died.
    audio_skill_loops(rig.world());
    EXPECT_TRUE(rig.res<Cues>().requests.empty());
}

// ---------------------------------------------------------------- map

std::map<std::string, std::string> crypt_audio() {
    // The map's places are relative to its floor. The two braziers lie either side of the hearing
    // range of 3000 cm: the one at 3000 is heard, the one at 3000.5 is not. Nook lies inside Hall
    // and has the higher priority.
    return {{"recovered/maps/L_Crypt_Floor1-audio.json", R"({
        "ambient":[{"event":"Play_UI_Crypt_Sting"},{"event":"Play_Amb_Crypt"}],
        "emitters":[{"event":"Play_Brazier_Loop","pos":[3000,0,0]},{"event":"Play_Brazier_Loop","pos":[3000.5,0,0]},
                    {"event":"Play_Drip","pos":[100,0,0]}],
        "volumes":[{"state":"Hall","min":[-1000,-1000,-1000],"max":[1000,1000,1000],"priority":1},
                   {"state":"Nook","min":[-100,-100,-100],"max":[100,100,100],"priority":2}]})"},
            {"recovered/ambience_states.json",
             R"({"Play_Amb_Crypt":{"states":{"Hall":"Big","Nook":"Small"},"default":"Open"}})"}};
}

TEST(AudioMap, NestedVolumesChooseTheWordAndTheStingPlaysOncePerEntry) {
    LogLines log;
    Rig rig(crypt_audio());
    // Starts outside the run, where the hall's music plays, so that the later change to Run is a
    // real entry into the map.
    rig.app.init_state(Screen::Stash);
    auto crypt = std::make_shared<gs_sim::CryptMap>();
    crypt->def = gs_sim::dungeon_defs()[1];
    rig.world().insert_resource(CurrentCrypt{crypt});
    auto levels = gs_sim::dungeon_defs()[1].floor_levels;
    ASSERT_FALSE(levels.empty());
    // The sounds are written again under the name the dungeon's first floor really has, so the
    // test does not depend on that name being L_Crypt_Floor1.
    testing::write_text(rig.root / fmt::format("recovered/maps/{}-audio.json", levels[0]),
                        crypt_audio().at("recovered/maps/L_Crypt_Floor1-audio.json"));
    rig.frame();
    EXPECT_EQ(log.matching("sound: Play_Music_Hall").size(), 1u);
    // The crypt's first floor lies at x -50000.
    const glm::vec3 o = gs_sim::crypt_floor_offset_at(gs_sim::dungeon_defs()[1], 0);
    // The change is only asked for here and needs a frame to take effect; the second frame lets
    // the map's sounds start with the new state in place.
    rig.world().resource_mut<whorl::NextState<Screen>>().set(Screen::Run);
    auto pe = rig.player(o);
    rig.frame();
    rig.frame();
    EXPECT_EQ(log.matching("sound: Play_UI_Crypt_Sting").size(), 1u);
    EXPECT_EQ(log.matching("emitters: 2 heard of 2 within hearing (0 held back by a playback limit)").size(), 1u);
    EXPECT_EQ(log.matching("sound: Play_Brazier_Loop").size(), 1u);
    EXPECT_EQ(log.matching("sound: Play_Drip").size(), 1u);
    // The key is the event and the word chosen for it. At the floor's origin both volumes hold the
    // player, and Nook wins by its priority of 2 over 1.
    ASSERT_EQ(rig.res<AudioMemory>().ambience_key, std::optional<std::string>("Play_Amb_Crypt|Small"));
    // 500 cm out the player has left Nook, which ends at 100, but is still in Hall.
    rig.world().get_mut<whorl::physics::Position>(pe)->value = o + glm::vec3(500, 0, 0);
    rig.frame();
    EXPECT_EQ(rig.res<AudioMemory>().ambience_key, std::optional<std::string>("Play_Amb_Crypt|Big"));
    // The corner of Hall itself still counts as inside, so the bounds are inclusive on all three
    // axes.
    rig.world().get_mut<whorl::physics::Position>(pe)->value = o + glm::vec3(1000, 1000, 1000);
    rig.frame();
    EXPECT_EQ(rig.res<AudioMemory>().ambience_key, std::optional<std::string>("Play_Amb_Crypt|Big"));
    // Outside every volume the table's default word is used.
    rig.world().get_mut<whorl::physics::Position>(pe)->value = o + glm::vec3(1500, 0, 0);
    rig.frame();
    EXPECT_EQ(rig.res<AudioMemory>().ambience_key, std::optional<std::string>("Play_Amb_Crypt|Open"));
    // Three changes of place have passed since the entry, two of them with a new word, and none
    // has played the sting again.
    EXPECT_EQ(log.matching("sound: Play_UI_Crypt_Sting").size(), 1u);
}


// Both files exist and hold the same ambience. "../x" would lead from recovered/maps to
// recovered/x-audio.json, so an empty first floor means that the name was refused and not that the
// file was absent.
TEST(AudioMap, LevelNamesThatLeaveTheDataFolderReadAsMissing) {
    Rig rig;
    testing::write_text(rig.root / "recovered/x-audio.json", R"({"ambient":[{"event":"Play_Amb_Crypt"}]})");
    testing::write_text(rig.root / "recovered/maps/y-audio.json", R"({"ambient":[{"event":"Play_Amb_Crypt"}]})");
    const std::string_view levels[] = {"../x", "y"};
    const glm::vec3 offsets[] = {glm::vec3(0.0f), glm::vec3(0.0f)};
    gs_sim::DungeonDef def{"t", "T", "Dungeon", levels, "", offsets, 0};
    auto map = map_ambience_read(rig.root, def);
    // The refused floor keeps its place in the list. Were it left out, "y" would move to index 0
    // and the floors would no longer match their offsets.
    ASSERT_EQ(map.floors.size(), 2u);
    EXPECT_FALSE(map.floors[0].ambient);
    EXPECT_EQ(map.floors[1].ambient, std::optional<std::string>("Play_Amb_Crypt"));
}

// The key 31 is the media id that all_events() gives Play_Brazier_Loop, the 31st name in its list.
// If that place changes, the limit of two no longer applies to the emitters and all three are
// heard.
TEST(AudioMap, EmittersWithinHearingShareTheirGroupsBudget) {
    LogLines log;
    Rig rig(std::map<std::string, std::string>{
        {"recovered/sound_limits.json", R"({"31":{"group":7,"max":2,"kill_newest":true,"global":true}})"}});
    rig.app.init_state(Screen::Run);
    rig.player({0, 0, 0});
    auto& map = rig.res<MapAmbience>();
    // The floor is filled in by hand, so the emitters need no map file. All three lie within
    // hearing, which leaves the limit as the only reason to hold one back.
    map.floors.resize(1);
    map.floors[0].emitters = {{"Play_Brazier_Loop", {100, 0, 0}}, {"Play_Brazier_Loop", {200, 0, 0}},
                              {"Play_Brazier_Loop", {300, 0, 0}}};
    // Three frames but a single line in the log: the choice is not made anew while nothing
    // changes.
    rig.frame(3);
    EXPECT_EQ(log.matching("emitters: 2 heard of 3 within hearing (1 held back by a playback limit)").size(), 1u);
    // The two that play are this system's own: they are not counted again.
    EXPECT_EQ(log.matching("sound: Play_Brazier_Loop -> ").size(), 2u);
    // The third emitter was held back before it was started, so the playback limit itself never
    // had to drop a sound.
    EXPECT_TRUE(log.matching("dropped").empty());
    std::size_t loops = 0;
    for (auto& p : rig.playing()) loops += p.looped && p.positional ? 1 : 0;
    EXPECT_EQ(loops, 2u);
}

// A monster whose blueprint names a loop carries it while it lives, beside
// the burning loop it gets when it burns.
TEST(AudioLoops, AMonstersOwnLoopPlaysWhileItLives) {
    LogLines log;
    Rig rig;
    rig.player({0, 0, 0});
    auto m = rig.object(2, {1000, 0, 0});
    // Health above zero is what makes the monster count as alive for its loops; the last part of
    // the test sets it to 0.
    rig.world().insert(m, gs_sim::Health{10, 10});
    auto bp = std::make_shared<gs_sim::MonsterBp>();
    bp->alive_loop_sound = "Play_M_Breath_Loop";
    gs_sim::MonsterKit kit;
    kit.bp = bp;
    rig.world().insert(m, kit);
    gs_sim::Buffs buffs;
    buffs.list.push_back(gs_sim::BuffEntry{gs_sim::buff::Burning{}});
    rig.world().insert(m, buffs);
    rig.frame(2);
    std::vector<std::string> loops;
    whorl::query<const BodyLoop&>(rig.world()).for_each([&](const BodyLoop& b) { loops.push_back(b.event); });
    // Both loops belong to one body and the query's order is not part of the test, so the names
    // are sorted before they are compared.
    std::ranges::sort(loops);
    EXPECT_EQ(loops, (Names{"Play_Item_Body_Burning_Loop", "Play_M_Breath_Loop"}));
    EXPECT_EQ(log.matching("sound: Play_M_Breath_Loop").size(), 1u);
    // The monster is not removed, only its health is gone. That alone must end both loops,
    // although the burning buff is still on it.
    rig.world().get_mut<gs_sim::Health>(m)->current = 0;
    rig.frame();
    std::size_t left = 0;
    whorl::query<const BodyLoop&>(rig.world()).for_each([&](const BodyLoop&) { ++left; });
    EXPECT_EQ(left, 0u);
}

// The range is the same for starting a loop and for keeping it: at 3000 cm it starts, and at
// 3000.1 it ends within a frame.
TEST(AudioLoops, BodyLoopsFollowTheirOwnerWithinHearing) {
    Rig rig;
    rig.player({0, 0, 0});
    auto m = rig.object(2, {3000, 0, 0});
    rig.world().insert(m, gs_sim::Health{10, 10});
    gs_sim::Buffs buffs;
    buffs.list.push_back(gs_sim::BuffEntry{gs_sim::buff::Burning{}});
    rig.world().insert(m, buffs);
    rig.frame(2);
    auto loops = [&] {
        std::size_t n = 0;
        whorl::query<const BodyLoop&>(rig.world()).for_each([&](const BodyLoop&) { ++n; });
        return n;
    };
    EXPECT_EQ(loops(), 1u);
    rig.world().get_mut<whorl::physics::Position>(m)->value.x = 3000.1f;
    rig.frame();
    EXPECT_EQ(loops(), 0u);
    // Back in range it starts again; at zero health it stops.
    rig.world().get_mut<whorl::physics::Position>(m)->value.x = 2000.0f;
    rig.frame(2);
    EXPECT_EQ(loops(), 1u);
    // The monster is well within hearing at 2000 cm and still burning, so only its health can end
    // the loop here.
    rig.world().get_mut<gs_sim::Health>(m)->current = 0;
    rig.frame();
    EXPECT_EQ(loops(), 0u);
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// A notify at `m` is due when it lies after `last` and not after `t`. When `t` is smaller than
// `last` the clip has wrapped: from 1.9 to 0.1, both 1.95 and 0.05 are due and 1.9 is not. A
// `last` of -1 marks a fresh clip, which lets a notify at 0 play. No time passed means nothing is
// due.
TEST(AudioLoops, ClipNotifiesPlayOnceAlsoAcrossTheWrap) {
    struct Case {
        float last, t, m;
        bool due;
    };
    for (const Case& c : {Case{-1.0f, 0.2f, 0.0f, true}, Case{-1.0f, 0.2f, 0.3f, false},
                          Case{0.2f, 0.3f, 0.3f, true}, Case{1.9f, 0.1f, 1.95f, true},
                          Case{1.9f, 0.1f, 0.05f, true}, Case{1.9f, 0.1f, 1.9f, false},
                          Case{0.5f, 0.5f, 0.5f, false}})
        EXPECT_EQ(audio_notify_due(c.last, c.t, c.m), c.due) << c.last << " " << c.t << " " << c.m;
}

// The keys are pairs of time and speed, and the launch time is that of the last key before the
// shot starts to move. Resting at 0 and 0.5 and moving at 0.6 gives 0.5.
TEST(AudioLoops, AProjectileRestingHalfASecondSoundsFromTick15) {
    const std::vector<std::pair<float, float>> resting{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.6f, 900.0f}};
    const float launch = audio_projectile_launch_time(resting);
    EXPECT_FLOAT_EQ(launch, 0.5f);
    // At 30 ticks a second tick 14 is 0.467 s, still before the launch, and tick 15 is 0.5 s,
    // which no longer is. The two checks fix the first tick that sounds.
    EXPECT_GT(launch, 14.0f * 0.033333335f);
    EXPECT_FALSE(launch > 15.0f * 0.033333335f);
    // A shot already moving at its first key launches at 0, whatever comes later, and so does one
    // without keys. A speed below zero counts as rest, hence 0.3 in the last case.
    EXPECT_FLOAT_EQ(audio_projectile_launch_time({{0.0f, 100.0f}, {1.0f, 0.0f}}), 0.0f);
    EXPECT_FLOAT_EQ(audio_projectile_launch_time({}), 0.0f);
    EXPECT_FLOAT_EQ(audio_projectile_launch_time({{0.0f, 0.0f}, {0.3f, -1.0f}}), 0.3f);
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// Projectiles fed through the audio's chain: a whoosh loop follows its shot
// and goes with it, and a shot whose effect names no sound plays nothing and
// is not taken as heard, so that it is looked at again on the next frame.
TEST(AudioLoops, ProjectilesThroughTheChain) {
    LogLines log;
    // An index with one event of its own, in place of the long list: the shot names no sound, so
    // the log has to stay empty.
    testing::AudioRig rig({{"audio/index.json", testing::index_json({{"Play_Woosh", {1}}})}});
    rig.frame();
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->speed_keys = {{0.0f, 900.0f}};
    const auto shot = rig.object(40, {100.0f, 200.0f, 300.0f});
    gs_sim::Projectile p;
    p.owner = gs_sim::SimId{2};
    p.spec = spec;
    p.age_ticks = 3;
    rig.world().insert(shot, p);
    // A whoosh of this shot, as the chain leaves it once it has started one.
    const auto loop = rig.world().spawn(ShotLoop{gs_sim::SimId{40}}, whorl::Transform{});
    rig.frame();
    EXPECT_TRUE(sound_lines(log).empty());
    // A shot marked as known would be passed over from then on, so the mark must wait until a
    // sound has really been started.
    EXPECT_FALSE(rig.res<AudioMemory>().shots_known.contains(40));
    ASSERT_TRUE(rig.world().is_alive(loop));
    EXPECT_EQ(rig.world().get<whorl::Transform>(loop)->translation, glm::vec3(1.0f, 3.0f, 2.0f));
    rig.world().get_mut<whorl::physics::Position>(shot)->value = {500.0f, 0.0f, 100.0f};
    rig.frame();
    // The loop's place is worked out again in each frame: (500, 0, 100) cm becomes (5, 1, 0) in
    // engine metres.
    EXPECT_EQ(rig.world().get<whorl::Transform>(loop)->translation, glm::vec3(5.0f, 1.0f, 0.0f));
    // The shot is gone: its whoosh with it.
    rig.res<gs_sim::SimIndex>().remove(gs_sim::SimId{40});
    // The shot is taken out of the id index as well as the world, so the loop finds nothing under
    // its id and ends in the next frame.
    rig.world().despawn(shot);
    rig.frame();
    EXPECT_FALSE(rig.world().is_alive(loop));
}


// The level's features, the skills' stages and ends, bursts, monster impacts,
// the petrifying poison and headshots, each event through the frame's whole
// audio chain to the sound it starts: its name, whether it is placed, and
// where. The local player (1) stands at the origin; 2 is another hero, 3 a
// monster, 4 a door, 5 a lever, 6 and 7 mechanisms, 8 to 10 the three trap
// types.
TEST(AudioSkills, FeaturesStagesBurstsImpactsAndHeadshotsThroughTheChain) {
    namespace sk = gs_sim::skill;
    // Every place is different, so a sound put at the wrong object cannot pass by chance.
    const glm::vec3 kMonster{0, 600, 0}, kDoor{300, 0, 0}, kLever{0, -300, 0}, kGate{-300, 0, 0},
        kLoopGate{-300, 300, 0}, kSpikes{100, 100, 0}, kBlade{200, 100, 0}, kFire{300, 100, 0},
        kArea{250, -250, 50};
    struct Case {
        std::string name;
        std::vector<SimEvent> events;
        Names heard;
        std::optional<glm::vec3> at;  // cm; none: not placed (2D)
        std::string monster = "Rat";  // the name in the monster's kit
        std::uint32_t petrified_for = 0;  // ticks the poison has held the monster; 0 none
    };
    // The first byte is the stage reached and the second the skill. Pyroblast has a release sound
    // for each of its two stages.
    auto stage = [](std::uint8_t level, gs_sim::SkillKind k) {
        SimEvent e = SimEvent::of(SimEventKind::ClassSkillCast, SimId{1});
        e.bytes[0] = level;
        e.bytes[1] = k;
        return e;
    };
    auto ended = [](gs_sim::SkillKind k) { return SimEvent::skill(SimEventKind::SkillState, k, SimId{1}); };
    // `tag` tells a skill's burst from a monster's. For a skill `value` is the skill and the
    // amount decides: a pyroblast of 150 is heard and one of 100 is not. For a monster the
    // shooter's kit name picks the sound.
    auto burst = [](std::uint8_t tag, std::uint8_t value, float amount, std::uint64_t shooter) {
        return SimEvent::explosion(tag, value, {0, 0, 0}, amount, SimId{shooter});
    };
    // The event has no object to be placed at: its place is in the first three floats, in
    // centimetres.
    auto area = [&] {
        SimEvent e = SimEvent::of(SimEventKind::WeaponEffect, SimId{1});
        e.f32s = {kArea.x, kArea.y, kArea.z, 0.0f};
        return e;
    };
    // The one struck is hero 2 and not the local player, so the impact is placed and expected at
    // kHero.
    const SimEvent monster_hits_me = SimEvent::hit(false, false, gs_sim::kHitSourceMonster, 0, SimId{3}, SimId{2}, 5, 1);
    const SimEvent i_hit_the_monster = SimEvent::hit(false, false, gs_sim::kHitSourceWeapon, 0, SimId{1}, SimId{3}, 5, 1);
    const glm::vec3 kHero{-200, -200, 0};
    const std::vector<Case> cases{
        {"a door opens", {SimEvent::door_toggled(true, SimId{1}, SimId{4})}, {"Play_Door_Open"}, kDoor},
        {"a door closes", {SimEvent::door_toggled(false, SimId{1}, SimId{4})}, {"Play_Door_Close"}, kDoor},
        {"a lever goes on", {SimEvent::lever_switched(true, SimId{1}, SimId{5})}, {"Play_Lever_On"}, kLever},
        {"a lever goes off", {SimEvent::lever_switched(false, SimId{1}, SimId{5})}, {"Play_Lever_Off"}, kLever},
        {"a gate opens: its own sound before its loop", {SimEvent::mechanism_switched(true, SimId{6})},
         {"Play_Gate_Open"}, kGate},
        {"a gate closes", {SimEvent::mechanism_switched(false, SimId{6})}, {"Play_Gate_Close"}, kGate},
        {"a gate with loops only plays its on-loop once", {SimEvent::mechanism_switched(true, SimId{7})},
         {"Play_Gate_Loop_On"}, kLoopGate},
        {"and its off-loop", {SimEvent::mechanism_switched(false, SimId{7})}, {"Play_Gate_Loop_Off"}, kLoopGate},
        {"spikes rise", {SimEvent::trap_cycle(true, SimId{8})}, {"Play_Trap_FloorSpike_Appear"}, kSpikes},
        {"spikes sink", {SimEvent::trap_cycle(false, SimId{8})}, {"Play_Trap_FloorSpike_Disappear"}, kSpikes},
        {"a blade swings", {SimEvent::trap_cycle(true, SimId{9})}, {"Play_Trap_SwingBlade_Whoosh"}, kBlade},
        {"a blade comes back silent", {SimEvent::trap_cycle(false, SimId{9})}, {}, std::nullopt},
        {"a fire statue lights", {SimEvent::trap_cycle(true, SimId{10})}, {"Play_Torch_Burning_Light"}, kFire},
        {"and goes out", {SimEvent::trap_cycle(false, SimId{10})}, {"Play_Torch_Burning_Extinguish"}, kFire},
        {"altar 0", {SimEvent::altar_used(0, SimId{1}, SimId{4})}, {"Play_Spell_Buff_Attack_Up_Start_Altar"}, std::nullopt},
        {"altar 1", {SimEvent::altar_used(1, SimId{1}, SimId{4})}, {"Play_Spell_Buff_Defence_Up_Start_Altar"}, std::nullopt},
        {"altar 2", {SimEvent::altar_used(2, SimId{1}, SimId{4})}, {"Play_Spell_Buff_Health_Up_Start_Altar"}, std::nullopt},
        {"altar 3", {SimEvent::altar_used(3, SimId{1}, SimId{4})}, {"Play_Spell_Buff_Shield_Up_Start_Altar"}, std::nullopt},
        {"altar 4 as altar 3", {SimEvent::altar_used(4, SimId{1}, SimId{4})}, {"Play_Spell_Buff_Shield_Up_Start_Altar"}, std::nullopt},
        {"a weapon's damage area", {area()}, {"Play_Shield_Heavy_DamageArea"}, kArea},
        {"flying swords released", {stage(1, sk::kFlyingSwords)}, {"Play_SwordMaster_Spell_Q_Release"}, std::nullopt},
        {"pyroblast, first stage", {stage(1, sk::kPyroblast)}, {"Play_Wizard_Q_1st_Charge_Release"}, std::nullopt},
        {"pyroblast, second stage", {stage(2, sk::kPyroblast)}, {"Play_Wizard_Q_2nd_Charge_Release"}, std::nullopt},
        {"blizzard released", {stage(1, sk::kBlizzard)}, {"Play_Wizard_Ice_Q_2nd_Release"}, std::nullopt},
        {"frost torment released", {stage(1, sk::kFrostTorment)}, {"Play_Wizard_Ice_Q2_Release"}, std::nullopt},
        {"oracle's blast", {stage(1, sk::kOracle)}, {"Play_Priest_Fix_Spell_Q_Blast"}, std::nullopt},
        {"a single heal released", {stage(1, sk::kHealSingle)}, {"Play_Priest_New_Spell_Q_Release"}, std::nullopt},
        {"shadow pounce lands", {stage(1, sk::kShadowPounce)}, {"Play_Druid_Spell_E_HitGround"}, std::nullopt},
        {"another skill's stage is silent", {stage(1, sk::kIceArmor)}, {}, std::nullopt},
        {"blade waltz ends", {ended(sk::kBladeWaltz)}, {"Play_SwordMaster_Spell_E_Charge_End"}, std::nullopt},
        {"blizzard ends", {ended(sk::kBlizzard)}, {"Play_Wizard_Ice_Q_2nd_End"}, std::nullopt},
        {"wild awakening ends", {ended(sk::kWildAwakening)}, {"Play_Druid_Spell_Q_End"}, std::nullopt},
        {"a big pyroblast bursts", {burst(gs_sim::kHitSourceSkill, sk::kPyroblast, 150.0f, 1)},
         {"Play_Wizard_Q_2nd_Fire_Explosion"}, std::nullopt},
        {"a small one is silent", {burst(gs_sim::kHitSourceSkill, sk::kPyroblast, 100.0f, 1)}, {}, std::nullopt},
        {"a beholder's shot bursts", {burst(gs_sim::kHitSourceMonster, 0, 10.0f, 3)},
         {"Play_M_Beholder_Attack1_FireBurst"}, std::nullopt, "Beholder"},
        {"a shaman's shot bursts", {burst(gs_sim::kHitSourceMonster, 0, 10.0f, 3)},
         {"Play_M_Goblin_Shaman_Attack2_Explo"}, std::nullopt, "GoblinShaman"},
        {"another monster's shot bursts silent", {burst(gs_sim::kHitSourceMonster, 0, 10.0f, 3)}, {}, std::nullopt},
        {"an axe goblin's blow", {monster_hits_me}, {"Play_Impact_Type_Axe"}, kHero, "GoblinAxe"},
        {"a cyclop's blow", {monster_hits_me}, {"Play_Impact_Type_Hammer"}, kHero, "Cyclop"},
        {"a reaper's blow", {monster_hits_me}, {"Play_Impact_Type_Sword"}, kHero, "Reaper"},
        {"a rat's blow", {monster_hits_me}, {"Play_Impact_Type_Dagger"}, kHero, "Rat"},
        {"a thief's blow is silent", {monster_hits_me}, {}, std::nullopt, "GoblinThief"},
        {"the poison takes hold", {i_hit_the_monster},
         {"Play_Impact_Type_Sword", "Play_Rogue_New_Spell_Q_Cockatrice_Start"}, kMonster, "Rat", 1},
        {"the poison already held", {i_hit_the_monster}, {"Play_Impact_Type_Sword"}, kMonster, "Rat", 2},
        {"my headshot", {SimEvent::headshot(SimId{1}, SimId{3})}, {"Play_Headshot_Common"}, kMonster},
        {"another's headshot is silent", {SimEvent::headshot(SimId{2}, SimId{3})}, {}, std::nullopt},
        {"a headshot on myself", {SimEvent::headshot(SimId{1}, SimId{1})}, {"Play_Headshot_Common"}, std::nullopt},
    };
    // Builds a mechanism that has nothing but its list of sounds, which is all these cases need
    // from it.
    auto gate = [](gs_sim::SoundList sounds) {
        gs_sim::Mechanism m;
        auto def = std::make_shared<gs_sim::MechanismDef>();
        def->sounds = std::move(sounds);
        m.def = def;
        return m;
    };
    // The type decides the sounds: 0 is the floor spikes, 1 the swinging blade, 2 the fire statue.
    auto trap = [](std::uint8_t type) {
        gs_sim::Trap t;
        t.trap_type = type;
        return t;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        Rig rig;
        rig.player({0, 0, 0});
        rig.object(2, kHero);
        auto monster = rig.object(3, kMonster);
        rig.world().insert(monster, gs_sim::Kind::Monster);
        gs_sim::MonsterKit kit;
        kit.name = c.monster;
        rig.world().insert(monster, kit);
        if (c.petrified_for > 0) {
            // The poison sounds only on its first tick: with `elapsed` at 1 it has just taken
            // hold, with 2 it was already there and only the impact is heard.
            gs_sim::BuffEntry poison{gs_sim::buff::Petrified{}};
            poison.elapsed = c.petrified_for;
            rig.world().insert(monster, gs_sim::Buffs{{poison}});
        }
        rig.object(4, kDoor);
        gs_sim::Lever lever;
        lever.sounds = {{"TurnOffSound", "Play_Lever_Off"}, {"TurnOnSound", "Play_Lever_On"}};
        rig.world().insert(rig.object(5, kLever), lever);
        // The loop is listed before the opening sound on purpose of the case: taking the first
        // entry that fits would play the loop, so the choice must go by the names.
        rig.world().insert(rig.object(6, kGate), gate({{"TurnOnLoopSound", "Play_Gate_Loop_On"},
                                                     {"TurnOnSound", "Play_Gate_Open"},
                                                     {"TurnOffSound", "Play_Gate_Close"}}));
        rig.world().insert(rig.object(7, kLoopGate),
                           gate({{"TurnOnLoopSound", "Play_Gate_Loop_On"}, {"TurnOffLoopSound", "Play_Gate_Loop_Off"}}));
        rig.world().insert(rig.object(8, kSpikes), trap(0));
        rig.world().insert(rig.object(9, kBlade), trap(1));
        rig.world().insert(rig.object(10, kFire), trap(2));
        rig.res<Ears>().position = glm::vec3(0.0f);
        // One frame before listening, so that anything the objects start by merely being there is
        // not counted as an answer to the event.
        rig.frame();
        const auto heard = rig.heard(log, [&] {
            rig.events(c.events);
            rig.frame();
            // Clears the events after the frame that played them.
            rig.events({});
        });
        EXPECT_EQ(heard, c.heard);
        const auto playing = rig.playing();
        // As many sounds are playing as were logged, so nothing started unseen. A silent case
        // expects none at all.
        ASSERT_EQ(playing.size(), c.heard.size());
        for (const auto& p : playing) {
            // Even the gate's loop sounds are started as single plays, so none of these may go on
            // by itself.
            EXPECT_FALSE(p.looped);
            // All sounds of a case share one placement: the weapon's impact and the poison both
            // sit at the monster, and a case without a place expects plain 2D sounds only.
            EXPECT_EQ(p.positional, c.at.has_value());
            if (c.at && p.at) {
                // The case's centimetres are turned into engine metres first, so the tolerance
                // below is a millimetre.
                const glm::vec3 want = audio_detail::engine_point(*c.at);
                EXPECT_LT(glm::distance(*p.at, want), 1e-3f) << "placed where the event happened";
            }
        }
    }
}

}  // namespace
}  // namespace gs_client
