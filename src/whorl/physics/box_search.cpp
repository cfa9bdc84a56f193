// Finding the bodies whose broad-phase boxes meet a box, in entity order,
// without the allocations of Bullet's own search; small searches read a grid
// of the broad phase's leaves made once per generation of the bodies.
#include "whorl/physics/internal.hpp"

#include <limits>

namespace whorl::physics {

using namespace internal;

namespace internal {

namespace {

// The broad phase's leaves filed on a grid over x and y, each in every cell
// its box covers, made afresh for each generation of the bodies (the leaves
// do not change within one): a search of a small box then reads the few
// cells it covers instead of walking the trees. It finds the leaves the walk
// finds: every tree node's box holds its leaves', so the walk reaches
// exactly the leaves whose boxes meet the search's, and those are what the
// cells are tested for. A leaf whose box meets the search's is filed in the
// cell where the two boxes' overlap begins (the cells of a coordinate only
// grow with it), and is taken only there, so it is found once. Cells are
// about twice the size of the middle box, so a search reads about as many
// leaves as lie around it, however large a few boxes are; boxes covering
// more than a few cells are listed apart and always tested. Kept per thread.
struct LeafGrid {
    struct Leaf {
        btDbvtVolume volume;
        const btCollisionObject* object;
        std::uint32_t x0, y0;  // the first cell it is filed in, each way
    };
    // A box covering more cells than this, either way, is listed apart.
    static constexpr std::uint32_t kMaxSpan = 4;
    const btCollisionWorld* owner = nullptr;
    std::uint64_t generation = 0;
    bool usable = false;
    double ox = 0.0, oy = 0.0, inv = 0.0;
    std::uint32_t nx = 0, ny = 0;
    std::vector<std::uint32_t> starts;  // per cell (x fastest), where its leaves begin; and the end
    std::vector<Leaf> leaves, wide;
    std::vector<Leaf> all;              // scratch of the build
    std::vector<std::uint32_t> fill;    // scratch of the build
    std::vector<double> sizes;          // scratch of the build

    static std::uint32_t cell(double v, double o, double inv, std::uint32_t n) {
        return static_cast<std::uint32_t>(std::clamp((v - o) * inv, 0.0, static_cast<double>(n - 1)));
    }
    // The cells a box covers, each way.
    void span(const btDbvtVolume& v, std::uint32_t& x0, std::uint32_t& x1, std::uint32_t& y0,
              std::uint32_t& y1) const {
        x0 = cell(v.Mins().x(), ox, inv, nx);
        x1 = cell(v.Maxs().x(), ox, inv, nx);
        y0 = cell(v.Mins().y(), oy, inv, ny);
        y1 = cell(v.Maxs().y(), oy, inv, ny);
    }

    void build(const btCollisionWorld& cw, std::uint64_t gen) {
        owner = &cw;
        generation = gen;
        usable = false;
        const auto& objects = cw.getCollisionObjectArray();
        const int n = objects.size();
        // Few bodies: the walk is as quick.
        if (n < 64) return;
        all.clear();
        sizes.clear();
        double lx = 0, ly = 0, hx = 0, hy = 0;
        for (int i = 0; i < n; ++i) {
            const btCollisionObject* o = objects[i];
            const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
            if (proxy == nullptr || proxy->leaf == nullptr) return;
            const btDbvtVolume& v = proxy->leaf->volume;
            for (int k = 0; k < 3; ++k) {
                if (!std::isfinite(v.Mins()[k]) || !std::isfinite(v.Maxs()[k])) return;
            }
            all.push_back({v, static_cast<const btCollisionObject*>(proxy->m_clientObject), 0, 0});
            sizes.push_back(std::max(static_cast<double>(v.Maxs().x()) - v.Mins().x(),
                                     static_cast<double>(v.Maxs().y()) - v.Mins().y()));
        }
        auto mid = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), mid, sizes.end());
        // The grid spans the boxes that may be filed: a far, huge one (a
        // floor under everything) would only coarsen it. Others lie at its
        // edge cells, which the clamped cells of a coordinate still order.
        const double filed_at = 2.0 * kMaxSpan * *mid + 1e-6;
        bool first = true;
        for (const Leaf& l : all) {
            const btDbvtVolume& v = l.volume;
            if (static_cast<double>(v.Maxs().x()) - v.Mins().x() > filed_at ||
                static_cast<double>(v.Maxs().y()) - v.Mins().y() > filed_at)
                continue;
            lx = first ? v.Mins().x() : std::min<double>(lx, v.Mins().x());
            ly = first ? v.Mins().y() : std::min<double>(ly, v.Mins().y());
            hx = first ? v.Maxs().x() : std::max<double>(hx, v.Maxs().x());
            hy = first ? v.Maxs().y() : std::max<double>(hy, v.Maxs().y());
            first = false;
        }
        // Twice the middle box, and no more than 1024 cells each way nor
        // about sixteen to a body: bodies in a few far places (the floors
        // of a run) leave most cells empty, but a crowd in one of them still
        // gets cells of its own size.
        double size = std::max({2.0 * *mid, 1e-6, (hx - lx) / 1024.0, (hy - ly) / 1024.0});
        const double most = 16.0 * n + 1024.0;
        while ((std::floor((hx - lx) / size) + 1.0) * (std::floor((hy - ly) / size) + 1.0) > most) size *= 1.25;
        ox = lx;
        oy = ly;
        inv = 1.0 / size;
        nx = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hx - lx) * inv) + 1.0));
        ny = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hy - ly) * inv) + 1.0));
        starts.assign(static_cast<std::size_t>(nx) * ny + 1, 0);
        wide.clear();
        std::size_t kept = 0;
        for (Leaf& l : all) {
            std::uint32_t x0, x1, y0, y1;
            span(l.volume, x0, x1, y0, y1);
            if (x1 - x0 >= kMaxSpan || y1 - y0 >= kMaxSpan) {
                wide.push_back(l);
                continue;
            }
            l.x0 = x0;
            l.y0 = y0;
            for (std::uint32_t y = y0; y <= y1; ++y)
                for (std::uint32_t x = x0; x <= x1; ++x) ++starts[static_cast<std::size_t>(y) * nx + x];
            all[kept++] = l;
        }
        all.resize(kept);
        std::uint32_t sum = 0;
        for (auto& c : starts) {
            const std::uint32_t count = c;
            c = sum;
            sum += count;
        }
        leaves.resize(sum);
        fill.assign(starts.begin(), starts.end());
        for (const Leaf& l : all) {
            std::uint32_t x0, x1, y0, y1;
            span(l.volume, x0, x1, y0, y1);
            for (std::uint32_t y = y0; y <= y1; ++y)
                for (std::uint32_t x = x0; x <= x1; ++x) leaves[fill[static_cast<std::size_t>(y) * nx + x]++] = l;
        }
        usable = true;
    }
};
thread_local LeafGrid t_leaf_grid;

}  // namespace

thread_local std::vector<std::unique_ptr<std::vector<const btCollisionObject*>>> ObjectsInBox::t_lists;
thread_local std::size_t ObjectsInBox::t_live = 0;

ObjectsInBox::ObjectsInBox(btCollisionWorld& cw, const btVector3& lo, const btVector3& hi,
                           std::uint64_t generation) {
    if (t_lists.size() <= t_live) t_lists.push_back(std::make_unique<std::vector<const btCollisionObject*>>());
    list_ = t_lists[t_live++].get();
    list_->clear();
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    ++query_counts().box_searches;
    if (generation == 0 || !from_grid(cw, box, generation)) {
        // The world's broad phase is always the dynamic tree the collision
        // world was made with. Its two trees are walked here as its own box
        // test walks them, with the same overlap test, but without the stack
        // it allocates and the two calls it makes per body found.
        const auto& bp = static_cast<const btDbvtBroadphase&>(*cw.getBroadphase());
        collect(bp.m_sets[0].m_root, box, *list_);
        collect(bp.m_sets[1].m_root, box, *list_);
    }
    // Entities are one to a body, so every sort gives the same order; the
    // few bodies of a small search are put in order in place.
    auto& l = *list_;
    if (l.size() <= 8) {
        for (std::size_t i = 1; i < l.size(); ++i) {
            const btCollisionObject* o = l[i];
            const Entity e = entity_of(o);
            std::size_t j = i;
            for (; j > 0 && e < entity_of(l[j - 1]); --j) l[j] = l[j - 1];
            l[j] = o;
        }
    } else {
        std::sort(l.begin(), l.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
            return entity_of(a) < entity_of(b);
        });
    }
}

ObjectsInBox::~ObjectsInBox() { --t_live; }

bool ObjectsInBox::from_grid(const btCollisionWorld& cw, const btDbvtVolume& box, std::uint64_t generation) {
    LeafGrid& g = t_leaf_grid;
    if (g.owner != &cw || g.generation != generation) g.build(cw, generation);
    if (!g.usable) return false;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(box.Mins()[k]) || !std::isfinite(box.Maxs()[k])) return false;
    }
    std::uint32_t x0, x1, y0, y1;
    g.span(box, x0, x1, y0, y1);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 64) return false;
    std::uint64_t tested = g.wide.size();
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * g.nx + x;
            tested += g.starts[c + 1] - g.starts[c];
            for (std::uint32_t k = g.starts[c]; k < g.starts[c + 1]; ++k) {
                const LeafGrid::Leaf& l = g.leaves[k];
                // Taken in the cell where its overlap with the search begins.
                if (std::max(l.x0, x0) == x && std::max(l.y0, y0) == y && meets(l.volume, box))
                    list_->push_back(l.object);
            }
        }
    }
    for (const LeafGrid::Leaf& l : g.wide) {
        if (meets(l.volume, box)) list_->push_back(l.object);
    }
    query_counts().box_tests += tested;
    return true;
}

// The cells a ray passes are those whose columns and rows it is in at once:
// a column's stretch of the ray (the fractions at which its x lies within
// the column's, the edge columns reaching on without end, as the clamped
// cells of a coordinate do) is met with each row's that overlaps it. Both
// grow along the ray, so one sweep pairs them. The cells are padded by far
// more than the float box test's rounding: a leaf that test lets the ray
// cross may be missed by the exact ray by a rounding's width, and the point
// where the ray enters its box must still fall in a padded cell the leaf is
// filed in. That cell's stretch then begins no later than the entry, so
// when the cells are taken by where their stretches begin, a leaf not yet
// given is entered no sooner than the next cell's beginning.
bool ray_leaves_by_cell(const btCollisionWorld& cw, std::uint64_t generation, const btVector3& from,
                        const btVector3& to, std::vector<std::pair<double, std::uint32_t>>& cells,
                        RayLeaves& out) {
    if (generation == 0) return false;
    LeafGrid& g = t_leaf_grid;
    // A filter's own query of another world may come while a walk reads the
    // grid: it must not make the grid again under it.
    thread_local int walking = 0;
    if (g.owner != &cw || g.generation != generation) {
        if (walking > 0) return false;
        g.build(cw, generation);
    }
    if (!g.usable) return false;
    const double o[2] = {from.x(), from.y()};
    const double d[2] = {static_cast<double>(to.x()) - o[0], static_cast<double>(to.y()) - o[1]};
    const double dz = static_cast<double>(to.z()) - static_cast<double>(from.z());
    const double size = 1.0 / g.inv;
    double far = std::max({std::abs(g.ox), std::abs(g.oy), std::abs(g.ox + size * g.nx), std::abs(g.oy + size * g.ny),
                           std::abs(static_cast<double>(from.z())), std::abs(static_cast<double>(to.z()))});
    for (int k = 0; k < 2; ++k) far = std::max({far, std::abs(o[k]), std::abs(o[k] + d[k])});
    if (!std::isfinite(far + dz)) return false;
    const double pad = 0.01 + 1e-5 * far;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + dz * dz);
    // The float box test may cross a box a rounding past the ray's end.
    const double last = 1.0 + (length > 0.0 ? pad / length : 0.0);
    const double origin[2] = {g.ox, g.oy};
    const std::uint32_t count[2] = {g.nx, g.ny};
    // Each way, the padded stretches of the cells the ray reaches, along it.
    struct Stretch {
        double begin, end;
        std::uint32_t at;
    };
    thread_local std::vector<Stretch> ways[2];
    std::uint32_t spans[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<Stretch>& w = ways[k];
        w.clear();
        const double lo = std::min(o[k], o[k] + d[k]) - pad, hi = std::max(o[k], o[k] + d[k]) + pad;
        const std::uint32_t c0 = LeafGrid::cell(lo, origin[k], g.inv, count[k]);
        const std::uint32_t c1 = LeafGrid::cell(hi, origin[k], g.inv, count[k]);
        spans[k] = c1 - c0 + 1;
        if (spans[k] > 2048) return false;
        for (std::uint32_t c = c0; c <= c1; ++c) {
            const double edge_lo = c == 0 ? -std::numeric_limits<double>::infinity() : origin[k] + size * c;
            const double edge_hi =
                c + 1 == count[k] ? std::numeric_limits<double>::infinity() : origin[k] + size * (c + 1);
            double begin = 0.0, end = last;
            if (d[k] != 0.0) {
                double t0 = (edge_lo - pad - o[k]) / d[k], t1 = (edge_hi + pad - o[k]) / d[k];
                if (t0 > t1) std::swap(t0, t1);
                begin = std::max(begin, t0);
                end = std::min(end, t1);
            } else if (!(o[k] >= edge_lo - pad && o[k] <= edge_hi + pad)) {
                continue;
            }
            if (begin <= end) w.push_back({begin, end, c});
        }
        // Along the ray: against the coordinate's direction when it falls.
        if (d[k] < 0.0) std::reverse(w.begin(), w.end());
    }
    cells.clear();
    std::size_t first_row = 0;
    for (const Stretch& column : ways[0]) {
        while (first_row < ways[1].size() && ways[1][first_row].end < column.begin) ++first_row;
        for (std::size_t r = first_row; r < ways[1].size() && ways[1][r].begin <= column.end; ++r) {
            const Stretch& row = ways[1][r];
            const double begin = std::max(column.begin, row.begin);
            if (begin <= std::min(column.end, row.end))
                cells.emplace_back(begin, row.at * g.nx + column.at);
        }
    }
    std::sort(cells.begin(), cells.end());
    ++walking;
    struct Done {
        int& walking;
        ~Done() { --walking; }
    } done{walking};
    for (const LeafGrid::Leaf& l : g.wide) out.leaf(l.volume, l.object);
    std::uint64_t tested = g.wide.size();
    for (const auto& [begin, c] : cells) {
        if (!out.until(begin)) break;
        tested += g.starts[c + 1] - g.starts[c];
        for (std::uint32_t k = g.starts[c]; k < g.starts[c + 1]; ++k) out.leaf(g.leaves[k].volume, g.leaves[k].object);
    }
    query_counts().box_tests += tested;
    out.until(std::numeric_limits<double>::infinity());
    return true;
}

bool ObjectsInBox::meets(const btDbvtVolume& v, const btDbvtVolume& box) {
#if defined(__SSE2__)
    const __m128 below = _mm_cmple_ps(_mm_loadu_ps(&v.Mins().x()), _mm_loadu_ps(&box.Maxs().x()));
    const __m128 above = _mm_cmpge_ps(_mm_loadu_ps(&v.Maxs().x()), _mm_loadu_ps(&box.Mins().x()));
    return (_mm_movemask_ps(_mm_and_ps(below, above)) & 7) == 7;
#else
    return Intersect(v, box);
#endif
}

void ObjectsInBox::collect(const btDbvtNode* root, const btDbvtVolume& box,
                    std::vector<const btCollisionObject*>& out) {
    // Only nodes that meet the box are stacked.
    if (root == nullptr || !meets(root->volume, box)) return;
    thread_local std::vector<const btDbvtNode*> stack;
    stack.clear();
    stack.push_back(root);
    std::uint64_t tested = 1;
    while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (n->isinternal()) {
            tested += 2;
            if (meets(n->childs[0]->volume, box)) stack.push_back(n->childs[0]);
            if (meets(n->childs[1]->volume, box)) stack.push_back(n->childs[1]);
        } else {
            const auto* proxy = static_cast<const btDbvtProxy*>(n->data);
            out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
    }
    query_counts().box_tests += tested;
}

}  // namespace internal

}  // namespace whorl::physics
