// The quality setting's anti-aliasing and shadow-map size, through the
// program: the same view of the test room drawn from a settings file of each
// quality, under the X server of the tests, into build/shots/. Each run notes
// what the renderer drew with (its frame report) beside its picture; the
// pictures show the anti-aliasing on the edges of a black post tilted
// across the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "effect_shot_marks.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_game/devtools.hpp"
#include "shot_runner.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/transform.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;

using shot_runner::kShots;

// What the renderer reported for the frame before the picture's, and
// where the post's middle fell on the picture.
struct QualityShot {
    fs::path report;
    std::uint32_t frame = 0;
    bool post = false;
    bool done = false;
};

// A thin black post 1.5 m ahead of the camera, tilted 12 degrees across the
// view so that its long edges cross the rows of pixels at every offset.
void spawn_post(whorl::World& world) {
    std::optional<glm::mat4> camera;
    whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&>(world).for_each(
        [&](const whorl::gfx::Camera3d& c, const whorl::GlobalTransform& g) {
            if (!camera && c.active) camera = g.matrix;
        });
    if (!camera) return;
    const glm::vec3 eye(camera->operator[](3)), forward = -glm::normalize(glm::vec3(camera->operator[](2)));
    auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::cuboid({0.03f, 0.35f, 0.03f}));
    auto black = whorl::gfx::StandardMaterial::from_color({0.0f, 0.0f, 0.0f, 1.0f});
    black.unlit = true;
    auto mat = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(black);
    whorl::Transform t = whorl::Transform::from_translation(eye + forward * 1.5f);
    t.rotation = glm::angleAxis(glm::radians(12.0f), forward) * glm::quat(glm::mat3(*camera));
    world.spawn(t, whorl::GlobalTransform{}, whorl::Visibility::Inherited, whorl::InheritedVisibility{},
                whorl::gfx::Mesh3d{mesh}, whorl::gfx::MeshMaterial3d{mat});
    // A plain white card behind the post: the wall's bricks and mortar
    // would read as edges of their own.
    auto card_mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::cuboid({0.5f, 0.5f, 0.005f}));
    auto white = whorl::gfx::StandardMaterial::from_color({1.0f, 1.0f, 1.0f, 1.0f});
    white.unlit = true;
    auto card_mat = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(white);
    whorl::Transform card = whorl::Transform::from_translation(eye + forward * 2.0f);
    card.rotation = glm::quat(glm::mat3(*camera));
    world.spawn(card, whorl::GlobalTransform{}, whorl::Visibility::Inherited, whorl::InheritedVisibility{},
                whorl::gfx::Mesh3d{card_mesh}, whorl::gfx::MeshMaterial3d{card_mat});
    std::vector<effect_shot_marks::Mark> marks;
    effect_shot_marks::mark(world, marks, "post", eye + forward * 1.5f);
    const auto* m = effect_shot_marks::find_mark(marks, "post");
    if (m == nullptr) return;
    std::ofstream(fs::path(world.resource<QualityShot>().report).replace_extension(".post.txt"))
        << static_cast<int>(m->px->x) << " " << static_cast<int>(m->px->y) << "\n";
    world.resource_mut<QualityShot>().post = true;
}

// Waits out the start (the settings applied, the room's torches lit, the
// effects warmed up), puts
// up the post, notes the frame report and takes the picture on the next
// frame.
void quality_shot_step(whorl::World& world) {
    auto& q = world.resource_mut<QualityShot>();
    if (q.done) return;
    // The effects' warm-up draws each effect once in view: wait it out.
    if (gs_client::effect_prewarm_progress(world)) return;
    ++q.frame;
    if (q.frame == 20) spawn_post(world);
    if (q.frame < 40 || !world.resource<QualityShot>().post) return;
    const auto* stats = world.get_resource<whorl::gfx::RenderStats>();
    if (stats == nullptr) return;
    std::ofstream(q.report) << "samples " << stats->msaa_samples << "\nshadow map " << stats->shadow_map_size << "\n";
    auto& job = world.resource_mut<ScreenshotJob>();
    job.target_frame = job.frame_counter + 1;
    q.done = true;
}

int take(const std::string& quality, const fs::path& shot) {
    fs::remove(shot);
    fs::remove(shot.string() + ".txt");
    fs::remove(shot.string() + ".post.txt");
    shot_runner::Program p("quality_shots");
    const fs::path settings = p.scratch.path / "settings.json";
    std::ofstream(settings) << R"({"version": 1, "quality": ")" << quality << R"("})";
    // Turned from the dummy, so that the wall stands behind the post. The
    // room's monster is the king, a statue until provoked: its default, a
    // goblin, comes for the player, and the red cone of its swings, in view
    // whenever the effects' warm-up (paced by the clock) keeps the picture
    // waiting on a loaded machine, tints the card too dark to read the
    // post's edges on.
    if (!p.build({"--test-room", "--peaceful", "--test-monster", "ShadowKing", "--look", "0", "--settings",
                  settings.string(), "--resolution", "1280x720", "--frames", "300", "--screenshot", shot.string(),
                  "--profile", p.profile().string()}))
        return 2;
    p.app.insert_resource(QualityShot{shot.string() + ".txt"});
    p.app.add_systems(whorl::PreFrame, whorl::sys<&quality_shot_step>());
    const int rc = p.app.run();
    if (rc != 0) return rc;
    return p.app.world().resource<QualityShot>().done ? 0 : 3;
}

// Rows about the post's middle where a pixel beside its left edge is partly
// covered: between the card a few pixels further left and the post, darker
// than the card by a sixth at least. The bounds are relative to the card, as
// an effect playing in the room may tint the whole view. One sample a pixel
// leaves each such pixel either card or post.
int partly_covered_rows(const shot_runner::Picture& p, int cx, int cy) {
    auto luma = [&](int x, int y) {
        const unsigned char* c = p.at(x, y);
        return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    };
    int rows = 0;
    for (int y = std::max(0, cy - 80); y < std::min(p.h, cy + 80); ++y) {
        int x = std::max(4, cx - 60);
        const float card = luma(x, y);
        if (card < 120.0f) continue;
        while (x < std::min(p.w, cx + 60) && luma(x, y) > 0.3f * card) ++x;
        if (x >= std::min(p.w, cx + 60)) continue;
        const float wall = luma(x - 3, y), edge = luma(x - 1, y);
        if (wall > 120.0f && edge < 0.85f * wall) ++rows;
    }
    return rows;
}

class QualityShots : public shot_runner::ShotSuite<int> {};

TEST_F(QualityShots, AntiAliasingAndShadowMapSizeFollowTheSettingsFile) {
    struct Run {
        std::string quality;
        std::string expected;  // the frame report
        fs::path shot;
        int partly = 0;
    };
    // No torch casts shadows on Low, so no shadow cube is drawn at all there;
    // Medium's two and High's four shadowed torches draw theirs at 1024 and
    // 2048.
    std::vector<Run> runs = {
        {"Low", "samples 0\nshadow map 0\n", kShots / "quality_low.png"},
        {"Medium", "samples 4\nshadow map 1024\n", kShots / "quality_medium.png"},
        {"High", "samples 4\nshadow map 2048\n", kShots / "quality_high.png"},
    };
    // Each child clears its own outputs: a child re-runs this body up to its
    // own run, so nothing here may touch the files before all have run.
    for (const Run& r : runs) shot_runner::run_in_child([&] { return take(r.quality, r.shot); });
    for (Run& r : runs) {
        std::ifstream in(r.shot.string() + ".txt");
        const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(report, r.expected) << r.quality;
        const auto picture = shot_runner::load_picture(r.shot);
        ASSERT_TRUE(picture) << r.shot;
        std::ifstream post(r.shot.string() + ".post.txt");
        int cx = -1, cy = -1;
        post >> cx >> cy;
        ASSERT_GE(cx, 0) << r.quality << ": the post in view";
        r.partly = partly_covered_rows(*picture, cx, cy);
    }
    // Low draws one sample a pixel; Medium and High four.
    for (const Run& r : runs) std::cerr << r.quality << ": " << r.partly << " of 160 rows partly covered\n";
    EXPECT_LT(runs[0].partly, 4);
    EXPECT_GT(runs[1].partly, 30);
    EXPECT_GT(runs[2].partly, 30);
}

}  // namespace
}  // namespace gs_game
