#pragma once
// The rune-sword rig of the blade waltz: a skeleton whose own meshes are
// hidden, carrying the sword and its effects on its weapon bone, its one clip
// positioned every frame from the ticks since the waltz began.
#include <optional>

#include "whorl/anim.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct WaltzRig {
    whorl::Handle<whorl::AnimationGraph> graph;
    whorl::Entity owner;
    std::optional<whorl::Entity> player;
    whorl::AnimationNodeIndex node = 0;
};

inline constexpr float kWaltzClipPeriod = 2.7333333f;
// The rig's clip time for the ticks since the waltz began.
float waltz_view_clip_time(std::uint32_t ticks);

void waltz_view_update(whorl::World& world);

}  // namespace gs_client
