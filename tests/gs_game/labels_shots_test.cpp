// World labels and the loading cover as the program shows them on the demo
// data root, under the X server of the tests:
// - a portal's name hangs over the portal: the picture differs from the same
//   frame drawn without labels near the label's projected point, and not in
//   the top-left corner, where labels without a place would sit;
// - a ground item's name is shown over the item while it lies within its
//   distance, and goes with the item when the item is picked up;
// - the loading cover counts the monster models while they load.
//
// Each case runs the program in a process of its own (the data root resolves
// once per process); the pictures go to build/shots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "effect_shot_marks.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/loading_screen.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_game/devtools.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/ui/world_anchor.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
using gs_client::WorldLabel;
using shot_runner::kShots;

// The label's point in simulation centimetres.
std::optional<glm::vec3> label_point(whorl::World& world, const WorldLabel& label) {
    glm::vec3 base{0.0f};
    if (label.follow) {
        const auto e = world.resource<gs_sim::SimIndex>().get(*label.follow);
        const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
        if (p == nullptr) return std::nullopt;
        base = p->value;
    }
    return base + label.offset;
}

std::optional<glm::vec3> camera_point(whorl::World& world) {
    std::optional<glm::vec3> at;
    whorl::query<const whorl::GlobalTransform&, whorl::With<gs_client::PlayerCamera>>(world).for_each(
        [&](const whorl::GlobalTransform& g) {
            const glm::vec3 v = g.translation();
            at = glm::vec3(v.x, v.z, v.y) * 100.0f;
        });
    return at;
}

bool entry_cover_up(whorl::World& world) {
    const auto* cover = world.get_resource<gs_client::EntryCover>();
    return cover != nullptr && (cover->cover.has_value() || cover->waiting || cover->pending);
}

// ---------------------------------------------------------------- the portal's name

struct PortalShot {
    std::uint32_t frame = 0;
    std::uint32_t shown_frames = 0;
    std::optional<glm::vec2> mark;  // the label's point on the picture
    std::string text;
    std::optional<whorl::gfx::Image> with, without;
    bool asked_with = false, asked_without = false;
    bool hide = false;
    std::uint32_t hidden_at = 0;
};

void keep_image(whorl::World& world, bool labels_shown, const whorl::gfx::Image& image) {
    auto& s = world.resource_mut<PortalShot>();
    (labels_shown ? s.with : s.without) = image;
}

void ask_picture(whorl::World& world, bool labels_shown, const fs::path& file) {
    shot_runner::ask_picture(world, file, [labels_shown](whorl::World& w, const whorl::gfx::Image& image) {
        keep_image(w, labels_shown, image);
    });
}

// After the labels are placed for the frame: once the portal's label has been
// shown for a while, the picture with it; the frame after, every label hidden
// and the picture again.
void portal_shot_step(whorl::World& world) {
    auto& s = world.resource_mut<PortalShot>();
    ++s.frame;
    if (s.hide) {
        // Two frames on, so that the frame drawn has no label left.
        if (!s.asked_without && s.frame >= s.hidden_at + 2) {
            s.asked_without = true;
            ask_picture(world, false, kShots / "labels_portal_bare.png");
            // The program's own picture, after ours, ends the run.
            effect_shot_marks::move_picture_to(world, 3);
        }
        return;
    }
    if (s.asked_with) {
        // The same frame again without labels: the label entities go.
        for (const whorl::Entity e : whorl::query<whorl::Entity, whorl::With<WorldLabel>>(world).entities())
            world.despawn(e);
        s.hide = true;
        s.hidden_at = s.frame;
        return;
    }
    if (world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::Run) return;
    if (entry_cover_up(world) || !effect_shot_marks::pipelines_ready(world)) return;
    bool shown = false;
    whorl::query<const WorldLabel&, const whorl::ui::Text&, const whorl::Visibility&,
                 whorl::With<gs_client::PortalMarker>>(world)
        .for_each([&](const WorldLabel& label, const whorl::ui::Text& text, const whorl::Visibility& v) {
            if (v == whorl::Visibility::Hidden) return;
            const auto p = label_point(world, label);
            if (!p) return;
            const auto vp = effect_shot_marks::view_projection(world);
            const auto* pw = world.get_resource<whorl::gfx::PrimaryWindow>();
            if (!vp || pw == nullptr) return;
            shown = true;
            s.text = text.value;
            s.mark = effect_shot_marks::to_pixel(*vp, gs_client::sim_to_view(*p),
                                                 static_cast<float>(pw->settings.resolution.physical_width()),
                                                 static_cast<float>(pw->settings.resolution.physical_height()));
        });
    s.shown_frames = shown ? s.shown_frames + 1 : 0;
    // A few frames shown, so that the text is laid out and drawn.
    if (s.shown_frames < 20) return;
    s.asked_with = true;
    ask_picture(world, true, kShots / "labels_portal.png");
}

// Pixels of a box (picture pixels) whose colour differs clearly between the two pictures.
int changed_in(const whorl::gfx::Image& a, const whorl::gfx::Image& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    const int w = static_cast<int>(a.width), h = static_cast<int>(a.height);
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            const int d = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                          std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
            if (d > 90) ++n;
        }
    return n;
}

std::string portal_label_over_the_portal() {
    shot_runner::Program p("labels_portal");
    // The castle's first floor: the way down stands 8 m ahead of the start,
    // and nothing walks between; its opening delay is capped to none.
    if (!p.build({"--play-map", "castle", "--start-at", "200,500,90,0", "--peaceful", "--escape-delay", "0",
                  "--frames", "3000", "--screenshot",
                  (kShots / "labels_portal_last.png").string(), "--profile", p.profile().string()}))
        return "the options do not parse\n";
    p.app.insert_resource(PortalShot{});
    p.app.add_systems(whorl::PostFrame, whorl::sys<&portal_shot_step>()
                                            .before(whorl::TransformPropagate)
                                            .before(whorl::VisibilityPropagate));
    p.app.run();
    const auto& s = p.app.world().resource<PortalShot>();
    child_run::Failures f;
    if (!f(s.asked_with, "the portal's label was never shown")) return f.text;
    if (!f(s.with && s.without, "a picture did not arrive")) return f.text;
    if (!f(s.mark.has_value(), "the label's point is off the picture")) return f.text;
    f(s.text == "Portal down", fmt::format("the label reads {:?}", s.text));
    const auto& with = *s.with;
    const auto& without = *s.without;
    if (!f(with.width == without.width && with.height == without.height, "the pictures differ in size"))
        return f.text;
    const int x = static_cast<int>(s.mark->x), y = static_cast<int>(s.mark->y);
    // The text is centred on its point: a box of its width and a line each side.
    const int near = changed_in(with, without, x - 90, y - 25, x + 90, y + 25);
    const int corner = changed_in(with, without, 0, 0, 240, 60);
    f(x > 240 || y > 60, fmt::format("the label's point ({}, {}) lies in the corner", x, y));
    f(near >= 40, fmt::format("near the label's point ({}, {}) only {} pixels change with the labels", x, y, near));
    f(corner <= 4, fmt::format("{} pixels of the top-left corner change with the labels", corner));
    std::cerr << fmt::format("portal label at ({}, {}): {} pixels changed near it, {} in the corner\n", x, y, near,
                             corner);
    return f.text;
}

// ---------------------------------------------------------------- a ground item's name

struct ItemWatch {
    // Item labels seen shown, placed on their item, within their distance.
    std::set<std::uint64_t> shown;
    std::set<std::uint64_t> texts_ok;
    // Items picked up (gone from the simulation) and whether a label still followed them a frame later.
    std::map<std::uint64_t, int> gone;
    std::vector<std::string> faults;
    std::set<std::uint64_t> seen_items;
    bool done = false;
};

void item_watch_step(whorl::World& world) {
    auto& watch = world.resource_mut<ItemWatch>();
    if (watch.done) return;
    const auto& index = world.resource<gs_sim::SimIndex>();
    const auto eye = camera_point(world);
    std::optional<whorl::Entity> camera;
    whorl::query<whorl::Entity, whorl::With<gs_client::PlayerCamera>>(world).for_each(
        [&](whorl::Entity e) { camera = e; });
    std::set<std::uint64_t> labelled;
    whorl::query<const WorldLabel&, const whorl::ui::Text&, const whorl::Visibility&, const whorl::ui::Node&>(world)
        .for_each([&](const WorldLabel& label, const whorl::ui::Text& text, const whorl::Visibility& v,
                      const whorl::ui::Node& node) {
            if (!label.follow || label.max_distance != 400.0f) return;
            const std::uint64_t id = label.follow->value;
            labelled.insert(id);
            watch.seen_items.insert(id);
            if (watch.gone.contains(id)) ++watch.gone[id];
            if (v == whorl::Visibility::Hidden || !eye || !camera) return;
            const auto p = label_point(world, label);
            if (!p || glm::distance(*eye, *p) > 400.0f) {
                watch.faults.push_back(fmt::format("item {}'s label is shown beyond 400 cm", id));
                return;
            }
            const auto at = whorl::ui::world_to_ui(world, *camera, gs_client::sim_to_view(*p));
            if (!at) return;
            // The node's centre, as the label system places it, over the item's point.
            const float n = static_cast<float>(text.value.size());
            const float cx = node.left.value + n * label.size * 0.55f * 0.5f;
            const float cy = node.top.value + label.size * 0.5f;
            if (std::abs(cx - at->x) < 2.0f && std::abs(cy - at->y) < 2.0f && at->x > 1.0f) watch.shown.insert(id);
            if (!text.value.empty() && text.value != "Item") watch.texts_ok.insert(id);
        });
    // An item that left the simulation: its label must go with it.
    for (const std::uint64_t id : watch.seen_items)
        if (!index.get(gs_sim::SimId{id}) && !watch.gone.contains(id)) watch.gone[id] = 0;
    for (auto& [id, frames_after] : watch.gone)
        if (!labelled.contains(id)) frames_after = -1;  // label gone
    const bool picked = std::ranges::any_of(watch.gone, [](const auto& g) { return g.second == -1; });
    if (!watch.shown.empty() && picked) {
        watch.done = true;
        effect_shot_marks::move_picture_to(world, 1);
    }
}

std::string item_label_shown_and_gone_after_pickup() {
    shot_runner::Program p("labels_item");
    // The test room's automatic looting opens the chest and picks its items up one by one.
    if (!p.build({"--test-room", "--auto-loot", "--frames", "3000", "--screenshot",
                  (kShots / "labels_item.png").string(), "--profile", p.profile().string()}))
        return "the options do not parse\n";
    p.app.insert_resource(ItemWatch{});
    // Before the camera's transform moves on, so that the label's place is
    // checked against the camera the label system placed it for.
    p.app.add_systems(whorl::PostFrame, whorl::sys<&item_watch_step>()
                                            .before(whorl::TransformPropagate)
                                            .before(whorl::VisibilityPropagate));
    p.app.run();
    const auto& watch = p.app.world().resource<ItemWatch>();
    child_run::Failures f;
    for (const auto& fault : watch.faults) f(false, fault);
    f(!watch.seen_items.empty(), "no ground item got a label");
    f(!watch.shown.empty(), "no item's label was shown over its item");
    f(!watch.texts_ok.empty(), "no item's label reads the item's name");
    bool gone = false;
    for (const auto& [id, after] : watch.gone) {
        gone = gone || after == -1;
        // A label may outlive its item by the frame in which the item leaves.
        f(after <= 1, fmt::format("item {}'s label stayed {} frames after the item was picked up", id, after));
    }
    f(gone, "no item was picked up with its label gone");
    return f.text;
}

// ---------------------------------------------------------------- the loading cover

struct CoverWatch {
    std::vector<std::string> texts;  // the cover's text each time it changes or the cover comes or goes
    std::string last;
    bool lifted = false;
};

void cover_watch_step(whorl::World& world) {
    auto& watch = world.resource_mut<CoverWatch>();
    std::string now = "(hidden)";
    whorl::query<const whorl::Visibility&, whorl::With<gs_client::LoadingScreen>>(world).for_each(
        [&](const whorl::Visibility& v) {
            if (v == whorl::Visibility::Hidden) return;
            whorl::query<const whorl::ui::Text&, whorl::With<gs_client::LoadingText>>(world).for_each(
                [&](const whorl::ui::Text& t) { now = t.value; });
        });
    if (now != watch.last) watch.texts.push_back(now);
    watch.last = now;
    // Done once the cover came and lifted, however many frames the models
    // took to load: the picture of the room is taken on the next frame.
    if (!watch.lifted && watch.texts.size() > 1 && now == "(hidden)") {
        watch.lifted = true;
        effect_shot_marks::move_picture_to(world, 1);
    }
}

std::string loading_cover_counts_models() {
    shot_runner::Program p("labels_cover");
    // The test room's goblin is a model; the data loads on its thread, as in
    // a player's start, so that the cover may show the models' count.
    ::setenv("GS_ASYNC_LOAD", "1", 1);
    // The picture's frame cap only bounds a cover that never lifts; the
    // smallest window the settings take, at low quality, as nothing here is
    // judged by its pixels.
    if (!p.build({"--test-room", "--resolution", "1280x720", "--quality", "low", "--frames", "3000", "--screenshot",
                  (kShots / "loading_models.png").string(), "--profile", p.profile().string()}))
        return "the options do not parse\n";
    p.app.insert_resource(CoverWatch{});
    p.app.add_systems(whorl::PostFrame, whorl::sys<&cover_watch_step>());
    p.app.run();
    const auto& texts = p.app.world().resource<CoverWatch>().texts;
    child_run::Failures f;
    bool counted = false;
    for (const auto& t : texts) {
        std::size_t loaded = 0, total = 0;
        if (std::sscanf(t.c_str(), "Loading models %zu / %zu", &loaded, &total) == 2) {
            counted = true;
            f(loaded < total, fmt::format("the cover reads {:?} with every model loaded", t));
        }
    }
    f(counted, fmt::format("the cover never counted the models: {}", fmt::join(texts, " | ")));
    f(!texts.empty() && texts.back() == "(hidden)",
      fmt::format("the cover did not lift once the models were loaded: {}", fmt::join(texts, " | ")));
    std::cerr << fmt::format("the cover read: {}\n", fmt::join(texts, " | "));
    return f.text;
}

class Labels : public shot_runner::ShotSuite<int> {};

TEST_P(Labels, AsThePlayerSeesThem) {
    switch (GetParam()) {
        case 0: child_run::expect_no_failures(&portal_label_over_the_portal); break;
        case 1: child_run::expect_no_failures(&item_label_shown_and_gone_after_pickup); break;
        default: child_run::expect_no_failures(&loading_cover_counts_models); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Program, Labels, ::testing::Values(0, 1, 2), [](const ::testing::TestParamInfo<int>& i) {
    return std::string(i.param == 0 ? "PortalNameOverThePortal"
                                    : i.param == 1 ? "ItemNameUntilPickedUp" : "LoadingCoverCountsModels");
});

}  // namespace
}  // namespace gs_game
