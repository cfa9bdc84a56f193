#include "whorl/gfx/renderer.hpp"

#include <epoxy/gl.h>

#include "whorl/gfx/window.hpp"

namespace whorl::gfx {

void render_frame(World& world, std::uint32_t, std::uint32_t) {
    std::array<float, 4> c = WindowSettings{}.clear_color;
    if (const auto* pw = world.get_resource<PrimaryWindow>()) c = pw->settings.clear_color;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace whorl::gfx
