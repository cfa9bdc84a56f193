#pragma once
// Decoding PNG (libpng) and JPEG (libjpeg-turbo) bytes into 8-bit RGBA, for
// the image loader. Images are outside input: the header's dimensions are
// checked before any pixel memory is taken, and a broken stream is an error
// with the decoder's reason.
//
// What comes out is the samples as stored. Every PNG colour type and bit
// depth is read, interlaced or not; a 16-bit sample becomes its high byte,
// and the colour-space and gamma chunks (gAMA, sRGB, iCCP, cHRM) are ignored:
// the images are textures and UI pictures, whose colour space the material
// says. JPEG is read in grey, YCbCr and RGB; CMYK and YCCK are refused as a
// form not read. A file cut short is refused, whichever the format.
//
// Two bounds hold, each checked on the header. One image, with the mip chain
// it will get, takes at most `kMaxImageBytes`. And all decoded images held at
// once take at most `kMaxHeldImageBytes`: each decode takes its share before
// it allocates, and the share comes back when the last copy of the image is
// gone. A flat picture compresses a thousandfold, so a small file can ask for
// a huge image; what the images of a load together may make is bounded, not
// only each one.
//
//   auto img = whorl::decode_rgba(bytes, true);   // Result<RgbaImage>, share for its chain too
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "whorl/error.hpp"

namespace whorl {

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;
// 8192 x 4096 with its chain fits; 8192 x 8192 does not.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxHeldImageBytes = std::uint64_t{1} << 30;

// A decoded image's share of `kMaxHeldImageBytes`, given back on destruction.
class ImageHold {
public:
    explicit ImageHold(std::uint64_t bytes) : bytes_(bytes) {}
    ImageHold(const ImageHold&) = delete;
    ImageHold& operator=(const ImageHold&) = delete;
    ~ImageHold();
    std::uint64_t bytes() const { return bytes_; }

private:
    std::uint64_t bytes_;
};

// Takes `bytes` of the budget of held images (every decode does, before it
// allocates), or says why not.
Result<std::shared_ptr<const ImageHold>> hold_image_bytes(std::uint64_t bytes);

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
    std::shared_ptr<const ImageHold> hold;
};

// PNG or JPEG, told by the first bytes. With `chain`, the share taken is
// that of the image and its mip chain.
Result<RgbaImage> decode_rgba(std::span<const std::uint8_t> bytes, bool chain = false);

}  // namespace whorl
