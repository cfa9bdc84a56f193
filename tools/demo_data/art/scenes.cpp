/*
 * Generates the demo root's scenery: surface textures, glTF scenes with their buffers, and the
 * JSON files that list cells, lights, placements and landscape layers. Geometry is either built
 * from boxes or taken from the collision caches, turned into view metres and gathered in a
 * GltfWriter, whose text and buffer are then written side by side. The writers share no memory but
 * do meet on disk: the level scenes read the collision caches and the crypt's run layout, and the
 * crypt cells extend the cell list that the material showcase writes from scratch. The showcase
 * therefore has to run before the crypt cells. Each writer stops at its first failed write and
 * returns false, leaving earlier files in place.
 */
#include "demo_data/art/scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "demo_data/art/pictures.hpp"
#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;
using whorl::gfx::GltfWriter;

namespace {

// 64 x 64 maps of one surface: colour, normal (flat with mortar grooves) and
// a packed map (occlusion, roughness, metallic).
struct ThemeLook {
    // Folder below the shared texture prefix. The file names are the stem plus a suffix, so
    // T_Floor01 with _D and _SRM gives T_Floor01_D.png, T_Floor01_SRM.png and, with the fixed
    // normal suffix, T_Floor01_N.png.
    const char* dir;
    const char* stem;
    const char* colour_suffix;
    const char* packed_suffix;
    glm::vec3 colour;
    // Turns on the mortar grooves in all three maps; without it the surface is noise in the colour
    // and normal maps and constant in the packed one.
    bool bricks;
    // Both from 0 to 1, since theme_map multiplies them by 255 and casts to a byte without
    // clamping.
    float roughness, metallic;
};

// Builds one 64 x 64 map as PNG bytes: `which` 0 is colour, 1 is normal, and other values give the
// packed map. The groove test is the same for all three, so the dark lines, the tilted normals and
// the occlusion fall on the same pixels.
std::vector<std::uint8_t> theme_map(const ThemeLook& t, int which, std::uint32_t seed) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Bricks are 32 px wide and 16 px high, and odd rows shift by half a brick: row 0 has
            // its upright joints at x = 0 and 32, row 16 at x = 16 and 48. Two bricks across and
            // four rows down fill the 64 px exactly, so the pattern repeats without a seam.
            std::uint32_t bx = (x + ((y / 16) % 2) * 16) % 32;
            bool groove = t.bricks && (y % 16 == 0 || bx == 0);
            float n = hash01(x, y, seed);
            if (which == 0) {
                // The noise scales the colour by 0.8 to 1.2. The clamp below matters for bright
                // colours: 0.9 could become 1.08, which is past the byte range once multiplied by
                // 255.
                glm::vec3 c = t.colour * (0.8f + 0.4f * n) * (groove ? 0.45f : 1.0f);
                c = glm::clamp(c, 0.0f, 1.0f) * 255.0f;
                px.insert(px.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                     static_cast<std::uint8_t>(c.b), 255});
            } else if (which == 1) {
                // 128 stands for a level normal in this encoding, so 120 to 135 is a slight
                // roughness around flat, while 100 leans the groove clearly to one side.
                std::uint8_t tilt = groove ? 100 : static_cast<std::uint8_t>(120 + n * 16);
                px.insert(px.end(), {tilt, tilt, 255, 255});
            } else {
                // Occlusion goes in red, roughness in green and metallic in blue. A roughness of
                // 0.9 is stored as 229, because the cast drops the fraction.
                auto ao = static_cast<std::uint8_t>(groove ? 150 : 255);
                px.insert(px.end(), {ao, static_cast<std::uint8_t>(t.roughness * 255),
                                     static_cast<std::uint8_t>(t.metallic * 255), 255});
            }
        }
    }
    return whorl::gfx::encode_png(64, 64, px);
}

}  // namespace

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
    // The seed moves on by one per picture, so the floor theme uses 1 to 3 and the door theme 19
    // to 21. Inserting a theme in the middle of the table changes the noise of those after it.
    std::uint32_t seed = 1;
    for (const auto& t : looks) {
        fs::path dir = prefix / t.dir;
        std::string stem = t.stem;
        // The || chain runs left to right and stops at the first failed write, which fixes the
        // order in which the seeds are handed out.
        if (!write_bytes(dir / (stem + t.colour_suffix + ".png"), theme_map(t, 0, seed++)) ||
            !write_bytes(dir / (stem + "_N.png"), theme_map(t, 1, seed++)) ||
            !write_bytes(dir / (stem + t.packed_suffix + ".png"), theme_map(t, 2, seed++))) {
            return false;
        }
    }
    return true;
}

// Two rooms joined by a doorway, a .gltf with its buffer and an image in a
// sibling folder.
bool write_level(const fs::path& assets) {
    // One writer gathers images, materials, meshes and nodes, and each add call returns the index
    // that the next kind refers to. That is why the texture comes first, then the material, then
    // the slabs.
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Checks of 8 px at 110 or 150 plus less than 20 of noise stay under 170, so the cast
            // cannot overflow. Four checks fit across the 32 px, an even number, so the pattern
            // tiles.
            auto v = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 150 : 110) + 20 * hash01(x, y, 5));
            px.insert(px.end(), {v, v, static_cast<std::uint8_t>(v * 0.9f), 255});
        }
    }
    // The path is relative to the .gltf, so the picture lands in maps/Demo/textures. The writer
    // hands these bytes back through external_files(), and they have to be written separately
    // below.
    int tex = w.add_image(whorl::gfx::encode_png(32, 32, px), "../textures/DemoStone.png");
    GltfWriter::MaterialDesc stone;
    stone.name = "DemoStone";
    stone.base_color_texture = tex;
    stone.uv_scale = glm::vec2(4.0f);
    stone.roughness = 0.9f;
    int mat = w.add_material(stone);
    std::vector<int> roots;
    // Adds one box as its own mesh and node and records the node as a scene root. Sizes are half
    // extents: a floor centred at y = -0.25 with half height 0.25 has its top at exactly y = 0.
    auto slab = [&](const char* name, glm::vec3 centre, glm::vec3 half) {
        int mesh = w.add_mesh(name, {{whorl::gfx::cuboid(half), mat}});
        roots.push_back(w.add_node({.name = name, .translation = centre, .mesh = mesh}));
    };
    for (int room = 0; room < 2; ++room) {
        // Room 1 spans z from -4 to 4 and room 2 from -12 to -4, so their floors meet at z = -4,
        // where the doorway wall stands.
        float z = -8.0f * static_cast<float>(room);
        std::string r = "Room" + std::to_string(room + 1);
        slab((r + "_Floor").c_str(), {0, -0.25f, z}, {4, 0.25f, 4});
        slab((r + "_WallLeft").c_str(), {-4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
        slab((r + "_WallRight").c_str(), {4.25f, 1.5f, z}, {0.25f, 1.5f, 4});
    }
    // The two pieces cover x from -4 to -1 and from 1 to 4, leaving a doorway 2 m wide over the
    // full wall height.
    slab("Wall_DoorLeft", {-2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    slab("Wall_DoorRight", {2.5f, 1.5f, -4}, {1.5f, 1.5f, 0.25f});
    // Half a metre wider on each side than the floor, so it also closes the ends of the side
    // walls, which reach x = -4.5 and 4.5. The end at z = 4 has no wall.
    slab("Wall_Back", {0, 1.5f, -12.25f}, {4.5f, 1.5f, 0.25f});
    w.add_scene(roots, "TwoRooms");
    const fs::path dir = assets / "maps/Demo/Levels";
    // The name passed to gltf() is how the text refers to its buffer, so it must match the file
    // written beside it.
    if (!write_text(dir / "TwoRooms.gltf", w.gltf("TwoRooms.bin")) || !write_bytes(dir / "TwoRooms.bin", w.buffer())) {
        return false;
    }
    // Without this loop the scene would refer to a stone picture that is not on disk.
    for (const auto& [uri, bytes] : w.external_files()) {
        if (!write_bytes(dir / uri, bytes)) return false;
    }
    return true;
}

// The material overrides' showcase: a cell of crypt floor 1 beside the
// player's start whose materials name their source paths in the extras as
// the converted maps do, so that every override of overrides.json and both
// unresolved meshes apply on the demo root: a grate cut out of a barred
// texture, a lamp that glows, a tinted stone block, a water pool and a
// hidden proxy box.
bool write_demo_material_showcase(const fs::path& root) {
    // Five objects go into one small scene, which is then listed as a cell of the level.
    GltfWriter w;
    std::vector<std::uint8_t> bars;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Bars fall on columns 0, 4, 8 and 12 and on rows 0 and 8. The holes differ from the
            // bars in alpha alone: keeping the same colour there stops filtering from drawing a
            // fringe of another colour around the bars.
            const bool bar = x % 4 == 0 || y % 8 == 0;
            bars.insert(bars.end(), {90, 80, 70, static_cast<std::uint8_t>(bar ? 255 : 0)});
        }
    // The source path is pasted into the JSON as it stands, so it must hold no quotes or
    // backslashes. An empty one gives an empty object, meaning that the material names no source.
    auto material = [&](const char* name, glm::vec4 colour, std::string source, int texture = -1) {
        GltfWriter::MaterialDesc m;
        m.name = name;
        m.base_color = colour;
        m.base_color_texture = texture;
        m.roughness = 0.8f;
        m.extras_json = source.empty() ? "{}" : R"({"unrealMaterial": ")" + source + R"("})";
        return w.add_material(m);
    };
    const int grate = material("M_Grate", glm::vec4(1.0f), "/Game/Demo/Materials/M_Grate",
                               w.add_image(whorl::gfx::encode_png(16, 16, bars)));
    const int lamp = material("M_Lamp", {1.0f, 0.85f, 0.6f, 1.0f}, "/Game/Demo/Materials/M_Lamp");
    const int stone = material("M_Stone", {0.6f, 0.6f, 0.6f, 1.0f}, "/Game/Demo/Materials/M_Stone");
    // This material has no source path, and the pool and the proxy both use it, so only their mesh
    // names can tell the two apart.
    const int plain = material("M_Unresolved", {0.5f, 0.5f, 0.5f, 1.0f}, "");
    std::vector<int> roots;
    // The mesh keeps the plain name and the node gets "_Node" added, so a lookup by mesh name must
    // use the mesh, not the node.
    auto node = [&](const char* mesh_name, whorl::gfx::Mesh mesh, int mat, glm::vec3 at) {
        roots.push_back(w.add_node({.name = std::string(mesh_name) + "_Node",
                                    .translation = at,
                                    .mesh = w.add_mesh(mesh_name, {{std::move(mesh), mat}})}));
    };
    // View metres in the level's frame: the start stands at (3, 0.9, 5).
    node("SM_Demo_Grate", whorl::gfx::cuboid({0.02f, 0.8f, 0.8f}), grate, {6.0f, 0.8f, 5.0f});
    // Hangs above the other objects: its centre is at 2 m, while the grate ends at 1.6 m.
    node("SM_Demo_Lamp", whorl::gfx::uv_sphere(0.15f, 12, 8), lamp, {6.0f, 2.0f, 6.2f});
    node("SM_Demo_Block", whorl::gfx::cuboid(glm::vec3(0.3f)), stone, {6.0f, 0.3f, 3.6f});
    // Raised 2 cm so that it does not flicker against a floor at height 0.
    node("SM_Demo_Pool", whorl::gfx::plane({0.6f, 0.6f}), plain, {4.8f, 0.02f, 6.4f});
    node("SM_Demo_Proxy", whorl::gfx::cuboid(glm::vec3(0.25f)), plain, {4.8f, 0.6f, 3.6f});
    w.add_scene(roots, "Showcase");
    const std::string level = "L_Dungeon_Official_01";
    const std::string scene = "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/Dungeon/" + level +
                              "_MaterialShowcase.gltf";
    const fs::path file = root / "assets" / scene;
    if (!write_text(file, w.gltf(level + "_MaterialShowcase.bin")) ||
        !write_bytes(file.parent_path() / (level + "_MaterialShowcase.bin"), w.buffer()))
        return false;
    // Bounds are in view metres and enclose the objects; the node count must follow the number of
    // node() calls above. The write below replaces the whole cell list, so running it after
    // write_demo_crypt_cells_and_landscape would drop the four cells which that function adds.
    const nlohmann::json cells = nlohmann::json::array({{{"scene", scene}, {"min", {4.0, 0.0, 3.0}}, {"max", {7.0, 3.0, 7.0}}, {"nodes", 5}}});
    return write_text(root / "recovered/maps" / (level + "-cells.json"), cells.dump(1) + "\n");
}

namespace {

// ---------------------------------------------------------------- collapse pieces
//
// The floor pieces that fall at a collapse stage, each drawn as a mesh of its
// own named as the floor's collapse view names that stage, so that hiding the
// stage's mesh opens the pit in the picture as the fall opens it in the
// simulation.

// Fall stage -> mesh name, from the collapse view of the crypt floor that
// plays on `level`; empty for a level without one.
std::map<std::uint8_t, std::string> demo_collapse_stage_names(const fs::path& root, std::string_view level) {
    // Stays empty when the layout is missing, malformed or has no entry for this level. The
    // callers then find no named stage, and the level's own mesh draws all the pieces.
    std::map<std::uint8_t, std::string> out;
    // Entry 1 of the dungeon table is taken as the crypt; floor i of the layout belongs to
    // floor_levels[i], so both lists must keep the same order.
    const auto& crypt = gs_sim::dungeon_defs()[1];
    std::ifstream in(root / "recovered/maps/crypt-run.json", std::ios::binary);
    // With exceptions turned off, a missing or broken file yields a discarded value that is not an
    // object, so the check below catches it.
    const auto layout = nlohmann::json::parse(in, nullptr, false);
    if (!layout.is_object() || !layout.contains("floors") || !layout["floors"].is_array()) return out;
    for (std::size_t i = 0; i < layout["floors"].size() && i < crypt.floor_levels.size(); ++i) {
        if (crypt.floor_levels[i] != level) continue;
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the loop body.
        const auto& view = layout["floors"][i].value("collapse", nlohmann::json::object()).value(
            "view", nlohmann::json::object());
        // An entry is expected as [stage, mesh name]; others are skipped, and a repeated stage
        // takes its last name. Stage numbers are cut to 8 bits, the width read from an instance's
        // kind.
        for (const auto& st : view.value("stages", nlohmann::json::array()))
            if (st.is_array() && st.size() > 1 && st[0].is_number_unsigned() && st[1].is_string())
                out[static_cast<std::uint8_t>(st[0].get<unsigned>())] = st[1].get<std::string>();
    }
    return out;
}

// The stage whose mesh draws this instance, or 0 when the level's own mesh does.
std::uint8_t demo_collapse_stage_of(const gs_sim::CollisionInstance& inst,
                                    const std::map<std::uint8_t, std::string>& names) {
    // The stage sits in bits 8 to 15 of the kind: 0x0301 holds stage 3. A stage without a name
    // falls back to 0, so its pieces are still drawn with the level. Since 0 means the level's
    // mesh, the view must not name a stage 0.
    const auto stage = static_cast<std::uint8_t>((inst.kind >> 8) & 0xFF);
    return names.contains(stage) ? stage : 0;
}

// One node per named stage with that stage's pieces, in the view frame
// (metres, Y up), added to `roots`.
void add_demo_collapse_meshes(GltfWriter& w, const gs_sim::CollisionCache& cache,
                              const std::map<std::uint8_t, std::string>& names, int material, std::vector<int>& roots) {
    // The map is ordered by stage, so the nodes come out in the same order on each run.
    for (const auto& [stage, name] : names) {
        whorl::gfx::Mesh mesh;
        for (const auto& inst : cache.instances) {
            // Takes exactly the instances that write_demo_level_scenes leaves out. Both sides use
            // the same stage test, so a piece is neither drawn twice nor lost; a changed rule has
            // to change in both.
            if (demo_collapse_stage_of(inst, names) != stage || inst.mesh >= cache.meshes.size()) continue;
            const auto& m = cache.meshes[inst.mesh];
            auto view = [&](std::uint32_t i) {
                // Scale, then rotation, then position, in centimetres with Z up. The next line
                // swaps the last two axes and converts to metres: (300, 500, 90) becomes (3, 0.9,
                // 5).
                const glm::vec3 cm = inst.position + inst.rotation * (inst.scale * m.vertices[i]);
                return glm::vec3(cm.x, cm.z, cm.y) * 0.01f;
            };
            for (const auto& tri : m.triangles) {
                // view() indexes the vertices without a check, so bad triangles have to be dropped
                // before it is called.
                if (tri[0] >= m.vertices.size() || tri[1] >= m.vertices.size() || tri[2] >= m.vertices.size())
                    continue;
                // The axis swap mirrors, so the winding turns.
                const glm::vec3 a = view(tri[0]), b = view(tri[2]), c = view(tri[1]);
                const glm::vec3 cr = glm::cross(b - a, c - a);
                // A triangle with no area has a zero cross product, and normalizing that would put
                // NaN into the normals.
                if (glm::dot(cr, cr) <= 0.0f) continue;
                const glm::vec3 n = glm::normalize(cr);
                for (const glm::vec3& p : {a, b, c}) {
                    // The index is the position count before the push, so this line has to come
                    // first. Corners are not shared between triangles, which gives each face its
                    // own flat normal.
                    mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
                    mesh.positions.push_back(p);
                    mesh.normals.push_back(n);
                    // Projected straight down, as suits floor pieces seen from above; one repeat
                    // of the picture covers 2 m.
                    mesh.uvs.push_back(glm::vec2(p.x, p.z) * 0.5f);
                }
            }
        }
        // A named stage with no usable pieces gets no node, so a lookup of its name in the scene
        // can come up empty.
        if (mesh.positions.empty()) continue;
        // Both the node and the mesh carry the stage's name. The node needs no translation because
        // the vertices are already placed in the level's frame.
        roots.push_back(w.add_node({.name = name, .mesh = w.add_mesh(name, {{std::move(mesh), material}})}));
    }
}

}  // namespace

// ---------------------------------------------------------------- level scenes
//
// Each map level's scene, where the world views look for the imported one:
// the level's collision geometry as one stone-textured mesh in the view frame
// (metres, Y up), and a magenta box named as the exported maps name their
// far-distance proxies, which the views drop (seen only if they do not).
bool write_demo_level_scenes(const fs::path& root) {
    // The asset root keeps a pointer to this index, so the index must be declared first and
    // outlive it.
    data_root::FolderIndex index;
    const gs_sim::AssetRoot assets{root, &index};
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            // The same checker as the demo level's with other shades and seed; its highest value
            // stays below 145.
            auto v = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2 ? 120 : 95) + 25 * hash01(x, y, 11));
            px.insert(px.end(), {v, static_cast<std::uint8_t>(v * 0.95f), static_cast<std::uint8_t>(v * 0.85f), 255});
        }
    // Encoded once and given to each level's writer, since the picture does not change between
    // levels.
    const auto stone_png = whorl::gfx::encode_png(32, 32, px);
    for (const auto& def : gs_sim::dungeon_defs()) {
        for (std::string_view level : def.floor_levels) {
            // The collision caches have to be available under the root by now. A level without one
            // ends the whole run with false, so the later levels and the map files below are not
            // written.
            auto cache = gs_sim::load_collision_cache(assets, level);
            if (!cache) {
                std::fprintf(stderr, "make_demo_data: no collision for %s: %s\n", std::string(level).c_str(),
                             cache.error().chain().c_str());
                return false;
            }
            whorl::gfx::Mesh mesh;
            const auto collapse_names = demo_collapse_stage_names(root, level);
            for (const auto& inst : cache->instances) {
                // Pieces of a named collapse stage are left for add_demo_collapse_meshes. If they
                // were merged here too, hiding the stage's mesh would still show a closed floor.
                if (inst.mesh >= cache->meshes.size() || demo_collapse_stage_of(inst, collapse_names) != 0) continue;
                const auto& m = cache->meshes[inst.mesh];
                auto view = [&](std::uint32_t i) {
                    // The same change of frame as for the collapse pieces, so that those fit into
                    // the gaps left in this mesh.
                    const glm::vec3 cm = inst.position + inst.rotation * (inst.scale * m.vertices[i]);
                    return glm::vec3(cm.x, cm.z, cm.y) * 0.01f;
                };
                for (const auto& tri : m.triangles) {
                    // Checked before view() reads the vertices by these indices.
                    if (tri[0] >= m.vertices.size() || tri[1] >= m.vertices.size() || tri[2] >= m.vertices.size())
                        continue;
                    // Swapping the vertical and the second horizontal axis mirrors: the winding turns.
                    const glm::vec3 a = view(tri[0]), b = view(tri[2]), c = view(tri[1]);
                    const glm::vec3 cr = glm::cross(b - a, c - a);
                    // Skips triangles without area, whose normal cannot be computed.
                    if (glm::dot(cr, cr) <= 0.0f) continue;
                    const glm::vec3 n = glm::normalize(cr);
                    const glm::vec3 an = glm::abs(n);
                    for (const glm::vec3& p : {a, b, c}) {
                        // The texture is projected along the axis the face looks at most, so that
                        // walls are not smeared: a floor with normal (0, 1, 0) uses x and z, a
                        // wall with normal (1, 0, 0) uses z and y. On a tie the vertical axis
                        // wins, then x.
                        const glm::vec2 uv = an.y >= an.x && an.y >= an.z ? glm::vec2(p.x, p.z)
                                             : an.x >= an.z              ? glm::vec2(p.z, p.y)
                                                                         : glm::vec2(p.x, p.y);
                        // Taken before the position is pushed, so that it points at this corner.
                        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
                        mesh.positions.push_back(p);
                        mesh.normals.push_back(n);
                        // Half a repeat per metre, the same scale as on the collapse pieces, so
                        // the stone looks equally large on both.
                        mesh.uvs.push_back(uv * 0.5f);
                    }
                }
            }
            // A fresh writer per level, because the indices it returns and the buffer it fills
            // belong to one .gltf.
            GltfWriter w;
            GltfWriter::MaterialDesc stone;
            stone.name = "DemoCryptStone";
            stone.base_color_texture = w.add_image(stone_png);
            stone.roughness = 0.9f;
            const int stone_mat = w.add_material(stone);
            GltfWriter::MaterialDesc magenta;
            magenta.name = "DemoProxy";
            magenta.base_color = {1.0f, 0.0f, 1.0f, 1.0f};
            // Glows in its own colour, so a proxy that was not dropped stands out even in a dark
            // level.
            magenta.emissive = {1.0f, 0.0f, 1.0f};
            const int proxy_mat = w.add_material(magenta);
            std::vector<int> roots;
            // A level whose triangles were all skipped still gets a scene, with the proxy box but
            // without an empty mesh. The mesh is moved out here and must not be used afterwards.
            if (!mesh.positions.empty())
                roots.push_back(w.add_node({.name = std::string(level) + "_Geometry",
                                            .mesh = w.add_mesh(std::string(level), {{std::move(mesh), stone_mat}})}));
            roots.push_back(w.add_node({.name = "InstancedStaticMeshComponent_DemoProxy",
                                        .translation = {0.0f, 1.5f, 0.0f},
                                        .mesh = w.add_mesh("DemoProxy", {{whorl::gfx::cuboid(glm::vec3(0.5f)), proxy_mat}})}));
            // Has to come before add_scene, which takes the finished list of roots; nodes added
            // later would not belong to the scene.
            add_demo_collapse_meshes(w, *cache, collapse_names, stone_mat, roots);
            w.add_scene(roots, std::string(level));
            // The folder comes from the level's family name, and the file name is the level's own.
            const fs::path dir = root / "assets/maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes" /
                                 std::string(gs_sim::level_family_name(level));
            const std::string name(level);
            if (!write_text(dir / (name + ".gltf"), w.gltf(name + ".bin")) || !write_bytes(dir / (name + ".bin"), w.buffer()))
                return false;
        }
    }
    const fs::path maps = root / "recovered/maps";
    // The map viewer's files of each crypt floor, from its run layout: the
    // player starts, every entry as a placement, and the floor's bounds.
    {
        // Read again here for the viewer's files. If the layout is missing or malformed this block
        // writes nothing, yet the sky and lights below are still written.
        std::ifstream in(root / "recovered/maps/crypt-run.json", std::ios::binary);
        const auto layout = nlohmann::json::parse(in, nullptr, false);
        const auto& crypt = gs_sim::dungeon_defs()[1];
        if (layout.is_object() && layout.contains("floors") && layout["floors"].is_array()) {
            // Stops at the shorter of the two lists, so extra floors in the layout are ignored.
            for (std::size_t i = 0; i < layout["floors"].size() && i < crypt.floor_levels.size(); ++i) {
                const auto& floor = layout["floors"][i];
                nlohmann::json starts = nlohmann::json::array(), placements = nlohmann::json::array();
                glm::vec2 lo(0.0f), hi(0.0f);
                // Tells the first entry from the rest. Without it the bounds would start at (0,
                // 0): entries at x = 500 and 900 would give a minimum of 0 instead of 500.
                bool any = false;
                for (const auto& e : floor.value("entries", nlohmann::json::array())) {
                    // Entries lacking a position or category are passed over and do not count
                    // towards the bounds.
                    if (!e.is_object() || !e.contains("pos") || !e.contains("cat")) continue;
                    placements.push_back({{"pos", e["pos"]}, {"cat", e["cat"]}, {"waiting", false}});
                    // A start is listed twice, as a placement and as a start; a missing yaw counts
                    // as 0.
                    if (e["cat"] == "player_start") starts.push_back({{"pos", e["pos"]}, {"yaw", e.value("yaw", 0.0)}});
                    const glm::vec2 at(e["pos"][0].get<float>(), e["pos"][1].get<float>());
                    lo = any ? glm::min(lo, at) : at;
                    hi = any ? glm::max(hi, at) : at;
                    any = true;
                }
                const std::string level(crypt.floor_levels[i]);
                // Adds 300 cm around the entries, so x from 500 to 900 becomes 200 to 1200. A
                // floor without entries gets a square from -300 to 300. The height is left at 0 on
                // both sides.
                const nlohmann::json info = {{"min", {lo.x - 300.0f, lo.y - 300.0f, 0}},
                                             {"max", {hi.x + 300.0f, hi.y + 300.0f, 0}}};
                if (!write_text(maps / (level + "-starts.json"), starts.dump()) ||
                    !write_text(maps / (level + "-placement.json"), placements.dump()) ||
                    !write_text(maps / (level + "-info.json"), info.dump()))
                    return false;
            }
        }
    }
    // The crypt's first floor: a sun, a sky and fog; lights of mixed
    // intensities around its start (300, 500), a spot, a light of intensity 0
    // and a distant-detail one, both left out by the views.
    return write_text(maps / "L_Dungeon_Official_01-sky.json",
                      R"({"sun":{"dir":[0.3,0.2,-1],"color":[255,236,210],"Intensity":1.2},)"
                      R"("sky":{"color":[110,120,150],"Intensity":0.5},)"
                      R"("fog":{"inscattering":[0.30,0.32,0.42],"FogMaxOpacity":0.85,"StartDistance":900}})") &&
           write_text(maps / "L_Dungeon_Official_01-lights.json",
                      R"([{"pos":[300,500,320],"color":[255,190,120],"Intensity":8,"AttenuationRadius":1500},)"
                      R"({"pos":[1500,500,320],"color":[255,170,100],"Intensity":3,"AttenuationRadius":1200},)"
                      R"({"kind":"spot","pos":[2500,500,450],"dir":[0,0,-1],"color":[200,210,255],"Intensity":12,)"
                      R"("AttenuationRadius":1000,"OuterConeAngle":40,"InnerConeAngle":20},)"
                      R"({"pos":[800,500,300],"color":[255,255,255],"Intensity":0},)"
                      R"({"pos":[600,500,300],"color":[255,0,255],"Intensity":50,"actor":"WorldPartitionHLOD"}])");
}

// ---------------------------------------------------------------- crypt cells and landscape

// The crypt's first floor streams four cells beside its whole scene (it has
// no always-present cell): dressing boxes of declared node counts 2500, 400,
// 200 and 100, the second with two lamps, and, in the first, the ground of
// room A as the landscape component painted from three layers (grass and
// rock from two-row stacks, a colour-only water) by a 4 x 4 weightmap.
bool write_demo_crypt_cells_and_landscape(const fs::path& root) {
    // Works in three steps: the four cell scenes, the cell list that names them, then the
    // landscape's textures and description. The ground mesh of the first cell and the description
    // are tied together by the mesh name alone.
    const std::string level = "L_Dungeon_Official_01";
    const std::string family(gs_sim::level_family_name(level));
    const std::string cell_dir = "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/" + family + "/Cells/";
    const fs::path assets = root / "assets";
    std::vector<std::uint8_t> crate_px;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Dark lines on every fourth row and on both side columns mark the planks; the lighter
            // wood stays below 150, so the casts are in range.
            const bool plank = y % 4 == 0 || x == 0 || x == 15;
            const auto v = static_cast<std::uint8_t>((plank ? 70 : 120) + 30 * hash01(x, y, 41));
            crate_px.insert(crate_px.end(), {v, static_cast<std::uint8_t>(v * 0.75f), static_cast<std::uint8_t>(v * 0.45f), 255});
        }
    const auto crate_png = whorl::gfx::encode_png(16, 16, crate_px);
    struct Box {
        glm::vec3 centre, half;  // view metres
    };
    struct Cell {
        std::vector<Box> boxes;
        // The declared count written to the list, not the number of nodes in the scene: the first
        // cell declares 2500 but holds two crates and the ground.
        std::uint64_t nodes;
        glm::vec3 min, max;  // view metres
        // Lights use another frame than the boxes beside them: [1600, 100, 250] is (16, 2.5, 1) in
        // view metres, inside the second cell's bounds.
        std::string lights;  // JSON array, cm, simulation axes
        // Set for the cell that also carries room A's landscape plane.
        bool ground;
    };
    // The position in this array goes into the scene and mesh names, so reordering the cells
    // renames their files.
    const Cell cells[] = {
        {{{{0.4f, 0.4f, 0.4f}, {0.3f, 0.4f, 0.3f}}, {{11.6f, 0.3f, 0.4f}, {0.3f, 0.3f, 0.3f}}}, 2500,
         {0, 0, 0}, {12, 4, 10}, "[]", true},
        {{{{15.4f, 0.4f, 0.4f}, {0.3f, 0.4f, 0.3f}}, {{26.6f, 0.4f, 9.6f}, {0.3f, 0.4f, 0.3f}}}, 400,
         {15, 0, 0}, {27, 4, 10},
         R"([{"pos":[1600,100,250],"color":[255,180,110],"Intensity":4,"AttenuationRadius":900},)"
         R"({"pos":[2600,900,250],"color":[255,170,90],"Intensity":3,"AttenuationRadius":900}])",
         false},
        {{{{22.0f, 0.65f, 12.8f}, {0.25f, 0.25f, 0.15f}}}, 200, {21, 0, 10}, {29, 4, 13}, "[]", false},
        {{{{32.7f, 0.25f, 0.3f}, {0.2f, 0.25f, 0.2f}}}, 100, {29, 0, 0}, {33, 4, 3}, "[]", false},
    };
    // Cells other writers placed on this level (the material showcase) stay.
    nlohmann::json file = nlohmann::json::array();
    {
        // A missing file or one that is not an array leaves the list empty. The cells below are
        // appended without looking for earlier ones of the same name, so the list should start
        // afresh, as it does when the showcase has just written it.
        std::ifstream in(root / "recovered/maps" / (level + "-cells.json"), std::ios::binary);
        if (in) {
            auto existing = nlohmann::json::parse(in, nullptr, false);
            if (existing.is_array()) file = std::move(existing);
        }
    }
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        const Cell& c = cells[i];
        GltfWriter w;
        GltfWriter::MaterialDesc crate;
        crate.name = "DemoCrate";
        crate.base_color_texture = w.add_image(crate_png);
        crate.roughness = 0.8f;
        const int crate_mat = w.add_material(crate);
        std::vector<int> roots;
        // Cell and box numbers together keep the names unique across the four scenes: the second
        // cell's first crate is Crate_1_0.
        for (std::size_t b = 0; b < c.boxes.size(); ++b)
            roots.push_back(w.add_node({.name = fmt::format("Crate_{}_{}", i, b),
                                        .translation = c.boxes[b].centre,
                                        .mesh = w.add_mesh(fmt::format("SM_DemoCrate_{}_{}", i, b),
                                                           {{whorl::gfx::cuboid(c.boxes[b].half), crate_mat}})}));
        // The mesh name LandscapeComponent_RoomA is also the key under "components" in the
        // landscape description below; renaming one without the other breaks the link. The plain
        // green is what shows if the layers are not applied.
        if (c.ground) {
            GltfWriter::MaterialDesc plain;
            plain.name = "DemoLandscapeFallback";
            plain.base_color = {0.3f, 0.35f, 0.25f, 1.0f};
            const int plain_mat = w.add_material(plain);
            // Room A, 2 cm above the stone floor; its uv spans the weightmap once.
            roots.push_back(w.add_node({.name = "Landscape_RoomA",
                                        .translation = {6.0f, 0.02f, 5.0f},
                                        .mesh = w.add_mesh("LandscapeComponent_RoomA",
                                                           {{whorl::gfx::plane({6.0f, 5.0f}), plain_mat}})}));
        }
        w.add_scene(roots, fmt::format("{}_Cell{}", level, i));
        const std::string name = fmt::format("{}_Cell{}", level, i);
        // The same relative path goes into the list below, where it is counted from the assets
        // folder.
        if (!write_text(assets / (cell_dir + name + ".gltf"), w.gltf(name + ".bin")) ||
            !write_bytes(assets / (cell_dir + name + ".bin"), w.buffer()))
            return false;
        // The light text is parsed here, so it must be valid JSON: a mistake in it throws instead
        // of returning false. "[]" becomes an empty array.
        file.push_back({{"scene", cell_dir + name + ".gltf"},
                        {"min", {c.min.x, c.min.y, c.min.z}},
                        {"max", {c.max.x, c.max.y, c.max.z}},
                        {"nodes", c.nodes},
                        {"lights", nlohmann::json::parse(c.lights)}});
    }
    const fs::path maps = root / "recovered/maps";
    // Written after all four scenes, so a failed scene leaves the previous list as it was.
    if (!write_text(maps / (level + "-cells.json"), file.dump(1))) return false;

    // Stacks: two 64 x 64 rows each (grass, rock). Rock stands higher, so at
    // a grass-rock border the rock wins over a short band.
    constexpr std::uint32_t side = 64;
    // Three pictures filled in step, pixel for pixel: colour, normal, and a packed map with the
    // height in its alpha.
    std::vector<std::uint8_t> base, normal, rough;
    // The layer is the outermost loop, so grass fills rows 0 to 63 and rock rows 64 to 127 of
    // pictures 64 wide and 128 high. Another loop order would mix the two layers.
    for (std::uint32_t layer = 0; layer < 2; ++layer)
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                // Two noises: `n` is constant over blocks of 2 x 2 px, `fine` changes from pixel
                // to pixel. Adding the layer to the seed keeps grass and rock from sharing one
                // pattern.
                const float n = hash01(x / 2, y / 2, 70 + layer), fine = hash01(x, y, 80 + layer);
                if (layer == 0) {
                    base.insert(base.end(), {static_cast<std::uint8_t>(50 + 40 * n), static_cast<std::uint8_t>(110 + 60 * fine),
                                             static_cast<std::uint8_t>(35 + 20 * n), 255});
                } else {
                    const auto g = static_cast<std::uint8_t>(105 + 60 * n);
                    base.insert(base.end(), {g, static_cast<std::uint8_t>(g * 0.93f), static_cast<std::uint8_t>(g * 0.85f), 255});
                }
                // Both tilts lie between 118 and 137, close to the level value of 128, so the
                // ground is only lightly bumpy.
                normal.insert(normal.end(), {static_cast<std::uint8_t>(118 + 20 * fine), static_cast<std::uint8_t>(118 + 20 * n), 250, 255});
                // Grass heights run from 60 to 109 and rock heights from 150 to 229. The ranges do
                // not overlap, so rock is the higher one wherever the two meet.
                const auto height = static_cast<std::uint8_t>(layer == 0 ? 60 + 50 * fine : 150 + 80 * n);
                rough.insert(rough.end(), {static_cast<std::uint8_t>(layer == 0 ? 230 : 190), 0,
                                           static_cast<std::uint8_t>(200 + 55 * fine), height});
            }
    // Weightmap texels (rows from the top): R grass, G rock, B water.
    static constexpr char kPaint[4][5] = {"RRGG", "RRGG", "RBBG", "BBBG"};
    std::vector<std::uint8_t> weights;
    // Rows hold five characters because of the closing zero, which the loop to 4 leaves out. Each
    // texel gives one layer the full 255 and the others 0, so blending between layers comes from
    // filtering alone. Over the 12 x 10 m room a texel covers 3 x 2.5 m.
    for (const auto& row : kPaint)
        for (int x = 0; x < 4; ++x)
            weights.insert(weights.end(), {static_cast<std::uint8_t>(row[x] == 'R' ? 255 : 0),
                                           static_cast<std::uint8_t>(row[x] == 'G' ? 255 : 0),
                                           static_cast<std::uint8_t>(row[x] == 'B' ? 255 : 0), 0});
    // These file names are repeated in the description below, relative to the assets folder, and
    // must be changed in both places.
    const fs::path land = assets / "textures/landscape";
    if (!write_bytes(land / "demo_base.png", whorl::gfx::encode_png(side, side * 2, base)) ||
        !write_bytes(land / "demo_normal.png", whorl::gfx::encode_png(side, side * 2, normal)) ||
        !write_bytes(land / "demo_rmah.png", whorl::gfx::encode_png(side, side * 2, rough)) ||
        !write_bytes(land / "demo_weights_roomA.png", whorl::gfx::encode_png(4, 4, weights)))
        return false;
    // The layers stand in the order of the stacks' rows, grass then rock, with water last because
    // it has a colour and no row. Each channel pair gives a weightmap and one of its channels for
    // the layer at the same place: [0, 1] is the green of the first weightmap, where the rock was
    // painted.
    return write_text(maps / (level + "-landscape.json"), R"({
  "stacks": {"base": "textures/landscape/demo_base.png", "normal": "textures/landscape/demo_normal.png",
             "rough": "textures/landscape/demo_rmah.png"},
  "layers": [{"base": "Grass", "tiling": 1.0}, {"base": "Rock", "tiling": 0.5}, {"color": [0.12, 0.25, 0.45]}],
  "repeat_quads": 4,
  "components": {"LandscapeComponent_RoomA": {"weightmaps": ["textures/landscape/demo_weights_roomA.png"],
                                              "channels": [[0, 0], [0, 1], [0, 2]],
                                              "scale_bias": [1, 1, 0, 0]}}
})");
}

}  // namespace gs_demo
