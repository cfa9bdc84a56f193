/*
 * Builds the loading cover and the effect note once, then rewrites their text and visibility from
 * the load state on each update. A second group of functions judges when a screen stands whole:
 * the mark writes that screen into `FirstScreenShown`, and the memory release and the log line
 * both act on the record. The mark empties the record at the start of each call, so the release
 * has to follow it and the log has to run before the next mark.
 */
#include "gs_client/screens/loading_screen.hpp"

#include <time.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/assets.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {
namespace ui = whorl::ui;

constexpr whorl::Logger log{"gs_client::loading"};

// Answers only when exactly one entity carries the marker. With none or with two the result is
// empty, so callers skip their work instead of picking one at random.
template <class Marker>
std::optional<whorl::Entity> single(whorl::World& world) {
    std::optional<whorl::Entity> found;
    int n = 0;
    whorl::query<whorl::Entity, whorl::With<Marker>>(world).for_each([&](whorl::Entity e) {
        found = e;
        ++n;
    });
    return n == 1 ? found : std::nullopt;
}

// Writes only when the value differs or the component is missing, so calling this every frame does
// not mark an unchanged node as changed.
void set_visibility(whorl::World& world, whorl::Entity e, whorl::Visibility want) {
    const auto* v = world.get<whorl::Visibility>(e);
    if (v == nullptr || *v != want) world.insert(e, want);
}
// `t` starts zeroed, so a failed call reads as 0. Otherwise 12 s and 500,000,000 ns give 12.5.
double clock_seconds(clockid_t id) {
    timespec t{};
    ::clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The boot clock when this program's static set-up ran. The kernel's start
// time of the process is no measure: `scripts/run` builds first and then
// execs the program into its shell, whose process started minutes earlier.
const double kProgramStart = clock_seconds(CLOCK_BOOTTIME);

// Seconds since the program itself started (its static set-up; the dynamic
// linking before it is a few milliseconds).
double program_age_seconds() { return clock_seconds(CLOCK_BOOTTIME) - kProgramStart; }

// A missing resource counts as nothing left to load. One unfinished id is enough to answer true.
bool override_textures_loading(const whorl::World& world) {
    const auto* loading = world.get_resource<OverrideTexturesLoading>();
    const auto* server = world.get_resource<whorl::AssetServer>();
    if (loading == nullptr || server == nullptr) return false;
    return std::ranges::any_of(loading->ids, [&](const whorl::UntypedAssetId& id) { return !server->is_finished(id); });
}

}  // namespace

// The first test wins, so the model counts do not matter while data is missing or Boot stands.
// After that, 3 of 10 gives "Loading models 3 / 10", while 10 of 10, 0 of 0 or a blocking load
// gives no text, which hides the cover.
std::optional<std::string> loading_cover_text(bool data_done, bool on_boot, std::size_t loaded,
                                              std::size_t total, bool blocking) {
    if (!data_done || on_boot) return std::string("Loading game data...");
    if (loaded < total && !blocking) return fmt::format("Loading models {} / {}", loaded, total);
    return std::nullopt;
}

void spawn_loading_screen(whorl::World& world) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    // Z-index 100 lies above the menu roots, which use 20. The cover starts visible, so nothing
    // shows before the first update.
    auto root = world.spawn(n, ui::BackgroundColor{ui::Color::srgb(0.04f, 0.035f, 0.03f)},
                            ui::GlobalZIndex{100}, whorl::Visibility::Inherited, LoadingScreen{});
    ui_child(world, root, ui::Node{}, ui::Text{"Loading game data..."},
             ui::TextFont{.family = "Libre Baskerville", .size = 36, .weight = 700},
             ui::TextColor{ui::Color::srgb(0.9f, 0.85f, 0.72f)},
             ui::TextLayout{.justify = ui::Justify::Center}, LoadingText{});
    ui::Node corner;
    corner.position_type = ui::PositionType::Absolute;
    corner.top = ui::Val::px(16);
    corner.right = ui::Val::px(16);
    corner.left = ui::Val::auto_();
    // The note has no parent, so it can stay on show after the cover is hidden.
    world.spawn(corner, ui::Text{}, ui::TextFont{.family = "Noto Sans", .size = 14, .weight = 400},
                ui::TextColor{ui::Color::srgb(0.9f, 0.85f, 0.72f, 0.7f)}, ui::TextLayout{},
                whorl::Visibility::Hidden, WarmupNote{});
}

void update_loading_texts(whorl::World& world) {
    const auto* load = world.get_resource<GameDataLoad>();
    const bool done = load != nullptr && load->done;
    const bool boot = world.resource<whorl::State<Screen>>().current == Screen::Boot;
    const auto [loaded, total] = model_bodies_loaded(world);
    const bool blocking = world.resource<BlockingDataLoad>().value;
    const auto text = loading_cover_text(done, boot, loaded, total, blocking);
    const auto root = single<LoadingScreen>(world);
    const auto label = single<LoadingText>(world);
    if (root && label) {
        set_visibility(world, *root, text ? whorl::Visibility::Inherited : whorl::Visibility::Hidden);
        // Compared first, so the label is touched only when its words change. While the cover is
        // hidden the old text simply stays in it.
        if (text && world.get<ui::Text>(*label)->value != *text) world.get_mut<ui::Text>(*label)->value = *text;
    }
    // The note follows the pre-warming alone and takes no account of the cover's state.
    if (const auto note = single<WarmupNote>(world)) {
        if (const auto progress = effect_prewarm_progress(world)) {
            set_visibility(world, *note, whorl::Visibility::Inherited);
            world.get_mut<ui::Text>(*note)->value =
                fmt::format("Preparing effects {} / {}", progress->first, progress->second);
        } else {
            set_visibility(world, *note, whorl::Visibility::Hidden);
        }
    }
}

void first_screen_mark(whorl::World& world) {
    auto& shown = world.init_resource<FirstScreenShown>();
    // Emptied first, so each early return below leaves the frame marked as not whole.
    shown.drawn.reset();
    const Screen screen = world.resource<whorl::State<Screen>>().current;
    const auto* ticks = world.get_resource<gs_sim::TickCount>();
    const std::uint64_t tick = ticks != nullptr ? ticks->value : 0;
    // A change of screen restarts the tick mark. If Run is first seen at tick 500, calls at tick
    // 500 still return below and tick 501 is the first to pass.
    if (shown.seen != static_cast<std::uint8_t>(screen)) {
        shown.seen = static_cast<std::uint8_t>(screen);
        shown.entered_tick = tick;
    }
    if (screen == Screen::Boot) return;
    if (screen == Screen::Run && tick == shown.entered_tick) return;
    const auto root = single<LoadingScreen>(world);
    // A cover that is missing, or has no visibility yet, counts as still covering.
    if (!root || world.get<whorl::Visibility>(*root) == nullptr ||
        *world.get<whorl::Visibility>(*root) != whorl::Visibility::Hidden)
        return;
    const auto& cover = world.resource<EntryCover>();
    // A pending entry blocks the mark, and so does a waiting one until it has settled.
    if (cover.pending || (cover.waiting && !cover.settled)) return;
    if (world.resource<StreamBacklog>().cells != 0 || override_textures_loading(world)) return;
    const auto* server = world.get_resource<whorl::AssetServer>();
    // Without an asset server there is nothing to wait for, so the check passes.
    if (server != nullptr && !server->idle()) return;
    const auto [loaded, total] = model_bodies_loaded(world);
    if (loaded < total) return;
    shown.drawn = static_cast<std::uint8_t>(screen);
}

void release_load_memory(whorl::World& world) {
    const auto* shown = world.get_resource<FirstScreenShown>();
    if (shown == nullptr || !shown->drawn) return;
    auto& released = world.init_resource<LoadMemoryReleased>();
    // Only the last released screen is remembered: Title, Stash and Title again, each whole in
    // turn, make three releases, while staying on one screen makes one.
    if (released.screen == shown->drawn) return;
    released.screen = shown->drawn;
    // Counted on every platform, although the heap is trimmed only with glibc.
    ++released.count;
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void first_screen_log(whorl::World& world) {
    auto& shown = world.init_resource<FirstScreenShown>();
    if (shown.logged || !shown.drawn) return;
    shown.logged = true;
    // The mark was set at the end of the previous frame, hence the 1 taken from the frame count.
    // Processor time sums all threads of the process, so it can exceed the elapsed seconds.
    log.info("{} shown {:.3f} s after the program started ({:.3f} s of processor time, frame {})",
             screen_name(static_cast<Screen>(*shown.drawn)), program_age_seconds(),
             clock_seconds(CLOCK_PROCESS_CPUTIME_ID), world.resource<whorl::FrameCount>().value - 1);
}

}  // namespace gs_client
