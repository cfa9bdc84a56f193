#pragma once
// Hinged doors seen in the world: the class's parts turned at "Hinge" and
// "Hinge1", or one wooden box per leaf for a class the table lacks. The
// leaves follow the simulation's opening fraction through its smoothstep.
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/world/props_view.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct FloorPlan;
struct SwingDoorDef;
}

namespace gs_client {

// A hinge of a swing door and its turning sense.
struct SwingHinge {
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};
    gs_sim::SimId door;
    float side = 1.0f;
};

// The hinge's turn about the view's Y axis (radians) at opening fraction t.
float swing_door_view_angle(float swing_angle_degrees, float t, float side, float direction);

// The parts a door of `def` is shown with, when its class is usable.
std::shared_ptr<const BlueprintPartList> swing_door_view_class(const BlueprintParts& table, const AssetExists& exists,
                                                               const gs_sim::SwingDoorDef& def);
// Asks for the models of the plan's hinged doors, as the level is built.
void swing_door_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan);

void swing_door_view_spawn(whorl::World& world);
void swing_door_view_update(whorl::World& world);

}  // namespace gs_client
