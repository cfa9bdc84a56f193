#include "gs_sim/readers/crypt_data.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace gs_sim {

std::vector<bool> crypt_collect_chosen_entries(std::span<const EntryRoll> entries,
                                               std::span<const GroupRoll> groups) {
    std::vector<bool> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        bool keep = e.chosen;
        if (keep && e.group && *e.group < groups.size()) {
            std::uint32_t g = *e.group;
            for (std::size_t checked = 0; checked < kMaxGroupWalk; ++checked) {
                if (!groups[g].chosen) {
                    keep = false;
                    break;
                }
                const auto& parent = groups[g].parent;
                if (!parent || *parent >= groups.size()) break;
                g = *parent;
            }
        }
        out.push_back(keep);
    }
    return out;
}

std::optional<std::pair<float, std::uint32_t>> crypt_snap_spot_to_nav(
    std::span<const glm::vec3> spots, const NearestNode& nearest,
    std::span<const float> region_values) {
    std::optional<std::pair<float, std::uint32_t>> best;
    for (const auto& s : spots) {
        auto hit = nearest(glm::vec3(s.x, s.y, s.z - 90.0f), 150.0f, 150.0f);
        if (!hit) continue;
        const float value = hit->region < region_values.size() ? region_values[hit->region] : 0.0f;
        if (!best || value >= best->first) best = std::pair{value, hit->region};
    }
    return best;
}

RoomRect dungeon_random_spot(SimRng& rng, std::int32_t gx, std::int32_t gy, glm::vec3 origin,
                             float half_limit) {
    const float u1 = sim_rng_f32(rng), u2 = sim_rng_f32(rng), u3 = sim_rng_f32(rng),
                u4 = sim_rng_f32(rng);
    const float hx = 300.0f + 260.0f * u1;
    const float hy = 300.0f + 260.0f * u2;
    const float rx = std::max(0.0f, std::min({hx - 200.0f, half_limit - 75.0f - hx, 100.0f}));
    const float ry = std::max(0.0f, std::min({hy - 200.0f, half_limit - 75.0f - hy, 100.0f}));
    const float ox = (2.0f * u3 - 1.0f) * rx;
    const float oy = (2.0f * u4 - 1.0f) * ry;
    const float cx = (static_cast<float>(gx) + 0.5f) * kDungeonCell + origin.x + ox;
    const float cy = (static_cast<float>(gy) + 0.5f) * kDungeonCell + origin.y + oy;
    return RoomRect{cx - hx, cy - hy, cx + hx, cy + hy, gx, gy, 0};
}

std::vector<std::uint32_t> dungeon_index_sort(std::vector<std::uint32_t> indices,
                                              std::span<const std::uint32_t> keys) {
    std::erase_if(indices, [&](std::uint32_t i) { return i >= keys.size(); });
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return indices;
}

std::optional<std::size_t> floor_collapse_pick_nearest(std::span<const CollapseZone> zones,
                                                       glm::vec3 p) {
    auto inside = [&](const CollapseZone& z) {
        if (z.def == nullptr || !z.def->fall) return false;
        const auto& kill = z.def->fall->kill;
        return std::fabs(p.x - (z.pos.x + kill.centre[0])) <= kill.half[0] &&
               std::fabs(p.y - (z.pos.y + kill.centre[1])) <= kill.half[1];
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const auto& z = zones[i];
        if (z.started) continue;
        if (!best) {
            best = i;
            continue;
        }
        const auto& cur = zones[*best];
        const bool zi = inside(z), ci = inside(cur);
        if (zi != ci) {
            if (zi) best = i;
            continue;
        }
        if (glm::distance(z.pos, p) < glm::distance(cur.pos, p)) best = i;
    }
    return best;
}

}  // namespace gs_sim
