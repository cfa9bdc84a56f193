#include "gs_client/views/throwables_view.hpp"

#include <gtest/gtest.h>

#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/world.hpp"

namespace gs_client {
namespace {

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

}  // namespace
}  // namespace gs_client
