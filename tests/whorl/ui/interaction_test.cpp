#include "whorl/ui/interaction.hpp"

#include <gtest/gtest.h>

#include "whorl/app.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"

using namespace whorl;
using namespace whorl::ui;
using gfx::MouseButton;

namespace {

Node at(float x, float y, float w, float h) {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(x);
    n.top = Val::px(y);
    n.width = Val::px(w);
    n.height = Val::px(h);
    return n;
}

struct Pointer {
    App app;
    Tick before = 0;
    Pointer() {
        app.insert_resource(gfx::PrimaryWindow{});
        app.add_plugins(UiPlugin{});
        app.add_plugins(TransformPlugin{});
    }
    World& w() { return app.world(); }
    Entity button(Node n, std::optional<Entity> parent = std::nullopt) {
        Entity e = w().spawn(std::move(n), Button{});
        if (parent) w().set_parent(e, *parent);
        return e;
    }
    // One frame with the cursor at `p` (none: outside the window).
    void frame(std::optional<glm::vec2> p, float wheel = 0.0f) {
        gfx::input_frame_start(w());
        w().resource_mut<gfx::CursorPosition>().position = p;
        w().resource_mut<gfx::AccumulatedMouseScroll>().delta.y = wheel;
        // The frame's button events come after the frame start, as the window
        // layer applies them.
        auto& mouse = w().resource_mut<gfx::ButtonInput<MouseButton>>();
        if (press_next) mouse.press(MouseButton::Left);
        if (release_next) mouse.release(MouseButton::Left);
        if (press_next && press_at) w().resource_mut<gfx::CursorPosition>().left_pressed_at = press_at;
        press_next = release_next = false;
        press_at.reset();
        before = w().change_tick();
        app.update();
    }
    bool press_next = false, release_next = false;
    std::optional<glm::vec2> press_at;
    void press() { press_next = true; }
    // A press that went down at `where`, the pointer moving on within the frame.
    void press_at_then_move(glm::vec2 where) {
        press_next = true;
        press_at = where;
    }
    void release() { release_next = true; }
    Interaction of(Entity e) { return *w().get<Interaction>(e); }
    std::size_t changed() { return query<Entity, Changed<Interaction>>(w(), before).count(); }
};

}  // namespace

TEST(Pointer, TheTopmostNodeTakesThePointer) {
    Pointer p;
    Entity under = p.button(at(0, 0, 100, 100));
    Entity over = p.button(at(50, 50, 100, 100));  // spawned later: on top
    Entity raised = p.button(at(200, 0, 100, 100));
    p.w().insert(raised, ZIndex{2});
    Entity lowered = p.button(at(250, 0, 100, 100));
    p.frame(std::nullopt);
    struct Case {
        glm::vec2 cursor;
        std::optional<Entity> hovered;
    } cases[] = {
        {{10, 10}, under}, {{75, 75}, over}, {{120, 120}, over}, {{400, 400}, std::nullopt},
    };
    for (const auto& c : cases) {
        p.frame(c.cursor);
        for (Entity e : {under, over}) {
            EXPECT_EQ(p.of(e), c.hovered && *c.hovered == e ? Interaction::Hovered : Interaction::None)
                << c.cursor.x << "," << c.cursor.y;
        }
    }
    // Roots stack by spawn order; a ZIndex only orders siblings, so a root's
    // ZIndex does not lift it over a later root.
    p.frame(glm::vec2{260, 10});
    EXPECT_EQ(p.of(lowered), Interaction::Hovered);
    EXPECT_EQ(p.of(raised), Interaction::None);
    p.w().insert(raised, GlobalZIndex{1});
    p.frame(glm::vec2{260, 10});
    p.frame(glm::vec2{260, 10});
    EXPECT_EQ(p.of(raised), Interaction::Hovered);
    EXPECT_EQ(p.of(lowered), Interaction::None);
}

TEST(Pointer, LabelsPassToTheirButtonPanelsBlockAndIgnorePointerPasses) {
    Pointer p;
    Entity b = p.button(at(0, 0, 200, 50));
    Entity label = p.w().spawn(at(10, 10, 50, 20));
    p.w().set_parent(label, b);
    Entity panel = p.w().spawn(at(100, 0, 200, 200));  // a later root over b's right half
    p.frame(std::nullopt);
    p.frame(glm::vec2{20, 20});
    EXPECT_EQ(p.of(b), Interaction::Hovered);
    p.frame(glm::vec2{150, 20});
    EXPECT_EQ(p.of(b), Interaction::None);
    p.w().insert(panel, IgnorePointer{});
    p.frame(glm::vec2{150, 20});
    EXPECT_EQ(p.of(b), Interaction::Hovered);
    // Hidden nodes take no pointer.
    p.w().insert(b, Visibility::Hidden);
    p.frame(glm::vec2{20, 20});
    p.frame(glm::vec2{20, 20});
    EXPECT_EQ(p.of(b), Interaction::None);
}

TEST(Pointer, ClippedNodesAreHitOnlyInsideTheirClip) {
    Pointer p;
    Node list = at(0, 0, 100, 100);
    list.overflow = Overflow::scroll_y();
    list.flex_direction = FlexDirection::Column;
    Entity l = p.w().spawn(list);
    std::vector<Entity> rows;
    for (int i = 0; i < 4; ++i) {
        Node row;
        row.height = Val::px(60);
        row.flex_shrink = 0;
        rows.push_back(p.button(row, l));
    }
    p.frame(std::nullopt);
    p.frame(glm::vec2{10, 110});  // row 1 reaches to 120, but the list is cut at 100
    for (Entity r : rows) EXPECT_EQ(p.of(r), Interaction::None);
    p.frame(glm::vec2{10, 90});
    EXPECT_EQ(p.of(rows[1]), Interaction::Hovered);

    // Two notches down over the list scroll it 48 px; layout clamps at 140.
    p.frame(glm::vec2{10, 90}, -2.0f);
    ASSERT_NE(p.w().get<ScrollPosition>(l), nullptr);
    EXPECT_FLOAT_EQ(p.w().get<ScrollPosition>(l)->offset.y, 48.0f);
    p.frame(glm::vec2{10, 90}, -10.0f);
    EXPECT_FLOAT_EQ(p.w().get<ScrollPosition>(l)->offset.y, 140.0f);
    p.frame(glm::vec2{10, 90});  // 90 + 140 = 230: row 3
    EXPECT_EQ(p.of(rows[3]), Interaction::Hovered);
}

TEST(Pointer, PressedWhileTheButtonPressedOnItIsHeldAndChangesOnlyOnChange) {
    Pointer p;
    Entity a = p.button(at(0, 0, 50, 50));
    Entity b = p.button(at(100, 0, 50, 50));
    p.frame(std::nullopt);
    p.frame(glm::vec2{10, 10});
    EXPECT_EQ(p.of(a), Interaction::Hovered);
    EXPECT_EQ(p.changed(), 1u);
    p.frame(glm::vec2{12, 10});  // still over a: nothing written
    EXPECT_EQ(p.changed(), 0u);
    p.press();
    p.frame(glm::vec2{12, 10});
    EXPECT_EQ(p.of(a), Interaction::Pressed);
    EXPECT_EQ(p.changed(), 1u);
    p.frame(glm::vec2{110, 10});  // held while wandering over b
    EXPECT_EQ(p.of(a), Interaction::Pressed);
    EXPECT_EQ(p.of(b), Interaction::Hovered);
    p.release();
    p.frame(glm::vec2{110, 10});
    EXPECT_EQ(p.of(a), Interaction::None);
    EXPECT_EQ(p.of(b), Interaction::Hovered);
    // Pressed outside, then moved onto a while held: hovered, not pressed.
    p.press();
    p.frame(glm::vec2{300, 300});
    p.frame(glm::vec2{10, 10});
    EXPECT_EQ(p.of(a), Interaction::Hovered);
    p.release();

    // A locked cursor clears every interaction.
    p.frame(glm::vec2{10, 10});
    p.w().resource_mut<gfx::CursorOptions>().grab = gfx::CursorGrab::Locked;
    p.press();
    p.frame(glm::vec2{10, 10});
    EXPECT_EQ(p.of(a), Interaction::None);
    EXPECT_EQ(p.of(b), Interaction::None);
}

// A slow frame may carry a press and a move on: the press takes what lay
// under the pointer as it went down, the hover follows where it is now.
TEST(Pointer, APressTakesTheNodeWhereItWentDownThoughThePointerMovedOn) {
    Pointer p;
    Entity a = p.button(at(0, 0, 50, 50));
    Entity b = p.button(at(100, 0, 50, 50));
    struct Case {
        const char* what;
        glm::vec2 down, now;
        Interaction a, b;
    };
    const Case cases[] = {
        {"down on a, moved to b", {10, 10}, {110, 10}, Interaction::Pressed, Interaction::Hovered},
        {"down on b, moved to a", {110, 10}, {10, 10}, Interaction::Hovered, Interaction::Pressed},
        {"down between them, moved to a", {75, 10}, {10, 10}, Interaction::Hovered, Interaction::None},
        {"down on a, stayed", {10, 10}, {10, 10}, Interaction::Pressed, Interaction::None},
    };
    for (const Case& c : cases) {
        p.frame(std::nullopt);
        p.press_at_then_move(c.down);
        p.frame(c.now);
        EXPECT_EQ(p.of(a), c.a) << c.what;
        EXPECT_EQ(p.of(b), c.b) << c.what;
        // The record lasts the frame of the press only.
        p.frame(c.now);
        EXPECT_EQ(p.w().resource<gfx::CursorPosition>().left_pressed_at, std::nullopt) << c.what;
        p.release();
        p.frame(std::nullopt);
    }
}
