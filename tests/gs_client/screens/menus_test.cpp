/*
 * Drives the menus, profile saving, loading and pause through a test client, and calls single
 * systems on a bare world where that is enough. A test usually sets resources, runs a number of
 * frames and reads the resources or interface nodes back. Frame counts matter: two frames bring a
 * fresh client from boot to the title, a requested screen is entered on a following frame, and a
 * pending action is taken in the next one. Save paths, overrides and log capture must be in place
 * before the first frame, because boot acts on them.
 */
#include "gs_client/screens/menus.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/loading_screen.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/inventory.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;
using testing::Client;

// Reads the screen in force now; a change that has only been requested does not show here yet.
Screen screen_of(Client& c) { return c.world().resource<whorl::State<Screen>>().current; }

// Requests the screen and runs the one frame in which the change is applied.
void enter(Client& c, Screen s) {
    c.res<whorl::NextState<Screen>>().set(s);
    c.frames(1);
}

// Places the action where a clicked button would leave it, then runs the frame that handles it.
// The buttons themselves play no part, so an action can be tried on a screen that does not offer
// it.
void press(Client& c, MenuAction a) {
    c.res<PendingAction>().action = a;
    c.frames(1);
}

// One row of the dispatch table: the situation before the action, then what must hold after it.
// The number of saves is measured as the growth of the profile's revision, and check may be empty
// when the screen and the saves say enough.
struct DispatchCase {
    const char* name;
    Screen screen;
    bool paused;
    bool overlay;
    MenuAction action;
    // Effects checked after one frame (and one more for a screen change).
    std::uint32_t saves;
    Screen next;
    std::function<void(Client&)> check;
};

TEST(MenuDispatch, Table) {
    using A = MenuAction;
    const DispatchCase cases[] = {
        {"play without a class shows the class pick", Screen::Title, false, false, A::of(A::Play), 0,
         Screen::Title,
         [](Client& c) {
             int shown = 0;
             whorl::query<const whorl::Visibility&, whorl::With<ClassPick>>(c.world())
                 .for_each([&](const whorl::Visibility& v) { shown += v == whorl::Visibility::Inherited; });
             EXPECT_EQ(shown, 1);
         }},
        {"pick the lich", Screen::Title, false, false, A::of(A::PickClass, 7), 1, Screen::Stash,
         [](Client& c) { EXPECT_EQ(c.res<ProfileRes>().profile.career->number(), 7); }},
        {"next map from none", Screen::Stash, false, false, A::of(A::NextMap), 1, Screen::Stash,
         [](Client& c) { EXPECT_EQ(c.res<ProfileRes>().profile.map, std::optional<std::string>("crypt")); }},
        {"enter does not save", Screen::Stash, false, false, A::of(A::EnterCrypt), 0, Screen::Stash,
         [](Client& c) { EXPECT_TRUE(c.res<EntryCover>().pending || c.res<EntryCover>().waiting); }},
        {"next skill slot 1 with no pair", Screen::Stash, false, false, A::of(A::NextSkill, 1), 1, Screen::Stash,
         [](Client& c) {
             // With no pair chosen the step starts from the default, 0 on Q and 1 on E. Slot 1
             // moves on in E's list {1, 3} to 3, and the untouched Q is stored along with it.
             auto s = c.res<ProfileRes>().profile.skills;
             ASSERT_TRUE(s);
             EXPECT_EQ(static_cast<int>(s->first), 0);
             EXPECT_EQ(static_cast<int>(s->second), 3);
         }},
        {"next class without game data does nothing", Screen::Stash, false, false, A::of(A::NextClass), 0,
         Screen::Stash, [](Client& c) { EXPECT_FALSE(c.res<ProfileRes>().profile.career); }},
        {"abandon in the test room is dropped", Screen::TestRoom, true, false, A::of(A::Abandon), 0,
         Screen::TestRoom, [](Client& c) { EXPECT_TRUE(c.res<Paused>().on); }},
        {"resume while not paused is dropped", Screen::Title, false, false, A::of(A::Resume), 0, Screen::Title,
         nullptr},
        {"resume under the settings overlay is dropped", Screen::Run, true, true, A::of(A::Resume), 0, Screen::Run,
         [](Client& c) { EXPECT_TRUE(c.res<Paused>().on); }},
        {"settings on the title opens the overlay, awaiting no key", Screen::Title, false, false,
         A::of(A::Settings), 0, Screen::Title,
         [](Client& c) {
             EXPECT_TRUE(c.res<SettingsOpen>().open);
             // 255 means that no key is being captured. The row after this one starts with a
             // capture of 4 and expects it to stay, which shows that a second Settings action does
             // not open the overlay afresh.
             EXPECT_EQ(c.res<SettingsOpen>().capture, 255);
         }},
        {"settings while open is dropped", Screen::Title, false, true, A::of(A::Settings), 0, Screen::Title,
         [](Client& c) { EXPECT_EQ(c.res<SettingsOpen>().capture, 4); }},
        {"back closes the overlay", Screen::Title, false, true, A::of(A::SettingsBack), 0, Screen::Title,
         [](Client& c) { EXPECT_FALSE(c.res<SettingsOpen>().open); }},
        {"continue off the result screen is dropped", Screen::Title, false, false, A::of(A::Continue), 0,
         Screen::Title, nullptr},
        {"continue on the result screen", Screen::Result, false, false, A::of(A::Continue), 0, Screen::Stash,
         nullptr},
        {"play on the stash is dropped", Screen::Stash, false, false, A::of(A::Play), 0, Screen::Stash, nullptr},
        {"quit to title without a player leaves the run's end alone", Screen::Run, true, false,
         A::of(A::QuitToTitle), 0, Screen::Run,
         [](Client& c) {
             EXPECT_FALSE(c.res<AfterRun>().screen);
             EXPECT_FALSE(c.res<Paused>().on);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Every row gets its own client, so nothing that one action leaves behind can reach the
        // next.
        Client c;
        c.frames(2);
        ASSERT_EQ(screen_of(c), Screen::Title);
        if (k.screen != Screen::Title) enter(c, k.screen);
        ASSERT_EQ(screen_of(c), k.screen);
        // Set after the screen is entered, because the pause is cleared on screens where there is
        // no play, and the client starts on one of those.
        c.res<Paused>().on = k.paused;
        if (k.overlay) {
            c.res<SettingsOpen>().open = true;
            c.res<SettingsOpen>().capture = 4;
        }
        const std::uint32_t before = c.res<ProfileRes>().revision;
        press(c, k.action);
        // The action is used up even when the situation makes it invalid; otherwise a dropped
        // action could fire later on another screen.
        EXPECT_FALSE(c.res<PendingAction>().action);
        EXPECT_EQ(c.res<ProfileRes>().revision - before, k.saves);
        // An action only requests a new screen, so one more frame is needed before the screen can
        // be compared.
        c.frames(1);
        EXPECT_EQ(screen_of(c), k.next);
        if (k.check) k.check(c);
    }
}

// Change class steps in the order of the cards and wraps to the first.
TEST(MenuDispatch, ChangeClassStepsInTheCardOrder) {
    Client c;
    c.frames(2);
    enter(c, Screen::Stash);
    // Next class does nothing without game data, so an empty set of tables is put in before the
    // presses.
    c.world().insert_resource(gs_sim::GameData{std::make_shared<const gs_sim::GameTables>()});
    std::vector<int> seen;
    // Eight classes and one press more to see the wrap. With no class chosen the first press gives
    // the first card, 2, and the ninth comes back to it.
    for (int i = 0; i < 9; ++i) {
        press(c, MenuAction::of(MenuAction::NextClass));
        const auto& career = c.res<ProfileRes>().profile.career;
        seen.push_back(career ? career->number() : -1);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 4, 3, 5, 6, 7, 8, 2}));
}

// Defaults put back every setting but the size and the window mode, which
// stay as the display has them.
TEST(MenuDispatch, DefaultsKeepTheSizeAndTheWindow) {
    Client c;
    c.frames(2);
    c.res<SettingsOpen>().open = true;
    // All of these differ from the defaults (1920 x 1080, windowed, fov 110, no key rebound), so
    // the checks can tell a value that was kept from one that was put back.
    c.res<Settings>().resolution = {1280, 720};
    c.res<Settings>().window = DisplayMode::Borderless;
    c.res<Settings>().fov = 90.0f;
    c.res<Settings>().keys[KeyAction::Jump] = "KeyV";
    press(c, MenuAction::of(MenuAction::SettingsDefaults));
    const Settings& after = c.res<Settings>();
    EXPECT_EQ(after.resolution, (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
    EXPECT_EQ(after.window, DisplayMode::Borderless);
    EXPECT_EQ(after.fov, Settings{}.fov);
    EXPECT_TRUE(after.keys.empty());
}

TEST(MenuDispatch, QuitToTitleSetsTheRunsEndOnlyWithAPlayer) {
    Client c;
    c.frames(2);
    enter(c, Screen::Run);
    c.res<Paused>().on = true;
    // The local player's id is what separates this from the table's quit row: with it the title is
    // recorded as the screen after the run, without it nothing is recorded. The pause ends in
    // both.
    c.res<LocalPlayer>().id = gs_sim::SimId{5};
    press(c, MenuAction::of(MenuAction::QuitToTitle));
    EXPECT_EQ(c.res<AfterRun>().screen, std::optional<Screen>(Screen::Title));
    EXPECT_FALSE(c.res<Paused>().on);
}

// Buttons are tinted when their state moves and left untouched otherwise (an
// untouched node keeps its tree out of the next layout).
TEST(MenuButtons, TintOnlyWhenTheStateMoves) {
    whorl::World w;
    w.insert_resource(PendingAction{});
    namespace ui = whorl::ui;
    const whorl::Entity button = w.spawn(ui::Node{}, ui::ImageNode{}, ui::Interaction::None,
                                         MenuButton{MenuAction{}}, ButtonSeen{});
    const whorl::Entity card = w.spawn(ui::Node{}, ui::ImageNode{}, ui::BorderColor{}, ui::Interaction::None,
                                       MenuButton{MenuAction{}}, ButtonSeen{}, ClassCard{});
    // Runs the two button systems once and tells whether they wrote to a tinted component. The
    // tick is read before it is raised, so writes by the systems are newer than it and count as
    // changes, while those from earlier frames do not.
    auto frame = [&] {
        const whorl::Tick since = w.change_tick();
        w.increment_change_tick();
        press_menu_button(w);
        tint_menu_buttons(w);
        return !whorl::query<whorl::Entity, whorl::Or<whorl::Changed<ui::ImageNode>, whorl::Changed<ui::BorderColor>>>(
                    w, since)
                    .empty();
    };
    // The first pass is not judged, as it may still settle the freshly spawned buttons. The one
    // after it must be quiet.
    frame();
    EXPECT_FALSE(frame()) << "nothing moved";
    *w.get_mut<ui::Interaction>(button) = ui::Interaction::Hovered;
    *w.get_mut<ui::Interaction>(card) = ui::Interaction::Hovered;
    // The hover written above sets off one round of tinting. The check further down, with the
    // pointer still there, must find no write, so the tint follows the change of state and not the
    // state.
    EXPECT_TRUE(frame());
    EXPECT_EQ(w.get<ui::ImageNode>(button)->color, ui::Color::linear_rgba(1, 1, 1, 1));
    EXPECT_EQ(w.get<ui::BorderColor>(card)->color, ui::Color::srgb(0.95f, 0.75f, 0.40f));
    EXPECT_EQ(w.get<ui::ImageNode>(card)->color, ui::ImageNode{}.color) << "a card shows its state by its border";
    EXPECT_FALSE(frame());
    *w.get_mut<ui::Interaction>(button) = ui::Interaction::Pressed;
    EXPECT_TRUE(frame());
    EXPECT_EQ(w.get<ui::ImageNode>(button)->color, ui::Color::srgb(0.60f, 0.58f, 0.55f));
}

TEST(MenuTexts, TitlesFromSizeFortyUp) {
    struct Case {
        float size;
        bool title;
    };
    // 39.5 and 40 stand on either side of the limit: the size alone decides on the title face and
    // weight 700, and the size asked for is passed through unchanged.
    for (const Case c : {Case{39.5f, false}, Case{40.0f, true}, Case{64.0f, true}, Case{22.0f, false}}) {
        const MenuText t = menu_text("x", c.size, glm::vec3(1.0f));
        EXPECT_EQ(t.font.family == "Libre Baskerville", c.title) << c.size;
        EXPECT_EQ(t.font.weight, c.title ? 700 : 400) << c.size;
        EXPECT_EQ(t.font.size, c.size);
    }
}

// A failed save is the reason shown, even where saving is also off.
TEST(MenuTexts, SaveWarningNamesTheFailureFirst) {
    whorl::World w;
    // A world without the status resource gives no warning, so the line can be asked for before
    // saving has been set up.
    EXPECT_EQ(save_warning_line(w), "");
    SaveStatus status;
    status.saving_off = true;
    status.off_reason = "the folder is in use";
    w.insert_resource(status);
    EXPECT_EQ(save_warning_line(w), "Progress not saved: the folder is in use");
    w.resource_mut<SaveStatus>().last_failure = "disk full";
    EXPECT_EQ(save_warning_line(w), "Progress not saved: disk full");
}

TEST(MenuTexts, ResultSentences) {
    gs_sim::Profile p = gs_sim::profile_new();
    LastRun run;
    // Outcome 0 is getting out, 1 is death and 2 is time running out. Any other value, such as 255
    // further down, is told as a death.
    run.outcome = 0;
    run.items = 4;
    // 125 seconds are shown as minutes and seconds, 2:05, with the seconds padded to two digits.
    run.seconds = 125;
    // The map is named as played, whatever the profile chose: the castle is
    // no crypt, and the generated dungeon is neither.
    run.map = "castle";
    p.map = "crypt";
    EXPECT_EQ(result_texts(run, p).sentence, "You got out with 4 items, 2:05 before the castle closed.");
    run.map = "crypt";
    p.map = "castle";
    EXPECT_EQ(result_texts(run, p).sentence, "You got out with 4 items, 2:05 before the crypt closed.");
    run.gold = 120;
    // Gold is named only when there is some, which is why the sentence above, with none, goes
    // straight from the items to the time.
    EXPECT_EQ(result_texts(run, p).sentence, "You got out with 4 items and 120 gold, 2:05 before the crypt closed.");
    run.items = 1;
    run.gold = 0;
    EXPECT_EQ(result_texts(run, p).sentence, "You got out with 1 item, 2:05 before the crypt closed.");
    run.outcome = 2;
    EXPECT_EQ(result_texts(run, p).sentence, "The crypt claimed you. Everything you carried is lost.");
    run.map = "castle";
    EXPECT_EQ(result_texts(run, p).sentence, "The castle claimed you. Everything you carried is lost.");
    // With no map named in the run the text falls back to "dungeon"; the castle still chosen in
    // the profile must not show through.
    run.map.clear();
    EXPECT_EQ(result_texts(run, p).sentence, "The dungeon claimed you. Everything you carried is lost.");
    run.outcome = 0;
    EXPECT_EQ(result_texts(run, p).sentence, "You got out with 1 item, 2:05 before the dungeon closed.");
    run.outcome = 2;
    p.map.reset();
    run.outcome = 1;
    // Floors count from 0 in the run and from 1 in the text, so 0 reads as floor 1.
    run.floor = 0;
    EXPECT_EQ(result_texts(run, p).sentence, "You fell on floor 1. Everything you carried is lost.");
    EXPECT_EQ(result_texts(run, p).verdict, "YOU DIED");
    run.outcome = 255;
    EXPECT_EQ(result_texts(run, p).verdict, "YOU DIED");
    run.outcome = 2;
    EXPECT_EQ(result_texts(run, p).verdict, "TIME RAN OUT");
    run.exp = 30;
    EXPECT_EQ(result_texts(run, p).experience, "+30 experience");
    run.levels = 1;
    // The run holds how many levels were gained, while the level reached is taken from the
    // profile, so the profile must already be updated when the texts are made.
    p.level = 2;
    EXPECT_EQ(result_texts(run, p).experience, "+30 experience  -  level up! now level 2");
}

// The skills each class may put on Q and on E, in the order Next skill
// steps through them; the class cards stand in the order Change class takes.
TEST(MenuTexts, ClassSkillListsAndTheCardOrder) {
    using L = std::vector<std::uint8_t>;
    struct Case {
        std::optional<std::uint8_t> career;
        L q, e;
    };
    // No class at all has the same lists as class 2, and a number without a class, 9, has two
    // empty ones, so code that steps through a list must allow for none.
    const Case cases[] = {
        {std::nullopt, {0, 2, 4}, {1, 3}}, {2, {0, 2, 4}, {1, 3}},     {1, {5}, {6}},
        {3, {7, 9}, {8, 10, 11}},          {4, {18, 20}, {19, 21}},    {5, {12}, {13}},
        {6, {22, 24}, {23}},               {7, {14, 16}, {15, 17}},    {8, {25}, {26, 28}},
        {9, {}, {}},
    };
    for (const auto& k : cases) {
        const auto [q, e] = class_skill_lists(k.career);
        EXPECT_EQ(L(q.begin(), q.end()), k.q) << int(k.career.value_or(0));
        EXPECT_EQ(L(e.begin(), e.end()), k.e) << int(k.career.value_or(0));
    }
    Client c;
    c.frames(2);
    std::optional<whorl::Entity> row;
    // The row has no marker of its own here, so it is found as the parent of a card. Its children
    // are then read in their stored order, which a query over the cards would not promise.
    whorl::query<const whorl::Parent&, whorl::With<ClassCard>>(c.world()).for_each(
        [&](const whorl::Parent& p) { row = p.entity; });
    ASSERT_TRUE(row);
    L order;
    for (whorl::Entity card : c.world().get<whorl::Children>(*row)->entities)
        if (const auto* b = c.world().get<MenuButton>(card)) order.push_back(b->action.payload);
    EXPECT_EQ(order, (L{2, 1, 4, 3, 5, 6, 7, 8}));
}

TEST(MenuTexts, StashSummary) {
    gs_sim::Profile p = gs_sim::profile_new();
    // The second argument is the experience shown after the slash. With no map chosen the line
    // names the Gothic Castle, and an unknown map name further down does the same.
    EXPECT_EQ(stash_summary(p, 100),
              "no class level 1 (0/100 exp)  |  Gothic Castle  |  0 gold  |  0 runs (0 out, 0 died)"
              "  |  Q Whirlwind, E Charge  |  no gear: class kit");
    p.runs = 1;
    EXPECT_NE(stash_summary(p, 100).find("|  1 run (0 out, 0 died)"), std::string::npos) << stash_summary(p, 100);
    p.runs = 0;
    p.map = "crypt";
    p.career = gs_sim::EnRoleCareerType::from_number(3);
    EXPECT_NE(stash_summary(p, 0).find("Rogue level 1 (0/0 exp)  |  The Crypt"), std::string::npos);
    EXPECT_NE(stash_summary(p, 0).find("Q Petrifying Poison, E Fade into the Void"), std::string::npos);
    p.map = "nowhere";
    // A career number without a class still gives a full line: the class reads as unknown, and the
    // skill part says that there are none in place of the Q and E names.
    p.career = gs_sim::EnRoleCareerType::from_number(12);
    EXPECT_NE(stash_summary(p, 0).find("Unknown class level 1 (0/0 exp)  |  Gothic Castle"), std::string::npos);
    EXPECT_NE(stash_summary(p, 0).find("   |   no class skills"), std::string::npos);
}

TEST(FlowTexts, RunClock) {
    // A single tick left still reads as a second, since the clock rounds up; 30 * 65 ticks are 65
    // seconds, or 01:05. Without a time the text is empty, and the closing flag takes the place of
    // the digits.
    EXPECT_EQ(run_clock_text(0, 1, false), "Floor 1   00:01");
    EXPECT_EQ(run_clock_text(1, 30 * 65, false), "Floor 2   01:05");
    EXPECT_EQ(run_clock_text(2, 0, true), "Floor 3   closing");
    EXPECT_EQ(run_clock_text(0, std::nullopt, false), "");
}

// Gives each test an empty folder of its own under the system's temporary one. The name joins the
// test's name and the process id, so tests running side by side do not share saves or folder
// locks.
class FlowSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              (std::string("gs_flow_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, which would otherwise be
        // loaded as a profile.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FlowSave, AFailedSaveIsShownUntilASaveSucceeds) {
    Client c;
    c.frames(2);
    // A path below a plain file cannot be written (given after the boot,
    // which would refuse that folder at once).
    { std::ofstream(dir / "file") << "x"; }
    c.res<SavePath>().path = dir / "file" / "profile.json";
    auto r = store_profile(c.world());
    EXPECT_FALSE(r.has_value());
    // The revision goes up although the write failed: it counts the stores asked for, not the
    // files written.
    EXPECT_EQ(c.res<ProfileRes>().revision, 1u);
    const std::string line = save_warning_line(c.world());
    EXPECT_TRUE(line.starts_with("Progress not saved: ")) << line;
    c.res<SavePath>().path = dir / "profile.json";
    // A store that succeeds also clears the failure kept from the one before, so the warning goes
    // by itself.
    EXPECT_TRUE(store_profile(c.world()).has_value());
    EXPECT_EQ(save_warning_line(c.world()), "");
    EXPECT_TRUE(fs::exists(dir / "profile.json"));
}

TEST_F(FlowSave, ASecondCopyOnTheSameFolderReadsButNeverSaves) {
    gs_sim::Profile p = gs_sim::profile_new();
    p.gold = 7;
    ASSERT_TRUE(gs_sim::profile_save(p, dir / "profile.json").has_value());
    // This client has to stay alive to the end of the test, because it holds the folder's lock
    // while the others boot.
    Client first;
    // Set before the first frame, as boot is where the profile is read and the folder locked.
    first.res<SavePath>().path = dir / "profile.json";
    first.frames(2);
    EXPECT_TRUE(first.res<SavePath>().path.has_value()) << "the first copy saves";
    EXPECT_TRUE(whorl::FolderLock::try_lock(dir).in_use()) << "and holds the folder";

    Client second;
    second.res<SavePath>().path = dir / "profile.json";
    second.frames(2);
    EXPECT_EQ(screen_of(second), Screen::Title);
    EXPECT_EQ(second.res<ProfileRes>().profile.gold, 7u) << "the profile is read";
    EXPECT_FALSE(second.res<SavePath>().path.has_value()) << "but never written";
    const std::string line = save_warning_line(second.world());
    EXPECT_NE(line.find(kSaveFolderInUse), std::string::npos) << line;
    // The changed gold stays in memory: the second copy has lost its save path, so the store below
    // has nowhere to write, and the file must still hold 7 at the end.
    second.res<ProfileRes>().profile.gold = 99;
    (void)store_profile(second.world());
    // A run that starts fresh reads no profile, not even beside another copy.
    Client fresh;
    fresh.res<FreshProfile>().on = true;
    fresh.res<SavePath>().path = dir / "profile.json";
    fresh.frames(2);
    // 0 and not 7 shows that the file was left unread, although its path was given.
    EXPECT_EQ(fresh.res<ProfileRes>().profile.gold, 0u);
    EXPECT_FALSE(fresh.res<SavePath>().path.has_value());
    auto back = gs_sim::profile_load(dir / "profile.json");
    // Two things are checked: that loading did not fail, and that there was a profile to load.
    // Both must hold before the double dereference.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->gold, 7u);
}

// A run that keeps no profile but saves its settings (a test room, a
// generated dungeon) locks their folder too: beside a copy that holds it,
// they are kept as read and never written.
TEST_F(FlowSave, SettingsAreNotSavedIntoAFolderAnotherCopyHolds) {
    // The test holds the lock itself in the place of another copy. It is kept in a named variable
    // so that it lasts until the test ends.
    const auto held = whorl::FolderLock::try_lock(dir);
    ASSERT_TRUE(held.held());
    Client c;
    c.res<SavePath>().path.reset();
    c.res<SettingsPath>().path = dir / "settings.json";
    c.frames(2);
    EXPECT_FALSE(c.res<SettingsPath>().path.has_value());

    Client alone;
    alone.res<SavePath>().path.reset();
    // The test does not create this folder, so being able to hold it afterwards shows that boot
    // deals with a settings folder that is not there yet.
    alone.res<SettingsPath>().path = dir / "other" / "settings.json";
    alone.frames(2);
    EXPECT_EQ(alone.res<SettingsPath>().path, dir / "other" / "settings.json");
    EXPECT_TRUE(whorl::FolderLock::try_lock(dir / "other").in_use()) << "the settings' folder is held";

    // Only the settings' folder is held: the profile, in a free one, still saves.
    Client split;
    // The two paths are locked and given up one by one: losing the settings' folder must not take
    // the profile's path with it.
    split.res<SavePath>().path = dir / "free" / "profile.json";
    split.res<SettingsPath>().path = dir / "settings.json";
    split.frames(2);
    EXPECT_EQ(split.res<SavePath>().path, dir / "free" / "profile.json");
    EXPECT_FALSE(split.res<SettingsPath>().path.has_value());
}

TEST_F(FlowSave, AnItemWornWhereNoSlotShowsLoadsIntoTheBackpack) {
    gs_sim::Profile p = gs_sim::profile_new();
    auto item = [](std::uint32_t uid, std::int32_t id) {
        gs_sim::ItemInstance i;
        i.uid = uid;
        i.item.item_id = id;
        i.count = 1;
        return i;
    };
    // A grid of 10 by 5 leaves ample room for the one item that has to move into the backpack.
    p.character.cols = 10;
    p.character.rows = 5;
    // Part 0 is a valid key in the map but has no slot in the window, so an item left there could
    // not be seen or taken off. Part 11, the chest, is the control that must not move.
    p.character.worn.emplace(gs_sim::EnItemWearingPart::from_number(0), item(1, 100061));
    p.character.worn.emplace(gs_sim::EnItemWearingPart::from_number(11), item(2, 100062));
    ASSERT_TRUE(gs_sim::profile_save(p, dir / "profile.json").has_value());
    Client c;
    c.res<SavePath>().path = dir / "profile.json";
    c.frames(2);
    const auto& character = c.res<ProfileRes>().profile.character;
    EXPECT_FALSE(character.worn.contains(gs_sim::EnItemWearingPart::from_number(0)));
    EXPECT_TRUE(character.worn.contains(gs_sim::EnItemWearingPart::from_number(11))) << "the chest stays worn";
    ASSERT_EQ(character.bag.size(), 1u);
    EXPECT_EQ(character.bag[0].item.item.item_id, 100061);
}

// Items the file puts outside the grid or on another item stay there (the
// player's data is not rearranged), and the file is named once.
TEST_F(FlowSave, ItemsOutsideTheGridOrOnAnotherStayAndAreToldOfOnce) {
    gs_sim::Profile p = gs_sim::profile_new();
    auto entry = [](std::uint32_t uid, std::uint8_t x, std::uint8_t y) {
        gs_sim::BagEntry e;
        e.item.uid = uid;
        e.item.item.item_id = 100061;
        e.item.count = 1;
        e.x = x;
        e.y = y;
        return e;
    };
    // In the backpack, item 2 lies on item 1, and item 4 starts at column 10, just past the edge,
    // while item 3 at (9, 4) is still inside: two misplaced. In the stash (11, 9) is inside and
    // row 10 is not: one.
    p.character.bag = {entry(1, 0, 0), entry(2, 0, 0), entry(3, 9, 4), entry(4, 10, 0)};
    p.stash.bag = {entry(5, 11, 9), entry(6, 3, 10)};
    ASSERT_TRUE(gs_sim::profile_save(p, dir / "profile.json").has_value());
    // Made before the client, so that the lines logged during boot are caught.
    testing::LogLines lines;
    Client c;
    c.res<SavePath>().path = dir / "profile.json";
    c.frames(2);
    EXPECT_EQ(c.res<ProfileRes>().profile.character.bag.size(), 4u);
    EXPECT_EQ(c.res<ProfileRes>().profile.character.bag[3].x, 10u) << "kept where it is";
    EXPECT_EQ(lines.matching("lie outside the grid"),
              std::vector<std::string>{"WARN gs_client::flow: " + (dir / "profile.json").string() +
                                       ": 2 item(s) of the backpack and 1 of the stash lie outside the grid or on "
                                       "another item; they are kept where they are"});
}

TEST_F(FlowSave, AnItemMisplacedOnlyInTheStashIsToldOfToo) {
    gs_sim::Profile p = gs_sim::profile_new();
    gs_sim::BagEntry e;
    e.item.uid = 6;
    e.item.item.item_id = 100061;
    e.item.count = 1;
    e.x = 3;
    e.y = 10;
    p.stash.bag = {e};
    ASSERT_TRUE(gs_sim::profile_save(p, dir / "profile.json").has_value());
    testing::LogLines lines;
    Client c;
    c.res<SavePath>().path = dir / "profile.json";
    c.frames(2);
    // The line is written as soon as either container has a misplaced item, and both counts are
    // always in it, here with 0 for the backpack.
    EXPECT_EQ(lines.matching("lie outside the grid"),
              std::vector<std::string>{"WARN gs_client::flow: " + (dir / "profile.json").string() +
                                       ": 0 item(s) of the backpack and 1 of the stash lie outside the grid or on "
                                       "another item; they are kept where they are"});
}

// A file where the save folder should be: one warning says so, and nothing
// is written or tried.
TEST_F(FlowSave, ASaveFolderThatIsAFileIsNamedOnce) {
    { std::ofstream(dir / "save") << "x"; }
    testing::LogLines lines;
    Client c;
    c.res<SavePath>().path = dir / "save" / "profile.json";
    c.res<SettingsPath>().path = dir / "save" / "settings.json";
    c.frames(2);
    EXPECT_FALSE(c.res<SavePath>().path.has_value());
    EXPECT_FALSE(c.res<SettingsPath>().path.has_value());
    // Both paths lie in the same bad folder, yet a single line is expected, so the warning goes by
    // the folder and not by the file. Comparing the whole list also rules out further lines about
    // saving.
    EXPECT_EQ(lines.matching(" save"), std::vector<std::string>{"WARN gs_client::flow: " + (dir / "save").string() +
                                                                ": the save folder is not a folder; nothing is saved"});
    EXPECT_NE(save_warning_line(c.world()).find(kSaveFolderNotAFolder), std::string::npos);
}

// Under the data root a save folder is named as the user extracted it,
// "_data/..."; anywhere else, as it is (the data root is the process's, so
// the cases run in a child that sets it first).
TEST_F(FlowSave, ASaveFolderIsNamedFromTheDataRootOnlyUnderIt) {
    const fs::path root = dir / "root";
    fs::create_directories(root);
    fs::create_directories(dir / "beside");
    { std::ofstream(root / "save") << "x"; }
    { std::ofstream(dir / "beside" / "save") << "x"; }
    child_run::expect_no_failures([&] {
        child_run::use_data_root(root);
        // Mismatches are gathered as text and handed back from the child; an empty string means
        // that both cases passed.
        std::string failures;
        for (const bool under : {true, false}) {
            const fs::path folder = under ? root / "save" : dir / "beside" / "save";
            const std::string want = "WARN gs_client::flow: " + (under ? std::string("_data/save") : folder.string()) +
                                     ": the save folder is not a folder; nothing is saved";
            // Made anew in each round, so the second case does not see the line logged by the
            // first.
            testing::LogLines lines;
            Client c;
            c.res<SavePath>().path = folder / "profile.json";
            c.frames(2);
            const auto got = lines.matching("save folder is not");
            if (got != std::vector<std::string>{want})
                failures += (under ? "under the root: " : "beside it: ") + (got.empty() ? "no line" : got.front()) + "\n";
        }
        return failures;
    });
}

TEST_F(FlowSave, BootCases) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool keeps_path;
        bool warns;
    };
    // The valid row has no text either, because its file is written by the real save function in
    // the loop below.
    const Case cases[] = {
        {"no file", std::nullopt, true, false},
        {"valid", std::nullopt, true, false},
        {"version 2", R"({"version": 2})", false, true},
        // Set aside and started anew: the title says so, naming the kept file.
        {"corrupt", "{not json", true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The rows share one folder, so it is emptied each time; otherwise the file of one row
        // would be read by the next.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path path = dir / "profile.json";
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the client reads it.
        if (k.file) std::ofstream(path) << *k.file;
        if (std::string(k.name) == "valid") {
            gs_sim::Profile p = gs_sim::profile_new();
            p.gold = 7;
            ASSERT_TRUE(gs_sim::profile_save(p, path).has_value());
        }
        Client c;
        c.res<SavePath>().path = path;
        c.frames(2);
        EXPECT_EQ(screen_of(c), Screen::Title);
        // A version that cannot be read costs the save path, which protects the file from being
        // overwritten. A corrupt file is moved aside first, so its path is free again and saving
        // goes on, with a warning.
        EXPECT_EQ(c.res<SavePath>().path.has_value(), k.keeps_path);
        EXPECT_EQ(!save_warning_line(c.world()).empty(), k.warns);
        if (std::string(k.name) == "valid") {
            EXPECT_EQ(c.res<ProfileRes>().profile.gold, 7u);
        }
        if (std::string(k.name) == "corrupt") {
            EXPECT_NE(save_warning_line(c.world()).find("profile.json.corrupt-1"), std::string::npos)
                << save_warning_line(c.world());
            bool shown = false;
            // Looks through all texts on the screen, as the point is that the player sees the kept
            // file's name, not where it stands.
            whorl::query<const whorl::ui::Text&>(c.world()).for_each([&](const whorl::ui::Text& t) {
                shown = shown || t.value.find("profile.json.corrupt-1") != std::string::npos;
            });
            EXPECT_TRUE(shown) << "the title tells of the set-aside profile";
        }
        if (std::string(k.name) == "version 2") {
            // Nothing later writes to the path.
            (void)store_profile(c.world());
            std::ifstream in(path);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, *k.file);
        }
    }
}

TEST(FlowLoader, OneLoaderPerKeyAndSupersededOnesAreKept) {
    Client c;
    // Atomic, because the loaders raise it from their own threads while this one reads it.
    std::atomic<int> started{0};
    c.res<CryptLoader>().load = [&](const gs_sim::DungeonDef&) -> CryptLoadResult {
        ++started;
        return std::unexpected(std::string("fake"));
    };
    c.frames(3);
    ASSERT_TRUE(c.res<CryptLoader>().current);
    EXPECT_EQ(c.res<CryptLoader>().current->key, "castle");
    EXPECT_EQ(c.res<CryptLoader>().current->handle.name(), "castle load");
    // More frames with the same map must not start a loader again, not even after the failed load;
    // the final count of 2 would show it.
    c.frames(3);
    c.res<ProfileRes>().profile.map = "crypt";
    c.frames(1);
    // A new map takes over the current place at once. The castle's loader is kept among the
    // superseded until its thread is done, which the loop below waits for.
    EXPECT_EQ(c.res<CryptLoader>().current->key, "crypt");
    // Both loader threads run on their own; on a loaded machine either may
    // start late, so the wait is for both to have run (with a give-up by the
    // clock), not for a count of frames.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!c.res<CryptLoader>().superseded.empty() || started.load() < 2) &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.frames(1);
    }
    EXPECT_TRUE(c.res<CryptLoader>().superseded.empty());
    EXPECT_EQ(started.load(), 2);
}

// The result screen's time is the run clock's remaining ticks in whole seconds.
TEST(FlowRunEnd, TheResultKeepsTheSecondsLeftOnTheClock) {
    Client c;
    c.frames(2);
    c.res<LocalPlayer>().id = gs_sim::SimId{7};
    // 30 * 125 + 29 is one tick short of 126 seconds, and 125 is expected, so the time kept for
    // the result is rounded down, where the clock shown in play rounds up.
    c.world().insert_resource(gs_sim::RunClock{30 * 125 + 29, std::nullopt});
    auto ended = gs_sim::SimEvent::of(gs_sim::SimEventKind::RunEnded, gs_sim::SimId{7});
    // The outcome travels in the event's first byte, and the event's id is that of the local
    // player set above.
    ended.bytes[0] = gs_sim::kOutcomeExtracted;
    c.res<FrameEvents>().events = {ended};
    run_end(c.world());
    EXPECT_EQ(c.res<LastRun>().outcome, gs_sim::kOutcomeExtracted);
    EXPECT_EQ(c.res<LastRun>().seconds, 125u);
}

TEST(FlowCover, SwitchesOnTheThirdFrameAndLifts) {
    Client c;
    c.frames(2);
    enter(c, Screen::Stash);
    press(c, MenuAction::of(MenuAction::EnterCrypt));
    // Stash for three frames under the cover, then Run.
    int frames = 1;
    // The count starts at 1 for the frame that press has already run, and the limit of 10 keeps a
    // switch that never comes from hanging the test.
    while (screen_of(c) != Screen::Run && frames < 10) {
        c.frames(1);
        ++frames;
    }
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 5);
    EXPECT_TRUE(c.res<EntryCover>().waiting);
    // While the cover is up the upload budget is unlimited, as a slow frame cannot be seen. When
    // it lifts, the budget has to return to its normal 50,331,648 bytes, which is 48 MiB.
    EXPECT_EQ(c.res<whorl::gfx::UploadBudget>().bytes, UINT64_MAX);
    c.res<StreamBacklog>().cells = 3;
    // Ninety frames are far more than the cover needs when all is quiet, so only the three cells
    // left to stream can be keeping it up.
    c.frames(90);
    EXPECT_TRUE(c.res<EntryCover>().waiting);
    c.res<StreamBacklog>().cells = 0;
    // Lifted on the fifteenth quiet frame (of 1/60 s each) in a row.
    c.frames(14);
    // Fourteen quiet frames are one too few; the fifteenth completes a quarter of a second, 15 /
    // 60.
    EXPECT_TRUE(c.res<EntryCover>().waiting);
    c.frames(1);
    EXPECT_FALSE(c.res<EntryCover>().waiting);
    EXPECT_EQ(c.res<whorl::gfx::UploadBudget>().bytes, 50'331'648u);
}

TEST(FlowCover, LiftsWhenTheRunEndsWhileItWaits) {
    Client c;
    c.frames(2);
    enter(c, Screen::Stash);
    press(c, MenuAction::of(MenuAction::EnterCrypt));
    for (int i = 0; i < 10 && screen_of(c) != Screen::Run; ++i) c.frames(1);
    ASSERT_EQ(screen_of(c), Screen::Run);
    // The map never settles, and the run ends under the cover.
    c.res<StreamBacklog>().cells = 3;
    c.frames(5);
    ASSERT_TRUE(c.res<EntryCover>().waiting);
    // Leaves the run by requesting the result screen directly, with the cells still waiting, so
    // the usual way for the cover to lift is closed.
    c.res<whorl::NextState<Screen>>().set(Screen::Result);
    c.frames(2);
    EXPECT_EQ(screen_of(c), Screen::Result);
    EXPECT_FALSE(c.res<EntryCover>().waiting);
    // The cover itself must be gone as well as the waiting flag, and the budget back to normal, or
    // the result screen would stay hidden and uploads unlimited.
    EXPECT_FALSE(c.res<EntryCover>().cover);
    EXPECT_EQ(c.res<whorl::gfx::UploadBudget>().bytes, 50'331'648u);
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// Returns the text of the stash header, or an empty string when there is none, which the callers'
// checks then report as a mismatch.
std::string header_text(testing::Client& c) {
    std::string out;
    whorl::query<const whorl::ui::Text&, whorl::With<StashHeader>>(c.world())
        .for_each([&](const whorl::ui::Text& t) { out = t.value; });
    return out;
}

TEST(StashScreen, DrawsOnEveryEntryAndOnlyOnARevisionChange) {
    testing::Client c;
    c.frames(2);
    c.world().insert_resource(gs_sim::GameData{std::make_shared<gs_sim::GameTables>()});
    c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    // One frame enters the screen and the other lets it draw.
    c.frames(2);
    EXPECT_TRUE(header_text(c).starts_with("no class level 1")) << header_text(c);
    const auto drawn = c.res<StashState>().drawn;
    c.frames(3);
    // Three idle frames must leave the record of what was drawn unchanged, since the profile's
    // revision has not moved.
    EXPECT_EQ(c.res<StashState>().drawn, drawn);
    // Leave and come back with the same revision and an empty profile.
    c.res<whorl::NextState<Screen>>().set(Screen::Title);
    c.frames(1);
    c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    // The revision is the same as at the last drawing, so comparing revisions alone would leave
    // the header undrawn; entering the screen has to force it.
    c.frames(2);
    EXPECT_TRUE(header_text(c).starts_with("no class level 1")) << header_text(c);
}

// The header names the skills by the keys the player bound them to.
TEST(StashScreen, TheHeaderNamesTheBoundSkillKeys) {
    testing::Client c;
    c.frames(2);
    c.world().insert_resource(gs_sim::GameData{std::make_shared<gs_sim::GameTables>()});
    c.res<Settings>().keys[KeyAction::SkillQ] = "KeyR";
    c.res<Settings>().keys[KeyAction::SkillE] = "KeyT";
    // A class with skills is needed for the header to name any keys.
    c.res<ProfileRes>().profile.career = gs_sim::EnRoleCareerType::from_number(2);
    c.frames(1);
    c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    c.frames(2);
    const std::string header = header_text(c);
    EXPECT_NE(header.find("  |  R "), std::string::npos) << header;
    EXPECT_NE(header.find(", T "), std::string::npos) << header;
    EXPECT_EQ(header.find("  |  Q "), std::string::npos) << header;
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// Tells whether the group marked with M takes part in the layout. It reads the node's own flag,
// and gives false when no node has the marker.
template <class M>
bool shown_in_layout(testing::Client& c) {
    bool on = false;
    whorl::query<const whorl::ui::Node&, whorl::With<M>>(c.world())
        .for_each([&](const whorl::ui::Node& n) { on = n.in_layout; });
    return on;
}

// Under the entry cover the run's clock runs for the first three ticks after
// the switch (the map's first steps), then holds until the cover lifts.
TEST(PauseOverlay, TheEntryCoverHoldsTheClockFromTheThirdTickAfterTheSwitch) {
    // A bare world with just these resources is enough, since the system is called directly and
    // the tick is set by hand. The switch is at tick 10, so 12 is two ticks on and 13 is the
    // third.
    whorl::World w;
    w.insert_resource(whorl::State<Screen>{Screen::Run});
    w.insert_resource(Paused{});
    w.insert_resource(whorl::VirtualTime{});
    w.insert_resource(gs_sim::TickCount{12});
    EntryCover cover;
    cover.waiting = true;
    cover.switch_tick = 10;
    w.insert_resource(cover);
    update_pause_overlay(w);
    EXPECT_FALSE(w.resource<whorl::VirtualTime>().is_paused()) << "two ticks after the switch";
    w.resource_mut<gs_sim::TickCount>().value = 13;
    update_pause_overlay(w);
    EXPECT_TRUE(w.resource<whorl::VirtualTime>().is_paused()) << "three ticks after the switch";
    w.resource_mut<EntryCover>().waiting = false;
    update_pause_overlay(w);
    EXPECT_FALSE(w.resource<whorl::VirtualTime>().is_paused()) << "the cover lifted";
}

// The cover's words: the game data's while it loads and all through Boot,
// the models' count while some are loading (unless the load blocks for them),
// else none and the cover lifts.
TEST(LoadingCover, TextByWhatIsLoading) {
    struct Case {
        bool data_done, on_boot;
        std::size_t loaded, total;
        bool blocking;
        std::optional<std::string> text;
    };
    // The order of the checks shows in the rows: unfinished game data hides the model count (1 of
    // 4 in the third row), and Boot keeps the data text even when all is loaded. After that only
    // missing models give a text, and not when the load blocks for them.
    const Case cases[] = {
        {false, false, 0, 0, false, "Loading game data..."},
        {true, true, 5, 5, false, "Loading game data..."},
        {false, false, 1, 4, false, "Loading game data..."},
        {true, false, 1, 4, false, "Loading models 1 / 4"},
        {true, false, 1, 4, true, std::nullopt},
        {true, false, 4, 4, false, std::nullopt},
        {true, false, 0, 0, false, std::nullopt},
    };
    for (const auto& k : cases)
        EXPECT_EQ(loading_cover_text(k.data_done, k.on_boot, k.loaded, k.total, k.blocking), k.text)
            << k.data_done << k.on_boot << " " << k.loaded << "/" << k.total << " " << k.blocking;
}

// The first whole frame of a screen: not the run's entry tick, not while
// the cover still waits for the map, not with cells left to stream.
TEST(FirstScreen, MarkedOnlyOnceTheScreenIsWhole) {
    // Sets up the run at its entry tick, 5, with the loading screen hidden. From there each
    // refused step leaves one condition unmet, so every one of them is shown to be needed by
    // itself.
    whorl::World w;
    w.insert_resource(whorl::State<Screen>{Screen::Run});
    w.insert_resource(gs_sim::TickCount{5});
    w.insert_resource(StreamBacklog{});
    EntryCover cover;
    cover.waiting = true;
    w.insert_resource(cover);
    w.spawn(LoadingScreen{}, whorl::Visibility::Hidden);
    // Runs the marking system once and reads its record. The test never inserts that resource, so
    // the system must create it even when it marks nothing.
    const auto drawn = [&] {
        first_screen_mark(w);
        return w.resource<FirstScreenShown>().drawn.has_value();
    };
    w.resource_mut<EntryCover>().settled = true;
    EXPECT_FALSE(drawn()) << "the tick the run was entered";
    w.resource_mut<gs_sim::TickCount>().value = 6;
    w.resource_mut<EntryCover>().settled = false;
    EXPECT_FALSE(drawn()) << "the cover waits for the map";
    w.resource_mut<EntryCover>().settled = true;
    w.resource_mut<StreamBacklog>().cells = 1;
    EXPECT_FALSE(drawn()) << "a cell left to stream";
    w.resource_mut<StreamBacklog>().cells = 0;
    EXPECT_TRUE(drawn());
    EXPECT_EQ(w.resource<FirstScreenShown>().drawn, static_cast<std::uint8_t>(Screen::Run));
    // The load memory goes back once per screen drawn whole.
    release_load_memory(w);
    release_load_memory(w);
    // The second call finds the memory already released for this screen and must not count again.
    EXPECT_EQ(w.resource<LoadMemoryReleased>().count, 1u);
}

TEST(PauseOverlay, RunGroupClockAndLeavingThePlayScreens) {
    testing::Client c;
    c.frames(2);
    c.res<whorl::NextState<Screen>>().set(Screen::Run);
    c.frames(1);
    c.res<Paused>().on = true;
    c.frames(1);
    EXPECT_TRUE(c.res<whorl::VirtualTime>().is_paused());
    EXPECT_TRUE(shown_in_layout<RunOnly>(c));
    EXPECT_FALSE(shown_in_layout<RoomOnly>(c));
    // Starts from the opposite of what is expected, so a missing pause menu fails the check
    // instead of passing unseen. The query after the screen change overwrites the same variable.
    whorl::Visibility root = whorl::Visibility::Hidden;
    whorl::query<const whorl::Visibility&, whorl::With<PauseMenu>>(c.world())
        .for_each([&](const whorl::Visibility& v) { root = v; });
    EXPECT_EQ(root, whorl::Visibility::Inherited);
    c.res<whorl::NextState<Screen>>().set(Screen::Result);
    c.frames(1);
    // Leaving for the result screen clears the pause without any Resume action, and the clock runs
    // again in the same frame. Left set, the pause would stop the time on the screens that follow.
    EXPECT_FALSE(c.res<Paused>().on);
    EXPECT_FALSE(c.res<whorl::VirtualTime>().is_paused());
    // Away from the run the room's group is the one in the layout, so the choice rests on whether
    // the screen is Run.
    EXPECT_TRUE(shown_in_layout<RoomOnly>(c));
    whorl::query<const whorl::Visibility&, whorl::With<PauseMenu>>(c.world())
        .for_each([&](const whorl::Visibility& v) { root = v; });
    EXPECT_EQ(root, whorl::Visibility::Hidden);
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The size and quality asked for at start stand over the file's when the
// settings can hold them.
TEST(SettingsSystems, StartUpOverridesHoldWhenAllowed) {
    using R = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::optional<R> resolution;
        std::optional<std::uint8_t> quality;
        R resolution_after;
        Quality quality_after;
    };
    // 1366 x 768 is not a size the settings can hold, so the default 1920 x 1080 stays, while the
    // quality asked for beside it is still taken: the two are judged apart. Quality 3 leaves the
    // default, Medium.
    const Case cases[] = {
        {R{1280, 720}, 2, {1280, 720}, Quality::High},
        {R{1366, 768}, 0, {1920, 1080}, Quality::Low},
        {std::nullopt, 3, {1920, 1080}, Quality::Medium},
    };
    for (const auto& k : cases) {
        testing::Client c;
        // Given before the first frame, since that is when the overrides are laid over the loaded
        // settings.
        c.res<SettingsOverride>().resolution = k.resolution;
        c.res<SettingsOverride>().quality = k.quality;
        c.frames(1);
        EXPECT_EQ(c.res<Settings>().resolution, k.resolution_after);
        EXPECT_EQ(c.res<Settings>().quality, k.quality_after) << int(k.quality.value_or(9));
    }
}

TEST(SettingsSystems, StartUpLineAndTheFirstApplicationIsNotSaved) {
    const fs::path path = fs::temp_directory_path() / ("gs_settings_systems_" + std::to_string(::getpid())) / "settings.json";
    fs::remove_all(path.parent_path());
    testing::LogLines lines;
    testing::Client c;
    c.res<SettingsPath>().path = path;
    c.frames(2);
    EXPECT_EQ(lines.matching("settings: (1920, 1080) Windowed Medium, fov 110, from ").size(), 1u);
    // Applying the settings for the first time counts as a change inside the client, but it must
    // not write a file that merely repeats the defaults.
    EXPECT_FALSE(fs::exists(path));
    c.res<Settings>().fov = 95.0f;
    c.frames(1);
    // One frame after the change the new value is both in the file and passed on to the view's own
    // setting. The file's folder did not exist before, so saving also has to create it.
    EXPECT_EQ(load_settings(path).fov, 95.0f);
    EXPECT_EQ(c.res<FovSetting>().degrees, 95.0f);
    fs::remove_all(path.parent_path());
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

TEST(ItemCell, ACountOfTwoOrMoreSitsAtTheBottomRight) {
    testing::Client c;
    c.frames(1);
    struct Case {
        std::uint32_t count;
        bool shown;
    };
    for (const Case k : {Case{1, false}, Case{2, true}, Case{99, true}}) {
        SCOPED_TRACE(k.count);
        // Each case gets a new cell in the same client, so the cells of earlier cases are still
        // there when the texts are gathered.
        const whorl::Entity cell = c.world().spawn(whorl::ui::Node{});
        gs_sim::ItemInstance item;
        item.item.item_id = 123;
        item.count = k.count;
        // A null pointer is passed in the third place, so the content has to be built without what
        // it would give; the count's text does not depend on it.
        item_cell_content(c.world(), cell, nullptr, item);
        std::vector<whorl::Entity> texts;
        whorl::query<whorl::Entity, const whorl::ui::Text&>(c.world())
            .for_each([&](whorl::Entity e, const whorl::ui::Text&) {
                // The client's own menus have texts too, so only those directly under this cell
                // are counted.
                const auto* parent = c.world().get<whorl::Parent>(e);
                if (parent != nullptr && parent->entity == cell) texts.push_back(e);
            });
        ASSERT_EQ(texts.size(), k.shown ? 1u : 0u);
        // A single item shows no number, so there is no text to look at further.
        if (!k.shown) continue;
        const auto* t = c.world().get<whorl::ui::Text>(texts[0]);
        const auto* n = c.world().get<whorl::ui::Node>(texts[0]);
        const auto* f = c.world().get<whorl::ui::TextFont>(texts[0]);
        EXPECT_EQ(t->value, std::to_string(k.count));
        // Placed absolutely from the right and bottom edges, the number keeps its corner whatever
        // the size of the cell, and takes no room from the cell's other content.
        EXPECT_EQ(n->position_type, whorl::ui::PositionType::Absolute);
        EXPECT_EQ(n->right, whorl::ui::Val::px(3));
        EXPECT_EQ(n->bottom, whorl::ui::Val::px(1));
        EXPECT_EQ(f->size, 15.0f);
        EXPECT_EQ(f->family, "Noto Sans");
        EXPECT_TRUE(c.world().get<whorl::ui::TextShadow>(texts[0]) != nullptr);
    }
}

}  // namespace
}  // namespace gs_client
