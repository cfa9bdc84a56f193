// The real program played with the mouse and the keyboard: its window gets
// key presses, clicks and mouse moves through the platform's own event queue
// (the window layer's injected input), never the bot's commands. The player
// clicks Play, picks a class, enters the map, walks, looks around, opens and
// closes the inventory with Tab and looks around again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_sim/core/id.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "window_clicks.hpp"

namespace gs_game {
namespace {

using gs_client::MenuAction;
using gs_client::Screen;
using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

// The player's steps, one after the other, each waiting for what it needs.
struct Player {
    int step = 0;
    int wait = 0;
    std::uint32_t frame = 0;
    std::string failures;
    glm::vec3 start{0.0f};
    float yaw = 0.0f;
    bool done = false;
};

void fail(Player& p, const std::string& what) { p.failures += what + "\n"; }

void inject(whorl::World& world, InjectedInput::Key k) {
    world.resource_mut<InjectedInput>().events.emplace_back(k);
}

Screen screen(const whorl::World& world) { return world.resource<whorl::State<Screen>>().current; }

bool locked(const whorl::World& world) {
    return world.resource<whorl::gfx::CursorOptions>().grab == whorl::gfx::CursorGrab::Locked;
}

std::optional<glm::vec3> player_at(whorl::World& world) {
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
    return p ? std::optional<glm::vec3>(p->value) : std::nullopt;
}

// Clicks the button for `kind` once it shows.
bool click(whorl::World& world, Player& p, MenuAction::Kind kind) {
    return window_clicks::click(world, p.wait, window_clicks::button_at(world, kind));
}

// A key down now and up `hold` frames later; true once it is up again. A key
// that acts while it is down (`held`: W walks) is pressed again on each frame
// of the hold (see shot_runner::hold); one whose press acts once (Tab
// toggles the inventory) is pressed once, as pressing it again after the
// window lost the focus would be a second press.
bool tap(whorl::World& world, Player& p, KeyCode key, int hold = 2, bool held = false) {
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
    ++p.frame;
    if (p.done) return;
    if (p.frame > 6000) {
        fail(p, "gave up at step " + std::to_string(p.step));
        p.done = true;
    }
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
            const auto& cover = world.resource<gs_client::EntryCover>();
            if (screen(world) != Screen::Run || cover.waiting || cover.pending || !player_at(world)) break;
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
    if (p.done) {
        child_run::report(p.failures);
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(p.failures.empty() ? whorl::AppExit::success()
                                                                                     : whorl::AppExit::error(3));
    }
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
    shot_runner::run_in_child([] {
        shot_runner::Program p("input_events");
        if (!p.build({"--title", "--profile", p.profile().string(), "--settings",
                      (p.scratch.path / "settings.json").string()}))
            return 2;
        p.app.insert_resource(Player{});
        p.app.insert_resource(InjectedInput{});
        p.app.add_systems(whorl::PreFrame, whorl::sys<&play_step>());
        const int rc = p.app.run();
        // A run that ends before the last step ended for a reason of its own
        // (a click that landed on Quit ends it with success) and checked nothing.
        if (const auto& player = p.app.world().resource<Player>(); rc == 0 && !player.done) {
            child_run::report(fmt::format("the program ended at step {} before the last\n", player.step));
            return 6;
        }
        return rc;
    });
}

}  // namespace
}  // namespace gs_game
