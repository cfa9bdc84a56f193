#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "../../gs_sim/asset_fixture.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

using gs_sim::SimId;
EffectJson J(std::string_view t) { return *whorl::json::parse_document(t); }

EffectLibrary names(std::initializer_list<const char*> list) {
    EffectLibrary lib;
    for (const char* n : list) lib.effects[n] = {};
    return lib;
}

std::vector<std::string> effect_names(whorl::World& w) {
    std::vector<std::string> out;
    whorl::query<const Effect&>(w).for_each([&](const Effect& fx) { out.push_back(fx.name); });
    return out;
}

TEST(ThiefVfx, WakeTrailAndDroppedEntry) {
    whorl::World w;
    w.insert_resource(names({"thief_wakeup", "thief_wakeup01", "thief_loot_blue", "thief_gold_trail"}));
    w.init_resource<gs_sim::SimIndex>();
    w.insert_resource(gs_sim::TickCount{100});
    auto thief = w.spawn(SimId{3});
    w.resource_mut<gs_sim::SimIndex>().insert(SimId{3}, thief);
    gs_sim::MonsterKit kit;
    auto data = std::make_shared<gs_sim::ThiefData>();
    data->accelerate = {2.0f, 2.0f};
    kit.thief = data;
    w.insert(thief, kit);
    gs_sim::MonsterAi ai;
    ai.active = true;
    ai.flight_start = 100;
    w.insert(thief, ai);
    ModelBody body;
    body.sim_id = SimId{3};
    auto model = w.spawn(std::move(body));
    effects_thief_vfx(w);
    EXPECT_EQ(effect_names(w).size(), 4u);
    // At the thief's chest, the second burst held back until the first is
    // done; the glow and the trail burn until taken away.
    const std::map<std::string, std::pair<float, std::optional<float>>> ages{{"thief_wakeup", {0.0f, 7.0f}},
                                                                            {"thief_wakeup01", {-4.84f, 1.16f}},
                                                                            {"thief_loot_blue", {0.0f, std::nullopt}},
                                                                            {"thief_gold_trail", {0.0f, std::nullopt}}};
    whorl::query<const Effect&, const whorl::Transform&>(w).for_each([&](const Effect& fx, const whorl::Transform& t) {
        EXPECT_EQ(t.translation, glm::vec3(0.0f, 0.9f, 0.0f)) << fx.name;
        EXPECT_FLOAT_EQ(fx.age, ages.at(fx.name).first) << fx.name;
        EXPECT_EQ(fx.duration, ages.at(fx.name).second) << fx.name;
    });
    effects_thief_vfx(w);
    EXPECT_EQ(effect_names(w).size(), 4u);  // once
    const auto trail = *w.resource<ThiefTrack>().thieves.at(SimId{3}).trail;
    w.resource_mut<gs_sim::TickCount>().value = 159;
    effects_thief_vfx(w);
    EXPECT_TRUE(w.is_alive(trail));
    w.resource_mut<gs_sim::TickCount>().value = 160;
    effects_thief_vfx(w);
    EXPECT_FALSE(w.is_alive(trail));
    // Running again, then the model goes: the trail goes with the entry.
    w.resource_mut<gs_sim::TickCount>().value = 120;
    effects_thief_vfx(w);
    const auto again = *w.resource<ThiefTrack>().thieves.at(SimId{3}).trail;
    w.despawn_recursive(model);
    effects_thief_vfx(w);
    EXPECT_TRUE(w.resource<ThiefTrack>().thieves.empty());
    EXPECT_FALSE(w.is_alive(again));
}

// A thief with an escape record, seen through one model; its kit's abilities
// are the escape, the door opening and one whose name only begins the same.
struct ThiefWorld {
    whorl::World w;
    whorl::Entity thief;

    explicit ThiefWorld(bool is_thief = true) {
        w.insert_resource(names({"thief_wakeup", "thief_wakeup01", "thief_loot_blue", "thief_gold_trail",
                                 "thief_opendoor_cast01", "thief_opendoor_cast"}));
        w.init_resource<gs_sim::SimIndex>();
        w.insert_resource(gs_sim::TickCount{100});
        thief = w.spawn(SimId{3});
        w.resource_mut<gs_sim::SimIndex>().insert(SimId{3}, thief);
        gs_sim::MonsterKit kit;
        if (is_thief) kit.thief = std::make_shared<gs_sim::ThiefData>();
        kit.abilities.resize(3);
        kit.abilities[0].name = "AM_Goblin_Thief_ExitDungeons";
        kit.abilities[1].name = "AM_Goblin_Thief_OpenDoor";
        kit.abilities[2].name = "AM_Goblin_Thief_OpenDoor_2";
        w.insert(thief, std::move(kit));
        w.insert(thief, gs_sim::MonsterAi{});
        ModelBody body;
        body.sim_id = SimId{3};
        w.spawn(std::move(body));
    }
    gs_sim::MonsterAi& ai() { return *w.get_mut<gs_sim::MonsterAi>(thief); }
    // (name, age, duration) of every effect shown, by name.
    std::vector<std::tuple<std::string, float, std::optional<float>>> shown() {
        std::vector<std::tuple<std::string, float, std::optional<float>>> out;
        whorl::query<const Effect&>(w).for_each([&](const Effect& fx) { out.emplace_back(fx.name, fx.age, fx.duration); });
        std::ranges::sort(out);
        return out;
    }
};

// Only a thief that is awake shows its wake bursts.
TEST(ThiefVfx, OnlyAnAwakeThiefWakes) {
    struct Case {
        std::string name;
        bool thief, active, dormant;
        std::size_t effects;
    };
    const Case cases[] = {
        {"awake", true, true, false, 3},
        {"not active", true, false, false, 0},
        {"active but dormant", true, true, true, 0},
        {"another monster", false, true, false, 0},
    };
    for (const auto& c : cases) {
        ThiefWorld t(c.thief);
        t.ai().active = c.active;
        t.ai().dormant = c.dormant;
        effects_thief_vfx(t.w);
        EXPECT_EQ(t.shown().size(), c.effects) << c.name;
        EXPECT_EQ(t.w.resource<ThiefTrack>().thieves.contains(SimId{3}), c.thief) << c.name;
    }
}

// Each play of the door-opening ability while the escape runs shows its two
// bursts once, the second after the first; any other ability, or no running
// escape, shows nothing.
TEST(ThiefVfx, DoorBurstsOncePerPlayOfTheDoorAbility) {
    struct Case {
        std::string name;
        std::uint8_t state;
        std::int32_t ability;
        bool bursts;
    };
    const Case cases[] = {
        {"running, the door", 0, 1, true},
        {"first action done, the door", 1, 1, true},
        {"no escape running", 2, 1, false},
        {"another ability", 0, 0, false},
        {"a name that only begins the same", 0, 2, false},
        {"no ability", 0, -1, false},
        {"past the kit's list", 0, 3, false},
    };
    using Shown = std::vector<std::tuple<std::string, float, std::optional<float>>>;
    const Shown once{{"thief_opendoor_cast", -9.19f, 1.5f}, {"thief_opendoor_cast01", -2.46f, 7.54f}};
    for (const auto& c : cases) {
        ThiefWorld t;
        t.ai().escape_phase_state = c.state;
        t.ai().escape_phase = c.ability;
        t.ai().escape_phase_at = 0;  // the first play can be at tick 0
        effects_thief_vfx(t.w);
        EXPECT_EQ(t.shown(), c.bursts ? once : Shown{}) << c.name;
        effects_thief_vfx(t.w);
        EXPECT_EQ(t.shown().size(), c.bursts ? 2u : 0u) << c.name << ": the same play";
        t.ai().escape_phase_at = 70;
        effects_thief_vfx(t.w);
        EXPECT_EQ(t.shown().size(), c.bursts ? 4u : 0u) << c.name << ": the next play";
    }
}

// A new projectile view gets its flight effect once: the caster's own table
// first, turned along the flight (level for a shot held to its plane), else
// the fixed missiles of monster shots.
TEST(WorldVfx, ProjectileViewsGetTheirFlightEffectOnce) {
    struct Case {
        std::string name;
        std::uint8_t source, ability;
        float radius, explode;
        bool disc;
        glm::vec3 direction;
        std::optional<std::string> effect;
        glm::vec3 at{0.0f};          // local, view metres
        glm::vec3 facing{1, 0, 0};   // where the effect's +X points, simulation axes
        bool launched = true;        // false: the shot has no launch record
    };
    const std::vector<Case> cases{
        {"shaman blast", 2, 1, 20, 50, false, {1, 0, 0}, "goblin_shaman_missile"},
        {"wide bolt", 2, 1, 15, 0, false, {1, 0, 0}, "skeleton_wizard_missile"},
        {"narrow bolt", 2, 1, 14.9f, 0, false, {1, 0, 0}, std::nullopt},
        {"shaman blast, sideways", 2, 1, 20, 50, false, {0, 2, 0}, "goblin_shaman_missile", {0, 0, 0}, {0, 1, 0}},
        {"a skill's bolt", 1, 1, 20, 50, false, {1, 0, 0}, std::nullopt},
        {"table, climbing", 2, 0, 10, 0, false, {0, 0, 1}, "sys:NS_A", {0, 2, 0}, {0, 0, 1}},
        {"table, flat and climbing", 2, 0, 10, 0, true, {0, 0, 1}, "sys:NS_A", {2, 0, 0}},
        {"table, flat and rising sideways", 2, 0, 10, 0, true, {0, 0.6f, 0.8f}, "sys:NS_A", {0, 0, 2}, {0, 1, 0}},
        {"no launch record", 2, 1, 20, 50, false, {1, 0, 0}, std::nullopt, {}, {1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        whorl::World w;
        w.insert_resource(names({"goblin_shaman_missile", "skeleton_wizard_missile", "sys:NS_A"}));
        w.init_resource<gs_sim::SimIndex>();
        MonsterActorVfx table;
        table.abilities["GA_Bolt"] = {{"Bolt", "SpawnActor"}};
        table.actors["Bolt"].niagara = {{glm::quat(1, 0, 0, 0), "sys:NS_A", {200, 0, 0}, 2.0f, true}, {{}, "sys:NS_A", {}, 1.0f, false}};
        w.insert_resource(std::move(table));
        gs_sim::MonsterKit kit;
        kit.abilities.resize(2);
        kit.abilities[0].name = "GA_Bolt";
        kit.abilities[1].name = "GA_Plain";
        w.resource_mut<gs_sim::SimIndex>().insert(SimId{7}, w.spawn(SimId{7}, std::move(kit)));
        gs_sim::Projectile pr;
        pr.owner = SimId{7};
        pr.direction = c.direction;
        auto spec = std::make_shared<gs_sim::ProjectileSpec>();
        spec->source = c.source;
        spec->variant = c.ability;
        spec->radius = c.radius;
        spec->explode_radius = c.explode;
        spec->disc = c.disc;
        if (c.launched) pr.spec = spec;
        w.resource_mut<gs_sim::SimIndex>().insert(SimId{9}, w.spawn(SimId{9}, std::move(pr)));
        const auto view = w.spawn(ActorView{SimId{9}}, whorl::Transform{});
        auto shown = [&] {
            std::vector<std::pair<Effect, whorl::Transform>> out;
            whorl::query<const Effect&, const whorl::Transform&, const whorl::Parent&>(w).for_each(
                [&](const Effect& fx, const whorl::Transform& t, const whorl::Parent& p) {
                    if (p.entity == view) out.emplace_back(fx, t);
                });
            return out;
        };
        // A shot without its record must not take the program down.
        if (!c.launched) {
            // Run apart from this program's other threads.
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            ASSERT_EXIT((effects_world_vfx(w), std::exit(0)), ::testing::ExitedWithCode(0), "") << c.name;
        }
        effects_world_vfx(w);
        const auto first = shown();
        ASSERT_EQ(first.size(), c.effect ? 1u : 0u) << c.name;
        if (c.effect) {
            const Effect& fx = first[0].first;
            EXPECT_EQ(fx.name, *c.effect) << c.name;
            EXPECT_NEAR(glm::length(first[0].second.translation - c.at), 0.0f, 1e-5f) << c.name;
            EXPECT_NEAR(glm::length(fx.rotation * glm::vec3(1, 0, 0) - c.facing), 0.0f, 1e-5f) << c.name;
            EXPECT_EQ(fx.scale, c.effect->starts_with("sys:") ? 2.0f : 1.0f) << c.name;
            EXPECT_FALSE(fx.duration) << c.name;
        }
        w.increment_change_tick();
        effects_world_vfx(w);
        EXPECT_EQ(shown().size(), first.size()) << c.name << ": again";
    }
}

// New portals and altars get their level-scoped effects once; a portal over
// an escape point of the map starts the map's own effects instead.
TEST(WorldVfx, PortalsAndAltarsOnceAndEscapePointsInstead) {
    whorl::World w;
    w.insert_resource(names({"portal_red", "portal_blue", "altar_relive", "sys:Glow"}));
    MapVfx map;
    map_vfx_add_floor(map, EffectJson::array(), J(R"([{"point": [1000, 0, 0], "effects": [{"system": "Glow"}]}])"),
                      {0, 0, 0}, w.resource<EffectLibrary>());
    w.insert_resource(std::move(map));
    auto portal = [&](glm::vec3 at, std::uint8_t kind) {
        gs_sim::Portal p;
        p.kind = kind;
        w.spawn(p, whorl::physics::Position{at});
    };
    portal({100, 200, 390}, 0);
    portal({-100, 0, 90}, 3);
    portal({1000, 0, 380}, 1);  // the floor under it 2.9 m over the escape point: still its portal
    w.spawn(gs_sim::Altar{}, whorl::physics::Position{{0, 500, 0}});
    effects_world_vfx(w);
    struct Shown {
        std::string name;
        glm::vec3 at;
        std::optional<glm::vec3> marker;
        bool scoped;
    };
    auto shown = [&] {
        std::vector<Shown> out;
        whorl::query<const Effect&, const whorl::Transform&, const PortalMarker*, whorl::Has<LevelScoped>>(w).for_each(
            [&](const Effect& fx, const whorl::Transform& t, const PortalMarker* m, bool scoped) {
                out.push_back({fx.name, t.translation, m ? std::optional(m->position) : std::nullopt, scoped});
            });
        std::ranges::sort(out, {}, &Shown::name);
        return out;
    };
    auto s = shown();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "altar_relive");
    EXPECT_LT(glm::length(s[0].at - glm::vec3(0, 0, 5)), 1e-5f);
    EXPECT_FALSE(s[0].marker);
    EXPECT_EQ(s[1].name, "portal_blue");
    EXPECT_EQ(s[1].marker, glm::vec3(-100, 0, 90));
    EXPECT_EQ(s[2].name, "portal_red");
    EXPECT_LT(glm::length(s[2].at - glm::vec3(1, 3.9f, 2)), 1e-5f);
    EXPECT_EQ(s[2].marker, glm::vec3(100, 200, 390));
    for (const auto& e : s) EXPECT_TRUE(e.scoped) << e.name;
    EXPECT_TRUE(w.resource<MapVfx>().started.contains(0u));
    w.increment_change_tick();
    effects_world_vfx(w);
    EXPECT_EQ(shown().size(), 3u);
}

TEST(MapVfx, DecodeRangesAndEscapePoints) {
    const auto lib = names({"sys:Torch", "sys:Glow"});
    auto plain = map_vfx_decode(J(R"({"system": "/FX/Torch", "pos": [100, 200, 300], "scale": [-2, 2, 2]})"), {0, 0, 0}, lib);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->position, glm::vec3(1, 3, 2));
    EXPECT_EQ(plain->scale, 2.0f);
    EXPECT_NEAR(std::fabs(plain->rotation.x), 1.0f, 1e-6);  // no "rot": half a turn about x
    // The matrix's columns one after the other; each of the four ways of
    // reading it, with the signs of its off-diagonal terms.
    const float c30 = std::cos(glm::radians(30.0f)), s30 = std::sin(glm::radians(30.0f));
    const struct {
        std::array<float, 9> m;
        glm::quat q;
    } turns[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, glm::quat(1, 0, 0, 0)},
        {{1, 0, 0, 0, 0, 1, 0, -1, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0))},
        {{0, 0, -1, 0, 1, 0, 1, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))},
        {{0, 1, 0, -1, 0, 0, 0, 0, 1}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))},
        {{c30, s30, 0, -s30, c30, 0, 0, 0, 1}, glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1))},
        {{1, 0, 0, 0, c30, s30, 0, -s30, c30}, glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0))},
        {{c30, 0, -s30, 0, 1, 0, s30, 0, c30}, glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0))},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1}, glm::quat(0, 0, 0, 1)},  // only the z column: half a turn about z
    };
    for (const auto& t : turns) {
        const glm::quat q = map_vfx_rotation(t.m);
        EXPECT_NEAR(std::fabs(glm::dot(q, t.q)), 1.0f, 1e-5f) << t.q.w << " " << t.q.x << " " << t.q.y << " " << t.q.z;
    }
    // The floor's offset joins the position before the axes swap to the view's.
    const auto offset = map_vfx_decode(J(R"({"system": "Torch", "pos": [100, "x", 300]})"), {1000, 2000, 3000}, lib);
    ASSERT_TRUE(offset);
    EXPECT_LT(glm::length(offset->position - glm::vec3(11, 33, 20)), 1e-5f);
    EXPECT_FALSE(map_vfx_decode(J(R"({"system": "/FX/Nope"})"), {}, lib));
    EXPECT_FALSE(map_vfx_decode(J(R"({"system": 5})"), {}, lib));
    // Numbers past a float's range read as 0, as missing ones do.
    const auto huge = map_vfx_decode(J(R"({"system": "Torch", "rot": [1e39, 0, 0, 0, 1, 0, 0, 0, 1], "pos": [-1e39, 200, 300],
        "scale": [1e39, 3, 3]})"), {0, 0, 0}, lib);
    ASSERT_TRUE(huge);
    EXPECT_NEAR(std::fabs(huge->rotation.w), 1.0f, 1e-6f);
    EXPECT_LT(glm::length(huge->position - glm::vec3(0, 3, 2)), 1e-5f);
    EXPECT_EQ(huge->scale, 2.0f);
    // A short position reads its missing height as 0.
    EXPECT_EQ(map_vfx_decode(J(R"({"system": "Torch", "pos": [100, 200]})"), {0, 0, 0}, lib)->position, glm::vec3(1, 0, 2));

    MapVfx m;
    EffectJson placed = EffectJson::array();
    for (int i = 0; i < 40; ++i) placed.push_back({{"system", "Torch"}, {"pos", {i * 50, 0, 0}}});
    placed.push_back({{"system", "Torch"}, {"pos", {2500, 0, 0}}});
    placed.push_back({{"system", "Nope"}});
    placed.push_back({{"pos", {0, 0, 0}}});  // no system: skipped, not counted
    const auto escapes = J(R"([{"point": [0, 0, 0], "effects": [{"system": "Glow"}]}, {"point": [5000, 0, 0], "effects": []}])");
    EXPECT_EQ(map_vfx_add_floor(m, placed, escapes, {0, 0, 0}, lib), 1u);
    for (const auto& e : m.escape_points) m.escape_effects.insert(e.effects.begin(), e.effects.end());
    ASSERT_EQ(m.placed.size(), 42u);
    auto wanted = map_vfx_wanted(m, glm::vec3(0));
    EXPECT_EQ(wanted.size(), 32u);
    EXPECT_EQ(wanted.front(), 0u);
    EXPECT_FALSE(std::count(wanted.begin(), wanted.end(), 41u));  // the escape glow waits
    MapVfx edge;
    map_vfx_add_floor(edge, J(R"([{"system": "Torch", "pos": [2500, 0, 0]}, {"system": "Torch", "pos": [0, 2501, 0]}])"),
                      EffectJson{}, {0, 0, 0}, lib);
    EXPECT_EQ(map_vfx_wanted(edge, glm::vec3(0)), (std::vector<std::size_t>{0}));  // 25 m in, 25.01 m out
    MapVfx one_over;
    EffectJson many = EffectJson::array();
    for (int i = 0; i < 33; ++i) many.push_back({{"system", "Torch"}, {"pos", {i * 10, 0, 0}}});
    map_vfx_add_floor(one_over, many, EffectJson{}, {0, 0, 0}, lib);
    EXPECT_EQ(map_vfx_wanted(one_over, glm::vec3(0)).size(), 32u);
    EXPECT_FALSE(map_vfx_start_escape_point(m, {100, 0, 0}));
    EXPECT_FALSE(map_vfx_start_escape_point(m, {0, 0, 300}));
    EXPECT_TRUE(m.started.empty());
    EXPECT_TRUE(map_vfx_start_escape_point(m, {99, 0, -299}));
    EXPECT_TRUE(m.started.contains(41u));
    wanted = map_vfx_wanted(m, glm::vec3(0));
    EXPECT_TRUE(std::count(wanted.begin(), wanted.end(), 41u));  // started, the glow plays
    EXPECT_EQ(m.escape_points[1].effects.size(), 0u);
    // Escape points keep simulation centimetres, offset by their floor.
    MapVfx lower;
    map_vfx_add_floor(lower, EffectJson{}, J(R"([{"point": [1, 2, 3]}])"), {10, 20, 30}, lib);
    ASSERT_EQ(lower.escape_points.size(), 1u);
    EXPECT_EQ(lower.escape_points[0].position, glm::vec3(11, 22, 33));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The demo root's effect library and map effects, as the client reads them.
TEST(EffectsDemoRoot, LibraryTablesAndTorches) {
    const std::filesystem::path path = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    if (!std::filesystem::exists(path / "recovered/effects/effects.json")) GTEST_SKIP() << "no demo root built";
    gs_sim::testing::FixtureRoot fx(path);
    const auto doc = fx.root.read_json("recovered/effects/effects.json");
    ASSERT_TRUE(doc);
    FxMaterialDefs defs;
    auto lib = effects_library_from(*doc, &defs, effects_library_steps(fx.root, {}), fx.root);
    for (const char* name : {"hit_generic", "hit_metal_sparks", "torch_flame", "portal_red", "portal_blue", "altar_relive",
                             "totem_summon_line", "sword_swing_trail", "debris_fall", "sparks_to_smoke", "ember_no_lifetime",
                             "sys:FX_Torch_Wall", "goblin_shaman_missile"})
        EXPECT_TRUE(lib.contains(name)) << name;
    for (const char* name : {"reject_refraction", "reject_disabled", "reject_missing_mesh"}) EXPECT_FALSE(lib.contains(name)) << name;
    EXPECT_TRUE(lib.missing_mesh_effects.contains("reject_missing_mesh"));
    EXPECT_EQ(lib.effects.at("sparks_to_smoke")[0].event_source_roles, 2);
    EXPECT_TRUE(lib.effects.at("ember_no_lifetime")[0].gpu_without_lifetime);
    EXPECT_EQ(effects_emitter_texture_path(fx.root, lib.effects.at("hit_generic")[0]), "generated/effects/add_T_Spark_4x4.png");
    MapVfx m;
    map_vfx_add_floor(m, *fx.root.read_json("recovered/maps/L_Dungeon_Official_01-vfx.json"),
                      *fx.root.read_json("recovered/maps/L_Dungeon_Official_01-escape-vfx.json"), {-50000, 0, 0}, lib);
    EXPECT_EQ(m.placed.size(), 41u);
    EXPECT_EQ(m.escape_points.size(), 1u);
    EXPECT_FALSE(monster_vfx_from(*fx.root.read_json("recovered/effects/monster_vfx.json")).empty());
    // The shaman's bolt and the aura monster's area.
    EXPECT_EQ(monster_actor_vfx_from(*fx.root.read_json("recovered/effects/monster_actor_vfx.json"), fx.root).actors.size(), 2u);
}

}  // namespace
}  // namespace gs_client

#include "gs_sim/combat/summon.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

TEST(SummonLines, FollowBothEndsAndGo) {
    whorl::World w;
    w.insert_resource(names({"totem_summon_line"}));
    w.init_resource<gs_sim::SimIndex>();
    auto add = [&](SimId id, glm::vec3 p) {
        auto e = w.spawn(id, whorl::physics::Position{p});
        w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    };
    auto totem = add(SimId{1}, {0, 0, 0});
    gs_sim::MonsterKit kit;
    kit.name = "Totem";
    w.insert(totem, kit);
    auto a = add(SimId{2}, {300, 400, 0});
    gs_sim::Summoned s;
    s.owner = SimId{1};
    w.insert(a, s);
    effects_summon_lines(w);
    std::vector<glm::vec3> ends;
    whorl::query<const Beam&, const SummonLine&>(w).for_each([&](const Beam& b, const SummonLine&) { ends.push_back(b.end); });
    EXPECT_EQ(ends, (std::vector<glm::vec3>{{3, 0, 4}}));
    effects_summon_lines(w);  // no second line
    std::size_t n = 0;
    whorl::query<const SummonLine&>(w).for_each([&](const SummonLine&) { ++n; });
    EXPECT_EQ(n, 1u);
    // Both ends move: the line follows them, and goes with the level.
    w.get_mut<whorl::physics::Position>(totem)->value = {100, 0, 0};
    w.get_mut<whorl::physics::Position>(a)->value = {100, 0, 200};
    effects_summon_lines(w);
    n = 0;
    whorl::query<const Beam&, const whorl::Transform&, const SummonLine&, whorl::Has<LevelScoped>>(w).for_each(
        [&](const Beam& b, const whorl::Transform& t, const SummonLine&, bool scoped) {
            ++n;
            EXPECT_LT(glm::length(t.translation - glm::vec3(1, 0, 0)), 1e-6f);
            EXPECT_LT(glm::length(b.end - glm::vec3(1, 2, 0)), 1e-6f);
            EXPECT_TRUE(scoped);
        });
    EXPECT_EQ(n, 1u);
    w.remove<gs_sim::Summoned>(a);
    effects_summon_lines(w);
    n = 0;
    whorl::query<const SummonLine&>(w).for_each([&](const SummonLine&) { ++n; });
    EXPECT_EQ(n, 0u);
    kit.name = "Tote";
    w.insert(totem, kit);
    w.insert(a, s);
    EXPECT_FALSE(summon_line_ends(w, SimId{2}));
}

TEST(EffectsPrewarm, PairsAndPreviewHeights) {
    FxMaterialDefs defs;
    defs.formulas["/a"] = FxFormula{{}, 1, false, FxBlend::Additive};
    defs.formulas["/b"] = FxFormula{{}, 1, false, FxBlend::Alpha};
    defs.formulas["/c"] = FxFormula{{}, 1, true, FxBlend::Alpha};
    EXPECT_EQ(effects_prewarm_pairs(defs), (std::vector<std::pair<std::uint32_t, bool>>{{1, false}, {1, true}}));
    // Raised to the camera's height for what flies or strikes, in any case.
    const std::pair<const char*, float> heights[] = {
        {"hit_generic", 112.0f},   {"fire_cast", 112.0f},       {"Fire_Bullet", 112.0f}, {"frost_SPELL", 112.0f},
        {"magic_missile", 112.0f}, {"arrow_projectile", 112.0f}, {"torch_flame", 2.0f},   {"hitspark", 2.0f},
    };
    for (const auto& [name, cm] : heights) EXPECT_EQ(effects_preview_height_cm(name), cm) << name;
}

// The loading note's progress: shown while draws wait or programs compile,
// gone once both are done.
TEST(EffectsPrewarm, ProgressEndsWhenEverythingCompiled) {
    whorl::World w;
    EXPECT_FALSE(effect_prewarm_progress(w));
    auto& q = w.init_resource<FxPrewarmQueue>();
    q.total = 3;
    q.pending = {{1, false}, {1, true}, {2, false}};
    const auto& counter = w.init_resource<FxPrewarmCounter>();
    EXPECT_FALSE(effect_prewarm_progress(w)) << "not begun";
    q.pending = {{1, false}};
    EXPECT_EQ(effect_prewarm_progress(w), (std::pair<std::size_t, std::size_t>{2, 3}));
    w.resource_mut<FxPrewarmQueue>().pending.clear();
    counter.value->store(2);
    EXPECT_EQ(effect_prewarm_progress(w), (std::pair<std::size_t, std::size_t>{3, 3}));
    counter.value->store(1);
    EXPECT_EQ(effect_prewarm_progress(w), (std::pair<std::size_t, std::size_t>{3, 3})) << "one program left";
    counter.value->store(0);
    EXPECT_FALSE(effect_prewarm_progress(w));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

TEST(GearMeshes, TableAndExistingFiles) {
    const auto& t = gear_mesh_table();
    EXPECT_EQ(t.size(), 150u);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.item < b.item; }));
    auto row = [&](std::uint32_t id) { return std::find_if(t.begin(), t.end(), [id](const auto& r) { return r.item == id; }); };
    EXPECT_EQ(row(182010000)->paths, (std::vector<std::string>{"models/Gloomspindle/Content/Zhq/Character/Suit/S_C001001/Mesh/C001001_H.glb"}));
    EXPECT_EQ(row(183025000)->paths.at(1), "models/Gloomspindle/Content/Zhq/Character/Suit/S_L015001/Mesh/L015001_A.glb");
    EXPECT_EQ(row(184055000)->paths.at(0), "models/Gloomspindle/Content/Zhq/Character/Suit/S_P075001/Mesh/P075001_S.glb");
    // Every id reads "18", family, "0", slot, four more digits; its meshes are
    // of a suit of its family (cloth, leather, plate) and the pieces of its slot.
    const std::map<std::uint32_t, std::vector<std::string>> pieces{
        {1, {"H"}}, {2, {"C", "A"}}, {3, {"G"}}, {4, {"T"}}, {5, {"S"}}};
    for (const auto& r : t) {
        const std::uint32_t family = r.item / 1000000 % 10, slot = r.item / 10000 % 10;
        ASSERT_EQ(r.item / 10000000, 18u) << r.item;
        EXPECT_EQ(r.item / 100000 % 10, 0u) << r.item;
        ASSERT_TRUE(family >= 2 && family <= 4 && pieces.contains(slot)) << r.item;
        const auto& want = pieces.at(slot);
        ASSERT_EQ(r.paths.size(), want.size()) << r.item;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const std::string& p = r.paths[i];
            EXPECT_EQ(p.substr(0, 50), std::string("models/Gloomspindle/Content/Zhq/Character/Suit/S_") + "CLP"[family - 2])
                << r.item;
            EXPECT_TRUE(p.ends_with("_" + want[i] + ".glb")) << p;
        }
    }
    gs_sim::testing::ScratchRoot s("fx_gear");
    s.write("assets/models/Gloomspindle/Content/Zhq/Character/Suit/S_C001001/Mesh/C001001_A.glb", "x");
    s.write("assets/models/Gloomspindle/Content/Zhq/Character/Suit/S_C001001/Mesh/C001001_H.glb", "x");
    GearMeshPaths it{{182020000, 7, 182010000}};
    std::vector<std::string> got;
    while (auto p = gear_mesh_paths_next(it, s.root())) got.emplace_back(*p);
    EXPECT_EQ(got, (std::vector<std::string>{"models/Gloomspindle/Content/Zhq/Character/Suit/S_C001001/Mesh/C001001_A.glb",
                                             "models/Gloomspindle/Content/Zhq/Character/Suit/S_C001001/Mesh/C001001_H.glb"}));
}

}  // namespace
}  // namespace gs_client

// ---- the prewarm in the headless client's frame

#include "../client_fixture.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "gs_client/core/camera.hpp"

namespace gs_client {
namespace {

// The client's frames on a clock of 50 ms steps, noting when prewarm draws
// appear and go.
struct PrewarmRun {
    testing::LogLines log;
    testing::Client c{whorl::Duration::from_millis(50)};
    std::size_t draws = 0;

    PrewarmRun() {
        // The stores the renderer makes in the program.
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::CustomMaterial>>())
            whorl::init_asset<whorl::gfx::CustomMaterial>(c.app);
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::init_asset<whorl::gfx::Mesh>(c.app);
        c.frames(1);
        // Seven pipelines, as the definitions would list them; the queue
        // plans anew from them.
        FxMaterialDefs defs;
        for (std::uint32_t i = 0; i < 7; ++i)
            defs.formulas[fmt::format("/M_{}", i)] = FxFormula{{}, 1 + i / 2, i % 2 == 1, FxBlend::Alpha};
        c.world().insert_resource(std::move(defs));
        c.world().remove_resource<FxPrewarmQueue>();
        // A formula module that every permutation translates from, so that
        // each draw's program shows the pair it prepares.
        c.world().resource_mut<FxShaders>().module = "fn fx_material(i: FxIn) -> vec4<f32> {\n    return i.color;\n}\n";
    }
    // The (permutation, lit) pair of each draw, from its program.
    std::vector<std::pair<std::uint32_t, bool>> drawn() {
        std::vector<std::pair<std::uint32_t, bool>> out;
        const auto& store = c.world().resource<whorl::Assets<whorl::gfx::CustomMaterial>>();
        whorl::query<const FxPrewarm&, const whorl::gfx::MeshCustomMaterial&>(c.world())
            .for_each([&](const FxPrewarm&, const whorl::gfx::MeshCustomMaterial& m) {
                const auto* cm = store.get(m.handle.id());
                if (cm == nullptr) return;
                const auto at = cm->fragment.find("#define FX_PERM ");
                const std::uint32_t perm = at == std::string::npos ? 0u : static_cast<std::uint32_t>(
                                                                            std::stoul(cm->fragment.substr(at + 16)));
                out.emplace_back(perm, cm->fragment.find("#define FX_LIT") != std::string::npos);
            });
        std::ranges::sort(out);
        return out;
    }
    double now() { return c.world().resource<whorl::RealTime>().time.elapsed_secs_f64(); }
    void screen(Screen s) { c.res<whorl::State<Screen>>().current = s; }
    std::size_t count() {
        std::size_t n = 0;
        whorl::query<const FxPrewarm&>(c.world()).for_each([&](const FxPrewarm&) { ++n; });
        return n;
    }
    // Frames until `seconds` have passed, or until `changes` changes of the
    // number of draws were seen; the times of the changes, with the new number.
    std::vector<std::pair<double, std::size_t>> run(double seconds, std::size_t changes = SIZE_MAX) {
        std::vector<std::pair<double, std::size_t>> out;
        const double end = now() + seconds - 1e-6;
        while (now() < end && out.size() < changes) {
            c.frames(1);
            if (const std::size_t n = count(); n != draws) {
                draws = n;
                out.emplace_back(now(), n);
            }
        }
        return out;
    }
};

// The pipelines are drawn only on a play screen with every model loaded, the
// first 3 s after both hold, then two every 0.25 s, none while the renderer
// has more than two programs in hand; leaving the play screens holds them 3 s
// again; each draw goes 30 s after it came.
TEST(EffectsPrewarm, GatesAndPacingInTheClientsFrame) {
    PrewarmRun r;
    using Changes = std::vector<std::pair<double, std::size_t>>;
    constexpr double kStep = 0.05, kEps = 1e-3;
    r.screen(Screen::Title);
    EXPECT_EQ(r.run(1.0), Changes{}) << "no draw on the title";
    EXPECT_EQ(r.log.matching("effect pipelines: 7 to prewarm, 2 every 0.25 s").size(), 1u);
    // In play, but a monster's model is still loading.
    r.screen(Screen::Run);
    const SimId id = r.c.res<gs_sim::SimIdAllocator>().next();
    const auto sim = r.c.world().spawn(id);
    r.c.res<gs_sim::SimIndex>().insert(id, sim);
    ModelBody body;
    body.sim_id = id;
    const auto model = r.c.world().spawn(std::move(body), whorl::gfx::SceneInstance{});
    EXPECT_EQ(r.run(1.0), Changes{}) << "no draw while a model loads";
    ASSERT_EQ(model_bodies_loaded(r.c.world()), (std::pair<std::size_t, std::size_t>{0, 1}));
    r.c.world().despawn(model);
    const double ready = r.now();
    auto first = r.run(5.0, 1);
    // The last two pairs of the plan first, each with its own lit flag.
    EXPECT_EQ(r.drawn(), (std::vector<std::pair<std::uint32_t, bool>>{{3, true}, {4, false}}));
    const auto second = r.run(5.0, 1);
    first.insert(first.end(), second.begin(), second.end());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].second, 2u) << "two at a time";
    EXPECT_GE(first[0].first - ready, 3.0 - kEps) << "3 s after play with every model loaded";
    EXPECT_LE(first[0].first - ready, 3.0 + kStep + kEps);
    EXPECT_EQ(first[1].second, 4u);
    EXPECT_GE(first[1].first - first[0].first, 0.25 - kEps) << "0.25 s between steps";
    EXPECT_LE(first[1].first - first[0].first, 0.25 + kStep + kEps);
    const double first_draw = first[0].first;
    // The renderer has three programs in hand: no step until it is down to two.
    r.c.res<FxPrewarmCounter>().value->store(3);
    EXPECT_EQ(r.run(1.0), Changes{}) << "no draw while the renderer is busy";
    r.screen(Screen::MapView);  // a play screen too
    r.c.res<FxPrewarmCounter>().value->store(2);
    const double free = r.now();
    const auto third = r.run(1.0, 1);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].second, 6u);
    EXPECT_LE(third[0].first - free, kStep + kEps) << "the next step as soon as the renderer is free";
    // Off the play screens the last pipeline waits; 3 s after coming back it comes.
    r.screen(Screen::Stash);
    EXPECT_EQ(r.run(1.0), Changes{}) << "no draw off the play screens";
    r.screen(Screen::TestRoom);
    const double back = r.now();
    const auto last = r.run(5.0, 1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].second, 7u);
    EXPECT_GE(last[0].first - back, 3.0 - kEps);
    EXPECT_LE(last[0].first - back, 3.0 + kStep + kEps);
    EXPECT_EQ(r.log.matching("effect pipelines: all 7 prewarm draws started").size(), 1u);
    // Each draw goes 30 s after it came, the first two first.
    const auto gone = r.run(first_draw + 31.0 - r.now(), 1);
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(gone[0].second, 5u);
    EXPECT_GE(gone[0].first - first_draw, 30.0 - kEps);
    EXPECT_LE(gone[0].first - first_draw, 30.0 + kStep + kEps);
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The preview of one effect in front of the camera: at its height, turned by
// its kind; a one-shot effect again every 0.5 s, a looping one held, a moving
// one held and swung to and fro; a name the library lacks is said once.
TEST(EffectPreview, PlacedRepeatedHeldOrSwung) {
    struct Case {
        std::string name;
        bool loops;
        float yaw;               // the camera's
        float height;            // m
        glm::vec3 axis, facing;  // the effect's axis and where it points
        std::size_t shown;       // instances after the frames at 0, 0.25, ..., 1 s
        bool swings;
    };
    // Turned a quarter, the camera puts the base point at (-7.3, h, -1) m;
    // unturned, at (-3.5, h, -3.2) m.
    constexpr float kQuarter = 1.5707964f;
    const Case cases[] = {
        {"hit_generic", true, kQuarter, 1.12f, {1, 0, 0}, {0, -1, 0}, 3, false},  // a looping hit still replays
        {"torch_flame", true, kQuarter, 0.02f, {1, 0, 0}, {-1, 0, 0}, 1, false},
        {"torch_puff", false, 0.0f, 0.02f, {1, 0, 0}, {0, 1, 0}, 3, false},
        {"HIT_Big_cast", true, kQuarter, 1.12f, {1, 0, 0}, {-1, 0, 0}, 1, false},  // "hit" as typed only
        {"fire_bullet", true, kQuarter, 1.12f, {0, 0, 1}, {-1, 0, 0}, 1, true},
        {"torch_trail", true, 0.0f, 0.02f, {1, 0, 0}, {0, 1, 0}, 1, true},
    };
    for (const auto& c : cases) {
        const bool turned = c.yaw != 0.0f;
        const glm::vec3 base = turned ? glm::vec3(-7.3f, c.height, -1.0f) : glm::vec3(-3.5f, c.height, -3.2f);
        whorl::World w;
        EmitterDef em;
        em.loops = c.loops;
        EffectLibrary lib;
        lib.effects[c.name] = {em};
        w.insert_resource(std::move(lib));
        w.insert_resource(ShowEffect{c.name});
        w.insert_resource(LookAngles{c.yaw, 0.0f});
        w.insert_resource(whorl::Time{});
        effects_show_effect(w);
        for (int k = 0; k < 4; ++k) {
            w.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_millis(250));
            effects_show_effect(w);
        }
        std::size_t shown = 0;
        whorl::query<const Effect&, const whorl::Transform&>(w).for_each([&](const Effect& fx, const whorl::Transform& t) {
            ++shown;
            // Swung across the view by 1.5 m x 1.5 sin(2t).
            const float n = c.swings ? 1.5f * std::sin(2.0f) : 0.0f;
            const glm::vec3 swing = turned ? glm::vec3(-1.5f * n, 0, 0) : glm::vec3(0, 0, 1.5f * n);
            EXPECT_LT(glm::length(t.translation - (base + swing)), 1e-4f) << c.name;
            EXPECT_LT(glm::length(fx.rotation * c.axis - c.facing), 1e-5f) << c.name;
            EXPECT_FALSE(fx.duration) << c.name;
        });
        EXPECT_EQ(shown, c.shown) << c.name;
    }
    whorl::World w;
    w.insert_resource(names({"torch_flame"}));
    w.insert_resource(ShowEffect{"torch_flam"});
    w.insert_resource(whorl::Time{});
    testing::LogLines log;
    for (int k = 0; k < 3; ++k) {
        w.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_millis(250));
        effects_show_effect(w);
    }
    EXPECT_EQ(log.matching("--effect torch_flam: no such effect in _data/recovered/effects/effects.json").size(), 1u);
    EXPECT_TRUE(effect_names(w).empty());
}

}  // namespace
}  // namespace gs_client
