#pragma once
// Breakable props seen in the world, and the pieces they fall apart into.
//
// A prop shows its model until the simulation's health for it reaches zero;
// then the model hides and the prop's prepared pieces are thrown from where
// they sat: they tumble, land on the prop's base height, slide to rest,
// shrink from 1.5 s on and are gone at 4.5 s. The pieces of a prop name come
// from "recovered/destroyable_pieces/<name>.json", read once per name.
//
//   auto file = piece_file_from_json(bytes);   // strict: duplicate keys fail
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/error.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct DestroyableDef;
struct FloorPlan;
}

namespace gs_client {

// The model of a breakable prop.
struct PropView {
    gs_sim::SimId prop;
};
// A thrown piece.
struct Piece {
    glm::vec3 spin_axis{0.0f, 0.0f, 1.0f};
    float spin_speed = 0.0f;
    glm::vec3 velocity{0.0f};
    float floor = 0.0f;
    float age = 0.0f;
    glm::vec3 base_scale{1.0f};
};

// One piece as the file holds it.
struct PieceData {
    glm::vec3 at{0.0f};          // cm, prop-local simulation frame
    std::vector<float> p, n, uv;  // view axes, metres
    std::vector<std::uint32_t> i;
};
struct PieceFile {
    std::vector<PieceData> pieces;
};

struct CachedPiece {
    glm::vec3 at{0.0f};
    whorl::Handle<whorl::gfx::Mesh> piece_mesh;
};
// Prop name to its pieces; an entry without a list: the prop has none usable.
struct PieceCache {
    std::map<std::string, std::optional<std::vector<CachedPiece>>, std::less<>> by_name;
};
// How the views read a file under the data root (tests give their own).
struct PieceFileSource {
    std::function<std::optional<std::string>(std::string_view relative)> read;
};

// The strict reader: both the object and the array forms; a repeated key,
// trailing text, a missing key, a negative or fractional index all fail.
whorl::Result<PieceFile> piece_file_from_json(std::string_view text);
// Whether every piece may reach the renderer: indices below its vertex
// count, and as many normals and texture coordinates as positions.
whorl::Result<void> piece_file_check(const PieceFile& file);
// One mesh per piece, in file order, each added to `meshes`.
std::vector<CachedPiece> destroyable_view_build_piece_mesh(const std::vector<PieceData>& pieces,
                                                           whorl::Assets<whorl::gfx::Mesh>& meshes);

inline constexpr std::string_view kDestructibleWall = "BP_Destructible_Wall";
inline constexpr std::string_view kDestructibleWallModel =
    "models/ZhqMaps/SceneAssets/Wooden_Trench/Mud/Mesh/SM_WallMud_2x4_04_Lowpoly.glb";

// The model a breakable prop of `def` shows and the factor its scale takes:
// its own model, else the destructible wall's; none for a prop without one
// or whose path would leave the data root.
struct PropModel {
    std::string model;
    float scale = 1.0f;
    bool wall = false;
};
std::optional<PropModel> destroyable_view_model(const gs_sim::DestroyableDef& def);
// Asks for the models of the plan's breakable props, as the level is built.
void destroyable_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan);

// Per frame, in this order.
void destroyable_view_spawn(whorl::World& world);
void destroyable_view_break(whorl::World& world);
void destroyable_view_pieces_fall(whorl::World& world);

}  // namespace gs_client
