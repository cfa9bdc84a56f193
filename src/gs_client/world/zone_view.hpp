#pragma once
// The closing death zone seen in a run: a translucent crimson wall on each
// zone's circle (only the local player's floor's), a red tint over the window
// while the player stands outside, and the zone's messages for 6 seconds.
#include <string>
#include <string_view>

#include "gs_client/world/props_view.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct ZoneWall {
    std::uint32_t floor = 0;
};
struct ZoneTint {};
struct ZoneToast {};
// Seconds the shown message has left.
struct ZoneToastTimer {
    float toast_timer = 0.0f;
};

// The open unit cylinder the walls are drawn with (radius 1, height 0 to 1).
whorl::gfx::Mesh zone_view_wall_mesh();
// The text shown for a message key; other keys as they stand.
std::string zone_view_message_text(std::string_view key);

void zone_view_walls(whorl::World& world);
void zone_view_tint(whorl::World& world);
void zone_view_toasts(whorl::World& world);

}  // namespace gs_client
