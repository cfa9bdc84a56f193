/*
 * Turns the parsed command-line options into resources and, for automated runs, adds systems that
 * take screenshots or measure frame times and then end the application. DevToolsPlugin::build
 * hands the options on and creates the job resources ScreenshotJob, AutoShots and BenchRun only
 * for the runs that need them. Each job's step runs once a frame in the Last schedule and keeps
 * its whole progress in that resource. Screenshots are asynchronous: a step spawns the capture,
 * and an observer later writes the outcome back into the job, where the step finds it. Every such
 * run ends through an AppExit event, with code 1 when it failed.
 */
#include "gs_game/devtools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "data_root/data_root.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/log.hpp"
#include "whorl/system_timing.hpp"
#include "whorl/schedule.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/views/weapon_view.hpp"

namespace gs_game {

namespace {

constexpr whorl::Logger log{"gs_game::devtools"};

using gs_client::Screen;

// Moves the job into its closing phase. With countdown = 3, screenshot_step lets three calls pass
// (3, 2, 1) and sends the exit on the fourth, so the application does not quit in the frame of the
// capture.
void screenshot_captured(whorl::World& world,
                         const whorl::Trigger<whorl::gfx::ScreenshotCaptured>&) {
    if (auto* job = world.get_resource_mut<ScreenshotJob>()) {
        job->finishing = 1;
        job->countdown = 3;
    }
}

// Clears the flag that auto_shots_step set when it asked for the capture; until then no further
// request is taken from the queue.
void auto_shot_captured(whorl::World& world,
                        const whorl::Trigger<whorl::gfx::ScreenshotCaptured>&) {
    if (auto* shots = world.get_resource_mut<AutoShots>()) shots->waiting = false;
}

// Measured in real time, not in frames, so a run that draws very slowly is ended as well. The
// benchmark does not ask this, as it ends by its own length.
bool past_watchdog(const whorl::RealTime& real) {
    return real.time.elapsed_secs_f64() > kWatchdogSeconds;
}

// The process's processor time so far, all threads.
double process_cpu_seconds() {
    // The sum over all threads, so it can grow faster than the clock: four busy threads add 4 s in
    // one second. Only the difference of two readings is used. The zeroed struct gives 0 if the
    // call fails.
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's peak resident memory so far in MiB, as its own memory map
// counts it (a spawner's rusage of it also counts what the spawner held at
// the spawn); 0 when the system does not say.
double process_peak_rss_mib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0.0;
    char line[256];
    double kib = 0.0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // Lines with other labels fail the match and are passed over. If none fits, kib stays 0
        // and so does the result; 524288 kB gives 512 MiB.
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib / 1024.0;
}

}  // namespace

// Tests whether the option was given, not its value, so a benchmark of length 0 still counts as
// automated.
bool DevToolsPlugin::automated() const {
    return bench.has_value() || screenshot.has_value() || auto_run.has_value() ||
           vfx_shots.has_value();
}

// The order of the tests is the order of precedence. A map wins over everything, even with a test
// switch beside it; then come the test switches and auto_loot, then the run options, and the title
// is what remains. For example, auto_loot together with a dungeon seed starts in the test room. An
// option with a value counts as soon as it is present, whatever the value.
Screen start_screen_for(const DevToolsPlugin& o) {
    bool test = o.test_room || o.arena || o.effect || o.fp_pose || o.test_features || o.model ||
                o.test_monster || o.test_door || o.test_prop || o.auto_shoot || o.auto_attack ||
                o.auto_skill || o.auto_skill_e || o.auto_cast || o.auto_recharge || o.auto_walk ||
                o.auto_fight || o.class_name || o.auto_passive;
    if (test) return o.map ? Screen::MapView : Screen::TestRoom;
    if (o.map) return Screen::MapView;
    if (o.auto_loot) return Screen::TestRoom;
    // Index 0 is also the default, so it does not ask for a run by itself.
    if (o.dungeon || o.start_at || o.start_floor_index != 0) return Screen::Run;
    return Screen::Title;
}

void DevToolsPlugin::build(whorl::App& app) {
    namespace c = gs_client;
    // An automated run without --visible: its sound is muted and, unless asynchronous loading is
    // asked for, its data load is a blocking one.
    const bool automated_hidden = automated() && !visible;
    const bool async_load = async_load_env.value_or(std::getenv("GS_ASYNC_LOAD") != nullptr);
    const fs::path shots = shots_dir.empty() ? data_root::data_root() / "shots" : shots_dir;
    const Screen start = start_screen_for(*this);

    // From here to FreshProfile the resources are inserted whether or not their option was given,
    // so their readers find them in any run. SavePath and the job resources further down depend on
    // the options.
    app.insert_resource(c::AutoAttack{auto_attack});
    app.insert_resource(c::AutoSkill{auto_skill_at, auto_skill, auto_skill_e});
    app.insert_resource(c::AutoCast{auto_cast_at, auto_cast, auto_recharge});
    app.insert_resource(c::AutoWalk{auto_walk, auto_sprint});
    app.insert_resource(c::PauseAt{pause_at});
    app.insert_resource(c::SettingsOverride{resolution, settings_open, quality});
    // auto_passive switches the fight on by itself and is also passed on as its own flag.
    app.insert_resource(c::AutoFight{auto_fight_for, auto_fight || auto_passive, auto_passive});
    app.insert_resource(c::AutoLoot{auto_loot});
    app.insert_resource(c::PlaySpace{dungeon});
    // map_top sets the value 1 and overrides a --topdown value.
    app.insert_resource(c::TopDown{map_top ? std::optional<std::uint32_t>(1) : topdown});
    app.insert_resource(c::StartScreen{start});
    app.insert_resource(c::Peaceful{peaceful});
    app.insert_resource(c::OcclusionCullingOn{!no_occlusion});
    // The bot's cycle is built on the crypt: its chests, gate and lever.
    app.insert_resource(c::PlayMap{play_map || !auto_run ? play_map : std::optional<std::string>("crypt")});
    app.insert_resource(c::RunLength{run_seconds});
    app.insert_resource(c::EscapeDelay{escape_delay});
    app.insert_resource(c::DevStartAt{start_at, start_floor_index});
    app.insert_resource(c::CameraTrace{trace_camera});
    app.insert_resource(c::TestMonster{test_monster});
    app.insert_resource(c::TestDoor{test_door});
    app.insert_resource(c::TestProp{test_prop});
    app.insert_resource(c::TestFeatures{test_features});
    app.insert_resource(c::Arena{arena});
    app.insert_resource(c::Observe{observe});
    app.insert_resource(c::ModelViewer{model, clip, yaw});
    app.insert_resource(c::ViewWeapon{weapon});
    app.insert_resource(c::DevWield{wield});
    app.insert_resource(c::DevSwitchAt{switch_at});
    app.insert_resource(c::DevClassAt{class_at});
    app.insert_resource(c::BlockingDataLoad{automated_hidden && !async_load});
    app.insert_resource(c::DevInteractAt{interact_at});
    app.insert_resource(c::DevTriggerAt{trigger_at});
    app.insert_resource(c::DevSummonDragonAt{summon_dragon_at});
    app.insert_resource(c::DevAttackAt{attack_at});
    app.insert_resource(c::StartLook{look});
    app.insert_resource(c::RawMaterials{raw_materials});
    app.insert_resource(c::ShowEffect{effect});
    app.insert_resource(c::AutoRelease{auto_release});
    app.insert_resource(c::AutoHeavy{auto_heavy});
    app.insert_resource(c::AutoFlask{auto_flask});
    app.insert_resource(c::AutoTorch{auto_torch});
    app.insert_resource(c::AutoDrink{auto_drink});
    app.insert_resource(c::PressArena{press_arena});
    app.insert_resource(c::FpPose{fp_pose});
    app.insert_resource(c::ViewOffhand{offhand});
    app.insert_resource(c::MapViewer{map, map_start, map_top, map_walk});
    app.insert_resource(c::SkillLoadout{loadout});
    app.insert_resource(c::AutoShoot{auto_shoot});
    // An unknown class name is no error here: the test room simply has no class.
    app.insert_resource(c::TestClass{class_name ? match_class_name(*class_name) : std::nullopt});
    app.insert_resource(c::AutoRun{auto_run.has_value()});
    app.insert_resource(c::ShotEvery{shot_every});
    app.insert_resource(c::FreshProfile{auto_run.has_value()});

    // A profile given by hand wins, even for the bot. Otherwise the bot and every start other than
    // the title get an empty path. A plain start at the title inserts no SavePath here.
    if (profile) {
        app.insert_resource(c::SavePath{*profile});
    } else if (auto_run || start != Screen::Title) {
        app.insert_resource(c::SavePath{std::nullopt});
    }

    // Both kinds of series share the AutoShots resource and its step, so only one can run: with
    // both options given, the bot's series is the one set up. The prefix becomes the start of each
    // file name.
    if (auto_run) {
        app.insert_resource(AutoShots{*auto_run, 0, 0, false, shots});
        app.add_systems(whorl::Last, whorl::sys<&auto_shots_step>());
    } else if (vfx_shots) {
        app.insert_resource(c::VfxShots{vfx_shots->name, vfx_shots->times,
                                        vfx_shots->monster_attack, vfx_shots->skip});
        app.insert_resource(AutoShots{"vfx", 0, 0, false, shots});
        app.add_systems(whorl::Last, whorl::sys<&auto_shots_step>());
    }
    app.insert_resource(c::AudioMuted{automated_hidden});
    if (screenshot) {
        // frames = 0 is taken as 1. The step counts before it compares, so 1 means its first call
        // and the default of 120 its 120th.
        app.insert_resource(ScreenshotJob{*screenshot, 0, 0, frames == 0 ? 1u : frames, 0, false});
        app.add_systems(whorl::Last, whorl::sys<&screenshot_step>());
    }
    if (bench) {
        // The values are given by position and must follow the order of BenchRun's fields.
        // cpu_start_s is left at its default, as bench_step sets it at the first measured frame.
        app.insert_resource(
            BenchRun{{}, *bench, bench_warmup.value_or(3.0), 0.0, 0, 0.0, shots / "bench.txt", 0});
        app.add_systems(whorl::Last, whorl::sys<&bench_step>());
    }
}

// ---- developer systems ----

void screenshot_step(whorl::Commands cmd, whorl::Res<whorl::RealTime> real,
                     whorl::ResMut<ScreenshotJob> job, whorl::EventWriter<whorl::AppExit> exit) {
    job->frame_counter += 1;
    // Comes before the time limit, so that a run whose picture has arrived is not reported as
    // failed during its last few frames.
    if (job.read().finishing != 0) {
        if (job.read().countdown > 0) {
            job->countdown -= 1;
            return;
        }
        exit.send(whorl::AppExit::success());
        return;
    }
    // A capture that never arrives must not keep an automated run alive.
    if (past_watchdog(*real)) {
        log.error("screenshot: not finished after {} s; giving up", kWatchdogSeconds);
        exit.send(whorl::AppExit::error(1));
        return;
    }
    // After the capture is requested, the calls still pass the time limit above and stop here,
    // until the observer sets finishing.
    if (job.read().taken || job.read().frame_counter < job.read().target_frame) return;
    job->taken = true;
    // Two observers wait for the same capture: one writes the file, the other starts the countdown
    // to the exit.
    cmd.spawn(whorl::gfx::Screenshot::primary_window())
        .observe<whorl::gfx::ScreenshotCaptured>(whorl::gfx::save_to_disk(job.read().path))
        .observe<whorl::gfx::ScreenshotCaptured>(&screenshot_captured);
}

std::string bench_report(const std::vector<double>& frame_times_ms) {
    // Keeps the division by n and the access to the last element below away from an empty list.
    if (frame_times_ms.empty()) return "frames=0\n";
    std::vector<double> sorted = frame_times_ms;
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) {
        // A total order, so that the sort is defined for any value.
        return std::strong_order(a, b) < 0;
    });
    const std::size_t n = sorted.size();
    double sum = 0.0;
    for (double v : sorted) sum += v;
    const double mean = sum / static_cast<double>(n);
    // The 99th percentile by nearest rank, counted from 1. For 150 frames, 0.99 * 150 = 148.5
    // gives rank 149, the second slowest; for 50 frames it gives rank 50, the slowest itself.
    auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    rank = std::min(rank, n);
    const double low1 = sorted[rank == 0 ? 0 : rank - 1];
    const double worst = sorted.back();
    // The fps figures are the inverse of the times, not averages of per-frame rates: 10, 10 and 20
    // ms give a mean of 13.333 ms and so 75.0 fps, and a low1 of 20 ms and so 50.0 fps.
    return fmt::format(
        "frames={} avg_ms={:.3f} low1_ms={:.3f} worst_ms={:.3f} avg_fps={:.1f} low1_fps={:.1f}\n",
        n, mean, low1, worst, 1000.0 / mean, 1000.0 / low1);
}

std::string bench_systems_line(std::vector<whorl::SystemTime> times, std::size_t frames) {
    std::ranges::stable_sort(times, [](const whorl::SystemTime& a, const whorl::SystemTime& b) {
        return a.nanos > b.nanos;
    });
    std::string out = "slowest systems per measured frame:";
    // Turns summed nanoseconds into milliseconds per frame: 300000000 ns over 100 frames is 3.000
    // ms. The lower bound of 1 avoids a division by zero.
    const double per = 1e-6 / static_cast<double>(std::max<std::size_t>(frames, 1));
    // The first entry has no comma in front, only the space, so that it follows the colon.
    for (std::size_t i = 0; i < times.size() && i < 8; ++i)
        out += fmt::format("{} {} {:.3f} ms", i == 0 ? "" : ",", times[i].name,
                           static_cast<double>(times[i].nanos) * per);
    if (times.empty()) out += " none";
    return out;
}

void bench_step(whorl::Res<whorl::RealTime> real, whorl::ResMut<BenchRun> bench,
                whorl::ResMut<gs_client::SimTickTime> tick_time,
                whorl::EventWriter<whorl::AppExit> exit) {
    // Read and cleared at the start of every call, before any return. Otherwise the ticks of the
    // warm-up would pile up and all be charged to the first measured frame.
    const double sim_seconds = tick_time.read().seconds;
    const std::uint32_t sim_ticks = tick_time.read().ticks;
    *tick_time = gs_client::SimTickTime{};

    const double dt = real->time.delta_secs_f64();
    // A frame without a duration is no measurement and would drag the averages down.
    if (dt == 0.0) return;
    bench->elapsed += dt;
    // dt is already added, so the frame that crosses the end of the warm-up is the first one
    // measured.
    if (bench.read().elapsed < bench.read().warmup) return;
    // The measured frames are also timed per system, so a slow average
    // comes with the systems that make it.
    if (bench.read().frame_times_ms.empty()) {
        // The empty list marks the first measured frame, so this must stay ahead of the push_back
        // below. Earlier system times are dropped here to leave the warm-up out.
        whorl::clear_system_times();
        whorl::set_system_timing(true);
        bench->cpu_start_s = process_cpu_seconds();
    }
    bench->frame_times_ms.push_back(dt * 1000.0);
    bench->sim_ticks += sim_ticks;
    bench->sim_seconds += sim_seconds;
    // Each slow frame is shown with its time in the run, so a stall can be
    // matched with what happened then; the count closes the run.
    if (dt > 0.03) {
        ++bench->slow_frames;
        log.warn("bench: slow frame {:.1f} ms at {:.2f} s (sim {:.1f} ms in {} ticks)", dt * 1000.0,
                 bench.read().elapsed, sim_seconds * 1000.0, sim_ticks);
    }
    // With a warm-up of 3 s and a length of 10 s, the run closes at the first frame that reaches
    // 13 s. As this check follows the push_back, even a length of 0 leaves one measured frame to
    // divide by.
    if (bench.read().elapsed < bench.read().warmup + bench.read().length) return;

    whorl::set_system_timing(false);
    log.info("bench: {}", bench_systems_line(whorl::system_times(), bench.read().frame_times_ms.size()));
    // A single slow frame already has its own line in the log; the summary is for two or more.
    if (bench.read().slow_frames > 1) {
        log.warn("bench: {} of {} frames slow (over 30 ms)", bench.read().slow_frames,
                 bench.read().frame_times_ms.size());
    }
    const std::string line = bench_report(bench.read().frame_times_ms);
    const std::uint64_t ticks = bench.read().sim_ticks;
    log.info("bench: sim {} ticks, {:.3f} ms per tick", ticks,
             ticks == 0 ? 0.0 : bench.read().sim_seconds * 1000.0 / static_cast<double>(ticks));
    log.info("bench: cpu_ms={:.3f} per frame (all threads)",
             (process_cpu_seconds() - bench.read().cpu_start_s) * 1000.0 /
                 static_cast<double>(bench.read().frame_times_ms.size()));
    log.info("bench: peak_rss_mib={:.1f}", process_peak_rss_mib());
    const fs::path& report = bench.read().report_path;
    // Atomic: a run killed while writing leaves the previous report whole.
    auto written = whorl::write_file_atomic(report, line);
    // The line break is cut off for the log only; the report file keeps it.
    std::string_view shown = line;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.remove_suffix(1);
    if (!written) {
        // An automated run that cannot leave its report has failed.
        log.error("cannot write bench report: {:#}", written.error());
        // The figures are logged in this case too, so that they are not lost with the file.
        log.info("bench: {}", shown);
        exit.send(whorl::AppExit::error(1));
        return;
    }
    log.info("bench: {}", shown);
    exit.send(whorl::AppExit::success());
}

// ".." is refused anywhere in the name, so "a..b" fails while "v1.2" passes.
bool is_safe_shot_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Handles at most one request per call. A request without a name takes no picture and only uses up
// its place in the queue.
void auto_shots_step(whorl::Commands cmd, whorl::Res<whorl::RealTime> real,
                     whorl::ResMut<AutoShots> shots,
                     whorl::ResMut<gs_client::ShotRequests> requests,
                     whorl::EventWriter<whorl::AppExit> exit) {
    // Stands before the waiting check, so a capture that never arrives cannot hold the run open. A
    // series already in its countdown is left to end normally.
    if (past_watchdog(*real) && shots.read().finishing == 0) {
        log.error("auto-run: not finished after {} s; giving up", kWatchdogSeconds);
        exit.send(whorl::AppExit::error(1));
        return;
    }
    if (shots.read().finishing != 0) {
        if (shots.read().countdown > 0) {
            shots->countdown -= 1;
            return;
        }
        exit.send(whorl::AppExit::success());
        return;
    }
    if (shots.read().waiting) return;

    // Two levels: the outer one is empty when the queue held nothing, the inner one when the
    // request taken from it has no name.
    std::optional<std::optional<std::string>> entry;
    if (!requests.read().queue.empty()) {
        entry = std::move(requests->queue.front());
        requests->queue.pop_front();
    }
    if (entry && *entry && !is_safe_shot_name(**entry)) {
        // The file must stay inside the shots folder.
        log.error("auto-run: screenshot name `{}` is not a plain file name; skipped", **entry);
        return;
    }
    if (entry && *entry) {
        // The prefix "vfx" and the name "hit" give "vfx_hit.png".
        fs::path path =
            shots.read().shots_dir / fmt::format("{}_{}.png", shots.read().prefix, **entry);
        log.info("auto-run: screenshot {}", path.string());
        // Holds back the next request until auto_shot_captured clears it, so the captures run one
        // after another.
        shots->waiting = true;
        cmd.spawn(whorl::gfx::Screenshot::primary_window())
            .observe<whorl::gfx::ScreenshotCaptured>(whorl::gfx::save_to_disk(path))
            .observe<whorl::gfx::ScreenshotCaptured>(&auto_shot_captured);
        return;
    }
    // Reached only when this call took up no named request. The countdown then works as for the
    // single screenshot, with the exit on the fourth call after this one.
    if (requests.read().done) {
        shots->finishing = 1;
        shots->countdown = 3;
    }
}

}  // namespace gs_game
