/*
 * Lays out a tree of boxes by flexbox rules: add fills the tree, then compute sizes and places one
 * root and everything under it. layout is the centre and has two modes: measuring returns a size
 * and may be answered from a small cache per box, while committing writes the result and goes down
 * to the children. layout_children sizes and places the boxes in the flow and hands absolute ones
 * to place_in_area, which calls layout again. Sizes include border and padding, and a child's
 * position is relative to the corner of its parent's box.
 */
#include "whorl/ui/layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/common.hpp>

namespace whorl::ui {

namespace {

// Keeps a NaN or an infinity from a style or a measure function from spreading through the sums.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

float or_zero(std::optional<float> v) { return v.value_or(0.0f); }

float clamp_size(float v, std::optional<float> lo, std::optional<float> hi) {
    // The minimum is applied after the maximum and so wins a conflict: 50 with a minimum of 80 and
    // a maximum of 60 gives 80.
    if (hi && v > *hi) v = *hi;
    if (lo && v < *lo) v = *lo;
    return std::max(v, 0.0f);
}

std::optional<float> minus(std::optional<float> v, float by) {
    if (!v) return std::nullopt;
    // An unknown length stays unknown, and a known one stops at 0: 10 minus 16 gives 0.
    return std::max(*v - by, 0.0f);
}

// A box's four sides resolved: horizontal ones against the width, vertical
// ones against the height; auto reads as 0.
glm::vec4 sides(const UiRect& r, std::optional<float> w, std::optional<float> h, bool non_negative) {
    glm::vec4 v{or_zero(resolve(r.left, w)), or_zero(resolve(r.right, w)), or_zero(resolve(r.top, h)),
                or_zero(resolve(r.bottom, h))};
    // Asked for with borders and padding; margins are left as they are, so a negative margin can
    // pull boxes together.
    if (non_negative) v = glm::max(v, glm::vec4(0.0f));
    return v;
}

// None is a NaN with every bit set: the NaNs arithmetic makes are the quiet
// one with a clear sign, so no computed length reads as none.
constexpr std::uint32_t kNoLength = 0xFFFFFFFFu;

// Bits are compared instead of floats, so a NaN matches itself. 0 and -0 count as different, which
// costs no more than a cache miss.
std::uint32_t key(std::optional<float> v) { return v ? std::bit_cast<std::uint32_t>(*v) : kNoLength; }

}  // namespace

// The boxes stay allocated: a tree refilled every frame reuses their lists.
void LayoutTree::clear() { used_ = 0; }

// Ids count up from 0 after each clear, so an id from before a clear names another box afterwards.
// The parent must have been added already, and children keep the order in which they are added.
LayoutTree::Id LayoutTree::add(const Node& style, Id parent, MeasureFn measure) {
    Id id = static_cast<Id>(used_);
    if (used_ == nodes_.size()) {
        nodes_.emplace_back();
        caches_.emplace_back();
    }
    ++used_;
    // Taken only after the list has grown, since growing may move the boxes. A reused box still
    // holds its old contents, so each field is set again below.
    Item& item = nodes_[id];
    item.style = style;
    item.children.clear();
    item.measure = std::move(measure);
    item.root = true;
    item.result = LayoutResult{};
    caches_[id].count = caches_[id].next = 0;
    if (parent != kNone) {
        nodes_[parent].children.push_back(id);
        nodes_[id].root = false;
    }
    return id;
}

void LayoutTree::compute(Id root, glm::vec2 viewport) {
    // Cache entries are keyed by the sizes asked for and not by the style, so none may outlive a
    // run.
    for (std::size_t i = 0; i < used_; ++i) caches_[i].count = caches_[i].next = 0;
    viewport = glm::max(glm::vec2(finite_or_zero(viewport.x), finite_or_zero(viewport.y)),
                        glm::vec2(0.0f));
    // A root sits in the viewport as an absolute child sits in its parent's
    // padding box.
    place_in_area(root, glm::vec2(0.0f), viewport, glm::vec2(0.0f));
}

// known_w and known_h are outer sizes the caller has settled; they override the style and are not
// held to its minimum and maximum here. base is what the box's own lengths are resolved against,
// and avail_w is the width its content may use while the width is open. A commit needs both sizes
// and measures first if one is missing.
glm::vec2 LayoutTree::layout(Id id, std::optional<float> known_w, std::optional<float> known_h,
                             Base base, std::optional<float> avail_w, bool commit) {
    const std::uint32_t kbw = key(base.w), kbh = key(base.h);
    // The first lookup uses the arguments as they came, which saves resolving the style for a
    // repeated question. The second one, further down, uses the settled sizes and so also catches
    // different questions that come to the same thing.
    if (!commit) {
        const Cache& cache = caches_[id];
        const std::uint32_t kw = key(known_w), kh = key(known_h), ka = key(avail_w);
        for (std::uint8_t i = 0; i < cache.count; ++i) {
            const CacheEntry& c = cache.entries[i];
            if (c.raw_w == kw && c.raw_h == kh && c.raw_avail == ka && c.base_w == kbw && c.base_h == kbh) {
                return c.size;
            }
        }
    }
    const std::optional<float> raw_w = known_w, raw_h = known_h, raw_avail = avail_w;
    const Node& s = nodes_[id].style;
    const glm::vec4 bd = sides(s.border, base.w, base.h, true);
    const glm::vec4 pd = sides(s.padding, base.w, base.h, true);
    const float pbw = bd.x + bd.y + pd.x + pd.y;
    const float pbh = bd.z + bd.w + pd.z + pd.w;
    const auto min_w = resolve(s.min_width, base.w), max_w = resolve(s.max_width, base.w);
    const auto min_h = resolve(s.min_height, base.h), max_h = resolve(s.max_height, base.h);

    std::optional<float> w = known_w;
    if (!w) {
        if (auto v = resolve(s.width, base.w)) w = clamp_size(*v, min_w, max_w);
    }
    std::optional<float> h = known_h;
    if (!h) {
        if (auto v = resolve(s.height, base.h)) h = clamp_size(*v, min_h, max_h);
    }
    // A box is never smaller than its border and padding: width 10 with a padding of 8 on both
    // sides becomes 16.
    if (w) w = std::max(finite_or_zero(*w), pbw);
    if (h) h = std::max(finite_or_zero(*h), pbh);

    // With the width known, the width available no longer matters: one cache
    // entry serves every caller.
    if (w) avail_w = w;
    Item& n = nodes_[id];
    if (!commit) {
        // With both sides settled the content cannot change the answer, so nothing below is
        // visited or cached.
        if (w && h) return {*w, *h};
        const Cache& cache = caches_[id];
        const std::uint32_t kw = key(w), kh = key(h), ka = key(avail_w);
        for (std::uint8_t i = 0; i < cache.count; ++i) {
            const CacheEntry& c = cache.entries[i];
            if (c.known_w == kw && c.known_h == kh && c.avail_w == ka && c.base_w == kbw && c.base_h == kbh) {
                return c.size;
            }
        }
    } else if (!w || !h) {
        // The open side is measured first, so that the commit below works with two known sizes.
        glm::vec2 m = layout(id, w, h, base, avail_w, false);
        w = m.x;
        h = m.y;
    }

    bool has_children = false;
    // Children outside the layout do not count: a box with only such children is measured like a
    // leaf. Absolute children do count, and then the measure function is not asked.
    for (Id c : n.children) has_children = has_children || nodes_[c].style.in_layout;
    const std::optional<float> inner_w = minus(w, pbw);
    const std::optional<float> inner_h = minus(h, pbh);
    std::optional<float> avail_inner = inner_w ? inner_w : minus(avail_w, pbw);
    // The maximum width also limits where content wraps: 500 available, a maximum of 300 and 20 of
    // border and padding leave 280.
    if (!inner_w && max_w) avail_inner = std::min(avail_inner.value_or(*max_w), std::max(*max_w - pbw, 0.0f));

    if (commit) {
        // Size and border are stored before the children are laid out, because layout_children
        // reads them back to place absolute children.
        LayoutResult& r = nodes_[id].result;
        r.size = {*w, *h};
        r.border = bd;
        r.padding = pd;
        r.content_size = glm::vec2(0.0f);
        if (has_children) {
            glm::vec2 content = layout_children(id, inner_w, inner_h, inner_w,
                                                glm::vec2(bd.x + pd.x, bd.z + pd.z), true);
            nodes_[id].result.content_size = content;
        }
        return {*w, *h};
    }

    glm::vec2 content{0.0f};
    if (has_children) {
        content = layout_children(id, inner_w, inner_h, avail_inner, glm::vec2(0.0f), false);
    } else if (nodes_[id].measure) {
        content = nodes_[id].measure(inner_w, inner_h, avail_inner);
        content = glm::max(glm::vec2(finite_or_zero(content.x), finite_or_zero(content.y)),
                           glm::vec2(0.0f));
    }
    // Content 100 wide with 20 of border and padding makes 120; a maximum of 90 cuts that to 90,
    // but never below the 20.
    glm::vec2 out{w ? *w : std::max(clamp_size(content.x + pbw, min_w, max_w), pbw),
                  h ? *h : std::max(clamp_size(content.y + pbh, min_h, max_h), pbh)};
    // Four entries used as a ring: once full, the next one overwrites the oldest. Both the settled
    // and the original arguments are stored, one set for each lookup.
    Cache& cache = caches_[id];
    cache.entries[cache.next] =
        CacheEntry{key(w), key(h), key(avail_w), kbw, kbh, key(raw_w), key(raw_h), key(raw_avail), out};
    cache.next = static_cast<std::uint8_t>((cache.next + 1) % 4);
    cache.count = std::min<std::uint8_t>(static_cast<std::uint8_t>(cache.count + 1), 4);
    return out;
}

// Works in a fixed order: starting sizes along the main axis, lines, growing or shrinking, cross
// sizes, then positions. Each step reads what the one before stored in items. It returns the size
// of the flow without this box's border and padding, and absolute children add nothing to it.
// origin is the corner of the content box and matters only when committing.
glm::vec2 LayoutTree::layout_children(Id id, std::optional<float> inner_w,
                                      std::optional<float> inner_h,
                                      std::optional<float> avail_inner_w, glm::vec2 origin,
                                      bool commit) {
    const Node& s = nodes_[id].style;  // nodes_ never grows during layout
    const bool row = s.flex_direction == FlexDirection::Row;
    const Base cb{inner_w, inner_h};
    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    const float main_gap = std::max(or_zero(resolve(row ? s.column_gap : s.row_gap, inner_main)), 0.0f);
    const float cross_gap = std::max(or_zero(resolve(row ? s.row_gap : s.column_gap, inner_cross)), 0.0f);
    // The width a child may use when this box's own width is not known yet.
    const std::optional<float> avail_w = inner_w ? inner_w : avail_inner_w;

    // Measuring a child can come back into this method, so each depth has lists of its own; shared
    // ones would be cleared while in use. Each Scratch is allocated separately, so the references
    // below stay valid when a deeper call extends scratch_.
    if (depth_ == scratch_.size()) scratch_.push_back(std::make_unique<Scratch>());
    Scratch& scratch = *scratch_[depth_];
    struct Deeper {
        std::size_t& depth;
        explicit Deeper(std::size_t& d) : depth(d) { ++depth; }
        // Steps back on each way out, the early return for measuring included.
        ~Deeper() { --depth; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
    } deeper{depth_};
    std::vector<Flex>& items = scratch.items;
    std::vector<Id>& absolutes = scratch.absolutes;
    items.clear();
    absolutes.clear();
    items.reserve(nodes_[id].children.size());

    for (Id child : nodes_[id].children) {
        const Node& cs = nodes_[child].style;
        if (!cs.in_layout) continue;
        if (cs.position_type == PositionType::Absolute) {
            absolutes.push_back(child);
            continue;
        }
        Flex f{};
        f.id = child;
        f.margin = sides(cs.margin, inner_w, inner_h, false);
        const bool al = cs.margin.left.is_auto(), ar = cs.margin.right.is_auto();
        const bool at = cs.margin.top.is_auto(), ab = cs.margin.bottom.is_auto();
        f.auto_main_start = row ? al : at;
        f.auto_main_end = row ? ar : ab;
        f.auto_cross_start = row ? at : al;
        f.auto_cross_end = row ? ab : ar;
        f.margin_main = row ? f.margin.x + f.margin.y : f.margin.z + f.margin.w;
        f.margin_cross = row ? f.margin.z + f.margin.w : f.margin.x + f.margin.y;
        f.min_main = resolve(row ? cs.min_width : cs.min_height, inner_main);
        f.max_main = resolve(row ? cs.max_width : cs.max_height, inner_main);
        f.min_cross = resolve(row ? cs.min_height : cs.min_width, inner_cross);
        f.max_cross = resolve(row ? cs.max_height : cs.max_width, inner_cross);
        if (auto c = resolve(row ? cs.height : cs.width, inner_cross)) {
            f.fixed_cross = clamp_size(*c, f.min_cross, f.max_cross);
        }
        // A cross size in the style or an auto margin across turns stretching off for the item.
        f.stretch = s.align_items == AlignItems::Stretch && !f.fixed_cross && !f.auto_cross_start &&
                    !f.auto_cross_end;
        std::optional<float> stretched;
        // When the stretched size is already known, the item is measured at it. Text in a column
        // 200 wide thus gets its height from lines wrapped at 200 less its margins.
        if (f.stretch && inner_cross && (!row || s.flex_wrap == FlexWrap::NoWrap)) {
            stretched = clamp_size(*inner_cross - f.margin_cross, f.min_cross, f.max_cross);
        }
        std::optional<float> known_cross = f.fixed_cross ? f.fixed_cross : stretched;
        float base_main;
        if (auto m = resolve(row ? cs.width : cs.height, inner_main)) {
            base_main = *m;
        } else if (row) {
            base_main = layout(child, std::nullopt, known_cross, cb, minus(avail_w, f.margin_main), false).x;
        } else {
            // A height depends on the width, so a column passes on the settled width or else the
            // width available.
            std::optional<float> aw = known_cross ? known_cross : minus(avail_w, f.margin_cross);
            base_main = layout(child, known_cross, std::nullopt, cb, aw, false).y;
        }
        // The starting size within its limits. It decides the line breaks, and flexing always
        // counts from it, while main holds the current result.
        f.hyp = clamp_size(base_main, f.min_main, f.max_main);
        f.main = f.hyp;
        items.push_back(f);
    }

    // Lines.
    std::vector<std::pair<std::size_t, std::size_t>>& lines = scratch.lines;
    lines.clear();
    {
        std::size_t begin = 0;
        float used = 0.0f;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].hyp + items[i].margin_main;
            // The first item of a line never wraps, so one wider than the box gets a line to
            // itself. With 100 of room, a gap of 10 and three items of 40, the sums are 40, 90 and
            // 140: two items, then one. The small allowance absorbs rounding.
            bool wraps = s.flex_wrap == FlexWrap::Wrap && inner_main && i > begin &&
                         used + main_gap + outer > *inner_main + 0.001f;
            if (wraps) {
                lines.emplace_back(begin, i);
                begin = i;
                used = outer;
            } else {
                used += (i > begin ? main_gap : 0.0f) + outer;
            }
        }
        // Without items there is still one empty line, which lets a box of known cross size fill
        // line_cross[0] below.
        if (begin < items.size() || items.empty()) lines.emplace_back(begin, items.size());
    }

    // Flexible lengths, line by line.
    if (inner_main) {
        for (auto [b, e] : lines) {
            if (b == e) continue;
            // Gaps and margins do not flex, so they are taken off first. Empty lines are skipped
            // above because e - b - 1 would wrap around.
            float fixed = main_gap * static_cast<float>(e - b - 1);
            float sum_hyp = 0.0f;
            for (std::size_t i = b; i < e; ++i) {
                fixed += items[i].margin_main;
                sum_hyp += items[i].hyp;
            }
            const float initial_free = *inner_main - fixed - sum_hyp;
            // A box sized to its content has (up to rounding) nothing to share.
            if (std::abs(initial_free) < 0.01f) continue;
            const bool grow = initial_free > 0.0f;
            if (!grow) {
                // An item shrinks no further than its content, as long as its
                // content is shown beyond its box; a clipping item may shrink
                // to nothing.
                for (std::size_t i = b; i < e; ++i) {
                    Flex& f = items[i];
                    const Node& cs = nodes_[f.id].style;
                    const OverflowAxis ov = row ? cs.overflow.x : cs.overflow.y;
                    // A minimum in the style takes the place of the content's own.
                    if (f.min_main || ov != OverflowAxis::Visible) continue;
                    float content_min = min_content_main(f.id, row, cb);
                    // Held to the starting size, because a larger minimum would make an item grow
                    // while its line shrinks.
                    f.min_main = std::min(content_min, f.hyp);
                    if (f.max_main) f.min_main = std::min(*f.min_main, *f.max_main);
                }
            }
            // Frozen items keep their size. The negated tests also freeze an item whose factor is
            // NaN, and an item of size 0 has nothing to give up.
            for (std::size_t i = b; i < e; ++i) {
                items[i].frozen = grow ? !(nodes_[items[i].id].style.flex_grow > 0.0f)
                                       : !(nodes_[items[i].id].style.flex_shrink > 0.0f &&
                                           items[i].hyp > 0.0f);
            }
            // Each pass freezes at least one item or ends the loop, so one pass per item and one
            // more are enough. Three items of 50 that grow equally in 300 aim at 100 each; if the
            // first has a maximum of 70 it freezes there, and the next pass gives the other two
            // 115 each.
            for (std::size_t pass = b; pass <= e; ++pass) {
                float free = *inner_main - fixed;
                float weights = 0.0f;
                for (std::size_t i = b; i < e; ++i) {
                    const Node& cs = nodes_[items[i].id].style;
                    if (items[i].frozen) {
                        free -= items[i].main;
                    } else {
                        free -= items[i].hyp;
                        // Shrinking is weighted by size: 80 and 40 in a space of 100 lose 13.3 and
                        // 6.7, so both shrink in proportion.
                        weights += grow ? finite_or_zero(cs.flex_grow)
                                        : finite_or_zero(cs.flex_shrink) * items[i].hyp;
                    }
                }
                // Covers a line whose items are all frozen and keeps the division below from
                // meeting 0.
                if (!(weights > 0.0f)) break;
                bool clamped = false;
                for (std::size_t i = b; i < e; ++i) {
                    if (items[i].frozen) continue;
                    const Node& cs = nodes_[items[i].id].style;
                    float w = grow ? finite_or_zero(cs.flex_grow)
                                   : finite_or_zero(cs.flex_shrink) * items[i].hyp;
                    float target = items[i].hyp + free * w / weights;
                    float c = clamp_size(target, items[i].min_main, items[i].max_main);
                    items[i].main = c;
                    if (c != target) {
                        items[i].frozen = true;
                        clamped = true;
                    }
                }
                if (!clamped) break;
            }
        }
    }

    // Cross sizes and line cross sizes.
    std::vector<float>& line_cross = scratch.line_cross;
    line_cross.assign(lines.size(), 0.0f);
    // Runs after flexing because the height of wrapped text depends on the final width. Stretched
    // items on wrapped lines are first measured at their natural size, which helps to decide the
    // height of their line.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t i = lines[l].first; i < lines[l].second; ++i) {
            Flex& f = items[i];
            const bool single_stretched = f.stretch && inner_cross && lines.size() == 1 &&
                                          s.flex_wrap == FlexWrap::NoWrap;
            if (f.fixed_cross) {
                f.cross = *f.fixed_cross;
            } else if (single_stretched) {
                // Stretched to the line, which is the container's cross size:
                // no need to measure.
                f.cross = std::max(*inner_cross - f.margin_cross, 0.0f);
            } else if (row) {
                f.cross = layout(f.id, f.main, std::nullopt, cb, f.main, false).y;
            } else {
                f.cross = layout(f.id, std::nullopt, f.main, cb, minus(avail_w, f.margin_cross), false).x;
            }
            f.cross = clamp_size(f.cross, f.min_cross, f.max_cross);
            line_cross[l] = std::max(line_cross[l], f.cross + f.margin_cross);
        }
    }
    // A single line that cannot wrap takes the whole cross size of the box, which gives
    // align_items room to work in even when the items are small.
    if (lines.size() == 1 && s.flex_wrap == FlexWrap::NoWrap && inner_cross) line_cross[0] = *inner_cross;
    // A second loop, since the line must be complete first: items of 20 and 35 make a line of 35,
    // and a stretched 20 then becomes 35.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t i = lines[l].first; i < lines[l].second; ++i) {
            Flex& f = items[i];
            if (f.stretch) f.cross = clamp_size(line_cross[l] - f.margin_cross, f.min_cross, f.max_cross);
        }
    }

    glm::vec2 content{0.0f};
    float content_main = 0.0f, content_cross = 0.0f;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        float used = 0.0f;
        for (std::size_t i = lines[l].first; i < lines[l].second; ++i) {
            used += items[i].main + items[i].margin_main + (i > lines[l].first ? main_gap : 0.0f);
        }
        // The flow is as long as its longest line and as deep as all lines and the gaps between
        // them.
        content_main = std::max(content_main, used);
        content_cross += line_cross[l] + (l > 0 ? cross_gap : 0.0f);
    }
    content = row ? glm::vec2(content_main, content_cross) : glm::vec2(content_cross, content_main);
    // Measuring ends before the first write to a child's result, so trial sizes never show up
    // there.
    if (!commit) return content;

    // Placement.
    const float main_space = inner_main.value_or(content_main);
    float cursor_cross = 0.0f;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        auto [b, e] = lines[l];
        float used = 0.0f;
        int auto_margins = 0;
        for (std::size_t i = b; i < e; ++i) {
            used += items[i].main + items[i].margin_main + (i > b ? main_gap : 0.0f);
            auto_margins += (items[i].auto_main_start ? 1 : 0) + (items[i].auto_main_end ? 1 : 0);
        }
        float free = main_space - used;
        float auto_share = 0.0f;
        if (auto_margins > 0) {
            // Auto margins take the free space before justify_content sees it: 60 free with three
            // auto margins gives 20 each. When the line overflows they get 0.
            auto_share = std::max(free, 0.0f) / static_cast<float>(auto_margins);
            free = 0.0f;
        }
        float pos = 0.0f, between = 0.0f;
        switch (s.justify_content) {
            case JustifyContent::Start: break;
            // Free space may be negative here: at -40 the line starts at -20 and sticks out
            // equally at both ends.
            case JustifyContent::Center: pos = free * 0.5f; break;
            case JustifyContent::End: pos = free; break;
            case JustifyContent::SpaceBetween:
                if (free > 0.0f && e - b > 1) between = free / static_cast<float>(e - b - 1);
                break;
        }
        for (std::size_t i = b; i < e; ++i) {
            Flex& f = items[i];
            const float m_start = row ? f.margin.x : f.margin.z;
            const float m_end = row ? f.margin.y : f.margin.w;
            const float c_start = row ? f.margin.z : f.margin.x;
            pos += m_start + (f.auto_main_start ? auto_share : 0.0f);
            // Also negative for an item deeper than its line. Auto margins treat that as 0, while
            // Center and End let the item stick out at the start.
            float free_c = line_cross[l] - f.cross - f.margin_cross;
            float off_c = 0.0f;
            if (f.auto_cross_start || f.auto_cross_end) {
                // With only the end margin auto, the item stays at the start and the offset
                // remains 0.
                if (f.auto_cross_start && f.auto_cross_end) off_c = std::max(free_c, 0.0f) * 0.5f;
                else if (f.auto_cross_start) off_c = std::max(free_c, 0.0f);
            } else {
                switch (s.align_items) {
                    case AlignItems::Start:
                    case AlignItems::Stretch: break;
                    case AlignItems::Center: off_c = free_c * 0.5f; break;
                    case AlignItems::End: off_c = free_c; break;
                }
            }
            const float cross_pos = cursor_cross + c_start + off_c;
            glm::vec2 at = row ? glm::vec2(pos, cross_pos) : glm::vec2(cross_pos, pos);
            const Node& cs = nodes_[f.id].style;
            // An offset moves this item alone, since pos and cursor_cross do not include it. Left
            // wins over right, and top over bottom.
            if (auto left = resolve(cs.left, inner_w)) at.x += *left;
            else if (auto right = resolve(cs.right, inner_w)) at.x -= *right;
            if (auto top = resolve(cs.top, inner_h)) at.y += *top;
            else if (auto bottom = resolve(cs.bottom, inner_h)) at.y -= *bottom;
            glm::vec2 size = row ? glm::vec2(f.main, f.cross) : glm::vec2(f.cross, f.main);
            // Both sizes are settled, so the child commits without measuring itself again. It
            // stores its own size, and the position is added by the parent on the next line.
            layout(f.id, size.x, size.y, cb, size.x, true);
            nodes_[f.id].result.position = origin + at;
            pos += f.main + m_end + (f.auto_main_end ? auto_share : 0.0f) + main_gap + between;
        }
        cursor_cross += line_cross[l] + cross_gap;
    }

    // Absolute children: against the padding box, out of the flow.
    const LayoutResult& me = nodes_[id].result;
    // Absolute children are placed inside the border but over the padding. One without edges
    // starts at origin, the corner of the content box.
    const glm::vec2 pad_origin{me.border.x, me.border.z};
    const glm::vec2 pad_size = glm::max(
        me.size - glm::vec2(me.border.x + me.border.y, me.border.z + me.border.w), glm::vec2(0.0f));
    for (Id child : absolutes) place_in_area(child, pad_origin, pad_size, origin);
    return content;
}

// Gives the outer size below which layout_children will not shrink an item that shows its
// overflow. A box with children is measured with both sides open; a leaf in a row is offered a
// width of 0.
float LayoutTree::min_content_main(Id id, bool row, Base base) {
    const Node& s = nodes_[id].style;
    const glm::vec4 bd = sides(s.border, base.w, base.h, true);
    const glm::vec4 pd = sides(s.padding, base.w, base.h, true);
    const float pb = row ? bd.x + bd.y + pd.x + pd.y : bd.z + bd.w + pd.z + pd.w;
    bool has_children = false;
    for (Id c : nodes_[id].children) has_children = has_children || nodes_[c].style.in_layout;
    glm::vec2 content{0.0f};
    if (has_children) {
        content = layout_children(id, std::nullopt, std::nullopt, std::nullopt, glm::vec2(0.0f), false);
    } else if (nodes_[id].measure) {
        // Text held to no width breaks at every space: its longest word.
        content = nodes_[id].measure(std::nullopt, std::nullopt, row ? std::optional<float>(0.0f) : std::nullopt);
    }
    float v = row ? content.x : content.y;
    return std::max(finite_or_zero(v), 0.0f) + pb;
}

// Places a root or an absolute child. A side is sized by the style, else by two opposite edges,
// else by its content.
void LayoutTree::place_in_area(Id child, glm::vec2 area_origin, glm::vec2 area, glm::vec2 static_pos) {
    const Node& cs = nodes_[child].style;
    const Base pb{area.x, area.y};
    const glm::vec4 m = sides(cs.margin, area.x, area.y, false);
    const auto l = resolve(cs.left, area.x), r = resolve(cs.right, area.x);
    const auto t = resolve(cs.top, area.y), b = resolve(cs.bottom, area.y);
    const auto min_w = resolve(cs.min_width, area.x), max_w = resolve(cs.max_width, area.x);
    const auto min_h = resolve(cs.min_height, area.y), max_h = resolve(cs.max_height, area.y);
    std::optional<float> w, h;
    if (auto v = resolve(cs.width, area.x)) w = clamp_size(*v, min_w, max_w);
    else if (l && r) w = clamp_size(area.x - *l - *r - m.x - m.y, min_w, max_w);
    if (auto v = resolve(cs.height, area.y)) h = clamp_size(*v, min_h, max_h);
    else if (t && b) h = clamp_size(area.y - *t - *b - m.z - m.w, min_h, max_h);
    if (!w || !h) {
        // The space between the edges, with a missing edge counted as 0, is the most the content
        // may use before it wraps.
        std::optional<float> avail = std::max(area.x - or_zero(l) - or_zero(r) - m.x - m.y, 0.0f);
        glm::vec2 size = layout(child, w, h, pb, w ? w : avail, false);
        w = size.x;
        h = size.y;
    }
    layout(child, w, h, pb, w, true);

    auto place = [](std::optional<float> near, std::optional<float> far, bool auto_near, bool auto_far,
                    float m_near, float m_far, float origin, float extent, float size,
                    float static_at) {
        // Two edges with two auto margins centre the box: a size of 80 in an extent of 200 with
        // both edges at 0 starts at 60.
        if (near && far && auto_near && auto_far) {
            return origin + *near + (extent - *near - *far - size) * 0.5f;
        }
        // The near edge wins when both are set. With the far edge alone, an extent of 200, far 10
        // and size 50 start at 140; with neither, the box stays at its static position.
        if (near) return origin + *near + m_near;
        if (far) return origin + extent - *far - m_far - size;
        return static_at + m_near;
    };
    glm::vec2 at{place(l, r, cs.margin.left.is_auto(), cs.margin.right.is_auto(), m.x, m.y,
                       area_origin.x, area.x, *w, static_pos.x),
                 place(t, b, cs.margin.top.is_auto(), cs.margin.bottom.is_auto(), m.z, m.w,
                       area_origin.y, area.y, *h, static_pos.y)};
    nodes_[child].result.position = at;
}

}  // namespace whorl::ui
