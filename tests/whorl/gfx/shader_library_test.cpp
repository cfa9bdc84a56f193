/*
 * Composes small shader sources through a library that starts with the built-in modules, then
 * checks the resulting text and the error messages. Modules are added by name first; a composed
 * source pulls them in through its import lines and has its conditions settled on the way. One
 * test reads a single successful output in several ways, the other runs a table of sources that
 * must fail.
 */
#include "whorl/gfx/shader_library.hpp"

#include <gtest/gtest.h>

using namespace whorl::gfx;

namespace {

TEST(ShaderLibrary, ImportsOnceDefinesAndConditions) {
    ShaderLibrary lib = ShaderLibrary::with_builtins();
    lib.add("app::a", "float a() { return 1.0; }\n");
    lib.add("app::b", "#import app::a\nfloat b() { return a(); }\n");
    auto out = lib.compose(
        "#version 330 core\n#import app::b\n#import app::a\n#define MODE 2\n"
        "#ifdef SKINNED\nskinned\n#else\nrigid\n#endif\n"
        "#if MODE == 2\nmode_two\n#endif\n#if MODE != 2\nnot_two\n#endif\n"
        "#ifndef FOG\n#if QUALITY == 1\nlow\n#else\nhigh\n#endif\n#endif\n",
        {{"SKINNED", "1"}, {"QUALITY", "1"}});
    ASSERT_TRUE(out) << out.error().message();
    const std::string& s = *out;
    // A search with rfind from position 0 can match only at the very start, so this pins the head
    // of the text. The passed defines follow the version line with QUALITY before SKINNED, though
    // they were given the other way round.
    EXPECT_EQ(s.rfind("#version 330 core\n#define QUALITY 1\n#define SKINNED 1\n", 0), 0u) << s;
    // app::a is reached twice, through app::b and directly. Two missing matches would compare
    // equal as well, but the next check would then fail, since npos is less than no position.
    EXPECT_EQ(s.find("float a()"), s.rfind("float a()")) << "imported once";
    EXPECT_LT(s.find("float a()"), s.find("float b()"));
    EXPECT_NE(s.find("skinned"), std::string::npos);
    EXPECT_EQ(s.find("rigid"), std::string::npos);
    EXPECT_NE(s.find("mode_two"), std::string::npos);
    EXPECT_EQ(s.find("not_two"), std::string::npos);
    EXPECT_NE(s.find("low"), std::string::npos);
    EXPECT_EQ(s.find("high"), std::string::npos);
    EXPECT_NE(s.find("#define MODE 2"), std::string::npos) << "defines stay for GL";
}

TEST(ShaderLibrary, ErrorsNameTheLine) {
    ShaderLibrary lib = ShaderLibrary::with_builtins();
    // These two modules import each other, so compose has to notice the cycle and return an error.
    lib.add("loop::a", "#import loop::b\n");
    lib.add("loop::b", "#import loop::a\n");
    struct Case {
        const char* src;
        const char* says;
    };
    const Case cases[] = {{"x\n#import nope\n", "shader line 2: no shader module nope"},
                          {"#import loop::a\n", "imports itself"},
                          {"#endif\n", "shader line 1: #endif without #if"},
                          {"#ifdef A\n", "#if without #endif"},
                          {"#if A\n#endif\n", "#if needs NAME == value"}};
    for (const auto& c : cases) {
        auto out = lib.compose(c.src);
        ASSERT_FALSE(out) << c.src;
        EXPECT_NE(out.error().message().find(c.says), std::string::npos) << out.error().message();
    }
    EXPECT_TRUE(lib.contains("whorl::pbr"));
    EXPECT_TRUE(lib.contains("whorl::tonemap"));
    EXPECT_TRUE(lib.contains("whorl::view"));
}

}  // namespace
