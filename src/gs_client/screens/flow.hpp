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

namespace gs_client {

// The client's top-level state.
enum class Screen : std::uint8_t { Boot, Title, Stash, Run, Result, TestRoom, MapView };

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

}  // namespace gs_client
