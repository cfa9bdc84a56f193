#pragma once
// The window layer's side of input: turning the platform's events into the
// input resources, and applying cursor and window requests. Only the window
// layer includes this header; the platform's types stay forward-declared.
#include <cstdint>
#include <optional>

#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/world.hpp"

union SDL_Event;
struct SDL_Window;

namespace whorl::gfx {

// The key at a platform scancode; Unidentified for one without a name here.
KeyCode key_from_scancode(int scancode);
// The button of a platform mouse button number.
MouseButton mouse_button_from_platform(std::uint8_t button);

// The platform scancode of a key (the first that maps to it); 0 for none.
int scancode_from_key(KeyCode key);

// Puts the frame's `InjectedInput` on the platform's event queue.
void push_injected_input(World& world, SDL_Window* window);

// Applies one platform event to the input resources.
void apply_platform_event(World& world, const SDL_Event& event, SDL_Window* window);

// Places the window so that it and its frame (title bar, borders) sit centred
// in the display's usable area, as at start-up and after every resize. The
// platform's own centring centres the window's inside, which leaves a title
// bar as tall as the margin above the screen's top edge. Without a known
// frame it falls back to that centring.
void centre_with_frame(SDL_Window* window, WindowSize size);

// What the window layer last applied, to see what a system changed since.
struct AppliedWindowState {
    std::optional<CursorOptions> cursor;
    std::optional<WindowSettings> settings;
};

// Applies changed `CursorOptions` and `PrimaryWindow` settings (size, mode,
// scale-factor override) to the platform window.
void apply_window_requests(World& world, SDL_Window* window, AppliedWindowState& applied);

}  // namespace whorl::gfx
