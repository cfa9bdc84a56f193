#include "whorl/gfx/fx_translate.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fx_fixture.hpp"

using namespace whorl::gfx;

namespace {

TEST(FxTranslate, TheCommonTextTurnsGlDepthIntoTheFormulasDepth) {
    // GL keeps 1 as far, the formulas 0: the helper flips it (the GL tests compile this text).
    std::string common(fx_common_glsl());
    EXPECT_NE(common.find("float fx_depth_from_gl(float gl_depth) { return 1.0 - gl_depth; }"), std::string::npos);
}

TEST(FxTranslate, APermutationBecomesGlslFunctions) {
    auto out = translate_fx_permutation(fx_fixture::kModule, 1);
    ASSERT_TRUE(out) << fx_untranslated_warning(1, out.error());
    const std::string& s = *out;
    for (const char* want : {"vec3 fx_scale(vec3 v_, float k_);", "vec4 fx_material(FxIn i_) {",
                             "texture(fx_tex_a, i_.uv_a)", "vec4 t_ =", "vec3 c_ = fx_scale(t_.rgb, 0.5)",
                             "mat3 m_ = mat3(", "fx_view(i_, uint(106u)).xyz", "} else if (",
                             "bvec3 flag_ = lessThan(c_, vec3(2.0))", "int n_ = 2;", "float(n_)",
                             "mix(vec3(0.0), c_, flag_)", "(((i_.color.a > 0.5)) ? (1.0) : (c_.x))"}) {
        EXPECT_NE(s.find(want), std::string::npos) << want << "\n" << s;
    }
}

TEST(FxTranslate, AnUnknownConstructFailsOnlyItsPermutationAndNamesTheLine) {
    struct Case {
        std::uint32_t perm;
        const char* construct;
        std::size_t line;
    };
    const Case cases[] = {{3, "mystery()", fx_fixture::kMysteryLine},
                          {4, ".q", fx_fixture::kSwizzleLine},
                          {6, "break outside a loop", fx_fixture::kLoneBreakLine},
                          {7, "switch", fx_fixture::kSwitchLine},
                          {9, "no fx_material for this permutation", fx_fixture::kWholeModule}};
    for (const auto& c : cases) {
        auto out = translate_fx_permutation(fx_fixture::kModule, c.perm);
        ASSERT_FALSE(out) << c.perm;
        EXPECT_EQ(out.error().construct, c.construct) << c.perm;
        EXPECT_EQ(out.error().line, c.line) << c.perm;
    }
    auto bad = translate_fx_permutation(fx_fixture::kModule, 7);
    EXPECT_EQ(fx_untranslated_warning(7, bad.error()),
              fmt::format("effect formula 7 not translated: switch at line {}", fx_fixture::kSwitchLine));
    EXPECT_TRUE(translate_fx_permutation(fx_fixture::kModule, 1));
}

// Formulas compiled from the source shaders loop: `for` with each clause
// optional (its variable lives in the loop), `while`, `loop`, `break` and
// `continue` become their GLSL forms.
TEST(FxTranslate, LoopsBecomeGlslLoops) {
    auto counted = translate_fx_permutation(fx_fixture::kModule, 2);
    ASSERT_TRUE(counted) << fx_untranslated_warning(2, counted.error());
    EXPECT_NE(counted->find("for (int k_ = 0; (k_ < 4); k_++) {\n        s_ += 1.0;\n    }"), std::string::npos)
        << *counted;
    auto forms = translate_fx_permutation(fx_fixture::kModule, 5);
    ASSERT_TRUE(forms) << fx_untranslated_warning(5, forms.error());
    for (const char* want : {"for (n_ = 1;; n_ += 1) {", "break;", "while ((s_ < 2.0)) {", "continue;",
                             "for (;;) {\n        s_ = (s_ * 0.5);", "for (;;) {\n        return vec4(s_);"}) {
        EXPECT_NE(forms->find(want), std::string::npos) << want << "\n" << *forms;
    }
    // The loop's variable is gone after it; a condition must be a bool.
    const auto module = [](const std::string& body) {
        return "#if FX_PERM == 1\nfn fx_material(i: FxIn) -> vec4<f32> {\n" + body + "\n}\n#endif\n";
    };
    auto after = translate_fx_permutation(module("for (var k = 0; k < 2; k++) { }\nreturn vec4f(f32(k));"), 1);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().line, 4u);
    auto number = translate_fx_permutation(module("while 1.0 { }\nreturn vec4f(0.0);"), 1);
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().construct, "loop on a non-bool");
}

// The translator recurses as brackets, signs, blocks and else-ifs nest: a
// module nesting thousands deep (a fuzzed one ran the stack out) fails its
// permutation with a reason, and a deep but sane formula still translates.
TEST(FxTranslate, NestingPastTheLimitFailsThePermutation) {
    const auto module = [](const std::string& body) {
        return "#if FX_PERM == 1\nfn fx_material(i: FxIn) -> vec4<f32> {\n" + body + "\n}\n#endif\n";
    };
    const auto times = [](const char* s, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += s;
        return out;
    };
    const std::string too_deep[] = {
        "return vec4f(" + times("(", 5000) + "1.0" + times(")", 5000) + ");",
        "return vec4f(" + times("- ", 5000) + "1.0);",
        times("{", 5000) + times("}", 5000) + " return vec4f(1.0);",
        "var c = 0.0; if (c > 1.0) { c = 1.0; }" + times(" else if (c > 1.0) { c = 1.0; }", 5000) +
            " return vec4f(c);",
    };
    for (const auto& body : too_deep) {
        auto out = translate_fx_permutation(module(body), 1);
        ASSERT_FALSE(out) << body.substr(0, 60);
        EXPECT_EQ(out.error().construct, "nesting deeper than 200") << body.substr(0, 60);
    }
    auto sane = translate_fx_permutation(module("return vec4f(" + times("(", 150) + "1.0" + times(")", 150) + ");"), 1);
    EXPECT_TRUE(sane) << sane.error().construct;
}

// A module cut off while it was written ends inside a block or an `#if`; the
// whole fixture and one cut between items are whole.
TEST(FxTranslate, AModuleCutShortIsToldApart) {
    const std::string module = fx_fixture::kModule;
    auto cut_at = [&](std::string_view marker) { return module.substr(0, module.find(marker)); };
    // The line of `marker`, counted from 1.
    auto line_of = [&](std::string_view marker) {
        const auto at = module.find(marker);
        return 1 + static_cast<std::size_t>(std::count(module.begin(), module.begin() + static_cast<long>(at), '\n'));
    };
    EXPECT_EQ(fx_module_cut_short(module), std::nullopt);
    EXPECT_EQ(fx_module_cut_short(cut_at("#if FX_PERM == 2")), std::nullopt);
    EXPECT_EQ(fx_module_cut_short(""), std::nullopt);
    EXPECT_EQ(fx_module_cut_short(cut_at("    c = m * c;")),
              fmt::format("cut short: the text ends inside the block opened at line {}",
                          line_of("fn fx_material(i: FxIn) -> vec4<f32> {\n    let t")));
    EXPECT_EQ(fx_module_cut_short(cut_at("        s += 1.0;")),
              fmt::format("cut short: the text ends inside the block opened at line {}",
                          line_of("    for (var k")));
    const std::string open_if = cut_at("#if FX_PERM == 2") + "#if FX_PERM == 2\n// nothing yet\n";
    EXPECT_EQ(fx_module_cut_short(open_if),
              fmt::format("cut short: the #if at line {} has no #endif", line_of("#if FX_PERM == 2")));
    // Braces in comments do not count; a comment left open is a cut too.
    EXPECT_EQ(fx_module_cut_short("// {\nfn f() -> f32 { return 1.0; } // }\n/* { */\n"), std::nullopt);
    EXPECT_EQ(fx_module_cut_short("fn f() -> f32 { return 1.0; }\n/* notes\n{ and"),
              "cut short: the text ends inside the comment opened at line 2");
}

}  // namespace
