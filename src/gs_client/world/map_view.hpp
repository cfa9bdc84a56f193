#pragma once
// Map levels from the prepared scene assets: a floor's scene or its streaming
// cells, its placed lights brightest first, the sun, ambient light and fog;
// the cells near the camera streamed in nearest first within a node budget,
// with a band between 80 m and 120 m in which a cell keeps its state; and the
// developer map viewer.
//
//   auto built = map_view_build_level(world, "L_Dungeon_Official_01", offset);
//
// Files come from under the data root and the assets folder only; a path
// from data that would leave them reads as missing. Missing or malformed
// prepared files read as empty.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

#include "whorl/assets.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {
struct Scene;
struct SceneReady;
}
namespace gs_sim {
struct AssetRoot;
}

namespace gs_client {

// Map cells still to stream in.
struct StreamBacklog {
    std::uint64_t cells = 0;
};

struct MapViewer {
    std::optional<std::string> map;
    std::uint64_t start_index = 0;
    bool from_top = false;
    bool walked = false;
};

// One light of a cell: sRGB colour, position (cm, simulation axes), the
// intensity factor and the range (m).
struct CellLight {
    glm::vec4 color{1.0f};
    glm::vec3 position{0.0f};
    float intensity = 1.0f;
    float range = 10.0f;
};

enum class CellState : std::uint8_t { Unplaced, Requested, Placed, Failed };

struct MapCell {
    std::string scene;
    std::vector<CellLight> lights;
    whorl::Handle<whorl::gfx::Scene> scene_handle;
    std::uint64_t nodes = 1000;
    std::optional<whorl::Entity> instance;
    glm::vec3 box_min{0.0f}, box_max{0.0f};
    bool resident = false;
    CellState state = CellState::Unplaced;
};

struct MapSky {
    glm::vec3 ambient{1.0f};
    float brightness = 240.0f;
    std::optional<glm::vec4> fog;
    float fog_start = 30.0f;
};

// The level's name on its root; its arrival starts the landscape build.
struct LandscapeLevel {
    std::string name;
};

// The data root joined with `relative` when that names an existing regular
// file (following links), else none: a folder, a path leaving the root or a
// failing file system all read as missing. Without a root, the program's.
std::optional<std::filesystem::path> data_file_if_exists(std::string_view relative);
std::optional<std::filesystem::path> data_file_if_exists(const gs_sim::AssetRoot& root, std::string_view relative);
// The elements of the JSON array in that file; empty when it is missing or
// not exactly one array.
std::vector<nlohmann::json> data_json_values(std::string_view relative);
std::optional<CellLight> map_view_read_light(const nlohmann::json& light);
std::vector<const nlohmann::json*> map_view_usable_lights(const std::vector<nlohmann::json>& lights);

// The level's root first, then the sun, the sky entity and the lights.
std::vector<whorl::Entity> map_view_build_level(whorl::World& world, std::string_view level,
                                                glm::vec3 offset_cm);

// Distance from a point to a box, 0 inside it.
float box_distance(glm::vec3 p, glm::vec3 lo, glm::vec3 hi);

// Despawns, below a spawned map scene, the proxy roots (named
// "InstancedStaticMeshComponent..." with at least 28 characters) with their
// descendants, without entering map cells; logs and returns their count.
std::size_t map_view_drop_hlod_proxies(whorl::World& world, whorl::Entity scene);
// The scene-ready observer of the level's scene and of every placed cell.
void map_view_on_scene_ready(whorl::World& world, const whorl::Trigger<whorl::gfx::SceneReady>& t);

void map_view_stream_cells(whorl::World& world);
void map_view_sky(whorl::World& world);
void map_view_viewer(whorl::World& world);

}  // namespace gs_client
