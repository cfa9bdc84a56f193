#pragma once
// Pointer interaction: which button the cursor is over or pressing, and
// wheel scrolling of scroll nodes.
//
//   void tint(Query<const ui::Interaction&, ui::ImageNode&, Changed<ui::Interaction>> q) { ... }
//
// At the start of each frame the cursor is hit-tested against the shown,
// laid-out nodes from the top of the drawing order down, each inside its
// clips. The first node hit that is not `IgnorePointer` takes the pointer:
// nodes below it see nothing. The nearest `Button` at or above that node is
// Hovered, or Pressed while the left button that went down on it is held
// (also when the cursor wanders off meanwhile). `Interaction` is written only
// when it changes, so `Changed<Interaction>` means a real change. While the
// cursor is locked or outside the window every button is None. The wheel
// scrolls the nearest scroll node at or above the node hit.
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace whorl::ui {

// Marks a node that takes part in pointer interaction; it gets `Interaction`.
struct Button {};

enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// UI pixels one wheel notch scrolls.
inline constexpr float kScrollLinePx = 24.0f;

// The frame-start step (the UI plugin runs it in PreFrame).
void update_ui_interaction(World& world);

// The topmost node that takes the pointer at `point` (UI pixels), if any.
std::optional<Entity> ui_hit(World& world, glm::vec2 point);

}  // namespace whorl::ui
