/*
 * Turns SDL events into changes of the world's input resources, and carries cursor and window
 * settings from the world back to the SDL window. Injected input takes the same route as real
 * input: it is rebuilt as SDL events on the queue, and the code that applies an event does not ask
 * where it came from. Both directions of the key mapping rest on key_from_scancode, which
 * scancode_from_key searches backwards. Window requests are found by comparing the wanted settings
 * with the AppliedWindowState that the caller keeps between calls.
 */
#include "whorl/gfx/platform_input.hpp"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "whorl/log.hpp"

namespace whorl::gfx {

namespace {

constexpr Logger log{"whorl::gfx::input"};

// One row of the table that key_from_scancode scans after its range checks; a key inside one of
// those ranges needs no row.
struct ScanKey {
    SDL_Scancode scancode;
    KeyCode key;
};

// The scancodes that are not in the letter, digit or function-key runs.
constexpr ScanKey kScanKeys[] = {
    {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_RETURN, KeyCode::Enter},
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
    {SDL_SCANCODE_LSHIFT, KeyCode::ShiftLeft},
    {SDL_SCANCODE_RSHIFT, KeyCode::ShiftRight},
    {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft},
    {SDL_SCANCODE_RCTRL, KeyCode::ControlRight},
    {SDL_SCANCODE_LALT, KeyCode::AltLeft},
    {SDL_SCANCODE_RALT, KeyCode::AltRight},
    {SDL_SCANCODE_UP, KeyCode::ArrowUp},
    {SDL_SCANCODE_DOWN, KeyCode::ArrowDown},
    {SDL_SCANCODE_LEFT, KeyCode::ArrowLeft},
    {SDL_SCANCODE_RIGHT, KeyCode::ArrowRight},
    {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
    {SDL_SCANCODE_MINUS, KeyCode::Minus},
    {SDL_SCANCODE_EQUALS, KeyCode::Equal},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::BracketLeft},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::BracketRight},
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
    {SDL_SCANCODE_COMMA, KeyCode::Comma},
    {SDL_SCANCODE_PERIOD, KeyCode::Period},
    {SDL_SCANCODE_SLASH, KeyCode::Slash},
    {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
    {SDL_SCANCODE_INSERT, KeyCode::Insert},
    {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
    {SDL_SCANCODE_HOME, KeyCode::Home},
    {SDL_SCANCODE_END, KeyCode::End},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, KeyCode::ScrollLock},
    {SDL_SCANCODE_PAUSE, KeyCode::Pause},
    {SDL_SCANCODE_LGUI, KeyCode::SuperLeft},
    {SDL_SCANCODE_RGUI, KeyCode::SuperRight},
    {SDL_SCANCODE_APPLICATION, KeyCode::ContextMenu},
    {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::IntlBackslash},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
    {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
    {SDL_SCANCODE_KP_DIVIDE, KeyCode::NumpadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode::NumpadMultiply},
    {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadSubtract},
    {SDL_SCANCODE_KP_PLUS, KeyCode::NumpadAdd},
    {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
    {SDL_SCANCODE_KP_EQUALS, KeyCode::NumpadEqual},
};

// Steps through KeyCode by number, so KeyCode has to list each run without gaps and in SDL's
// order: SDL_SCANCODE_D is 3 past SDL_SCANCODE_A, so KeyA plus 3 must be KeyD.
KeyCode offset(KeyCode first, int by) {
    return static_cast<KeyCode>(static_cast<int>(first) + by);
}

std::optional<glm::vec2> cursor_in_window(SDL_Window* window, int x, int y) {
    // In relative mode SDL reports movement while the pointer itself is hidden and held, so there
    // is no position to give.
    if (SDL_GetRelativeMouseMode() == SDL_TRUE) return std::nullopt;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // The right and bottom edges are exclusive: in a window 800 wide, x = 799 is inside and x =
    // 800 is outside.
    if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
    return glm::vec2(static_cast<float>(x), static_cast<float>(y));
}

void set_cursor(World& world, std::optional<glm::vec2> at) {
    auto* cur = world.get_resource_untracked<CursorPosition>();
    // Reads through the untracked getter first and asks for mutable access only when the value
    // differs, so a repeated position does not touch the resource. A world without CursorPosition
    // is left as it is.
    if (cur == nullptr || cur->position == at) return;
    world.resource_mut<CursorPosition>().position = at;
}

}  // namespace

// Tries the contiguous runs first, by arithmetic, and then the table. A new key must go into one
// of the two, and scancode_from_key then finds it with no change of its own.
KeyCode key_from_scancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return offset(KeyCode::KeyA, scancode - SDL_SCANCODE_A);
    }
    // The platform runs 1..9 then 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return offset(KeyCode::Digit1, scancode - SDL_SCANCODE_1);
    }
    // Zero comes after nine in SDL's order, so the offset from Digit1 would step past Digit9; it
    // is mapped by itself.
    if (scancode == SDL_SCANCODE_0) return KeyCode::Digit0;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return offset(KeyCode::F1, scancode - SDL_SCANCODE_F1);
    }
    // SDL's function keys form two runs, with Print Screen and others following F12, so one range
    // from F1 to F24 would swallow unrelated keys.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return offset(KeyCode::F13, scancode - SDL_SCANCODE_F13);
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return offset(KeyCode::Numpad1, scancode - SDL_SCANCODE_KP_1);
    }
    if (scancode == SDL_SCANCODE_KP_0) return KeyCode::Numpad0;
    for (const auto& sk : kScanKeys) {
        if (sk.scancode == scancode) return sk.key;
    }
    return KeyCode::Unidentified;
}

// Inverts key_from_scancode by trying each scancode from 0 up, so the two cannot disagree.
// Unidentified gives 0 at once, as scancode 0 is itself unidentified, and a key that no scancode
// maps to ends at 0 too; apply_platform_event drops such an event.
int scancode_from_key(KeyCode key) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        if (key_from_scancode(sc) == key) return sc;
    return 0;
}

void push_injected_input(World& world, SDL_Window* window) {
    auto* injected = world.get_resource_untracked<InjectedInput>();
    if (injected == nullptr || injected->events.empty()) return;
    // Taking the list out and leaving an empty one in its place makes each injected event reach
    // the queue once, and not again on the next call.
    const auto events = std::exchange(world.resource_mut<InjectedInput>().events, {});
    const Uint32 id = SDL_GetWindowID(window);
    // A button without a move before it in the frame goes down where the cursor is.
    int x = 0, y = 0;
    if (const auto* cursor = world.get_resource_untracked<CursorPosition>(); cursor && cursor->position) {
        x = static_cast<int>(cursor->position->x);
        y = static_cast<int>(cursor->position->y);
    }
    for (const auto& event : events) {
        SDL_Event ev{};
        if (const auto* k = std::get_if<InjectedInput::Key>(&event)) {
            ev.type = k->down ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.windowID = id;
            ev.key.state = k->down ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.scancode = static_cast<SDL_Scancode>(scancode_from_key(k->key));
        } else if (const auto* b = std::get_if<InjectedInput::Button>(&event)) {
            ev.type = b->down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.windowID = id;
            ev.button.state = b->down ? SDL_PRESSED : SDL_RELEASED;
            ev.button.clicks = 1;
            ev.button.x = x;
            ev.button.y = y;
            switch (b->button) {
                case MouseButton::Right: ev.button.button = SDL_BUTTON_RIGHT; break;
                case MouseButton::Middle: ev.button.button = SDL_BUTTON_MIDDLE; break;
                default: ev.button.button = SDL_BUTTON_LEFT; break;
            }
        } else if (const auto* m = std::get_if<InjectedInput::Motion>(&event)) {
            // The position is kept in x and y for the buttons that follow: a motion to (40, 30)
            // and then a press puts the press at (40, 30). Fractions are cut, since SDL's mouse
            // events hold whole numbers.
            x = static_cast<int>(m->to.x);
            y = static_cast<int>(m->to.y);
            ev.type = SDL_MOUSEMOTION;
            ev.motion.windowID = id;
            ev.motion.x = x;
            ev.motion.y = y;
            ev.motion.xrel = static_cast<int>(m->by.x);
            ev.motion.yrel = static_cast<int>(m->by.y);
        }
        // SDL copies the event into its queue, so the local may go out of scope. A failure costs
        // this one event; the loop goes on with the rest.
        if (SDL_PushEvent(&ev) < 0) log.warn("cannot queue an input event: {}", SDL_GetError());
    }
}

MouseButton mouse_button_from_platform(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return MouseButton::Other;
    }
}

void apply_platform_event(World& world, const SDL_Event& ev, SDL_Window* window) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat sends further key-down events while a key is held; only the first may
            // count as a press.
            if (ev.key.repeat != 0) return;
            KeyCode key = key_from_scancode(ev.key.keysym.scancode);
            // Keys without a name would all share the one Unidentified entry, where releasing one
            // would release the others, so they are dropped.
            if (key == KeyCode::Unidentified) return;
            auto& keys = world.resource_mut<ButtonInput<KeyCode>>();
            if (ev.type == SDL_KEYDOWN) keys.press(key);
            else keys.release(key);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            auto& buttons = world.resource_mut<ButtonInput<MouseButton>>();
            MouseButton b = mouse_button_from_platform(ev.button.button);
            if (ev.type == SDL_MOUSEBUTTONDOWN) buttons.press(b);
            else buttons.release(b);
            if (ev.type == SDL_MOUSEBUTTONDOWN && b == MouseButton::Left &&
                world.get_resource_untracked<CursorPosition>() != nullptr) {
                // The press position comes from the event itself, not from the stored cursor, so a
                // later motion does not move it. It is empty when the press lies outside the
                // window or the mouse is in relative mode.
                world.resource_mut<CursorPosition>().left_pressed_at =
                    cursor_in_window(window, ev.button.x, ev.button.y);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            // Movements add up, so (3, 0) and then (2, -1) leave (5, -1). This also runs in
            // relative mode, where the call below clears the position but the movement still
            // counts.
            world.resource_mut<AccumulatedMouseMotion>().delta +=
                glm::vec2(static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel));
            set_cursor(world, cursor_in_window(window, ev.motion.x, ev.motion.y));
            return;
        case SDL_MOUSEWHEEL: {
            // With a flipped (natural) scroll direction SDL reports the opposite sign; multiplying
            // by -1 turns a flipped -0.5 back into 0.5. The precise fields keep the fractions of
            // smooth scrolling.
            float sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            world.resource_mut<AccumulatedMouseScroll>().delta +=
                glm::vec2(ev.wheel.preciseX, ev.wheel.preciseY) * sign;
            return;
        }
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE) set_cursor(world, std::nullopt);
            // Keys released while another window had the focus never report
            // their release here; holding them forever would stick movement.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                auto& keys = world.resource_mut<ButtonInput<KeyCode>>();
                keys.release_all();
                world.resource_mut<ButtonInput<MouseButton>>().release_all();
            }
            return;
        default: return;
    }
}

void centre_with_frame(SDL_Window* window, WindowSize size) {
    auto to_int = [](std::uint32_t v) { return v > 65535 ? 65535 : static_cast<int>(v); };
    int display = SDL_GetWindowDisplayIndex(window);
    // SDL returns a negative index on failure; the first display stands in.
    if (display < 0) display = 0;
    SDL_Rect area{};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 ||
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    const int outer_w = to_int(size.width) + left + right;
    const int outer_h = to_int(size.height) + top + bottom;
    // SDL places the window's inside, so the left and top borders are added to the frame's corner.
    // With a usable area of 1920 by 1040 at (0, 0), a 1280 by 720 window, a top border of 30 and 1
    // on the other sides, the frame is 1282 by 751 and the inside goes to (320, 174). A frame
    // larger than the area starts at the area's corner, which keeps the title bar on screen.
    SDL_SetWindowPosition(window, area.x + left + std::max(0, (area.w - outer_w) / 2),
                          area.y + top + std::max(0, (area.h - outer_h) / 2));
}

void apply_window_requests(World& world, SDL_Window* window, AppliedWindowState& applied) {
    // An empty applied.cursor differs from any options, so the first call applies them.
    if (const auto* opts = world.get_resource<CursorOptions>(); opts && applied.cursor != *opts) {
        bool locked = opts->grab == CursorGrab::Locked;
        if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0) {
            log.warn("cannot {} the cursor: {}", locked ? "lock" : "release", SDL_GetError());
        }
        SDL_ShowCursor(opts->visible && !locked ? SDL_ENABLE : SDL_DISABLE);
        if (locked) set_cursor(world, std::nullopt);
        // Recorded even when SDL refused the mode, so a failure is logged once and not on each
        // call until the options change.
        applied.cursor = *opts;
    }
    const auto* primary = world.get_resource<PrimaryWindow>();
    if (primary == nullptr) return;
    const WindowSettings& want = primary->settings;
    // The first call takes the settings as the baseline and leaves the window alone; only later
    // differences are applied.
    if (!applied.settings) {
        applied.settings = want;
        return;
    }
    WindowSettings& had = *applied.settings;
    if (want.mode != had.mode) {
        Uint32 flag = want.mode == WindowMode::BorderlessFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
        if (SDL_SetWindowFullscreen(window, flag) != 0) {
            log.warn("cannot change the window mode: {}", SDL_GetError());
        }
    }
    // A size applies only to a windowed window. The mode test covers the return from fullscreen: a
    // size changed meanwhile is already in `had` and would no longer show as a difference.
    if (want.mode == WindowMode::Windowed &&
        (want.resolution.width != had.resolution.width ||
         want.resolution.height != had.resolution.height || want.mode != had.mode)) {
        auto clamp = [](std::uint32_t v) { return v > 65535 ? 65535 : static_cast<int>(v); };
        // A maximized window ignores a new size and keeps reporting the
        // asked one, so the layout would be made for a window that is not
        // there: it is restored first, then sized.
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) SDL_RestoreWindow(window);
        const WindowSize fitted = fit_window_size({want.resolution.width, want.resolution.height}, primary->usable);
        // Sizing and centring use the same fitted size, so the window is centred for the size it
        // was given.
        SDL_SetWindowSize(window, clamp(fitted.width), clamp(fitted.height));
        centre_with_frame(window, fitted);
    }
    if (want.title != had.title) SDL_SetWindowTitle(window, want.title.c_str());
    // Must come last, as the tests above compare against the old values. `had` refers into
    // `applied`, so this is what the next call sees; it keeps the asked size, not the fitted one,
    // so that fitting does not look like a new request.
    had = want;
}

}  // namespace whorl::gfx
