// The screens walked on the demo data root, headless: boot, title, class
// pick, stash, a change of map, the entry cover, the run, abandoning it from
// the pause overlay, the result screen and back to the stash; the saved
// profile reads back the run and the death.
//
// The process's data root is resolved once per process, so the walk runs in
// a process of its own (a re-run of this binary for this test alone) that
// points the data root at the demo before anything reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/pause.hpp"
#include "whorl/gfx/input.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;

using Walk = child_run::Failures;

Screen screen_of(testing::Client& c) { return c.world().resource<whorl::State<Screen>>().current; }

// Frames until `done` holds, at most `limit`; whether it came.
template <class F>
bool frames_until(testing::Client& c, int limit, F done) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        c.frames(1);
    }
    return done();
}

using whorl::gfx::KeyCode;

// The keys go down for a frame and up in the next, as the window layer
// reports them (its "just" flags last one frame).
void tap(testing::Client& c, std::initializer_list<KeyCode> keys) {
    auto& input = c.res<whorl::gfx::ButtonInput<KeyCode>>();
    for (KeyCode k : keys) input.press(k);
    c.frames(1);
    c.res<whorl::gfx::ButtonInput<KeyCode>>().clear_just();
    for (KeyCode k : keys) c.res<whorl::gfx::ButtonInput<KeyCode>>().release(k);
    c.frames(1);
    c.res<whorl::gfx::ButtonInput<KeyCode>>().clear_just();
}

bool locked(testing::Client& c) {
    return c.res<whorl::gfx::CursorOptions>().grab == whorl::gfx::CursorGrab::Locked;
}

void press(testing::Client& c, MenuAction a) {
    c.res<PendingAction>().action = a;
    c.frames(1);
}

bool shows_text(testing::Client& c, std::string_view part) {
    bool found = false;
    whorl::query<const whorl::ui::Text&>(c.world()).for_each([&](const whorl::ui::Text& t) {
        found = found || t.value.find(part) != std::string::npos;
    });
    return found;
}

// What of the title is still there once it has been left: menu roots beyond
// the screen's own one, class-pick panels, class cards and Play buttons. The
// leaving screen's clean-up removes the title's tree; the next screen's own
// clean-up comes only when that screen is left, too late for what shows on it.
std::string title_left_behind(testing::Client& c) {
    int roots = 0, panels = 0, cards = 0, plays = 0;
    whorl::query<whorl::Entity, whorl::With<MenuScoped>>(c.world()).for_each([&](whorl::Entity) { ++roots; });
    whorl::query<whorl::Entity, whorl::With<ClassPick>>(c.world()).for_each([&](whorl::Entity) { ++panels; });
    whorl::query<whorl::Entity, whorl::With<ClassCard>>(c.world()).for_each([&](whorl::Entity) { ++cards; });
    whorl::query<const MenuButton&>(c.world()).for_each([&](const MenuButton& b) {
        plays += b.action == MenuAction::of(MenuAction::Play);
    });
    if (roots == 1 && panels == 0 && cards == 0 && plays == 0) return {};
    return fmt::format("{} menu roots, {} class-pick panels, {} cards, {} Play buttons", roots, panels, cards, plays);
}

std::string walk(const fs::path& save) {
    Walk w;
    testing::Client c;
    // The real loaders, on the demo root.
    c.app.insert_resource(GameDataLoaders::real());
    c.res<SavePath>().path = save;
    c.frames(2);
    w.expect(screen_of(c) == Screen::Title, "boots to the title");
    w.expect(c.world().has_resource<gs_sim::GameData>(), "the demo's game data loads");

    press(c, MenuAction::of(MenuAction::Play));
    int shown = 0;
    whorl::query<const whorl::Visibility&, whorl::With<ClassPick>>(c.world())
        .for_each([&](const whorl::Visibility& v) { shown += v == whorl::Visibility::Inherited; });
    w.expect(shown == 1, "Play without a class shows the class pick");

    press(c, MenuAction::of(MenuAction::PickClass, 2));
    c.frames(2);
    w.expect(screen_of(c) == Screen::Stash, "picking the Fighter goes to the stash");
    std::string header;
    whorl::query<const whorl::ui::Text&, whorl::With<StashHeader>>(c.world())
        .for_each([&](const whorl::ui::Text& t) { header = t.value; });
    w.expect(header.starts_with("Fighter level 1"), "the stash names the Fighter: " + header);
    const std::string left = title_left_behind(c);
    w.expect(left.empty(), "the stash after the class pick still holds the title's tree: " + left);

    press(c, MenuAction::of(MenuAction::NextMap));
    w.expect(c.res<ProfileRes>().profile.map == std::optional<std::string>("crypt"), "the map changes to the crypt");
    c.frames(1);

    press(c, MenuAction::of(MenuAction::EnterCrypt));
    w.expect(c.res<EntryCover>().pending || c.res<EntryCover>().waiting, "Enter raises the cover");
    w.expect(frames_until(c, 10, [&] { return screen_of(c) == Screen::Run; }), "the run starts under the cover");
    // Keys pressed while the map loads are dropped, not kept for later.
    w.expect(c.res<EntryCover>().waiting, "the cover waits for the map");
    tap(c, {KeyCode::Escape, KeyCode::Space, KeyCode::Digit1});
    w.expect(!c.res<Paused>().on, "an Escape under the cover does not pause");
    w.expect(!c.res<PendingInput>().jump, "a Space under the cover is not latched as a jump");
    w.expect(frames_until(c, 1300, [&] { return !c.res<EntryCover>().waiting; }), "the cover lifts");
    const auto* crypt = c.world().get_resource<CurrentCrypt>();
    w.expect(crypt != nullptr && crypt->map && crypt->map->def.key == "crypt", "the crypt is the map played");
    w.expect(frames_until(c, 60, [&] { return c.res<LocalPlayer>().id.has_value(); }), "the player is spawned");
    c.frames(2);
    w.expect(!c.res<Paused>().on, "no pause overlay on arrival");
    w.expect(!c.res<PendingInput>().jump, "no jump on arrival");

    // The mouse is taken when play begins, and again after Resume and after
    // the inventory closes with its key.
    w.expect(locked(c), "entering the run takes the mouse");
    tap(c, {KeyCode::Escape});
    w.expect(c.res<Paused>().on && !locked(c), "Escape pauses and frees the mouse");
    press(c, MenuAction::of(MenuAction::Resume));
    c.frames(1);
    w.expect(!c.res<Paused>().on && locked(c), "Resume takes the mouse again");
    tap(c, {KeyCode::Tab});
    w.expect(c.res<InventoryOpen>().on && !locked(c), "the inventory frees the mouse");
    tap(c, {KeyCode::Tab});
    w.expect(!c.res<InventoryOpen>().on && locked(c), "closing it with Tab takes the mouse again");

    c.res<Paused>().on = true;
    c.frames(1);
    press(c, MenuAction::of(MenuAction::Abandon));
    w.expect(frames_until(c, 300, [&] { return screen_of(c) == Screen::Result; }), "abandoning ends on the result");
    c.frames(2);
    w.expect(shows_text(c, "YOU DIED"), "the result reads YOU DIED");

    press(c, MenuAction::of(MenuAction::Continue));
    c.frames(2);
    w.expect(screen_of(c) == Screen::Stash, "Continue goes back to the stash");

    auto back = gs_sim::profile_load(save);
    w.expect(back.has_value() && back->has_value(), "the saved profile reads back");
    if (back && *back) {
        w.expect((*back)->runs == 1, fmt::format("runs 1 (read {})", (*back)->runs));
        w.expect((*back)->deaths == 1, fmt::format("deaths 1 (read {})", (*back)->deaths));
    }
    return w.text;
}

// The three ways out of a run agree: each is a death, recorded and saved
// (the class kit carried in is lost, the potion drunk stays drunk); abandoning
// shows the result, quitting to the title shows the title, and closing the
// window ends the program.
enum class Leave { Abandon, QuitToTitle, CloseWindow };

// The title entered a second time, after a run: one tree of its own, the
// class pick hidden again with its eight cards, the cursor free, and Play
// (the class is chosen) goes on to the stash.
void title_again(testing::Client& c, Walk& w) {
    c.frames(2);
    int roots = 0, panels = 0, cards = 0, plays = 0;
    bool panel_hidden = true;
    whorl::query<whorl::Entity, whorl::With<MenuScoped>>(c.world()).for_each([&](whorl::Entity) { ++roots; });
    whorl::query<whorl::Entity, whorl::With<ClassPick>>(c.world()).for_each([&](whorl::Entity e) {
        ++panels;
        const auto* v = c.world().get<whorl::Visibility>(e);
        panel_hidden = panel_hidden && v != nullptr && *v == whorl::Visibility::Hidden;
    });
    whorl::query<whorl::Entity, whorl::With<ClassCard>>(c.world()).for_each([&](whorl::Entity) { ++cards; });
    whorl::query<const MenuButton&>(c.world()).for_each([&](const MenuButton& b) {
        plays += b.action == MenuAction::of(MenuAction::Play);
    });
    w.expect(roots == 1 && panels == 1 && cards == 8 && plays == 1,
             fmt::format("the title again: {} menu roots, {} class-pick panels, {} cards, {} Play buttons", roots,
                         panels, cards, plays));
    w.expect(panel_hidden, "the title again hides the class pick");
    w.expect(!locked(c), "the title again frees the cursor");
    press(c, MenuAction::of(MenuAction::Play));
    w.expect(frames_until(c, 10, [&] { return screen_of(c) == Screen::Stash; }), "Play on the title again goes to the stash");
    c.frames(1);
    const std::string left = title_left_behind(c);
    w.expect(left.empty(), "the stash after the title again still holds the title's tree: " + left);
}

std::string leave(const fs::path& save, Leave how) {
    Walk w;
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    if (!c.world().has_resource<whorl::Events<whorl::gfx::WindowCloseRequested>>())
        c.app.add_event<whorl::gfx::WindowCloseRequested>();
    c.res<SavePath>().path = save;
    c.frames(2);
    press(c, MenuAction::of(MenuAction::PickClass, 2));
    c.frames(2);
    press(c, MenuAction::of(MenuAction::EnterCrypt));
    w.expect(frames_until(c, 1300, [&] { return screen_of(c) == Screen::Run && !c.res<EntryCover>().waiting; }),
             "the run starts");
    w.expect(frames_until(c, 60, [&] { return c.res<LocalPlayer>().id.has_value(); }), "the player is spawned");
    c.frames(5);
    switch (how) {
        case Leave::Abandon:
        case Leave::QuitToTitle:
            c.res<Paused>().on = true;
            c.frames(1);
            press(c, MenuAction::of(how == Leave::Abandon ? MenuAction::Abandon : MenuAction::QuitToTitle));
            w.expect(frames_until(c, 300, [&] { return screen_of(c) != Screen::Run; }), "the run ends");
            w.expect(screen_of(c) == (how == Leave::Abandon ? Screen::Result : Screen::Title),
                     fmt::format("it leads to the {}", how == Leave::Abandon ? "result" : "title"));
            if (how == Leave::QuitToTitle) title_again(c, w);
            break;
        case Leave::CloseWindow:
            c.res<whorl::Events<whorl::gfx::WindowCloseRequested>>().send({});
            c.res<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
            c.frames(1);
            w.expect(c.app.exit_code().has_value(), "the program ends");
            break;
    }
    auto back = gs_sim::profile_load(save);
    w.expect(back.has_value() && back->has_value(), "the saved profile reads back");
    if (back && *back) {
        w.expect((*back)->runs == 1, fmt::format("runs 1 (read {})", (*back)->runs));
        w.expect((*back)->deaths == 1, fmt::format("deaths 1 (read {})", (*back)->deaths));
        w.expect(gs_sim::inventory_is_empty((*back)->character), "what was carried in is lost");
    }
    return w.text;
}

// The result names the map played, not the profile's choice: a crypt run
// asked for over a profile that chose the castle (as the developer option
// does), and a generated dungeon, each run until its time is out.
std::string result_names(const fs::path& save, bool generated) {
    Walk w;
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    c.res<SavePath>().path = save;
    if (generated) {
        c.res<PlaySpace>().seed = 7;
    } else {
        c.res<PlayMap>().key = "crypt";
    }
    c.res<RunLength>().seconds = 2;
    c.frames(2);
    press(c, MenuAction::of(MenuAction::PickClass, 2));
    c.frames(2);
    w.expect(c.res<ProfileRes>().profile.map != std::optional<std::string>("crypt"), "the profile's map is not the crypt");
    press(c, MenuAction::of(MenuAction::EnterCrypt));
    w.expect(frames_until(c, 3000, [&] { return screen_of(c) == Screen::Result; }), "the run's time runs out");
    c.frames(2);
    const std::string want = generated ? "The dungeon claimed you." : "The crypt claimed you.";
    w.expect(shows_text(c, "TIME RAN OUT"), "the result reads TIME RAN OUT");
    w.expect(shows_text(c, want), "the result reads " + want);
    return w.text;
}

TEST(DemoWalk, TheResultNamesTheMapPlayed) {
    for (const bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "the generated dungeon" : "the crypt");
        child_run::expect_no_failures_on_demo([generated] {
            const child_run::Scratch dir(fmt::format("demo_result_map_{}", generated));
            return result_names(dir.path / "profile.json", generated);
        });
    }
}

TEST(DemoWalk, LeavingARunAbandonQuitOrCloseIsOneDeath) {
    for (Leave how : {Leave::Abandon, Leave::QuitToTitle, Leave::CloseWindow}) {
        child_run::expect_no_failures_on_demo([how] {
            const child_run::Scratch dir(fmt::format("demo_leave_{}", static_cast<int>(how)));
            return leave(dir.path / "profile.json", how);
        });
    }
}

TEST(DemoWalk, BootToStashThroughARunAndItsDeath) {
    child_run::expect_no_failures_on_demo([] {
        const child_run::Scratch dir("demo_walk");
        return walk(dir.path / "profile.json");
    });
}

}  // namespace
}  // namespace gs_client
