// The run's views that follow the simulation after the level is built, as the
// program runs them on the demo data root:
// - a placed portal still counting down to open shows nothing of its marker,
//   and all of it once open (the castle's way down opens after 3 s);
// - the portal the crypt hall's closing zone opens during the run gets a view
//   of its own (ring, disc, light and label, on no floor), and loses all of it
//   on the frame the simulation removes the portal;
// - the arena's armory lays its tables out once, puts every weapon on its
//   slot, and puts a taken weapon back within its restock period.
//
// Each case runs the program in a process of its own (the data root resolves
// once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/armory.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "shot_runner.hpp"
#include "whorl/event.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

namespace {

namespace gc = gs_client;

void place_player(whorl::World& world, glm::vec3 at) {
    const auto e = gc::local_player_entity(world);
    if (auto* p = e ? world.get_mut<whorl::physics::Position>(*e) : nullptr) p->value = at;
}

bool in_run(const whorl::World& world) {
    return world.resource<whorl::State<gc::Screen>>().current == gc::Screen::Run &&
           gc::local_player_entity(world).has_value();
}

void finish(whorl::World& world) { world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success()); }

// ---------------------------------------------------------------- placed markers

struct MarkerWatch {
    std::uint64_t frame = 0;
    std::size_t closed_frames = 0, open_frames = 0;
    std::size_t shown_while_closed = 0;  // marker parts visible while their portal counts down
    std::size_t hidden_while_open = 0;   // ring, disc or light of this floor hidden once open
    std::size_t parts = 0;
    std::optional<glm::vec3> watched;
    std::string shown_what;
};

void watch_markers(whorl::World& world) {
    auto& w = world.resource_mut<MarkerWatch>();
    if (++w.frame > 3000 || w.open_frames >= 30) return finish(world);
    if (!in_run(world)) return;
    // The first floor's way down: the portal that is still counting down
    // when the run starts, and stays the one watched once it opens.
    std::vector<std::pair<glm::vec3, std::uint32_t>> portals;
    whorl::query<const gs_sim::Portal&, const whorl::physics::Position&>(world).for_each(
        [&](const gs_sim::Portal& p, const whorl::physics::Position& at) { portals.emplace_back(at.value, p.open_in); });
    if (!w.watched) {
        for (const auto& [at, open_in] : portals)
            if (open_in > 0) w.watched = at;
        if (!w.watched) return;
    }
    std::optional<std::uint32_t> open_in;
    for (const auto& [at, left] : portals)
        if (std::abs(at.x - w.watched->x) <= 1.0f && std::abs(at.y - w.watched->y) <= 1.0f) open_in = left;
    if (!open_in) return;
    const bool closed = *open_in > 0;
    (closed ? w.closed_frames : w.open_frames) += 1;
    w.parts = 0;
    whorl::query<const gc::PortalMarker&, const whorl::Visibility&, const gc::OnFloor*, const whorl::ui::Text*>(world)
        .for_each([&](const gc::PortalMarker& m, const whorl::Visibility& v, const gc::OnFloor* floor,
                      const whorl::ui::Text* text) {
            if (std::abs(m.position.x - w.watched->x) > 1.0f || std::abs(m.position.y - w.watched->y) > 1.0f) return;
            ++w.parts;
            // The level's parts are made during the first frame of the run,
            // under the entry cover; the rule hides them from the next on.
            if (closed && w.closed_frames > 1 && v != whorl::Visibility::Hidden) {
                ++w.shown_while_closed;
                w.shown_what += fmt::format(" {}{} at closed frame {};", text ? "label" : "part",
                                            floor ? " on a floor" : "", w.closed_frames);
            }
            // Labels are the label system's to show by distance; the ring,
            // disc and light show whenever the portal is open on this floor.
            if (!closed && floor != nullptr && text == nullptr && v == whorl::Visibility::Hidden) ++w.hidden_while_open;
        });
}

TEST(PortalViews, APlacedPortalShowsNoMarkerUntilItOpens) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("portal_markers");
        if (!p.build({"--play-map", "castle", "--start-at", "200,500,90,0", "--peaceful", "--resolution", "1280x720",
                      "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(MarkerWatch{});
        p.app.add_systems(whorl::Last, whorl::sys<&watch_markers>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const MarkerWatch w = p.app.world().resource<MarkerWatch>();
        child_run::Failures f;
        f(w.closed_frames >= 5, fmt::format("the way down counts down first ({} frames)", w.closed_frames));
        f(w.open_frames >= 30, fmt::format("and opens ({} frames)", w.open_frames));
        f(w.parts >= 4, fmt::format("its marker has a ring, disc, light and label ({} parts)", w.parts));
        f(w.shown_while_closed == 0, fmt::format("{} marker parts showed while it was closed:{}", w.shown_while_closed, w.shown_what));
        f(w.hidden_while_open == 0, fmt::format("{} marker parts stayed hidden once open", w.hidden_while_open));
        return f.text;
    });
}

// ---------------------------------------------------------------- runtime portals

struct RuntimeWatch {
    std::uint64_t frame = 0;
    std::optional<gs_sim::SimId> portal;
    glm::vec3 portal_at{0.0f};
    std::uint64_t found_at = 0;
    std::size_t parts = 0, meshes = 0, lights = 0, on_a_floor = 0;
    std::string label;
    float ring_height = 0.0f;  // above the portal's base, m
    std::size_t frames_kept = 0;  // frames its whole view stayed while the portal stood
    bool removed = false;         // the removal was asked of the simulation
    std::optional<std::size_t> parts_left;  // on the frame the portal left the simulation
};

std::size_t runtime_parts(whorl::World& world, gs_sim::SimId id) {
    std::size_t n = 0;
    whorl::query<const gc::RuntimePortal&>(world).for_each([&](const gc::RuntimePortal& r) { n += r.id == id; });
    return n;
}

void watch_runtime(whorl::World& world) {
    auto& w = world.resource_mut<RuntimeWatch>();
    ++w.frame;
    // Bounded by the run's clock, not frames: a small window draws fast, and
    // the zone opens its portal about 10 s in.
    if (world.resource<whorl::Time>().elapsed_secs_f64() > 60.0 || w.parts_left) return finish(world);
    const auto& index = world.resource<gs_sim::SimIndex>();
    if (w.portal) {
        if (!index.get(*w.portal)) {
            w.parts_left = runtime_parts(world, *w.portal);
            return;
        }
        if (w.removed) return;
        if (runtime_parts(world, *w.portal) == w.parts) ++w.frames_kept;
        // Long enough that a view lost to anything but the despawn would show.
        if (w.frame - w.found_at < 20) return;
        gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(), gs_sim::cmd::Despawn{*w.portal});
        w.removed = true;
        return;
    }
    if (!in_run(world)) return;
    // A portal with no placed marker at its spot: one the run opened.
    for (const auto& [id, e] : index.snapshot()) {
        const auto* pos =
            world.is_alive(e) && world.has<gs_sim::Portal>(e) ? world.get<whorl::physics::Position>(e) : nullptr;
        if (pos == nullptr) continue;
        bool placed = false;
        // A placed portal's marker parts belong to its floor; the portal's
        // effect carries a marker too, but it is nobody's view.
        whorl::query<const gc::PortalMarker&, const gc::OnFloor&>(world).for_each([&](const gc::PortalMarker& m,
                                                                                      const gc::OnFloor&) {
            placed = placed ||
                     (std::abs(m.position.x - pos->value.x) <= 1.0f && std::abs(m.position.y - pos->value.y) <= 1.0f);
        });
        if (placed) continue;
        w.portal = id;
        w.portal_at = pos->value;
    }
    if (!w.portal) return;
    // The view is made on the frame of the spawn: read it now.
    w.found_at = w.frame;
    // The label is a UI node (no world transform); the rest stand in the world.
    whorl::query<whorl::Entity, const gc::RuntimePortal&, const whorl::Transform*>(world).for_each(
        [&](whorl::Entity v, const gc::RuntimePortal& r, const whorl::Transform* t) {
            if (r.id != *w.portal) return;
            ++w.parts;
            if (world.has<gc::OnFloor>(v)) ++w.on_a_floor;
            if (world.has<whorl::gfx::Mesh3d>(v) && t != nullptr) {
                ++w.meshes;
                w.ring_height = std::max(w.ring_height, t->translation.y - (w.portal_at.z - 90.0f) * 0.01f);
            }
            if (world.has<whorl::gfx::PointLight>(v)) ++w.lights;
            if (const auto* text = world.get<whorl::ui::Text>(v)) w.label = text->value;
        });
}

TEST(PortalViews, TheClosingZonesPortalGetsAViewThatGoesWithIt) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("runtime_portal");
        if (!p.build({"--play-map", "crypt", "--start-floor", "2", "--peaceful", "--run-seconds", "600",
                      "--resolution", "1280x720", "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(RuntimeWatch{});
        p.app.add_systems(whorl::Last, whorl::sys<&watch_runtime>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const RuntimeWatch w = p.app.world().resource<RuntimeWatch>();
        child_run::Failures f;
        if (!f(w.portal.has_value(), "the closing zone opens a portal")) return f.text;
        f(w.parts == 4, fmt::format("its view has a ring, disc, light and label ({} parts)", w.parts));
        f(w.meshes == 2 && w.lights == 1, fmt::format("{} meshes and {} lights", w.meshes, w.lights));
        f(std::abs(w.ring_height - 1.0f) < 0.01f, fmt::format("the ring hangs 1 m up ({} m)", w.ring_height));
        f(w.label == "Extraction device", "its label names a held way out: " + w.label);
        f(w.on_a_floor == 0, fmt::format("{} of its parts belong to a floor", w.on_a_floor));
        f(w.frames_kept >= 19, fmt::format("the view stood with its portal ({} frames)", w.frames_kept));
        if (f(w.parts_left.has_value(), "the simulation removes the portal"))
            f(*w.parts_left == 0, fmt::format("{} parts of its view outlived the despawn's frame", *w.parts_left));
        return f.text;
    });
}

// ---------------------------------------------------------------- the armory

struct ArmoryWatch {
    std::uint64_t frame = 0;
    std::size_t slots = 0, tables = 0, boxes = 0;
    std::vector<gc::ArmorySlot> layout;
    std::size_t filled_at_start = 0;
    std::optional<gc::ArmorySlot> taken;  // the slot the hero emptied
    double taken_at = 0;
    std::optional<double> back_after;  // seconds until the slot was filled again
    bool in_bag = false;
};

bool slot_filled(whorl::World& world, const gc::ArmorySlot& s, std::optional<gs_sim::SimId>* which = nullptr) {
    bool filled = false;
    for (const auto& [id, e] : world.resource<gs_sim::SimIndex>().snapshot()) {
        const auto* g = world.is_alive(e) ? world.get<gs_sim::GroundItem>(e) : nullptr;
        const auto* p = g ? world.get<whorl::physics::Position>(e) : nullptr;
        if (p == nullptr || g->item.item.item_id != static_cast<std::int32_t>(s.item) ||
            std::hypot(p->value.x - s.position.x, p->value.y - s.position.y) >= 40.0f)
            continue;
        filled = true;
        if (which) *which = id;
    }
    return filled;
}

void watch_armory(whorl::World& world) {
    auto& w = world.resource_mut<ArmoryWatch>();
    if (++w.frame > 4000 || w.back_after) return finish(world);
    const auto& armory = world.resource<gc::Armory>();
    if (armory.slots.empty() || !gc::local_player_entity(world)) return;
    if (w.layout.empty()) {
        w.layout = armory.slots;
        w.slots = armory.slots.size();
        whorl::query<const gs_sim::LevelBox&>(world).for_each([&](const gs_sim::LevelBox&) { ++w.boxes; });
        return;
    }
    if (!w.taken) {
        // Wait until the first restock's items have landed on every slot.
        std::size_t filled = 0;
        for (const auto& s : w.layout) filled += slot_filled(world, s) ? 1 : 0;
        w.filled_at_start = std::max(w.filled_at_start, filled);
        if (filled < w.layout.size() && w.frame < 600) return;
        // The hero stands by the first table's first weapon and takes it.
        const gc::ArmorySlot s = w.layout.front();
        std::optional<gs_sim::SimId> item;
        if (!slot_filled(world, s, &item) || !item) return;
        place_player(world, s.position + glm::vec3(0.0f, 90.0f, 15.0f));
        gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                                   gs_sim::cmd::Interact{*world.resource<gc::LocalPlayer>().id, *item});
        w.taken = s;
        w.taken_at = world.resource<whorl::Time>().elapsed_secs_f64();
        return;
    }
    if (const auto e = gc::local_player_entity(world)) {
        if (const auto* inv = world.get<gs_sim::Inventory>(*e))
            for (const auto& b : inv->bag) w.in_bag = w.in_bag || b.item.item.item_id == static_cast<std::int32_t>(w.taken->item);
    }
    // Taken first (the slot empties), then put back.
    if (!w.in_bag) return;
    if (slot_filled(world, *w.taken)) w.back_after = world.resource<whorl::Time>().elapsed_secs_f64() - w.taken_at;
}

TEST(ArmoryRun, TheArenaLaysOutItsTablesAndPutsATakenWeaponBack) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("armory_run");
        if (!p.build({"--arena", "--peaceful", "--resolution", "1280x720", "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(ArmoryWatch{});
        p.app.add_systems(whorl::Last, whorl::sys<&watch_armory>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const ArmoryWatch w = p.app.world().resource<ArmoryWatch>();
        const auto tables = gc::armory_tables(p.app.world());
        child_run::Failures f;
        if (!f(!w.layout.empty(), "the armory is laid out")) return f.text;
        // Every table's weapons stand in a row along x on its side, 80 cm apart.
        std::size_t at = 0;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const auto [side, y] = gc::armory_table_place(i, tables.size());
            for (std::size_t j = 0; j < tables[i].size() && at < w.layout.size(); ++j, ++at) {
                const auto& s = w.layout[at];
                f(s.item == static_cast<std::uint32_t>(tables[i][j]) &&
                      s.position == glm::vec3((600.0f + 80.0f * static_cast<float>(j)) * side, y, 75.0f),
                  fmt::format("table {} weapon {}: {} at ({}, {}, {})", i, j, s.item, s.position.x, s.position.y,
                              s.position.z));
            }
        }
        f(at == w.layout.size(), fmt::format("{} slots for {} table places", w.layout.size(), at));
        f(w.boxes >= tables.size(), fmt::format("{} level boxes for {} tables", w.boxes, tables.size()));
        f(w.filled_at_start == w.layout.size(),
          fmt::format("{} of {} slots were filled", w.filled_at_start, w.layout.size()));
        f(w.in_bag, "the hero took the first weapon");
        // At most one restock period, and the new item's short fall.
        if (f(w.back_after.has_value(), "the taken weapon was put back"))
            f(*w.back_after <= 3.5, fmt::format("the taken weapon was put back after {:.1f} s", *w.back_after));
        return f.text;
    });
}

}  // namespace
