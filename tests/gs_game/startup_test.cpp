/*
 * Checks what the start-up decides from a command line, by building the program and reading back
 * the resources it left in the world, without running a frame. Each case goes from an argument
 * list through options(), which parses it and pins the settings the tests share, to build_app on a
 * new App or to default_plugins_for. The log filter, the task pool shares and the no-data message
 * are checked with no App at all. The expected paths hang off data_root::data_root(), so they
 * follow whichever data root the process resolves.
 */
#include "gs_game/startup.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "data_root/data_root.hpp"
#include "gs_client/core/lib.hpp"
#include "whorl/log.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"

namespace fs = std::filesystem;
using namespace gs_client;

namespace {

// The registered source of that name, or none.
const whorl::gfx::AssetSource* source_named(const whorl::gfx::AssetSources& sources,
                                            std::string_view name) {
    // The result points into the resource's own list, so it holds only while the App lives and its
    // sources stay unchanged.
    for (const auto& s : sources.sources) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// Arguments that do not parse record a failure and go on with default options. ADD_FAILURE is used
// because the fatal assertions return without a value, which a function returning a value cannot
// do.
gs_game::DevToolsPlugin options(const std::vector<std::string>& args) {
    auto r = gs_game::parse_options(args);
    if (!r) ADD_FAILURE() << r.error();
    gs_game::DevToolsPlugin o = r.value_or(gs_game::DevToolsPlugin{});
    o.async_load_env = false;
    o.shots_dir = fs::temp_directory_path() / "gs_startup_tests_shots";
    return o;
}

TEST(Startup, WindowAndSettingsPath) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::vector<std::string> args;
        bool visible;
        std::optional<fs::path> settings;
        Size size;  // the window opens at the size the settings load will ask for
    };
    const fs::path root = data_root::data_root();
    // The process id keeps test processes running at the same time out of each other's settings
    // files.
    const fs::path dir = fs::temp_directory_path() / ("gs_startup_window_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Settings saved;
    saved.resolution = {1600, 900};
    // Fatal, since the cases below that name this file expect the size stored in it.
    ASSERT_TRUE(save_settings(saved, dir / "at1600.json"));
    Settings odd;
    odd.resolution = {1000, 700};
    ASSERT_TRUE(save_settings(odd, dir / "odd.json"));
    // The missing file is named but never written, so its cases show that the path is kept and the
    // size falls back to the standard one.
    const std::string at1600 = (dir / "at1600.json").string(), odd_file = (dir / "odd.json").string(),
                      missing = (dir / "missing.json").string();
    const Size standard{1920, 1080};
    // The size comes from --resolution if offered, else from the settings file if offered, else
    // 1920x1080. A bench or bot run is hidden unless --visible is given, and a hidden bench
    // without --settings has no settings path at all.
    const Case cases[] = {
        {{"--bench", "10"}, false, std::nullopt, standard},
        {{"--bench", "10", "--visible", "--settings", missing}, true, fs::path(missing), standard},
        {{"--auto-run", "bot", "--settings", "mine.json"}, false, fs::path("mine.json"), standard},
        {{"--dungeon", "4", "--settings", missing}, true, fs::path(missing), standard},
        {{"--bench", "10", "--resolution", "1280x720"}, false, std::nullopt, {1280, 720}},
        {{"--settings", at1600}, true, fs::path(at1600), {1600, 900}},
        {{"--settings", at1600, "--resolution", "2560x1440"}, true, fs::path(at1600), {2560, 1440}},
        // A size the program does not offer is not opened: the file's, then the default.
        {{"--settings", at1600, "--resolution", "1000x700"}, true, fs::path(at1600), {1600, 900}},
        {{"--settings", odd_file}, true, fs::path(odd_file), standard},
    };
    for (const auto& c : cases) {
        whorl::App app;
        gs_game::build_app(app, options(c.args));
        const auto& window = app.world().resource<whorl::gfx::PrimaryWindow>().settings;
        const std::string what = fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(window.visible, c.visible) << what;
        EXPECT_EQ(window.title, "Gloomspindle (offline)");
        EXPECT_EQ(Size(window.resolution.width, window.resolution.height), c.size) << what;
        EXPECT_EQ(window.resolution.effective_scale_factor(), 1.0f);
        EXPECT_EQ(app.world().resource<SettingsPath>().path, c.settings) << what;
    }
    // Without a --settings the player's own file is the one read.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--bench", "10", "--visible"}}) {
        whorl::App app;
        gs_game::build_app(app, options(args));
        EXPECT_EQ(app.world().resource<SettingsPath>().path, root / "save" / "settings.json");
    }
    fs::remove_all(dir);
}

TEST(Startup, AssetSourcesSavePathAndClient) {
    whorl::App app;
    gs_game::build_app(app, options({}));
    const auto& sources = app.world().resource<whorl::gfx::AssetSources>();
    // Fatal, because the next lines dereference the same lookup.
    ASSERT_NE(source_named(sources, "audio"), nullptr);
    EXPECT_EQ(source_named(sources, "audio")->root, data_root::data_root() / "audio" / "ogg");
    EXPECT_FALSE(source_named(sources, "audio")->processed);
    EXPECT_EQ(source_named(sources, "")->root, data_root::data_root() / "assets");
    EXPECT_EQ(app.world().resource<SavePath>().path,
              data_root::data_root() / "save" / "profile.json");
    EXPECT_TRUE(app.is_plugin_added<ClientPlugin>());
    EXPECT_TRUE(app.is_plugin_added<gs_game::DevToolsPlugin>());
}

// The limit on whorl::gltf also covers the targets beneath it: whorl::gltf::mesh passes at Warn
// and is dropped at Info, while gs_game::devtools still passes at Info.
TEST(Startup, LogFilterHoldsTheGltfLoaderToWarnings) {
    auto d = gs_game::default_plugins_for(options({}));
    auto filter = whorl::LogFilter::parse(d.log.filter);
    EXPECT_TRUE(filter.enabled(whorl::LogLevel::Error, "whorl::gltf"));
    EXPECT_TRUE(filter.enabled(whorl::LogLevel::Warn, "whorl::gltf::mesh"));
    EXPECT_FALSE(filter.enabled(whorl::LogLevel::Info, "whorl::gltf::mesh"));
    EXPECT_TRUE(filter.enabled(whorl::LogLevel::Info, "gs_game::devtools"));
    EXPECT_FALSE(filter.enabled(whorl::LogLevel::Debug, "gs_game::devtools"));
}

TEST(Startup, TaskPoolShares) {
    auto pools = gs_game::default_plugins_for(options({})).task_pool.options;
    using S = whorl::TaskPoolOptions::Sizes;
    struct Case {
        std::size_t cores;
        S want;
    };
    // io: half the cores, 1 to 8; async compute: a quarter, 1 to 4; compute:
    // what is left, at least 8.
    const Case cases[] = {
        {1, {1, 1, 8}}, {4, {2, 1, 8}}, {16, {8, 4, 8}}, {32, {8, 4, 20}}, {64, {8, 4, 52}}};
    // The core count is passed in, so the machine running the test does not matter. With 32 cores,
    // io's half of 16 is capped at 8 and async compute's quarter of 8 at 4, leaving 20. With 4
    // cores only 1 is left, which is raised to 8, so the pools may add up to more threads than
    // cores.
    for (const auto& c : cases) EXPECT_EQ(pools.sizes(c.cores), c.want) << c.cores;
}

TEST(Startup, NoDataMessageNamesTheProgramAndTheFolder) {
    const std::string m = gs_game::no_data_message();
    EXPECT_TRUE(m.starts_with(
        "No game data found. Gloomspindle on Whorl reads the data you extract yourself"));
    // The message has to stay on one line; its wording after the checked opening is free to
    // change.
    EXPECT_EQ(m.find('\n'), std::string::npos);
}

}  // namespace
