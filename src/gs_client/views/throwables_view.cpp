#include "gs_client/views/throwables_view.hpp"

#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"

namespace gs_client {

namespace {

// The kept materials and the change tick this system last looked at.
struct ViewMaterialOverrides {
    std::optional<whorl::Handle<whorl::gfx::StandardMaterial>> glass;
    std::vector<std::pair<std::string, whorl::Handle<whorl::gfx::StandardMaterial>>> blood;
    whorl::Tick seen = 0;
};

whorl::gfx::StandardMaterial glass_material() {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(glm::pow(glm::vec3(0.9f, 0.95f, 1.0f), glm::vec3(2.2f)), 0.18f);
    m.perceptual_roughness = 0.05f;
    m.reflectance = 0.6f;
    m.alpha_mode = whorl::gfx::AlphaMode::Blend;
    return m;
}

whorl::gfx::StandardMaterial blood_material(const std::array<float, 3>& c) {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(c[0], c[1], c[2], 1.0f);
    m.perceptual_roughness = 0.1f;
    m.reflectance = 0.5f;
    return m;
}

}  // namespace

std::optional<std::array<float, 3>> view_blood_color(std::string_view id) {
    struct Row {
        std::string_view id;
        std::array<float, 3> c;
    };
    static constexpr Row kRows[] = {
        {"114", {0.3f, 0.001f, 0.001f}},   {"116", {0.5f, 0.427f, 0.053f}},  {"117", {0.022f, 0.067f, 0.405f}},
        {"118", {0.401f, 0.401f, 0.401f}}, {"121", {0.854f, 0.227f, 0.0f}},  {"122", {0.114f, 0.735f, 0.854f}},
        {"123", {0.024f, 0.854f, 0.231f}}, {"124", {0.092f, 0.132f, 0.432f}}, {"125", {0.074f, 0.136f, 0.854f}},
    };
    for (const auto& r : kRows)
        if (r.id == id) return r.c;
    return std::nullopt;
}

void view_glass_material(whorl::World& world) {
    // Headless runs have no material collection: nothing to replace.
    if (!world.has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>()) return;
    auto& kept = world.init_resource<ViewMaterialOverrides>();
    const whorl::Tick since = kept.seen;
    std::vector<std::pair<whorl::Entity, std::string>> fresh;
    whorl::Query<whorl::Entity, const whorl::gfx::GltfMaterialName&, whorl::Added<whorl::gfx::GltfMaterialName>>(
        world, since)
        .for_each([&](whorl::Entity e, const whorl::gfx::GltfMaterialName& n) { fresh.emplace_back(e, n.value); });
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto& state = world.resource_mut<ViewMaterialOverrides>();
    for (const auto& [e, name] : fresh) {
        std::optional<whorl::Handle<whorl::gfx::StandardMaterial>> give;
        constexpr std::string_view kBlood = "MI_vfx_blood_";
        if (name == "MI_Glass") {
            if (!state.glass) state.glass = materials.add(glass_material());
            give = state.glass;
        } else if (name.size() >= 16 && std::string_view(name).starts_with(kBlood)) {
            const std::string id = name.substr(kBlood.size(), 3);
            if (auto color = view_blood_color(id)) {
                for (const auto& [k, h] : state.blood)
                    if (k == id) give = h;
                if (!give) {
                    give = materials.add(blood_material(*color));
                    state.blood.emplace_back(id, *give);
                }
            }
        }
        if (give) world.insert(e, whorl::gfx::MeshMaterial3d{*give});
    }
    // Names added from here on carry a later tick than the one kept.
    world.resource_mut<ViewMaterialOverrides>().seen = world.change_tick();
    world.increment_change_tick();
}

}  // namespace gs_client
