#pragma once
// The seam between the frame loop and what draws a frame.
//
// The loop binds an offscreen colour target the size of the window, calls
// `render_frame`, then shows that target in the window and reads it back for
// screenshots. For now a frame is only a clear to the window's colour; the
// scene renderer replaces the body of `render_frame` and keeps this contract:
// draw into the currently bound framebuffer, `width` by `height` physical
// pixels, and leave GL state as it found it.
#include <cstdint>

#include "whorl/world.hpp"

namespace whorl::gfx {

void render_frame(World& world, std::uint32_t width, std::uint32_t height);

}  // namespace whorl::gfx
