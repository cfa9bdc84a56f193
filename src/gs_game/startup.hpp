#pragma once
// Program start-up: from the command line to the running application.
#include <span>
#include <string>

#include "gs_game/devtools.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/default_plugins.hpp"

namespace gs_game {

// The window's title.
inline constexpr const char* kWindowTitle = "Gloomspindle (offline)";

// What the program prints when the data root has no "assets" folder.
std::string no_data_message();

// The engine's default plugins as this program sets them: the task pools, the
// asset root under the data root, the log filter (the glTF loader held to
// errors) and the primary window (hidden in an automated run without
// --visible).
whorl::gfx::DefaultPlugins default_plugins_for(const DevToolsPlugin& options);

// Assembles the application: the "audio" asset source, the default plugins,
// the client, the save paths and the developer tools.
void build_app(whorl::App& app, DevToolsPlugin options);

// The whole program: parses `args` (without the program's name), checks for
// the data, builds the application and runs it. Returns the exit code.
int run_program(std::span<const std::string> args);

}  // namespace gs_game
