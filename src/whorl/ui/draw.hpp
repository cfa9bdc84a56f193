#pragma once
// The draw list of the UI: what each shown node looks like, as quads for the
// renderer's UI pass (see gfx/ui_render.hpp).
//
// Nodes are drawn in stacking order (see plugin.hpp); for each node, bottom
// first: background, image or material, border, text shadow, text. An image
// whose texture has no recorded size yet (not loaded) draws nothing. Nodes
// hidden or out of layout draw nothing, nor does their subtree. Lengths
// become physical pixels (UI px x `UiScale` x the window's scale factor).
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "whorl/gfx/ui_render.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/world.hpp"

namespace whorl::ui {

// Rebuilds the `UiDrawList` resource from the laid-out nodes.
void build_ui_draw_list(World& world);

// One piece of a nine-sliced image: where it goes in the box (in the box's
// pixels from its top left) and which part of the texture it shows (uv).
struct SlicePiece {
    glm::vec2 min{0.0f}, size{0.0f};
    glm::vec2 uv_min{0.0f}, uv_max{1.0f};
};

// The nine pieces (fewer where a row or column is empty) of a texture of
// `texture` pixels sliced by `slice`, drawn over a box of `box` pixels with
// `px_per_texel` box pixels per texture pixel at corner scale 1.
std::vector<SlicePiece> nine_slice(glm::vec2 texture, const NineSlice& slice, glm::vec2 box,
                                   float px_per_texel = 1.0f);

// The corner radii of a node of `size` (top left, top right, bottom right,
// bottom left): `max` is half the shorter side; no radius exceeds that.
glm::vec4 resolve_radius(const BorderRadius& r, glm::vec2 size);

}  // namespace whorl::ui
