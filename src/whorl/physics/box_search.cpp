// Finding the bodies whose broad-phase boxes meet a box, in entity order,
// without the allocations of Bullet's own search; small searches read a grid
// of the broad phase's leaves made once per generation of the bodies.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

namespace internal {

namespace {

// The broad phase's leaves filed on a grid over x and y by the cell where
// each leaf's box begins, as the mesh grid files triangles, made afresh for
// each generation of the bodies (the leaves do not change within one): a
// search of a small box then reads a few cells instead of walking the
// trees. It finds the leaves the walk finds: every tree node's box holds
// its leaves', so the walk reaches exactly the leaves whose boxes meet the
// search's, and those are what the cells are tested for. Boxes far larger
// than most are listed apart and always tested. Kept per thread.
struct LeafGrid {
    struct Leaf {
        btDbvtVolume volume;
        const btCollisionObject* object;
    };
    const btCollisionWorld* owner = nullptr;
    std::uint64_t generation = 0;
    bool usable = false;
    double ox = 0.0, oy = 0.0, inv = 0.0, reach_x = 0.0, reach_y = 0.0;
    std::uint32_t nx = 0, ny = 0;
    std::vector<std::uint32_t> starts;  // per cell (x fastest), where its leaves begin; and the end
    std::vector<Leaf> leaves, wide;
    std::vector<Leaf> all;              // scratch of the build
    std::vector<std::uint32_t> home;    // scratch of the build
    std::vector<std::uint32_t> fill;    // scratch of the build
    std::vector<double> sizes;          // scratch of the build

    static std::uint32_t cell(double v, double o, double inv, std::uint32_t n) {
        return static_cast<std::uint32_t>(std::clamp((v - o) * inv, 0.0, static_cast<double>(n - 1)));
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
        for (int i = 0; i < n; ++i) {
            const btCollisionObject* o = objects[i];
            const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
            if (proxy == nullptr || proxy->leaf == nullptr) return;
            const btDbvtVolume& v = proxy->leaf->volume;
            for (int k = 0; k < 3; ++k) {
                if (!std::isfinite(v.Mins()[k]) || !std::isfinite(v.Maxs()[k])) return;
            }
            all.push_back({v, static_cast<const btCollisionObject*>(proxy->m_clientObject)});
            sizes.push_back(std::max(static_cast<double>(v.Maxs().x()) - v.Mins().x(),
                                     static_cast<double>(v.Maxs().y()) - v.Mins().y()));
        }
        auto mid = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), mid, sizes.end());
        const double wide_at = 4.0 * *mid + 1e-6;
        double lx = 0, ly = 0, hx = 0, hy = 0, size = 1e-6;
        bool first = true;
        wide.clear();
        for (const Leaf& l : all) {
            const double ex = static_cast<double>(l.volume.Maxs().x()) - l.volume.Mins().x();
            const double ey = static_cast<double>(l.volume.Maxs().y()) - l.volume.Mins().y();
            if (ex > wide_at || ey > wide_at) continue;
            size = std::max({size, ex, ey});
            lx = first ? l.volume.Mins().x() : std::min<double>(lx, l.volume.Mins().x());
            ly = first ? l.volume.Mins().y() : std::min<double>(ly, l.volume.Mins().y());
            hx = first ? l.volume.Maxs().x() : std::max<double>(hx, l.volume.Maxs().x());
            hy = first ? l.volume.Maxs().y() : std::max<double>(hy, l.volume.Maxs().y());
            first = false;
        }
        // Cells as large as the largest filed box, and no more of them than
        // about two to a body.
        size = std::max({size, std::sqrt((hx - lx) * (hy - ly) / (2.0 * n)), (hx - lx) / 1024.0,
                         (hy - ly) / 1024.0});
        ox = lx;
        oy = ly;
        inv = 1.0 / size;
        nx = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hx - lx) * inv) + 1.0));
        ny = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hy - ly) * inv) + 1.0));
        reach_x = reach_y = 0.0;
        starts.assign(static_cast<std::size_t>(nx) * ny + 1, 0);
        home.assign(all.size(), UINT32_MAX);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const btDbvtVolume& v = all[i].volume;
            const double ex = static_cast<double>(v.Maxs().x()) - v.Mins().x();
            const double ey = static_cast<double>(v.Maxs().y()) - v.Mins().y();
            if (ex > wide_at || ey > wide_at) {
                wide.push_back(all[i]);
                continue;
            }
            reach_x = std::max(reach_x, ex);
            reach_y = std::max(reach_y, ey);
            home[i] = cell(v.Mins().y(), oy, inv, ny) * nx + cell(v.Mins().x(), ox, inv, nx);
            ++starts[home[i]];
        }
        // Room for the rounding of the search's corner less the reach.
        reach_x = reach_x * (1.0 + 1e-6) + 1e-3 * size;
        reach_y = reach_y * (1.0 + 1e-6) + 1e-3 * size;
        std::uint32_t sum = 0;
        for (auto& c : starts) {
            const std::uint32_t count = c;
            c = sum;
            sum += count;
        }
        leaves.resize(sum);
        fill.assign(starts.begin(), starts.end());
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (home[i] != UINT32_MAX) leaves[fill[home[i]]++] = all[i];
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
    const std::uint32_t x0 = LeafGrid::cell(static_cast<double>(box.Mins().x()) - g.reach_x, g.ox, g.inv, g.nx);
    const std::uint32_t x1 = LeafGrid::cell(box.Maxs().x(), g.ox, g.inv, g.nx);
    const std::uint32_t y0 = LeafGrid::cell(static_cast<double>(box.Mins().y()) - g.reach_y, g.oy, g.inv, g.ny);
    const std::uint32_t y1 = LeafGrid::cell(box.Maxs().y(), g.oy, g.inv, g.ny);
    const bool none = x0 > x1 || y0 > y1;
    if (!none && (x1 - x0 + 1) * (y1 - y0 + 1) > 64) return false;
    if (!none) {
        for (std::uint32_t y = y0; y <= y1; ++y) {
            const std::uint32_t* row = g.starts.data() + static_cast<std::size_t>(y) * g.nx;
            for (std::uint32_t k = row[x0]; k < row[x1 + 1]; ++k) {
                if (meets(g.leaves[k].volume, box)) list_->push_back(g.leaves[k].object);
            }
        }
    }
    for (const LeafGrid::Leaf& l : g.wide) {
        if (meets(l.volume, box)) list_->push_back(l.object);
    }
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
    while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (n->isinternal()) {
            if (meets(n->childs[0]->volume, box)) stack.push_back(n->childs[0]);
            if (meets(n->childs[1]->volume, box)) stack.push_back(n->childs[1]);
        } else {
            const auto* proxy = static_cast<const btDbvtProxy*>(n->data);
            out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
    }
}

}  // namespace internal

}  // namespace whorl::physics
