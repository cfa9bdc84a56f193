/*
 * Checks the throwables code from asset files to landing. One group of tests writes scratch JSON
 * and config tables, loads them into specs and compares both the specs and the report of items
 * left out or cut down. The next group builds a small world holding one player with a filled bag,
 * pushes commands, steps ticks and reads back components and events for the wind-up, release,
 * cooldown and refusals. The landing tests mostly skip the flight and call the landing function
 * directly, with specs swapped in beforehand. The last group follows a torch through being drawn,
 * raised, thrown and lost. Expected tick counts throughout assume 30 ticks a second.
 */
#include "gs_sim/items/throwables.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/events.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "item_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;
using testing::Sim;
namespace phys = whorl::physics;

// ---------------------------------------------------------------- specs

struct DemoSpecs : ::testing::Test {
    ScratchRoot scratch{"throwables"};
    ConfigTables tables;
    DemoSpecs() {
        EXPECT_TRUE(gs_demo::write_demo_throwables(scratch.path));
        gs_demo::add_demo_throwable_rows(tables);
    }
    // Adds one throwable as three linked rows: the item row points to a source row, which names an
    // equipment id, whose row holds the asset path. The item id doubles as the source id here, so
    // a caller picks just the item, the equipment id and the path under test.
    void add_row(std::int32_t item, std::int32_t equip, std::string path) {
        ExcelItemType& row = tables.excel_item_type.emplace_back();
        row.type_id = item;
        row.item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        row.ue_source_type_id = item;
        UESourceItemType& source = tables.uesource_item_type.emplace_back();
        source.type_id = item;
        source.ue_source_equipment_equip_id = equip;
        UeSourceEquipment& e = tables.ue_source_equipment.emplace_back();
        e.equip_id = equip;
        e.ue_path = std::move(path);
    }
};

TEST_F(DemoSpecs, EveryKindIsRead) {
    const ThrowableSpecsLoad load = throwables_load_specs(tables, scratch.root());
    EXPECT_TRUE(load.report.empty()) << throwables_load_summary(load);
    ASSERT_EQ(load.specs.size(), 4u);

    const ThrowableSpec& burst = *load.specs.at(gs_demo::kDemoBurstFlask);
    EXPECT_EQ(burst.name, "Burst");
    EXPECT_FLOAT_EQ(burst.release_secs, 0.4f);
    EXPECT_FLOAT_EQ(burst.end_secs, 1.0f);
    EXPECT_FLOAT_EQ(burst.cooldown_secs, 2.0f);
    EXPECT_FLOAT_EQ(burst.max_exist_secs, 3.0f);
    EXPECT_FLOAT_EQ(burst.gravity, 980.0f);
    EXPECT_FLOAT_EQ(burst.speed, 1500.0f);
    EXPECT_FLOAT_EQ(burst.right_offset, 15.0f);
    EXPECT_EQ(burst.effect, ThrowEffect(throw_effect::Burst{250.0f, 40.0, BurstSlow{0.6, 3.0f}}));

    const ThrowableSpec& fire = *load.specs.at(gs_demo::kDemoFireFlask);
    EXPECT_FLOAT_EQ(fire.gravity, 490.0f);
    EXPECT_EQ(fire.effect,
              ThrowEffect(throw_effect::Area{AreaEffect{6.0, 0.5f, 1.0f, WoundEffect{0.5, 2.0f}},
                                             200.0f, 5.0f, 0.5f}));

    const ThrowableSpec& earth = *load.specs.at(gs_demo::kDemoEarthFlask);
    EXPECT_EQ(earth.effect, ThrowEffect(throw_effect::Wall{5, 80.0f}));
    // Must be an ASSERT, because the lines below dereference the piece and would crash the whole
    // run if it were null.
    ASSERT_TRUE(earth.wall_piece);
    EXPECT_EQ(earth.wall_piece->name, "BP_EarthWall");
    EXPECT_EQ(earth.wall_piece->hp, 120.0);
    // With a half height of 60, a centre at z 60 makes the box stand on its origin and reach up to
    // 120.
    EXPECT_EQ(earth.wall_piece->center, glm::vec3(0, 0, 60));
    EXPECT_EQ(earth.wall_piece->half, glm::vec3(40, 15, 60));
    EXPECT_EQ(earth.wall_piece->sound, "SC_EarthBreak");
    EXPECT_EQ(earth.wall_piece->scale, glm::vec3(1.0f));

    const ThrowableSpec& torch = *load.specs.at(gs_demo::kDemoTorch);
    EXPECT_EQ(torch.effect, ThrowEffect(throw_effect::Torch{}));
    EXPECT_EQ(torch.name, "Torch");
    // The release time of a torch is the sum of three separate times, 0.45 s in all, and so comes
    // well before its end at 0.8 s.
    EXPECT_FLOAT_EQ(torch.release_secs, 0.3f + 0.1f + 0.05f);
    EXPECT_FLOAT_EQ(torch.end_secs, 0.8f);
    EXPECT_FLOAT_EQ(torch.min_hold_secs, 0.5f);
    EXPECT_FLOAT_EQ(torch.speed, 900.0f);
    EXPECT_FLOAT_EQ(torch.max_exist_secs, 10.0f);
    EXPECT_FLOAT_EQ(torch.cooldown_secs, 0.0f);
}

TEST_F(DemoSpecs, LeftOutItemsAreReported) {
    // The source id 70 has no row behind it, so the chain from item to asset path breaks at its
    // first link. The item is reported as having no weapon definition.
    tables.excel_item_type.push_back([] {
        ExcelItemType row;
        row.type_id = 7;
        row.item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        row.ue_source_type_id = 70;  // no asset-source row
        return row;
    }());
    add_row(8, 80, "/Other/Demo/SM.SM");                  // not under /Game/: silent
    add_row(9, 90, "/Game/SM.SM");                        // directly in /Game/: silent
    add_row(10, 100, "/Game/Demo/Nothing/Here/SM.SM");    // no ability near it
    add_row(11, 110, "/Game/Demo/Big/SM.SM");             // a wall of 100
    add_row(12, 120, "/Game/Demo/Odd/SM.SM");             // SpawnNum 2.0
    // The {} in the SpawnActor path is a placeholder that the loop below replaces with a folder
    // name. It has to stay the first {} in the text, since the replacement takes the first match.
    const std::string earth = R"([{"Name":"Default__GA","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/{}/BP_Actor.BP_Actor_C"},
"BornUpAdjust":1,"BornRightAdjust":1,"PitchAdjust":1,"YawAdjust":1,"VelocityMag":1}}])";
    // The number is pasted in as raw JSON text, so "100" and "2.0" reach the reader as different
    // kinds of number. The second is treated as if SpawnNum were not there at all.
    auto actor = [](const char* num) {
        return std::string(R"([{"Name":"Default__A","Properties":{"MaxExistTime":2,"SpawnNum":)") +
               num + R"(,"SpawnSize":50,"EarthTemplate":{"ObjectPath":"/Game/Demo/Throwables/Earth/BP_EarthWall.BP_EarthWall_C"}}}])";
    };
    for (const char* folder : {"Big", "Odd"}) {
        std::string text = earth;
        text.replace(text.find("{}"), 2, folder);
        // An asset path /Game/X is looked up as X.json under the Content folder, so these files
        // answer to /Game/Demo/Big and /Game/Demo/Odd.
        scratch.write(std::string("json/loose/Gloomspindle/Content/Demo/") + folder +
                          "/GA_ZHQ_ThrowEarthX.json",
                      text);
    }
    scratch.write("json/loose/Gloomspindle/Content/Demo/Big/BP_Actor.json", actor("100"));
    scratch.write("json/loose/Gloomspindle/Content/Demo/Odd/BP_Actor.json", actor("2.0"));

    const ThrowableSpecsLoad load = throwables_load_specs(tables, scratch.root());
    // The whole list is compared, so the order counts and the silent items 8 and 9 must add
    // nothing. An entry does not always mean the item was dropped: 11 is reported and still loaded
    // with fewer pieces, while 12 is left out.
    EXPECT_EQ(load.report, (std::vector<std::string>{
                               "7: no weapon definition (a torch)",
                               "10: no throw ability beside /Game/Demo/Nothing/Here/SM",
                               "11: SpawnNum 100 cut to 64",
                               "12: /Game/Demo/Odd/BP_Actor: no SpawnNum",
                           }));
    EXPECT_EQ(std::get<throw_effect::Wall>(load.specs.at(11)->effect).count, kMaxWallPieces);
    EXPECT_FALSE(load.specs.contains(12));
    // The four demo throwables and item 11.
    EXPECT_EQ(load.specs.size(), 5u);
    // The first 44 characters reach just past the start of the first reason, which pins the count
    // and the quoting without repeating the whole report.
    EXPECT_EQ(throwables_load_summary(load).substr(0, 44),
              "throwables: 5 flasks; not modelled: [\"7: no ");
}

// A wall template that cannot be used fails with the reader's own reason.
TEST(ThrowableSpecsLoad, AnUnreadableWallTemplateGivesTheReadersError) {
    ScratchRoot scratch{"throwables_bad_wall"};
    // The value after "Name": is absent, so parsing stops on the first line. The reader's position
    // in the text must survive into the error chain checked below.
    scratch.write("json/loose/Gloomspindle/Content/Demo/BadWall.json", "[{\"Name\": }]");
    auto bad = throwables_read_wall_piece(scratch.root(), "/Game/Demo/BadWall");
    ASSERT_FALSE(bad);
    const std::string text = bad.error().chain();
    EXPECT_TRUE(text.starts_with("/Game/Demo/BadWall not decoded: ")) << text;
    EXPECT_NE(text.find("at line 1 column"), std::string::npos) << text;
    // A file that does not exist must fail as well, with an error that names the file looked for.
    auto missing = throwables_read_wall_piece(scratch.root(), "/Game/Demo/NoWall");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().chain().find("NoWall.json"), std::string::npos) << missing.error().chain();
}

// The fire area's wound is read from the wound effect beside it: it needs both
// a healing-wound rate and a duration, and the first rate that reads decides.
TEST(ThrowableSpecsLoad, AWoundNeedsItsRateAndItsDuration) {
    // A bare member without surrounding braces, to be joined with others inside the Properties
    // object written in the loop.
    constexpr std::string_view kDuration =
        R"("DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2.0}})";
    // The value goes in unquoted, so a case can pass a number or, with its own quotes, a string
    // that does not read as a rate. Doubled braces are how fmt writes a single literal brace.
    auto modifier = [](std::string_view attribute, std::string_view value) {
        return fmt::format(
            R"({{"Attribute":{{"AttributeName":"{}"}},"ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}})",
            attribute, value);
    };
    struct Case {
        const char* what;
        std::string properties;  // of the wound effect's defaults; empty: no wound file
        std::optional<WoundEffect> wound;
    };
    // In the fourth case the Health modifier is passed over for its attribute, the HealWoundRate
    // of "x" for not being a number, and 0.25 is taken. The 0.75 after it no longer matters, so
    // the order of modifiers in the file decides.
    const Case cases[] = {
        {"rate and duration",
         fmt::format(R"({},"Modifiers":[{}])", kDuration, modifier("HealWoundRate", "0.5")),
         WoundEffect{0.5, 2.0f}},
        {"a rate and no duration", fmt::format(R"("Modifiers":[{}])", modifier("HealWoundRate", "0.5")),
         std::nullopt},
        {"a duration and no rate", fmt::format(R"({},"Modifiers":[{}])", kDuration, modifier("Health", "0.5")),
         std::nullopt},
        {"the first rate that reads",
         fmt::format(R"({},"Modifiers":[{},{},{},{}])", kDuration, modifier("Health", "0.9"),
                     modifier("HealWoundRate", "\"x\""), modifier("HealWoundRate", "0.25"),
                     modifier("HealWoundRate", "0.75")),
         WoundEffect{0.25, 2.0f}},
        {"no wound file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new root and a full set of demo files, so a wound file removed or
        // rewritten by one case cannot affect the next.
        ScratchRoot scratch{"throwables_wound"};
        ASSERT_TRUE(gs_demo::write_demo_throwables(scratch.path));
        const std::string wound = "json/loose/Gloomspindle/Content/Demo/Throwables/Fire/GE_Wound_Fire.json";
        if (c.properties.empty())
            std::filesystem::remove(scratch.path / wound);
        else
            scratch.write(wound, fmt::format(R"([{{"Name":"Default__GE_Wound_Fire_C","Properties":{{{}}}}}])",
                                             c.properties));
        auto fx = throwables_read_area_effect(scratch.root(), "/Game/Demo/Throwables/Fire/GE_Fire");
        // A missing or incomplete wound is not an error: the read must succeed and just leave the
        // wound unset.
        ASSERT_TRUE(fx) << fx.error().chain();
        EXPECT_EQ(fx->damage, 6.0);  // the area itself reads either way
        EXPECT_EQ(fx->wound, c.wound);
    }
}

TEST(ThrowableSpecsLoad, EmptyTablesGiveNothing) {
    ScratchRoot scratch{"throwables_empty"};
    const ThrowableSpecsLoad load = throwables_load_specs(ConfigTables{}, scratch.root());
    EXPECT_TRUE(load.specs.empty());
    EXPECT_TRUE(load.report.empty());
    EXPECT_EQ(throwables_load_summary(load), "throwables: 0 flasks; not modelled: []");
}

// The summary is one log line of quoted reasons: a quote or backslash inside
// a reason (a path, a name from a file) is escaped so the line stays readable.
TEST(ThrowableSpecsLoad, TheSummaryEscapesQuotesInsideItsReasons) {
    ThrowableSpecsLoad load;
    load.report = {R"(7: "odd" name)", R"(8: back\slash)"};
    EXPECT_EQ(throwables_load_summary(load),
              R"(throwables: 0 flasks; not modelled: ["7: \"odd\" name", "8: back\\slash"])");
}

// ---------------------------------------------------------------- throws

constexpr std::int32_t kFlask = 500;
constexpr std::int32_t kFreeFlask = 501;  // no cooldown
constexpr std::int32_t kTorch = 502;

// Builds a burst of radius 100 and damage 10 without a slow. Times are in seconds and become ticks
// at 30 a second, so the 2 s of max_exist_secs allow a flight of 60 ticks. Tests change single
// fields of the copy they get.
ThrowableSpec flask_spec(float release, float end, float cooldown) {
    ThrowableSpec s;
    s.effect = throw_effect::Burst{100.0f, 10.0, std::nullopt};
    s.release_secs = release;
    s.end_secs = end;
    s.speed = 1000.0f;
    s.max_exist_secs = 2.0f;
    s.cooldown_secs = cooldown;
    return s;
}

// A ready world with one living player at (0, 0, 100). The bag holds five entries with uids 1 to
// 5: a stack of two flasks, one free flask, two separate torches and a potion. Commands name an
// entry by its uid, not by its item id or slot. It is a plain struct, so a test can make further
// independent scenes beside its fixture.
struct Scene {
    Sim sim;
    SimId player;
    Scene() {
        ThrowableSpecs specs;
        specs.specs[kFlask] = std::make_shared<const ThrowableSpec>(flask_spec(0.1f, 0.2f, 1.0f));
        specs.specs[kFreeFlask] = std::make_shared<const ThrowableSpec>(flask_spec(0.0f, 0.0f, 0.0f));
        ThrowableSpec torch = flask_spec(0.1f, 0.2f, 0.0f);
        torch.effect = throw_effect::Torch{};
        torch.min_hold_secs = 0.5f;
        specs.specs[kTorch] = std::make_shared<const ThrowableSpec>(torch);
        world().insert_resource(std::move(specs));
        player = sim.spawn(Kind::Player, {0, 0, 100});
        Inventory inv{10, 5, {}, {}};
        inv.bag = {{item_test::inst(1, kFlask, 2), 0, 0},
                   {item_test::inst(2, kFreeFlask, 1), 1, 0},
                   {item_test::inst(3, kTorch, 1), 2, 0},
                   {item_test::inst(4, kTorch, 1), 3, 0},
                   {item_test::inst(5, item_test::kPotion, 1), 4, 0}};
        world().insert(e(), std::move(inv));
        world().insert(e(), Health{100, 100});
        world().insert(e(), Combatant{});
        world().insert(e(), Melee{});
        // Runs one tick and then drops the events of the set-up, so tests count just what they
        // cause themselves.
        sim.tick();
        clear();
    }
    whorl::World& world() { return sim.world(); }
    whorl::Entity e() { return sim.entity(player); }
    // Taking the events empties the list, and the notices go with it. Call it before an action
    // whose events are to be counted from zero.
    void clear() { world().resource_mut<SimEvents>().take_events(); }
    std::uint64_t now() { return world().resource<TickCount>().value; }
    // Dereferences without a check, so the player must still have an Inventory.
    const Inventory& inv() { return *world().get<Inventory>(e()); }
    // Returns copies, which stay valid after clear() or further ticks.
    std::vector<SimEvent> of(SimEventKind kind) {
        std::vector<SimEvent> out;
        for (const auto& ev : world().resource<SimEvents>().events())
            if (ev.kind == kind) out.push_back(ev);
        return out;
    }
    std::vector<std::string_view> notices() {
        std::vector<std::string_view> out;
        for (const auto& n : sim.notices()) out.push_back(n.text);
        return out;
    }
    std::size_t projectiles() {
        std::size_t n = 0;
        whorl::query<const Projectile&>(world()).for_each([&](const Projectile&) { ++n; });
        return n;
    }
};
// Joins the test fixture and the scene, so every test starts with a newly built world and can use
// the scene's helpers directly.
struct Throws : ::testing::Test, Scene {};

TEST_F(Throws, TimelineReleasesOneOfTheStackAndEnds) {
    // Read before the command runs. The next tick handles the command while the counter still has
    // this value, so all expected ticks count from here.
    const std::uint64_t start = now();
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick();
    ASSERT_EQ(of(SimEventKind::ThrowStarted).size(), 1u);
    EXPECT_EQ(of(SimEventKind::ThrowStarted)[0].u32s[0], static_cast<std::uint32_t>(kFlask));
    const Throwing t = *world().get<Throwing>(e());
    // 0.1 s is 3 ticks and 0.2 s is 6, both measured from the start of the throw. The end does not
    // wait on the release.
    EXPECT_EQ(t.release_tick, start + 3);
    EXPECT_EQ(t.end_tick, start + 6);
    sim.tick(2);
    EXPECT_EQ(inv().bag[0].item.count, 2);  // still in the bag during the wind-up
    // The fourth tick since the push runs at start + 3, the release tick. Only now does the flask
    // leave the bag and the projectile appear.
    sim.tick();
    EXPECT_EQ(inv().bag[0].item.count, 1);
    EXPECT_EQ(projectiles(), 1u);
    EXPECT_EQ(of(SimEventKind::ItemUsed).size(), 1u);
    // The cooldown of 1 s, 30 ticks, counts from the release and not from the start of the throw.
    EXPECT_EQ(world().get<FlaskCooldown>(e())->until, start + 3 + 30);
    sim.tick(2);
    EXPECT_TRUE(world().has<Throwing>(e()));
    sim.tick();
    EXPECT_FALSE(world().has<Throwing>(e()));

    clear();
    sim.push(cmd::ThrowItem{player, 1});  // cooldown
    // A flask whose own cooldown is zero is not held back by the cooldown the other flask left
    // running, so just one notice results.
    sim.push(cmd::ThrowItem{player, 2});  // no cooldown: released and over at once
    sim.tick();
    EXPECT_EQ(notices(), (std::vector<std::string_view>{kFlaskCooldown}));
    EXPECT_FALSE(world().has<Throwing>(e()));
    // An entry whose last item is thrown is removed, while the first flask's entry stays in the
    // bag with one left.
    EXPECT_EQ(inv().bag.size(), 4u);  // the single free flask left the bag
}

TEST_F(Throws, RefusalsInTheirOrder) {
    struct Case {
        std::uint32_t uid;
        std::function<void(Scene&)> setup;
        std::string_view notice;
    };
    // Each setup spoils one thing in a scene that would otherwise allow the throw. A player
    // without a Health component counts as dead, and a cooldown until tick 1000 lies far ahead of
    // the current tick.
    const Case cases[] = {
        {99, [](Scene&) {}, kNoBagItem},
        {5, [](Scene&) {}, kCantThrow},
        {1, [](Scene& t) { t.world().insert(t.e(), Health{0, 100}); }, kDead},
        {1, [](Scene& t) { t.world().remove<Health>(t.e()); }, kDead},
        {1, [](Scene& t) { t.world().insert(t.e(), Throwing{}); }, kAlreadyThrowing},
        {1, [](Scene& t) { t.world().insert(t.e(), FlaskCooldown{1000}); }, kFlaskCooldown},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps the setups from piling up, which would let an earlier
        // refusal hide the one being tested.
        Scene t;
        c.setup(t);
        // Calls the throw directly instead of pushing a command, so the notice is there at once
        // without a tick.
        throwables_throw(t.world(), t.player, c.uid);
        EXPECT_EQ(t.notices(), (std::vector<std::string_view>{c.notice})) << c.notice;
        EXPECT_TRUE(t.of(SimEventKind::ThrowStarted).empty());
    }
    // A dead thrower still throwing is told "dead".
    Scene t;
    t.world().insert(t.e(), Throwing{});
    t.world().insert(t.e(), Health{0, 100});
    throwables_throw(t.world(), t.player, 1);
    EXPECT_EQ(t.notices(), (std::vector<std::string_view>{kDead}));
    // An unknown actor is ignored.
    t.clear();
    throwables_throw(t.world(), SimId{999}, 1);
    EXPECT_TRUE(t.notices().empty());
}

// Aimed straight up, a throw leaves at 89 degrees, never quite upright.
TEST_F(Throws, AThrowAimedStraightUpLeavesAtEightyNineDegrees) {
    // The second value is the pitch in radians, here a quarter turn, straight up.
    world().insert(e(), Aim{0.0f, 1.5707964f});
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick(4);  // released 3 ticks after the start
    const Projectile* flight = nullptr;
    for (const auto& [id, entity] : world().resource<SimIndex>())
        if (const Projectile* p = world().get<Projectile>(entity)) flight = p;
    ASSERT_NE(flight, nullptr);
    // 0.017453292 turns degrees into radians. At 89 degrees z is about 0.99985 and x about
    // 0.01745, so the next check shows that a little of the horizontal heading is left.
    EXPECT_NEAR(flight->direction.z, std::sin(89.0f * 0.017453292f), 1e-5f);
    EXPECT_GT(flight->direction.x, 0.01f);
}

// Two of the thrower's flasks in flight: each carries the item of its own
// throw, the newer one the second throw's. A later throw whose flight is
// refused (an aim that gives no direction) gives its item to neither.
TEST_F(Throws, EachFlightCarriesTheItemOfItsOwnThrow) {
    // Reads the flights anew on each call, in the order of the index. The expected lists rely on
    // the older projectile coming first.
    const auto flights = [&] {
        std::vector<std::optional<std::uint32_t>> out;
        for (const auto& [id, entity] : world().resource<SimIndex>())
            if (const Projectile* p = world().get<Projectile>(entity)) out.push_back(p->thrown_item);
        return out;
    };
    const auto flask = static_cast<std::uint32_t>(kFlask);
    const auto free_flask = static_cast<std::uint32_t>(kFreeFlask);
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick();
    // The limit of ten ticks is above the six a throw takes. If a throw failed to end, the check
    // below would fail instead of the test hanging.
    for (int i = 0; i < 10 && world().has<Throwing>(e()); ++i) sim.tick();
    ASSERT_FALSE(world().has<Throwing>(e()));
    sim.push(cmd::ThrowItem{player, 2});  // released at once
    sim.tick();
    EXPECT_EQ(flights(), (std::vector<std::optional<std::uint32_t>>{flask, free_flask}));
    // Once the first flask's cooldown has run out, the second of its stack
    // is thrown without a usable aim.
    while (now() < world().get<FlaskCooldown>(e())->until) sim.tick();
    ASSERT_EQ(projectiles(), 2u);  // both still in their 2 s flight
    // The loop above stops when the counter equals the cooldown's end, and a throw is already
    // allowed on that tick. The first flask was released 30 ticks earlier, so it still has about
    // half of its 60-tick flight left.
    clear();
    // A NaN yaw gives no direction, so the launch is refused after the wind-up has run normally.
    world().insert(e(), Aim{std::numeric_limits<float>::quiet_NaN(), 0.0f});
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick(4);
    // The flask is spent even though no projectile results: the use is reported together with the
    // notice about the direction.
    EXPECT_EQ(of(SimEventKind::ItemUsed).size(), 1u);
    EXPECT_EQ(notices(), (std::vector<std::string_view>{kNoDirectionNotice}));
    EXPECT_EQ(flights(), (std::vector<std::optional<std::uint32_t>>{flask, free_flask}));
}

TEST_F(Throws, DyingDuringTheWindUpThrowsNothing) {
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick();
    world().insert(e(), Health{0, 100});
    // The throw is dropped on the next tick after the death, without waiting for the release tick.
    sim.tick();
    EXPECT_FALSE(world().has<Throwing>(e()));
    // Runs past both the release tick and the end tick, so a release that was merely delayed would
    // show up here.
    sim.tick(5);
    EXPECT_EQ(inv().bag[0].item.count, 2);
    EXPECT_EQ(projectiles(), 0u);
}

TEST_F(Throws, ItemGoneBeforeTheReleaseCancelsAndNoPositionLaunchesNothing) {
    sim.push(cmd::ThrowItem{player, 1});
    sim.tick();
    // Takes out the entry in slot 0, uid 1, in the middle of its wind-up.
    world().get_mut<Inventory>(e())->bag.erase(world().get_mut<Inventory>(e())->bag.begin());
    sim.tick(3);
    // Gone at the release tick, start + 3, although the end tick would be start + 6: a throw with
    // nothing to release is cancelled rather than played out.
    EXPECT_FALSE(world().has<Throwing>(e()));
    EXPECT_EQ(projectiles(), 0u);

    // A second scene, because the flask of the first one is gone from its bag.
    Scene t;
    t.world().remove<phys::Position>(t.e());
    t.sim.push(cmd::ThrowItem{t.player, 1});
    t.sim.tick(4);
    EXPECT_EQ(t.inv().bag[0].item.count, 1);  // taken
    EXPECT_TRUE(t.world().has<FlaskCooldown>(t.e()));
    EXPECT_EQ(t.projectiles(), 0u);
    // Without a position the flask is taken and the cooldown starts, but no use is reported. This
    // differs from a throw refused for its direction, which does report one.
    EXPECT_TRUE(t.of(SimEventKind::ItemUsed).empty());
}

// ---------------------------------------------------------------- landings

struct Landings : Throws {
    SimId dummy(glm::vec3 at, double hp = 50) {
        const SimId id = sim.spawn(Kind::Dummy, at);
        world().insert(sim.entity(id), Health{hp, hp});
        world().insert(sim.entity(id), Combatant{});
        return id;
    }
    // Specs are shared as const, so a change means putting a new one in place of the old. Landing
    // looks the spec up when it is called, so a swap takes effect from the next landing on.
    void set_spec(std::int32_t item, ThrowableSpec spec) {
        world().resource_mut<ThrowableSpecs>().specs[item] =
            std::make_shared<const ThrowableSpec>(std::move(spec));
    }
    // Null while the target has no Buffs component, which the tests use as the sign that nothing
    // was applied.
    const Buffs* buffs(SimId id) { return world().get<Buffs>(sim.entity(id)); }
    double hp(SimId id) { return world().get<Health>(sim.entity(id))->current; }
};

TEST_F(Landings, BurstHitsEveryoneInReachAndSlowsSurvivors) {
    ThrowableSpec s = flask_spec(0, 0, 0);
    s.effect = throw_effect::Burst{100.0f, 30.0, BurstSlow{0.6, 1.0f}};
    set_spec(kFlask, s);
    // The thrower stands on the point of impact, so both distances are equal. Height counts
    // towards the reach like any other direction.
    const SimId near = dummy({0, 0, 200});     // 100 cm from the thrower, 100 from the point
    const SimId edge = dummy({135, 0, 100});   // radius + 35
    const SimId far = dummy({136.5f, 0, 100});
    const SimId weak = dummy({0, 50, 100}, 20);
    clear();
    // The last argument is the number of ticks flown. It shortens the life of a wall, as the wall
    // test shows.
    throwables_land_projectile(world(), player, kFlask, {0, 0, 100}, 4);
    EXPECT_EQ(hp(player), 70.0);  // the thrower is inside his own burst
    EXPECT_EQ(hp(near), 20.0);
    EXPECT_EQ(hp(edge), 20.0);
    EXPECT_EQ(hp(far), 50.0);
    // 20 less 30 stops at zero. The dead target is then not slowed, which the check for its buffs
    // below confirms.
    EXPECT_EQ(hp(weak), 0.0);
    ASSERT_TRUE(buffs(near));
    EXPECT_EQ(buffs(near)->list[0].kind(), BuffKind::Slow);
    // A slow of 1 s is 30 ticks.
    EXPECT_EQ(buffs(near)->list[0].remaining, 30u);
    EXPECT_EQ(buffs(near)->list[0].source, kSkillItem);
    EXPECT_FALSE(buffs(weak));
    EXPECT_FALSE(buffs(far));
    const auto landed = of(SimEventKind::ThrowLanded);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].f32s[0], 100.0f);
    // The landing is reported after the events of its damage, so a reader of the list sees the
    // hits first.
    EXPECT_EQ(world().resource<SimEvents>().events().back().kind, SimEventKind::ThrowLanded);

    // A thrower gone from the index deals nothing but still slows.
    const SimId lone = dummy({1000, 0, 0});
    throwables_land_projectile(world(), SimId{12345}, kFlask, {1000, 0, 0}, 4);
    EXPECT_EQ(hp(lone), 50.0);
    EXPECT_TRUE(buffs(lone));
}

TEST_F(Landings, AreaFiresOnItsScheduleAndOverlapsOnlyRefresh) {
    ThrowableSpec s = flask_spec(0, 0, 0);
    // The effect deals 5 damage every 0.5 s for 1 s and wounds for 2 s. The area itself has radius
    // 100, stands for 1 s and applies the effect every 0.2 s, which is 6 ticks.
    s.effect = throw_effect::Area{AreaEffect{5.0, 0.5f, 1.0f, WoundEffect{0.3, 2.0f}}, 100.0f,
                                  1.0f, 0.2f};
    set_spec(kFlask, s);
    ThrowableSpec empty = s;
    // An area without an effect still lands and is listed, but adds no buffs. That is why the
    // target has exactly two entries further down.
    empty.effect = throw_effect::Area{std::nullopt, 100.0f, 1.0f, 0.2f};
    set_spec(kFreeFlask, empty);
    const SimId target = dummy({50, 0, 100});
    const std::uint64_t t0 = now();
    throwables_land_projectile(world(), player, kFlask, {50, 0, 100}, 4);
    throwables_land_projectile(world(), player, kFreeFlask, {50, 0, 100}, 4);
    const auto& areas = world().resource<FlaskAreas>().list;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].start_tick, t0);
    EXPECT_EQ(areas[0].end_tick, t0 + 30);
    EXPECT_EQ(areas[0].period_ticks, 6u);
    EXPECT_EQ(of(SimEventKind::ThrowLanded)[0].f32s[1], 1.0f);

    // Sets the counter by hand and runs just the throwables system. Nothing else counts the buffs
    // down in between, so their remaining ticks can be checked exactly.
    auto run_at = [&](std::uint64_t tick) {
        world().resource_mut<TickCount>().value = tick;
        throwables_system(world());
    };
    run_at(t0);
    ASSERT_TRUE(buffs(target));
    ASSERT_EQ(buffs(target)->list.size(), 2u);
    const BuffEntry dot = buffs(target)->list[0];
    EXPECT_EQ(dot.kind(), BuffKind::DamageOverTime);
    const auto* payload = std::get_if<buff::DamageOverTime>(&dot.payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->interval, 15u);
    EXPECT_EQ(payload->attacker, player);
    EXPECT_EQ(payload->damage, 5.0);
    EXPECT_EQ(dot.remaining, 30u);
    // One short of the 15-tick interval, so the entry does not begin with a full interval ahead of
    // it.
    EXPECT_EQ(dot.elapsed, 14u);
    EXPECT_EQ(buffs(target)->list[1].kind(), BuffKind::HealReceiveDown);
    EXPECT_EQ(buffs(target)->list[1].remaining, 60u);

    // A second area of the same kind only refreshes the running entry.
    world().get_mut<Buffs>(sim.entity(target))->list[0].remaining = 3;
    world().get_mut<Buffs>(sim.entity(target))->list[0].elapsed = 2;
    run_at(t0 + 5);  // not a firing tick
    EXPECT_EQ(buffs(target)->list[0].remaining, 3u);
    // The first firing after the start, 6 ticks on. The duration goes back to 30 while elapsed
    // keeps its 2: a refresh lengthens the burning without restarting the damage interval.
    run_at(t0 + 6);
    EXPECT_EQ(buffs(target)->list[0].remaining, 30u);
    EXPECT_EQ(buffs(target)->list[0].elapsed, 2u);
    // The area is removed on its end tick itself, not one tick later.
    run_at(t0 + 30);
    EXPECT_TRUE(world().resource<FlaskAreas>().list.empty());

    // A duration that rounds to no tick never fires.
    ThrowableSpec brief = s;
    brief.effect = throw_effect::Area{AreaEffect{5.0, 0.5f, 1.0f, std::nullopt}, 100.0f, 0.01f, 0.2f};
    set_spec(kFlask, brief);
    world().get_mut<Buffs>(sim.entity(target))->list.clear();
    throwables_land_projectile(world(), player, kFlask, {50, 0, 100}, 4);
    // 0.01 s is 0.3 of a tick and rounds to zero, so the area ends on the tick it starts. Running
    // that very tick must not fire it.
    run_at(now());
    EXPECT_TRUE(buffs(target)->list.empty());
}

TEST(ThrowablesWall, PiecesStandAcrossTheThrow) {
    // The arguments are the centre, the flat throw direction, the count and the spacing. The row
    // runs along the direction turned a quarter, and each offset is (i - (n - 1) / 2) times the
    // spacing. Three pieces at 80 give -80, 0 and 80 along y, and the height of the centre is
    // kept.
    const auto along_x = throwables_wall_layout({100, 0, 5}, {1, 0}, 3, 80.0f);
    EXPECT_EQ(along_x, (std::vector<glm::vec3>{{100, -80, 5}, {100, 0, 5}, {100, 80, 5}}));
    // Direction (0, 1) turned a quarter gives (-1, 0), so the offsets -50 and 50 come out as x 50
    // and then -50. An even count leaves the centre itself free.
    const auto along_y = throwables_wall_layout({0, 0, 0}, {0, 1}, 2, 100.0f);
    EXPECT_EQ(along_y, (std::vector<glm::vec3>{{50, 0, 0}, {-50, 0, 0}}));
    EXPECT_TRUE(throwables_wall_layout({0, 0, 0}, {1, 0}, 0, 80.0f).empty());
    EXPECT_EQ(throwables_wall_layout({0, 0, 0}, {1, 0}, 1000, 1.0f).size(), kMaxWallPieces);
}

TEST_F(Landings, WallReportsItsExtentAndLife) {
    ThrowableSpec s = flask_spec(0, 0, 0);
    s.max_exist_secs = 1.0f;
    s.effect = throw_effect::Wall{200, 10.0f};
    set_spec(kFlask, s);
    throwables_land_projectile(world(), player, kFlask, {300, 0, 0}, 12);
    EXPECT_TRUE(of(SimEventKind::ThrowLanded).empty());  // no piece: nothing happens

    // An empty definition is enough, since the landing here just needs a piece to exist.
    s.wall_piece = std::make_shared<const DestroyableDef>();
    set_spec(kFlask, s);
    throwables_land_projectile(world(), player, kFlask, {300, 0, 0}, 12);
    throwables_land_projectile(world(), player, kFlask, {300, 0, 0}, 45);
    const auto landed = of(SimEventKind::ThrowLanded);
    ASSERT_EQ(landed.size(), 2u);
    // Half the width of the row: 200 pieces are cut to 64, and 64 times 10 cm halved is 320.
    EXPECT_EQ(landed[0].f32s[0], 64 * 10.0f * 0.5f);  // at most 64 pieces
    // The time in flight counts against the wall's life. Of 30 ticks 12 are used up, which leaves
    // 18, or 0.6 s. After 45 ticks the result stops at zero instead of going negative or wrapping
    // round.
    EXPECT_FLOAT_EQ(landed[0].f32s[1], 18.0f / 30.0f);
    EXPECT_EQ(landed[1].f32s[1], 0.0f);  // flown past its life
}

TEST_F(Landings, TorchLiesLitOnTheFloor) {
    ConfigTables c = item_test::standard_tables();
    // The demo rows make the torch a known item in the game data, which the item lying on the
    // ground is made from.
    gs_demo::add_demo_throwable_rows(c);
    world().insert_resource(GameData{item_test::build(std::move(c))});
    ThrowableSpec s = flask_spec(0, 0, 0);
    s.effect = throw_effect::Torch{};
    set_spec(gs_demo::kDemoTorch, s);
    sim.floor();
    sim.tick();
    // Drops the set-up's events, so the single Spawned event counted below is the torch's.
    clear();
    throwables_land_projectile(world(), player, gs_demo::kDemoTorch, {200, 0, 50}, 10);
    const auto spawned = of(SimEventKind::Spawned);
    ASSERT_EQ(spawned.size(), 1u);
    const whorl::Entity item = sim.entity(spawned[0].ids[0]);
    EXPECT_TRUE(world().has<Lit>(item));
    EXPECT_EQ(world().get<GroundItem>(item)->item.item.item_id, gs_demo::kDemoTorch);
    const auto landed = of(SimEventKind::ThrowLanded);
    ASSERT_EQ(landed.size(), 1u);
    // Landed at height 50, but reported at the floor beneath it.
    EXPECT_NEAR(landed[0].vectors[0].z, 0.0f, 0.5f);
}

TEST(ThrowablesSnap, FindsTheFloorWithin500) {
    Sim sim;
    sim.floor();
    sim.tick();
    EXPECT_NEAR(throwables_snap_to_ground(sim.world(), {10, 20, 300}).z, 0.0f, 0.5f);
    // A point 600 above the floor is out of reach and comes back unchanged, as does the next one,
    // which lies beyond the floor's edge with nothing below it.
    EXPECT_EQ(throwables_snap_to_ground(sim.world(), {10, 20, 600}), glm::vec3(10, 20, 600));
    EXPECT_EQ(throwables_snap_to_ground(sim.world(), {20000, 0, 30}), glm::vec3(20000, 0, 30));
}

// ---------------------------------------------------------------- torch

TEST_F(Throws, DrawingTakesTheFirstTorchAndPutsItAway) {
    sim.push(cmd::DrawTorch{player});
    sim.tick();
    const HeldTorch* held = world().get<HeldTorch>(e());
    ASSERT_TRUE(held);
    // The bag holds torches with uids 3 and 4, and the first in bag order is taken.
    EXPECT_EQ(held->uid, 3u);
    EXPECT_EQ(of(SimEventKind::TorchToggled)[0].bytes[0], 1);
    clear();
    world().insert(e(), Health{0, 100});  // putting it away checks no life
    // The same command draws the torch and puts it away, depending on whether one is held.
    sim.push(cmd::DrawTorch{player});
    sim.tick();
    EXPECT_FALSE(world().has<HeldTorch>(e()));
    EXPECT_EQ(of(SimEventKind::TorchToggled)[0].bytes[0], 0);
    clear();
    // The hand is empty again, so this is a draw, and unlike putting away it is refused to the
    // dead.
    sim.push(cmd::DrawTorch{player});
    sim.tick();
    EXPECT_EQ(notices(), (std::vector<std::string_view>{kDead}));

    Scene bare;
    // Keeps just the two flask entries, so the bag no longer holds a torch.
    bare.world().get_mut<Inventory>(bare.e())->bag.resize(2);
    throwables_draw_torch(bare.world(), bare.player);
    EXPECT_EQ(bare.notices(), (std::vector<std::string_view>{kNoTorch}));
}

TEST_F(Throws, ARaiseHoldsAtLeastItsTimeAndSwallowsTheAttack) {
    sim.push(cmd::DrawTorch{player});
    sim.tick();
    clear();
    const std::uint64_t pressed = now();
    sim.push(cmd::Secondary{player, 1});
    sim.tick();
    sim.push(cmd::Secondary{player, 0});
    // Pressing again does not restart the hold, which still counts from the first press.
    sim.push(cmd::Secondary{player, 1});  // a second press keeps the start
    sim.push(cmd::Secondary{player, 0});
    sim.tick();
    EXPECT_EQ(world().get<HeldTorch>(e())->raise_start, pressed);
    // Two ticks after the press the torch is still raised although the button is up. The attack is
    // used up: it neither throws nor is kept for later.
    sim.push(cmd::Attack{player, 1});
    sim.tick();
    EXPECT_FALSE(world().has<Throwing>(e()));
    EXPECT_TRUE(world().has<HeldTorch>(e()));
    // The minimum hold of 0.5 s is 15 ticks from the press. These ticks run past that point, and
    // with the button already released the raise ends by itself.
    sim.tick(15);  // the hold time from the press is over
    EXPECT_FALSE(world().get<HeldTorch>(e())->raise_start);
    sim.push(cmd::Attack{player, 1});
    sim.tick();
    EXPECT_FALSE(world().has<HeldTorch>(e()));
    ASSERT_TRUE(world().has<Throwing>(e()));
    EXPECT_EQ(world().get<Throwing>(e())->uid, 3u);
    // Throwing empties the hand without a toggle event. The event of the draw was cleared above.
    EXPECT_TRUE(of(SimEventKind::TorchToggled).empty());
}

TEST_F(Throws, WithoutItsSpecARaiseEndsWithTheButton) {
    // Both commands run in the same tick in the order pushed, so the press already finds the torch
    // in the hand.
    sim.push(cmd::DrawTorch{player});
    sim.push(cmd::Secondary{player, 1});
    sim.tick();
    // The minimum hold time comes from the spec. With that gone, the release a tick later ends the
    // raise at once instead of after 15 ticks.
    world().resource_mut<ThrowableSpecs>().specs.erase(kTorch);
    sim.push(cmd::Secondary{player, 0});
    sim.tick();
    EXPECT_FALSE(world().get<HeldTorch>(e())->raise_start);
}

TEST_F(Throws, ATorchLeavingTheBagLeavesTheHand) {
    sim.push(cmd::DrawTorch{player});
    sim.tick();
    auto& bag = world().get_mut<Inventory>(e())->bag;
    // Slot 2 is the torch with uid 3, the one in hand. The other torch stays in the bag and is not
    // drawn in its place.
    bag.erase(bag.begin() + 2);
    clear();
    sim.tick();
    EXPECT_FALSE(world().has<HeldTorch>(e()));
    EXPECT_TRUE(of(SimEventKind::TorchToggled).empty());
    // With no torch in hand, both calls return false and so tell the caller that they did nothing.
    EXPECT_FALSE(throwables_set_torch_raised(world(), player, 1));
    EXPECT_FALSE(throwables_throw_torch(world(), player));
}

}  // namespace
}  // namespace gs_sim
