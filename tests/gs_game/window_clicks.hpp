// Clicks on the program's menu buttons as a player makes them, through the
// window layer's injected input (the platform's own event queue).
#pragma once

#include <optional>

#include <glm/vec2.hpp>

#include "gs_client/screens/menus.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"

namespace window_clicks {

// The centre of the first shown button whose action passes `want`, in window pixels.
template <class Want>
std::optional<glm::vec2> button_where(whorl::World& world, Want&& want) {
    std::optional<glm::vec2> at;
    whorl::query<whorl::Entity, const gs_client::MenuButton&, const whorl::ui::ComputedNode&>(world).for_each(
        [&](whorl::Entity e, const gs_client::MenuButton& b, const whorl::ui::ComputedNode& n) {
            if (at || !want(b.action) || !n.laid_out || n.box.size.x <= 0.0f) return;
            if (!whorl::ui::node_shown(world, e)) return;
            at = n.box.min + n.box.size * 0.5f;
        });
    const auto* scale = world.get_resource<whorl::ui::UiScale>();
    if (at && scale) *at *= scale->value;
    return at;
}

inline std::optional<glm::vec2> button_at(whorl::World& world, gs_client::MenuAction::Kind kind) {
    return button_where(world, [&](const gs_client::MenuAction& a) { return a.kind == kind; });
}

inline std::optional<glm::vec2> button_at(whorl::World& world, const gs_client::MenuAction& action) {
    return button_where(world, [&](const gs_client::MenuAction& a) { return a == action; });
}

// Clicks at `at` once it is known: a move onto it, down, and up a few frames
// later; `wait` counts the frames of the click (0 between clicks). True once
// the click is over. The pointer is moved onto the button again with the
// press and the release: the display server's own enter and leave events may
// come at any frame under load and move the cursor off it in between.
// With `then`, the pointer moves on there in the frame of the press, as a
// quick hand does within one slow frame.
inline bool click(whorl::World& world, int& wait, std::optional<glm::vec2> at,
                  std::optional<glm::vec2> then = std::nullopt) {
    using whorl::gfx::InjectedInput;
    if (wait == 0) {
        if (!at) return false;
        world.resource_mut<InjectedInput>().events.emplace_back(InjectedInput::Motion{*at, {0.0f, 0.0f}});
        wait = 1;
        return false;
    }
    auto& events = world.resource_mut<InjectedInput>().events;
    if ((wait == 3 || wait == 5) && at) events.emplace_back(InjectedInput::Motion{*at, {0.0f, 0.0f}});
    if (wait == 3 && at) events.emplace_back(InjectedInput::Button{{}, true});
    if (wait == 3 && at && then) events.emplace_back(InjectedInput::Motion{*then, {0.0f, 0.0f}});
    if (wait == 5) events.emplace_back(InjectedInput::Button{{}, false});
    if (++wait <= 8) return false;
    wait = 0;
    return true;
}

}  // namespace window_clicks
