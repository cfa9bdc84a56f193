/*
 * Checks how a list of command-line arguments becomes either a filled set of options or one error
 * text, without starting the game. The two name lists at the top drive the check that options are
 * known. Two tables then pair refused values with their messages and accepted values with a look
 * at the field they set. The last two tests call the skill and class matchers directly; their
 * numbers are the ones the --loadout and --class-at rows expect, so renumbering touches both
 * places. Error texts are mostly compared whole, so rewording a message fails a test here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gs_game/devtools.hpp"
#include "gs_client/world/dungeon_view.hpp"

using gs_game::DevToolsPlugin;
using gs_game::parse_options;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The fixed parameter type lets a test write parse({"--frames", "x"}): the braces become a vector
// of strings, and empty braces an empty command line.
std::expected<DevToolsPlugin, std::string> parse(const Args& a) { return parse_options(a); }

// Options that stand alone. A new one goes here, into the count checked below and, if it sets a
// bool, into the flag table of EachSwitchSetsItsOwnFlag.
const std::vector<std::string> kSwitches = {
    "--visible",       "--auto-attack", "--auto-heavy",    "--auto-skill",  "--auto-skill-e",
    "--auto-walk",     "--auto-sprint", "--settings-open", "--auto-fight",  "--auto-passive",
    "--auto-loot",     "--peaceful",    "--no-occlusion",  "--test-room",   "--arena",
    "--title",         "--auto-shoot",  "--test-features", "--map-top",     "--map-walk",
    "--raw-materials", "--auto-cast",   "--auto-recharge", "--press-arena",
};
// Options that take the argument after them. Only the names matter here; what each accepts as a
// value is covered by the ValueErrors and ValueForms tables.
const std::vector<std::string> kValueOptions = {
    "--screenshot",    "--frames",       "--bench",       "--bench-warmup", "--auto-flask",
    "--pause-at",      "--settings",     "--resolution",  "--quality",      "--auto-fight-for",
    "--dungeon",       "--topdown",      "--auto-run",    "--play-map",     "--profile",
    "--class-at",      "--observe",      "--run-seconds", "--escape-delay", "--start-floor",
    "--trace-camera",  "--test-monster", "--loadout",     "--class",        "--model",
    "--clip",          "--yaw",          "--weapon",      "--wield",        "--map",
    "--map-start",     "--look",         "--effect",      "--auto-release", "--auto-cast-at",
    "--auto-skill-at", "--vfx-shots",    "--fp-pose",     "--offhand",      "--shot-every",
    "--auto-torch",    "--auto-drink",   "--test-door",   "--test-prop",    "--start-at",
    "--switch-at",     "--attack-at",    "--trigger-at",  "--interact-at",  "--summon-dragon-at",
};

// 24 switches and 50 value options make the 74 of the test's name. The sizes are pinned so that an
// option dropped from a list, and with it from the loops below, does not go unnoticed.
TEST(Options, SeventyFourOptions) {
    EXPECT_EQ(kSwitches.size(), 24u);
    EXPECT_EQ(kValueOptions.size(), 50u);
    // A switch must parse with nothing after it; the name is streamed so that a failure tells
    // which one broke.
    for (const auto& s : kSwitches) EXPECT_TRUE(parse({s})) << s;
    for (const auto& v : kValueOptions) {
        // As the last argument the option has nothing left to take. The process tests expect the
        // same wording from the running program for --frames.
        EXPECT_EQ(parse({v}).error(), v + " needs a value");
        // The option that follows is taken as the value, whatever it looks like.
        auto r = parse({v, "--visible"});
        // Both outcomes are fine here. A number option refuses the text (`--bench --visible` is an
        // invalid float), while a free-text option such as --auto-run keeps it. What must not
        // happen is that the parse succeeds and the swallowed argument also works as a switch.
        if (r) {
            EXPECT_FALSE(r->visible) << v;
        }
    }
}

// An empty command line is valid and gives the values that hold when an option is left out.
TEST(Options, Defaults) {
    auto r = parse({});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames, 120u);
    EXPECT_EQ(r->yaw, 0.0f);
    EXPECT_EQ(r->clip, 0u);
    // The field is an index from zero while --start-floor counts from one, so the default is the
    // first floor, the same as `--start-floor 1`.
    EXPECT_EQ(r->start_floor_index, 0u);
    EXPECT_FALSE(r->visible);
    EXPECT_FALSE(r->bench || r->screenshot || r->auto_run || r->vfx_shots || r->loadout);
    // None of the options that make a run automated is set; SwitchesAndRepeats shows four that
    // each turn this to true by themselves.
    EXPECT_FALSE(r->automated());
}

TEST(Options, UnknownArgumentsCarryTheUsageText) {
    // The full text that follows the bad argument in the message. It is compared character by
    // character, so a change to the parser's usage text, even to its order or spacing, has to be
    // made here as well.
    const std::string usage_tail =
        " (expected --screenshot <png> [--frames <n>], --bench <seconds> [--bench-warmup <s>], "
        "[--visible], "
        "[--auto-attack], [--auto-heavy], [--auto-flask <1-5>], [--auto-skill], [--auto-walk], "
        "[--auto-sprint], "
        "[--pause-at <frames>], [--settings <json>], [--settings-open], [--resolution <WxH>], "
        "[--quality "
        "<low|medium|high>], [--auto-fight], [--auto-passive], [--auto-fight-for <s>], "
        "[--auto-loot], [--dungeon "
        "<seed>], [--topdown <floor>], [--auto-run <prefix>], [--peaceful], [--no-occlusion], "
        "[--play-map "
        "<castle|crypt>], [--profile <json>], [--test-room], [--arena], [--title], [--class-at "
        "<frame>:<class>], "
        "[--observe <m>], [--run-seconds <n>], [--escape-delay <s>], [--start-floor <n>], "
        "[--trace-camera <csv>], "
        "[--test-monster <curve row>], [--loadout <Q>,<E>], [--auto-shoot], [--class <name>], "
        "[--test-features], "
        "[--model <path> [--clip <n>] [--yaw <deg>]], [--weapon <item id>], [--wield <item id>], "
        "[--map <01|02> "
        "[--map-top] [--map-start <n>] [--map-walk]], [--look <deg>], [--raw-materials], [--effect "
        "<key>], "
        "[--auto-release <s>], [--auto-cast [--auto-cast-at <frame>]], [--auto-skill-at <frame>], "
        "[--auto-recharge], [--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]], [--fp-pose "
        "<clip>[:<0..1>]], [--offhand <item id>])";
    // Near misses that must not be accepted: names are matched with their case, a value cannot be
    // joined with `=`, and there are no positional arguments or short forms. An empty argument is
    // an unknown one too and shows as an empty pair of backquotes.
    for (const std::string bad : {"--Visible", "--bench=10", "stray", "-v", "", "--"}) {
        EXPECT_EQ(parse({bad}).error(), "unknown argument `" + bad + "`" + usage_tail);
    }
    // The first error ends parsing.
    EXPECT_EQ(parse({"--frames", "x", "--nope"}).error(), "invalid digit found in string");
    // The valid `--bench 1` consumes two arguments and parsing goes on to the third, so a good
    // option in front does not hide a later error. The start of the message is enough, as the tail
    // was compared above.
    EXPECT_TRUE(parse({"--bench", "1", "--nope"}).error().starts_with("unknown argument `--nope`"));
}

// One refused command line and its exact message. The loop that reads these prints args[0] and
// args[1], so each row needs an option and a value.
struct ErrorCase {
    Args args;
    std::string message;
};

TEST(Options, ValueErrors) {
    // Rows are grouped by the type of the value. Plain number errors do not name the option, while
    // the checks on finite durations and compound values mostly do. Limits are probed one step
    // outside: 4294967296 is one more than 32 unsigned bits hold, 2147483648 one more than a
    // signed 32-bit number. Spaces around a number are not trimmed. 1e39 is a well-formed number
    // but lies beyond a float's largest value of about 3.4e38, so --shot-every reads infinity and
    // the finite check refuses it.
    const ErrorCase cases[] = {
        // Unsigned 32-bit.
        {{"--frames", ""}, "cannot parse integer from empty string"},
        {{"--frames", "+"}, "invalid digit found in string"},
        {{"--frames", "-1"}, "invalid digit found in string"},
        {{"--frames", " 1"}, "invalid digit found in string"},
        {{"--frames", "12a"}, "invalid digit found in string"},
        {{"--frames", "4294967296"}, "number too large to fit in target type"},
        {{"--pause-at", "1.5"}, "invalid digit found in string"},
        {{"--topdown", "x"}, "invalid digit found in string"},
        {{"--run-seconds", "-"}, "invalid digit found in string"},
        {{"--start-floor", "99999999999"}, "number too large to fit in target type"},
        {{"--auto-cast-at", ""}, "cannot parse integer from empty string"},
        {{"--auto-skill-at", "a"}, "invalid digit found in string"},
        {{"--auto-torch", "-3"}, "invalid digit found in string"},
        {{"--auto-drink", "1e3"}, "invalid digit found in string"},
        {{"--switch-at", "x"}, "invalid digit found in string"},
        {{"--attack-at", ""}, "cannot parse integer from empty string"},
        {{"--trigger-at", "4294967296"}, "number too large to fit in target type"},
        {{"--interact-at", "+-1"}, "invalid digit found in string"},
        {{"--summon-dragon-at", "1 "}, "invalid digit found in string"},
        // Unsigned 64-bit.
        {{"--dungeon", "18446744073709551616"}, "number too large to fit in target type"},
        {{"--auto-flask", "-1"}, "invalid digit found in string"},
        {{"--clip", ""}, "cannot parse integer from empty string"},
        {{"--map-start", "0x1"}, "invalid digit found in string"},
        // Signed 32-bit.
        {{"--weapon", "2147483648"}, "number too large to fit in target type"},
        {{"--weapon", "-2147483649"}, "number too small to fit in target type"},
        // The x10 step overflows before the last digit is taken away.
        {{"--weapon", "-21474836480"}, "number too small to fit in target type"},
        {{"--offhand", "-"}, "invalid digit found in string"},
        {{"--wield", ""}, "cannot parse integer from empty string"},
        {{"--wield", "1,"}, "cannot parse integer from empty string"},
        {{"--wield", "1,2,3"}, "invalid digit found in string"},
        // Floating point.
        {{"--observe", ""}, "cannot parse float from empty string"},
        {{"--observe", "."}, "invalid float literal"},
        {{"--observe", "1e"}, "invalid float literal"},
        {{"--observe", "+"}, "invalid float literal"},
        {{"--observe", " 1"}, "invalid float literal"},
        {{"--observe", "1.5f"}, "invalid float literal"},
        {{"--observe", "0x10"}, "invalid float literal"},
        {{"--observe", "nan(1)"}, "invalid float literal"},
        {{"--yaw", "infinit"}, "invalid float literal"},
        {{"--look", ","}, "cannot parse float from empty string"},
        {{"--look", "1,x"}, "invalid float literal"},
        {{"--fp-pose", "idle:"}, "cannot parse float from empty string"},
        {{"--fp-pose", "idle:half"}, "invalid float literal"},
        {{"--bench", "--visible"}, "invalid float literal"},
        {{"--bench", ""}, "cannot parse float from empty string"},
        {{"--bench-warmup", "x"}, "invalid float literal"},
        // Durations must be finite.
        {{"--bench", "nan"}, "--bench expects a finite number of seconds, got `nan`"},
        {{"--bench", "inf"}, "--bench expects a finite number of seconds, got `inf`"},
        {{"--bench", "1e999"}, "--bench expects a finite number of seconds, got `1e999`"},
        {{"--bench-warmup", "-Infinity"},
         "--bench-warmup expects a finite number of seconds, got `-Infinity`"},
        {{"--auto-fight-for", "NaN"},
         "--auto-fight-for expects a finite number of seconds, got `NaN`"},
        {{"--escape-delay", "inf"}, "--escape-delay expects a finite number of seconds, got `inf`"},
        {{"--auto-release", "-inf"},
         "--auto-release expects a finite number of seconds, got `-inf`"},
        {{"--shot-every", "1e39"}, "--shot-every expects a finite number of seconds, got `1e39`"},
        // Compound values.
        {{"--resolution", "1920X1080"}, "--resolution expects WxH, got `1920X1080`"},
        {{"--resolution", "1920x"}, "cannot parse integer from empty string"},
        {{"--resolution", "x1080"}, "cannot parse integer from empty string"},
        {{"--resolution", "1920x1080x2"}, "invalid digit found in string"},
        {{"--quality", "Ultra"}, "--quality expects low, medium or high, got `ultra`"},
        {{"--quality", ""}, "--quality expects low, medium or high, got ``"},
        {{"--play-map", "Castle"}, "unknown map `Castle` (castle, crypt)"},
        {{"--play-map", "crypt "}, "unknown map `crypt ` (castle, crypt)"},
        {{"--class-at", "300"}, "--class-at <frame>:<class>"},
        {{"--class-at", "x:fighter"}, "invalid digit found in string"},
        {{"--class-at", "300:paladin"}, "unknown class `paladin`"},
        {{"--class-at", "300:"}, "unknown class ``"},
        // Split at the first separator only.
        {{"--class-at", "0:Death Knight:x"}, "unknown class `Death Knight:x`"},
        {{"--loadout", "whirlwind,heal,x"}, "unknown skill `heal,x`"},
        {{"--start-at", "1,2"}, "--start-at x,y,z[,yaw]"},
        {{"--start-at", "1,2,"}, "cannot parse float from empty string"},
        {{"--start-at", "1, 2,3"}, "invalid float literal"},
        {{"--loadout", "whirlwind"}, "--loadout needs <Q>,<E>"},
        {{"--loadout", "blessing,heal"}, "unknown skill `blessing`"},
        {{"--loadout", "heal, item"}, "unknown skill ` item`"},
        {{"--loadout", "monster ability,heal"}, "unknown skill `monster ability`"},
        {{"--vfx-shots", "fire:2"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", ":2:1"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire::1"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire:x:1"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire:2:"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire:2:1,,2"},
         "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire:2:1,nan"},
         "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        {{"--vfx-shots", "fire"}, "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]"},
        // The screenshot prefix is checked like the screenshot names.
        {{"--auto-run", "../x"},
         "--auto-run expects a plain name without `/`, `\\` or `..`, got `../x`"},
        {{"--auto-run", "a/b"},
         "--auto-run expects a plain name without `/`, `\\` or `..`, got `a/b`"},
        {{"--auto-run", "a\\b"},
         "--auto-run expects a plain name without `/`, `\\` or `..`, got `a\\b`"},
        {{"--auto-run", ".."},
         "--auto-run expects a plain name without `/`, `\\` or `..`, got `..`"},
        {{"--auto-run", ""}, "--auto-run expects a plain name without `/`, `\\` or `..`, got ``"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args);
        // A value that was wrongly accepted ends the test here, because there is no error to read
        // on the next line. A wrong message only records a failure, and the remaining rows still
        // run.
        ASSERT_FALSE(r) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.error(), c.message) << c.args[0] << " `" << c.args[1] << "`";
    }
}

// One accepted command line and a function that looks at the result. Each row tests a field of a
// different type, which a plain expected value in the table could not express.
struct OkCase {
    Args args;
    std::function<void(const DevToolsPlugin&)> check;
};

// Covers the spellings a value may have and what is stored for them, including the edge values
// that are still allowed.
TEST(Options, ValueForms) {
    using P = std::pair<std::uint32_t, std::uint32_t>;
    // Some rows store something other than what was typed. --start-floor 3 becomes index 2, and
    // both 1 and 0 become index 0, so zero does not wrap below the first floor. --auto-cast-at
    // switches auto_cast on as well, while --auto-skill-at leaves auto_skill off. --class is kept
    // as text without a look-up, so `Paladin` passes here although --class-at refuses `paladin`.
    // The skill and class numbers are those of SkillNames and ClassNames.
    const OkCase cases[] = {
        {{"--screenshot", "shots/a b.png"},
         [](auto& r) { EXPECT_EQ(r.screenshot, fs::path("shots/a b.png")); }},
        {{"--frames", "+7"}, [](auto& r) { EXPECT_EQ(r.frames, 7u); }},
        {{"--frames", "0"}, [](auto& r) { EXPECT_EQ(r.frames, 0u); }},
        {{"--frames", "4294967295"}, [](auto& r) { EXPECT_EQ(r.frames, 4294967295u); }},
        {{"--frames", "007"}, [](auto& r) { EXPECT_EQ(r.frames, 7u); }},
        {{"--bench", "10"}, [](auto& r) { EXPECT_EQ(r.bench, 10.0); }},
        {{"--bench", "-1.5e1"}, [](auto& r) { EXPECT_EQ(r.bench, -15.0); }},
        {{"--bench-warmup", ".5"}, [](auto& r) { EXPECT_EQ(r.bench_warmup, 0.5); }},
        {{"--auto-flask", "9"}, [](auto& r) { EXPECT_EQ(r.auto_flask, 9u); }},
        {{"--pause-at", "30"}, [](auto& r) { EXPECT_EQ(r.pause_at, 30u); }},
        {{"--settings", " my.json"}, [](auto& r) { EXPECT_EQ(r.settings, " my.json"); }},
        {{"--resolution", "1280x720"}, [](auto& r) { EXPECT_EQ(r.resolution, P(1280, 720)); }},
        {{"--quality", "HIGH"}, [](auto& r) { EXPECT_EQ(r.quality, 2); }},
        {{"--quality", "Low"}, [](auto& r) { EXPECT_EQ(r.quality, 0); }},
        {{"--quality", "medium"}, [](auto& r) { EXPECT_EQ(r.quality, 1); }},
        {{"--auto-fight-for", "2.5"}, [](auto& r) { EXPECT_EQ(r.auto_fight_for, 2.5f); }},
        {{"--dungeon", "18446744073709551615"}, [](auto& r) { EXPECT_EQ(r.dungeon, UINT64_MAX); }},
        {{"--topdown", "2"}, [](auto& r) { EXPECT_EQ(r.topdown, 2u); }},
        {{"--auto-run", "--bot"}, [](auto& r) { EXPECT_EQ(r.auto_run, "--bot"); }},
        {{"--play-map", "castle"}, [](auto& r) { EXPECT_EQ(r.play_map, "castle"); }},
        {{"--play-map", "crypt"}, [](auto& r) { EXPECT_EQ(r.play_map, "crypt"); }},
        {{"--profile", "p.json"}, [](auto& r) { EXPECT_EQ(r.profile, fs::path("p.json")); }},
        {{"--class-at", "300:druid"},
         [](auto& r) { EXPECT_EQ(r.class_at, (std::pair<std::uint32_t, std::uint8_t>(300, 8))); }},
        {{"--observe", "3"}, [](auto& r) { EXPECT_EQ(r.observe, 3.0f); }},
        {{"--observe", "+1.5"}, [](auto& r) { EXPECT_EQ(r.observe, 1.5f); }},
        {{"--observe", "2.5e-1"}, [](auto& r) { EXPECT_EQ(r.observe, 0.25f); }},
        {{"--observe", "1E+2"}, [](auto& r) { EXPECT_EQ(r.observe, 100.0f); }},
        // Beyond the type: too small reads as zero, too large as infinity.
        {{"--observe", "1e-999"}, [](auto& r) { EXPECT_EQ(r.observe, 0.0f); }},
        {{"--yaw", "-1e999"},
         [](auto& r) { EXPECT_EQ(r.yaw, -std::numeric_limits<float>::infinity()); }},
        {{"--run-seconds", "60"}, [](auto& r) { EXPECT_EQ(r.run_seconds, 60u); }},
        {{"--escape-delay", "1.25"}, [](auto& r) { EXPECT_EQ(r.escape_delay, 1.25f); }},
        {{"--start-floor", "0"}, [](auto& r) { EXPECT_EQ(r.start_floor_index, 0u); }},
        {{"--start-floor", "1"}, [](auto& r) { EXPECT_EQ(r.start_floor_index, 0u); }},
        {{"--start-floor", "3"}, [](auto& r) { EXPECT_EQ(r.start_floor_index, 2u); }},
        {{"--trace-camera", "cam.csv"},
         [](auto& r) { EXPECT_EQ(r.trace_camera, fs::path("cam.csv")); }},
        {{"--test-monster", "Goblin Row"},
         [](auto& r) { EXPECT_EQ(r.test_monster, "Goblin Row"); }},
        {{"--loadout", "warcry,fadeintothevoid"},
         [](auto& r) { EXPECT_EQ(r.loadout, (std::pair<std::uint8_t, std::uint8_t>(2, 8))); }},
        {{"--loadout", " War Cry , REJUVENATION"},
         [](auto& r) { EXPECT_EQ(r.loadout, (std::pair<std::uint8_t, std::uint8_t>(2, 28))); }},
        {{"--class", "Paladin"}, [](auto& r) { EXPECT_EQ(r.class_name, "Paladin"); }},
        {{"--model", "a/b.glb"}, [](auto& r) { EXPECT_EQ(r.model, "a/b.glb"); }},
        {{"--clip", "3"}, [](auto& r) { EXPECT_EQ(r.clip, 3u); }},
        {{"--yaw", "-90"}, [](auto& r) { EXPECT_EQ(r.yaw, -90.0f); }},
        {{"--weapon", "-2147483648"}, [](auto& r) { EXPECT_EQ(r.weapon, INT32_MIN); }},
        {{"--wield", "5"},
         [](auto& r) {
             // Without a comma the second item stays empty, which differs from `1,`: there the
             // comma promises a number and the empty text after it is an error.
             EXPECT_EQ(r.wield, (std::pair{5, std::optional<int>()}));
         }},
        {{"--wield", "5,-6"},
         [](auto& r) {
             // The second number has its own sign, so -6 is stored as given.
             EXPECT_EQ(r.wield, (std::pair{5, std::optional<int>(-6)}));
         }},
        {{"--map", "03"}, [](auto& r) { EXPECT_EQ(r.map, "03"); }},
        {{"--map-start", "4"}, [](auto& r) { EXPECT_EQ(r.map_start, 4u); }},
        {{"--look", "45"},
         [](auto& r) {
             // A single angle leaves the second one unset rather than zero, so a reader of the
             // option can tell the two apart.
             EXPECT_EQ(r.look, (std::pair{45.0f, std::optional<float>()}));
         }},
        {{"--look", "45,-10"},
         [](auto& r) {
             EXPECT_EQ(r.look, (std::pair{45.0f, std::optional<float>(-10.0f)}));
         }},
        {{"--look", "inf"}, [](auto& r) { EXPECT_TRUE(std::isinf(r.look->first)); }},
        {{"--effect", "fire_ball"}, [](auto& r) { EXPECT_EQ(r.effect, "fire_ball"); }},
        {{"--auto-release", "0.5"}, [](auto& r) { EXPECT_EQ(r.auto_release, 0.5f); }},
        {{"--auto-cast-at", "50"},
         [](auto& r) { EXPECT_TRUE(r.auto_cast && r.auto_cast_at == 50u); }},
        {{"--auto-skill-at", "9"},
         [](auto& r) { EXPECT_TRUE(!r.auto_skill && r.auto_skill_at == 9u); }},
        {{"--vfx-shots", "fire:2:0.5, 1.5"},
         [](auto& r) {
             // The space before 1.5 is accepted in this list of times, unlike in --start-at, where
             // `1, 2,3` is refused. The two parsers must not be merged without settling that.
             EXPECT_EQ(r.vfx_shots,
                       (gs_game::VfxShotsOption{"fire", 2, {0.5f, 1.5f}, std::nullopt}));
         }},
        {{"--vfx-shots", "fire:2:1:bite"},
         [](auto& r) {
             // The optional fourth part is kept as text; a single time still gives a list, of one
             // element.
             EXPECT_EQ(r.vfx_shots, (gs_game::VfxShotsOption{"fire", 2, {1.0f}, "bite"}));
         }},
        {{"--vfx-shots", "fire:0:1:"},
         [](auto& r) {
             // An empty fourth part counts as left out, whereas an empty name, skip or list of
             // times makes the whole value an error.
             EXPECT_EQ(r.vfx_shots, (gs_game::VfxShotsOption{"fire", 0, {1.0f}, std::nullopt}));
         }},
        {{"--vfx-shots", "fire:0:1:a:b"},
         [](auto& r) {
             // The value is split at the first three colons only, so everything after the third
             // belongs to the last part, further colons included: `a:b`.
             EXPECT_EQ(r.vfx_shots, (gs_game::VfxShotsOption{"fire", 0, {1.0f}, "a:b"}));
         }},
        {{"--fp-pose", "idle"},
         [](auto& r) {
             // A clip name alone is enough; the position stays unset. With a colon a number must
             // follow, as `idle:` is an error.
             EXPECT_EQ(r.fp_pose, (std::pair{std::string("idle"), std::optional<float>()}));
         }},
        {{"--fp-pose", "idle:1.5"},
         [](auto& r) {
             // 1.5 lies outside the 0..1 of the usage text and is stored unchanged: parsing does
             // not clamp it.
             EXPECT_EQ(r.fp_pose, (std::pair{std::string("idle"), std::optional<float>(1.5f)}));
         }},
        {{"--offhand", "+12"}, [](auto& r) { EXPECT_EQ(r.offhand, 12); }},
        {{"--shot-every", "2"}, [](auto& r) { EXPECT_EQ(r.shot_every, 2.0f); }},
        {{"--auto-torch", "1"}, [](auto& r) { EXPECT_EQ(r.auto_torch, 1u); }},
        {{"--auto-drink", "2"}, [](auto& r) { EXPECT_EQ(r.auto_drink, 2u); }},
        {{"--test-door", "Gate"}, [](auto& r) { EXPECT_EQ(r.test_door, "Gate"); }},
        {{"--test-prop", "Barrel"}, [](auto& r) { EXPECT_EQ(r.test_prop, "Barrel"); }},
        {{"--start-at", "1,2,3"},
         [](auto& r) {
             // Three numbers are the least allowed, and the missing yaw becomes 0. `1,2` gives the
             // form message instead.
             EXPECT_EQ(r.start_at, (gs_client::StartPose{1, 2, 3, 0}));
         }},
        {{"--start-at", "1,2,3,90,5"},
         [](auto& r) {
             // The fourth number is the yaw; the fifth, 5, is dropped without an error.
             EXPECT_EQ(r.start_at, (gs_client::StartPose{1, 2, 3, 90}));
         }},
        {{"--switch-at", "1"}, [](auto& r) { EXPECT_EQ(r.switch_at, 1u); }},
        {{"--attack-at", "2"}, [](auto& r) { EXPECT_EQ(r.attack_at, 2u); }},
        {{"--trigger-at", "3"}, [](auto& r) { EXPECT_EQ(r.trigger_at, 3u); }},
        {{"--interact-at", "4"}, [](auto& r) { EXPECT_EQ(r.interact_at, 4u); }},
        {{"--summon-dragon-at", "5"}, [](auto& r) { EXPECT_EQ(r.summon_dragon_at, 5u); }},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args);
        // The streamed part is evaluated only when the assertion fails, so error() is read only
        // when there is one. Stopping here also keeps the row's check from reading a result that
        // does not exist.
        ASSERT_TRUE(r) << c.args[0] << " " << c.args[1] << ": " << r.error();
        c.check(*r);
    }
}

// Covers what options do to each other: a switch that turns on a second one, an option given
// twice, and the options that make a run automated.
TEST(Options, SwitchesAndRepeats) {
    auto r = parse({"--auto-sprint", "--auto-cast-at", "5", "--auto-cast-at", "6", "--frames", "1",
                    "--frames", "2", "--title", "--auto-skill-e"});
    ASSERT_TRUE(r);
    // Sprinting implies walking, although --auto-walk was not given.
    EXPECT_TRUE(r->auto_sprint && r->auto_walk);
    EXPECT_TRUE(r->auto_cast);
    // The later of two equal options wins: 5 is overwritten by 6, as the frame count 1 is by 2
    // below.
    EXPECT_EQ(r->auto_cast_at, 6u);
    EXPECT_EQ(r->frames, 2u);
    EXPECT_TRUE(r->auto_skill_e);
    // The two skill switches are independent, even though one name begins with the other; matching
    // by prefix would set both.
    EXPECT_FALSE(r->auto_skill);
    for (const char* a : {"--bench", "--screenshot", "--auto-run", "--vfx-shots"}) {
        // "1" serves as seconds, as a file path and as a name prefix, but --vfx-shots needs its
        // three parts. The name is wrapped in a string because comparing two char pointers would
        // compare addresses, not text.
        auto one = parse({a, std::string(a) == "--vfx-shots" ? "x:1:1" : "1"});
        ASSERT_TRUE(one) << a;
        EXPECT_TRUE(one->automated()) << a;
    }
}

TEST(Options, EachSwitchSetsItsOwnFlag) {
    using Flag = bool DevToolsPlugin::*;
    using D = DevToolsPlugin;
    // Pairs each switch with a pointer to the member it should set, so one loop can read any flag.
    // --title has no row; SeventyFourOptions checks that it parses.
    const std::pair<std::string, Flag> flags[] = {
        {"--visible", &D::visible},
        {"--auto-attack", &D::auto_attack},
        {"--auto-heavy", &D::auto_heavy},
        {"--auto-skill", &D::auto_skill},
        {"--auto-skill-e", &D::auto_skill_e},
        {"--auto-walk", &D::auto_walk},
        {"--auto-sprint", &D::auto_sprint},
        {"--settings-open", &D::settings_open},
        {"--auto-fight", &D::auto_fight},
        {"--auto-passive", &D::auto_passive},
        {"--auto-loot", &D::auto_loot},
        {"--peaceful", &D::peaceful},
        {"--no-occlusion", &D::no_occlusion},
        {"--test-room", &D::test_room},
        {"--arena", &D::arena},
        {"--auto-shoot", &D::auto_shoot},
        {"--test-features", &D::test_features},
        {"--map-top", &D::map_top},
        {"--map-walk", &D::map_walk},
        {"--raw-materials", &D::raw_materials},
        {"--auto-cast", &D::auto_cast},
        {"--auto-recharge", &D::auto_recharge},
        {"--press-arena", &D::press_arena},
    };
    for (const auto& [name, flag] : flags) {
        auto r = parse({name});
        ASSERT_TRUE(r) << name;
        // Every flag is checked after every switch, not just the expected one. If --arena set
        // peaceful by mistake, two checks would fail: arena is false where true is wanted, and
        // peaceful is true where false is wanted.
        for (const auto& [other, f] : flags) {
            // Sprinting walks too.
            const bool want = f == flag || (name == "--auto-sprint" && f == &D::auto_walk);
            EXPECT_EQ((*r).*f, want) << name << " sets " << other;
        }
    }
}

// Tests the matcher behind --loadout without the splitting at the comma, so a failure here points
// to the name itself.
TEST(Options, SkillNames) {
    struct Case {
        const char* text;
        int value;  // -1: no skill
    };
    // Case and spaces do not count, whether around the name or inside it: `War Cry` and `warcry`
    // both give 2. A hyphen does count, so `war-cry` is unknown. Blessing and Item get the same
    // answer as a name that does not exist, and so does an empty text.
    const Case cases[] = {{"War Cry", 2},
                          {"war cry", 2},
                          {"WarCry", 2},
                          {"warcry", 2},
                          {"  whirlwind\t", 0},
                          {"Rejuvenation", 28},
                          {"psychicflyingswords", 5},
                          {"Blessing", -1},
                          {"Item", -1},
                          {"war-cry", -1},
                          {"", -1}};
    for (const auto& c : cases) {
        auto r = gs_game::match_skill_name(c.text);
        if (c.value < 0) {
            // The message quotes the text as it was passed in, with its own case, and not the form
            // used for comparing.
            EXPECT_EQ(r.error(), std::string("unknown skill `") + c.text + "`");
        } else {
            // value() throws if the name was refused, which fails the test at that row instead of
            // comparing a number that is not there.
            EXPECT_EQ(r.value(), c.value) << c.text;
        }
    }
}

// Unlike the skill matcher, this one returns an empty optional and no text; the `unknown class`
// message appears in the --class-at rows of ValueErrors.
TEST(Options, ClassNames) {
    struct Case {
        const char* text;
        std::optional<std::uint8_t> value;
    };
    // Hyphens and underscores are ignored here along with spaces and case, so three spellings of
    // Death Knight give 6. A class can have a second name: `Druid Panther` is 8 like `DRUID`. The
    // whole name has to match, since `druidpantherx` with one letter too many is refused.
    const Case cases[] = {{"Swordmaster", 1},   {"fighter", 2},
                          {"ROGUE", 3},         {"Priest", 4},
                          {"wizard", 5},        {"Death Knight", 6},
                          {"death-knight", 6},  {"death_knight", 6},
                          {"Lich", 7},          {"DRUID", 8},
                          {"Druid Panther", 8}, {"Paladin", std::nullopt},
                          {"", std::nullopt},   {"druidpantherx", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(gs_game::match_class_name(c.text), c.value) << c.text;
}

}  // namespace
