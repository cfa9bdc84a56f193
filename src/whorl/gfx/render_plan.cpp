#include "whorl/gfx/render_plan.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/gtc/constants.hpp>

#include "whorl/transform.hpp"

namespace whorl::gfx {

namespace {

bool visible(const World& w, Entity e) {
    const auto* v = w.get<InheritedVisibility>(e);
    return v == nullptr || v->visible;
}

glm::mat4 global_of(const World& w, Entity e) {
    if (const auto* g = w.get<GlobalTransform>(e)) return g->matrix;
    if (const auto* t = w.get<Transform>(e)) return t->matrix();
    return glm::mat4(1.0f);
}

}  // namespace

std::optional<FramePlan> plan_frame(World& world, glm::vec2 viewport, float scale_factor) {
    FramePlan plan;
    bool found = false;
    {
        auto& cams = world.store<Camera3d>();
        for (std::uint32_t s = 0; s < cams.slot_count(); ++s) {
            Entity e = cams.entity_at(s);
            if (e.is_null() || !cams.at(s).active) continue;
            if (!found || cams.at(s).order > plan.camera.order) {
                plan.camera = cams.at(s);
                plan.camera_entity = e;
                found = true;
            }
        }
    }
    if (!found) return std::nullopt;
    Projection proj;
    if (const auto* p = world.get<Projection>(plan.camera_entity)) proj = *p;
    plan.view = camera_view(global_of(world, plan.camera_entity), proj, viewport, scale_factor);
    if (const auto* fog = world.get<DistanceFog>(plan.camera_entity)) plan.fog = *fog;
    AmbientLight ambient;
    if (const auto* a = world.get_resource<AmbientLight>()) ambient = *a;
    if (const auto* a = world.get<AmbientLight>(plan.camera_entity)) ambient = *a;
    plan.ambient = ambient.color * ambient.brightness;

    Frustum frustum = Frustum::from_matrix(plan.view.view_projection);
    glm::vec3 eye = plan.view.position();
    const auto* materials = world.get_resource<Assets<StandardMaterial>>();
    const auto* meshes = world.get_resource<Assets<Mesh>>();
    if (materials != nullptr && meshes != nullptr) {
        auto& store = world.store<Mesh3d>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* mm = world.get<MeshMaterial3d>(e);
            if (mm == nullptr) continue;
            const StandardMaterial* mat = materials->get(mm->handle);
            const Mesh* mesh = meshes->get(store.at(s).handle);
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = store.at(s).handle.id();
            d.material = mm->handle.id();
            d.model = global_of(world, e);
            d.skinned = world.has<SkinnedMesh>(e) && !mesh->joints.empty();
            const auto* sc = world.get<ShadowCasting>(e);
            d.casts_shadows = sc == nullptr || *sc == ShadowCasting::On;
            Aabb box = world.get<Aabb>(e) ? *world.get<Aabb>(e) : mesh->compute_aabb();
            // A skinned mesh moves with its joints: its bind-pose box says little.
            if (!d.skinned && !world.has<NoFrustumCulling>(e) && !frustum.intersects(box, d.model)) {
                continue;
            }
            d.distance = glm::length(glm::vec3(d.model * glm::vec4(box.center(), 1.0f)) - eye);
            (mat->is_transparent() ? plan.transparent : plan.opaque).push_back(d);
        }
    }
    const auto* extendeds = world.get_resource<Assets<ExtendedMaterial>>();
    if (extendeds != nullptr && meshes != nullptr) {
        auto& store = world.store<MeshExtendedMaterial>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* m3 = world.get<Mesh3d>(e);
            const ExtendedMaterial* mat = extendeds->get(store.at(s).handle);
            const Mesh* mesh = m3 ? meshes->get(m3->handle) : nullptr;
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = m3->handle.id();
            d.extended = store.at(s).handle.id();
            d.model = global_of(world, e);
            d.skinned = world.has<SkinnedMesh>(e) && !mesh->joints.empty();
            const auto* sc = world.get<ShadowCasting>(e);
            d.casts_shadows = sc == nullptr || *sc == ShadowCasting::On;
            Aabb box = world.get<Aabb>(e) ? *world.get<Aabb>(e) : mesh->compute_aabb();
            if (!d.skinned && !world.has<NoFrustumCulling>(e) && !frustum.intersects(box, d.model)) continue;
            d.distance = glm::length(glm::vec3(d.model * glm::vec4(box.center(), 1.0f)) - eye);
            (mat->base.is_transparent() ? plan.transparent : plan.opaque).push_back(d);
        }
        std::stable_sort(plan.transparent.begin(), plan.transparent.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    }
    const auto* customs = world.get_resource<Assets<CustomMaterial>>();
    if (customs != nullptr && meshes != nullptr) {
        auto& store = world.store<MeshCustomMaterial>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* m3 = world.get<Mesh3d>(e);
            const CustomMaterial* mat = customs->get(store.at(s).handle);
            const Mesh* mesh = m3 ? meshes->get(m3->handle) : nullptr;
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = m3->handle.id();
            d.custom = store.at(s).handle.id();
            d.model = global_of(world, e);
            Aabb box = world.get<Aabb>(e) ? *world.get<Aabb>(e) : mesh->compute_aabb();
            if (!world.has<NoFrustumCulling>(e) && !frustum.intersects(box, d.model)) continue;
            d.distance = glm::length(glm::vec3(d.model * glm::vec4(box.center(), 1.0f)) - eye);
            (mat->blend == CustomBlend::Opaque ? plan.custom_opaque : plan.custom_transparent).push_back(d);
        }
        auto by = [](bool far_first) {
            return [far_first](const DrawItem& a, const DrawItem& b) {
                return far_first ? a.distance > b.distance : a.distance < b.distance;
            };
        };
        std::stable_sort(plan.custom_opaque.begin(), plan.custom_opaque.end(), by(false));
        std::stable_sort(plan.custom_transparent.begin(), plan.custom_transparent.end(), by(true));
    }
    // Opaque: groups of one mesh and material, nearest group first.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<DrawItem>> groups;
    for (auto& d : plan.opaque) {
        // Extended materials group apart from standard ones with the same index.
        std::uint64_t key = d.extended.is_null() ? d.material.index : ((1ull << 63) | d.extended.index);
        groups[{d.mesh.index, key}].push_back(d);
    }
    std::vector<std::vector<DrawItem>*> order;
    for (auto& [key, list] : groups) {
        std::stable_sort(list.begin(), list.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
        order.push_back(&list);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->front().distance < b->front().distance;
    });
    plan.opaque.clear();
    for (auto* list : order) {
        // Skinned draws each have their own joints: one batch each.
        std::size_t start = plan.opaque.size();
        for (auto& d : *list) {
            if (d.skinned) {
                plan.opaque_batches.push_back({plan.opaque.size(), 1});
                plan.opaque.push_back(d);
            }
        }
        start = plan.opaque.size();
        for (auto& d : *list) {
            if (!d.skinned) plan.opaque.push_back(d);
        }
        if (plan.opaque.size() > start) plan.opaque_batches.push_back({start, plan.opaque.size() - start});
    }
    std::stable_sort(plan.transparent.begin(), plan.transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    // Lights, nearest the camera first (directional ones count as nearest).
    std::vector<std::pair<float, LightItem>> lights;
    const float inv4pi = 1.0f / (4.0f * glm::pi<float>());
    auto& points = world.store<PointLight>();
    for (std::uint32_t s = 0; s < points.slot_count(); ++s) {
        Entity e = points.entity_at(s);
        if (e.is_null() || !visible(world, e)) continue;
        const auto& l = points.at(s);
        LightItem li;
        li.position = glm::vec3(global_of(world, e)[3]);
        li.color = l.color * l.intensity * inv4pi;
        li.range = l.range;
        li.shadows = l.shadows_enabled;
        lights.emplace_back(glm::length(li.position - eye), li);
    }
    auto& spots = world.store<SpotLight>();
    for (std::uint32_t s = 0; s < spots.slot_count(); ++s) {
        Entity e = spots.entity_at(s);
        if (e.is_null() || !visible(world, e)) continue;
        const auto& l = spots.at(s);
        glm::mat4 g = global_of(world, e);
        LightItem li;
        li.kind = LightItem::Kind::Spot;
        li.position = glm::vec3(g[3]);
        li.direction = glm::normalize(-glm::vec3(g[2]));
        li.color = l.color * l.intensity * inv4pi;
        li.range = l.range;
        li.cos_inner = std::cos(l.inner_angle);
        li.cos_outer = std::cos(l.outer_angle);
        lights.emplace_back(glm::length(li.position - eye), li);
    }
    auto& dirs = world.store<DirectionalLight>();
    for (std::uint32_t s = 0; s < dirs.slot_count(); ++s) {
        Entity e = dirs.entity_at(s);
        if (e.is_null() || !visible(world, e)) continue;
        glm::mat4 g = global_of(world, e);
        LightItem li;
        li.kind = LightItem::Kind::Directional;
        glm::vec3 z = glm::vec3(g[2]);
        li.direction = glm::length(z) > 0.0f ? glm::normalize(-z) : glm::vec3(0, -1, 0);
        li.color = dirs.at(s).color * dirs.at(s).illuminance;
        lights.emplace_back(-1.0f, li);
    }
    std::stable_sort(lights.begin(), lights.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint32_t shadowed = 0;
    for (auto& [dist, li] : lights) {
        if (plan.lights.size() >= kMaxLightsPerDraw) break;
        if (li.shadows && shadowed++ >= kMaxShadowedPointLights) li.shadows = false;
        plan.lights.push_back(li);
    }
    return plan;
}

}  // namespace whorl::gfx
