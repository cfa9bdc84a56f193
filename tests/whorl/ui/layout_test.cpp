/*
 * Checks the layout engine against rectangles worked out by hand. Each case builds one or more
 * node trees in a fresh layout tree and returns the boxes it expects, with positions relative to
 * the parent. A node added without a parent becomes a root, so a case can hold several independent
 * trees. The loop at the end computes the roots against the viewport and then compares the listed
 * boxes. Text is stood in for by a measuring function with fixed word widths, so no font is
 * needed.
 */
#include "whorl/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace whorl::ui;

namespace {

using Id = LayoutTree::Id;

Val px(float v) { return Val::px(v); }
Val pct(float v) { return Val::percent(v); }

Node sized(float w, float h) {
    Node n;
    n.width = px(w);
    n.height = px(h);
    return n;
}

// A box as the tests write it: position relative to the parent, and size.
struct Box {
    // Names the node that the expectation is for. Nodes a case doesn't list are laid out but not
    // checked.
    Id id;
    float x, y, w, h;
};

struct Case {
    std::string name;
    // Builds the tree, returns the boxes it expects.
    std::function<std::vector<Box>(LayoutTree&)> build;
    // Used by cases that give only a name and a builder; percentages on a root are taken of this
    // size.
    glm::vec2 viewport{1280, 720};
};

// A leaf measured like text of `words` words, 40 px each with 10 px spaces,
// breaking at spaces to fit the width it is held to or may use, in lines of
// 12 px; held to no width (available 0) it is as wide as one word.
MeasureFn text_like(int words) {
    return [words](std::optional<float> w, std::optional<float>, std::optional<float> avail) {
        // Nine words need 50 * 9 - 10 = 440 px, as the last word has no space after it.
        const float full = 50.0f * static_cast<float>(words) - 10.0f;
        // A width the text is held to wins over the one merely available; with neither, it stays
        // on one line.
        std::optional<float> limit = w ? w : avail;
        int per_line = words;
        // Adding 10 gives the last word its missing space: at 300 px, 310 / 50 allows 6 words a
        // line. The floor of 1 keeps a word whole when the limit is narrower than it, and avoids
        // dividing by 0 below.
        if (limit && *limit < full) per_line = std::max(1, static_cast<int>((*limit + 10.0f) / 50.0f));
        // Rounds up: nine words at 6 a line are (9 + 5) / 6 = 2 lines.
        int lines = (words + per_line - 1) / per_line;
        // Wrapped text is as wide as a full line, 50 * 6 - 10 = 290, not as the limit it was
        // given.
        float width = lines > 1 ? 50.0f * static_cast<float>(per_line) - 10.0f : full;
        return glm::vec2(w ? *w : width, 12.0f * static_cast<float>(lines));
    };
}

}  // namespace

TEST(Layout, TreesGiveTheirRectangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Case> cases = {
        {"stash slot area: 440 wide, nine 52 px boxes, gaps 6 and 8, wrapping",
         [](LayoutTree& t) {
             Node area;
             area.width = px(440);
             area.flex_wrap = FlexWrap::Wrap;
             area.row_gap = px(6);
             area.column_gap = px(8);
             Id root = t.add(area);
             // Seven boxes and six gaps take 7 * 52 + 6 * 8 = 412 of the 440 px; an eighth would
             // need 472, so it wraps. Two rows and one gap make the height 52 + 6 + 52 = 110.
             std::vector<Box> out{{root, 0, 0, 440, 110}};
             for (int i = 0; i < 9; ++i) {
                 Node column;
                 column.flex_direction = FlexDirection::Column;
                 column.align_items = AlignItems::Center;
                 Id c = t.add(column, root);
                 t.add(sized(52, 52), c);
                 // One step is a box and a gap: 52 + 8 = 60 across, and 52 + 6 = 58 down to the
                 // second row.
                 float x = static_cast<float>(i % 7) * 60.0f;
                 float y = i < 7 ? 0.0f : 58.0f;
                 out.push_back({c, x, y, 52, 52});
             }
             return out;
         }},
        {"HUD skill slots mirrored about the centre",
         [](LayoutTree& t) {
             Id root = t.add(Node{.width = pct(100), .height = pct(100)});
             Node q = sized(116, 117);
             q.position_type = PositionType::Absolute;
             q.left = pct(50);
             q.bottom = px(92);
             // The margin is added to the 50% offset of 640. The first slot's right edge lies
             // 209.5 - 116 = 93.5 px left of the centre, which is the second slot's distance on
             // the right.
             q.margin.left = px(-209.5f);
             Node e = q;
             e.margin.left = px(93.5f);
             Id qi = t.add(q, root);
             Id ei = t.add(e, root);
             return std::vector<Box>{{root, 0, 0, 1280, 720},
                                     {qi, 640 - 209.5f, 720 - 92 - 117, 116, 117},
                                     {ei, 640 + 93.5f, 720 - 92 - 117, 116, 117}};
         }},
        {"a worn item of 2 x 3 cells centred in a bordered 52 px slot",
         [](LayoutTree& t) {
             Node slot = sized(52, 52);
             // The border counts within the slot's 52 px, so 50 x 50 remain inside. The item is
             // 33.33 wide, which leaves 16.67 to split: x is 1 + 8.33, and y is 1 as its height
             // fills the inside.
             slot.border = UiRect::all(px(1));
             slot.justify_content = JustifyContent::Center;
             slot.align_items = AlignItems::Center;
             Id s = t.add(slot);
             Id item = t.add(sized(50.0f * 2 / 3, 50), s);
             return std::vector<Box>{{s, 0, 0, 52, 52}, {item, 1 + (50 - 100.0f / 3) / 2, 1, 100.0f / 3, 50}};
         }},
        {"text gives its content size, wrapped at the available width",
         [](LayoutTree& t) {
             Node col;
             col.width = px(300);
             col.flex_direction = FlexDirection::Column;
             // With the default alignment not in play, each text keeps its measured width of 40 or
             // 290 instead of the column's 300.
             col.align_items = AlignItems::Start;
             Id root = t.add(col);
             Id short_text = t.add(Node{}, root, text_like(1));
             Id long_text = t.add(Node{}, root, text_like(9));
             return std::vector<Box>{{root, 0, 0, 300, 12 + 24},
                                     {short_text, 0, 0, 40, 12},
                                     {long_text, 0, 12, 290, 24}};
         }},
        {"percentages of the parent's content box; padding and border",
         [](LayoutTree& t) {
             Node p = sized(200, 100);
             p.padding = UiRect::all(px(10));
             p.border = UiRect::all(px(2));
             p.align_items = AlignItems::Start;
             Id root = t.add(p);
             // Padding and border take 12 px from each side, leaving 176 x 76 to measure by: 50%
             // is 88 and 25% is 19.
             Id c = t.add(Node{.width = pct(50), .height = pct(25)}, root);
             return std::vector<Box>{{c, 12, 12, 88, 19}};
         }},
        {"auto margins centre; a negative margin pulls out",
         [](LayoutTree& t) {
             Id root = t.add(sized(200, 100));
             Node c = sized(50, 20);
             // Auto margins share the free space on both axes: (200 - 50) / 2 = 75 and (100 - 20)
             // / 2 = 40.
             c.margin = UiRect::all(Val::auto_());
             Id a = t.add(c, root);
             Id root2 = t.add(sized(200, 100));
             Node d = sized(50, 20);
             // The node starts outside its parent's corner and keeps its size; a negative margin
             // moves it here without stretching it.
             d.margin.left = px(-10);
             d.margin.top = px(-5);
             Id b = t.add(d, root2);
             (void)root2;
             return std::vector<Box>{{a, 75, 40, 50, 20}, {b, -10, -5, 50, 20}};
         }},
        {"grow shares free space; shrink 1 by default; min and max hold",
         [](LayoutTree& t) {
             Id root = t.add(sized(400, 50));
             Node g1 = sized(0, 10), g3 = sized(0, 10);
             g1.width = Val::auto_();
             g3.width = Val::auto_();
             // With no width of their own, the two share the whole 400 px as 1 to 3, giving 100
             // and 300.
             g1.flex_grow = 1;
             g3.flex_grow = 3;
             Id a = t.add(g1, root);
             Id b = t.add(g3, root);
             Id r2 = t.add(sized(400, 50));
             Id c = t.add(sized(300, 10), r2);
             Node clamped = sized(300, 10);
             // Two widths of 300 are 200 too many, and even shrinking would make both 200. The
             // minimum holds this one at 250, so what it could not give up falls to its neighbour,
             // which ends at 150.
             clamped.min_width = px(250);
             Id d = t.add(clamped, r2);
             Id r3 = t.add(sized(400, 50));
             Node capped = sized(0, 10);
             capped.width = Val::auto_();
             capped.flex_grow = 1;
             // An even share would be 200 each; the cap stops this node at 100 and the remainder
             // goes to the other, making it 300.
             capped.max_width = px(100);
             Id e = t.add(capped, r3);
             Node rest = capped;
             rest.max_width = Val::auto_();
             Id f = t.add(rest, r3);
             Id r4 = t.add(sized(400, 50));
             Node rigid = sized(300, 10);
             // Refusing to shrink puts the whole excess of 200 on the sibling, which drops from
             // 300 to 100.
             rigid.flex_shrink = 0;
             Id g = t.add(rigid, r4);
             Id h = t.add(sized(300, 10), r4);
             return std::vector<Box>{{a, 0, 0, 100, 10}, {b, 100, 0, 300, 10},
                                     {c, 0, 0, 150, 10},  {d, 150, 0, 250, 10},
                                     {e, 0, 0, 100, 10},  {f, 100, 0, 300, 10},
                                     {g, 0, 0, 300, 10},  {h, 300, 0, 100, 10}};
         }},
        {"column, justify end, align center and stretch",
         [](LayoutTree& t) {
             Node col = sized(100, 200);
             col.flex_direction = FlexDirection::Column;
             // The children take 80 of 200 px, so the first starts at 120 and the second at 170.
             // Centred across, they sit at (100 - 40) / 2 = 30 and (100 - 60) / 2 = 20.
             col.justify_content = JustifyContent::End;
             col.align_items = AlignItems::Center;
             Id root = t.add(col);
             Id a = t.add(sized(40, 50), root);
             Id b = t.add(sized(60, 30), root);
             Node col2 = col;
             col2.align_items = AlignItems::Stretch;
             col2.justify_content = JustifyContent::Center;
             Id root2 = t.add(col2);
             Node h = sized(0, 20);
             // Only an auto width stretches. The side margins come off first: 100 - 10 = 90 wide,
             // starting at 5.
             h.width = Val::auto_();
             h.margin = UiRect::axes(px(5), px(0));
             Id c = t.add(h, root2);
             return std::vector<Box>{{a, 30, 120, 40, 50}, {b, 20, 170, 60, 30}, {c, 5, 90, 90, 20}};
         }},
        {"justify center and space-between with a column gap",
         [](LayoutTree& t) {
             Node r = sized(300, 20);
             r.justify_content = JustifyContent::Center;
             // Centred, two boxes and the gap take 110 of 300, so the row starts at 95 and the
             // second box at 155.
             r.column_gap = px(10);
             Id root = t.add(r);
             Id a = t.add(sized(50, 20), root);
             Id b = t.add(sized(50, 20), root);
             // Three boxes and two gaps leave 130 px free, 65 for each space on top of its gap:
             // the second box is at 50 + 10 + 65 = 125.
             r.justify_content = JustifyContent::SpaceBetween;
             Id root2 = t.add(r);
             Id c = t.add(sized(50, 20), root2);
             Id d = t.add(sized(50, 20), root2);
             Id e = t.add(sized(50, 20), root2);
             return std::vector<Box>{{a, 95, 0, 50, 20}, {b, 155, 0, 50, 20},
                                     {c, 0, 0, 50, 20},  {d, 125, 0, 50, 20}, {e, 250, 0, 50, 20}};
         }},
        {"absolute nodes against the parent's padding box; relative offsets shift",
         [](LayoutTree& t) {
             Node p = sized(200, 100);
             p.border = UiRect::all(px(3));
             p.padding = UiRect::all(px(7));
             Id root = t.add(p);
             Node br = sized(20, 10);
             // Absolute children measure from inside the border and ignore the padding: an area of
             // 194 x 94 starting at 3. The corner box therefore ends at 197, so its x is 177 and
             // its y is 87.
             br.position_type = PositionType::Absolute;
             br.right = px(0);
             br.bottom = px(0);
             Id a = t.add(br, root);
             Node fill;
             fill.position_type = PositionType::Absolute;
             fill.left = px(10);
             // Both sides given and no width: the width is what remains, 194 - 20 = 174. The
             // percentages are of the 94 px height, so top is 47 and height 9.4.
             fill.right = px(10);
             fill.top = pct(50);
             fill.height = pct(10);
             Id b = t.add(fill, root);
             Node shifted = sized(30, 30);
             // Offsets on a node in the flow move it from its normal place at 10, 10 to 15, 8. The
             // absolute siblings before it take up no room.
             shifted.left = px(5);
             shifted.top = px(-2);
             Id c = t.add(shifted, root);
             return std::vector<Box>{{a, 177, 87, 20, 10}, {b, 13, 3 + 47, 174, 9.4f}, {c, 15, 8, 30, 30}};
         }},
        {"a box with content shrinks no further than it; an empty or clipping one does",
         [](LayoutTree& t) {
             Id root = t.add(sized(100, 20));
             Id full = t.add(sized(80, 20), root);
             // This child sets the floor. The two boxes are 60 px too wide together and would
             // shrink to 50 each, but this parent stops at 70, so the empty one falls to 30.
             t.add(sized(70, 10), full);
             Id empty = t.add(sized(80, 20), root);
             Id r2 = t.add(sized(100, 20));
             Node clip = sized(80, 20);
             // Clipping drops the floor that the 70 px child would set, so both boxes shrink
             // evenly to 50.
             clip.overflow = Overflow::clip();
             Id clipped = t.add(clip, r2);
             t.add(sized(70, 10), clipped);
             Id other = t.add(sized(80, 20), r2);
             Id r3 = t.add(sized(100, 20));
             // Three words need 140 px, but with 100 available they wrap two to a line and measure
             // 90. Beside the 60 px box that is 50 too many, shared in proportion to width: 30 off
             // the text and 20 off the box. The text stays above its floor of one word, 40 px.
             Id words = t.add(Node{}, r3, text_like(3));
             Id next = t.add(sized(60, 20), r3);
             return std::vector<Box>{{full, 0, 0, 70, 20}, {empty, 70, 0, 30, 20},
                                     {clipped, 0, 0, 50, 20}, {other, 50, 0, 50, 20},
                                     {words, 0, 0, 60, 20}, {next, 60, 0, 40, 20}};
         }},
        {"NaN and infinite sizes read as 0",
         [nan, inf](LayoutTree& t) {
             Node r = sized(300, 20);
             r.align_items = AlignItems::Start;
             Id root = t.add(r);
             Node bar;
             bar.width = pct(nan);
             bar.height = px(8);
             Id a = t.add(bar, root);
             // If the infinite width survived, it would swallow the row and push the next node
             // away; read as 0, it leaves that node at x 0. A NaN reaching a result would fail as
             // well, because no comparison with NaN holds.
             Node wide = sized(inf, 8);
             Id b = t.add(wide, root);
             Id c = t.add(sized(10, nan), root);
             return std::vector<Box>{{a, 0, 0, 0, 8}, {b, 0, 0, 0, 8}, {c, 0, 0, 10, 0}};
         }},
        {"out of layout takes no place",
         [](LayoutTree& t) {
             Id root = t.add(Node{});
             Node gone = sized(100, 100);
             // The node is passed over entirely: the auto-sized root is 30 x 10 and the second
             // child starts at 0.
             gone.in_layout = false;
             t.add(gone, root);
             Id b = t.add(sized(30, 10), root);
             return std::vector<Box>{{root, 0, 0, 30, 10}, {b, 0, 0, 30, 10}};
         }},
        {"auto-sized containers hug their children; the root sits at its offsets",
         [](LayoutTree& t) {
             Node r;
             r.position_type = PositionType::Absolute;
             r.left = px(20);
             // A root's percentage is of the viewport: 10% of 720 is 72.
             r.top = pct(10);
             r.padding = UiRect::all(px(4));
             r.column_gap = px(2);
             Id root = t.add(r);
             t.add(sized(10, 30), root);
             Id b = t.add(sized(20, 10), root);
             // The height is the tallest child and the padding, 30 + 8 = 38. The second child
             // starts after the padding, the first child and the gap, 4 + 10 + 2 = 16.
             return std::vector<Box>{{root, 20, 72, 4 + 10 + 2 + 20 + 4, 38}, {b, 16, 4, 20, 10}};
         }},
    };
    for (const auto& c : cases) {
        LayoutTree t;
        // Building only adds nodes; their boxes mean something only after the compute loop below.
        std::vector<Box> want = c.build(t);
        // Ids count up from 0, so this walks the whole tree. Only roots are computed, as each call
        // lays out the nodes beneath it too.
        for (LayoutTree::Id id = 0; id < t.size(); ++id) {
            if (t.is_root(id)) t.compute(id, c.viewport);
        }
        for (const auto& b : want) {
            const auto& r = t.box(b.id);
            // The tolerance absorbs float rounding in sizes such as 100 / 3.
            EXPECT_NEAR(r.position.x, b.x, 1e-3) << c.name << " node " << b.id;
            EXPECT_NEAR(r.position.y, b.y, 1e-3) << c.name << " node " << b.id;
            EXPECT_NEAR(r.size.x, b.w, 1e-3) << c.name << " node " << b.id;
            EXPECT_NEAR(r.size.y, b.h, 1e-3) << c.name << " node " << b.id;
        }
    }
}
