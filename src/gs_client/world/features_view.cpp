/*
 * Gives each simulated door, trap and altar a visible body and moves that body to match the
 * simulation. features_view_spawn finds newly added features by change tick, spawns a root per
 * feature and lets Spawn dress it from the blueprint parts table, or from plain boxes when the
 * class or one of its models is missing. Either way the moving piece carries a Part holding the
 * feature's id, and features_view_traps later uses that id to read the door, trap or altar and
 * pose the piece. Simulation sizes are in centimetres with z up, while the bodies are in metres
 * with y up.
 */
#include "gs_client/world/features_view.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gs_client/core/light_power.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

using whorl::Transform;
using whorl::Visibility;
using whorl::gfx::Mesh3d;
using whorl::gfx::MeshMaterial3d;
using whorl::gfx::StandardMaterial;
namespace gfx = whorl::gfx;

constexpr float kPi = 3.14159265f;

// What the spawner last saw, so that features added later are found.
struct FeaturesViewSeen {
    // Change tick up to which added features have been handled. It starts at 0, so the first call
    // also picks up features that existed before it.
    whorl::Tick tick = 0;
};

// Indexed by the raw trap_type, which Spawn::trap also casts to gs_sim::TrapType, so the order
// here must follow that enum.
constexpr std::array<std::string_view, 3> kTrapClasses = {"BP_Trap_FloorSpikes", "BP_Trap_SwingBlade",
                                                          "BP_Trap_FireStatue_02"};
// Class names, labels and colours of altars are three parallel arrays indexed by altar_type; a new
// type needs an entry at the same position in all three.
constexpr std::array<std::string_view, 5> kAltarClasses = {"BP_Altar_Attack", "BP_Altar_Defend", "BP_Altar_Heal",
                                                           "BP_Altar_Clarity", "BP_Altar_Speed"};
constexpr std::array<std::string_view, 5> kAltarLabels = {"Attack blessing", "Defence blessing", "Healing blessing",
                                                          "Energy blessing", "Speed blessing"};
// These are sRGB values: materials and lights need them passed through linear_of, while the world
// label hands them to Color::srgb itself.
constexpr std::array<glm::vec3, 5> kAltarColours = {glm::vec3(1.0f, 0.3f, 0.2f), glm::vec3(0.35f, 0.6f, 1.0f),
                                                    glm::vec3(0.3f, 1.0f, 0.4f), glm::vec3(0.75f, 0.45f, 1.0f),
                                                    glm::vec3(1.0f, 0.85f, 0.25f)};
constexpr glm::vec3 kFireColour{1.0f, 0.45f, 0.1f};
constexpr std::string_view kDoorClass = "BP_FantasyDungeon_Door_07";

glm::vec3 linear_of(glm::vec3 srgb) { return glm::vec3(whorl::ui::Color::srgb(srgb.r, srgb.g, srgb.b).linear); }
glm::vec4 linear_of(glm::vec3 srgb, float alpha) { return glm::vec4(linear_of(srgb), alpha); }

// Takes full edge lengths and halves them, because the cuboid is built from half extents. The
// position is relative to the parent, so moving the parent carries the box along.
whorl::Entity box(whorl::Commands& cmd, whorl::Assets<gfx::Mesh>& meshes, glm::vec3 size, MaterialHandle m,
                  glm::vec3 at, whorl::Entity parent) {
    return cmd
        .spawn(Mesh3d{meshes.add(gfx::cuboid(size * 0.5f))}, MeshMaterial3d{std::move(m)},
               Transform::from_translation(at), Visibility::Inherited)
        .set_parent(parent)
        .id();
}

// The intensity is multiplied by kLightPowerScale here, so callers pass the unscaled figure.
// Shadows stay off for these small feature lights.
whorl::Entity point_light(whorl::Commands& cmd, glm::vec3 colour, float intensity, float range, glm::vec3 at,
                          whorl::Entity parent) {
    gfx::PointLight l;
    l.color = colour;
    l.intensity = intensity * kLightPowerScale;
    l.range = range;
    l.shadows_enabled = false;
    return cmd.spawn(l, Transform::from_translation(at), Visibility::Inherited).set_parent(parent).id();
}

// The class's list when every model it names is there.
std::shared_ptr<const BlueprintPartList> usable_class(const BlueprintParts& table, const AssetExists& exists,
                                                      std::string_view name) {
    // All or nothing: a class with even one missing model gives null, so callers fall back to
    // boxes instead of showing a half-dressed feature.
    auto parts = props_view_find_exact(table, name);
    if (parts && props_view_usable(*parts, exists)) return parts;
    return nullptr;
}

}  // namespace

std::shared_ptr<const BlueprintPartList> features_view_door_class(const BlueprintParts& table, const AssetExists& exists) {
    return usable_class(table, exists, kDoorClass);
}

std::shared_ptr<const BlueprintPartList> features_view_trap_class(const BlueprintParts& table, const AssetExists& exists,
                                                                  std::uint8_t trap_type) {
    // The type indexes a fixed array, so an unknown value must leave here; callers treat the null
    // like a missing class.
    if (trap_type >= kTrapClasses.size()) return nullptr;
    return usable_class(table, exists, kTrapClasses[trap_type]);
}

std::shared_ptr<const BlueprintPartList> features_view_altar_class(const BlueprintParts& table,
                                                                   const AssetExists& exists, std::uint8_t altar_type) {
    if (altar_type >= kAltarClasses.size()) return nullptr;
    return usable_class(table, exists, kAltarClasses[altar_type]);
}

// Resolves classes through the same lookups the spawner uses, so what is preloaded is what will be
// dressed. A floor with no features returns before the parts table is touched, and a class that
// resolves to null is skipped.
void features_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan) {
    if (plan.feature_doors.empty() && plan.traps.empty() && plan.altars.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    const AssetExists exists = props_view_exists(world.resource<whorl::AssetServer>());
    auto preload = [&](const std::shared_ptr<const BlueprintPartList>& parts) {
        if (parts) props_view_preload(world, *parts);
    };
    // All feature doors share one class, so a single preload covers them, whereas traps and altars
    // are resolved by their own type.
    if (!plan.feature_doors.empty()) preload(features_view_door_class(table, exists));
    for (const gs_sim::PlannedTrap& t : plan.traps) preload(features_view_trap_class(table, exists, t.type));
    for (const gs_sim::PlannedAltar& a : plan.altars) preload(features_view_altar_class(table, exists, a.type));
}

namespace {

// Working set for one features_view_spawn call. It holds references into the world and to the
// command buffer, so it must not outlive that call, and what its builders spawn appears once the
// buffer is applied.
struct Spawn {
    whorl::World& world;
    whorl::Commands& cmd;
    whorl::Assets<gfx::Mesh>& meshes;
    whorl::Assets<StandardMaterial>& materials;
    whorl::AssetServer& server;
    const BlueprintParts& table;
    AssetExists exists;

    // Builds a door around its centre, from parts or from boxes. Both ways put a DoorHinge part on
    // the piece that turns, so the animation need not know which was used.
    void door(whorl::Entity root, gs_sim::SimId id, const gs_sim::Door& d) {
        if (auto parts = features_view_door_class(table, exists)) {
            NodeBox b{};
            if (auto leaf = props_view_find_node(*parts, "Door")) b = props_view_node_aabb(*parts, *leaf);
            // The leaf's z extent is scaled to the 3 m doorway: a depth of 1.5 gives a scale of 2.
            // The lower bound keeps the division finite for a flat box.
            const float depth = std::max(b.max.z - b.min.z, 0.01f);
            const float s = 3.0f / depth;
            Transform t;
            // A set axis means the leaf runs along x, so the model, whose width lies along z, is
            // given a quarter turn. The drop of 1.3 m is half the 2.6 m leaf height, which puts
            // the model's base at the leaf's bottom edge.
            t.rotation = d.axis != 0 ? view_ry(kPi * 0.5f) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            t.translation = {0.0f, -1.3f, 0.0f};
            t.scale = glm::vec3(s);
            const auto es = props_view_dress(cmd, server, *parts, root, t);
            // The spawned entities are indexed like the parts list, so the node's index finds its
            // entity. Without a Hinge node the door is drawn but has nothing to swing.
            if (auto hinge = props_view_find_node(*parts, "Hinge"))
                cmd.entity(es[*hinge]).insert(Part{Part::Kind::DoorHinge, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}, id});
            return;
        }
        const bool set = d.axis != 0;
        auto leaf = materials.add(dungeon_theme_material(6, 1.0f, 1.0f, server));
        auto band_m = dungeon_theme_material(5, 1.0f, 1.0f, server);
        band_m.perceptual_roughness = 0.5f;
        band_m.metallic = 0.6f;
        // The box door's hinge sits 1.5 m from the centre, at one end of the 3 m leaf, along
        // whichever axis the leaf runs.
        features_view_door_children(cmd, root, meshes, set ? glm::vec3(3.0f, 2.6f, 0.16f) : glm::vec3(0.16f, 2.6f, 3.0f),
                                    set ? glm::vec3(-1.5f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, -1.5f), set, leaf,
                                    materials.add(std::move(band_m)), id);
    }

    void trap(whorl::Entity root, gs_sim::SimId id, const gs_sim::Trap& tr) {
        // Full size in metres with the simulation's y and z swapped for the view: half extents of
        // 100, 50 and 20 cm in x, y and z give 2.0 by 0.4 by 1.0 m.
        const glm::vec3 b = glm::vec3(std::fabs(2.0f * tr.half_x), std::fabs(2.0f * tr.half_z),
                                      std::fabs(2.0f * tr.half_y)) *
                            0.01f;
        // Floor height relative to the trap's centre, which is where the root's origin lies: a
        // half_z of 50 cm puts the floor at -0.5 m.
        const float f = -tr.half_z * 0.01f;
        const glm::vec3 dir = view_normalized_or_zero({std::cos(tr.yaw), 0.0f, std::sin(tr.yaw)});
        StandardMaterial metal_m;
        metal_m.base_color = linear_of({0.32f, 0.32f, 0.34f}, 1.0f);
        metal_m.perceptual_roughness = 0.45f;
        metal_m.metallic = 0.7f;
        auto metal = materials.add(std::move(metal_m));
        // An unknown type leaves the root without children, and also keeps the switch below to
        // values the class array covers.
        if (tr.trap_type >= kTrapClasses.size()) return;
        auto parts = features_view_trap_class(table, exists, tr.trap_type);
        switch (static_cast<gs_sim::TrapType>(tr.trap_type)) {
            case gs_sim::TrapType::FloorSpikes: {
                if (parts) {
                    const auto es = props_view_dress(cmd, server, *parts, root, Transform::from_translation({0.0f, f, 0.0f}));
                    // The raised height is the node's own local y, because features_view_traps
                    // writes the local translation; the spikes sink 0.8 below it.
                    if (auto mover = props_view_find_node(*parts, "MoveNode"))
                        cmd.entity(es[*mover]).insert(
                            Part{Part::Kind::Spikes, (*parts)[*mover].translation.y, 0.8f, {1.0f, 0.0f, 0.0f}, id});
                    return;
                }
                features_view_trap_node_children(cmd, root, meshes, b.x, b.z, f, metal, id);
                return;
            }
            case gs_sim::TrapType::SwingBlade: {
                if (parts) {
                    // The pivot hangs 3.8 m above the floor. The whole model is turned so that its
                    // x axis lies along the facing, which is why the part's swing axis can stay
                    // plain x.
                    Transform t = Transform::from_translation({0.0f, f + 3.8f, 0.0f});
                    t.rotation = view_shortest_arc({1.0f, 0.0f, 0.0f}, dir);
                    const auto es = props_view_dress(cmd, server, *parts, root, t);
                    if (auto mover = props_view_find_node(*parts, "MoveNode"))
                        cmd.entity(es[*mover]).insert(Part{Part::Kind::Blade, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}, id});
                    return;
                }
                // The box blade is not turned but sized for the facing: thin along the swing axis
                // and wide across it. Facing along x gives 0.04 by 0.32 by 1.2 m.
                const glm::vec3 p = view_normalized_or_zero({dir.z, 0.0f, -dir.x});
                const glm::vec3 blade(1.0f - 0.96f * std::fabs(dir.x) + 0.2f * std::fabs(p.x), 0.32f,
                                      1.0f - 0.96f * std::fabs(dir.z) + 0.2f * std::fabs(p.z));
                // The pivot here is unrotated, so the facing itself is passed as the swing axis.
                // With a 2.8 m rod the blade's centre passes 1 m above the floor at its lowest.
                features_view_trap_mover_children(cmd, root, meshes, materials, dir, f + 3.8f, 2.8f, blade, metal, id);
                return;
            }
            case gs_sim::TrapType::FireStatue: {
                // Distance in centimetres from the trap's centre to the edge of its box along the
                // facing, plus a 30 cm gap. With yaw 0 and half_x 200 it is 230, so the statue
                // stands at x = -2.3 m, behind the burning area and facing it.
                const float d = std::fabs(std::cos(tr.yaw)) * tr.half_x + std::fabs(std::sin(tr.yaw)) * tr.half_y + 30.0f;
                // The height is that of the statue's middle: 90 cm above the floor, half of the
                // 1.8 m box body.
                const glm::vec3 at(-std::cos(tr.yaw) * d * 0.01f, (90.0f - tr.half_z) * 0.01f,
                                   -std::sin(tr.yaw) * d * 0.01f);
                auto stone = materials.add(dungeon_theme_material(1, 1.0f, 1.0f, server));
                StandardMaterial fire_m;
                fire_m.base_color = linear_of(kFireColour, 0.55f);
                fire_m.alpha_mode = gfx::AlphaMode::Blend;
                fire_m.emissive = linear_of(kFireColour) * 8.0f;
                fire_m.unlit = true;
                auto fire = materials.add(std::move(fire_m));
                if (parts) {
                    // The model is placed by its base, so it takes the floor height and not the
                    // body's middle, and its z axis is turned to the facing.
                    Transform t = Transform::from_translation({at.x, f, at.z});
                    t.rotation = view_shortest_arc({0.0f, 0.0f, 1.0f}, dir);
                    props_view_dress(cmd, server, *parts, root, t);
                }
                // Runs with or without parts, since the flame and its light are built here in both
                // cases; the flag merely leaves out the stone boxes.
                features_view_trap_children(cmd, root, meshes, parts != nullptr, at, dir, b, stone, fire,
                                            linear_of(kFireColour), id);
                return;
            }
        }
    }

    void altar(whorl::Entity root, gs_sim::SimId id, const gs_sim::Altar& a) {
        const glm::vec3 colour = features_view_altar_colour(a.altar_type);
        auto stone = materials.add(dungeon_theme_material(1, 1.0f, 1.0f, server));
        StandardMaterial glow_m;
        glow_m.base_color = linear_of(colour, 1.0f);
        glow_m.emissive = linear_of(colour) * 6.0f;
        auto glow = materials.add(std::move(glow_m));
        const auto parts = features_view_altar_class(table, exists, a.altar_type);
        // Height of the orb above the root. The box pedestal with its slab ends at 0.58 m, so an
        // orb of radius 0.16 at 0.8 floats just clear of it.
        float h = 0.8f;
        if (parts) {
            props_view_dress(cmd, server, *parts, root, Transform::from_translation({0.0f, -0.5f, 0.0f}));
            const auto vfx = props_view_find_node(*parts, "VFX");
            // The 0.5 taken off matches the lowering of the model above, so the orb lands on the
            // VFX node; without that node it hovers at 1.5 m.
            h = vfx ? props_view_node_world_transform(*parts, *vfx).translation.y - 0.5f : 1.5f;
        }
        features_view_altar_children(cmd, root, meshes, parts != nullptr, {0.8f, 1.0f, 0.8f}, h, stone, glow,
                                     linear_of(colour), id);
        WorldLabel label;
        // The label follows the simulation id and is not a child of the root, so it gets its own
        // LevelScoped below. Its offset is in simulation units, 130 cm up the z axis.
        label.follow = id;
        label.offset = {0.0f, 0.0f, 130.0f};
        label.size = 16.0f;
        label.max_distance = 2500.0f;
        const auto e = combat_view_spawn_world_label(cmd, std::string(features_view_altar_label(a.altar_type)),
                                                     whorl::ui::Color::srgb(colour.r, colour.g, colour.b), label);
        cmd.entity(e).insert(LevelScoped{});
    }
};

}  // namespace

// An unknown type falls back to the first entry, here and in the colour lookup, so an altar gets a
// label and a colour even when its class lookup gives null.
std::string_view features_view_altar_label(std::uint8_t type) {
    return kAltarLabels[type < kAltarLabels.size() ? type : 0];
}
glm::vec3 features_view_altar_colour(std::uint8_t type) {
    return kAltarColours[type < kAltarColours.size() ? type : 0];
}

float features_view_blade_angle(std::uint32_t counter, std::uint32_t active_ticks) {
    if (counter >= active_ticks) return -0.6f;
    return -0.6f * std::cos(2.0f * kPi * static_cast<float>(counter) / static_cast<float>(active_ticks));
}

// Places the hinge at p and the leaf at -p under it, so the closed leaf is centred on the root yet
// turns about its edge.
void features_view_door_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<gfx::Mesh>& meshes,
                                 glm::vec3 leaf, glm::vec3 p, bool axis_set, MaterialHandle leaf_material,
                                 MaterialHandle band_material, gs_sim::SimId id) {
    const whorl::Entity hinge =
        cmd.spawn(Part{Part::Kind::DoorHinge, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}, id}, Transform::from_translation(p),
                  Visibility::Inherited)
            .set_parent(root)
            .id();
    box(cmd, meshes, leaf, std::move(leaf_material), -p, hinge);
    // The bands are 2 cm thicker than the leaf, so they stand out 1 cm on both faces instead of
    // sharing a surface with it.
    const glm::vec3 band = axis_set ? glm::vec3(leaf.x, 0.08f, leaf.z + 0.02f) : glm::vec3(leaf.x + 0.02f, 0.08f, leaf.z);
    // Bands sit 35 percent of the leaf height below and above its middle, 0.91 m for a 2.6 m leaf;
    // taking off p cancels the hinge's own offset.
    box(cmd, meshes, band, band_material, {-p.x, -0.35f * leaf.y - p.y, -p.z}, hinge);
    box(cmd, meshes, band, band_material, {-p.x, 0.35f * leaf.y - p.y, -p.z}, hinge);
}

// Lays a 4 cm plate on the floor at y0 and hangs all spikes on one carrier, so the animation moves
// a single entity.
void features_view_trap_node_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<gfx::Mesh>& meshes,
                                      float w, float d, float y0, MaterialHandle material, gs_sim::SimId id) {
    box(cmd, meshes, {w, 0.04f, d}, material, {0.0f, y0 + 0.02f, 0.0f}, root);
    const whorl::Entity carrier =
        cmd.spawn(Part{Part::Kind::Spikes, y0, 0.58f, {1.0f, 0.0f, 0.0f}, id},
                  Transform::from_translation({0.0f, y0, 0.0f}), Visibility::Inherited)
            .set_parent(root)
            .id();
    // About one spike per 30 cm, rounded down, and at least one on a narrow trap. A width of 2 m
    // gives 6 columns.
    const int nx = std::max(1, static_cast<int>(w / 0.3f));
    const int nz = std::max(1, static_cast<int>(d / 0.3f));
    // One cone mesh is shared by all the spikes instead of adding one per spike.
    const auto cone = meshes.add(gfx::cone(0.05f, 0.6f, 32));
    for (int i = 0; i < nx; ++i) {
        for (int k = 0; k < nz; ++k) {
            // Spikes stand in the middle of equal cells across the plate: with 6 columns on 2 m
            // the first is at -0.83 m. The y of 0.3 is half the spike's length, so its base rests
            // at the carrier's origin.
            const glm::vec3 at(((static_cast<float>(i) + 0.5f) / static_cast<float>(nx)) * w - w / 2.0f, 0.3f,
                               ((static_cast<float>(k) + 0.5f) / static_cast<float>(nz)) * d - d / 2.0f);
            cmd.spawn(Mesh3d{cone}, MeshMaterial3d{material}, Transform::from_translation(at), Visibility::Inherited)
                .set_parent(carrier);
        }
    }
}

// Rod and blade are children of the pivot, which alone carries the Part, so turning the pivot
// swings both. The rod's centre hangs half its length below the pivot and the blade sits at its
// lower end.
void features_view_trap_mover_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<gfx::Mesh>& meshes,
                                       whorl::Assets<StandardMaterial>& materials, glm::vec3 axis, float pivot_y,
                                       float rod_length, glm::vec3 blade, MaterialHandle rod_material,
                                       gs_sim::SimId id) {
    const whorl::Entity pivot = cmd.spawn(Part{Part::Kind::Blade, 0.0f, 0.0f, axis, id},
                                          Transform::from_translation({0.0f, pivot_y, 0.0f}), Visibility::Inherited)
                                    .set_parent(root)
                                    .id();
    cmd.spawn(Mesh3d{meshes.add(gfx::cylinder(0.03f, rod_length * 0.5f))}, MeshMaterial3d{std::move(rod_material)},
              Transform::from_translation({0.0f, -0.5f * rod_length, 0.0f}), Visibility::Inherited)
        .set_parent(pivot);
    StandardMaterial steel;
    steel.base_color = linear_of({0.75f, 0.75f, 0.78f}, 1.0f);
    steel.metallic = 0.9f;
    steel.perceptual_roughness = 0.25f;
    box(cmd, meshes, blade, materials.add(std::move(steel)), {0.0f, -rod_length, 0.0f}, pivot);
}

// Builds the stone body and head when there is no model, then the flame, which is centred on the
// root and so fills the trap's area, not the statue.
void features_view_trap_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<gfx::Mesh>& meshes,
                                 bool has_parts, glm::vec3 q, glm::vec3 facing, glm::vec3 s, MaterialHandle stone,
                                 MaterialHandle flame_material, glm::vec3 light_colour, gs_sim::SimId id) {
    if (!has_parts) {
        box(cmd, meshes, {0.6f, 1.8f, 0.6f}, stone, q, root);
        box(cmd, meshes, {0.45f, 0.4f, 0.45f}, stone, q + 0.3f * glm::vec3(facing.x, 0.0f, facing.z) + glm::vec3(0.0f, 0.75f, 0.0f),
            root);
    }
    const whorl::Entity fire =
        cmd.spawn(Part{Part::Kind::Fire, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}, id}, Transform{}, Visibility::Hidden)
            .set_parent(root)
            .id();
    // Kept a little inside the trap's volume: 90 percent of its width and depth and 70 percent of
    // its height.
    box(cmd, meshes, {0.9f * s.x, 0.7f * s.y, 0.9f * s.z}, std::move(flame_material), glm::vec3(0.0f), fire);
    point_light(cmd, light_colour, 120000.0f, 6.0f, {0.0f, 0.3f, 0.0f}, fire);
}

// The holder for the orb and its light is built in both cases and carries the AltarOrb part, so
// hiding it when the altar is spent takes both away and leaves the pedestal.
void features_view_altar_children(whorl::Commands& cmd, whorl::Entity root, whorl::Assets<gfx::Mesh>& meshes,
                                  bool has_parts, glm::vec3 ped, float ya, MaterialHandle stone, MaterialHandle gem,
                                  glm::vec3 light_colour, gs_sim::SimId id) {
    if (!has_parts) {
        box(cmd, meshes, ped, stone, glm::vec3(0.0f), root);
        // The slab is 30 percent wider than the pedestal and rests on it: for a 1 m pedestal it
        // spans 0.50 to 0.58 m above the centre.
        box(cmd, meshes, {1.3f * ped.x, 0.08f, 1.3f * ped.z}, stone, {0.0f, 0.5f * ped.y + 0.04f, 0.0f}, root);
    }
    const whorl::Entity holder = cmd.spawn(Part{Part::Kind::AltarOrb, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}, id},
                                           Transform::from_translation({0.0f, ya, 0.0f}), Visibility::Inherited)
                                     .set_parent(root)
                                     .id();
    cmd.spawn(Mesh3d{meshes.add(gfx::ico_sphere(0.16f, 3))}, MeshMaterial3d{std::move(gem)}, Transform{},
              Visibility::Inherited)
        .set_parent(holder);
    point_light(cmd, light_colour, 40000.0f, 3.0f, glm::vec3(0.0f), holder);
}

// Matches are copied into a list first, because the steps after the query change the world and
// must not run during iteration.
void features_view_spawn(whorl::World& world) {
    auto& seen = world.init_resource<FeaturesViewSeen>();
    const whorl::Tick since = seen.tick;
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> fresh;
    whorl::query<whorl::Entity, const gs_sim::SimId&,
                 whorl::Or<whorl::Added<gs_sim::Door>, whorl::Added<gs_sim::Trap>, whorl::Added<gs_sim::Altar>>>(world,
                                                                                                              since)
        .for_each([&](whorl::Entity e, const gs_sim::SimId& id) { fresh.emplace_back(e, id); });
    // The tick is recorded and then advanced, so a feature added from here on counts as newer than
    // the recorded tick and is found by the next call, while those just listed are not built
    // twice.
    world.resource_mut<FeaturesViewSeen>().tick = world.change_tick();
    world.increment_change_tick();
    if (fresh.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    auto& server = world.resource_mut<whorl::AssetServer>();
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    Spawn s{world,
            cmd,
            whorl::detail::assets_in<gfx::Mesh>(world),
            whorl::detail::assets_in<StandardMaterial>(world),
            server,
            table,
            props_view_exists(server)};
    for (const auto& [e, id] : fresh) {
        // The root is spawned at the origin with the feature's id in ActorView; everything the
        // builders add is placed relative to it.
        const whorl::Entity root = cmd.spawn(ActorView{id}, Transform{}, Visibility::Inherited, LevelScoped{}).id();
        if (const auto* d = world.get<gs_sim::Door>(e)) {
            s.door(root, id, *d);
        } else if (const auto* t = world.get<gs_sim::Trap>(e)) {
            s.trap(root, id, *t);
        } else if (const auto* a = world.get<gs_sim::Altar>(e)) {
            s.altar(root, id, *a);
        }
    }
    // Nothing queued by the builders exists in the world until this point.
    buffer.apply(world);
}

// Poses every Part from the current state of its feature. Values are compared through read() and
// written only when they differ, so pieces at rest are not marked as changed each frame.
void features_view_traps(whorl::World& world) {
    const ViewClock clock = view_clock(world);
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    whorl::query<const Part&, whorl::Mut<Transform>, whorl::Mut<Visibility>>(world).for_each(
        [&](const Part& part, whorl::Mut<Transform> t, whorl::Mut<Visibility> vis) {
            const auto sim = gs_sim::sim_index_get(*index, part.feature);
            // A part whose feature is no longer in the index keeps its last pose; the same holds
            // below when the entity lacks the expected component.
            if (!sim) return;
            auto show = [&](bool on) { vis.set_if_neq(on ? Visibility::Inherited : Visibility::Hidden); };
            switch (part.kind) {
                case Part::Kind::DoorHinge: {
                    const auto* d = world.get<gs_sim::Door>(*sim);
                    if (!d) return;
                    const glm::quat target = d->open ? view_ry(1.6f) : identity;
                    // Closes a share of the remaining angle that grows with frame time: at 60
                    // frames a second about 13 percent. The cap at 1 makes a frame of 0.125 s or
                    // longer land on the target instead of overshooting.
                    const glm::quat r = view_slerp(t.read().rotation, target, std::min(8.0f * clock.dt, 1.0f));
                    if (r != t.read().rotation) t->rotation = r;
                    return;
                }
                case Part::Kind::Spikes: {
                    const auto* tr = world.get<gs_sim::Trap>(*sim);
                    if (!tr) return;
                    // Spikes are up for the first up_ticks of the counter and down for the rest.
                    // They use the same easing as doors but faster, arriving at once when a frame
                    // takes 0.05 s or more.
                    const float target = tr->counter < tr->up_ticks ? part.base_y : part.base_y - part.drop;
                    const float y = t.read().translation.y;
                    const float ny = y + (target - y) * std::min(20.0f * clock.dt, 1.0f);
                    if (ny != y) t->translation.y = ny;
                    return;
                }
                case Part::Kind::Blade: {
                    const auto* tr = world.get<gs_sim::Trap>(*sim);
                    if (!tr) return;
                    // The blade is not eased: its angle comes straight from the simulation's
                    // counter, so the view stays in step with the trap.
                    const glm::quat r = view_axis_angle(part.axis, features_view_blade_angle(tr->counter, tr->up_ticks));
                    if (r != t.read().rotation) t->rotation = r;
                    return;
                }
                case Part::Kind::Fire: {
                    const auto* tr = world.get<gs_sim::Trap>(*sim);
                    if (!tr) return;
                    show(tr->counter < tr->up_ticks);
                    // Flicker: the height varies by 8 percent either way with the view clock,
                    // while width and depth stay fixed.
                    const glm::vec3 s(1.0f, 1.0f + 0.08f * std::sin(23.0f * clock.t), 1.0f);
                    if (s != t.read().scale) t->scale = s;
                    return;
                }
                case Part::Kind::AltarOrb: {
                    const auto* a = world.get<gs_sim::Altar>(*sim);
                    if (!a) return;
                    show(!a->spent);
                    // The angle is the clock value itself in radians, so the orb turns steadily
                    // and needs no stored state.
                    const glm::quat r = view_ry(clock.t);
                    if (r != t.read().rotation) t->rotation = r;
                    return;
                }
            }
        });
}

}  // namespace gs_client
