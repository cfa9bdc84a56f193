#pragma once
// Developer tools: the command line's options record, which is also the
// plugin that carries them into the running application, and the developer
// systems of the automated runs (single screenshot, benchmark, bot and effect
// screenshot series).
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "whorl/system_timing.hpp"
#include "whorl/app.hpp"
#include "whorl/commands.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"

namespace gs_game {

namespace fs = std::filesystem;
using gs_client::CareerTypeValue;
using gs_client::SkillKindValue;

// `--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]`.
struct VfxShotsOption {
    std::string name;
    std::uint32_t skip = 0;
    std::vector<float> times;
    std::optional<std::string> monster_attack;
    friend bool operator==(const VfxShotsOption&, const VfxShotsOption&) = default;
};

// The options record: one field per command-line option, parsed once at
// start-up, then added to the application as a plugin whose build turns the
// fields into resources and developer systems.
struct DevToolsPlugin : whorl::Plugin {
    // Switches.
    bool visible = false;
    bool auto_attack = false;
    bool auto_heavy = false;
    bool auto_skill = false;
    bool auto_skill_e = false;
    bool auto_walk = false;
    bool auto_sprint = false;
    bool settings_open = false;
    bool auto_fight = false;
    bool auto_passive = false;
    bool auto_loot = false;
    bool peaceful = false;
    bool no_occlusion = false;
    bool test_room = false;
    bool arena = false;
    bool auto_shoot = false;
    bool test_features = false;
    bool map_top = false;
    bool map_walk = false;
    bool raw_materials = false;
    bool auto_cast = false;
    bool auto_recharge = false;
    bool press_arena = false;

    // Options with a value.
    std::optional<fs::path> screenshot;
    std::uint32_t frames = 120;
    std::optional<double> bench;
    std::optional<double> bench_warmup;
    std::optional<std::uint64_t> auto_flask;
    std::optional<std::uint32_t> pause_at;
    std::optional<std::string> settings;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;
    std::optional<std::uint8_t> quality;  // 0 low, 1 medium, 2 high
    std::optional<float> auto_fight_for;
    std::optional<std::uint64_t> dungeon;
    std::optional<std::uint32_t> topdown;
    std::optional<std::string> auto_run;
    std::optional<std::string> play_map;
    std::optional<fs::path> profile;
    std::optional<std::pair<std::uint32_t, CareerTypeValue>> class_at;
    std::optional<float> observe;
    std::optional<std::uint32_t> run_seconds;
    std::optional<float> escape_delay;
    // The floor index: `--start-floor` minus one, never below 0.
    std::uint32_t start_floor_index = 0;
    std::optional<fs::path> trace_camera;
    std::optional<std::string> test_monster;
    std::optional<std::pair<SkillKindValue, SkillKindValue>> loadout;
    std::optional<std::string> class_name;
    std::optional<std::string> model;
    std::uint64_t clip = 0;
    float yaw = 0.0f;
    std::optional<std::int32_t> weapon;
    std::optional<std::pair<std::int32_t, std::optional<std::int32_t>>> wield;
    std::optional<std::string> map;
    std::uint64_t map_start = 0;
    std::optional<std::pair<float, std::optional<float>>> look;
    std::optional<std::string> effect;
    std::optional<float> auto_release;
    std::uint32_t auto_cast_at = 0;
    std::uint32_t auto_skill_at = 0;
    std::optional<VfxShotsOption> vfx_shots;
    std::optional<std::pair<std::string, std::optional<float>>> fp_pose;
    std::optional<std::int32_t> offhand;
    std::optional<float> shot_every;
    std::optional<std::uint32_t> auto_torch;
    std::optional<std::uint32_t> auto_drink;
    std::optional<std::string> test_door;
    std::optional<std::string> test_prop;
    std::optional<gs_client::StartPose> start_at;
    std::optional<std::uint32_t> switch_at;
    std::optional<std::uint32_t> attack_at;
    std::optional<std::uint32_t> trigger_at;
    std::optional<std::uint32_t> interact_at;
    std::optional<std::uint32_t> summon_dragon_at;

    // A run with --bench, --screenshot, --auto-run or --vfx-shots.
    bool automated() const;

    // Inserts the resources and adds the developer systems.
    void build(whorl::App& app) override;

    // Whether GS_ASYNC_LOAD is set (any value, even empty). Read in build;
    // tests set it directly.
    std::optional<bool> async_load_env;
    // The data root's "shots" folder, where bot shots and the benchmark report
    // go. Empty: taken from the data root in build.
    fs::path shots_dir;
};

// Parses the arguments (without the program's name). The error is the one
// line to print before exiting with code 1.
std::expected<DevToolsPlugin, std::string> parse_options(std::span<const std::string> args);

// The skill a `--loadout` piece names, or "unknown skill `{piece}`".
std::expected<SkillKindValue, std::string> match_skill_name(std::string_view text);
// The playable class a name gives, if any.
std::optional<CareerTypeValue> match_class_name(std::string_view text);

// The screen a run starts on after booting.
gs_client::Screen start_screen_for(const DevToolsPlugin& options);

// ---- developer systems ----

// The wall-clock limit of an automated run that captures screenshots.
inline constexpr double kWatchdogSeconds = 900.0;

struct ScreenshotJob {
    fs::path path;
    std::uint32_t finishing = 0;
    std::uint32_t countdown = 0;
    std::uint32_t target_frame = 120;
    std::uint32_t frame_counter = 0;
    bool taken = false;
};

struct BenchRun {
    std::vector<double> frame_times_ms;
    double length = 0.0;
    double warmup = 3.0;
    double elapsed = 0.0;
    // The simulation's share of the measured frames.
    std::uint64_t sim_ticks = 0;
    double sim_seconds = 0.0;
    // Where the report goes: the data root's "shots/bench.txt".
    fs::path report_path;
    // Measured frames over 0.03 s: the first is logged, the rest counted.
    std::uint64_t slow_frames = 0;
    // The process's processor time (every thread, the software rasterizer's
    // too) when the measured frames began: on a shared machine the time
    // worked per frame says more than the time waited.
    double cpu_start_s = 0.0;
};

struct AutoShots {
    std::string prefix;
    std::uint32_t finishing = 0;
    std::uint32_t countdown = 0;
    bool waiting = false;
    // The data root's "shots" folder.
    fs::path shots_dir;
};

// The report line of a benchmark, with its line break.
std::string bench_report(const std::vector<double>& frame_times_ms);
// The eight systems that took the most time over the measured frames, in
// milliseconds per frame, slowest first.
std::string bench_systems_line(std::vector<whorl::SystemTime> times, std::size_t frames);

// Whether a screenshot name can be used as a file name inside the shots
// folder: not empty, no path separator, no "..".
bool is_safe_shot_name(std::string_view name);

void screenshot_step(whorl::Commands cmd, whorl::Res<whorl::RealTime> real,
                     whorl::ResMut<ScreenshotJob> job, whorl::EventWriter<whorl::AppExit> exit);
void bench_step(whorl::Res<whorl::RealTime> real, whorl::ResMut<BenchRun> bench,
                whorl::ResMut<gs_client::SimTickTime> tick_time,
                whorl::EventWriter<whorl::AppExit> exit);
void auto_shots_step(whorl::Commands cmd, whorl::Res<whorl::RealTime> real,
                     whorl::ResMut<AutoShots> shots,
                     whorl::ResMut<gs_client::ShotRequests> requests,
                     whorl::EventWriter<whorl::AppExit> exit);

}  // namespace gs_game
