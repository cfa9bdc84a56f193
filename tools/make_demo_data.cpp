// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/gfx/gltf_write.hpp"

namespace fs = std::filesystem;
using whorl::gfx::GltfWriter;

namespace {

bool write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_demo_data: cannot write %s\n", p.string().c_str());
    return static_cast<bool>(out);
}

bool write_text(const fs::path& p, const std::string& text) {
    return write_bytes(p, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A cheap repeatable noise in [0, 1).
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65536.0f;
}

// 64 x 64 maps of one surface: colour, normal (flat with mortar grooves) and
// a packed map (occlusion, roughness, metallic).
struct ThemeLook {
    const char* dir;
    const char* stem;
    const char* colour_suffix;
    const char* packed_suffix;
    glm::vec3 colour;
    bool bricks;
    float roughness, metallic;
};

std::vector<std::uint8_t> theme_map(const ThemeLook& t, int which, std::uint32_t seed) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint32_t bx = (x + ((y / 16) % 2) * 16) % 32;
            bool groove = t.bricks && (y % 16 == 0 || bx == 0);
            float n = hash01(x, y, seed);
            if (which == 0) {
                glm::vec3 c = t.colour * (0.8f + 0.4f * n) * (groove ? 0.45f : 1.0f);
                c = glm::clamp(c, 0.0f, 1.0f) * 255.0f;
                px.insert(px.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                     static_cast<std::uint8_t>(c.b), 255});
            } else if (which == 1) {
                std::uint8_t tilt = groove ? 100 : static_cast<std::uint8_t>(120 + n * 16);
                px.insert(px.end(), {tilt, tilt, 255, 255});
            } else {
                auto ao = static_cast<std::uint8_t>(groove ? 150 : 255);
                px.insert(px.end(), {ao, static_cast<std::uint8_t>(t.roughness * 255),
                                     static_cast<std::uint8_t>(t.metallic * 255), 255});
            }
        }
    }
    return whorl::gfx::encode_png(64, 64, px);
}

// The seven surface themes at the paths their table names.
bool write_themes(const fs::path& assets) {
    const fs::path prefix = assets / "textures_starter/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/SceneAssets";
    const ThemeLook looks[] = {
        {"FantasyDungeon2/Textures/Floor", "T_Floor01", "_D", "_SRM", {0.45f, 0.40f, 0.35f}, true, 0.9f, 0.0f},
        {"Ft_Gothic_castle/Textures/InteriorBrickWall", "T_InWall", "_BC", "_ORM", {0.55f, 0.35f, 0.28f}, true, 0.85f, 0.0f},
        {"FantasyDungeon/Textures/Wall", "brick2moss", "_D", "_SRM", {0.35f, 0.45f, 0.30f}, true, 0.9f, 0.0f},
        {"Ft_Gothic_castle/Textures/basic_stone", "T_BaseStone", "_BC", "_ORM", {0.5f, 0.5f, 0.52f}, false, 0.8f, 0.0f},
        {"Ft_Gothic_castle/Textures/Wood", "T_Wood", "_BC", "_ORM", {0.5f, 0.32f, 0.18f}, false, 0.7f, 0.0f},
        {"Ft_Gothic_castle/Textures/Metal", "T_Metal", "_BC", "_ORM", {0.6f, 0.6f, 0.65f}, false, 0.35f, 1.0f},
        {"FantasyDungeon/Textures/Door", "Door1", "_D", "_SRM", {0.4f, 0.25f, 0.12f}, false, 0.75f, 0.0f},
    };
    std::uint32_t seed = 1;
    for (const auto& t : looks) {
        fs::path dir = prefix / t.dir;
        std::string stem = t.stem;
        if (!write_bytes(dir / (stem + t.colour_suffix + ".png"), theme_map(t, 0, seed++)) ||
            !write_bytes(dir / (stem + "_N.png"), theme_map(t, 1, seed++)) ||
            !write_bytes(dir / (stem + t.packed_suffix + ".png"), theme_map(t, 2, seed++))) {
            return false;
        }
    }
    return true;
}

// The hand-held torch: a wooden handle and a glowing head, one textured map.
bool write_torch(const fs::path& assets) {
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            auto v = static_cast<std::uint8_t>(110 + 60 * hash01(x, y, 77));
            px.insert(px.end(), {v, static_cast<std::uint8_t>(v * 0.7f), static_cast<std::uint8_t>(v * 0.4f), 255});
        }
    }
    int tex = w.add_image(whorl::gfx::encode_png(16, 16, px));
    GltfWriter::MaterialDesc wood;
    wood.name = "TorchWood";
    wood.base_color_texture = tex;
    wood.roughness = 0.8f;
    GltfWriter::MaterialDesc flame;
    flame.name = "TorchFlame";
    flame.base_color = {1.0f, 0.6f, 0.2f, 1.0f};
    flame.emissive = {1.0f, 0.5f, 0.15f};
    flame.emissive_strength = 6.0f;
    int m_wood = w.add_material(wood), m_flame = w.add_material(flame);
    whorl::gfx::Mesh handle = whorl::gfx::cylinder(0.02f, 0.2f, 12);
    whorl::gfx::Mesh head = whorl::gfx::uv_sphere(0.05f, 12, 8);
    for (auto& p : head.positions) p.y += 0.24f;
    int mesh = w.add_mesh("SM_Torch_Handheld_01", {{handle, m_wood}, {head, m_flame}});
    w.add_scene({w.add_node({.name = "SM_Torch_Handheld_01", .mesh = mesh})});
    return write_bytes(assets / "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb",
                       w.glb());
}

// The small skinned figure of the "Virus" monster row: Armature > Root > Body
// > Head, a two-part body, and four clip files with the same node names.
void add_figure_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int body = w.add_node({.name = "Body", .translation = {0, 0.5f, 0}});
    int head = w.add_node({.name = "Head", .translation = {0, 0.6f, 0}});
    w.add_child(armature, root);
    w.add_child(root, body);
    w.add_child(body, head);
    if (with_mesh) {
        whorl::gfx::Mesh m;
        auto part = [&](whorl::gfx::Mesh b, glm::vec3 at, std::uint16_t joint) {
            auto base = static_cast<std::uint32_t>(m.positions.size());
            for (auto& p : b.positions) m.positions.push_back(p + at);
            m.normals.insert(m.normals.end(), b.normals.begin(), b.normals.end());
            m.uvs.insert(m.uvs.end(), b.uvs.begin(), b.uvs.end());
            for (auto i : b.indices) m.indices.push_back(base + i);
            for (std::size_t i = 0; i < b.positions.size(); ++i) {
                m.joints.emplace_back(joint, 0, 0, 0);
                m.weights.emplace_back(1, 0, 0, 0);
            }
        };
        part(whorl::gfx::cuboid(glm::vec3(0.25f, 0.3f, 0.15f)), {0, 0.8f, 0}, 1);
        part(whorl::gfx::uv_sphere(0.2f, 12, 8), {0, 1.3f, 0}, 2);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {-0.12f, 0.25f, 0}, 0);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {0.12f, 0.25f, 0}, 0);
        GltfWriter::MaterialDesc md;
        md.name = "VirusSkin";
        md.base_color = {0.3f, 0.7f, 0.35f, 1.0f};
        int mat = w.add_material(md);
        int mesh = w.add_mesh("SK_Virus", {{m, mat}});
        int skin = w.add_skin({root, body, head},
                              {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.5f, 0)),
                               glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.1f, 0))});
        int node = w.add_node({.name = "SK_Virus", .mesh = mesh, .skin = skin});
        w.add_child(armature, node);
    }
    w.add_scene({armature});
}

bool write_figure(const fs::path& assets) {
    const fs::path model = assets / "models/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/SK_Virus.glb";
    const fs::path clips = assets / "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/Animation";
    GltfWriter w;
    add_figure_skeleton(w, true);
    if (!write_bytes(model, w.glb())) return false;
    struct Clip {
        const char* stem;
        float sway;    // body roll, radians
        float bob;     // body rise, metres
        float length;  // seconds
    };
    const Clip list[] = {{"M_Virus_Idle", 0.05f, 0.02f, 2.0f}, {"M_Virus_Walk", 0.25f, 0.08f, 1.0f},
                         {"M_Virus_Hit", 0.5f, -0.05f, 0.4f}, {"M_Virus_Death01", 1.5f, -0.45f, 1.2f}};
    for (const auto& c : list) {
        GltfWriter cw;
        add_figure_skeleton(cw, false);
        std::vector<float> times, rot, pos;
        for (int k = 0; k <= 8; ++k) {
            float t = c.length * static_cast<float>(k) / 8.0f;
            float phase = std::sin(static_cast<float>(k) / 8.0f * 6.2831853f);
            bool death = std::string(c.stem).find("Death") != std::string::npos;
            float a = death ? c.sway * static_cast<float>(k) / 8.0f : c.sway * phase;
            glm::quat q = glm::angleAxis(a, glm::vec3(0, 0, 1));
            times.push_back(t);
            rot.insert(rot.end(), {q.x, q.y, q.z, q.w});
            float rise = death ? c.bob * static_cast<float>(k) / 8.0f : c.bob * std::abs(phase);
            pos.insert(pos.end(), {0.0f, 0.5f + rise, 0.0f});
        }
        cw.add_animation(c.stem, {{2, "rotation", whorl::Interpolation::Linear, times, rot},
                                  {2, "translation", whorl::Interpolation::Linear, times, pos}});
        if (!write_bytes(clips / (std::string(c.stem) + ".glb"), cw.glb())) return false;
    }
    return true;
}

// Two rooms joined by a doorway, a .gltf with its buffer and an image in a
// sibling folder.
bool write_level(const fs::path& assets) {
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            auto v = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 150 : 110) + 20 * hash01(x, y, 5));
            px.insert(px.end(), {v, v, static_cast<std::uint8_t>(v * 0.9f), 255});
        }
    }
    int tex = w.add_image(whorl::gfx::encode_png(32, 32, px), "../textures/DemoStone.png");
    GltfWriter::MaterialDesc stone;
    stone.name = "DemoStone";
    stone.base_color_texture = tex;
    stone.uv_scale = glm::vec2(4.0f);
    stone.roughness = 0.9f;
    int mat = w.add_material(stone);
    std::vector<int> roots;
    auto slab = [&](const char* name, glm::vec3 centre, glm::vec3 half) {
        int mesh = w.add_mesh(name, {{whorl::gfx::cuboid(half), mat}});
        roots.push_back(w.add_node({.name = name, .translation = centre, .mesh = mesh}));
    };
    for (int room = 0; room < 2; ++room) {
        float z = -8.0f * static_cast<float>(room);
        std::string r = "Room" + std::to_string(room + 1);
        slab((r + "_Floor").c_str(), {0, -0.25f, z}, {4, 0.25f, 4});
        slab((r + "_WallLeft").c_str(), {-4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
        slab((r + "_WallRight").c_str(), {4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
    }
    slab("Wall_DoorLeft", {-2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    slab("Wall_DoorRight", {2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    slab("Wall_Back", {0, 1.5f, -12.25f}, {4.5f, 1.5f, 0.25f});
    w.add_scene(roots, "TwoRooms");
    const fs::path dir = assets / "maps/Demo/Levels";
    if (!write_text(dir / "TwoRooms.gltf", w.gltf("TwoRooms.bin")) || !write_bytes(dir / "TwoRooms.bin", w.buffer())) {
        return false;
    }
    for (const auto& [uri, bytes] : w.external_files()) {
        if (!write_bytes(dir / uri, bytes)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    std::ofstream out(cache, std::ios::binary | std::ios::trunc);
    out.write(tables.data(), static_cast<std::streamsize>(tables.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_data: cannot write %s\n", cache.string().c_str());
        return 1;
    }
    const fs::path assets = root / "assets";
    if (!write_themes(assets) || !write_torch(assets) || !write_figure(assets) || !write_level(assets)) {
        return 1;
    }
    return 0;
}
