/*
 * Builds a glTF document piece by piece and writes it out as one glb or as JSON text. Each add
 * call copies its numbers into one shared byte buffer, through a buffer view and mostly an
 * accessor, and stores its own JSON as text in a list; the position in that list is the index that
 * later calls refer to. So a texture comes before its material, and a material before its mesh.
 * Nodes stay as structs until the end, so children can still be attached. Writing out changes
 * nothing in the writer, so more can be added and written again afterwards.
 */
#include "whorl/gfx/gltf_write.hpp"

#include <cstring>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

namespace whorl::gfx {

using nlohmann::json;

namespace {

constexpr int kFloat = 5126;
constexpr int kUint = 5125;
// Buffer view targets. glTF allows a target only on views of vertex
// attributes and of indices; the validator refuses one on any other data
// (key times, key values, bind matrices), which must have none.
constexpr int kVertexTarget = 34962;
constexpr int kIndexTarget = 34963;

// Stores an item as JSON text and returns its place in the list, which is its glTF index because
// array_of keeps the order. Nothing may be removed or reordered later, or indices already handed
// out would point to other items. The dump throws on strings that are not valid UTF-8.
template <class T>
int push(std::vector<std::string>& list, const T& value) {
    list.push_back(json(value).dump());
    return static_cast<int>(list.size() - 1);
}

json array_of(const std::vector<std::string>& items) {
    json a = json::array();
    for (const auto& s : items) a.push_back(json::parse(s));
    return a;
}

}  // namespace

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    // A size that does not match gives an empty result: 2 by 2 pixels need exactly 16 bytes.
    // Widening the first factor keeps the product from wrapping at 32 bits where size_t is larger.
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            // The context pointer is the address of `out`; each piece handed over is appended, so
            // the order of the calls is the order of the bytes.
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            auto* b = static_cast<std::uint8_t*>(data);
            o->insert(o->end(), b, b + size);
        },
        &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
        static_cast<int>(width * 4));
    return out;
}

// Appends bytes to the shared buffer and returns the index of the view over them. Padding goes in
// before the data, so each view starts on a multiple of 4, as float and 32-bit accessors require:
// after a 70-byte image the next view starts at 72, and the image's byteLength stays 70.
int GltfWriter::view(const void* data, std::size_t bytes, int target) {
    while (bin_.size() % 4 != 0) bin_.push_back(0);
    std::size_t offset = bin_.size();
    const auto* b = static_cast<const std::uint8_t*>(data);
    bin_.insert(bin_.end(), b, b + bytes);
    json v{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (target != 0) v["target"] = target;
    return push(views_, v);
}

// Writes `count` tightly packed elements of 4-byte components and returns the accessor's index.
// `data` must hold all of them: 10 elements of 3 components read 120 bytes. With `matrix` set an
// element is 16 floats whatever `components` says.
int GltfWriter::accessor(const void* data, std::size_t count, int components, Use use,
                         bool with_bounds, int matrix) {
    const bool indices = use == Use::Index;
    std::size_t elem = matrix ? 16 : static_cast<std::size_t>(components);
    int v = view(data, count * elem * 4,
                 use == Use::Vertex ? kVertexTarget : (indices ? kIndexTarget : 0));
    static const char* kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    // For a matrix the type table is not read, which matters because add_skin passes 16
    // components, past the table's end.
    json a{{"bufferView", v}, {"count", count}, {"componentType", indices ? kUint : kFloat},
           {"type", matrix ? "MAT4" : kTypes[components]}};
    if (with_bounds && count > 0 && !indices) {
        const auto* f = static_cast<const float*>(data);
        // The bounds start from the first element, hence the check for a count above zero. They
        // are kept per component: points (1, 5, 0) and (3, 2, 0) give min (1, 2, 0) and max (3, 5,
        // 0).
        std::vector<float> lo(f, f + components), hi(f, f + components);
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < components; ++c) {
                float x = f[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)];
                lo[static_cast<std::size_t>(c)] = std::min(lo[static_cast<std::size_t>(c)], x);
                hi[static_cast<std::size_t>(c)] = std::max(hi[static_cast<std::size_t>(c)], x);
            }
        }
        a["min"] = lo;
        a["max"] = hi;
    }
    return push(accessors_, a);
}

int GltfWriter::add_image(std::vector<std::uint8_t> png, std::string uri) {
    json img;
    if (uri.empty()) {
        img = json{{"bufferView", view(png.data(), png.size())}, {"mimeType", "image/png"}};
    } else {
        img = json{{"uri", uri}};
        // The bytes are only kept for external_files; the caller has to write them beside the
        // model under this name.
        external_.emplace_back(uri, std::move(png));
    }
    int image = push(images_, img);
    // The result is a texture index, the one base_color_texture expects. Each image gets exactly
    // one texture here, so both numbers are equal.
    return push(textures_, json{{"source", image}});
}

int GltfWriter::add_material(const MaterialDesc& m) {
    json pbr{{"baseColorFactor", {m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a}},
             {"metallicFactor", m.metallic},
             {"roughnessFactor", m.roughness}};
    if (m.base_color_texture >= 0) {
        json tex{{"index", m.base_color_texture}};
        // The scale is stored on the texture reference, so without a base colour texture uv_scale
        // is not written.
        if (m.uv_scale) {
            tex["extensions"]["KHR_texture_transform"] = {{"scale", {m.uv_scale->x, m.uv_scale->y}}};
        }
        pbr["baseColorTexture"] = tex;
    }
    json j{{"pbrMetallicRoughness", pbr}, {"emissiveFactor", {m.emissive.r, m.emissive.g, m.emissive.b}}};
    if (!m.name.empty()) j["name"] = m.name;
    // Values equal to the glTF defaults are left out: strength 1, opaque and single sided. This
    // also keeps the extension from being listed as used when no material needs it.
    if (m.emissive_strength != 1.0f) {
        j["extensions"]["KHR_materials_emissive_strength"] = {{"emissiveStrength", m.emissive_strength}};
    }
    if (m.alpha_mode == AlphaMode::Mask) j["alphaMode"] = "MASK";
    if (m.alpha_mode == AlphaMode::Blend) j["alphaMode"] = "BLEND";
    if (m.double_sided) j["doubleSided"] = true;
    // Throws when the text is not valid JSON.
    if (!m.extras_json.empty()) j["extras"] = json::parse(m.extras_json);
    return push(materials_, j);
}

int GltfWriter::add_mesh(std::string name, const std::vector<std::pair<Mesh, int>>& primitives) {
    json prims = json::array();
    for (const auto& [mesh, material] : primitives) {
        json attrs;
        // glTF requires min and max on positions, so only this attribute asks for bounds.
        attrs["POSITION"] = accessor(mesh.positions.data(), mesh.positions.size(), 3, Use::Vertex, true);
        if (!mesh.normals.empty()) attrs["NORMAL"] = accessor(mesh.normals.data(), mesh.normals.size(), 3, Use::Vertex, false);
        if (!mesh.uvs.empty()) attrs["TEXCOORD_0"] = accessor(mesh.uvs.data(), mesh.uvs.size(), 2, Use::Vertex, false);
        if (!mesh.colors.empty()) attrs["COLOR_0"] = accessor(mesh.colors.data(), mesh.colors.size(), 4, Use::Vertex, false);
        if (!mesh.weights.empty()) attrs["WEIGHTS_0"] = accessor(mesh.weights.data(), mesh.weights.size(), 4, Use::Vertex, false);
        if (!mesh.joints.empty()) {
            // Joint indices are written as 16-bit numbers, so they bypass accessor(), which sizes
            // everything at 4 bytes a component. Four of them take 8 bytes a vertex, which keeps
            // vertices aligned to 4.
            std::vector<std::uint16_t> j;
            for (const auto& v : mesh.joints) j.insert(j.end(), {v.x, v.y, v.z, v.w});
            int bv = view(j.data(), j.size() * 2, kVertexTarget);
            attrs["JOINTS_0"] = push(accessors_, json{{"bufferView", bv}, {"count", mesh.joints.size()},
                                                      {"componentType", 5123}, {"type", "VEC4"}});
        }
        for (const auto& c : mesh.custom) {
            // The count is in vertices, not floats: 12 floats of 3 components make 4. A custom
            // name equal to one written above replaces that attribute.
            attrs[c.name] = accessor(c.data.data(), c.data.size() / c.components, c.components, Use::Vertex, false);
        }
        json p{{"attributes", attrs}, {"mode", mesh.topology == Topology::Lines ? 1 : (mesh.topology == Topology::Points ? 0 : 4)}};
        if (!mesh.indices.empty()) p["indices"] = accessor(mesh.indices.data(), mesh.indices.size(), 1, Use::Index, false);
        // A negative material leaves the key out, and readers then use the glTF default material.
        if (material >= 0) p["material"] = material;
        prims.push_back(p);
    }
    json m{{"primitives", prims}};
    if (!name.empty()) m["name"] = name;
    return push(meshes_, m);
}

int GltfWriter::add_node(NodeDesc n) {
    node_descs_.push_back(std::move(n));
    return static_cast<int>(node_descs_.size() - 1);
}

void GltfWriter::add_child(int parent, int child) {
    // `parent` must be an index from add_node, as it is not range checked. `child` is only
    // recorded as a number.
    node_descs_[static_cast<std::size_t>(parent)].children.push_back(child);
}

int GltfWriter::add_skin(std::vector<int> joints, std::vector<glm::mat4> inverse_binds) {
    json s{{"joints", joints}};
    if (!inverse_binds.empty()) {
        // One matrix per joint, in the order of `joints`. glm stores matrices by column, as glTF
        // does, so they are copied unchanged. With none given the key is left out, which glTF
        // reads as identity matrices.
        s["inverseBindMatrices"] = accessor(inverse_binds.data(), inverse_binds.size(), 16, Use::Other, false, 1);
    }
    return push(skins_, s);
}

int GltfWriter::add_animation(std::string name, std::vector<Channel> channels) {
    json samplers = json::array(), chans = json::array();
    for (const auto& c : channels) {
        // glTF requires min and max on key times, which give readers the clip's time range.
        int in = accessor(c.times.data(), c.times.size(), 1, Use::Other, true);
        int comps = c.path == "rotation" ? 4 : 3;
        // Counts values, not keys. A cubic spline has an in-tangent, a value and an out-tangent
        // for each key, so 2 translation keys need 18 floats and give a count of 6. The caller
        // supplies them in that order.
        int out = accessor(c.values.data(), c.values.size() / static_cast<std::size_t>(comps), comps, Use::Other, false);
        const char* interp = c.interpolation == Interpolation::Step ? "STEP"
                             : c.interpolation == Interpolation::CubicSpline ? "CUBICSPLINE" : "LINEAR";
        samplers.push_back({{"input", in}, {"output", out}, {"interpolation", interp}});
        // Each channel has its own sampler, the one just added, even when channels share the same
        // times.
        chans.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", c.node}, {"path", c.path}}}});
    }
    json a{{"samplers", samplers}, {"channels", chans}};
    if (!name.empty()) a["name"] = name;
    return push(animations_, a);
}

int GltfWriter::add_scene(std::vector<int> roots, std::string name) {
    json s{{"nodes", roots}};
    if (!name.empty()) s["name"] = name;
    return push(scenes_, s);
}

// Joins the stored pieces into the JSON text. Without `bin_uri` the buffer has no uri, which in a
// glb means its binary chunk.
std::string GltfWriter::document(const std::optional<std::string>& bin_uri) const {
    nlohmann::json doc{{"asset", {{"version", "2.0"}, {"generator", "Whorl GltfWriter"}}}};
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& n : node_descs_) {
        nlohmann::json j;
        if (!n.name.empty()) j["name"] = n.name;
        j["translation"] = {n.translation.x, n.translation.y, n.translation.z};
        // glTF stores quaternions as x, y, z, w, while the glm constructor takes w first.
        j["rotation"] = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
        j["scale"] = {n.scale.x, n.scale.y, n.scale.z};
        if (n.mesh >= 0) j["mesh"] = n.mesh;
        if (n.skin >= 0) j["skin"] = n.skin;
        if (!n.children.empty()) j["children"] = n.children;
        nodes.push_back(j);
    }
    // glTF holds no empty arrays: a file without nodes has no "nodes".
    if (!nodes.empty()) doc["nodes"] = nodes;
    auto put = [&](const char* key, const std::vector<std::string>& items) {
        if (!items.empty()) doc[key] = array_of(items);
    };
    put("bufferViews", views_);
    put("accessors", accessors_);
    put("images", images_);
    put("textures", textures_);
    put("materials", materials_);
    put("meshes", meshes_);
    put("skins", skins_);
    put("animations", animations_);
    put("scenes", scenes_);
    // The scene added first is the default one.
    if (!scenes_.empty()) doc["scene"] = 0;
    std::vector<std::string> used;
    for (const auto& m : materials_) {
        auto j = nlohmann::json::parse(m);
        for (const char* e : {"KHR_materials_emissive_strength"}) {
            if (j.contains("extensions") && j["extensions"].contains(e)) used.emplace_back(e);
        }
        // Only uv_scale puts extensions on this texture, so their presence is enough to tell.
        if (j["pbrMetallicRoughness"].contains("baseColorTexture") &&
            j["pbrMetallicRoughness"]["baseColorTexture"].contains("extensions")) {
            used.emplace_back("KHR_texture_transform");
        }
    }
    // glTF wants every required extension listed among the used ones too.
    for (const auto& r : required_) used.push_back(r);
    // Sorting comes first because unique drops only neighbouring repeats; two materials with a
    // scaled texture then give one entry.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (!used.empty()) doc["extensionsUsed"] = used;
    if (!required_.empty()) doc["extensionsRequired"] = required_;
    // This is the length before glb() pads the chunk; glTF allows the chunk to be up to 3 bytes
    // longer.
    nlohmann::json buffer{{"byteLength", bin_.size()}};
    if (bin_uri) buffer["uri"] = *bin_uri;
    if (!bin_.empty()) doc["buffers"] = nlohmann::json::array({buffer});
    return doc.dump();
}

std::vector<std::uint8_t> GltfWriter::glb() const {
    // Chunks must end on a multiple of 4. The JSON is padded with spaces, which parsers skip, and
    // the binary data with zeros, in a copy so that the writer stays unchanged.
    std::string text = document(std::nullopt);
    while (text.size() % 4 != 0) text += ' ';
    std::vector<std::uint8_t> bin = bin_;
    while (bin.size() % 4 != 0) bin.push_back(0);
    // File header, then a chunk header and data for each chunk. Text of 101 bytes and a buffer of
    // 70 give 12 + 8 + 104 + 8 + 72 = 204. An empty buffer gets no chunk at all.
    std::uint32_t total = 12 + 8 + static_cast<std::uint32_t>(text.size()) +
                          (bin.empty() ? 0 : 8 + static_cast<std::uint32_t>(bin.size()));
    std::vector<std::uint8_t> out;
    out.reserve(total);
    auto u32 = [&](std::uint32_t v) {
        // Lowest byte first, as glb demands on any host: 2 becomes 02 00 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(0x46546C67);  // "glTF"
    u32(2);
    u32(total);
    u32(static_cast<std::uint32_t>(text.size()));
    u32(0x4E4F534A);  // JSON
    out.insert(out.end(), text.begin(), text.end());
    if (!bin.empty()) {
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942);  // BIN
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

// Only names the buffer file; the caller writes the bytes of buffer() there.
std::string GltfWriter::gltf(const std::string& bin_uri) const { return document(bin_uri); }

}  // namespace whorl::gfx
