/*
 * Keeps three ring entities in step with the local player's aim and placed area. The first call
 * spawns them hidden and returns, so they can show from the next call on. Later calls find the
 * player through the simulation index, work out a ground point and a scale for each ring kind, and
 * hide a ring that has no point. Points stay in simulation units until the last step turns them
 * into view space.
 */
#include "gs_client/world/ground_aim.hpp"

#include <array>
#include <optional>

#include "gs_client/core/input.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

namespace gfx = whorl::gfx;
using whorl::Visibility;

struct Player {
    glm::vec3 position{0.0f};
    gs_sim::Aim aim;
    const gs_sim::ClassKit* kit = nullptr;
};

// Empty unless the id resolves to a living entity with position, aim and kit, so callers test one
// optional. The kit pointer is borrowed from the world and is meant for use within the same
// update.
std::optional<Player> local_player(const whorl::World& world) {
    const auto* lp = world.get_resource<LocalPlayer>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (!lp || !lp->id || !index) return std::nullopt;
    const auto e = gs_sim::sim_index_get(*index, *lp->id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    const auto* pos = world.get<whorl::physics::Position>(*e);
    const auto* aim = world.get<gs_sim::Aim>(*e);
    const auto* kit = world.get<gs_sim::ClassKit>(*e);
    if (!pos || !aim || !kit) return std::nullopt;
    return Player{pos->value, *aim, kit};
}

// The kit's area radius in metres, for the kind of kit that carries one.
std::optional<float> area_radius(const gs_sim::ClassKit& kit) {
    if (const auto* w = std::get_if<gs_sim::class_params::Lich>(&kit.params)) return w->snow_storm_radius / 100.0f;
    return std::nullopt;
}

}  // namespace

void ground_aim_update(whorl::World& world) {
    const auto player = local_player(world);
    const float ring0 = player ? area_radius(*player->kit).value_or(0.8f) : 0.8f;
    // An empty query marks the first run, which makes this block happen once for as long as the
    // rings live.
    if (whorl::query<whorl::With<AimRing>>(world).empty()) {
        auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
        auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
        gfx::StandardMaterial m;
        m.base_color = whorl::ui::Color::srgb(0.5f, 0.8f, 1.0f).linear;
        m.emissive = {2.0f, 4.0f, 8.0f};
        const auto mat = materials.add(std::move(m));
        // The third ring is built at radius 1.0, so the scale given to it later is its radius in
        // metres: a snow_storm_radius of 350 gives ring0 3.5 and scale 3.5.
        const std::array<float, 3> radii = {ring0, 0.35f, 1.0f};
        for (std::uint8_t k = 0; k < 3; ++k)
            world.spawn(gfx::Mesh3d{meshes.add(gfx::torus(0.04f, radii[k] - 0.04f))}, gfx::MeshMaterial3d{mat},
                        whorl::Transform{}, Visibility::Hidden, AimRing{k});
        return;
    }
    bool hide_far = true, area_shown = false;
    float h = 4.0f;
    gs_sim::SkillKind charging = gs_sim::kNoSkill;
    glm::vec3 area_centre{0.0f};
    if (player) {
        const auto& kit = *player->kit;
        area_shown = kit.blizzard.has_value();
        const std::uint32_t count = kit.blizzard ? kit.blizzard->pulses : 0;
        // The far ring needs a placed area with pulses left in its count; at zero the area ring
        // also changes from ring0 to a radius of 4 m.
        hide_far = !area_shown || count == 0;
        h = count == 0 ? 4.0f : ring0;
        charging = kit.charging.kind;
        if (kit.blizzard) area_centre = kit.blizzard->centre;
    }
    const bool aiming = world.has_resource<GroundAim>() && world.resource<GroundAim>().active;
    // Dereferences the player, so each case below checks that there is one before calling it.
    auto ground = [&](float d) {
        return gs_sim::class_skills_ground_target(player->position, player->aim.yaw, player->aim.pitch, d);
    };
    whorl::query<const AimRing&, whorl::Mut<whorl::Transform>, whorl::Mut<Visibility>>(world).for_each(
        [&](const AimRing& ring, whorl::Mut<whorl::Transform> t, whorl::Mut<Visibility> v) {
            std::optional<std::pair<glm::vec3, float>> at;
            switch (ring.kind) {
                case 0:
                    // An active ground aim shows the near ring at distance 1200 whatever the kit
                    // is doing; otherwise it shows just while kForceOfNature is charging, at 1000.
                    if (aiming ? player.has_value() : (player && charging == gs_sim::skill::kForceOfNature))
                        at = {{ground(aiming ? 1200.0f : 1000.0f)}, 1.0f};
                    break;
                case 1:
                    if (!hide_far && player) at = {{ground(2500.0f)}, 1.0f};
                    break;
                default:
                    if (area_shown) at = {{area_centre}, h};
                    break;
            }
            if (!at) {
                v.set_if_neq(Visibility::Hidden);
                return;
            }
            whorl::Transform next;
            // The 8 units are added along simulation z, which is up, before the conversion, so the
            // ring sits a little above the ground point.
            next.translation = view_position(at->first + glm::vec3(0.0f, 0.0f, 8.0f));
            // Height is the view's y axis: 0.3 flattens the tube while x and z carry the radius.
            next.scale = {at->second, 0.3f, at->second};
            t.set_if_neq(next);
            v.set_if_neq(Visibility::Inherited);
        });
}

}  // namespace gs_client
