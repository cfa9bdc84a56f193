#pragma once
// The window layer: one primary window with an OpenGL 3.3 core context, and
// the frame loop that drives the application from it.
//
// `WindowPlugin` records the primary window's settings and replaces the
// application's runner with `run_windowed`, which opens the window, then runs
// one application frame, renders it and presents it, until an exit request
// (closing the window sends one with code 0). No window library or GL header
// leaks out of this layer.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "whorl/app.hpp"
#include "whorl/gfx/input.hpp"

namespace whorl::gfx {

struct WindowResolution {
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    // The factor from logical to physical pixels, as the platform reports it.
    float scale_factor = 1.0f;
    // When set, used instead of the platform's factor.
    std::optional<float> scale_factor_override;

    float effective_scale_factor() const { return scale_factor_override.value_or(scale_factor); }
    std::uint32_t physical_width() const;
    std::uint32_t physical_height() const;
};

// Windowed at the resolution's size, or borderless over the current monitor.
enum class WindowMode : std::uint8_t { Windowed, BorderlessFullscreen };

struct WindowSettings {
    std::string title = "Whorl";
    WindowResolution resolution;
    WindowMode mode = WindowMode::Windowed;
    // A hidden window still renders and captures screenshots.
    bool visible = true;
    bool resizable = true;
    // Present once per display refresh.
    bool vsync = true;
    // The colour the renderer clears each frame to (linear RGBA).
    std::array<float, 4> clear_color{0.05f, 0.05f, 0.07f, 1.0f};
};

// The largest window that fits the display's usable area: at most
// (max_width, max_height) logical pixels, the asked size scaled down whole so
// the picture keeps its shape. A bound of 0 is unknown and leaves that side.
struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};
WindowSize fit_window_size(WindowSize asked, WindowSize usable);

// The primary window, as a resource: its settings and, once open, its size in
// physical pixels. A system may edit the title, resolution, mode and scale
// factor override; the window layer applies the edit before the next frame.
//
// The window never opens larger than the display's usable area (the desktop
// less its panels and the window's own frame): the asked resolution stays in
// `settings` as asked, and the window gets the largest size of that shape
// that fits. `usable` is that area in logical pixels once the window is open
// (0 while unknown), for offering only sizes that fit.
struct PrimaryWindow {
    WindowSettings settings;
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
    bool open = false;
    WindowSize usable;
};

// Input handed to the window layer as if the user made it (tests drive the
// real program this way): each frame the layer puts these on the platform's
// own event queue before reading it, so they take the path of real key
// presses, clicks and mouse moves to the input resources. A motion moves the
// cursor to `to` (logical pixels) by `by`; a button goes down or up where the
// cursor is.
struct InjectedInput {
    struct Key {
        KeyCode key;
        bool down;
    };
    struct Button {
        MouseButton button;
        bool down;
    };
    struct Motion {
        glm::vec2 to{0.0f};
        glm::vec2 by{0.0f};
    };
    std::vector<std::variant<Key, Button, Motion>> events;
};

// Sent when the user asks to close the primary window (the loop also ends).
struct WindowCloseRequested {};

struct WindowPlugin : Plugin {
    // None: no primary window (the runner is left alone).
    std::optional<WindowSettings> primary_window = WindowSettings{};
    void build(App& app) override;
};

// Opens the primary window and runs frames until an exit request. Returns the
// request's code, or 1 when the window or its GL context cannot be created
// (the platform's error is logged).
int run_windowed(App& app);

}  // namespace whorl::gfx
