// The effect library's pictures, drawn by the program on the demo data root
// under the X server of the tests and written to build/shots/: a hit's
// sparks, a gallery of the library's kinds (spark burst, lit glow, smoke,
// ribbon, beam, debris), a lit smoke between two coloured lights, the
// crypt's torches and the crypt's showcase cell
// with its material overrides off, then on.
//
// A step of each case watches the world for the effect's moment, moves the
// picture's frame to it and notes where the parts of the scene fall on the
// picture; once the picture is written, the case reads it back and looks at
// the pixels about those points, with wide margins (software rendering).
// Every case draws at the smallest window the settings allow, so that it
// ends in well under a minute on a loaded machine.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_game/devtools.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "effect_shot_marks.hpp"
#include "shot_runner.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
namespace gc = gs_client;
using effect_shot_marks::Mark;
using effect_shot_marks::mark;
using effect_shot_marks::find_mark;
using effect_shot_marks::move_picture_to;
using effect_shot_marks::particles_of;
using effect_shot_marks::pipelines_ready;
using effect_shot_marks::count_near;
using effect_shot_marks::luma;
using effect_shot_marks::not_a_scene;
using effect_shot_marks::rgb;

using shot_runner::kShots;

enum class Moment : std::uint8_t {
    Sparks,     // the frame after a burst of the previewed hit is out
    Gallery,    // the gallery's effects a second after they were placed
    Torches,    // torch effects burning in view
    Materials,  // the showcase cell's meshes in view
    LitSmoke,   // a lit smoke between a red and a blue light, a second after it was placed
};

struct LibraryShot {
    Moment moment = Moment::Sparks;
    std::uint32_t frame = 0;
    bool done = false;
    float started = -1.0f;
    std::vector<Mark> marks;
    // The previewed hit's height over the test room's floor, metres.
    std::optional<float> height;
    // The hit: the frame before its preview began, asked for and come.
    bool before_asked = false;
    std::optional<whorl::gfx::Image> before;
    // The gallery's moving ribbon.
    std::optional<whorl::Entity> ribbon;
    glm::vec3 ribbon_centre{0.0f};
    float last_burst = -10.0f;
    // The frame the gallery's two posts were put up, before the picture without the effects.
    std::optional<std::uint32_t> posts_frame;
    glm::vec3 forward{0, 0, -1}, right{1, 0, 0}, eye{0.0f};
    float floor = 0.0f;
};

LibraryShot shot_of(Moment moment) {
    LibraryShot s;
    s.moment = moment;
    return s;
}

float now(const whorl::World& world) {
    const auto* t = world.get_resource<whorl::Time>();
    return t != nullptr ? t->elapsed_secs() : 0.0f;
}

// The player's feet and eye, the camera's level forward and right.
bool find_player(whorl::World& world, LibraryShot& s) {
    const auto id = world.resource<gc::LocalPlayer>().id;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto e = id && index ? index->get(*id) : std::nullopt;
    const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
    if (p == nullptr) return false;
    bool camera = false;
    whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&>(world).for_each(
        [&](const whorl::gfx::Camera3d& c, const whorl::GlobalTransform& g) {
            if (camera || !c.active) return;
            camera = true;
            s.eye = g.translation();
            glm::vec3 f = -glm::vec3(g.matrix[2]);
            f.y = 0.0f;
            s.forward = glm::normalize(f);
            s.right = glm::normalize(glm::cross(s.forward, glm::vec3(0, 1, 0)));
        });
    // The actor's position is its middle, 92 cm over the floor.
    s.floor = gc::sim_to_view(p->value).y - 0.92f;
    return camera;
}

void spawn_post(whorl::World& world, glm::vec3 foot) {
    auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::cuboid({0.08f, 0.8f, 0.08f}));
    auto mat = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(
        whorl::gfx::StandardMaterial::from_color({0.35f, 0.3f, 0.25f, 1.0f}));
    world.spawn(whorl::Transform::from_translation(foot + glm::vec3(0, 0.8f, 0)), whorl::GlobalTransform{},
                whorl::Visibility::Inherited, whorl::InheritedVisibility{}, whorl::gfx::Mesh3d{mesh},
                whorl::gfx::MeshMaterial3d{mat});
}

// Asks for a picture of this frame, kept as the shot's `before`.
void ask_before(whorl::World& world, LibraryShot& s) {
    s.before_asked = true;
    whorl::CommandBuffer cmd(world);
    cmd.spawn(whorl::gfx::Screenshot::primary_window())
        .observe<whorl::gfx::ScreenshotCaptured>(
            [](whorl::World& w, const whorl::Trigger<whorl::gfx::ScreenshotCaptured>& t) {
                w.resource_mut<LibraryShot>().before = t.event.image;
            });
    cmd.apply(world);
}

// The hit: the preview is held until the effect pipelines are built and a
// picture of the room without it is kept; then the first burst that is out
// moves the picture to the next frame.
void sparks_step(whorl::World& world, LibraryShot& s) {
    if (s.frame == 1) world.insert_resource(gc::ShowEffectState{std::numeric_limits<float>::infinity(), std::nullopt});
    if (!s.before_asked) {
        if (s.frame < 5 || !pipelines_ready(world) || !find_player(world, s)) return;
        ask_before(world, s);
        return;
    }
    if (!s.before) return;
    auto& preview = world.resource_mut<gc::ShowEffectState>();
    if (preview.next == std::numeric_limits<float>::infinity()) {
        preview.next = 0.0f;
        return;
    }
    std::optional<glm::vec3> at;
    whorl::query<const gc::Effect&, const whorl::Transform&>(world).for_each(
        [&](const gc::Effect& e, const whorl::Transform& t) {
            if (at || e.name != "hit_generic") return;
            std::size_t n = 0;
            for (const auto& b : e.batches)
                if (const auto* batch = b ? world.get<gc::Batch>(*b) : nullptr) n += batch->particles.size();
            if (n >= 8) at = t.translation;
        });
    if (!at) return;
    // The test room's floor is at height 0.
    s.height = at->y;
    mark(world, s.marks, "effect", *at);
    move_picture_to(world, 1);
    s.done = true;
}

// The gallery, laid out in front of the player once a picture of the room
// with the beam's posts but without the effects is kept: bursts come again
// while the picture waits, the ribbon's head runs round a circle.
void gallery_step(whorl::World& world, LibraryShot& s) {
    const auto* library = world.get_resource<gc::EffectLibrary>();
    if (library == nullptr) return;
    auto at = [&](float ahead, float side, float up) { return s.eye + s.forward * ahead + s.right * side + glm::vec3(0, up, 0); };
    const glm::vec3 left = at(1.7f, -0.9f, 0.0f), right = at(1.7f, 0.9f, 0.0f);
    if (!s.before_asked) {
        if (!s.posts_frame) {
            if (s.frame < 5 || !pipelines_ready(world) || !find_player(world, s)) return;
            s.eye.y = s.floor;
            spawn_post(world, at(1.7f, -0.9f, 0.0f));
            spawn_post(world, at(1.7f, 0.9f, 0.0f));
            s.posts_frame = s.frame;
        } else if (s.frame >= *s.posts_frame + 3) {
            ask_before(world, s);
        }
        return;
    }
    if (!s.before) return;
    const float t = now(world);
    whorl::CommandBuffer cmd(world);
    const glm::quat id(1, 0, 0, 0);
    if (s.started < 0.0f) {
        s.started = t;
        gc::effects_spawn_named(cmd, *library, "torch_flame", at(2.3f, -0.8f, 0.25f), id, std::nullopt, 1.0f);
        // Right of the dummy, over the floor: a bright trail shows there,
        // where over the lit dummy it would not.
        s.ribbon_centre = at(1.3f, 0.3f, 1.3f);
        s.ribbon = gc::effects_spawn_named(cmd, *library, "goblin_shaman_missile", s.ribbon_centre, id, std::nullopt, 1.0f);
        if (auto beam = gc::effects_spawn_named(cmd, *library, "totem_summon_line", left + glm::vec3(0, 1.5f, 0), id,
                                                std::nullopt, 1.0f)) {
            cmd.insert(*beam, gc::Beam{right + glm::vec3(0, 1.5f, 0), 0.0f});
        }
    }
    if (s.ribbon && world.is_alive(*s.ribbon)) {
        if (auto* tr = world.get_mut<whorl::Transform>(*s.ribbon)) {
            const float a = 5.0f * (t - s.started);
            tr->translation = s.ribbon_centre + s.right * (0.3f * std::cos(a)) + glm::vec3(0, 0.2f * std::sin(a), 0);
        }
    }
    if (t - s.last_burst > 0.35f) {
        s.last_burst = t;
        gc::effects_spawn_named(cmd, *library, "hit_generic", at(1.5f, 0.6f, 1.25f), id, std::nullopt, 1.0f);
        gc::effects_spawn_named(cmd, *library, "hit_flesh_blunt", at(1.5f, -0.45f, 1.45f), id, std::nullopt, 1.0f);
        gc::effects_spawn_named(cmd, *library, "debris_fall", at(1.3f, 0.1f, 1.5f), id, std::nullopt, 1.0f);
    }
    cmd.apply(world);
    if (t - s.started < 1.2f) return;
    mark(world, s.marks, "glow floor", at(2.3f, -0.8f, 0.02f));
    mark(world, s.marks, "sparks", at(1.5f, 0.6f, 1.25f));
    mark(world, s.marks, "smoke", at(1.5f, -0.45f, 1.45f));
    // The trail's newest point, as the ribbon holds it: there it is widest.
    if (const auto* fx = s.ribbon ? world.get<gc::Effect>(*s.ribbon) : nullptr)
        for (const auto& r : fx->ribbons)
            if (const auto* rb = r ? world.get<gc::Ribbon>(*r) : nullptr; rb != nullptr && rb->points.size() >= 2)
                mark(world, s.marks, "ribbon", rb->points.back().position);
    mark(world, s.marks, "beam", at(1.7f, 0.6f, 1.5f));
    mark(world, s.marks, "debris", at(1.3f, 0.1f, 0.9f));
    move_picture_to(world, 1);
    s.done = true;
}

// A lit effect between two coloured lights: the red and the blue portal
// glows (each brings its light) stand left and right of the spot, a picture
// of the room lit by them is kept, then a cluster of the fire staff's lit
// hit smoke goes up between them, half of it near each light.
void lit_smoke_step(whorl::World& world, LibraryShot& s) {
    const auto* library = world.get_resource<gc::EffectLibrary>();
    if (library == nullptr) return;
    auto at = [&](float side, float up) { return s.eye + s.forward * 2.0f + s.right * side + glm::vec3(0, up, 0); };
    const glm::quat id(1, 0, 0, 0);
    if (!s.before_asked) {
        if (!s.posts_frame) {
            if (s.frame < 5 || !pipelines_ready(world) || !find_player(world, s)) return;
            s.eye.y = s.floor;
            whorl::CommandBuffer cmd(world);
            gc::effects_spawn_named(cmd, *library, "portal_red", at(-0.8f, 1.3f), id, std::nullopt, 1.0f);
            gc::effects_spawn_named(cmd, *library, "portal_blue", at(0.8f, 1.3f), id, std::nullopt, 1.0f);
            cmd.apply(world);
            s.posts_frame = s.frame;
        } else if (s.frame >= *s.posts_frame + 10) {
            ask_before(world, s);
        }
        return;
    }
    if (!s.before) return;
    const float t = now(world);
    if (s.started < 0.0f) {
        s.started = t;
        whorl::CommandBuffer cmd(world);
        for (const float side : {-0.4f, -0.25f, 0.25f, 0.4f})
            for (const float up : {1.2f, 1.4f})
                gc::effects_spawn_named(cmd, *library, "staff_fire_hit", at(side, up), id, std::nullopt, 1.0f);
        cmd.apply(world);
    }
    if (t - s.started < 1.0f) return;
    mark(world, s.marks, "smoke by the red light", at(-0.32f, 1.3f));
    mark(world, s.marks, "smoke by the blue light", at(0.32f, 1.3f));
    move_picture_to(world, 1);
    s.done = true;
}

// Torches: once their flames have filled in, most of a second after the
// first flame's sprite is out (a flame sprite lives up to 0.8 s).
void torches_step(whorl::World& world, LibraryShot& s) {
    if (!pipelines_ready(world) || particles_of(world, "Torch") == 0) return;
    if (s.started < 0.0f) s.started = now(world);
    if (now(world) - s.started < 0.8f) return;
    whorl::query<const gc::Effect&, const whorl::GlobalTransform&>(world).for_each(
        [&](const gc::Effect& e, const whorl::GlobalTransform& g) {
            if (e.name.find("Torch") != std::string::npos) mark(world, s.marks, "torch", g.translation());
        });
    move_picture_to(world, 1);
    s.done = true;
}

// The showcase cell's meshes, by their node names.
constexpr std::string_view kShowcase[] = {"SM_Demo_Grate", "SM_Demo_Lamp", "SM_Demo_Pool", "SM_Demo_Proxy"};

void materials_step(whorl::World& world, LibraryShot& s) {
    if (s.frame < 5) return;
    std::vector<std::pair<std::string, glm::vec3>> found;
    whorl::query<const whorl::EntityName&, const whorl::GlobalTransform&>(world).for_each(
        [&](const whorl::EntityName& n, const whorl::GlobalTransform& g) {
            for (auto name : kShowcase)
                if (n.value == std::string(name) + "_Node") found.emplace_back(std::string(name), g.translation());
        });
    if (found.size() < std::size(kShowcase)) return;
    // A few frames after the cell came, for its textures.
    if (s.started < 0.0f) s.started = now(world);
    if (now(world) - s.started < 0.5f) return;
    for (const auto& [name, at] : found) mark(world, s.marks, name, at);
    move_picture_to(world, 1);
    s.done = true;
}

// The pictures show the effects, not fights: monsters would come between
// the player and the effects, and their blows on the player would put hit
// effects at the camera. Each is taken out of the play as it appears.
void send_monsters_away(whorl::World& world) {
    std::vector<gs_sim::SimId> monsters;
    whorl::query<const gs_sim::SimId&, const gs_sim::MonsterAi&>(world).for_each(
        [&](const gs_sim::SimId& id, const gs_sim::MonsterAi&) { monsters.push_back(id); });
    for (const auto& m : monsters) world.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::Despawn{m});
}

void library_shot_step(whorl::World& world) {
    auto& s = world.resource_mut<LibraryShot>();
    ++s.frame;
    if (s.done) return;
    send_monsters_away(world);
    switch (s.moment) {
        case Moment::Sparks: return sparks_step(world, s);
        case Moment::Gallery: return gallery_step(world, s);
        case Moment::Torches: return torches_step(world, s);
        case Moment::Materials: return materials_step(world, s);
        case Moment::LitSmoke: return lit_smoke_step(world, s);
    }
}

// ---- reading the picture back

using shot_runner::Picture;

glm::ivec3 rgb(const whorl::gfx::Image& p, int x, int y) {
    x = std::clamp(x, 0, static_cast<int>(p.width) - 1);
    y = std::clamp(y, 0, static_cast<int>(p.height) - 1);
    const auto* c = &p.rgba[(static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)) * 4];
    return {c[0], c[1], c[2]};
}

// Specks within the box of half side `r` about a point: groups of touching
// pixels for which `keep(x, y)` holds, of 2 to 60 pixels each (a lone
// pixel is the noise of a textured surface brightened a little).
template <class F>
int specks_near(const Picture& p, glm::vec2 at, int r, F keep) {
    const int x0 = std::max(0, static_cast<int>(at.x) - r), x1 = std::min(p.w, static_cast<int>(at.x) + r + 1);
    const int y0 = std::max(0, static_cast<int>(at.y) - r), y1 = std::min(p.h, static_cast<int>(at.y) + r + 1);
    if (x0 >= x1 || y0 >= y1) return 0;
    const int w = x1 - x0;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(y1 - y0), 0);
    auto cell = [&](int x, int y) -> std::uint8_t& { return seen[static_cast<std::size_t>(y - y0) * w + (x - x0)]; };
    int specks = 0;
    std::vector<glm::ivec2> stack;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (cell(x, y) != 0 || !keep(x, y)) continue;
            int size = 0;
            stack.assign(1, {x, y});
            cell(x, y) = 1;
            while (!stack.empty()) {
                const glm::ivec2 q = stack.back();
                stack.pop_back();
                ++size;
                for (const glm::ivec2 d : {glm::ivec2(1, 0), glm::ivec2(-1, 0), glm::ivec2(0, 1), glm::ivec2(0, -1)}) {
                    const glm::ivec2 e = q + d;
                    if (e.x < x0 || e.y < y0 || e.x >= x1 || e.y >= y1 || cell(e.x, e.y) != 0 || !keep(e.x, e.y)) continue;
                    cell(e.x, e.y) = 1;
                    stack.push_back(e);
                }
            }
            if (size >= 2 && size <= 60) ++specks;
        }
    return specks;
}

bool warm(glm::ivec3 c) { return c.r > 170 && c.r > c.b + 50; }

// What the checks found, on standard error and beside the picture (a child
// process's output is not always shown).
struct Notes {
    fs::path file;
    bool ok = true;
    explicit Notes(fs::path f) : file(std::move(f)) { fs::remove(fs::path(file).replace_extension(".checks.txt")); }
    void note(const std::string& text) const {
        std::cerr << file.filename().string() << ": " << text << "\n";
        std::ofstream(fs::path(file).replace_extension(".checks.txt"), std::ios::app) << text << "\n";
    }
    void expect(bool pass, const std::string& what) {
        if (!pass) {
            note("FAILED: " + what);
            child_run::hand_to_parent(file.filename().string() + ": FAILED: " + what + "\n");
        }
        ok = ok && pass;
    }
};

// Counts near a named mark, noted; 0 when the mark is not in view (a failure).
template <class F>
int near(Notes& n, const Picture& pic, const LibraryShot& s, const char* name, int r, F keep) {
    const Mark* m = find_mark(s.marks, name);
    n.expect(m != nullptr, std::string(name) + " in view");
    const int k = m != nullptr ? count_near(pic, *m->px, r, keep) : 0;
    n.note(std::string(name) + " " + std::to_string(k) +
           (m != nullptr ? " about (" + std::to_string(static_cast<int>(m->px->x)) + ", " +
                               std::to_string(static_cast<int>(m->px->y)) + ")"
                         : std::string()));
    return k;
}

bool check_sparks(Notes& n, const Picture& pic, const LibraryShot& s) {
    n.expect(s.height && std::abs(*s.height - 1.12f) < 0.05f,
             "1.12 m up, not " + std::to_string(s.height.value_or(-1.0f)));
    n.expect(s.before.has_value() && static_cast<int>(s.before->width) == pic.w &&
                 static_cast<int>(s.before->height) == pic.h,
             "the frame before the hit");
    if (!s.before) return false;
    const auto& before = *s.before;
    (void)whorl::gfx::save_image(fs::path(n.file).replace_extension(".before.png"), before);
    // Sparks: small specks about the hit, warm and brighter than in the
    // frame before it. The hit's light warms whole surfaces (a post, the
    // dummy) as large patches, so only specks count; a warm wall that was
    // there before counts not at all.
    auto fresh = [&](int x, int y) {
        const glm::ivec3 c = rgb(pic, x, y);
        return warm(c) && luma(c) > luma(rgb(before, x, y)) + 45.0f;
    };
    const Mark* m = find_mark(s.marks, "effect");
    n.expect(m != nullptr, "the hit in view");
    if (m == nullptr) return false;
    const int sparks = specks_near(pic, *m->px, 120, fresh);
    n.note("specks about the hit at (" + std::to_string(static_cast<int>(m->px->x)) + ", " +
           std::to_string(static_cast<int>(m->px->y)) + "): " + std::to_string(sparks));
    n.expect(sparks >= 3, "sparks about the hit");
    // And they are the hit's: hardly any such specks to its right, where
    // nothing moves (the room's goblin comes from the far side, at its left).
    const glm::vec2 away(std::min(m->px->x + 350.0f, static_cast<float>(pic.w) - 121.0f), m->px->y);
    const int elsewhere = specks_near(pic, away, 120, fresh);
    n.note("specks elsewhere " + std::to_string(elsewhere));
    n.expect(elsewhere * 2 < sparks, "the specks gather about the hit");
    return n.ok;
}

bool check_gallery(Notes& n, const Picture& pic, const LibraryShot& s) {
    auto at = [&](auto test) { return [&pic, test](int x, int y) { return test(rgb(pic, x, y)); }; };
    n.expect(near(n, pic, s, "glow floor", 40, at([](glm::ivec3 c) { return c.r > 150 && c.r >= c.b + 30; })) >= 40,
             "the glow lights the floor");
    n.expect(near(n, pic, s, "sparks", 50, at(warm)) >= 6, "the spark burst");
    // The smoke against what was behind it before the gallery came.
    n.expect(s.before.has_value() && static_cast<int>(s.before->width) == pic.w &&
                 static_cast<int>(s.before->height) == pic.h,
             "the frame before the gallery");
    if (s.before) {
        const auto& before = *s.before;
        // The trail is near white, where the sparks about it are orange.
        n.expect(near(n, pic, s, "ribbon", 40,
                      [&](int x, int y) {
                          const glm::ivec3 c = rgb(pic, x, y);
                          return std::min({c.r, c.g, c.b}) > 170 && luma(c) > luma(rgb(before, x, y)) + 60.0f;
                      }) >= 30,
                 "the ribbon's bright trail");
        n.expect(near(n, pic, s, "smoke", 30,
                      [&](int x, int y) { return luma(rgb(pic, x, y)) < luma(rgb(before, x, y)) - 20.0f; }) >= 150,
                 "smoke darker than the wall");
        // No solid quads: a sprite that lost its texture or its blend draws
        // a square of one colour over the room. Blocks of 8 x 8 pixels that
        // the gallery changed to one flat colour, where the room behind was
        // not flat, are found; light clipped to white is left out (it is
        // flat wherever a glow is strong). A smoke puff's dark core or a
        // lit patch can be flat over a block or two; a quad, about 50
        // pixels or more here, is flat over three by three blocks of one
        // colour.
        auto flat = [](auto colour_at, int x0, int y0) {
            const glm::ivec3 c0 = colour_at(x0, y0);
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x)
                    if (!glm::all(glm::lessThanEqual(glm::abs(colour_at(x, y) - c0), glm::ivec3(1)))) return false;
            return true;
        };
        auto now_at = [&](int x, int y) { return rgb(pic, x, y); };
        auto before_at = [&](int x, int y) { return rgb(before, x, y); };
        const int bw = pic.w / 8, bh = pic.h / 8;
        std::vector<std::optional<glm::ivec3>> drawn(static_cast<std::size_t>(bw * bh));
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                const int x0 = bx * 8, y0 = by * 8;
                const glm::ivec3 c = now_at(x0, y0);
                if (std::min({c.r, c.g, c.b}) >= 245 || std::abs(luma(c) - luma(before_at(x0, y0))) <= 20.0f) continue;
                if (flat(now_at, x0, y0) && !flat(before_at, x0, y0)) drawn[static_cast<std::size_t>(by * bw + bx)] = c;
            }
        int solid = 0;
        for (int by = 1; by + 1 < bh; ++by)
            for (int bx = 1; bx + 1 < bw; ++bx) {
                const auto& mid = drawn[static_cast<std::size_t>(by * bw + bx)];
                bool square = mid.has_value();
                for (int dy = -1; dy <= 1 && square; ++dy)
                    for (int dx = -1; dx <= 1 && square; ++dx) {
                        const auto& c = drawn[static_cast<std::size_t>((by + dy) * bw + bx + dx)];
                        square = c && glm::all(glm::lessThanEqual(glm::abs(*c - *mid), glm::ivec3(2)));
                    }
                solid += square ? 1 : 0;
            }
        n.note("flat squares the gallery drew: " + std::to_string(solid));
        n.expect(solid == 0, "no solid quads");
    }
    n.expect(near(n, pic, s, "beam", 12, at([](glm::ivec3 c) { return luma(c) > 150.0f; })) >= 8,
             "the beam between the posts");
    near(n, pic, s, "debris", 60, at([](glm::ivec3 c) { return luma(c) < 90.0f; }));
    return n.ok;
}

bool check_torches(Notes& n, const Picture& pic, const LibraryShot& s) {
    int in_view = 0, burning = 0;
    for (const auto& m : s.marks) {
        if (!m.px) continue;
        ++in_view;
        if (count_near(pic, *m.px, 20, [&](int x, int y) { return warm(rgb(pic, x, y)); }) >= 4) ++burning;
    }
    n.note("torches: " + std::to_string(burning) + " of " + std::to_string(in_view) + " in view burn");
    n.expect(in_view >= 3, "torches in view");
    n.expect(burning * 2 >= in_view, "their flames shine");
    return n.ok;
}

// The overrides' picture against the raw one, both taken from the same start.
bool check_materials(Notes& n, const Picture& over, const Picture& raw, const LibraryShot& s) {
    n.expect(raw.w == over.w && raw.h == over.h, "both pictures of one size");
    if (raw.w != over.w || raw.h != over.h) return false;
    auto differs = [&](float by) {
        return [&, by](int x, int y) { return std::abs(luma(rgb(over, x, y)) - luma(rgb(raw, x, y))) > by; };
    };
    const Mark* grate = find_mark(s.marks, "SM_Demo_Grate");
    n.expect(grate != nullptr, "the grate in view");
    if (grate != nullptr) {
        const int r = 30, all = (2 * r + 1) * (2 * r + 1);
        const int holes = count_near(over, *grate->px, r, differs(20.0f));
        n.note("grate: " + std::to_string(holes) + " of " + std::to_string(all) + " pixels change");
        n.expect(holes * 10 >= all && holes * 10 <= all * 9, "the grate's gaps cut out, its bars kept");
    }
    // A torch beside the lamp lights it cream already; glowing, it is white.
    auto white = [](const Picture& p) {
        return [&p](int x, int y) {
            const glm::ivec3 c = rgb(p, x, y);
            return std::min({c.r, c.g, c.b}) > 232;
        };
    };
    const int lamp_on = near(n, over, s, "SM_Demo_Lamp", 8, white(over));
    const int lamp_off = near(n, raw, s, "SM_Demo_Lamp", 8, white(raw));
    n.expect(lamp_on >= 30 && lamp_on > 2 * lamp_off, "the lamp glows");
    auto blue = [](const Picture& p) {
        return [&p](int x, int y) {
            const glm::ivec3 c = rgb(p, x, y);
            return c.b > c.r + 25 && c.b > c.g;
        };
    };
    const int pool = near(n, over, s, "SM_Demo_Pool", 12, blue(over));
    const int pool_raw = near(n, raw, s, "SM_Demo_Pool", 12, blue(raw));
    n.expect(pool >= 100 && pool_raw * 4 < pool, "the pool is blue");
    const int gone = near(n, over, s, "SM_Demo_Proxy", 10, differs(15.0f));
    n.expect(gone >= 200, "the proxy is gone");
    return n.ok;
}

// What the smoke adds to the picture kept before it, per channel, averaged
// over the box of half side `r` about a mark.
glm::vec3 added_near(const Picture& pic, const whorl::gfx::Image& before, glm::vec2 at, int r) {
    glm::vec3 sum(0.0f);
    int n = 0;
    for (int y = static_cast<int>(at.y) - r; y <= static_cast<int>(at.y) + r; ++y)
        for (int x = static_cast<int>(at.x) - r; x <= static_cast<int>(at.x) + r; ++x) {
            if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) continue;
            const auto* c = pic.at(x, y);
            sum += glm::vec3(c[0], c[1], c[2]) - glm::vec3(rgb(before, x, y));
            ++n;
        }
    return n > 0 ? sum / static_cast<float>(n) : sum;
}

// Each half of the smoke shows the light it is nearer: the half by the red
// light adds red to the picture, more than the half by the blue light does,
// which adds blue over red. Shaded by one light only, one of the halves
// lacks its light's colour.
bool check_lit_smoke(Notes& n, const Picture& pic, const LibraryShot& s) {
    n.expect(s.before.has_value() && static_cast<int>(s.before->width) == pic.w &&
                 static_cast<int>(s.before->height) == pic.h,
             "the frame before the smoke");
    if (!s.before) return false;
    const Mark* red = find_mark(s.marks, "smoke by the red light");
    const Mark* blue = find_mark(s.marks, "smoke by the blue light");
    n.expect(red != nullptr && blue != nullptr, "the smoke in view");
    if (red == nullptr || blue == nullptr) return false;
    const glm::vec3 by_red = added_near(pic, *s.before, *red->px, 20);
    const glm::vec3 by_blue = added_near(pic, *s.before, *blue->px, 20);
    auto text = [](glm::vec3 v) {
        return std::to_string(static_cast<int>(v.r)) + ", " + std::to_string(static_cast<int>(v.g)) + ", " +
               std::to_string(static_cast<int>(v.b));
    };
    n.note("added by the red light " + text(by_red) + "; by the blue light " + text(by_blue));
    n.expect(by_red.r > 30.0f && by_red.r > by_blue.r + 10.0f, "the smoke by the red light is red");
    n.expect(by_blue.b > by_blue.r + 15.0f, "the smoke by the blue light is blue");
    return n.ok;
}

// The two pictures side by side, each at half size: raw on the left.
void write_side_by_side(const fs::path& file, const Picture& left, const Picture& right) {
    const int w = left.w / 2, h = left.h / 2;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(2 * w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w; ++x) {
            const Picture& p = x < w ? left : right;
            const auto* c = p.at(std::min(2 * (x % w), p.w - 1), std::min(2 * y, p.h - 1));
            std::copy(c, c + 4, &rgba[(static_cast<std::size_t>(y) * 2 * w + x) * 4]);
        }
    const auto png = whorl::gfx::encode_png(static_cast<std::uint32_t>(2 * w), static_cast<std::uint32_t>(h), rgba);
    (void)whorl::write_file_atomic(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

struct ShotCase {
    const char* file;
    std::vector<std::string> args;
    Moment moment = Moment::Sparks;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const ShotCase& k, std::ostream* os) { *os << k.file; }

// The smallest window the settings allow, for speed.
const std::vector<std::string> kSmall = {"--resolution", "1280x720"};

// Builds the program for a case, with its step. Its clocks advance by a
// thirtieth of a second a frame whatever a frame takes to draw, so the
// moments come after the same frames on a loaded machine (where a frame may
// take longer than a spark lives); each frame waits for the loads it
// started, so the textures a moment waits half a second of that clock for
// are in by then there too.
bool build(shot_runner::Program& p, std::vector<std::string> args, const fs::path& shot, Moment moment) {
    args.insert(args.end(), kSmall.begin(), kSmall.end());
    args.insert(args.end(), {"--screenshot", shot.string(), "--profile", p.profile().string()});
    if (!p.build(args)) return false;
    p.fixed_clock(whorl::Duration::from_nanos(33'333'333));
    p.app.insert_resource(shot_of(moment));
    p.app.add_systems(whorl::PreFrame, whorl::sys<&library_shot_step>());
    return true;
}

int take(const ShotCase& k) {
    shot_runner::Program p("effects_library_shots");
    if (!build(p, k.args, kShots / k.file, k.moment)) return 2;
    const int rc = p.app.run();
    if (rc != 0) return rc;
    const LibraryShot& seen = p.app.world().resource<LibraryShot>();
    if (!seen.done) {
        child_run::report(std::string(k.file) + ": the moment never came\n");
        return 3;
    }
    const auto pic = shot_runner::load_picture(kShots / k.file);
    Notes n(kShots / k.file);
    n.expect(pic.has_value(), "readable");
    if (!pic) return 4;
    const auto flat = not_a_scene(*pic);
    n.expect(!flat, flat.value_or(""));
    switch (k.moment) {
        case Moment::Sparks: check_sparks(n, *pic, seen); break;
        case Moment::Gallery: check_gallery(n, *pic, seen); break;
        case Moment::Torches: check_torches(n, *pic, seen); break;
        case Moment::LitSmoke: check_lit_smoke(n, *pic, seen); break;
        case Moment::Materials: {
            const auto raw = shot_runner::load_picture(kShots / "materials_raw.png");
            n.expect(raw.has_value(), "the raw picture");
            if (!raw) break;
            check_materials(n, *pic, *raw, seen);
            write_side_by_side(kShots / "materials.png", *raw, *pic);
            break;
        }
    }
    return n.ok ? 0 : 4;
}

class EffectLibraryShots : public shot_runner::ShotSuite<ShotCase> {};

TEST_P(EffectLibraryShots, IsDrawn) {
    const ShotCase& k = GetParam();
    fs::remove(kShots / k.file);
    shot_runner::run_in_child([&] { return take(k); });
    EXPECT_TRUE(fs::exists(kShots / k.file)) << k.file;
}

// Every case's last frame only bounds its wait: its step moves the picture
// to the moment.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectLibraryShots,
    ::testing::Values(ShotCase{"effects_hit.png", {"--effect", "hit_generic", "--frames", "300"}, Moment::Sparks},
                      ShotCase{"effects_gallery.png", {"--test-room", "--frames", "300"}, Moment::Gallery},
                      // Turned from the dummy, which would stand before the smoke.
                      ShotCase{"effects_lit_smoke.png", {"--test-room", "--look", "0", "--frames", "300"},
                               Moment::LitSmoke},
                      // In the first floor's hall, among its torches.
                      ShotCase{"effects_crypt_torches.png",
                               {"--play-map", "crypt", "--start-at", "300,500,92,0", "--frames", "300"},
                               Moment::Torches}),
    [](const ::testing::TestParamInfo<ShotCase>& param) {
        std::string n = param.param.file;
        return n.substr(0, n.find('.'));
    });

// The crypt's showcase cell from its start, with the material overrides
// off, then on: the grate's gaps cut out, the lamp glowing, the pool blue
// and see-through, the proxy box gone. Both pictures go side by side into
// materials.png.
class MaterialShots : public shot_runner::ShotSuite<int> {};

TEST_F(MaterialShots, OverridesOffThenOn) {
    // At low quality, for speed: the overrides need no lights to show.
    const std::vector<std::string> crypt = {"--play-map", "crypt", "--start-at", "300,500,92,0", "--quality", "low",
                                            "--frames", "300"};
    std::vector<std::string> raw = crypt;
    raw.push_back("--raw-materials");
    fs::remove(kShots / "materials_raw.png");
    fs::remove(kShots / "materials.png");
    shot_runner::run_in_child([&] {
        // The raw run in a process of its own, before anything of this one
        // is built; its picture has nothing to compare with yet, so only its
        // moment counts.
        const pid_t pid = ::fork();
        if (pid == 0) {
            shot_runner::Program p("effects_library_shots");
            if (!build(p, raw, kShots / "materials_raw.png", Moment::Materials)) std::_Exit(2);
            const int rc = p.app.run();
            std::_Exit(rc != 0 ? rc : p.app.world().resource<LibraryShot>().done ? 0 : 3);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            child_run::report(fmt::format("materials_raw.png: the raw run failed (wait status {})\n", status));
            return 5;
        }
        return take(ShotCase{"materials_overrides.png", crypt, Moment::Materials});
    });
    EXPECT_TRUE(fs::exists(kShots / "materials.png"));
}

}  // namespace
}  // namespace gs_game
