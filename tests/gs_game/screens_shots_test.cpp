// The screens' pictures, drawn by the program on the demo data root under
// the X server of the tests: each picture is the program with its options
// and, where no option reaches the screen, menu actions pushed at set frames
// as the buttons push them. They are written to build/shots/.
//
// The data root resolves once per process, so every picture is taken in a
// process of its own (a re-run of this binary for that case alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "support/child_run.hpp"
#include <unistd.h>
#include "whorl/state.hpp"
#include "gs_game/devtools.hpp"
#include "gs_game/startup.hpp"
#include "shot_runner.hpp"
#include "gs_sim/core/inventory.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/physics/physics.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include <algorithm>
#include <cmath>
#include <optional>

namespace gs_game {
namespace {

namespace fs = std::filesystem;
using gs_client::MenuAction;

using shot_runner::kShots;

// Menu actions to push, by frame.
struct ShotScript {
    std::vector<std::pair<std::uint32_t, MenuAction>> steps;
    bool pause_on_run = false;
    // A hit on the local player at this frame from 3 m at his left (9 o'clock).
    std::optional<std::uint32_t> hit_at = std::nullopt;
    std::uint32_t frame = 0;
    // Where a hit the simulation itself lands on the local player is noted.
    fs::path hits_file;
    // The picture waits for the result screen (the run's entry cover waits
    // on the frame rate, up to 20 s, so no frame count is sure to pass it).
    bool shot_on_result = false;
};

// The file beside a picture that notes the simulation's own hits on the
// local player up to the picture's frame.
fs::path hits_file_of(const std::string& picture) { return kShots / (picture + ".hits.txt"); }

// The attacker of the hit a case injects; not one of the simulation's own.
constexpr gs_sim::SimId kInjectedAttacker{900001};

void inject_hit_from_the_left(whorl::World& world) {
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    auto& index = world.resource_mut<gs_sim::SimIndex>();
    const auto e = id ? index.get(*id) : std::nullopt;
    const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
    if (p == nullptr) return;
    const float yaw = world.resource<gs_client::LookAngles>().yaw - 1.5707964f;
    const gs_sim::SimId attacker = kInjectedAttacker;
    const auto a = world.spawn(attacker, whorl::physics::Position{p->value + glm::vec3(std::cos(yaw), std::sin(yaw), 0.0f) * 300.0f});
    index.insert(attacker, a);
    // Handed to the frame's events as the simulation's own.
    world.resource_mut<gs_sim::SimEvents>().push(gs_sim::SimEvent::hit(false, false, 0, 0, attacker, *id, 1.0, 100.0));
}

// In the frame's last stage, when the frame's events are those the HUD drew.
void note_sim_hits(whorl::World& world) {
    const auto& s = world.resource<ShotScript>();
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto* events = world.get_resource<gs_client::FrameEvents>();
    if (!id || events == nullptr) return;
    for (const auto& ev : events->events) {
        if (ev.kind != gs_sim::SimEventKind::Hit || ev.hit_target() != *id) continue;
        if (ev.hit_attacker() == *id || ev.hit_attacker() == kInjectedAttacker) continue;
        std::ofstream(s.hits_file, std::ios::app) << "hit at frame " << s.frame << "\n";
    }
}

void shot_script_step(whorl::World& world) {
    auto& s = world.resource_mut<ShotScript>();
    ++s.frame;
    for (const auto& [at, action] : s.steps)
        if (at == s.frame) world.resource_mut<gs_client::PendingAction>().action = action;
    if (s.hit_at && *s.hit_at == s.frame) inject_hit_from_the_left(world);
    if (auto* job = world.get_resource_mut<ScreenshotJob>(); job != nullptr && s.shot_on_result && !job->taken &&
        world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::Result)
        job->target_frame = std::max(job->target_frame, job->frame_counter + 30);
    if (s.pause_on_run && world.resource<whorl::State<gs_client::Screen>>().current == gs_client::Screen::Run &&
        !world.resource<gs_client::EntryCover>().waiting && world.resource<gs_client::LocalPlayer>().id) {
        // Abandoning is offered by the pause overlay.
        s.pause_on_run = false;
        world.resource_mut<gs_client::Paused>().on = true;
        s.steps.emplace_back(s.frame + 3, MenuAction::of(MenuAction::Abandon));
    }
}

// A Fighter with 200 gold, a worn sword and a few things in the backpack.
fs::path write_stash_profile(const fs::path& dir) {
    gs_sim::Profile p = gs_sim::profile_new();
    p.career = gs_sim::EnRoleCareerType::from_number(2);
    p.gold = 200;
    auto item = [](std::uint32_t uid, std::int32_t id, std::uint16_t count, int rarity) {
        gs_sim::ItemInstance i;
        i.uid = uid;
        i.item.item_id = id;
        i.item.rarity = gs_sim::EnItemRarity::from_number(rarity);
        i.count = count;
        return i;
    };
    p.character.worn.emplace(gs_sim::EnItemWearingPart::from_number(1), item(1, gs_demo::kDemoSword, 1, 5));
    p.character.bag.push_back({item(2, 100013, 3, 2), 0, 0});
    p.character.bag.push_back({item(3, gs_demo::kDemoShield, 1, 2), 1, 0});
    p.character.bag.push_back({item(4, gs_demo::kDemoBurstFlask, 2, 2), 3, 0});
    p.stash.bag.push_back({item(5, gs_demo::kDemoArmour, 1, 3), 0, 0});
    p.stash.bag.push_back({item(6, 100017, 2, 2), 2, 0});
    const fs::path path = dir / "profile.json";
    if (auto r = gs_sim::profile_save(p, path); !r) std::cerr << r.error().chain() << "\n";
    return path;
}

struct ShotCase {
    const char* file;
    std::vector<std::string> args;
    std::vector<std::pair<std::uint32_t, MenuAction>> steps;
    bool stash_profile = false;
    bool pause_on_run = false;
    std::optional<std::uint32_t> hit_at = std::nullopt;
    // The program's clocks advance a 60th of a second a frame: what the
    // picture shows is then reached after as many frames on a loaded machine
    // as on an idle one (the entry cover lifts after quiet frames of the run's
    // own clock, which a slow software renderer never gives on the wall clock).
    bool fixed_clock = false;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const ShotCase& k, std::ostream* os) { *os << k.file; }

int take(const ShotCase& k) {
    shot_runner::Program p("shots");
    std::vector<std::string> args = k.args;
    // The smallest window the settings offer: the checks' counts scale with it.
    if (std::ranges::find(args, "--resolution") == args.end())
        args.insert(args.end(), {"--resolution", "1280x720"});
    args.insert(args.end(), {"--screenshot", (kShots / k.file).string()});
    // The profile is the case's own, so no run of the program changes the demo's.
    args.insert(args.end(), {"--profile", (k.stash_profile ? write_stash_profile(p.scratch.path) : p.profile()).string()});
    if (!p.build(args)) return 2;
    // A picture at a set frame: each frame waits for the loads it started,
    // so the screens' images and the models are in by that frame on a loaded
    // machine as on an idle one.
    if (k.fixed_clock)
        p.fixed_clock(whorl::Duration::from_nanos(16'666'667));
    else
        p.frames_wait_for_loads();
    p.app.insert_resource(ShotScript{k.steps, k.pause_on_run, k.hit_at, 0, hits_file_of(k.file), k.pause_on_run});
    p.app.add_systems(whorl::PreFrame, whorl::sys<&shot_script_step>());
    p.app.add_systems(whorl::Last, whorl::sys<&note_sim_hits>());
    return p.app.run();
}

class ScreenShots : public shot_runner::ShotSuite<ShotCase> {};

// Colours of the screens: the gold of frames and headings, the pale text,
// the red of the death verdict and the health orb, any strong colour.
bool gold(const unsigned char* c) { return c[0] > 150 && c[1] > 110 && c[2] < 150 && c[0] > c[2] + 50; }
bool light(const unsigned char* c) { return c[0] > 170 && c[1] > 170 && c[2] > 150; }
bool reddish(const unsigned char* c) { return c[0] > 150 && c[1] < 80 && c[2] < 80; }
bool saturated(const unsigned char* c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 80;
}
bool dark(const unsigned char* c) { return c[0] < 20 && c[1] < 20 && c[2] < 20; }
bool lit(const unsigned char* c) { return c[0] + c[1] + c[2] > 120; }

// A drawn frame has many colours: a blank or cleared one has one or two.
int colours(const shot_runner::Picture& pic) {
    std::vector<bool> seen(1 << 15, false);
    int n = 0;
    for (int y = 0; y < pic.h; y += 2)
        for (int x = 0; x < pic.w; x += 2) {
            const auto* c = pic.at(x, y);
            const int key = (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3);
            if (!seen[static_cast<std::size_t>(key)]) {
                seen[static_cast<std::size_t>(key)] = true;
                ++n;
            }
        }
    return n;
}

// What each screen must show where it shows it: boxes are fractions of the
// picture, and pixel counts are those of a 1920x1080 picture, scaled to the
// picture's area (the screens scale with the window; small text keeps fewer
// of its pixels, so its counts leave room for the smallest window).
void check_screen(const std::string& name, const shot_runner::Picture& pic, bool hit_by_sim) {
    const int all = pic.w * pic.h;
    const double area = static_cast<double>(all) / (1920.0 * 1080.0);
    const auto scaled = [&](int full_hd) { return static_cast<int>(full_hd * area); };
    EXPECT_GE(colours(pic), 24) << "a blank frame";
    auto at_least = [&](float x0, float y0, float x1, float y1, auto test, int want, const char* what) {
        const int got = pic.count(x0, y0, x1, y1, test);
        EXPECT_GE(got, scaled(want)) << what << " (" << got << " pixels)";
    };
    auto at_most = [&](float x0, float y0, float x1, float y1, auto test, int most, const char* what) {
        const int got = pic.count(x0, y0, x1, y1, test);
        EXPECT_LE(got, scaled(most)) << what << " (" << got << " pixels)";
    };
    if (name == "loading.png") {
        // The first frame: the cover over the whole window, its line in the middle.
        EXPECT_GE(pic.count(0.0f, 0.0f, 1.0f, 1.0f, dark), all * 95 / 100) << "the cover is not whole";
        at_least(0.38f, 0.46f, 0.62f, 0.54f, light, 800, "no \"Loading game data...\" line");
        at_most(0.0f, 0.0f, 1.0f, 0.4f, lit, 0, "something shows above the cover's line");
        at_most(0.0f, 0.6f, 1.0f, 1.0f, lit, 0, "something shows below the cover's line");
    } else if (name == "title.png") {
        at_least(0.26f, 0.08f, 0.74f, 0.21f, gold, 2000, "no banner frame");
        at_least(0.3f, 0.09f, 0.7f, 0.2f, light, 8000, "the banner shows no name");
        at_least(0.42f, 0.28f, 0.58f, 0.53f, light, 300, "no button texts");
        at_most(0.0f, 0.56f, 1.0f, 1.0f, saturated, 200, "class cards on the title");
    } else if (name == "class_pick.png") {
        at_least(0.42f, 0.28f, 0.58f, 0.53f, light, 300, "no title buttons above the cards");
        at_least(0.14f, 0.59f, 0.86f, 0.92f, saturated, 15000, "no class cards");
        at_least(0.4f, 0.54f, 0.6f, 0.59f, light, 300, "no \"Choose your class\"");
    } else if (name == "stash.png") {
        at_least(0.17f, 0.11f, 0.84f, 0.16f, light, 1000, "no summary line");
        at_least(0.06f, 0.42f, 0.3f, 0.5f, saturated, 3000, "no backpack items");
        at_least(0.42f, 0.27f, 0.5f, 0.4f, saturated, 3000, "no stash items");
        at_least(0.75f, 0.27f, 0.94f, 0.45f, saturated, 1000, "no merchant goods");
        at_least(0.3f, 0.81f, 0.7f, 0.86f, light, 250, "no bottom buttons");
    } else if (name == "settings.png") {
        // The panel stands clear of the window's edges: its heading below the top.
        at_least(0.42f, 0.09f, 0.58f, 0.16f, gold, 1500, "no heading");
        at_least(0.52f, 0.12f, 0.78f, 0.9f, light, 3000, "no key list");
        at_least(0.31f, 0.08f, 0.52f, 0.34f, light, 800, "no value rows");
        at_most(0.0f, 0.0f, 0.18f, 1.0f, light, 100, "the overlay leaks to the sides");
        // The panel's background stretches over the panel: no corner piece
        // of it grows over the rows (the frame's darker gold).
        const auto corner_piece = [](const unsigned char* c) {
            return std::abs(c[0] - 98) < 14 && std::abs(c[1] - 80) < 14 && std::abs(c[2] - 48) < 14;
        };
        at_most(0.2f, 0.02f, 0.3f, 0.2f, corner_piece, 2000, "a corner piece over the panel's top left");
        at_most(0.7f, 0.8f, 0.8f, 0.97f, corner_piece, 2000, "a corner piece over the panel's bottom right");
    } else if (name == "pause_test_room.png") {
        at_least(0.44f, 0.37f, 0.56f, 0.43f, gold, 1000, "no \"Paused\"");
        at_least(0.41f, 0.45f, 0.59f, 0.63f, light, 300, "no overlay buttons");
        at_least(0.0f, 0.2f, 0.3f, 0.8f, lit, 50000, "no room behind the overlay");
    } else if (name == "entry_cover.png") {
        EXPECT_GE(pic.count(0.0f, 0.0f, 1.0f, 1.0f, dark), all * 9 / 10) << "the cover is not dark";
        at_least(0.34f, 0.46f, 0.66f, 0.53f, light, 1500, "no \"Entering ...\" line");
    } else if (name == "hud_test_room.png" || name == "hit_mark.png") {
        at_least(0.46f, 0.82f, 0.54f, 0.97f, reddish, 3000, "no health orb");
        at_least(0.26f, 0.85f, 0.74f, 1.0f, gold, 2000, "no dashboard plate");
        at_least(0.0f, 0.92f, 0.15f, 0.99f, light, 300, "no skill text lower left");
        at_least(0.9f, 0.95f, 1.0f, 0.99f, light, 100, "no belt text lower right");
        // The mark's red: the room's orange bricks have three times less
        // red over green and blue.
        const auto mark = [](const unsigned char* c) { return c[0] > 120 && c[0] > 3 * c[1] && c[0] > 3 * c[2]; };
        if (name == "hit_mark.png") {
            // An arc on the attacker's side, a third of the way in from the left.
            at_least(0.25f, 0.3f, 0.36f, 0.7f, mark, 3000, "no hit mark on the left");
            // The view above the dashboard stays visible around it.
            at_most(0.0f, 0.0f, 1.0f, 0.82f, mark, 1920 * 1080 / 20, "the hit mark hides the view");
        } else {
            // The room is peaceful: nothing but the hit mark's own picture
            // strikes the player, at whatever frame rate.
            EXPECT_FALSE(hit_by_sim) << "the peaceful room's player was hit";
            at_most(0.25f, 0.3f, 0.36f, 0.7f, mark, 300, "a hit mark without a hit");
        }
    } else if (name == "result.png") {
        at_least(0.38f, 0.35f, 0.62f, 0.43f, reddish, 3000, "no red verdict");
        at_least(0.2f, 0.32f, 0.8f, 0.47f, gold, 1500, "no verdict frame");
        at_least(0.42f, 0.63f, 0.58f, 0.68f, light, 90, "no Continue button");
    } else {
        // The world views: a scene, not a cleared screen.
        EXPECT_GE(colours(pic), 200) << "no scene";
    }
}

TEST_P(ScreenShots, IsDrawn) {
    const ShotCase& k = GetParam();
    fs::remove(kShots / k.file);
    fs::remove(hits_file_of(k.file));
    shot_runner::run_in_child([&] { return take(k); });
    const auto pic = shot_runner::load_picture(kShots / k.file);
    ASSERT_TRUE(pic) << k.file;
    check_screen(k.file, *pic, fs::exists(hits_file_of(k.file)));
}

using A = MenuAction;
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenShots,
    ::testing::Values(
        ShotCase{"loading.png", {"--title", "--frames", "1"}, {}},
        ShotCase{"title.png", {"--title", "--frames", "20"}, {}},
        ShotCase{"class_pick.png", {"--title", "--frames", "20"}, {{5, A::of(A::Play)}}},
        ShotCase{"stash.png", {"--title", "--frames", "24"}, {{5, A::of(A::Play)}}, true},
        ShotCase{"settings.png", {"--title", "--settings-open", "--frames", "20"}, {}},
        ShotCase{"pause_test_room.png", {"--test-room", "--pause-at", "1", "--frames", "30"}, {}},
        ShotCase{"entry_cover.png", {"--title", "--frames", "12"}, {{5, A::of(A::Play)}, {9, A::of(A::EnterCrypt)}}, true},
        ShotCase{"hud_test_room.png", {"--test-room", "--peaceful", "--loadout", "Whirlwind,Charge", "--frames", "40"}, {}},
        ShotCase{"hit_mark.png", {"--test-room", "--frames", "32"}, {}, false, false, 30, true},
        // A scene is all its picture must show: the smallest window, at low quality.
        ShotCase{"world_run.png",
                 {"--title", "--play-map", "crypt", "--run-seconds", "600", "--resolution", "1280x720", "--quality", "low",
                  "--frames", "300"},
                 {{5, A::of(A::Play)}, {9, A::of(A::EnterCrypt)}}, true, false, std::nullopt, true},
        ShotCase{"world_map_top.png", {"--map", "01", "--map-top", "--frames", "30"}, {}},
        ShotCase{"world_topdown.png", {"--dungeon", "7", "--topdown", "1", "--run-seconds", "600", "--frames", "60"}, {}},
        ShotCase{"result.png", {"--title", "--frames", "400"}, {{5, A::of(A::Play)}, {9, A::of(A::EnterCrypt)}}, true,
                 true}),
    [](const ::testing::TestParamInfo<ShotCase>& param) {
        std::string n = param.param.file;
        return n.substr(0, n.find('.'));
    });

// The saved window size is larger than the display (the suite's X screen is
// 1920x1080): the window gets the largest size of that shape that fits, and
// the settings file keeps the size the player chose.
TEST(WindowOnTheDisplay, NeverLargerThanTheDisplayAndTheSavedSizeKept) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's pictures are the plain build's";
#endif
    if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    const fs::path shot = kShots / "window_fit.png";
    const fs::path settings = fs::temp_directory_path() / ("gs_window_fit_" + std::to_string(::getpid()) + ".json");
    gs_client::Settings big;
    big.resolution = {2560, 1440};
    ASSERT_TRUE(gs_client::save_settings(big, settings).has_value());
    fs::remove(shot);
    shot_runner::run_in_child([&] {
        shot_runner::Program p("window_fit");
        if (!p.build({"--title", "--frames", "12", "--settings", settings.string(), "--profile",
                      p.profile().string(), "--screenshot", shot.string()}))
            return 2;
        return p.app.run();
    });
    auto pic = shot_runner::load_picture(shot);
    ASSERT_TRUE(pic);
    EXPECT_LE(pic->w, 1920);
    EXPECT_LE(pic->h, 1080);
    EXPECT_EQ(pic->w * 9, pic->h * 16) << pic->w << "x" << pic->h << ": the shape is kept";
    EXPECT_EQ(gs_client::load_settings(settings).resolution, big.resolution) << "the saved size is kept";
    fs::remove(settings);
}

}  // namespace
}  // namespace gs_game
