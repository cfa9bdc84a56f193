#pragma once
// The UI plugin: layout of the node trees after each frame, pointer
// interaction at the start of the next.
//
//   app.add_plugins(ui::UiPlugin{});
//
// Layout runs in PostFrame, and only for the trees in which a node, text or
// image was added, changed or removed, or for all of them when the viewport or
// `UiScale` changed. It writes `ComputedNode` only where the result differs,
// so `Changed<ComputedNode>` means a node really moved. Drawing order is
// decided there too: roots and nodes with a `GlobalZIndex` are stacking
// contexts ordered by that index, then by spawn order; inside one, children
// follow their parent in spawn order, sorted stably by `ZIndex`.
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace whorl::ui {

struct UiPlugin : Plugin {
    void build(App& app) override;
};

// The viewport in UI pixels: the primary window's logical size over
// `UiScale`; none without a window.
std::optional<glm::vec2> ui_viewport(const World& world);

// Lays out the trees that changed and writes `ComputedNode`.
void update_ui_layout(World& world);

// Whether a node is shown: its propagated visibility when it has one, else
// the nearest own Hidden or Visible on the path up.
bool node_shown(const World& world, Entity e);

// The nodes in drawing order (bottom first), shown or not: the stacking
// contexts in their order, each with its members.
std::vector<Entity> ui_stack(World& world);
// The stacking contexts (roots and nodes with a `GlobalZIndex`), bottom first.
std::vector<Entity> ui_contexts(World& world);
// The stacking context a node belongs to.
Entity ui_context_of(const World& world, Entity e);
// Appends a context's members in drawing order (the context first).
void ui_context_members(World& world, Entity context, std::vector<Entity>& out);

}  // namespace whorl::ui
