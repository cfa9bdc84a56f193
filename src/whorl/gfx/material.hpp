#pragma once
// The standard physically based material.
//
//   auto m = materials.add(gfx::StandardMaterial{.base_color = {0.8f, 0.2f, 0.2f, 1.0f}});
//   world.spawn(Transform{}, gfx::Mesh3d{mesh}, gfx::MeshMaterial3d{m});
//
// Colours are linear. A texture handle that is empty, still loading or failed
// draws as the white default (the factor alone shows), never as nothing.
#include <cstdint>
#include <string>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "whorl/assets.hpp"

namespace whorl::gfx {

enum class AlphaMode : std::uint8_t {
    Opaque,
    Mask,      // cut where alpha < alpha_cutoff, drawn with the opaque
    Blend,     // over what is behind
    Add,       // added to what is behind
    Multiply,  // what is behind times the colour
};

struct StandardMaterial {
    glm::vec4 base_color{1.0f};
    Handle<Texture> base_color_texture;
    glm::vec3 emissive{0.0f};  // linear, already times any strength
    Handle<Texture> emissive_texture;
    float perceptual_roughness = 0.5f;
    float metallic = 0.0f;
    // Green: roughness, blue: metallic (as glTF packs them).
    Handle<Texture> metallic_roughness_texture;
    // 0.5 is a 4 % reflectance at normal incidence.
    float reflectance = 0.5f;
    Handle<Texture> normal_map_texture;
    bool flip_normal_map_y = false;
    Handle<Texture> occlusion_texture;
    // Applied to every texture coordinate: uv' = uv_transform * (uv, 1).
    glm::mat3 uv_transform{1.0f};
    AlphaMode alpha_mode = AlphaMode::Opaque;
    float alpha_cutoff = 0.5f;
    bool double_sided = false;
    bool unlit = false;
    bool fog_enabled = true;
    // Multiplies the base colour by the mesh's vertex colours when it has some.
    bool vertex_colors = true;

    // A material with this base colour and the defaults.
    static StandardMaterial from_color(glm::vec4 c) {
        StandardMaterial m;
        m.base_color = c;
        return m;
    }
    bool is_transparent() const {
        return alpha_mode == AlphaMode::Blend || alpha_mode == AlphaMode::Add ||
               alpha_mode == AlphaMode::Multiply;
    }
};

// The scale part of `uv_transform`.
inline glm::mat3 uv_scale(glm::vec2 s) {
    glm::mat3 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    return m;
}

struct MeshMaterial3d {
    Handle<StandardMaterial> handle;
};

}  // namespace whorl::gfx
