#pragma once
// The level's traps, altars and feature doors seen in the world.
//
// Each new feature gets one `LevelScoped` root; its body comes from the
// blueprint parts table when the class's models are all there, else from the
// simple builders below. The moving pieces carry `Part`, which the motion
// system recomputes from the simulation every frame: hinges swing toward the
// door's state, spikes rise and sink with the trap's cycle, the blade sweeps,
// the flame burns while the trap is active and the altar's orb turns until
// the blessing is taken.
#include <cstdint>
#include <memory>
#include <optional>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gs_client/world/props_view.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct FloorPlan;
}

namespace gs_client {

// A moving piece of a feature body and the feature that drives it.
struct Part {
    enum class Kind : std::uint8_t { DoorHinge = 0, Spikes = 1, Blade = 2, Fire = 3, AltarOrb = 4 };
    Kind kind = Kind::DoorHinge;
    // Spikes: the raised height and how far they sink, metres.
    float base_y = 0.0f;
    float drop = 0.0f;
    // Blade: the swing axis in the parent's frame.
    glm::vec3 axis{1.0f, 0.0f, 0.0f};
    gs_sim::SimId feature;
};

using MaterialHandle = whorl::Handle<whorl::gfx::StandardMaterial>;

// ---- the simple bodies (each spawns under `root` in a fixed order)

// A door leaf on its hinge (`Part` DoorHinge) with two bands across it.
void features_view_door_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<whorl::gfx::Mesh>& meshes,
                                 glm::vec3 leaf, glm::vec3 hinge, bool axis_set, MaterialHandle leaf_material,
                                 MaterialHandle band_material, gs_sim::SimId id);
// A plate and a grid of cones on the spike carrier (`Part` Spikes, drop 0.58).
void features_view_trap_node_children(whorl::Commands& cmd, whorl::Entity root,
                                      whorl::Assets<whorl::gfx::Mesh>& meshes, float width, float depth,
                                      float base_y, MaterialHandle material, gs_sim::SimId id);
// A pivot (`Part` Blade) with a rod and a steel blade hanging from it.
void features_view_trap_mover_children(whorl::Commands& cmd, whorl::Entity root,
                                       whorl::Assets<whorl::gfx::Mesh>& meshes,
                                       whorl::Assets<whorl::gfx::StandardMaterial>& materials, glm::vec3 axis,
                                       float pivot_y, float rod_length, glm::vec3 blade, MaterialHandle rod_material,
                                       gs_sim::SimId id);
// The statue's column and head (only without blueprint parts), then the
// hidden fire (`Part` Fire) with its flame box and light.
void features_view_trap_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<whorl::gfx::Mesh>& meshes,
                                 bool has_parts, glm::vec3 base, glm::vec3 facing, glm::vec3 flame,
                                 MaterialHandle stone, MaterialHandle flame_material, glm::vec3 light_colour,
                                 gs_sim::SimId id);
// The pedestal and slab (only without blueprint parts), then the orb holder
// (`Part` AltarOrb) at `part_height` with its gem and light.
void features_view_altar_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<whorl::gfx::Mesh>& meshes,
                                  bool has_parts, glm::vec3 pedestal, float part_height, MaterialHandle stone,
                                  MaterialHandle gem, glm::vec3 light_colour, gs_sim::SimId id);

// The parts a feature door, a trap of `trap_type` and an altar of
// `altar_type` are shown with, when their class is usable; none for a body
// of the simple builders.
std::shared_ptr<const BlueprintPartList> features_view_door_class(const BlueprintParts& table, const AssetExists& exists);
std::shared_ptr<const BlueprintPartList> features_view_trap_class(const BlueprintParts& table, const AssetExists& exists,
                                                                  std::uint8_t trap_type);
std::shared_ptr<const BlueprintPartList> features_view_altar_class(const BlueprintParts& table,
                                                                   const AssetExists& exists, std::uint8_t altar_type);

// Asks for the models of the plan's feature doors, traps and altars, as the
// level is built.
void features_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan);

// The altar's label text and sRGB colour by type; the first row for others.
std::string_view features_view_altar_label(std::uint8_t type);
glm::vec3 features_view_altar_colour(std::uint8_t type);

// The blade's angle (radians) at a point of the trap's cycle.
float features_view_blade_angle(std::uint32_t counter, std::uint32_t active_ticks);

// Per frame: bodies for new features, then the moving pieces.
void features_view_spawn(whorl::World& world);
void features_view_traps(whorl::World& world);

}  // namespace gs_client
