/*
 * Checks how a World is turned into the list of work for one frame, without opening a window. Most
 * tests fill a Scene, call plan_frame with a viewport size and scale, and inspect the plan it
 * returns. The plan is linked by index: a batch names a run of draws in the opaque list, a draw or
 * batch names a light set, and a light set holds indices into the list of lights. Transforms are
 * written straight into GlobalTransform, since no schedule runs here to derive them. The first
 * test covers world_to_viewport on its own.
 */
#include "whorl/gfx/render_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "whorl/query.hpp"
#include "whorl/transform.hpp"

using namespace whorl;
using namespace whorl::gfx;

namespace {

// The camera stands at z 10 and looks down -Z, so the world origin is 10 ahead of it. Results are
// in logical pixels, the physical size divided by the scale factor, with y growing downwards. A
// point outside the depth range gives no result instead of a clamped one: z -200 is 210 away,
// beyond the far plane at 100.
TEST(WorldToViewport, PerspectiveAndOrthographicInLogicalPixels) {
    glm::mat4 cam = Transform::from_translation({0, 0, 10}).matrix();
    Projection persp{Perspective{.fov_y = 1.0f, .near = 0.1f, .far = 100.0f}};
    auto v = camera_view(cam, persp, glm::vec2(800, 600), 2.0f);
    auto centre = world_to_viewport(v, glm::vec3(0, 0, 0));
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 200.0f, 1e-3f);  // 800 physical px are 400 logical
    EXPECT_NEAR(centre->y, 150.0f, 1e-3f);
    auto up = world_to_viewport(v, glm::vec3(0, 1, 0));
    ASSERT_TRUE(up);
    EXPECT_LT(up->y, 150.0f) << "up in the world is up on screen";
    EXPECT_FALSE(world_to_viewport(v, glm::vec3(0, 0, 20))) << "behind the camera";
    EXPECT_FALSE(world_to_viewport(v, glm::vec3(0, 0, -200))) << "past the far plane";

    Projection ortho{Orthographic{.min_width = 4.0f, .min_height = 4.0f}};
    auto o = camera_view(cam, ortho, glm::vec2(800, 400), 1.0f);
    // 2:1 viewport: at least 4 x 4 means 8 x 4 units shown.
    auto right = world_to_viewport(o, glm::vec3(4, 0, 0));
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->x, 800.0f, 1e-2f);
    // Half of the 4 units of height is 2, so this point sits on the top edge, which is row 0.
    auto top = world_to_viewport(o, glm::vec3(0, 2, 0));
    EXPECT_NEAR(top->y, 0.0f, 1e-2f);
}

// A small world with one cube mesh, an opaque and a blended material, and one camera. The camera's
// GlobalTransform is the identity, so it sits at the origin looking down -Z: negative z is ahead
// of it and positive z is behind.
struct Scene {
    World w;
    Handle<Mesh> cube;
    Handle<StandardMaterial> opaque, glass;
    Scene() {
        // The asset stores have to be in the World before the handles below can be made from them.
        w.insert_resource(Assets<Mesh>());
        w.insert_resource(Assets<StandardMaterial>());
        // cuboid takes half sizes, so this is a cube of side 1.
        cube = w.resource_mut<Assets<Mesh>>().add(cuboid(glm::vec3(0.5f)));
        opaque = w.resource_mut<Assets<StandardMaterial>>().add(StandardMaterial{});
        StandardMaterial g;
        g.alpha_mode = AlphaMode::Blend;
        glass = w.resource_mut<Assets<StandardMaterial>>().add(g);
        w.spawn(Transform{}, GlobalTransform{}, Camera3d{}, Projection{});
    }
    Entity put(glm::vec3 at, const Handle<StandardMaterial>& m) {
        return w.spawn(Transform::from_translation(at), GlobalTransform{Transform::from_translation(at).matrix()},
                       Mesh3d{cube}, MeshMaterial3d{m});
    }
    // A cube under an additive custom material, one material for all.
    Entity put_effect(glm::vec3 at) {
        // The store and the material are made on first use, so a scene that never calls this has
        // no CustomMaterial store at all and plan_frame has to work without it.
        if (effect.is_null()) {
            w.insert_resource(Assets<CustomMaterial>());
            CustomMaterial cm;
            cm.blend = CustomBlend::Additive;
            effect = w.resource_mut<Assets<CustomMaterial>>().add(cm);
        }
        return w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, Mesh3d{cube},
                       MeshCustomMaterial{effect});
    }
    // Null until the first put_effect, then shared by all effects in the scene.
    Handle<CustomMaterial> effect;
};

// Opaque draws are expected nearest first and blended ones farthest first, as blending needs what
// lies behind to be drawn already. The cubes are spawned out of order, far before near, so the
// order must come from the plan.
TEST(RenderPlan, OrdersCullsAndSkipsHidden) {
    Scene s;
    Entity far = s.put({0, 0, -20}, s.opaque);
    Entity near = s.put({0, 0, -5}, s.opaque);
    Entity behind = s.put({0, 0, 20}, s.opaque);
    Entity forced = s.put({0, 0, 20}, s.opaque);
    // Placed exactly like the culled cube before it, so this component alone decides that it is
    // drawn.
    s.w.insert(forced, NoFrustumCulling{});
    Entity hidden = s.put({0, 0, -6}, s.opaque);
    s.w.insert(hidden, InheritedVisibility{false});
    Entity g_far = s.put({1, 0, -30}, s.glass);
    Entity g_near = s.put({1, 0, -8}, s.glass);
    Entity lamp = s.w.spawn(GlobalTransform{}, PointLight{}, InheritedVisibility{false});
    s.w.spawn(GlobalTransform{}, PointLight{});
    (void)behind;
    (void)lamp;
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    std::vector<Entity> opaque;
    for (const auto& d : plan->opaque) opaque.push_back(d.entity);
    // The forced cube is 20 behind the eye and comes last. Sorted by signed depth along the view
    // it would come first.
    EXPECT_EQ(opaque, (std::vector<Entity>{near, far, forced}));
    ASSERT_EQ(plan->opaque_batches.size(), 1u) << "one mesh and material: one instanced batch";
    EXPECT_EQ(plan->opaque_batches[0].count, 3u);
    ASSERT_EQ(plan->transparent.size(), 2u);
    EXPECT_EQ(plan->transparent[0].entity, g_far);
    EXPECT_EQ(plan->transparent[1].entity, g_near);
    EXPECT_EQ(plan->lights.size(), 1u) << "a hidden light lights nothing";
}

TEST(RenderPlan, AtMostSixteenLightsPerDrawNearestFirstAndFourShadowed) {
    Scene s;
    Entity box = s.put({0, 0, -1}, s.opaque);
    for (int i = 0; i < 20; ++i) {
        PointLight l;
        l.shadows_enabled = true;
        // The lights are spawned farthest first: i = 0 stands at z -20 and i = 19 at z -1, where
        // the box is. Spawn order therefore cannot pass for nearest first.
        glm::vec3 at(0, 0, -static_cast<float>(20 - i));
        s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, l);
    }
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_EQ(plan->lights.size(), 20u) << "every shown light is listed";
    ASSERT_EQ(plan->opaque.size(), 1u);
    EXPECT_EQ(plan->opaque[0].entity, box);
    const auto& set = plan->light_sets[plan->opaque[0].light_set];
    ASSERT_EQ(set.size(), kMaxLightsPerDraw);
    EXPECT_NEAR(plan->lights[set[0]].position.z, -1.0f, 1e-5f) << "the light inside the box first";
    // Sixteen lights from z -1 onwards end at z -16; the four at -17 to -20 are left out of the
    // set, though they stay in the list of lights.
    EXPECT_NEAR(plan->lights[set[15]].position.z, -16.0f, 1e-5f);
    // All twenty lights ask for shadows, but only four are granted them, and the list of shadow
    // views must agree with the flags.
    int shadowed = 0;
    for (const auto& l : plan->lights) shadowed += l.shadows;
    EXPECT_EQ(shadowed, 4);
    EXPECT_EQ(plan->shadows.size(), 4u);
    // Point intensity is power over 4 pi.
    EXPECT_NEAR(plan->lights[set[0]].color.x, 800.0f / (4.0f * 3.14159265f), 1e-2f);
}

// The two left cubes are about 2.2 from the lamp between them, and the right cube is 2 from its
// own, all within the range of 5. The lone cube is over 14 from either lamp, so only the
// directional light is left for it.
TEST(RenderPlan, LightSetsFollowRangeAndSplitBatches) {
    Scene s;
    Entity left = s.put({-15, 0, -60}, s.opaque);
    Entity left2 = s.put({-13, 0, -60}, s.opaque);
    Entity right = s.put({15, 0, -60}, s.opaque);
    Entity lone = s.put({0, 0, -60}, s.opaque);
    auto lamp = [&](glm::vec3 at, float range) {
        PointLight l;
        l.range = range;
        s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, l);
    };
    lamp({-14, 2, -60}, 5.0f);
    lamp({15, 2, -60}, 5.0f);
    lamp({15, 40, -60}, 5.0f);  // reaches nothing
    // Spawned after the lamps, yet expected at index 0 of the list of lights.
    s.w.spawn(GlobalTransform{}, DirectionalLight{});
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->lights.size(), 4u);
    EXPECT_EQ(plan->lights[0].kind, LightItem::Kind::Directional) << "directional lights first";
    auto set_of = [&](Entity e) {
        for (const auto& d : plan->opaque) {
            if (d.entity == e) return plan->light_sets[d.light_set];
        }
        return std::vector<std::uint32_t>{99};
    };
    // Turns a draw's light indices into the x positions of the lights, so the checks do not depend
    // on the order the lamps got in the list. The directional light has no meaningful position and
    // is written as 0.
    auto near_pos = [&](Entity e) {
        std::vector<float> xs;
        for (auto i : set_of(e)) xs.push_back(plan->lights[i].kind == LightItem::Kind::Directional ? 0.0f : plan->lights[i].position.x);
        return xs;
    };
    EXPECT_EQ(near_pos(left), (std::vector<float>{0.0f, -14.0f}));
    EXPECT_EQ(near_pos(left2), (std::vector<float>{0.0f, -14.0f}));
    EXPECT_EQ(near_pos(right), (std::vector<float>{0.0f, 15.0f}));
    EXPECT_EQ(near_pos(lone), (std::vector<float>{0.0f})) << "only the directional light reaches it";
    // One mesh and material, three light sets: three batches, the shared set instanced.
    ASSERT_EQ(plan->opaque_batches.size(), 3u);
    // The order of the batches is not part of the check, so the counts are sorted. The pair is the
    // two left cubes, which share a light set; a batch is an unbroken run, so they must also stand
    // side by side in the opaque list.
    std::vector<std::size_t> counts;
    for (const auto& b : plan->opaque_batches) {
        counts.push_back(b.count);
        for (std::size_t i = 0; i < b.count; ++i) EXPECT_EQ(plan->opaque[b.first + i].light_set, b.light_set);
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 2}));
}

// The depth pre-pass takes the large opaque draws of few triangles that
// reach across the eye's height (walls), on a single-sampled target only.
TEST(RenderPlan, TheDepthPrepassTakesTheWallsAcrossTheEyesHeight) {
    // The same scene is planned with one sample and with four, so the sample count is the only
    // reason for the second result to differ.
    for (const std::uint8_t samples : {std::uint8_t{1}, std::uint8_t{4}}) {
        Scene s;
        auto& meshes = s.w.resource_mut<Assets<Mesh>>();
        // Half sizes again: the wall is 6 wide and 4 high. Centred at y 0.5 it spans -1.5 to 2.5,
        // across the eye's height of 0. The other draws each fail one condition, so a condition
        // that stops being applied lets an extra entity into the pre-pass.
        auto wall_mesh = meshes.add(cuboid({3.0f, 2.0f, 0.25f}));
        auto slab_mesh = meshes.add(cuboid({3.0f, 0.25f, 3.0f}));
        auto round_mesh = meshes.add(cylinder(1.0f, 2.0f, 200));  // large, but many triangles
        auto small_mesh = meshes.add(cuboid(glm::vec3(0.3f)));
        auto cut = StandardMaterial{};
        cut.alpha_mode = AlphaMode::Mask;
        auto grate = s.w.resource_mut<Assets<StandardMaterial>>().add(cut);
        auto spawn = [&](const Handle<Mesh>& m, const Handle<StandardMaterial>& mat, glm::vec3 at) {
            return s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, Mesh3d{m}, MeshMaterial3d{mat});
        };
        const Entity wall = spawn(wall_mesh, s.opaque, {0, 0.5f, -8});
        spawn(slab_mesh, s.opaque, {0, -2.0f, -6});     // a floor, wholly below the eye
        spawn(meshes.add(cuboid({3.0f, 2.0f, 0.25f})), s.opaque, {0, 3.0f, -12});  // wholly above it
        spawn(small_mesh, s.opaque, {1, 0, -4});        // across it, but small
        spawn(round_mesh, s.opaque, {-4, 0, -10});      // across it, of many triangles
        spawn(wall_mesh, grate, {4, 0, -9});            // a cut-out
        // The plan reads the sample count from the camera, so it has to be set before plan_frame
        // is called.
        auto& cams = s.w.store<Camera3d>();
        for (std::uint32_t c = 0; c < cams.slot_count(); ++c) cams.at(c).msaa_samples = samples;
        auto plan = plan_frame(s.w, glm::vec2(200, 200), 1.0f);
        ASSERT_TRUE(plan);
        std::vector<Entity> prepass;
        // The pre-pass holds batches that point into the opaque list, not draws of its own, so the
        // entities are looked up through first and count.
        for (const auto& b : plan->depth_prepass) {
            for (std::size_t i = 0; i < b.count; ++i) prepass.push_back(plan->opaque[b.first + i].entity);
        }
        if (samples == 1) {
            EXPECT_EQ(prepass, std::vector<Entity>{wall});
        } else {
            EXPECT_TRUE(prepass.empty());
        }
    }
}

// A slab under a grid of lamps, seen from above at a slant, from low over
// it and from just over its top (the top seen edge on): its cells are cut
// into screen tiles. Each point of the slab is drawn by exactly one of its
// draw's batches, and that batch has every lamp of the draw's set that
// reaches the point, in the set's order.
TEST(RenderPlan, ALightTileKeepsEveryLightThatReachesItsPixels) {
    // The last two numbers are lower bounds on the scissored batches and on the sample points
    // found on screen. They keep the checks further down from passing because nothing was tiled or
    // seen.
    struct View {
        const char* name;
        glm::vec3 eye, towards;
        std::size_t tiles, seen;  // at least
    };
    // The slab's top is at y 0.25, so the edge-on eye at 0.252 is only 0.002 above it and the top
    // shrinks to almost a line on screen.
    const View views[] = {{"from above", {0, 14, 22}, {0, -14, -30}, 5, 2000},
                          {"low", {0.3f, 0.85f, 18}, {0.1f, -0.08f, -1}, 5, 1000},
                          {"edge on", {0.3f, 0.252f, 10}, {0.05f, -0.0008f, -1}, 5, 1000}};
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Scene s;
        auto slab = s.w.resource_mut<Assets<Mesh>>().add(cuboid({20.0f, 0.25f, 20.0f}));
        // Sixty-four lamps in a grid 5 apart, from -17.5 to 17.5 both ways. Ranges cycle through
        // 4, 5 and 6 and heights alternate between 0.5 and 1, so neighbouring tiles do not all
        // need the same lamps.
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                PointLight l;
                l.range = 4.0f + static_cast<float>((i + j) % 3);
                const glm::vec3 at(5.0f * static_cast<float>(i) - 17.5f, 0.5f + 0.5f * static_cast<float>(j % 2),
                                   5.0f * static_cast<float>(j) - 17.5f);
                s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, l);
            }
        }
        s.w.spawn(GlobalTransform{}, Mesh3d{slab}, MeshMaterial3d{s.opaque});
        // The cameras are collected first and despawned afterwards, so the store does not change
        // while it is being walked. An empty slot has a null entity and is passed over.
        std::vector<Entity> cameras;  // the scene's own looks the other way
        auto& cams = s.w.store<Camera3d>();
        for (std::uint32_t c = 0; c < cams.slot_count(); ++c) {
            if (!cams.entity_at(c).is_null()) cameras.push_back(cams.entity_at(c));
        }
        for (Entity c : cameras) s.w.despawn(c);
        Transform eye = Transform::from_translation(view.eye);
        // quatLookAt turns -Z towards the given direction and needs it to be of unit length.
        eye.rotation = glm::quatLookAt(glm::normalize(view.towards), glm::vec3(0, 1, 0));
        s.w.spawn(GlobalTransform{eye.matrix()}, Camera3d{}, Projection{});
        const glm::vec2 viewport(640, 360);
        auto plan = plan_frame(s.w, viewport, 1.0f);
        ASSERT_TRUE(plan);
        std::size_t tiles = 0, shortened = 0;
        for (const auto& b : plan->opaque_batches) {
            if (!b.scissored) continue;
            ++tiles;
            // The draw's own set lists the lamps for the whole cell, and the batch's set those for
            // its tile. A tile with fewer lamps than its draw is what makes the cutting
            // worthwhile, so at least one is demanded below.
            const auto& whole = plan->light_sets[plan->opaque[b.first].light_set];
            const auto& part = plan->light_sets[b.light_set];
            shortened += part.size() < whole.size();
            // In the set's order: a subsequence of it.
            auto at = whole.begin();
            // Each search starts just after the previous match, which tests order as well as
            // membership. With a whole set of 3, 7, 9, a part of 3, 9 passes, while 9, 3 fails
            // because nothing is left after 9.
            for (std::uint32_t l : part) {
                at = std::find(at, whole.end(), l);
                ASSERT_NE(at, whole.end()) << "a tile's lights are its draw's, in their order";
                ++at;
            }
        }
        EXPECT_GE(tiles, view.tiles);
        EXPECT_GT(shortened, 0u);
        // The scissor holds x, y, width and height. The far edges are excluded, so a pixel on the
        // border of two adjoining tiles belongs to one of them only.
        auto in_scissor = [](const DrawBatch& b, glm::vec2 px) {
            return !b.scissored || (px.x >= static_cast<float>(b.scissor.x) &&
                                    px.x < static_cast<float>(b.scissor.x + b.scissor.z) &&
                                    px.y >= static_cast<float>(b.scissor.y) &&
                                    px.y < static_cast<float>(b.scissor.y + b.scissor.w));
        };
        // Both ends of the clip box are included and neighbouring cells overlap by a thin seam, so
        // a point there can be in two cells.
        auto in_cell = [](const DrawItem& d, glm::vec3 p) {
            return !d.clipped || (glm::all(glm::greaterThanEqual(p, d.clip.min)) &&
                                  glm::all(glm::lessThanEqual(p, d.clip.max)));
        };
        // Every lamp of the draw's set that reaches `p` is in the batch's.
        auto keeps_the_lamps_at = [&](const DrawBatch& b, glm::vec3 p) {
            const auto& part = plan->light_sets[b.light_set];
            for (std::uint32_t l : plan->light_sets[plan->opaque[b.first].light_set]) {
                const LightItem& light = plan->lights[l];
                // A lamp exactly at its range counts as not reaching the point.
                if (glm::length(light.position - p) >= light.range) continue;
                if (std::find(part.begin(), part.end(), l) == part.end()) return false;
            }
            return true;
        };
        std::size_t seen = 0;
        // Walks a grid of points over the slab's top face. The uneven steps spread the samples
        // across cells and tiles instead of hitting the same spot in each.
        for (float x = -19.9f; x < 20.0f; x += 0.37f) {
            for (float z = -19.9f; z < 20.0f; z += 0.41f) {
                const glm::vec3 p(x, 0.25f, z);
                const glm::vec4 c = plan->view.view_projection * glm::vec4(p, 1.0f);
                // Drops points behind the eye or before the near plane, so w is positive in the
                // divide that follows.
                if (c.z < -c.w) continue;
                // Maps -1 to 1 onto the viewport without flipping y, so rows count from the bottom
                // here, as the scissor does. This differs from world_to_viewport, whose y grows
                // downwards.
                const glm::vec2 px = (glm::vec2(c) / c.w * 0.5f + 0.5f) * viewport;
                if (px.x < 0 || px.y < 0 || px.x >= viewport.x || px.y >= viewport.y) continue;
                std::size_t drawn_by = 0;
                // Looks for the batches that would draw this point: its cell's clip box must hold
                // the point and its scissor the pixel. None would leave a hole in the slab, and
                // more than two would mean that tiles of one cell overlap.
                for (const auto& b : plan->opaque_batches) {
                    if (!in_cell(plan->opaque[b.first], p) || !in_scissor(b, px)) continue;
                    ++drawn_by;
                    EXPECT_TRUE(keeps_the_lamps_at(b, p)) << "a lamp reaching (" << x << ", " << z
                                                          << ") is left out of its tile";
                }
                // Once, or twice on the seam of two cells.
                EXPECT_GE(drawn_by, 1u) << x << ", " << z;
                EXPECT_LE(drawn_by, 2u) << x << ", " << z;
                seen += drawn_by > 0;
            }
        }
        EXPECT_GE(seen, view.seen);
    }
}

// The long slab is 40 by 8 and is cut along x only. The short one is 10 long and must stay whole,
// as must the long one that no lamp reaches: both length and lights are needed for a cut.
TEST(RenderPlan, ALongDrawUnderManyLightsGoesInCellsWithTheirOwnLights) {
    Scene s;
    auto slab = s.w.resource_mut<Assets<Mesh>>().add(cuboid({20.0f, 0.25f, 4.0f}));
    auto short_slab = s.w.resource_mut<Assets<Mesh>>().add(cuboid({5.0f, 0.25f, 4.0f}));
    auto spawn = [&](const Handle<Mesh>& m, glm::vec3 at) {
        return s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, Mesh3d{m},
                         MeshMaterial3d{s.opaque});
    };
    // Eight lamps 5 m apart along the long slab, reaching 5 m.
    for (int i = 0; i < 8; ++i) {
        PointLight l;
        l.range = 5.0f;
        s.w.spawn(GlobalTransform{Transform::from_translation({5.0f * static_cast<float>(i) - 17.5f, 1.0f, -20.0f}).matrix()}, l);
    }
    Entity cut = spawn(slab, {0, 0, -20});
    Entity whole = spawn(short_slab, {0, 0, -20});  // under as many lamps, but short
    Entity few = spawn(slab, {0, 0, -60});            // long, but no lamp reaches it
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    // These point into plan->opaque, which must not change while they are in use.
    std::vector<const DrawItem*> cells;
    int whole_draws = 0, few_draws = 0;
    for (const auto& d : plan->opaque) {
        if (d.entity == cut) cells.push_back(&d);
        whole_draws += d.entity == whole && !d.clipped;
        few_draws += d.entity == few && !d.clipped;
    }
    EXPECT_EQ(whole_draws, 1);
    EXPECT_EQ(few_draws, 1);
    // Five 8 m cells along x; the outer two are out of the 45-degree view.
    ASSERT_EQ(cells.size(), 3u);
    // The plan's order is not by x, so the cells are put from left to right to match the index in
    // the checks below.
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->clip.min.x < b->clip.min.x; });
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const DrawItem& c = *cells[i];
        EXPECT_TRUE(c.clipped);
        // Without the seam, the three cells run from -12 to -4, -4 to 4 and 4 to 12; the seam
        // widens each at both ends so that neighbours overlap. The view is under 10 wide to either
        // side at the slab's far edge, z -24, which is why the cells beyond 12 are gone.
        EXPECT_NEAR(c.clip.min.x, -12.0f + 8.0f * static_cast<float>(i) - kLightCellSeam, 1e-4f);
        EXPECT_NEAR(c.clip.max.x, -4.0f + 8.0f * static_cast<float>(i) + kLightCellSeam, 1e-4f);
        EXPECT_LE(c.clip.min.y, -0.25f) << "an axis shorter than a cell is not cut";
        EXPECT_GE(c.clip.max.z, -16.0f);
        // The lamps within reach of the cell, nearest first; none else.
        std::vector<float> xs;
        for (auto li : plan->light_sets[c.light_set]) xs.push_back(plan->lights[li].position.x);
        const float mid = 0.5f * (c.clip.min.x + c.clip.max.x);
        std::vector<float> want;
        for (int l = 0; l < 8; ++l) {
            const float x = 5.0f * static_cast<float>(l) - 17.5f;
            // A lamp at y 1 is 0.75 above the slab's top, so its sphere of radius 5 reaches
            // sqrt(25 - 0.5625), about 4.94, sideways at that height. Adding the half cell of 4
            // and the seam gives the limit. For the middle cell the lamps at -7.5, -2.5, 2.5 and
            // 7.5 are in, and those at 12.5 either way are out.
            if (std::abs(x - mid) < 4.0f + kLightCellSeam + std::sqrt(25.0f - 0.75f * 0.75f)) want.push_back(x);
        }
        // The set comes nearest first while the wanted list was built by rising x, so both are
        // compared in x order.
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, want) << "cell " << i;
        EXPECT_LT(xs.size(), 8u);
    }
    // Each cell is its own batch: its clip box goes with its draw.
    for (const auto& b : plan->opaque_batches) {
        if (plan->opaque[b.first].clipped) {
            EXPECT_EQ(b.count, 1u);
        }
    }
}

// Casters are chosen by the light's reach, not by the camera's view: a cube behind the eye can
// still throw a shadow into the picture. The light is at z -2 with range 8, so the cube at z 2 is
// 4 away and counts, while the one at -40 is 38 away and does not.
TEST(RenderPlan, ShadowCastersAreThoseInTheLightsReachSeenOrNot) {
    Scene s;
    Entity behind = s.put({0, 0, 2}, s.opaque);  // behind the camera, under the light's reach
    Entity seen = s.put({0, 0, -4}, s.opaque);
    Entity far = s.put({0, 0, -40}, s.opaque);  // seen but out of the light's reach
    Entity off = s.put({0, 0, -5}, s.opaque);
    // This cube is in view and 3 from the light, so only the Off setting keeps it out of the
    // casters.
    s.w.insert(off, ShadowCasting::Off);
    PointLight l;
    l.shadows_enabled = true;
    l.range = 8.0f;
    s.w.spawn(GlobalTransform{Transform::from_translation({0, 0, -2}).matrix()}, l);
    // At z 50 with range 8 the light covers 42 to 58, all behind the eye.
    PointLight unseen = l;  // its whole reach is behind the camera
    s.w.spawn(GlobalTransform{Transform::from_translation({0, 0, 50}).matrix()}, unseen);
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->shadows.size(), 1u) << "a light whose reach is out of view needs no cube";
    const auto& sv = plan->shadows[0];
    EXPECT_EQ(plan->lights[sv.light].shadow_cube, 0);
    std::vector<Entity> casters;
    for (const auto& d : sv.casters) casters.push_back(d.entity);
    // The order of the casters is not part of the check, so both lists are sorted before they are
    // compared.
    std::sort(casters.begin(), casters.end());
    std::vector<Entity> want{behind, seen};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(casters, want);
    (void)far;
    int unseen_cubes = 0;
    // A negative shadow_cube means the light has no cube. The unseen light is still in the list of
    // lights, just without one.
    for (const auto& li : plan->lights) unseen_cubes += li.shadow_cube < 0;
    EXPECT_EQ(unseen_cubes, 1);
}

TEST(RenderPlan, BlendedCustomDrawsSortWithTheStandardOnes) {
    Scene s;
    auto put_custom = [&](glm::vec3 at) { return s.put_effect(at); };
    // Glass and effects alternate in depth, at 30, 20, 10 and 5, so drawing one kind after the
    // other could not give the expected order.
    Entity g_far = s.put({0, 0, -30}, s.glass);
    Entity c_mid = put_custom({0, 0, -20});
    Entity g_near = s.put({0, 0, -10}, s.glass);
    Entity c_near = put_custom({0, 0, -5});
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    std::vector<Entity> order;
    for (const auto& d : plan->transparent) order.push_back(d.entity);
    EXPECT_EQ(order, (std::vector<Entity>{g_far, c_mid, g_near, c_near}));
    // The custom handle tells the two kinds apart in the shared list: it is set for an effect and
    // null for a standard draw.
    EXPECT_FALSE(plan->transparent[1].custom.is_null());
    EXPECT_TRUE(plan->transparent[0].custom.is_null());
}

// The depth copy is made where the blended custom draws may show: none
// without a camera that keeps one, or when every such draw is out of view
// (drawn anyway: effects skip frustum culling), else the pixels their boxes
// cover.
TEST(RenderPlan, TheDepthCopyCoversTheBlendedCustomDrawsInView) {
    Scene s;
    auto put_custom = [&](glm::vec3 at) {
        const Entity e = s.put_effect(at);
        // This keeps the effect in the plan even out of view, so the copy's rectangle cannot rely
        // on culling and has to test the box against the view itself.
        s.w.insert(e, NoFrustumCulling{});
        return e;
    };
    s.put({0, 0, -10}, s.glass);
    put_custom({0, 0, 20});
    // Sets the flag on the camera and plans afresh, so each call also sees the effects spawned
    // since the last one.
    auto copy_rect = [&](bool keeps) {
        query<Camera3d&>(s.w).for_each([&](Camera3d& cam) { cam.depth_copy = keeps; });
        auto plan = plan_frame(s.w, glm::vec2(200, 100), 1.0f);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a lambda that returns one. The next line copes with a missing plan.
        EXPECT_TRUE(plan);
        return plan ? plan->depth_copy_rect : std::nullopt;
    };
    EXPECT_FALSE(copy_rect(true)) << "the only effect is behind the camera, the glass reads no copy";
    put_custom({3, 0, -10});
    // The visible effect is already there, so the flag alone makes the difference between this
    // call and the next.
    EXPECT_FALSE(copy_rect(false)) << "the camera keeps no copy";
    const auto r = copy_rect(true);
    ASSERT_TRUE(r);
    // The unit cube 3 to the right of the axis, 10 ahead (its near face at
    // 9.5): from x 2.5 to 3.5 and y -0.5 to 0.5 at 9.5 to 10.5.
    const auto view = camera_view(glm::mat4(1.0f), Projection{}, glm::vec2(200, 100), 1.0f);
    // The near face at 9.5 projects farthest from the axis, so its right corner tests the outer
    // edge. The left corner of the far face, at 10.5, lies closest to the axis and tests the inner
    // edge.
    for (glm::vec3 corner : {glm::vec3(2.5f, -0.5f, -9.5f), glm::vec3(3.5f, 0.5f, -9.5f), glm::vec3(2.5f, 0.5f, -10.5f)}) {
        const glm::vec4 c = view.view_projection * glm::vec4(corner, 1.0f);
        const glm::vec2 at = (glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(200, 100);
        EXPECT_GE(at.x, static_cast<float>(r->x));
        EXPECT_LE(at.x, static_cast<float>(r->x + r->z));
        EXPECT_GE(at.y, static_cast<float>(r->y));
        EXPECT_LE(at.y, static_cast<float>(r->y + r->w));
    }
    // The rectangle holds x, y, width and height. These two bounds keep a copy of the full
    // 200-pixel width from passing the corner checks above.
    EXPECT_GT(r->x, 100) << "right of the middle only";
    EXPECT_LT(r->z, 60);
}

// This World has no asset stores either, so a missing camera must give an empty result without
// those being asked for.
TEST(RenderPlan, NoCameraNoPlan) {
    World w;
    EXPECT_FALSE(plan_frame(w, glm::vec2(10, 10), 1.0f));
}

}  // namespace
