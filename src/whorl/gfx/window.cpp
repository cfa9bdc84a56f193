#include "whorl/gfx/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "whorl/gfx/gl_program.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/platform_input.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/log.hpp"

namespace whorl::gfx {

namespace {

constexpr Logger log{"whorl::gfx::window"};

std::uint32_t scaled(std::uint32_t logical, float factor) {
    float v = std::round(static_cast<float>(logical) * factor);
    if (!(v >= 1.0f)) return 1;
    if (v >= 65535.0f) return 65535;
    return static_cast<std::uint32_t>(v);
}

int to_int(std::uint32_t v) { return v > 65535 ? 65535 : static_cast<int>(v); }

// An offscreen colour target for the frames that are captured (read back
// from here, so capturing works whether or not the window is on screen) or
// drawn at another size than the window's.
class OffscreenTarget {
public:
    OffscreenTarget() = default;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    ~OffscreenTarget() { release(); }

    // (Re)creates the target when the size changed; false when GL refuses it.
    bool ensure(std::uint32_t w, std::uint32_t h) {
        if (fbo_ != 0 && w == width_ && h == height_) return true;
        release();
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, to_int(w), to_int(h));
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        width_ = w;
        height_ = h;
        return ok;
    }
    GLuint fbo() const { return fbo_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    Image read_back() const {
        Image img;
        img.width = width_;
        img.height = height_;
        std::size_t row = static_cast<std::size_t>(width_) * 4;
        std::vector<std::uint8_t> bottom_up(row * height_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, to_int(width_), to_int(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                     bottom_up.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // GL's rows run from the bottom; images here run from the top.
        img.rgba.resize(bottom_up.size());
        for (std::uint32_t y = 0; y < height_; ++y) {
            std::copy_n(bottom_up.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row,
                        img.rgba.data() + static_cast<std::size_t>(y) * row);
        }
        return img;
    }
    void release() {
        if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
        if (color_ != 0) glDeleteRenderbuffers(1, &color_);
        fbo_ = color_ = 0;
    }

private:
    GLuint fbo_ = 0;
    GLuint color_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// The window system's libraries (D-Bus, the GL driver, which is unloaded
// again at the end) keep allocations made while a window and its context are
// set up; in a sanitizer build those are not reported as this program's
// leaks. Everything allocated outside this scope is still checked.
struct PlatformAllocations {
    PlatformAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~PlatformAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    PlatformAllocations(const PlatformAllocations&) = delete;
    PlatformAllocations& operator=(const PlatformAllocations&) = delete;
};

// The platform window and its context, released in reverse order.
struct PlatformWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool video = false;
    PlatformWindow() = default;
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;
    ~PlatformWindow() {
        PlatformAllocations platform;
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (video) SDL_Quit();
    }
};

// The usable area of the display the window is on (the first display before
// it opens), less the window's frame when the window manager reports one;
// unknown (0) when the platform cannot tell.
WindowSize display_usable_area(SDL_Window* window) {
    int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0) display = 0;
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return {};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window != nullptr && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        area.w -= left + right;
        area.h -= top + bottom;
    }
    if (area.w <= 0 || area.h <= 0) return {};
    return {static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
}

// What one pass over the platform's events brought.
struct Pumped {
    bool close = false;         // the user asked to close
    bool window_event = false;  // the window was shown, moved, resized or framed
};

// Handles the platform's events.
Pumped pump_events(World& world, SDL_Window* window) {
    Pumped out;
    push_injected_input(world, window);
    SDL_Event ev;
    while (SDL_PollEvent(&ev) != 0) {
        apply_platform_event(world, ev, window);
        if (ev.type == SDL_QUIT) out.close = true;
        if (ev.type == SDL_WINDOWEVENT && ev.window.windowID == SDL_GetWindowID(window)) {
            out.window_event = true;
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) out.close = true;
        }
    }
    return out;
}

// A window manager reports the window's frame (its title bar and borders)
// only some time after the window opened, so the fit made at the opening
// could not count it: the window is fitted again once the frame is known,
// and the whole window, title bar included, fits the usable area.
void refit_to_frame(World& world, SDL_Window* window) {
    const auto& primary = world.resource<PrimaryWindow>();
    if (primary.settings.mode != WindowMode::Windowed) return;
    const WindowSize usable = display_usable_area(window);
    if (usable.width == 0 || usable == primary.usable) return;
    const auto& res = primary.settings.resolution;
    const WindowSize before = fit_window_size({res.width, res.height}, primary.usable);
    const WindowSize after = fit_window_size({res.width, res.height}, usable);
    world.resource_mut<PrimaryWindow>().usable = usable;
    if (after == before) return;
    SDL_SetWindowSize(window, to_int(after.width), to_int(after.height));
    centre_with_frame(window, after);
    log.info("window {}x{} fits the display inside its frame", after.width, after.height);
}

// Lets the platform layer try only drivers that show a real window. Without
// this it falls back to an offscreen driver when no display is there, and a
// program that cannot show its window should say so instead. An explicit
// SDL_VIDEODRIVER is left alone.
void prefer_display_drivers() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

}  // namespace

WindowSize fit_window_size(WindowSize asked, WindowSize usable) {
    const bool wide = usable.width != 0 && asked.width > usable.width;
    const bool tall = usable.height != 0 && asked.height > usable.height;
    if (!wide && !tall) return asked;
    // The side that shrinks most binds; the other follows in whole pixels.
    const std::uint64_t aw = asked.width, ah = asked.height;
    const bool by_width = wide && (!tall || static_cast<std::uint64_t>(usable.width) * ah <=
                                                static_cast<std::uint64_t>(usable.height) * aw);
    WindowSize out;
    if (by_width) {
        out = {usable.width, static_cast<std::uint32_t>(ah * usable.width / std::max<std::uint64_t>(aw, 1))};
    } else {
        out = {static_cast<std::uint32_t>(aw * usable.height / std::max<std::uint64_t>(ah, 1)), usable.height};
    }
    out.width = std::max<std::uint32_t>(out.width, 1);
    out.height = std::max<std::uint32_t>(out.height, 1);
    return out;
}

std::uint32_t WindowResolution::physical_width() const {
    return scaled(width, effective_scale_factor());
}
std::uint32_t WindowResolution::physical_height() const {
    return scaled(height, effective_scale_factor());
}

void WindowPlugin::build(App& app) {
    if (!primary_window) return;
    app.insert_resource(PrimaryWindow{*primary_window, 0, 0, false, {}});
    app.add_plugins(InputPlugin{});
    app.add_event<WindowCloseRequested>();
    app.set_runner(run_windowed);
}

int run_windowed(App& app) {
    World& world = app.world();
    auto* primary = world.get_resource_mut<PrimaryWindow>();
    if (primary == nullptr) return run_until_exit(app);
    const WindowSettings settings = primary->settings;

    PlatformWindow pw;
    std::optional<PlatformAllocations> platform(std::in_place);
    prefer_display_drivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log.error("cannot open a window: {}", SDL_GetError());
        return 1;
    }
    pw.video = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window's own buffers only receive the finished frame's copy: the
    // scene's depth lives in the renderer's target, so they need none.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= settings.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const auto& res = settings.resolution;
    primary->usable = display_usable_area(nullptr);
    const WindowSize first = fit_window_size({res.width, res.height}, primary->usable);
    pw.window =
        SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         to_int(first.width), to_int(first.height), flags);
    if (pw.window == nullptr) {
        log.error("cannot open a window: {}", SDL_GetError());
        return 1;
    }
    pw.context = SDL_GL_CreateContext(pw.window);
    if (pw.context == nullptr) {
        log.error("cannot create an OpenGL 3.3 core context: {}", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    platform.reset();
    // Only the open window knows its frame: fit once more without it.
    world.resource_mut<PrimaryWindow>().usable = display_usable_area(pw.window);
    const WindowSize opened = fit_window_size({res.width, res.height}, world.resource<PrimaryWindow>().usable);
    if (opened != first) {
        SDL_SetWindowSize(pw.window, to_int(opened.width), to_int(opened.height));
        centre_with_frame(pw.window, opened);
    }
    if (opened.width != res.width || opened.height != res.height) {
        log.info("window {}x{} asked, {}x{} fits the display", res.width, res.height, opened.width,
                 opened.height);
    }
    log.info("window \"{}\" {}x{} ({}), GL {}", settings.title, opened.width, opened.height,
             settings.visible ? "visible" : "hidden",
             reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    OffscreenTarget target;
    // Frees the renderer's GL objects before the context goes.
    struct RendererRelease {
        ~RendererRelease() { release_render_resources(); }
    } renderer_release;
    AppliedWindowState applied;
    // The frame may come with no event of the window's own: for the first
    // seconds it is looked for on every frame, then on the window's events.
    const auto frame_watch_end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!app.exit_code()) {
        input_frame_start(world);
        const Pumped pumped = pump_events(world, pw.window);
        if (pumped.close) {
            world.resource_mut<Events<WindowCloseRequested>>().send(WindowCloseRequested{});
            world.resource_mut<Events<AppExit>>().send(AppExit::success());
        }
        if (settings.visible && (pumped.window_event || std::chrono::steady_clock::now() < frame_watch_end))
            refit_to_frame(world, pw.window);

        apply_window_requests(world, pw.window, applied);

        // A visible window may be resized by the user; a hidden one keeps the
        // size it was asked for.
        const auto& primary_now = world.resource<PrimaryWindow>();
        const auto& res_now = primary_now.settings.resolution;
        const WindowSize fitted = fit_window_size({res_now.width, res_now.height}, primary_now.usable);
        std::uint32_t w = scaled(fitted.width, res_now.effective_scale_factor());
        std::uint32_t h = scaled(fitted.height, res_now.effective_scale_factor());
        if (settings.visible) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(pw.window, &dw, &dh);
            if (dw > 0 && dh > 0) {
                w = static_cast<std::uint32_t>(dw);
                h = static_cast<std::uint32_t>(dh);
            }
        }
        auto& pwr = world.resource_mut<PrimaryWindow>();
        pwr.physical_width = w;
        pwr.physical_height = h;
        pwr.open = true;

        app.update();

        // A frame goes straight into the window's back buffer unless it is
        // captured (a window's own pixels are undefined where it is hidden or
        // covered) or drawn at another size than the window's. A target of
        // our own held for every frame would be a whole frame's memory more
        // (8 MiB at 1080p) and a copy a frame.
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(pw.window, &dw, &dh);
        const bool captured_frame = screenshots_pending(world);
        const bool direct = !captured_frame && dw == to_int(w) && dh == to_int(h);
        if (direct) {
            target.release();
        } else {
            bool target_ok = false;
            {
                PlatformAllocations driver;
                target_ok = target.ensure(w, h);
            }
            if (!target_ok) {
                log.error("cannot create a {}x{} offscreen target", w, h);
                return 1;
            }
        }

        glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : target.fbo());
        glViewport(0, 0, to_int(w), to_int(h));
        render_frame(world, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (captured_frame) {
            std::optional<Image> captured;
            {
                PlatformAllocations driver;
                captured = target.read_back();
            }
            deliver_screenshots(world, *captured);
        }

        PlatformAllocations driver;
        if (!direct) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, to_int(w), to_int(h), 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        SDL_GL_SwapWindow(pw.window);
        release_shader_compiler();
    }
    return *app.exit_code();
}

}  // namespace whorl::gfx
