#pragma once
// Draws rendered stereo as waveform strips, one row per case, the left
// channel over the right, so one look at the picture shows the mix.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "whorl/gfx/screenshot.hpp"

namespace audio_fixture {

class MixPicture {
public:
    static constexpr std::uint32_t kWidth = 960, kStrip = 60, kGap = 8;

    // Adds a row; every row spans `seconds` of sound across the width.
    void add_row(const std::vector<float>& stereo) { rows_.push_back(stereo); }

    whorl::gfx::Image draw() const {
        whorl::gfx::Image img;
        img.width = kWidth;
        img.height = static_cast<std::uint32_t>(rows_.size()) * (2 * kStrip + kGap) + kGap;
        img.rgba.assign(std::size_t{img.width} * img.height * 4, 0);
        for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
            img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = 24;
            img.rgba[i + 3] = 255;
        }
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            auto top = static_cast<std::uint32_t>(kGap + r * (2 * kStrip + kGap));
            strip(img, rows_[r], 0, top, {120, 200, 255});
            strip(img, rows_[r], 1, top + kStrip, {255, 170, 90});
        }
        return img;
    }

private:
    struct Rgb {
        std::uint8_t r, g, b;
    };
    static void strip(whorl::gfx::Image& img, const std::vector<float>& s, std::size_t channel,
                      std::uint32_t top, Rgb c) {
        const std::size_t frames = s.size() / 2;
        if (frames == 0) return;
        const float mid = static_cast<float>(top) + kStrip / 2.0f;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::size_t a = frames * x / kWidth, b = std::max(a + 1, frames * (x + 1) / kWidth);
            float lo = 0, hi = 0;
            for (std::size_t f = a; f < b && f < frames; ++f) {
                lo = std::min(lo, s[f * 2 + channel]);
                hi = std::max(hi, s[f * 2 + channel]);
            }
            auto y0 = static_cast<int>(mid - hi * (kStrip / 2.0f - 1));
            auto y1 = static_cast<int>(mid - lo * (kStrip / 2.0f - 1));
            // The axis, so that silence shows as a line.
            std::size_t ax = (std::size_t(mid) * img.width + x) * 4;
            img.rgba[ax] = img.rgba[ax + 1] = img.rgba[ax + 2] = 90;
            for (int y = y0; y <= y1; ++y) {
                std::size_t p = (std::size_t(y) * img.width + x) * 4;
                img.rgba[p] = c.r;
                img.rgba[p + 1] = c.g;
                img.rgba[p + 2] = c.b;
            }
        }
    }
    std::vector<std::vector<float>> rows_;
};

}  // namespace audio_fixture
