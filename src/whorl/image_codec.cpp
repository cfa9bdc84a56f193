#include "whorl/image_codec.hpp"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace whorl {

namespace {

std::atomic<std::uint64_t> g_held{0};

// The bytes of a w x h RGBA image, with its mip chain down to one texel.
std::uint64_t image_bytes(std::uint64_t w, std::uint64_t h, bool chain) {
    std::uint64_t total = w * h * 4;
    while (chain && (w > 1 || h > 1)) {
        w = std::max<std::uint64_t>(w / 2, 1);
        h = std::max<std::uint64_t>(h / 2, 1);
        total += w * h * 4;
    }
    return total;
}

// Checks the header's size and takes the image's share of the budget of
// all held images, before any pixel is allocated.
Result<std::shared_ptr<const ImageHold>> admit(std::uint64_t w, std::uint64_t h, bool chain) {
    if (w == 0 || h == 0) return std::unexpected(Error("the image is empty"));
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        return std::unexpected(Error(fmt::format("{} x {} pixels, more than the {} x {} or {} pixels allowed", w,
                                                 h, kMaxImageSide, kMaxImageSide, kMaxImagePixels)));
    }
    const std::uint64_t bytes = image_bytes(w, h, chain);
    if (bytes > kMaxImageBytes) {
        return std::unexpected(Error(fmt::format("{} x {} pixels would take {} MiB, more than the {} MiB one image may",
                                                 w, h, bytes >> 20, kMaxImageBytes >> 20)));
    }
    auto hold = hold_image_bytes(bytes);
    if (!hold) return std::unexpected(std::move(hold).error().context(fmt::format("{} x {} pixels", w, h)));
    return hold;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, bool chain) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return std::unexpected(Error(fmt::format("broken PNG ({})", image.message)));
    }
    auto hold = admit(image.width, image.height, chain);
    if (!hold) {
        png_image_free(&image);
        return std::unexpected(hold.error());
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.hold = std::move(*hold);
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        return std::unexpected(Error(fmt::format("broken PNG ({})", image.message)));
    }
    return out;
}

// The decoder reports a fatal error by calling `error_exit`, which must not
// return: it jumps back to the decode with the message kept.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Fills `out` (the caller's, so nothing of this frame needs unwinding after a
// jump); returns false with the message in `err` on failure.
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, bool chain, RgbaImage& out, JpegError& err,
                      std::string& refusal) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &jpeg_fail;
    err.mgr.emit_message = &jpeg_quiet;
    err.message[0] = '\0';
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (auto hold = admit(cinfo.image_width, cinfo.image_height, chain); hold) {
        out.hold = std::move(*hold);
    } else {
        refusal = hold.error().message();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgba.data() + std::size_t{cinfo.output_scanline} * out.width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, bool chain) {
    RgbaImage out;
    JpegError err;
    std::string refusal;
    if (!decode_jpeg_into(bytes, chain, out, err, refusal)) {
        if (!refusal.empty()) return std::unexpected(Error(refusal));
        return std::unexpected(Error(fmt::format("broken JPEG ({})", err.message)));
    }
    return out;
}

}  // namespace

ImageHold::~ImageHold() { g_held -= bytes_; }

Result<std::shared_ptr<const ImageHold>> hold_image_bytes(std::uint64_t bytes) {
    std::uint64_t held = g_held.load();
    do {
        if (held + bytes > kMaxHeldImageBytes) {
            return std::unexpected(Error(fmt::format(
                "would take {} MiB, and the images held already take {} of the {} MiB all images may",
                bytes >> 20, held >> 20, kMaxHeldImageBytes >> 20)));
        }
    } while (!g_held.compare_exchange_weak(held, held + bytes));
    return std::make_shared<const ImageHold>(bytes);
}

Result<RgbaImage> decode_rgba(std::span<const std::uint8_t> bytes, bool chain) {
    constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return decode_png(bytes, chain);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes, chain);
    return std::unexpected(Error("not a PNG or JPEG image"));
}

}  // namespace whorl
