#pragma once
// Light powers as the game data and the views' own tuning give them are
// meant for an exposure of about EV 9.7; this renderer draws at exposure 1,
// so every light the client makes is scaled down by this one factor. A light
// made without it shows a thousand times too bright and washes the frame out.

namespace gs_client {

inline constexpr float kLightPowerScale = 1.0f / 1000.0f;

}  // namespace gs_client
