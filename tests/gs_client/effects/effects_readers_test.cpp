/*
 * Checks how effect records in JSON become emitter definitions and then entities in a world.
 * Admission is driven through an EmitterSteps whose callbacks are replaced here, so the order of
 * repair, decoding and mesh check can be watched without the full decoder. The small readers are
 * called directly on parsed literals, mostly at the values where their answer changes. Tests that
 * need asset files write them under a scratch root first, and the spawning test queues its work in
 * a command buffer that has to be applied before the world is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../gs_sim/asset_fixture.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
EffectJson J(std::string_view text) { return *whorl::json::parse_document(text); }

// A decoder of the emitter's name, material and first existing mesh file
// only, so that the library's own walk is seen apart from the full decoding;
// emitters whose material needs the scene are left out, as the program's are.
EmitterSteps name_and_mesh_steps(const gs_sim::AssetRoot& root) {
    EmitterSteps s;
    // The callback keeps a reference to the root, so the returned steps may be used only while
    // that root lives.
    s.decode = [&root](const EffectJson& r, const FxMaterialDefs* defs) -> std::optional<EmitterDef> {
        EmitterDef d;
        if (r.is_object() && r.contains("name") && r["name"].is_string()) d.name = r["name"].get<std::string>();
        // A record without a renderer still decodes, with at most its name set; only a returned
        // nullopt refuses the emitter at this step.
        if (!r.is_object() || !r.contains("renderer")) return d;
        const auto& renderer = r["renderer"];
        if (renderer.contains("material") && renderer["material"].is_string())
            d.material = renderer["material"].get<std::string>();
        // Without definitions nothing can be said to need the scene, so a null `defs` lets every
        // material through.
        if (defs != nullptr && !d.material.empty() && fx_material_needs_scene(*defs, d.material)) return std::nullopt;
        // The first candidate that exists wins. If none does, the first entry is kept when it is a
        // string, so that the emitter still names a mesh and can be refused for lacking it:
        // ["m/none.glb", "m/rock.glb"] gives the rock, ["m/none.glb"] alone gives the absent file.
        if (renderer.contains("mesh_glb") && renderer["mesh_glb"].is_array()) {
            for (const auto& c : renderer["mesh_glb"])
                if (assets_file_exists_str(root, c)) {
                    d.mesh_file = c.get<std::string>();
                    break;
                }
            const auto& glb = renderer["mesh_glb"];
            if (!d.mesh_file && !glb.empty() && glb.front().is_string()) d.mesh_file = glb.front().get<std::string>();
        }
        return d;
    };
    return s;
}

struct Recorder {
    std::vector<std::string> decoded;
    EmitterSteps steps() {
        EmitterSteps s;
        s.repair_by_name = [this](EffectJson& r, std::string_view effect) {
            r["repaired_for"] = std::string(effect);
        };
        s.repair_mesh = [](EffectJson& r, const EffectJson& list) { r["siblings"] = list.size(); };
        s.decode = [this](const EffectJson& r, const FxMaterialDefs*) -> std::optional<EmitterDef> {
            // Refused before being stored, so `decoded` lists only the records that gave a
            // definition.
            if (r.contains("undecodable")) return std::nullopt;
            decoded.push_back(r.dump());
            EmitterDef d;
            d.name = r.value("name", "");
            if (r.contains("mesh")) d.mesh_file = r["mesh"].get<std::string>();
            return d;
        };
        return s;
    }
};

TEST(EffectsAdmit, StepTable) {
    gs_sim::testing::ScratchRoot s("fx_admit");
    s.write("assets/meshes/rock.glb", "x");
    const std::set<std::string, std::less<>> sources{"src"};
    const EffectJson emitters = J(R"([{}, {}])");
    // The context holds pointers to the sources and the list, which must stay alive through every
    // admission below. The list's two entries are what the mesh repair counts as siblings.
    EmitterAdmitContext cx{&sources, "fire_burst", &emitters, nullptr};
    struct Case {
        const char* record;
        bool admitted;
        bool flagged;
    };
    // Only the boolean false disables a record; "no" and 0 do not. The flag needs the exact text
    // "GPU" and no lifetime, and a lifetime of 0 already counts as one. Such a flagged record is
    // refused when its material's last path part is exactly DefaultSpriteMaterial, while a longer
    // name passes. The last rows need a mesh that exists under the assets folder.
    const Case cases[] = {
        {R"({"enabled": false})", false, false},
        {R"({"enabled": "no"})", true, false},
        {R"({"enabled": 0})", true, false},
        {R"({"sim": "GPU", "lifetime": 0})", true, false},
        {R"({"sim": "GPU"})", true, true},
        {R"({"sim": "gpu"})", true, false},
        {R"({"sim": "GPUs"})", true, false},
        {R"({"sim": "GPU", "renderer": {"material": "/DefaultSpriteMaterial"}})", false, false},
        {R"({"sim": "GPU", "renderer": {"material": "/Engine/DefaultSpriteMaterial"}})", false, false},
        {R"({"sim": "GPU", "renderer": {"material": "/DefaultSpriteMaterialX"}})", true, true},
        {R"({"undecodable": 1})", false, false},
        {R"({"mesh": "meshes/rock.glb"})", true, false},
        {R"({"mesh": "meshes/none.glb"})", false, false},
        {R"({"mesh": "../assets/meshes/rock.glb"})", false, false},
    };
    for (const auto& c : cases) {
        Recorder r;
        auto out = effects_admit_emitter(cx, J(c.record), r.steps(), s.root());
        EXPECT_EQ(out.has_value(), c.admitted) << c.record;
        // A refused record has no value to read a flag from.
        if (out) {
            EXPECT_EQ(out->gpu_without_lifetime, c.flagged) << c.record;
        }
    }
    Recorder r;
    // The name is in `sources`, which is what earns the record its event source mark.
    const EffectJson rec = J(R"({"name": "src"})");
    ASSERT_TRUE(effects_admit_emitter(cx, rec, r.steps(), s.root()));
    const EffectJson seen = J(r.decoded.at(0));
    EXPECT_EQ(seen["_event_source"], true);
    EXPECT_EQ(seen["repaired_for"], "fire_burst");
    EXPECT_EQ(seen["siblings"], 2);
    EXPECT_FALSE(rec.contains("_event_source"));  // the caller's record is untouched
}

TEST(EffectsReaders, JsonEqualityIsKindStrict) {
    // Equal in value, but one is an integer and the other a float, so they differ.
    EXPECT_FALSE(effects_json_equal(J("1"), J("1.0")));
    EXPECT_FALSE(effects_json_equal(J("1"), J("-1")));
    EXPECT_TRUE(effects_json_equal(J("-1"), J("-1")));
    EXPECT_TRUE(effects_json_equal(J("1.5"), J("1.5")));
    const EffectJson nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(effects_json_equal(nan, nan));
    EXPECT_TRUE(effects_json_equal(J(R"({"a": [1, "x", null]})"), J(R"({"a": [1, "x", null]})")));
    // The kind is compared at every depth, not just at the top.
    EXPECT_FALSE(effects_json_equal(J(R"({"a": [1]})"), J(R"({"a": [1.0]})")));
    EXPECT_TRUE(effects_json_equal(EffectJson(), EffectJson()));
    EXPECT_FALSE(effects_json_equal(J(R"({"a": 1})"), J(R"({"b": 1})")));
    EXPECT_FALSE(effects_json_equal(J(R"(["x"])"), J(R"(["y"])")));
}

TEST(EffectsReaders, MeshTemplate) {
    // Each record but the matching ones fails for one reason. Looking for mesh 1, id 0 holds the
    // float 1.0, id 1 has a null lifetime, id 2 is on the GPU and id 3 is a sprite, which leaves
    // id 4. Looking for 1.0 stops at id 0.
    const EffectJson list = J(R"([
        {"sim": "CPU", "renderer": {"type": "Mesh", "mesh_glb": 1.0}, "lifetime": 2, "id": 0},
        {"sim": "CPU", "renderer": {"type": "Mesh", "mesh_glb": 1}, "lifetime": null, "id": 1},
        {"sim": "GPU", "renderer": {"type": "Mesh", "mesh_glb": 1}, "lifetime": 2, "id": 2},
        {"sim": "CPU", "renderer": {"type": "Sprite", "mesh_glb": 1}, "lifetime": 2, "id": 3},
        {"sim": "CPU", "renderer": {"type": "Mesh", "mesh_glb": 1}, "lifetime": 2, "id": 4},
        {"sim": "CPU", "renderer": {"type": "Mesh"}, "lifetime": 2, "id": 5}])");
    EXPECT_EQ((*effects_find_gpu_mesh_template(list, J("1")))["id"], 4);
    EXPECT_EQ((*effects_find_gpu_mesh_template(list, J("1.0")))["id"], 0);
    // A null mesh matches the record that has no "mesh_glb" at all.
    EXPECT_EQ((*effects_find_cpu_mesh_sibling(list, EffectJson()))["id"], 5);
    EXPECT_FALSE(effects_find_gpu_mesh_template(list, J("2")));
    EXPECT_FALSE(effects_find_gpu_mesh_template(J("{}"), J("1")));
}

TEST(EffectsReaders, SmallReaders) {
    EXPECT_TRUE(effects_mentions_add_velocity(J(R"([1, "Module.AddVelocityCone"])")));
    EXPECT_FALSE(effects_mentions_add_velocity(J(R"(["addvelocity"])")));
    EXPECT_FALSE(effects_mentions_add_velocity(J(R"(["Module.Velocity"])")));
    EXPECT_FALSE(effects_has_add_velocity_module(J(R"("AddVelocity")")));
    const std::array<std::string_view, 6> words{"spark", "particle", "parts", "ember", "dot", "point"};
    EXPECT_TRUE(effects_name_has_word(words, "big_sparks", ""));
    // Found through "point": matching is by substring and minds the case, so "Dot" does not count
    // as "dot".
    EXPECT_TRUE(effects_name_has_word(words, "", "T_Dot_point"));
    EXPECT_FALSE(effects_name_has_word(words, "Spark", "DOT"));
    // Only numbers inside the inner arrays count: 99 stands outside them and is ignored, the text
    // is skipped, and -7.5 counts as 7.5.
    EXPECT_DOUBLE_EQ(effects_largest_magnitude(J(R"([[1, -7.5, "x"], 99, [3], []])")), 7.5);
    EXPECT_DOUBLE_EQ(effects_max_abs_in_arrays(J(R"([1, 2])")), 0.0);
    const std::array<std::string_view, 5> names{"MainColor", "Color", "BaseColor", "Tint", "Main_Color"};
    const EffectJson r = J(R"({"vector_params": {"MainColor": 3, "Tint": [1, 2], "Color": [4]}})");
    // MainColor is first in `names` but holds a number rather than an array, so it is passed over;
    // Color comes before Tint there, and one element is enough.
    EXPECT_EQ(*effects_first_vector_param(names, r), J("[4]"));
    EXPECT_FALSE(effects_first_vector_param(names, J(R"({"vector_params": {"MainColor": {}}})")));
    EXPECT_FALSE(effects_find_vector_param(names, J("[]")));
}

TEST(EffectsReaders, ColorKeyListAndCurves) {
    const EffectJson ok = J("[[0, 1, 2, 3, 4], [1, 1, 1, 1, 1]]");
    const EffectJson empty = J("[]");
    const EffectJson short_key = J("[[0, 1, 2, 3]]");
    const EffectJson long_key = J("[[0, 1, 2, 3, 4, 5]]");
    // A key must have exactly five entries. An empty list has no bad key and is kept, while a null
    // pointer is not.
    EXPECT_TRUE(effects_keep_color_key_list(&ok));
    EXPECT_TRUE(effects_keep_color_key_list(&empty));
    EXPECT_FALSE(effects_keep_color_key_list(&short_key));
    EXPECT_FALSE(effects_keep_color_key_list(&long_key));
    EXPECT_FALSE(effects_keep_color_key_list(nullptr));
    // Entries that are not arrays, are too short or do not start with numbers are dropped, and
    // anything after the second number is ignored, so [2, 3, 9] becomes (2, 3).
    EXPECT_EQ(effects_curve_keys(J(R"([[0, 1], 5, [1], ["a", 2], [2, 3, 9]])")), (CurveKeys{{0, 1}, {2, 3}}));
    struct Case {
        const char* curve;
        bool pulse;
    };
    // A pulse starts and ends below 0.001, that value itself being too much, and rises between: a
    // peak of 0.5 is not enough, 0.6 is. The 7 in the last row is skipped as no key.
    const Case cases[] = {
        {"[[0, 0], [0.5, 0.6], [1, 0.0005]]", true},
        {"[[0, 0], [1, 1]]", false},
        {"[[0, 0], [0.5, 0.5], [1, 0]]", false},
        {"[[0, 0.002], [0.5, 0.9], [1, 0]]", false},
        {"[[0, 0], [0.5, 0.9], [1, 0.002]]", false},
        {"[[0, 0], [0.5, 0.9], [1, 0.001]]", false},
        {"[[0, 0.001], [0.5, 0.9], [1, 0]]", false},
        {"[[0, 0], 7, [0.5, 0.9], [1, 0]]", true},
    };
    for (const auto& c : cases) {
        EffectJson obj = EffectJson::object();
        obj["c"] = J(c.curve);
        EXPECT_EQ(effects_find_pulse_curve(obj).has_value(), c.pulse) << c.curve;
    }
    // Key order decides: "a" before "b".
    auto p = effects_gpu_pulse_curve(J(R"({"b": [[0, 0], [0.5, 2], [1, 0]], "a": [[0, 0], [0.5, 0.7], [1, 0]], "0": 5})"));
    ASSERT_TRUE(p);
    // 0.7 is the peak of "a"; "b" would give 2. The "0" member sorts before both but is no curve,
    // so the search goes on past it.
    EXPECT_DOUBLE_EQ((*p)[1].second, 0.7);
    // Each key becomes its time followed by the value times each component: 2.0 gives 2, 1 and 20.
    // For the second key 1e308 x 10 overflows a double and is written as null, while 1e308 x 0.5
    // still fits and stays a float.
    const auto v = effects_scale_curve_to_vec3({{0.0, 2.0}, {1.0, 1e308}}, {1.0, 0.5, 10.0});
    EXPECT_EQ(v[0], J("[0.0, 2.0, 1.0, 20.0]"));
    EXPECT_TRUE(v[1][3].is_null());
    EXPECT_TRUE(v[1][2].is_number_float());
}

TEST(EffectsReaders, ColourSampling) {
    // The third key lies one float step after the second, so sampling at exactly 1 must return the
    // second key unmixed. Times before the first or after the last key take that key's value.
    const std::vector<Vec4Key> c{{0.0f, 0, 0, 0, 0}, {1.0f, 1, 2, 3, 4}, {1.0000001f, 3, 3, 3, 3}};
    EXPECT_EQ(effects_sample_vec4({}, 0.5f, glm::vec4(0)), glm::vec4(0));  // no keys: the given value
    EXPECT_EQ(effects_sample_vec4(c, -1.0f, glm::vec4(9)), glm::vec4(0));
    EXPECT_EQ(effects_sample_vec4(c, 1.0f, glm::vec4(9)), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(effects_sample_vec4(c, 0.5f, glm::vec4(9)), glm::vec4(0.5f, 1.0f, 1.5f, 2.0f));
    EXPECT_EQ(effects_sample_vec4(c, 5.0f, glm::vec4(9)), glm::vec4(3));
    // Keys closer than 0.000001 divide by 0.000001.
    const std::vector<Vec4Key> d{{0.0f, 0, 0, 0, 0}, {0.0000005f, 1, 1, 1, 1}};
    // The real gap would give 0.00000025 / 0.0000005 = 0.5; with the floor on the divisor it is
    // 0.25.
    EXPECT_NEAR(effects_sample_vec4(d, 0.00000025f, glm::vec4(9)).x, 0.25f, 1e-3f);
    // An emitter's dynamic-parameter curves: one without keys gives zero, not
    // the colour curves' white.
    EmitterDef em;
    em.dynamic_params[2] = c;
    EXPECT_EQ(effects_sample_color_keys(em, 0.5f, 0), glm::vec4(0));
    EXPECT_EQ(effects_sample_color_keys(em, 0.5f, 2), glm::vec4(0.5f, 1.0f, 1.5f, 2.0f));
}

TEST(EffectsReaders, AssetExists) {
    gs_sim::testing::ScratchRoot s("fx_asset_exists");
    s.write("assets/a/b.glb", "x");
    std::filesystem::create_directories(s.path / "assets/folder");
    EXPECT_TRUE(assets_file_exists_str(s.root(), EffectJson("a/b.glb")));
    EXPECT_TRUE(assets_file_exists_str(s.root(), EffectJson("A/B.glb")));  // case-insensitive data
    EXPECT_FALSE(assets_file_exists_str(s.root(), EffectJson("folder")));
    // The path would lead back to the existing file, but it steps out of the assets folder first
    // and is refused.
    EXPECT_FALSE(assets_file_exists_str(s.root(), EffectJson("../assets/a/b.glb")));
    EXPECT_FALSE(assets_file_exists_str(s.root(), EffectJson(3)));
}

TEST(EffectsSpawns, NamedBeamFollowingAndLights) {
    whorl::World world;
    EffectLibrary lib;
    // An empty emitter list is enough for the name to count as known.
    lib.effects["glow"] = {};
    whorl::CommandBuffer cmd(world);
    EXPECT_FALSE(effects_spawn_named(cmd, lib, "nope", {}, glm::quat(1, 0, 0, 0), {}, 1.0f));
    EffectsSpawnContext cx{cmd, lib};
    auto b = effects_spawn_with_beam(cx, {1, 2, 3}, "glow");
    auto f = effects_spawn_following(cx, {100, 200, 300}, gs_sim::SimId{9}, "glow");
    EXPECT_FALSE(effects_spawn_following(cx, {}, gs_sim::SimId{9}, "nope"));
    // The spawns return their entities at once, but the components can be read only after the
    // buffer is applied.
    cmd.apply(world);
    ASSERT_TRUE(b && f);
    // The beam's start is already in view metres and its end lies 7 m straight up, along y.
    EXPECT_EQ(world.get<Beam>(*b)->end, glm::vec3(1, 9, 3));
    EXPECT_FLOAT_EQ(world.get<Beam>(*b)->jitter, 0.35f);
    // The following effect takes simulation centimetres: (100, 200, 300) is divided by 100 and its
    // y and z are swapped.
    EXPECT_EQ(world.get<whorl::Transform>(*f)->translation, glm::vec3(1, 3, 2));
    EXPECT_EQ(world.get<Follow>(*f)->target, gs_sim::SimId{9});
    EXPECT_EQ(world.get<Follow>(*f)->height_cm, 0.0f);
    EXPECT_EQ(world.get<Effect>(*f)->name, "glow");
    // Dimming reaches direct children only.
    auto child = world.spawn(EffectLight{10.0f}, whorl::gfx::PointLight{});
    auto grandchild = world.spawn(EffectLight{10.0f});
    world.set_parent(child, *b);
    world.set_parent(grandchild, child);
    whorl::CommandBuffer c2(world);
    // The child's 10 becomes 0.8 and its point light ends at 64, while the grandchild keeps its
    // 10.
    effects_scale_lights(c2, *b, 0.08f);
    c2.apply(world);
    EXPECT_FLOAT_EQ(world.get<EffectLight>(child)->value, 0.8f);
    EXPECT_FLOAT_EQ(world.get<whorl::gfx::PointLight>(child)->intensity, 800.0f * 0.08f);
    EXPECT_FLOAT_EQ(world.get<EffectLight>(grandchild)->value, 10.0f);
}

// Who shows the burning effect: a live actor with a position and a burning
// buff among its buffs.
TEST(EffectsReaders, BurningTarget) {
    // The helper gives an entity the listed buffs and, only if `placed`, a position, so each
    // condition can fail alone.
    whorl::World world;
    auto with = [&](std::vector<gs_sim::BuffPayload> buffs, bool placed) {
        gs_sim::Buffs b;
        for (auto& p : buffs) b.list.push_back(gs_sim::BuffEntry{std::move(p)});
        auto e = world.spawn(std::move(b));
        if (placed) world.insert(e, whorl::physics::Position{{1, 2, 3}});
        return e;
    };
    // Burning comes second, so the search has to look past the first buff.
    const auto burning = with({gs_sim::buff::Bleed{}, gs_sim::buff::Burning{}}, true);
    EXPECT_EQ(effects_burning_target(world, gs_sim::SimId{4}, burning), std::pair(gs_sim::SimId{4}, glm::vec3(1, 2, 3)));
    EXPECT_FALSE(effects_burning_target(world, gs_sim::SimId{5}, with({gs_sim::buff::HealOverTime{}}, true)));
    EXPECT_FALSE(effects_burning_target(world, gs_sim::SimId{6}, with({gs_sim::buff::DamageOverTime{}}, true)));
    EXPECT_FALSE(effects_burning_target(world, gs_sim::SimId{7}, with({gs_sim::buff::Burning{}}, false)));
    // The entity handle is kept and asked about again, to show that a despawned actor gives no
    // target.
    world.despawn(burning);
    EXPECT_FALSE(effects_burning_target(world, gs_sim::SimId{4}, burning));
}

TEST(EffectsLibrary, FileToLibrary) {
    gs_sim::testing::ScratchRoot s("fx_library");
    s.write("assets/m/rock.glb", "x");
    FxMaterialDefs defs;
    // A skipped material is what makes the decoding step drop the haze emitter, leaving b_fx with
    // one of its two.
    defs.skipped["/Game/Haze"] = "uses refraction";
    const EffectJson doc = J(R"({
        "b_fx": {"emitters": [{"name": "one"}, {"name": "haze", "renderer": {"material": "/Game/Haze"}}]},
        "a_fx": {"emitters": [{"name": "x", "spawn": {"events": [{"source_emitter": "y"}, {"source_emitter": 3}]}},
                              {"name": "rock", "renderer": {"type": "Mesh", "mesh_glb": ["m/none.glb", "m/rock.glb"]}}]},
        "off_fx": {"emitters": [{"enabled": false}]},
        "mesh_gone": {"emitters": [{"renderer": {"type": "Mesh", "mesh_glb": ["m/none.glb"]}}]},
        "no_list": {"emitters": 5}})");
    auto lib = effects_library_from(doc, &defs, name_and_mesh_steps(s.root()), s.root());
    std::vector<std::string> names;
    for (const auto& [n, list] : lib.effects) names.push_back(n);
    // Effects left without an admitted emitter are not listed: off_fx is disabled, mesh_gone has
    // no existing mesh and no_list has no array.
    EXPECT_EQ(names, (std::vector<std::string>{"a_fx", "b_fx"}));
    EXPECT_EQ(lib.effects.at("b_fx").size(), 1u);  // the haze needs the scene
    EXPECT_EQ(lib.effects.at("a_fx")[1].mesh_file, "m/rock.glb");
    // The source given as the number 3 is ignored, so only "y" remains.
    EXPECT_EQ(effects_event_source_names(doc["a_fx"]["emitters"]), (std::set<std::string, std::less<>>{"y"}));
}

}  // namespace
}  // namespace gs_client
