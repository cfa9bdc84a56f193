/*
 * Builds GL programs from a vertex and a fragment source, and later lets the driver's compiler go.
 * Each link sets a flag that the release reads and clears, so a release with no link since the
 * last one returns at once.
 */
#include "whorl/gfx/gl_program.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <utility>

#include "whorl/log.hpp"

namespace whorl::gfx {
namespace {

const Logger kLog{"whorl::render"};

// Whether a program was linked since the compiler was last released. GL is
// driven from the window's thread only.
bool g_compiled_since_release = false;

// `ok` is cleared on failure and never set to true, so one flag gathers both stages. The shader
// name is returned even then, for the caller to delete.
GLuint compile(std::string_view what, GLenum kind, const char* src, bool& ok) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint compiled = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        std::array<char, 4096> log{};
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        kLog.error("{} does not compile: {}", what, log.data());
        ok = false;
    }
    return s;
}

}  // namespace

GLuint link_program(std::string_view what, const char* vertex, const char* fragment,
                    std::span<const AttributeLocation> attributes) {
    g_compiled_since_release = true;
    bool compiled = true;
    const GLuint v = compile(what, GL_VERTEX_SHADER, vertex, compiled);
    const GLuint f = compile(what, GL_FRAGMENT_SHADER, fragment, compiled);
    GLuint p = 0;
    if (compiled) {
        p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        // Bound locations take effect only at the next link, so this has to come before
        // glLinkProgram.
        for (const auto& a : attributes) glBindAttribLocation(p, a.location, a.name->c_str());
        glLinkProgram(p);
        glDetachShader(p, v);
        glDetachShader(p, f);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (!linked) {
            std::array<char, 4096> log{};
            glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
            kLog.error("{} program does not link: {}", what, log.data());
            glDeleteProgram(p);
            p = 0;
        }
    }
    // Reached on all paths, so a stage that compiled is freed too when the other one failed.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

void release_shader_compiler() {
    if (!std::exchange(g_compiled_since_release, false)) return;
    // Asked once, at the first release that follows a link, and remembered from then on.
    static const bool offered =
        epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
    if (!offered) return;
    glReleaseShaderCompiler();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace whorl::gfx
