/*
 * Keeps floor decals in step with the simulation's aura areas. A pass of aura_view_decals first
 * removes decals whose area is gone, then walks the areas, finds a description through the owner's
 * abilities and either rescales the decal already there or spawns one. The decal entities
 * themselves are the record of what has been laid, matched by owner and exact centre, so no other
 * state is carried between frames.
 */
#include "gs_client/world/aura_view.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "gs_client/world/view_math.hpp"
#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::aura_view"};
namespace gfx = whorl::gfx;

}  // namespace

// The radius in metres multiplies the decal's size but never shrinks it below its own: a half of
// 150 cm at radius 300 gives 2 * 150 * 3 * 0.01 = 9 m, and at radius 40 the factor stays 1, giving
// 3 m.
glm::vec3 aura_view_decal_scale(const AuraDecalSpec& spec, float radius_cm) {
    const float k = std::max(radius_cm / 100.0f, 1.0f);
    return {2.0f * spec.half.x * k * 0.01f, 1.0f, 2.0f * spec.half.y * k * 0.01f};
}

void aura_view_decals(whorl::World& world) {
    const auto* areas = world.get_resource<gs_sim::AuraAreas>();
    // A copy, because the world is changed while the list is read.
    std::vector<gs_sim::AuraArea> list = areas ? areas->list : std::vector<gs_sim::AuraArea>{};
    std::vector<std::pair<whorl::Entity, AuraDecal>> decals;
    // Collected first so that nothing is despawned while the query runs.
    whorl::query<whorl::Entity, const AuraDecal&>(world).for_each(
        [&](whorl::Entity e, const AuraDecal& d) { decals.emplace_back(e, d); });
    std::vector<std::pair<whorl::Entity, AuraDecal>> kept;
    for (const auto& [e, d] : decals) {
        const bool alive = std::any_of(list.begin(), list.end(), [&](const gs_sim::AuraArea& a) {
            return a.owner == d.owner && a.centre == d.centre;
        });
        if (alive) {
            kept.emplace_back(e, d);
        } else {
            world.despawn_recursive(e);
        }
    }
    // This comes after the removal, so the last decals go even when no area is left.
    if (list.empty()) return;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto* source = world.get_resource<AuraDecalSource>();
    if (!index || !source || !source->find) return;
    const auto* ticks = world.get_resource<gs_sim::TickCount>();
    const std::uint64_t now = ticks ? ticks->value : 0;
    for (const auto& area : list) {
        const auto e = gs_sim::sim_index_get(*index, area.owner);
        const auto* kit = e && world.is_alive(*e) ? world.get<gs_sim::MonsterKit>(*e) : nullptr;
        // An owner that is gone or has no kit leaves a decal already laid at its last size.
        if (!kit) continue;
        std::optional<AuraDecalSpec> spec;
        for (const auto& ability : kit->abilities) {
            if (!ability.aura) continue;
            // The first aura ability with a description decides; the ones after it are not asked.
            spec = source->find(world, ability.name);
            if (spec) break;
        }
        if (!spec) continue;
        // Ticks are unsigned, so a start later than now would wrap; it counts as age 0 instead. At
        // 30 ticks a second, now 130 and start 100 give 1 second.
        const float age = static_cast<float>(now > area.start_tick ? now - area.start_tick : 0) * (1.0f / 30.0f);
        const float r = gs_sim::aura_radius_curve_eval(area.spec.radius_keys, age);
        const glm::vec3 scale = aura_view_decal_scale(*spec, r);
        std::optional<whorl::Entity> existing;
        for (const auto& [de, d] : kept)
            if (d.owner == area.owner && d.centre == area.centre) existing = de;
        if (existing) {
            if (auto* t = world.get_mut<whorl::Transform>(*existing)) t->scale = scale;
            continue;
        }
        log.info("aura area decal laid at [{:.0f}, {:.0f}, {:.0f}] ({})", area.centre.x, area.centre.y, area.centre.z,
                 spec->texture ? fmt::format("Some(\"{}\")", *spec->texture) : std::string("None"));
        gfx::StandardMaterial m;
        m.base_color = glm::vec4(spec->colour, 0.55f);
        if (spec->texture && world.has_resource<whorl::AssetServer>())
            m.base_color_texture = world.resource_mut<whorl::AssetServer>().load<whorl::Texture>(*spec->texture);
        // The 0.55 alpha set above needs blending to show.
        m.alpha_mode = gfx::AlphaMode::Blend;
        m.unlit = true;
        auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
        auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
        // Raised 6 cm above the area's centre, as a plane level with the floor would flicker
        // against it.
        whorl::Transform t = whorl::Transform::from_translation(view_position(area.centre + glm::vec3(0.0f, 0.0f, 6.0f)));
        t.scale = scale;
        // The plane is one unit wide, so the transform's scale is the decal's full size in metres.
        const auto decal = world.spawn(gfx::Mesh3d{meshes.add(gfx::plane({0.5f, 0.5f}))},
                                       gfx::MeshMaterial3d{materials.add(std::move(m))}, t,
                                       whorl::Visibility::Inherited, gfx::ShadowCasting::Off,
                                       AuraDecal{area.owner, area.centre});
        // Added at once, so a second area in this list with the same owner and centre reuses the
        // decal.
        kept.emplace_back(decal, AuraDecal{area.owner, area.centre});
    }
}

}  // namespace gs_client
