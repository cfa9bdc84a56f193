#pragma once
// Keyboard and mouse state of the primary window, as resources.
//
//   void walk(Res<ButtonInput<KeyCode>> keys, Res<AccumulatedMouseMotion> motion) {
//       if (keys->pressed(KeyCode::KeyW)) ...
//       if (keys->just_pressed(KeyCode::Escape)) ...
//   }
//
// Keys are physical positions named after the key at that place on a US
// layout ("KeyW" is the key left of "KeyE" whatever the user's layout prints
// on it), so bindings survive a layout switch. The window layer writes these
// resources from the platform's events before each frame; tests write them
// directly. Two rules hold:
//   - "just" flags last one frame: `input_frame_start` clears them, and the
//     frame's motion and wheel sums, before the frame's events are applied;
//   - the cursor position is in logical pixels from the window's top left,
//     and none while it is outside the window or locked.
// No platform header leaks out of this layer.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {

// Physical keys. The order of the first 76 (KeyA .. Delete) is the order of
// the bindable keys; the rest of a keyboard follows.
enum class KeyCode : std::uint8_t {
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Space, Tab, Enter, Backspace, CapsLock,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Backquote, Minus, Equal, BracketLeft, BracketRight,
    Semicolon, Quote, Comma, Period, Slash, Backslash, Insert, Delete,
    // Not bindable.
    Escape, Home, End, PageUp, PageDown, PrintScreen, ScrollLock, Pause,
    SuperLeft, SuperRight, ContextMenu, IntlBackslash,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    NumLock, Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7,
    Numpad8, Numpad9, NumpadDecimal, NumpadDivide, NumpadMultiply, NumpadSubtract,
    NumpadAdd, NumpadEnter, NumpadEqual,
    // A key the platform reports that has no name here.
    Unidentified,
};

inline constexpr std::size_t kKeyCodeCount = static_cast<std::size_t>(KeyCode::Unidentified) + 1;

// The key's name ("KeyW", "ShiftLeft", "Escape"); every key has one.
std::string_view key_code_name(KeyCode key);
// The key with exactly this name (case-sensitive), or none.
std::optional<KeyCode> key_code_from_name(std::string_view name);

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Which buttons are held, and which went down or up in this frame.
template <class T>
class ButtonInput {
public:
    void press(T b) {
        if (!pressed(b)) {
            pressed_.push_back(b);
            just_pressed_.push_back(b);
        }
    }
    void release(T b) {
        if (erase(pressed_, b)) just_released_.push_back(b);
    }
    // Releases every held button (the window lost focus).
    void release_all() {
        for (T b : pressed_) just_released_.push_back(b);
        pressed_.clear();
    }
    bool pressed(T b) const { return contains(pressed_, b); }
    bool just_pressed(T b) const { return contains(just_pressed_, b); }
    bool just_released(T b) const { return contains(just_released_, b); }
    bool any_pressed() const { return !pressed_.empty(); }
    // The buttons that went down this frame, in the order they did.
    const std::vector<T>& get_just_pressed() const { return just_pressed_; }
    const std::vector<T>& get_just_released() const { return just_released_; }
    // The held buttons, in the order they went down.
    const std::vector<T>& get_pressed() const { return pressed_; }
    // Ends the frame's "just" flags; held buttons stay held.
    void clear_just() {
        just_pressed_.clear();
        just_released_.clear();
    }
    // Forgets the button's "just" flags (a system that consumed the press).
    void clear_just_pressed(T b) { erase(just_pressed_, b); }
    // Forgets everything.
    void reset_all() {
        pressed_.clear();
        clear_just();
    }

private:
    static bool contains(const std::vector<T>& v, T b) {
        return std::find(v.begin(), v.end(), b) != v.end();
    }
    static bool erase(std::vector<T>& v, T b) {
        auto it = std::find(v.begin(), v.end(), b);
        if (it == v.end()) return false;
        v.erase(it);
        return true;
    }
    std::vector<T> pressed_;
    std::vector<T> just_pressed_;
    std::vector<T> just_released_;
};

extern template class ButtonInput<KeyCode>;
extern template class ButtonInput<MouseButton>;

// The mouse's movement in this frame, summed, in logical pixels (reported
// while the cursor is locked too).
struct AccumulatedMouseMotion {
    glm::vec2 delta{0.0f};
};

// The wheel's movement in this frame, summed: y positive away from the user,
// in lines (one notch is 1).
struct AccumulatedMouseScroll {
    glm::vec2 delta{0.0f};
};

// The cursor over the primary window in logical pixels from its top left;
// none outside the window or while locked.
struct CursorPosition {
    std::optional<glm::vec2> position;
    // Where the left button went down in this frame, when it did: a slow
    // frame may carry a press and a move on, and what the press meant lay
    // under the pointer as it went down, not where the frame left it.
    std::optional<glm::vec2> left_pressed_at;
};

enum class CursorGrab : std::uint8_t { None, Locked };

// The cursor's wanted behaviour; the window layer applies a change.
struct CursorOptions {
    CursorGrab grab = CursorGrab::None;
    bool visible = true;
    bool operator==(const CursorOptions&) const = default;
};

// The frame-start step: clears the "just" flags and the per-frame sums. The
// window layer calls it before applying a frame's events.
void input_frame_start(World& world);

// Inserts the input resources (idempotent; the window plugin adds it).
struct InputPlugin : Plugin {
    void build(App& app) override;
    bool is_unique() const override { return false; }
};

}  // namespace whorl::gfx
