#include "gs_client/effects/skill_vfx.hpp"

#include <gtest/gtest.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/effects/effects.hpp"
#include "whorl/commands.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_client {
namespace {

SkillVfxTrigger entry(std::string effect, SkillVfxSocket socket) {
    SkillVfxTrigger t;
    t.effect = std::move(effect);
    t.socket = socket;
    t.phase = {SkillVfxPhaseTag::BuffSelf, {}};
    return t;
}

TEST(SkillVfxSpawnEntry, TheMapsPositionOrAFirstPersonSocket) {
    whorl::World world;
    EffectLibrary lib;
    for (const char* n : {"left", "right", "tip", "root", "head", "plain"}) lib.effects[n] = {};
    world.insert_resource(lib);
    const auto camera = world.spawn(PlayerCamera{}, whorl::GlobalTransform{});
    SkillVfxContext cx;
    cx.local = gs_sim::SimId{1};
    cx.library = &world.resource<EffectLibrary>();
    cx.world = &world;
    cx.camera = camera;
    whorl::CommandBuffer cmd(world);
    const SkillVfxPositions none;
    using S = SkillVfxSocket;
    // The local player, missing from the map: hand and tip effects still
    // hang on the camera; those at the root, the head or no socket do not.
    for (auto [name, socket, spawned] : {std::tuple{"left", S::LeftHand, true}, std::tuple{"right", S::RightHand, true},
                                         std::tuple{"tip", S::Tip, true}, std::tuple{"root", S::Root, false},
                                         std::tuple{"head", S::Head, false}, std::tuple{"plain", S::Other, false}})
        EXPECT_EQ(skill_vfx_spawn_entry(cx, cmd, gs_sim::SimId{1}, none, entry(name, socket)).has_value(), spawned)
            << name;
    // Another actor missing from the map gets nothing, even on a hand.
    EXPECT_FALSE(skill_vfx_spawn_entry(cx, cmd, gs_sim::SimId{2}, none, entry("left", S::LeftHand)));
    // Two entries of one actor in the map both stand at its position.
    const SkillVfxPositions at{{gs_sim::SimId{2}, glm::vec3(100, 200, 300)}};
    auto a = skill_vfx_spawn_entry(cx, cmd, gs_sim::SimId{2}, at, entry("plain", S::Other));
    auto b = skill_vfx_spawn_entry(cx, cmd, gs_sim::SimId{2}, at, entry("head", S::Head));
    cmd.apply(world);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(world.get<whorl::Transform>(*a)->translation.y, 3.0f, 1e-5f);
    EXPECT_NEAR(world.get<whorl::Transform>(*b)->translation.y, 3.6f, 1e-5f);
    EXPECT_EQ(world.get<whorl::Parent>(*a), nullptr);
}

}  // namespace
}  // namespace gs_client
