#include <cmath>

#include "whorl/ui/node.hpp"

namespace whorl::ui {

namespace {
float to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

Color Color::srgb(float r, float g, float b, float a) {
    return Color{glm::vec4(to_linear(r), to_linear(g), to_linear(b), a)};
}

}  // namespace whorl::ui
