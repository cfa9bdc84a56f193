#pragma once
// The parts that more than one view builds with: labels hung at a world
// point, the primitive shapes of placeholder views with the meshes and
// materials they share, and the sRGB-to-linear conversion of their colours.
//
// These sit below the combat and monster views (and the dungeon, item and
// feature views), so that none of those has to include another to hang a
// label or share a placeholder mesh. Placing and fading the labels stays with
// the combat view's label system; this unit only spawns them.
//
// The folder gs_client/views/ holds the views of actors and the first-person view: `view_parts`
// (what several views build with: `WorldLabel` and its spawn, `PlaceholderShape` and
// `PlaceholderAssets` with the one mesh per shape and material per look that every placeholder view
// shares; colours go linear through the engine's `whorl/color.hpp`), `combat_view` (`ActorView`,
// the spawner that gives each spawned actor its view and each hit its damage number, the label
// system that places world labels and the health labels, the actor follow; the combat HUD with the
// view sword and its pose in `combat_view_hud.cpp`, the projectile looks and skill area discs in
// `combat_view_areas.cpp`), `monster_view` (placeholder figures with their labels and placement,
// the automatic fight's steering; the test arena's death screen, respawn, class panel and class
// switch in `monster_view_arena.cpp`), `model_view` (the monster model table, model loading and
// binding, the root pin, the single-model viewer), `fonts` (the data's typefaces for the UI), the
// first-person clip sets and skill clips (`skill_clips`), the first-person body with the
// weapon-model table, its rebuild, animation, held-item placement, the held torch's flame and the
// switch sounds' animation data (`fp_body`, the animation in `fp_body_animate.cpp`), the weapon
// model on the view sword with the developer weapon triggers (`weapon_view`), the floor collapse's
// decals and falling meshes (`collapse_view`), the staff's energy bar, casts, beams, hits and burns
// (`staff_view`, its own plugin), and the flask and torch keys, landing effects, fire-ground
// decals, lit torches, rising walls, automatic drivers and the glass and blood material overrides
// (`throwables_view`).
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/world.hpp"

namespace gs_client {

// ---- world labels

// A text hanging at a world point, drawn as flat UI text.
struct WorldLabel {
    // Hangs at this object's simulated position when set.
    std::optional<gs_sim::SimId> follow;
    // Fades, rises and removes itself after this many seconds when set.
    std::optional<float> lifetime;
    // Added to the base point, cm in simulation axes.
    glm::vec3 offset{0.0f};
    float age = 0.0f;
    // cm climbed over the lifetime.
    float rise = 0.0f;
    // Font size in UI pixels; also centres the text.
    float size = 20.0f;
    // Hidden beyond this distance from the camera, cm.
    float max_distance = 2500.0f;
    // The actor a damage number hangs over: like a followed actor's, its
    // body never hides the label (the number starts inside a tall body).
    std::optional<gs_sim::SimId> over;
};

// Spawns a hidden label entity; the label system places and shows it.
whorl::Entity combat_view_spawn_world_label(whorl::Commands& cmd, std::string text,
                                            whorl::ui::Color colour, WorldLabel label);

// ---- placeholder shapes

// A primitive mesh by its shape and sizes (metres): the key under which
// placeholder views share one mesh.
struct PlaceholderShape {
    enum Kind : std::uint8_t { Capsule, Cylinder, Cuboid, IcoSphere, Cone, UvSphere };
    Kind kind = Cuboid;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    auto operator<=>(const PlaceholderShape&) const = default;
    static PlaceholderShape capsule(float radius, float half_length) { return {Capsule, radius, half_length, 0}; }
    static PlaceholderShape cylinder(float radius, float half_height) { return {Cylinder, radius, half_height, 0}; }
    static PlaceholderShape cuboid(glm::vec3 half) { return {Cuboid, half.x, half.y, half.z}; }
    static PlaceholderShape ico_sphere(float radius) { return {IcoSphere, radius, 0, 0}; }
    static PlaceholderShape cone(float radius, float height) { return {Cone, radius, height, 0}; }
    static PlaceholderShape uv_sphere(float radius) { return {UvSphere, radius, 0, 0}; }
    whorl::gfx::Mesh build() const;
};

// The meshes and materials of placeholder figures and bodies, made the first
// time a shape or a look is asked for and shared by every later view: a fight
// of a hundred figures holds a few dozen assets rather than a thousand, and
// spawning a view allocates no mesh. Materials are keyed by a look's name
// ("wood", "Rat/skin", ...). The handles are strong: the shared assets stay
// for the life of the world.
struct PlaceholderAssets {
    std::map<PlaceholderShape, whorl::Handle<whorl::gfx::Mesh>> meshes;
    std::map<std::string, whorl::Handle<whorl::gfx::StandardMaterial>, std::less<>> materials;

    whorl::Handle<whorl::gfx::Mesh> mesh(whorl::Assets<whorl::gfx::Mesh>& store, PlaceholderShape shape);
    whorl::Handle<whorl::gfx::StandardMaterial> material(
        whorl::Assets<whorl::gfx::StandardMaterial>& store, std::string_view look,
        const std::function<whorl::gfx::StandardMaterial()>& make);
};
// The world's shared placeholder assets, inserted on first use.
PlaceholderAssets& placeholder_assets(whorl::World& world);

}  // namespace gs_client
