/*
 * Turns the cursor, left button and wheel into an Interaction on each Button and an offset on
 * scroll nodes. update_ui_interaction scales the cursor to UI pixels, asks ui_hit for the topmost
 * node there, and climbs the parents from it, once to a button and once to a scroll node.
 * PointerState carries the held button from frame to frame, so the step has to run in the frame of
 * a press to catch it.
 */
#include "whorl/ui/interaction.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <glm/common.hpp>

#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"

namespace whorl::ui {

namespace {

// Who the left button went down on, until it is released.
struct PointerState {
    std::optional<Entity> pressed_on;
};

std::optional<Entity> parent_of(const World& w, Entity e) {
    const Parent* p = w.get<Parent>(e);
    if (p == nullptr) return std::nullopt;
    return p->entity;
}

template <class Pred>
std::optional<Entity> self_or_ancestor(const World& w, Entity e, Pred&& pred) {
    std::optional<Entity> at = e;
    // The step limit ends the climb if the parent links ever form a loop.
    for (std::size_t guard = 0; at && guard < 100000; ++guard) {
        if (pred(*at)) return at;
        at = parent_of(w, *at);
    }
    return std::nullopt;
}

void set_interaction(World& w, Entity e, Interaction to) {
    // Mutable access is taken only for a different value, after a look through the const getter.
    const Interaction* now = w.get<Interaction>(e);
    if (now == nullptr) {
        w.insert(e, to);
    } else if (*now != to) {
        *w.get_mut<Interaction>(e) = to;
    }
}

}  // namespace

std::optional<Entity> ui_hit(World& w, glm::vec2 point) {
    struct Hit {
        std::uint32_t stack;
        Entity e;
    };
    std::vector<Hit> under;
    query<Entity, const ComputedNode&>(w).for_each([&](Entity e, const ComputedNode& cn) {
        if (!cn.laid_out || !cn.box.contains(point)) return;
        if (cn.clip && !cn.clip->contains(point)) return;
        under.push_back({cn.stack_index, e});
    });
    std::sort(under.begin(), under.end(), [](const Hit& a, const Hit& b) { return a.stack > b.stack; });
    // Visibility is checked here, topmost first, so the search stops at the first node accepted.
    // An IgnorePointer node is passed over alone; its children stand in the list on their own.
    for (const Hit& h : under) {
        if (!node_shown(w, h.e) || w.has<IgnorePointer>(h.e)) continue;
        return h.e;
    }
    return std::nullopt;
}

void update_ui_interaction(World& w) {
    auto& state = w.init_resource<PointerState>();
    std::optional<Entity> pressed_on = state.pressed_on;

    const auto* cursor = w.get_resource<gfx::CursorPosition>();
    const auto* opts = w.get_resource<gfx::CursorOptions>();
    const auto* mouse = w.get_resource<gfx::ButtonInput<gfx::MouseButton>>();
    const bool locked = opts != nullptr && opts->grab == gfx::CursorGrab::Locked;
    float scale = 1.0f;
    if (const auto* s = w.get_resource<UiScale>(); s && s->value > 0.0f) scale = s->value;

    std::optional<Entity> hit;
    // At a scale of 1.5 a cursor at 300 is at 200 in UI pixels, the unit of the node boxes.
    if (!locked && cursor != nullptr && cursor->position) hit = ui_hit(w, *cursor->position / scale);
    std::optional<Entity> hovered;
    if (hit) hovered = self_or_ancestor(w, *hit, [&](Entity e) { return w.has<Button>(e); });

    const bool left_down = mouse != nullptr && mouse->pressed(gfx::MouseButton::Left);
    const bool left_went_down = mouse != nullptr && mouse->just_pressed(gfx::MouseButton::Left);
    // The old press is dropped before a new one is read, so a press that is already released
    // within the frame still shows as Pressed for one frame.
    if (locked || !left_down) pressed_on.reset();
    // The press takes what lay under the pointer as the button went down;
    // the pointer may have moved on within the frame.
    if (left_went_down) {
        std::optional<Entity> under = hovered;
        if (!locked && cursor != nullptr && cursor->left_pressed_at && cursor->left_pressed_at != cursor->position) {
            under.reset();
            if (auto at = ui_hit(w, *cursor->left_pressed_at / scale))
                under = self_or_ancestor(w, *at, [&](Entity e) { return w.has<Button>(e); });
        }
        if (under) pressed_on = under;
    }
    // The held button may have been despawned since the press.
    if (pressed_on && !w.is_alive(*pressed_on)) pressed_on.reset();

    // Taken as a list first, since set_interaction may insert a component into the entities being
    // walked.
    std::vector<Entity> buttons = query<Entity, With<Button>>(w).entities();
    for (Entity e : buttons) {
        Interaction to = Interaction::None;
        if (!locked) {
            // Another button under the pointer still reads Hovered while the first one is held.
            if (pressed_on && *pressed_on == e) to = Interaction::Pressed;
            else if (hovered && *hovered == e) to = Interaction::Hovered;
        }
        set_interaction(w, e, to);
    }

    // The wheel scrolls the nearest scroll node under the pointer.
    const auto* wheel = w.get_resource<gfx::AccumulatedMouseScroll>();
    if (hit && wheel != nullptr && (wheel->delta.x != 0.0f || wheel->delta.y != 0.0f)) {
        auto target = self_or_ancestor(w, *hit, [&](Entity e) {
            const Node* n = w.get<Node>(e);
            return n != nullptr && (n->overflow.y == OverflowAxis::Scroll || n->overflow.x == OverflowAxis::Scroll);
        });
        if (target) {
            const Node& n = *w.get<Node>(*target);
            // The sign is turned: a delta.y of -2 adds 48 to the offset. An axis that does not
            // scroll gets 0.
            glm::vec2 by{n.overflow.x == OverflowAxis::Scroll ? -wheel->delta.x * kScrollLinePx : 0.0f,
                         n.overflow.y == OverflowAxis::Scroll ? -wheel->delta.y * kScrollLinePx : 0.0f};
            // A wheel without a sideways axis scrolls a sideways-only list.
            if (n.overflow.y != OverflowAxis::Scroll && by.x == 0.0f) by.x = -wheel->delta.y * kScrollLinePx;
            // The offset is held at 0 or above here; a node scrolled for the first time gets its
            // ScrollPosition now.
            if (ScrollPosition* sp = w.get_mut<ScrollPosition>(*target)) {
                sp->offset = glm::max(sp->offset + by, glm::vec2(0.0f));
            } else {
                w.insert(*target, ScrollPosition{glm::max(by, glm::vec2(0.0f))});
            }
        }
    }
    w.resource_mut<PointerState>().pressed_on = pressed_on;
}

}  // namespace whorl::ui
