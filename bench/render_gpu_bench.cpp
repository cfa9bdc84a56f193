// Frames on the machine's GL (Mesa's llvmpipe here, LP_NUM_THREADS as set),
// each over its anchor: the same window clearing only, in the same run.
//
// The program's scenes: the real program on a copy of the demo data root
// (`gloomspindle --bench`, beside this binary), on the title, in the test
// room and on a dungeon floor, at 1280 x 720 on the lowest quality and at
// 1920 x 1080 on the default one. The anchor is a window of the same size
// whose camera has the same sample count and draws only a speck smaller
// than a pixel (a frame with nothing in the world keeps a one-pixel target):
// the clear, the resolve and the present every frame pays for. Rounds
// interleave anchor and scene, so a busy machine slows both alike; the
// medians of the rounds' frame times and ratios are printed, by the wall
// clock and by processor
// time (every thread, the rasterizer's too: it moves less with the load of
// a shared machine), with the program's peak resident memory per scene (the
// title is the menu, the test room and the dungeon are runs).
//
// Entering a run against the title's start (BM_Entry): the program as a
// player starts it (no automated option, so the window shows, the sound
// opens and the game data loads on its thread behind the cover), at
// 1280 x 720 on the lowest quality, once on the title and once with
// `--dungeon 7`, rounds interleaved. Each start is timed from the spawn to
// the program's "<screen> shown" log line: the first frame drawn and
// presented with its screen whole and uncovered (game data in, the loading
// cover down, every asset asked for so far loaded: the title's pictures, the
// run's models, textures, icons and sounds; no map cell left to stream; on a
// run the world has ticked, so its actors are there). The wall clock is the
// line's arrival here; the processor time is the program's own at that frame
// (every thread, from exec). The program is then asked to close.
//   Not counted: the entry cover's quiet-frame rule. Once the world is in,
// the cover stays until 15 frames in a row take under 33 ms (at least 1 s
// after the switch, 20 s at most); on the software rasterizer no frame is
// that fast, so it would add its full 20 s and measure the frame rate, which
// BM_Program measures. A run started with `--dungeon` meets no entry cover at
// all; one entered from the stash counts up to the frame on which the cover
// waits for nothing but fast frames. Everything before that frame is
// counted: loading, the map build, compiling the first frames' programs and
// drawing them.
//   Twice: with the machine's own shader cache (a player's every start but
// the first), and with an empty one of its own per start (the first start
// on a fresh machine: every program compiled from source).
//
// The engine's scene: 1,000 props of 10 meshes, 20 skinned actors (30
// joints, about 2,000 triangles each, animated), 8 point lights of which one
// casts shadows, and fog, at 1920 x 1080, over the same window clearing only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/transform.hpp"

extern char** environ;

using namespace whorl;
using namespace whorl::gfx;

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFrames = 40;
constexpr int kRounds = 3;

// The process's processor time, all threads (the rasterizer's too).
double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Clock {
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
    double cpu_start = 0, cpu_seconds = 0;
};

void count_frames(World& w) {
    auto frame = w.resource<FrameCount>().value;
    auto& c = w.resource_mut<Clock>();
    // The first frames upload and compile; the rate is taken after them.
    if (frame == 5) {
        c.start = std::chrono::steady_clock::now();
        c.cpu_start = cpu_seconds();
    }
    if (frame == 5 + kFrames) {
        c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
        c.cpu_seconds = cpu_seconds() - c.cpu_start;
        w.resource_mut<Events<AppExit>>().send(AppExit::success());
    }
}

Mesh actor_mesh() {
    // A column of 30 rings, one joint each: about 2,000 triangles.
    Mesh m = cylinder(0.15f, 1.5f, 34);
    for (const auto& p : m.positions) {
        int j = std::clamp(static_cast<int>((p.y + 1.5f) / 3.0f * 30.0f), 0, 29);
        m.joints.emplace_back(j, 0, 0, 0);
        m.weights.emplace_back(1, 0, 0, 0);
    }
    return m;
}

Transform looking() {
    Transform t = Transform::from_translation({0, 4, 8});
    t.rotation = glm::quatLookAt(glm::normalize(glm::vec3(0, -3.5f, -12)), glm::vec3(0, 1, 0));
    return t;
}

void spawn_scene(World& w) {
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& mats = w.resource_mut<Assets<StandardMaterial>>();
    std::vector<Handle<Mesh>> ms;
    for (int i = 0; i < 10; ++i) ms.push_back(meshes.add(i % 2 ? cuboid(glm::vec3(0.3f)) : uv_sphere(0.3f, 16, 8)));
    auto stone = mats.add(StandardMaterial::from_color({0.6f, 0.55f, 0.5f, 1}));
    for (int i = 0; i < 1000; ++i) {
        Transform t = Transform::from_translation({float(i % 40) - 20.0f, 0.3f, -float(i / 40) * 1.5f});
        w.spawn(t, GlobalTransform{}, InheritedVisibility{}, Mesh3d{ms[static_cast<std::size_t>(i) % 10]}, MeshMaterial3d{stone});
    }
    auto body = meshes.add(actor_mesh());
    auto skin = mats.add(StandardMaterial::from_color({0.3f, 0.6f, 0.3f, 1}));
    SkinnedMeshInverseBindposes ibm;
    for (int j = 0; j < 30; ++j) ibm.matrices.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0, 1.5f - 0.1f * float(j), 0)));
    auto ibh = w.resource_mut<Assets<SkinnedMeshInverseBindposes>>().add(ibm);
    AnimationClip clip;
    std::vector<std::string> names{"A"};
    for (int j = 0; j < 30; ++j) {
        names.push_back("J" + std::to_string(j));
        Keyframes<glm::quat> k{Interpolation::Linear, {0, 0.5f, 1}, {glm::quat(1, 0, 0, 0), glm::angleAxis(0.05f, glm::vec3(0, 0, 1)), glm::quat(1, 0, 0, 0)}};
        clip.set_rotation(clip_binding_id(names), k);
    }
    AnimationGraph g;
    auto node = g.add_clip(w.resource_mut<Assets<AnimationClip>>().add(std::move(clip)), 1.0f, g.root());
    auto gh = w.resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    for (int a = 0; a < 20; ++a) {
        Entity actor = w.spawn(Transform::from_translation({float(a) * 1.5f - 15.0f, 0, -4}), GlobalTransform{},
                               AnimationPlayer{}, AnimationGraphHandle{gh});
        w.get_mut<AnimationPlayer>(actor)->play(node).repeat();
        SkinnedMesh sm{ibh, {}};
        Entity parent = actor;
        std::vector<std::string> path{"A"};
        for (int j = 0; j < 30; ++j) {
            path.push_back("J" + std::to_string(j));
            Entity joint = w.spawn(Transform::from_translation({0, j == 0 ? 0.0f : 0.1f, 0}), GlobalTransform{},
                                   ClipBinding{clip_binding_id(path), actor});
            w.set_parent(joint, parent);
            parent = joint;
            sm.joints.push_back(joint);
        }
        Entity e = w.spawn(Transform{}, GlobalTransform{}, InheritedVisibility{}, Mesh3d{body}, MeshMaterial3d{skin}, sm);
        w.set_parent(e, actor);
    }
    for (int l = 0; l < 8; ++l) {
        w.spawn(Transform::from_translation({float(l) * 5.0f - 17.5f, 2.5f, -8}), GlobalTransform{},
                PointLight{glm::vec3(1), 1500.0f, 15.0f, l == 0});
    }
}

// A frame's milliseconds: waited (wall clock) and worked (processor time of
// every thread). On a shared machine the worked time moves less with load.
struct FrameMs {
    double wall = 0, cpu = 0;
    double peak_mib = 0;  // the program's peak resident memory
};

// A frame of the engine's scene (or of the clear alone) in a hidden window
// of w x h with `samples` samples a pixel.
FrameMs engine_frame_ms(bool scene, std::uint32_t width, std::uint32_t height, std::uint8_t samples) {
    App app;
    WindowPlugin wp;
    WindowSettings s;
    s.title = "whorl gpu bench";
    s.resolution.width = width;
    s.resolution.height = height;
    s.visible = false;
    s.vsync = false;
    wp.primary_window = s;
    app.add_plugins(wp);
    app.add_plugins(TransformPlugin{});
    app.add_plugins(AssetServerPlugin{});
    app.add_plugins(RenderPlugin{});
    app.insert_resource(Clock{});
    app.add_systems(Last, SystemConfigs("count_frames", &count_frames));
    World& w = app.world();
    Camera3d camera;
    camera.msaa_samples = samples;
    w.spawn(looking(), GlobalTransform{}, camera, Projection{}, DistanceFog{glm::vec4(0.1f, 0.1f, 0.12f, 1), 10, 60});
    if (scene) {
        spawn_scene(w);
    } else {
        // One speck in view, smaller than a pixel: a frame with nothing in
        // the world keeps only a one-pixel target, and the anchor is the
        // window-sized target's clear, resolve and present.
        auto speck = w.resource_mut<Assets<Mesh>>().add(cuboid(glm::vec3(0.001f)));
        StandardMaterial flat = StandardMaterial::from_color({1, 1, 1, 1});
        flat.unlit = true;
        auto white = w.resource_mut<Assets<StandardMaterial>>().add(flat);
        w.spawn(Transform::from_translation({0, 0.5f, -4}), GlobalTransform{}, InheritedVisibility{}, Mesh3d{speck},
                MeshMaterial3d{white});
    }
    app.run();
    const Clock& c = app.world().resource<Clock>();
    if (c.seconds <= 0) return {};
    return {c.seconds * 1000.0 / kFrames, c.cpu_seconds * 1000.0 / kFrames};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A copy of the demo data root for the program's runs, made once and
// removed when the benchmark ends, so that the runs' settings, saves and
// reports never touch the build's own.
struct DataCopy {
    fs::path root;
    DataCopy() {
        root = fs::temp_directory_path() / ("render_gpu_bench_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::copy(build_dir() / "demo_data", root, fs::copy_options::recursive, ec);
        if (ec) root.clear();
    }
    ~DataCopy() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

const DataCopy& data_copy() {
    static const DataCopy copy;
    return copy;
}

struct Config {
    const char* name;
    std::uint32_t width, height;
    const char* quality;
    std::uint8_t samples;  // the sample count the quality gives the cameras
};

constexpr Config kLowest{"720p_low", 1280, 720, "low", 1};
constexpr Config kDefault{"1080p_medium", 1920, 1080, "medium", 4};

struct Scene {
    const char* name;
    const char* flag;
    double warmup;  // seconds: loading, and on a run the entry cover
    double length;
};

// A run's entry cover waits for quiet frames, 20 s at most.
constexpr Scene kScenes[] = {{"title", "--title", 3.0, 4.0},
                             {"test_room", "--test-room", 8.0, 5.0},
                             {"dungeon", "--dungeon", 24.0, 5.0}};

// The mean frame of the program on a scene, from its bench report and the
// processor time its log gives; 0 when the run failed.
FrameMs program_frame_ms(const Scene& scene, const Config& config) {
    const fs::path& root = data_copy().root;
    if (root.empty()) return {};
    const fs::path report = root / "shots" / "bench.txt";
    std::error_code ec;
    fs::remove(report, ec);
    const std::string exe = (build_dir() / "gloomspindle").string();
    std::vector<std::string> args = {exe,
                                     "--bench",
                                     std::to_string(scene.length),
                                     "--bench-warmup",
                                     std::to_string(scene.warmup),
                                     "--resolution",
                                     std::to_string(config.width) + "x" + std::to_string(config.height),
                                     "--quality",
                                     config.quality,
                                     scene.flag};
    if (std::string_view(scene.flag) == "--dungeon") args.emplace_back("7");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("GLOOMSPINDLE_DATA=")) continue;
        env_text.emplace_back(*e);
    }
    env_text.push_back("GLOOMSPINDLE_DATA=" + root.string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (root / "program.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    const auto at = line.find("avg_ms=");
    if (at == std::string::npos) return {};
    FrameMs out{std::strtod(line.c_str() + at + 7, nullptr), 0.0, 0.0};
    // The peak is the program's own: the rusage of a spawned child also holds
    // what this process had resident when it spawned it (a 1080p anchor's
    // targets), which would hide a smaller menu behind it.
    std::ifstream program_log(log);
    while (std::getline(program_log, line)) {
        const auto cpu = line.find("cpu_ms=");
        if (cpu != std::string::npos) out.cpu = std::strtod(line.c_str() + cpu + 7, nullptr);
        const auto peak = line.find("peak_rss_mib=");
        if (peak != std::string::npos) out.peak_mib = std::strtod(line.c_str() + peak + 13, nullptr);
    }
    return out;
}

// A start as a player makes it, to the first frame shown uncovered.
struct Start {
    double wall_s = 0, cpu_s = 0;  // 0 when the run failed
};

// Runs the program with `args` until it logs `screen` shown, then closes it.
// `shader_cache` (when not empty) is the shader cache folder it gets.
Start program_start(std::vector<std::string> args, std::string_view screen, const fs::path& shader_cache) {
    const std::string shown_text = std::string(screen) + " shown ";
    const fs::path& root = data_copy().root;
    if (root.empty()) return {};
    const std::string exe = (build_dir() / "gloomspindle").string();
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("GLOOMSPINDLE_DATA=") || v.starts_with("MESA_SHADER_CACHE_DIR=") ||
            v.starts_with("GS_ASYNC_LOAD="))
            continue;
        env_text.emplace_back(*e);
    }
    env_text.push_back("GLOOMSPINDLE_DATA=" + root.string());
    if (!shader_cache.empty()) env_text.push_back("MESA_SHADER_CACHE_DIR=" + shader_cache.string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    Start out;
    std::string pending;
    std::ofstream log(root / "program.log");
    bool asked_to_close = false;
    auto deadline = t0 + std::chrono::seconds(120);
    char buffer[4096];
    for (;;) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, asked_to_close ? SIGKILL : SIGTERM);
            asked_to_close = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            continue;
        }
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const auto got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            log << line << '\n';
            const auto shown = line.find(shown_text);
            const auto cpu = line.find("s after the program started (");
            if (out.wall_s > 0 || shown == std::string::npos || cpu == std::string::npos) continue;
            out.wall_s = std::chrono::duration<double>(now - t0).count();
            out.cpu_s = std::strtod(line.c_str() + cpu + 29, nullptr);
            ::kill(pid, SIGTERM);
            asked_to_close = true;
            deadline = now + std::chrono::seconds(20);
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// An empty folder for one start's shader cache, removed with the value.
struct EmptyFolder {
    fs::path path;
    EmptyFolder() {
        static int n = 0;
        path = fs::temp_directory_path() / ("render_gpu_bench_cache_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path, ec);
    }
    ~EmptyFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

constexpr int kEntryRounds = 5;

struct EntryRow {
    std::string name;
    double title_wall = 0, run_wall = 0, ratio = 0;
    double title_cpu = 0, run_cpu = 0, cpu_ratio = 0;
};
std::vector<EntryRow> g_entry_rows;

void entry_rounds(benchmark::State& state, const std::string& name, bool fresh_cache) {
    const std::vector<std::string> common = {"--resolution", "1280x720", "--quality", "low"};
    std::vector<std::string> run = common;
    run.insert(run.end(), {"--dungeon", "7"});
    std::vector<double> tw, rw, ratios, tc, rc, cpu_ratios;
    for (auto _ : state) {
        for (int r = 0; r < kEntryRounds; ++r) {
            Start title, entry;
            {
                EmptyFolder cache;
                title = program_start(common, "Title", fresh_cache ? cache.path : fs::path());
            }
            {
                EmptyFolder cache;
                entry = program_start(run, "Run", fresh_cache ? cache.path : fs::path());
            }
            if (title.wall_s <= 0 || entry.wall_s <= 0) {
                state.SkipWithError("a start showed nothing (build the gloomspindle and demo_data targets; "
                                    "the program's log is program.log in the data copy)");
                return;
            }
            tw.push_back(title.wall_s);
            rw.push_back(entry.wall_s);
            ratios.push_back(entry.wall_s / title.wall_s);
            tc.push_back(title.cpu_s);
            rc.push_back(entry.cpu_s);
            if (title.cpu_s > 0) cpu_ratios.push_back(entry.cpu_s / title.cpu_s);
        }
    }
    EntryRow row{name, median(tw), median(rw), median(ratios), median(tc), median(rc), median(cpu_ratios)};
    state.counters["title_s"] = row.title_wall;
    state.counters["run_s"] = row.run_wall;
    state.counters["ratio"] = row.ratio;
    state.counters["cpu_ratio"] = row.cpu_ratio;
    g_entry_rows.push_back(row);
}

struct Row {
    std::string name;
    double frame_ms = 0, clear_ms = 0, ratio = 0;
    double cpu_frame_ms = 0, cpu_clear_ms = 0, cpu_ratio = 0;
    double peak_mib = 0;
};
std::vector<Row> g_rows;

// Rounds of anchor then subject; the medians go to the counters and the
// summary.
template <class Subject>
void interleaved(benchmark::State& state, const std::string& name, const Config& config, Subject subject) {
    std::vector<double> frames, clears, ratios, cpu_frames, cpu_clears, cpu_ratios, peaks;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const FrameMs clear = engine_frame_ms(false, config.width, config.height, config.samples);
            const FrameMs frame = subject();
            if (clear.wall <= 0 || frame.wall <= 0) {
                state.SkipWithError("a run failed (build the gloomspindle and demo_data targets)");
                return;
            }
            clears.push_back(clear.wall);
            frames.push_back(frame.wall);
            ratios.push_back(frame.wall / clear.wall);
            cpu_clears.push_back(clear.cpu);
            cpu_frames.push_back(frame.cpu);
            if (clear.cpu > 0 && frame.cpu > 0) cpu_ratios.push_back(frame.cpu / clear.cpu);
            if (frame.peak_mib > 0) peaks.push_back(frame.peak_mib);
        }
    }
    Row row{name,           median(frames),     median(clears),    median(ratios),
            median(cpu_frames), median(cpu_clears), median(cpu_ratios), median(peaks)};
    state.counters["frame_ms"] = row.frame_ms;
    state.counters["clear_ms"] = row.clear_ms;
    state.counters["ratio"] = row.ratio;
    state.counters["cpu_ratio"] = row.cpu_ratio;
    if (row.peak_mib > 0) state.counters["peak_MiB"] = row.peak_mib;
    g_rows.push_back(row);
}

void register_all() {
    for (const Config* c : {&kLowest, &kDefault}) {
        for (const Scene& sc : kScenes) {
            const std::string name = std::string(sc.name) + "/" + c->name;
            benchmark::RegisterBenchmark(("BM_Program/" + name).c_str(),
                                         [name, c, &sc](benchmark::State& st) {
                                             interleaved(st, name, *c, [&] { return program_frame_ms(sc, *c); });
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::RegisterBenchmark("BM_Entry/720p_low", [](benchmark::State& st) {
        entry_rounds(st, "entry/720p_low", false);
    })->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_Entry/720p_low_fresh_shader_cache", [](benchmark::State& st) {
        entry_rounds(st, "entry/720p_low_fresh_shader_cache", true);
    })->Iterations(1)->Unit(benchmark::kSecond);
    static constexpr Config kEngine{"1080p", 1920, 1080, "", 1};
    benchmark::RegisterBenchmark("BM_EngineScene/1080p", [](benchmark::State& st) {
        interleaved(st, "engine_scene/1080p", kEngine, [] { return engine_frame_ms(true, 1920, 1080, 1); });
    })->Iterations(1)->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Row& r : g_rows) {
        std::printf("%-24s frame %8.2f ms, clear only %6.2f ms, frame / clear %5.2f; processor time %8.2f ms, "
                    "clear only %6.2f ms, frame / clear %5.2f (medians of %d rounds)\n",
                    r.name.c_str(), r.frame_ms, r.clear_ms, r.ratio, r.cpu_frame_ms, r.cpu_clear_ms, r.cpu_ratio,
                    kRounds);
        if (r.peak_mib > 0) std::printf("%-24s peak resident memory of the program %.1f MiB\n", r.name.c_str(), r.peak_mib);
    }
    for (const EntryRow& r : g_entry_rows) {
        std::printf("%-36s title start %6.3f s, run entry %6.3f s, run entry / title start %5.2f; processor time "
                    "%6.3f s, %6.3f s, run entry / title start %5.2f (medians of %d rounds)\n",
                    r.name.c_str(), r.title_wall, r.run_wall, r.ratio, r.title_cpu, r.run_cpu, r.cpu_ratio,
                    kEntryRounds);
    }
    return 0;
}
