#pragma once
// The sRGB transfer curve, the one conversion of authored colours (light
// colours, material tints, UI colours) into the linear values the renderer
// works in. A plain power of 2.2 is close but not the curve: it darkens the
// mid tones and the dark end, where most dungeon colours sit.
#include <cmath>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace whorl {

inline float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline glm::vec3 srgb_to_linear(glm::vec3 c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)};
}

// Alpha is linear already and stays as it is.
inline glm::vec4 srgb_to_linear(glm::vec4 c) { return {srgb_to_linear(glm::vec3(c)), c.a}; }

}  // namespace whorl
