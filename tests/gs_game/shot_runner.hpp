// The real program run by a test on the demo data root under the X server of
// the tests, for pictures written to build/shots/: the suite's fixture, the
// program built in a scratch folder of its own, the run in a child process
// (the data root resolves once per process, so every case re-runs this
// binary for itself alone) and the picture read back.
//
// The tests' shared rigs: `tests/support/gl_rig.hpp` (the hidden window and the picture of a frame
// for pixel tests), `tests/support/child_run.hpp` (runs in a process of their own, on the demo data
// root or another; a child bounds its own time and its failure lines head the parent's message),
// `tests/support/hang_watch.hpp` (every test program that includes it prints the step and every
// thread's stack of a test that runs far too long), the simulation's test-only helpers in
// `tests/support/` (whole-plan equality `plan_equal.hpp`, where two world hashes part
// `world_hash_diff.hpp`, an extra monster in a headless run `scenario_monster.hpp`, the demo
// crypt's first floor graph read back from its file `demo_crypt_nav.hpp`),
// `tests/gs_client/demo_app.hpp` (the real client headless on a data root's assets, with a local
// hero; free of the test framework, so benchmarks include it too), `tests/gs_game/shot_runner.hpp`
// (this header: the real program built for a picture case), `tests/gs_game/framed_display.hpp` (a
// display server of a test's own with a window manager, and where the program's window frame lies)
// and `tests/gs_game/effect_shot_marks.hpp` (where the effect pictures' points fall, read off the
// program's world in a picture's frame).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_game/startup.hpp"
#include "support/child_run.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"

namespace shot_runner {

inline const std::filesystem::path kDemo = child_run::demo_root();
inline const std::filesystem::path kShots = std::filesystem::path(GS_BINARY_DIR) / "shots";

// A suite of cases of the program: the plain build's only, since whole-screen
// runs of the program take minutes under the sanitizer and catch nothing
// there that its other runs do not, and only where the demo root is built.
template <class Case>
class ShotSuite : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the program's pictures are the plain build's";
#endif
        if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    }
};

// Waits for every load the asset server runs (models, clips, images,
// sounds, on its own threads); a system of the frame's last stage.
inline void wait_for_loads(whorl::World& world) { world.resource<whorl::AssetServer>().wait_idle(); }

// Asks for a picture of the next drawn frame: written to `file` for a person
// to look at, and handed to `keep(world, image)` for the test to read.
template <class Keep>
void ask_picture(whorl::World& world, const std::filesystem::path& file, Keep keep) {
    const whorl::Entity e = world.spawn(whorl::gfx::Screenshot::primary_window());
    world.observe<whorl::gfx::ScreenshotCaptured>(e, whorl::gfx::save_to_disk(file));
    world.observe<whorl::gfx::ScreenshotCaptured>(
        e, [keep](whorl::World& w, const whorl::Trigger<whorl::gfx::ScreenshotCaptured>& t) { keep(w, t.event.image); });
}

// The program as its start-up builds it, on the demo data root, with a
// scratch folder of this process for its shots folder (and the profile).
struct Program {
    child_run::Scratch scratch;
    whorl::App app;

    explicit Program(std::string_view name) : scratch(name) {
        child_run::use_data_root(kDemo);
        std::filesystem::create_directories(kShots);
    }
    // A profile of the case's own, so no run of the program changes the demo's.
    std::filesystem::path profile() const { return scratch.path / "profile.json"; }
    // Builds the program from `args`, its pictures into `shots_dir` (the
    // scratch folder when none); false, with the reason on stderr, when they
    // do not parse.
    bool build(const std::vector<std::string>& args,
               const std::optional<std::filesystem::path>& shots_dir = std::nullopt) {
        auto options = gs_game::parse_options(args);
        if (!options) {
            std::cerr << options.error() << "\n";
            return false;
        }
        options->shots_dir = shots_dir.value_or(scratch.path);
        gs_game::build_app(app, *options);
        return true;
    }
    // Has every frame wait at its end for the loads it started, so that what
    // the loads bring shows after as many frames on a loaded machine as on
    // an idle one.
    void frames_wait_for_loads() { app.add_systems(whorl::Last, whorl::sys<&wait_for_loads>()); }
    // Advances the program's clocks by `step` a frame whatever a frame takes
    // to draw, and has every frame wait for the loads it started: on that
    // clock a load that took more frames would let what elapses on it (a
    // draw, a fade, a throw) be over before what it shows is there.
    void fixed_clock(whorl::Duration step) {
        app.insert_resource(whorl::TimeUpdateStrategy{step});
        frames_wait_for_loads();
    }
};

// Runs `take` in a child process and expects it to exit with its 0.
inline void run_in_child(const std::function<int()>& take) { child_run::expect_exit_zero(take); }

// Presses `key` (again) for this frame. The tests share one display server
// without a window manager, where each window that opens takes the focus, and
// a window that loses it lets go of every held key (as a player's must): a
// key pressed only once would stay up for the rest of a hold. Pressing a held
// key again changes nothing, so a test holding a key that acts while it is
// down (W walks) calls this every frame. A key whose press acts once (Tab
// toggles) is pressed once: pressing it again after a lost focus would be a
// second press.
inline void hold(whorl::World& world, whorl::gfx::KeyCode key) {
    world.resource_mut<whorl::gfx::InjectedInput>().events.emplace_back(whorl::gfx::InjectedInput::Key{key, true});
}

// A picture as RGBA rows, top row first.
struct Picture : whorl::Texture {
    int w = 0, h = 0;
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * w + x) * 4]; }
    // How many pixels of the box [x0, x1) x [y0, y1) (fractions of the
    // picture) pass the test.
    template <class F>
    int count(float x0, float y0, float x1, float y1, F&& test) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
            for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x)
                if (test(at(x, y))) ++n;
        return n;
    }
};

// The PNG at `file`; none when it is missing or broken.
inline std::optional<Picture> load_picture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto texture = whorl::decode_image(bytes, whorl::ImageLoaderSettings{});
    if (!texture) return std::nullopt;
    Picture p;
    static_cast<whorl::Texture&>(p) = std::move(*texture);
    p.w = static_cast<int>(p.width);
    p.h = static_cast<int>(p.height);
    return p;
}

}  // namespace shot_runner
