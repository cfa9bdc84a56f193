// The combat view's finishing of projectile views and the floor discs of
// the skills that mark an area while the effect tables cannot draw them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "whorl/color.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

// Places the shared unit disc for one area. The centre is raised 3 units along z before
// sim_to_view, and the radius is multiplied by 0.01, so a radius of 400 gives a scale of 4 across
// x and z. The y scale stays 1, so a wide disc is no thicker than a small one.
whorl::Transform disc_transform(const SkillAreaDisc& d) {
    whorl::Transform t = whorl::Transform::from_translation(sim_to_view(d.centre + glm::vec3(0.0f, 0.0f, 3.0f)));
    t.scale = glm::vec3(d.radius * 0.01f, 1.0f, d.radius * 0.01f);
    return t;
}

// The change tick the projectile views last looked at new views from.
struct ProjectileViewsSeen {
    // Starts at 0, so the first call looks for views added since the beginning.
    whorl::Tick tick = 0;
};

}  // namespace

// Picks a tint by priority: colour_kind 1 or 2 wins whatever the source. Otherwise source 2 is
// tinted by area first, then by a size of 15 or more, so size 20 with area 0 gives violet, while
// size 20 with area 50 gives orange. An empty result tells the caller to leave the view's material
// and scale alone.
std::optional<glm::vec4> projectile_colour(std::uint8_t source, std::uint8_t colour_kind, float size_radius,
                                           float area_radius) {
    if (colour_kind == 1) return glm::vec4(1.0f, 0.45f, 0.1f, 1.0f);
    if (colour_kind == 2) return glm::vec4(0.55f, 0.85f, 1.0f, 1.0f);
    if (source == 2) {
        if (area_radius > 0.0f) return glm::vec4(1.0f, 0.5f, 0.15f, 1.0f);
        if (size_radius >= 15.0f) return glm::vec4(0.6f, 0.35f, 1.0f, 1.0f);
    }
    return std::nullopt;
}

// Finishes each actor view once, shortly after it was added. Views whose simulation entity is
// gone, or which are not projectiles with a spec, are skipped. The cases are tried in order and
// the early ones end with continue, so a view whose mesh was removed is not also tinted.
void combat_view_projectile_views(whorl::World& world) {
    auto& seen = world.init_resource<ProjectileViewsSeen>();
    const whorl::Tick since = seen.tick;
    // Moved forward before the early returns, so the next call starts from here even when this one
    // had nothing to do.
    seen.tick = world.change_tick();
    // The views are gathered before any work is done, so the query is no longer running when
    // assets are added and components change.
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> added;
    whorl::query<whorl::Entity, const ActorView&, whorl::Added<ActorView>>(world, since).for_each(
        [&](whorl::Entity e, const ActorView& v) { added.emplace_back(e, v.id); });
    if (added.empty()) return;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr || !world.has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>()) return;
    const auto* table = world.get_resource<SkillVfx>();
    const auto* library = world.get_resource<EffectLibrary>();
    // Changes to the views are queued here and take effect at apply, after the loop. Reads of a
    // view inside the loop therefore see its state from before them, while new materials and
    // meshes go into their stores at once.
    whorl::CommandBuffer buffer(world);
    for (auto [view, id] : added) {
        const auto sim = index->get(id);
        if (!sim || !world.is_alive(*sim)) continue;
        const auto* projectile = world.get<gs_sim::Projectile>(*sim);
        if (projectile == nullptr || !projectile->spec) continue;
        const gs_sim::ProjectileSpec& spec = *projectile->spec;
        if (auto names = monster_actor_vfx_effect_names(world, projectile->owner, spec.source, spec.variant,
                                                        {"SpawnActor", "SpawnConfig", "ProjectileTemplate"})) {
            bool known = false;
            // One name found in the library is enough. With no library, or with an empty list of
            // names, nothing counts as known and the view loses its mesh.
            for (const auto& n : *names) known = known || (library != nullptr && library->contains(n));
            if (!known) {
                buffer.remove<whorl::gfx::Mesh3d>(view);
                continue;
            }
        }
        // For source 1 the variant is the key into the skill table. An entry with the Projectile
        // phase stands for the shot in flight, so the plain mesh is taken away.
        if (spec.source == 1 && table != nullptr) {
            bool flight = false;
            if (auto it = table->skills.find(spec.variant); it != table->skills.end())
                for (const auto& entry : it->second) flight = flight || entry.phase.tag == SkillVfxPhaseTag::Projectile;
            if (flight) {
                buffer.remove<whorl::gfx::Mesh3d>(view);
                continue;
            }
        }
        if (spec.disc) {
            // A flat-flying shot shows its blast area as a glowing disc under it.
            whorl::gfx::StandardMaterial m;
            m.base_color = whorl::srgb_to_linear({1.0f, 0.35f, 0.05f, 0.55f});
            m.alpha_mode = whorl::gfx::AlphaMode::Blend;
            m.emissive = glm::vec3(3.0f, 1.05f, 0.15f);
            auto material = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(std::move(m));
            // The same 0.01 factor as in disc_transform: an explode radius of 150 becomes 1.5.
            const float r = spec.explode_radius * 0.01f;
            // Removed before the mesh store is checked, so the view loses its own mesh even when
            // no disc can be built for it.
            buffer.remove<whorl::gfx::Mesh3d>(view);
            if (!world.has_resource<whorl::Assets<whorl::gfx::Mesh>>()) continue;
            auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::cylinder(r, 0.015f));
            // The disc is a child of the view, so it follows the shot without further updates. Its
            // height is relative to the view: with r = 1.5 it lies at y = -1.48, close to one
            // blast radius below the shot.
            buffer.spawn(whorl::Transform::from_translation({0.0f, 0.02f - r, 0.0f}), whorl::Visibility::Inherited,
                         whorl::gfx::Mesh3d{mesh}, whorl::gfx::MeshMaterial3d{material})
                .set_parent(view);
            continue;
        }
        // The simulation carries the element a shot deals, which is what its
        // look follows: fire glows orange-red, ice frost-blue.
        const std::uint8_t colour_kind = spec.damage_element == 1 ? 1 : spec.damage_element == 2 ? 2 : 0;
        const auto colour = projectile_colour(spec.source, colour_kind, spec.radius, spec.explode_radius);
        if (!colour) continue;
        whorl::gfx::StandardMaterial m;
        m.base_color = whorl::srgb_to_linear(*colour);
        // Built from the colour after its conversion to linear, without alpha, and four times as
        // strong, so the glow keeps the hue of the base colour.
        m.emissive = glm::vec3(m.base_color) * 4.0f;
        auto handle = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(std::move(m));
        // A radius of 7 is drawn at scale 1 and a radius of 14 at scale 2. Smaller shots stay at
        // 1, so a radius of 3 does not shrink the view.
        const float s = std::max(spec.radius / 7.0f, 1.0f);
        if (const auto* t = world.get<whorl::Transform>(view)) {
            // Copied from the current transform so that position and rotation survive and the
            // scale alone is replaced.
            whorl::Transform scaled = *t;
            scaled.scale = glm::vec3(s);
            buffer.insert(view, scaled);
        }
        buffer.insert(view, whorl::gfx::MeshMaterial3d{handle});
    }
    buffer.apply(world);
}

// One entry whose effect is in the library is enough. A missing table or library counts as no
// effect, which is what makes skill_area_of_kit fall back to a disc.
bool skill_has_effect(const SkillVfx* table, const EffectLibrary* library, gs_sim::SkillKind kind) {
    if (table == nullptr || library == nullptr) return false;
    auto it = table->skills.find(kind);
    if (it == table->skills.end()) return false;
    for (const auto& entry : it->second)
        if (library->contains(entry.effect)) return true;
    return false;
}

// Gives at most one disc for a kit, chosen by the class its params hold. Nothing is returned while
// the skill is not running or when skill_has_effect finds an effect that can be drawn, so disc and
// effect do not appear together.
std::optional<SkillAreaDisc> skill_area_of_kit(const SkillVfx* table, const EffectLibrary* library,
                                               gs_sim::SimId owner, const gs_sim::ClassKit& kit,
                                               glm::vec3 position) {
    namespace cp = gs_sim::class_params;
    if (const auto* lich = std::get_if<cp::Lich>(&kit.params)) {
        if (!kit.blizzard || skill_has_effect(table, library, 14)) return std::nullopt;
        // While ticks_left runs, the radius comes from the class params. Once it reaches 0 and the
        // blizzard is still present, the radius is a fixed 400.
        const float r = kit.blizzard->ticks_left > 0 ? lich->snow_storm_radius : 400.0f;
        return SkillAreaDisc{owner, kit.blizzard->centre, r, {0.6f, 0.85f, 1.0f, 0.45f}};
    }
    if (std::holds_alternative<cp::Priest>(kit.params)) {
        if (!kit.oracle || skill_has_effect(table, library, 18)) return std::nullopt;
        return SkillAreaDisc{owner, kit.oracle->centre, 300.0f, {1.0f, 0.9f, 0.5f, 0.4f}};
    }
    if (const auto* knight = std::get_if<cp::Deathknight>(&kit.params)) {
        if (kit.channel.kind == gs_sim::kNoSkill || skill_has_effect(table, library, 22)) return std::nullopt;
        // This area follows the owner instead of a stored centre. It is lowered by 90, and
        // disc_transform raises it again by 3, so the disc ends up 87 below the position.
        return SkillAreaDisc{owner, position + glm::vec3(0.0f, 0.0f, -90.0f), knight->q_radius + 35.0f,
                             {0.5f, 0.3f, 0.7f, 0.35f}};
    }
    return std::nullopt;
}

// Brings the shown discs in line with the kits on each call: works out the wanted discs, then
// updates or despawns the existing ones, then spawns those still lacking. Owner ids link the two
// sides.
void combat_view_storm_discs(whorl::World& world) {
    const auto* table = world.get_resource<SkillVfx>();
    const auto* library = world.get_resource<EffectLibrary>();
    std::vector<SkillAreaDisc> discs;
    whorl::query<const gs_sim::SimId&, const gs_sim::ClassKit&, const whorl::physics::Position&>(world).for_each(
        [&](const gs_sim::SimId& id, const gs_sim::ClassKit& kit, const whorl::physics::Position& p) {
            if (auto d = skill_area_of_kit(table, library, id, kit, p.value)) discs.push_back(*d);
        });
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> shown;
    whorl::query<whorl::Entity, const StormView&, whorl::With<whorl::Transform>>(world).for_each(
        [&](whorl::Entity e, const StormView& s) { shown.emplace_back(e, s.id); });
    if (discs.empty() && shown.empty()) return;
    std::vector<gs_sim::SimId> kept;
    for (auto [e, id] : shown) {
        const SkillAreaDisc* disc = nullptr;
        for (const auto& d : discs)
            if (d.owner == id) {
                disc = &d;
                break;
            }
        // The owner has no area any more, or no longer exists, so its disc goes too.
        if (disc == nullptr) {
            world.despawn_recursive(e);
            continue;
        }
        kept.push_back(id);
        whorl::Transform want = disc_transform(*disc);
        auto* t = world.get_mut<whorl::Transform>(e);
        // The wanted transform has no rotation of its own, so the current one is taken over.
        // Otherwise a turned disc would differ on each call and be reset.
        want.rotation = t->rotation;
        if (*t != want) *t = want;
    }
    // Checked after the loop above, so old discs are still moved and removed when the asset stores
    // are absent.
    if (!world.has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>() ||
        !world.has_resource<whorl::Assets<whorl::gfx::Mesh>>())
        return;
    for (const auto& d : discs) {
        if (std::find(kept.begin(), kept.end(), d.owner) != kept.end()) continue;
        // Recording the owner here as well keeps a second disc with the same owner from being
        // spawned in this pass.
        kept.push_back(d.owner);
        whorl::gfx::StandardMaterial m;
        // The colour is set at spawn alone. Later calls change the transform of a disc, not its
        // material.
        m.base_color = whorl::srgb_to_linear(d.colour);
        m.alpha_mode = whorl::gfx::AlphaMode::Blend;
        auto material = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(std::move(m));
        // The mesh has radius 1 and the transform carries the real size, so a changing radius
        // needs no new mesh.
        auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::cylinder(1.0f, 0.02f));
        world.spawn(StormView{d.owner}, disc_transform(d), whorl::Visibility::Inherited, whorl::gfx::Mesh3d{mesh},
                    whorl::gfx::MeshMaterial3d{material}, LevelScoped{});
    }
}

}  // namespace gs_client
