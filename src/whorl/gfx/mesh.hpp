#pragma once
// Meshes on the CPU side: vertex attributes, indices, bounds and the
// primitive shapes. The renderer uploads a mesh when it is first drawn and
// again whenever `Assets<Mesh>` reports it modified, so a streamed mesh is
// one that a system rewrites through `get_mut` each frame.
//
//   auto cube = meshes.add(gfx::cuboid(glm::vec3(0.5f)));
//   world.spawn(Transform{}, gfx::Mesh3d{cube}, gfx::MeshMaterial3d{material});
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/mat4x4.hpp>
#include <glm/gtc/type_precision.hpp>

#include "whorl/assets.hpp"
#include "whorl/entity.hpp"

namespace whorl::gfx {

// An axis-aligned box in the entity's own space.
struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 half_extents() const { return (max - min) * 0.5f; }
    bool operator==(const Aabb&) const = default;
};

enum class Topology : std::uint8_t { Triangles, Lines, Points };

// A vertex attribute that a custom material reads by name, id or location.
struct CustomAttribute {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t location = 0;
    std::uint8_t components = 1;  // 1 to 4 floats a vertex
    std::vector<float> data;
};

struct Mesh {
    Topology topology = Topology::Triangles;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec4> colors;
    std::vector<glm::u16vec4> joints;
    std::vector<glm::vec4> weights;
    std::vector<CustomAttribute> custom;
    // Empty: the vertices in order.
    std::vector<std::uint32_t> indices;

    Aabb compute_aabb() const;
    std::size_t vertex_count() const { return positions.size(); }
};

// The inverse bind matrices of a skin.
struct SkinnedMeshInverseBindposes {
    std::vector<glm::mat4> matrices;
};

// ---- components ----
struct Mesh3d {
    Handle<Mesh> handle;
};
// The joints that deform this mesh, in the skin's order.
struct SkinnedMesh {
    Handle<SkinnedMeshInverseBindposes> inverse_bindposes;
    std::vector<Entity> joints;
};
// Drawn even when its bounds are outside the view.
struct NoFrustumCulling {};

// ---- primitives (Y up, centred on the origin, counter-clockwise fronts) ----
Mesh cuboid(glm::vec3 half_size);
Mesh plane(glm::vec2 half_size);          // in XZ, facing +Y
Mesh uv_sphere(float radius, std::uint32_t sectors = 32, std::uint32_t stacks = 16);
Mesh ico_sphere(float radius, std::uint32_t subdivisions = 2);
Mesh cylinder(float radius, float half_height, std::uint32_t resolution = 32);
Mesh cone(float radius, float height, std::uint32_t resolution = 32);
Mesh capsule(float radius, float half_length, std::uint32_t resolution = 16);
Mesh torus(float minor_radius, float major_radius, std::uint32_t minor_res = 16,
           std::uint32_t major_res = 32);

// Registers `Assets<Mesh>` and the skin assets.
void init_meshes(App& app);

}  // namespace whorl::gfx
