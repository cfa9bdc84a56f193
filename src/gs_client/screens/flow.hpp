#pragma once
// The screen flow's resources: the `Screen` state, where boot goes, the save
// paths, the map to play and the entry cover.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/error.hpp"
#include "whorl/thread.hpp"

namespace gs_client {

// Marks the top-level nodes of the in-game HUD, shown on Run and TestRoom only.
struct GameHud {};

// The player's profile and a count of save requests; the screens compare
// `revision` with the one they drew last.
struct ProfileRes {
    gs_sim::Profile profile = gs_sim::profile_new();
    std::uint32_t revision = 0;
};

// The client's top-level state.
enum class Screen : std::uint8_t { Boot, Title, Stash, Run, Result, TestRoom, MapView };

// The screen to enter when the run ends; none: the result screen.
struct AfterRun {
    std::optional<Screen> screen;
};

// The screen to go to once booting is done.
struct StartScreen {
    Screen screen = Screen::Title;
};

// The profile file; none: no profile is read or written.
struct SavePath {
    std::optional<std::filesystem::path> path;
};

// Screenshot requests of the bot and of the effect series, first in first
// out; an entry without a name is a request that was dropped. `done` says no
// more requests will come.
struct ShotRequests {
    std::deque<std::optional<std::string>> queue;
    bool done = false;
};

struct Peaceful {
    bool on = false;
};

struct FreshProfile {
    bool on = false;
};

// "castle" or "crypt".
struct PlayMap {
    std::optional<std::string> key;
};

struct RunLength {
    std::optional<std::uint32_t> seconds;
};

// The cover shown while a map is entered; `waiting` while the map loads.
struct EntryCover {
    std::uint32_t frames = 0;
    bool waiting = false;
};

// The map loader thread the flow started: the key of the map it loads and its
// handle; the dungeon view joins it for the same key, else lets it run out.
struct CryptLoader {
    std::optional<std::string> key;
    std::optional<whorl::JoinHandle<whorl::Result<gs_sim::CryptMap>>> handle;
};

}  // namespace gs_client
