#pragma once
// The renderer's UI pass: draws the world's `UiDrawList` (ui_render.hpp), if
// it has one, over what is in the bound framebuffer, which holds the
// tonemapped sRGB frame. Quads go in order with alpha blending (on the
// sRGB values, as the window shows them, so a half-transparent white over
// black is mid grey 128); corners,
// border rings and clips are cut in the fragment stage. Images name texture
// assets by index (the white texture stands in for one not there); material
// quads draw with their `UiMaterial`'s program (one per material, built on
// first use), their parameters bound as its uniform block.
#include <cstdint>

#include "whorl/world.hpp"

namespace whorl::gfx {

void draw_ui_pass(World& world, std::uint32_t width, std::uint32_t height);

// Frees the pass's GL objects (with the renderer's).
void release_ui_pass_resources();

}  // namespace whorl::gfx
