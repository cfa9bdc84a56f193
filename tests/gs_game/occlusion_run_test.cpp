// The run's occlusion culling as the program runs it on the demo data root:
// on the crypt's first floor the walls hide most of what stands behind them,
// and the renderer leaves those draws out; with --no-occlusion it draws them.
// (That a culled draw is exactly one the picture would not show is the
// renderer's own test.)
//
// Each case runs the program in a process of its own (the data root resolves
// once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs_client/screens/flow.hpp"
#include "shot_runner.hpp"
#include "whorl/event.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/state.hpp"

namespace {

namespace gc = gs_client;

struct CullWatch {
    std::uint64_t frame = 0, run_frames = 0;
    std::uint32_t most_occluded = 0, most_drawn = 0;
};

void watch_culling(whorl::World& world) {
    auto& w = world.resource_mut<CullWatch>();
    if (++w.frame > 3000 || w.run_frames >= 90) {
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
        return;
    }
    if (world.resource<whorl::State<gc::Screen>>().current != gc::Screen::Run) return;
    ++w.run_frames;
    // The first frames of a run still stream the level in.
    if (w.run_frames < 30) return;
    if (const auto* stats = world.get_resource<whorl::gfx::RenderStats>()) {
        w.most_occluded = std::max(w.most_occluded, stats->occluded);
        w.most_drawn = std::max(w.most_drawn, stats->draw_calls);
    }
}

TEST(OcclusionRun, TheCryptsWallsHideWhatStandsBehindThem) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    for (const bool culling : {true, false}) {
        child_run::expect_no_failures_on_demo([culling] {
            shot_runner::Program p("occlusion_run");
            std::vector<std::string> args{"--dungeon", "7", "--peaceful", "--quality", "low",
                                          "--resolution", "1280x720", "--profile", p.profile().string()};
            if (!culling) args.emplace_back("--no-occlusion");
            if (!p.build(args)) return std::string("the options do not parse\n");
            // The level's cells stream in over the first frames of the run:
            // each frame waits for the loads it started, so they are in after
            // as many frames on a loaded machine as on an idle one.
            p.frames_wait_for_loads();
            p.app.insert_resource(CullWatch{});
            p.app.add_systems(whorl::Last, whorl::sys<&watch_culling>());
            if (p.app.run() != 0) return std::string("the program failed\n");
            const CullWatch w = p.app.world().resource<CullWatch>();
            child_run::Failures f;
            f(w.run_frames >= 90, fmt::format("the run is shown for 90 frames ({})", w.run_frames));
            f(w.most_drawn > 0, "the run draws");
            if (culling) {
                f(w.most_occluded > 0, "the walls hide some draws, which are left out");
            } else {
                f(w.most_occluded == 0, fmt::format("--no-occlusion leaves nothing out ({} draws)", w.most_occluded));
            }
            return f.text;
        });
    }
}

}  // namespace
