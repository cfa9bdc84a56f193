#pragma once
// Writes small glTF files from code: the synthetic models of the tests and of
// the demo data root. Not a general exporter: one buffer, float attributes,
// 32-bit indices, PNG images embedded or beside the file. What it writes is
// valid glTF for other tools too: the test gltf_validator runs the official
// validator over every model of the demo data root and fails on any error.
//
//   gfx::GltfWriter w;
//   int mat = w.add_material({.name = "Stone", .base_color = {0.5f, 0.5f, 0.5f, 1}});
//   int mesh = w.add_mesh("Box", {{gfx::cuboid(glm::vec3(0.5f)), mat}});
//   int node = w.add_node({.name = "Box", .mesh = mesh});
//   w.add_scene({node});
//   auto bytes = w.glb();
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "whorl/anim.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"

namespace whorl::gfx {

// PNG bytes of 8-bit RGBA rows from the top.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgba);

class GltfWriter {
public:
    struct MaterialDesc {
        std::string name{};
        glm::vec4 base_color{1.0f};
        int base_color_texture = -1;  // from add_image
        glm::vec3 emissive{0.0f};
        float emissive_strength = 1.0f;
        float metallic = 0.0f;
        float roughness = 0.5f;
        AlphaMode alpha_mode = AlphaMode::Opaque;
        bool double_sided = false;
        std::optional<glm::vec2> uv_scale;  // written as KHR_texture_transform
        std::string extras_json;            // an object's JSON text
    };
    struct NodeDesc {
        std::string name{};
        glm::vec3 translation{0.0f};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 scale{1.0f};
        int mesh = -1;
        int skin = -1;
        std::vector<int> children{};
    };
    struct Channel {
        int node;
        std::string path;  // "translation", "rotation", "scale"
        Interpolation interpolation = Interpolation::Linear;
        std::vector<float> times;
        std::vector<float> values;  // 3 or 4 floats a value (quaternions x, y, z, w)
    };

    // A PNG image; `uri` set: written beside the file under that name
    // (`external_files` then holds it), else embedded in the buffer.
    int add_image(std::vector<std::uint8_t> png, std::string uri = {});
    int add_material(const MaterialDesc& m);
    int add_mesh(std::string name, const std::vector<std::pair<Mesh, int>>& primitives);
    int add_node(NodeDesc n);
    void add_child(int parent, int child);
    int add_skin(std::vector<int> joints, std::vector<glm::mat4> inverse_binds);
    int add_animation(std::string name, std::vector<Channel> channels);
    int add_scene(std::vector<int> roots, std::string name = {});
    // Names an extension the file requires (to test refusals).
    void require_extension(std::string name) { required_.push_back(std::move(name)); }

    // The file as one binary glb.
    std::vector<std::uint8_t> glb() const;
    // The file as JSON text whose buffer is the file `bin_uri` beside it.
    std::string gltf(const std::string& bin_uri) const;
    const std::vector<std::uint8_t>& buffer() const { return bin_; }
    // Images written beside the file: (uri, bytes).
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& external_files() const {
        return external_;
    }

private:
    // What an accessor's data is: its buffer view gets the target of vertex
    // or index data, or none (key frames, bind matrices).
    enum class Use { Vertex, Index, Other };
    int view(const void* data, std::size_t bytes, int target = 0);
    int accessor(const void* data, std::size_t count, int components, Use use, bool with_bounds,
                 int matrix = 0);
    std::string document(const std::optional<std::string>& bin_uri) const;

    std::vector<std::uint8_t> bin_;
    std::vector<std::string> views_, accessors_, images_, textures_, materials_, meshes_, nodes_,
        skins_, animations_, scenes_;
    std::vector<NodeDesc> node_descs_;
    std::vector<std::string> required_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> external_;
};

}  // namespace whorl::gfx
