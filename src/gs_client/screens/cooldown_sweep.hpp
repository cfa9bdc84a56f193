#pragma once
// The cooldown disc of a skill slot: a UI material whose fragment program
// shades the share of the turn still to run, ending at 12 o'clock, so that
// the cleared sector grows clockwise from 12 o'clock as the cooldown runs.
//
//   app.add_plugins(&cooldown_sweep_plugin);
//   world.spawn(node, cooldown_sweep_node(world, Sweep{}), CooldownSweep{});
//
// The parameters are the node's own (std140, two vec4s): `left.x` the share
// still to run (1 just used, 0 ready), `color` the shade's RGBA.
#include <string_view>

#include <glm/vec4.hpp>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

// The material's uniform block: `left` (only x is read) and `color`.
struct Sweep {
    glm::vec4 left{0.0f};
    glm::vec4 color{0.0f, 0.0f, 0.0f, 0.9f};
    bool operator==(const Sweep&) const = default;
};
static_assert(sizeof(Sweep) == 8 * sizeof(float), "two std140 vec4s");

// A slot's disc: its own sweep values, mirrored into the node's material
// parameters by `cooldown_sweep_write`.
struct CooldownSweep {
    Sweep sweep;
};

// The one material every disc draws with (a resource).
struct CooldownSweepMaterial {
    whorl::Handle<whorl::gfx::UiMaterial> material;
};

// The material node of a disc with these values.
whorl::ui::UiMaterialNode cooldown_sweep_node(const whorl::World& world, const Sweep& sweep);

// Sets `left.x` of a disc when it moves by more than 0.001; true when written.
bool cooldown_sweep_write(whorl::World& world, whorl::Entity disc, float left);

// Registers the material (and the UI material collection when the renderer
// has not yet).
void cooldown_sweep_plugin(whorl::App& app);

}  // namespace gs_client
