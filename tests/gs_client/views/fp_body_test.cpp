/*
 * Checks how the first-person body is chosen, placed and animated. What the player holds goes
 * through a file-exists predicate into a build key, and the key, again with the predicate, becomes
 * a plan of clip set, scene, held models and clips, or no plan at all. Other tests take the pure
 * timing and grip functions with hand-worked numbers, turning seconds or ticks into a clip and a
 * position inside it. The system tests build a small world by hand, run one system on it and read
 * the components back. The last part holds the demo data folder on disk against the plans made for
 * it.
 */
#include "gs_client/views/fp_body.hpp"

#include <gtest/gtest.h>

#include "gs_client/world/whirl_view.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/weapons.hpp"

#include <filesystem>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

namespace gs_client {
namespace {

// Stands in for the disk, so plans built with it depend on the tables alone and not on which
// assets are installed.
const FileExists kAll = [](std::string_view) { return true; };
const FileExists kNone = [](std::string_view) { return false; };

// Rows are looked at for order as well as count, and the set shows that no id occurs twice, since
// a repeated id would leave it smaller than the table.
TEST(FpBodyTable, RowsAndOrder) {
    const auto& t = weapon_model_table();
    ASSERT_EQ(t.size(), 136u);
    EXPECT_EQ(t[0].id, 1);
    EXPECT_EQ(t[1].id, 4);
    std::set<std::int32_t> ids;
    for (std::size_t i = 0; i < t.size(); ++i) {
        ids.insert(t[i].id);
        // The ascending order is asserted from the pair t[2], t[3] onward; the first rows stand
        // outside this check, so the whole table must not be taken as sorted on the strength of
        // it.
        if (i > 2) {
            EXPECT_LT(t[i - 1].id, t[i].id);
        }
        EXPECT_TRUE(t[i].path.starts_with(kWeaponModelFolder));
    }
    EXPECT_EQ(ids.size(), 136u);
}

// An item id maps to a kind and a full model path, which is the common weapon folder with the tail
// below appended. An id without a row gives an empty result, not a default model.
TEST(FpBodyTable, ModelForItem) {
    struct Case {
        std::int32_t id;
        const char* kind;  // null: none
        const char* tail;
    };
    const Case cases[] = {
        {181010000, "Sword", "Sword/WP_Sword_1001/Mesh/SM_WP_Sword_1001.glb"},
        {181015001, "Sword", "Sword/WP_Sword_5002/Mesh/SM_WP_Sword_5002_.glb"},
        {181080000, "Relic", "Relic/WP_Relic_0001/SM_Relic_0001.glb"},
        {220110840, "Relic", "Relic/WP_Heirloom_Relic_220110840/Mesh/SM_WP_Heirloom_Relic_220110840.glb"},
        {181052001, "Staff", "Staff/WP_Staff_2001/Mesh/SM_WP_Staff_2001.glb"},
        {4, "Shield", "Shield/WP_Shield_0001/Mesh/SM_WP_Shield_0001.glb"},
        {181040000, "HeavyCrossbow", "HeavyCrossbow/WP_HeavyCrossbow_1001/Mesh/SM_WP_HeavyCrossbow_1001.glb"},
        {12345, nullptr, ""},
    };
    for (const auto& c : cases) {
        auto m = weapon_model_for_item(c.id);
        // The empty case must leave the loop here, because the checks below dereference the
        // result.
        if (c.kind == nullptr) {
            EXPECT_FALSE(m) << c.id;
            continue;
        }
        ASSERT_TRUE(m) << c.id;
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->path, std::string(kWeaponModelFolder) + c.tail);
    }
}

// The kind is the folder name that follows "Weapon/", and it is found even when the path ends
// right after it. Torch and potion models are recognised too. For a path that fits none of these
// the two functions differ: held_item_kind_from_path gives an empty kind, weapon_kind_of_path
// gives no value.
TEST(FpBodyTable, HeldItemKindFromPath) {
    EXPECT_EQ(held_item_kind_from_path(kTorchModel).kind, "Torch");
    EXPECT_EQ(held_item_kind_from_path(*fp_potion_model(100017)).kind, "Potion");
    EXPECT_EQ(held_item_kind_from_path("x/Weapon/Mace/WP_Mace_1001/Mesh/a.glb").kind, "Mace");
    EXPECT_EQ(held_item_kind_from_path("x/Weapon/Mace").kind, "Mace");
    EXPECT_EQ(held_item_kind_from_path("models/a/b.glb").kind, "");
    // A freshly made item starts unplaced; fp_body_place_held_items sets the flag later, once it
    // has a mesh box to work from.
    EXPECT_FALSE(held_item_kind_from_path(kTorchModel).placed);
    EXPECT_FALSE(weapon_kind_of_path("models/a/b.glb"));
}

FpHeld held(std::optional<std::int32_t> main, std::optional<std::int32_t> off = std::nullopt,
            bool panther = false, bool torch = false, std::optional<std::int32_t> drinking = std::nullopt) {
    FpHeld h;
    h.main = main;
    h.off = off;
    h.panther_form = panther;
    h.torch = torch;
    h.drinking = drinking;
    return h;
}

// The key already depends on which files exist, because a missing torch or panther scene is
// dropped here and not in the plan. The entity is the same default one each time, so two keys
// differ only through what is held and the predicate.
FpBuildKey key_of(const FpHeld& h, const FileExists& exists = kAll) {
    return fp_body_build_key(h, whorl::Entity{}, exists);
}

// The pair of hands picks the set. A shield or relic in the main hand gives no body, while a
// shield in the off hand with an empty main hand gives the Unarmed set without showing the shield.
// An id the table does not know also gives no body, which is different from an empty hand.
TEST(FpBodyBuild, SetChoiceAndModels) {
    struct Case {
        FpHeld in;
        const char* set;  // null: no body
        bool main_model, off_model;
    };
    const Case cases[] = {
        {held(181010000, 181030000), "Sword_Shield", true, true},
        {held(181010000, 181110000), "Sword", true, false},  // the dagger is not shown
        {held(181030000), nullptr, false, false},
        {held(181080000), nullptr, false, false},
        {held(std::nullopt, 181030000), "Unarmed", false, false},
        {held(181012000), "Sword", true, false},
        {held(99), nullptr, false, false},
    };
    for (const auto& c : cases) {
        auto plan = fp_body_plan(key_of(c.in), kAll);
        if (c.set == nullptr) {
            EXPECT_FALSE(plan);
            continue;
        }
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->set->name, c.set);
        EXPECT_EQ(plan->main_model.has_value(), c.main_model) << c.set;
        EXPECT_EQ(plan->off_model.has_value(), c.off_model) << c.set;
        EXPECT_EQ(plan->scene, kArmsScene);
    }
    // Two swords share the Sword set but not the model: 181012000 must bring its own mesh, not the
    // one of 181010000.
    auto sword = fp_body_plan(key_of(held(181012000)), kAll);
    EXPECT_NE(sword->main_model->find("WP_Sword_2001"), std::string::npos);
}

// Settles which state wins when several hold at once: panther form over drinking, drinking over
// the torch, and the torch over the weapon in hand.
TEST(FpBodyBuild, PotionTorchAndPanther) {
    FpHeld both = held(181010000, std::nullopt, false, true, 100017);
    auto key = key_of(both);
    EXPECT_FALSE(key.torch);
    auto plan = fp_body_plan(key, kAll);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->set->name, "Potion");
    // The potion is carried as the off-hand model, and the sword is left out while drinking even
    // though it is still the main item.
    EXPECT_FALSE(plan->main_model);
    EXPECT_EQ(*plan->off_model, *fp_potion_model(100017));

    // The torch takes the main-hand slot, so the sword's model gives way to it along with the
    // sword's clip set.
    FpHeld torch = held(181010000, std::nullopt, false, true);
    plan = fp_body_plan(key_of(torch), kAll);
    EXPECT_EQ(plan->set->name, "Torch");
    EXPECT_EQ(*plan->main_model, kTorchModel);
    // Without the torch's files the weapon body is built instead.
    plan = fp_body_plan(key_of(torch, [](std::string_view p) { return p != kTorchModel; }), kAll);
    // The plan itself was given kAll, so the torch must have been dropped while the key was built;
    // otherwise the Torch set would have come back as above.
    EXPECT_EQ(plan->set->name, "Sword");

    // Everything is set at once here, so the empty torch and potion fields show that the form
    // clears them in the key, and the plan then has no model for either hand.
    FpHeld panther = held(181010000, 181030000, true, true, 100013);
    key = key_of(panther);
    EXPECT_TRUE(key.panther);
    EXPECT_FALSE(key.torch);
    EXPECT_FALSE(key.potion_model);
    plan = fp_body_plan(key, kAll);
    EXPECT_EQ(plan->set->name, "Panther");
    EXPECT_FALSE(plan->main_model);
    EXPECT_FALSE(plan->off_model);
    EXPECT_EQ(plan->scene, kPantherScene);
    // A missing panther scene shows the normal body.
    EXPECT_FALSE(key_of(panther, [](std::string_view p) { return p != kPantherScene; }).panther);
}

// A change in the off hand alone must make the keys differ, while the same held state built twice
// must give equal keys.
TEST(FpBodyBuild, EqualKeysAreEqual) {
    FpHeld h = held(181010000, 181030000);
    EXPECT_EQ(key_of(h), key_of(h));
    FpHeld other = held(181010000);
    EXPECT_FALSE(key_of(h) == key_of(other));
}

TEST(FpBodyBuild, MissingRequiredFileGivesNoBody) {
    const FpClipSet* sword = fp_clip_set_named("Sword");
    // One file is taken away at a time: the arms scene, the idle clip, the guard clip and the
    // third attack. Each is required by the Sword set, so losing any one of them gives no plan at
    // all, not a plan with a gap.
    for (const std::string& missing : {std::string(kArmsScene), sword->idle, *sword->guard, sword->attacks[2]}) {
        auto exists = [&](std::string_view p) { return p != missing; };
        EXPECT_FALSE(fp_body_plan(key_of(held(181010000)), exists)) << missing;
    }
}

// The plan's clip list has a fixed order: idle, walk and run at 0 to 2, then heavy, then the
// attacks, then the named clips. The Staff set has no guard entry, so heavy moves up to index 3,
// the two attacks take 4 and 5, and the named clips start at 6.
TEST(FpBodyBuild, ClipListSkipsWhatTheSetLacks) {
    auto plan = fp_body_plan(key_of(held(181052001)), kAll);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->set->name, "Staff");
    std::vector<FpClipKey> keys;
    for (auto& [k, p] : plan->clips) keys.push_back(k);
    // Idle, walk, run, heavy, two attacks, seven staff clips, 36 skill rows.
    EXPECT_EQ(keys.size(), 3u + 1u + 2u + 7u + 36u);
    EXPECT_EQ(keys[3], FpClipKey::heavy());
    EXPECT_EQ(keys[4], FpClipKey::attack(0));
    EXPECT_EQ(keys[6], FpClipKey::named("skill_fire"));
    // Named clips whose files are missing are left out; the others are not tested.
    auto only_required = [&](std::string_view p) {
        const FpClipSet* s = fp_clip_set_named("Staff");
        return p == kArmsScene || p == s->idle || p == s->walk || p == s->run || p == *s->heavy ||
               p == s->attacks[0] || p == s->attacks[1];
    };
    plan = fp_body_plan(key_of(held(181052001), only_required), only_required);
    ASSERT_TRUE(plan);
    // The heavy clip is also "skill_fire"'s file, so that one named clip stays.
    EXPECT_EQ(plan->clips.size(), 7u);
}

// A segment reads as clip name, start in the montage, clip position from, clip position to, and
// rate. At 1.25 s the second segment has run 0.25 s at rate 2 from position 2.0, which gives 2.5.
TEST(FpBodyAnim, SegmentAt) {
    std::vector<FpMontageSegment> segs{{"a", 0.0f, 0.0f, 1.0f, 1.0f}, {"b", 1.0f, 2.0f, 3.0f, 2.0f}};
    // With no segments, or with a time before the first one starts, there is nothing to play and
    // the result is empty.
    EXPECT_FALSE(fp_clip_segment_at({}, 0.5f));
    EXPECT_FALSE(fp_clip_segment_at({{"a", 0.5f, 0.0f, 1.0f, 1.0f}}, 0.25f));
    auto at = fp_clip_segment_at(segs, 0.5f);
    EXPECT_EQ(at->first, "a");
    EXPECT_FLOAT_EQ(at->second, 0.5f);
    at = fp_clip_segment_at(segs, 1.25f);
    EXPECT_EQ(at->first, "b");
    EXPECT_FLOAT_EQ(at->second, 2.5f);
    at = fp_clip_segment_at(segs, 10.0f);  // held at the clip's end
    EXPECT_FLOAT_EQ(at->second, 3.0f);
}

// Pose names count light attacks from one while keys count from zero, so "light+2" is attack(1).
// Plain "light" and "light+0" both mean the first attack. A number above 255 or one that does not
// parse gives idle, as does a name with no pose of its own.
TEST(FpBodyAnim, PoseNames) {
    struct Case {
        const char* name;
        FpClipKey want;
    };
    const Case cases[] = {
        {"light+2", FpClipKey::attack(1)}, {"light", FpClipKey::attack(0)}, {"light+0", FpClipKey::attack(0)},
        {"light+255", FpClipKey::attack(254)}, {"light+256", FpClipKey::idle()}, {"light+x", FpClipKey::idle()},
        {"guard", FpClipKey::guard()},    {"torch_raise", FpClipKey::named("torch_raise")},
        {"drink", FpClipKey::idle()},     {"pounce", FpClipKey::idle()},
    };
    for (const auto& c : cases) EXPECT_EQ(fp_pose_key(c.name), c.want) << c.name;
    // A skill clip is named by its whole path, and that path must come through as the key
    // unchanged.
    EXPECT_EQ(fp_pose_key(skill_clips()[4].path), FpClipKey::named(skill_clips()[4].path));
}

// Each call gives one step to the next clip to try: run goes to walk, an attack to heavy, heavy to
// the first attack, and a named clip to idle. Idle has no fallback, so the result must be tested
// before it is dereferenced.
TEST(FpBodyAnim, Fallbacks) {
    EXPECT_EQ(*fp_clip_fallback(FpClipKey::run()), FpClipKey::walk());
    EXPECT_EQ(*fp_clip_fallback(FpClipKey::attack(3)), FpClipKey::heavy());
    EXPECT_EQ(*fp_clip_fallback(FpClipKey::heavy()), FpClipKey::attack(0));
    EXPECT_EQ(*fp_clip_fallback(FpClipKey::named("draw")), FpClipKey::idle());
    EXPECT_FALSE(fp_clip_fallback(FpClipKey::idle()));
}

// Time runs straight through up to 2.333 s, then repeats the stretch from 0.445 s on, which is
// 1.888 s long. So 2.833 s is 0.5 s past the end and lands at 0.945 s, and the raise itself is not
// played again.
TEST(FpBodyAnim, TorchRaiseLoopsOverTheHold) {
    EXPECT_FLOAT_EQ(fp_torch_raise_time(0.2f), 0.2f);
    EXPECT_FLOAT_EQ(fp_torch_raise_time(0.445f), 0.445f);
    EXPECT_NEAR(fp_torch_raise_time(2.3f), 2.3f, 1e-5f);
    EXPECT_NEAR(fp_torch_raise_time(2.333f + 0.5f), 0.445f + 0.5f, 1e-4f);
}

// The grip comes from the mesh box and the kind. For the sword it lies 0.08 in from the low end of
// a box 1.0 long, at -0.02, and midway in height. For the torch it lies 0.3 of the height up, at
// -0.2 + 0.12 = -0.08. The staff is held at its model origin whatever the box.
TEST(FpBodyPlace, GripsByKind) {
    const glm::vec3 lo(-0.1f, -0.2f, -0.05f), hi(0.9f, 0.2f, 0.05f);
    auto sword = fp_grip_for("Sword", lo, hi, false);
    EXPECT_NEAR(sword.point.x, -0.02f, 1e-6f);
    EXPECT_NEAR(sword.point.y, 0.0f, 1e-6f);
    auto torch = fp_grip_for("Torch", lo, hi, false);
    EXPECT_NEAR(torch.point.y, -0.2f + 0.3f * 0.4f, 1e-6f);
    // A quaternion and its negative are the same rotation, but these checks compare components, so
    // a change that only flips the sign fails here although the torch would look the same.
    EXPECT_NEAR(torch.rotation.y, 0.70710677f, 1e-6f);
    EXPECT_NEAR(torch.rotation.w, -0.70710677f, 1e-6f);
    EXPECT_EQ(fp_grip_for("Staff", lo, hi, false).point, glm::vec3(0.0f));
    auto shield = fp_grip_for("Shield", lo, hi, false);
    EXPECT_NEAR(shield.rotation.x, 0.5f, 1e-6f);
    EXPECT_NEAR(shield.rotation.y, 0.5f, 1e-6f);
    EXPECT_NEAR(shield.rotation.z, -0.5f, 1e-6f);
    EXPECT_NEAR(shield.rotation.w, -0.5f, 1e-6f);
    // The mount maps X onto Y, Y onto Z and Z onto X.
    const glm::quat m = fp_mount_rotation();
    // Two axes are enough, because a rotation that sends X to Y and Z to X can only send Y to Z.
    EXPECT_NEAR(glm::length(m * glm::vec3(1, 0, 0) - glm::vec3(0, 1, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(m * glm::vec3(0, 0, 1) - glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
}

// The result undoes the socket's place in the body: with the half turn about Y, a socket at (0.1,
// 1.6, 0.2) needs the translation (0.1, -1.6, 0.2) to end at the origin.
TEST(FpBodyAnim, SocketRelativeBringsTheSocketToTheOrigin) {
    glm::mat4 body(1.0f);
    glm::mat4 socket = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 1.6f, 0.2f));
    whorl::Transform t = fp_socket_relative_from(body, socket);
    const glm::vec3 at = glm::vec3(t.matrix() * glm::vec4(0.1f, 1.6f, 0.2f, 1.0f));
    EXPECT_NEAR(glm::length(at), 0.0f, 1e-6f);
    // Turned half about Y: +Z goes to -Z.
    EXPECT_NEAR(glm::length(t.rotation * glm::vec3(0, 0, 1) - glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace gs_client

#include "whorl/gfx/mesh.hpp"

namespace gs_client {
namespace {

// The model hangs under the hand and starts hidden, so it is not seen at a wrong place before its
// mesh has loaded. The system can be run again and again; a run without a mesh box changes nothing
// that matters here.
TEST(FpBodySystems, HeldSwordIsGrippedNearItsLowerEndThenShown) {
    whorl::World world;
    auto hand = world.spawn(whorl::Transform{});
    auto model = world.spawn(whorl::Transform{}, whorl::Visibility::Hidden, FpWeapon{"Sword", false});
    world.set_parent(model, hand);
    // No mesh box yet: it waits, hidden.
    fp_body_place_held_items(world);
    EXPECT_FALSE(world.get<FpWeapon>(model)->placed);
    // The box sits on a child of the model, so the system has to look below the FpWeapon entity to
    // find it.
    auto mesh = world.spawn(whorl::Transform{}, whorl::gfx::Aabb{{-0.1f, -0.05f, -0.02f}, {0.9f, 0.05f, 0.02f}});
    world.set_parent(mesh, model);
    fp_body_place_held_items(world);
    EXPECT_TRUE(world.get<FpWeapon>(model)->placed);
    EXPECT_EQ(*world.get<whorl::Visibility>(model), whorl::Visibility::Inherited);
    const auto& t = *world.get<whorl::Transform>(model);
    // The grip point in model space, -0.1 + 0.08 along X and centred on the other axes, must land
    // on the hand's origin once turned and moved by the new transform.
    const glm::vec3 grip = t.rotation * glm::vec3(-0.02f, 0.0f, 0.0f) + t.translation;
    EXPECT_NEAR(glm::length(grip), 0.0f, 1e-6f);
}

// The neck is scaled to zero to hide the head and to one to show it. A blend of exactly 0.5 still
// hides it. The root starts away from the origin, so finding it at zero proves that the system
// wrote the position from PantherView.
TEST(FpBodySystems, PantherHeadShowsOnlyPastHalfBlend) {
    whorl::World world;
    auto neck = world.spawn(whorl::Transform{});
    auto root = world.spawn(whorl::Transform::from_translation(glm::vec3(1.0f, 2.0f, 3.0f)));
    FpBody body;
    body.panther = true;
    body.neck = neck;
    body.root = root;
    world.spawn(std::move(body));
    // The order matters: the head is hidden, shown and then hidden again, so a system that only
    // ever switched it on would fail the third round.
    for (auto [blend, scale] : {std::pair{0.5f, 0.0f}, std::pair{0.51f, 1.0f}, std::pair{0.0f, 0.0f}}) {
        world.insert_resource(PantherView{blend, glm::vec3(0.0f)});
        fp_body_panther_visibility(world);
        EXPECT_EQ(world.get<whorl::Transform>(neck)->scale, glm::vec3(scale)) << blend;
        EXPECT_EQ(world.get<whorl::Transform>(root)->translation, glm::vec3(0.0f));
    }
}

}  // namespace
}  // namespace gs_client

#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/assets.hpp"
#include "whorl/time.hpp"

namespace gs_client {
namespace {

// A clip that cannot load must not keep the body waiting for good. It is dropped, and the clip map
// and the graph are still made, here with no clips in them.
TEST(FpBodySystems, AClipThatFailsToLoadStaysOutOfTheClipMap) {
    whorl::World world;
    world.insert_resource(whorl::AssetServer{});
    world.insert_resource(whorl::Assets<whorl::AnimationClip>{});
    world.insert_resource(whorl::Assets<whorl::AnimationGraph>{});
    world.insert_resource(whorl::Time{});
    world.insert_resource(FrameEvents{});
    world.insert_resource(gs_sim::TickCount{});
    FpBody body;
    body.clip_set = fp_clip_set_named("Sword");
    auto missing = world.resource_mut<whorl::AssetServer>().load<whorl::AnimationClip>("nowhere/none.glb#Animation0");
    // The clip is queued by hand, since a plan would need its files to exist.
    body.pending_clips.emplace_back(FpClipKey::idle(), missing);
    auto e = world.spawn(std::move(body));
    // The load need not settle on the first frame, so the system is run until the map appears. The
    // limit of 50 turns a load that never settles into a failed assertion, not a hang.
    for (int i = 0; i < 50 && !world.get<FpBody>(e)->clip_map; ++i) fp_body_animate(world);
    const auto* b = world.get<FpBody>(e);
    ASSERT_TRUE(b->clip_map.has_value());
    EXPECT_TRUE(b->clip_map->empty());
    EXPECT_TRUE(b->graph.has_value());
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The table's "Sword_Shield" becomes "SwordShield", and each entry changes from name and time to
// time and name. A pair with an empty sound list gets no entry at all.
TEST(FpAnimDataTest, PairKeysDropTheUnderscoreAndAnswerTheAudio) {
    gs_sim::WeaponTable table;
    table.draw_sounds["Sword_Shield"] = {{"Play_Draw_Sword", 0.1f}, {"Play_Draw_Shield", 0.3f}};
    table.draw_sounds["Staff"] = {};
    const FpAnimData data = fp_anim_data_from(table);
    ASSERT_EQ(data.by_pair.count("SwordShield"), 1u);
    EXPECT_EQ(data.by_pair.at("SwordShield")[1], (std::pair<float, std::string>{0.3f, "Play_Draw_Shield"}));
    EXPECT_EQ(data.by_pair.count("Staff"), 0u);
    whorl::World world;
    // Without a WeaponTable in the world the answer is empty, so callers can ask before the table
    // is there.
    EXPECT_FALSE(fp_weapon_switch_notifies(world, "SwordShield"));
    world.insert_resource(table);
    ASSERT_TRUE(fp_weapon_switch_notifies(world, "SwordShield"));
    EXPECT_EQ(fp_weapon_switch_notifies(world, "SwordShield")->size(), 2u);
    EXPECT_FALSE(fp_weapon_switch_notifies(world, "Sword_Shield"));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

TEST(FpLightAttackMontage, TheMontageClipPicksTheAttackIndex) {
    const FpClipSet* set = fp_clip_set_named("Sword");
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->attack_count(), 2u);
    const std::string second = *set->attack_path(1);
    // Cuts the bare clip name out of the path. The 5 is one for the slash and four for the
    // extension: "a/b.glb" has 7 characters with the slash at 1, which leaves 7 - 1 - 5 = 1, the
    // "b".
    const std::string name = second.substr(second.rfind('/') + 1, second.size() - second.rfind('/') - 5);
    gs_sim::ComboStep step;
    // Both segments cover 0.75 s, as the first runs to 1.0 and the second starts at 0.5; the one
    // that started later is taken.
    step.anim_segments = {{"Unrelated", 0.0f, 0.0f, 1.0f, 1.0f}, {name, 0.5f, 0.2f, 1.2f, 2.0f}};
    gs_sim::WeaponTable table;
    table.combos["Sword"] = std::make_shared<const std::vector<gs_sim::ComboStep>>(std::vector{step, step, step});
    // 0.75 s in: the second segment, 0.25 s of it at rate 2 from 0.2.
    auto m = fp_light_attack_from_montage(table, *set, "Sword", 0, 0.75f);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->first, 1);
    EXPECT_NEAR(m->second, 0.7f, 1e-5f);
    // The first segment's clip is in no list: the step index wraps.
    m = fp_light_attack_from_montage(table, *set, "Sword", 2, 0.1f);
    ASSERT_TRUE(m);
    // The fallback is the step index modulo the number of attacks, so a combo longer than the clip
    // list still gets a clip: step 2 would give 0 with two attacks and 2 with three.
    EXPECT_EQ(m->first, 2 % set->attack_count());
    // Step 3 is past the three steps stored, and "Mace" has no combo in the table; both give no
    // result, without wrapping.
    EXPECT_FALSE(fp_light_attack_from_montage(table, *set, "Sword", 3, 0.1f));
    EXPECT_FALSE(fp_light_attack_from_montage(table, *set, "Mace", 0, 0.1f));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// Once a combo step lands its hit, the arms follow up with the step's on-hit
// montage, played from the tick of the hit.
TEST(FpLightAttackMontage, AFollowUpPlaysTheOnHitMontageFromTheHit) {
    const FpClipSet* set = fp_clip_set_named("Sword");
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->attack_count(), 3u);
    auto name_of = [&](std::size_t i) {
        const std::string path = *set->attack_path(i);
        return path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5);
    };
    gs_sim::ComboStep step;
    step.anim_segments = {{name_of(1), 0.0f, 0.0f, 2.0f, 1.0f}};
    step.on_hit = gs_sim::OnHitMontage{{}, {{name_of(2), 0.0f, 0.3f, 1.3f, 1.0f}}, {}, 0.4f, 1.0f};
    gs_sim::WeaponTable table;
    table.combos["Sword"] = std::make_shared<const std::vector<gs_sim::ComboStep>>(std::vector{step});
    gs_sim::ComboState combo;
    combo.weapon = "Sword";
    combo.step = 0;
    // hit_at is an absolute tick like step_start, while the tick passed to the function counts
    // from the start of the step. At 30 ticks a second a hit at 112 is 12 ticks, or 0.4 s, into
    // the step.
    combo.step_start = 100;
    struct Case {
        std::optional<std::uint64_t> hit_at;
        std::uint32_t tick;
        std::uint8_t clip;
        float time;
    };
    // For the third row, 30 - 12 = 18 ticks is 0.6 s after the hit, and the on-hit segment starts
    // at 0.3 in its clip, so the position is 0.9.
    const std::vector<Case> cases{
        {std::nullopt, 15, 1, 0.5f},  // no hit yet: the step's own montage
        {112, 15, 2, 0.4f},           // hit at 0.4 s: 0.1 s into the on-hit montage from 0.3
        {112, 30, 2, 0.9f},
        {115, 15, 2, 0.3f},           // the hit's own frame: its start
    };
    for (const auto& c : cases) {
        combo.hit_at = c.hit_at;
        auto m = fp_light_attack_of_combo(table, *set, combo, c.tick);
        ASSERT_TRUE(m) << c.tick;
        EXPECT_EQ(m->first, c.clip) << c.tick;
        EXPECT_NEAR(m->second, c.time, 1e-5f) << c.tick;
    }
    // A step without an on-hit montage keeps its own after the hit.
    step.on_hit.reset();
    // The table holds its own copy of the step, so resetting the local one has no effect until a
    // new list is stored.
    table.combos["Sword"] = std::make_shared<const std::vector<gs_sim::ComboStep>>(std::vector{step});
    combo.hit_at = 112;
    auto m = fp_light_attack_of_combo(table, *set, combo, 15);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->first, 1);
    EXPECT_NEAR(m->second, 0.5f, 1e-5f);
}

// The demo root as the build writes it holds every file the demo's bodies
// ask for: rigs, clips and held models, and the energy bar's images.
TEST(FpDemoRoot, HoldsWhatTheDemoBodiesLoad) {
    const std::filesystem::path assets = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "assets";
    // The demo data is written by the build, so where it has not been made the test is skipped and
    // not failed.
    if (!std::filesystem::exists(assets / "models")) GTEST_SKIP() << "no demo root at " << assets;
    const FileExists exists = [&](std::string_view p) { return std::filesystem::exists(assets / p); };
    struct Case {
        std::optional<std::int32_t> main, off;
        bool panther = false, torch = false;
        std::optional<std::string> potion;
        const char* set;
    };
    const Case cases[] = {{{}, {}, false, false, {}, "Unarmed"},
                          {181010000, 181030000, false, false, {}, "Sword_Shield"},
                          {181052001, {}, false, false, {}, "Staff"},
                          {181040000, {}, false, false, {}, "HeavyCrossbow"},
                          {{}, {}, false, true, {}, "Torch"},
                          {{}, {}, false, false, std::string(*fp_potion_model(100013)), "Potion"},
                          {{}, {}, true, false, {}, "Panther"}};
    for (const auto& c : cases) {
        // The key is filled in by hand because fp_body_build_key drops a torch or panther scene
        // that is missing, and the test would then pass on another body without showing the gap.
        FpBuildKey key;
        key.main = c.main;
        key.off = c.off;
        key.panther = c.panther;
        key.torch = c.torch;
        key.potion_model = c.potion;
        const auto plan = fp_body_plan(key, exists);
        // A missing scene or required clip already shows here, as an empty plan.
        ASSERT_TRUE(plan) << c.set;
        EXPECT_EQ(plan->set->name, c.set);
        EXPECT_TRUE(exists(plan->scene)) << plan->scene;
        for (const auto& m : {plan->main_model, plan->off_model})
            if (m) {
                EXPECT_TRUE(exists(*m)) << *m;
            }
        for (const auto& [k, path] : plan->clips) EXPECT_TRUE(exists(path)) << path;
    }
    // The loop covers scenes, models and clips, so the images are looked up by path.
    EXPECT_TRUE(exists("textures_256/Gloomspindle/Content/ZHQ/UI/Game/HUD/Dashboard/Texture/T_UI_Energy_ThunderGrey_Inner.png"));
    EXPECT_TRUE(exists("textures/Gloomspindle/Content/ZHQ/VFX/Textures/TX_FX_Decal_104.png"));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// While charging, time runs on to release_start and then repeats from loop_start: 1.2 s is 0.7 s
// past 0.5, and modulo the loop length of 0.5 that leaves 0.2, so the position is 0.7. Once
// released, the time counts from the release, so 0.3 s gives 1.0 + 0.3.
TEST(FpChargedAttack, LoopsTheChargeThenPlaysTheRelease) {
    gs_sim::ChargeSpec spec;
    spec.loop_start = 0.5f;
    spec.release_start = 1.0f;
    spec.anim_segments = {{"A_Sword_HeavyAttack", 0.0f, 0.0f, 2.0f, 1.0f}};
    EXPECT_NEAR(*fp_charged_attack_time(spec, 0.25f, false), 0.25f, 1e-5f);
    EXPECT_NEAR(*fp_charged_attack_time(spec, 1.2f, false), 0.7f, 1e-5f);
    EXPECT_NEAR(*fp_charged_attack_time(spec, 0.3f, true), 1.3f, 1e-5f);
    // With no segments there is no clip to take a time from, so the result is empty.
    spec.anim_segments.clear();
    EXPECT_FALSE(fp_charged_attack_time(spec, 0.3f, true));
}

}  // namespace
}  // namespace gs_client
