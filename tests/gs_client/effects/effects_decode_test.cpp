/*
 * Feeds small JSON emitter descriptions to the effect decoding functions and compares the results
 * field by field. Texts are parsed by `J`, often patched onto a minimal sprite by `sprite`, and
 * passed through `decode` to an `EmitterDef` or to nothing when the emitter is rejected. The GPU
 * tests run one step earlier: they rewrite the JSON of an emitter that lacks a lifetime into one
 * with estimated motion, size and colour. The library tests then take whole effects through
 * loading, where event sources are resolved, hues borrowed and missing models recorded. Cases that
 * look up model files work on a scratch assets root.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "../../gs_sim/asset_fixture.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "whorl/json_document.hpp"

namespace gs_client {
namespace {

// The parse result is dereferenced unchecked, so the text has to be valid JSON.
EffectJson J(std::string_view text) { return *whorl::json::parse_document(text); }

// A sprite that passes every rejection without a definition.
EffectJson sprite(std::string_view extra = "{}") {
    // The renderer names no material and no blend, so a case that depends on either has to add it
    // through `extra`.
    EffectJson e = J(R"({"name": "s", "lifetime": [0.5, 1.0],
        "renderer": {"type": "Sprite", "texture": "/Game/T_spark"}})");
    // A merge patch goes into nested objects, so `{"renderer": {"blend": "Masked"}}` keeps the
    // type and the texture. Arrays are replaced whole, and a null removes the member: `"lifetime":
    // null` tests an absent lifetime, not a null one.
    e.merge_patch(J(extra));
    return e;
}

// Passes no assets root; the mesh cases, which look for model files, call `effects_decode_emitter`
// themselves.
std::optional<EmitterDef> decode(const EffectJson& e, const FxMaterialDefs* defs = nullptr, FxFilters f = {}) {
    return effects_decode_emitter(e, defs, f);
}

// The readers differ in strictness: a colour key replaces a mistyped number by a default, while a
// vector key with one is refused as a whole.
TEST(EffectsKeys, Vec4Vec3AndEventEntries) {
    // A key is a time and four values. The last value may be left out and is then 1, but three
    // numbers are too few. A mistyped time reads as 0, a mistyped value as 1.
    EXPECT_EQ(effects_read_vec4_key(J("[0.25, 1, 0, 0]")), (Vec4Key{0.25f, 1, 0, 0, 1}));
    EXPECT_FALSE(effects_read_vec4_key(J("[0.25, 1, 0]")));
    EXPECT_EQ(effects_read_vec4_key(J(R"([0.25, "x", 0, 0, 0.5])")), (Vec4Key{0.25f, 1, 0, 0, 0.5f}));
    EXPECT_EQ(effects_read_vec4_key(J(R"(["x", 2, 2, 2])")), (Vec4Key{0, 2, 2, 2, 1}));
    EXPECT_EQ(effects_read_vec4_key(J(R"([0.5, 0, "y", null, 0])")), (Vec4Key{0.5f, 0, 1, 1, 0}));
    // The last two axes change places: 1, 2, 3 after the time become 1, 3, 2. A fifth number is
    // ignored.
    EXPECT_EQ(effects_read_vec3_key(J("[0, 1, 2, 3]")), (Vec3Key{0, 1, 3, 2}));
    EXPECT_EQ(effects_read_vec3_key(J("[0, 1, 2, 3, 4]")), (Vec3Key{0, 1, 3, 2}));
    EXPECT_FALSE(effects_read_vec3_key(J("[0, 1, 2]")));
    EXPECT_FALSE(effects_read_vec3_key(J(R"([0, 1, "2", 3])")));
    EXPECT_FALSE(effects_read_vec3_key(J(R"([0, 1, 2, "3"])")));
    // A mesh scale's third number per entry; 1 for a mistyped entry and past the list.
    const auto scaled = J(R"({"mesh_scale": [[0, 0, 2.5], [0, 0, "x"], [0, 0]]})");
    EXPECT_FLOAT_EQ(effects_mesh_scale_component(scaled, 0), 2.5f);
    EXPECT_FLOAT_EQ(effects_mesh_scale_component(scaled, 1), 1.0f);
    // Entry 2 is in the list but has two numbers, so its missing third one counts as 1 too.
    EXPECT_FLOAT_EQ(effects_mesh_scale_component(scaled, 2), 1.0f);
    EXPECT_FLOAT_EQ(effects_mesh_scale_component(scaled, 3), 1.0f);

    // Colour readers: 1 for a missing or mistyped element.
    EXPECT_EQ(effects_read_rgba(J(R"([0.5, "x", 0])")), glm::vec4(0.5f, 1, 0, 1));
    EXPECT_EQ(effects_read_tint_rgb(J(R"([0.5, null, 0, 0])")), glm::vec3(0.5f, 1, 0));

    // Five of the nine entries are dropped: the mode must be the integer 1 (1.0, 0 and 2 are not),
    // the event one of the two known names, and the source emitter a string. The survivors keep
    // their order.
    const auto events = effects_read_event_spawns(J(R"([
        {"mode": 1.0, "source_event": "DeathEvent", "source_emitter": "a"},
        {"mode": 0, "source_event": "DeathEvent", "source_emitter": "a"},
        {"mode": 2, "source_event": "DeathEvent", "source_emitter": "a"},
        {"mode": 1, "source_event": "Other", "source_emitter": "a"},
        {"mode": 1, "source_event": "DeathEvent", "source_emitter": 4},
        {"mode": 1, "source_event": "LocationEvent", "source_emitter": "b", "spawn_number": 5,
         "random_spawn_number": true, "min_spawn_number": 8, "max_events_per_frame": 0},
        {"mode": 1, "source_event": "DeathEvent", "source_emitter": "c", "spawn_number": 5,
         "random_spawn_number": true, "min_spawn_number": 2, "max_events_per_frame": -3},
        {"mode": 1, "source_event": "DeathEvent", "source_emitter": "d", "spawn_number": 5,
         "min_spawn_number": 2, "max_events_per_frame": 2.0},
        {"mode": 1, "source_event": "DeathEvent", "source_emitter": "e", "spawn_number": 4294967298,
         "random_spawn_number": true, "max_events_per_frame": 7}])"));
    ASSERT_EQ(events.size(), 4u);
    // The random minimum of 8 is capped at the spawn number 5, so the range cannot turn round. A
    // limit of 0 events per frame becomes the largest unsigned value. The final flag is false for
    // a location event and true for a death event. The source index stays unresolved until the
    // library is loaded.
    EXPECT_EQ(events[0], (EventSpawn{"b", kUnresolvedEmitter, 5, 5, ~0u, false}));
    // A negative limit per frame falls back to 1, unlike 0 above.
    EXPECT_EQ(events[1], (EventSpawn{"c", kUnresolvedEmitter, 2, 5, 1, true}));
    // Without `random_spawn_number` the minimum of 2 is ignored and both ends are 5. The limit 2.0
    // is not an integer, so it falls back to 1.
    EXPECT_EQ(events[2], (EventSpawn{"d", kUnresolvedEmitter, 5, 5, 1, true}));
    // 4294967298 is 2^32 + 2 and wraps to 2 in 32 bits. A random spawn without a minimum starts at
    // 0.
    EXPECT_EQ(events[3], (EventSpawn{"e", kUnresolvedEmitter, 0, 2, 7, true}));
}

// Each row patches the plain sprite, decodes it and checks the fields that the patch touches,
// mostly defaults for missing, mistyped or degenerate values.
TEST(EffectsDecode, FieldTable) {
    struct Case {
        const char* extra;
        std::function<void(const EmitterDef&)> check;
    };
    // In the first rows one number fills both ends of a range, while a range with a mistyped end
    // gets -1 there. A single gravity number acts along z, and a gravity list that is too short
    // gives none.
    const Case cases[] = {
        {R"({"lifetime": 0.5})", [](const EmitterDef& d) { EXPECT_EQ(d.lifetime, glm::vec2(0.5f)); }},
        {R"({"lifetime": [0.2, "x"], "name": "a"})", [](const EmitterDef& d) { EXPECT_EQ(d.lifetime, glm::vec2(0.2f, -1)); }},
        {R"({"gravity": -980})", [](const EmitterDef& d) { EXPECT_EQ(d.gravity, glm::vec3(0, 0, -980)); }},
        {R"({"gravity": [0, 0]})", [](const EmitterDef& d) { EXPECT_EQ(d.gravity, glm::vec3(0)); }},
        {R"({"spawn_radius_cm": "x", "drag": null, "rotation_deg": [5, 10]})", [](const EmitterDef& d) {
             // The string is mistyped and the null removes the member; both end at 0.
             EXPECT_EQ(d.spawn_radius_cm, 0.0f);
             EXPECT_EQ(d.drag, 0.0f);
             EXPECT_EQ(d.rotation_deg, glm::vec2(5, 10));
         }},
        {R"({"spawn": {"rate": {"per_second": 20}}})", [](const EmitterDef& d) { EXPECT_EQ(d.rate, 20.0f); }},
        {R"({"spawn": {"rate": 20}})", [](const EmitterDef& d) { EXPECT_EQ(d.rate, 20.0f); }},
        {R"({"spawn": {"per_unit": {"per_100cm": 50}}})", [](const EmitterDef& d) { EXPECT_FLOAT_EQ(d.per_cm, 0.5f); }},
        {R"({"spawn": {"loop_duration": 2, "bursts": [{"count": 5, "time": 0}, {"count": 3, "time": 2}, {"time": 1.5}, {"count": 2}]}})",
         [](const EmitterDef& d) {
             // The loop lasts 2, so the burst at time 2 falls on its end and is dropped. A burst
             // without a count keeps its place with 0, and one without a time starts at 0.
             EXPECT_EQ(d.bursts, (std::vector<Burst>{{5, 0}, {0, 1.5f}, {2, 0}}));
             EXPECT_TRUE(d.loops);
         }},
        {R"({"spawn": {"loop_duration": 2, "lifecycle": {"final_state": 1}, "bursts": [{"count": 5, "time": 0}, {"count": 3, "time": 2}, {"time": 1.5}]}})",
         [](const EmitterDef& d) {
             // A final state of 1 stops the looping, and the burst at time 2 that the looping row
             // lost stays.
             EXPECT_EQ(d.bursts.size(), 3u);
             // Of the final states further down, -2 stops the loop as well. 1.0 is no integer and
             // 18446744073709551615 does not fit a signed 64-bit one, so both leave the emitter
             // looping.
             EXPECT_FALSE(d.loops);
         }},
        {R"({"spawn": {"bursts": [{"count": 1, "time": 1.5}]}, "dynamic_params": {"3": [[0, 1, 1, 1, 1]]}})", [](const EmitterDef& d) {
             EXPECT_EQ(d.bursts.size(), 1u);  // no loop duration: no burst is past it
             // The JSON key is the text "3", and it selects slot 3.
             EXPECT_EQ(d.dynamic_params[3].size(), 1u);
         }},
        {R"({"spawn": {"lifecycle": {"final_state": 1.0}}})", [](const EmitterDef& d) { EXPECT_TRUE(d.loops); }},
        {R"({"spawn": {"lifecycle": {"final_state": -2}}})", [](const EmitterDef& d) { EXPECT_FALSE(d.loops); }},
        {R"({"spawn": {"lifecycle": {"final_state": 18446744073709551615}}})", [](const EmitterDef& d) { EXPECT_TRUE(d.loops); }},
        {R"({"size": {"initial_xy": [[4, 8, 1], [6, 2, 3]], "over_life_cm": [[0, 1, 2]]}})",
         [](const EmitterDef& d) {
             // `initial_xy` takes precedence: the size curve beside it is discarded, though its
             // one key is well formed.
             EXPECT_EQ(d.size, glm::vec2(4, 2));
             // The ratio comes from the third number of the two entries, here 1 and 3; the row
             // with 3 and 1 turns it round. With a third number of 0 in the second entry the ratio
             // stays 1 to 1.
             EXPECT_EQ(d.size_ratio, glm::vec2(1, 3));
             EXPECT_TRUE(d.size_over_life_cm.empty());
         }},
        {R"({"size": {"initial_xy": [[4, 8, 1], [6, 2, 0]]}})", [](const EmitterDef& d) { EXPECT_EQ(d.size_ratio, glm::vec2(1)); }},
        {R"({"size": {"initial_xy": [[4, 8, 3], [6, 2, 1]]}})", [](const EmitterDef& d) { EXPECT_EQ(d.size_ratio, glm::vec2(3, 1)); }},
        {R"({"size": {"initial": 12, "over_life_cm": [[0, 1, 2], [1, 2]]}})",
         [](const EmitterDef& d) {
             // One number sets both ends of the size. Without `initial_xy` the curve is used,
             // minus its second key, which lacks a number.
             EXPECT_EQ(d.size, glm::vec2(12));
             EXPECT_EQ(d.size_over_life_cm.size(), 1u);
         }},
        {R"({"size": {}})", [](const EmitterDef& d) { EXPECT_EQ(d.size, glm::vec2(10)); }},
        {R"({"renderer": {"subuv": [4, 0]}})", [](const EmitterDef& d) {
             // Zero rows are raised to 1, so the sheet has at least one cell in each direction.
             EXPECT_EQ(d.subuv_cols, 4u);
             EXPECT_EQ(d.subuv_rows, 1u);
         }},
        {R"({"renderer": {"blend": "TRANSLUCENT"}})", [](const EmitterDef& d) { EXPECT_TRUE(d.alpha_blend); }},
        {R"({"renderer": {"blend": "Masked"}})", [](const EmitterDef& d) { EXPECT_TRUE(d.alpha_blend); }},
        {R"({"renderer": {"blend": "Additive"}})", [](const EmitterDef& d) { EXPECT_FALSE(d.alpha_blend); }},
        {R"({"velocity": {"cone": {"axis": [0, 0, 0]}}})", [](const EmitterDef& d) {
             // A zero axis has no direction and cannot be normalised, so the cone points up z.
             // Without an angle it opens to 180 degrees, which is all directions.
             EXPECT_EQ(d.cone_axis, glm::vec3(0, 0, 1));
             EXPECT_EQ(d.cone_max_angle_deg, 180.0f);
         }},
        {R"({"velocity": {"cone": {"axis": [2, 0, 0]}, "speed": [1]}})", [](const EmitterDef& d) {
             // The axis is scaled to length 1. A speed list of one number is not a range and gives
             // no speed, where a lone number would be another form.
             EXPECT_EQ(d.cone_axis, glm::vec3(1, 0, 0));
             EXPECT_EQ(d.speed, glm::vec2(0));
         }},
        {R"({"local_space": false, "inherit_source_movement": 1})", [](const EmitterDef& d) { EXPECT_FALSE(d.local_space); }},
        {R"({"notes": ["x", "uses User.BeamEndBone"], "inherit_source_movement": true})", [](const EmitterDef& d) {
             // The bone is recognised by its parameter name inside a free-text note, so rewording
             // such notes changes the decoded emitter.
             EXPECT_TRUE(d.beam_end_bone);
             // A true `inherit_source_movement` puts the emitter in local space; the number 1 in
             // the row before is no boolean and does not.
             EXPECT_TRUE(d.local_space);
         }},
        {R"({"renderer": {"subuv_interpolation": 2}})", [](const EmitterDef& d) { EXPECT_TRUE(d.subuv_blend); }},
        {R"({"renderer": {"subuv_interpolation": 3}})", [](const EmitterDef& d) { EXPECT_FALSE(d.subuv_blend); }},
        {R"({"renderer": {"subuv_interpolation": 4, "facing": 3, "alignment": 257}})", [](const EmitterDef& d) {
             // Interpolation modes 2 and 4 blend between cells, 3 does not.
             EXPECT_TRUE(d.subuv_blend);
             EXPECT_EQ(d.facing, 3);
             // 257 keeps its low eight bits, 257 - 256 = 1.
             EXPECT_EQ(d.alignment, 1);
         }},
        {R"({"sprite_facing": [0, 3, 4], "sprite_alignment": [0, "x", 1]})", [](const EmitterDef& d) {
             EXPECT_TRUE(d.sprite_facing_set);
             // The vector (0, 3, 4) has length 5, so y becomes 3 / 5 = 0.6.
             EXPECT_NEAR(d.sprite_facing.y, 0.6f, 1e-6);
             // One mistyped number leaves the whole vector unset instead of filling in a default.
             EXPECT_FALSE(d.sprite_alignment_set);
         }},
        {R"({"sprite_facing": [0, 1], "sprite_alignment": [0, 0, 0]})", [](const EmitterDef& d) {
             // Too few numbers and a vector of length zero both count as not set.
             EXPECT_FALSE(d.sprite_facing_set);
             EXPECT_FALSE(d.sprite_alignment_set);
         }},
    };
    // A rejected row ends the test here, because the check dereferences the decoded emitter; the
    // message shows the patch that failed.
    for (const auto& c : cases) {
        auto d = decode(sprite(c.extra));
        ASSERT_TRUE(d) << c.extra;
        c.check(*d);
    }
}

TEST(EffectsDecode, RejectionsFiltersAndLights) {
    // The two tables pull in opposite directions: a material with a formula gets past several
    // rejections, and a skipped one is refused, whatever the text of its reason.
    FxMaterialDefs defs;
    defs.formulas["/Game/FX/M_Defined"] = FxFormula{};
    defs.skipped["/Game/FX/M_Refr"] = "needs refraction";
    struct Case {
        const char* extra;
        bool kept;
        // The first filter names what to keep, the second what to leave out. Rows without one run
        // unfiltered.
        FxFilters f = {};
    };
    // Both filters look for a case-sensitive part of the material path: "Fire" keeps `M_Fire_Add`
    // but not `M_fire_small`, and a sprite without a material passes. A formula overrules a
    // telling name, the modulate blend and a pattern texture, as the paired rows show, but it does
    // not make up for a missing lifetime.
    const Case cases[] = {
        {R"({"renderer": {"material": "/Game/FX/M_Fire_Add"}})", true, {"Fire", {}}},
        {R"({"renderer": {"material": "/Game/FX/M_fire_small"}})", false, {"Fire", {}}},
        {R"({"renderer": {"material": "/Game/FX/M_Smoke"}})", false, {"Fire", {}}},
        {R"({})", true, {"Fire", {}}},
        {R"({"renderer": {"material": "/Game/FX/M_Smoke"}})", false, {{}, "Smoke"}},
        {R"({"renderer": {"material": "/Game/FX/M_smoke"}})", true, {{}, "Smoke"}},
        {R"({"renderer": {"material": "/Game/FX/M_Refr"}})", false},
        {R"({"name": "Refraction_01"})", false},
        {R"({"name": "Heat_Distort"})", false},
        {R"({"renderer": {"blend": "modulate"}})", false},
        {R"({"name": "Refraction_01", "renderer": {"material": "/Game/FX/M_Defined"}})", true},
        {R"({"renderer": {"blend": "modulate", "material": "/Game/FX/M_Defined"}})", true},
        {R"({"renderer": {"distortion": true}})", false},
        {R"({"renderer": {"texture_exists": false}})", false},
        {R"({"renderer": {"texture": "/Engine/Content/T_x"}})", false},
        {R"({"renderer": {"texture": "/Game/TX_vfx_pattern_01"}})", false},
        {R"({"renderer": {"texture": "/Game/TX_vfx_pattern_01", "material": "/Game/FX/M_Defined"}})", true},
        {R"({"renderer": {"type": "Beam"}})", false},
        {R"({"lifetime": null})", false},
        {R"({"lifetime": null, "renderer": {"material": "/Game/FX/M_Defined"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(sprite(c.extra), &defs, c.f).has_value(), c.kept) << c.extra;

    // An event source needs neither renderer nor lifetime. It is kept as a hidden emitter with a
    // short life of 0.02, so that others can spawn from its events.
    auto hidden = decode(J(R"({"_event_source": true})"));
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->is_hidden());
    EXPECT_EQ(hidden->lifetime, glm::vec2(0.02f));
    // An empty light object is enough to be kept: colour and radius get defaults, and the lifetime
    // is 0 rather than a reason to reject.
    auto plain = decode(J(R"({"light": {}})"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->light);
    EXPECT_NEAR(plain->light_color.g, 0.7f, 1e-6);
    EXPECT_EQ(plain->light_radius_cm, 400.0f);
    EXPECT_EQ(plain->lifetime, glm::vec2(0.0f));
    // A light takes the longer end of the range for both ends, here 0.8.
    EXPECT_EQ(decode(J(R"({"light": {}, "lifetime": [0.2, 0.8]})"))->lifetime, glm::vec2(0.8f));
    // The colour is divided by its largest channel: (4, 2, 0) / 4 = (1, 0.5, 0). Exponent 2
    // shrinks the radius by about 0.827, from 500 to 413.4. The brightness has no part in that,
    // since the dim light below has the same factor: 400 becomes 330.76.
    auto hot = decode(J(R"({"light": {"color_initial": [4, 2, 0], "exponent": 2, "inverse_squared": false, "radius_cm": 500}})"));
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->light_color, glm::vec3(1, 0.5f, 0));
    EXPECT_NEAR(hot->light_radius_cm, 413.4f, 0.1f);
    // A dim colour is brought to full strength; the default exponent counts
    // when there is no exponent, and an exponent of 1 keeps the radius.
    auto dim = decode(J(R"({"light": {"color_initial": [0.5, 0.25, 0], "default_exponent": 2, "inverse_squared": false}})"));
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->light_color, glm::vec3(1, 0.5f, 0));
    EXPECT_NEAR(dim->light_radius_cm, 330.76f, 0.01f);
    auto linear = decode(J(R"({"light": {"exponent": 1, "default_exponent": 2, "inverse_squared": false}})"));
    ASSERT_TRUE(linear);
    // The default exponent of 2 would have shrunk the radius, so 400 shows that the light's own
    // exponent comes first.
    EXPECT_EQ(linear->light_radius_cm, 400.0f);
    // With no renderer, light or event source mark there is nothing to decode.
    EXPECT_FALSE(decode(J(R"({"name": "nothing"})")));
}

// The developer filters read the environment; a value that is not valid
// UTF-8 counts as unset.
TEST(EffectsDecode, FiltersFromTheEnvironment) {
    struct Case {
        const char* value;
        bool kept;
    };
    // Sequences of two, three and four bytes are accepted when complete. One bad byte makes the
    // whole value count as unset; the valid part before it is not used.
    const Case cases[] = {
        {"Fire", true},
        {"", true},
        {"M_\xC3\xA9t\xC3\xA9", true},  // two-byte sequences
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x94\xA5x", true},
        {"Fire\xC3", false},  // cut short at the end
        {"\xE2\x82", false},
        {"\xC3\x28", false},  // not a continuation byte
        {"\xFF", false},
        {"\x80", false},
    };
    for (const auto& c : cases) {
        // The last argument lets a row overwrite the value left by the row before.
        EXPECT_EQ(setenv("GS_FX_ONLY", c.value, 1), 0);
        const auto f = fx_filters_from_env();
        EXPECT_EQ(f.only.has_value(), c.kept) << c.value;
        if (f.only) {
            EXPECT_EQ(*f.only, c.value);
        }
    }
    // The environment belongs to the process, so a value left here would also reach tests that run
    // later.
    unsetenv("GS_FX_ONLY");
    EXPECT_FALSE(fx_filters_from_env().only);
}

TEST(EffectsDecode, ColourPass) {
    // Brightness cap without normalisation.
    auto d = decode(sprite(R"({"color": {"over_life": [[0, 4, 2, 1, 0.5], [1, 1, 1, 1, 0.25]]}})"));
    ASSERT_TRUE(d);
    // The brightest channel may reach 2. This key peaks at 4, so its colour is halved to (2, 1,
    // 0.5), which keeps the hue; the alpha is not touched.
    EXPECT_EQ(d->color_keys[0], (Vec4Key{0, 2, 1, 0.5f, 0.5f}));
    // The cap works per key: this one is below it and is not dimmed along with the first.
    EXPECT_EQ(d->color_keys[1], (Vec4Key{1, 1, 1, 1, 0.25f}));
    // Black: a sprite stays additive, a ribbon goes.
    auto black = R"({"color": {"over_life": [[0, 0.01, 0.01, 0.01, 1]]}})";
    // Channels of 0.01 already count as black.
    auto bs = decode(sprite(black));
    ASSERT_TRUE(bs);
    EXPECT_FALSE(bs->alpha_blend);
    EffectJson ribbon = sprite(black);
    ribbon["renderer"]["type"] = "Ribbon";
    EXPECT_FALSE(decode(ribbon));
    // The multiplier curve stands in for a missing one.
    auto multiplied = decode(sprite(R"({"color": {"over_life": 1, "over_life_multiplier": [[0, 0.5, 0.25, 1, 1]]}})"));
    // `over_life` is a number here, not a list of keys, and so counts as missing.
    ASSERT_TRUE(multiplied);
    EXPECT_EQ(multiplied->color_keys, (std::vector<Vec4Key>{{0, 0.5f, 0.25f, 1, 1}}));
    // Fallbacks fade; initial without a definition.
    auto faded = decode(sprite(R"({"color": {"initial": [1, 0.5, 0.5, 0.8]}})"));
    // A colour that is not a curve is turned into one that keeps its hue and fades from its own
    // alpha, 0.8, to 0 at the end of life.
    EXPECT_EQ(faded->color_keys.back(), (Vec4Key{1, 1, 0.5f, 0.5f, 0}));
    EXPECT_FLOAT_EQ(faded->color_keys.front().w, 0.8f);
    // Tint first, shadow only without tint and for bright keys.
    auto tinted = decode(sprite(R"({"renderer": {"vector_params": {"Color": [0.5, 1, 2], "Shadow": [0.1, 0.1, 0.1]}},
        "color": {"over_life": [[0, 1, 1, 1, 1]]}})"));
    // The tint multiplies channel by channel: white becomes (0.5, 1, 2). The shadow given beside
    // it has no effect.
    EXPECT_EQ(tinted->color_keys[0], (Vec4Key{0, 0.5f, 1, 2, 1}));
    auto shaded = decode(sprite(R"({"renderer": {"vector_params": {"Shadow": [0.25, 1, "x"]}},
        "color": {"over_life": [[0, 1, 1, 1, 1]]}})"));
    // The shadow acts softened: 0.25 darkens the channel to 0.5. The mistyped third channel counts
    // as 1.
    EXPECT_EQ(shaded->color_keys[0], (Vec4Key{0, 0.5f, 1, 1, 1}));
    // Shadow only for keys all at least 0.9.
    auto dull = decode(sprite(R"({"renderer": {"vector_params": {"Shadow": [0.25, 0.25, 0.25]}},
        "color": {"over_life": [[0, 0.9, 0.9, 0.9, 1], [1, 1, 0.6, 1, 1]]}})"));
    // One channel at 0.6 is enough to leave the whole key unshaded.
    EXPECT_EQ(dull->color_keys[1], (Vec4Key{1, 1, 0.6f, 1, 1}));
    // Alpha normalisation: by the blend's threshold, for black sprites and
    // additive ribbons; alphas and colours are clamped at 0.
    struct Case {
        const char* extra;
        std::vector<Vec4Key> keys;
        bool alpha_blend;
    };
    // A translucent sprite keeps a peak alpha of 0.08 and has 0.04 raised to 1, while an additive
    // one has 0.08 raised too. A black additive sprite is raised at 0.06 but not at 0.5. An
    // additive ribbon is raised even from 0.5, a translucent ribbon is not.
    const Case cases[] = {
        {R"({"renderer": {"blend": "Translucent"}, "color": {"over_life": [[0, 2, 1, 1, 0.08]]}})", {{0, 2, 1, 1, 0.08f}}, true},
        {R"({"renderer": {"blend": "Translucent"}, "color": {"over_life": [[0, 1, 1, 1, 0.04]]}})", {{0, 1, 1, 1, 1}}, true},
        {R"({"color": {"over_life": [[0, 1, 1, 1, 0.08]]}})", {{0, 1, 1, 1, 1}}, false},
        {R"({"color": {"over_life": [[0, 0, 0, 0, 0.06]]}})", {{0, 0, 0, 0, 1}}, false},
        {R"({"color": {"over_life": [[0, 0, 0, 0, 0.5]]}})", {{0, 0, 0, 0, 0.5f}}, false},
        {R"({"renderer": {"type": "Ribbon"}, "color": {"over_life": [[0, 1, 1, 1, 0.5]]}})", {{0, 1, 1, 1, 1}}, false},
        {R"({"renderer": {"type": "Ribbon", "blend": "Translucent"}, "color": {"over_life": [[0, 1, 1, 1, 0.5]]}})",
         {{0, 1, 1, 1, 0.5f}}, true},
        {R"({"color": {"over_life": [[0, -1, 1, 1, 0.5], [1, 1, 1, 1, -0.5]]}})", {{0, 0, 1, 1, 0.5f}, {1, 1, 1, 1, 0}}, false},
    };
    for (const auto& c : cases) {
        auto k = decode(sprite(c.extra));
        ASSERT_TRUE(k) << c.extra;
        EXPECT_EQ(k->color_keys, c.keys) << c.extra;
        EXPECT_EQ(k->alpha_blend, c.alpha_blend) << c.extra;
    }
    // A definition takes the curve as it is and decides the blend.
    FxMaterialDefs defs;
    // The modulate blend of the formula turns on alpha blending, although the JSON names no blend.
    defs.formulas["/M"] = FxFormula{{}, 3, false, FxBlend::Modulate};
    auto defined = decode(sprite(R"({"renderer": {"material": "/M"}, "color": {"initial": [4, 4, 4, 4]}})"), &defs);
    ASSERT_TRUE(defined);
    EXPECT_TRUE(defined->alpha_blend);
    // With a formula neither the brightness cap nor the fade applies: the last key still has 4 in
    // all channels, alpha included.
    EXPECT_EQ(defined->color_keys.back(), (Vec4Key{1, 4, 4, 4, 4}));
    EXPECT_EQ(defined->material_def->perm, 3u);
    // Normalisation of faint alphas.
    auto faint = decode(sprite(R"({"color": {"over_life": [[0, 1, 1, 1, 0.05], [1, 1, 1, 1, 0.025]]}})"));
    // The keys share one factor: 0.05 is raised to 1, a factor of 20, so 0.025 becomes 0.5 and the
    // fade keeps its shape.
    EXPECT_FLOAT_EQ(faint->color_keys[1].w, 0.5f);
}

TEST(EffectsDecode, MeshAndRibbonRenderers) {
    gs_sim::testing::ScratchRoot s("fx_decode_mesh");
    // The content is no model; decoding needs the files to exist and does not read them.
    s.write("assets/m/rock.glb", "x");
    s.write("assets/m/stone.glb", "x");
    FxMaterialDefs defs;
    defs.formulas["/M"] = FxFormula{};
    auto mesh = [&](std::string_view extra) {
        // The list holds a missing file, a number and two files that exist, so the decoder has to
        // pass over the first two and settle on `m/rock.glb`.
        EffectJson e = J(R"({"lifetime": 1, "renderer": {"type": "Mesh", "material": "/M", "mesh_glb": ["m/none.glb", 3, "m/rock.glb", "m/stone.glb"]}})");
        e.merge_patch(J(extra));
        return effects_decode_emitter(e, &defs, {}, &s.root());
    };
    auto plain = mesh("{}");
    ASSERT_TRUE(plain && plain->mesh());
    EXPECT_EQ(plain->mesh()->path, "m/rock.glb");
    EXPECT_EQ(plain->mesh()->scale_keys, (std::vector<Vec3Key>{{0, 1, 1, 1}}));
    EXPECT_TRUE(effects_mesh_file_exists(s.root(), *plain));
    // A mesh scaled to zero on all axes would show nothing and is rejected.
    EXPECT_FALSE(mesh(R"({"mesh_scale": [[0, 0, 0], [0, 0, 0], [0, 0, 0]]})"));
    auto scaled = mesh(R"({"mesh_scale": [[0, 0, 2], [0, 0, 3], [0, 0, 4]], "renderer": {"facing": 2}})");
    // The three entries give one axis each, and the last two axes change places as in the vector
    // keys: 2, 3, 4 becomes 2, 4, 3.
    EXPECT_EQ(scaled->mesh()->scale_keys[0], (Vec3Key{0, 2, 4, 3}));
    EXPECT_TRUE(scaled->mesh()->facing);
    // Tiny only when every axis of every key is.
    EXPECT_TRUE(mesh(R"({"mesh_scale": [[0, 0, 0], [0, 0, 2], [0, 0, 3]]})"));
    // Facing modes 2 and 3 turn the mesh, 1 does not.
    EXPECT_TRUE(mesh(R"({"renderer": {"facing": 3}})")->mesh()->facing);
    EXPECT_FALSE(mesh(R"({"renderer": {"facing": 1}})")->mesh()->facing);
    // Decoding succeeds even when no listed file exists. The check for the file is a separate
    // call, which lets a caller tell a missing model from a rejected emitter.
    auto missing = effects_decode_emitter(J(R"({"lifetime": 1, "renderer": {"type": "Mesh", "material": "/M", "mesh_glb": ["m/none.glb"]}})"),
                                          &defs, {}, &s.root());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(effects_mesh_file_exists(s.root(), *missing));
    // Without a definition a mesh needs a colour.
    EXPECT_FALSE(mesh(R"({"renderer": {"material": null, "texture": "/T"}})"));
    EXPECT_TRUE(mesh(R"({"renderer": {"material": null, "texture": "/T"}, "color": {"initial": [1, 1, 1, 1]}})"));
    EXPECT_TRUE(mesh(R"({"renderer": {"material": null, "texture": "/T"}, "color": {"over_life": [[0, 1, 1, 1, 1]]}})"));
    // An empty curve is no colour, so it does not rescue the mesh.
    EXPECT_FALSE(mesh(R"({"renderer": {"material": null, "texture": "/T"}, "color": {"over_life": []}})"));

    auto ribbon = decode(sprite(R"({"renderer": {"type": "Ribbon"}, "ribbon_width": [0, 0, 30]})"));
    ASSERT_TRUE(ribbon && ribbon->is_ribbon());
    // The third number of `ribbon_width` is the width and becomes one key at time 0, so it holds
    // for the whole life. With two numbers the width falls back to 10.
    EXPECT_EQ(std::get<emitter_renderer::Ribbon>(ribbon->renderer).width_keys, (std::vector<Pair2>{{0.0f, 30.0f}}));
    auto unsized = decode(sprite(R"({"renderer": {"type": "Ribbon"}, "ribbon_width": [0, 0]})"));
    EXPECT_EQ(std::get<emitter_renderer::Ribbon>(unsized->renderer).width_keys, (std::vector<Pair2>{{0.0f, 10.0f}}));
    auto thin = decode(sprite(R"({"renderer": {"type": "Ribbon"}, "ribbon_width_over_life": [[0, 4], [1, "x"]]})"));
    // The key with a mistyped width is dropped and the rest of the curve stands.
    EXPECT_EQ(std::get<emitter_renderer::Ribbon>(thin->renderer).width_keys, (std::vector<Pair2>{{0.0f, 4.0f}}));
}

TEST(EffectsGpu, SpriteApproximation) {
    // Rewrites a parsed copy in place and returns it, so the checks read JSON rather than a
    // decoded emitter.
    auto run = [](std::string_view effect, std::string_view text) {
        EffectJson e = J(text);
        effects_approximate_gpu_sprite(effect, e);
        return e;
    };
    // A lifetime stops it, unless the effect is the metal sparks preset.
    EXPECT_EQ(run("x", R"({"sim": "GPU", "lifetime": 2, "renderer": {"type": "Sprite"}})")["lifetime"], 2);
    const auto preset = run("hit_metal_sparks", R"({"sim": "GPU", "lifetime": 2, "renderer": {"type": "Mesh"}})");
    // The preset goes by the effect's name: it replaces the lifetime of 2 and applies to a mesh
    // renderer as well.
    EXPECT_FLOAT_EQ(preset["lifetime"][0].get<float>(), 0.3f);
    EXPECT_EQ(preset["gravity"], -500);
    const auto bounded = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"},
        "fixed_bounds_cm": [[-100, -100, -100], [100, 100, 100]]})");
    // Speed is a travel distance over a time, from 0.3 to 1.2 times that distance. These bounds
    // give 30 cm, so 0.3 * 30 / 0.95 = 9.47 and 1.2 * 30 / 0.95 = 37.89.
    EXPECT_FLOAT_EQ(bounded["velocity"]["speed"][0].get<float>(), 9.473684f);
    EXPECT_FLOAT_EQ(bounded["velocity"]["speed"][1].get<float>(), 37.894737f);
    EXPECT_EQ(bounded["gravity"], 0);
    const auto wide = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"}, "fixed_bounds_cm": [[-1000, 0, 0], [5, 5, 5]]})");
    // Bounds reaching 1000 cm give a distance of 400, not one ten times that of the bounds of 100.
    EXPECT_FLOAT_EQ(wide["velocity"]["speed"][1].get<float>(), 1.2f * 400.0f / 0.95f);
    // The name matches both sparks and debris. It gets the short life and small size of sparks and
    // the full gravity of debris; the shorter life also divides the speed by 0.6 instead of 0.95.
    const auto both = run("x", R"({"sim": "GPU", "name": "RockSparks", "renderer": {"type": "Sprite"}})");
    EXPECT_FLOAT_EQ(both["lifetime"][1].get<float>(), 0.9f);
    EXPECT_EQ(both["gravity"], -980);
    EXPECT_EQ(both["size"]["initial"], J("[2, 5]"));
    EXPECT_FLOAT_EQ(both["velocity"]["speed"][0].get<float>(), 0.3f * 30.0f / 0.6f);
    const auto dot = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite", "texture": "/T_Dot_rock"},
        "gpu_modules": ["DragModule"]})");
    EXPECT_EQ(dot["gravity"], -200);  // spark by texture, not debris by texture
    // The drag comes from the listed module; the emitter without that module ends with 0.
    EXPECT_EQ(dot["drag"], 2);
    EXPECT_EQ(dot["size"]["initial"], J("[0.4, 1.2]"));
    // Small bounds still move at the 30 cm floor; a gravity module pulls a
    // plain emitter down.
    const auto pulled = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"}, "fixed_bounds_cm": [[-10, 0, 0], [10, 10, 10]],
        "gpu_modules": ["Module.GravityForce"]})");
    EXPECT_FLOAT_EQ(pulled["velocity"]["speed"][0].get<float>(), 0.3f * 30.0f / 0.95f);
    EXPECT_EQ(pulled["gravity"], -980);
    EXPECT_EQ(pulled["drag"], 0);
    EXPECT_EQ(pulled["size"]["initial"], J("[8, 24]"));
    EXPECT_FLOAT_EQ(pulled["lifetime"][1].get<float>(), 1.4f);
    // Colour rules in order.
    const auto empty_curve = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"},
        "gpu_curves": {"b.ColorCurve": [], "a.Other": [[0, 1]]}})");
    // The curve is picked by its name, not by its content: an empty one is copied as it is, and no
    // fallback fills it.
    EXPECT_EQ(empty_curve["color"]["over_life"], J("[]"));
    const auto four = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"},
        "gpu_curves": {"a.ColorCurve": [[0, 1, 1, 1]], "b.ColorCurve": [[0, 1, 1, 1, 1]]},
        "color": {"alpha_multiplier": [[0, 0], [0.5, 1], "x", [1]]}})");
    // The first colour curve has four numbers per key, one too few, and the usable second curve is
    // not tried. The alpha multiplier comes next and is laid over white: [0.5, 1] becomes [0.5, 1,
    // 1, 1, 1]. Its two malformed entries are dropped.
    EXPECT_EQ(four["color"]["over_life"], J("[[0, 1, 1, 1, 0], [0.5, 1, 1, 1, 1]]"));
    const auto kept = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"}, "color": {"over_life_multiplier": 3}})");
    // A multiplier curve that is present blocks the fallback even when it is just a number, since
    // the decoder looks at that member itself.
    EXPECT_FALSE(kept["color"].contains("over_life"));
    const auto no_alpha = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"}, "color": {"alpha_multiplier": []}})");
    // Last in line is plain white fading out, used when the alpha list has no keys.
    EXPECT_EQ(no_alpha["color"]["over_life"], J("[[0, 1, 1, 1, 1], [1, 1, 1, 1, 0]]"));
    const auto odd = run("x", R"({"sim": "GPU", "renderer": {"type": "Sprite"}, "color": 7})");
    // A colour that is no object is replaced by one before the curve is written.
    EXPECT_EQ(odd["color"]["over_life"], J("[[0, 1, 1, 1, 1], [1, 1, 1, 1, 0]]"));
}

TEST(EffectsGpu, MeshApproximation) {
    // Colours are borrowed from a sibling with the same model file. The first of these has no
    // colour, the second is red.
    const EffectJson siblings = J(R"([
        {"sim": "CPU", "lifetime": 1, "renderer": {"type": "Mesh", "mesh_glb": ["a.glb"]}},
        {"sim": "CPU", "lifetime": 1, "renderer": {"type": "Mesh", "mesh_glb": ["b.glb"]}, "color": {"initial": [1, 0, 0, 1]}}])");
    auto run = [&](std::string_view text) {
        EffectJson e = J(text);
        effects_approximate_gpu_mesh(e, siblings);
        return e;
    };
    const auto lone = run(R"({"sim": "GPU", "renderer": {"type": "Mesh", "mesh_glb": ["c.glb"]}, "gpu_modules": ["AddVelocity"]})");
    // No sibling uses `c.glb`, so the default colour is taken.
    EXPECT_EQ(lone["color"], effects_default_mesh_color());
    // The velocity module is what gives it speed; the emitter without modules below gets 0 to 0.
    EXPECT_EQ(lone["velocity"]["speed"], J("[50, 150]"));
    EXPECT_EQ(lone["velocity"]["cone"]["max_angle_deg"], 30);
    EXPECT_EQ(lone["lifetime"], J("[0.8, 1.2]"));
    EXPECT_EQ(lone["spawn_radius_cm"], 150);
    EXPECT_EQ(lone["mesh_scale"], J("[[1, 1, 1], [1, 1, 1], [1, 1, 1]]"));
    // A lifetime of its own leaves it as it is.
    const auto timed = run(R"({"sim": "GPU", "lifetime": 2, "renderer": {"type": "Mesh", "mesh_glb": ["c.glb"]}})");
    EXPECT_FALSE(timed.contains("mesh_scale"));
    EXPECT_EQ(timed["lifetime"], 2);
    EXPECT_EQ(lone["mesh_scale_over_life"], J("[[0.0, 1.0, 1.0, 1.0], [1.0, 1.0, 1.0, 1.0]]"));
    const auto nulled = run(R"({"sim": "GPU", "renderer": {"type": "Mesh", "mesh_glb": ["a.glb"]},
        "gpu_curves": {"s": [[0, 0], [0.5, 2], [1, 0]]}})");
    // A sibling with the same model was found but has no colour, and that absence is copied as
    // null. The default is for models without a sibling.
    EXPECT_TRUE(nulled["color"].is_null());
    // The scale follows the curve's three keys instead of the constant default of two.
    EXPECT_EQ(nulled["mesh_scale_over_life"].size(), 3u);
    EXPECT_EQ(nulled["velocity"]["speed"], J("[0, 0]"));
    EXPECT_EQ(run(R"({"sim": "GPU", "renderer": {"type": "Mesh", "mesh_glb": ["b.glb"]}})")["color"]["initial"], J("[1, 0, 0, 1]"));
}

TEST(EffectsLibrary, LoadingFixture) {
    gs_sim::testing::ScratchRoot s("fx_library_full");
    s.write("assets/m/rock.glb", "x");
    // `a_fx` covers disabled emitters, duplicate names, hue borrowing and events; the effects
    // after it cover the ways an effect can end up empty or without its model.
    const EffectJson doc = J(R"({
        "b_fx": {"emitters": [{"name": "s", "lifetime": 1, "renderer": {"type": "Sprite", "texture": "/T"}}]},
        "a_fx": {"emitters": [
            {"name": "gone", "enabled": false},
            {"name": "src", "lifetime": 1, "renderer": {"type": "Sprite", "texture": "/T"},
             "color": {"over_life": [[0, 2, 1, 0, 1]]}},
            {"name": "src", "lifetime": 1, "renderer": {"type": "Sprite", "texture": "/T"}},
            {"name": "grey", "sim": "GPU", "renderer": {"type": "Sprite", "texture": "/T"},
             "gpu_curves": {"x.ColorCurve": [[0, 1, 1, 1, 1], [1, 0.5, 0.5, 0.5, 0]]}},
            {"name": "user", "lifetime": 1, "renderer": {"type": "Sprite", "texture": "/T"},
             "spawn": {"events": [{"mode": 1, "source_event": "DeathEvent", "source_emitter": "src"},
                                  {"mode": 1, "source_event": "LocationEvent", "source_emitter": "gone"},
                                  {"mode": 1, "source_event": "LocationEvent", "source_emitter": "user"}]}}]},
        "off_fx": {"emitters": [{"enabled": false}]},
        "mesh_fx": {"emitters": [{"renderer": {"type": "Mesh", "mesh_glb": ["m/none.glb"]}}]},
        "str_fx": {"emitters": [{"renderer": {"type": "Mesh", "mesh_glb": "m/rock.glb"}}]},
        "ok_fx": {"emitters": [{"renderer": {"type": "Mesh", "mesh_glb": ["m/rock.glb"]}}]},
        "one_of_two_fx": {"emitters": [{"renderer": {"type": "Mesh", "mesh_glb": ["m/rock.glb", "m/none.glb"]}}]}})");
    auto lib = effects_library_from(doc, nullptr, effects_library_steps(s.root(), {}), s.root());
    // Left are `a_fx` and `b_fx`. `off_fx` has no enabled emitter, and the mesh effects have no
    // usable model, or no lifetime and colour.
    EXPECT_EQ(lib.effects.size(), 2u);
    const auto& a = lib.effects.at("a_fx");
    // The disabled emitter is removed before the indices are given out: the two `src` are 0 and 1,
    // `grey` is 2 and `user` is 3.
    ASSERT_EQ(a.size(), 4u);
    // Role 2 marks a source of death events and role 1 a source of location events. A duplicate
    // name resolves to its first holder, so the second `src` has no role.
    EXPECT_EQ(a[0].event_source_roles, 2);
    EXPECT_EQ(a[1].event_source_roles, 0);
    EXPECT_EQ(a[3].event_source_roles, 1);
    // The event that names the disabled emitter is dropped, since it has no source left.
    ASSERT_EQ(a[3].event_spawns.size(), 2u);
    EXPECT_EQ(a[3].event_spawns[0].source_index, 0u);
    // An emitter may spawn from its own events: `user` points at itself.
    EXPECT_EQ(a[3].event_spawns[1].source_index, 3u);
    // The grey approximated emitter takes the first one's hue.
    EXPECT_TRUE(a[2].gpu_without_lifetime);
    // The start colour (2, 1, 0) is brought to a peak of 1, giving (1, 0.5, 0), and multiplies the
    // grey keys: 0.5 becomes (0.5, 0.25, 0). The alphas stay.
    EXPECT_EQ(a[2].color_keys[0], (Vec4Key{0, 1, 0.5f, 0, 1}));
    EXPECT_EQ(a[2].color_keys[1], (Vec4Key{1, 0.5f, 0.25f, 0, 0}));
    // A model given as a plain string instead of a list counts as missing even though the file
    // exists. One existing file out of two is enough not to be listed.
    EXPECT_EQ(lib.missing_mesh_effects, (std::set<std::string, std::less<>>{"mesh_fx", "str_fx"}));
    // A document whose top level is not an object gives an empty library rather than an error.
    EXPECT_TRUE(effects_library_from(J("[1, 2]"), nullptr, effects_library_steps(s.root(), {}), s.root()).effects.empty());
}

TEST(EffectsLibrary, StartColour) {
    EmitterDef e;
    // Without keys the start colour is white.
    EXPECT_EQ(effects_start_color(e), glm::vec4(1));
    e.color_keys = {{-1, 0, 0, 0, 0}, {1, 2, 2, 2, 2}};
    // Time 0 lies halfway between the keys at -1 and 1, so the value is the mean of 0 and 2.
    EXPECT_EQ(effects_start_color(e), glm::vec4(1));
    e.color_keys = {{-2, 0, 0, 0, 0}, {-1, 3, 3, 3, 3}};
    // All keys lie before time 0, so the last one holds.
    EXPECT_EQ(effects_start_color(e), glm::vec4(3));

    // The hue that grey approximated emitters borrow: lights, the approximated
    // ones themselves and emitters too dark to tint anything are no
    // candidates; among equally bright ones the later wins.
    auto coloured = [](glm::vec4 c, bool light = false) {
        EmitterDef d;
        d.color_keys = {{0, c.r, c.g, c.b, c.a}};
        d.light = light;
        return d;
    };
    // In order: a light, the approximated grey one, one too dark at 0.04, then green and blue at
    // the same brightness.
    const std::vector<EmitterDef> list{coloured({1, 0, 0, 1}, true), coloured({0.5f, 0.5f, 0.5f, 1}),
                                       coloured({0.04f, 0.04f, 0.04f, 1}), coloured({0, 0.6f, 0, 1}),
                                       coloured({0, 0, 0.6f, 1})};
    // These are positions in the list, so they have to match its order.
    const std::vector<std::size_t> approximated{1};
    EXPECT_EQ(effects_first_start_color(list, approximated), glm::vec4(0, 0.6f, 0, 1));
    EXPECT_EQ(effects_brightest_start_color(list, approximated), glm::vec4(0, 0, 0.6f, 1));
    // The three that are left are all ruled out, so there is no hue to borrow.
    EXPECT_FALSE(effects_first_start_color({list[0], list[1], list[2]}, approximated));
}

}  // namespace
}  // namespace gs_client
