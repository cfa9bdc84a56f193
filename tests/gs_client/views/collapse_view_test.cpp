/*
 * Checks how floor-collapse events become decals and hidden meshes, first through the tint
 * function alone and then through the whole update on a bare world. The second test fills that
 * world by hand with the stores, the clock, a zone and named meshes, then calls
 * collapse_view_update three times. The same FrameEvents resource feeds each call, so its list is
 * replaced or emptied in between, and the decals of the first call live on until the virtual clock
 * reaches their expiry.
 */
#include "gs_client/views/collapse_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gs_client {
namespace {

TEST(CollapseView, DecalColourScalesTheBrightestChannelToOne) {
    struct Case {
        std::array<float, 3> in;
        glm::vec4 want;
    };
    // The brightest channel is the divisor: 0.5, 0.25, 0 is divided by 0.5. Black has no brightest
    // channel to divide by and must stay black. A NaN must not become the divisor, so 0.2 and 0.1
    // are scaled by 0.2 to 1 and 0.5.
    const Case cases[] = {
        {{0.5f, 0.25f, 0.0f}, {1.0f, 0.5f, 0.0f, 0.45f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.45f}},
        {{NAN, 0.2f, 0.1f}, {NAN, 1.0f, 0.5f, 0.45f}},
    };
    for (const auto& c : cases) {
        const glm::vec4 got = collapse_decal_color(c.in);
        // Starts at the second channel because a comparison with NaN fails even when both sides
        // are NaN; the first channel is compared below when a number is expected.
        for (int i = 1; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6f);
        if (!std::isnan(c.want[0])) {
            EXPECT_NEAR(got[0], c.want[0], 1e-6f);
        }
    }
}

}  // namespace
}  // namespace gs_client

#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_client {
namespace {

TEST(CollapseView, WarningLaysDecalsThatExpireAndStagesHideTheirMeshes) {
    whorl::World world;
    world.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    world.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    world.insert_resource(whorl::VirtualTime{});
    world.insert_resource(FrameEvents{});
    auto cfg = std::make_shared<gs_sim::CollapseDef>();
    // Centre in centimetres, then the sizes. Two entries mean two decal entities for one warning.
    cfg->decals = {{100.0f, 200.0f, 0.0f, 50.0f, 50.0f}, {0.0f, 0.0f, 0.0f, 10.0f, 10.0f}};
    cfg->decal_secs = 2.0f;
    cfg->decal_color = {0.8f, 0.4f, 0.0f};
    // Both stages carry index 1, so the fall event below could match either; the meshes show which
    // one was taken.
    cfg->view_stages = {{1, "SM_Floor_A", {}, {}}, {1, "SM_Floor_B", {}, {}}};
    gs_sim::FloorCollapse zone;
    zone.id = 3;
    zone.config = cfg;
    zone.offset = glm::vec3(0.0f, 0.0f, 100.0f);
    world.spawn(zone);
    auto a1 = world.spawn(whorl::gfx::GltfMeshName{"SM_Floor_A"}, whorl::Visibility::Inherited);
    auto a2 = world.spawn(whorl::gfx::GltfMeshName{"SM_Floor_A"}, whorl::Visibility::Inherited);
    auto b = world.spawn(whorl::gfx::GltfMeshName{"SM_Floor_B"}, whorl::Visibility::Inherited);
    gs_sim::SimEvent warn;
    warn.kind = gs_sim::SimEventKind::CollapsePhase;
    warn.bytes[0] = 1;
    warn.u32s[0] = 3;
    gs_sim::SimEvent other = warn;
    other.u32s[0] = 99;  // an unknown zone: skipped
    world.resource_mut<FrameEvents>().events = {warn, other};
    collapse_view_update(world);
    std::vector<glm::vec3> at;
    whorl::query<const CollapseDecal&, const whorl::Transform&>(world).for_each(
        [&](const CollapseDecal& d, const whorl::Transform& t) {
            // The clock still stands at 0, so the expiry is 0 + 2 seconds.
            EXPECT_FLOAT_EQ(d.expiry, 2.0f);
            at.push_back(t.translation);
        });
    ASSERT_EQ(at.size(), 2u);
    // The tint, scaled to (1, 0.5, 0) in sRGB, is linear by the sRGB curve:
    // 0.5 is 0.2140 there (a power of 2.2 would give 0.2176).
    whorl::query<const CollapseDecal&, const whorl::gfx::MeshMaterial3d&>(world).for_each(
        [&](const CollapseDecal&, const whorl::gfx::MeshMaterial3d& m) {
            const auto* mat = world.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(m.handle);
            ASSERT_NE(mat, nullptr);
            EXPECT_NEAR(mat->base_color.r, 1.0f, 1e-5f);
            EXPECT_NEAR(mat->base_color.g, 0.21404f, 1e-4f);
            EXPECT_NEAR(mat->base_color.b, 0.0f, 1e-6f);
            EXPECT_NEAR(mat->base_color.a, 0.45f, 1e-6f);
        });
    // The simulation has z up and centimetres, the view y up and metres: (100, 200, 0) plus the
    // zone's offset of 100 in z becomes (1, 1 + 0.12, 2).
    EXPECT_NEAR(at[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(at[0].y, 1.12f, 1e-6f);  // 12 cm above the floor
    EXPECT_NEAR(at[0].z, 2.0f, 1e-6f);
    // The first view stage of index 1 only.
    gs_sim::SimEvent fall;
    fall.kind = gs_sim::SimEventKind::CollapseStage;
    fall.bytes[0] = 1;
    fall.u32s[0] = 3;
    world.resource_mut<FrameEvents>().events = {fall};
    collapse_view_update(world);
    EXPECT_EQ(*world.get<whorl::Visibility>(a1), whorl::Visibility::Hidden);
    EXPECT_EQ(*world.get<whorl::Visibility>(a2), whorl::Visibility::Hidden);
    EXPECT_EQ(*world.get<whorl::Visibility>(b), whorl::Visibility::Inherited);
    // Expiry on the virtual clock.
    world.resource_mut<FrameEvents>().events.clear();
    // Exactly the lifetime, so a decal must go when the clock equals its expiry, not first when it
    // has passed it.
    world.resource_mut<whorl::VirtualTime>().time.advance_by(whorl::Duration::from_millis(2000));
    collapse_view_update(world);
    std::size_t left = 0;
    whorl::query<const CollapseDecal&>(world).for_each([&](const CollapseDecal&) { ++left; });
    EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace gs_client
