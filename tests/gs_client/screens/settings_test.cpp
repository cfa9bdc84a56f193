/*
 * Checks the client's settings from their JSON text to their effect on a running world. Text
 * passes through settings_from_json, which either fails or returns raw values, and then through
 * normalize_settings, which clamps or resets what is out of range; saving and loading wrap this
 * pair around a file written atomically. The key binding tests work on a Settings value directly,
 * while the overlay and apply tests put Settings into a World as a resource, run the update
 * functions by hand and read the resulting components. Several of those functions react to
 * changes, so the order of writes, tick increments and calls inside a test matters.
 */
#include "gs_client/screens/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/test_room.hpp"
#include "gs_client/effects/effects.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/gfx/input.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/pause.hpp"
#include "whorl/log.hpp"
#include "whorl/transform.hpp"
#include "whorl/audio/audio.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/lib.hpp"
#include <fmt/format.h>

namespace gs_client {
namespace {

namespace fs = std::filesystem;
using whorl::gfx::KeyCode;

// One row of the reading test. The expected value is what remains after normalising, so a row with
// an out-of-range number holds the repaired number, not the one in the text.
struct ReadCase {
    const char* text;
    // None: unreadable.
    std::optional<Settings> expected;
};

// Starts from the defaults and applies one edit, so a row names just the fields that differ and
// the comparison still covers the others.
Settings with(const std::function<void(Settings&)>& edit) {
    Settings s;
    edit(s);
    return s;
}

TEST(SettingsFile, ReadsLoadsAndRejects) {
    const Settings d;
    // Rows with a value show that absent fields keep their defaults and unknown ones are skipped
    // at any nesting. Out-of-range numbers are clamped: fov 200 becomes 120 and -5 becomes 80. But
    // 1e39 doesn't fit a float, so it gives the default 110 and not the upper limit. A resolution
    // that isn't offered, such as 1366 x 768, falls back to the default, and a key name that can't
    // be bound is dropped.
    const ReadCase cases[] = {
        {"{}", d},
        {"[]", d},
        {"  {}  \n", d},
        {R"({"fov": 200})", with([](Settings& s) { s.fov = 120.0f; })},
        {R"({"fov": -5})", with([](Settings& s) { s.fov = 80.0f; })},
        {R"({"fov": 1e39})", d},
        {R"({"fov": -1e300})", d},
        {R"({"sensitivity": 0})", with([](Settings& s) { s.sensitivity = 0.25f; })},
        {R"({"master_volume": 1.5})", d},
        {R"({"effects_volume": -0.2})", with([](Settings& s) { s.effects_volume = 0.0f; })},
        {R"({"resolution": [1366, 768]})", d},
        {R"({"resolution": [1600, 900]})", with([](Settings& s) { s.resolution = {1600, 900}; })},
        {R"({"version": 7})", d},
        {R"({"vsync": true, "fov": 90})", with([](Settings& s) { s.fov = 90.0f; })},
        {R"({"vsync": {"deep": [[[1]]]}})", d},
        {R"({"keys": {"Jump": "Numpad0"}})", d},
        {R"({"keys": {"Jump": "KeyW", "Jump": "KeyZ"}})",
         with([](Settings& s) { s.keys[KeyAction::Jump] = "KeyZ"; })},
        {R"({"window": "Borderless", "quality": {"High": null}})", with([](Settings& s) {
             // A choice may be written as a plain string or as an object with the name as its one
             // key and null as its value. This row uses one form for the window and the other for
             // the quality.
             s.window = DisplayMode::Borderless;
             s.quality = Quality::High;
         })},
        {R"({"window": {"Borderless": null}})",
         with([](Settings& s) { s.window = DisplayMode::Borderless; })},
        {R"([2, [1280, 720], "Borderless", "Low", 95])", with([](Settings& s) {
             // The settings may also come as an array, read by position: version, resolution,
             // window, quality, fov, sensitivity, the two volumes, keys. A shorter array leaves
             // the rest at the defaults, as here after fov; a tenth element is refused further
             // down.
             s.resolution = {1280, 720};
             s.window = DisplayMode::Borderless;
             s.quality = Quality::Low;
             s.fov = 95.0f;
         })},
        {R"({"keys": {"Forward": "KeyZ"}, "fov": 100})", with([](Settings& s) {
             // Inside "keys" a repeated action is legal and the last one wins, as the Jump row
             // above shows, whereas a repeated settings field such as "fov" makes the whole text
             // unreadable.
             s.keys[KeyAction::Forward] = "KeyZ";
             s.fov = 100.0f;
         })},
        // Unreadable.
        {R"({"quality": "medium"})", std::nullopt},
        {R"({"quality": {"High": 1}})", std::nullopt},
        {R"({"quality": {"High": null, "Low": null}})", std::nullopt},
        {R"({"quality": 1})", std::nullopt},
        {R"({"keys": {"Fly": "KeyF"}})", std::nullopt},
        {R"({"keys": {"Jump": 5}})", std::nullopt},
        {R"({"fov": 100, "fov": 110})", std::nullopt},
        {R"({"fov": 100} x)", std::nullopt},
        {R"({"fov": "100"})", std::nullopt},
        {R"({"version": 1.0})", std::nullopt},
        {R"({"version": -1})", std::nullopt},
        {R"({"version": 4294967296})", std::nullopt},
        {R"({"resolution": [1920]})", std::nullopt},
        {R"({"resolution": [1920, 1080, 1]})", std::nullopt},
        {R"({"resolution": [1920.5, 1080]})", std::nullopt},
        {R"([1, [1920, 1080], "Windowed", "Medium", 1, 1, 1, 1, {}, 5])", std::nullopt},
        {R"([1, [1920, 1080], "Windowed", "Medium", 90, 1, 1, 1, {}, {}])", std::nullopt},
        {R"({"fov": 100,})", std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
        {"{", std::nullopt},
    };
    for (const auto& c : cases) {
        // Reading and repairing are separate steps. A wrong type, an unknown action or choice
        // name, or broken syntax fails here, while a number that is merely out of range gets
        // through and is dealt with by normalize_settings.
        auto read = settings_from_json(c.text);
        if (!c.expected) {
            EXPECT_FALSE(read.has_value()) << c.text;
            continue;
        }
        // An assertion and not an expectation, because the next line dereferences the result and
        // must not run without a value.
        ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message();
        EXPECT_EQ(normalize_settings(*read), *c.expected) << c.text;
    }
}

TEST(SettingsFile, TooLargeNumberReadsAsInfinityBeforeNormalising) {
    // Both numbers are valid JSON but beyond the range of float, so the read succeeds and keeps
    // just the sign of each as an infinity.
    auto read = settings_from_json(R"({"fov": 1e39, "sensitivity": -1e39})");
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(std::isinf(read->fov) && read->fov > 0);
    EXPECT_TRUE(std::isinf(read->sensitivity) && read->sensitivity < 0);
    const Settings n = normalize_settings(*read);
    // Infinity is reset to the default rather than clamped: fov becomes 110, not the limit 120,
    // and sensitivity becomes 1.0, not its minimum 0.25.
    EXPECT_EQ(n.fov, 110.0f);
    EXPECT_EQ(n.sensitivity, 1.0f);
    // The largest float itself is in range: it reads as itself and clamps.
    auto edge = settings_from_json(R"({"fov": 3.4028234663852886e38})");
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->fov, std::numeric_limits<float>::max());
    // The contrast with infinity: this value is finite, so it takes the clamping path and ends at
    // the limit 120.
    EXPECT_EQ(normalize_settings(*edge).fov, 120.0f);
}

TEST(SettingsFile, NormaliseRepairsNonFiniteValues) {
    Settings s;
    s.fov = std::numeric_limits<float>::quiet_NaN();
    s.master_volume = std::numeric_limits<float>::infinity();
    // Key names are matched with their case, so "keyw" names no key and the entry is removed,
    // which puts Jump back on its default.
    s.keys[KeyAction::Jump] = "keyw";
    // KeyQ is also the default of SkillQ, yet the entry stays: normalising checks that a name can
    // be bound, not that two actions have different keys.
    s.keys[KeyAction::Back] = "KeyQ";
    const Settings n = normalize_settings(s);
    EXPECT_EQ(n.fov, 110.0f);
    EXPECT_EQ(n.master_volume, 1.0f);
    EXPECT_EQ(n.keys.size(), 1u);
    EXPECT_EQ(n.keys.at(KeyAction::Back), "KeyQ");
}

TEST(SettingsFile, GoldenTexts) {
    // The whole text is compared, so this fixes the order of the fields, the two-space indent, the
    // ".0" on whole floats, the empty map written as {} and the absence of a final newline.
    EXPECT_EQ(settings_to_json(Settings{}),
              "{\n"
              "  \"version\": 1,\n"
              "  \"resolution\": [\n"
              "    1920,\n"
              "    1080\n"
              "  ],\n"
              "  \"window\": \"Windowed\",\n"
              "  \"quality\": \"Medium\",\n"
              "  \"fov\": 110.0,\n"
              "  \"sensitivity\": 1.0,\n"
              "  \"master_volume\": 1.0,\n"
              "  \"effects_volume\": 1.0,\n"
              "  \"keys\": {}\n"
              "}");
    Settings s;
    // Jump is put in before Forward, but the text lists Forward first: the bindings sit in a
    // std::map and come out in the order of KeyAction, whatever order they were made in.
    s.keys[KeyAction::Jump] = "KeyW";
    s.keys[KeyAction::Forward] = "KeyZ";
    const std::string text = settings_to_json(s);
    const std::string tail =
        "  \"keys\": {\n"
        "    \"Forward\": \"KeyZ\",\n"
        "    \"Jump\": \"KeyW\"\n"
        "  }\n"
        "}";
    // Guards the subtraction below. The sizes are unsigned, so a text shorter than the tail would
    // wrap round to a huge offset and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(SettingsFile, FloatsRoundTrip) {
    // Values with no short binary form, such as 0.1 and one third, sit beside very small ones.
    // Some lie outside the range of the fields, which is fine because nothing is normalised here.
    for (float v : {110.0f, 0.25f, 0.9f, 0.1f, 1.0f / 3.0f, 87.123456f, 2.75f, 1e-7f}) {
        Settings s;
        s.fov = v;
        s.sensitivity = v;
        s.master_volume = v;
        s.effects_volume = v;
        auto back = settings_from_json(settings_to_json(s));
        ASSERT_TRUE(back.has_value());
        // Exact equality, not a tolerance: the text must hold enough digits to give back the same
        // float, or a value would drift a little with each save.
        EXPECT_EQ(*back, s) << v;
    }
    Settings s;
    s.sensitivity = 0.9f;
    // 0.9f widened to double would print as 0.8999999761581421. The comma in the pattern makes
    // sure the number ends right after the 9.
    EXPECT_NE(settings_to_json(s).find("\"sensitivity\": 0.9,"), std::string::npos);
}

// Gives each test a folder path of its own and removes it before and after. The folder itself
// isn't created, so a test that writes files directly must make it first, while one that calls
// save_settings can leave that to the save.
class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps tests apart and the process id keeps parallel runs of the same
        // test apart. A folder left by a run that died under the same id is cleared below.
        dir = fs::temp_directory_path() /
              (std::string("gs_settings_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the exact bytes, with no newline translation. A file that can't be opened gives an
    // empty string, so this can't tell a missing file from an empty one.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};

TEST_F(SettingsDir, SaveCreatesTheFolderAndLoadReadsBack) {
    // Neither the test folder nor "save" exists yet, so the save has to create both levels.
    const fs::path path = dir / "save" / "settings.json";
    Settings s;
    s.fov = 95.0f;
    // This stores two bindings, not one: Left Ctrl was Crouch's key, so Crouch is given Left Shift
    // in exchange. The reload below must bring both back.
    rebind_action(s, KeyAction::Sprint, KeyCode::ControlLeft);
    ASSERT_TRUE(save_settings(s, path).has_value());
    EXPECT_EQ(read(path), settings_to_json(s));
    EXPECT_EQ(load_settings(path), s);
    // The text is written to a neighbour named with ".tmp" and renamed into place, so nothing of
    // that name may remain after a successful save.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST_F(SettingsDir, MissingAndUnreadableFilesGiveTheDefaultsAndStayUntouched) {
    EXPECT_EQ(load_settings(dir / "none.json"), Settings{});
    fs::create_directories(dir);
    const fs::path bad = dir / "settings.json";
    { std::ofstream(bad) << R"({"quality": "medium"})"; }
    // The stream above is a temporary that closes at the end of its statement, so the text is
    // already on disk when it is loaded.
    EXPECT_EQ(load_settings(bad), Settings{});
    // Loading must not write the defaults over a file it can't read: one wrong word in a
    // hand-edited file would otherwise cost the user everything else in it.
    EXPECT_EQ(read(bad), R"({"quality": "medium"})");
}

// Anything but a regular file in the settings' place gives the defaults
// at once with a warning that names the file and the reason; a stale
// temporary from a killed save is removed.
TEST_F(SettingsDir, AFolderFifoOrDeviceGivesTheDefaultsWithAWarning) {
    fs::create_directories(dir / "folder.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here. A
    // load that opened it without looking at its type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);
    // The device is reached through a symlink, so the type that counts is that of the target.
    // Reading /dev/zero to its end would never finish.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    std::vector<std::string> warnings;
    whorl::set_log_sink([&](whorl::LogLevel level, std::string_view, std::string_view m) {
        if (level == whorl::LogLevel::Warn) warnings.emplace_back(m);
    });
    const std::pair<const char*, const char*> cases[] = {
        {"folder.json", "Is a directory"},
        {"fifo.json", "not a regular file (a FIFO)"},
        {"zero.json", "not a regular file (a character device)"},
    };
    for (const auto& [file, reason] : cases) {
        // Cleared for each file, so that the count of one below belongs to this load alone.
        warnings.clear();
        EXPECT_EQ(load_settings(dir / file), Settings{}) << file;
        ASSERT_EQ(warnings.size(), 1u) << file;
        EXPECT_NE(warnings[0].find((dir / file).string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(reason), std::string::npos) << warnings[0];
    }
    warnings.clear();
    // Leaves just the temporary, with no settings file beside it. That is the state after a first
    // save was killed before its rename.
    std::ofstream(dir / "settings.json.tmp") << "";
    EXPECT_EQ(load_settings(dir / "settings.json"), Settings{});
    // A missing settings file is an ordinary case and gives the defaults without a warning, and
    // the clearing of the stale temporary is silent too.
    EXPECT_TRUE(warnings.empty());
    whorl::set_log_sink({});
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// A file an editor saved with a byte-order mark or in UTF-16 gives the
// defaults with one warning that says which it is.
TEST_F(SettingsDir, AFileInAnotherEncodingSaysWhichItIs) {
    fs::create_directories(dir);
    std::vector<std::string> warnings;
    whorl::set_log_sink([&](whorl::LogLevel level, std::string_view, std::string_view m) {
        if (level == whorl::LogLevel::Warn) warnings.emplace_back(m);
    });
    const std::string path = (dir / "settings.json").string();
    // The UTF-16 bytes contain zeros, which would end an ordinary literal early, so the string is
    // built with its length: two for the mark, then two each for the braces, six in all.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF{\"version\": 1}", "the text starts with a UTF-8 byte-order mark, which JSON does not allow: "
                                          "expected value at line 1 column 1"},
        {std::string("\xFF\xFE{\0}\0", 6), "the text is UTF-16, not UTF-8: expected value at line 1 column 1"},
    };
    for (const auto& [bytes, reason] : cases) {
        warnings.clear();
        // Opened in binary mode so the bytes reach the disk unchanged, and truncated so that
        // nothing of the previous case is left behind.
        std::ofstream(dir / "settings.json", std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(load_settings(dir / "settings.json"), Settings{});
        // Comparing the whole list checks the wording and also that there is exactly one warning.
        EXPECT_EQ(warnings, std::vector<std::string>{"settings: " + path + " unreadable (" + reason + "); using defaults"});
    }
    // The sink refers to the local list of warnings, so it is taken out before that list goes
    // away.
    whorl::set_log_sink({});
}

// A settings save is the atomic write of the settings' text: failing at each
// of its steps leaves the old file.
TEST_F(SettingsDir, AFailureAtEachWriteStepLeavesTheOldFile) {
    const fs::path path = dir / "settings.json";
    Settings old;
    old.fov = 90.0f;
    ASSERT_TRUE(save_settings(old, path).has_value());
    const std::string before = read(path);
    Settings next;
    next.fov = 100.0f;
    // These are the steps up to and including the rename. Until the rename has succeeded, the old
    // file is still the one at the path.
    for (auto step : {whorl::AtomicWriteStep::CreateFolders, whorl::AtomicWriteStep::Open,
                      whorl::AtomicWriteStep::Write, whorl::AtomicWriteStep::Flush,
                      whorl::AtomicWriteStep::Close, whorl::AtomicWriteStep::Rename}) {
        // Calls the atomic write directly because it can be told where to fail, and gives it the
        // text that save_settings would write for the same settings.
        auto r = whorl::detail::write_file_atomic_failing_at(path, settings_to_json(next), step);
        EXPECT_FALSE(r.has_value()) << static_cast<int>(step);
        EXPECT_EQ(read(path), before) << static_cast<int>(step);
        // A failed write also clears up its temporary, including one that was fully written and
        // failed only at the rename.
        EXPECT_FALSE(fs::exists(path.string() + ".tmp")) << static_cast<int>(step);
    }
    // The folder flush fails after the rename: the new file is in place and
    // the failure is still reported.
    auto r = whorl::detail::write_file_atomic_failing_at(path, settings_to_json(next), whorl::AtomicWriteStep::FlushFolder);
    EXPECT_FALSE(r.has_value());
    // Here a reported failure doesn't mean the old settings survived: a caller that gets an error
    // may already have the new file in place.
    EXPECT_EQ(load_settings(path), next);
}

TEST(KeyBindings, Rebinding) {
    Settings s;
    // W is Forward's default, so this is a swap: Jump takes W and Forward gets Space, which Jump
    // had until now. Both ends are stored, since leaving Forward out would put it back on W.
    rebind_action(s, KeyAction::Jump, KeyCode::KeyW);
    EXPECT_EQ(s.keys, (std::map<KeyAction, std::string>{{KeyAction::Forward, "Space"},
                                                        {KeyAction::Jump, "KeyW"}}));
    EXPECT_EQ(binding_for(s, KeyAction::Forward), KeyCode::Space);
    EXPECT_EQ(binding_for(s, KeyAction::Jump), KeyCode::KeyW);

    Settings t;
    // Sprint and Crouch trade their defaults: Sprint takes Left Ctrl and Crouch ends up with Left
    // Shift.
    rebind_action(t, KeyAction::Sprint, KeyCode::ControlLeft);
    EXPECT_EQ(binding_for(t, KeyAction::Crouch), KeyCode::ShiftLeft);

    // Its own key: no swap to tell of.
    Settings same;
    EXPECT_EQ(rebind_action(same, KeyAction::Reload, KeyCode::KeyR), std::nullopt);
    // The binding is stored even though it equals the default, so the map may hold entries that
    // change nothing.
    EXPECT_EQ(same.keys, (std::map<KeyAction, std::string>{{KeyAction::Reload, "KeyR"}}));

    Settings odd;
    odd.keys[KeyAction::Jump] = "Numpad0";
    // binding_for copes with settings that weren't normalised: a name it can't parse counts as no
    // entry, and the action keeps its default key.
    EXPECT_EQ(binding_for(odd, KeyAction::Jump), KeyCode::Space);
    odd.keys[KeyAction::Jump] = "keyw";
    EXPECT_EQ(binding_for(odd, KeyAction::Jump), KeyCode::Space);

    // The holder of the key takes the key the action has now, not its default.
    Settings twice;
    rebind_action(twice, KeyAction::Jump, KeyCode::KeyV);
    // Jump went from Space to V a line earlier, so SkillQ receives V. Handing it Space would give
    // it a key that Jump no longer holds.
    EXPECT_EQ(rebind_action(twice, KeyAction::Jump, KeyCode::KeyQ), KeyAction::SkillQ);
    EXPECT_EQ(binding_for(twice, KeyAction::SkillQ), KeyCode::KeyV);

    // A hand-edited file puts Forward and Jump both on W: only the first
    // holder in index order gets the old key.
    Settings hand;
    hand.keys[KeyAction::Jump] = "KeyW";
    // Reload moves from R to W, and Forward, first in order, is handed R. Jump stays on W and now
    // shares it with Reload, so a rebind settles one conflict and doesn't clean up the rest.
    rebind_action(hand, KeyAction::Reload, KeyCode::KeyW);
    EXPECT_EQ(binding_for(hand, KeyAction::Forward), KeyCode::KeyR);
    EXPECT_EQ(binding_for(hand, KeyAction::Jump), KeyCode::KeyW);
    EXPECT_EQ(binding_for(hand, KeyAction::Reload), KeyCode::KeyW);
}

TEST(KeyBindings, ASwapIsToldNotSilent) {
    Settings s;
    const auto swapped = rebind_action(s, KeyAction::SkillQ, KeyCode::KeyE);
    ASSERT_EQ(swapped, KeyAction::SkillE);
    // The notice needs the key that was taken, the action that lost it and that action's new key.
    // The last is looked up after the rebind, because before it the lookup would still give E.
    EXPECT_EQ(rebind_notice(KeyCode::KeyE, swapped, binding_for(s, KeyAction::SkillE)),
              "E was Skill (E); Skill (E) is now Q.");
    Settings free_key;
    const auto none = rebind_action(free_key, KeyAction::SkillQ, KeyCode::KeyV);
    EXPECT_FALSE(none.has_value());
    // Without a displaced action the text is empty, whatever is passed as the new key.
    EXPECT_EQ(rebind_notice(KeyCode::KeyV, none, KeyCode::Unidentified), "");
}

TEST(KeyBindings, NamesAndDisplay) {
    EXPECT_EQ(parse_key_name("KeyA"), KeyCode::KeyA);
    EXPECT_EQ(parse_key_name("Delete"), KeyCode::Delete);
    // Escape can't be bound, since the overlay uses it to give up a wait and to close.
    EXPECT_EQ(parse_key_name("Escape"), std::nullopt);
    EXPECT_EQ(parse_key_name("Numpad0"), std::nullopt);
    EXPECT_EQ(parse_key_name("F13"), std::nullopt);
    EXPECT_EQ(key_action_from_name("SkillQ"), KeyAction::SkillQ);
    EXPECT_EQ(key_action_from_name("skillq"), std::nullopt);
    // Modifiers and brackets are spelled out with their side first, and letters and digits lose
    // their prefix. Keys without a special form, such as the arrows and Backquote, show their code
    // name unchanged.
    const std::pair<KeyCode, const char*> shown[] = {
        {KeyCode::ControlRight, "Right Ctrl"}, {KeyCode::BracketLeft, "Left Bracket"},
        {KeyCode::AltRight, "Right Alt"},      {KeyCode::ArrowLeft, "ArrowLeft"},
        {KeyCode::ArrowRight, "ArrowRight"},   {KeyCode::F10, "F10"},
        {KeyCode::Digit0, "0"},                {KeyCode::Backquote, "Backquote"},
        {KeyCode::KeyW, "W"},                  {KeyCode::ShiftLeft, "Left Shift"},
        {KeyCode::ControlLeft, "Left Ctrl"},   {KeyCode::F1, "F1"},
    };
    for (auto [k, text] : shown) EXPECT_EQ(key_display_name(k), text);
    const Keys keys;
    // A swap stores the old key by name. If a default couldn't be parsed back, the action
    // receiving it in a swap would silently fall back to its own default.
    for (std::size_t i = 0; i < kKeyActionCount; ++i)
        EXPECT_TRUE(parse_key_name(whorl::gfx::key_code_name(keys.keys[i]))) << i;
}

TEST(SettingsOverlay, Steps) {
    struct Case {
        SettingsField field;
        int delta;
        std::function<void(Settings&)> before;
        std::string shown;
    };
    // Resolution, window and quality wrap round at both ends, while fov, sensitivity and the
    // volumes stop at their limits: 1280 x 720 steps down to 2560 x 1440, but fov 120 stays at
    // 120. A resolution not on the list steps as if it were the default 1920 x 1080, so 1366 x 768
    // goes up to 2560 x 1440. Volumes move by a tenth, so 0.95 ends at 100 % and 0.05 at 0 %.
    const Case cases[] = {
        {SettingsField::Resolution, -1, [](Settings& s) { s.resolution = {1280, 720}; }, "2560 \u00d7 1440"},
        {SettingsField::Resolution, 1, [](Settings& s) { s.resolution = {2560, 1440}; }, "1280 \u00d7 720"},
        {SettingsField::Resolution, 1, [](Settings& s) { s.resolution = {1366, 768}; }, "2560 \u00d7 1440"},
        {SettingsField::Window, -1, [](Settings&) {}, "Borderless"},
        {SettingsField::Quality, 1, [](Settings& s) { s.quality = Quality::High; }, "Low"},
        {SettingsField::Quality, -1, [](Settings& s) { s.quality = Quality::Low; }, "High"},
        {SettingsField::Fov, 1, [](Settings& s) { s.fov = 120.0f; }, "120\u00b0"},
        {SettingsField::Fov, -1, [](Settings&) {}, "105\u00b0"},
        {SettingsField::Sensitivity, -1, [](Settings& s) { s.sensitivity = 0.25f; }, "0.25"},
        {SettingsField::Sensitivity, 1, [](Settings&) {}, "1.25"},
        {SettingsField::MasterVolume, -1, [](Settings& s) { s.master_volume = 0.05f; }, "0 %"},
        {SettingsField::MasterVolume, 1, [](Settings& s) { s.master_volume = 0.95f; }, "100 %"},
        {SettingsField::EffectsVolume, -1, [](Settings&) {}, "90 %"},
    };
    for (const auto& c : cases) {
        Settings s;
        c.before(s);
        settings_step(s, c.field, c.delta);
        EXPECT_EQ(settings_field_text(s, c.field), c.shown) << settings_field_label(c.field);
    }
    EXPECT_EQ(settings_field_text(Settings{}, SettingsField::Resolution), "1920 \u00d7 1080");
    // A window the display kept smaller than the saved size shows its own.
    EXPECT_EQ(settings_field_text(Settings{}, SettingsField::Resolution, std::pair{1244u, 700u}), "1244 \u00d7 700");
    EXPECT_EQ(settings_field_text(Settings{}, SettingsField::Resolution, std::pair{1920u, 1080u}), "1920 \u00d7 1080");
    // Sensitivity is shown with two decimals even when whole, since its steps are quarters.
    EXPECT_EQ(settings_field_text(Settings{}, SettingsField::Sensitivity), "1.00");
}

// A button held down steps its value once; the next press steps again.
TEST(SettingsOverlay, AHeldPressStepsOnce) {
    namespace ui = whorl::ui;
    whorl::World w;
    w.insert_resource(Settings{});
    w.insert_resource(SettingsOpen{});
    w.resource_mut<SettingsOpen>().open = true;
    // 255 means that no key is awaited. Any action's index here would put the overlay into its
    // waiting state, where the next key press is taken as a binding.
    w.resource_mut<SettingsOpen>().capture = 255;
    // A bare step button: it names the field by its index and carries the direction, and the
    // update finds it by its components, so no layout is needed.
    const whorl::Entity minus = w.spawn(
        ui::Interaction::Pressed,
        SettingsControl{SettingsControl::Kind::Step, static_cast<std::uint8_t>(SettingsField::Fov), -1});
    const float fov = Settings{}.fov;
    settings_screen_update(w);
    // One step of fov is 5 degrees, so the default 110 becomes 105.
    EXPECT_EQ(w.resource<Settings>().fov, fov - 5.0f);
    settings_screen_update(w);
    EXPECT_EQ(w.resource<Settings>().fov, fov - 5.0f) << "still the same press";
    *w.get_mut<ui::Interaction>(minus) = ui::Interaction::Hovered;
    // This update has to see the button released. Without it the two Pressed states would look
    // like one long press, and the value would stay at 105.
    settings_screen_update(w);
    *w.get_mut<ui::Interaction>(minus) = ui::Interaction::Pressed;
    settings_screen_update(w);
    // Two separate presses over four updates give 110 - 10 = 100.
    EXPECT_EQ(w.resource<Settings>().fov, fov - 10.0f);
}

// The Escape that closes the overlay opened from the pause menu leaves the
// game paused; the next Escape resumes.
TEST(SettingsOverlay, EscapeClosesTheOverlayAndNotThePause) {
    using whorl::gfx::KeyCode;
    whorl::World w;
    w.insert_resource(Settings{});
    w.insert_resource(SettingsOpen{});
    w.resource_mut<SettingsOpen>().open = true;
    w.resource_mut<SettingsOpen>().capture = 255;
    w.insert_resource(Paused{true});
    w.insert_resource(InventoryOpen{});
    w.insert_resource(whorl::gfx::ButtonInput<KeyCode>{});
    auto escape = [&] {
        auto& keys = w.resource_mut<whorl::gfx::ButtonInput<KeyCode>>();
        // Lets go of the last call's key and drops its just-pressed mark, so that each call counts
        // as a new press and not as a key held on.
        keys.release_all();
        keys.clear_just();
        keys.press(KeyCode::Escape);
        // The overlay's update runs first. When the pause toggle runs, the overlay is already
        // closed, and the toggle must still not take the same press as its own.
        settings_screen_update(w);
        pause_toggle_on_escape(w);
    };
    // The overlay shows while it is open, and goes with it.
    const whorl::Entity overlay = w.spawn(SettingsScreen{}, whorl::Visibility::Hidden);
    settings_screen_update(w);
    EXPECT_EQ(*w.get<whorl::Visibility>(overlay), whorl::Visibility::Inherited);
    escape();
    EXPECT_FALSE(w.resource<SettingsOpen>().open);
    EXPECT_TRUE(w.resource<Paused>().on);
    escape();
    EXPECT_FALSE(w.resource<Paused>().on);
    // The overlay closed on the first Escape and must still be hidden after the second, which was
    // for the pause alone.
    EXPECT_EQ(*w.get<whorl::Visibility>(overlay), whorl::Visibility::Hidden);
    // Escape held on pauses once: only a new press resumes.
    escape();
    EXPECT_TRUE(w.resource<Paused>().on);
    // Drops just the mark of a new press and leaves the key down, which is what the next frame
    // sees while Escape is held.
    w.resource_mut<whorl::gfx::ButtonInput<KeyCode>>().clear_just();
    settings_screen_update(w);
    pause_toggle_on_escape(w);
    EXPECT_TRUE(w.resource<Paused>().on) << "the same press, held";
}

TEST(SettingsOverlay, OnlySizesThatFitTheDisplayAreOffered) {
    using R = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        R from;
        int delta;
        // The largest width and height that the display can hold. Zero in both stands for no known
        // bound.
        R fits;
        R want;
    };
    // A step walks the list in its direction, wrapping round and passing over sizes too wide or
    // too high. From 2560 x 1440 downwards within 1600 x 1000, 1920 x 1080 is passed over and 1600
    // x 900 taken. The smallest size remains on offer even within 1280 x 690, so a step has
    // somewhere to land.
    const Case cases[] = {
        // A 1280x720 desktop less its panel: only the smallest size fits.
        {{1920, 1080}, 1, {1280, 690}, {1280, 720}},
        {{1280, 720}, 1, {1280, 690}, {1280, 720}},
        {{1280, 720}, -1, {1280, 720}, {1280, 720}},
        // A full HD display: 2560x1440 is skipped both ways.
        {{1920, 1080}, 1, {1920, 1080}, {1280, 720}},
        {{1280, 720}, -1, {1920, 1080}, {1920, 1080}},
        {{1600, 900}, 1, {1920, 1080}, {1920, 1080}},
        // The saved size, too large here, steps to one that fits.
        {{2560, 1440}, -1, {1920, 1080}, {1920, 1080}},
        {{2560, 1440}, 1, {1600, 1000}, {1280, 720}},
        {{2560, 1440}, -1, {1600, 1000}, {1600, 900}},
        // No bound known: all four, as before.
        {{1920, 1080}, 1, {0, 0}, {2560, 1440}},
    };
    for (const auto& c : cases) {
        Settings s;
        s.resolution = c.from;
        settings_step(s, SettingsField::Resolution, c.delta, c.fits);
        EXPECT_EQ(s.resolution, c.want) << c.from.first << " " << c.delta << " within " << c.fits.first << "x"
                                        << c.fits.second;
    }
}

// While a key is awaited, a key that can't be bound leaves it awaited and
// Escape gives the wait up; neither binds anything nor closes the overlay.
TEST(SettingsOverlay, TheAwaitedKeyIgnoresUnbindableKeysAndEscapeCancels) {
    using whorl::gfx::KeyCode;
    whorl::World w;
    w.insert_resource(Settings{});
    w.insert_resource(SettingsOpen{});
    w.resource_mut<SettingsOpen>().open = true;
    // With an action's index in here, the overlay is waiting for the key that is to be bound to
    // that action.
    w.resource_mut<SettingsOpen>().capture = static_cast<std::uint8_t>(KeyAction::Jump);
    w.insert_resource(whorl::gfx::ButtonInput<KeyCode>{});
    auto press = [&](KeyCode key) {
        auto& keys = w.resource_mut<whorl::gfx::ButtonInput<KeyCode>>();
        keys.release_all();
        keys.clear_just();
        keys.press(key);
        settings_screen_update(w);
    };
    press(KeyCode::Numpad0);
    // Numpad0 has a key code but no bindable name, so the press is ignored and Jump goes on
    // waiting.
    EXPECT_EQ(w.resource<SettingsOpen>().capture, static_cast<std::uint8_t>(KeyAction::Jump));
    press(KeyCode::Escape);
    EXPECT_EQ(w.resource<SettingsOpen>().capture, 255);
    // One Escape does one thing: it ends the wait, and closing the overlay would take another.
    EXPECT_TRUE(w.resource<SettingsOpen>().open);
    EXPECT_TRUE(w.resource<Settings>().keys.empty());
}

// The window layer gives the usable area in logical pixels: on a display of
// scale 2, 960 x 540 of them hold a 1920 x 1080 window.
TEST(SettingsOverlay, TheDisplaysBoundCountsPhysicalPixels) {
    whorl::World w;
    Settings s;
    s.resolution = {1600, 900};
    w.insert_resource(s);
    w.insert_resource(SettingsOpen{});
    w.resource_mut<SettingsOpen>().open = true;
    w.resource_mut<SettingsOpen>().capture = 255;
    whorl::gfx::PrimaryWindow window;
    // The bound is the usable area times the scale: 960 x 540 at 2 gives 1920 x 1080, which lets
    // 1600 x 900 step up. Taken as physical pixels, 960 x 540 would hold none of the sizes and the
    // step would end at 1280 x 720.
    window.settings.resolution.scale_factor = 2.0f;
    window.usable = {960, 540};
    w.insert_resource(window);
    w.spawn(whorl::ui::Interaction::Pressed,
            SettingsControl{SettingsControl::Kind::Step, static_cast<std::uint8_t>(SettingsField::Resolution), 1});
    settings_screen_update(w);
    EXPECT_EQ(w.resource<Settings>().resolution, (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));
}

// A window not open shows the saved size, whatever size the window layer
// left behind; once it opens, its own size shows.
TEST(SettingsOverlay, AWindowNotOpenShowsTheSavedSize) {
    whorl::World w;
    w.insert_resource(Settings{});
    w.insert_resource(SettingsOpen{});
    w.resource_mut<SettingsOpen>().open = true;
    w.resource_mut<SettingsOpen>().capture = 255;
    whorl::gfx::PrimaryWindow window;
    // A size that differs from the saved 1920 x 1080, so the text shows which of the two it was
    // taken from.
    window.physical_width = 1244;
    window.physical_height = 700;
    w.insert_resource(window);
    // FieldValue ties a text to the field it shows, and the update rewrites such texts from the
    // current state.
    const whorl::Entity text = w.spawn(whorl::ui::Text{}, FieldValue{SettingsField::Resolution});
    settings_screen_update(w);
    EXPECT_EQ(w.get<whorl::ui::Text>(text)->value, "1920 \u00d7 1080");
    w.resource_mut<whorl::gfx::PrimaryWindow>().open = true;
    settings_screen_update(w);
    EXPECT_EQ(w.get<whorl::ui::Text>(text)->value, "1244 \u00d7 700");
}

TEST(SettingsApply, VerticalFieldOfView) {
    // The setting is a horizontal angle in degrees and the camera wants a vertical one in radians:
    // 2 atan(tan(fov / 2) / aspect). For 110 at 16:9, tan 55 is 1.428, divided by 1.778 gives
    // 0.803, and twice its arc tangent is 1.3535.
    EXPECT_NEAR(vertical_fov(110.0f, 1920.0f / 1080.0f), 1.3535f, 1e-4f);
    EXPECT_NEAR(vertical_fov(80.0f, 1280.0f / 720.0f), 0.8820f, 1e-4f);
}

TEST(SettingsApply, NearestLightSelection) {
    std::vector<std::pair<float, std::uint32_t>> by_key;
    // 7919 shares no factor with 500, so the keys are the numbers 0 to 499 in shuffled order, each
    // once. The nearest 200 are therefore exactly those with a key below 200.
    for (std::uint32_t i = 0; i < 500; ++i) by_key.emplace_back(static_cast<float>((i * 7919) % 500), i);
    const auto all = by_key;
    // Brings the nearest to the front. The order inside either part isn't checked, so callers may
    // rely on the split but not on sorting.
    select_nearest_lights(by_key, 200);
    ASSERT_EQ(by_key.size(), 500u);
    std::vector<std::uint32_t> places;
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        // Each pair keeps its key beside its place; the 200 nearest lead.
        EXPECT_EQ(all[by_key[i].second].first, by_key[i].first);
        if (i < 200) {
            EXPECT_LT(by_key[i].first, 200.0f);
        }
        places.push_back(by_key[i].second);
    }
    // Once sorted, equal places would be neighbours. Finding none among 500 entries shows that no
    // light was lost or doubled while they were moved.
    std::sort(places.begin(), places.end());
    EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end()) << "every place once";
    auto few = all;
    // 150 lights are under the budget of 200, so even their order must stay as it was.
    few.resize(150);
    select_nearest_lights(few, 200);
    EXPECT_EQ(few, std::vector(all.begin(), all.begin() + 150)) << "within the budget nothing moves";
}

// A world with the settings, a camera at the origin and `n` map lights, light
// i at i metres along x.
struct LightRoom {
    whorl::World w;
    whorl::Entity camera;
    std::vector<whorl::Entity> lights;
    // With the camera at 0, light i is i metres away, so its index is also its rank by distance
    // and the expected selection can be read off the index.
    explicit LightRoom(int n, Quality q = Quality::Medium) {
        Settings s;
        s.quality = q;
        w.insert_resource(s);
        camera = w.spawn(PlayerCamera{}, at(0.0f));
        for (int i = 0; i < n; ++i)
            lights.push_back(w.spawn(MapLight{}, at(static_cast<float>(i)), whorl::Visibility::Inherited));
    }
    static whorl::GlobalTransform at(float x) {
        whorl::GlobalTransform t;
        // The fourth column of the matrix holds the translation.
        t.matrix[3] = glm::vec4(x, 0.0f, 0.0f, 1.0f);
        return t;
    }
    void set_quality(Quality q) { w.resource_mut<Settings>().quality = q; }
    void move_camera(float x) { *w.get_mut<whorl::GlobalTransform>(camera) = at(x); }
    // The frame's change tick moves as the schedule would move it.
    void frame() {
        w.increment_change_tick();
        light_quality_apply(w);
    }
    // The entity must carry a Visibility component.
    bool hidden(whorl::Entity e) const { return *w.get<whorl::Visibility>(e) == whorl::Visibility::Hidden; }
    std::size_t drawn() const {
        std::size_t n = 0;
        for (auto e : lights) n += hidden(e) ? 0 : 1;
        return n;
    }
};

TEST(SettingsApply, LightQualityFromMediumToLowAndCameraMoves) {
    testing::LogLines log;
    LightRoom r(300);
    const auto fx = r.w.spawn(EffectLight{}, whorl::gfx::PointLight{}, whorl::Visibility::Inherited);
    // Both an effect light and a map light, and at 1000 m the farthest of all. It counts towards
    // the 301 in the log but isn't in the room's own list, so drawn() leaves it out.
    const auto map_fx = r.w.spawn(EffectLight{}, MapLight{}, LightRoom::at(1000.0f), whorl::Visibility::Inherited);
    std::vector<whorl::Entity> torches;
    for (std::uint32_t i = 0; i < 4; ++i) {
        whorl::gfx::PointLight p;
        // All four torches start with shadows on, so each one found without them was switched off
        // by the quality.
        p.shadows_enabled = true;
        torches.push_back(r.w.spawn(Torch{i}, p));
    }
    r.frame();
    EXPECT_EQ(r.drawn(), 300u);
    EXPECT_FALSE(r.hidden(fx));
    EXPECT_EQ(log.matching("quality Medium: 301 of 301 map lights drawn").size(), 1u);
    // Medium leaves shadows to the torches numbered 0 and 1, and Low takes them from all four.
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.w.get<whorl::gfx::PointLight>(torches[i])->shadows_enabled, i < 2) << i;

    r.set_quality(Quality::Low);
    r.frame();
    EXPECT_EQ(r.drawn(), 200u);
    // At Low the budget is 200 map lights, and with the camera at 0 those are the lights 0 to 199.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(r.hidden(r.lights[static_cast<std::size_t>(i)]), i >= 200) << i;
    // A light that is only an effect has no place in the budget: Low hides it outright.
    EXPECT_TRUE(r.hidden(fx));
    EXPECT_TRUE(r.hidden(map_fx)) << "a map light's budget holds over its effect marker";
    for (auto t : torches) EXPECT_FALSE(r.w.get<whorl::gfx::PointLight>(t)->shadows_enabled);
    EXPECT_EQ(log.matching("quality Low: 200 of 301 map lights drawn").size(), 1u);

    // Within 0.5 m of the last selection nothing moves; beyond it the nearest
    // 200 are drawn again, without a log line.
    r.move_camera(0.4f);
    r.frame();
    EXPECT_FALSE(r.hidden(r.lights[0]));
    // From 100.6, light 0 is 100.6 m away, light 1 is 99.6 m and light 200 is 99.4 m, while light
    // 201 is 100.4 m. The nearest 200 are thus lights 1 to 200.
    r.move_camera(100.6f);
    r.frame();
    EXPECT_TRUE(r.hidden(r.lights[0]));
    EXPECT_FALSE(r.hidden(r.lights[200]));
    EXPECT_EQ(r.drawn(), 200u);
    // Two lines in all, one for each quality that was applied; the new selection after the move
    // added none.
    EXPECT_EQ(log.matching("map lights drawn").size(), 2u);
}

TEST(SettingsApply, LightsAddedLaterFollowTheQuality) {
    testing::LogLines log;
    LightRoom r(250, Quality::Low);
    r.frame();
    ASSERT_EQ(r.drawn(), 200u);
    // An effect light, a torch and a nearer map light come afterwards, in
    // the same tick as the previous run (as a test or a command may add them).
    const auto fx = r.w.spawn(EffectLight{}, whorl::Visibility::Inherited);
    whorl::gfx::PointLight lit;
    lit.shadows_enabled = true;
    const auto torch = r.w.spawn(Torch{0}, lit);
    // Half a metre from the camera, so it enters the selection and pushes out the farthest light
    // drawn, number 199.
    const auto near = r.w.spawn(MapLight{}, LightRoom::at(-0.5f), whorl::Visibility::Inherited);
    // Called directly and not through frame(), so the tick stays put. The new lights must be
    // noticed although they carry the same tick as the previous run.
    light_quality_apply(r.w);
    EXPECT_TRUE(r.hidden(fx));
    EXPECT_FALSE(r.w.get<whorl::gfx::PointLight>(torch)->shadows_enabled);
    EXPECT_FALSE(r.hidden(near));
    EXPECT_TRUE(r.hidden(r.lights[199]));
    EXPECT_EQ(log.matching("quality Low: 200 of 251 map lights drawn").size(), 1u);

    // A light removed and another added in the same frame still counts as an
    // addition; a map light that is not placed yet waits for its transform.
    r.w.despawn(near);
    const auto unplaced = r.w.spawn(MapLight{}, whorl::Visibility::Inherited);
    r.frame();
    // The two lines come from the first frame with 250 lights and from the run after the additions
    // with 251.
    EXPECT_EQ(log.matching("map lights drawn").size(), 2u) << "not placed yet: nothing to select";
    r.frame();
    // The transform arrives frames after the light did, so the light has to be remembered as
    // waiting; a check for lights added this frame would miss it.
    r.w.insert(unplaced, LightRoom::at(-1.0f));
    r.frame();
    EXPECT_FALSE(r.hidden(unplaced));
    EXPECT_EQ(log.matching("quality Low: 200 of 251 map lights drawn").size(), 2u);
    // Once placed, frames without change do nothing again.
    r.frame();
    // Three selections were logged in all, and this last frame added none.
    EXPECT_EQ(log.matching("map lights drawn").size(), 3u);
}

// A change of the volumes reaches the sounds already started, playing or
// still waiting for their file; positional ones keep the volume they were
// started with.
TEST(SettingsApply, VolumesReachStartedSounds) {
    namespace audio = whorl::audio;
    whorl::World w;
    w.insert_resource(Settings{});
    w.insert_resource(SettingsPath{});
    w.insert_resource(Keys{});
    w.insert_resource(FovSetting{});
    struct Case {
        SoundGroup group;
        bool spatial;
        bool playing;
        // A flat music sound gets the master volume alone, 0.5, and a flat effect gets master
        // times effects, 0.5 x 0.4 = 0.2. A positional sound stays at the 1.0 it started with.
        float want;  // with master 0.5 and effects 0.4
    };
    const std::vector<Case> cases{
        {SoundGroup::MusicSound, false, true, 0.5f},  {SoundGroup::EffectSound, false, true, 0.2f},
        {SoundGroup::MusicSound, false, false, 0.5f}, {SoundGroup::EffectSound, false, false, 0.2f},
        {SoundGroup::EffectSound, true, true, 1.0f},  {SoundGroup::EffectSound, true, false, 1.0f},
    };
    std::vector<whorl::Entity> sounds;
    for (const auto& c : cases) {
        const auto e = w.spawn(audio::AudioPlayer{}, audio::PlaybackSettings::despawn().with_spatial(c.spatial), c.group);
        // The sink is what marks a sound as playing. A sound still waiting has just its
        // PlaybackSettings, so the new volume has to be written there.
        if (c.playing) w.insert(e, audio::AudioSink(std::make_shared<audio::VoiceState>()));
        sounds.push_back(e);
    }
    // A first run with the defaults, so that the run after the edit meets a change and not a first
    // start.
    settings_apply_and_save(w);
    // Moves the tick on before the volumes are written, which makes the change newer than the
    // first run.
    w.increment_change_tick();
    auto& s = w.resource_mut<Settings>();
    s.master_volume = 0.5f;
    s.effects_volume = 0.4f;
    w.increment_change_tick();
    settings_apply_and_save(w);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(fmt::format("{} {} {}", c.group == SoundGroup::MusicSound ? "music" : "effects",
                                 c.spatial ? "positional" : "flat", c.playing ? "playing" : "waiting"));
        // Reads the volume from where it counts in each state: the sink of a playing sound, or the
        // settings that a waiting one will start with.
        const float got = c.playing ? w.get<audio::AudioSink>(sounds[i])->volume()
                                    : w.get<audio::PlaybackSettings>(sounds[i])->volume;
        EXPECT_FLOAT_EQ(got, c.want);
    }
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The quality in the headless client's frame: the shadow cubes' size and each
// camera's anti-aliasing follow every change, both ways.
// Borderless is for a window on the screen: a hidden one stays windowed.
TEST(SettingsApply, BorderlessOnlyForAVisibleWindow) {
    for (const bool visible : {false, true}) {
        testing::Client c;
        whorl::gfx::PrimaryWindow window;
        window.settings.visible = visible;
        c.world().insert_resource(window);
        // A frame with the default windowed mode comes first, so the setting below is a change
        // made while the client runs.
        c.frames(1);
        c.res<Settings>().window = DisplayMode::Borderless;
        c.frames(1);
        // The stored setting says Borderless in both rounds; what differs is just the mode handed
        // to the window.
        EXPECT_EQ(c.world().resource<whorl::gfx::PrimaryWindow>().settings.mode,
                  visible ? whorl::gfx::WindowMode::BorderlessFullscreen : whorl::gfx::WindowMode::Windowed)
            << visible;
    }
}

TEST(SettingsApply, QualityGivesTheShadowMapSizeAndTheCamerasSamples) {
    testing::Client c;
    const auto camera = c.world().spawn(whorl::gfx::Camera3d{}, whorl::Transform{});
    // A second camera shows that the setting reaches every 3D camera and not just the first one
    // found.
    const auto second = c.world().spawn(whorl::gfx::Camera3d{}, whorl::Transform{});
    c.frames(2);
    struct Step {
        Quality quality;
        std::uint32_t shadow;
        std::uint8_t samples;
    };
    // The order goes up and down and comes to Low and Medium twice, from different neighbours, so
    // a value left over from the previous quality would show. Medium and High share 4 samples and
    // differ in the shadow size; Low has 1 sample, which means no multisampling.
    for (const Step& s : {Step{Quality::Low, 512, 1}, Step{Quality::High, 2048, 4}, Step{Quality::Medium, 1024, 4},
                          Step{Quality::Low, 512, 1}, Step{Quality::Medium, 1024, 4}}) {
        SCOPED_TRACE(static_cast<int>(s.quality));
        c.res<Settings>().quality = s.quality;
        // A single frame has to carry the change through to both the shadow size and the cameras.
        c.frames(1);
        ASSERT_TRUE(c.world().has_resource<whorl::gfx::PointShadowMapSize>());
        EXPECT_EQ(c.world().resource<whorl::gfx::PointShadowMapSize>().size, s.shadow);
        EXPECT_EQ(c.world().get<whorl::gfx::Camera3d>(camera)->msaa_samples, s.samples);
        EXPECT_EQ(c.world().get<whorl::gfx::Camera3d>(second)->msaa_samples, s.samples);
    }
}

}  // namespace
}  // namespace gs_client
