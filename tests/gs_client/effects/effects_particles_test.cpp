#include <gtest/gtest.h>

#include "whorl/gfx/custom_material.hpp"

#include "gs_client/effects/fx_material.hpp"

#include "whorl/gfx/render_plan.hpp"

#include <algorithm>
#include <cmath>

#include "../../gs_sim/asset_fixture.hpp"
#include "gs_client/effects/effects.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

EmitterDef sprite_emitter() {
    EmitterDef e;
    e.name = "e";
    e.renderer = emitter_renderer::Sprite{};
    e.lifetime = {1.0f, 1.0f};
    e.loops = false;
    // A one-shot emitter spawns only before its loop ends.
    e.loop_duration = 0.5f;
    return e;
}

// A headless scene: the update, the batches and the ribbons each frame.
struct Scene {
    whorl::World w;
    explicit Scene(std::map<std::string, std::vector<EmitterDef>, std::less<>> effects) {
        EffectLibrary lib;
        lib.effects = std::move(effects);
        w.insert_resource(std::move(lib));
        w.init_resource<whorl::Time>();
        w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    }
    const EffectLibrary& lib() { return w.resource<EffectLibrary>(); }
    // A 10 cm cube as the mesh particles' shape of `key`.
    void cube_shape(const std::string& key) {
        auto shape = std::make_shared<ParticleShape>();
        const auto cube = whorl::gfx::cuboid(glm::vec3(0.05f));
        shape->positions = cube.positions;
        shape->normals = cube.normals;
        shape->uvs = cube.uvs;
        shape->indices = cube.indices;
        shape->half_extents = glm::vec3(0.05f);
        w.resource_mut<EffectLibrary>().mesh_vertex_cache[key] = shape;
    }
    whorl::Entity spawn(std::string_view name, glm::vec3 at = glm::vec3(0.0f), std::optional<float> duration = {}) {
        whorl::CommandBuffer cmd(w);
        auto e = effects_spawn_named(cmd, lib(), name, at, glm::quat(1, 0, 0, 0), duration, 1.0f);
        cmd.apply(w);
        return *e;
    }
    void frame(float dt) {
        w.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_secs_f64(dt));
        whorl::propagate_transforms(w);
        whorl::propagate_visibility(w);
        effects_update_particles(w);
        effects_update_batches(w);
        effects_update_ribbons(w);
    }
    std::size_t live() {
        std::size_t n = 0;
        whorl::query<const Batch&>(w).for_each([&](const Batch& b) { n += b.particles.size(); });
        return n;
    }
    std::vector<const Batch*> batches() {
        std::vector<const Batch*> out;
        whorl::query<const Batch&>(w).for_each([&](const Batch& b) { out.push_back(&b); });
        return out;
    }
    std::vector<const Ribbon*> ribbons() {
        std::vector<const Ribbon*> out;
        whorl::query<const Ribbon&>(w).for_each([&](const Ribbon& r) { out.push_back(&r); });
        return out;
    }
    // A hash of every batch and ribbon mesh's vertex positions and colours.
    std::uint64_t mesh_hash() {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&](float f) {
            h ^= std::bit_cast<std::uint32_t>(f);
            h *= 1099511628211ull;
        };
        const auto& meshes = w.resource<whorl::Assets<whorl::gfx::Mesh>>();
        auto add = [&](const whorl::Handle<whorl::gfx::Mesh>& hd) {
            const auto* m = meshes.get(hd.id());
            if (m == nullptr) return;
            for (const auto& p : m->positions) mix(p.x), mix(p.y), mix(p.z);
            for (const auto& c : m->colors) mix(c.x), mix(c.w);
        };
        whorl::query<const Batch&>(w).for_each([&](const Batch& b) { add(b.mesh); });
        whorl::query<const Ribbon&>(w).for_each([&](const Ribbon& r) { add(r.mesh); });
        return h;
    }
};

TEST(EffectsUpdate, RateCarryAndSpawnEnd) {
    auto e = sprite_emitter();
    e.rate = 100.0f;
    e.loops = true;
    e.lifetime = {10, 10};
    Scene s({{"fx", {e}}});
    s.spawn("fx");
    s.frame(1.0f / 30.0f);  // records the position only
    EXPECT_EQ(s.live(), 0u);
    std::size_t before = 0;
    for (int i = 0; i < 30; ++i) {
        s.frame(1.0f / 30.0f);
        const std::size_t n = s.live() - before;
        // 3 or 4 a frame; the particles live 1 s, so none retire yet.
        EXPECT_TRUE(n == 3 || n == 4) << n;
        before = s.live();
    }
    EXPECT_NEAR(static_cast<double>(s.live()), 100.0, 1.0);

    // Without looping, rate time counts only up to the loop duration.
    auto once = sprite_emitter();
    once.rate = 100.0f;
    once.loop_duration = 1.0f;
    Scene t({{"fx", {once}}});
    auto fx = t.spawn("fx");
    t.frame(0.1f);
    t.w.get_mut<Effect>(fx)->age = 0.95f;
    t.frame(0.1f);
    EXPECT_EQ(t.live(), 5u);
    t.frame(0.1f);
    EXPECT_EQ(t.live(), 5u);
}

TEST(EffectsUpdate, BurstsEndsAndVisibility) {
    auto e = sprite_emitter();
    e.bursts = {{10, 0.0f}};
    Scene s({{"fx", {e}}});
    auto fx = s.spawn("fx");
    s.frame(0.125f);
    EXPECT_EQ(s.live(), 0u);
    s.frame(0.125f);  // the burst at 0 fires on the second update
    EXPECT_EQ(s.live(), 10u);
    for (int i = 0; i < 11; ++i) s.frame(0.125f);
    EXPECT_TRUE(s.w.is_alive(fx));  // ends after 0.5 + 1 s of lifetime
    EXPECT_EQ(s.live(), 0u);
    s.frame(0.125f);
    EXPECT_FALSE(s.w.is_alive(fx));
    // The batch outlives the instance and goes once empty.
    EXPECT_EQ(s.batches().size(), 0u);

    // Looping bursts with a duration: at 0, 2 and 4 s; the end at 5 + 1.
    auto loop = sprite_emitter();
    loop.loops = true;
    loop.loop_duration = 2.0f;
    loop.lifetime = {0.1f, 0.1f};
    loop.bursts = {{1, 0.0f}};
    Scene l({{"fx", {loop}}});
    auto lfx = l.spawn("fx", {}, 5.0f);
    l.frame(0.0625f);
    std::vector<int> fired;
    int last = 0;
    for (int i = 1; i <= 120 && l.w.is_alive(lfx); ++i) {
        const std::size_t before = l.live();
        l.frame(0.0625f);
        if (l.live() > before) fired.push_back(i);
        last = i;
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 32, 64}));
    EXPECT_EQ(last, 82);  // the first age past 5 + 0.1

    // A hidden instance ages but spawns nothing and does not end.
    Scene h({{"fx", {e}}});
    auto hfx = h.spawn("fx");
    h.w.insert(hfx, whorl::Visibility::Hidden);
    for (int i = 0; i < 30; ++i) h.frame(0.1f);
    EXPECT_TRUE(h.w.is_alive(hfx));
    EXPECT_EQ(h.live(), 0u);
    EXPECT_GT(h.w.get<Effect>(hfx)->age, 2.0f);
}

TEST(EffectsUpdate, LiveLimitAndTeleport) {
    auto e = sprite_emitter();
    e.bursts = {{10, 0.0f}};
    e.lifetime = {100, 100};
    Scene s({{"fx", {e}}});
    Batch filler;
    filler.name = "none";
    filler.particles.resize(3999, Particle{.lifetime = 100.0f});
    filler.effect = s.w.spawn(whorl::GlobalTransform{});
    s.w.spawn(filler);
    s.spawn("fx");
    s.frame(0.1f);
    s.frame(0.1f);
    EXPECT_EQ(s.live(), 4000u);
    EXPECT_TRUE(s.w.resource<FxUpdateState>().warned);

    auto d = sprite_emitter();
    d.per_cm = 1.0f;  // 100 a metre
    d.loops = true;
    d.lifetime = {10, 10};
    Scene t({{"fx", {d}}});
    auto fx = t.spawn("fx");
    t.frame(0.1f);
    t.w.get_mut<whorl::Transform>(fx)->translation = glm::vec3(20, 0, 0);
    t.frame(0.1f);
    EXPECT_EQ(t.live(), 0u);  // teleported
    t.w.get_mut<whorl::Transform>(fx)->translation = glm::vec3(29, 0, 0);
    t.frame(0.1f);
    ASSERT_EQ(t.live(), 64u);  // at most 64 from distance
    const auto& ps = t.batches().at(0)->particles;
    EXPECT_NEAR(ps.back().position.x, 29.0f, 0.1f);
    EXPECT_NEAR(ps.front().position.x, 20.0f + 9.0f / 64.0f, 0.1f);
}

TEST(EffectsUpdate, EventSpawnsFromDeaths) {
    auto src = sprite_emitter();
    src.name = "src";
    src.bursts = {{3, 0.0f}};
    src.lifetime = {0.15f, 0.15f};
    src.event_source_roles = 2;
    auto user = sprite_emitter();
    user.name = "user";
    user.event_spawns = {EventSpawn{"src", 0, 2, 5, 1, true}};
    auto all = user;
    all.name = "all";
    all.event_spawns[0].max_per_frame = ~0u;
    Scene s({{"fx", {src, user, all}}});
    s.spawn("fx");
    s.frame(0.1f);
    s.frame(0.1f);  // burst
    s.frame(0.1f);  // alive
    s.frame(0.1f);  // three deaths
    s.frame(0.1f);  // the deaths spawn
    std::size_t user_n = 0, all_n = 0;
    for (const auto* b : s.batches()) {
        if (b->emitter == 1) user_n = b->particles.size();
        if (b->emitter == 2) all_n = b->particles.size();
    }
    EXPECT_GE(user_n, 2u);
    EXPECT_LE(user_n, 5u);
    EXPECT_GE(all_n, 6u);
    EXPECT_LE(all_n, 15u);
}

TEST(EffectsUpdate, SameSeedSameMeshes) {
    auto e = sprite_emitter();
    e.rate = 40.0f;
    e.loops = true;
    e.speed = {50, 200};
    e.gravity = {0, 0, -980};
    e.spawn_radius_cm = 30.0f;
    e.rotation_deg = {0, 90};
    e.subuv_cols = 4;
    e.subuv_rows = 4;
    e.color_keys = {{0, 1, 0.5f, 0.2f, 1}, {1, 1, 0, 0, 0}};
    auto rib = sprite_emitter();
    rib.renderer = emitter_renderer::Ribbon{{{0, 20}}};
    rib.rate = 30.0f;
    rib.loops = true;
    auto hash_of = [&](glm::vec3 at) {
        Scene s({{"fx", {e, rib}}});
        auto fx = s.spawn("fx", at);
        for (int i = 0; i < 20; ++i) {
            s.w.get_mut<whorl::Transform>(fx)->translation += glm::vec3(0.05f, 0, 0);
            s.frame(1.0f / 30.0f);
        }
        return s.mesh_hash();
    };
    EXPECT_EQ(hash_of({1, 2, 3}), hash_of({1, 2, 3}));
    EXPECT_NE(hash_of({1, 2, 3}), hash_of({1.01f, 2, 3}));
}

// Three scenes with pinned mesh hashes: a falling flipbook burst, a trail
// behind a moving instance, and mesh particles.
TEST(EffectsUpdate, GoldenSceneHashes) {
    auto burst = sprite_emitter();
    burst.bursts = {{30, 0.0f}};
    burst.speed = {100, 300};
    burst.cone_max_angle_deg = 60.0f;
    burst.gravity = {0, 0, -980};
    burst.drag = 1.0f;
    burst.subuv_cols = burst.subuv_rows = 4;
    burst.subuv_blend = true;
    burst.color_keys = {{0, 2, 1, 0.5f, 1}, {1, 0.5f, 0.2f, 0.1f, 0}};
    auto trail = sprite_emitter();
    trail.renderer = emitter_renderer::Ribbon{{{0, 12}, {1, 2}}};
    trail.per_cm = 0.2f;
    trail.loops = true;
    trail.lifetime = {0.4f, 0.6f};
    auto rocks = sprite_emitter();
    rocks.renderer = emitter_renderer::Mesh{"r.glb", {{0, 1, 1, 1}, {1, 0.2f, 0.2f, 0.2f}}, false};
    rocks.bursts = {{6, 0.0f}};
    rocks.speed = {50, 150};
    rocks.spawn_radius_cm = 40.0f;
    auto run = [](const char* name, std::vector<EmitterDef> list, bool with_shape) {
        Scene s({{name, std::move(list)}});
        if (with_shape) s.cube_shape("r.glb");
        s.w.spawn(whorl::Transform::from_translation({0, 1.6f, 4}), whorl::gfx::Camera3d{});
        auto fx = s.spawn(name, {0.5f, 1.0f, -2.0f});
        for (int i = 0; i < 15; ++i) {
            s.w.get_mut<whorl::Transform>(fx)->translation += glm::vec3(0.1f, 0.0f, 0.05f);
            s.frame(1.0f / 30.0f);
        }
        return s.mesh_hash();
    };
    const std::uint64_t hashes[] = {run("burst", {burst}, false), run("trail", {trail}, false),
                                    run("rocks", {rocks}, true)};
    EXPECT_EQ(hashes[0], 7412987976774340807ull);
    EXPECT_EQ(hashes[1], 6088910935419636586ull);
    EXPECT_EQ(hashes[2], 7669826397540289387ull);
}

TEST(EffectsUpdate, BeamPointsArePlacedOnTheirLineThenTakeTheirStep) {
    auto b = sprite_emitter();
    b.renderer = emitter_renderer::Ribbon{};
    b.bursts = {{5, 0.0f}};
    b.lifetime = {2, 2};
    b.gravity = {0, 0, -980};
    Scene s({{"beam", {b}}});
    auto fx = s.spawn("beam");
    s.w.insert(fx, Beam{glm::vec3(0, 4, 0), 0.0f});
    s.frame(0.1f);
    s.frame(0.1f);
    s.w.get_mut<Beam>(fx)->end = glm::vec3(0, 8, 0);
    for (int i = 0; i < 5; ++i) s.frame(0.1f);
    auto rs = s.ribbons();
    ASSERT_EQ(rs.size(), 1u);
    ASSERT_EQ(rs[0]->points.size(), 5u);
    // Half-way on the new line, then one frame's step of the velocity that
    // gravity has been building up since the point was born.
    const auto& p = rs[0]->points[2];
    EXPECT_LT(p.velocity.y, -5.0f);
    EXPECT_NEAR(p.position.y, 4.0f + p.velocity.y * 0.1f, 1e-4);
    EXPECT_NEAR(p.position.x, p.velocity.x * 0.1f, 1e-4);
    EXPECT_LT(p.position.y, 4.0f - 0.5f);
    // The owner gone: the beam goes at once.
    s.w.despawn_recursive(fx);
    s.frame(0.1f);
    EXPECT_TRUE(s.ribbons().empty());
}

TEST(EffectsUpdate, LightsRangeAndFade) {
    EmitterDef far;
    far.light = true;
    far.light_radius_cm = 4000.0f;
    far.lifetime = {0, 0};
    far.loops = false;
    EmitterDef near = far;
    near.light_radius_cm = 50.0f;
    Scene s({{"lit", {far, near}}});
    auto fx = s.spawn("lit", {}, 10.0f);
    std::vector<float> ranges;
    whorl::query<const whorl::gfx::PointLight&, const EffectLight&>(s.w).for_each(
        [&](const whorl::gfx::PointLight& l, const EffectLight& el) {
            ranges.push_back(l.range);
            EXPECT_FLOAT_EQ(el.fade, 0.1f);
        });
    EXPECT_EQ(ranges, (std::vector<float>{15.0f, 1.0f}));
    s.frame(0.02f);
    s.frame(0.05f);
    whorl::query<const whorl::gfx::PointLight&>(s.w).for_each(
        [&](const whorl::gfx::PointLight& l) { EXPECT_NEAR(l.intensity, gs_client::kEffectLightIntensity * 0.5f, 1e-3f); });
    EXPECT_TRUE(s.w.get<whorl::Children>(fx) != nullptr);
}

TEST(EffectsSpawn, SeedsOffsetsAndNames) {
    Scene s({{"fx", {sprite_emitter()}}});
    whorl::CommandBuffer cmd(s.w);
    EXPECT_FALSE(effects_spawn_named(cmd, s.lib(), "FX", {}, glm::quat(1, 0, 0, 0), {}, 1.0f));
    EXPECT_FALSE(effects_spawn_named(cmd, s.lib(), "", {}, glm::quat(1, 0, 0, 0), {}, 1.0f));
    EXPECT_EQ(effects_seed("fx", {1, 2, 3}), effects_seed("fx", {1, 2, 3}));
    EXPECT_NE(effects_seed("fx", {1, 2, 3}), effects_seed("fx", {1.01f, 2, 3}));
    EXPECT_EQ(effects_seed("fx", {0, 0, 0}) & 1u, 1u);
    const glm::quat turn = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));
    EffectPlacement pl{glm::quat(1, 0, 0, 0), "fx", {100, 0, 0}, 2.0f};
    auto a = effects_spawn_at_offset(cmd, s.lib(), pl, {10, 0, 0}, turn, std::nullopt);
    auto parent = s.w.spawn(whorl::Transform{});
    auto b = effects_spawn_at_offset(cmd, s.lib(), pl, {10, 0, 0}, turn, parent);
    cmd.apply(s.w);
    const auto ta = s.w.get<whorl::Transform>(*a)->translation;
    EXPECT_NEAR(ta.x, 10.0f, 1e-5);
    EXPECT_NEAR(ta.z, -1.0f, 1e-5);
    EXPECT_NEAR(s.w.get<whorl::Transform>(*b)->translation.z, -1.0f, 1e-5);
    EXPECT_NEAR(s.w.get<whorl::Transform>(*b)->translation.x, 0.0f, 1e-5);
    EXPECT_EQ(s.w.get<whorl::Parent>(*b)->entity, parent);
    EXPECT_EQ(s.w.get<Effect>(*a)->scale, 2.0f);
}

// Refilling a used mesh in place gives the mesh a fresh build gives, drops
// what the particle meshes do not carry, and hands back cleared arrays.
TEST(EffectsMesh, RefillInPlaceMatchesAFreshBuild) {
    auto arrays_of = [](int n) {
        ParticleMeshArrays a;
        const std::array<glm::vec4, 4> dyn{glm::vec4(1), glm::vec4(2), glm::vec4(3), glm::vec4(4)};
        for (int i = 0; i < n; ++i)
            particle_mesh_push_vertex(a, glm::vec3(float(i)), glm::vec2(0.5f), glm::vec2(0.25f), glm::vec4(0.5f),
                                      glm::vec3(0, 0, 1), dyn, glm::vec4(float(i)));
        for (int i = 0; i + 2 < n; ++i) a.indices.insert(a.indices.end(), {0u, 1u, std::uint32_t(i + 2)});
        return a;
    };
    for (int n : {0, 3, 7}) {
        auto fresh = effects_build_particle_mesh(arrays_of(n));
        whorl::gfx::Mesh used = whorl::gfx::uv_sphere(1.0f, 8, 6);
        used.tangents.resize(used.positions.size());
        used.custom.push_back({"Other", 99, 12, 1, {1.0f}});
        auto a = arrays_of(n);
        effects_refill_particle_mesh(a, used);
        EXPECT_EQ(used.positions, fresh.positions) << n;
        EXPECT_EQ(used.indices, fresh.indices) << n;
        EXPECT_EQ(used.colors, fresh.colors) << n;
        EXPECT_TRUE(used.tangents.empty());
        ASSERT_EQ(used.custom.size(), fresh.custom.size());
        for (std::size_t k = 0; k < used.custom.size(); ++k) {
            EXPECT_EQ(used.custom[k].name, fresh.custom[k].name);
            EXPECT_EQ(used.custom[k].location, fresh.custom[k].location);
            EXPECT_EQ(used.custom[k].data, fresh.custom[k].data) << used.custom[k].name;
        }
        EXPECT_TRUE(a.positions.empty() && a.dyn3.empty() && a.indices.empty());
    }
}

// A batch mesh refilled in place moves its bounds with it: the renderer's
// farthest-first order of blended draws follows where the particles are now.
TEST(EffectsMesh, RefilledBoundsReorderTheBlendedDraws) {
    whorl::World w;
    auto& meshes = w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    auto& materials = w.insert_resource(whorl::Assets<whorl::gfx::CustomMaterial>{});
    FxShaders shaders;
    const auto material = materials.add(fx_material_custom(shaders, fx_material_new_with_debug(1, 0, 0, {}, 0)));
    w.spawn(whorl::Transform{}, whorl::GlobalTransform{}, whorl::gfx::Camera3d{});
    auto quad_at = [](float z) {
        ParticleMeshArrays a;
        const std::array<glm::vec4, 4> dyn{};
        for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1)})
            particle_mesh_push_vertex(a, glm::vec3(c, z), c, c, glm::vec4(1.0f), glm::vec3(0, 0, 1), dyn, glm::vec4(0.0f));
        a.indices = {0, 1, 2};
        return a;
    };
    auto spawn = [&](float z) {
        auto h = meshes.add(effects_build_particle_mesh(quad_at(z)));
        const auto e = w.spawn(whorl::Transform{}, whorl::GlobalTransform{}, whorl::gfx::Mesh3d{h},
                               whorl::gfx::MeshCustomMaterial{material}, whorl::gfx::NoFrustumCulling{});
        return std::pair(e, h);
    };
    const auto [near_e, near_mesh] = spawn(-2.0f);
    const auto [far_e, far_mesh] = spawn(-8.0f);
    auto order = [&] {
        std::vector<whorl::Entity> out;
        if (auto plan = whorl::gfx::plan_frame(w, glm::vec2(64.0f), 1.0f))
            for (const auto& d : plan->transparent) out.push_back(d.entity);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<whorl::Entity>{far_e, near_e}));
    auto a = quad_at(-12.0f);
    effects_refill_particle_mesh(a, *w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().get_mut(near_mesh));
    EXPECT_EQ(order(), (std::vector<whorl::Entity>{near_e, far_e}));
}

TEST(EffectsMesh, BuilderAndSprites) {
    const auto empty = effects_build_particle_mesh(ParticleMeshArrays{});
    EXPECT_EQ(empty.positions.size(), 3u);
    EXPECT_EQ(empty.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(empty.normals[0], glm::vec3(0, 1, 0));
    EXPECT_EQ(empty.colors[2].a, 0.0f);
    ASSERT_EQ(empty.custom.size(), 6u);
    for (const auto& c : empty.custom) EXPECT_EQ(c.data.size(), 3u * c.components) << c.name;

    // A 4 x 4 flipbook half-way: frame 8 (column 0, row 2), next 9.
    auto e = sprite_emitter();
    e.subuv_cols = e.subuv_rows = 4;
    e.bursts = {{1, 0.0f}};
    e.lifetime = {1, 1};
    e.size = {500, 500};
    Scene s({{"fx", {e}}});
    auto cam = s.w.spawn(whorl::Transform::from_translation({0, 0, 2}), whorl::gfx::Camera3d{});
    (void)cam;
    s.spawn("fx");
    s.frame(0.1f);
    s.frame(0.4f);
    s.frame(0.1f);
    const auto* m = s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(s.batches().at(0)->mesh.id());
    ASSERT_TRUE(m && m->positions.size() == 4u);
    EXPECT_NEAR(m->uvs[0].x, 0.0f, 1e-5);
    EXPECT_NEAR(m->uvs[0].y, 0.75f, 1e-5);
    const auto uv1 = std::find_if(m->custom.begin(), m->custom.end(),
                                  [](const whorl::gfx::CustomAttribute& a) { return a.name == "Vertex_Uv_1"; });
    ASSERT_NE(uv1, m->custom.end());
    EXPECT_NEAR(uv1->data[0], 0.25f, 1e-5);
    // 500 cm seen from 2 m: 2 m wide.
    EXPECT_NEAR(glm::length(m->positions[1] - m->positions[0]), 2.0f, 1e-3);
}

// Mesh particles blend their flipbook frames as sprites do: the shader gets
// the blend in misc.x, the life fraction in misc.z.
TEST(EffectsMesh, MeshParticlesCarryTheFlipbookBlend) {
    auto rocks = sprite_emitter();
    rocks.renderer = emitter_renderer::Mesh{"r.glb", {}, false};
    rocks.bursts = {{1, 0.0f}};
    rocks.lifetime = {1, 1};
    rocks.subuv_cols = rocks.subuv_rows = 4;
    for (bool blends : {true, false}) {
        rocks.subuv_blend = blends;
        Scene s({{"fx", {rocks}}});
        s.cube_shape("r.glb");
        s.w.spawn(whorl::Transform::from_translation({0, 0, 4}), whorl::gfx::Camera3d{});
        s.spawn("fx");
        for (float dt : {0.1f, 0.4f, 0.13f}) s.frame(dt);
        const auto* m = s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(s.batches().at(0)->mesh.id());
        ASSERT_TRUE(m && !m->positions.empty());
        const whorl::gfx::CustomAttribute* misc = nullptr;
        for (const auto& c : m->custom)
            if (c.name == "FxMisc") misc = &c;
        ASSERT_TRUE(misc && misc->data.size() >= 4u);
        const float t = misc->data[2];
        const float want = blends ? t * 16.0f - std::floor(t * 16.0f) : 0.0f;
        EXPECT_GT(t, 0.3f);
        EXPECT_NEAR(misc->data[0], want, 1e-4f) << "blends " << blends;
        if (blends) {
            EXPECT_GT(misc->data[0], 0.01f);
        }
    }
}

TEST(EffectsMaterials, TextureVariantsAndMask) {
    gs_sim::testing::ScratchRoot s("fx_variants");
    s.write("assets/generated/effects/add_T_spark.png", "x");
    s.write("assets/generated/effects/geo_T_glow.png", "x");
    s.write("assets/fx/T_glow.png", "x");
    auto e = sprite_emitter();
    e.texture = "/Game/FX/T_spark.png";
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), "generated/effects/add_T_spark.png");
    e.alpha_blend = true;
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), std::nullopt);
    e.texture = "fx/T_glow.png";
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), "fx/T_glow.png");
    e.renderer = emitter_renderer::Ribbon{};
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), "generated/effects/geo_T_glow.png");
    e.texture = "T_glow.png";
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), "generated/effects/geo_T_glow.png");
    e.texture = "../../fx/T_glow.png";  // a path from data never leaves the root
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), "generated/effects/geo_T_glow.png");
    e.texture = "fx/../../T_none.png";
    EXPECT_EQ(effects_emitter_texture_path(s.root(), e), std::nullopt);
    e.dynamic_params[0] = {{}};
    e.dynamic_params[2] = {{}};
    EXPECT_EQ(effects_dyn_mask(e), 5u);
}

}  // namespace
}  // namespace gs_client
