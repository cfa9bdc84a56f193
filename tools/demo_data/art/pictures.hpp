#pragma once
// The picture helpers of the demo art: procedural RGBA images, the framed
// plates and discs of the UI set, a repeatable noise for textures, and the
// PNG writer every picture goes through.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

using Px = std::array<std::uint8_t, 4>;

// A procedural RGBA image: `shade(x, y)` gives each pixel.
template <class F>
whorl::gfx::Image paint(std::uint32_t w, std::uint32_t h, F&& shade) {
    whorl::gfx::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            auto px = shade(static_cast<int>(x), static_cast<int>(y));
            std::copy(px.begin(), px.end(), img.rgba.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
        }
    }
    return img;
}

// A framed plate: a fill, a light frame `frame` px wide, and darker corners
// of `cx` x `cy` px (the nine-slice insets) so that a wrongly stretched corner
// shows.
whorl::gfx::Image plate(std::uint32_t w, std::uint32_t h, int frame, int cx, int cy, Px fill, Px edge);
// A round icon: a disc with a soft rim, transparent outside.
whorl::gfx::Image disc(std::uint32_t side, Px inner, Px rim);
// A cheap repeatable noise in [0, 1).
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// Writes `image` as a PNG (making its folder); false on a failure.
bool save_demo_image(const std::filesystem::path& file, const whorl::gfx::Image& image);

}  // namespace gs_demo
