#include "gs_game/startup.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "data_root/data_file.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"

namespace gs_game {

std::string no_data_message() {
    return "No game data found. Gloomspindle on Whorl reads the data you extract yourself from "
           "your own "
           "Gloomspindle install: put that `_data` folder next to gloomspindle.exe, or set "
           "GLOOMSPINDLE_DATA to "
           "its path. See README.md and EXTRACTION.md.";
}

whorl::gfx::DefaultPlugins default_plugins_for(const DevToolsPlugin& options) {
    whorl::gfx::DefaultPlugins d;

    auto& pools = d.task_pool.options;
    pools.min_total_threads = 1;
    pools.max_total_threads = SIZE_MAX;
    pools.io = {1, 8, 0.5f};
    // The async compute pool keeps the engine's share; compute takes what is left.
    pools.compute = {8, SIZE_MAX, 1.0f};

    // The root's own bytes, as the user gave them: the path need not be UTF-8.
    d.asset.file_path = (data_root::data_root() / "assets").native();
    // The glTF loader's own chatter stays quiet, but not its warnings: a model
    // drawn other than its file says (a second UV set dropped) is something a
    // user of their own extracted data needs to hear of.
    d.log.filter =
        fmt::format("{},{}=warn", whorl::gfx::kDefaultLogFilter, whorl::gfx::kGltfLogTarget);

    whorl::gfx::WindowSettings window;
    window.title = kWindowTitle;
    window.resolution.width = 1920;
    window.resolution.height = 1080;
    window.resolution.scale_factor = 1.0f;
    window.resolution.scale_factor_override = std::nullopt;
    window.visible = !(options.automated() && !options.visible);
    d.window.primary_window = window;
    return d;
}

namespace {

// The window size a start opens with, the one the settings load will ask
// for: the command line's when it is allowed, else the file's, else the
// default. The settings load reports what is wrong with the file; this
// reads it quietly.
std::pair<std::uint32_t, std::uint32_t> starting_resolution(
    const std::optional<fs::path>& path, const std::optional<std::pair<std::uint32_t, std::uint32_t>>& asked) {
    const auto& allowed = gs_client::kAllowedResolutions;
    if (asked && std::find(allowed.begin(), allowed.end(), *asked) != allowed.end()) return *asked;
    if (path) {
        if (auto text = data_root::read_data_file(*path, data_root::kSaveKind)) {
            if (auto s = gs_client::settings_from_json(*text))
                return gs_client::normalize_settings(std::move(*s)).resolution;
        }
    }
    return gs_client::Settings{}.resolution;
}

}  // namespace

void build_app(whorl::App& app, DevToolsPlugin options) {
    whorl::gfx::register_asset_source(app, "audio", data_root::data_root() / "audio" / "ogg");
    const fs::path& root = data_root::data_root();
    gs_client::SettingsPath settings_path{root / "save" / "settings.json"};
    if (options.settings) {
        settings_path.path = fs::path(*options.settings);
    } else if (options.automated() && !options.visible) {
        // An automated run leaves the player's settings alone.
        settings_path.path = std::nullopt;
    }
    whorl::gfx::DefaultPlugins plugins = default_plugins_for(options);
    // The window opens at the size the settings will ask for, so no frame
    // is drawn (and no render target made) at another one first.
    const auto [width, height] = starting_resolution(settings_path.path, options.resolution);
    plugins.window.primary_window->resolution.width = width;
    plugins.window.primary_window->resolution.height = height;
    app.add_plugins(std::move(plugins));
    app.add_plugins(gs_client::ClientPlugin{});

    app.insert_resource(gs_client::SavePath{root / "save" / "profile.json"});
    app.insert_resource(std::move(settings_path));
    app.add_plugins(std::move(options));
}

int run_program(std::span<const std::string> args) {
    // Past a file size limit (ulimit -f) a write then fails with EFBIG, which
    // the saves report and survive like a full disk, instead of the signal
    // killing the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    auto options = parse_options(args);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.error().c_str());
        return 1;
    }

    // The root comes from the user, not from data: its bytes are taken as they
    // are, whatever their encoding.
    std::error_code ec;
    bool have_assets = fs::is_directory(data_root::data_root() / "assets", ec) && !ec;
    if (!have_assets) {
        std::fprintf(stderr, "%s\n", no_data_message().c_str());
        // Only someone at a terminal can press Enter; a script must not hang.
        if (isatty(STDIN_FILENO) == 1) {
            std::fprintf(stderr, "Press Enter to close.\n");
            std::string line;
            std::getline(std::cin, line);
        }
        return 1;
    }

    whorl::App app;
    build_app(app, std::move(*options));
    return app.run();
}

}  // namespace gs_game
