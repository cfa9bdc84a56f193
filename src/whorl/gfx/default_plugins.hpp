#pragma once
// The engine's default plugin group and the small plugins it is made of: task
// pools, asset sources and the asset server, logging, the primary window and
// the renderer (with glTF and animation).
//
//   gfx::DefaultPlugins defaults;
//   defaults.asset.file_path = "assets";
//   app.add_plugins(std::move(defaults));
//
// Each member holds that plugin's settings; a caller replaces the ones it
// cares about and keeps the defaults of the rest.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/tasks.hpp"

namespace whorl::gfx {

// The log filter the engine starts with.
inline constexpr std::string_view kDefaultLogFilter = "info";
// The log target of the glTF model loader.
inline constexpr std::string_view kGltfLogTarget = "whorl::gltf";

// A named root folder that assets are loaded from. The default source has the
// empty name and is rooted at the asset plugin's folder.
struct AssetSource {
    std::string name;
    std::filesystem::path root;
    // Where processed assets of this source go; none for a read-only source.
    std::optional<std::filesystem::path> processed;
};

// The asset sources registered so far (a resource).
struct AssetSources {
    std::vector<AssetSource> sources;

    // Adds a source, or replaces the root of the one with the same name.
    void add(AssetSource source);
};

// Registers a read-only asset source. May be called before the asset plugin.
void register_asset_source(App& app, std::string name, std::filesystem::path root);

struct TaskPoolPlugin : Plugin {
    TaskPoolOptions options;
    // Starts the three pools, sized for this machine, as the `TaskPools` resource.
    void build(App& app) override;
};

struct AssetPlugin : Plugin {
    // The default source's root.
    std::string file_path = "assets";
    void build(App& app) override;
};

struct LogPlugin : Plugin {
    std::string filter{kDefaultLogFilter};
    // Sets the process-wide log filter.
    void build(App& app) override;
};

struct DefaultPlugins : Plugin {
    TaskPoolPlugin task_pool;
    AssetPlugin asset;
    LogPlugin log;
    WindowPlugin window;
    void build(App& app) override;
};

}  // namespace whorl::gfx
