#pragma once
// Navigation graphs: one per floor level, read from
// `collision/<level>-nav.bin`, with a spatial grid over the nodes and a
// connected-component label per node, then immutable and shared.
//
// All positions handed to a graph are floor-local centimetres (Z up); the
// simulation's `NavMaps` keeps each graph with its floor offset. Edges are
// directed as stored.
//
// The path search is A* with a ledge penalty, an optional blocked set and an
// optional extra cost per node. It keeps its scratch per thread, stamped by a
// generation counter, so a call allocates nothing once the scratch has grown
// to the graph's size.
//
//   auto graph = load_nav_graph(root, "01");
//   auto a = nav_nearest_node(*graph, p, 150, 150);
//   auto path = nav_find_path(*graph, *a, *b, 40.0f, block, nullptr);
#include <array>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

inline constexpr std::string_view kNavMagic{"GSNAV1\0\0", 8};

struct NavGraph {
    std::vector<glm::vec3> nodes;
    std::vector<std::uint32_t> offsets;  // N + 1
    std::vector<std::uint32_t> targets;  // E
    std::vector<std::int32_t> component;
    float cell = 100.0f;
    // Per node, how many of its edge targets are level with it, higher, or at
    // most 10 cm lower (capped at 8): the path search's ledge penalty.
    std::vector<std::uint8_t> level_neighbours;

    std::size_t size() const { return nodes.size(); }
    // The targets of node n's edges in stored order.
    std::span<const std::uint32_t> edges(std::uint32_t n) const {
        return std::span(targets).subspan(offsets[n], offsets[n + 1] - offsets[n]);
    }
    // The node ids in a grid cell, ascending; nullptr for an empty cell.
    const std::vector<std::uint32_t>* cell_nodes(std::int32_t cx, std::int32_t cy) const;
    // The cell key of a point.
    std::pair<std::int32_t, std::int32_t> cell_of(float x, float y) const;
    // The cells that hold nodes lie within [lo, hi] on both axes (lo > hi: none).
    std::pair<std::int32_t, std::int32_t> cell_lo{0, 0}, cell_hi{-1, -1};

    // Lookups only: the grid is never iterated into a result.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid;
};

// Calls `visit` with the nodes of every cell that holds nodes within `r` cells
// of (cx, cy) on both axes, in ascending (x, y). It costs no more than the
// cells the grid holds, whatever `r` and the cell size: the one way to scan
// the grid around a point.
void nav_for_each_cell_near(const NavGraph& graph, std::int32_t cx, std::int32_t cy, std::int64_t r,
                            const std::function<void(const std::vector<std::uint32_t>&)>& visit);
// Rebuilds the grid, the whole-graph component labels and the level-neighbour counts.
void nav_build_index(NavGraph& graph);
whorl::Result<NavGraph> parse_nav_graph(std::string_view bytes);
// "collision/<alias of level>-nav.bin": the graph's path under the data root.
std::string nav_file_relative(std::string_view level);
// The error is the reader's message alone; map loading puts it under the
// file's name.
whorl::Result<NavGraph> load_nav_graph(const AssetRoot& root, std::string_view level);
// The file form: nodes, per-node edge lists (CSR), cell size.
std::string nav_graph_bytes(std::span<const glm::vec3> nodes,
                            std::span<const std::uint32_t> offsets,
                            std::span<const std::uint32_t> targets, float cell);
// A graph in memory from nodes and per-node edge lists, indexed.
NavGraph nav_graph_from_edges(std::vector<glm::vec3> nodes,
                              const std::vector<std::vector<std::uint32_t>>& edges, float cell);

std::optional<std::uint32_t> nav_nearest_node(const NavGraph& graph, glm::vec3 point, float radius,
                                              float max_dz);
// One generated point (x, y, z, yaw) placed on a floor: it moves onto its
// nearest node within 150 cm (or stays where it is without one), then by the
// floor's offset and up by 90 cm to a standing body's centre.
std::array<float, 4> crypt_snap_patrol_point(const std::array<float, 4>& point,
                                             const NavGraph& graph, glm::vec3 offset);
// `crypt_snap_patrol_point` of each point, in order.
std::vector<std::array<float, 4>> crypt_snap_spawn_points(std::span<const std::array<float, 4>> points,
                                                          const NavGraph& graph, glm::vec3 offset);
std::vector<std::uint32_t> nav_nodes_in_box(const NavGraph& graph, glm::vec3 centre, float yaw,
                                            glm::vec3 half, float margin);
std::vector<std::int32_t> nav_label_components(const NavGraph& graph,
                                               std::span<const std::uint8_t> mask);
std::vector<std::uint32_t> nav_component_sizes(const NavGraph& graph);

// The open list: (cost, node) pairs, smallest cost first by the IEEE total
// order, the smaller node on equal costs.
class NavHeap {
public:
    void push(float cost, std::uint32_t node);
    void clear() { keys_.clear(); }
    bool empty() const { return keys_.empty(); }
    std::vector<std::uint64_t>& storage() { return keys_; }

private:
    friend std::optional<std::pair<float, std::uint32_t>> nav_heap_pop(NavHeap& heap);
    std::vector<std::uint64_t> keys_;
};
std::optional<std::pair<float, std::uint32_t>> nav_heap_pop(NavHeap& heap);

using NavExtraCost = std::function<float(std::uint32_t)>;
// Start and goal past the graph, different components or an unreachable goal:
// none. A blocked set with an empty mask blocks nothing.
std::optional<std::vector<glm::vec3>> nav_find_path(const NavGraph& graph, std::uint32_t start,
                                                    std::uint32_t goal, float ledge_weight,
                                                    const NavBlock* blocked,
                                                    const NavExtraCost* extra);

// Whether `key` would rebuild the blocked nodes: the refresh key, combined
// with the number of maps, differs from the last one. Callers fold the key
// first and build boxes only when this holds.
bool nav_blockers_stale(const NavMaps& maps, std::uint64_t key);
// Rebuilds `blocked` when key XOR (maps × golden ratio) differs from the
// stored key. Boxes are in world coordinates.
void nav_blockers_refresh(NavMaps& maps, std::span<const MechBox> boxes, std::uint64_t key);

}  // namespace gs_sim
