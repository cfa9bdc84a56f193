#pragma once
// Materials with their own GLSL stages (GLSL 330 run through the shader
// library), drawn by the renderer beside the standard material.
//
//   CustomMaterial m;
//   m.vertex = "...";  m.fragment = "...";
//   m.attributes = {{"Vertex_Position", 0, 0}, {"FxDyn", 0x2B922D35, 4}};
//   m.defines = {{"FX_PERM", "3"}};
//   m.blend = CustomBlend::Additive;
//   world.spawn(Transform{}, Mesh3d{mesh}, MeshCustomMaterial{materials.add(m)});
//
// Attributes. Each is looked up in the mesh by id, then by name: ids 0, 1, 2
// and 5 are the standard position, normal, UV and colour, 4 the tangent;
// other ids and names are the mesh's custom attributes. A mesh that lacks one
// is not drawn with the material (logged once). Every vertex attribute is
// fed as floats at the location given.
//
// Uniforms the renderer sets: `u_model` (mat4), the view module's
// `u_view_projection`, `u_camera`, `u_time`, `u_params[8]` (vec4s from
// `params`), `u_world_from_view`, `u_clip_to_world`, `u_viewport` (x, y, width,
// height in physical pixels), `u_ambient`, the lights that reach the draw as
// the standard shader has them (`u_light_count`, then per light
// `u_light_position` with the kind in w: 0 point, 1 spot, 2 directional,
// `u_light_color`, `u_light_direction`, `u_light_params`: range, cos inner,
// cos outer; the "whorl::lights" shader module declares them and shades one),
// `t_depth` (the depth copy, when the camera keeps one; 1 is far; such
// cameras compile their programs with `DEPTH_PREPASS` defined; a blended
// material reads it at its own fragments: the copy is made of the part of
// the view the boxes of such draws cover, their `Aabb` or else their mesh's
// bounds, which the vertex stage keeps the mesh within) and each
// texture under its name, bound with its image's own sampler (the white
// default while it loads or when it failed).
//
// Programs are cached by sources and defines; at most a few are compiled a
// frame and `RenderStats::program_backlog` counts the ones still waiting.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "whorl/assets.hpp"

namespace whorl::gfx {

enum class CustomBlend : std::uint8_t {
    Opaque,    // drawn with the opaque pass
    Alpha,     // src alpha, 1 - src alpha (alpha: 1, 1 - src alpha)
    Additive,  // 1, 1 (alpha: 0, 1)
    Modulate,  // dst colour, 0 (alpha: 0, 1)
};

struct CustomAttribute3d {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t location = 0;
};

struct CustomMaterial {
    std::string vertex;
    std::string fragment;
    std::map<std::string, std::string> defines;
    std::vector<CustomAttribute3d> attributes;
    CustomBlend blend = CustomBlend::Opaque;
    bool cull_back_faces = true;
    std::vector<std::pair<std::string, Handle<Texture>>> textures;
    std::array<glm::vec4, 8> params{};
};

struct MeshCustomMaterial {
    Handle<CustomMaterial> handle;
};

}  // namespace whorl::gfx
