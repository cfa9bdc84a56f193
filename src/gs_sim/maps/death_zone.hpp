#pragma once
// A floor's closing death zone: a disc on the floor plane that shrinks in
// stages, hurts players outside it, places extraction portals and teleport
// scrolls while it closes, shows timed messages and finally kills everyone
// left on the floor.
//
// The configuration is read once with the run layout and shared read-only;
// each run rolls its stages' centres from its own random stream
// (`death_zone_roll_centres`), so the zone is part of the run's plan and the
// system only plays it out.
//
// When changing it: times stay seconds in the configuration and become ticks
// of 1/30 s only where the system compares them with the clock, through
// `secs_to_ticks_u64`; a new time must go the same way or it rounds apart.
#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct ZoneConfig {
    std::vector<ZoneStage> stages;  // never empty
    std::vector<glm::vec3> spots;         // extraction portal spots, floor-local
    std::vector<glm::vec3> scroll_spots;  // teleport scroll spots, floor-local
    float kill_all_after = 15;
    float decline = 1;
    bool shrink_last = true;
    bool operator==(const ZoneConfig&) const = default;
};

struct ZonePlan {
    std::vector<glm::vec2> centres;  // one per stage, world x and y
    std::shared_ptr<const ZoneConfig> config;
    glm::vec3 offset{0.0f};
};

enum class ZonePhase : std::uint8_t { Waiting = 0, Pause = 1, Interval = 2, Shrinking = 3, Final = 4 };

// One closing zone; an entity of its own, not indexed.
struct DeathZone {
    std::shared_ptr<const ZonePlan> plan;
    std::uint32_t floor = 0;
    ZonePhase phase = ZonePhase::Waiting;
    std::uint64_t stage = 0;
    std::uint64_t stage_start = 0;
    std::uint64_t pause_end = 0, interval_end = 0, shrink_end = 0;
    glm::vec2 from_centre{0.0f};
    float from_radius = 0;
    glm::vec2 to_centre{0.0f};
    float to_radius = 0;
    glm::vec2 centre{0.0f};
    float radius = 0;
    std::vector<bool> portal_done;
    std::vector<std::uint64_t> used_portal_spots;
    std::vector<bool> scroll_done;
    std::vector<std::uint64_t> used_scroll_spots;
    std::optional<std::uint64_t> next_message;
    std::uint64_t message_stage = 0, message_index = 0;
    std::optional<std::uint64_t> kill_deadline;
};

// A player's exposure to a zone: the next strike per damage entry (seconds),
// the exposure time, and whether the last check found it outside.
struct ZoneExposure {
    std::vector<double> due;
    float time = 0;
    bool outside = false;
};

// None when "discs" is missing, not an array or empty.
std::optional<ZoneConfig> death_zone_read_config(const Json& zone);
// One centre per stage, last stage first in the drawing, offset added.
std::vector<glm::vec2> death_zone_roll_centres(const ZoneConfig& config, SimRng& rng,
                                               glm::vec3 offset);

// `cmd::StartDeathZone`: one more zone entity for the floor, waiting.
void death_zone_start(whorl::World& world, std::uint32_t floor, ZonePlanBox plan);
void death_zone_enter_stage(DeathZone& zone, std::uint64_t stage, std::uint64_t tick);
void death_zone_kill(whorl::World& world, SimId player, whorl::Entity entity);
void death_zone_system(whorl::World& world);

}  // namespace gs_sim
