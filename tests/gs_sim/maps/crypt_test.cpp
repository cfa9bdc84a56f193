/*
 * These tests drive the run layout from JSON text to a populated floor: the reader turns text into
 * floor layouts, the generator rolls a layout and a nav graph into a plan under a seed, and the
 * last step turns plans into spawn commands. The loader is tested against files written to a
 * scratch data root, and the path search against small hand-made graphs. The helpers chain: a test
 * hands JSON to `layout_of`, which goes through `read` and `parse`, and passes the result to
 * `roll` with a graph from `line`. Since `roll` starts a new stream from its seed each time, a
 * plan can be compared with a second roll or with draws the test makes itself.
 */
#include "gs_sim/maps/crypt.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/plan_equal.hpp"

#include "../asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;
namespace fs = std::filesystem;

// The JSON reader's words for the cut layout below.
const std::string kCutLayoutReason = "EOF while parsing a value at line 1 column 17";

// Stands in for the game's tables with one door, three monsters and one prop. Names outside these
// sets, such as "Owl", "Crate" or "/Game/Nope", are how the tests below ask for something unknown
// and see the reader drop it.
LayoutLookups fake_lookups() {
    LayoutLookups l;
    l.door_known = [](std::string_view p) { return p == "/Game/Door"; };
    l.monster = [](std::string_view n) -> std::optional<std::string> {
        if (n == "Bat" || n == "Rat" || n == "Zombie") return std::string(n);
        return std::nullopt;
    };
    l.prop_known = [](std::string_view c) { return c == "Barrel"; };
    return l;
}

// Dereferences the parse result without a check, so the text must be valid JSON. Malformed text is
// tested through `load_crypt_map`, which reports the parse failure.
Json parse(std::string_view text) { return *parse_json(text); }

// `floors` is the number of floors the caller expects, and the reader fails when the text holds
// another number. A test with two floors in its text therefore has to pass 2.
whorl::Result<std::vector<FloorLayout>> read(std::string_view text, std::size_t floors = 1) {
    return crypt_read_layout(parse(text), floors, fake_lookups());
}

// Faults that reject the whole layout, as opposed to the single bad choices and fields that the
// next tests see dropped or defaulted. An entry without "cat" is reported with an empty name,
// hence the message that ends in a space.
TEST(RunLayout, WholeFileFaults) {
    struct Case {
        std::string_view text;
        std::size_t floors;
        std::string message;
    };
    for (const auto& c : {
             Case{R"({"floors": {}})", 1, "no floors"},
             Case{R"({})", 1, "no floors"},
             Case{R"([1])", 1, "no floors"},
             Case{R"({"floors": [{}, {}, {}]})", 2, "expected 2 floors, the layout has 3"},
             Case{R"({"floors": [{"entries": [{"cat": "Monster"}]}]})", 1,
                  "unknown category Monster"},
             Case{R"({"floors": [{"entries": [{}]}]})", 1, "unknown category "},
         }) {
        auto r = read(c.text, c.floors);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message(), c.message);
    }
    // A floor that is not an object is no fault: the number 7 still counts as one floor and reads
    // as a floor without entries.
    auto ok = read(R"({"floors": [7]})");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->front().entries.empty());
}

// Each category reads its choices by its own rule, and a choice it can't use is dropped without
// failing the file. Of the chest's four, 7.5 is no whole type and "Owl" no known monster, so two
// remain. The mimic's yaw is still in degrees here; the generator test below sees it in radians.
TEST(RunLayout, ChoicesByCategory) {
    auto r = read(R"({"floors": [{"entries": [
        {"cat": "chest", "choices": [[3, 7], [3, 7.5], [2, {"mimic": "Bat", "yaw": 90}], [1, {"mimic": "Owl"}]]},
        {"cat": "altar", "choices": [[1, "attack"], [1, "Heal"]]},
        {"cat": "escape_point", "choices": [[1, "down"], [1, "Down"], "x"]},
        {"cat": "monster", "choices": [[2, "Rat"], [1, "Owl"]]},
        {"cat": "destroyable", "choices": [[1, "Barrel"], [1, "Crate"]]},
        {"cat": "player_start", "choices": [[1, "Rat"]]}
    ]}]})");
    ASSERT_TRUE(r) << r.error().message();
    const auto& e = r->front().entries;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].choices, (std::vector<EntryChoice>{{3, ChestPick{7}}, {2, MimicPick{"Bat", 90}}}));
    // The altar names are case-sensitive: "attack" doesn't match and becomes `kNoAltarType`, but
    // the choice keeps its weight and its place in the draw.
    EXPECT_EQ(e[1].choices, (std::vector<EntryChoice>{{1, AltarPick{kNoAltarType}}, {1, AltarPick{2}}}));
    // Exits keep every choice, even one that is no pair: "x" becomes weight 0 with no way down.
    // Only the exact spelling "Down" sets the flag; "down" leaves it false.
    EXPECT_EQ(e[2].choices,
              (std::vector<EntryChoice>{{1, ExitPick{false}}, {1, ExitPick{true}}, {0, ExitPick{false}}}));
    EXPECT_EQ(e[3].choices, (std::vector<EntryChoice>{{2, MonsterPick{"Rat"}}}));
    ASSERT_EQ(e[4].choices.size(), 1u);
    EXPECT_EQ(std::get<PropPick>(e[4].choices[0].pick).cls, "Barrel");
    // A player start takes no choices at all, so "Rat" is ignored here although the lookup knows
    // it.
    EXPECT_TRUE(e[5].choices.empty());
}

// Pins what a field becomes when it is absent or of the wrong type. The unknown door is dropped,
// so the third door in the text is `doors[1]`, and its unreadable middle coordinate becomes 0
// while 1 and 3 stay.
TEST(RunLayout, FieldDefaultsAndConversions) {
    auto r = read(R"({"floors": [{
        "doors": [{"package": "/Game/Door", "yaw": 90}, {"package": "/Game/Nope"}, {"package": "/Game/Door", "pos": [1, "x", 3]}],
        "groups": [{"parent": 2, "fixed": 3, "chance": 0.5, "room": true}, {"parent": -1, "fixed": 1.5}],
        "entries": [
            {"cat": "monster", "yaw": 90, "opens": [3, -1, "x", 5], "delay": 4, "trigger": 3},
            {"cat": "trap", "mechanism": 2, "delay": [1, 2], "patrol": [[1, 2, 3, 4]], "patrol_mode": 258,
             "scale": [2], "dormant": true, "group": 0, "chance": 0.25}
        ]}]})");
    ASSERT_TRUE(r) << r.error().message();
    const FloorLayout& f = r->front();
    ASSERT_EQ(f.doors.size(), 2u);
    EXPECT_EQ(f.doors[0].yaw, 90.0f);
    EXPECT_EQ(f.doors[1].pos, glm::vec3(1, 0, 3));
    EXPECT_EQ(f.groups[0], (LayoutGroup{2, 3, 0.5, true}));
    // A negative parent and a fractional "fixed" both read as not set rather than as 0. The
    // difference matters for "fixed", where 0 has a meaning of its own: keep every child.
    EXPECT_EQ(f.groups[1], (LayoutGroup{std::nullopt, std::nullopt, 1, false}));
    const LayoutEntry& a = f.entries[0];
    // The entry's yaw of 90 degrees arrives in radians, whereas the door's yaw above stays at 90.
    EXPECT_EQ(a.yaw, 1.5707964f);
    EXPECT_EQ(a.opens, (std::vector<std::uint32_t>{3, 5}));
    // A delay has to be a pair; the lone number 4 is not spread over both ends but gives the
    // default of zero.
    EXPECT_EQ(a.delay, glm::vec2(0));
    EXPECT_FALSE(a.mechanism);
    EXPECT_EQ(a.scale, glm::vec3(1));
    const LayoutEntry& b = f.entries[1];
    EXPECT_EQ(b.mechanism, 2u);
    EXPECT_EQ(b.trigger, 1);
    EXPECT_EQ(b.delay, glm::vec2(1, 2));
    ASSERT_TRUE(b.patrol);
    // The mode wraps to its low eight bits: 258 - 256 = 2.
    EXPECT_EQ(b.patrol->mode, 2);
    EXPECT_EQ(b.patrol->points, (std::vector<Float4>{{1, 2, 3, 4}}));
    // A short array fills the components it has, and the rest keep the default scale of 1 rather
    // than 0.
    EXPECT_EQ(b.scale, glm::vec3(2, 1, 1));
    EXPECT_EQ(b.dormant, true);
    EXPECT_EQ(b.group, 0u);
    EXPECT_EQ(b.chance, 0.25);
}

// Completion makes sure a floor with another one below it offers a way down. It adds a "down"
// choice to the escape points only, leaves extracts alone, and changes nothing once some exit of
// the floor already leads down.
TEST(RunLayout, DownExitCompletion) {
    auto two = read(R"({"floors": [{"entries": [
        {"cat": "escape_point", "choices": [[2, "Out"], [3, "Out"]]},
        {"cat": "extract", "choices": [[1, "Out"]]},
        {"cat": "escape_point"}]}, {}]})", 2);
    ASSERT_TRUE(two);
    crypt_complete_down_exits(*two);
    const auto& e = two->front().entries;
    ASSERT_EQ(e[0].choices.size(), 3u);
    // The added choice weighs 3, as much as the heaviest of the entry's own choices of 2 and 3. An
    // escape point without choices has nothing to take a weight from and gets 0.
    EXPECT_EQ(e[0].choices[2], (EntryChoice{3, ExitPick{true}}));
    EXPECT_EQ(e[1].choices.size(), 1u);
    EXPECT_EQ(e[2].choices, (std::vector<EntryChoice>{{0, ExitPick{true}}}));
    // A single "Down" is enough to stop the completion, even though it sits on an extract and not
    // on the escape point.
    auto has_down = read(R"({"floors": [{"entries": [
        {"cat": "escape_point", "choices": [[2, "Out"]]},
        {"cat": "extract", "choices": [[1, "Down"]]}]}, {}]})", 2);
    crypt_complete_down_exits(*has_down);
    EXPECT_EQ(has_down->front().entries[0].choices.size(), 1u);
    // The only floor is also the last one, so there is nowhere to go down to and the exit stays as
    // read.
    auto one = read(R"({"floors": [{"entries": [{"cat": "escape_point", "choices": [[2, "Out"]]}]}]})");
    crypt_complete_down_exits(*one);
    EXPECT_EQ(one->front().entries[0].choices.size(), 1u);
}

// Covers the crop first, then the loader from an empty data root upwards: each step adds the file
// the last message asked for, until the map loads, and then breaks one file at a time.
TEST(CryptMapLoad, CropsToTheGraphAndReportsMissingFiles) {
    NavGraph g = nav_graph_from_edges({{0, 0, 0}, {1000, 0, 0}}, {}, 100);
    CollisionCache c;
    c.meshes.push_back({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}});
    c.meshes.push_back({});
    // The nodes span x from 0 to 1000 and the mesh reaches 100 past its position, which puts the
    // crop at 3000 beyond the graph. 3999 lies inside 4000 and 4001 outside; -3100 still touches
    // -3000 with its far edge, while -3101 ends at -3001 and goes.
    for (float x : {3999.0f, 4001.0f, -3100.0f, -3101.0f}) {
        CollisionInstance i;
        i.position = {x, 0, 0};
        c.instances.push_back(i);
    }
    // An instance whose mesh has no vertices has no extent to compare with the graph. It is
    // removed, although its position lies on the graph.
    CollisionInstance empty_mesh;
    empty_mesh.mesh = 1;
    c.instances.push_back(empty_mesh);
    crypt_crop_to_nav(c, g);
    ASSERT_EQ(c.instances.size(), 2u);
    EXPECT_EQ(c.instances[0].position.x, 3999.0f);
    EXPECT_EQ(c.instances[1].position.x, -3100.0f);
    // An empty graph gives no bounds to crop to, so every instance is kept rather than all of them
    // lost.
    CollisionCache keep;
    keep.meshes = c.meshes;
    keep.instances.resize(3);
    crypt_crop_to_nav(keep, NavGraph{});
    EXPECT_EQ(keep.instances.size(), 3u);

    ScratchRoot dir("crypt_map");
    auto missing = load_crypt_map(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing _data/recovered/maps/crypt-run.json");
    // Two empty floors satisfy the crypt's floor count, so the load gets past the layout and stops
    // at the first level's collision cache.
    dir.write("recovered/maps/crypt-run.json", R"({"floors": [{}, {}]})");
    auto no_cache = load_crypt_map(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_FALSE(no_cache);
    EXPECT_EQ(no_cache.error().message(),
              "no collision cache _data/collision/L_Dungeon_Official_01.bin "
              "(tools/recon/map_collision.py)");
    for (const char* level : {"L_Dungeon_Official_01", "L_Dungeon_Official_02"}) {
        dir.write(fmt::format("collision/{}.bin", level), collision_cache_bytes(c));
        dir.write(fmt::format("collision/{}-nav.bin", level),
                  nav_graph_bytes(g.nodes, g.offsets, g.targets, g.cell));
    }
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().message();
    // The floors share one world, kept apart by an offset along x: what is at 0 in the second
    // floor's files stands at 100000. An index past the last floor gives a zero offset, as the
    // check with 5 shows.
    EXPECT_EQ(map->collision[1]->offset, glm::vec3(100000, 0, 0));
    EXPECT_TRUE(map->collision[0]->cell->get());
    EXPECT_EQ(crypt_map_collider_counts(*map), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(crypt_map_floor_offset(*map, 1), glm::vec3(100000, 0, 0));
    EXPECT_EQ(crypt_map_floor_offset(*map, 5), glm::vec3(0));

    // A broken floor file comes back under its name, the reader's message as
    // the cause.
    dir.write("collision/L_Dungeon_Official_02.bin", std::string(kCollisionMagicV2));
    auto cut = load_crypt_map(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().chain(), "_data/collision/L_Dungeon_Official_02.bin: collision cache truncated");
    EXPECT_EQ(cut.error().root_cause().message(), "collision cache truncated");
    // Puts the good cache back first, so that the nav file is the only broken one and the error
    // has to name it.
    dir.write("collision/L_Dungeon_Official_02.bin", collision_cache_bytes(c));
    dir.write("collision/L_Dungeon_Official_01-nav.bin", std::string(kNavMagic) + "x");
    auto bad_nav = load_crypt_map(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_FALSE(bad_nav);
    EXPECT_EQ(bad_nav.error().chain(), "_data/collision/L_Dungeon_Official_01-nav.bin: nav file truncated");
}

// A run layout that is there but unusable is named under the data root with
// the reason: a folder or FIFO in its place, a cut file, a wrong floor count.
TEST(CryptMapLoad, AnUnusableLayoutIsNamedWithTheReason) {
    const std::string file = "_data/recovered/maps/crypt-run.json: ";
    struct Case {
        const char* name;
        // Puts the unusable thing where the layout belongs, in a root that is otherwise empty. The
        // layout is judged before the collision files, so none of these cases needs them.
        std::function<void(const ScratchRoot&)> place;
        std::string message;
    };
    const fs::path layout = "recovered/maps/crypt-run.json";
    const Case cases[] = {
        {"folder", [&](const ScratchRoot& d) { fs::create_directories(d.path / layout); },
         file + "Is a directory"},
        {"fifo",
         [&](const ScratchRoot& d) {
             fs::create_directories((d.path / layout).parent_path());
             // An ordinary open for reading waits on a FIFO until a writer comes, so the loader
             // must notice the file type to return at all. The assertion may stand in this lambda
             // because it returns nothing; a failure leaves the lambda, not the test.
             ASSERT_EQ(::mkfifo((d.path / layout).c_str(), 0644), 0);
         },
         file + "not a regular file (a FIFO)"},
        {"cut", [&](const ScratchRoot& d) { d.write(layout.string(), R"({"floors": [{}, )"); },
         file + kCutLayoutReason},
        {"one floor", [&](const ScratchRoot& d) { d.write(layout.string(), R"({"floors": [{}]})"); },
         file + "expected 2 floors, the layout has 1"},
    };
    for (const auto& c : cases) {
        // A new root for each case, since a folder or FIFO left by one would stand in the way of
        // the next one's layout.
        ScratchRoot dir("crypt_layout");
        c.place(dir);
        auto map = load_crypt_map(dir.root(), *dungeon_def_lookup("crypt"));
        ASSERT_FALSE(map) << c.name;
        EXPECT_EQ(map.error().message(), c.message) << c.name;
    }
}

// A row of nodes 100 cm apart, linked both ways; `apart` starts a second
// component at that index.
NavGraph line(int n, int apart = -1) {
    std::vector<glm::vec3> nodes;
    // Sized for all nodes up front, because each step also writes the back link into the list of
    // the node after it.
    std::vector<std::vector<std::uint32_t>> edges(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes.push_back({i * 100.0f, 0, 0});
        auto u = static_cast<std::uint32_t>(i);
        // Skips the link that would lead into `apart`: `line(6, 3)` gives the components 0-2 and
        // 3-5. The default of -1 never equals `i + 1`, so the row stays whole.
        if (i + 1 < n && i + 1 != apart) {
            edges[u].push_back(u + 1);
            edges[u + 1].push_back(u);
        }
    }
    return nav_graph_from_edges(nodes, edges, 100);
}

// Wraps one floor's JSON into a one-floor file; the doubled braces are literal braces to fmt. A
// fatal assertion can't be used in a function that returns a value, so a failed read is recorded
// and an empty layout goes on.
FloorLayout layout_of(std::string_view floor_json) {
    auto r = read(fmt::format(R"({{"floors": [{}]}})", floor_json));
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? r->front() : FloorLayout{};
}

// Seeds a new stream on each call, so equal arguments give equal plans. The seed is passed besides
// the stream because the zone's centres are drawn from a second stream derived from it. Only "Bat"
// flies, and `floor` counts from 0.
FloorPlan roll(const FloorLayout& l, const NavGraph& g, std::uint64_t seed, std::uint32_t floor = 0,
               bool crypt = true, glm::vec3 offset = glm::vec3(0)) {
    SimRng rng(seed);
    MonsterFlies flies = [](std::string_view n) { return n == "Bat"; };
    return crypt_generate_floor(rng, seed, l, g, floor, offset, crypt, flies);
}

// A room keeps one child, drawn by weight, unless "fixed" sets another number. An entry lives only
// if its group and every group above it survive. The chest types tell which group each survivor
// came from.
TEST(CryptGenerator, RoomPicksQuotasAndChances) {
    // Which child survives depends on the first f64 draw: below 0.75 the first.
    const FloorLayout l = layout_of(R"({"groups": [{"room": true}, {"parent": 0, "chance": 3},
        {"parent": 0, "chance": 1}],
        "entries": [{"cat": "chest", "group": 1, "choices": [[1, 1]]},
                    {"cat": "chest", "group": 2, "choices": [[1, 2]]},
                    {"cat": "chest", "group": 0, "choices": [[1, 3]]}]})");
    const NavGraph g = line(3);
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        // Repeats the generator's first draw on a separate stream with the same seed. This holds
        // only while the room's pick is the first thing drawn. The weights 3 and 1 add up to 4: a
        // draw of 0.5 gives 2.0 and the first child, 0.8 gives 3.2 and the second.
        SimRng probe(seed);
        const bool first = sim_rng_f64(probe) * 4.0 < 3.0;
        const FloorPlan p = roll(l, g, seed);
        ASSERT_EQ(p.chests.size(), 2u);
        EXPECT_EQ(p.chests[0].type, first ? 1u : 2u);
        EXPECT_EQ(p.chests[1].type, 3u);  // the room's own entry is not affected
    }
    // fixed 0 keeps every child and draws nothing before the choices.
    const FloorLayout all = layout_of(R"({"groups": [{"room": true, "fixed": 0}, {"parent": 0}, {"parent": 0}],
        "entries": [{"cat": "chest", "group": 1, "choices": [[1, 1]]},
                    {"cat": "chest", "group": 2, "choices": [[1, 2]]}]})");
    EXPECT_EQ(roll(all, g, 3).chests.size(), 2u);
    // fixed 2 over three children: two survive with one entry each, which
    // escapes its own unlikely chance roll.
    const FloorLayout quota = layout_of(R"({"groups": [{"room": true, "fixed": 2}, {"parent": 0}, {"parent": 0}, {"parent": 0}],
        "entries": [{"cat": "chest", "group": 1, "choices": [[1, 1]], "chance": 0.001},
                    {"cat": "chest", "group": 1, "choices": [[1, 1]], "chance": 0.001},
                    {"cat": "chest", "group": 2, "choices": [[1, 2]], "chance": 0.001},
                    {"cat": "chest", "group": 3, "choices": [[1, 3]], "chance": 0.001}]})");
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        const FloorPlan p = roll(quota, g, seed);
        ASSERT_EQ(p.chests.size(), 2u) << seed;
        // Group 1 has two entries but may supply only one of them, so two chests of type 1 can't
        // occur. If children 1 and 3 survive, the types are 1 and 3.
        EXPECT_NE(p.chests[0].type, p.chests[1].type);
    }
    // A dead grandparent kills the entry.
    const FloorLayout deep = layout_of(R"({"groups": [{"room": true}, {"parent": 0, "chance": 1},
        {"parent": 0, "chance": 0}, {"parent": 2}],
        "entries": [{"cat": "chest", "group": 3, "choices": [[1, 9]]}]})");
    EXPECT_TRUE(roll(deep, g, 1).chests.empty());
}

// One entry for each placing rule, rolled as floor 2 with an offset of 1000 so that shifted
// positions and ids show. The monsters come in pairs on either side of the height limit: 140 above
// the node is kept, 151 is dropped, for walkers and fliers alike.
TEST(CryptGenerator, SnappingPortalsAndMonsters) {
    const NavGraph g = line(4);
    const FloorLayout l = layout_of(R"({"entries": [
        {"cat": "escape_point", "pos": [0, 0, 0], "delay": [30, 10], "choices": [[1, "Out"]]},
        {"cat": "extract", "pos": [100, 0, 0], "delay": [30, 40], "opens": [2], "choices": [[1, "Out"]]},
        {"cat": "monster", "pos": [200, 0, 140], "choices": [[1, "Rat"]], "mechanism": 4, "trigger": 2},
        {"cat": "monster", "pos": [200, 0, 151], "choices": [[1, "Rat"]]},
        {"cat": "monster", "pos": [300, 0, 140], "choices": [[1, "Bat"]], "patrol": [[0, 0, 5, 1]]},
        {"cat": "monster", "pos": [300, 0, 151], "choices": [[1, "Bat"]]},
        {"cat": "chest", "pos": [0, 0, 0], "choices": [[1, {"mimic": "Zombie", "yaw": 90}]]},
        {"cat": "altar", "pos": [0, 0, 0], "choices": [[1, "attack"]]},
        {"cat": "trap", "pos": [0, 0, 0], "yaw": 90, "choices": [[1, 0]]},
        {"cat": "destroyable", "pos": [5000, 0, 0], "yaw": 90, "choices": [[1, "Barrel"]]}]})");
    const glm::vec3 off(1000, 0, 0);
    const FloorPlan p = roll(l, g, 5, 2, true, off);
    ASSERT_EQ(p.portals.size(), 2u);
    // The range [30, 10] runs backwards, and its first value is taken. The extract below comes out
    // with no delay in spite of its [30, 40].
    EXPECT_EQ(p.portals[0].delay, 30.0f);
    EXPECT_EQ(p.portals[0].pos, glm::vec3(1000, 0, 0));
    EXPECT_EQ(p.portals[1].delay, 0.0f);
    // Ids are made unique across floors by adding 1000 for each floor: on floor 2, 2 becomes 2002,
    // and the monster's mechanism 4 becomes 2004.
    EXPECT_EQ(p.portals[1].opens, std::vector<std::uint32_t>{2002});
    ASSERT_EQ(p.monsters.size(), 3u);
    // The Rat is put on its node and raised by 90, so its layout height of 140 is lost.
    EXPECT_EQ(p.monsters[0].pos, glm::vec3(1200, 0, 90));
    EXPECT_EQ(p.monsters[0].mechanism, 2004u);
    EXPECT_EQ(p.monsters[0].trigger, 2);
    EXPECT_EQ(p.monsters[1].pos, glm::vec3(1300, 0, 140));  // flies: keeps its height
    ASSERT_TRUE(p.monsters[1].patrol);
    // Patrol points move with the floor's offset in x, but the fourth number of each point is
    // carried over unchanged.
    EXPECT_EQ(p.monsters[1].patrol->points, (std::vector<Float4>{{1000, 0, 5, 1}}));
    EXPECT_EQ(p.monsters[2].name, "Zombie");
    EXPECT_EQ(p.monsters[2].dormant, true);
    EXPECT_FLOAT_EQ(p.monsters[2].yaw, 1.5707964f);
    // The altar's only choice has no valid type, so the roll yields no altar.
    EXPECT_TRUE(p.altars.empty());
    ASSERT_EQ(p.traps.size(), 1u);
    ASSERT_EQ(p.destroyables.size(), 1u);
    // Props keep their yaw in degrees, unlike the monsters above. They aren't tied to the graph
    // either: this one stands 4700 past the last node and is kept.
    EXPECT_FLOAT_EQ(p.destroyables[0].yaw, 90.0f);
    EXPECT_EQ(p.destroyables[0].pos, glm::vec3(6000, 0, 0));
    EXPECT_EQ(p.start, glm::vec3(1000, 0, 90));  // no arrival entry
    EXPECT_EQ(roll(l, g, 5, 2, true, off), p);
}

// The start must lie in a part of the graph from which the player can get out. Here 400 is the one
// start in the escape point's component, so each seed has to choose it.
TEST(CryptGenerator, StartsAndTheFarPortal) {
    // Two components; the escape point is in the second.
    const NavGraph g = line(6, 3);
    const FloorLayout l = layout_of(R"({"entries": [
        {"cat": "player_start", "pos": [0, 0, 90]}, {"cat": "player_start", "pos": [100, 0, 90]},
        {"cat": "player_start", "pos": [400, 0, 90], "yaw": 90},
        {"cat": "escape_point", "pos": [500, 0, 0], "choices": [[1, "Out"]]}]})");
    for (std::uint64_t seed = 0; seed < 6; ++seed)
        EXPECT_EQ(roll(l, g, seed).start, glm::vec3(400, 0, 92)) << seed;
    // Floor 1 of the crypt: arrivals in the larger component, a portal at its far end.
    const FloorLayout arrive = layout_of(R"({"entries": [
        {"cat": "arrival", "pos": [0, 0, 90]}, {"cat": "arrival", "pos": [500, 0, 90]}]})");
    // `line(6, 2)` splits into nodes 0-1 and 2-5. The arrival at 500 is in the larger part, whose
    // farthest node from there is node 2, at 200.
    const FloorPlan crypt1 = roll(arrive, line(6, 2), 1, 1, true);
    EXPECT_EQ(crypt1.start, glm::vec3(500, 0, 92));
    ASSERT_EQ(crypt1.portals.size(), 1u);
    EXPECT_EQ(crypt1.portals[0].pos, glm::vec3(200, 0, 0));
    EXPECT_TRUE(roll(arrive, line(6, 2), 1, 1, false).portals.empty());
    // Components of equal size: the later arrival's wins, whichever it is.
    for (const glm::vec3 later : {glm::vec3(500, 0, 0), glm::vec3(0, 0, 0)}) {
        const glm::vec3 earlier = later.x == 0 ? glm::vec3(500, 0, 0) : glm::vec3(0, 0, 0);
        const FloorLayout tie = layout_of(fmt::format(
            R"({{"entries": [{{"cat": "arrival", "pos": [{}, 0, 90]}}, {{"cat": "arrival", "pos": [{}, 0, 90]}}]}})",
            earlier.x, later.x));
        for (std::uint64_t seed = 0; seed < 4; ++seed)
            EXPECT_EQ(roll(tie, line(6, 3), seed, 1, false).start, later + glm::vec3(0, 0, 92))
                << seed;
    }
    // A start alone in its component gets no far portal; no snap: its own spot + 2.
    const FloorLayout lone = layout_of(R"({"entries": [{"cat": "arrival", "pos": [500, 0, 90]}]})");
    EXPECT_TRUE(roll(lone, line(6, 5), 1, 1, true).portals.empty());
    const FloorLayout off_graph = layout_of(R"({"entries": [{"cat": "player_start", "pos": [9000, 0, 90], "yaw": 90}]})");
    const FloorPlan p = roll(off_graph, g, 1);
    EXPECT_EQ(p.start, glm::vec3(9000, 0, 92));
    EXPECT_FLOAT_EQ(p.start_yaw, 1.5707964f);
}

TEST(CryptGenerator, ZonesUseTheirOwnStream) {
    const FloorLayout l = layout_of(R"({"zone": {"discs": [{"radius": 1000, "boxes": [[0, 0, 100, 100, 1]]},
        {"radius": 500}]}, "entries": [{"cat": "chest", "pos": [0, 0, 0], "chance": 0.5, "choices": [[1, 1]]}]})");
    const FloorLayout no_zone = layout_of(R"({"entries": [{"cat": "chest", "pos": [0, 0, 0], "chance": 0.5, "choices": [[1, 1]]}]})");
    const NavGraph g = line(2);
    for (std::uint64_t seed = 0; seed < 6; ++seed) {
        const FloorPlan a = roll(l, g, seed, 1, false, {100, 0, 0});
        // The chest's 0.5 chance hangs on the main stream. If the zone drew from that stream
        // first, the two counts would part for some seeds.
        EXPECT_EQ(a.chests.size(), roll(no_zone, g, seed, 1, false, {100, 0, 0}).chests.size());
        ASSERT_TRUE(a.zone);
        EXPECT_EQ(a.zone->centres.size(), 2u);
        EXPECT_EQ(a.zone->offset, glm::vec3(100, 0, 0));
        // Rebuilds the zone's stream: the floor is added to the constant before the seed is mixed
        // in, so floor 1 uses `seed ^ 0x5A0E0001` and another floor gets a stream of its own.
        SimRng z(seed ^ (1 + 0x5A0E0000ull));
        EXPECT_EQ(a.zone->centres, death_zone_roll_centres(*l.zone, z, {100, 0, 0}));
    }
}

// One stream serves every floor of a run, in floor order: floor 1 continues
// where floor 0 left it, so its plan is not the plan of a fresh stream.
TEST(CryptGenerator, OneStreamServesTheFloorsInOrder) {
    // Made to depend on the stream at many points, so that a shifted stream shows in the plan.
    // "Imp" is unknown to the lookups and dropped, which leaves the monster a draw between Rat and
    // Bat.
    const std::string floor = R"({"entries": [
        {"cat": "chest", "pos": [0, 0, 0], "chance": 0.5, "choices": [[1, 1]]},
        {"cat": "chest", "pos": [100, 0, 0], "chance": 0.5, "choices": [[1, 2]]},
        {"cat": "chest", "pos": [0, 0, 0], "chance": 0.5, "choices": [[1, 3]]},
        {"cat": "monster", "pos": [100, 0, 90], "choices": [[1, "Rat"], [1, "Bat"], [1, "Imp"]]}]})";
    CryptMap map;
    map.floors = {layout_of(floor), layout_of(floor)};
    map.nav = {std::make_shared<const NavGraph>(line(2)), std::make_shared<const NavGraph>(line(2))};
    // The castle's definition goes with the `false` passed for `crypt` in the calls below; the
    // plans could not match otherwise on floor 1, where the crypt adds a far portal.
    map.def = *dungeon_def_lookup("castle");
    const MonsterFlies flies = [](std::string_view) { return false; };
    bool any_differs = false;
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        const RunPlan run = crypt_roll_floors(map, seed, flies);
        ASSERT_EQ(run.floors.size(), 2u);
        // Passed by reference to both calls, so the second begins where the first stopped.
        // Swapping the calls would change both plans.
        SimRng shared(seed);
        const FloorPlan first = crypt_generate_floor(shared, seed, map.floors[0], *map.nav[0], 0,
                                                     crypt_map_floor_offset(map, 0), false, flies);
        const FloorPlan second = crypt_generate_floor(shared, seed, map.floors[1], *map.nav[1], 1,
                                                      crypt_map_floor_offset(map, 1), false, flies);
        EXPECT_EQ(run.floors[0], first) << seed;
        EXPECT_EQ(run.floors[1], second) << seed;
        SimRng fresh(seed);
        const FloorPlan restarted = crypt_generate_floor(fresh, seed, map.floors[1], *map.nav[1], 1,
                                                         crypt_map_floor_offset(map, 1), false, flies);
        // Two streams can still give equal plans for one seed by chance, so a difference is asked
        // of the 16 seeds together and not of each.
        any_differs |= !(restarted == run.floors[1]);
    }
    EXPECT_TRUE(any_differs);
}

// Callers pass and receive world positions while the graphs hold local ones. Floor 0 lies at
// -50000 and floor 1 at 100000, so local node 1 of floor 0 comes back as -49900.
TEST(CryptPaths, DiscsOffsetsAndLimits) {
    CryptMap map;
    map.def = *dungeon_def_lookup("crypt");
    // Two ways from 0 to 2: straight through node 1, or round through node 3.
    map.nav.push_back(std::make_shared<const NavGraph>(nav_graph_from_edges(
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {100, 100, 0}},
        {{1, 3}, {0, 2}, {1, 3}, {0, 2}}, 100)));
    map.nav.push_back(std::make_shared<const NavGraph>(line(6)));
    const glm::vec3 off0(-50000, 0, 0);
    auto plain = crypt_find_path(map, 0, off0, off0 + glm::vec3(200, 0, 0), {}, 2000);
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)[1], glm::vec2(-49900, 0));
    const DangerDisc on_one{off0 + glm::vec3(100, 0, 0), 10};
    // The straight way is 200 long and the way round about 283. The danger on node 1 has to cost
    // more than that difference of 83 for the path to turn.
    std::vector<DangerDisc> twice{on_one, on_one};
    auto round = crypt_find_path(map, 0, off0, off0 + glm::vec3(200, 0, 0), twice, 2000);
    ASSERT_TRUE(round);
    EXPECT_EQ((*round)[1], glm::vec2(-49900, 100));
    // Three discs that must not turn the path: one without a radius, one whose edge just touches
    // node 1 at distance 10, and one that covers it seen from above but hangs 300 higher.
    for (DangerDisc d : {DangerDisc{off0 + glm::vec3(100, 0, 0), 0},
                         DangerDisc{off0 + glm::vec3(100, 10, 0), 10},
                         DangerDisc{off0 + glm::vec3(100, 0, 300), 50}}) {
        std::vector<DangerDisc> one{d};
        EXPECT_EQ((*crypt_find_path(map, 0, off0, off0 + glm::vec3(200, 0, 0), one, 2000))[1],
                  glm::vec2(-49900, 0));
    }
    // Both ends snap to node 0, which gives a path of a single point and not a failure.
    auto same = crypt_find_path(map, 0, off0, off0 + glm::vec3(10, 0, 0), {}, 2000);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), 1u);
    // The goal is 301 away from node 2, the nearest one, which is too far to snap to, so there is
    // no path.
    EXPECT_FALSE(crypt_find_path(map, 0, off0, off0 + glm::vec3(501, 0, 0), {}, 2000));
    auto second = crypt_find_path(map, 1, {100000, 0, 0}, {100500, 0, 0}, {}, 2000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->front(), glm::vec2(100000, 0));
    EXPECT_EQ(second->back(), glm::vec2(100500, 0));
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// The population's order on one floor, the monsters the table knows with
// their records, the peaceful switch, and the portals' cap and destinations.
TEST(CryptPlanCommands, PopulationInOrderWithSpawnRecords) {
    FloorPlan a;
    a.floor = 0;
    a.boxes = {{{0, 0, 0}, {1, 1, 1}, 0}};
    PlannedMonster known;
    known.name = "Known";
    known.yaw = 1.5f;
    known.dormant = true;
    known.mechanism = 7;
    known.trigger = 3;
    PlannedMonster unknown;
    unknown.name = "Unknown";
    a.monsters = {known, unknown};
    a.chests = {{{1, 2, 3}, 155}};
    a.altars = {{{4, 5, 6}, 1}};
    a.traps = {{{7, 8, 9}, 0.0f, 0.0f, 0}};
    a.portals = {{{}, {10, 0, 0}, 3.0f, 0}, {{}, {20, 0, 0}, 10.0f, 1}};
    FloorPlan b;
    b.floor = 1;
    b.start = {500, 0, 90};
    b.portals = {{{}, {30, 0, 0}, 0.0f, 0}};  // down from the last floor: nowhere
    const std::vector<FloorPlan> floors{a, b};
    PlanPopulation how;
    // The monster table as the command step sees it: 42 comes back as the loot source and 300 as
    // the move speed. A name without a kind is skipped and leaves neither a command nor a record.
    how.kinds = [](std::string_view name) -> std::optional<PlanMonsterKind> {
        if (name != "Known") return std::nullopt;
        return PlanMonsterKind{42, 300.0f};
    };
    how.delay_cap = 5.0f;
    const PlanCommands made = crypt_plan_commands(nullptr, floors, how);
    std::vector<std::size_t> kinds;
    for (const SimCommand& c : made.commands) kinds.push_back(c.index());
    // Takes each index from a sample command instead of a number, so the test doesn't depend on
    // the order of the variant's types. Nine things are planned and eight commands come out,
    // because "Unknown" is left out.
    const std::vector<std::size_t> want{SimCommand(cmd::SpawnLevelBox{}).index(), SimCommand(cmd::SpawnActor{}).index(),
                                        SimCommand(cmd::SpawnChest{}).index(),    SimCommand(cmd::SpawnTrap{}).index(),
                                        SimCommand(cmd::SpawnAltar{}).index(),    SimCommand(cmd::SpawnPortal{}).index(),
                                        SimCommand(cmd::SpawnPortal{}).index(),   SimCommand(cmd::SpawnPortal{}).index()};
    EXPECT_EQ(kinds, want);
    EXPECT_EQ(std::get<cmd::SpawnActor>(made.commands[1]).kind, Kind::Monster);
    EXPECT_EQ(std::get<cmd::SpawnActor>(made.commands[1]).move_speed, 300.0f);
    ASSERT_EQ(made.monsters.size(), 1u);
    EXPECT_EQ(made.monsters[0].name, "Known");
    EXPECT_EQ(made.monsters[0].yaw, 1.5f);
    EXPECT_EQ(made.monsters[0].loot_source, 42u);
    EXPECT_EQ(made.monsters[0].options.dormant, 1);
    EXPECT_EQ(made.monsters[0].options.death_trigger, 7u);
    EXPECT_EQ(made.monsters[0].options.trigger_mode, 3);
    const auto& down = std::get<cmd::SpawnPortal>(made.commands[5]);
    // A way down leads to the next floor's start exactly as planned, at (500, 0, 90).
    EXPECT_EQ(down.destination, std::optional<glm::vec3>(b.start));
    EXPECT_EQ(down.delay, 3.0f);
    EXPECT_EQ(std::get<cmd::SpawnPortal>(made.commands[6]).delay, 5.0f);  // capped
    EXPECT_FALSE(std::get<cmd::SpawnPortal>(made.commands[7]).destination);

    how.peaceful = true;
    const PlanCommands quiet = crypt_plan_commands(nullptr, floors, how);
    EXPECT_TRUE(quiet.monsters.empty());
    // The peaceful switch removes just the one spawn of "Known", 8 - 1 = 7; chests, traps, altars
    // and portals stay.
    EXPECT_EQ(quiet.commands.size(), made.commands.size() - 1);
}

}  // namespace
}  // namespace gs_sim
