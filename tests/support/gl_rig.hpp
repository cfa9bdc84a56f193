// A hidden window drawn by the renderer for pixel tests (Mesa's software
// renderer under a virtual display here), and the picture of one of its
// frames. A test's own rig derives from `gl_rig::Rig`, puts its scene in
// and calls `add_shot` once its plugins are in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <glm/glm.hpp>

#include "support/hang_watch.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gl_rig {

// The picture of the first frame from `first_frame` on in which `ready`
// holds (any frame when unset); the app exits with success once it came, or
// with an error past `last_frame`.
struct Shot {
    std::function<bool(whorl::World&)> ready;
    std::optional<whorl::gfx::Image> image;
    std::uint32_t asked_at = 0;
    whorl::gfx::RenderStats stats;
    std::uint32_t first_frame = 2;
    std::uint32_t last_frame = 600;
};

inline void shoot_when_ready(whorl::World& w) {
    auto& shot = w.resource_mut<Shot>();
    const auto frame = w.resource<whorl::FrameCount>().value;
    if (shot.image) {
        w.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
        return;
    }
    if (frame > shot.last_frame) {
        w.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::error(3));
        return;
    }
    if (shot.asked_at != 0 || frame < shot.first_frame || (shot.ready && !shot.ready(w))) return;
    shot.asked_at = frame;
    whorl::Entity e = w.spawn(whorl::gfx::Screenshot::primary_window());
    w.observe<whorl::gfx::ScreenshotCaptured>(
        e, [](whorl::World& world, const whorl::Trigger<whorl::gfx::ScreenshotCaptured>& t) {
            world.resource_mut<Shot>().image = t.event.image;
            world.resource_mut<Shot>().stats = world.resource<whorl::gfx::RenderStats>();
        });
}

// The watch over a rig's set-up and the opening of its window, which ends
// as the first frame begins: both take a second or two, so a minute means
// a hang.
struct OpeningWatch {
    std::unique_ptr<hang_watch::Step> step;
};

inline void window_opened(whorl::World& w) { w.resource_mut<OpeningWatch>().step.reset(); }

// The colour of a pixel, top row first.
inline glm::ivec3 px(const whorl::gfx::Image& img, std::uint32_t x, std::uint32_t y) {
    const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The window, its renderer and an asset folder of the rig's own: the process
// id keeps two test runs at once out of each other's files, and the folder
// goes with the rig.
struct Rig {
    whorl::App app;
    std::filesystem::path root;
    std::uint32_t width, height;

    Rig(std::string_view suite, std::string_view name, const char* title, std::uint32_t w, std::uint32_t h,
        glm::vec4 clear = {0.0f, 0.0f, 0.0f, 1.0f})
        : width(w), height(h) {
        root = std::filesystem::temp_directory_path() / suite /
               (std::string(name) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        whorl::gfx::WindowPlugin wp;
        whorl::gfx::WindowSettings s;
        s.title = title;
        s.resolution.width = w;
        s.resolution.height = h;
        s.visible = false;
        s.vsync = false;
        s.clear_color = {clear.r, clear.g, clear.b, clear.a};
        wp.primary_window = s;
        app.add_plugins(wp);
        whorl::AssetServerPlugin ap;
        ap.root = root;
        app.add_plugins(ap);
        app.add_plugins(whorl::TransformPlugin{});
        app.add_plugins(whorl::gfx::RenderPlugin{});
        app.insert_resource(OpeningWatch{std::make_unique<hang_watch::Step>(
            "setting up the scene and opening the window (no frame has begun)", std::chrono::seconds(60))});
        app.add_systems(whorl::Startup, whorl::SystemConfigs("window_opened", &window_opened));
    }
    ~Rig() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    whorl::World& w() { return app.world(); }
    // The picture of a frame from `first_frame` on, the app's end by `last_frame`.
    void add_shot(std::uint32_t first_frame = 2, std::uint32_t last_frame = 600) {
        Shot shot;
        shot.first_frame = first_frame;
        shot.last_frame = last_frame;
        app.insert_resource(std::move(shot));
        app.add_systems(whorl::Last, whorl::SystemConfigs("shoot_when_ready", &shoot_when_ready));
    }
    // Runs the app to its picture; black where none came.
    whorl::gfx::Image run() {
        EXPECT_EQ(app.run(), 0);
        const auto& shot = w().resource<Shot>();
        if (!shot.image)
            return whorl::gfx::Image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
        return *shot.image;
    }
};

}  // namespace gl_rig
