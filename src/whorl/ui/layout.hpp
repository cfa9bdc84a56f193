#pragma once
// Flexbox layout of a tree of boxes, without the world and without GL.
//
//   ui::LayoutTree tree;
//   auto root = tree.add(ui::Node{.width = ui::Val::percent(100)});
//   auto child = tree.add(ui::Node{.width = ui::Val::px(52), .height = ui::Val::px(52)}, root);
//   tree.compute(root, {1280, 720});
//   tree.box(child);  // position relative to the parent's border box, and size
//
// The subset of flexbox we use: one axis per container (row or column), an
// optional wrap into lines, grow and shrink, justify start/center/end/
// space-between on the main axis and align start/center/end/stretch on the
// cross axis, gaps, auto margins that take free space (and so centre), and
// absolute children placed against the parent's padding box. Percentages
// resolve against the parent's content box along the same axis; against a size
// that is not known yet they read as auto. Leaf boxes may carry a measure
// (text, images) that gives their content size for a width they may wrap at.
// NaN or infinite lengths read as 0 so that one bad number cannot spoil a tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "whorl/ui/node.hpp"

namespace whorl::ui {

// A leaf's content size: given the width and height it is held to (when
// known) and the width available to it (when known), the size it wants.
using MeasureFn = std::function<glm::vec2(std::optional<float> width, std::optional<float> height,
                                          std::optional<float> available_width)>;

struct LayoutResult {
    // Relative to the parent's border box (to the viewport for the root).
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    // Left, right, top, bottom.
    glm::vec4 border{0.0f};
    glm::vec4 padding{0.0f};
    // Extent of the in-flow children's margin boxes from the content box's top left.
    glm::vec2 content_size{0.0f};
};

class LayoutTree {
public:
    using Id = std::uint32_t;
    static constexpr Id kNone = UINT32_MAX;

    void clear();
    // Adds a box as the last child of `parent` (none for a root).
    Id add(const Node& style, Id parent = kNone, MeasureFn measure = {});
    std::size_t size() const { return used_; }

    // Lays out the tree under `root` in a viewport of `viewport` UI pixels.
    void compute(Id root, glm::vec2 viewport);
    bool is_root(Id id) const { return nodes_[id].root; }
    const LayoutResult& box(Id id) const { return nodes_[id].result; }

private:
    // A remembered size for one set of arguments. The optional lengths are
    // kept as float bit patterns, with none as a pattern no arithmetic gives,
    // so that an entry is 40 bytes and compares with integer equality.
    struct CacheEntry {
        std::uint32_t known_w, known_h, avail_w, base_w, base_h;
        // The call's own arguments, to answer a repeated call before any work.
        std::uint32_t raw_w, raw_h, raw_avail;
        glm::vec2 size;
    };
    struct Cache {
        CacheEntry entries[4];
        std::uint8_t count = 0;
        std::uint8_t next = 0;
    };
    struct Item {
        Node style;
        std::vector<Id> children;
        MeasureFn measure;
        bool root = true;
        LayoutResult result;
    };
    // One in-flow child while its container is laid out.
    struct Flex {
        Id id;
        glm::vec4 margin;  // l r t b
        bool auto_main_start, auto_main_end, auto_cross_start, auto_cross_end;
        float margin_main, margin_cross;  // sums
        float hyp, main, cross;
        std::optional<float> min_main, max_main, min_cross, max_cross;
        std::optional<float> fixed_cross;
        bool stretch;
        bool frozen;
    };
    // The working lists of one container, reused by every container laid out
    // at the same depth so that a layout allocates only when a tree grows.
    struct Scratch {
        std::vector<Flex> items;
        std::vector<Id> absolutes;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        std::vector<float> line_cross;
    };
    // The parent's content box size along each axis, when known.
    struct Base {
        std::optional<float> w, h;
    };

    glm::vec2 layout(Id id, std::optional<float> known_w, std::optional<float> known_h, Base base,
                     std::optional<float> avail_w, bool commit);
    // Lays out the in-flow children; returns the size of their content. When
    // committing, `origin` is the content box's corner in this box.
    glm::vec2 layout_children(Id id, std::optional<float> inner_w, std::optional<float> inner_h,
                              std::optional<float> avail_inner_w, glm::vec2 origin, bool commit);
    // The smallest main size a box's content allows (its automatic minimum).
    float min_content_main(Id id, bool row, Base base);
    // Sizes and places an absolute box in an area; `static_pos` is where it
    // goes when no offset names a side.
    void place_in_area(Id child, glm::vec2 area_origin, glm::vec2 area, glm::vec2 static_pos);

    std::vector<Item> nodes_;    // the first `used_` are the tree
    std::vector<Cache> caches_;  // beside `nodes_`: the hot part of a box
    std::size_t used_ = 0;
    // By nesting depth; the lists stay put while deeper ones are added.
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::size_t depth_ = 0;
};

// The value of `v` against `base`: none for auto, and for a percentage of an
// unknown base. NaN and infinities give 0. Inline: layout calls it for every
// length of every box.
inline std::optional<float> resolve(Val v, std::optional<float> base) {
    auto finite_or_zero = [](float x) { return __builtin_isfinite(x) ? x : 0.0f; };
    if (v.kind == Val::Kind::Px) return finite_or_zero(v.value);
    if (v.kind == Val::Kind::Percent && base) return finite_or_zero(v.value * 0.01f * *base);
    return std::nullopt;
}

}  // namespace whorl::ui
