/*
 * Gives the dragon its marks in the client: a log line for each newly added ShadowDragon, and
 * ground patches for its fire. One function finds new dragons by change tick. The other spawns a
 * translucent plane for each DragonFire event of the frame, then ages the patches against the view
 * clock, dimming or despawning them. What must last between calls sits in two resources made on
 * first use, the last seen tick and the patch counter.
 */
#include "gs_client/world/dragon_view.hpp"

#include <algorithm>
#include <vector>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::dragon_view"};
namespace gfx = whorl::gfx;

struct DragonViewSeen {
    whorl::Tick tick = 0;
};
struct FirePatchCounter {
    std::uint32_t next = 0;
};

}  // namespace

// The 0.001 floor keeps black from dividing by zero. (0.4, 0.2, 0.1) becomes (1, 0.5, 0.25), so
// the hue stays while the brightness is evened out.
glm::vec4 dragon_view_patch_colour(glm::vec3 c) {
    const float m = std::max({c.r, c.g, c.b, 0.001f});
    return glm::vec4(c.r / m, c.g / m, c.b / m, 0.5f);
}

float dragon_view_patch_alpha(const FirePatchDecal& d, float age) {
    if (!(age > d.fade_after)) return d.alpha;
    // The floor covers a lifetime equal to or below fade_after. With alpha 0.5, fade_after 2 and
    // lifetime 4, an age of 3 is halfway through the span and gives 0.25.
    const float span = std::max(d.lifetime - d.fade_after, 0.001f);
    return d.alpha * std::clamp(1.0f - (age - d.fade_after) / span, 0.0f, 1.0f);
}

void dragon_view_summoned(whorl::World& world) {
    auto& seen = world.init_resource<DragonViewSeen>();
    const whorl::Tick since = seen.tick;
    std::vector<std::pair<glm::vec3, glm::vec3>> fresh;
    whorl::query<const gs_sim::ShadowDragon&, whorl::Added<gs_sim::ShadowDragon>>(world, since)
        .for_each([&](const gs_sim::ShadowDragon& d) { fresh.emplace_back(d.position, d.origin); });
    // The tick is stored first and advanced after, so a dragon added from here on counts as later
    // than the stored tick and one already logged does not come up again.
    world.resource_mut<DragonViewSeen>().tick = world.change_tick();
    world.increment_change_tick();
    for (const auto& [p, c] : fresh)
        log.info("Shadow Dragon summoned at [{:.0f}, {:.0f}, {:.0f}] (its circle round [{:.0f}, {:.0f}, {:.0f}])", p.x,
                 p.y, p.z, c.x, c.y, c.z);
}

void dragon_view_fire_patches(whorl::World& world) {
    const float now = view_clock(world).t;
    if (const auto* events = world.get_resource<FrameEvents>()) {
        std::vector<gs_sim::SimEvent> fires;
        for (const auto& e : events->events)
            if (e.kind == gs_sim::SimEventKind::DragonFire) fires.push_back(e);
        if (!fires.empty()) {
            auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
            auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
            auto& counter = world.init_resource<FirePatchCounter>();
            for (const auto& e : fires) {
                const glm::vec3 pos = e.vectors[0];
                const float radius = e.f32s[0];
                gfx::StandardMaterial m;
                const glm::vec4 c = dragon_view_patch_colour(e.vectors[1]);
                m.base_color = whorl::ui::Color::srgb(c.r, c.g, c.b, c.a).linear;
                m.alpha_mode = gfx::AlphaMode::Blend;
                m.unlit = true;
                m.double_sided = true;
                // Heights step from 10 to 16 cm over sixteen patches and then start over, so
                // overlapping neighbours do not lie in one plane and flicker.
                const float h = 10.0f + 0.4f * static_cast<float>(counter.next % 16);
                ++counter.next;
                // The 0.5 must match the alpha that dragon_view_patch_colour returns, or the patch
                // would jump in opacity when its fade begins.
                FirePatchDecal d{now, e.vectors[2].x, e.f32s[2], 0.5f};
                // A patch belongs to the run that made it.
                world.spawn(gfx::Mesh3d{meshes.add(gfx::plane(glm::vec2(radius * 0.01f)))},
                            gfx::MeshMaterial3d{materials.add(std::move(m))},
                            whorl::Transform::from_translation(view_position(pos + glm::vec3(0.0f, 0.0f, h))),
                            whorl::Visibility::Inherited, d, LevelScoped{});
            }
        }
    }
    // Changes are gathered here and made after the query, so that no entity is removed while the
    // query walks over them.
    std::vector<whorl::Entity> gone;
    std::vector<std::pair<whorl::Handle<gfx::StandardMaterial>, float>> fade;
    whorl::query<whorl::Entity, const FirePatchDecal&, const gfx::MeshMaterial3d*>(world).for_each(
        [&](whorl::Entity e, const FirePatchDecal& d, const gfx::MeshMaterial3d* m) {
            const float age = now - d.born;
            // Expiry is tested first, so a patch goes at the end of its lifetime even if it has no
            // material to fade.
            if (age >= d.lifetime) {
                gone.push_back(e);
            } else if (age > d.fade_after && m) {
                fade.emplace_back(m->handle, dragon_view_patch_alpha(d, age));
            }
        });
    for (auto e : gone) world.despawn_recursive(e);
    if (fade.empty()) return;
    auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
    // Each patch was given its own material, so writing this alpha dims that patch and no other.
    for (const auto& [h, a] : fade)
        if (auto* m = materials.get_mut(h)) m->base_color.a = a;
}

}  // namespace gs_client
