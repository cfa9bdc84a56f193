// The settings systems: start-up load, the overlay, applying and saving.
#include "gs_client/screens/settings.hpp"

#include "gs_client/audio/audio.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/test_room.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

// Keeps the player's settings in one `Settings` resource: start-up fills it, the overlay edits it,
// and the systems after that carry it to the window, keys, sound, cameras and lights. The link
// between them is the resource's change tick, which the overlay, the apply step and the light step
// each compare with the tick they last saw, so an edit needs no direct call. Every change after
// the first apply is also saved when there is a path. Escape is shared with the pause through
// `SettingsOpen`, whose `escape_closed` keeps one key press from doing two things.
constexpr whorl::Logger log{"gs_client::settings"};
namespace ui = whorl::ui;
using whorl::gfx::KeyCode;

constexpr glm::vec3 kLabelColour{0.85f, 0.82f, 0.75f};
constexpr glm::vec3 kHeadingColour{0.95f, 0.80f, 0.40f};

ui::Node row(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(gap);
    return n;
}

ui::Node column(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = ui::Val::px(gap);
    return n;
}

MenuText plain_text(std::string s, float size, glm::vec3 c) { return menu_text(std::move(s), size, c); }

// The button has no action of its own: `settings_screen_update` finds it by its `SettingsControl`
// and reads the interaction beside it. The entity is returned so that a caller can hang more text
// on it.
whorl::Entity value_button(whorl::World& world, whorl::Entity parent, float width,
                           SettingsControl control, std::string_view label, float height = 32) {
    ui::Node n;
    n.width = ui::Val::px(width);
    n.height = ui::Val::px(height);
    n.border = ui::UiRect::all(ui::Val::px(1));
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    auto b = ui_child(world, parent, ui::Button{}, n,
                      ui::BorderColor{ui::Color::srgb(0.35f, 0.28f, 0.18f)},
                      ui::BackgroundColor{ui::Color::srgb(0.12f, 0.10f, 0.08f, 0.9f)}, control);
    spawn_text(world, b, plain_text(std::string(label), 18, kLabelColour));
    return b;
}

std::string display_number(float v) {
    // The shortest form that reads back, without a fraction for whole values.
    std::string s = fmt::format("{}", v);
    return s;
}

// Turns a held state into a single event: true only on the update where the button goes to
// Pressed, so holding it down gives one step. This relies on `seen` being refreshed on every
// update, also while the overlay is closed.
bool pressed_now(SettingsControl& c, ui::Interaction now) {
    const bool pressed = now == ui::Interaction::Pressed && c.seen != ui::Interaction::Pressed;
    c.seen = now;
    return pressed;
}

// One record per type T, made on first use and kept in the world, so every call with the same T
// reaches the same record. The untracked lookup keeps a plain read from counting as a change.
template <class T>
T& local_state(whorl::World& world) {
    if (auto* r = world.get_resource_untracked<T>()) return *r;
    return world.insert_resource(T{});
}

// A window that isn't visible stays windowed even when the settings ask for borderless.
whorl::gfx::WindowMode target_mode(const Settings& s, bool visible) {
    return s.window == DisplayMode::Borderless && visible
               ? whorl::gfx::WindowMode::BorderlessFullscreen
               : whorl::gfx::WindowMode::Windowed;
}

// The display's usable area in physical pixels, as the window layer found
// it; no bound before the window is open.
std::pair<std::uint32_t, std::uint32_t> display_fits(const whorl::World& world) {
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (window == nullptr || window->usable.width == 0) return {0, 0};
    const float f = window->settings.resolution.effective_scale_factor();
    // The usable area times the scale factor: a width of 1280 at scale 1.5 gives 1920. Rounding,
    // not truncation, keeps a product just under a whole pixel from losing one.
    return {static_cast<std::uint32_t>(std::lround(static_cast<float>(window->usable.width) * f)),
            static_cast<std::uint32_t>(std::lround(static_cast<float>(window->usable.height) * f))};
}

// The open window's size in physical pixels; none before it opens.
std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size(const whorl::World& world) {
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (window == nullptr || !window->open || window->physical_width == 0) return std::nullopt;
    return std::pair{window->physical_width, window->physical_height};
}

}  // namespace

void settings_startup_load(whorl::World& world) {
    log.info("data folder: {}", data_root::data_path(""));
    const auto& override_ = world.resource<SettingsOverride>();
    if (override_.settings_open) {
        auto& open = world.resource_mut<SettingsOpen>();
        open.open = true;
        // 255 stands for "no action is waiting for a key", here and in the overlay's update.
        open.capture = 255;
    }
    const auto& path = world.resource<SettingsPath>().path;
    // Without a path the defaults are used, and `settings_apply_and_save` then has nowhere to
    // write.
    Settings s = path ? load_settings(*path) : Settings{};
    // Overrides go on top of the loaded record. A resolution outside the allowed list is dropped
    // without a message, and the loaded one stays.
    if (override_.resolution &&
        std::find(kAllowedResolutions.begin(), kAllowedResolutions.end(), *override_.resolution) !=
            kAllowedResolutions.end())
        s.resolution = *override_.resolution;
    // A number above 2 is ignored, which leaves the loaded quality in place.
    if (override_.quality && *override_.quality <= 2) s.quality = static_cast<Quality>(*override_.quality);
    log.info("settings: ({}, {}) {} {}, fov {}, from {}", s.resolution.first, s.resolution.second,
             display_mode_word(s.window), quality_word(s.quality), display_number(s.fov),
             path ? path->string() : std::string("defaults (not saved)"));
    // The overrides are now part of the record, so the next save writes them to the file along
    // with the player's own change.
    world.resource_mut<Settings>() = std::move(s);
}

// Builds the whole tree hidden, with the value texts empty. `settings_screen_update` shows it and
// fills the texts through the `FieldValue` and `BindValue` components attached here, so a new
// value text needs one of them to be updated.
void settings_spawn_overlay(whorl::World& world) {
    auto root = world.spawn(overlay_root_node(), ui::BackgroundColor{ui::Color::srgb(0, 0, 0, 0.92f)},
                            ui::GlobalZIndex{40}, whorl::Visibility::Hidden, SettingsScreen{});
    ui::Node panel_node = column(10);
    panel_node.width = ui::Val::px(1180);
    panel_node.padding = ui::UiRect::axes(ui::Val::px(48), ui::Val::px(32));
    panel_node.align_items = ui::AlignItems::Center;
    auto panel = ui_child(world, root, panel_node);
    ui::Node bg;
    bg.position_type = ui::PositionType::Absolute;
    bg.left = ui::Val::px(0);
    bg.top = ui::Val::px(0);
    bg.width = ui::Val::percent(100);
    bg.height = ui::Val::percent(100);
    ui_child(world, panel, bg,
             ui::ImageNode{.texture = ui_texture_of(world, "Textures/Common/PopupBox/T_Trade_Popup_Bg1")});
    spawn_text(world, panel, menu_text("Settings", 44, kHeadingColour));
    auto body = ui_child(world, panel, [] {
        ui::Node n = row(48);
        // The two columns differ in height; Start lines up their tops where `row` would centre
        // them.
        n.align_items = ui::AlignItems::Start;
        return n;
    }());
    auto left = ui_child(world, body, column(8));
    // The field's index is both the row order and the number stored in its two step buttons, which
    // the update casts back to a `SettingsField`.
    for (std::size_t i = 0; i < kSettingsFieldCount; ++i) {
        const auto f = static_cast<SettingsField>(i);
        auto r = ui_child(world, left, row(8));
        ui::Node label;
        label.width = ui::Val::px(190);
        spawn_text(world, r, plain_text(std::string(settings_field_label(f)), 18, kLabelColour), label);
        value_button(world, r, 36, SettingsControl{SettingsControl::Kind::Step, static_cast<std::uint8_t>(i), -1}, "<");
        ui::Node box;
        // The fixed width keeps the right-hand button in place when the value's text gets longer
        // or shorter.
        box.width = ui::Val::px(170);
        box.justify_content = ui::JustifyContent::Center;
        auto value_box = ui_child(world, r, box);
        auto t = spawn_text(world, value_box, plain_text("", 18, glm::vec3(1.0f)));
        world.insert(t, FieldValue{f});
        value_button(world, r, 36, SettingsControl{SettingsControl::Kind::Step, static_cast<std::uint8_t>(i), 1}, ">");
    }
    ui::Node help;
    help.width = ui::Val::px(460);
    help.margin.top = ui::Val::px(6);
    spawn_text(world, left,
               plain_text("Resolution and window apply at once. Quality: Low draws the 200 brightest "
                          "map lights per floor, no effect lights, no shadows, no anti-aliasing; High "
                          "adds test room shadows.",
                          14, kLabelColour),
               help);
    // The key list is the overlay's tallest part: its rows are lower than
    // the settings rows, so that the panel, frame included, fits the
    // smallest window with room.
    auto right = ui_child(world, body, column(3));
    spawn_text(world, right, plain_text("Keys (click, then press a key; Esc cancels)", 18, kHeadingColour));
    // A key already in use swaps with the other action: said here, not silently.
    world.insert(spawn_text(world, right, plain_text("", 15, glm::vec3(1.0f, 0.82f, 0.45f))), BindNotice{});
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        const auto a = static_cast<KeyAction>(i);
        auto r = ui_child(world, right, row(8));
        ui::Node label;
        label.width = ui::Val::px(170);
        spawn_text(world, r, plain_text(std::string(key_action_label(a)), 17, kLabelColour), label);
        // The index of the action goes into the control and later into `SettingsOpen::capture`, so
        // it must stay below 255, the value that means idle. The button's own label is left empty;
        // the key's name is a second text, added below.
        auto b = value_button(world, r, 170,
                              SettingsControl{SettingsControl::Kind::Bind, static_cast<std::uint8_t>(i), 0}, "", 27);
        ui::Node value_node;
        // As wide as the button, so that centred text sits in the button's middle.
        value_node.width = ui::Val::px(170);
        auto t = spawn_text(world, b, plain_text("", 17, glm::vec3(1.0f)), value_node);
        world.get_mut<ui::TextLayout>(t)->justify = ui::Justify::Center;
        world.insert(t, BindValue{a});
    }
    ui::Node bottom = row(20);
    bottom.margin.top = ui::Val::px(10);
    auto bottom_row = ui_child(world, panel, bottom);
    // These two carry a `MenuAction` and no `SettingsControl`, so the overlay's update does not
    // handle them.
    menu_button(world, bottom_row, "Defaults", MenuAction::of(MenuAction::SettingsDefaults), 240);
    menu_button(world, bottom_row, "Back", MenuAction::of(MenuAction::SettingsBack), 240);
}

// Requests the Arena action once, after more than a second on the title screen. Time on other
// screens is not counted, but what has been gathered is kept. With updates of 0.25 seconds the
// fourth reaches exactly 1.0 and does nothing; the fifth fires.
void press_arena_after_delay(whorl::World& world) {
    if (!world.resource<PressArena>().on) return;
    auto& state = local_state<PressArenaState>(world);
    if (state.pressed) return;
    if (world.resource<whorl::State<Screen>>().current != Screen::Title) return;
    state.seconds += world.resource<whorl::Time>().delta_secs();
    if (state.seconds > 1.0f) {
        state.pressed = true;
        world.resource_mut<PendingAction>().action = MenuAction::of(MenuAction::Arena);
    }
}

// Runs in a fixed order: clear the old Escape mark, match the visibility, handle keys, handle
// buttons, then refresh the texts. Keys come before buttons, so a key pressed in the same update
// as the click that starts a capture is not taken as the new binding.
void settings_screen_update(whorl::World& world) {
    auto& seen = local_state<SettingsScreenSeen>(world);
    // Taken before this update writes anything, so a tick unlike the remembered one means that
    // other code opened, closed or changed the overlay since the last run.
    const auto open_ticks = world.resource_ticks<SettingsOpen>().second;
    // The mark lasts from the update in which Escape closes the overlay until the next one, which
    // gives `pause_toggle_on_escape` time to see it.
    if (world.resource<SettingsOpen>().escape_closed) world.resource_mut<SettingsOpen>().escape_closed = false;
    const bool open = world.resource<SettingsOpen>().open;
    // Written only when it differs: a write marks the tree for visibility
    // propagation again.
    const auto want = open ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
    std::vector<whorl::Entity> differ;
    whorl::query<whorl::Entity, const whorl::Visibility&, whorl::With<SettingsScreen>>(world).for_each(
        [&](whorl::Entity e, const whorl::Visibility& v) {
            if (v != want) differ.push_back(e);
        });
    for (whorl::Entity e : differ) *world.get_mut<whorl::Visibility>(e) = want;
    bool settings_changed = false;
    if (open) {
        const auto* keys = world.get_resource<whorl::gfx::ButtonInput<KeyCode>>();
        const bool escape = keys && keys->just_pressed(KeyCode::Escape);
        auto& state = world.resource_mut<SettingsOpen>();
        bool stop = false;
        // Escape means two things: with no capture running it closes the overlay, and during a
        // capture it only cancels that. `stop` keeps the buttons from acting in the update that
        // closes the overlay.
        if (state.capture == 255) {
            if (escape) {
                state.open = false;
                state.escape_closed = true;
                stop = true;
            }
        } else if (escape) {
            state.capture = 255;
        } else if (keys) {
            for (KeyCode k : keys->get_just_pressed()) {
                // A key whose name can't be parsed is passed over and the capture goes on waiting.
                // The first usable key ends the loop, so two keys pressed together bind only one.
                if (!parse_key_name(whorl::gfx::key_code_name(k))) continue;
                const auto bound = static_cast<KeyAction>(state.capture);
                const auto swapped = rebind_action(world.resource_mut<Settings>(), bound, k);
                // The binding is read after `rebind_action`, so the notice is given the key that
                // the other action has now. Without a swap there is no such key, and Unidentified
                // fills the place.
                const std::string notice = rebind_notice(
                    k, swapped,
                    swapped ? binding_for(world.resource<Settings>(), *swapped) : KeyCode::Unidentified);
                whorl::query<ui::Text&, whorl::With<BindNotice>>(world).for_each([&](ui::Text& t) {
                    if (t.value != notice) t.value = notice;
                });
                state.capture = 255;
                settings_changed = true;
                break;
            }
        }
        if (!stop) {
            // Remembered during the walk and written after it, so `SettingsOpen` is touched here
            // only when a key button was clicked. Clicking another key button during a capture
            // moves the capture to that action.
            std::optional<std::uint8_t> capture;
            whorl::query<const ui::Interaction&, SettingsControl&>(world).for_each(
                [&](const ui::Interaction& i, SettingsControl& c) {
                    if (!pressed_now(c, i)) return;
                    if (c.kind == SettingsControl::Kind::Bind) {
                        capture = c.value;
                    } else {
                        // The display's area goes along as a limit for the step; a pair of zeros
                        // means that no limit is known.
                        settings_step(world.resource_mut<Settings>(),
                                      static_cast<SettingsField>(c.value), c.delta, display_fits(world));
                        settings_changed = true;
                    }
                });
            if (capture) world.resource_mut<SettingsOpen>().capture = *capture;
        }
    } else {
        // Keeps `seen` current while closed. Otherwise a button already pressed when the overlay
        // opens would count as a fresh click.
        whorl::query<const ui::Interaction&, SettingsControl&>(world).for_each(
            [&](const ui::Interaction& i, SettingsControl& c) { c.seen = i; });
    }
    // Texts: on any change of the record or of the overlay's state.
    const auto settings_ticks = world.resource_ticks<Settings>().second;
    const auto open_now = world.resource_ticks<SettingsOpen>().second;
    const auto window = window_size(world);
    // Both open ticks are compared: the early one catches changes made between runs, the later one
    // those made in this run. The window's size is included because the field texts depend on it
    // and it can change without a settings edit.
    if (settings_changed || settings_ticks != seen.settings_tick || open_now != seen.open_tick ||
        open_ticks != seen.open_tick || window != seen.window) {
        seen.window = window;
        const Settings& s = world.resource<Settings>();
        const std::uint8_t capture = world.resource<SettingsOpen>().capture;
        whorl::query<ui::Text&, const FieldValue&>(world).for_each(
            [&](ui::Text& t, const FieldValue& f) {
                auto v = settings_field_text(s, f.field, window);
                if (t.value != v) t.value = std::move(v);
            });
        whorl::query<ui::Text&, const BindValue&>(world).for_each([&](ui::Text& t, const BindValue& b) {
            std::string v = capture == static_cast<std::uint8_t>(b.action)
                                ? std::string("press a key")
                                : key_display_name(binding_for(s, b.action));
            if (t.value != v) t.value = std::move(v);
        });
    }
    // Read again at the end, so that this update's own writes don't look like someone else's
    // change next time.
    seen.settings_tick = world.resource_ticks<Settings>().second;
    seen.open_tick = world.resource_ticks<SettingsOpen>().second;
}

void pause_toggle_on_escape(whorl::World& world) {
    const auto* keys = world.get_resource<whorl::gfx::ButtonInput<KeyCode>>();
    if (!keys || !keys->just_pressed(KeyCode::Escape)) return;
    // Escape is ignored while the inventory is open or the entry cover is up, as it must not start
    // a pause beneath them.
    if (world.resource<InventoryOpen>().on || entry_cover_up(world)) return;
    const auto& open = world.resource<SettingsOpen>();
    // `escape_closed` covers the case where the settings update ran first: `open` is already false
    // by then, and the same key press would go on to flip the pause.
    if (open.open || open.escape_closed) return;
    auto& paused = world.resource_mut<Paused>();
    paused.on = !paused.on;
}

// Does nothing until the change tick of `Settings` moves, apart from the first run, which applies
// what start-up loaded. Saving comes last and is skipped on that first run, so loading alone does
// not rewrite the file.
void settings_apply_and_save(whorl::World& world) {
    auto& state = local_state<SettingsApplyState>(world);
    const auto tick = world.resource_ticks<Settings>().second;
    if (state.applied_once && tick == state.seen_tick) return;
    // A copy, so the values applied and the values saved are the same whatever is written to the
    // world in between.
    const Settings s = world.resource<Settings>();
    if (auto* window = world.get_resource_untracked<whorl::gfx::PrimaryWindow>()) {
        auto& res = window->settings.resolution;
        const bool size_differs = res.physical_width() != s.resolution.first ||
                                  res.physical_height() != s.resolution.second;
        const auto mode = target_mode(s, window->settings.visible);
        // Compared through an untracked read first; the window is opened for writing only when its
        // size or mode really differs.
        if (size_differs || window->settings.mode != mode) {
            auto& w = world.resource_mut<whorl::gfx::PrimaryWindow>();
            if (size_differs) {
                const float scale = w.settings.resolution.effective_scale_factor();
                // The record holds physical pixels while the window's size is set before scaling:
                // 1920 at scale 1.5 is stored as 1280.
                w.settings.resolution.width =
                    static_cast<std::uint32_t>(std::lround(static_cast<float>(s.resolution.first) / scale));
                w.settings.resolution.height =
                    static_cast<std::uint32_t>(std::lround(static_cast<float>(s.resolution.second) / scale));
            }
            w.settings.mode = mode;
        }
    }
    auto& keys = world.resource_mut<Keys>();
    // `Keys` is a copy of the bindings, as `FovSetting` is of the field of view: a value written
    // there directly lasts only until the next settings change.
    for (std::size_t i = 0; i < kKeyActionCount; ++i) keys.keys[i] = binding_for(s, static_cast<KeyAction>(i));
    world.resource_mut<FovSetting>().degrees = s.fov;
    const std::uint32_t shadow = s.quality == Quality::Low ? 512 : s.quality == Quality::Medium ? 1024 : 2048;
    if (auto* size = world.get_resource_mut<whorl::gfx::PointShadowMapSize>()) {
        size->size = shadow;
    } else {
        world.insert_resource(whorl::gfx::PointShadowMapSize{shadow});
    }
    // One sample means no anti-aliasing; Medium and High both use four.
    const std::uint8_t samples = s.quality == Quality::Low ? 1 : 4;
    whorl::query<whorl::Mut<whorl::gfx::Camera3d>>(world).for_each([&](whorl::Mut<whorl::gfx::Camera3d> c) {
        if (c.read().msaa_samples != samples) c->msaa_samples = samples;
    });
    // Music follows the master volume alone, while other groups are scaled by both: master 0.8 and
    // effects 0.5 give 0.4.
    const auto volume_of = [&](SoundGroup g) {
        return g == SoundGroup::MusicSound ? s.master_volume : s.master_volume * s.effects_volume;
    };
    whorl::query<const whorl::audio::AudioSink&, const SoundGroup&, const whorl::audio::PlaybackSettings*>(world)
        .for_each([&](const whorl::audio::AudioSink& sink, const SoundGroup& g,
                      const whorl::audio::PlaybackSettings* p) {
            // Spatial sounds are left out here and in the walk below. A sink without
            // `PlaybackSettings` counts as not spatial.
            if (p && p->spatial) return;
            sink.set_volume(volume_of(g));
        });
    // A sound started before the change whose file is still loading has no
    // sink yet: it would begin at the old volume (a long music track at full
    // volume after the player turned it down), so its start volume follows.
    whorl::query<whorl::Mut<whorl::audio::PlaybackSettings>, const SoundGroup&, whorl::With<whorl::audio::AudioPlayer>,
                 whorl::Without<whorl::audio::AudioSink>>(world)
        .for_each([&](whorl::Mut<whorl::audio::PlaybackSettings> p, const SoundGroup& g) {
            if (!p.read().spatial && p.read().volume != volume_of(g)) p->volume = volume_of(g);
        });
    auto& st = local_state<SettingsApplyState>(world);
    if (st.applied_once) {
        if (const auto& path = world.resource<SettingsPath>().path) {
            // A failed save is only logged. The tick is still recorded below, so the next attempt
            // comes with the next change.
            if (auto r = save_settings(s, *path); !r)
                log.warn("settings: can't save {}: {:#}", path->string(), r.error());
        }
    }
    st.applied_once = true;
    st.seen_tick = world.resource_ticks<Settings>().second;
}

// The setting is a horizontal angle and the projection takes a vertical one, so the result depends
// on the window's shape and is worked out on every run. Aiming a crossbow blends the horizontal
// angle toward the weapon's own before the conversion.
void camera_apply_fov(whorl::World& world) {
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (window == nullptr) return;
    const auto& res = window->settings.resolution;
    const float scale = res.effective_scale_factor();
    const float w = static_cast<float>(res.physical_width()) / scale;
    const float h = static_cast<float>(res.physical_height()) / scale;
    // The lower bound of 1 keeps a window of zero height from dividing by zero.
    const float aspect = w / std::max(h, 1.0f);
    const float base = world.resource<FovSetting>().degrees;
    float target = base;
    auto& st = local_state<FovApplyState>(world);
    const gs_sim::CrossbowState* bow = nullptr;
    // Each step may come up empty: no local player, no index, or an entity that is gone. `bow`
    // then stays null and the plain setting is used.
    if (const auto id = world.resource<LocalPlayer>().id) {
        if (const auto* index = world.get_resource<gs_sim::SimIndex>())
            if (auto e = index->get(*id); e && world.is_alive(*e)) bow = world.get<gs_sim::CrossbowState>(*e);
    }
    if (bow && bow->spec) {
        target = bow->spec->aim_fov;
        const float blend = bow->spec->aim_fov_blend_secs;
        const float dt = world.resource<whorl::Time>().delta_secs();
        // The share of the blend covered in this update: 0.05 seconds of a 0.2 second blend is
        // 0.25, so four updates go all the way. A blend time of zero jumps at once and avoids the
        // division.
        const float rate = blend > 0.0f ? dt / blend : 1.0f;
        st.aim_progress = bow->aiming ? std::min(1.0f, st.aim_progress + rate)
                                      : std::max(0.0f, st.aim_progress - rate);
    } else {
        // Without a crossbow the progress drops to zero at once instead of blending back, so the
        // next one starts from the plain view.
        st.aim_progress = 0.0f;
    }
    // With a base of 90, an aim angle of 60 and progress 0.5 this gives 75.
    const float horizontal = base + (target - base) * st.aim_progress;
    const float vertical = vertical_fov(horizontal, aspect);
    whorl::query<whorl::Mut<whorl::gfx::Projection>, whorl::With<PlayerCamera>>(world).for_each(
        [&](whorl::Mut<whorl::gfx::Projection> p) {
            const auto* persp = std::get_if<whorl::gfx::Perspective>(&p.read().kind);
            // The small tolerance keeps a steady view from writing the projection on every update.
            // Cameras without a perspective projection are skipped.
            if (persp == nullptr || std::abs(persp->fov_y - vertical) <= 1e-5f) return;
            std::get<whorl::gfx::Perspective>(p->kind).fov_y = vertical;
        });
}

namespace {

// Whether components of type C were put on entities since `mark` was taken,
// without walking their store: the live count now is the count then plus the
// additions minus the removals, and the world counts every removal. Moves the
// mark to now.
template <class C>
bool added_since(const whorl::World& world, StoreMark& mark) {
    const auto* store = world.find_store<C>();
    const StoreMark now{store ? store->live_count() : 0, world.removal_count<C>()};
    // From a mark of 10 live and 4 removed, 10 live and 6 removed gives 12 > 10: two came and two
    // went. With 8 live and 6 removed the sum is 10, so nothing was added.
    const bool added = now.live + (now.removed - mark.removed) > mark.live;
    // Since the check uses up the additions it reports, each caller needs its own mark, and a
    // second call straight after the first returns false.
    mark = now;
    return added;
}

void set_visibility(whorl::World& world, whorl::Entity e, whorl::Visibility want) {
    const auto* v = world.get<whorl::Visibility>(e);
    if (v == nullptr) {
        world.insert(e, want);
    } else if (*v != want) {
        *world.get_mut<whorl::Visibility>(e) = want;
    }
}

}  // namespace

// Three passes share one state record: map lights get a budget by quality and distance, effect
// lights are shown or hidden by quality, and torches get their shadow flag. Each pass does its
// walk only after a relevant change, so an update with a still camera and no new lights costs
// little.
void light_quality_apply(whorl::World& world) {
    std::optional<glm::vec3> camera;
    // The camera's store drives the walk: one entity, not every transform.
    whorl::query<whorl::With<PlayerCamera>, const whorl::GlobalTransform&>(world).for_each(
        [&](const whorl::GlobalTransform& t) {
            if (!camera) camera = t.translation();
        });
    auto& st = local_state<LightQualityState>(world);
    const auto settings_tick = world.resource_ticks<Settings>().second;
    const bool settings_changed = settings_tick != st.settings_seen;
    // New map lights count once they are placed (have a global transform):
    // the walk that counts them runs only after additions, until all are.
    bool lights_changed = false;
    // `added_since` stands first so that it runs, and moves its mark, even while lights are
    // waiting; `st.map_lights.live` is then the present count for the lines below.
    if (added_since<MapLight>(world, st.map_lights) || st.map_lights_waiting) {
        std::size_t placed = 0;
        whorl::query<whorl::With<MapLight>, whorl::With<whorl::GlobalTransform>>(world).for_each(
            [&](auto&&...) { ++placed; });
        // If 60 of 100 new lights are placed at first, 60 > 0 counts as a change and the waiting
        // goes on. A second walk that still finds 60 changes nothing, and one that finds 100 ends
        // the waiting.
        lights_changed = placed == st.map_lights.live || placed > st.map_lights_placed;
        st.map_lights_waiting = placed < st.map_lights.live;
        st.map_lights_placed = placed;
    }
    const bool changed = settings_changed || lights_changed;
    bool reselect = false;
    if (camera) {
        if (!st.last_camera || changed) {
            reselect = true;
        } else {
            const glm::vec3 last{(*st.last_camera)[0], (*st.last_camera)[1], (*st.last_camera)[2]};
            const glm::vec3 d = *camera - last;
            // The limit is on the squared distance, so it is half a unit: a move of 0.3 gives 0.09
            // and is ignored, 0.6 gives 0.36 and selects again. The position is stored only on a
            // selection, so slow movement adds up.
            reselect = glm::dot(d, d) > 0.25f;
        }
    } else {
        reselect = changed;
    }
    const Quality q = world.resource<Settings>().quality;
    if (reselect) {
        if (camera) {
            st.last_camera = std::array<float, 3>{camera->x, camera->y, camera->z};
        } else {
            // Forgetting the position makes the selection run as soon as a camera is there again.
            st.last_camera.reset();
        }
        const std::size_t budget = q == Quality::Low ? 200 : SIZE_MAX;
        // Each light's key beside its place in `lights`: the selection moves
        // the pairs themselves, where moving places would read every key
        // through its place.
        std::vector<std::pair<float, std::uint32_t>>& by_key = st.by_key;
        std::vector<whorl::Entity>& lights = st.lights;
        by_key.clear();
        lights.clear();
        whorl::query<whorl::Entity, const whorl::GlobalTransform&, whorl::With<MapLight>>(world).for_each(
            [&](whorl::Entity e, const whorl::GlobalTransform& t) {
                float key = 0.0f;
                if (camera) {
                    const glm::vec3 d = t.translation() - *camera;
                    // The square is enough for ordering by distance and saves a root for each
                    // light.
                    key = glm::dot(d, d);
                }
                // The size is read before the light is appended, so it is that light's own index;
                // the two lines must keep this order.
                by_key.emplace_back(key, static_cast<std::uint32_t>(lights.size()));
                lights.push_back(e);
            });
        std::vector<std::uint8_t>& keep = st.keep;
        // When the budget covers every light, all are kept and the selection is skipped.
        keep.assign(lights.size(), budget >= lights.size() ? 1 : 0);
        if (budget < lights.size()) {
            select_nearest_lights(by_key, budget);
            // The first `budget` pairs are the chosen ones after the call. Their second half leads
            // back to the light, since the pairs have been moved while `lights` kept its order.
            for (std::size_t i = 0; i < budget; ++i) keep[by_key[i].second] = 1;
        }
        std::size_t kept = 0;
        // The store is looked up once for all the lights (and again after an
        // insertion, which may make it).
        auto* visibility = world.find_store<whorl::Visibility>();
        for (std::size_t i = 0; i < lights.size(); ++i) {
            kept += keep[i];
            const auto want = keep[i] != 0 ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
            if (visibility == nullptr || !visibility->contains(lights[i])) {
                world.insert(lights[i], want);
                visibility = world.find_store<whorl::Visibility>();
                continue;
            }
            const std::uint32_t slot = visibility->slot(lights[i].index);
            if (visibility->at(slot) != want) {
                // Writing through the store goes round the world's own change marking, so the
                // change is marked by hand, and only for a light whose value differs.
                visibility->mark_changed(slot, world.change_tick());
                visibility->at(slot) = want;
            }
        }
        // Selections caused only by camera movement are not logged.
        if (changed) log.info("quality {}: {} of {} map lights drawn", quality_word(q), kept, lights.size());
    }
    // Effect lights: all of them when the settings changed, else those added
    // since the previous run (an addition in the same tick counts again, which
    // writes nothing).
    const whorl::Tick effects_since = st.effect_lights_since;
    // Held one tick back, so an effect light added later in this same tick is still found next
    // time: a run at tick 50 stores 49. The test for zero keeps the subtraction from wrapping
    // round.
    st.effect_lights_since = world.change_tick() > 0 ? world.change_tick() - 1 : 0;
    if (added_since<EffectLight>(world, st.effect_lights) || settings_changed) {
        // Reuses the map lights' list as scratch space, which is possible only because the
        // selection above has finished with it.
        std::vector<whorl::Entity>& effect_lights = st.lights;
        effect_lights.clear();
        if (settings_changed) {
            // An entity that is also a map light is left out, so this pass does not undo what the
            // budget decided for it.
            whorl::query<whorl::Entity, whorl::With<EffectLight>, whorl::Without<MapLight>>(world).for_each(
                [&](whorl::Entity e) { effect_lights.push_back(e); });
        } else {
            whorl::query<whorl::Entity, whorl::Added<EffectLight>, whorl::Without<MapLight>>(world, effects_since)
                .for_each([&](whorl::Entity e) { effect_lights.push_back(e); });
        }
        const auto want = q == Quality::Low ? whorl::Visibility::Hidden : whorl::Visibility::Inherited;
        for (whorl::Entity e : effect_lights) set_visibility(world, e, want);
    }
    // Torches: the shadow flag by index and quality. They are few: on an
    // addition all are looked at, and only a differing flag is written.
    if (added_since<Torch>(world, st.torches) || settings_changed) {
        // A quality value of 0 gives a limit of 0 and no torch shadows; a value of 1 gives 2, so
        // the torches with index 0 and 1 cast them.
        const std::uint32_t limit = 2u * static_cast<std::uint32_t>(q);
        whorl::query<const Torch&, whorl::Mut<whorl::gfx::PointLight>>(world).for_each(
            [&](const Torch& t, whorl::Mut<whorl::gfx::PointLight> light) {
                const bool on = t.index < limit;
                if (light.read().shadows_enabled != on) light->shadows_enabled = on;
            });
    }
    st.settings_seen = settings_tick;
}

}  // namespace gs_client
