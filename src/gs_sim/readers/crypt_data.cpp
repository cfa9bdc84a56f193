/*
 * Decides which layout entries survive their groups' rolls, orders record indices by key, and
 * picks the collapse zone to start. The three functions are independent, keep no state and work
 * only on their arguments.
 */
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
        // An entry without a group, or with a group index past the list, stands on its own flag
        // alone.
        if (keep && e.group && *e.group < groups.size()) {
            std::uint32_t g = *e.group;
            // One unchosen group anywhere on the walk drops the entry. If the limit is reached
            // with chosen groups only, as in a loop of them, the entry is kept.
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

std::vector<std::uint32_t> dungeon_index_sort(std::vector<std::uint32_t> indices,
                                              std::span<const std::uint32_t> keys) {
    // Must come before the sort, whose comparison indexes keys without a check.
    std::erase_if(indices, [&](std::uint32_t i) { return i >= keys.size(); });
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return indices;
}

std::optional<std::size_t> floor_collapse_pick_nearest(std::span<const CollapseZone> zones,
                                                       glm::vec3 p) {
    auto inside = [&](const CollapseZone& z) {
        // A zone with no fall data counts as not holding the point, but can still win by distance.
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
        // Distance matters only when both zones hold the point or neither does. It is measured in
        // three dimensions, while the box test ignores height.
        if (zi != ci) {
            if (zi) best = i;
            continue;
        }
        if (glm::distance(z.pos, p) < glm::distance(cur.pos, p)) best = i;
    }
    return best;
}

}  // namespace gs_sim
