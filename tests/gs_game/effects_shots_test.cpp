// The skill effects' pictures, drawn by the program on the demo data root
// under the X server of the tests and written to build/shots/: the
// depth-fade debug view of a floor effect and the wizard's Pyroblast from its
// charge to its burst (the effect library's own pictures are in
// effects_library_shots_test.cpp).
//
// A step of each case watches the world for the effect's moment, moves the
// picture's frame to it and notes where the effect's points fall on the
// picture; once the picture is written, the case reads it back and looks at
// the pixels about those points, with wide margins (software rendering).
// Each picture is taken in a process of its own (the data root resolves
// once per process).
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/screens/flow.hpp"
#include "effect_shot_marks.hpp"
#include "shot_runner.hpp"
#include "gs_game/devtools.hpp"
#include "gs_game/startup.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
namespace gc = gs_client;
using effect_shot_marks::Mark;
using effect_shot_marks::view_projection;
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
    Sprites,   // the previewed effect's sprites are out
    Series,    // the effect series writes its own pictures
};

struct EffectShot {
    Moment moment = Moment::Series;
    std::uint32_t frame = 0;
    bool done = false;
    std::vector<Mark> marks;
};

void effect_shot_step(whorl::World& world) {
    auto& s = world.resource_mut<EffectShot>();
    ++s.frame;
    if (s.done || s.moment != Moment::Sprites) return;
    // Once the effect pipelines are built (a first draw of a new program is
    // skipped) and the effect's sprites are out, with a camera to see them.
    if (!pipelines_ready(world) || particles_of(world, "fx_soft_fade_floor") < 3 || !view_projection(world)) return;
    std::optional<glm::vec3> at;
    whorl::query<const gc::Effect&, const whorl::Transform&>(world).for_each([&](const gc::Effect& e, const whorl::Transform& t) {
        if (!at && e.name == "fx_soft_fade_floor") at = t.translation;
    });
    if (!at) return;
    mark(world, s.marks, "effect", *at);
    move_picture_to(world, 1);
    s.done = true;
}

// ---- the Pyroblast series: what the world held at each picture

// One picture of the series, as the world stood in the frame it was taken.
struct SeriesShot {
    std::string name;
    bool charging = false;
    std::uint32_t held_ticks = 0;
    std::optional<std::uint8_t> released;  // the cast's level once let go
    std::vector<Mark> marks;               // by effect name, and "shot" per flying shot
    // Live particles by effect name, and by "name#emitter".
    std::map<std::string, std::size_t> particles;
    // The age of the youngest live particle of each "name#emitter", as a
    // share of its lifetime: a flash is bright only early in its life.
    std::map<std::string, float> youngest;
    std::size_t on_camera = 0;             // effects hung on the camera, not a socket
    std::size_t shots_flying = 0;
};

struct SeriesWatch {
    std::optional<std::uint8_t> released;
    std::vector<SeriesShot> shots;
    // The last point of each flying shot, and where those that ended ended.
    std::map<gs_sim::SimId, glm::vec3> flying;
    std::vector<glm::vec3> ended;
    std::set<std::string> effects_seen;
    // Each effect's place at the end of the last frame: the particles are
    // laid out before this frame's transforms are propagated, so an effect
    // on a moving bone draws where its bone was one frame before.
    std::map<std::uint64_t, glm::vec3> effect_before;
};

std::optional<whorl::Entity> local_entity(whorl::World& world) {
    const auto id = world.resource<gc::LocalPlayer>().id;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    return id && index ? index->get(*id) : std::nullopt;
}

// In the last stage of each frame, before the shot driver takes the
// frame's pictures: notes the release, the flying shots and, for each
// picture asked for this frame, the effects, particles and shots in view.
void series_watch(whorl::World& world) {
    auto& w = world.resource_mut<SeriesWatch>();
    const auto me = world.resource<gc::LocalPlayer>().id;
    if (const auto* events = world.get_resource<gc::FrameEvents>()) {
        for (const auto& ev : events->events) {
            if (ev.kind == gs_sim::SimEventKind::ClassSkillCast && me && ev.ids[0] == *me) w.released = ev.bytes[0];
        }
    }
    std::map<gs_sim::SimId, glm::vec3> flying;
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, const gs_sim::Projectile&>(world).for_each(
        [&](const gs_sim::SimId& id, const whorl::physics::Position& p, const gs_sim::Projectile& pr) {
            if (pr.spec != nullptr && pr.spec->source == gs_sim::kHitSourceSkill) flying[id] = gc::sim_to_view(p.value);
        });
    for (const auto& [id, at] : w.flying)
        if (!flying.contains(id)) w.ended.push_back(at);
    w.flying = flying;
    std::map<std::uint64_t, glm::vec3> effect_now;
    whorl::query<whorl::Entity, const gc::Effect&, const whorl::GlobalTransform&>(world).for_each(
        [&](whorl::Entity e, const gc::Effect& fx, const whorl::GlobalTransform& g) {
            if (!fx.name.starts_with("pyro_")) return;
            w.effects_seen.insert(fx.name);
            effect_now[e.to_bits()] = g.translation();
        });
    const auto before = std::exchange(w.effect_before, effect_now);
    // The shot driver takes the queue's first picture this frame unless it
    // still waits for the last one.
    const auto* req = world.get_resource<gc::ShotRequests>();
    const auto* driver = world.get_resource<AutoShots>();
    if (req == nullptr || driver == nullptr || driver->waiting || driver->finishing != 0 || req->queue.empty()) return;
    if (const auto& name = req->queue.front()) {
        SeriesShot shot;
        shot.name = *name;
        shot.released = w.released;
        if (auto e = local_entity(world)) {
            if (const auto* kit = world.get<gs_sim::ClassKit>(*e)) {
                shot.charging = kit->charging.active();
                shot.held_ticks = kit->charging.ticks;
            }
        }
        std::vector<Mark> marks;
        std::optional<whorl::Entity> camera;
        whorl::query<whorl::Entity, whorl::With<gc::PlayerCamera>>(world).for_each([&](whorl::Entity e) {
            if (!camera) camera = e;
        });
        whorl::query<whorl::Entity, const gc::Effect&, const whorl::GlobalTransform&>(world).for_each(
            [&](whorl::Entity e, const gc::Effect& fx, const whorl::GlobalTransform& g) {
                if (!fx.name.starts_with("pyro_")) return;
                mark(world, marks, fx.name, g.translation());
                if (auto it = before.find(e.to_bits()); it != before.end()) mark(world, marks, fx.name, it->second);
                const auto* parent = world.get<whorl::Parent>(e);
                if (parent != nullptr && camera && parent->entity == *camera) ++shot.on_camera;
            });
        for (const auto& [id, at] : flying) mark(world, marks, "shot", at);
        for (const auto& at : w.ended) mark(world, marks, "ended", at);
        shot.marks = std::move(marks);
        whorl::query<const gc::Batch&>(world).for_each(
            [&](const gc::Batch& b) {
                shot.particles[b.name] += b.particles.size();
                const std::string key = b.name + "#" + std::to_string(b.emitter);
                shot.particles[key] += b.particles.size();
                for (const auto& p : b.particles) {
                    const float share = p.age / std::max(p.lifetime, 1e-6f);
                    auto [it, fresh] = shot.youngest.try_emplace(key, share);
                    if (!fresh) it->second = std::min(it->second, share);
                }
            });
        shot.shots_flying = flying.size();
        w.shots.push_back(std::move(shot));
    }
}

// ---- reading the picture back

// What the checks found, on standard error and beside the picture (a
// death test's output is not always shown).
void note(const fs::path& file, const std::string& text) {
    std::cerr << file.filename().string() << ": " << text << "\n";
    std::ofstream(fs::path(file).replace_extension(".checks.txt"), std::ios::app) << text << "\n";
}

// The checks of the debug view's picture; false when one failed (each
// failure is told on standard error, which the test shows).
//
// The debug view draws red for the depth gap behind a quad and green for its
// distance. Over the flat floor the quads are red and green (yellow) where
// the floor lies far behind them, and their red falls away down to where they
// pass into the floor; the green stays. Column by column over the effect's
// middle: the top of the quad against its last pixel over the floor.
bool check_soft_fade(const fs::path& file, const EffectShot& s) {
    bool ok = true;
    auto expect = [&](bool pass, const std::string& what) {
        if (!pass) {
            note(file, what);
            child_run::hand_to_parent(file.filename().string() + ": " + what + "\n");
        }
        ok = ok && pass;
    };
    fs::remove(fs::path(file).replace_extension(".checks.txt"));
    const auto pic = shot_runner::load_picture(file);
    if (!pic) {
        expect(false, "not readable");
        return false;
    }
    const auto flat = not_a_scene(*pic);
    expect(!flat, flat.value_or(""));
    const Mark* m = find_mark(s.marks, "effect");
    expect(m != nullptr, "the floor effect in view");
    if (m == nullptr) return false;
    auto quad = [](glm::ivec3 c) { return c.g > 150 && c.b < 50; };
    int columns = 0, fading = 0;
    for (int x = static_cast<int>(m->px->x) - 20; x <= static_cast<int>(m->px->x) + 20; x += 2) {
        std::optional<glm::ivec3> top, bottom;
        for (int y = static_cast<int>(m->px->y) - 150; y <= static_cast<int>(m->px->y) + 10; ++y) {
            const glm::ivec3 c = rgb(*pic, x, y);
            if (!quad(c)) continue;
            if (!top) top = c;
            bottom = c;
        }
        if (!top) continue;
        ++columns;
        if (top->r > 200 && bottom->r * 10 < top->r * 6) ++fading;
    }
    note(file, "effect at " + std::to_string(m->px->x) + ", " + std::to_string(m->px->y) + ": " +
                   std::to_string(columns) + " columns of quad, " + std::to_string(fading) +
                   " with their red fading at the floor");
    expect(columns >= 15, "red and green quads over the floor");
    expect(fading * 4 >= columns * 3, "red fades where the quads meet the floor");
    return ok;
}

// The series' pictures, each against what the world held in its frame.
// A picture shows the moments its world was in: the charge glowing at the
// staff's tip (on its socket, not at the camera), the cast's flash at the
// tip, the shots' fire along their flight, the flash of their impact where
// they ended. Every moment must be caught by one picture at least (the
// program's frames are slow here, so the offsets land where they may): a
// series of the charge alone fails.
bool check_series(const SeriesWatch& watch) {
    bool ok = true;
    // Fire: near white and warm. The arena's red bricks and the staff's
    // wood never come so bright.
    auto fire = [](glm::ivec3 c) { return luma(c) > 200.0f && c.r >= c.b + 20; };
    std::map<std::string, int> caught;
    const fs::path summary = kShots / "vfx_pyro.png";
    fs::remove(fs::path(summary).replace_extension(".checks.txt"));
    std::string spawned = "effects seen:";
    for (const auto& name : watch.effects_seen) spawned += " " + name;
    note(summary, spawned);
    for (const auto& shot : watch.shots) {
        const fs::path file = kShots / ("vfx_" + shot.name + ".png");
        fs::remove(fs::path(file).replace_extension(".checks.txt"));
        auto expect = [&](bool pass, const std::string& what) {
            if (!pass) {
                note(file, "failed: " + what);
                child_run::hand_to_parent(file.filename().string() + ": failed: " + what + "\n");
            }
            ok = ok && pass;
        };
        // Particles of the effects whose name starts so (of one emitter: "name#k").
        auto count = [&](std::string_view prefix) {
            std::size_t n = 0;
            for (const auto& [name, k] : shot.particles)
                if (name.starts_with(prefix) && (name.find('#') == std::string::npos) == (prefix.find('#') == std::string_view::npos))
                    n += k;
            return n;
        };
        std::string seen = "held " + std::to_string(shot.held_ticks) + (shot.charging ? " charging" : "") +
                           ", released " + (shot.released ? std::to_string(*shot.released) : "no") + ", flying " +
                           std::to_string(shot.shots_flying) + ", on camera " + std::to_string(shot.on_camera) + ";";
        for (const auto& [name, n] : shot.particles)
            if (name.starts_with("pyro_") && name.find('#') == std::string::npos && n > 0)
                seen += " " + name + " " + std::to_string(n);
        for (const auto& [name, share] : shot.youngest)
            if (name.starts_with("pyro_") && name.ends_with("#0")) seen += fmt::format(" {} at {:.2f} of its life", name, share);
        note(file, seen);
        const auto pic = shot_runner::load_picture(file);
        expect(pic.has_value(), "readable");
        if (!pic) continue;
        const auto flat = not_a_scene(*pic);
        expect(!flat, flat.value_or(""));
        // The bright warm pixels about the marks whose name starts so, the best.
        auto fire_near = [&](std::string_view prefix, int r) {
            int best = 0;
            bool any = false;
            for (const auto& m : shot.marks) {
                if (!m.name.starts_with(prefix) || !m.px) continue;
                any = true;
                best = std::max(best, count_near(*pic, *m.px, r, [&](int x, int y) { return fire(rgb(*pic, x, y)); }));
            }
            note(file, std::string(prefix) + (any ? " in view, fire " + std::to_string(best) : " not in view"));
            return best;
        };
        auto moment = [&](const char* what, bool in_it, std::string_view effect, int r, int at_least) {
            if (!in_it) return;
            ++caught[what];
            expect(fire_near(effect, r) >= at_least, std::string(what) + " shows");
        };
        expect(shot.on_camera == 0, "the effects hang on the body's sockets, not on the camera");
        // An effect's first particles may not be out in its first frame.
        moment("charge", shot.charging && count("pyro_charge_") >= 3, "pyro_charge_", 40, 30);
        // The cast and the impact while their flash (emitter 0) is bright.
        // A flash is near white in its first third and fades fast after
        // (about 9000 bright pixels at a third of its life, 500 at two
        // fifths, a few dozen by half), so a picture late in its life shows
        // a dim red whatever the renderer does. Its bright span outlasts
        // the pictures' spacing, and the series casts twice.
        auto bright = [&](const std::string& key) {
            const auto it = shot.youngest.find(key);
            return it != shot.youngest.end() && it->second <= 0.45f;
        };
        moment("cast", bright("pyro_cast#0"), "pyro_cast", 60, 60);
        moment("flight", shot.shots_flying > 0 && count("pyro_missile") >= 3, "shot", 30, 12);
        moment("impact", bright("pyro_impact#0"), "pyro_impact", 60, 60);
    }
    // Aimed at the arena's near wall (sim y -3000 cm, view z -30 m, 6 m
    // ahead), the shots end there.
    bool at_wall = false;
    for (const auto& at : watch.ended) at_wall = at_wall || at.z < -28.5f;
    note(summary, std::string("shots ended: ") + std::to_string(watch.ended.size()) + (at_wall ? ", at the wall" : ""));
    if (!at_wall) {
        note(summary, "failed: no shot ended at the wall");
        child_run::hand_to_parent(summary.filename().string() + ": failed: no shot ended at the wall\n");
    }
    ok = ok && at_wall;
    for (const char* what : {"charge", "cast", "flight", "impact"}) {
        const bool found = caught[what] > 0;
        note(summary, std::string(what) + ": " + std::to_string(caught[what]) + " pictures");
        if (!found) {
            note(summary, std::string("failed: no picture caught the ") + what);
            child_run::hand_to_parent(summary.filename().string() + ": failed: no picture caught the " + what + "\n");
        }
        ok = ok && found;
    }
    return ok;
}

struct ShotCase {
    const char* file;
    std::vector<std::string> args;
    Moment moment = Moment::Series;
    const char* fx_debug = nullptr;
};

int take(const ShotCase& k) {
    if (k.fx_debug != nullptr) {
        ::setenv("GS_FX_DEBUG", k.fx_debug, 1);
    } else {
        ::unsetenv("GS_FX_DEBUG");
    }
    int rc = 0;
    EffectShot seen;
    {
        shot_runner::Program program("effects_shots");
        std::vector<std::string> args = k.args;
        if (k.moment != Moment::Series) args.insert(args.end(), {"--screenshot", (kShots / k.file).string()});
        args.insert(args.end(), {"--profile", program.profile().string()});
        // The series names its own pictures, straight into the shots folder.
        if (!program.build(args, k.moment == Moment::Series ? std::optional(kShots) : std::nullopt)) return 2;
        auto& app = program.app;
        EffectShot start;
        start.moment = k.moment;
        app.insert_resource(std::move(start));
        app.add_systems(whorl::PreFrame, whorl::sys<&effect_shot_step>());
        if (k.moment == Moment::Series) {
            app.init_resource<SeriesWatch>();
            app.add_systems(whorl::Last, whorl::sys<&series_watch>().before(whorl::system_set<&auto_shots_step>()));
        }
        rc = app.run();
        seen = app.world().resource<EffectShot>();
        if (rc == 0 && k.moment == Moment::Series && !check_series(app.world().resource<SeriesWatch>())) rc = 4;
    }
    if (rc != 0 || k.moment == Moment::Series) return rc;
    if (!seen.done) {
        child_run::report(std::string(k.file) + ": the moment never came\n");
        return 3;
    }
    return check_soft_fade(kShots / k.file, seen) ? 0 : 4;
}

// The depth-fade debug view of the floor effect (its quads red for the depth
// gap behind them, green for their distance), in a peaceful room so that no
// hit's puff comes between.
TEST(EffectShotDebug, SoftFadeRedFallsAtTheFloor) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the screenshots are taken by the plain build";
#endif
    if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    const ShotCase k{"vfx_debug3.png", {"--effect", "fx_soft_fade_floor", "--peaceful", "--frames", "900"},
                     Moment::Sprites, "3"};
    fs::remove(kShots / k.file);
    shot_runner::run_in_child([&] { return take(k); });
    std::ifstream in(kShots / "vfx_debug3.checks.txt");
    std::cerr << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(fs::exists(kShots / k.file));
}

// The Pyroblast series: charged 1.2 s with the fire staff, let go, flown down
// the hall; pictures from 0.3 to 3.2 s after the skill's use (0.3, 1.0 and
// 1.6, then more for the flight and the shots' end: frames of a quarter
// second or more here move the moments). The program checks each picture
// against the world of its frame (see `check_series`); what it found is
// beside each picture in a .checks.txt file.
TEST(EffectShotSeries, PyroblastFromChargeToBurst) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the screenshots are taken by the plain build";
#endif
    if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    // 0.3, 1.0 and 1.6 s, then every 0.2 s to 4.0 s.
    std::string offsets = "0.3,1.0,1.6";
    std::vector<std::string> times{"0300", "1000", "1600"};
    for (int ms = 1800; ms <= 4000; ms += 200) {
        offsets += fmt::format(",{:.1f}", ms / 1000.0);
        times.push_back(fmt::format("{:04}", ms));
    }
    for (const auto& t : times) fs::remove(kShots / ("vfx_pyro_" + t + ".png"));
    const ShotCase k{"vfx_pyro_0300.png",
                     {"--arena", "--class", "Wizard", "--wield", "181050001", "--auto-skill", "--auto-skill-at", "90",
                      "--auto-release", "1.2", "--look", "-90", "--vfx-shots", "pyro:0:" + offsets}};
    shot_runner::run_in_child([&] { return take(k); });
    auto notes_of = [](const fs::path& file) {
        std::ifstream in(fs::path(file).replace_extension(".checks.txt"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const auto& t : times) {
        const fs::path file = kShots / ("vfx_pyro_" + t + ".png");
        const std::string text = notes_of(file);
        auto p = shot_runner::load_picture(file);
        ASSERT_TRUE(p.has_value()) << file;
        EXPECT_EQ(not_a_scene(*p), std::nullopt) << file;
        EXPECT_EQ(text.find("failed"), std::string::npos) << file << ":\n" << text;
    }
    const std::string summary = notes_of(kShots / "vfx_pyro.png");
    EXPECT_NE(summary.find("impact"), std::string::npos) << "the series was not checked";
    EXPECT_EQ(summary.find("failed"), std::string::npos) << summary;
}

}  // namespace
}  // namespace gs_game
