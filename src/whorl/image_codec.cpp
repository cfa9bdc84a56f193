#include "whorl/image_codec.hpp"

#include <fmt/format.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace whorl {

namespace {

Result<void> check_dimensions(std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return std::unexpected(Error("the image is empty"));
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        return std::unexpected(Error(fmt::format("{} x {} pixels, more than the {} x {} or {} pixels allowed", w,
                                                 h, kMaxImageSide, kMaxImageSide, kMaxImagePixels)));
    }
    return {};
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return std::unexpected(Error(fmt::format("broken PNG ({})", image.message)));
    }
    if (auto ok = check_dimensions(image.width, image.height); !ok) {
        png_image_free(&image);
        return std::unexpected(ok.error());
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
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
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, RgbaImage& out, JpegError& err,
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
    if (auto ok = check_dimensions(cinfo.image_width, cinfo.image_height); !ok) {
        refusal = ok.error().message();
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

Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
    RgbaImage out;
    JpegError err;
    std::string refusal;
    if (!decode_jpeg_into(bytes, out, err, refusal)) {
        if (!refusal.empty()) return std::unexpected(Error(refusal));
        return std::unexpected(Error(fmt::format("broken JPEG ({})", err.message)));
    }
    return out;
}

}  // namespace

Result<RgbaImage> decode_rgba(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return decode_png(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes);
    return std::unexpected(Error("not a PNG or JPEG image"));
}

}  // namespace whorl
