// The dashboard over the world in the real program on the demo data root,
// under the X server of the tests: the HUD is always on top, so nothing of
// what lies behind the dashboard's plate (the first-person weapon, the
// world) shows through it. Two pictures of the test room, the view turned
// between them: inside the plate they are the same.
//
// The case runs the program in a process of its own (the data root resolves
// once per process); the pictures go to build/shots/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "effect_shot_marks.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
using shot_runner::kShots;

struct PlateShot {
    std::uint32_t frame = 0;
    std::uint32_t ready_frames = 0;
    std::optional<whorl::gfx::Image> first, turned;
    std::optional<whorl::ui::UiBox> plate;  // picture pixels
    bool asked_first = false, asked_turned = false;
    std::uint32_t turned_at = 0;
};

void keep(whorl::World& world, bool turned, const whorl::gfx::Image& image) {
    auto& s = world.resource_mut<PlateShot>();
    (turned ? s.turned : s.first) = image;
}

void ask(whorl::World& world, bool turned, const fs::path& file) {
    shot_runner::ask_picture(world, file, [turned](whorl::World& w, const whorl::gfx::Image& image) {
        keep(w, turned, image);
    });
}

// The dashboard's plate: the widest image of the game HUD.
std::optional<whorl::ui::UiBox> plate_box(whorl::World& world) {
    std::optional<whorl::ui::UiBox> out;
    whorl::query<const whorl::ui::ComputedNode&, whorl::With<gs_client::GameHud>, whorl::With<whorl::ui::ImageNode>>(
        world)
        .for_each([&](const whorl::ui::ComputedNode& n) {
            if (!n.laid_out || (out && out->size.x >= n.box.size.x)) return;
            out = n.box;
        });
    const auto* scale = world.get_resource<whorl::ui::UiScale>();
    if (out && scale) {
        out->min *= scale->value;
        out->size *= scale->value;
    }
    return out;
}

void plate_step(whorl::World& world) {
    auto& s = world.resource_mut<PlateShot>();
    ++s.frame;
    if (s.asked_turned) return;
    if (s.asked_first) {
        // The view turned a quarter; two frames on, the picture again.
        if (s.frame == s.turned_at + 2) {
            s.asked_turned = true;
            ask(world, true, kShots / "hud_plate_turned.png");
            effect_shot_marks::move_picture_to(world, 3);
        }
        return;
    }
    const auto* cover = world.get_resource<gs_client::EntryCover>();
    if (world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::TestRoom) return;
    if (cover != nullptr && (cover->cover || cover->waiting || cover->pending)) return;
    // The player in and the dashboard laid out; its frames wait for the loads
    // they started, so the room's models are in by then.
    const bool player = gs_client::local_player_entity(world).has_value();
    s.plate = plate_box(world);
    s.ready_frames = player && s.plate ? s.ready_frames + 1 : 0;
    if (s.ready_frames < 20) return;
    s.asked_first = true;
    ask(world, false, kShots / "hud_plate.png");
    world.resource_mut<gs_client::LookAngles>().yaw += 1.6f;
    s.turned_at = s.frame;
}

// Pixels of the box whose colour differs between the pictures.
int differing(const whorl::gfx::Image& a, const whorl::gfx::Image& b, const whorl::ui::UiBox& box) {
    int n = 0;
    const int w = static_cast<int>(a.width), h = static_cast<int>(a.height);
    const int x0 = std::max(0, static_cast<int>(std::ceil(box.min.x)) + 1);
    const int y0 = std::max(0, static_cast<int>(std::ceil(box.min.y)) + 1);
    const int x1 = std::min(w, static_cast<int>(box.max().x) - 1);
    const int y1 = std::min(h, static_cast<int>(box.max().y) - 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            const int d = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                          std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
            if (d > 6) ++n;
        }
    return n;
}

std::string plate_hides_what_lies_behind() {
    shot_runner::Program p("hud_plate");
    if (!p.build({"--test-room", "--resolution", "1280x720", "--quality", "low", "--frames", "3000", "--screenshot",
                  (kShots / "hud_plate_last.png").string(), "--profile", p.profile().string()}))
        return "the options do not parse\n";
    p.frames_wait_for_loads();
    p.app.insert_resource(PlateShot{});
    p.app.add_systems(whorl::PostFrame, whorl::sys<&plate_step>());
    p.app.run();
    const auto& s = p.app.world().resource<PlateShot>();
    child_run::Failures f;
    if (!f(s.asked_turned, "the test room's view never settled")) return f.text;
    if (!f(s.first && s.turned && s.plate, "a picture did not arrive")) return f.text;
    if (!f(s.first->width == s.turned->width && s.first->height == s.turned->height, "the pictures differ in size"))
        return f.text;
    // The view did turn: the pictures differ above the plate.
    whorl::ui::UiBox above = *s.plate;
    above.min.y = std::max(0.0f, s.plate->min.y - 200.0f);
    above.size.y = s.plate->min.y - above.min.y;
    const int world_changed = differing(*s.first, *s.turned, above);
    f(world_changed > 1000, fmt::format("the turn changed only {} pixels above the plate", world_changed));
    const int through = differing(*s.first, *s.turned, *s.plate);
    f(through <= 20, fmt::format("{} pixels inside the plate ({:.0f},{:.0f} {:.0f} x {:.0f}) changed with the view",
                                 through, s.plate->min.x, s.plate->min.y, s.plate->size.x, s.plate->size.y));
    std::cerr << fmt::format("{} pixels changed above the plate, {} inside it\n", world_changed, through);
    return f.text;
}

class HudOnTop : public shot_runner::ShotSuite<int> {};

TEST_P(HudOnTop, NothingShowsThroughTheDashboard) { child_run::expect_no_failures(&plate_hides_what_lies_behind); }

INSTANTIATE_TEST_SUITE_P(Program, HudOnTop, ::testing::Values(0), [](const ::testing::TestParamInfo<int>&) {
    return std::string("PlateOverTheTestRoom");
});

}  // namespace
}  // namespace gs_game
