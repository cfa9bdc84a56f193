/*
 * Tests the two halves of player input apart. The per-frame half, run by latch(), turns key and
 * button changes into pending input; the fixed-step half, run by step(), turns pending input, held
 * buttons and the automatic play switches into simulation commands. The tests compare those
 * commands by their place in the command variant, so adding an alternative in the middle of that
 * variant shifts the numbers. The queued commands are not carried out after a step, so the
 * player's kits and staff change only where a test writes them.
 */
#include "gs_client/core/input.hpp"

#include <algorithm>
#include <cmath>

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/state.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/gfx/window.hpp"

using namespace gs_client;
using gs_client::testing::Client;
using whorl::gfx::ButtonInput;
using whorl::gfx::KeyCode;
using whorl::gfx::MouseButton;

namespace {

// A client with a player in the local slot, and the fixed step driven by hand.
class Input : public ::testing::Test {
protected:
    // The player is spawned through the command queue, so the queue has to run before the index
    // holds an id to read. The id is taken from the first entry, which is why no other actor may
    // be spawned ahead of it.
    void SetUp() override {
        c.frames(1);
        // Keys are latched only in play.
        c.res<whorl::State<Screen>>().current = Screen::TestRoom;
        c.push(gs_sim::cmd::SpawnActor{{0, 0, 100}, 300, gs_sim::Kind::Player});
        gs_sim::command_queue_system(c.world());
        player = c.res<gs_sim::SimIndex>().begin()->first;
        c.res<LocalPlayer>().id = gs_sim::SimId{player};
        c.world().insert_resource(whorl::gfx::PrimaryWindow{});
        // With yaw and pitch at zero the move keys map straight onto the world axes, which the
        // expected move values rely on.
        c.res<LookAngles>() = LookAngles{0.0f, 0.0f};
    }
    void grab(bool on) {
        c.res<whorl::gfx::CursorOptions>().grab =
            on ? whorl::gfx::CursorGrab::Locked : whorl::gfx::CursorGrab::None;
    }
    // One frame of `dt` seconds: the latch only.
    void latch(float dt = 1.0f / 60.0f) {
        // A new clock is made for each frame and carries just this frame's delta. Hold times
        // therefore add up in the latch's own state, not in the clock.
        whorl::Time t;
        t.advance_by(whorl::Duration::from_secs_f64(dt));
        c.world().insert_resource(t);
        input_latch(c.world());
        // The just-pressed marks and the scroll are cleared after the latch, as at the end of a
        // frame. Cleared earlier, the latch would miss them; left in place, one press would count
        // again on the next frame. Keys that are down stay down.
        c.res<ButtonInput<KeyCode>>().clear_just();
        c.res<ButtonInput<MouseButton>>().clear_just();
        c.res<whorl::gfx::AccumulatedMouseScroll>().delta = {0, 0};
    }
    // One fixed step's commands, by variant number.
    std::vector<std::size_t> step() {
        // The queue is emptied first, so the list holds this step's commands alone. This also ends
        // the life of any reference got from pushed() after the step before.
        c.res<gs_sim::CommandQueue>().commands.clear();
        input_to_commands(c.world());
        std::vector<std::size_t> out;
        for (const auto& cmd : c.res<gs_sim::CommandQueue>().commands) out.push_back(cmd.index());
        return out;
    }
    // The index is the same as in the list step() returned. An index past the end throws instead
    // of reading outside the queue.
    const gs_sim::SimCommand& pushed(std::size_t i) { return c.res<gs_sim::CommandQueue>().commands.at(i); }
    Client c;
    std::uint64_t player = 0;
};

using V = std::vector<std::size_t>;

// With nothing pressed, a step still pushes these four: 1 is the move and 11 the secondary. Other
// commands are appended after them, which is why later tests look for theirs from index 4 on.
TEST_F(Input, EveryStepMovesSetsModesAimsAndTheSecondary) {
    EXPECT_EQ(step(), (V{1, 2, 9, 11}));
}

TEST_F(Input, DiagonalMoveHasLengthOne) {
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyW);
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyD);
    // There is no latch before this step: movement is read from the held keys in the step itself.
    // Two unit axes would add up to a length of 1.414, so each is scaled to 0.707.
    step();
    const auto& m = std::get<gs_sim::cmd::Move>(pushed(0));
    EXPECT_NEAR(std::hypot(m.x, m.y), 1.0f, 1e-6f);
    EXPECT_NEAR(m.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(m.y, std::sqrt(0.5f), 1e-6f);
}

TEST_F(Input, TapHoldAndRelease) {
    grab(true);
    latch();  // the grab is seen from the next frame on
    // A tap shorter than 0.35 s.
    c.res<ButtonInput<MouseButton>>().press(MouseButton::Left);
    // The press is 0.1 s old here and the button comes up on the next frame, before the 0.35 s
    // limit, so it becomes an attack with input 0.
    latch(0.1f);
    c.res<ButtonInput<MouseButton>>().release(MouseButton::Left);
    latch(0.1f);
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 0);
    // A hold: 0.4 s, then the release.
    c.res<ButtonInput<MouseButton>>().press(MouseButton::Left);
    latch(0.2f);
    // The first 0.2 s is still under the limit and this frame brings the hold to 0.4 s. The attack
    // with input 1 goes out while the button is still down, and the release later sends command 12
    // instead of a tap.
    latch(0.2f);
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 1);
    c.res<ButtonInput<MouseButton>>().release(MouseButton::Left);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 12}));
    // One release, one heavy blow: the frames after it latch nothing.
    latch();
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11}));
}

TEST_F(Input, WheelSwitchesSetsOnlyWithTheCursorGrabbed) {
    c.res<whorl::gfx::AccumulatedMouseScroll>().delta = {0, 1};
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11}));
    grab(true);
    // This frame lets the latch see the grab before the wheel turns. Without it the scroll would
    // arrive on the frame the grab is first noticed.
    latch();
    c.res<whorl::gfx::AccumulatedMouseScroll>().delta = {0, -1};
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 14}));
}

TEST_F(Input, WithoutALocalPlayerNothingIsPushedAndPressesWait) {
    c.res<LocalPlayer>().id.reset();
    c.res<ButtonInput<KeyCode>>().press(KeyCode::Space);
    latch();
    // Without a player even the four standing commands are left out, and the step must not use up
    // the pending jump. Once the id is back, the same jump goes out as command 3 and the flag is
    // cleared.
    EXPECT_EQ(step(), V{});
    EXPECT_TRUE(c.res<PendingInput>().jump);
    c.res<LocalPlayer>().id = gs_sim::SimId{player};
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 3}));
    EXPECT_FALSE(c.res<PendingInput>().jump);
}

TEST_F(Input, RightButtonIsTheStaffsSecondWithAStaff) {
    c.res<ButtonInput<MouseButton>>().press(MouseButton::Right);
    EXPECT_EQ(step(), (V{1, 2, 9, 11}));
    EXPECT_EQ(std::get<gs_sim::cmd::Secondary>(pushed(3)).held, 1);
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    gs_sim::StaffState staff;
    staff.spec = std::make_shared<gs_sim::StaffSpec>();
    c.world().insert(e, staff);
    // The staff's second input takes the place of the secondary at index 3; the two are not sent
    // together. As with movement, the held button is read in the step, with no latch.
    EXPECT_EQ(step(), (V{1, 2, 9, 52}));
    EXPECT_EQ(std::get<gs_sim::cmd::StaffSecondInput>(pushed(3)).state, 1);
}

TEST_F(Input, ChargedClassSkillTakesTheLeftButton) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    grab(true);
    latch();
    // Both charged kinds.
    for (const gs_sim::SkillKind kind : {gs_sim::SkillKind{12}, gs_sim::SkillKind{26}}) {
        gs_sim::ClassKit kit;
        kit.slots = {kind, 3};
        // The kit is written as already charging. Since the release command is not carried out, it
        // stays that way through the whole round, so the cancel below still finds a charge to call
        // off.
        kit.charging = gs_sim::SkillTimer{kind, 0};
        c.world().insert(e, kit);
        c.res<ButtonInput<MouseButton>>().press(MouseButton::Left);
        latch();
        // The list has 17 and no 10: while a skill is charging, the left click lets the skill go
        // and is not an attack as well.
        EXPECT_EQ(step(), (V{1, 2, 9, 11, 17})) << int(kind);
        EXPECT_EQ(std::get<gs_sim::cmd::ReleaseClassSkill>(pushed(4)).skill, kind);
        c.res<ButtonInput<MouseButton>>().release(MouseButton::Left);
        latch();
        // The right button lets it go without its effect.
        c.res<ButtonInput<MouseButton>>().press(MouseButton::Right);
        latch();
        const auto got = step();
        ASSERT_FALSE(got.empty());
        // Two frames were latched since the last step, so the list may hold more than the cancel.
        // That is why the last command is checked here and not the whole list.
        const auto* cancel = std::get_if<gs_sim::cmd::CancelClassSkill>(&pushed(got.size() - 1));
        ASSERT_NE(cancel, nullptr) << int(kind);
        EXPECT_EQ(cancel->skill, kind);
        c.res<ButtonInput<MouseButton>>().release(MouseButton::Right);
        latch();
        // The other slot's key uses the other slot's skill.
        c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyE);
        latch();
        const auto other = step();
        ASSERT_EQ(std::ranges::count(other, 16), 1) << int(kind);
        for (std::size_t i = 0; i < other.size(); ++i) {
            if (other[i] == 16) {
                EXPECT_EQ(std::get<gs_sim::cmd::UseSkill>(pushed(i)).skill, 3);
            }
        }
        // The key is let go and latched so that the next kind starts with it up; a key still down
        // would give no new press.
        c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyE);
        latch();
    }
}

TEST_F(Input, SkillKeysUseTheLoadout) {
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyE);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11})) << "no kit, no loadout";
    c.world().insert(*c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player}), gs_sim::SkillKit{});
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyE);
    latch();
    // The press made without a kit is not kept: once the kit is there, this step has the release
    // but no use command. This differs from a jump pressed without a local player, which waits.
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 17})) << "the key's release";
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyE);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 16}));
    EXPECT_EQ(std::get<gs_sim::cmd::UseSkill>(pushed(4)).skill, 1);
    // A loadout with one empty slot still has its other skill.
    c.world().get_mut<gs_sim::SkillKit>(*c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player}))->slots = {
        gs_sim::kNoSkill, 1};
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyE);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 17})) << "one slot: the key's release";
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyE);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 16})) << "one slot";
    EXPECT_EQ(std::get<gs_sim::cmd::UseSkill>(pushed(4)).skill, 1);
}

// The auto-shooter's target: the nearest living monster; of two as near, the
// one with the lower id.
TEST_F(Input, AutoShootAimsAtTheNearestLivingMonsterTheLowerIdOnATie) {
    // The player stands at x = 0, so the first two monsters are equally far at 500 and the third
    // is nearest at 100. Killing the third below leaves the tie to be settled by id.
    for (const glm::vec3 at : {glm::vec3{-500, 0, 100}, glm::vec3{500, 0, 100}, glm::vec3{100, 0, 100}})
        c.push(gs_sim::cmd::SpawnActor{at, 300, gs_sim::Kind::Monster});
    gs_sim::command_queue_system(c.world());
    std::optional<std::uint64_t> tied;
    for (const auto& [id, e] : c.res<gs_sim::SimIndex>()) {
        if (*c.world().get<gs_sim::Kind>(e) != gs_sim::Kind::Monster) continue;
        const glm::vec3 at = c.world().get<whorl::physics::Position>(e)->value;
        if (at.x == 100.0f) {
            c.world().insert(e, gs_sim::Health{0.0, 300.0});  // nearest, but dead
        } else if (!tied || id < *tied) {
            tied = id;
        }
    }
    ASSERT_TRUE(tied);
    c.res<gs_sim::CommandQueue>().commands.clear();
    whorl::Time t;
    t.advance_by(whorl::Duration::from_secs_f64(0.1));
    c.world().insert_resource(t);
    auto_shoot_fire(c.world());
    const auto& queue = c.res<gs_sim::CommandQueue>().commands;
    ASSERT_EQ(queue.size(), 1u);
    // This refers into the queue that the lambda below clears, so the shot has to be read before
    // the first call to it.
    const auto& shot = std::get<gs_sim::cmd::SpawnProjectile>(queue[0]);
    ASSERT_TRUE(shot.target);
    EXPECT_EQ(shot.target->value, *tied);
    // The next shot comes 1.2 s after it.
    const auto after = [&](double seconds) {
        c.res<gs_sim::CommandQueue>().commands.clear();
        whorl::Time later;
        later.advance_by(whorl::Duration::from_secs_f64(seconds));
        c.world().insert_resource(later);
        auto_shoot_fire(c.world());
        return c.res<gs_sim::CommandQueue>().commands.size();
    };
    // The time adds up over calls: 1.1 s is short of 1.2 s and gives no shot, and 0.15 s more
    // makes 1.25 s and gives one.
    EXPECT_EQ(after(1.1), 0u);
    EXPECT_EQ(after(0.15), 1u);
}

}  // namespace

namespace {

TEST_F(Input, AutoAttackTapsAndAutoHeavyHoldsFromTheStartFrame) {
    // The automatic attacks wait for the start frame held by the auto-skill resource; they share
    // that one number. At frame 5 nothing is added, and from frame 10 each step here pushes an
    // attack with no latch run.
    c.res<AutoSkill>().start_frame = 10;
    c.res<whorl::FrameCount>().value = 5;
    c.res<AutoAttack>().on = true;
    EXPECT_EQ(step(), (V{1, 2, 9, 11})) << "before the start frame";
    c.res<whorl::FrameCount>().value = 10;
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 0);
    // An attack of the player's own (a hold) is kept as it is.
    c.res<PendingInput>().attack = 1;
    // The pending hold wins over the automatic tap: the attack goes out once, with input 1 and not
    // 0.
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 1);
    c.res<AutoAttack>().on = false;
    c.res<AutoHeavy>().on = true;
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 1);
}

}  // namespace

namespace {

TEST_F(Input, AnIceStaffNeverHoldsAndEveryReleaseIsATap) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    auto spec = std::make_shared<gs_sim::StaffSpec>();
    spec->element = gs_sim::StaffElement::Ice;
    gs_sim::StaffState staff;
    staff.spec = spec;
    c.world().insert(e, staff);
    grab(true);
    latch();
    c.res<ButtonInput<MouseButton>>().press(MouseButton::Left);
    latch(0.2f);
    // The same two frames give any other left-button hold its input 1 in the tap and hold test.
    // Here the release after 0.4 s must still give input 0, and no command 12.
    latch(0.2f);
    EXPECT_EQ(c.res<PendingInput>().staff, 2) << "0.4 s held, and no hold began";
    c.res<ButtonInput<MouseButton>>().release(MouseButton::Left);
    latch();
    EXPECT_EQ(step(), (V{1, 2, 9, 52, 10}));
    EXPECT_EQ(std::get<gs_sim::cmd::Attack>(pushed(4)).input, 0);
}

// The auto-cast holds the staff's first input for 45 of every 90 ticks from
// the tick it began.
TEST_F(Input, AutoCastHoldsHalfOfEvery90Ticks) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    gs_sim::StaffState staff;
    staff.spec = std::make_shared<gs_sim::StaffSpec>();
    c.world().insert(e, staff);
    c.world().insert_resource(AutoCast{0, true, false});
    // Gives the state of the staff's first input at a tick, or -1 if the step pushed no such
    // command, so a missing command cannot pass for a released one.
    auto held_at = [&](std::uint64_t tick) {
        c.res<gs_sim::TickCount>().value = tick;
        const auto got = step();
        for (std::size_t i = 0; i < got.size(); ++i)
            if (const auto* in = std::get_if<gs_sim::cmd::StaffFirstInput>(&pushed(i))) return int(in->state);
        return -1;
    };
    // The first call fixes the start at tick 100, so the calls must stay in this order. Tick 144
    // is 44 ticks in and held, 145 is 45 in and let go, and 190 is 90 in and starts over. Counted
    // from tick 0 instead, 144 would be 54 into its cycle and already let go.
    EXPECT_EQ(held_at(100), 1) << "the first tick";
    EXPECT_EQ(held_at(144), 1);
    EXPECT_EQ(held_at(145), 0);
    EXPECT_EQ(held_at(189), 0);
    EXPECT_EQ(held_at(190), 1);
}

TEST_F(Input, BlizzardAimsAtTheGroundUnlessOneIsRaging) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    gs_sim::ClassKit kit;
    // Blizzard sits in the first slot, the one Q uses. Its key press starts an aim on the ground
    // and the cast waits for the release, unless the kit already holds a storm.
    kit.slots = {gs_sim::skill::kBlizzard, gs_sim::skill::kIceBarrier};
    c.world().insert(e, kit);
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyQ);
    latch();
    EXPECT_TRUE(c.res<GroundAim>().active);
    EXPECT_EQ(step(), (V{1, 2, 9, 11})) << "aiming, not cast yet";
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyQ);
    latch();
    EXPECT_FALSE(c.res<GroundAim>().active);
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 16, 17})) << "cast on the release";

    // The storm is written into the kit by hand, because the cast command above was queued but not
    // carried out.
    c.world().get_mut<gs_sim::ClassKit>(e)->blizzard = gs_sim::BlizzardArea{{0, 0, 0}, 0, 40, 0};
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyQ);
    latch();
    EXPECT_FALSE(c.res<GroundAim>().active);
    EXPECT_EQ(step(), (V{1, 2, 9, 11, 16})) << "a second press stops the storm at once";
    // A storm in its last tick is still raging.
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyQ);
    latch();
    c.world().get_mut<gs_sim::ClassKit>(e)->blizzard = gs_sim::BlizzardArea{{0, 0, 0}, 0, 1, 0};
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyQ);
    latch();
    EXPECT_FALSE(c.res<GroundAim>().active);
    // This step and the one after the next release use up what is still pending. Otherwise an
    // earlier use command would be counted by the last check.
    step();
    // The right button calls an aim off: the key's release then casts nothing.
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyQ);
    latch();
    step();
    // With the storm gone, the next press aims again, which the right button needs in order to
    // have something to call off.
    c.world().get_mut<gs_sim::ClassKit>(e)->blizzard.reset();
    c.res<ButtonInput<KeyCode>>().press(KeyCode::KeyQ);
    latch();
    EXPECT_TRUE(c.res<GroundAim>().active);
    c.res<ButtonInput<MouseButton>>().press(MouseButton::Right);
    latch();
    EXPECT_FALSE(c.res<GroundAim>().active);
    c.res<ButtonInput<KeyCode>>().release(KeyCode::KeyQ);
    latch();
    // Only use commands are counted, since the key's release may still push its own command.
    EXPECT_EQ(std::ranges::count(step(), 16), 0);
}

// The auto-skill uses a slot of the general kit only when the kit is idle and
// the slot's skill is off cooldown (a charge with a charge left, or recharged).
TEST_F(Input, AutoSkillWaitsForAnIdleGeneralKit) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    // The first three rows try Q on an idle, a whirling and a charging kit. The last three try E
    // on an idle kit: no charge with 5 ticks to go is refused, one charge left is used despite the
    // recharge, and no charge with nothing left to wait for is used too.
    struct Case {
        bool whirling, charging;
        std::uint32_t charges, recharge;
        bool q;
        bool used;
    } cases[] = {
        {false, false, 0, 0, true, true},  {true, false, 0, 0, true, false},
        {false, true, 0, 0, true, false},  {false, false, 0, 5, false, false},
        {false, false, 1, 5, false, true}, {false, false, 0, 0, false, true},
    };
    for (const Case& k : cases) {
        gs_sim::SkillKit kit;
        kit.whirling = k.whirling;
        kit.charging = k.charging;
        kit.charge_charges = static_cast<std::uint8_t>(k.charges);
        kit.charge_recharge = k.recharge;
        c.world().insert(e, kit);
        // The start frame is 0, so the wait for it plays no part. Exactly one of the two keys is
        // on, so a use command can come from one slot only.
        c.res<AutoSkill>() = AutoSkill{0, k.q, !k.q};
        const auto got = step();
        EXPECT_EQ(std::ranges::count(got, 16), k.used ? 1 : 0)
            << k.whirling << k.charging << " " << k.charges << "/" << k.recharge << " q " << k.q;
    }
}

TEST_F(Input, AutoSkillLetsGoOfHeldSkillsAtTheirThresholds) {
    const auto e = *c.res<gs_sim::SimIndex>().get(gs_sim::SimId{player});
    // Finds the shortest hold that reaches charge level 4, so the rows follow the charge rule
    // instead of repeating a number. One tick less must keep holding. The search ends only if
    // level 4 can be reached.
    std::uint32_t full = 0;
    while (gs_sim::class_skills_charge_level(full, 4) < 4) ++full;
    struct Case {
        gs_sim::SkillKind kind;
        std::uint32_t ticks;
        bool q, e;
        bool released;
    } cases[] = {
        {gs_sim::skill::kFlyingSwords, full - 1, true, false, false},
        {gs_sim::skill::kFlyingSwords, full, true, false, true},
        {gs_sim::skill::kFlyingSwords, full, false, true, false},
        {gs_sim::skill::kPyroblast, 44, true, false, false},
        {gs_sim::skill::kPyroblast, 45, true, false, true},
        {gs_sim::skill::kForceOfNature, 29, false, true, false},
        {gs_sim::skill::kForceOfNature, 30, false, true, true},
        {gs_sim::skill::kForceOfNature, 30, true, false, false},
    };
    for (const auto& k : cases) {
        gs_sim::ClassKit kit;
        // The skill is put in the first slot in all rows, yet Force of Nature is let go by the e
        // flag and not by q. The flag thus goes with the kind of skill, not with the slot it sits
        // in.
        kit.slots = {k.kind, gs_sim::kNoSkill};
        kit.charging = gs_sim::SkillTimer{k.kind, k.ticks};
        c.world().insert(e, kit);
        c.res<AutoSkill>() = AutoSkill{0, k.q, k.e};
        const auto got = step();
        const bool released = !got.empty() && got.back() == 17;
        EXPECT_EQ(released, k.released) << int(k.kind) << " held " << k.ticks;
        if (released) {
            EXPECT_EQ(std::get<gs_sim::cmd::ReleaseClassSkill>(pushed(got.size() - 1)).skill, k.kind);
        }
    }
}

}  // namespace
