#pragma once
// A quad in XY facing +Z, towards the cameras of the picture tests: the
// engine's plane turned up about X, so +u runs along +X and +v down.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "whorl/gfx/mesh.hpp"

namespace test_meshes {

inline whorl::gfx::Mesh rectangle(glm::vec2 half_size) {
    whorl::gfx::Mesh m = whorl::gfx::plane(half_size);
    auto up = [](glm::vec3 v) { return glm::vec3(v.x, -v.z, v.y); };
    for (auto& p : m.positions) p = up(p);
    for (auto& n : m.normals) n = up(n);
    for (auto& t : m.tangents) t = glm::vec4(up(glm::vec3(t)), t.w);
    return m;
}

}  // namespace test_meshes
