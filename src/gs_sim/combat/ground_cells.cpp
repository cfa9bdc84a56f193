#include "gs_sim/combat/ground_cells.hpp"

#include <algorithm>
#include <cmath>

namespace gs_sim {

namespace {

std::uint64_t key(std::int64_t x, std::int64_t y) {
    return (static_cast<std::uint64_t>(x) << 32) ^ (static_cast<std::uint64_t>(y) & 0xffffffffu);
}

// A box spanning more cells than this is answered by a walk of every bucket.
constexpr std::int64_t kMaxCellsWalked = 4096;

}  // namespace

std::int64_t GroundCells::cell_of(float v) const {
    // Far-off and non-finite positions share the outermost cells (NaN the
    // middle one), so they are still found by a box that reaches them.
    const float c = std::floor(std::clamp(v / cell_, -1.0e9f, 1.0e9f));
    return std::isnan(c) ? 0 : static_cast<std::int64_t>(c);
}

void GroundCells::insert(std::uint32_t index, glm::vec3 at) {
    cells_[key(cell_of(at.x), cell_of(at.y))].push_back(index);
}

void GroundCells::collect(glm::vec2 lo, glm::vec2 hi, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::int64_t x0 = cell_of(lo.x), x1 = cell_of(hi.x);
    const std::int64_t y0 = cell_of(lo.y), y1 = cell_of(hi.y);
    const bool wide = x1 < x0 || y1 < y0 || (x1 - x0 + 1) > kMaxCellsWalked / (y1 - y0 + 1);
    if (wide || std::isnan(lo.x) || std::isnan(lo.y) || std::isnan(hi.x) || std::isnan(hi.y)) {
        for (const auto& [k, list] : cells_) out.insert(out.end(), list.begin(), list.end());
    } else {
        for (std::int64_t x = x0; x <= x1; ++x) {
            for (std::int64_t y = y0; y <= y1; ++y) {
                if (auto it = cells_.find(key(x, y)); it != cells_.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
            }
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace gs_sim
