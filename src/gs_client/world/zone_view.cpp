/*
 * Draws a run's death zones from the simulation's components: crimson cylinder walls, a tint over
 * the window and a message line. zone_view_walls spawns a hidden wall for each newly added zone
 * and, together with the first walls, the one tint and the one toast. From then on zone_view_tint
 * places and shows the walls and switches the tint, while zone_view_toasts fills the toast from
 * the frame's events and runs down its time. Both ask player_floor where the local player is, so
 * with no player in a run the walls and the tint stay hidden.
 */
#include "gs_client/world/zone_view.hpp"

#include <cmath>
#include <optional>

#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace {

namespace gfx = whorl::gfx;
namespace ui = whorl::ui;
using whorl::Visibility;

// The world tick up to which zone_view_walls has already looked for new zones. It moves on with
// each call, so a zone is given its wall once.
struct ZoneWallsSeen {
    whorl::Tick tick = 0;
};

// The local player's floor, or none.
std::optional<std::uint32_t> player_floor(const whorl::World& world, const gs_sim::ZoneExposure** exposure) {
    const auto* lp = world.get_resource<LocalPlayer>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    // Any link may be absent: the resources, the player's id, its entry in the index or a living
    // entity. All of these end as "no floor".
    if (!lp || !lp->id || !index) return std::nullopt;
    const auto e = gs_sim::sim_index_get(*index, *lp->id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    const auto* status = world.get<gs_sim::RunStatus>(*e);
    if (!status) return std::nullopt;
    // Written only once a status is found, and null if the player has no exposure component, so a
    // caller starts from a null pointer and tests it afterwards.
    if (exposure) *exposure = world.get<gs_sim::ZoneExposure>(*e);
    return status->floor;
}

}  // namespace

gfx::Mesh zone_view_wall_mesh() {
    gfx::Mesh m;
    constexpr int kRings = 128;
    // The loop runs to i = 128 inclusive: that column lies on the first one but has u = 64 instead
    // of 0. Without it the last segment would have to run u from 63.5 back to 0. In all there are
    // 129 columns of two vertices, 258 together.
    for (int i = 0; i <= kRings; ++i) {
        const float theta = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(kRings);
        const float c = std::cos(theta), s = std::sin(theta);
        for (float h : {0.0f, 1.0f}) {
            m.positions.emplace_back(c, h, s);
            m.normals.emplace_back(c, 0.0f, s);
            m.uvs.emplace_back(64.0f * static_cast<float>(i) / static_cast<float>(kRings), h);
        }
    }
    for (std::uint32_t k = 0; k < kRings; ++k) {
        // Vertex 2k is the bottom and 2k + 1 the top of column k, so each step is two triangles
        // sharing an edge. The last step, k = 127, ends at index 257, the last vertex.
        for (std::uint32_t v : {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 2, 2 * k + 1, 2 * k + 3}) m.indices.push_back(v);
    }
    return m;
}

// Keys are matched exactly, case included: the castle's key ends in "Countdown", the Shadowking's
// in "CountDown".
std::string zone_view_message_text(std::string_view key) {
    if (key == "Castle_ClosingCountdown") return "The castle will soon sleep in darkness - escape now...";
    if (key == "Castle_ClosingAlert") return "The Blood Moon falls. The castle will soon sleep in darkness - escape now...";
    if (key == "Shadowking_ClosingAlert") return "3 minutes left...";
    if (key == "Shadowking_ClosingCountDown") return "1 minute left...";
    if (key == "Shadowking_Overtime") return "Time is up...";
    return std::string(key);
}

void zone_view_walls(whorl::World& world) {
    auto& seen = world.init_resource<ZoneWallsSeen>();
    const whorl::Tick since = seen.tick;
    std::vector<std::uint32_t> floors;
    whorl::query<const gs_sim::DeathZone&, whorl::Added<gs_sim::DeathZone>>(world, since)
        .for_each([&](const gs_sim::DeathZone& z) { floors.push_back(z.floor); });
    // Stored before the early return below, so the mark moves on in calls that find nothing too.
    // Raising the counter afterwards gives zones added later a newer tick than the stored one.
    world.resource_mut<ZoneWallsSeen>().tick = world.change_tick();
    world.increment_change_tick();
    if (floors.empty()) return;
    // Must be read before the loop spawns any wall, or it would never be true.
    const bool first = whorl::query<whorl::With<ZoneWall>>(world).empty();
    auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
    auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
    for (std::uint32_t floor : floors) {
        gfx::StandardMaterial m;
        m.base_color = ui::Color::srgb(0.59f, 0.0f, 0.09f, 0.2f).linear;
        m.emissive = {0.3f, 0.0f, 0.01f};
        m.alpha_mode = gfx::AlphaMode::Blend;
        m.unlit = true;
        m.double_sided = true;
        world.spawn(gfx::Mesh3d{meshes.add(zone_view_wall_mesh())}, gfx::MeshMaterial3d{materials.add(std::move(m))},
                    whorl::Transform{}, Visibility::Hidden, ZoneWall{floor}, gfx::ShadowCasting::Off, LevelScoped{});
    }
    // "No walls yet" stands for "no tint and toast yet", so walls must not be removed while those
    // two stay, or the next zone would bring a second pair.
    if (!first) return;
    ui::Node tint;
    tint.width = ui::Val::percent(100.0f);
    tint.height = ui::Val::percent(100.0f);
    tint.position_type = ui::PositionType::Absolute;
    world.spawn(tint, ui::BackgroundColor{ui::Color::srgb(0.45f, 0.0f, 0.05f, 0.18f)}, ui::GlobalZIndex{-1}, ZoneTint{},
                LevelScoped{}, Visibility::Hidden);
    ui::Node toast;
    toast.position_type = ui::PositionType::Absolute;
    toast.left = ui::Val::percent(50.0f);
    toast.top = ui::Val::px(56.0f);
    toast.width = ui::Val::px(900.0f);
    // Half the width, taken back from the 50% left edge, centres the toast; a change of the width
    // needs the same change here.
    toast.margin.left = ui::Val::px(-450.0f);
    ui::TextFont font;
    font.size = 24.0f;
    world.spawn(toast, ui::Text{}, font, ui::TextColor{ui::Color::srgb(0.95f, 0.45f, 0.40f, 1.0f)}, ui::TextShadow{},
                ui::TextLayout{ui::Justify::Center, ui::LineBreak::WordBoundary}, ZoneToast{}, LevelScoped{},
                Visibility::Hidden);
}

void zone_view_tint(whorl::World& world) {
    const gs_sim::ZoneExposure* exposure = nullptr;
    const auto floor = player_floor(world, &exposure);
    struct Zone {
        std::uint32_t floor;
        bool started;
        glm::vec2 centre;
        float radius;
    };
    // Copied out first, so that the wall query below can look up its zone by floor without a query
    // inside a query.
    std::vector<Zone> zones;
    whorl::query<const gs_sim::DeathZone&>(world).for_each([&](const gs_sim::DeathZone& z) {
        zones.push_back({z.floor, z.phase != gs_sim::ZonePhase::Waiting, z.centre, z.radius});
    });
    whorl::query<const ZoneWall&, whorl::Mut<whorl::Transform>, whorl::Mut<Visibility>>(world).for_each(
        [&](const ZoneWall& wall, whorl::Mut<whorl::Transform> t, whorl::Mut<Visibility> v) {
            const Zone* z = nullptr;
            for (const auto& zone : zones)
                if (zone.floor == wall.floor) {
                    z = &zone;
                    break;
                }
            // A wall without a zone on its floor keeps the visibility and place it had.
            if (!z) return;
            // A waiting zone shows no wall yet, and one that has shrunk to radius 0 shows none any
            // more.
            const bool shown = floor && *floor == wall.floor && z->started && z->radius > 0.0f;
            v.set_if_neq(shown ? Visibility::Inherited : Visibility::Hidden);
            if (!shown) return;
            whorl::Transform next;
            // The zone's lengths are scaled by 0.01 and its y becomes the world's z: a radius of
            // 2500 gives a wall of radius 25. Starting at -50 with a height of 100, the unit
            // cylinder spans -50 to 50.
            next.translation = {z->centre.x * 0.01f, -50.0f, z->centre.y * 0.01f};
            next.scale = {z->radius * 0.01f, 100.0f, z->radius * 0.01f};
            t.set_if_neq(next);
        });
    const bool outside = floor && exposure && exposure->outside;
    whorl::query<whorl::Mut<Visibility>, whorl::With<ZoneTint>>(world).for_each(
        [&](whorl::Mut<Visibility> v) { v.set_if_neq(outside ? Visibility::Inherited : Visibility::Hidden); });
}

void zone_view_toasts(whorl::World& world) {
    std::optional<whorl::Entity> toast;
    whorl::query<whorl::Entity, whorl::With<ZoneToast>, whorl::With<ui::Text>>(world).for_each(
        [&](whorl::Entity e) {
            if (!toast) toast = e;
        });
    if (!toast) return;
    world.init_resource<ZoneToastTimer>();
    if (const auto floor = player_floor(world, nullptr)) {
        if (const auto* events = world.get_resource<FrameEvents>()) {
            std::optional<std::string> text;
            // Only messages for the player's floor count, and the last one in the frame wins.
            for (const auto& e : events->events)
                if (e.kind == gs_sim::SimEventKind::DeathZoneMessage && e.u32s[0] == *floor)
                    text = zone_view_message_text(e.message);
            if (text) {
                world.get_mut<ui::Text>(*toast)->value = std::move(*text);
                world.resource_mut<ZoneToastTimer>().toast_timer = 6.0f;
            }
        }
    }
    auto& t = world.resource_mut<ZoneToastTimer>();
    // The time runs down in every call that finds a toast, with or without a floor. A message set
    // in this call loses its first dt at once.
    t.toast_timer -= view_clock(world).dt;
    const Visibility want = t.toast_timer > 0.0f ? Visibility::Inherited : Visibility::Hidden;
    auto* v = world.get_mut<Visibility>(*toast);
    if (!v) {
        world.insert(*toast, want);
    } else if (*v != want) {
        *v = want;
    }
}

}  // namespace gs_client
