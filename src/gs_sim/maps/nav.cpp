/*
 * Turns a level's nav file into a graph of points and answers queries on it: nearest point, points
 * in a turned box, connected parts and cheapest path. Loading validates the bytes first and then
 * builds the derived data, namely a grid of cells, component labels and per-node level counts,
 * which the queries read instead of scanning each node. Box and nearest-point queries walk grid
 * cells around a position, while the path search compares labels before it runs A* on per-thread
 * scratch. Blocking boxes are turned into a mask and fresh labels for each map, rebuilt only when
 * the combined key changes, and a path search can take these in place of the whole-graph labels.
 */
#include "gs_sim/maps/nav.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "gs_sim/maps/binary.hpp"
#include "gs_sim/maps/map.hpp"

namespace gs_sim {

using whorl::Error;

namespace {

// Converting a float outside the int32 range is undefined in C++, so such values are clamped first
// and NaN becomes 0. The upper test uses 2^31 with >= because the int32 maximum itself has no
// exact float.
std::int32_t sat_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint64_t grid_key(std::int32_t cx, std::int32_t cy) {
    // Both halves pass through uint32 so that a negative cy does not sign-extend over cx: cell (1,
    // -1) gives 0x00000001FFFFFFFF.
    return (std::uint64_t{static_cast<std::uint32_t>(cx)} << 32) | static_cast<std::uint32_t>(cy);
}

// The cells to scan around (cx, cy) with radius r, cut to the cells that hold
// nodes (so a huge radius costs no more than the grid), in 64 bits.
struct Span2 {
    // Both ends are inclusive, and a low end above its high end means an empty span.
    std::int64_t x0, x1, y0, y1;
};
Span2 scan_span(const NavGraph& g, std::int32_t cx, std::int32_t cy, std::int64_t r) {
    // The sums are done in 64 bits because cx may already be saturated at an int32 limit, where
    // adding r would overflow.
    return {std::max<std::int64_t>(std::int64_t{cx} - r, g.cell_lo.first),
            std::min<std::int64_t>(std::int64_t{cx} + r, g.cell_hi.first),
            std::max<std::int64_t>(std::int64_t{cy} - r, g.cell_lo.second),
            std::min<std::int64_t>(std::int64_t{cy} + r, g.cell_hi.second)};
}

// The cells of a span that hold nodes, in scan order (x, then y). A span wider
// than the cells the grid holds walks the grid's cells instead of the span's,
// so a scan never costs more than the grid, whatever the radius and cell size.
template <class F>
void for_each_cell_in(const NavGraph& g, const Span2& s, F&& visit) {
    if (s.x0 > s.x1 || s.y0 > s.y1) return;
    const auto w = static_cast<std::uint64_t>(s.x1 - s.x0 + 1);
    const auto h = static_cast<std::uint64_t>(s.y1 - s.y0 + 1);
    // Width and height are each compared before the product, so w * h is only formed from two
    // factors no larger than the grid and cannot wrap. With 50 occupied cells, a 5 by 5 span is
    // probed cell by cell, while a 10 by 10 span walks the grid.
    if (w > g.grid.size() || h > g.grid.size() || w * h > g.grid.size()) {
        std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, const std::vector<std::uint32_t>*>> cells;
        for (const auto& [key, list] : g.grid) {
            const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
            const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
            if (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1) cells.push_back({{x, y}, &list});
        }
        // Sorting by (x, y) gives the same visiting order as the direct scan below, so a caller
        // that breaks ties by the first node seen gets the same answer from either branch.
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& c : cells) visit(*c.second);
        return;
    }
    for (std::int64_t x = s.x0; x <= s.x1; ++x) {
        for (std::int64_t y = s.y0; y <= s.y1; ++y) {
            if (const auto* list = g.cell_nodes(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
                visit(*list);
        }
    }
}

float dist3(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The IEEE total order of 32-bit floats as an unsigned key.
std::uint32_t total_order_key(float f) {
    // Setting the sign bit of positives and inverting negatives makes unsigned comparison follow
    // float order: 1.0f (0x3F800000) becomes 0xBF800000 and -1.0f (0xBF800000) becomes 0x407FFFFF,
    // which is smaller.
    const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
float from_total_order_key(std::uint32_t k) {
    return std::bit_cast<float>((k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k);
}

// Per-thread search scratch: an entry is valid only when its stamp equals the
// current generation, so no clearing is needed between calls.
struct Scratch {
    std::vector<float> g;
    std::vector<std::uint32_t> pred;
    std::vector<std::uint32_t> stamp;
    std::uint32_t generation = 0;
    NavHeap heap;

    void begin(std::size_t n) {
        // The arrays only grow, so a thread that switches between graphs keeps the largest size.
        // New stamps are 0, which never equals a live generation.
        if (stamp.size() < n) {
            g.resize(n);
            pred.resize(n);
            stamp.resize(n, 0);
        }
        // When the counter wraps to 0, stamps left from old searches could match a new generation,
        // so they are all reset and counting restarts at 1.
        if (++generation == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            generation = 1;
        }
        heap.clear();
    }
    float cost(std::uint32_t n) const {
        // An untouched node costs infinity, so the first finite cost offered to it wins.
        return stamp[n] == generation ? g[n] : std::numeric_limits<float>::infinity();
    }
    std::uint32_t before(std::uint32_t n) const { return stamp[n] == generation ? pred[n] : UINT32_MAX; }
    void set(std::uint32_t n, float cost, std::uint32_t from) {
        stamp[n] = generation;
        g[n] = cost;
        pred[n] = from;
    }
};

}  // namespace

// ---------------------------------------------------------------- graph and file

std::pair<std::int32_t, std::int32_t> NavGraph::cell_of(float x, float y) const {
    // Rounding centres cell k on k * cell: with a cell of 100, x = 149 falls in cell 1 and x = 150
    // in cell 2.
    return {sat_i32(std::round(x / cell)), sat_i32(std::round(y / cell))};
}

// The radius r counts cells, not world units. Cells without nodes are not visited.
void nav_for_each_cell_near(const NavGraph& g, std::int32_t cx, std::int32_t cy, std::int64_t r,
                            const std::function<void(const std::vector<std::uint32_t>&)>& visit) {
    for_each_cell_in(g, scan_span(g, cx, cy, r), visit);
}

const std::vector<std::uint32_t>* NavGraph::cell_nodes(std::int32_t cx, std::int32_t cy) const {
    auto it = grid.find(grid_key(cx, cy));
    return it == grid.end() ? nullptr : &it->second;
}

// Must run again after any change to the nodes, edges or cell size, since the grid, bounds, labels
// and level counts are all derived from them. Edge targets must already be valid node indices,
// because labelling and the level count index by them unchecked.
void nav_build_index(NavGraph& g) {
    g.grid.clear();
    g.cell_lo = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    g.cell_hi = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    if (g.nodes.empty()) {
        // With no nodes the bounds become 0 to -1, so each span cut to them comes out empty.
        g.cell_lo = {0, 0};
        g.cell_hi = {-1, -1};
    }
    for (std::uint32_t n = 0; n < g.nodes.size(); ++n) {
        auto [cx, cy] = g.cell_of(g.nodes[n].x, g.nodes[n].y);
        g.grid[grid_key(cx, cy)].push_back(n);
        g.cell_lo = {std::min(g.cell_lo.first, cx), std::min(g.cell_lo.second, cy)};
        g.cell_hi = {std::max(g.cell_hi.first, cx), std::max(g.cell_hi.second, cy)};
    }
    g.component = nav_label_components(g, {});
    g.level_neighbours.assign(g.nodes.size(), 0);
    for (std::uint32_t v = 0; v < g.nodes.size(); ++v) {
        std::uint32_t level = 0;
        // A neighbour counts as level unless it lies more than 10 below the node; higher ones
        // count too. For a node at z = 100 with neighbours at 95, 130 and 80, the count is 2.
        const float floor_z = g.nodes[v].z - 10.0f;
        for (std::uint32_t w : g.edges(v)) {
            if (g.nodes[w].z >= floor_z) ++level;
        }
        // The cap at 8 keeps the path search's 8 - level from going below zero.
        g.level_neighbours[v] = static_cast<std::uint8_t>(std::min<std::uint32_t>(level, 8));
    }
}

whorl::Result<NavGraph> parse_nav_graph(std::string_view bytes) {
    const Error truncated("nav file truncated");
    ByteReader in(bytes);
    if (bytes.size() < 8) return std::unexpected(truncated);
    // The magic is tested before the full header length, so a short file of another kind is
    // reported as not a nav file rather than as truncated.
    if (bytes.substr(0, 8) != kNavMagic) return std::unexpected(Error("not a nav file"));
    if (bytes.size() < 16) return std::unexpected(truncated);
    in.take(8);
    NavGraph g;
    g.cell = *in.f32();
    const std::uint64_t n = *in.u32();
    // The count is held in 64 bits, so n * 12 cannot wrap, and the check comes before the resize
    // so that a false count cannot cause a huge allocation.
    if (!in.has(n * 12)) return std::unexpected(truncated);
    g.nodes.resize(n);
    for (auto& p : g.nodes) p = *in.vec3();
    // Covers the edge count (4 bytes) and the n + 1 offsets together, which makes the unchecked
    // reads below valid.
    if (!in.has(4 + (n + 1) * 4)) return std::unexpected(truncated);
    const std::uint64_t e = *in.u32();
    g.offsets.resize(n + 1);
    for (auto& o : g.offsets) o = *in.u32();
    if (!in.has(e * 4)) return std::unexpected(truncated);
    g.targets.resize(e);
    for (auto& t : g.targets) t = *in.u32();
    if (in.left() != 0) return std::unexpected(Error("trailing bytes in nav file"));
    // Node k's edges are the targets from offsets[k] up to offsets[k + 1]. Offsets that never fall
    // and end at e keep these ranges inside the target array: for two nodes, 0, 2, 3 with e = 3
    // gives them two edges and one.
    for (std::size_t k = 1; k <= n; ++k) {
        if (g.offsets[k] < g.offsets[k - 1]) return std::unexpected(Error("bad nav offsets"));
    }
    if (g.offsets[n] != e) return std::unexpected(Error("bad nav offsets"));
    for (std::uint32_t t : g.targets) {
        if (t >= n) return std::unexpected(Error("nav edge out of range"));
    }
    // The cell is used as stored: the grid holds only the cells that have
    // nodes and every scan of it walks those, so no cell size (zero, tiny,
    // negative, NaN) nor node position makes a scan endless; keys saturate.
    nav_build_index(g);
    return g;
}

std::string nav_file_relative(std::string_view level) {
    return fmt::format("collision/{}-nav.bin", level_name_alias(level));
}

whorl::Result<NavGraph> load_nav_graph(const AssetRoot& root, std::string_view level) {
    const std::string relative = nav_file_relative(level);
    auto bytes = read_map_binary(root, relative,
                                 fmt::format("no nav file _data/{} (gs_pipeline nav)", relative));
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return parse_nav_graph(*bytes);
}

// Writes the field order that parse_nav_graph reads. The offset count is not stored, so offsets
// must hold one entry more than nodes or the result will not parse.
std::string nav_graph_bytes(std::span<const glm::vec3> nodes,
                            std::span<const std::uint32_t> offsets,
                            std::span<const std::uint32_t> targets, float cell) {
    ByteWriter out;
    out.bytes(kNavMagic);
    out.f32(cell);
    out.u32(static_cast<std::uint32_t>(nodes.size()));
    for (glm::vec3 p : nodes) out.vec3(p);
    out.u32(static_cast<std::uint32_t>(targets.size()));
    for (std::uint32_t o : offsets) out.u32(o);
    for (std::uint32_t t : targets) out.u32(t);
    return std::move(out.data);
}

// Nodes beyond the end of edges get no edges, and lists beyond the last node are ignored. Targets
// are not range-checked here, so each must be below the node count.
NavGraph nav_graph_from_edges(std::vector<glm::vec3> nodes,
                              const std::vector<std::vector<std::uint32_t>>& edges, float cell) {
    NavGraph g;
    g.nodes = std::move(nodes);
    g.cell = cell;
    g.offsets.push_back(0);
    for (std::size_t n = 0; n < g.nodes.size(); ++n) {
        if (n < edges.size()) g.targets.insert(g.targets.end(), edges[n].begin(), edges[n].end());
        g.offsets.push_back(static_cast<std::uint32_t>(g.targets.size()));
    }
    nav_build_index(g);
    return g;
}

// ---------------------------------------------------------------- queries

std::optional<std::uint32_t> nav_nearest_node(const NavGraph& g, glm::vec3 p, float radius,
                                              float max_dz) {
    auto [cx, cy] = g.cell_of(p.x, p.y);
    // Turns the radius into whole cells, rounded up: a radius of 150 with a cell of 100 scans 2
    // cells each way. A negative result, as from a negative cell size, finds nothing.
    const std::int32_t r = sat_i32(std::ceil(radius / g.cell));
    if (r < 0 || g.grid.empty()) return std::nullopt;
    const Span2 s = scan_span(g, cx, cy, r);
    std::optional<std::uint32_t> best;
    float best_score = 0.0f;
    for_each_cell_in(g, s, [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t n : list) {
            const glm::vec3 q = g.nodes[n];
            const float dx = q.x - p.x, dy = q.y - p.y;
            const float dh = std::sqrt(dx * dx + dy * dy);
            const float dz = std::fabs(q.z - p.z);
            if (!(dh <= radius && dz <= max_dz)) continue;
            // Height counts double, so a node on the same floor tends to beat a nearer one above
            // or below: 100 away at equal height scores 100, while 20 away and 50 higher scores
            // 120. On equal scores the first node scanned stays.
            const float score = dh + 2.0f * dz;
            if (!best || score < best_score) {
                best = n;
                best_score = score;
            }
        }
    });
    return best;
}

std::array<float, 4> crypt_snap_patrol_point(const std::array<float, 4>& point,
                                             const NavGraph& graph, glm::vec3 offset) {
    constexpr float kSnap = 150.0f;
    const auto& [x, y, z, yaw] = point;
    glm::vec3 at(x, y, z);
    // The lookup happens before the offset is added because the graph is in floor-local
    // coordinates. A point with no node within 150, both horizontally and in height, keeps its own
    // position but still gets the offset and the lift of 90.
    if (auto n = nav_nearest_node(graph, at, kSnap, kSnap)) at = graph.nodes[*n];
    at += offset + glm::vec3(0, 0, 90);
    return {at.x, at.y, at.z, yaw};
}

std::vector<std::array<float, 4>> crypt_snap_spawn_points(
    std::span<const std::array<float, 4>> points, const NavGraph& graph, glm::vec3 offset) {
    std::vector<std::array<float, 4>> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(crypt_snap_patrol_point(p, graph, offset));
    return out;
}

std::vector<std::uint32_t> nav_nodes_in_box(const NavGraph& g, glm::vec3 c, float yaw,
                                            glm::vec3 half, float margin) {
    std::vector<std::uint32_t> out;
    if (g.grid.empty()) return out;
    auto [cx, cy] = g.cell_of(c.x, c.y);
    // The search radius comes from the half diagonal, so it does not depend on the yaw.
    const std::int32_t r =
        sat_i32(std::ceil((std::sqrt(half.x * half.x + half.y * half.y) + margin) / g.cell));
    if (r < 0) return out;
    // Rotating by -yaw brings each node into the box's own axes, where the test is a plain
    // comparison with the half sizes.
    const float s = std::sin(-yaw), co = std::cos(-yaw);
    const Span2 span = scan_span(g, cx, cy, r);
    for_each_cell_in(g, span, [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t n : list) {
            const glm::vec3 q = g.nodes[n];
            const float dx = q.x - c.x, dy = q.y - c.y;
            const float lx = co * dx - s * dy;
            const float ly = s * dx + co * dy;
            // The margin widens only the horizontal sides. In height the box reaches 60 below its
            // bottom and stops at its top: centre 100 with half height 50 accepts z from -10 to
            // 150.
            if (std::fabs(lx) <= half.x + margin && std::fabs(ly) <= half.y + margin &&
                q.z >= c.z - half.z - 60.0f && q.z <= c.z + half.z)
                out.push_back(n);
        }
    });
    // The scan yields nodes cell by cell, so sorting gives callers ascending indices whatever the
    // cell layout.
    std::sort(out.begin(), out.end());
    return out;
}

// Flood-fills with an explicit stack, numbering components from 0 by their lowest unblocked node.
// Blocked nodes keep -1 and are not crossed, so a mask can split one component into several. Edges
// are followed in their stored direction, so equal labels mean reach both ways only where edges
// are stored both ways.
std::vector<std::int32_t> nav_label_components(const NavGraph& g,
                                               std::span<const std::uint8_t> mask) {
    const std::size_t n = g.size();
    std::vector<std::int32_t> label(n, -1);
    // A mask shorter than the graph leaves the remaining nodes open, so an empty one blocks
    // nothing.
    auto blocked = [&](std::uint32_t v) { return v < mask.size() && mask[v] != 0; };
    std::vector<std::uint32_t> stack;
    std::int32_t next = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
        if (label[s] != -1 || blocked(s)) continue;
        label[s] = next;
        stack.push_back(s);
        while (!stack.empty()) {
            const std::uint32_t u = stack.back();
            stack.pop_back();
            for (std::uint32_t v : g.edges(u)) {
                if (label[v] != -1 || blocked(v)) continue;
                // Labelling at push time, not at pop, puts each node on the stack at most once.
                label[v] = next;
                stack.push_back(v);
            }
        }
        ++next;
    }
    return label;
}

std::vector<std::uint32_t> nav_component_sizes(const NavGraph& g) {
    // Starting at -1 makes an empty or wholly unlabelled graph return an empty list.
    std::int32_t top = -1;
    for (std::int32_t l : g.component) top = std::max(top, l);
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(top + 1), 0);
    for (std::int32_t l : g.component) {
        if (l >= 0) ++sizes[static_cast<std::size_t>(l)];
    }
    return sizes;
}

// ---------------------------------------------------------------- path search

void NavHeap::push(float cost, std::uint32_t node) {
    // The cost key sits in the high half and the node in the low half, so one integer comparison
    // orders by cost and then by lower node index, which makes ties deterministic.
    keys_.push_back((std::uint64_t{total_order_key(cost)} << 32) | node);
    std::size_t i = keys_.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(keys_[i] < keys_[parent])) break;
        std::swap(keys_[i], keys_[parent]);
        i = parent;
    }
}

std::optional<std::pair<float, std::uint32_t>> nav_heap_pop(NavHeap& heap) {
    auto& k = heap.keys_;
    if (k.empty()) return std::nullopt;
    const std::uint64_t top = k.front();
    // The last key fills the root and sinks towards its smaller child until neither child is
    // smaller, which restores the heap.
    k.front() = k.back();
    k.pop_back();
    std::size_t i = 0;
    const std::size_t n = k.size();
    for (;;) {
        const std::size_t l = 2 * i + 1, r = l + 1;
        std::size_t m = i;
        if (l < n && k[l] < k[m]) m = l;
        if (r < n && k[r] < k[m]) m = r;
        if (m == i) break;
        std::swap(k[i], k[m]);
        i = m;
    }
    return std::pair{from_total_order_key(static_cast<std::uint32_t>(top >> 32)),
                     static_cast<std::uint32_t>(top & 0xFFFFFFFFu)};
}

// A* with the straight-line distance to the goal as its estimate. Step costs are at least the edge
// length plus the optional additions, so the estimate never exceeds the true cost as long as
// ledge_weight and extra add nothing negative; a negative extra could make the result dearer than
// the best path. Returns the node positions from start to goal, or nothing if either index is out
// of range or no route exists. An equal start and goal gives a single point.
std::optional<std::vector<glm::vec3>> nav_find_path(const NavGraph& g, std::uint32_t start,
                                                    std::uint32_t goal, float ledge_weight,
                                                    const NavBlock* blocked,
                                                    const NavExtraCost* extra) {
    const std::size_t n = g.size();
    if (start >= n || goal >= n) return std::nullopt;
    // An empty blocked set blocks nothing: the whole-graph labels decide.
    if (blocked && blocked->mask.empty()) blocked = nullptr;
    const std::vector<std::int32_t>& labels = blocked ? blocked->component : g.component;
    const bool has_s = start < labels.size(), has_g = goal < labels.size();
    if (has_s != has_g) return std::nullopt;
    // Different labels rule a route out without searching, and -1 rejects a blocked start or goal.
    // If the labels cover neither node, the search itself decides.
    if (has_s && (labels[start] != labels[goal] || labels[start] == -1)) return std::nullopt;
    auto is_blocked = [&](std::uint32_t v) {
        return blocked && v < blocked->mask.size() && blocked->mask[v] != 0;
    };

    // The scratch is shared by all searches on a thread, so the extra callback must not start
    // another path search: that would reset the costs and heap in use here.
    thread_local Scratch s;
    s.begin(n);
    const glm::vec3 target = g.nodes[goal];
    s.set(start, 0.0f, UINT32_MAX);
    s.heap.push(dist3(g.nodes[start], target), start);
    while (auto top = nav_heap_pop(s.heap)) {
        const std::uint32_t u = top->second;
        if (u == goal) {
            std::vector<glm::vec3> path;
            // The start was recorded with predecessor UINT32_MAX, which ends this walk back from
            // the goal.
            for (std::uint32_t at = goal; at != UINT32_MAX; at = s.before(at))
                path.push_back(g.nodes[at]);
            std::reverse(path.begin(), path.end());
            return path;
        }
        const float gu = s.cost(u);
        for (std::uint32_t v : g.edges(u)) {
            if (is_blocked(v)) continue;
            float cost = dist3(g.nodes[u], g.nodes[v]) + gu;
            if (ledge_weight > 0.0f) {
                const std::uint32_t level = v < g.level_neighbours.size() ? g.level_neighbours[v] : 0;
                // Each level neighbour short of 8 adds one ledge_weight: a node with 3 level
                // neighbours and a weight of 10 costs 50 more to enter, which steers paths away
                // from drops.
                cost += static_cast<float>(8 - level) * ledge_weight;
            }
            if (extra && *extra) cost += (*extra)(v);
            // An improved node is pushed again while its older entry stays in the heap. When that
            // entry surfaces later, the node's current cost is used, so it brings no worse result,
            // only a repeated look at its edges.
            if (s.cost(v) > cost) {
                s.set(v, cost, u);
                s.heap.push(cost + dist3(g.nodes[v], target), v);
            }
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- blocked nodes

namespace {
std::uint64_t combined_key(const NavMaps& maps, std::uint64_t key) {
    // Mixing in the number of maps makes the key change when a map is added or removed, even if
    // the caller's key for the boxes stays the same.
    return key ^ (std::uint64_t{maps.maps.size()} * 0x9E3779B97F4A7C15ull);
}
}  // namespace

bool nav_blockers_stale(const NavMaps& maps, std::uint64_t key) {
    return combined_key(maps, key) != maps.key;
}

void nav_blockers_refresh(NavMaps& maps, std::span<const MechBox> boxes, std::uint64_t key) {
    const std::uint64_t combined = combined_key(maps, key);
    // Only keys are compared, not the boxes, so the caller's key must change whenever the boxes
    // do.
    if (combined == maps.key) return;
    maps.key = combined;
    std::vector<NavBlock> fresh;
    fresh.reserve(maps.maps.size());
    for (const auto& [graph, offset] : maps.maps) {
        if (!graph) {
            // A map without a graph still takes an empty entry, so blocked[i] keeps belonging to
            // maps[i]. The path search treats its empty mask as no blocking.
            fresh.emplace_back();
            continue;
        }
        const NavGraph& g = *graph;
        NavBlocking b = nav_blocking_step(
            g.size(), g.cell, offset, boxes,
            [&](glm::vec3 c, float yaw, glm::vec3 half, float margin) {
                return nav_nodes_in_box(g, c, yaw, half, margin);
            },
            [&](const std::vector<std::uint8_t>& mask) { return nav_label_components(g, mask); });
        fresh.push_back(NavBlock{std::move(b.mask), std::move(b.labels)});
    }
    maps.blocked = std::move(fresh);
}

}  // namespace gs_sim
