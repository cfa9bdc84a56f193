/*
 * Checks how skill effects get from a trigger table into the world. The first tests turn text into
 * phases, sockets and triggers; the next place single triggers on sockets; later ones feed frames
 * of events and component state to skill_vfx_play_events and skill_vfx_play_phases, and the last
 * cover automatic release, timed shots and the client's hooks. SkillVfxState carries held effects,
 * release levels, flights and areas from one call to the next, so the order of calls within a test
 * matters. Simulation positions are centimetres with Z up and effect transforms are metres with Y
 * up: (x, y, z) becomes (x, z, y) / 100.
 */
#include "gs_client/effects/skill_vfx.hpp"

#include <gtest/gtest.h>

#include <map>

#include <iterator>

#include <fstream>

#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "../../gs_sim/asset_fixture.hpp"
#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

using gs_sim::SimEvent;
using gs_sim::SimEventKind;
using gs_sim::SimId;
using T = SkillVfxPhaseTag;

TEST(SkillVfxTable, PhaseTexts) {
    struct Case {
        const char* text;
        // An empty outer optional means the text is refused. That differs from an accepted phase
        // whose level is empty, as "cast" gives.
        std::optional<SkillVfxPhase> phase;
    };
    // The level is a decimal number directly after the word and has to fit a byte: "cast255"
    // passes and "cast256" does not. A plus sign is taken, while a minus sign, a space or a
    // trailing letter refuses the whole text. "hold" and "reach" are refused without a level, and
    // the capital in "Buff" is enough to refuse it.
    const Case cases[] = {
        {"cast", SkillVfxPhase{T::Cast, std::nullopt}},
        {"cast0", SkillVfxPhase{T::Cast, 0}},
        {"cast+2", SkillVfxPhase{T::Cast, 2}},
        {"cast-2", std::nullopt},
        {"cast 2", std::nullopt},
        {"cast256", std::nullopt},
        {"cast255", SkillVfxPhase{T::Cast, 255}},
        {"hold", std::nullopt},
        {"hold0", SkillVfxPhase{T::Hold, 0}},
        {"charge1", SkillVfxPhase{T::Charge, 1}},
        {"reach", std::nullopt},
        {"projectile", SkillVfxPhase{T::Projectile, std::nullopt}},
        {"impact3", SkillVfxPhase{T::Impact, 3}},
        {"impactx", std::nullopt},
        {"burst", SkillVfxPhase{T::Burst, std::nullopt}},
        {"buff_self", SkillVfxPhase{T::BuffSelf, std::nullopt}},
        {"buff_start", SkillVfxPhase{T::BuffStart, std::nullopt}},
        {"Buff", std::nullopt},
        {"area", SkillVfxPhase{T::Area, std::nullopt}},
        {"end", SkillVfxPhase{T::End, std::nullopt}},
        {"hit", SkillVfxPhase{T::Hit, std::nullopt}},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(skill_vfx_parse_phase(c.text), c.phase) << c.text;
    // A phase without a level and one at level 0 must stay different, or a plain "cast" trigger
    // would also answer to level 0.
    EXPECT_NE((SkillVfxPhase{T::Cast, std::nullopt}), (SkillVfxPhase{T::Cast, 0}));
    EXPECT_EQ(skill_vfx_phase_text({T::Charge, 1}), "Charge(1)");
    EXPECT_EQ(skill_vfx_phase_text({T::Cast, 2}), "Cast(2)");
    EXPECT_EQ(skill_vfx_phase_text({T::Cast, std::nullopt}), "Cast");
}

TEST(SkillVfxTable, Sockets) {
    using S = SkillVfxSocket;
    // Some names match on a part and some only as a whole: "firestart" is a tip but "firestart2"
    // is not, and "root1" is no root. Letter case is ignored, as "Root" and "Weapon_R" show. The
    // left-hand test comes before the head test, so "handleft_head" is a left hand. The sides are
    // not symmetric: "hand_r" is a right hand, but "hand_l" falls through to Other.
    const std::pair<const char*, S> cases[] = {
        {"Bip001-HANDLEFT", S::LeftHand}, {"weapon_l_01", S::LeftHand}, {"VFX-Priest_tip", S::Tip},
        {"vfx-druid", S::Tip},            {"vfx_swordmaster", S::Tip},  {"xHelp05", S::Tip},
        {"ThunderCast", S::Tip},          {"firestart", S::Tip},        {"firestart2", S::Other},
        {"HandRight", S::RightHand},      {"hand_r", S::RightHand},     {"Weapon_R", S::RightHand},
        {"root", S::Root},                {"Root", S::Root},            {"root1", S::Other},
        {"Head_top", S::Head},            {"hand_l", S::Other},         {"", S::Other},
        {"handleft_head", S::LeftHand},
    };
    for (const auto& [text, socket] : cases) EXPECT_EQ(skill_vfx_classify_socket(text), socket) << text;
}

// One text holds good and bad entries side by side, because a bad entry must drop out alone and
// leave its neighbours in place. The log lines are captured too, since refusals of the whole file
// show up there.
TEST(SkillVfxTable, FileReading) {
    gs_sim::testing::ScratchRoot s("skill_vfx_file");
    testing::LogLines lines;
    auto t = skill_vfx_from_text(R"({"skills": {
        "Pyroblast": {"triggers": [
            {"phase": "charge0", "effect": "pyro_glow", "socket": "Point_HandRight", "up_cm": 5},
            {"phase": "hold", "effect": "refused"},
            {"phase": "cast1", "effect": 3},
            {"effect": "no_phase"},
            "not an object",
            {"phase": "cast", "effect": "pyro_cast", "view": "1ST", "up_cm": "7"},
            {"phase": "impact", "effect": "pyro_hit", "view": "3rd", "up_cm": 2.5, "socket": 4}]},
        "whirlwind": {"triggers": [{"phase": "cast", "effect": "x"}]},
        "Blessing": {"triggers": [{"phase": "cast", "effect": "x"}]},
        "Rend": {"triggers": [{"phase": "nope", "effect": "x"}]},
        "Oracle": {"triggers": [{"phase": "area", "effect": "oracle_ring", "view": "1st"}]}},
      "staffs": {"Fire": {"triggers": [{"phase": "aim", "effect": "f_aim", "view": "3rd"},
                                        {"phase": "zap", "effect": "x"},
                                        {"phase": "beam_tip", "effect": "f_tip"}]},
                 "fire": {"triggers": [{"phase": "aim", "effect": "x"}]}}})",
                                 s.root());
    // Two of the five skills remain, Pyroblast and Oracle. The lower-case "whirlwind" shows that
    // skill names are matched with their case.
    ASSERT_EQ(t.skills.size(), 2u);
    const auto& p = t.skills.at(12);
    // Three of seven entries survive. Dropped are "hold" without a level, an effect that is a
    // number, an entry without a phase, and a bare string.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (SkillVfxTrigger{"pyro_glow", 5.0f, SkillVfxView::Both, SkillVfxSocket::RightHand, {T::Charge, 0}}));
    // Bad optional fields fall back to defaults instead of dropping the trigger: the view "1ST" in
    // the wrong case becomes Both, and up_cm given as a string becomes 0.
    EXPECT_EQ(p[1], (SkillVfxTrigger{"pyro_cast", 0.0f, SkillVfxView::Both, SkillVfxSocket::Other, {T::Cast, {}}}));
    EXPECT_EQ(p[2].view, SkillVfxView::ThirdPerson);
    EXPECT_EQ(p[2].up_cm, 2.5f);
    EXPECT_EQ(t.skills.at(18)[0].view, SkillVfxView::FirstPerson);
    // A skill whose triggers were all refused gets no key at all, so a lookup does not find an
    // empty list.
    EXPECT_FALSE(t.skills.contains(4));
    // Staff triggers have their own set of phase words: "aim" and "beam_tip" are kept, "zap" is
    // dropped. The second staff, "fire" in lower case, must not add to or replace the entries of
    // "Fire".
    ASSERT_EQ(t.staffs.at(0).size(), 2u);
    auto entries = skill_vfx_staff_entries(t, 0);
    EXPECT_EQ(std::get<0>(entries[1]), "beam_tip");
    EXPECT_EQ(std::get<2>(entries[0]), SkillVfxView::ThirdPerson);
    // A staff without entries gives an empty list, so callers need no separate check that it
    // exists.
    EXPECT_TRUE(skill_vfx_staff_entries(t, 2).empty());
    EXPECT_EQ(lines.matching("skill effects for 2 skills").size(), 1u);

    // No text at all is not an error: the result is an empty table and one warning. The warning
    // names the file by its path relative to the data root.
    auto missing = skill_vfx_from_text(std::nullopt, s.root());
    EXPECT_TRUE(missing.skills.empty());
    const auto warn = lines.matching("no skill effects");
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_NE(warn[0].find("recovered/effects/skill_vfx.json"), std::string::npos);
    EXPECT_EQ(warn[0].find("_data"), std::string::npos);
    // The summary line is written even for an empty table. This count is taken before the broken
    // text is parsed below, so it covers the missing file alone.
    EXPECT_EQ(lines.matching("skill effects for 0 skills").size(), 1u);
    skill_vfx_from_text("{broken", s.root());
    EXPECT_EQ(lines.matching("not valid JSON").size(), 1u);
}

TEST(SkillVfxTable, StaffPhaseSpawn) {
    std::vector<StaffVfxTrigger> t{{"hit", "a", SkillVfxView::ThirdPerson},
                                   {"hit", "b", SkillVfxView::FirstPerson},
                                   {"hit", "c", SkillVfxView::Both},
                                   {"aim", "d", SkillVfxView::Both}};
    std::vector<std::string> spawned;
    // Records every effect that gets as far as spawning, then fails for "b", so that attempts and
    // successes can be told apart. The entity index is the number of attempts so far, which
    // identifies the call that produced it.
    auto spawn = [&](std::string_view e) -> std::optional<whorl::Entity> {
        spawned.emplace_back(e);
        if (e == "b") return std::nullopt;
        return whorl::Entity{static_cast<std::uint32_t>(spawned.size()), 0};
    };
    auto first = effects_spawn_staff_phase(t, "hit", true, spawn);
    // In first person the third-person "a" is filtered out before the spawn callback runs, and "d"
    // belongs to another phase.
    EXPECT_EQ(spawned, (std::vector<std::string>{"b", "c"}));
    ASSERT_TRUE(first);
    // The result is the first entity that really spawned, not the first attempt: "b" came first
    // and failed, so "c", the second call, is returned.
    EXPECT_EQ(first->index, 2u);
    spawned.clear();
    effects_spawn_staff_phase(t, "hit", false, spawn);
    EXPECT_EQ(spawned, (std::vector<std::string>{"a", "c"}));
}

TEST(SkillVfxDrivers, ShotNames) {
    // The time becomes whole milliseconds, padded to at least four digits: 0.5 s gives 0500.
    // Longer times are not cut, and they are rounded, so 12.3456 s gives 12346. Negative times
    // count as zero.
    EXPECT_EQ(skill_vfx_shot_name("vfx_pyro", 0.5f), "vfx_pyro_0500");
    EXPECT_EQ(skill_vfx_shot_name("vfx_pyro", 12.3456f), "vfx_pyro_12346");
    EXPECT_EQ(skill_vfx_shot_name("x", -1.0f), "x_0000");
    EXPECT_EQ(skill_vfx_shot_name("x", 0.0f), "x_0000");
}

// ---- scenes

struct Spawned {
    std::string name;
    // Relative to the parent when there is one, otherwise in world metres.
    glm::vec3 translation;
    // Read from the Effect component, not from the Transform.
    glm::quat rotation;
    std::optional<whorl::Entity> parent;
};

// A world with the resources the skill effect functions read, but no systems running. Nothing ages
// or removes effects between calls except the function under test, so counts add up over a test.
class Scene {
public:
    Scene() {
        w.init_resource<gs_sim::SimIndex>();
        w.init_resource<LocalPlayer>();
        w.init_resource<FpSockets>();
        w.init_resource<SkillVfxState>();
        w.init_resource<FrameEvents>();
        w.init_resource<SkillVfxViews>();
        // Default entries are enough here, because these tests look at names and placement. A name
        // left out of this list cannot spawn, which the "missing" trigger below relies on.
        auto& lib = w.init_resource<EffectLibrary>();
        for (const char* n : {"glow", "tip", "left", "right", "root", "cast1", "cast2", "charge0", "charge1",
                              "charge2", "hold1", "hold2", "reach1", "reach2", "proj", "proj3", "proj2", "impact",
                              "impact3", "burst", "hit", "buff", "buff_self", "buff_start", "end", "area",
                              "storm", "mace6002_ground_hit", "cast_plain", "head"})
            lib.effects[n] = {};
    }
    // Registers the entity in SimIndex as well as spawning it, because the effect code finds
    // actors by id through that index. Tests that remove an actor therefore have to take it out of
    // the index themselves. The position is in centimetres.
    whorl::Entity actor(SimId id, glm::vec3 pos, gs_sim::Kind kind = gs_sim::Kind::Player) {
        auto e = w.spawn(id, whorl::physics::Position{pos}, kind);
        w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    // Replaces the previous frame's events instead of appending, so each call stands for one new
    // frame. An empty list is a frame in which nothing happened.
    void events(std::vector<SimEvent> ev) { w.resource_mut<FrameEvents>().events = std::move(ev); }
    // Collects live effects in query order without sorting. Tests that index into the result
    // expect effects in the order they were spawned.
    std::vector<Spawned> spawned() {
        std::vector<Spawned> out;
        whorl::query<whorl::Entity, const Effect&, const whorl::Transform&>(w).for_each(
            [&](whorl::Entity e, const Effect& fx, const whorl::Transform& t) {
                std::optional<whorl::Entity> parent;
                if (const auto* p = w.get<whorl::Parent>(e)) parent = p->entity;
                out.push_back({fx.name, t.translation, fx.rotation, parent});
            });
        return out;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& s : spawned()) out.push_back(s.name);
        return out;
    }
    // Called again for each added trigger, so it relies on init_resource returning the table that
    // is already there and not resetting it.
    SkillVfx& table() { return w.init_resource<SkillVfx>(); }
    void add(std::uint8_t skill, SkillVfxTrigger t) { table().skills[skill].push_back(std::move(t)); }
    whorl::World w;
};

// Takes its arguments in a different order from the fields of SkillVfxTrigger, so that socket,
// height and view can be left at their defaults.
SkillVfxTrigger trig(std::string effect, SkillVfxPhase phase, SkillVfxSocket socket = SkillVfxSocket::Other,
                     float up = 0.0f, SkillVfxView view = SkillVfxView::Both) {
    return SkillVfxTrigger{std::move(effect), up, view, socket, phase};
}

void expect_near(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Walks one trigger kind after another through the possible anchors: camera, weapon point, hand,
// and the actor's own position. Commands are applied before any component is read, since a spawned
// entity has no components until then.
TEST(SkillVfxPlacement, SocketsCameraAndActors) {
    Scene s;
    const SimId me{1}, other{2};
    s.w.resource_mut<LocalPlayer>().id = me;
    s.actor(me, {100, 200, 300});
    auto o = s.actor(other, {1000, 0, 50}, gs_sim::Kind::Monster);
    auto bone = s.w.spawn(whorl::GlobalTransform{glm::scale(glm::mat4(1.0f), glm::vec3(2.0f))});
    auto cam = s.w.spawn(whorl::GlobalTransform{}, PlayerCamera{});
    whorl::CommandBuffer cmd(s.w);
    auto tip = trig("tip", {T::Cast, {}}, SkillVfxSocket::Tip, 10.0f);
    {
        // Tip before the arms exist: from the camera.
        auto cx = skill_vfx_context(s.w);
        // No position is passed, and none is needed: the local player's tip effect hangs on a
        // first-person anchor. The expected offset is therefore local to the camera.
        auto e = skill_vfx_spawn_on_socket(cx, cmd, tip, me, std::nullopt);
        cmd.apply(s.w);
        ASSERT_TRUE(e);
        expect_near(s.w.get<whorl::Transform>(*e)->translation, {0.28f, 0.18f, -0.65f});
        EXPECT_EQ(s.w.get<whorl::Parent>(*e)->entity, cam);
    }
    s.w.resource_mut<FpSockets>().weapon_point = bone;
    {
        // With the bone: 0.515 m along the held staff (its mount turns the
        // staff's length, model Y, onto the socket's Z) plus up_cm / 100 on
        // Y, divided by its scale 2.
        const glm::vec3 along = fp_mount_rotation() * glm::vec3(0.0f, 0.515f, 0.0f);
        expect_near(skill_vfx_staff_tip(), along);
        expect_near(along, {0.0f, 0.0f, 0.515f});
        auto cx = skill_vfx_context(s.w);
        auto e = skill_vfx_spawn_on_socket(cx, cmd, tip, me, std::nullopt);
        cmd.apply(s.w);
        // Y is 10 cm / 100 / 2 = 0.05 and Z is 0.515 / 2 = 0.2575. Dividing by the bone's scale
        // cancels it again, so the offset stays true in world metres.
        expect_near(s.w.get<whorl::Transform>(*e)->translation, {0.0f, 0.05f, 0.2575f});
        // The inverse of the bone's scale of 2, which keeps the effect at its normal size.
        expect_near(s.w.get<whorl::Transform>(*e)->scale, glm::vec3(0.5f));
        EXPECT_EQ(s.w.get<whorl::Parent>(*e)->entity, bone);
        // A right-hand trigger uses the weapon point when it is set, else the hand.
        auto r = skill_vfx_spawn_on_socket(cx, cmd, trig("right", {T::Cast, {}}, SkillVfxSocket::RightHand), me, {});
        cmd.apply(s.w);
        EXPECT_EQ(s.w.get<whorl::Parent>(*r)->entity, bone);
    }
    auto hand = s.w.spawn(whorl::GlobalTransform{});
    // With the weapon point gone, right-hand triggers have to fall back to the hand bone.
    s.w.resource_mut<FpSockets>().weapon_point.reset();
    s.w.resource_mut<FpSockets>().right_hand = hand;
    {
        auto cx = skill_vfx_context(s.w);
        auto r = skill_vfx_spawn_on_socket(cx, cmd, trig("right", {T::Cast, {}}, SkillVfxSocket::RightHand), me, {});
        cmd.apply(s.w);
        EXPECT_EQ(s.w.get<whorl::Parent>(*r)->entity, hand);
        // Another actor's left-hand trigger stands at the actor and follows it.
        auto l = skill_vfx_spawn_on_socket(cx, cmd, trig("left", {T::Cast, {}}, SkillVfxSocket::LeftHand, 5.0f), other,
                                           glm::vec3(1000, 0, 50));
        // Root effects stand 85 cm below the actor's position, which is its centre: 50 - 85 + 10 =
        // -25 cm, or -0.25 m. Follow keeps the combined offset of 10 - 85 = -75.
        auto root = skill_vfx_spawn_on_socket(cx, cmd, trig("root", {T::Cast, {}}, SkillVfxSocket::Root, 10.0f), other,
                                              glm::vec3(1000, 0, 50));
        // A head trigger stands 60 cm above the position, even for the local player, because the
        // head has no first-person anchor: 300 + 60 cm gives 3.6 m.
        auto head = skill_vfx_spawn_on_socket(cx, cmd, trig("head", {T::Cast, {}}, SkillVfxSocket::Head), me,
                                              glm::vec3(100, 200, 300));
        // View filters.
        EXPECT_FALSE(skill_vfx_spawn_on_socket(
            cx, cmd, trig("glow", {T::Cast, {}}, SkillVfxSocket::Other, 0, SkillVfxView::ThirdPerson), me, glm::vec3(0)));
        // A first-person trigger is refused on another actor, just as the third-person one above
        // is refused on the local player.
        EXPECT_FALSE(skill_vfx_spawn_on_socket(
            cx, cmd, trig("glow", {T::Cast, {}}, SkillVfxSocket::Other, 0, SkillVfxView::FirstPerson), other, glm::vec3(0)));
        // Two more ways to get nothing: an effect the library does not hold, and an actor who has
        // neither a first-person anchor nor a known position.
        EXPECT_FALSE(skill_vfx_spawn_on_socket(cx, cmd, trig("missing", {T::Cast, {}}), other, glm::vec3(0)));
        EXPECT_FALSE(skill_vfx_spawn_on_socket(cx, cmd, trig("glow", {T::Cast, {}}), other, std::nullopt));
        cmd.apply(s.w);
        expect_near(s.w.get<whorl::Transform>(*l)->translation, {10.0f, 0.55f, 0.0f});
        EXPECT_EQ(s.w.get<Follow>(*l)->height_cm, 5.0f);
        expect_near(s.w.get<whorl::Transform>(*root)->translation, {10.0f, -0.25f, 0.0f});
        EXPECT_EQ(s.w.get<Follow>(*root)->height_cm, -75.0f);
        expect_near(s.w.get<whorl::Transform>(*head)->translation, {1.0f, 3.6f, 2.0f});
        // The follower keeps the effect on the actor, and drops it when the actor goes.
        s.w.get_mut<whorl::physics::Position>(o)->value = {2000, 0, 50};
        s.w.spawn();
        s.w.insert(o, PrevPosition{{1000, 0, 50}});  // a 1000 cm jump: no blending
        skill_vfx_follow(s.w);
        expect_near(s.w.get<whorl::Transform>(*l)->translation, {20.0f, 0.55f, 0.0f});
        // Only the index entry goes; the entity itself stays alive. That is enough to end the
        // followers, because they look up their actor by id on every call.
        s.w.resource_mut<gs_sim::SimIndex>().remove(other);
        skill_vfx_follow(s.w);
        EXPECT_FALSE(s.w.is_alive(*l));
        EXPECT_FALSE(s.w.is_alive(*root));
    }
    // With no local player, first-person triggers never play.
    s.w.resource_mut<LocalPlayer>().id.reset();
    // The context stores the local player's id, so it has to be built again after the reset. The
    // earlier one would still name a local player.
    auto cx = skill_vfx_context(s.w);
    EXPECT_FALSE(skill_vfx_spawn_on_socket(
        cx, cmd, trig("glow", {T::Cast, {}}, SkillVfxSocket::Tip, 0, SkillVfxView::FirstPerson), me, glm::vec3(0)));
}

// Half of the fixed step has passed (16.67 of 33.33 ms), so the actor is drawn halfway between its
// previous and current positions: 50 of 100 cm, or 0.5 m. The follow height of 10 cm is added on
// Y.
TEST(SkillVfxPlacement, FollowBlendsShortMoves) {
    Scene s;
    auto a = s.actor(SimId{3}, {100, 0, 0}, gs_sim::Kind::Monster);
    s.w.insert(a, PrevPosition{{0, 0, 0}});
    auto& fixed = s.w.init_resource<whorl::FixedTime>();
    fixed.timestep = whorl::Duration::from_nanos(33'333'333);
    fixed.overstep = whorl::Duration::from_nanos(16'666'667);
    auto e = s.w.spawn(whorl::Transform{}, Follow{SimId{3}, 10.0f, false});
    skill_vfx_follow(s.w);
    expect_near(s.w.get<whorl::Transform>(e)->translation, {0.5f, 0.1f, 0.0f});
}

// The hand sits two levels below the body, so the search has to climb the whole parent chain and
// not just look at the direct parent. The right hand has no parent and stands for a skeleton
// outside the first-person body, which must not supply a socket.
TEST(SkillVfxPlacement, SocketsFromNamedBonesUnderTheBody) {
    Scene s;
    auto body = s.w.spawn();
    auto arm = s.w.spawn();
    s.w.set_parent(arm, body);
    auto hand = s.w.spawn(whorl::EntityName{"Bip001-L-Hand"});
    s.w.set_parent(hand, arm);
    auto third = s.w.spawn(whorl::EntityName{"Bip001-R-Hand"});
    s.w.resource_mut<SkillVfxViews>().is_fp_body = [body](const whorl::World&, whorl::Entity e) { return e == body; };
    skill_vfx_find_sockets(s.w);
    EXPECT_EQ(s.w.resource<FpSockets>().left_hand, hand);
    EXPECT_FALSE(s.w.resource<FpSockets>().right_hand);
    (void)third;
    // A later first-person model overwrites the field.
    s.w.increment_change_tick();
    auto hand2 = s.w.spawn(whorl::EntityName{"Bip001-L-Hand"});
    s.w.set_parent(hand2, body);
    skill_vfx_find_sockets(s.w);
    EXPECT_EQ(s.w.resource<FpSockets>().left_hand, hand2);
}

SimEvent used(std::uint8_t skill, SimId c) { return SimEvent::skill(SimEventKind::SkillUsed, skill, c); }
// Byte 0 is the level and byte 1 the skill. Hit events use a different layout, with source and
// skill in bytes 2 and 3, so this helper suits the two class skill events alone.
SimEvent level_ev(SimEventKind k, std::uint8_t level, std::uint8_t skill, SimId c) {
    SimEvent e;
    e.kind = k;
    e.bytes[0] = level;
    e.bytes[1] = skill;
    e.ids[0] = c;
    return e;
}

// Follows one charged skill from use to impact. Every stage depends on what the call before it
// left in SkillVfxState, so the stages cannot be reordered.
TEST(SkillVfxEvents, ChargedSkillGoldenSequence) {
    Scene s;
    const SimId me{1}, proj{50};
    s.actor(me, {0, 0, 100}, gs_sim::Kind::Monster);
    const std::uint8_t pyro = 12;
    s.add(pyro, trig("cast_plain", {T::Cast, {}}));
    s.add(pyro, trig("charge0", {T::Charge, 0}));
    s.add(pyro, trig("charge1", {T::Charge, 1}));
    s.add(pyro, trig("hold1", {T::Hold, 1}));
    s.add(pyro, trig("reach1", {T::Reach, 1}));
    s.add(pyro, trig("charge2", {T::Charge, 2}));
    s.add(pyro, trig("hold2", {T::Hold, 2}));
    s.add(pyro, trig("reach2", {T::Reach, 2}));
    s.add(pyro, trig("cast2", {T::Cast, 2}));
    s.add(pyro, trig("proj", {T::Projectile, {}}));
    s.add(pyro, trig("proj3", {T::Projectile, 3}));
    s.add(pyro, trig("proj2", {T::Projectile, 2}));
    s.add(pyro, trig("impact3", {T::Impact, 3}));
    s.add(pyro, trig("impact", {T::Impact, {}}));
    // Dereferences the Effect of each held entity, so a held entry that points at a removed effect
    // cannot go unnoticed here.
    auto held_names = [&] {
        std::vector<std::string> out;
        for (auto [p, e] : s.w.resource_mut<SkillVfxState>().held[me]) out.push_back(s.w.get<Effect>(e)->name);
        return out;
    };
    auto live = [&] { return s.names(); };
    // Used twice: only the second use's charge 0 stays; no plain cast.
    s.events({used(pyro, me), used(pyro, me)});
    skill_vfx_play_events(s.w);
    EXPECT_EQ(live(), (std::vector<std::string>{"charge0"}));
    EXPECT_EQ(held_names(), (std::vector<std::string>{"charge0"}));
    s.events({level_ev(SimEventKind::ClassSkillState, 1, pyro, me)});
    skill_vfx_play_events(s.w);
    // A new level replaces the held charge effect and adds its hold effect. The reach effect is
    // spawned but not held, so it plays out by itself and outlives the release.
    EXPECT_EQ(held_names(), (std::vector<std::string>{"charge1", "hold1"}));
    EXPECT_EQ(live(), (std::vector<std::string>{"charge1", "hold1", "reach1"}));
    s.events({level_ev(SimEventKind::ClassSkillState, 2, pyro, me)});
    skill_vfx_play_events(s.w);
    // Level 2 drops charge1 but keeps hold1: hold effects pile up over the levels, while there is
    // one charge effect at a time.
    EXPECT_EQ(held_names(), (std::vector<std::string>{"hold1", "charge2", "hold2"}));
    // Release at 3: all held effects end; Cast(3) has no trigger.
    s.events({level_ev(SimEventKind::ClassSkillCast, 3, pyro, me)});
    skill_vfx_play_events(s.w);
    EXPECT_TRUE(held_names().empty());
    // The release level is kept per caster because the projectile appears later and does not carry
    // the level itself. The flight and the impact read it from here.
    EXPECT_EQ(s.w.resource<SkillVfxState>().release_levels.at(me), 3);
    for (const auto& n : live()) EXPECT_TRUE(n == "reach1" || n == "reach2") << n;
    // The flight: tried again until a view shows it, then level-3 and level-less triggers.
    gs_sim::Projectile p;
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->source = gs_sim::kHitSourceSkill;
    spec->variant = pyro;
    p.spec = spec;
    p.owner = me;
    p.direction = {1, 0, 0};
    auto pe = s.actor(proj, {100, 0, 100}, gs_sim::Kind::Projectile);
    s.w.insert(pe, p);
    s.events({});
    skill_vfx_play_events(s.w);
    // Without a view there is nothing to hang the effect on, so the projectile is not marked as
    // seen. Marking it now would lose its flight effect for good.
    EXPECT_FALSE(s.w.resource<SkillVfxState>().projectiles.contains(proj));
    auto view = s.w.spawn(whorl::Transform{});
    s.w.resource_mut<SkillVfxViews>().actor_views = [&](whorl::World&) {
        return std::unordered_map<std::uint64_t, whorl::Entity>{{proj.value, view}};
    };
    skill_vfx_play_events(s.w);
    std::vector<std::string> flying;
    for (const auto& sp : s.spawned())
        if (sp.parent == view) flying.push_back(sp.name);
    // The caster released at level 3, so the level-less trigger and the one for level 3 play, and
    // the one for level 2 does not.
    EXPECT_EQ(flying, (std::vector<std::string>{"proj", "proj3"}));
    // Moves, then despawns: impacts at its last point, facing back along the flight.
    s.w.get_mut<whorl::physics::Position>(pe)->value = {400, 0, 100};
    // This call records the new position. The entity is gone by the time the despawn event is
    // handled, so without it the impact would land at the older point, 1 m along X instead of 4 m.
    skill_vfx_play_events(s.w);
    s.w.resource_mut<gs_sim::SimIndex>().remove(proj);
    s.w.despawn(pe);
    s.events({SimEvent::despawned(proj)});
    skill_vfx_play_events(s.w);
    std::vector<Spawned> impacts;
    for (const auto& sp : s.spawned())
        if (sp.name.starts_with("impact")) impacts.push_back(sp);
    ASSERT_EQ(impacts.size(), 2u);
    EXPECT_EQ(impacts[0].name, "impact3");
    expect_near(impacts[0].translation, {4.0f, 1.0f, 0.0f});
    const glm::vec3 facing = impacts[0].rotation * glm::vec3(1, 0, 0);
    // The projectile flew along +X, so the impact's own X axis is turned to -X, back to where the
    // shot came from.
    expect_near(facing, {-1, 0, 0});
    EXPECT_TRUE(s.w.resource<SkillVfxState>().projectiles.empty());
}

TEST(SkillVfxEvents, TheChargedSkillsHoldTheirChargeInsteadOfCasting) {
    // Pyroblast, Frost Torment and the single heal charge; Flame Shock casts.
    for (int k : {12, 16, 20, 13}) {
        const auto skill = static_cast<std::uint8_t>(k);
        // A fresh scene for each skill, so that no charge held from the one before can show up in
        // the names.
        Scene s;
        const SimId me{1};
        s.actor(me, {0, 0, 100}, gs_sim::Kind::Monster);
        s.add(skill, trig("cast_plain", {T::Cast, {}}));
        s.add(skill, trig("charge0", {T::Charge, 0}));
        s.events({used(skill, me)});
        skill_vfx_play_events(s.w);
        EXPECT_EQ(s.names(), (std::vector<std::string>{k == 13 ? "cast_plain" : "charge0"})) << k;
    }
}

TEST(SkillVfxEvents, CancelHitsBurstsAndGround) {
    Scene s;
    const SimId me{1}, foe{2};
    s.actor(me, {0, 0, 100});
    s.actor(foe, {1000, 0, 100}, gs_sim::Kind::Monster);
    const std::uint8_t pyro = 12, whirl = 0, blizzard = 14;
    s.add(pyro, trig("charge0", {T::Charge, 0}));
    s.add(pyro, trig("burst", {T::Burst, {}}));
    s.add(whirl, trig("cast_plain", {T::Cast, {}}));
    s.add(whirl, trig("area", {T::Area, {}}));
    s.add(whirl, trig("hit", {T::Hit, {}}));
    s.add(blizzard, trig("area", {T::Area, {}}));
    // The SkillState event ends the charge in the same frame that started it, so no effect is
    // left.
    s.events({used(pyro, me), SimEvent::skill(SimEventKind::SkillState, pyro, me)});
    skill_vfx_play_events(s.w);
    EXPECT_TRUE(s.names().empty());
    // A plain skill: its cast at the caster and its area 85 cm below; Blizzard: no area.
    s.events({used(whirl, me), used(blizzard, me)});
    // Blizzard's area trigger is left to skill_vfx_play_phases, which follows the live storm.
    // Playing it here as well would show it twice. Whirlwind's area lies at 100 - 85 = 15 cm.
    skill_vfx_play_events(s.w);
    auto sp = s.spawned();
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[0].name, "cast_plain");
    EXPECT_EQ(sp[1].name, "area");
    expect_near(sp[1].translation, {0.0f, 0.15f, 0.0f});
    // A skill hit: 55 cm from the target towards the attacker, facing it.
    auto hit = SimEvent::hit(false, false, gs_sim::kHitSourceSkill, whirl, me, foe, 5, 5);
    auto weapon_hit = SimEvent::hit(false, false, 0, whirl, me, foe, 5, 5);
    // The second hit has source 0 instead of the skill source, so it spawns nothing although it
    // names the same skill.
    s.events({hit, weapon_hit});
    skill_vfx_play_events(s.w);
    sp = s.spawned();
    ASSERT_EQ(sp.size(), 3u);
    // 1000 - 55 = 945 cm along X, at the target's height of 100 cm. The attacker stands in the -X
    // direction, so the effect faces that way.
    expect_near(sp[2].translation, {9.45f, 1.0f, 0.0f});
    expect_near(sp[2].rotation * glm::vec3(1, 0, 0), {-1, 0, 0});
    // Pyroblast bursts only above radius 100; ground hits spawn their effect.
    auto burst = [&](float r) { return SimEvent::explosion(gs_sim::kHitSourceSkill, pyro, {0, 500, 0}, r, me); };
    gs_sim::SimEvent ground = gs_sim::SimEvent{};
    ground.kind = SimEventKind::WeaponEffect;
    ground.f32s = {100, 200, 300, 0};
    // The radius limit is strict: 100 gives nothing and 100.5 gives a burst. In the ground event
    // the first three floats are the position in centimetres.
    s.events({burst(100.0f), burst(100.5f), ground});
    skill_vfx_play_events(s.w);
    sp = s.spawned();
    ASSERT_EQ(sp.size(), 5u);
    EXPECT_EQ(sp[3].name, "burst");
    expect_near(sp[3].translation, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(sp[4].name, "mace6002_ground_hit");
    expect_near(sp[4].translation, {1.0f, 3.0f, 2.0f});
}

TEST(SkillVfxPhases, BuffsAndAreas) {
    Scene s;
    const SimId me{1}, foe{2};
    s.w.resource_mut<LocalPlayer>().id = me;
    auto pe = s.actor(me, {0, 0, 100});
    auto fe = s.actor(foe, {1000, 0, 100}, gs_sim::Kind::Monster);
    const std::uint8_t armor = 17, blizzard = 14;
    s.add(armor, trig("buff", {T::Buff, {}}));
    s.add(armor, trig("buff_self", {T::BuffSelf, {}}));
    s.add(armor, trig("buff_start", {T::BuffStart, {}}));
    s.add(armor, trig("end", {T::End, {}}));
    s.add(blizzard, trig("storm", {T::Area, {}}));
    gs_sim::Buffs b;
    gs_sim::BuffEntry entry;
    entry.payload = gs_sim::buff::DefenceUp{};
    entry.source = armor;
    b.list.push_back(entry);
    s.w.insert(pe, b);
    s.w.insert(fe, b);
    gs_sim::ClassKit kit;
    kit.blizzard = gs_sim::BlizzardArea{{500, 500, 0}, 0, 30, 0};
    s.w.insert(pe, kit);
    skill_vfx_play_phases(s.w);
    auto names = s.names();
    std::sort(names.begin(), names.end());
    // The buff's source skill picks the triggers. The local player gets the first-person
    // "buff_self" and the monster gets "buff"; "buff_start" plays once for each of them, and the
    // storm comes from the class kit.
    EXPECT_EQ(names, (std::vector<std::string>{"buff", "buff_self", "buff_start", "buff_start", "storm"}));
    skill_vfx_play_phases(s.w);
    // Phases are read from lasting state and not from events, so a second call with nothing
    // changed must add nothing.
    EXPECT_EQ(s.names().size(), 5u);
    // The storm follows its centre; the buff on the player ends.
    s.w.get_mut<gs_sim::ClassKit>(pe)->blizzard->centre = {600, 500, 0};
    // Leaves the Buffs component in place with an empty list. The end of a buff is found by
    // comparing with the previous call, not by the component going away.
    s.w.get_mut<gs_sim::Buffs>(pe)->list.clear();
    skill_vfx_play_phases(s.w);
    bool storm_moved = false, self_gone = true, ended = false;
    for (const auto& sp : s.spawned()) {
        if (sp.name == "storm") storm_moved = glm::distance(sp.translation, glm::vec3(6, 0, 5)) < 1e-4f;
        if (sp.name == "buff_self") self_gone = false;
        if (sp.name == "end") ended = true;
    }
    EXPECT_TRUE(storm_moved);
    EXPECT_TRUE(self_gone);
    EXPECT_TRUE(ended);
    // A storm with no ticks left counts as over even though the kit still holds it. Both its
    // effect and its entry in areas must go.
    s.w.get_mut<gs_sim::ClassKit>(pe)->blizzard->ticks_left = 0;
    skill_vfx_play_phases(s.w);
    for (const auto& n : s.names()) EXPECT_NE(n, "storm");
    EXPECT_TRUE(s.w.resource<SkillVfxState>().areas.empty());
}

// On the demo root's table and library: the wizard's Pyroblast (use,
// charge levels, release, flight, impact), a hit, a buffed player and a
// Blizzard storm spawn exactly the table's effects at their sockets.
TEST(SkillVfxDemoRoot, PyroblastBuffAndStormSpawnTheTablesEffects) {
    const std::filesystem::path path = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    // The demo data is a build product, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(path / "recovered/effects/skill_vfx.json")) GTEST_SKIP() << "no demo root built";
    gs_sim::testing::FixtureRoot fx(path);
    std::ifstream in(path / "recovered/effects/skill_vfx.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SkillVfx table = skill_vfx_from_text(text, fx.root);
    const auto doc = fx.root.read_json("recovered/effects/effects.json");
    ASSERT_TRUE(doc);
    const FxMaterialDefs defs = fx_material_load_definitions(nullptr, fx.root);
    // Finds a skill by one of its effects, so the test does not repeat skill numbers. It refers to
    // the local table and must not be called after that table is moved into the world below.
    auto kind_of = [&](std::string_view effect) {
        for (const auto& [k, list] : table.skills)
            for (const auto& t : list)
                if (t.effect == effect) return k;
        ADD_FAILURE() << effect << " is not in the table";
        return std::uint8_t{0};
    };
    const std::uint8_t pyro = kind_of("pyro_charge_0"), shock = kind_of("flame_shock_hit"),
                       armor = kind_of("ice_armor_aura"), blizzard = kind_of("blizzard_storm");
    Scene s;
    // Replaces the scene's default entries with the library built from the demo files.
    s.w.insert_resource(effects_library_from(*doc, &defs, effects_library_steps(fx.root, {}), fx.root));
    for (const auto& [k, list] : table.skills)
        for (const auto& t : list)
            // Pyroblast charges: its plain cast never plays, and has no effect.
            if (!t.effect.starts_with("refused") && t.effect != "pyro_never_on_use") {
                EXPECT_TRUE(s.w.resource<EffectLibrary>().contains(t.effect)) << t.effect << " is in the library";
            }
    s.w.insert_resource(std::move(table));
    const SimId me{1}, foe{2}, bolt{60};
    s.w.resource_mut<LocalPlayer>().id = me;
    auto pe = s.actor(me, {0, 0, 100});
    s.actor(foe, {800, 0, 100}, gs_sim::Kind::Monster);
    auto left = s.w.spawn(whorl::GlobalTransform{}), tip = s.w.spawn(whorl::GlobalTransform{}),
         right = s.w.spawn(whorl::GlobalTransform{});
    // In field order: left hand, weapon point, right hand. Because the weapon point is set,
    // nothing in this test should end up on the right hand.
    s.w.resource_mut<FpSockets>() = FpSockets{left, tip, right};
    // (name, parent) of what is live, by name.
    auto live = [&] {
        std::vector<std::pair<std::string, std::optional<whorl::Entity>>> out;
        for (const auto& sp : s.spawned()) out.emplace_back(sp.name, sp.parent);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    };
    using Live = std::vector<std::pair<std::string, std::optional<whorl::Entity>>>;
    s.events({used(pyro, me)});
    skill_vfx_play_events(s.w);
    EXPECT_EQ(live(), (Live{{"pyro_charge_0", tip}}));
    s.events({level_ev(SimEventKind::ClassSkillState, 1, pyro, me)});
    skill_vfx_play_events(s.w);
    // A right-hand trigger takes the weapon point while the staff has one.
    EXPECT_EQ(live(), (Live{{"pyro_charge_1", tip}, {"pyro_hold", tip}}));
    s.events({level_ev(SimEventKind::ClassSkillState, 2, pyro, me)});
    skill_vfx_play_events(s.w);
    // The left-hand reach effect is not held, so it is still there after the release below. The
    // hold effect still shows up once.
    EXPECT_EQ(live(), (Live{{"pyro_charge_2", tip}, {"pyro_hold", tip}, {"pyro_reach", left}}));
    s.events({level_ev(SimEventKind::ClassSkillCast, 2, pyro, me)});
    skill_vfx_play_events(s.w);
    EXPECT_EQ(live(), (Live{{"pyro_cast_big", tip}, {"pyro_reach", left}}));
    EXPECT_TRUE(s.w.resource<SkillVfxState>().held.at(me).empty());
    // The flight, then the impact where it ended; then a hit on the foe.
    gs_sim::Projectile p;
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->source = gs_sim::kHitSourceSkill;
    spec->variant = pyro;
    p.spec = spec;
    p.owner = me;
    p.direction = {1, 0, 0};
    auto be = s.actor(bolt, {100, 0, 100}, gs_sim::Kind::Projectile);
    s.w.insert(be, p);
    auto view = s.w.spawn(whorl::Transform{});
    s.w.resource_mut<SkillVfxViews>().actor_views = [&](whorl::World&) {
        return std::unordered_map<std::uint64_t, whorl::Entity>{{bolt.value, view}};
    };
    s.events({});
    skill_vfx_play_events(s.w);
    s.w.get_mut<whorl::physics::Position>(be)->value = {700, 0, 100};
    skill_vfx_play_events(s.w);
    s.w.resource_mut<gs_sim::SimIndex>().remove(bolt);
    // Index entry and entity go before the event is played, so the impact can rely only on the
    // point recorded by the call above.
    s.w.despawn(be);
    SimEvent hit;
    hit.kind = SimEventKind::Hit;
    hit.bytes[2] = gs_sim::kHitSourceSkill;
    hit.bytes[3] = shock;
    hit.ids[0] = me;
    hit.ids[1] = foe;
    s.events({SimEvent::despawned(bolt), hit});
    skill_vfx_play_events(s.w);
    std::map<std::string, Spawned> by_name;
    // Keeps the first effect of each name; the count below makes sure that no duplicates were
    // hidden this way.
    for (const auto& sp : s.spawned()) by_name.emplace(sp.name, sp);
    ASSERT_TRUE(by_name.contains("pyro_missile"));
    EXPECT_EQ(by_name.at("pyro_missile").parent, view);
    ASSERT_TRUE(by_name.contains("pyro_impact"));
    expect_near(by_name.at("pyro_impact").translation, {7.0f, 1.0f, 0.0f});
    ASSERT_TRUE(by_name.contains("flame_shock_hit"));
    expect_near(by_name.at("flame_shock_hit").translation, {7.45f, 1.0f, 0.0f});  // 55 cm towards the caster
    // The big cast, the reach, the missile, the impact and the hit. The missile is still there
    // because the test never removes the view it hangs on.
    EXPECT_EQ(s.names().size(), 5u);

    // The buffed player (its first-person look), a buffed foe (the aura on
    // it) and the player's storm.
    gs_sim::Buffs b;
    gs_sim::BuffEntry entry;
    entry.payload = gs_sim::buff::DefenceUp{};
    entry.source = armor;
    b.list.push_back(entry);
    s.w.insert(pe, b);
    s.w.insert(*s.w.resource<gs_sim::SimIndex>().get(foe), b);
    gs_sim::ClassKit kit;
    kit.blizzard = gs_sim::BlizzardArea{{500, 300, 0}, 0, 30, 0};
    s.w.insert(pe, kit);
    const std::size_t before = s.names().size();
    skill_vfx_play_phases(s.w);
    std::vector<std::string> fresh;
    const auto after = s.spawned();
    for (const auto& sp : after)
        if (sp.name.starts_with("ice_armor") || sp.name.starts_with("blizzard")) fresh.push_back(sp.name);
    std::sort(fresh.begin(), fresh.end());
    EXPECT_EQ(fresh, (std::vector<std::string>{"blizzard_storm", "ice_armor_aura", "ice_armor_hands", "ice_armor_start",
                                                "ice_armor_start"}));
    EXPECT_EQ(s.names().size(), before + 5);
    for (const auto& sp : after) {
        if (sp.name == "ice_armor_hands") {
            EXPECT_EQ(sp.parent, left) << "the buff on the first-person left hand";
        }
        if (sp.name == "blizzard_storm") expect_near(sp.translation, {5.0f, 0.0f, 3.0f});
        // At the foe's feet (85 cm under its centre), 10 cm up.
        if (sp.name == "ice_armor_aura") expect_near(sp.translation, {8.0f, 0.25f, 0.0f});
    }
    // Areas are keyed by caster and skill, so two casters of the same skill do not share a storm.
    EXPECT_TRUE(s.w.resource<SkillVfxState>().areas.contains({me, blizzard}));
}

TEST(SkillVfxDrivers, AutoReleaseAndShots) {
    Scene s;
    const SimId me{1};
    s.w.resource_mut<LocalPlayer>().id = me;
    auto pe = s.actor(me, {0, 0, 0});
    s.w.init_resource<gs_sim::CommandQueue>();
    s.w.insert_resource(AutoRelease{0.0f});
    gs_sim::ClassKit kit;
    s.w.insert(pe, kit);
    skill_vfx_auto_release(s.w);
    // A default class kit has no skill charging, so there is nothing to release even with a delay
    // of 0.
    EXPECT_TRUE(s.w.resource<gs_sim::CommandQueue>().commands.empty());
    // The pair is the skill and the ticks it has been charging. Ticks run at 30 per second, so a
    // delay of 1.0 s is reached at 30 and not at 29.
    s.w.get_mut<gs_sim::ClassKit>(pe)->charging = {12, 0};
    skill_vfx_auto_release(s.w);
    ASSERT_EQ(s.w.resource<gs_sim::CommandQueue>().commands.size(), 1u);
    s.w.insert_resource(AutoRelease{1.0f});
    s.w.get_mut<gs_sim::ClassKit>(pe)->charging = {12, 29};
    skill_vfx_auto_release(s.w);
    EXPECT_EQ(s.w.resource<gs_sim::CommandQueue>().commands.size(), 1u);
    s.w.get_mut<gs_sim::ClassKit>(pe)->charging = {12, 30};
    skill_vfx_auto_release(s.w);
    EXPECT_EQ(s.w.resource<gs_sim::CommandQueue>().commands.size(), 2u);

    // Shots: skip 2, the third qualifying event starts the timer.
    s.w.init_resource<ShotRequests>();
    auto& rt = s.w.init_resource<whorl::RealTime>();
    s.w.insert_resource(VfxShots{"vfx", {1.0f, 0.5f}, std::nullopt, 2});
    auto advance = [&](double secs) { rt.update_by(whorl::Duration::from_secs_f64(secs)); };
    // The use by id 7 is not the local player's and does not count. That leaves two, just the
    // number to skip, so no timer starts yet.
    s.events({used(0, me), used(0, SimId{7}), used(0, me)});
    skill_vfx_shots(s.w);
    EXPECT_FALSE(s.w.resource<SkillVfxShotsState>().trigger);
    // Time passes before the trigger so that a timer counted from the start would show up: at the
    // next check 1.6 s have gone by in all, but only 0.6 s since the trigger.
    advance(1.0);
    s.events({used(0, me), used(0, me)});
    skill_vfx_shots(s.w);
    ASSERT_TRUE(s.w.resource<SkillVfxShotsState>().trigger);
    // Counting goes on after the trigger: two skipped, the third starts the timer, and the fourth
    // is still counted.
    EXPECT_EQ(s.w.resource<SkillVfxShotsState>().seen, 4u);
    advance(0.6);
    // Clears the uses, or the next calls would count them again.
    s.events({});
    skill_vfx_shots(s.w);
    // 0.6 s after the trigger the 0.5 s shot is due, but it stands behind the 1.0 s shot in the
    // list and has to wait for it.
    EXPECT_TRUE(s.w.resource<ShotRequests>().queue.empty());
    advance(0.5);
    skill_vfx_shots(s.w);
    const auto& q = s.w.resource<ShotRequests>().queue;
    ASSERT_EQ(q.size(), 2u);
    // The names carry the times asked for, not the 1.1 s at which both were queued, and they keep
    // the order of the list.
    EXPECT_EQ(*q[0], "vfx_1000");
    EXPECT_EQ(*q[1], "vfx_0500");
    EXPECT_TRUE(s.w.resource<ShotRequests>().done);
}

// The program's hooks see the real first-person body and view roots: without
// them no socket is found (the charge hangs at the camera) and no flying
// shot gets its effect.
TEST(SkillVfxPlugin, ClientHooksFindTheBodyAndTheViewRoots) {
    testing::Client c;
    c.frames(1);
    auto& w = c.world();
    const auto& hooks = w.resource<SkillVfxViews>();
    ASSERT_TRUE(hooks.is_fp_body && hooks.actor_views);
    const auto body = w.spawn(FpBody{});
    const auto plain = w.spawn(whorl::Transform{});
    EXPECT_TRUE(hooks.is_fp_body(w, body));
    // The hook goes by the FpBody component; an ordinary entity does not pass.
    EXPECT_FALSE(hooks.is_fp_body(w, plain));
    const auto tip = w.spawn(whorl::EntityName{"Point_Weapon_R01"}, whorl::Transform{}, whorl::GlobalTransform{});
    w.set_parent(tip, body);
    const auto stray = w.spawn(whorl::EntityName{"Bip001-L-Hand"}, whorl::Transform{});
    // A bone with the right name under an ordinary entity must not become a socket.
    w.set_parent(stray, plain);
    skill_vfx_find_sockets(w);
    EXPECT_EQ(w.resource<FpSockets>().weapon_point, std::optional(tip));
    EXPECT_EQ(w.resource<FpSockets>().left_hand, std::nullopt);
    w.spawn(ActorView{SimId{42}}, whorl::Transform{});
    const auto root = w.spawn(ActorView{SimId{42}}, whorl::Transform{});
    const auto views = hooks.actor_views(w);
    ASSERT_TRUE(views.contains(42));
    EXPECT_EQ(views.at(42), root);  // the later view of the object
}

}  // namespace
}  // namespace gs_client
