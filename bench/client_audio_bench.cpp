// Costs of the game's sound, on Whorl's null audio device (the engine's own
// audio benchmark is `audio_bench`):
//
// - audio_play_cue, 1,000 plays a frame over 50 events, half of them placed,
//   with a playback limit on every event, and the frame's commands applied;
// - the audio chain on a frame of 200 hit events between 100 monsters, the
//   local player and 20 projectiles in flight.
//
// The sound index and limits are written to a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs_client/audio/audio.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/commands.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_client;

// The count is even, so play i and event i % kEvents share parity: odd events are always played
// placed, even ones never.
constexpr int kEvents = 50;

// Owns the temporary folder and the app that uses it. The constructor writes both JSON files
// before it adds the audio plugin that is given this root, and the destructor removes the folder.
struct Rig {
    fs::path root;
    whorl::App app;
    Rig() {
        root = fs::temp_directory_path() / fmt::format("gs_client_audio_bench_{}", static_cast<long>(::getpid()));
        // Process ids get reused, so a folder left under the same name is removed first.
        fs::remove_all(root);
        fs::create_directories(root / "recovered");
        fs::create_directories(root / "audio/ogg");
        std::string index = R"({"events":[)";
        std::string limits = "{";
        for (int i = 0; i < kEvents; ++i) {
            // The media id 100 + i ties the two files together: the limits are keyed by it. For i
            // = 3, event Bench_3 has media 103, and limit "103" gets group 3, max 4 and
            // kill_newest true. Doubled braces are literal ones to fmt, and the comma goes before
            // each entry but the first.
            index += fmt::format(R"({}{{"name":"Bench_{}","media":[{{"id":{},"source":"bench/{}"}}]}})",
                                 i ? "," : "", i, 100 + i, i);
            limits += fmt::format(R"({}"{}":{{"group":{},"max":4,"kill_newest":{},"global":true}})", i ? "," : "",
                                  100 + i, i % 10, i % 2 ? "true" : "false");
        }
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // written out before the plugins are added.
        std::ofstream(root / "audio/index.json") << index << "]}";
        std::ofstream(root / "recovered/sound_limits.json") << limits << "}";
        whorl::audio::AudioPlugin wp;
        wp.output.backend = whorl::audio::AudioBackend::Null;
        app.add_plugins(std::move(wp));
        // A fixed frame time of about 1/60 s, independent of how long an update really takes.
        app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
        app.init_resource<LocalPlayer>();
        app.init_resource<FrameEvents>();
        app.init_resource<gs_sim::SimIndex>();
        AudioPlugin plugin;
        plugin.root = root;
        app.add_plugins(std::move(plugin));
        app.world().resource_mut<whorl::AssetServer>().add_source("audio", root / "audio/ogg");
        // One update here keeps first-frame work out of the timed loops.
        app.update();
    }
    ~Rig() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Collects the entities first and despawns them afterwards, so the world does not change under
    // the running query. Both benchmarks call it with the timer paused, so sounds don't pile up
    // from frame to frame.
    void clear_sounds() {
        std::vector<whorl::Entity> out;
        whorl::query<whorl::Entity, whorl::With<SoundGroup>>(app.world()).for_each(
            [&](whorl::Entity e) { out.push_back(e); });
        for (auto e : out) app.world().despawn(e);
    }
};

void BM_PlayCue1000AFrame(benchmark::State& state) {
    // Range 0: the play lines at info level, as the program logs them (to
    // stderr); 1: info off, so the lines are neither formatted nor written.
    if (state.range(0) == 1) whorl::set_log_filter(whorl::LogFilter::parse("warn"));
    Rig rig;
    auto& w = rig.app.world();
    std::vector<std::string> names;
    for (int i = 0; i < kEvents; ++i) names.push_back(fmt::format("Bench_{}", i));
    std::int64_t played = 0;
    for (auto _ : state) {
        whorl::CommandBuffer cmd(w);
        auto p = SoundPlayer::of(w, cmd);
        for (int i = 0; i < 1000; ++i) {
            const std::optional<glm::vec3> at =
                i % 2 ? std::optional<glm::vec3>(glm::vec3(static_cast<float>(i), 0.0f, 0.0f)) : std::nullopt;
            // Each event comes up 20 times a frame, against its limit of 4. Only plays that return
            // a value are counted.
            played += audio_play_cue(p, at, names[static_cast<std::size_t>(i % kEvents)], {}, {}, false).has_value();
        }
        // Applied within the timed part, and before clear_sounds so that it finds what the
        // commands made.
        cmd.apply(w);
        state.PauseTiming();
        rig.clear_sounds();
        state.ResumeTiming();
    }
    // kAvgIterations divides the total by the iterations, giving plays per frame, at most 1,000.
    state.counters["played"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kAvgIterations);
    // The filter outlives this function, so it is reset for the benchmarks that run next.
    whorl::set_log_filter(whorl::LogFilter{});
}
BENCHMARK(BM_PlayCue1000AFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ChainFrame200Events(benchmark::State& state) {
    Rig rig;
    auto& w = rig.app.world();
    // Registers the entity in SimIndex as well, so that the ids carried by the hit events can be
    // looked up.
    auto object = [&](std::uint64_t id, glm::vec3 at) {
        auto e = w.spawn(gs_sim::SimId{id}, whorl::physics::Position{at});
        w.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    };
    object(1, {0.0f, 0.0f, 0.0f});
    w.resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    // Ids 10 to 109 on a 10 by 10 grid, clear of the player's 1 and the projectiles' 200 to 219.
    // For i = 37, id 47 stands at (1400, 600, 0).
    for (std::uint64_t i = 0; i < 100; ++i)
        object(10 + i, {static_cast<float>(i % 10) * 200.0f, static_cast<float>(i / 10) * 200.0f, 0.0f});
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->speed_keys = {{0.0f, 900.0f}};
    for (std::uint64_t i = 0; i < 20; ++i) {
        auto e = object(200 + i, {static_cast<float>(i) * 50.0f, 500.0f, 100.0f});
        gs_sim::Projectile p;
        p.owner = gs_sim::SimId{10 + i};
        p.spec = spec;
        p.age_ticks = 10;
        w.insert(e, p);
    }
    rig.app.update();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied and refilled with the timer paused, so each timed update starts with exactly 200
        // events.
        auto& events = w.resource_mut<FrameEvents>().events;
        events.clear();
        // Every third hit names the player as its second id, 67 of the 200; the others name the
        // next monster, wrapping at 100. So i = 3 pairs 13 with 1, i = 4 pairs 14 with 15, and i =
        // 199 pairs 109 with 10. No hit pairs an object with itself.
        for (std::uint64_t i = 0; i < 200; ++i)
            events.push_back(gs_sim::SimEvent::hit(false, false, 0, 0, gs_sim::SimId{10 + i % 100},
                                                   gs_sim::SimId{i % 3 == 0 ? 1 : 10 + (i + 1) % 100}, 5.0,
                                                   100.0));
        state.ResumeTiming();
        rig.app.update();
        state.PauseTiming();
        rig.clear_sounds();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChainFrame200Events)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
