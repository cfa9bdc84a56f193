#pragma once
// The UI pass's input: what the UI layer wants drawn this frame, as a list of
// quads in physical pixels, bottom first. The UI layer builds it on the CPU
// after layout (a resource, `UiDrawList`); the renderer's UI pass draws it in
// order over the tonemapped scene with alpha blending, and uploads the glyph
// atlas when its revision changed. Nothing here needs GL.
//
// A quad is a parallelogram: corner (u, v) in [0, 1]^2 sits at
// origin + u * axis_x + v * axis_y, which covers rotated and scaled nodes.
// `size` is the unrotated size that rounded corners and border rings are
// measured in; `clip` is a rectangle outside which nothing of the quad shows,
// axis-aligned in the clip's own frame: a window pixel p is tested as
// clip_t + p.x * clip_x + p.y * clip_y, so the clip of a turned or scaled
// node turns and scales with it (the identity frame: window pixels).
//
// A material quad draws with its `UiMaterial` (an asset named by index in
// `texture`): the material's GLSL gives the colour from the node's uv and
// size and the eight `params`; the pass still cuts corners and clips.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace whorl::gfx {

enum class UiQuadKind : std::uint8_t {
    // A colour, with rounded corners when `radius` is set.
    Solid,
    // Only the ring inside the box's edges `border` wide (left, right, top, bottom).
    Border,
    // A texture (RGBA) times the colour; rounded like Solid.
    Image,
    // Coverage from the glyph atlas (R8) times the colour.
    Glyph,
    // A UI material: its own fragment program, given the node's uv (v down),
    // its size and `params`.
    Material,
};

struct UiQuad {
    UiQuadKind kind = UiQuadKind::Solid;
    glm::vec2 origin{0.0f};
    glm::vec2 axis_x{0.0f};
    glm::vec2 axis_y{0.0f};
    glm::vec2 size{0.0f};
    // Linear RGBA, straight alpha.
    glm::vec4 color{1.0f};
    glm::vec2 uv_min{0.0f};
    glm::vec2 uv_max{1.0f};
    // Image: the asset layer's texture id. Material: the material id.
    std::uint64_t texture = 0;
    // Corner radii in pixels: top left, top right, bottom right, bottom left.
    glm::vec4 radius{0.0f};
    glm::vec4 border{0.0f};
    // min x, min y, max x, max y in window pixels.
    glm::vec4 clip{-1e9f, -1e9f, 1e9f, 1e9f};
    glm::vec2 clip_x{1.0f, 0.0f};
    glm::vec2 clip_y{0.0f, 1.0f};
    glm::vec2 clip_t{0.0f};
    std::array<float, 8> params{};
};

// A UI material: GLSL 330 text defining
//   vec4 ui_material(vec2 uv, vec2 size)
// which returns the linear RGBA (straight alpha) of a pixel from the node's
// uv (0 to 1 from the top left, v down) and its size in physical pixels. It
// may read the node's parameters as the std140 block
//   uniform UiMaterialParams { vec4 ui_params[2]; };
// which the pass declares before the text. A text that does not compile
// draws nothing (logged once).
struct UiMaterial {
    std::string fragment;
};

// The quads of one stacking context (a root node, or a node lifted by a
// global z index), in drawing order. Shared: a context that did not change
// keeps its layer from frame to frame.
using UiLayer = std::shared_ptr<const std::vector<UiQuad>>;

struct UiDrawList {
    // Bottom first; each layer's quads in their order.
    std::vector<UiLayer> layers;
    // The window's size in physical pixels the quads were placed for.
    glm::uvec2 viewport{0u};
    // The glyph atlas (R8, rows from the top) and the revision of its pixels;
    // upload when the revision differs from the one uploaded.
    std::uint32_t atlas_width = 0;
    std::uint32_t atlas_height = 0;
    std::uint64_t atlas_revision = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> atlas_pixels;

    std::size_t quad_count() const {
        std::size_t n = 0;
        for (const auto& l : layers) n += l ? l->size() : 0;
        return n;
    }
    // Every quad in drawing order (a copy; for tests and tools).
    std::vector<UiQuad> all_quads() const {
        std::vector<UiQuad> out;
        out.reserve(quad_count());
        for (const auto& l : layers) {
            if (l) out.insert(out.end(), l->begin(), l->end());
        }
        return out;
    }
};

}  // namespace whorl::gfx
