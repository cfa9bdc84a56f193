/*
 * Maps key codes to names and back through one table, registers the input resources and resets
 * their per-frame part. The enum value is the table index in both directions, so the two orders
 * must stay equal. The reset looks at each resource untracked first and asks for mutable access
 * only when there is something to clear, so a frame that follows no input writes nothing.
 */
#include "whorl/gfx/input.hpp"

#include <array>

namespace whorl::gfx {

// Pairs with the extern template declarations in the header, which keep other sources from
// instantiating these two; without the definitions here, calls that were not inlined would fail to
// link.
template class ButtonInput<KeyCode>;
template class ButtonInput<MouseButton>;

namespace {

// In the enum's order; a test checks that every name maps back to its key.
constexpr std::array<std::string_view, kKeyCodeCount> kKeyNames{
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK",
    "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV",
    "KeyW", "KeyX", "KeyY", "KeyZ",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
    "Digit9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Space", "Tab", "Enter", "Backspace", "CapsLock",
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Backquote", "Minus", "Equal", "BracketLeft", "BracketRight",
    "Semicolon", "Quote", "Comma", "Period", "Slash", "Backslash", "Insert", "Delete",
    "Escape", "Home", "End", "PageUp", "PageDown", "PrintScreen", "ScrollLock", "Pause",
    "SuperLeft", "SuperRight", "ContextMenu", "IntlBackslash",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "NumLock", "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6",
    "Numpad7", "Numpad8", "Numpad9", "NumpadDecimal", "NumpadDivide", "NumpadMultiply",
    "NumpadSubtract", "NumpadAdd", "NumpadEnter", "NumpadEqual",
    "Unidentified",
};

}  // namespace

std::string_view key_code_name(KeyCode key) {
    auto i = static_cast<std::size_t>(key);
    // A value past the table, such as one cast from a raw integer, gets the last entry, so
    // Unidentified must stay last in the enum.
    return i < kKeyNames.size() ? kKeyNames[i] : kKeyNames.back();
}

std::optional<KeyCode> key_code_from_name(std::string_view name) {
    // A linear search: "KeyC" is found at index 2 and cast back to KeyCode::KeyC. "Unidentified"
    // is a match too, not a none.
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<KeyCode>(i);
    }
    return std::nullopt;
}

void input_frame_start(World& world) {
    if (auto* keys = world.get_resource_untracked<ButtonInput<KeyCode>>()) {
        if (!keys->get_just_pressed().empty() || !keys->get_just_released().empty()) {
            world.resource_mut<ButtonInput<KeyCode>>().clear_just();
        }
    }
    if (auto* mouse = world.get_resource_untracked<ButtonInput<MouseButton>>()) {
        if (!mouse->get_just_pressed().empty() || !mouse->get_just_released().empty()) {
            world.resource_mut<ButtonInput<MouseButton>>().clear_just();
        }
    }
    // Only the press point expires with the frame; `position` stays, since a mouse that does not
    // move is still there.
    if (auto* c = world.get_resource_untracked<CursorPosition>(); c && c->left_pressed_at) {
        world.resource_mut<CursorPosition>().left_pressed_at.reset();
    }
    // Movements that cancelled out, say +3 and -3, already sum to zero and need no write.
    if (auto* m = world.get_resource_untracked<AccumulatedMouseMotion>(); m && m->delta != glm::vec2(0.0f)) {
        world.resource_mut<AccumulatedMouseMotion>().delta = glm::vec2(0.0f);
    }
    if (auto* s = world.get_resource_untracked<AccumulatedMouseScroll>(); s && s->delta != glm::vec2(0.0f)) {
        world.resource_mut<AccumulatedMouseScroll>().delta = glm::vec2(0.0f);
    }
}

void InputPlugin::build(App& app) {
    app.init_resource<ButtonInput<KeyCode>>();
    app.init_resource<ButtonInput<MouseButton>>();
    app.init_resource<AccumulatedMouseMotion>();
    app.init_resource<AccumulatedMouseScroll>();
    app.init_resource<CursorPosition>();
    app.init_resource<CursorOptions>();
}

}  // namespace whorl::gfx
