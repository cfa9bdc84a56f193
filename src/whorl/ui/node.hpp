#pragma once
// UI nodes: the components that make an entity a box of the user interface.
//
//   cmd.spawn(ui::Node{.width = ui::Val::px(440), .flex_wrap = ui::FlexWrap::Wrap,
//                      .row_gap = ui::Val::px(6), .column_gap = ui::Val::px(8)},
//             ui::BackgroundColor{ui::Color::srgb(0.13f, 0.11f, 0.1f)});
//
// A node's children are its hierarchy children that are nodes. Layout is our
// own flexbox (see layout.hpp) and writes `ComputedNode`, in UI pixels: the
// window's logical pixels divided by `UiScale`, from the window's top left.
// Two ways to take a node out of sight differ on purpose: `Visibility::Hidden`
// keeps its place in the layout and only stops drawing and pointing, while
// `in_layout = false` removes it and its subtree from layout altogether.
//
// The folder src/whorl/ui/ (the library `whorl_ui`): UI nodes and our own flexbox layout (no GL),
// FreeType text and the glyph atlas, images (loaded without a mip chain, `load_image`, since the UI
// pass draws level 0 alone), pointer interaction, and the CPU-side draw list that the renderer's UI
// pass draws; FreeType stays behind its headers.
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "whorl/assets.hpp"
#include "whorl/gfx/ui_render.hpp"

namespace whorl::ui {

// A length: automatic, pixels, or a percentage of the parent's content box
// along the same axis. A NaN or infinite number reads as 0.
struct Val {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0.0f;

    static constexpr Val auto_() { return Val{}; }
    static constexpr Val px(float v) { return Val{Kind::Px, v}; }
    static constexpr Val percent(float v) { return Val{Kind::Percent, v}; }
    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Val&) const = default;
};

struct UiRect {
    Val left = Val::px(0), right = Val::px(0), top = Val::px(0), bottom = Val::px(0);
    static constexpr UiRect all(Val v) { return UiRect{v, v, v, v}; }
    static constexpr UiRect axes(Val horizontal, Val vertical) {
        return UiRect{horizontal, horizontal, vertical, vertical};
    }
    bool operator==(const UiRect&) const = default;
};

enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween };
enum class AlignItems : std::uint8_t { Start, Center, End, Stretch };
enum class OverflowAxis : std::uint8_t { Visible, Clip, Scroll };

struct Overflow {
    OverflowAxis x = OverflowAxis::Visible;
    OverflowAxis y = OverflowAxis::Visible;
    static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
    static constexpr Overflow scroll_y() { return {OverflowAxis::Clip, OverflowAxis::Scroll}; }
    bool operator==(const Overflow&) const = default;
};

// The style of one box.
struct Node {
    // False: the node and its subtree take no place and are not drawn.
    bool in_layout = true;
    PositionType position_type = PositionType::Relative;
    // Offsets: for a relative node a shift from its place in the flow, for an
    // absolute node the distance from its parent's padding box edges.
    Val left{}, right{}, top{}, bottom{};
    Val width{}, height{};
    Val min_width{}, min_height{};
    Val max_width{}, max_height{};
    UiRect margin{};
    UiRect padding{};
    UiRect border{};
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
    Val row_gap = Val::px(0);
    Val column_gap = Val::px(0);
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Overflow overflow{};
    bool operator==(const Node&) const = default;
};

// A rectangle in UI pixels: top-left corner and size.
struct UiBox {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y;
    }
    bool operator==(const UiBox&) const = default;
};

// What layout worked out for a node, in UI pixels from the window's top left.
struct ComputedNode {
    // The border box, after scrolling of the ancestors.
    UiBox box;
    // Border and padding widths: left, right, top, bottom.
    glm::vec4 border{0.0f};
    glm::vec4 padding{0.0f};
    // The extent of the children's margin boxes from the content box's top
    // left (what a scroll node scrolls over).
    glm::vec2 content_size{0.0f};
    // The area the node is seen in: its ancestors' clips intersected; none
    // when nothing clips it.
    std::optional<UiBox> clip;
    // Position in drawing order: later is on top.
    std::uint32_t stack_index = 0;
    // False when the node or an ancestor is out of layout: it has no box and
    // is neither drawn nor pointed at.
    bool laid_out = true;
    bool operator==(const ComputedNode&) const = default;
};

// Orders a node among its siblings (higher on top); ties keep spawn order.
struct ZIndex {
    int value = 0;
};
// Orders a node and its subtree among all root stacking contexts.
struct GlobalZIndex {
    int value = 0;
};

// How far a scroll node's content is moved up and left, in UI pixels;
// clamped by layout to what the content allows.
struct ScrollPosition {
    glm::vec2 offset{0.0f};
    bool operator==(const ScrollPosition&) const = default;
};

// The factor from the window's logical pixels to UI pixels (a resource).
struct UiScale {
    float value = 1.0f;
    bool operator==(const UiScale&) const = default;
};

// Linear RGBA; `srgb` converts from the sRGB transfer curve.
struct Color {
    glm::vec4 linear{1.0f};
    static Color srgb(float r, float g, float b, float a = 1.0f);
    static constexpr Color linear_rgba(float r, float g, float b, float a = 1.0f) {
        return Color{glm::vec4(r, g, b, a)};
    }
    bool operator==(const Color&) const = default;
};

struct BackgroundColor {
    Color color;
};
struct BorderColor {
    Color color;
};
// Corner radius in UI pixels; `max` rounds the shorter side fully.
struct BorderRadius {
    float px = 0.0f;
    bool max = false;
    static constexpr BorderRadius round() { return BorderRadius{0.0f, true}; }
};

// Turns and scales a node's drawing, and its subtree's, about the node's
// centre. Layout and pointer hits keep the untransformed box.
struct UiTransform {
    float rotation = 0.0f;  // radians, clockwise on screen
    glm::vec2 scale{1.0f};
    bool operator==(const UiTransform&) const = default;
};

// A node drawn by a UI material of the renderer (its own fragment program,
// gfx/ui_render.hpp), which receives the node's uv (v down), its size and
// these parameters as a std140 uniform block of two vec4s.
struct UiMaterialNode {
    Handle<gfx::UiMaterial> material;
    float params[8] = {};
};

// A node whose pointer interaction is ignored: the pointer passes through it.
struct IgnorePointer {};

}  // namespace whorl::ui
