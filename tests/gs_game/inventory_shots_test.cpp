// The Tab inventory window as the program draws it at the two common screen
// sizes, under the X server of the tests: opened with Tab in a run, each of
// the nine worn-slot boxes keeps its 48 x 48 (a long label wraps beside it
// rather than squeezing it), each label lies on its own row right of its box,
// inside the slot column (clear of the bag grid), no two of them overlap, and
// each label shows as light text on the picture.
//
// Each case runs the program in a process of its own; the pictures go to
// build/shots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "effect_shot_marks.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_game {
namespace {

using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

// read_layout finds the labels by these exact strings, and the test wants as many labels as this
// array holds. A label reworded in the window therefore has to be reworded here too, or it counts
// as missing.
constexpr const char* kLabels[] = {"Main hand", "Off hand", "Head", "Chest", "Hands",
                                   "Legs",      "Feet",     "Set 2 main hand", "Set 2 off hand"};

// Edges in layout pixels, as the layout gives them; only light_in turns them into picture pixels.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box box_of(const whorl::ui::ComputedNode& n) {
    return {n.box.min.x, n.box.min.y, n.box.max().x, n.box.max().y};
}
// The comparisons are strict, so boxes that merely touch do not overlap: a row ending at y 50 and
// the next one starting at y 50 pass.
bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// One label with the boxes it is judged against: its own text node, the row that is its parent,
// and the slot box that is its sibling. A box that was not found stays all zero, and a zero slot
// then fails the 48 x 48 check.
struct Label {
    std::string text;
    Box box, row, slot;
};

// The state of one run, kept as a resource: open_step advances it each frame, the picture's
// callback fills in `picture`, and the test reads the rest after the program has ended.
struct Opened {
    std::string name;
    std::uint32_t frame = 0, ready = 0, opened_at = 0;
    int step = 0;
    std::vector<Label> labels;
    Box slot_column, grid;
    float scale = 1.0f;  // picture pixels per layout pixel
    std::optional<whorl::gfx::Image> picture;
    std::size_t shown_items = 0, owned_items = 0;
    bool done = false;
};

// Starts from each text node and goes up to its row and column, then down to the row's other
// children for the slot box. A text without a parent is passed over, since it has no row to be
// measured against.
void read_layout(whorl::World& world, Opened& o) {
    o.labels.clear();
    whorl::query<whorl::Entity, const whorl::ui::Text&, const whorl::ui::ComputedNode&>(world).for_each(
        [&](whorl::Entity e, const whorl::ui::Text& t, const whorl::ui::ComputedNode& n) {
            if (std::find(std::begin(kLabels), std::end(kLabels), t.value) == std::end(kLabels)) return;
            const auto* parent = world.get<whorl::Parent>(e);
            if (parent == nullptr) return;
            Label l{t.value, box_of(n), {}, {}};
            if (const auto* row = world.get<whorl::ui::ComputedNode>(parent->entity)) l.row = box_of(*row);
            // Each label writes the column anew, so the last one found decides; the check at the
            // end takes it that all the labels share one column.
            if (const auto* column = world.get<whorl::Parent>(parent->entity))
                if (const auto* c = world.get<whorl::ui::ComputedNode>(column->entity)) o.slot_column = box_of(*c);
            if (const auto* kids = world.get<whorl::Children>(parent->entity))
                for (whorl::Entity k : kids->entities)
                    if (world.has<gs_client::SlotBox>(k))
                        if (const auto* s = world.get<whorl::ui::ComputedNode>(k)) l.slot = box_of(*s);
            o.labels.push_back(l);
        });
    if (const auto* scale = world.get_resource<whorl::ui::UiScale>()) o.scale = scale->value;
    // Every item the hero owns has a box that shows it.
    o.shown_items = 0;
    whorl::query<const gs_client::InvItem&>(world).for_each([&](const gs_client::InvItem&) { ++o.shown_items; });
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto hero = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    const auto* inv = hero ? world.get<gs_sim::Inventory>(*hero) : nullptr;
    // Without a hero or an inventory this is 0, which the test refuses.
    o.owned_items = inv ? inv->bag.size() + inv->worn.size() : 0;
    whorl::query<const gs_client::BagGrid&, const whorl::ui::ComputedNode&>(world).for_each(
        [&](const gs_client::BagGrid&, const whorl::ui::ComputedNode& n) { o.grid = box_of(n); });
}

// Steps: 0 waits for the run and presses Tab, 1 lets Tab go, 2 measures and asks for the picture,
// 3 waits for it and ends the program.
void open_step(whorl::World& world) {
    auto& o = world.resource_mut<Opened>();
    ++o.frame;
    if (o.done) return;
    // Bounds every wait below, the one for the picture included; the exit code 3 reaches the test
    // as the result of the run.
    if (o.frame > 4000) {
        o.done = true;
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::error(3));
        return;
    }
    auto& input = world.resource_mut<InjectedInput>();
    switch (o.step) {
        case 0: {
            const auto* cover = world.get_resource<gs_client::EntryCover>();
            const bool covered = cover == nullptr || cover->cover || cover->waiting || cover->pending;
            if (world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::Run || covered ||
                !effect_shot_marks::pipelines_ready(world)) {
                // The count starts over, so the frames before Tab have to be ready ones in a row:
                // four ready and one covered begin again at 0.
                o.ready = 0;
                break;
            }
            if (++o.ready < 5) break;
            input.events.emplace_back(InjectedInput::Key{KeyCode::Tab, true});
            o.step = 1;
            break;
        }
        // The release goes in one frame after the press, so that the two are not handed over
        // together.
        case 1:
            input.events.emplace_back(InjectedInput::Key{KeyCode::Tab, false});
            o.opened_at = o.frame;
            o.step = 2;
            break;
        case 2: {
            // Gives the window time to be built and laid out: with Tab released on frame 100, the
            // boxes are read on frame 110.
            if (o.frame < o.opened_at + 10) break;
            // Measured in the same step that asks for the picture, so that the boxes match the
            // pixels light_in looks at.
            read_layout(world, o);
            shot_runner::ask_picture(world, shot_runner::kShots / fmt::format("inventory_{}.png", o.name),
                                     [](whorl::World& w, const whorl::gfx::Image& image) { w.resource_mut<Opened>().picture = image; });
            o.step = 3;
            break;
        }
        case 3:
            if (!o.picture) break;
            o.done = true;
            world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
            break;
        default: break;
    }
}

// Pixels of the box (layout pixels, drawn `scale` times as large) whose
// brightest channel passes `at_least`.
int light_in(const whorl::gfx::Image& p, Box b, float scale, int at_least) {
    // At scale 1.5 a label from x 100 to 180 is looked for at 150 to 270 in the picture.
    b = {b.x0 * scale, b.y0 * scale, b.x1 * scale, b.y1 * scale};
    int n = 0;
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    // Clamped to the picture, so a box partly outside it reads no pixel out of range and one
    // wholly outside counts 0.
    for (int y = std::max(0, static_cast<int>(b.y0)); y < std::min(h, static_cast<int>(b.y1)); ++y)
        for (int x = std::max(0, static_cast<int>(b.x0)); x < std::min(w, static_cast<int>(b.x1)); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            // The brightest channel decides, so tinted text counts as well: 130, 40, 40 passes a
            // limit of 120.
            if (std::max({p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]}) >= at_least) ++n;
        }
    return n;
}

struct Size {
    std::string name;
    std::string resolution;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const Size& k, std::ostream* os) { *os << k.name; }

class InventoryShots : public shot_runner::ShotSuite<Size> {};

TEST_P(InventoryShots, EachWornSlotLabelStandsClearOnItsRow) {
    const Size& c = GetParam();
    // The returned number tells how the child ended: 2 the options did not parse, 3 open_step gave
    // up, 4 no picture, 5 failed checks, 0 all well.
    shot_runner::run_in_child([&c] {
        shot_runner::Program p("inventory_" + c.name);
        if (!p.build({"--play-map", "castle", "--start-at", "200,500,90,0", "--peaceful", "--resolution",
                      c.resolution, "--profile", p.profile().string()}))
            return 2;
        Opened opened;
        opened.name = c.name;
        p.app.insert_resource(std::move(opened));
        p.app.insert_resource(InjectedInput{});
        p.app.add_systems(whorl::PostFrame, whorl::sys<&open_step>());
        const int rc = p.app.run();
        if (rc != 0) return rc;
        const auto& o = p.app.world().resource<Opened>();
        child_run::Failures f;
        // Leaves here because light_in below reads the picture; the checks after this one add up,
        // so one run reports them all.
        if (!f(o.picture.has_value(), "the picture did not arrive")) return (child_run::report(f.text), 4);
        // The first half keeps an empty inventory, 0 shown of 0 owned, from passing.
        f(o.owned_items > 0 && o.shown_items == o.owned_items,
          fmt::format("the window shows {} of the hero's {} items", o.shown_items, o.owned_items));
        f(o.labels.size() == std::size(kLabels), fmt::format("{} slot labels found", o.labels.size()));
        for (std::size_t i = 0; i < o.labels.size(); ++i) {
            const Label& l = o.labels[i];
            std::cerr << fmt::format("{}: '{}' at [{:.0f},{:.0f} - {:.0f},{:.0f}], row [{:.0f} - {:.0f}]\n", c.name,
                                     l.text, l.box.x0, l.box.y0, l.box.x1, l.box.y1, l.row.y0, l.row.y1);
            f(l.box.x1 > l.box.x0 && l.box.y1 > l.box.y0, l.text + " has no size");
            // Half a pixel is allowed for rounding: a width of 47.6 passes, 47.4 does not.
            f(std::abs(l.slot.x1 - l.slot.x0 - 48.0f) < 0.5f && std::abs(l.slot.y1 - l.slot.y0 - 48.0f) < 0.5f,
              fmt::format("the {} box is {:.0f} x {:.0f}", l.text, l.slot.x1 - l.slot.x0, l.slot.y1 - l.slot.y0));
            f(l.box.y0 >= l.row.y0 - 0.5f && l.box.y1 <= l.row.y1 + 0.5f, l.text + " spills out of its row");
            f(l.box.x0 >= l.slot.x1, l.text + " lies over its slot box");
            // With no bag grid found, `grid.x0` stays 0 and this fails rather than passing
            // unchecked.
            f(l.box.x1 <= o.slot_column.x1 + 0.5f && l.box.x1 <= o.grid.x0, l.text + " reaches the bag grid");
            // Starting at i + 1 compares each pair once and no label with itself.
            for (std::size_t j = i + 1; j < o.labels.size(); ++j)
                f(!overlap(l.box, o.labels[j].box), l.text + " overlaps " + o.labels[j].text);
            // Drawn: light glyph pixels inside the label's box.
            f(light_in(*o.picture, l.box, o.scale, 120) >= 10, l.text + " does not show on the picture");
        }
        child_run::report(f.text);
        return f.text.empty() ? 0 : 5;
    });
}

// The short name also goes into the profile's and the picture's names, so it has to differ between
// the sizes.
INSTANTIATE_TEST_SUITE_P(Inventory, InventoryShots,
                         ::testing::Values(Size{"720p", "1280x720"}, Size{"1080p", "1920x1080"}),
                         [](const ::testing::TestParamInfo<Size>& param) { return param.param.name; });

}  // namespace
}  // namespace gs_game
