#include "gs_game/startup.hpp"

#include <gtest/gtest.h>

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
    for (const auto& s : sources.sources) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

gs_game::DevToolsPlugin options(const std::vector<std::string>& args) {
    auto r = gs_game::parse_options(args);
    if (!r) ADD_FAILURE() << r.error();
    gs_game::DevToolsPlugin o = r.value_or(gs_game::DevToolsPlugin{});
    o.async_load_env = false;
    o.shots_dir = fs::temp_directory_path() / "gs_startup_tests_shots";
    return o;
}

TEST(Startup, WindowAndSettingsPath) {
    struct Case {
        std::vector<std::string> args;
        bool visible;
        std::optional<fs::path> settings;
    };
    const fs::path root = data_root::data_root();
    const Case cases[] = {
        {{}, true, root / "save" / "settings.json"},
        {{"--bench", "10"}, false, std::nullopt},
        {{"--bench", "10", "--visible"}, true, root / "save" / "settings.json"},
        {{"--auto-run", "bot", "--settings", "mine.json"}, false, fs::path("mine.json")},
        {{"--dungeon", "4"}, true, root / "save" / "settings.json"},
    };
    for (const auto& c : cases) {
        whorl::App app;
        gs_game::build_app(app, options(c.args));
        const auto& window = app.world().resource<whorl::gfx::PrimaryWindow>().settings;
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(window.visible, c.visible) << what;
        EXPECT_EQ(window.title, "Gloomspindle (offline)");
        EXPECT_EQ(window.resolution.width, 1920u);
        EXPECT_EQ(window.resolution.height, 1080u);
        EXPECT_EQ(window.resolution.effective_scale_factor(), 1.0f);
        EXPECT_EQ(app.world().resource<SettingsPath>().path, c.settings) << what;
    }
}

TEST(Startup, AssetSourcesSavePathAndClient) {
    whorl::App app;
    gs_game::build_app(app, options({}));
    const auto& sources = app.world().resource<whorl::gfx::AssetSources>();
    ASSERT_NE(source_named(sources, "audio"), nullptr);
    EXPECT_EQ(source_named(sources, "audio")->root, data_root::data_root() / "audio" / "ogg");
    EXPECT_FALSE(source_named(sources, "audio")->processed);
    EXPECT_EQ(source_named(sources, "")->root, data_root::data_root() / "assets");
    EXPECT_EQ(app.world().resource<SavePath>().path,
              data_root::data_root() / "save" / "profile.json");
    EXPECT_TRUE(app.is_plugin_added<ClientPlugin>());
    EXPECT_TRUE(app.is_plugin_added<gs_game::DevToolsPlugin>());
}

TEST(Startup, LogFilterHoldsTheGltfLoaderToErrors) {
    auto d = gs_game::default_plugins_for(options({}));
    auto filter = whorl::LogFilter::parse(d.log.filter);
    EXPECT_TRUE(filter.enabled(whorl::LogLevel::Error, "whorl::gltf"));
    EXPECT_FALSE(filter.enabled(whorl::LogLevel::Warn, "whorl::gltf::mesh"));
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
    for (const auto& c : cases) EXPECT_EQ(pools.sizes(c.cores), c.want) << c.cores;
}

TEST(Startup, NoDataMessageNamesTheProgramAndTheFolder) {
    const std::string m = gs_game::no_data_message();
    EXPECT_TRUE(m.starts_with(
        "No game data found. Gloomspindle on Whorl reads the data you extract yourself"));
    EXPECT_EQ(m.find('\n'), std::string::npos);
}

}  // namespace
