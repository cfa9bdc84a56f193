#pragma once
// Small exact helpers of the crypt generator, the random-dungeon generator and
// the boss-floor collapse: which layout entries survive their groups' rolls,
// the stable index sort, and which collapse zone a boss starts.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "gs_sim/readers/map_data.hpp"
#include "gs_sim/core/rng.hpp"

namespace gs_sim {

// A group of a floor's layout: its rolled flag and its parent group, if any.
struct GroupRoll {
    bool chosen = false;
    std::optional<std::uint32_t> parent;
};
struct EntryRoll {
    bool chosen = false;
    std::optional<std::uint32_t> group;
};
// The walk up a group chain checks at most this many groups, so a chain that
// loops back on itself ends.
inline constexpr std::size_t kMaxGroupWalk = 64;
// Per entry, whether it survives: its own flag, then the flags of its group
// and the group's ancestors.
std::vector<bool> crypt_collect_chosen_entries(std::span<const EntryRoll> entries,
                                               std::span<const GroupRoll> groups);

// Sorts indices by their records' keys, ascending and stable. An index past
// the records is left out (the generator never makes one).
std::vector<std::uint32_t> dungeon_index_sort(std::vector<std::uint32_t> indices,
                                              std::span<const std::uint32_t> keys);

// A collapse zone as the choice sees it.
struct CollapseZone {
    bool started = false;
    glm::vec3 pos{0.0f};
    const CollapseDef* def = nullptr;
};
// The zone the boss's event starts, in query order: a zone whose kill box
// holds the raiser horizontally beats one that does not; otherwise the nearer
// wins, the current choice on a tie. Started zones are never chosen.
std::optional<std::size_t> floor_collapse_pick_nearest(std::span<const CollapseZone> zones,
                                                       glm::vec3 raiser);

}  // namespace gs_sim
