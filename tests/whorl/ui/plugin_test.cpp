/*
 * Checks UI layout from the outside: a test spawns entities with `Node` styles into a fresh app,
 * runs `update()`, and reads the boxes back from `ComputedNode`. Expected boxes are global, in UI
 * pixels, with the viewport's top left corner as origin. Tests that edit a style, a resource or
 * the tree afterwards need another `update()` before the results follow. Several plant a wrong box
 * size on purpose, so that a tree which was skipped can be told from one that was laid out again.
 */
#include "whorl/ui/plugin.hpp"

#include <gtest/gtest.h>

#include "whorl/app.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"

using namespace whorl;
using namespace whorl::ui;

namespace {

// The window keeps its default settings, and the tests count on those giving a viewport of
// 1280x720.
struct UiApp {
    App app;
    UiApp() {
        app.insert_resource(gfx::PrimaryWindow{});
        app.add_plugins(UiPlugin{});
    }
    World& w() { return app.world(); }
    // Without a parent the entity stays a root. Siblings are attached in the order of the calls,
    // and the expected positions depend on that order.
    Entity spawn(Node n, std::optional<Entity> parent = std::nullopt) {
        Entity e = w().spawn(std::move(n));
        if (parent) w().set_parent(e, *parent);
        return e;
    }
    // Dereferences without a null check, so the entity must carry a `ComputedNode`; the tests call
    // this only after an `update()`.
    const ComputedNode& cn(Entity e) { return *w().get<ComputedNode>(e); }
};

Node sized(float w, float h) {
    Node n;
    n.width = Val::px(w);
    n.height = Val::px(h);
    return n;
}

void expect_box(const ComputedNode& c, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(c.box.min.x, x);
    EXPECT_FLOAT_EQ(c.box.min.y, y);
    EXPECT_FLOAT_EQ(c.box.size.x, w);
    EXPECT_FLOAT_EQ(c.box.size.y, h);
}

}  // namespace

TEST(UiLayout, GlobalBoxesInUiPixelsFollowTheScale) {
    UiApp u;
    Node root = sized(0, 0);
    root.width = Val::percent(100);
    root.height = Val::percent(100);
    // The padding lies inside the root's 1280x720 and pushes `a` to (10, 10). `a` has no padding
    // of its own, so `b` gets the same global corner although it is one level deeper.
    root.padding = UiRect::all(Val::px(10));
    Entity r = u.spawn(root);
    Entity a = u.spawn(sized(50, 20), r);
    Entity b = u.spawn(sized(30, 20), a);
    u.app.update();
    expect_box(u.cn(r), 0, 0, 1280, 720);
    expect_box(u.cn(a), 10, 10, 50, 20);
    expect_box(u.cn(b), 10, 10, 30, 20);

    // No node is touched here, so the changed scale alone has to cause a new layout: 1280 / 2 =
    // 640 and 720 / 2 = 360.
    u.w().resource_mut<UiScale>().value = 2.0f;
    u.app.update();
    expect_box(u.cn(r), 0, 0, 640, 360);
}

TEST(UiLayout, OutOfLayoutTakesNoPlaceButHiddenDoes) {
    UiApp u;
    Entity r = u.spawn(Node{});
    Entity hidden = u.spawn(sized(40, 10), r);
    u.w().insert(hidden, Visibility::Hidden);
    Node gone_style = sized(40, 10);
    gone_style.in_layout = false;
    // If this node took a place, `last` would start at 40 + 40 = 80 instead of 40, which is just
    // what happens once `in_layout` is switched on below.
    Entity gone = u.spawn(gone_style, r);
    Entity under_gone = u.spawn(sized(5, 5), gone);
    Entity last = u.spawn(sized(10, 10), r);
    u.app.update();
    expect_box(u.cn(hidden), 0, 0, 40, 10);
    expect_box(u.cn(last), 40, 0, 10, 10);
    EXPECT_TRUE(u.cn(hidden).laid_out);
    EXPECT_FALSE(u.cn(gone).laid_out);
    // This node's own `in_layout` is still at its default; it is left out because its parent is.
    EXPECT_FALSE(u.cn(under_gone).laid_out);

    // Back in the layout, the node returns to its place between `hidden` and `last`, not to the
    // end of the row.
    u.w().get_mut<Node>(gone)->in_layout = true;
    u.app.update();
    expect_box(u.cn(gone), 40, 0, 40, 10);
    expect_box(u.cn(last), 80, 0, 10, 10);
    EXPECT_TRUE(u.cn(under_gone).laid_out);
}

TEST(UiLayout, ScrollPositionIsClampedAndMovesAndClipsTheContent) {
    UiApp u;
    Node list = sized(100, 100);
    list.flex_direction = FlexDirection::Column;
    list.overflow = Overflow::scroll_y();
    // A border of 2 on each side leaves 100 - 4 = 96 for the content, the figure behind the
    // clamped offset and the clip size.
    list.border = UiRect::all(Val::px(2));
    Entity l = u.spawn(list);
    // An offset of 500 is far past the end of the content, so the layout has to write a corrected
    // value back into the component.
    u.w().insert(l, ScrollPosition{{0, 500}});
    std::vector<Entity> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(u.spawn(sized(50, 50), l));
        u.spawn(sized(50, 50), rows.back());  // content keeps the row from shrinking
    }
    u.app.update();
    // 300 of content in a 96 px content box: at most 204.
    EXPECT_FLOAT_EQ(u.w().get<ScrollPosition>(l)->offset.y, 204.0f);
    // Unscrolled, the first row would start at y = 2, just inside the border; the offset of 204
    // moves it up to -202.
    expect_box(u.cn(rows[0]), 2, 2 - 204, 50, 50);
    ASSERT_TRUE(u.cn(rows[5]).clip.has_value());
    // The clip begins inside the border and stays put while the rows move under it.
    EXPECT_FLOAT_EQ(u.cn(rows[5]).clip->min.y, 2.0f);
    EXPECT_FLOAT_EQ(u.cn(rows[5]).clip->size.y, 96.0f);
    // Overflow clips what is inside the node, not the node itself, and the list has no clipping
    // ancestor.
    EXPECT_FALSE(u.cn(l).clip.has_value());

    u.w().get_mut<ScrollPosition>(l)->offset = {30, -5};  // x does not scroll; never below 0
    u.app.update();
    EXPECT_EQ(u.w().get<ScrollPosition>(l)->offset, glm::vec2(0, 0));
    // With the offset back at 0, the second row sits at 2 + 50 = 52.
    expect_box(u.cn(rows[1]), 2, 52, 50, 50);
}

TEST(UiLayout, OnlyChangedTreesAreLaidOutAgain) {
    UiApp u;
    Entity a = u.spawn(sized(10, 10));
    Entity b = u.spawn(sized(20, 20));
    u.app.update();
    // A stale box in b's tree shows whether b was laid out again.
    u.w().get_mut<ComputedNode>(b)->box.size = {1, 1};
    u.w().get_mut<Node>(a)->width = Val::px(15);
    u.app.update();
    EXPECT_FLOAT_EQ(u.cn(a).box.size.x, 15.0f);
    // Still the planted 1: `a` and `b` are separate roots, and only the style of `a` changed.
    EXPECT_FLOAT_EQ(u.cn(b).box.size.x, 1.0f);
    // A new viewport lays out every tree.
    u.w().resource_mut<gfx::PrimaryWindow>().settings.resolution.width = 1000;
    u.app.update();
    // The width of `b` is fixed, so the viewport does not alter the result. The planted 1 can only
    // turn back into 20 if the box was computed afresh.
    EXPECT_FLOAT_EQ(u.cn(b).box.size.x, 20.0f);
}

// A removal lays out the tree it touched, and only that one: a despawned
// child shrinks its column, a node that stops being one hands its children
// over as roots, and a detached child becomes a root of its own.
TEST(UiLayout, RemovalsLayOutTheTreesTheyTouched) {
    UiApp u;
    Node col;
    col.flex_direction = FlexDirection::Column;
    col.position_type = PositionType::Absolute;
    col.left = Val::px(200);
    Entity column = u.spawn(col);
    Entity first = u.spawn(sized(10, 10), column);
    Entity second = u.spawn(sized(10, 30), column);
    Entity other = u.spawn(sized(20, 20));
    Node mid_style;
    mid_style.position_type = PositionType::Absolute;
    mid_style.left = Val::px(100);
    Entity outer = u.spawn(mid_style);
    Entity middle = u.spawn(Node{}, outer);
    Entity inner = u.spawn(sized(5, 5), middle);
    Node abs = sized(7, 7);
    abs.position_type = PositionType::Absolute;
    abs.left = Val::px(50);
    // Placed against the column, at 200 + 50 = 250. Being absolute, it adds nothing to the
    // column's height, which stays 10 + 30 = 40.
    Entity leaf = u.spawn(abs, column);
    u.app.update();
    EXPECT_FLOAT_EQ(u.cn(column).box.size.y, 40.0f);
    EXPECT_FLOAT_EQ(u.cn(second).box.min.y, 10.0f);
    EXPECT_FLOAT_EQ(u.cn(inner).box.min.x, 100.0f);
    EXPECT_FLOAT_EQ(u.cn(leaf).box.min.x, 250.0f);

    u.w().get_mut<ComputedNode>(other)->box.size = {1, 1};  // stale unless laid out again
    // None of the remaining styles is edited, so the removal itself must mark the column's tree:
    // its height drops from 40 to 30 and `second` moves up from 10 to 0.
    u.w().despawn(first);
    u.app.update();
    EXPECT_FLOAT_EQ(u.cn(column).box.size.y, 30.0f);
    EXPECT_FLOAT_EQ(u.cn(second).box.min.y, 0.0f);
    EXPECT_FLOAT_EQ(u.cn(other).box.size.x, 1.0f);

    // `middle` is no node any more: `inner` is a root, at the viewport's corner.
    u.w().remove<Node>(middle);
    u.app.update();
    // Its x was 100 before, taken over from `outer`; as a root it no longer gets that offset.
    EXPECT_FLOAT_EQ(u.cn(inner).box.min.x, 0.0f);
    EXPECT_FLOAT_EQ(u.cn(inner).box.size.x, 5.0f);

    // Detached, the absolute leaf is placed against the viewport.
    u.w().remove<Parent>(leaf);
    u.app.update();
    // The same `left` of 50 gave 250 under the column and gives 50 now.
    EXPECT_FLOAT_EQ(u.cn(leaf).box.min.x, 50.0f);
    EXPECT_FLOAT_EQ(u.cn(other).box.size.x, 1.0f);
}

TEST(UiLayout, ImagesGiveTheirNaturalSizeAndAspect) {
    UiApp u;
    // The size is registered by hand under a made-up texture handle, so no image has to be loaded.
    u.w().resource_mut<UiTextureSizes>().sizes[UiTexture{7}] = {64, 32};
    Node col;
    col.flex_direction = FlexDirection::Column;
    // Keeps the children from being stretched across the column, so the widths checked below are
    // the images' own.
    col.align_items = AlignItems::Start;
    Entity r = u.spawn(col);
    Entity natural = u.spawn(Node{}, r);
    u.w().insert(natural, ImageNode{.texture = UiTexture{7}});
    Node half_w;
    half_w.width = Val::px(32);
    // Only the width is given, so the height comes from the aspect: 32 * 32 / 64 = 16. Its y of 32
    // is the height of the image above it.
    Entity scaled = u.spawn(half_w, r);
    u.w().insert(scaled, ImageNode{.texture = UiTexture{7}});
    u.app.update();
    expect_box(u.cn(natural), 0, 0, 64, 32);
    expect_box(u.cn(scaled), 0, 32, 32, 16);
}

TEST(UiLayout, StackingFollowsSpawnOrderThenIndices) {
    UiApp u;
    Entity top_root = u.spawn(sized(10, 10));
    u.w().insert(top_root, GlobalZIndex{1});
    Entity root = u.spawn(sized(10, 10));
    Entity c1 = u.spawn(sized(1, 1), root);
    Entity c2 = u.spawn(sized(1, 1), root);
    u.w().insert(c1, ZIndex{1});
    Entity lifted = u.spawn(sized(1, 1), c2);
    u.w().insert(lifted, GlobalZIndex{5});
    Entity c3 = u.spawn(sized(1, 1), root);
    u.app.update();
    // Within `root`, `c2` and `c3` keep spawn order and `c1` comes after them for its `ZIndex` of
    // 1. `GlobalZIndex` outranks the tree: `top_root` (1) follows all of `root`'s ordinary content
    // although it was spawned first, and `lifted` (5) leaves its parent `c2` to come last.
    std::vector<Entity> want{root, c2, c3, c1, top_root, lifted};
    EXPECT_EQ(ui_stack(u.w()), want);
    // The index stored on each node must agree with the order of the list.
    EXPECT_LT(u.cn(c3).stack_index, u.cn(c1).stack_index);
    EXPECT_LT(u.cn(top_root).stack_index, u.cn(lifted).stack_index);
}
