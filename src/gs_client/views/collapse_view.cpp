/*
 * Turns the simulation's floor-collapse events into visible changes in the client's world. A phase
 * event spawns translucent decal planes over the zone, and a stage event hides the map meshes
 * named by that stage. Both paths look the zone up by the id in the event and skip the event when
 * no configured zone matches. Expired decals are removed at the end of the same update, against
 * the same clock reading that set their expiry.
 */
#include "gs_client/views/collapse_view.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "whorl/color.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::collapse_view"};

// Gives the first zone with this id that has its config set, or null. The config test here is what
// lets warn and fall dereference zone.config without checking it again.
const gs_sim::FloorCollapse* zone_of(whorl::World& world, std::uint32_t id) {
    const gs_sim::FloorCollapse* found = nullptr;
    whorl::query<const gs_sim::FloorCollapse&>(world).for_each([&](const gs_sim::FloorCollapse& z) {
        if (found == nullptr && z.id == id && z.config) found = &z;
    });
    return found;
}

void warn(whorl::World& world, const gs_sim::FloorCollapse& zone, float now) {
    const auto& cfg = *zone.config;
    const glm::vec4 srgb = collapse_decal_color(cfg.decal_color);
    whorl::gfx::StandardMaterial mat;
    // The colour is scaled in sRGB and then converted to linear for the material; alpha is no
    // colour channel and passes through unchanged.
    mat.base_color = glm::vec4(whorl::srgb_to_linear(glm::vec3(srgb)), srgb.a);
    mat.alpha_mode = whorl::gfx::AlphaMode::Blend;
    mat.unlit = true;
    mat.double_sided = true;
    auto material = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(mat);
    for (const auto& d : cfg.decals) {
        auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(
            whorl::gfx::plane(glm::vec2(d[3] * 0.01f, d[4] * 0.01f)));
        // Simulation centimetres with z up become view metres with y up, so d[2] feeds the view's
        // y. With d[2] = 100 and no offset, the height is (100 + 12) * 0.01 = 1.12.
        const glm::vec3 at((d[0] + zone.offset.x) * 0.01f, (d[2] + zone.offset.z + 12.0f) * 0.01f,
                           (d[1] + zone.offset.y) * 0.01f);
        world.spawn(whorl::gfx::Mesh3d{mesh}, whorl::gfx::MeshMaterial3d{material}, whorl::Transform::from_translation(at),
                    whorl::Visibility::Inherited, CollapseDecal{cfg.decal_secs + now});
    }
    log.info("floor collapse: floor {} warning, {} decals", zone.id, cfg.decals.size());
}

void fall(whorl::World& world, const gs_sim::FloorCollapse& zone, std::uint8_t stage) {
    const auto& stages = zone.config->view_stages;
    // Stages are matched by their index field, not by position in the list, so the list may have
    // gaps or be unordered.
    auto it = std::ranges::find_if(stages, [&](const gs_sim::CollapseViewStage& s) { return s.index == stage; });
    if (it == stages.end()) return;
    std::size_t hidden = 0;
    whorl::query<const whorl::gfx::GltfMeshName&, whorl::Visibility&>(world).for_each(
        [&](const whorl::gfx::GltfMeshName& n, whorl::Visibility& v) {
            if (n.value != it->name) return;
            v = whorl::Visibility::Hidden;
            ++hidden;
        });
    log.info("floor collapse: floor {} stage {}, {} hidden ({} drawn)", zone.id, stage, it->name, hidden);
}

}  // namespace

glm::vec4 collapse_decal_color(const std::array<float, 3>& rgb) {
    // The floor of 0.001 keeps black from dividing by zero. {2, 1, 0} gives {1, 0.5, 0}.
    float m = 0.001f;
    for (float c : rgb)
        if (!std::isnan(c)) m = std::max(m, c);
    return glm::vec4(rgb[0] / m, rgb[1] / m, rgb[2] / m, 0.45f);
}

void collapse_view_update(whorl::World& world) {
    const float now = world.resource<whorl::VirtualTime>().time.elapsed_secs();
    const auto events = world.resource<FrameEvents>().events;
    for (const auto& ev : events) {
        if (ev.kind != gs_sim::SimEventKind::CollapsePhase && ev.kind != gs_sim::SimEventKind::CollapseStage)
            continue;
        const auto* zone = zone_of(world, ev.u32s[0]);
        if (zone == nullptr) continue;
        if (ev.kind == gs_sim::SimEventKind::CollapsePhase) {
            if (ev.bytes[0] != 0) warn(world, *zone, now);
        } else {
            fall(world, *zone, ev.bytes[0]);
        }
    }
    // Collected first and despawned after the query, so the set being iterated doesn't change
    // under it.
    std::vector<whorl::Entity> gone;
    whorl::query<whorl::Entity, const CollapseDecal&>(world).for_each([&](whorl::Entity e, const CollapseDecal& d) {
        if (d.expiry <= now) gone.push_back(e);
    });
    for (whorl::Entity e : gone) world.despawn(e);
}

}  // namespace gs_client
