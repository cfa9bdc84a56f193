/*
 * Checks the effect materials from debug text to renderer input: parsing the debug view, building
 * a material, choosing shader defines, composing a program per key, and loading definitions from a
 * data root. A material is built first and then handed to fx_material_custom together with an
 * FxShaders, which carries the module text and a running count of compositions, so the calls in
 * that test depend on their order. The loading tests write files into a scratch root, start a
 * LogLines, load, and then compare both the returned definitions and the captured lines.
 */
#include "gs_client/effects/fx_material.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "../../gs_sim/asset_fixture.hpp"
#include "../client_fixture.hpp"
#include "whorl/gfx/shader_library.hpp"

namespace gs_client {
namespace {

using Tex = std::optional<whorl::Handle<whorl::Texture>>;

// The rows accept at most one leading plus and then decimal digits that fit 32 bits; other text
// gives view 0. So 4294967295 is kept whole, while 4294967296 gives 0 instead of wrapping or
// clamping.
TEST(FxDebugView, TextTable) {
    struct Case {
        std::optional<std::string_view> text;
        std::uint32_t view;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {"", 0},        {"3", 3},     {"+3", 3},         {"-3", 0},  {" 3", 0},
        {"3 ", 0},         {"3.0", 0},     {"9", 9},     {"4294967295", 4294967295u}, {"4294967296", 0},
        {"+", 0},          {"++3", 0},     {"0x3", 0},   {"007", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fx_debug_view_parse(c.text), c.view) << (c.text ? std::string(*c.text) : "unset");
    }
}

// GS_FX_DEBUG belongs to the whole process, so it is unset before the end. The differing results
// also show that it is read afresh on a call and not cached from the first one.
TEST(FxMaterialNew, ConstructorFieldsAndEnvironment) {
    std::vector<Tex> textures;
    // Ids 10 to 17 make the slots distinguishable: slot 5 must hold 15, and 16 and 17 must vanish.
    for (std::uint64_t i = 0; i < 8; ++i) textures.emplace_back(whorl::Handle<whorl::Texture>::weak({10 + i}));
    // An emptied slot reads back as index 0 below; the images after it must not move down to fill
    // it.
    textures[1].reset();
    ::setenv("GS_FX_DEBUG", "+3", 1);
    FxMaterial m = fx_material_new(1, 7, 0b0101, textures);
    // The images in their slots, an empty slot left empty, those past the six slots dropped.
    ASSERT_EQ(m.tex.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(m.tex[i].id().index, i == 1 ? 0u : 10 + i) << i;
    EXPECT_EQ(m.params.tint, glm::vec4(1.0f));
    // The flags hold the blend byte (1), the debug view (3, from "+3"), the bits 0b0101 passed in
    // (5), and 0.
    EXPECT_EQ(m.params.flags, glm::u32vec4(1, 3, 5, 0));
    EXPECT_EQ(m.blend, FxBlend::Additive);
    EXPECT_EQ(m.perm, 7u);
    EXPECT_FALSE(m.lit);
    // Without a formula the variable is not read.
    FxMaterial plain = fx_material_new(2, 0, 0, {});
    // The variable still holds "+3" here, so the 0 in the second place comes from permutation 0
    // and not from an unset variable.
    EXPECT_EQ(plain.params.flags, glm::u32vec4(2, 0, 0, 0));
    ::setenv("GS_FX_DEBUG", "3.0", 1);
    EXPECT_EQ(fx_material_new(0, 5, 0, {}).params.flags.y, 0u);
    ::unsetenv("GS_FX_DEBUG");
    EXPECT_EQ(fx_material_new(0, 5, 0, {}).params.flags.y, 0u);
    // An unknown blend byte draws as alpha.
    EXPECT_EQ(fx_material_new(7, 0, 0, {}).blend, FxBlend::Alpha);
}

TEST(FxMaterialSpecialise, DefinesOnlyWithAFormula) {
    // Lit is true in this key, yet permutation 0 gives no defines at all, not even FX_LIT.
    EXPECT_TRUE(fx_shader_defines({FxBlend::Alpha, 0, true}).empty());
    auto d = fx_shader_defines({FxBlend::Additive, 12, true});
    EXPECT_EQ(d.at("FX_PERM"), "12");
    EXPECT_TRUE(d.contains("FX_EXACT"));
    EXPECT_TRUE(d.contains("FX_LIT"));
    EXPECT_FALSE(fx_shader_defines({FxBlend::Additive, 12, false}).contains("FX_LIT"));
    const auto& a = fx_vertex_attributes();
    ASSERT_EQ(a.size(), 10u);
    // An attribute's place in the list is its shader location, so inserting or reordering entries
    // shifts the locations.
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(a[i].location, i);
    // The ids the particle meshes write their arrays under.
    const std::uint64_t ids[] = {0, 2, 3, 5, kFxDynId, kFxMiscId, 1, kFxDyn1Id, kFxDyn2Id, kFxDyn3Id};
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(a[i].id, ids[i]) << a[i].name;
    EXPECT_EQ(a[4].name, "FxDyn");
    // The literal pins the value itself: comparing with kFxDynId alone would still pass if the
    // constant changed along with the list.
    EXPECT_EQ(a[4].id, 0x2B922D35u);
    EXPECT_EQ(a[6].name, "Vertex_Normal");
    EXPECT_EQ(a[9].id, 0x2B922D39u);
}

TEST(FxMaterialCustom, ProgramPerKeyAndPlainFallback) {
    // One cache serves the whole test, so the composition count adds up over the steps below.
    FxShaders shaders;
    // Permutation 3 has a usable body; the others reach a field that does not resolve, which gives
    // permutation 4 its failure path.
    shaders.module = "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                     "#if FX_PERM == 3\n"
                     "    return vec4<f32>(i.color.rgb, 1.0);\n"
                     "#else\n"
                     "    return i.nothing_here;\n"
                     "#endif\n"
                     "}\n";
    FxMaterial a = fx_material_new_with_debug(1, 0, 0, {}, 0);
    // A debug view shows only through a translated formula.
    EXPECT_EQ(fx_material_new_with_debug(1, 0, 0, {}, 5).params.flags[1], 0u);
    EXPECT_EQ(fx_material_new_with_debug(1, 3, 0, {}, 5).params.flags[1], 5u);
    a.params.tint = glm::vec4(0.5f, 0.25f, 1.0f, 0.75f);
    auto ca = fx_material_custom(shaders, a);
    EXPECT_EQ(ca.params[0], a.params.tint);
    EXPECT_FALSE(ca.cull_back_faces);
    EXPECT_EQ(ca.blend, whorl::gfx::CustomBlend::Additive);
    // No images were given, yet the six slots are still there.
    EXPECT_EQ(ca.textures.size(), 6u);
    // FX_EXACT is defined when there is a formula, so its absence from the text marks the plain
    // look.
    EXPECT_EQ(ca.fragment.find("FX_EXACT"), std::string::npos);
    // A second material of the key composes nothing new.
    fx_material_custom(shaders, fx_material_new_with_debug(1, 0, 0, {}, 0));
    EXPECT_EQ(shaders.compositions, 1u);
    // Nor does a lit one without a formula: there is no formula to light.
    FxMaterial lit_plain = fx_material_new_with_debug(1, 0, 0, {}, 0);
    lit_plain.lit = true;
    fx_material_custom(shaders, lit_plain);
    EXPECT_EQ(shaders.compositions, 1u);
    EXPECT_FALSE(fx_shaders_has_formula(shaders, 0));
    // A translated permutation carries its defines.
    FxMaterial f = fx_material_new_with_debug(0, 3, 0, {}, 0);
    f.lit = false;
    auto cf = fx_material_custom(shaders, f);
    EXPECT_NE(cf.fragment.find("#define FX_PERM 3"), std::string::npos);
    EXPECT_TRUE(fx_shaders_has_formula(shaders, 3));
    // Perm 4 does not translate: plain look, sharing the alpha plain program.
    testing::LogLines lines;
    auto cu = fx_material_custom(shaders, fx_material_new_with_debug(0, 4, 0, {}, 0));
    EXPECT_EQ(cu.fragment.find("FX_EXACT"), std::string::npos);
    EXPECT_FALSE(fx_shaders_has_formula(shaders, 4));
    // Counted after both the build and the query, so the two together give one warning, not one
    // each.
    EXPECT_EQ(lines.matching("effect formula 4 not translated").size(), 1u);
    // The second parameter is the integer flags turned to floats: blend 0, view 0, bits 0, and 0.
    EXPECT_EQ(cu.params[1], glm::vec4(0, 0, 0, 0));
}

// The material's stages are composed before the renderer knows the camera:
// the depth copy's reading must survive that composition, to be chosen when
// the renderer composes the program again with DEPTH_PREPASS (a camera with a
// copy) or without. Decided too early, a soft fade never sees the floor.
TEST(FxMaterialCustom, DepthCopyLeftToTheRenderer) {
    FxShaders shaders;
    shaders.module = "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                     "    return vec4<f32>(i.color.rgb, i.depth_delta);\n"
                     "}\n";
    const auto lib = whorl::gfx::ShaderLibrary::with_builtins();
    // Permutation 0 covers the plain look and 3 a translated formula; both have to keep the choice
    // open.
    for (const std::uint32_t perm : {0u, 3u}) {
        const auto c = fx_material_custom(shaders, fx_material_new_with_debug(0, perm, 0, {}, 0));
        // The same fragment text is composed twice with only the define differing. Had the first
        // composition already settled the condition, the two results could not differ in t_depth.
        auto copied = lib.compose(c.fragment, {{"DEPTH_PREPASS", "1"}});
        auto plain = lib.compose(c.fragment, {});
        ASSERT_TRUE(copied && plain) << perm;
        // GLSL wants the version directive ahead of other code, so added defines have to land
        // after it.
        EXPECT_TRUE(copied->starts_with("#version 330 core\n")) << perm;
        EXPECT_NE(copied->find("uniform sampler2D t_depth;"), std::string::npos) << perm;
        EXPECT_EQ(plain->find("t_depth"), std::string::npos) << perm;
        // The plain look need only declare the sampler; the formula reads depth_delta and so must
        // really sample it.
        if (perm != 0) {
            EXPECT_NE(copied->find("texture(t_depth"), std::string::npos);
            EXPECT_NE(copied->find("#define FX_PERM 3"), std::string::npos);
            EXPECT_NE(plain->find("#define FX_PERM 3"), std::string::npos);
        }
    }
}

TEST(FxMaterialDefinitions, EntryTable) {
    gs_sim::testing::ScratchRoot s("fx_defs");
    // The content is no real image; the file only has to exist for the path to count.
    s.write("assets/tex/dot.png", "x");
    s.write("assets/generated/effects/fx_perms.wgsl", "// perms\n");
    s.write("recovered/effects/fx_materials.json", R"({"materials": {
        "skip_both": {"skip": "uses refraction", "perm": 3},
        "skip_not_text": {"skip": true, "perm": 5},
        "zero": {"perm": 0},
        "neg": {"perm": -1},
        "frac": {"perm": 2.5},
        "big": {"perm": 4294967301, "blend": "Additive"},
        "lower": {"perm": 6, "blend": "additive"},
        "mod": {"perm": 7, "blend": "Modulate", "lit": true,
                "textures": ["text", 4, {"path": "tex/dot.png", "srgb": false, "clamp": true},
                             {"path": "../outside.png"}, {"path": "tex/odd.png", "srgb": 0, "clamp": 1}]},
        "shared": {"perm": 8, "textures": [{"path": "tex/dot.png", "srgb": false, "clamp": true}, {"path": 7}]},
        "scene": {"skip": "needs scene colour"},
        "scene_cap": {"skip": "Refraction, Scene Colour, scene color"}
    }})");
    testing::LogLines lines;
    auto d = fx_material_load_definitions(nullptr, s.root());
    EXPECT_EQ(d.shaders, (std::vector<std::string>{"gs_client::fx_common", "generated/effects/fx_perms.wgsl"}));
    EXPECT_EQ(d.module, "// perms\n");
    // A skip reason given as text wins over a valid permutation. In the next entry skip is true,
    // which is not text, so it is ignored and permutation 5 stands.
    EXPECT_TRUE(d.skipped.contains("skip_both"));
    EXPECT_FALSE(d.formulas.contains("skip_both"));
    EXPECT_EQ(d.formulas.at("skip_not_text").perm, 5u);
    EXPECT_EQ(d.formulas.at("zero").perm, 0u);
    EXPECT_FALSE(d.formulas.contains("neg"));
    EXPECT_FALSE(d.formulas.contains("frac"));
    // Only the low 32 bits are kept: 4294967301 is 4294967296 + 5, hence 5. Negative and
    // fractional numbers drop the entry instead.
    EXPECT_EQ(d.formulas.at("big").perm, 5u);
    EXPECT_EQ(d.formulas.at("big").blend, FxBlend::Additive);
    // Blend names are matched by exact case, so "additive" falls back to alpha.
    EXPECT_EQ(d.formulas.at("lower").blend, FxBlend::Alpha);
    const auto& mod = d.formulas.at("mod");
    EXPECT_EQ(mod.blend, FxBlend::Modulate);
    EXPECT_TRUE(mod.lit);
    // Unusable entries keep their place as empty textures, so later images stay in their slots.
    ASSERT_EQ(mod.textures.size(), 5u);
    EXPECT_EQ(mod.textures[0], (FxTexture{"", true, false}));
    EXPECT_EQ(mod.textures[1], (FxTexture{"", true, false}));
    EXPECT_EQ(mod.textures[2], (FxTexture{"tex/dot.png", false, true}));
    // Flags left out or not true/false: sRGB, repeating.
    EXPECT_EQ(mod.textures[3], (FxTexture{"../outside.png", true, false}));
    EXPECT_EQ(mod.textures[4], (FxTexture{"tex/odd.png", true, false}));
    // A path that is not text: none.
    EXPECT_EQ(d.formulas.at("shared").textures.at(1), (FxTexture{"", true, false}));
    // One existing path shared by two formulas loads once; "..", empty: none.
    EXPECT_EQ(d.texture_handles.size(), 1u);
    EXPECT_FALSE(assets_load_image_if_exists(nullptr, s.root(), {"../outside.png", true, false}));
    // The skip text decides, by exact case and spelling: "refraction" or "scene colour" match,
    // while "Refraction", "Scene Colour" and "scene color" do not.
    EXPECT_TRUE(fx_material_needs_scene(d, "skip_both"));
    EXPECT_TRUE(fx_material_needs_scene(d, "scene"));
    EXPECT_FALSE(fx_material_needs_scene(d, "scene_cap"));
    EXPECT_FALSE(fx_material_needs_scene(d, "unknown"));
    // The six are skip_not_text, zero, big, lower, mod and shared; the three are the entries with
    // a text reason. The entries neg and frac count in neither number.
    EXPECT_EQ(lines.matching("effect materials: 6 formulas, 3 left out").size(), 1u);
    const auto st = fx_texture_settings({"a.png", false, true});
    EXPECT_FALSE(st.srgb);
    EXPECT_TRUE(st.mipmaps);
    using whorl::ImageAddress, whorl::ImageFilter;
    // Clamping applies to all three axes, and the colour space flag leaves the filters alone.
    EXPECT_EQ(st.sampler, (whorl::ImageSampler{ImageFilter::Linear, ImageFilter::Linear, ImageFilter::Linear,
                                               ImageAddress::ClampToEdge, ImageAddress::ClampToEdge,
                                               ImageAddress::ClampToEdge, 0.0f, 32.0f, 1}));
    EXPECT_EQ(st.sampler.address_u, whorl::ImageAddress::ClampToEdge);
    EXPECT_EQ(st.sampler.address_w, whorl::ImageAddress::ClampToEdge);
    EXPECT_EQ(fx_texture_settings({"a.png", true, false}).sampler.address_v, whorl::ImageAddress::Repeat);
}

// The blocks share one root and change its files step by step, so their order matters.
TEST(FxMaterialDefinitions, MissingPieces) {
    gs_sim::testing::ScratchRoot s("fx_defs_missing");
    // Without the definitions the module is not read at all: a folder in its
    // place goes unmentioned.
    std::filesystem::create_directories(s.path / "assets/generated/effects/fx_perms.wgsl");
    {
        testing::LogLines lines;
        auto d = fx_material_load_definitions(nullptr, s.root());
        EXPECT_EQ(d.shaders.size(), 1u);
        EXPECT_EQ(lines.matching("effects keep the stand-in look").size(), 1u);
        // Warnings that name a file start its path with "_data", so zero matches means the folder
        // was not reported.
        EXPECT_EQ(lines.matching("_data").size(), 0u);
    }
    // This makes the module truly absent for the next block and frees its path for the file
    // written later.
    std::filesystem::remove(s.path / "assets/generated/effects/fx_perms.wgsl");
    s.write("recovered/effects/fx_materials.json", R"({"materials": {"a": {"perm": 1}}})");
    {
        testing::LogLines lines;
        auto d = fx_material_load_definitions(nullptr, s.root());
        // Valid definitions are dropped as a whole when the module is absent, and they do not
        // count as skipped either.
        EXPECT_TRUE(d.formulas.empty());
        EXPECT_TRUE(d.skipped.empty());
        EXPECT_EQ(lines.matching("stand-in look").size(), 1u);
        EXPECT_EQ(lines.matching("effect materials:").size(), 0u);
    }
    s.write("assets/generated/effects/fx_perms.wgsl", "//\n");
    s.write("recovered/effects/fx_materials.json", R"({"other": 1})");
    {
        testing::LogLines lines;
        auto d = fx_material_load_definitions(nullptr, s.root());
        // Valid JSON without "materials" is an empty set, not a failure: the module is still
        // listed and the summary line still appears.
        EXPECT_EQ(d.shaders.size(), 2u);
        EXPECT_EQ(lines.matching("effect materials: 0 formulas, 0 left out").size(), 1u);
    }
    s.write("recovered/effects/fx_materials.json", R"({"materials": )");
    {
        testing::LogLines lines;
        auto d = fx_material_load_definitions(nullptr, s.root());
        // The module on disk is still good, but broken definitions alone are enough to leave just
        // the common shader.
        EXPECT_EQ(d.shaders.size(), 1u);
        EXPECT_EQ(lines.matching("not valid JSON").size(), 1u);
    }
}

// A file that is there but unusable is named under the data root with the
// reason, and the effects keep the stand-in look: a folder or FIFO in place
// of either file, a formula module cut short.
TEST(FxMaterialDefinitions, AnUnusableFileIsNamedWithTheReason) {
    const std::string materials = "recovered/effects/fx_materials.json";
    const std::string module = "assets/generated/effects/fx_perms.wgsl";
    const std::string whole = "#if FX_PERM == 1\nfn fx_material(i: FxIn) -> vec4<f32> {\n    return i.color;\n}\n#endif\n";
    struct Case {
        // An empty folder or fifo means none is made; an empty module_text means no module file is
        // written.
        std::string folder, fifo, module_text, warning;
    };
    const Case cases[] = {
        {materials, "", whole, "_data/" + materials + ": Is a directory"},
        {"", module, "", "_data/" + module + ": not a regular file (a FIFO)"},
        {"", "", whole.substr(0, 70),
         "_data/" + module + ": cut short: the text ends inside the block opened at line 2"},
    };
    for (const auto& c : cases) {
        gs_sim::testing::ScratchRoot s("fx_defs_unusable");
        // Good definitions are needed in the other cases, since the module is not looked at
        // without them.
        if (c.folder != materials) s.write(materials, R"({"materials": {"a": {"perm": 1}}})");
        if (!c.folder.empty()) std::filesystem::create_directories(s.path / c.folder);
        if (!c.fifo.empty()) {
            std::filesystem::create_directories((s.path / c.fifo).parent_path());
            ASSERT_EQ(::mkfifo((s.path / c.fifo).c_str(), 0644), 0);
        } else if (!c.module_text.empty()) {
            s.write(module, c.module_text);
        }
        testing::LogLines lines;
        auto d = fx_material_load_definitions(nullptr, s.root());
        EXPECT_EQ(d.shaders.size(), 1u) << c.warning;
        EXPECT_TRUE(d.formulas.empty()) << c.warning;
        EXPECT_EQ(lines.matching(c.warning + "; effects keep the stand-in look").size(), 1u) << c.warning;
        // The line naming the file replaces the general one: a second line about the look would
        // make this count 2.
        EXPECT_EQ(lines.matching("stand-in look").size(), 1u) << c.warning;
    }
}

}  // namespace
}  // namespace gs_client
