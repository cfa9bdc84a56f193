#pragma once
// Small exact helpers of the crypt generator, the random-dungeon generator and
// the boss-floor collapse: which layout entries survive their groups' rolls,
// the main navigation region of a floor, the room rectangle of a generated
// cell, the stable index sort, and which collapse zone a boss starts.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "gs_sim/readers/map_data.hpp"
#include "gs_sim/core/rng.hpp"

namespace gs_sim {

// The crypt generator's per-floor loop: for each floor index from `first` to
// `last`, `generate_floor(rng, layout floor, navigation graph, index, floor
// offset, crypt)` rolls one floor (the offset is zero when the table has no
// entry for it), appended in floor order. A floor index that names no layout
// floor or no navigation graph comes from a broken layout: that floor is
// left out rather than stopping the program.
template <class Floor, class Nav, class Generate>
auto crypt_generate_floors(SimRng& rng, std::span<const Floor> floors, std::span<const Nav> navs,
                           std::uint32_t first, std::uint32_t last,
                           std::span<const glm::vec3> offsets, bool crypt,
                           Generate&& generate_floor) {
    using Plan = std::invoke_result_t<Generate&, SimRng&, const Floor&, const Nav&, std::uint32_t,
                                      glm::vec3, bool>;
    std::vector<Plan> plans;
    const std::uint64_t known = std::min<std::uint64_t>(floors.size(), navs.size());
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{last} + 1, known);
    for (std::uint64_t i = first; i < end; ++i) {
        const glm::vec3 offset = i < offsets.size() ? offsets[i] : glm::vec3(0.0f);
        plans.push_back(
            generate_floor(rng, floors[i], navs[i], static_cast<std::uint32_t>(i), offset, crypt));
    }
    return plans;
}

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

// The nearest navigation node of a point within a horizontal radius and a
// vertical tolerance: (node position, its region), or nothing.
struct NavHit {
    glm::vec3 pos{0.0f};
    std::uint32_t region = 0;
};
using NearestNode =
    std::function<std::optional<NavHit>(glm::vec3 point, float radius, float tolerance)>;

// Best (value, region) over candidate spots snapped from their feet (z - 90)
// within 150 cm; the later spot wins a tie. Nothing when no spot snaps.
std::optional<std::pair<float, std::uint32_t>> crypt_snap_spot_to_nav(
    std::span<const glm::vec3> spots, const NearestNode& nearest,
    std::span<const float> region_values);

struct RoomRect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::int32_t gx = 0, gy = 0;
    std::uint32_t extra = 0;
};
inline constexpr float kDungeonCell = 1400.0f;
// Four draws from the stream: half width, half depth and the two offsets.
RoomRect dungeon_random_spot(SimRng& rng, std::int32_t gx, std::int32_t gy, glm::vec3 origin,
                             float half_limit);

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
