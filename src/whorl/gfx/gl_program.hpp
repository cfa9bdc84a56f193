#pragma once
// Building a GL program from GLSL text, shared by the renderer's units and
// the UI pass, and letting the compiler go once a frame's programs are in
// (the window's loop). It includes GL, so only .cpp files include it.
#include <epoxy/gl.h>

#include <span>
#include <string>
#include <string_view>

namespace whorl::gfx {

// A vertex input bound to a location before linking, for shaders that do
// not lay their inputs out themselves.
struct AttributeLocation {
    GLuint location = 0;
    const std::string* name = nullptr;
};

// The program linked from the two stages' sources, or 0 when a stage does
// not compile or the program does not link; each failure is logged with
// `what` and the driver's message. The stages are detached and deleted
// once linked: a shader still attached outlives its deletion, and with it
// the driver's copy of its source and compiled form, which the linked
// program needs neither of.
GLuint link_program(std::string_view what, const char* vertex, const char* fragment,
                    std::span<const AttributeLocation> attributes = {});

// Once a frame that linked programs is done: tells the driver that no more
// are coming for now (glReleaseShaderCompiler) and returns the heap it frees
// to the system. Mesa builds its GLSL compiler's built-in functions (about
// 7 MB) for any compile, even one its shader cache answers, and keeps them
// until asked to let go; the next compile builds them again (some
// milliseconds). Nothing is done after a frame that linked nothing, or on a
// driver that does not offer the call.
void release_shader_compiler();

}  // namespace whorl::gfx
