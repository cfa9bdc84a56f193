/*
 * Gives each view test a ready app without running its schedule. A test spawns simulated entities
 * with sim(), moves the clock with step(), calls the view functions itself and reads the outcome
 * through with(), children() and tf(). Suites that need more resources derive from the class and
 * call its SetUp before adding their own.
 */
#pragma once
// A small world for the object views: an asset root of its own in a folder
// of this process, the mesh and material stores, the simulation's index and
// a virtual clock stepped by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gs_client/world/props_view.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client::testing {

class ObjectViews : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the suite and test names keep tests that run at the same time out of
        // each other's folders.
        root = std::filesystem::path(GS_BINARY_DIR) / "test_object_views" /
               (std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        // A run that ended before TearDown may have left a folder of the same name, so it is
        // cleared first.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "assets");
        whorl::AssetServerPlugin assets;
        assets.root = root / "assets";
        app.add_plugins(assets);
        whorl::gfx::init_meshes(app);
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        app.world().init_resource<gs_sim::SimIndex>();
        app.world().init_resource<whorl::VirtualTime>();
        app.world().insert_resource(BlueprintParts{});
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    whorl::World& w() { return app.world(); }
    // An empty file at an asset path.
    void touch(const std::string& asset) {
        // An ofstream does not create folders, and without them the file would silently not be
        // written.
        const auto p = root / "assets" / asset;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    void step(float secs) {
        // The product is a double, so step(0.5f) gives 500,000,000 ns. The cast is to unsigned, so
        // secs must not be negative.
        w().resource_mut<whorl::VirtualTime>().time.advance_by(
            whorl::Duration::from_nanos(static_cast<std::uint64_t>(secs * 1e9)));
    }
    template <class... C>
    whorl::Entity sim(std::uint64_t id, C&&... components) {
        auto e = w().spawn(gs_sim::SimId{id}, std::forward<C>(components)...);
        // Without the index entry, views that look an entity up by its simulation id would not
        // find it.
        w().resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    }
    template <class C>
    std::vector<whorl::Entity> with() {
        return whorl::query<whorl::Entity, whorl::With<C>>(w()).entities();
    }
    std::vector<whorl::Entity> children(whorl::Entity e) {
        // An entity that has no Children component counts as having no children.
        const auto* c = w().get<whorl::Children>(e);
        return c ? c->entities : std::vector<whorl::Entity>{};
    }
    // The entity must carry a Transform, since the pointer is not checked.
    const whorl::Transform& tf(whorl::Entity e) { return *w().get<whorl::Transform>(e); }
    std::filesystem::path root;
    whorl::App app;
};

}  // namespace gs_client::testing
