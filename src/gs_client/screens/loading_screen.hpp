#pragma once
// The loading screen: a full-window cover shown while the game data loads
// and, later, while actor models are still loading, and a corner note that
// counts the pre-warming of effect pipelines. Spawned once at start-up and
// only shown and hidden; it changes no screen itself.
#include <cstddef>
#include <cstdint>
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

void spawn_loading_screen(whorl::World& world);
void update_loading_texts(whorl::World& world);

// The start-up's length as a player meets it: the first frame drawn with its
// screen whole and uncovered is logged once, as
//   "<screen> shown <s> s after the program started (<s> s of processor time, frame <n>)".
// Whole and uncovered: off Boot, the loading cover hidden, every asset asked
// for loaded (the title's pictures, the run's models and textures), no map
// cell left to stream, on a run the world ticked at least once (its actors'
// views are spawned), and no entry cover left but one waiting only for fast
// frames (its quiet-frame rule paces the frame rate, not the loading).
// `first_screen_mark` notes such a frame at its end; `first_screen_log`
// writes the line at the start of the next frame, once the noted one has
// been drawn and presented.
struct FirstScreenShown {
    std::optional<std::uint8_t> drawn;  // the screen of the frame just ended, when whole
    std::optional<std::uint8_t> seen;   // the screen of the last frame looked at
    std::uint64_t entered_tick = 0;     // the simulation's tick when `seen` began
    bool logged = false;
};
void first_screen_mark(whorl::World& world);
void first_screen_log(whorl::World& world);

// Once a screen is first whole after a change of screen, the heap its load
// freed (file bytes, decoded images, the shader compiler's scratch) goes back
// to the system: the C library would keep it for reuse, and the frames that
// follow a load seldom ask for that much again. Once per change, after
// `first_screen_mark`.
struct LoadMemoryReleased {
    std::optional<std::uint8_t> screen;  // the screen it was last released on
    std::uint32_t count = 0;             // releases so far
};
void release_load_memory(whorl::World& world);

}  // namespace gs_client
