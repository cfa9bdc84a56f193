#pragma once
// Writes Ogg Vorbis files from samples, for the demo data root and the tests:
// every sound the project ships or tests with is made by its own code.
//
//   std::vector<float> tone = ...;  // interleaved, -1..1
//   auto bytes = whorl::audio::encode_ogg(tone, 1, 48000);
//
// The stream serial is fixed, so the same samples give the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "whorl/error.hpp"

namespace whorl::audio {

struct OggEncodeOptions {
    float quality = 0.4f;  // vorbisenc's VBR quality, -0.1 to 1
    int serial = 1;
};

Result<std::vector<std::byte>> encode_ogg(std::span<const float> interleaved, std::uint32_t channels,
                                          std::uint32_t sample_rate,
                                          const OggEncodeOptions& options = {});

}  // namespace whorl::audio
