/*
 * Fills in the default plugin group and the registry of named asset roots. DefaultPlugins adds its
 * members in a fixed order, and AssetPlugin passes the registered roots to the server it has just
 * added. Sources may be registered before or after that point.
 */
#include "whorl/gfx/default_plugins.hpp"

#include "whorl/assets.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/log.hpp"
#include "whorl/thread.hpp"

namespace whorl::gfx {

void AssetSources::add(AssetSource source) {
    for (auto& s : sources) {
        if (s.name == source.name) {
            s = std::move(source);
            return;
        }
    }
    sources.push_back(std::move(source));
}

void register_asset_source(App& app, std::string name, std::filesystem::path root) {
    if (auto* server = app.world().get_resource_untracked<AssetServer>()) {
        server->add_source(name, root);
    }
    // The list is written even when a server already took the source; `name` and `root` are moved
    // only here, after the server's call has used them.
    app.world().init_resource<AssetSources>().add(
        AssetSource{std::move(name), std::move(root), std::nullopt});
}

void TaskPoolPlugin::build(App& app) {
    app.insert_resource(TaskPools::create(options, available_parallelism()));
}

void AssetPlugin::build(App& app) {
    auto& sources = app.world().init_resource<AssetSources>();
    sources.add(AssetSource{"", file_path, std::nullopt});
    AssetServerPlugin server;
    server.root = file_path;
    app.add_plugins(server);
    // Sources registered before the server existed reach it here.
    for (const auto& s : app.world().resource<AssetSources>().sources) {
        app.world().resource_mut<AssetServer>().add_source(s.name, s.root);
    }
    init_images(app);
}

void LogPlugin::build(App&) { set_log_filter(LogFilter::parse(filter)); }

void DefaultPlugins::build(App& app) {
    // Logging first, so that the other plugins' lines are filtered already.
    app.add_plugins(log);
    app.add_plugins(task_pool);
    app.add_plugins(asset);
    app.add_plugins(window);
    app.add_plugins(RenderPlugin{});
}

}  // namespace whorl::gfx
