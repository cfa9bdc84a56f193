#pragma once
// Sounds the audio tests write for themselves with the project's encoder.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "whorl/audio/ogg_writer.hpp"

namespace audio_fixture {

inline constexpr std::uint32_t kRate = 48000;

// A sine of `hz` at `amplitude` on every channel (a different phase per
// channel so that stereo channels are not identical).
inline std::vector<float> sine(double seconds, std::uint32_t channels, double hz = 440.0,
                               float amplitude = 0.5f, std::uint32_t rate = kRate) {
    auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
            double t = static_cast<double>(i) / rate;
            out[i * channels + ch] = amplitude * static_cast<float>(std::sin(
                2.0 * std::numbers::pi * hz * t + 0.5 * ch));
        }
    }
    return out;
}

inline std::vector<std::byte> ogg_sine(double seconds, std::uint32_t channels, double hz = 440.0,
                                       float amplitude = 0.5f) {
    auto bytes = whorl::audio::encode_ogg(sine(seconds, channels, hz, amplitude), channels, kRate);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : std::vector<std::byte>{};
}

inline std::vector<std::byte> text_bytes(std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

inline double rms(std::span<const float> samples, std::size_t stride = 1, std::size_t offset = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = offset; i < samples.size(); i += stride, ++n) sum += samples[i] * samples[i];
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

}  // namespace audio_fixture
