#pragma once
// A run: one attempt at a map, from the player's spawn and the clock's start
// to each player's extraction, death or timeout, and the teardown when the
// client leaves the map.
//
// Commands and `run_use_portal` change the run from the command step; the
// run system then counts the clock and the portals down, finishes timed
// portal uses, starts the mechanisms of newly opened portals and settles
// every ended run, in that order, so a run ends in the tick its cause lands.
//
// When changing it: a refused command pushes a notice with a fixed text and
// changes nothing else; the teardown must leave nothing indexed and no level
// geometry behind.
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/ticks.hpp"  // kTickSecs
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/montage.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

namespace notice {
inline constexpr std::string_view kNotInRun = "not in a run";
inline constexpr std::string_view kPortalNotOpen = "portal not open yet";
inline constexpr std::string_view kPortalNowhere = "portal leads nowhere";
}  // namespace notice

inline constexpr std::uint32_t kTeleportScroll = 100021;
inline constexpr float kPortalReach = 200.0f;

// Seconds to ticks in single precision, halves away from zero; negative and
// NaN give 0; saturated.
std::uint32_t secs_to_ticks_u32(float secs);
std::uint64_t secs_to_ticks_u64(float secs);

void run_start_clock(whorl::World& world, std::uint32_t seconds);
void run_set_floor(whorl::World& world, std::uint32_t floor);
void run_teardown(whorl::World& world);
void run_abandon(whorl::World& world, SimId actor);

// A portal standing 90 cm above `position`, opening after `delay` seconds.
SimId run_spawn_portal(whorl::World& world, glm::vec3 position, std::uint8_t kind,
                       std::optional<glm::vec3> destination, float delay);
// An extraction portal, open at once, whose use takes `use_secs`.
SimId run_spawn_zone_portal(whorl::World& world, glm::vec3 position, float use_secs);
// One use of a portal. A timed use with `may_start` starts a hold (`InteractionStarted`);
// the run system completes it with `may_start` false and `use_secs` 0.
void run_use_portal(whorl::World& world, SimId user, whorl::Entity user_entity, bool may_start,
                    SimId portal, Portal record);

void run_system(whorl::World& world);

// ---------------------------------------------------------------- small shared helpers

struct MontageLoop {
    std::vector<RateSegment> segments;
    float loop_start = 0;
    float loop_end = 0;
};
float montage_loop_position(const MontageLoop& montage, float elapsed, bool released);
// The name before its first "_".
std::string_view row_name_stem(std::string_view name);
// The `timeout` of the first map-detail row with the id.
std::optional<std::int32_t> game_data_row_value(const ConfigTables& tables, std::int32_t id);
// The seconds of the run played so far, in 32-bit floats: (limit - remaining)
// ticks at 1/30 s, 0 when remaining exceeds the limit or either is unset.
float ticks_to_seconds(const RunClock& clock);

}  // namespace gs_sim
