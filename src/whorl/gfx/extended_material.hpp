#pragma once
// The standard material extended by a surface function of the program's own:
// the standard lighting, fog and passes, with base colour, roughness,
// metallic, occlusion and normal replaced per pixel by GLSL.
//
//   ExtendedMaterial m;
//   m.base.perceptual_roughness = 0.9f;
//   m.surface = R"(uniform sampler2DArray base_tex;
//   void ext_surface(inout Surface s) {
//       s.base_color = texture(base_tex, vec3(s.uv * 4.0, float(u_ext_iparams[0].x)));
//   })";
//   m.textures = {{"base_tex", stack}};   // a layered image binds as an array
//
// The surface function sees `Surface { vec4 base_color; float roughness;
// float metallic; float occlusion; vec3 normal; vec3 world; vec2 uv; }`, the
// uniform arrays `u_ext_params[8]` (vec4) and `u_ext_iparams[4]` (ivec4), the
// flag `u_has_uv0` (the mesh has texture coordinates) and
// everything the shader library offers. One program is made per surface
// source and kept.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec4.hpp>

#include "whorl/gfx/material.hpp"

namespace whorl::gfx {

struct ExtendedMaterial {
    StandardMaterial base;
    std::string surface;
    std::array<glm::vec4, 8> params{};
    std::array<glm::ivec4, 4> iparams{};
    // Uniform name -> image; an image of several layers binds as a 2D array.
    std::vector<std::pair<std::string, Handle<Texture>>> textures;
};

struct MeshExtendedMaterial {
    Handle<ExtendedMaterial> handle;
};

}  // namespace whorl::gfx
