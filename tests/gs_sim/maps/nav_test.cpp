/*
 * Checks the nav graph from its file bytes up to the queries made on it: parsing and its faults,
 * the cell grid and component labels, nearest-node and box lookups, path search and blocked nodes.
 * Most graphs are built in memory, either serialised with nav_graph_bytes and parsed back, or made
 * straight from edge lists with nav_graph_from_edges. Parsed graphs store edges as offsets into
 * one target list, so node i owns the targets from offset i up to offset i + 1. Expected values
 * lean on tie order as well as on distance, because the same input must give the same node or
 * path.
 */
#include "gs_sim/maps/nav.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <fstream>
#include <numbers>

#include "../asset_fixture.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/monsters/ai_places.hpp"
#include "gs_sim/monsters/ai_tasks.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// Builds the start of a nav file, the magic, cell size and node count, so a case can claim a count
// without supplying the nodes behind it.
std::string header(float cell, std::uint32_t n) {
    std::string b(kNavMagic);
    b.append(reinterpret_cast<const char*>(&cell), 4);
    b.append(reinterpret_cast<const char*>(&n), 4);
    return b;
}

// A file that cannot be opened gives an empty string here, so a missing corpus file shows up as a
// parse failure in the caller.
std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NavFile, EachFaultHasItsMessage) {
    const std::vector<glm::vec3> two{{0, 0, 0}, {100, 0, 0}};
    // Offsets 0, 1, 2 give node 0 the target 1 and node 1 the target 0, the smallest graph linked
    // both ways. The trailing-byte and cut-file cases are made from it.
    const std::string good = nav_graph_bytes(two, std::vector<std::uint32_t>{0, 1, 2},
                                             std::vector<std::uint32_t>{1, 0}, 100);
    // Serialises arrays that disagree with each other, leaving the parser to find the fault.
    auto bad_offsets = [&](std::vector<std::uint32_t> offs, std::vector<std::uint32_t> targets,
                           std::vector<glm::vec3> nodes) {
        return nav_graph_bytes(nodes, offs, targets, 100);
    };
    const std::vector<glm::vec3> three{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    struct Case {
        std::string bytes;
        std::string message;
    };
    // The explicit length 11 keeps the NUL bytes inside the wrong magic. Of the offset cases, 0,
    // 2, 1, 3 steps backwards and 0, 1, 1, 2 ends at 2 although three targets follow. In the edge
    // case, target 2 is one past the last of two nodes.
    const std::vector<Case> cases{
        {"GSNAV", "nav file truncated"},
        {std::string(kNavMagic) + "abc", "nav file truncated"},
        {std::string("GSNAV2\0\0abc", 11), "not a nav file"},
        {good + "x", "trailing bytes in nav file"},
        {good.substr(0, good.size() - 1), "nav file truncated"},
        {bad_offsets({0, 2, 1, 3}, {0, 1, 2}, three), "bad nav offsets"},
        {bad_offsets({0, 1, 1, 2}, {0, 1, 2}, three), "bad nav offsets"},
        {bad_offsets({0, 1, 2}, {1, 2}, two), "nav edge out of range"},
        // Counts that would ask for gigabytes fail on the bytes present.
        {header(100, 0xFFFFFFFF), "nav file truncated"},
        // The cell size takes no test: a cut file is cut whatever its cell.
        {header(0, 1) + std::string(8, '\0'), "nav file truncated"},
        {header(NAN, 0) + std::string(4, '\0'), "nav file truncated"},
    };
    for (const auto& c : cases) {
        auto r = parse_nav_graph(c.bytes);
        // Stops the test on an unexpected success, since there is then no error to read below.
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    // A huge edge count after valid nodes.
    std::string huge = header(100, 0);
    // With no nodes there is still one offset, given here as zero, so the edge count is the fault:
    // 0xFFFFFFFF targets of 4 bytes would need about 16 GiB.
    const std::uint32_t e = 0xFFFFFFFF, zero = 0;
    huge.append(reinterpret_cast<const char*>(&e), 4);
    huge.append(reinterpret_cast<const char*>(&zero), 4);
    EXPECT_EQ(parse_nav_graph(huge).error().message(), "nav file truncated");
}

TEST(NavFile, EmptyGraphOffsetsFromOneAndRoundTrip) {
    // A graph of n nodes has n + 1 offsets, so even the empty one carries a single 0.
    auto empty = parse_nav_graph(nav_graph_bytes({}, std::vector<std::uint32_t>{0}, {}, 100));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->grid.empty());
    EXPECT_FALSE(nav_nearest_node(*empty, {0, 0, 0}, 1e9f, 1e9f));
    const std::vector<glm::vec3> two{{0, 0, 0}, {100, 0, 0}};
    // The first offset need not be 0. Node 0 owns the range from 1 to 1, which is empty, and node
    // 1 owns the one target at index 1; the target at index 0 belongs to no node.
    auto from_one = parse_nav_graph(nav_graph_bytes(two, std::vector<std::uint32_t>{1, 1, 2},
                                                    std::vector<std::uint32_t>{0, 0}, 100));
    ASSERT_TRUE(from_one);
    EXPECT_TRUE(from_one->edges(0).empty());
    EXPECT_EQ(from_one->edges(1).size(), 1u);
    EXPECT_EQ(from_one->component, (std::vector<std::int32_t>{0, 1}));
}

TEST(NavFile, CellsRoundHalfAwayAndLabelsFollowEdges) {
    // A cell index is the coordinate divided by the cell size, then rounded: 1.499 gives 1, 1.501
    // gives 2, and -0.5 goes away from zero to -1.
    NavGraph g = nav_graph_from_edges({{149.9f, 0, 0}, {150.1f, 0, 0}, {-50, 0, 0}}, {}, 100);
    EXPECT_EQ(g.cell_of(149.9f, 0).first, 1);
    EXPECT_EQ(g.cell_of(150.1f, 0).first, 2);
    EXPECT_EQ(g.cell_of(-50, 0).first, -1);
    ASSERT_TRUE(g.cell_nodes(-1, 0));
    EXPECT_EQ(*g.cell_nodes(-1, 0), std::vector<std::uint32_t>{2});
    std::vector<glm::vec3> nodes{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // The edge list may be shorter than the node list; nodes past its end have no edges.
    EXPECT_EQ(nav_graph_from_edges(nodes, {{1}}, 100).component,
              (std::vector<std::int32_t>{0, 0, 1}));
    // Labels spread along edge direction in node order. Node 0 is labelled before node 1 is
    // reached, so the one-way edge from 1 to 0 does not join them.
    EXPECT_EQ(nav_graph_from_edges(nodes, {{}, {0}}, 100).component,
              (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(NavFile, LoadsThroughTheAlias) {
    ScratchRoot dir("nav_file");
    dir.write("collision/L_GothicCastle_WP_Main-nav.bin",
              nav_graph_bytes({}, std::vector<std::uint32_t>{0}, {}, 100));
    EXPECT_TRUE(load_nav_graph(dir.root(), "castle1"));
    auto missing = load_nav_graph(dir.root(), "02");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "no nav file _data/collision/L_Dungeon_Official_02-nav.bin (gs_pipeline nav)");
}

TEST(NavQueries, NearestNodeLimitsAndTies) {
    // Equal scores: the lower x cell is met first.
    NavGraph tie = nav_graph_from_edges({{300, 0, 10}, {-300, 0, -10}}, {}, 100);
    EXPECT_EQ(nav_nearest_node(tie, {0, 0, 0}, 400, 50), 1u);
    NavGraph g = nav_graph_from_edges({{100, 0, 0}}, {}, 100);
    struct Case {
        float radius, max_dz;
        glm::vec3 p;
        bool found;
    };
    // Both limits are inclusive: 100 cm and 5 cm still match, a hair beyond does not. A negative
    // radius finds nothing even on top of the node, and a huge one must not upset the cell range.
    for (auto c : {Case{100, 0, {0, 0, 0}, true}, Case{99.999f, 0, {0, 0, 0}, false},
                   Case{100, 5, {0, 0, 5}, true}, Case{100, 5, {0, 0, 5.001f}, false},
                   Case{-1, 10, {100, 0, 0}, false}, Case{1e30f, 10, {0, 0, 0}, true}})
        EXPECT_EQ(nav_nearest_node(g, c.p, c.radius, c.max_dz).has_value(), c.found)
            << c.radius << " " << c.max_dz;
}

TEST(NavQueries, SpawnPointsSnapThenStandOnTheFloor) {
    NavGraph g = nav_graph_from_edges({{100, 0, 20}, {1000, 0, 0}}, {}, 100);
    const std::vector<std::array<float, 4>> points{
        {200, 0, 0, 1.5f},     // 100 cm from a node: onto it
        {500, 0, 0, -2.0f},    // no node within 150 cm: stays
        {100, 0, 200, 0.0f}};  // 180 cm above the node: stays
    // Points are matched in the graph's own coordinates and the map offset is added afterwards.
    // Heights come out 90 cm above the floor: the first takes its node's z, 20 + 90 - 5 = 105,
    // while the second keeps its own, 0 + 90 - 5 = 85. The fourth value passes through unchanged.
    const auto placed = crypt_snap_spawn_points(points, g, {20000, 10, -5});
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], (std::array<float, 4>{20100, 10, 105, 1.5f}));
    EXPECT_EQ(placed[1], (std::array<float, 4>{20500, 10, 85, -2.0f}));
    EXPECT_EQ(placed[2], (std::array<float, 4>{20100, 10, 285, 0.0f}));
}

// The cell size and the node positions are used as stored: every well-formed
// file is a graph, and its grid holds only the cells that have nodes, so no
// scan around a point walks more than those, whatever the cell (the files
// that once hung map loading are in the nav reader's fuzz corpus).
TEST(NavFile, AnyCellAndAnyPositionIsAGraph) {
    const std::vector<std::uint32_t> none{0};
    for (float cell : {0.0f, -5.0f, NAN, INFINITY})
        EXPECT_TRUE(parse_nav_graph(nav_graph_bytes({}, none, {}, cell))) << cell;
    const std::vector<std::uint32_t> offsets{0, 0, 0, 0};
    auto far = parse_nav_graph(
        nav_graph_bytes(std::vector<glm::vec3>{{0, 0, 0}, {1e6f, 0, 0}, {0, 1e6f, 0}}, offsets, {}, 250.5f));
    ASSERT_TRUE(far) << far.error().message();
    // One entry per occupied cell, although the nodes lie almost 4000 cells apart on each axis.
    EXPECT_EQ(far->grid.size(), 3u);
    EXPECT_EQ(nav_nearest_node(*far, {1e6f, 10, 0}, 100, 10), 1u);
    EXPECT_EQ(ai_nav_nearest_node(*far, {10, 1e6f, 0}, 100, 10, nullptr), 2u);
    // NaN keys as cell 0, infinities as the nearest bound.
    const std::vector<glm::vec3> odd_nodes{{NAN, 0, 0}, {INFINITY, -INFINITY, NAN}};
    auto odd = parse_nav_graph(nav_graph_bytes(odd_nodes, std::vector<std::uint32_t>{0, 0, 0}, {}, 100));
    ASSERT_TRUE(odd) << odd.error().message();
    ASSERT_NE(odd->cell_nodes(0, 0), nullptr);
    EXPECT_EQ(*odd->cell_nodes(0, 0), std::vector<std::uint32_t>{0});
    ASSERT_NE(odd->cell_nodes(INT32_MAX, INT32_MIN), nullptr);
    for (const char* file : {"nav-cell-0.001.bin", "nav-cell-8.9e-14.bin"}) {
        auto g = parse_nav_graph(file_bytes(std::filesystem::path(GS_SOURCE_DIR) /
                                            "tests/fuzz/corpus/nav" / file));
        ASSERT_TRUE(g) << file << ": " << g.error().message();
        ASSERT_GT(g->size(), 0u) << file;
        // Each of these would walk up to 2^34 cells by index.
        const glm::vec3 p = g->nodes[0];
        EXPECT_TRUE(nav_nearest_node(*g, p, 1e6f, 1e6f)) << file;
        EXPECT_TRUE(ai_nav_nearest_node(*g, p, 1e6f, 1e6f, nullptr)) << file;
        EXPECT_FALSE(nav_nodes_in_box(*g, p, 0, {1e6f, 1e6f, 1e6f}, 0).empty()) << file;
        NavMaps maps;
        // The graph is moved out of the result here, so the queries on *g have to come first; p is
        // a copy and stays valid. The zero offset keeps p correct for the map list too.
        maps.maps.push_back({std::make_shared<const NavGraph>(std::move(*g)), glm::vec3(0)});
        SimRng rng(1);
        EXPECT_TRUE(ai_nav_random_point(maps, p, 1e6f, rng)) << file;
    }
}

// A span of more cells than the grid holds walks the grid's cells, in the
// same order: the answer (ties included) is the dense scan's, at once.
TEST(NavQueries, AWideScanCostsNoMoreThanTheGrid) {
    NavGraph g = nav_graph_from_edges({{40000, 40000, 0}, {0, 0, 0}, {40000, 0, 0}}, {}, 1);
    // All three nodes are equally far from the centre, so node 1 wins by its lower x cell. A dense
    // scan would cover about 2,000,000 cells a side.
    EXPECT_EQ(nav_nearest_node(g, {20000, 20000, 0}, 1e6f, 10), 1u);
    // The box query returns ascending node indices, not the order in which cells are visited.
    EXPECT_EQ(nav_nodes_in_box(g, {20000, 20000, 0}, 0, {30000, 30000, 10}, 0),
              (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(NavQueries, OrientedBoxes) {
    NavGraph g = nav_graph_from_edges({{0, 90, 0}, {90, 0, 0}, {0, 0, -110}, {0, 0, 51}}, {}, 100);
    // The quarter turn lays the 100 cm half extent along y, so node 0 at y = 90 is inside and node
    // 1 at x = 90 is beyond the 20 cm side. Height is not symmetric: z = -110 is accepted below,
    // while 51 is already too high above.
    auto in = nav_nodes_in_box(g, {0, 0, 0}, std::numbers::pi_v<float> / 2, {100, 20, 50}, 0);
    EXPECT_EQ(in, (std::vector<std::uint32_t>{0, 2}));
}

// A grid lattice of w × h nodes 100 cm apart, linked both ways to its 8 neighbours.
NavGraph lattice(int w, int h, float z = 0) {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) nodes.push_back({x * 100.0f, y * 100.0f, z});
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::vector<std::uint32_t> e;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Leaves out the node itself and neighbours outside the lattice. Nodes were
                    // added row by row, so y * w + x is the index, and edge lists are pushed in
                    // that same order.
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h)
                        e.push_back(static_cast<std::uint32_t>(ny * w + nx));
                }
            }
            edges.push_back(e);
        }
    }
    return nav_graph_from_edges(nodes, edges, 100);
}

TEST(NavPath, SelfComponentsLedgesAndBounds) {
    NavGraph g = lattice(5, 5);
    auto self = nav_find_path(g, 7, 7, 40, nullptr, nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(*self, std::vector<glm::vec3>{g.nodes[7]});
    auto straight = nav_find_path(g, 0, 4, 0, nullptr, nullptr);
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->size(), 5u);
    // The 25 nodes are numbered 0 to 24, so 25 is the first invalid index.
    EXPECT_FALSE(nav_find_path(g, 0, 25, 0, nullptr, nullptr));  // past the graph
    EXPECT_FALSE(nav_find_path(g, 99, 0, 0, nullptr, nullptr));

    NavGraph apart = nav_graph_from_edges({{0, 0, 0}, {100, 0, 0}}, {}, 100);
    EXPECT_FALSE(nav_find_path(apart, 0, 1, 0, nullptr, nullptr));

    // A wall of blocked nodes cuts the lattice in two; an empty block is none.
    std::vector<std::uint8_t> mask(25, 0);
    // Blocks column x = 2, nodes 2, 7, 12, 17 and 22. A step changes x by at most one, so even
    // diagonals cannot jump the wall.
    for (int y = 0; y < 5; ++y) mask[y * 5 + 2] = 1;
    // The labels must come from the same mask, as blocked nodes get -1 and the two halves get
    // different components.
    NavBlock block{mask, nav_label_components(g, mask)};
    EXPECT_FALSE(nav_find_path(g, 0, 4, 0, &block, nullptr));
    NavBlock none;
    EXPECT_TRUE(nav_find_path(g, 0, 4, 0, &none, nullptr));
    EXPECT_EQ(block.component[2], -1);

    // Node 1 has three level neighbours: with weight 40 it costs 200 more, so
    // the path goes round it when an equal detour exists.
    NavGraph ledge = nav_graph_from_edges(
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {100, 100, 0}, {100, -100, -50}},
        {{1, 3}, {0, 2, 3}, {1, 3}, {0, 1, 2}, {}}, 1000);
    EXPECT_EQ(ledge.level_neighbours[1], 3);  // so entering it costs (8 - 3) * 40 = 200 more
    EXPECT_EQ(ledge.level_neighbours[4], 0);
    auto direct = nav_find_path(ledge, 0, 2, 0, nullptr, nullptr);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->size(), 3u);
    EXPECT_EQ((*direct)[1], glm::vec3(100, 0, 0));
    // Through node 1 the way is 200 cm, through node 3 about 283 cm. The extra 1000 for entering
    // node 1 makes the detour cheaper.
    NavExtraCost avoid = [](std::uint32_t n) { return n == 1 ? 1000.0f : 0.0f; };
    auto round = nav_find_path(ledge, 0, 2, 0, nullptr, &avoid);
    ASSERT_TRUE(round);
    EXPECT_EQ((*round)[1], glm::vec3(100, 100, 0));
}

// Entries leave by lowest cost, then by lowest node index, whatever the push order: 3 comes out
// before 9 at equal cost. An empty heap pops nothing, which ends the loop.
TEST(NavPath, HeapOrder) {
    NavHeap h;
    h.push(2, 1);
    h.push(1, 9);
    h.push(1, 3);
    h.push(0, 7);
    std::vector<std::pair<float, std::uint32_t>> out;
    while (auto p = nav_heap_pop(h)) out.push_back(*p);
    EXPECT_EQ(out, (std::vector<std::pair<float, std::uint32_t>>{{0, 7}, {1, 3}, {1, 9}, {2, 1}}));
}

TEST(NavBlockers, RefreshOnKeyOrMapCountOnly) {
    NavMaps maps;
    auto g = std::make_shared<NavGraph>(lattice(5, 5));
    maps.maps.emplace_back(g, glm::vec3(1000, 0, 0));
    // Boxes are in world coordinates. With the map at x = 1000, this one falls on local x = 200,
    // the lattice's third column, and its 500 cm half extent covers every row.
    std::vector<MechBox> boxes{{{1200, 0, 0}, 0, {10, 500, 50}}};
    nav_blockers_refresh(maps, boxes, 7);
    ASSERT_EQ(maps.blocked.size(), 1u);
    EXPECT_EQ(maps.blocked[0].mask[2], 1);
    EXPECT_EQ(maps.blocked[0].component[2], -1);
    // The emptied mask serves as a marker: it stays empty while key and map count are unchanged,
    // and comes back once a second map is added under the same key 7.
    maps.blocked[0].mask.clear();  // a rebuild would restore it
    nav_blockers_refresh(maps, boxes, 7);
    EXPECT_TRUE(maps.blocked[0].mask.empty());
    maps.maps.emplace_back(g, glm::vec3(0));
    nav_blockers_refresh(maps, boxes, 7);
    ASSERT_EQ(maps.blocked.size(), 2u);
    EXPECT_EQ(maps.blocked[0].mask[2], 1);
    // The second floor's graph lies elsewhere: nothing blocked, both lists empty.
    EXPECT_TRUE(maps.blocked[1].mask.empty());
    EXPECT_TRUE(maps.blocked[1].component.empty());
}

}  // namespace
}  // namespace gs_sim
