/*
 * Checks input from its lowest layer up to a running window. The first tests pin the KeyCode
 * names, numbers and scancode mapping. The next press and release buttons by hand, then feed SDL
 * events through apply_platform_event into the same World resources, with input_frame_start
 * marking the step from one frame to the next. The last test runs a whole App whose system edits
 * the window, and reads the result back from the resources after the run ends.
 */
#include "whorl/gfx/input.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <set>
#include <string>

#include "whorl/app.hpp"
#include "whorl/gfx/platform_input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/system.hpp"

using namespace whorl;
using namespace whorl::gfx;

// Casting each index below kKeyCodeCount to a KeyCode only works while the enumerators run from 0
// without gaps. The set refuses a second insert of the same name, which is how a duplicate shows
// up.
TEST(KeyCode, EveryNameRoundTripsAndIsUnique) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
        auto key = static_cast<KeyCode>(i);
        std::string_view name = key_code_name(key);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(key_code_from_name(name), key) << name;
    }
}

// The lookup is an exact match: a wrong case, a trailing space, a shortened name or an empty
// string gives nullopt rather than a nearest key.
TEST(KeyCode, NamesAreCaseSensitiveAndUnknownNamesAreNone) {
    struct Case {
        const char* name;
        std::optional<KeyCode> key;
    } cases[] = {
        {"KeyW", KeyCode::KeyW},       {"keyw", std::nullopt},
        {"Digit0", KeyCode::Digit0},   {"Numpad0", KeyCode::Numpad0},
        {"Escape", KeyCode::Escape},   {"ControlLeft", KeyCode::ControlLeft},
        {"Delete", KeyCode::Delete},   {"", std::nullopt},
        {"KeyW ", std::nullopt},       {"Ctrl", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(key_code_from_name(c.name), c.key) << c.name;
}

// Pins the first and last value of the range and the start of several groups, so a key inserted or
// moved among them fails here. For example, Digit0 at 26 and F1 at 36 leave room for exactly ten
// digits.
TEST(KeyCode, TheBindableKeysComeFirstInTheirOrder) {
    EXPECT_EQ(static_cast<int>(KeyCode::KeyA), 0);
    EXPECT_EQ(static_cast<int>(KeyCode::Digit0), 26);
    EXPECT_EQ(static_cast<int>(KeyCode::F1), 36);
    EXPECT_EQ(static_cast<int>(KeyCode::Space), 48);
    EXPECT_EQ(static_cast<int>(KeyCode::ShiftLeft), 53);
    EXPECT_EQ(static_cast<int>(KeyCode::ArrowUp), 59);
    EXPECT_EQ(static_cast<int>(KeyCode::Backquote), 63);
    EXPECT_EQ(static_cast<int>(KeyCode::Delete), 75);
}

// SDL numbers the digit row 1 to 9 and then 0, while KeyCode starts its digits at Digit0, so one
// offset cannot serve the whole row; both ends are tested. A scancode with no KeyCode of its own
// becomes Unidentified.
TEST(KeyCode, PlatformScancodesMapToTheirPositions) {
    struct Case {
        SDL_Scancode sc;
        KeyCode key;
    } cases[] = {
        {SDL_SCANCODE_A, KeyCode::KeyA},        {SDL_SCANCODE_Z, KeyCode::KeyZ},
        {SDL_SCANCODE_1, KeyCode::Digit1},      {SDL_SCANCODE_9, KeyCode::Digit9},
        {SDL_SCANCODE_0, KeyCode::Digit0},      {SDL_SCANCODE_F12, KeyCode::F12},
        {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft}, {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
        {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},  {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
        {SDL_SCANCODE_KP_0, KeyCode::Numpad0},  {SDL_SCANCODE_KP_9, KeyCode::Numpad9},
        {SDL_SCANCODE_MUTE, KeyCode::Unidentified},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_from_scancode(c.sc), c.key) << key_code_name(c.key);
    }
}

TEST(ButtonInput, JustFlagsLastOneFrameAndKeepPressOrder) {
    App app;
    app.add_plugins(InputPlugin{});
    World& w = app.world();
    auto& keys = w.resource_mut<ButtonInput<KeyCode>>();
    keys.press(KeyCode::KeyW);
    keys.press(KeyCode::ShiftLeft);
    keys.press(KeyCode::KeyW);  // a repeat is no new press
    EXPECT_TRUE(keys.pressed(KeyCode::KeyW));
    EXPECT_TRUE(keys.just_pressed(KeyCode::ShiftLeft));
    EXPECT_EQ(keys.get_just_pressed(),
              (std::vector<KeyCode>{KeyCode::KeyW, KeyCode::ShiftLeft}));

    // A new frame clears the just-pressed flags but leaves held keys held, so KeyW stays pressed
    // until it is released.
    input_frame_start(w);
    auto& k2 = w.resource_mut<ButtonInput<KeyCode>>();
    EXPECT_TRUE(k2.pressed(KeyCode::KeyW));
    EXPECT_FALSE(k2.just_pressed(KeyCode::KeyW));
    k2.release(KeyCode::KeyW);
    k2.release(KeyCode::KeyQ);  // never held: no release
    EXPECT_TRUE(k2.just_released(KeyCode::KeyW));
    EXPECT_FALSE(k2.just_released(KeyCode::KeyQ));
    EXPECT_FALSE(k2.pressed(KeyCode::KeyW));

    // Pressed and released within one frame: both flags, not held.
    auto& mouse = w.resource_mut<ButtonInput<MouseButton>>();
    mouse.press(MouseButton::Left);
    mouse.release(MouseButton::Left);
    EXPECT_TRUE(mouse.just_pressed(MouseButton::Left));
    EXPECT_TRUE(mouse.just_released(MouseButton::Left));
    EXPECT_FALSE(mouse.pressed(MouseButton::Left));
    // The same call also clears the mouse buttons, not just the keys.
    input_frame_start(w);
    EXPECT_FALSE(w.resource<ButtonInput<MouseButton>>().just_released(MouseButton::Left));
}

TEST(ButtonInput, PlatformEventsFeedTheResourcesAndSumMotion) {
    App app;
    app.add_plugins(InputPlugin{});
    World& w = app.world();
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = SDL_SCANCODE_W;
    apply_platform_event(w, ev, nullptr);
    // The repeat carries a different key, E, because a repeat of W could not be told apart from
    // the press already recorded.
    ev.key.repeat = 1;
    ev.key.keysym.scancode = SDL_SCANCODE_E;
    apply_platform_event(w, ev, nullptr);  // repeats are ignored
    EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>().just_pressed(KeyCode::KeyW));
    EXPECT_FALSE(w.resource<ButtonInput<KeyCode>>().pressed(KeyCode::KeyE));

    // Only preciseY is set, the whole-step field stays zero, so the sum of 2.0 has to come from
    // the precise value of the two events.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.0f;
    apply_platform_event(w, wheel, nullptr);
    apply_platform_event(w, wheel, nullptr);
    EXPECT_EQ(w.resource<AccumulatedMouseScroll>().delta.y, 2.0f);

    // Losing focus releases the keys still held, and they report just_released as with a normal
    // release. Otherwise W would stay down if its key-up went to another window.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    apply_platform_event(w, lost, nullptr);
    EXPECT_FALSE(w.resource<ButtonInput<KeyCode>>().pressed(KeyCode::KeyW));
    EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>().just_released(KeyCode::KeyW));

    input_frame_start(w);
    EXPECT_EQ(w.resource<AccumulatedMouseScroll>().delta.y, 0.0f);
}

namespace {

struct Edits {
    std::vector<std::uint32_t> physical_widths;
};

// Frame 2 asks for a new size and a locked cursor; frame 5 ends the run.
void edit_window(Res<FrameCount> frames, ResMut<PrimaryWindow> pw, ResMut<CursorOptions> cursor,
                 ResMut<Edits> edits, EventWriter<AppExit> exit) {
    // The width is recorded before this frame's edit, so the first entry is the starting size and
    // the last one shows the applied change.
    edits->physical_widths.push_back(pw.read().physical_width);
    if (frames->value == 2) {
        pw->settings.resolution.width = 200;
        pw->settings.resolution.height = 100;
        cursor->grab = CursorGrab::Locked;
    }
    // Leaves frames 3 to 5 for the window layer to apply the request before the final width is
    // recorded.
    if (frames->value == 5) exit.send(AppExit::success());
}

}  // namespace

TEST(WindowInput, TheWindowLayerAppliesSizeAndCursorEdits) {
    App app;
    WindowPlugin wp;
    WindowSettings s;
    s.title = "whorl input test";
    s.resolution.width = 160;
    s.resolution.height = 120;
    s.visible = false;
    wp.primary_window = s;
    app.add_plugins(wp);
    app.insert_resource(Edits{});
    app.add_systems(Frame, sys<&edit_window>());
    ASSERT_EQ(app.run(), 0);
    const auto& widths = app.world().resource<Edits>().physical_widths;
    ASSERT_GE(widths.size(), 4u);
    EXPECT_EQ(widths.front(), 160u);
    EXPECT_EQ(widths.back(), 200u);
    EXPECT_EQ(app.world().resource<PrimaryWindow>().physical_height, 100u);
    // The position is optional, and is empty at the end of a run that locked the cursor in a
    // hidden window.
    EXPECT_FALSE(app.world().resource<CursorPosition>().position.has_value());
    // InputPlugin was not added by hand here: adding WindowPlugin is enough to get the input
    // resources.
    EXPECT_TRUE(app.world().has_resource<ButtonInput<KeyCode>>());
}
