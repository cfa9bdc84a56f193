#pragma once
// The loading screen: a full-window cover shown while the game data loads
// and, later, while actor models are still loading, and a corner note that
// counts the pre-warming of effect pipelines. Spawned once at start-up and
// only shown and hidden; it changes no screen itself.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "whorl/world.hpp"

namespace gs_client {

struct LoadingScreen {};
struct LoadingText {};
struct WarmupNote {};

// The cover's text: "Loading game data..." until the data is in and the
// screen has left Boot, "Loading models {} / {}" while models load (unless
// the load is blocking), else none.
std::optional<std::string> loading_cover_text(bool data_done, bool on_boot, std::size_t loaded,
                                              std::size_t total, bool blocking);

void loading_screen_spawn(whorl::World& world);
void loading_screen_texts(whorl::World& world);

}  // namespace gs_client
