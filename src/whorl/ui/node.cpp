/*
 * Turns sRGB components into a linear UI colour; alpha passes through unconverted.
 */
#include <cmath>

#include "whorl/color.hpp"
#include "whorl/ui/node.hpp"

namespace whorl::ui {

Color Color::srgb(float r, float g, float b, float a) {
    return Color{glm::vec4(srgb_to_linear(glm::vec3(r, g, b)), a)};
}

}  // namespace whorl::ui
