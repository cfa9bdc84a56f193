// The screens as the program runs them on the demo data root, watched frame
// by frame from inside the program: the loading cover from the first frame
// to the title and into a run, the class cards and a pick made with the
// mouse and the title entered again after a run, the crossbow's aim zoom,
// the window mode and the volume of sounds that are already playing. Each
// case runs in a process of its own (the data root resolves once per
// process).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gs_client/audio/audio.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/loading_screen.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/core/inventory.hpp"
#include "shot_runner.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"
#include "window_clicks.hpp"
#include "framed_display.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
using gs_client::MenuAction;
using gs_client::Screen;

Screen screen(const whorl::World& world) { return world.resource<whorl::State<Screen>>().current; }

// Set by a watch that has given its verdict. A run that ends without one
// ended for a reason of its own (a click that landed on Quit ends it with
// success) and checked nothing.
struct Verdict {};

void exit_with(whorl::World& world, const std::string& failures) {
    world.insert_resource(Verdict{});
    child_run::report(failures);
    world.resource_mut<whorl::Events<whorl::AppExit>>().send(failures.empty() ? whorl::AppExit::success()
                                                                                : whorl::AppExit::error(3));
}

// Runs the program with `args` (its own profile and settings file) and
// `Step` after each frame; `Step` ends the run through `exit_with`, giving
// up after a bound of frames of its own. A watch with a `profile` gets the
// profile's path, and one with `prepare` writes the profile first.
template <auto Step, class Watch>
int play(const char* name, std::vector<std::string> args, Watch watch) {
    shot_runner::Program p(name);
    args.insert(args.end(), {"--profile", p.profile().string()});
    if (std::find(args.begin(), args.end(), "--settings") == args.end())
        args.insert(args.end(), {"--settings", (p.scratch.path / "settings.json").string()});
    if constexpr (requires { watch.profile; }) watch.profile = p.profile();
    if constexpr (requires { watch.prepare(); }) {
        if (!watch.prepare()) return 2;
    }
    if (!p.build(args)) return 2;
    p.app.insert_resource(std::move(watch));
    p.app.insert_resource(whorl::gfx::InjectedInput{});
    p.app.add_systems(whorl::PostFrame, whorl::sys<Step>());
    const int rc = p.app.run();
    if (rc == 0 && !p.app.world().get_resource<Verdict>()) {
        child_run::report(fmt::format("the program ended on {} before the watch's verdict\n",
                                      gs_client::screen_name(screen(p.app.world()))));
        return 6;
    }
    return rc;
}

// ---------------------------------------------------------------- the loading cover

// What the cover shows: its text, or "(hidden)".
std::string cover_now(whorl::World& world) {
    std::string now = "(hidden)";
    whorl::query<const whorl::Visibility&, whorl::With<gs_client::LoadingScreen>>(world).for_each(
        [&](const whorl::Visibility& v) {
            if (v == whorl::Visibility::Hidden) return;
            whorl::query<const whorl::ui::Text&, whorl::With<gs_client::LoadingText>>(world).for_each(
                [&](const whorl::ui::Text& t) { now = t.value; });
        });
    return now;
}

std::optional<std::string> note_now(whorl::World& world) {
    std::optional<std::string> now;
    whorl::query<const whorl::Visibility&, const whorl::ui::Text&, whorl::With<gs_client::WarmupNote>>(world)
        .for_each([&](const whorl::Visibility& v, const whorl::ui::Text& t) {
            if (v != whorl::Visibility::Hidden) now = t.value;
        });
    return now;
}

struct CoverWatch {
    std::uint32_t frame = 0;
    std::uint32_t boot_frames = 0;
    std::optional<std::uint32_t> title_at, run_at, run_settled_at, shown_at;
    std::uint32_t released_at_settle = 0;  // the load releases when the run settled
    std::vector<std::string> seen;  // each text the cover changed to, with the screen
    std::string last;
    std::string failures;
};

void cover_step(whorl::World& world) {
    auto& w = world.resource_mut<CoverWatch>();
    ++w.frame;
    const Screen now_on = screen(world);
    const std::string cover = cover_now(world);
    auto fail = [&](const std::string& what) {
        if (w.failures.find(what) == std::string::npos) w.failures += fmt::format("frame {}: {}\n", w.frame, what);
    };
    if (cover != w.last) w.seen.push_back(fmt::format("{}@{}", cover, gs_client::screen_name(now_on)));
    const std::string before = w.last;  // what the frame drawn last showed
    w.last = cover;
    // The program notes the first screen it drew whole and uncovered, the
    // frame after drawing it: the title, from a frame whose cover was down.
    if (const auto* shown = world.get_resource<gs_client::FirstScreenShown>(); shown && shown->logged && !w.shown_at) {
        w.shown_at = w.frame;
        if (now_on != Screen::Title) fail("the first screen noted as shown is not the title");
        if (before != "(hidden)") fail(fmt::format("the title was noted as shown under {:?}", before));
    }
    std::size_t loaded = 0, total = 0;
    const bool counting = std::sscanf(cover.c_str(), "Loading models %zu / %zu", &loaded, &total) == 2;
    if (now_on == Screen::Boot) {
        ++w.boot_frames;
        // Also in the frame in which the data has just come in: the cover
        // lifts with the screen's change, not with the data.
        if (cover != "Loading game data...") fail(fmt::format("on Boot the cover reads {:?}", cover));
    } else if (cover == "Loading game data...") {
        // The frame of the change may still show the boot text once.
        if (w.frame > (w.title_at.value_or(w.frame)) + 1) fail("the boot text stays after Boot");
    } else if (counting) {
        if (loaded >= total) fail(fmt::format("the cover reads {:?} with every model in", cover));
    } else if (cover != "(hidden)") {
        fail(fmt::format("the cover reads {:?}", cover));
    }
    if (const auto note = note_now(world)) {
        std::size_t done = 0, all = 0;
        if (std::sscanf(note->c_str(), "Preparing effects %zu / %zu", &done, &all) != 2 || done > all || all == 0)
            fail(fmt::format("the corner note reads {:?}", *note));
        // It shows while effects are being prepared, not while the prewarm waits to begin.
        else if (done == 0)
            fail(fmt::format("the corner note reads {:?} with nothing begun", *note));
    }
    if (now_on == Screen::Title && !w.title_at) w.title_at = w.frame;
    // The title has no models: nothing covers it after its first frame.
    if (now_on == Screen::Title && w.frame > *w.title_at + 1 && cover != "(hidden)")
        fail(fmt::format("the title is covered by {:?}", cover));
    // A player's way into a run: Play, a class, the crypt's entry.
    auto& pending = world.resource_mut<gs_client::PendingAction>();
    if (w.title_at && now_on == Screen::Title && w.frame == *w.title_at + 4)
        pending.action = MenuAction::of(MenuAction::PickClass, 2);
    if (now_on == Screen::Stash && w.frame % 8 == 0) pending.action = MenuAction::of(MenuAction::EnterCrypt);
    const auto& entry = world.resource<gs_client::EntryCover>();
    if (now_on == Screen::Run && !w.run_at && !entry.waiting && !entry.pending) w.run_at = w.frame;
    const auto* released = world.get_resource<gs_client::LoadMemoryReleased>();
    if (w.run_at && !w.run_settled_at && cover == "(hidden)" && w.frame > *w.run_at + 30) {
        w.run_settled_at = w.frame;
        w.released_at_settle = released ? released->count : 0;
    }
    const bool done = w.run_settled_at && w.frame > *w.run_settled_at + 30;
    if (done || w.frame > 4000) {
        if (w.frame > 4000) fail("gave up");
        if (w.boot_frames == 0) fail("the program never showed Boot");
        if (!w.title_at) fail("the title never came");
        if (!w.run_at) fail("the run never came");
        if (!w.shown_at) fail("no screen was noted as shown");
        // Once the run's models are in the cover stays down.
        if (done && cover != "(hidden)") fail(fmt::format("the run ends covered by {:?}", cover));
        // The load's freed heap went back once for each screen, the title,
        // the stash and the run, and not again while the run went on.
        if (done && (!released || released->screen != static_cast<std::uint8_t>(Screen::Run) ||
                     released->count != 3 || w.released_at_settle != released->count))
            fail(fmt::format("the load's memory was released {} times ({} when the run settled), last on screen {}",
                             released ? released->count : 0, w.released_at_settle,
                             released && released->screen ? int(*released->screen) : -1));
        std::cerr << fmt::format("the cover read: {}\n", fmt::join(w.seen, " | "));
        exit_with(world, w.failures);
    }
}

// ---------------------------------------------------------------- the class cards

// Play shows the cards; a click on one picks the class and opens the stash;
// a run later, "Quit to title" brings a title built anew, its cards hidden
// again, where Play goes straight to the stash.
struct CardWatch {
    std::uint32_t frame = 0;
    int step = 0;
    int wait = 0;
    fs::path profile;
    std::string failures;
    // A profile with no class yet and a sword worn, so that the pick has
    // gear to take off.
    bool prepare() const {
        gs_sim::Profile p = gs_sim::profile_new();
        gs_sim::ItemInstance sword;
        sword.uid = 1;
        sword.item.item_id = gs_demo::kDemoSword;
        sword.item.rarity = gs_sim::EnItemRarity::from_number(2);
        sword.count = 1;
        p.character.worn.emplace(gs_sim::EnItemWearingPart::from_number(1), sword);
        return gs_sim::profile_save(p, profile).has_value();
    }
};

// The card row's cards, in their order.
std::vector<whorl::Entity> cards_in_order(whorl::World& world) {
    std::vector<whorl::Entity> cards;
    whorl::query<const whorl::Children&, whorl::With<gs_client::ClassPick>>(world).for_each(
        [&](const whorl::Children& panel) {
            for (auto row : panel.entities)
                if (const auto* c = world.get<whorl::Children>(row))
                    for (auto card : c->entities)
                        if (world.has<gs_client::ClassCard>(card)) cards.push_back(card);
        });
    return cards;
}

std::string text_of(whorl::World& world, whorl::Entity e) {
    const auto* t = world.get<whorl::ui::Text>(e);
    return t ? t->value : std::string();
}

// The panel's and cards' tree as it is built; failures as lines.
std::string check_card_tree(whorl::World& world) {
    std::string f;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) f += what + "\n";
    };
    const std::vector<std::pair<std::uint8_t, const char*>> order{
        {2, "Fighter"}, {1, "Swordmaster"}, {4, "Priest"}, {3, "Rogue"},
        {5, "Wizard"},  {6, "Death Knight"}, {7, "Lich"},  {8, "Druid"}};
    const auto cards = cards_in_order(world);
    expect(cards.size() == order.size(), fmt::format("{} class cards", cards.size()));
    for (std::size_t i = 0; i < std::min(cards.size(), order.size()); ++i) {
        const auto card = cards[i];
        const auto [career, name] = order[i];
        const auto* button = world.get<gs_client::MenuButton>(card);
        expect(button && button->action == MenuAction::of(MenuAction::PickClass, career),
               fmt::format("card {} does not pick class {}", i, career));
        const auto* kids = world.get<whorl::Children>(card);
        if (!kids || kids->entities.size() != 3) {
            expect(false, fmt::format("card {} has {} children", i, kids ? kids->entities.size() : 0));
            continue;
        }
        const auto frame = kids->entities[0];
        const auto* fn = world.get<whorl::ui::Node>(frame);
        expect(fn && fn->width == whorl::ui::Val::px(125) && fn->height == whorl::ui::Val::px(266),
               fmt::format("card {}'s portrait frame is not 125 x 266", i));
        // The demo data has art for every class: the role picture fills the
        // frame and the career icon hangs over its lower edge.
        const auto* art = world.get<whorl::Children>(frame);
        const bool two = art && art->entities.size() == 2 &&
                         world.has<whorl::ui::ImageNode>(art->entities[0]) &&
                         world.has<whorl::ui::ImageNode>(art->entities[1]);
        expect(two, fmt::format("card {}'s frame does not hold its two pictures", i));
        if (two) {
            const auto* icon = world.get<whorl::ui::Node>(art->entities[1]);
            expect(icon && icon->position_type == whorl::ui::PositionType::Absolute &&
                       icon->bottom == whorl::ui::Val::px(-34) && icon->width == whorl::ui::Val::px(76),
                   fmt::format("card {}'s career icon does not overhang the frame", i));
        }
        expect(text_of(world, kids->entities[2]) == name,
               fmt::format("card {} reads {:?}, not {:?}", i, text_of(world, kids->entities[2]), name));
    }
    return f;
}

bool panel_shown(whorl::World& world) {
    bool shown = false;
    whorl::query<whorl::Entity, whorl::With<gs_client::ClassPick>>(world).for_each(
        [&](whorl::Entity e) { shown = whorl::ui::node_shown(world, e); });
    return shown;
}

const whorl::ui::Color kIdleBorder = whorl::ui::Color::srgb(0.35f, 0.28f, 0.18f);
const whorl::ui::Color kHoverBorder = whorl::ui::Color::srgb(0.95f, 0.75f, 0.40f);

void cards_step(whorl::World& world) {
    auto& w = world.resource_mut<CardWatch>();
    ++w.frame;
    auto fail = [&](const std::string& what) { w.failures += fmt::format("step {}: {}\n", w.step, what); };
    auto finish = [&] { exit_with(world, w.failures); w.step = 99; };
    if (w.frame > 4000 && w.step < 99) {
        fail("gave up");
        finish();
        return;
    }
    const auto rogue = MenuAction::of(MenuAction::PickClass, 3);
    switch (w.step) {
        case 0:
            if (screen(world) != Screen::Title) break;
            // The panel is built with the title, hidden until Play asks for a class.
            if (cards_in_order(world).size() != 8) break;
            if (panel_shown(world)) fail("the class cards show before Play");
            w.failures += check_card_tree(world);
            ++w.step;
            break;
        case 1:
            // Within the frame of the press on Play the pointer moves on
            // onto Quit: the press means Play (a Quit would end the run
            // before its verdict).
            if (w.wait == 0 && panel_shown(world)) {
                ++w.step;
            } else {
                window_clicks::click(world, w.wait, window_clicks::button_at(world, MenuAction::of(MenuAction::Play)),
                                     window_clicks::button_at(world, MenuAction::Quit));
            }
            break;
        case 2: {
            // The pointer over the Rogue card lights its border; the others stay.
            // The pointer is moved there on every frame of the wait. The tests
            // share one X server, and each window another test opens takes the
            // pointer and the focus from ours: the pointer-leave event then
            // clears the hover on that frame, as it should for a player. So the
            // hover has until the end of the wait to show on some frame; a card
            // other than the Rogue lit on any frame is a failure at once.
            const auto at = window_clicks::button_at(world, rogue);
            if (!at) break;
            world.resource_mut<whorl::gfx::InjectedInput>().events.emplace_back(
                whorl::gfx::InjectedInput::Motion{*at, {0.0f, 0.0f}});
            if (++w.wait < 6) break;
            bool rogue_lit = false;
            std::string wrong;
            for (auto card : cards_in_order(world)) {
                const bool is_rogue = world.get<gs_client::MenuButton>(card)->action == rogue;
                const auto colour = world.get<whorl::ui::BorderColor>(card)->color;
                if (is_rogue)
                    rogue_lit = colour == kHoverBorder;
                else if (colour != kIdleBorder)
                    wrong = "another card's border is not idle under a pointer over the Rogue card";
            }
            if (!wrong.empty()) fail(wrong);
            else if (!rogue_lit && w.wait < 240) break;
            else if (!rogue_lit) fail("the Rogue card's border stayed idle under a pointer over it for 240 frames");
            w.wait = 0;
            ++w.step;
            break;
        }
        case 3:
            if (screen(world) == Screen::Stash) {
                w.wait = 0;
                ++w.step;
            } else {
                window_clicks::click(world, w.wait, window_clicks::button_at(world, rogue));
            }
            break;
        case 4: {
            // The pick is saved at once, with the class's kit, and the title's tree is gone.
            auto loaded = gs_sim::profile_load(w.profile);
            const auto* p = loaded && *loaded ? &**loaded : nullptr;
            if (!p || !p->career || p->career->number() != 3)
                fail("the saved profile does not hold the Rogue");
            // A new class takes its own gear: what was worn goes to the backpack.
            if (p && !p->character.worn.empty()) fail("the pick left gear worn");
            if (p && (p->character.bag.size() != 1 || p->character.bag[0].item.item.item_id != gs_demo::kDemoSword))
                fail("the worn sword did not go to the backpack");
            if (!cards_in_order(world).empty()) fail("class cards left on the stash screen");
            ++w.step;
            break;
        }
        case 5:
            // Into the crypt, then back to the title from the pause overlay.
            if (screen(world) == Screen::Run) {
                w.wait = 0;
                ++w.step;
            } else if (screen(world) == Screen::Stash) {
                window_clicks::click(world, w.wait, window_clicks::button_at(world, MenuAction::EnterCrypt));
            }
            break;
        case 6: {
            const auto& entry = world.resource<gs_client::EntryCover>();
            if (entry.cover || entry.waiting || entry.pending) break;
            auto& events = world.resource_mut<whorl::gfx::InjectedInput>().events;
            if (world.resource<gs_client::Paused>().on) {
                w.wait = 0;
                ++w.step;
            } else if (++w.wait == 10) {
                events.emplace_back(whorl::gfx::InjectedInput::Key{whorl::gfx::KeyCode::Escape, true});
            } else if (w.wait >= 12) {
                events.emplace_back(whorl::gfx::InjectedInput::Key{whorl::gfx::KeyCode::Escape, false});
                w.wait = 0;
            }
            break;
        }
        case 7:
            if (screen(world) == Screen::Title) {
                w.wait = 0;
                ++w.step;
            } else {
                window_clicks::click(world, w.wait, window_clicks::button_at(world, MenuAction::QuitToTitle));
            }
            break;
        case 8: {
            // The second visit: a tree of its own, laid out, replacing the
            // first (which left with the panel shown) and its panel hidden
            // again.
            if (!window_clicks::button_at(world, MenuAction::of(MenuAction::Play))) break;
            int panels = 0, roots = 0;
            whorl::query<whorl::Entity, whorl::With<gs_client::ClassPick>>(world).for_each(
                [&](whorl::Entity) { ++panels; });
            whorl::query<whorl::Entity, whorl::With<gs_client::MenuScoped>>(world).for_each(
                [&](whorl::Entity) { ++roots; });
            if (panels != 1 || roots != 1)
                fail(fmt::format("the title entered again holds {} class-pick panels under {} menu roots", panels,
                                 roots));
            if (panel_shown(world)) fail("the title entered again shows the class cards before Play");
            w.failures += check_card_tree(world);
            ++w.step;
            break;
        }
        case 9:
            // With a class chosen, Play goes straight to the stash.
            if (panel_shown(world)) fail("Play with a class chosen showed the class cards");
            if (screen(world) == Screen::Stash || !w.failures.empty()) {
                finish();
            } else {
                window_clicks::click(world, w.wait, window_clicks::button_at(world, MenuAction::of(MenuAction::Play)));
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- the aim zoom

struct AimWatch {
    std::uint32_t frame = 0;
    int phase = 0;  // 0 waiting for the player, 1 aiming, 2 released, 3 settling after a spoiled aim
    std::uint32_t phase_at = 0;
    float aspect = 0.0f;
    std::vector<float> fov;    // the camera's vertical field of view, each frame of a phase
    std::vector<float> delta;  // the frame's duration
    float aimed_seconds = -1.0f, released_seconds = -1.0f;
    float longest_frame = 0.0f;
    float aimed_fov = 0.0f, released_fov = 0.0f;
    std::string failures;
};

std::optional<float> camera_fov(whorl::World& world) {
    std::optional<float> fov;
    whorl::query<const whorl::gfx::Projection&, whorl::With<gs_client::PlayerCamera>>(world).for_each(
        [&](const whorl::gfx::Projection& p) {
            if (const auto* persp = std::get_if<whorl::gfx::Perspective>(&p.kind)) fov = persp->fov_y;
        });
    return fov;
}

const gs_sim::CrossbowState* bow_of(whorl::World& world) {
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    return e ? world.get<gs_sim::CrossbowState>(*e) : nullptr;
}

float vertical_of(float horizontal_degrees, float aspect) {
    return 2.0f * std::atan(std::tan(horizontal_degrees * 0.017453292f * 0.5f) / aspect);
}

// The seconds of frames until the field of view reached `to` (within 1e-4),
// checking that it moves one way only; negative when it never did.
float seconds_to(const std::vector<float>& fov, const std::vector<float>& delta, float to, bool falling,
                 std::string& failures, const char* what) {
    float seconds = 0.0f;
    for (std::size_t i = 0; i < fov.size(); ++i) {
        if (i > 0 && (falling ? fov[i] > fov[i - 1] + 1e-6f : fov[i] < fov[i - 1] - 1e-6f))
            failures += fmt::format("{}: the view turns back at frame {}\n", what, i);
        if (std::abs(fov[i] - to) < 1e-4f) return seconds;
        if (i + 1 < delta.size()) seconds += delta[i + 1];
    }
    return -1.0f;
}

// How long the aim and the release are each watched on the run's clock: the
// blend's 0.2 s five times over, however few frames a loaded machine draws
// in it.
constexpr float kPhaseSeconds = 1.0f;

// The run's seconds since the phase began (its first frame's own duration
// came before it).
float phase_seconds(const AimWatch& w) {
    float s = 0.0f;
    for (std::size_t i = 1; i < w.delta.size(); ++i) s += w.delta[i];
    return s;
}

void aim_step(whorl::World& world) {
    auto& w = world.resource_mut<AimWatch>();
    ++w.frame;
    auto& events = world.resource_mut<whorl::gfx::InjectedInput>().events;
    const auto* bow = bow_of(world);
    const auto fov = camera_fov(world);
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    auto give_up = [&](const char* why) {
        w.failures += why;
        w.failures += "\n";
        exit_with(world, w.failures);
        w.phase = 9;
    };
    if (w.phase < 9 && w.frame > 1500) return give_up("gave up");
    const float dt = world.resource<whorl::Time>().delta_secs();
    if (w.phase == 1 || w.phase == 2) w.longest_frame = std::max(w.longest_frame, dt);
    switch (w.phase) {
        case 0:
            if (!bow || !bow->spec || !fov || !window || w.frame < 60) break;
            w.aspect = static_cast<float>(window->settings.resolution.physical_width()) /
                       static_cast<float>(window->settings.resolution.physical_height());
            if (std::abs(*fov - vertical_of(110.0f, w.aspect)) > 1e-4f)
                return give_up("the camera does not show the set field of view before aiming");
            events.emplace_back(whorl::gfx::InjectedInput::Button{whorl::gfx::MouseButton::Right, true});
            w.phase = 1;
            w.phase_at = w.frame;
            w.fov.assign(1, *fov);
            w.delta.assign(1, dt);
            break;
        case 1:
            // The tests share a display server without a window manager,
            // where a window that opens takes the focus, and the window that
            // loses it lets go of the held button: the view zooms back out
            // before its time. That aim shows nothing of the blend; the
            // watch lets the view settle and aims again.
            if (w.frame > w.phase_at + 1 &&
                !world.resource<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>().pressed(
                    whorl::gfx::MouseButton::Right)) {
                events.emplace_back(whorl::gfx::InjectedInput::Button{whorl::gfx::MouseButton::Right, false});
                w.phase = 3;
                break;
            }
            w.fov.push_back(fov.value_or(0.0f));
            w.delta.push_back(dt);
            if (phase_seconds(w) < kPhaseSeconds) break;
            if (!bow || !bow->aiming) return give_up("holding the right button does not aim the crossbow");
            w.aimed_fov = w.fov.back();
            w.aimed_seconds = seconds_to(w.fov, w.delta, vertical_of(55.0f, w.aspect), true, w.failures, "aiming");
            events.emplace_back(whorl::gfx::InjectedInput::Button{whorl::gfx::MouseButton::Right, false});
            w.phase = 2;
            w.phase_at = w.frame;
            w.fov.assign(1, *fov);
            w.delta.assign(1, dt);
            break;
        case 2: {
            w.fov.push_back(fov.value_or(0.0f));
            w.delta.push_back(dt);
            if (phase_seconds(w) < kPhaseSeconds) break;
            w.released_fov = w.fov.back();
            w.released_seconds =
                seconds_to(w.fov, w.delta, vertical_of(110.0f, w.aspect), false, w.failures, "releasing");
            // The blend takes the crossbow's 0.2 s of frames either way: never
            // less, and more only by the frame that passes the mark and the
            // frames the press or the release takes to arrive (long frames
            // on a loaded machine).
            for (auto [what, s, at, want] : {std::tuple{"aimed", w.aimed_seconds, w.aimed_fov, 55.0f},
                                             std::tuple{"released", w.released_seconds, w.released_fov, 110.0f}}) {
                if (std::abs(at - vertical_of(want, w.aspect)) > 1e-4f)
                    w.failures += fmt::format("{}: the view settles at {} rad, not the {} degrees\n", what, at, want);
                if (s < 0.2f - 1e-3f || s > 0.2f + 3.0f * w.longest_frame + 1e-3f)
                    w.failures += fmt::format("{}: the blend took {} s, not the crossbow's 0.2 s\n", what, s);
            }
            exit_with(world, w.failures);
            w.phase = 9;
            break;
        }
        case 3:
            if (bow && !bow->aiming && fov && std::abs(*fov - vertical_of(110.0f, w.aspect)) < 1e-4f) w.phase = 0;
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- the window mode

struct WindowWatch {
    std::uint32_t frame = 0;
    bool visible = false;
    fs::path settings;
    std::optional<std::uint32_t> stepped_at;  // the frame the overlay's Window row stepped
    bool done = false;
    std::string failures;
};

// A visible window's size is the display server's answer to the program's
// ask, and under a loaded server it comes some frames later; a hidden
// window keeps the size asked at once. So a visible window has this many
// frames for its new size to show; a hidden one none.
constexpr std::uint32_t kServerFrames = 300;

void window_step(whorl::World& world) {
    auto& w = world.resource_mut<WindowWatch>();
    ++w.frame;
    if (w.done) return;
    const auto& win = world.resource<whorl::gfx::PrimaryWindow>();
    auto fail = [&](const std::string& what) { w.failures += fmt::format("frame {}: {}\n", w.frame, what); };
    auto finish = [&] {
        w.done = true;
        exit_with(world, w.failures);
    };
    using whorl::gfx::WindowMode;
    const std::uint32_t grace = w.visible ? kServerFrames : 0;
    if (!w.stepped_at) {
        if (w.frame < 20) return;
        if (w.frame == 20) {
            // A hidden window (the automated runs) stays windowed whatever the file says.
            const WindowMode want = w.visible ? WindowMode::BorderlessFullscreen : WindowMode::Windowed;
            if (win.settings.mode != want) fail("the window's mode does not follow the setting");
        }
        const std::uint32_t wide = w.visible ? 1920 : 1280;
        if (win.physical_width != wide) {
            if (w.frame < 20 + grace) return;
            fail(fmt::format("the window is {} wide, not {}", win.physical_width, wide));
        }
        // Back to a window, as the overlay's Window row steps.
        gs_client::settings_step(world.resource_mut<gs_client::Settings>(), gs_client::SettingsField::Window, 1);
        w.stepped_at = w.frame;
        return;
    }
    const std::uint32_t since = w.frame - *w.stepped_at;
    if (since < 20) return;
    if (since == 20) {
        if (win.settings.mode != WindowMode::Windowed) fail("the overlay's Windowed is not applied");
        if (gs_client::load_settings(w.settings).window != gs_client::DisplayMode::Windowed)
            fail("the overlay's change is not saved");
    }
    if (win.physical_width != 1280 || win.physical_height != 720) {
        if (since < 20 + grace) return;
        fail(fmt::format("the window is {}x{} after leaving the full screen", win.physical_width,
                         win.physical_height));
    }
    finish();
}

// ---------------------------------------------------------------- the volume of playing sounds

struct VolumeWatch {
    std::uint32_t frame = 0;
    gs_client::SoundGroup group{};
    std::optional<std::uint32_t> changed_at;
    std::vector<whorl::Entity> spatial;  // positional sounds playing at the change
    std::vector<float> spatial_volume;
    std::string failures;
};

void volume_step(whorl::World& world) {
    auto& w = world.resource_mut<VolumeWatch>();
    ++w.frame;
    using Group = gs_client::SoundGroup;
    struct Playing {
        whorl::Entity e;
        Group g;
        bool spatial;
        float volume;
    };
    std::vector<Playing> playing;
    whorl::query<whorl::Entity, const whorl::audio::AudioSink&, const Group&, const whorl::audio::PlaybackSettings&>(
        world)
        .for_each([&](whorl::Entity e, const whorl::audio::AudioSink& s, const Group& g,
                      const whorl::audio::PlaybackSettings& p) {
            if (!s.finished()) playing.push_back({e, g, p.spatial, s.volume()});
        });
    const bool ready = std::ranges::any_of(playing, [&](const Playing& p) { return !p.spatial && p.g == w.group; });
    if (!w.changed_at) {
        if (w.frame > 1500) {
            exit_with(world, "no sound of the group ever played\n");
            w.changed_at = 0;
            return;
        }
        if (!ready || w.frame < 30) return;
        for (const auto& p : playing)
            if (p.spatial) {
                w.spatial.push_back(p.e);
                w.spatial_volume.push_back(p.volume);
            }
        // As the overlay's rows step: master to 50 %, effects to 40 %.
        auto& s = world.resource_mut<gs_client::Settings>();
        for (int i = 0; i < 5; ++i) gs_client::settings_step(s, gs_client::SettingsField::MasterVolume, -1);
        for (int i = 0; i < 6; ++i) gs_client::settings_step(s, gs_client::SettingsField::EffectsVolume, -1);
        w.changed_at = w.frame;
        return;
    }
    if (w.frame != *w.changed_at + 2) return;
    int checked = 0;
    for (const auto& p : playing) {
        if (p.spatial) continue;
        const float want = p.g == Group::MusicSound ? 0.5f : 0.2f;
        if (std::abs(p.volume - want) > 1e-4f)
            w.failures += fmt::format("a playing {} sound is at {}, not {}\n",
                                      p.g == Group::MusicSound ? "music" : "effects", p.volume, want);
        if (p.g == w.group) ++checked;
    }
    if (checked == 0) w.failures += "the sound playing at the change is gone\n";
    for (std::size_t i = 0; i < w.spatial.size(); ++i)
        if (const auto* s = world.get<whorl::audio::AudioSink>(w.spatial[i]); s && !s->finished() &&
                                                                          s->volume() != w.spatial_volume[i])
            w.failures += "a positional sound's volume changed\n";
    exit_with(world, w.failures);
}

// ---------------------------------------------------------------- a resize in Settings

// The Resolution row's "<" clicked once under a window manager: the window
// takes its new size with the whole of it, title bar included, on the screen
// (as the start-up fit places it), and the row then reads the size the
// window took. The server is asked where the frame lies (the manager moves
// it some time after the program asks); its waits are bounds of a hang only.
struct ResizeWatch {
    int screen_w = 0, screen_h = 0;
    int phase = 0;
    int wait = 0;
    std::optional<std::chrono::steady_clock::time_point> since;
    std::pair<std::uint32_t, std::uint32_t> before{0, 0};
    std::string failures;
};

std::optional<glm::vec2> resolution_back_button(whorl::World& world) {
    std::optional<glm::vec2> at;
    whorl::query<whorl::Entity, const gs_client::SettingsControl&, const whorl::ui::ComputedNode&>(world).for_each(
        [&](whorl::Entity e, const gs_client::SettingsControl& c, const whorl::ui::ComputedNode& n) {
            if (c.kind != gs_client::SettingsControl::Kind::Step || c.delta != -1 ||
                c.value != static_cast<std::uint8_t>(gs_client::SettingsField::Resolution))
                return;
            if (!n.laid_out || n.box.size.x <= 0.0f || !whorl::ui::node_shown(world, e)) return;
            at = n.box.min + n.box.size * 0.5f;
        });
    const auto* scale = world.get_resource<whorl::ui::UiScale>();
    if (at && scale) *at *= scale->value;
    return at;
}

std::string resolution_row(whorl::World& world) {
    std::string out;
    whorl::query<const whorl::ui::Text&, const gs_client::FieldValue&>(world).for_each(
        [&](const whorl::ui::Text& t, const gs_client::FieldValue& f) {
            if (f.field == gs_client::SettingsField::Resolution) out = t.value;
        });
    return out;
}

// Where the settings panel (the overlay's one child, its frame's picture
// stretched over it) leaves the window, with a margin a player sees the frame
// in; empty when it lies inside, or is not laid out yet (`laid_out`).
std::string panel_overflow(whorl::World& world, const whorl::gfx::PrimaryWindow& window, bool& laid_out) {
    laid_out = false;
    std::string out;
    const auto* scale = world.get_resource<whorl::ui::UiScale>();
    if (scale == nullptr || !(scale->value > 0.0f)) return out;
    const glm::vec2 size = glm::vec2(static_cast<float>(window.physical_width),
                                     static_cast<float>(window.physical_height)) / scale->value;
    constexpr float kMargin = 12.0f;  // layout units: 8 pixels in the smallest window
    whorl::query<const whorl::Children&, whorl::With<gs_client::SettingsScreen>>(world).for_each(
        [&](const whorl::Children& children) {
            if (children.entities.empty()) return;
            const auto* n = world.get<whorl::ui::ComputedNode>(children.entities.front());
            if (n == nullptr || !n->laid_out || n->box.size.y <= 0.0f) return;
            laid_out = true;
            const glm::vec2 lo = n->box.min, hi = n->box.max();
            if (lo.x < kMargin || lo.y < kMargin || hi.x > size.x - kMargin || hi.y > size.y - kMargin)
                out = fmt::format("the settings panel spans {:.0f},{:.0f} to {:.0f},{:.0f} in a window of {:.0f} x {:.0f}",
                                  lo.x, lo.y, hi.x, hi.y, size.x, size.y);
        });
    return out;
}

void resize_step(whorl::World& world) {
    auto& w = world.resource_mut<ResizeWatch>();
    const auto& window = world.resource<whorl::gfx::PrimaryWindow>();
    const auto now = std::chrono::steady_clock::now();
    const auto frame = [&] {
        return framed_display::frame_in(framed_display::read_command("xwininfo -root -tree"));
    };
    const auto placed = [&] { return framed_display::frame_fits(frame(), w.screen_w, w.screen_h); };
    const auto give_up = [&](const std::string& why) {
        w.failures += why + "\n";
        w.phase = 9;
        exit_with(world, w.failures);
    };
    if (!w.since) w.since = now;
    switch (w.phase) {
        case 0:
            // The start-up fit, frame included, and the overlay laid out.
            if (window.open && window.physical_width > 0 && placed() && resolution_back_button(world)) {
                // The start-up fit is the smallest window the screen gives:
                // the whole panel, frame and key list, fits in it.
                bool laid_out = false;
                const std::string overflow = panel_overflow(world, window, laid_out);
                if (!laid_out) break;
                if (!overflow.empty()) w.failures += overflow + " at start-up\n";
                w.before = {window.physical_width, window.physical_height};
                w.phase = 1;
            } else if (now - *w.since > std::chrono::seconds(60)) {
                give_up("the window was not placed on the screen at start-up, or the settings never showed");
            }
            break;
        case 1:
            if (window_clicks::click(world, w.wait, resolution_back_button(world))) {
                w.phase = 2;
                w.since = now;
            }
            break;
        case 2: {
            const auto asked = world.resource<gs_client::Settings>().resolution;
            if (w.since && now - *w.since > std::chrono::seconds(30))
                return give_up(fmt::format("the click left the settings at {} x {} and the window at {} x {}",
                                           asked.first, asked.second, window.physical_width,
                                           window.physical_height));
            if (asked == gs_client::Settings{}.resolution) break;  // the click is not in yet
            const auto want = whorl::gfx::fit_window_size({asked.first, asked.second}, window.usable);
            if (window.physical_width != want.width || window.physical_height != want.height) break;
            // The new size is in: the manager places the frame, then it stays.
            if (!placed()) {
                if (now - *w.since < std::chrono::seconds(3)) break;
                const auto f = frame();
                return give_up(f ? fmt::format("after the resize the frame lies at {},{} ({} x {}), off the {} x {} "
                                               "screen",
                                               (*f)[0], (*f)[1], (*f)[2], (*f)[3], w.screen_w, w.screen_h)
                                 : std::string("the window's frame is not found"));
            }
            w.phase = 3;
            w.since = now;
            break;
        }
        case 3: {
            // A second of the run's frames with the frame still placed.
            if (!placed()) {
                const auto f = frame();
                return give_up(f ? fmt::format("after the resize the frame moved to {},{} ({} x {}), off the screen",
                                               (*f)[0], (*f)[1], (*f)[2], (*f)[3])
                                 : std::string("the window's frame is not found"));
            }
            if (now - *w.since < std::chrono::seconds(1)) break;
            const std::string row = resolution_row(world);
            const std::string want = fmt::format("{} \u00d7 {}", window.physical_width, window.physical_height);
            if (row != want)
                w.failures += fmt::format("the Resolution row reads {:?} while the window is {} (it was {} x {})\n", row,
                                          want, w.before.first, w.before.second);
            bool laid_out = false;
            if (const std::string overflow = panel_overflow(world, window, laid_out); !overflow.empty())
                w.failures += overflow + " after the resize\n";
            w.phase = 9;
            exit_with(world, w.failures);
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------- the cases

int run_case(int which) {
    switch (which) {
        case 0:
            // A player's start (no automated option): the data loads on its thread.
            return play<&cover_step>("screens_cover", {"--title"}, CoverWatch{});
        case 1:
            return play<&cards_step>("screens_cards", {"--title"}, CardWatch{});
        case 2:
            return play<&aim_step>("screens_aim", {"--test-room", "--wield", "181040000", "--resolution", "1280x720", "--quality", "low"}, AimWatch{});
        default: return 2;
    }
}

class ScreensPlayed : public shot_runner::ShotSuite<int> {};

TEST_P(ScreensPlayed, AsThePlayerMeetsThem) {
    shot_runner::run_in_child([&] { return run_case(GetParam()); });
}

std::string case_name(const ::testing::TestParamInfo<int>& i) {
    static const char* const kNames[] = {"LoadingCoverFromStartToRun", "ClassCardsAPickAndTheTitleAgain", "CrossbowAimZoom"};
    return kNames[i.param];
}

INSTANTIATE_TEST_SUITE_P(Program, ScreensPlayed, ::testing::Values(0, 1, 2), case_name);

// The settings file's window mode, in a hidden window and a visible one.
class WindowMode : public shot_runner::ShotSuite<bool> {};

TEST_P(WindowMode, FollowsTheSettingAndTheOverlay) {
    const bool visible = GetParam();
    shot_runner::run_in_child([&] {
        shot_runner::Program p("screens_window");
        gs_client::Settings s;
        s.resolution = {1280, 720};
        s.window = gs_client::DisplayMode::Borderless;
        const fs::path file = p.scratch.path / "settings.json";
        if (!gs_client::save_settings(s, file)) return 2;
        // A picture asked for makes an automated run, whose window is hidden
        // unless it is asked to show.
        // Its picture is due long after the watch ends the run.
        std::vector<std::string> args{"--title",   "--settings", file.string(), "--profile", p.profile().string(),
                                      "--screenshot", (p.scratch.path / "window.png").string(), "--frames", "2000"};
        if (visible) args.push_back("--visible");
        if (!p.build(args)) return 2;
        WindowWatch watch;
        watch.visible = visible;
        watch.settings = file;
        p.app.insert_resource(std::move(watch));
        p.app.add_systems(whorl::PostFrame, whorl::sys<&window_step>());
        const int rc = p.app.run();
        if (rc == 0 && !p.app.world().get_resource<Verdict>()) {
            child_run::report("the program ended before the watch had checked the window\n");
            return 6;
        }
        return rc;
    });
}

INSTANTIATE_TEST_SUITE_P(Program, WindowMode, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "VisibleGoesFullScreen" : "HiddenStaysWindowed");
});

// The saved 1920 x 1080 stepped down once in Settings under a window
// manager: on a 1280 x 720 screen the window keeps its fitted size and must
// stay placed with its frame; on a 1920 x 1080 one it becomes 1600 x 900 and
// the Resolution row must say so.
class SettingsResize : public shot_runner::ShotSuite<const char*> {};

TEST_P(SettingsResize, KeepsTheFramedWindowOnTheScreenAndTheRowTrue) {
    int sw = 0, sh = 0;
    ASSERT_EQ(std::sscanf(GetParam(), "%dx%d", &sw, &sh), 2);
    // The display is the child's own, made and stopped inside it: the child
    // re-runs this test up to the run, and a server started before it would
    // be started twice and outlive the child.
    shot_runner::run_in_child([&] {
        framed_display::FramedDisplay display(GetParam());
        if (display.name.empty()) {
            child_run::report("Xvfb did not start (scripts/setup installs it)\n");
            return 2;
        }
        ::setenv("DISPLAY", display.name.c_str(), 1);
        ResizeWatch w;
        w.screen_w = sw;
        w.screen_h = sh;
        return play<&resize_step>("screens_resize", {"--title", "--settings-open"}, std::move(w));
    });
}

INSTANTIATE_TEST_SUITE_P(Program, SettingsResize, ::testing::Values("1280x720x24", "1920x1080x24"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == '1' && i.param[1] == '2' ? "Screen1280x720"
                                                                                       : "Screen1920x1080");
                         });

// A change of volume reaches the sounds already playing: the title's music
// and the test room's ambience loop (an effects sound). A player's start (no
// automated option), so that the program plays sound at all.
class PlayingVolume : public shot_runner::ShotSuite<bool> {};

TEST_P(PlayingVolume, FollowsTheSettings) {
    const bool music = GetParam();
    shot_runner::run_in_child([&] {
        VolumeWatch w;
        w.group = music ? gs_client::SoundGroup::MusicSound : gs_client::SoundGroup::EffectSound;
        return play<&volume_step>("screens_volume",
                    {music ? "--title" : "--test-room", "--resolution", "1280x720"}, std::move(w));
    });
}

INSTANTIATE_TEST_SUITE_P(Program, PlayingVolume, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "TitleMusic" : "RoomAmbience");
});

}  // namespace
}  // namespace gs_game
