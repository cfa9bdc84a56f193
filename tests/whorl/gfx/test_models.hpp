#pragma once
// Tiny models the graphics tests generate: a checker texture, a textured cube
// and a skinned two-bone arm with one bending clip.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "whorl/gfx/gltf_write.hpp"

namespace test_models {

inline std::vector<std::uint8_t> checker_png(std::uint32_t n, glm::u8vec4 a, glm::u8vec4 b) {
    std::vector<std::uint8_t> px(std::size_t{n} * n * 4);
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            auto c = ((x + y) % 2 == 0) ? a : b;
            const std::size_t at = (std::size_t{y} * n + x) * 4;
            px[at] = c.r;
            px[at + 1] = c.g;
            px[at + 2] = c.b;
            px[at + 3] = c.a;
        }
    }
    return whorl::gfx::encode_png(n, n, px);
}

inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// One cube "Box" with the material "Crate" (embedded checker, extras, tiled x2).
inline whorl::gfx::GltfWriter textured_cube() {
    using namespace whorl::gfx;
    GltfWriter w;
    int tex = w.add_image(checker_png(4, {255, 255, 255, 255}, {40, 40, 40, 255}));
    GltfWriter::MaterialDesc m;
    m.name = "Crate";
    m.base_color_texture = tex;
    m.uv_scale = glm::vec2(2.0f);
    m.extras_json = R"({"kind":"wood"})";
    m.emissive = glm::vec3(0.5f);
    m.emissive_strength = 4.0f;
    int mat = w.add_material(m);
    int mesh = w.add_mesh("BoxMesh", {{cuboid(glm::vec3(0.5f)), mat}});
    int node = w.add_node({.name = "Box", .translation = {0, 0.5f, 0}, .mesh = mesh});
    w.add_scene({node}, "Main");
    return w;
}

// The arm: top node "Arm" with the joints "Upper" (at 0) and "Lower" (at y 1)
// and the skinned column "ArmMesh" (0.2 wide, 2 high). The clip "Bend" turns
// "Lower" from straight to 90 degrees about Z over one second.
inline void add_arm_skeleton(whorl::gfx::GltfWriter& w, bool with_mesh) {
    using namespace whorl::gfx;
    int arm = w.add_node({.name = "Arm"});
    int upper = w.add_node({.name = "Upper"});
    int lower = w.add_node({.name = "Lower", .translation = {0, 1, 0}});
    w.add_child(arm, upper);
    w.add_child(upper, lower);
    if (with_mesh) {
        // Two boxes, one a bone: the lower follows "Upper", the upper "Lower".
        Mesh m;
        for (int part = 0; part < 2; ++part) {
            Mesh b = cuboid(glm::vec3(0.1f, 0.5f, 0.1f));
            auto base = static_cast<std::uint32_t>(m.positions.size());
            for (auto& p : b.positions) m.positions.push_back(p + glm::vec3(0, 0.5f + static_cast<float>(part), 0));
            m.normals.insert(m.normals.end(), b.normals.begin(), b.normals.end());
            m.uvs.insert(m.uvs.end(), b.uvs.begin(), b.uvs.end());
            for (auto i : b.indices) m.indices.push_back(base + i);
            for (std::size_t i = 0; i < b.positions.size(); ++i) {
                m.joints.emplace_back(part, 0, 0, 0);
                m.weights.emplace_back(1, 0, 0, 0);
            }
        }
        GltfWriter::MaterialDesc md;
        md.name = "Skin";
        md.base_color = {0.9f, 0.7f, 0.5f, 1.0f};
        int mat = w.add_material(md);
        int mesh = w.add_mesh("ArmMesh", {{m, mat}});
        int skin = w.add_skin({upper, lower},
                              {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0))});
        int mesh_node = w.add_node({.name = "ArmMesh", .mesh = mesh, .skin = skin});
        w.add_child(arm, mesh_node);
    }
    w.add_scene({arm});
}

inline void add_bend_clip(whorl::gfx::GltfWriter& w, int lower_node) {
    glm::quat bent = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    w.add_animation("Bend", {{lower_node, "rotation", whorl::Interpolation::Linear, {0.0f, 1.0f},
                              {0, 0, 0, 1, bent.x, bent.y, bent.z, bent.w}}});
}

inline whorl::gfx::GltfWriter arm(bool with_clip) {
    whorl::gfx::GltfWriter w;
    add_arm_skeleton(w, true);
    if (with_clip) add_bend_clip(w, 2);
    return w;
}

// A file with the same skeleton names, no mesh, and the clip alone.
inline whorl::gfx::GltfWriter arm_clip_only() {
    whorl::gfx::GltfWriter w;
    add_arm_skeleton(w, false);
    add_bend_clip(w, 2);
    return w;
}

}  // namespace test_models
