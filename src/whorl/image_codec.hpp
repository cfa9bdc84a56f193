#pragma once
// Decoding PNG (libpng) and JPEG (libjpeg-turbo) bytes into 8-bit RGBA, for
// the image loader. Images are outside input: the header's dimensions are
// checked against `kMaxImageSide` and `kMaxImagePixels` before any pixel
// memory is taken, and a broken stream is an error with the decoder's reason.
//
//   auto img = whorl::decode_rgba(bytes);   // Result<RgbaImage>
#include <cstdint>
#include <span>
#include <vector>

#include "whorl/error.hpp"

namespace whorl {

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;  // 256 MiB as RGBA

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
};

// PNG or JPEG, told by the first bytes.
Result<RgbaImage> decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace whorl
