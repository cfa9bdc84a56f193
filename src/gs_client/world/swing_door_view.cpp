/*
 * Gives each newly added simulation door a set of view entities, then copies the door's opening
 * onto them as hinge rotations. Preload and spawn pick a door's parts through the same class
 * lookup, so the models asked for early are the ones shown later. Spawn tags each turning entity
 * with SwingHinge, which holds the door's id, the rest rotation and the turning sense. Update
 * works from those tags alone and treats dressed models and plain boxes alike.
 */
#include "gs_client/world/swing_door_view.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

using whorl::Transform;
using whorl::Visibility;
namespace gfx = whorl::gfx;

// Change tick up to which spawn has already looked for added doors; it starts at 0, so the first
// call takes in every door present.
struct SwingDoorViewSeen {
    whorl::Tick tick = 0;
};

}  // namespace

// Smoothstep easing of t, scaled to the swing angle and signed by side and direction. With 90
// degrees, side 1 and direction 1, t = 0.25 gives e = 2.5 * 0.0625 = 0.156, about -14 degrees, and
// t = 1 gives -90. t is not clamped here, so it has to arrive within 0..1.
float swing_door_view_angle(float swing_angle_degrees, float t, float side, float direction) {
    const float e = (3.0f - 2.0f * t) * t * t;
    return -(swing_angle_degrees * kViewDegToRad * e * side * direction);
}

std::shared_ptr<const BlueprintPartList> swing_door_view_class(const BlueprintParts& table, const AssetExists& exists,
                                                               const gs_sim::SwingDoorDef& def) {
    return props_view_find_usable_exact(table, exists, def.name);
}

void swing_door_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan) {
    if (plan.doors.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    const AssetExists exists = props_view_exists(world.resource<whorl::AssetServer>());
    for (const gs_sim::LayoutDoor& d : plan.doors) {
        const auto def = gs_sim::feature_swing_door_def(world, d.package);
        if (!def) continue;
        if (const auto parts = swing_door_view_class(table, exists, *def)) props_view_preload(world, *parts);
    }
}

void swing_door_view_spawn(whorl::World& world) {
    auto& seen = world.init_resource<SwingDoorViewSeen>();
    const whorl::Tick since = seen.tick;
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> fresh;
    whorl::query<whorl::Entity, const gs_sim::SimId&, whorl::Added<gs_sim::SwingDoor>>(world, since)
        .for_each([&](whorl::Entity e, const gs_sim::SimId& id) { fresh.emplace_back(e, id); });
    // Recorded before the world's tick is advanced, so a door added after this call carries a
    // later tick and is found next time, while those in `fresh` are not spawned twice.
    world.resource_mut<SwingDoorViewSeen>().tick = world.change_tick();
    world.increment_change_tick();
    if (fresh.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    auto& server = world.resource_mut<whorl::AssetServer>();
    const AssetExists exists = props_view_exists(server);
    auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
    auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (const auto& [e, id] : fresh) {
        const auto* door = world.get<gs_sim::SwingDoor>(e);
        if (!door || !door->def) continue;
        const auto* pos = world.get<whorl::physics::Position>(e);
        const whorl::Entity root =
            cmd.spawn(ActorView{id}, Transform::from_translation(view_position(pos ? pos->value : glm::vec3(0.0f))),
                      Visibility::Inherited, LevelScoped{})
                .id();
        // Yaw and scale go on the child below the root; the root itself carries only the door's
        // position.
        Transform placed;
        placed.rotation = view_yaw_radians(door->yaw);
        placed.scale = view_scale(door->scale);
        if (const auto parts = swing_door_view_class(table, exists, *door->def)) {
            const auto es = props_view_dress(cmd, server, *parts, root, placed);
            // Opposite sides make the two leaves turn in mirrored senses: fully open at 90 degrees
            // with direction 1, "Hinge" turns +90 and "Hinge1" -90. A class lacking one of the
            // nodes just gets no hinge for it.
            for (const auto& [node, side] : {std::pair<std::string_view, float>{"Hinge", -1.0f}, {"Hinge1", 1.0f}}) {
                // The record index also indexes `es`, as dressing returns one entity per record in
                // record order.
                if (auto i = props_view_find_node(*parts, node))
                    cmd.entity(es[*i]).insert(SwingHinge{view_normalized((*parts)[*i].rotation), id, side});
            }
            continue;
        }
        gfx::StandardMaterial wood;
        wood.base_color = whorl::ui::Color::srgb(0.35f, 0.24f, 0.15f).linear;
        wood.perceptual_roughness = 0.9f;
        const auto mat = materials.add(std::move(wood));
        const whorl::Entity body = cmd.spawn(placed, Visibility::Inherited).set_parent(root).id();
        for (const auto& leaf : door->def->leaves) {
            const whorl::Entity hinge = cmd.spawn(Transform::from_translation(view_position(leaf.hinge)),
                                                  Visibility::Inherited, SwingHinge{glm::quat(1, 0, 0, 0), id, leaf.side})
                                            .set_parent(body)
                                            .id();
            // Swaps Y and Z into view axes and scales by 0.01: a half size of (50, 5, 100) becomes
            // (0.5, 1.0, 0.05).
            const glm::vec3 half = glm::abs(glm::vec3(leaf.half.x, leaf.half.z, leaf.half.y)) * 0.01f;
            // The box hangs under the hinge entity, offset by leaf.box, so turning the hinge
            // swings the box about the hinge point and not its own centre.
            cmd.spawn(gfx::Mesh3d{meshes.add(gfx::cuboid(half))}, gfx::MeshMaterial3d{mat},
                      Transform::from_translation(view_position(leaf.box)), Visibility::Inherited)
                .set_parent(hinge);
        }
    }
    buffer.apply(world);
}

void swing_door_view_update(whorl::World& world) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    whorl::query<const SwingHinge&, whorl::Mut<Transform>>(world).for_each(
        [&](const SwingHinge& h, whorl::Mut<Transform> t) {
            // Looked up by id every frame; when the door is gone, the hinge keeps its last
            // rotation.
            const auto e = gs_sim::sim_index_get(*index, h.door);
            const auto* d = e && world.is_alive(*e) ? world.get<gs_sim::SwingDoor>(*e) : nullptr;
            if (!d || !d->def) return;
            const float theta = swing_door_view_angle(d->def->swing_angle, d->opening, h.side, d->direction);
            // The turn is multiplied on the right, so it acts in the hinge's own axes before the
            // rest rotation; at opening 0 the result is the rest rotation.
            const glm::quat r = h.base * view_ry(theta);
            // Written only on a difference, so a door at rest leaves its Transform untouched.
            if (r != t.read().rotation) t->rotation = r;
        });
}

}  // namespace gs_client
