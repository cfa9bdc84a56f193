#pragma once
// The screen flow: the `Screen` state and what moves the game between screens
// outside the menus: the boot step that opens the profile, the map loader
// thread, the entry cover over a run's start, the run's end with its
// accounting and save, and the level clean-up.
//
// `store_profile` is the client's one profile save; its last failure stays in
// `SaveStatus` until a save succeeds, so the menus can say why progress was
// not saved. At most one map loader runs per key: a superseded one is kept
// until it finishes, then dropped.
//
// When changing it: every loader thread is joined at exit (a handle never
// detaches), and every save must go through `store_profile`.
//
// The folder gs_client/screens/ holds the screens, the HUD and the inventory window: the `Screen`
// flow with boot, the map loader threads, the entry cover, the run's end and the one profile save
// `store_profile` (`flow`), menu buttons, the action dispatcher and the title, class-pick, result
// and stash screens (`menus`, with the shared builders in `menu_widgets` and the stash in
// `stash_screen.cpp`), the pause overlay and its clock hold (`pause`), the loading cover and the
// log line of the first screen shown whole (`loading_screen`), the settings record with its file,
// key bindings, overlay and the systems that apply a change (`settings`, the file and key
// vocabulary in `settings_file`), the in-run HUD tree with its per-frame updates and the small UI
// write-on-change helpers (`hud`), the skill slot's cooldown disc, a UI material with its GLSL
// compiled in (`cooldown_sweep`), and the inventory window with its item nodes, clicks, drop keys
// and refusal line, the item panel, the belt text, the auto-loot check and the worn slots and
// rarity colours the stash shares (`inventory_ui`). The simulation's notice events name the actor
// of the command they answer (`SimEvent::notice_actor`), so the window shows only its own player's
// refusals. Files are written only through `whorl::write_file_atomic`; the boot takes a
// `whorl::FolderLock` on the folders of the profile and the settings (`SaveLock`), and a second
// copy of the game on the same folder reads the profile but saves nothing. A run with a fresh
// profile (the bot) saves only where no file lies yet. Keys reach the game only while `play_input_open`
// holds (a play screen, no entry cover, no pause or settings): presses on a menu or under the cover
// are dropped.
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/assets.hpp"
#include "whorl/error.hpp"
#include "whorl/files.hpp"
#include "whorl/thread.hpp"
#include "whorl/world.hpp"

namespace gs_client {

// Marks the top-level nodes of the in-game HUD, shown on Run and TestRoom only.
struct GameHud {};
// The run clock text.
struct RunHud {};

// The player's profile and a count of save requests; the screens compare
// `revision` with the one they drew last.
struct ProfileRes {
    gs_sim::Profile profile = gs_sim::profile_new();
    std::uint32_t revision = 0;
};

// Whether progress reaches the disk: off when the profile file could not be
// opened for saving, and the last save's failure until a save succeeds.
struct SaveStatus {
    bool saving_off = false;
    std::optional<std::string> off_reason;
    std::optional<std::string> last_failure;
    // The file name a broken profile was set aside under at start-up: the
    // menu screens tell the player, whose progress seems gone otherwise.
    std::optional<std::string> kept_aside;
};

// The locks on the folders of the profile and the settings file, held for
// the whole program, whatever the run mode: a second copy of the program on
// the same folder finds it taken, reads the profile but saves nothing (and
// says so), so neither copy undoes the other.
struct SaveLock {
    std::vector<std::shared_ptr<whorl::FolderLock>> locks;
};
inline constexpr std::string_view kSaveFolderInUse = "another copy of the game is using this data folder";
inline constexpr std::string_view kSaveFolderNotAFolder = "the save folder is not a folder";
// Why a run with a fresh profile saves nothing: a profile it did not load
// lies at its path.
inline constexpr std::string_view kFreshBesideSaved = "a fresh profile is never saved over the profile already there";

// The client's top-level state.
enum class Screen : std::uint8_t { Boot, Title, Stash, Run, Result, TestRoom, MapView };
std::string_view screen_name(Screen s);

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

// The menu action waiting for the dispatcher (buttons and the bot write it).
struct PendingAction {
    std::optional<MenuAction> action;
};

// The cover shown while a map is entered: `pending` from the Enter action
// until its third frame switches to Run, then `waiting` until the map is
// ready (or 20 s).
struct EntryCover {
    std::optional<whorl::Entity> cover;
    std::uint64_t switch_tick = 0;
    std::uint32_t frames = 0;
    float waited = 0.0f;
    std::uint32_t quiet = 0;
    // Nothing left to wait for but fast frames: no override texture loading
    // and no map cell left to stream (as of the last waiting frame).
    bool settled = false;
    bool pending = false;
    bool waiting = false;
};

// Textures the material overrides still load; the cover waits for them.
struct OverrideTexturesLoading {
    std::vector<whorl::UntypedAssetId> ids;
};

// What a map loader thread hands back: the map, or the error's text.
using CryptLoadResult = std::expected<gs_sim::CryptMap, std::string>;
using CryptLoadFn = std::function<CryptLoadResult(const gs_sim::DungeonDef&)>;
// The loader of the map to play, and the superseded ones still running
// (dropped once finished, joined at exit at the latest).
struct CryptLoader {
    struct Running {
        std::string key;
        whorl::JoinHandle<CryptLoadResult> handle;
    };
    std::optional<Running> current;
    std::vector<Running> superseded;
    // Tests replace the load; none: the real map loader.
    CryptLoadFn load;
};

// The last run's summary.
struct LastRun {
    std::uint64_t items = 0;
    std::uint64_t gold = 0;
    std::int32_t floor = 0;
    std::uint32_t seconds = 0;
    std::uint32_t exp = 0;
    std::uint32_t levels = 0;
    // 0 Extracted, 1 Died, 2 TimedOut, 255 none.
    std::uint8_t outcome = 255;
    // The key of the map played; empty for the generated dungeon.
    std::string map;
};

// The dungeon to play: `PlayMap`, else the profile's choice, else (or when
// the key is unknown) the castle.
gs_sim::DungeonDef map_to_play(const whorl::World& world);

// Saves the profile (raising `revision` whether or not a path is set); the
// failure is logged, kept in `SaveStatus` and returned.
whorl::Result<void> store_profile(whorl::World& world);

// "Floor 2   01:05", "Floor 1   closing", or empty.
std::string run_clock_text(std::uint32_t floor, std::optional<std::uint64_t> ticks_left, bool closing);

// Systems, in the client's wiring.
void load_profile_at_boot(whorl::World& world);
void start_map_loader(whorl::World& world);
void update_entry_cover(whorl::World& world);
void clear_level(whorl::World& world);
void run_end(whorl::World& world);
// Closing the window during a run ends it as a death, accounted and saved
// before the program ends.
void run_end_on_close(whorl::World& world);
void update_run_hud(whorl::World& world);
void spawn_run_hud(whorl::World& world);
void show_game_hud(whorl::World& world);

}  // namespace gs_client
