#pragma once
// A bucket grid over the ground plane for the tick's crowd: entries go in by
// their index in a list (a `SimIndex` snapshot, say) and come out as the
// ascending indices whose cell touches a box, so a caller that walks them
// keeps the list's order. It answers "who could be near", never "who is":
// the caller's exact test decides.
//
//     GroundCells cells(400.0f);
//     for (std::uint32_t i = 0; i < bodies.size(); ++i) cells.insert(i, bodies[i].at);
//     cells.collect(lo, hi, picked);  // then test bodies[picked[k]] exactly
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace gs_sim {

class GroundCells {
public:
    explicit GroundCells(float cell_size) : cell_(cell_size) {}

    void insert(std::uint32_t index, glm::vec3 at);
    // Clears `out`, then fills it with the indices of every entry whose cell
    // overlaps the horizontal box [lo, hi], ascending.
    void collect(glm::vec2 lo, glm::vec2 hi, std::vector<std::uint32_t>& out) const;

private:
    std::int64_t cell_of(float v) const;

    float cell_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

}  // namespace gs_sim
