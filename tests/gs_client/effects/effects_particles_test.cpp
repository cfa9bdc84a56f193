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
    // One particle drawn by a batch of "fx" for a frame of `dt`, at an
    // instance of its own unless given one: the mesh the batch draws.
    const whorl::gfx::Mesh& draw_one(const Particle& p, float dt, std::optional<whorl::Entity> effect = {}) {
        Batch b;
        b.name = "fx";
        b.effect = effect ? *effect : w.spawn(whorl::Transform{}, whorl::GlobalTransform{});
        b.mesh = w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::Mesh{});
        b.particles = {p};
        const auto mesh = b.mesh;
        w.spawn(std::move(b));
        frame(dt);
        return *w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(mesh.id());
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
    // A one-shot burst fires on the frame that reaches its time.
    auto timed = sprite_emitter();
    timed.bursts = {{2, 0.25f}};
    Scene on_time({{"timed", {timed}}});
    on_time.spawn("timed");
    for (int i = 0; i < 3; ++i) on_time.frame(0.125f);
    EXPECT_EQ(on_time.live(), 2u);
    // Spawning ends where the loop ends: a burst set after it never fires,
    // not even on the frame that starts exactly there.
    auto late = sprite_emitter();
    late.bursts = {{4, 0.625f}};
    Scene after({{"late", {late}}});
    const auto late_fx = after.spawn("late");
    for (int i = 0; i < 8; ++i) after.frame(0.125f);
    EXPECT_EQ(after.live(), 0u);
    for (int i = 0; i < 6; ++i) after.frame(0.125f);
    // Its end still counts that burst: 0.625 s and a second of lifetime.
    EXPECT_TRUE(after.w.is_alive(late_fx));
    after.frame(0.125f);
    EXPECT_FALSE(after.w.is_alive(late_fx));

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
    // Listening for the source's location events, it hears none of its deaths.
    auto living = all;
    living.name = "living";
    living.event_spawns[0].on_death = false;
    Scene s({{"fx", {src, user, all, living}}});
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
        EXPECT_NE(b->emitter, 3u) << "a location listener spawned from deaths";
    }
    EXPECT_GE(user_n, 2u);
    EXPECT_LE(user_n, 5u);
    EXPECT_GE(all_n, 6u);
    EXPECT_LE(all_n, 15u);
}

TEST(EffectsUpdate, LocationEventsOnAShortFrame) {
    // Location events are laid 60 a second along each particle's step: a
    // frame shorter than a 120th of a second still takes one, a long one 32
    // at most.
    const std::pair<float, std::size_t> frames[] = {{0.005f, 1}, {0.05f, 3}, {0.1f, 6}, {1.0f, 32}};
    for (const auto& [dt, per] : frames) {
        auto src = sprite_emitter();
        src.bursts = {{3, 0.0f}};
        src.lifetime = {10.0f, 10.0f};
        src.event_source_roles = 1;
        src.speed = {100, 100};
        Scene s({{"fx", {src}}});
        s.spawn("fx");
        s.frame(0.1f);
        s.frame(0.1f);  // burst
        ASSERT_EQ(s.live(), 3u);
        s.frame(dt);
        const auto& list = s.w.resource<FxEvents>().list;
        EXPECT_EQ(list.size(), 3 * per) << dt;
        // Each particle's events from where it is back along its step.
        const auto& ps = s.batches().at(0)->particles;
        for (std::size_t i = 0; i < list.size() && i < 3 * per; ++i) {
            const Particle& q = ps[i / per];
            const float back = dt * static_cast<float>(i % per) / static_cast<float>(per);
            EXPECT_LT(glm::length(list[i].position - (q.position - q.velocity * back)), 1e-5f) << dt << " " << i;
        }
    }
}


TEST(EffectsUpdate, RetiringPointsAndOrphans) {
    Scene s({{"fx", {sprite_emitter()}}});
    // A ribbon point goes when its age reaches its lifetime, and the ribbon
    // with it.
    Ribbon r;
    r.name = "fx";
    RibbonPoint point;
    point.lifetime = 0.25f;
    r.points = {point};
    const auto ribbon = s.w.spawn(std::move(r));
    s.frame(0.125f);
    ASSERT_TRUE(s.w.is_alive(ribbon));
    s.frame(0.125f);
    EXPECT_FALSE(s.w.is_alive(ribbon));
    // A batch whose instance is gone: local particles have no frame left
    // and go at once; world ones live out their lives.
    const auto gone = s.w.spawn(whorl::Transform{});
    s.w.despawn(gone);
    auto orphan = [&](bool local) {
        Batch b;
        b.name = "fx";
        b.effect = gone;
        b.local_space = local;
        Particle p;
        p.lifetime = 10.0f;
        b.particles = {p};
        return s.w.spawn(std::move(b));
    };
    const auto local = orphan(true), world = orphan(false);
    s.frame(0.125f);
    EXPECT_FALSE(s.w.is_alive(local));
    ASSERT_TRUE(s.w.is_alive(world));
    EXPECT_EQ(s.w.get<Batch>(world)->particles.size(), 1u);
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

// The scenes below play 15 frames of 1/30 s with a camera in view while the
// instance moves 10 cm along x and 5 cm along z before each frame. The first
// update only notes where the instance stands, so what is born is born on
// the second, along that frame's step, and is 14 frames old at the end.
struct MovingScene {
    static constexpr int kFrames = 15;
    static constexpr float kDt = 1.0f / 30.0f;
    Scene s;
    std::vector<glm::vec3> at;  // the instance after each frame's move; at[0] before any
    explicit MovingScene(std::vector<EmitterDef> list, bool cube = false) : s({{"fx", std::move(list)}}) {
        if (cube) s.cube_shape("r.glb");
        s.w.spawn(whorl::Transform::from_translation({0, 1.6f, 4}), whorl::gfx::Camera3d{});
        at.push_back({0.5f, 1.0f, -2.0f});
        auto fx = s.spawn("fx", at.back());
        for (int i = 0; i < kFrames; ++i) {
            s.w.get_mut<whorl::Transform>(fx)->translation += glm::vec3(0.1f, 0.0f, 0.05f);
            at.push_back(s.w.get<whorl::Transform>(fx)->translation);
            s.frame(kDt);
        }
    }
    // Where the k-th of n born on the second update starts: spread along its step.
    glm::vec3 born_at(std::size_t k, std::size_t n) const {
        return at[1] + (at[2] - at[1]) * (static_cast<float>(k + 1) / static_cast<float>(n));
    }
    const whorl::gfx::Mesh& mesh(const whorl::Handle<whorl::gfx::Mesh>& h) {
        return *s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(h.id());
    }
};

glm::vec4 lerp4(glm::vec4 a, glm::vec4 b, float t) { return a + (b - a) * t; }

void expect_near3(glm::vec3 got, glm::vec3 want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The corners of the box round a drawn mesh's vertices.
std::pair<glm::vec3, glm::vec3> bounds_of(const std::vector<glm::vec3>& points) {
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : points) lo = glm::min(lo, v), hi = glm::max(hi, v);
    return {lo, hi};
}

// A burst of 30 in a 60° cone round the data's up (the view's y), 1-3 m/s,
// living 0.8-1.2 s under gravity and drag, drawn as camera-facing 10 cm quads
// of a blended 4x4 flipbook whose colour runs from its first key to its last
// over the life: every particle, quad and vertex holds what that data fixes.
TEST(EffectsUpdate, AFallingFlipbookBurstHoldsWhatItsDataFixes) {
    auto burst = sprite_emitter();
    burst.bursts = {{30, 0.0f}};
    burst.speed = {100, 300};
    burst.cone_max_angle_deg = 60.0f;
    burst.gravity = {0, 0, -980};
    burst.drag = 1.0f;
    burst.subuv_cols = burst.subuv_rows = 4;
    burst.subuv_blend = true;
    burst.color_keys = {{0, 2, 1, 0.5f, 1}, {1, 0.5f, 0.2f, 0.1f, 0}};
    burst.lifetime = {0.8f, 1.2f};
    MovingScene m({burst});
    constexpr float dt = MovingScene::kDt;
    ASSERT_EQ(m.s.batches().size(), 1u);
    const Batch& b = *m.s.batches()[0];
    ASSERT_EQ(b.particles.size(), 30u);
    // Each step adds gravity's dt, then the whole velocity keeps 1 - drag dt.
    const glm::vec3 g(0.0f, -9.8f, 0.0f);
    const float keep = 1.0f - dt;
    float keep14 = 1.0f, fall = 0.0f;  // d^14 and the sum of d^1..d^14
    for (int k = 0; k < 14; ++k) {
        keep14 *= keep;
        fall += keep14;
    }
    for (std::size_t j = 0; j < 30; ++j) {
        const Particle& p = b.particles[j];
        const std::string at = "particle " + std::to_string(j);
        EXPECT_NEAR(p.age, 14 * dt, 1e-5f) << at;
        EXPECT_GE(p.lifetime, 0.8f) << at;
        EXPECT_LE(p.lifetime, 1.2f) << at;
        // The launch velocity back from today's: within the speeds and the cone.
        const glm::vec3 v0 = (p.velocity - g * dt * fall) / keep14;
        const float speed = glm::length(v0);
        EXPECT_GE(speed, 1.0f - 1e-3f) << at;
        EXPECT_LE(speed, 3.0f + 1e-3f) << at;
        EXPECT_GE(v0.y / speed, 0.5f - 1e-4f) << at;
        // From its place on the step, flown with that launch.
        glm::vec3 pos = m.born_at(j, 30), v = v0;
        for (int k = 0; k < 14; ++k) {
            v = (v + g * dt) * keep;
            pos += v * dt;
        }
        expect_near3(p.position, pos, 1e-4f, at);
    }
    const whorl::gfx::Mesh& mesh = m.mesh(b.mesh);
    ASSERT_EQ(mesh.positions.size(), 120u);
    ASSERT_EQ(mesh.indices.size(), 180u);
    const auto& uv1 = mesh.custom[0].data;
    const auto& misc = mesh.custom[5].data;
    // The cell of frame k of the sheet, row by row: its lowest and highest uv.
    const auto cell = [](int k) {
        const glm::vec2 lo(static_cast<float>(k % 4) * 0.25f, static_cast<float>(k / 4) * 0.25f);
        return std::pair(lo, lo + glm::vec2(0.25f));
    };
    for (std::size_t j = 0; j < 30; ++j) {
        const std::string at = "quad " + std::to_string(j);
        const float t = b.particles[j].age / b.particles[j].lifetime;  // the life fraction
        const glm::vec4 colour = lerp4({2, 1, 0.5f, 1}, {0.5f, 0.2f, 0.1f, 0}, t);
        // 16 frames: t shows frame floor(16 t), blending into the next.
        const int frame = static_cast<int>(std::floor(16.0f * t));
        const float blend = 16.0f * t - static_cast<float>(frame);
        glm::vec3 centre(0.0f);
        glm::vec2 lo(1.0f), hi(0.0f), lo1(1.0f), hi1(0.0f);
        for (std::size_t c = 4 * j; c < 4 * j + 4; ++c) {
            centre += mesh.positions[c] * 0.25f;
            lo = glm::min(lo, mesh.uvs[c]);
            hi = glm::max(hi, mesh.uvs[c]);
            lo1 = glm::min(lo1, glm::vec2(uv1[2 * c], uv1[2 * c + 1]));
            hi1 = glm::max(hi1, glm::vec2(uv1[2 * c], uv1[2 * c + 1]));
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(mesh.colors[c][k], colour[k], 1e-5f) << at;
            EXPECT_NEAR(misc[4 * c], blend, 1e-4f) << at;
            EXPECT_NEAR(misc[4 * c + 2], t, 1e-5f) << at;
        }
        expect_near3(centre, b.particles[j].position, 1e-5f, at);
        for (std::size_t c = 4 * j; c < 4 * j + 4; ++c)
            EXPECT_NEAR(glm::distance(mesh.positions[c], centre), 0.05f * std::sqrt(2.0f), 1e-5f) << at;
        // The frame's cell of the flipbook, and the next frame's.
        expect_near3(glm::vec3(lo, 0.0f), glm::vec3(cell(frame).first, 0.0f), 1e-6f, at);
        expect_near3(glm::vec3(hi, 0.0f), glm::vec3(cell(frame).second, 0.0f), 1e-6f, at);
        expect_near3(glm::vec3(lo1, 0.0f), glm::vec3(cell(frame + 1).first, 0.0f), 1e-6f, at);
        expect_near3(glm::vec3(hi1, 0.0f), glm::vec3(cell(frame + 1).second, 0.0f), 1e-6f, at);
    }
}

// A trail of one point every 5 cm the instance moves, each living 0.4-0.6 s
// where it was put (no speed), 12 cm wide when new and 2 cm at its end.
TEST(EffectsUpdate, ATrailHoldsThePointsItsStepsLaid) {
    auto trail = sprite_emitter();
    trail.renderer = emitter_renderer::Ribbon{{{0, 12}, {1, 2}}};
    trail.per_cm = 0.2f;
    trail.loops = true;
    trail.lifetime = {0.4f, 0.6f};
    MovingScene m({trail});
    constexpr float dt = MovingScene::kDt;
    // Every point the steps laid, oldest first: each frame's step gets the
    // whole points of its distance and its carry, spread along the step.
    struct Laid {
        glm::vec3 at;
        float age;
    };
    std::vector<Laid> laid;
    float carry = 0.0f;
    for (int f = 2; f <= MovingScene::kFrames; ++f) {
        const double y = static_cast<double>(carry) +
                         static_cast<double>(0.2f) * static_cast<double>(glm::length(m.at[f] - m.at[f - 1]) * 100.0f);
        const auto n = static_cast<int>(std::floor(y));
        carry = static_cast<float>(y - std::trunc(y));
        for (int k = 0; k < n; ++k)
            laid.push_back({m.at[f - 1] + (m.at[f] - m.at[f - 1]) * (static_cast<float>(k + 1) / static_cast<float>(n)),
                            static_cast<float>(MovingScene::kFrames - f + 1) * dt});
    }
    ASSERT_EQ(laid.size(), 31u);  // 14 steps of 11.18 cm
    auto rs = m.s.ribbons();
    ASSERT_EQ(rs.size(), 1u);
    const auto& points = rs[0]->points;
    // The live points are the laid ones younger than their lifetime: all
    // under 0.4 s, none of 0.6 s or more, in order.
    std::size_t next = 0;
    for (const RibbonPoint& p : points) {
        while (next < laid.size() && glm::distance(laid[next].at, p.position) > 1e-5f) {
            EXPECT_GE(laid[next].age + 1e-5f, 0.4f) << "a point younger than any lifetime is gone";
            ++next;
        }
        ASSERT_LT(next, laid.size()) << "a point where no step laid one";
        EXPECT_NEAR(p.age, laid[next].age, 1e-5f);
        EXPECT_GE(p.lifetime, 0.4f);
        EXPECT_LE(p.lifetime, 0.6f);
        EXPECT_LT(p.age, p.lifetime);
        ++next;
    }
    EXPECT_EQ(next, laid.size());  // the newest point is live
    // Two vertices a point, across it, half its width apart each side; the
    // strip's u runs from 1 at the oldest to 0 at the newest; no colour keys.
    const whorl::gfx::Mesh& mesh = m.mesh(rs[0]->mesh);
    const std::size_t n = points.size();
    ASSERT_EQ(mesh.positions.size(), 2 * n);
    ASSERT_EQ(mesh.indices.size(), 6 * (n - 1));
    for (std::size_t i = 0; i < n; ++i) {
        const std::string at = "point " + std::to_string(i);
        const glm::vec3 a = mesh.positions[2 * i], b = mesh.positions[2 * i + 1];
        expect_near3((a + b) * 0.5f, points[i].position, 1e-5f, at);
        const float t = points[i].age / points[i].lifetime;
        EXPECT_NEAR(glm::distance(a, b), (12.0f - 10.0f * t) * 0.01f, 1e-5f) << at;
        EXPECT_NEAR(mesh.uvs[2 * i].x, static_cast<float>(n - 1 - i) / static_cast<float>(n - 1), 1e-6f) << at;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh.colors[2 * i][k], 1.0f) << at;
    }
}

// Six 10 cm cubes put within 40 cm of the instance on the data's ground
// plane, flying 0.5-1.5 m/s in any direction, shrinking from full size to a
// fifth over their life.
TEST(EffectsUpdate, MeshParticlesHoldTheirPlaceSpeedAndScale) {
    auto rocks = sprite_emitter();
    rocks.renderer = emitter_renderer::Mesh{"r.glb", {{0, 1, 1, 1}, {1, 0.2f, 0.2f, 0.2f}}, false};
    rocks.bursts = {{6, 0.0f}};
    rocks.speed = {50, 150};
    rocks.spawn_radius_cm = 40.0f;
    MovingScene m({rocks}, true);
    constexpr float dt = MovingScene::kDt;
    ASSERT_EQ(m.s.batches().size(), 1u);
    const Batch& b = *m.s.batches()[0];
    ASSERT_EQ(b.particles.size(), 6u);
    const auto cube = whorl::gfx::cuboid(glm::vec3(0.05f));
    const std::size_t per = cube.positions.size();
    const whorl::gfx::Mesh& mesh = m.mesh(b.mesh);
    ASSERT_EQ(mesh.positions.size(), 6 * per);
    ASSERT_EQ(mesh.indices.size(), 6 * cube.indices.size());
    const float t = 14 * dt;
    const float size = 1.0f - 0.8f * t;
    for (std::size_t j = 0; j < 6; ++j) {
        const Particle& p = b.particles[j];
        const std::string at = "rock " + std::to_string(j);
        EXPECT_NEAR(p.age, t, 1e-5f) << at;
        const float speed = glm::length(p.velocity);
        EXPECT_GE(speed, 0.5f - 1e-4f) << at;
        EXPECT_LE(speed, 1.5f + 1e-4f) << at;
        // Back along its flight to where it was put: off its place on the
        // step by at most 40 cm, level (the data's z is the view's y).
        const glm::vec3 offset = p.position - p.velocity * (14 * dt) - m.born_at(j, 6);
        EXPECT_NEAR(offset.y, 0.0f, 1e-4f) << at;
        EXPECT_LE(glm::length(offset), 0.4f + 1e-4f) << at;
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (std::size_t c = j * per; c < (j + 1) * per; ++c) {
            lo = glm::min(lo, mesh.positions[c]);
            hi = glm::max(hi, mesh.positions[c]);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh.colors[c][k], 1.0f) << at;
        }
        expect_near3((lo + hi) * 0.5f, p.position, 1e-5f, at);
        expect_near3((hi - lo) * 0.5f, glm::vec3(0.05f * size), 1e-5f, at);
    }
}

// A sprite's size: its emitter's range (or its size keys' range) at the
// particle's own draw, times the particle's scale, stretched by the ratio,
// and turned by its spin; the particle's second draw rides along for the
// shader.
TEST(EffectsUpdate, SpriteSizesFromTheirRangeAndTheParticlesDraw) {
    struct Case {
        std::string name;
        glm::vec2 size;  // cm
        std::vector<Triple3> size_keys;
        float scale;
        float spin;
        glm::vec2 extent;  // m, along x and y
        glm::vec2 first;   // the first corner, m
    };
    const Case cases[] = {
        {"range", {10, 30}, {}, 2.0f, 0.0f, {0.3f, 0.6f}, {-0.15f, -0.3f}},
        {"range of the keys", {99, 99}, {{0, 10, 30}, {1, 10, 30}}, 1.0f, 0.0f, {0.15f, 0.3f}, {-0.075f, -0.15f}},
        {"turned a quarter", {10, 30}, {}, 2.0f, 1.5707964f, {0.6f, 0.3f}, {0.3f, -0.15f}},
    };
    for (const auto& c : cases) {
        auto em = sprite_emitter();
        em.size = c.size;
        em.size_over_life_cm = c.size_keys;
        em.size_ratio = {1.0f, 2.0f};
        Scene s({{"fx", {em}}});
        Particle p;
        p.lifetime = 10.0f;
        p.random = {0.25f, 0.75f};  // the draw of the size is the first
        p.scale = c.scale;
        p.spin = c.spin;
        const auto& m = s.draw_one(p, 0.1f);
        ASSERT_EQ(m.positions.size(), 4u) << c.name;
        const auto [lo, hi] = bounds_of(m.positions);
        expect_near3(hi - lo, glm::vec3(c.extent, 0.0f), 1e-5f, c.name);
        expect_near3(m.positions[0], glm::vec3(c.first, 0.0f), 1e-5f, c.name);
        const auto& misc = m.custom[5].data;
        ASSERT_EQ(misc.size(), 16u) << c.name;
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(misc[4 * k + 1], 0.75f) << c.name;
    }
}

// A beam's particles are drawn along the line from their instance to the
// beam's end, as far along as they are through their lives; without the beam
// flag, where they are.
TEST(EffectsUpdate, BeamParticlesAreDrawnAlongTheirLine) {
    const std::pair<bool, glm::vec3> cases[] = {{true, {0, 2, 0}}, {false, {1, 0, 0}}};
    for (const auto& [beam, centre] : cases) {
        auto em = sprite_emitter();
        em.beam_end_bone = beam;
        Scene s({{"fx", {em}}});
        Particle p;
        p.position = {1, 0, 0};
        p.lifetime = 1.0f;
        p.age = 0.15f;  // a quarter through its life after the frame
        const auto& m = s.draw_one(p, 0.1f, s.w.spawn(whorl::Transform{}, whorl::GlobalTransform{}, Beam{glm::vec3(0, 8, 0), 0.0f}));
        ASSERT_EQ(m.positions.size(), 4u) << beam;
        expect_near3((m.positions[0] + m.positions[2]) * 0.5f, centre, 1e-5f, beam ? "beam" : "no beam");
    }
}

// A sprite that faces the camera's position turns to it; one in the default
// mode lies in the camera's plane.
TEST(EffectsUpdate, ASpriteFacingTheCameraTurnsToIt) {
    for (const std::uint8_t facing : {0, 3}) {
        auto em = sprite_emitter();
        em.facing = facing;
        em.size = {20, 20};
        Scene s({{"fx", {em}}});
        s.w.spawn(whorl::Transform::from_translation({5, 0, 0}), whorl::gfx::Camera3d{});
        Particle p;
        p.lifetime = 10.0f;
        const auto& m = s.draw_one(p, 0.1f);
        ASSERT_EQ(m.positions.size(), 4u) << int(facing);
        const auto [lo, hi] = bounds_of(m.positions);
        expect_near3(hi - lo, facing == 3 ? glm::vec3(0, 0.2f, 0.2f) : glm::vec3(0.2f, 0.2f, 0), 1e-5f,
                     "facing " + std::to_string(facing));
    }
}

// A sprite aligned to its velocity stands along its flight; one in the
// default mode does not, however it moves.
TEST(EffectsUpdate, AVelocityAlignedSpriteStandsAlongItsFlight) {
    for (const std::uint8_t alignment : {0, 1}) {
        auto em = sprite_emitter();
        em.alignment = alignment;
        em.size = {20, 20};
        em.size_ratio = {1.0f, 2.0f};
        Scene s({{"fx", {em}}});
        Particle p;
        p.lifetime = 10.0f;
        p.velocity = {1, 0, 0};
        const auto& m = s.draw_one(p, 0.1f);
        ASSERT_EQ(m.positions.size(), 4u) << int(alignment);
        const auto [lo, hi] = bounds_of(m.positions);
        expect_near3(hi - lo, alignment == 1 ? glm::vec3(0.4f, 0.2f, 0) : glm::vec3(0.2f, 0.4f, 0), 1e-5f,
                     "alignment " + std::to_string(alignment));
    }
}

// A mesh particle's shape is taken from its loaded mesh: unit normals (up
// where the mesh has none per vertex or a zero one), its texture coordinates
// or zeros, its triangles or its vertices in order, and the box around it.
TEST(EffectsUpdate, AMeshParticlesShapeIsTakenFromItsLoadedMesh) {
    Scene s(std::map<std::string, std::vector<EmitterDef>, std::less<>>{});
    auto& meshes = s.w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    whorl::gfx::Mesh full;
    full.positions = {{1, 0, 0}, {3, 2, 0}, {1, 2, 4}};
    full.normals = {{0, 2, 0}, {0, 0, 0}, {3, 4, 0}};
    full.uvs = {{0, 0}, {1, 0}, {1, 1}};
    full.indices = {2, 1, 0};
    whorl::gfx::Mesh bare;
    bare.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bare.normals = {{1, 0, 0}};
    bare.uvs = {{0.5f, 0.5f}};
    auto& lib = s.w.resource_mut<EffectLibrary>();
    lib.meshes["full.glb"] = meshes.add(full);
    lib.meshes["bare.glb"] = meshes.add(bare);
    s.frame(0.1f);
    const auto& cache = s.lib().mesh_vertex_cache;
    ASSERT_TRUE(cache.contains("full.glb") && cache.contains("bare.glb"));
    const auto& f = *cache.at("full.glb");
    EXPECT_EQ(f.positions, full.positions);
    const std::vector<glm::vec3> unit{{0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}};
    ASSERT_EQ(f.normals.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) expect_near3(f.normals[i], unit[i], 1e-6f, "normal " + std::to_string(i));
    EXPECT_EQ(f.uvs, full.uvs);
    EXPECT_EQ(f.indices, full.indices);
    EXPECT_EQ(f.center, glm::vec3(2, 1, 2));
    EXPECT_EQ(f.half_extents, glm::vec3(1, 1, 2));
    const auto& b = *cache.at("bare.glb");
    EXPECT_EQ(b.normals, std::vector<glm::vec3>(3, glm::vec3(0, 0, 1)));
    EXPECT_EQ(b.uvs, std::vector<glm::vec2>(3, glm::vec2(0.0f)));
    EXPECT_EQ(b.indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(EffectsUpdate, ACameraInsideAPlainMeshParticleHidesIt) {
    // The stand-in look leaves out a mesh particle the camera is inside; a
    // particle with its own material (which may be seen from inside) stays.
    auto plain = sprite_emitter();
    plain.renderer = emitter_renderer::Mesh{"r.glb", {{0, 1, 1, 1}}, false};
    plain.bursts = {{1, 0.0f}};
    auto defined = plain;
    defined.material_def = FxFormulaDef{};
    Scene s({{"fx", {plain, defined}}});
    s.cube_shape("r.glb");
    s.w.spawn(whorl::Transform::from_translation({0, 0, 0}), whorl::gfx::Camera3d{});
    s.spawn("fx");
    s.frame(0.1f);
    s.frame(0.1f);
    const auto cube = whorl::gfx::cuboid(glm::vec3(0.05f));
    ASSERT_EQ(s.batches().size(), 2u);
    for (const auto* b : s.batches()) {
        const auto* m = s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(b->mesh.id());
        ASSERT_TRUE(m);
        ASSERT_EQ(b->particles.size(), 1u);
        // Left out, the mesh is the empty one: a single degenerate triangle.
        EXPECT_EQ(m->positions.size(), b->emitter == 0 ? 3u : cube.positions.size()) << b->emitter;
    }
}

// A mesh particle's vertices: its shape scaled by its keys and its own scale,
// turned by its frame (or to the camera), its normals bent by an uneven scale
// only; a camera on the shape's box counts as inside it.
TEST(EffectsUpdate, AMeshParticlesVerticesFollowItsFrameScaleAndCamera) {
    const float r = std::sqrt(0.5f);
    const glm::quat none(1, 0, 0, 0);
    const glm::quat about_z = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    const glm::quat about_y = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    struct Case {
        const char* name;
        bool facing;
        glm::vec3 key;
        float scale;
        glm::quat frame;
        glm::quat camera_turn;
        glm::vec3 camera;
        glm::vec3 normal;  // the shape's one normal; zero: the 10 cm cube
        glm::vec3 want;    // the cube's half size, or the drawn normal
        bool hidden = false;
    };
    const std::vector<Case> cases{
        {"stretched by its keys", false, {1, 2, 3}, 1, none, none, {0, 0, 5}, {}, {0.05f, 0.1f, 0.15f}},
        {"and its own scale", false, {1, 2, 3}, 2, none, none, {0, 0, 5}, {}, {0.1f, 0.2f, 0.3f}},
        {"turned by its frame", false, {1, 2, 3}, 1, about_z, none, {0, 0, 5}, {}, {0.1f, 0.05f, 0.15f}},
        {"facing the camera, not its frame", true, {1, 2, 3}, 1, about_z, about_y, {0, 0, 5}, {}, {0.1f, 0.15f, 0.05f}},
        {"uniform: the normal turns", false, {2, 2, 2}, 1, about_z, none, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}},
        {"uneven: the normal bends", false, {2, 4, 8}, 1, none, none, {0, 0, 5}, glm::vec3(1) / std::sqrt(3.0f),
         glm::vec3(4, 2, 1) / std::sqrt(21.0f)},
        {"two axes alike, the third not", false, {1, 1, 2}, 1, none, none, {0, 0, 5}, {0, r, r},
         glm::vec3(0, 1, 0.5f) / std::sqrt(1.25f)},
        {"camera on a face", false, {1, 1, 1}, 1, none, none, {0.05f, 0, 0}, {}, {}, true},
        {"camera on its top", false, {1, 1, 1}, 1, none, none, {0, 0.05f, 0}, {}, {}, true},
        {"camera on its front", false, {1, 1, 1}, 1, none, none, {0, 0, -0.05f}, {}, {}, true},
        {"camera just off it", false, {1, 1, 1}, 1, none, none, {0.0501f, 0, 0}, {}, {0.05f, 0.05f, 0.05f}},
    };
    for (const auto& c : cases) {
        auto rocks = sprite_emitter();
        rocks.renderer = emitter_renderer::Mesh{"r.glb", {{.t = 0, .x = 1, .z = 1, .y = 1}, {.t = 0.5f, .x = c.key.x, .z = c.key.z, .y = c.key.y}}, c.facing};
        Scene s({{"fx", {rocks}}});
        s.cube_shape("r.glb");
        if (c.normal != glm::vec3(0.0f)) {
            auto shape = std::make_shared<ParticleShape>();
            shape->positions = {{0, 0, 0}, {0.05f, 0, 0}, {0, 0.05f, 0}};
            shape->normals.assign(3, c.normal);
            shape->uvs.assign(3, glm::vec2(0.0f));
            shape->indices = {0, 1, 2};
            shape->half_extents = glm::vec3(0.05f);
            s.w.resource_mut<EffectLibrary>().mesh_vertex_cache["r.glb"] = shape;
        }
        s.w.spawn(whorl::Transform{c.camera, c.camera_turn, glm::vec3(1.0f)}, whorl::gfx::Camera3d{});
        Particle p;
        p.frame = c.frame;
        p.scale = c.scale;
        // Past its last key, which holds.
        p.age = 9.0f;
        p.lifetime = 10.0f;
        const auto& m = s.draw_one(p, 0.0f);
        if (c.hidden) {
            EXPECT_EQ(m.positions.size(), 3u) << c.name;
        } else if (c.normal != glm::vec3(0.0f)) {
            ASSERT_EQ(m.normals.size(), 3u) << c.name;
            expect_near3(m.normals[0], c.want, 1e-5f, c.name);
        } else {
            const auto [lo, hi] = bounds_of(m.positions);
            expect_near3((hi - lo) * 0.5f, c.want, 1e-5f, c.name);
        }
    }
}

// A particle goes, and tells of its death, when its age reaches its lifetime;
// a local one's events are where its owner puts it, and a batch whose owner
// has gone tells of nothing.
TEST(EffectsUpdate, ParticleEventsAtTheEndOfTheirLives) {
    struct Case {
        const char* name;
        bool local;
        bool orphan;
        std::size_t events;
        glm::vec3 at;
    };
    const Case cases[] = {
        {"world", false, false, 1, {0, 0, 1}},
        {"local", true, false, 1, {1, 2, 4}},
        {"owner gone", false, true, 0, {}},
    };
    for (const auto& c : cases) {
        auto src = sprite_emitter();
        src.event_source_roles = 3;
        Scene s({{"fx", {src}}});
        Batch b;
        b.name = "fx";
        b.local_space = c.local;
        b.effect = s.w.spawn(whorl::Transform::from_translation({1, 2, 3}), whorl::GlobalTransform{});
        b.mesh = s.w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::Mesh{});
        Particle p;
        p.position = {0, 0, 1};
        p.lifetime = 0.25f;
        b.particles = {p};
        const auto owner = b.effect;
        const auto be = s.w.spawn(std::move(b));
        if (c.orphan) s.w.despawn(owner);
        s.frame(0.125f);
        if (!c.orphan) {
            // Drawn where its events will be.
            const auto& m = *s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(s.w.get<Batch>(be)->mesh.id());
            const auto [lo, hi] = bounds_of(m.positions);
            expect_near3((lo + hi) * 0.5f, c.at, 1e-5f, c.name);
        }
        s.w.resource_mut<FxEvents>().list.clear();
        s.frame(0.125f);
        std::vector<FxEvent> died;
        for (const auto& e : s.w.resource<FxEvents>().list)
            if (e.died) died.push_back(e);
        ASSERT_EQ(died.size(), c.events) << c.name;
        if (c.events > 0) expect_near3(died[0].position, c.at, 1e-5f, c.name);
        if (c.orphan) {
            EXPECT_TRUE(s.w.resource<FxEvents>().list.empty()) << c.name;
        } else {
            EXPECT_TRUE(s.w.get<Batch>(be)->particles.empty()) << c.name;
        }
    }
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
    // Each point at its own share of the way from the instance to the end.
    for (const auto& q : rs[0]->points) {
        ASSERT_TRUE(q.follow);
        EXPECT_NEAR(q.position.y, 8.0f * q.follow->t + q.follow->offset.y + q.velocity.y * 0.1f, 1e-4) << q.follow->t;
    }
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
    // An emitter that is no light brings none.
    Scene s({{"lit", {far, sprite_emitter(), near}}});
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
    const glm::quat tilt = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
    EffectPlacement pl{tilt, "fx", {100, 0, 0}, 2.0f};
    auto a = effects_spawn_at_offset(cmd, s.lib(), pl, {10, 0, 0}, turn, std::nullopt);
    auto parent = s.w.spawn(whorl::Transform{});
    auto b = effects_spawn_at_offset(cmd, s.lib(), pl, {10, 0, 0}, turn, parent);
    cmd.apply(s.w);
    const auto ta = s.w.get<whorl::Transform>(*a)->translation;
    EXPECT_NEAR(ta.x, 10.0f, 1e-5);
    EXPECT_NEAR(ta.z, -1.0f, 1e-5);
    EXPECT_NEAR(s.w.get<whorl::Transform>(*b)->translation.z, -1.0f, 1e-5);
    EXPECT_NEAR(s.w.get<whorl::Transform>(*b)->translation.x, 0.0f, 1e-5);
    ASSERT_NE(s.w.get<whorl::Parent>(*b), nullptr);
    EXPECT_EQ(s.w.get<whorl::Parent>(*b)->entity, parent);
    EXPECT_EQ(s.w.get<Effect>(*a)->scale, 2.0f);
    // The placement's own turn comes after the anchor's.
    EXPECT_NEAR(std::fabs(glm::dot(s.w.get<Effect>(*a)->rotation, turn * tilt)), 1.0f, 1e-5f);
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
    // On the last frame the next one is the last frame again, not a cell
    // past the atlas.
    s.frame(0.45f);
    const auto* last = s.w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(s.batches().at(0)->mesh.id());
    ASSERT_TRUE(last && last->positions.size() == 4u);
    EXPECT_NEAR(last->uvs[0].x, 0.75f, 1e-5);
    const auto next = std::find_if(last->custom.begin(), last->custom.end(),
                                   [](const whorl::gfx::CustomAttribute& a) { return a.name == "Vertex_Uv_1"; });
    ASSERT_NE(next, last->custom.end());
    EXPECT_NEAR(next->data[0], 0.75f, 1e-5);
    EXPECT_NEAR(next->data[1], 1.0f, 1e-5);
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
