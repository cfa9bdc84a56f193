#pragma once
// Building a GL program from GLSL text, shared by the renderer's units and
// the UI pass. It includes GL, so only their .cpp files include it.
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

}  // namespace whorl::gfx
