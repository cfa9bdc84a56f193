// The real program played with the mouse and the keyboard: its window gets
// key presses, clicks and mouse moves through the platform's own event queue
// (the window layer's injected input), never the bot's commands. The player
// clicks Play, picks a class, enters the map, walks, looks around, opens and
// closes the inventory with Tab and looks around again. A second player
// holds the interact key on a lever, pauses, lets the key go under the pause
// and resumes: the pull stops there. A third, in the test room, sees the HUD
// above the world's labels, then dies with the inventory open: it closes,
// and Tab does not open it again. A fourth stands before the first chest of a
// generated dungeon, looks at it, opens it with F and finds its loot on the
// floor within reach.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/view_parts.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/core/id.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "window_clicks.hpp"

namespace gs_game {
namespace {

using gs_client::MenuAction;
using gs_client::Screen;
using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

// A player's steps, one after the other, each waiting for what it needs
// (`wait` counts the frames of a step), until they are `done`; what they
// found wrong, one failure a line.
struct Steps {
    int step = 0;
    int wait = 0;
    std::uint32_t frame = 0;
    std::string failures;
    bool done = false;
};

void fail(Steps& s, const std::string& what) { s.failures += what + "\n"; }

// Counts the frame; false once the steps are done. Past `last` frames they
// give up, and this frame's step is the last.
bool next_frame(Steps& s, std::uint32_t last) {
    ++s.frame;
    if (s.done) return false;
    if (s.frame > last) {
        fail(s, "gave up at step " + std::to_string(s.step));
        s.done = true;
    }
    return true;
}

// Once the steps are done: reports their failures and ends the run, with an
// error when there are any.
void end_when_done(whorl::World& world, const Steps& s) {
    if (!s.done) return;
    child_run::report(s.failures);
    world.resource_mut<whorl::Events<whorl::AppExit>>().send(s.failures.empty() ? whorl::AppExit::success()
                                                                                 : whorl::AppExit::error(3));
}

// The program built from `args`, with a profile and settings of the case's
// own, played in a child process by `Step` before each frame on a fresh `S`
// of its steps; the child ends with the run's exit code.
template <class S, auto Step>
void play(std::string_view name, std::vector<std::string> args) {
    shot_runner::run_in_child([&] {
        shot_runner::Program p(name);
        args.insert(args.end(), {"--profile", p.profile().string(), "--settings",
                                 (p.scratch.path / "settings.json").string()});
        if (!p.build(args)) return 2;
        p.app.insert_resource(S{});
        p.app.insert_resource(InjectedInput{});
        p.app.add_systems(whorl::PreFrame, whorl::sys<Step>());
        const int rc = p.app.run();
        // A run that ends before the last step ended for a reason of its own
        // (a click that landed on Quit ends it with success) and checked nothing.
        if (const auto& s = p.app.world().resource<S>(); rc == 0 && !s.done) {
            child_run::report(fmt::format("the program ended at step {} before the last\n", s.step));
            return 6;
        }
        return rc;
    });
}

// The player who clicks, walks and looks around (and who dies in the test room).
struct Player : Steps {
    glm::vec3 start{0.0f};
    float yaw = 0.0f;
};

void inject(whorl::World& world, InjectedInput::Key k) {
    world.resource_mut<InjectedInput>().events.emplace_back(k);
}

Screen screen(const whorl::World& world) { return world.resource<whorl::State<Screen>>().current; }

bool locked(const whorl::World& world) {
    return world.resource<whorl::gfx::CursorOptions>().grab == whorl::gfx::CursorGrab::Locked;
}

std::optional<glm::vec3> player_at(whorl::World& world) {
    const auto e = gs_client::local_player_entity(world);
    const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
    return p ? std::optional<glm::vec3>(p->value) : std::nullopt;
}

// Whether the run shows, its entry cover gone, with the hero in the world.
bool in_run(const whorl::World& world) {
    const auto& cover = world.resource<gs_client::EntryCover>();
    return screen(world) == Screen::Run && !cover.waiting && !cover.pending &&
           gs_client::local_player_entity(world).has_value();
}

// Whether the (last) node marked `Marker` shows.
template <class Marker>
bool shown(whorl::World& world) {
    bool on = false;
    whorl::query<const whorl::Visibility&, whorl::With<Marker>>(world).for_each(
        [&](const whorl::Visibility& v) { on = v != whorl::Visibility::Hidden; });
    return on;
}

// Clicks the button for `kind` once it shows.
bool click(whorl::World& world, Steps& p, MenuAction::Kind kind) {
    return window_clicks::click(world, p.wait, window_clicks::button_at(world, kind));
}

// A key down now and up `hold` frames later; true once it is up again. A key
// that acts while it is down (`held`: W walks) is pressed again on each frame
// of the hold (see shot_runner::hold); one whose press acts once (Tab
// toggles the inventory) is pressed once, as pressing it again after the
// window lost the focus would be a second press.
bool tap(whorl::World& world, Steps& p, KeyCode key, int hold = 2, bool held = false) {
    if (p.wait == 0 || (held && p.wait < hold)) shot_runner::hold(world, key);
    if (p.wait == hold) inject(world, {key, false});
    if (++p.wait <= hold + 2) return false;
    p.wait = 0;
    return true;
}

// Moves the mouse to the right; true once the look had two frames to follow.
bool look_right(whorl::World& world, Player& p) {
    if (p.wait == 0) {
        p.yaw = world.resource<gs_client::LookAngles>().yaw;
        world.resource_mut<InjectedInput>().events.emplace_back(InjectedInput::Motion{{100.0f, 100.0f}, {200.0f, 0.0f}});
    }
    if (++p.wait <= 3) return false;
    p.wait = 0;
    return true;
}

bool turned(const whorl::World& world, const Player& p) {
    return std::abs(world.resource<gs_client::LookAngles>().yaw - p.yaw) > 0.1f;
}

void play_step(whorl::World& world) {
    auto& p = world.resource_mut<Player>();
    if (!next_frame(p, 6000)) return;
    auto next = [&] { ++p.step; };
    switch (p.step) {
        // Each click is made again until it took: a player clicks once more
        // when nothing happened, and the test looks for the lasting fault
        // (a button that never answers), not for one click lost to the
        // display server's timing.
        case 0:
            if (p.wait == 0 && window_clicks::button_at(world, MenuAction::PickClass)) next();
            else if (screen(world) == Screen::Title) click(world, p, MenuAction::Play);
            break;
        case 1:
            if (p.wait == 0 && screen(world) == Screen::Stash) next();
            else click(world, p, MenuAction::PickClass);
            break;
        case 2:
            if (p.wait == 0 && screen(world) == Screen::Run) next();
            else if (screen(world) == Screen::Stash) click(world, p, MenuAction::EnterCrypt);
            break;
        case 3: {
            if (!in_run(world) || !player_at(world)) break;
            if (!locked(world)) fail(p, "entering the run does not take the mouse");
            p.start = *player_at(world);
            next();
            break;
        }
        case 4:
            if (tap(world, p, KeyCode::KeyW, 45, true)) {
                const glm::vec3 at = player_at(world).value_or(p.start);
                if (glm::length(glm::vec2(at - p.start)) < 50.0f) fail(p, "holding W does not walk");
                next();
            }
            break;
        case 5:
            if (look_right(world, p)) {
                if (!turned(world, p)) fail(p, "the mouse does not turn the view");
                next();
            }
            break;
        case 6:
            if (tap(world, p, KeyCode::Tab)) {
                if (!world.resource<gs_client::InventoryOpen>().on) fail(p, "Tab does not open the inventory");
                if (locked(world)) fail(p, "the open inventory keeps the mouse");
                next();
            }
            break;
        case 7:
            if (tap(world, p, KeyCode::Tab)) {
                if (world.resource<gs_client::InventoryOpen>().on) fail(p, "a second Tab does not close it");
                next();
            }
            break;
        case 8:
            if (look_right(world, p)) {
                if (!turned(world, p)) fail(p, "after the inventory the mouse does not turn the view");
                p.done = true;
            }
            break;
        default: break;
    }
    end_when_done(world, p);
}

class InputEvents : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the program's window runs are the plain build's";
#endif
        if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    }
};

TEST_F(InputEvents, ClickThroughTheMenusWalkLookAndTheInventory) {
    play<Player, &play_step>("input_events", {"--title"});
}

// ---------------------------------------------------------------- the interact key under the pause

struct Holder : Steps {
    std::uint64_t resumed_at = 0;
    int tries = 0;  // pulls cut short before the pause landed
};

const gs_sim::Lever* offered_lever(whorl::World& world) {
    const auto id = world.resource<gs_client::InteractTarget>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    return e ? world.get<gs_sim::Lever>(*e) : nullptr;
}

bool holding(whorl::World& world) {
    const auto e = gs_client::local_player_entity(world);
    return e && world.get<gs_sim::Interacting>(*e) != nullptr;
}

bool paused(const whorl::World& world) { return world.resource<gs_client::Paused>().on; }

bool lever_pulled(whorl::World& world) {
    bool pulled = false;
    whorl::query<const gs_sim::Lever&>(world).for_each(
        [&](const gs_sim::Lever& l) { pulled = pulled || l.on || l.pending.has_value(); });
    return pulled;
}

void hold_step(whorl::World& world) {
    auto& h = world.resource_mut<Holder>();
    if (!next_frame(h, 3000)) return;
    auto key = [&](KeyCode k, bool down) { inject(world, {k, down}); };
    const std::uint64_t tick = world.resource<gs_sim::TickCount>().value;
    switch (h.step) {
        case 0: {
            if (!in_run(world)) break;
            if (offered_lever(world) == nullptr) {
                if (++h.wait > 120) {
                    h.failures += "no lever is offered where the run starts\n";
                    h.done = true;
                }
                break;
            }
            h.wait = 0;
            ++h.step;
            break;
        }
        case 1:
            // F held (again each frame: a lost focus lets go of held keys).
            shot_runner::hold(world, KeyCode::KeyF);
            if (holding(world)) {
                key(KeyCode::Escape, true);
                ++h.step;
            } else if (++h.wait > 300) {
                h.failures += "holding F on the lever starts no pull\n";
                h.done = true;
            }
            break;
        case 2:
            shot_runner::hold(world, KeyCode::KeyF);
            key(KeyCode::Escape, false);
            if (paused(world)) {
                if (!holding(world) && (lever_pulled(world) || ++h.tries > 5)) {
                    h.failures += "the pull ended before the pause; the case checks nothing\n";
                    h.done = true;
                    break;
                }
                if (!holding(world)) {
                    // Cut short, the lever still down: on a display other
                    // programs share, a window of theirs can take the focus,
                    // which lets go of held keys. Resume and pull again.
                    key(KeyCode::KeyF, false);
                    h.wait = 0;
                    h.step = 5;
                    break;
                }
                key(KeyCode::KeyF, false);  // let go under the pause
                h.wait = 0;
                ++h.step;
            }
            break;
        case 3:
            if (++h.wait == 5) key(KeyCode::Escape, true);
            if (h.wait == 6) key(KeyCode::Escape, false);
            if (h.wait > 6 && !paused(world)) {
                h.resumed_at = tick;
                ++h.step;
            }
            if (h.wait > 300) {
                h.failures += "Escape does not resume\n";
                h.done = true;
            }
            break;
        case 4: {
            // Longer than the whole pull: a pull that went on would have ended.
            if (tick < h.resumed_at + 45) break;
            if (holding(world)) h.failures += "the pull goes on after Resume with F up\n";
            if (lever_pulled(world)) h.failures += "a lever was pulled with F let go\n";
            h.done = true;
            break;
        }
        case 5:  // resume after a pull cut short, then hold F again
            if (++h.wait == 1) key(KeyCode::Escape, true);
            if (h.wait == 2) key(KeyCode::Escape, false);
            if (h.wait > 2 && !paused(world)) {
                h.wait = 0;
                h.step = 1;
            } else if (h.wait > 300) {
                h.failures += "Escape does not resume\n";
                h.done = true;
            }
            break;
        default: break;
    }
    end_when_done(world, h);
}

// At the bot's lever of the demo crypt, facing its handle, with the
// monsters at peace.
TEST_F(InputEvents, LettingGoOfTheInteractKeyUnderThePauseStopsThePull) {
    play<Holder, &hold_step>("input_events_hold",
                             {"--play-map", "crypt", "--start-at", "2170,450,90,180", "--peaceful"});
}

// ---------------------------------------------------------------- the inventory at death

void death_step(whorl::World& world) {
    auto& p = world.resource_mut<Player>();
    if (!next_frame(p, 3000)) return;
    const bool open = world.resource<gs_client::InventoryOpen>().on;
    const bool window_shown = shown<gs_client::InvWindow>(world);
    switch (p.step) {
        case 0:
            if (screen(world) == Screen::TestRoom && gs_client::local_player_entity(world) && ++p.wait > 30) {
                // The HUD stands above every label of the world (the
                // dummy's health among them).
                std::size_t labels = 0, last_label = 0, first_hud = SIZE_MAX, at = 0;
                for (const whorl::Entity e : whorl::ui::ui_stack(world)) {
                    if (world.has<gs_client::WorldLabel>(e)) {
                        ++labels;
                        last_label = at;
                    }
                    if (world.has<gs_client::GameHud>(e)) first_hud = std::min(first_hud, at);
                    ++at;
                }
                if (labels == 0 || first_hud == SIZE_MAX) fail(p, "no world label or no HUD in the test room");
                else if (last_label > first_hud) fail(p, "a world label draws over the HUD");
                p.wait = 0;
                ++p.step;
            }
            break;
        case 1:
            if (tap(world, p, KeyCode::Tab)) {
                if (!open) fail(p, "Tab does not open the inventory");
                ++p.step;
            }
            break;
        case 2:
            // The hero's health runs out, as a monster's blow would take it.
            world.get_mut<gs_sim::Health>(*gs_client::local_player_entity(world))->current = 0.0;
            ++p.step;
            break;
        case 3:
            if (++p.wait < 5) break;
            p.wait = 0;
            if (open || window_shown) fail(p, "the inventory stays open at death");
            ++p.step;
            break;
        case 4:
            if (tap(world, p, KeyCode::Tab)) {
                if (world.resource<gs_client::InventoryOpen>().on || window_shown)
                    fail(p, "Tab opens the inventory of a dead player");
                if (!shown<gs_client::DeathScreen>(world)) fail(p, "the death screen does not show");
                p.done = true;
            }
            break;
        default: break;
    }
    end_when_done(world, p);
}

TEST_F(InputEvents, TheHudOverWorldLabelsAndTheInventoryClosedAtDeath) {
    play<Player, &death_step>("input_events_death", {"--test-room", "--peaceful"});
}

// ---------------------------------------------------------------- a chest of a generated dungeon

struct Chester : Steps {
    std::optional<gs_sim::SimId> chest;
    glm::vec3 at{0.0f};
};

void chest_step(whorl::World& world) {
    auto& c = world.resource_mut<Chester>();
    if (!next_frame(c, 3000)) return;
    const auto hero = gs_client::local_player_entity(world);
    auto& index = world.resource<gs_sim::SimIndex>();
    switch (c.step) {
        case 0: {
            const auto& floors = world.resource<gs_client::CurrentDungeon>().floors;
            if (!in_run(world) || floors.empty() || floors[0].chests.empty()) break;
            // The first room's chest, against its wall; the hero steps up to
            // it from the room's side and looks at it, down and ahead.
            const glm::vec3 planned = floors[0].chests[0].pos;
            for (const auto& [raw, e] : index) {
                const auto* pos = world.get<whorl::physics::Position>(e);
                if (pos && world.has<gs_sim::Container>(e) && std::abs(pos->value.x - planned.x) < 1.0f &&
                    std::abs(pos->value.y - planned.y) < 1.0f)
                    c.chest = gs_sim::SimId{raw};
            }
            if (!c.chest) {
                c.failures += "the planned chest is not in the world\n";
                c.done = true;
                break;
            }
            c.at = planned;
            world.get_mut<whorl::physics::Position>(*hero)->value = {planned.x, planned.y + 140.0f, 92.0f};
            world.resource_mut<gs_client::LookAngles>() = {-1.5707964f, -0.45f};
            ++c.step;
            break;
        }
        case 1:
            world.resource_mut<gs_client::LookAngles>() = {-1.5707964f, -0.45f};
            if (++c.wait < 10) break;
            c.wait = 0;
            if (world.resource<gs_client::InteractTarget>().id != c.chest) {
                c.failures += "looking at the chest offers no \"[F] Open chest\"\n";
                c.done = true;
                break;
            }
            inject(world, {KeyCode::KeyF, true});
            ++c.step;
            break;
        case 2: {
            if (++c.wait == 2) inject(world, {KeyCode::KeyF, false});
            const auto e = index.get(*c.chest);
            const auto* box = e ? world.get<gs_sim::Container>(*e) : nullptr;
            if (box == nullptr || !box->opened) {
                if (c.wait > 120) {
                    c.failures += "F does not open the chest\n";
                    c.done = true;
                }
                break;
            }
            c.wait = 0;
            ++c.step;
            break;
        }
        case 3: {
            if (++c.wait < 10) break;
            // Its loot lies on the floor, within the hero's reach.
            const glm::vec3 me = world.get<whorl::physics::Position>(*hero)->value;
            int items = 0;
            for (const auto& [raw, e] : index) {
                const auto* pos = world.get<whorl::physics::Position>(e);
                if (pos == nullptr || !world.has<gs_sim::GroundItem>(e)) continue;
                ++items;
                if (glm::distance(pos->value, me) > 200.0f)
                    c.failures += fmt::format("an item lies {:.0f} cm away, out of reach\n", glm::distance(pos->value, me));
                if (std::abs(pos->value.z - c.at.z) > 40.0f)
                    c.failures += fmt::format("an item lies at height {:.0f}, the floor at {:.0f}\n", pos->value.z, c.at.z);
            }
            if (items == 0) c.failures += "the opened chest gave nothing\n";
            c.done = true;
            break;
        }
        default: break;
    }
    end_when_done(world, c);
}

TEST_F(InputEvents, AGeneratedDungeonsChestOpensToLootWithinReach) {
    play<Chester, &chest_step>("input_events_chest", {"--dungeon", "5", "--peaceful"});
}

}  // namespace
}  // namespace gs_game
