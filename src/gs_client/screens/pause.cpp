// The pause overlay and its per-frame update.
#include "gs_client/screens/pause.hpp"

#include <vector>

#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

namespace ui = whorl::ui;

// Builds the pause overlay once and then, each time its update runs, brings the clock, the cursor
// and the overlay into line with the shared `Paused` flag. The flag is the input: other code turns
// it on, and the update clears it only when the screen is neither Run nor TestRoom. `PauseHold`
// carries from one update to the next whether the clock's pause came from here. The overlay tree
// holds both button groups from the start, and the update picks which one takes part in layout.
ui::Node column(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.align_items = ui::AlignItems::Center;
    n.row_gap = ui::Val::px(gap);
    return n;
}

// Whether this system paused the clock: it releases only its own holds, so
// a pause made elsewhere (a tool stepping frames) stays.
struct PauseHold {
    // Stays false when `Paused` turns on while the clock is already stopped, so ending the pause
    // then leaves the clock alone.
    bool held = false;
};

template <class Marker>
void set_display(whorl::World& world, bool shown) {
    // Entities are gathered first, so no node is written while the query is still walking.
    std::vector<whorl::Entity> found;
    whorl::query<whorl::Entity, whorl::With<Marker>, whorl::With<ui::Node>>(world).for_each(
        [&](whorl::Entity e) { found.push_back(e); });
    for (auto e : found)
        if (world.get<ui::Node>(e)->in_layout != shown) world.get_mut<ui::Node>(e)->in_layout = shown;
}

}  // namespace

// The layer is 30 against the settings overlay's 40, so settings opened from here cover it.
void spawn_pause_overlay(whorl::World& world) {
    auto root = world.spawn(overlay_root_node(), ui::BackgroundColor{ui::Color::srgb(0, 0, 0, 0.55f)},
                            ui::GlobalZIndex{30}, whorl::Visibility::Hidden, PauseMenu{});
    build_pause_overlay(world, root);
}

void build_pause_overlay(whorl::World& world, whorl::Entity root) {
    ui::Node panel_node = column(14);
    panel_node.width = ui::Val::px(560);
    panel_node.padding.top = ui::Val::px(40);
    panel_node.padding.bottom = ui::Val::px(40);
    auto panel = ui_child(world, root, panel_node);
    ui::Node bg;
    // Absolute placement takes the frame image out of the column, so it fills the panel without
    // pushing the title down.
    bg.position_type = ui::PositionType::Absolute;
    bg.left = ui::Val::px(0);
    bg.top = ui::Val::px(0);
    bg.width = ui::Val::percent(100);
    bg.height = ui::Val::percent(100);
    ui_child(world, panel, bg,
             ui::ImageNode{.texture = ui_texture_of(world, "Textures/Common/PopupBox/T_Trade_Popup_Bg1")});
    spawn_text(world, panel, menu_text("Paused", 48, glm::vec3(0.95f, 0.80f, 0.40f)));
    ui::Node spacer;
    spacer.height = ui::Val::px(6);
    ui_child(world, panel, spacer);
    menu_button(world, panel, "Resume", MenuAction::of(MenuAction::Resume), 320);
    menu_button(world, panel, "Settings", MenuAction::of(MenuAction::Settings), 320);
    auto run = ui_child(world, panel, column(14), RunOnly{});
    menu_button(world, run, "Abandon run", MenuAction::of(MenuAction::Abandon), 320);
    menu_button(world, run, "Quit to title", MenuAction::of(MenuAction::QuitToTitle), 320);
    auto room = ui_child(world, panel, column(0), RoomOnly{});
    menu_button(world, room, "Quit game", MenuAction::of(MenuAction::Quit), 320);
}

void update_pause_overlay(whorl::World& world) {
    const Screen screen = world.resource<whorl::State<Screen>>().current;
    const bool play = screen == Screen::Run || screen == Screen::TestRoom;
    // Cleared before `paused` is read below, so leaving for a menu screen releases the clock and
    // hides the overlay in the same update.
    if (!play && world.resource<Paused>().on) world.resource_mut<Paused>().on = false;
    const bool paused = world.resource<Paused>().on;
    auto* clock = world.get_resource_untracked<whorl::VirtualTime>();
    const auto& cover = world.resource<EntryCover>();
    auto& hold_state = world.init_resource<PauseHold>();
    if (clock != nullptr) {
        if (paused) {
            if (!clock->is_paused()) {
                world.resource_mut<whorl::VirtualTime>().pause();
                hold_state.held = true;
                // Reached only in the update that stops the clock, so a cursor change made later
                // in the pause is not overwritten.
                auto* cursor = world.get_resource_untracked<whorl::gfx::CursorOptions>();
                const whorl::gfx::CursorOptions free{whorl::gfx::CursorGrab::None, true};
                if (cursor != nullptr && !(*cursor == free))
                    world.resource_mut<whorl::gfx::CursorOptions>() = free;
            }
        } else if (cover.waiting) {
            // With a switch at tick 100, ticks 100 to 102 leave the clock running and 103 stops
            // it.
            const bool hold = world.resource<gs_sim::TickCount>().value >= cover.switch_tick + 3;
            if (clock->is_paused() != hold) {
                auto& c = world.resource_mut<whorl::VirtualTime>();
                if (hold) {
                    c.pause();
                } else {
                    c.unpause();
                }
                // Recorded so that the branch below can restart the clock once the cover stops
                // waiting.
                hold_state.held = hold;
            }
        } else if (clock->is_paused() && hold_state.held) {
            world.resource_mut<whorl::VirtualTime>().unpause();
            hold_state.held = false;
        }
    }
    std::vector<whorl::Entity> roots;
    whorl::query<whorl::Entity, whorl::With<PauseMenu>>(world).for_each([&](whorl::Entity e) { roots.push_back(e); });
    // With no root, or more than one, visibility is left as it is.
    if (roots.size() == 1) {
        const auto want = paused ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
        const auto* v = world.get<whorl::Visibility>(roots[0]);
        if (v == nullptr || *v != want) world.insert(roots[0], want);
    }
    set_display<RunOnly>(world, screen == Screen::Run);
    set_display<RoomOnly>(world, screen != Screen::Run);
}

}  // namespace gs_client
