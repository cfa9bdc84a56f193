#include "gs_client/screens/loading_screen.hpp"

#include <fmt/format.h>

#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/views/model_view.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {
namespace ui = whorl::ui;

template <class Marker>
std::optional<whorl::Entity> single(whorl::World& world) {
    std::optional<whorl::Entity> found;
    int n = 0;
    whorl::query<whorl::Entity, whorl::With<Marker>>(world).for_each([&](whorl::Entity e) {
        found = e;
        ++n;
    });
    return n == 1 ? found : std::nullopt;
}

void set_visibility(whorl::World& world, whorl::Entity e, whorl::Visibility want) {
    const auto* v = world.get<whorl::Visibility>(e);
    if (v == nullptr || *v != want) world.insert(e, want);
}
}  // namespace

std::optional<std::string> loading_cover_text(bool data_done, bool on_boot, std::size_t loaded,
                                              std::size_t total, bool blocking) {
    if (!data_done || on_boot) return std::string("Loading game data...");
    if (loaded < total && !blocking) return fmt::format("Loading models {} / {}", loaded, total);
    return std::nullopt;
}

void loading_screen_spawn(whorl::World& world) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    auto root = world.spawn(n, ui::BackgroundColor{ui::Color::srgb(0.04f, 0.035f, 0.03f)},
                            ui::GlobalZIndex{100}, whorl::Visibility::Inherited, LoadingScreen{});
    ui_child(world, root, ui::Node{}, ui::Text{"Loading game data..."},
             ui::TextFont{.family = "Libre Baskerville", .size = 36, .weight = 700},
             ui::TextColor{ui::Color::srgb(0.9f, 0.85f, 0.72f)},
             ui::TextLayout{.justify = ui::Justify::Center}, LoadingText{});
    ui::Node corner;
    corner.position_type = ui::PositionType::Absolute;
    corner.top = ui::Val::px(16);
    corner.right = ui::Val::px(16);
    corner.left = ui::Val::auto_();
    world.spawn(corner, ui::Text{}, ui::TextFont{.family = "Noto Sans", .size = 14, .weight = 400},
                ui::TextColor{ui::Color::srgb(0.9f, 0.85f, 0.72f, 0.7f)}, ui::TextLayout{},
                whorl::Visibility::Hidden, WarmupNote{});
}

void loading_screen_texts(whorl::World& world) {
    const auto* load = world.get_resource<GameDataLoad>();
    const bool done = load != nullptr && load->done;
    const bool boot = world.resource<whorl::State<Screen>>().current == Screen::Boot;
    const auto [loaded, total] = model_bodies_loaded(world);
    const bool blocking = world.resource<BlockingDataLoad>().value;
    const auto text = loading_cover_text(done, boot, loaded, total, blocking);
    const auto root = single<LoadingScreen>(world);
    const auto label = single<LoadingText>(world);
    if (root && label) {
        set_visibility(world, *root, text ? whorl::Visibility::Inherited : whorl::Visibility::Hidden);
        if (text && world.get<ui::Text>(*label)->value != *text) world.get_mut<ui::Text>(*label)->value = *text;
    }
    if (const auto note = single<WarmupNote>(world)) {
        if (const auto progress = effect_prewarm_progress(world)) {
            set_visibility(world, *note, whorl::Visibility::Inherited);
            world.get_mut<ui::Text>(*note)->value =
                fmt::format("Preparing effects {} / {}", progress->first, progress->second);
        } else {
            set_visibility(world, *note, whorl::Visibility::Hidden);
        }
    }
}

}  // namespace gs_client
