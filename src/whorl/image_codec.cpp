#include "whorl/image_codec.hpp"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <optional>
#include <string>

#include <jpeglib.h>
// The message codes, after jpeglib.h.
#include <jerror.h>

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

// What one PNG decode keeps outside the frame that libpng may jump out of:
// the input, where it has read to, libpng's two records and the reasons.
struct PngRead {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::optional<Error> refusal;
    char message[256] = {};
};

// libpng reads through this from memory; past the end of the bytes the file
// was cut short, which is a fatal error like any other.
void png_read_bytes(png_structp png, png_bytep out, std::size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (n > r->bytes.size() - r->at) png_error(png, "the file ends before the image does");
    std::memcpy(out, r->bytes.data() + r->at, n);
    r->at += n;
}

// libpng's fatal errors: the message kept, then back to the decode's setjmp.
[[noreturn]] void png_fail(png_structp png, png_const_charp message) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

// Its warnings (a damaged ancillary chunk, data past the image's end) leave
// the samples whole: they are not reported.
void png_quiet(png_structp, png_const_charp) {}

// Chunks libpng would read and check that nothing here uses: the colour
// space and gamma (the samples are used as stored) and the text. Skipped
// unread, so no compressed profile or text is inflated.
constexpr png_byte kSkippedChunks[] = "gAMA\0cHRM\0sRGB\0iCCP\0tEXt\0zTXt\0iTXt";

// Every colour type and bit depth becomes 8-bit RGBA: a 16-bit sample its
// high byte, palette entries and low-bit greys their 8-bit values, tRNS an
// alpha channel, grey three equal channels, no alpha 255. Fills `out` and
// `r` (the caller's, so nothing of this frame needs unwinding after a jump);
// returns false with the reason in `r`.
bool decode_png_into(PngRead& r, bool chain, RgbaImage& out) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, &png_fail, &png_quiet);
    if (r.png == nullptr) {
        r.refusal = Error("the PNG decoder could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) png_error(r.png, "out of memory");
    png_set_read_fn(r.png, &r, &png_read_bytes);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, sizeof kSkippedChunks / 5);
    png_read_info(r.png, r.info);
    const std::uint32_t w = png_get_image_width(r.png, r.info);
    const std::uint32_t h = png_get_image_height(r.png, r.info);
    if (auto hold = admit(w, h, chain); hold) {
        out.hold = std::move(*hold);
    } else {
        r.refusal = std::move(hold).error();
        return false;
    }
    const int type = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (depth == 16) png_set_strip_16(r.png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (trns) png_set_tRNS_to_alpha(r.png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !trns) png_set_add_alpha(r.png, 0xFFFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // The transforms above make every form 4 bytes a pixel; a libpng that
    // made rows of another size would write past the image's rows.
    if (png_get_rowbytes(r.png, r.info) != std::size_t{w} * 4) png_error(r.png, "its form does not become RGBA");
    out.width = w;
    out.height = h;
    out.rgba.resize(std::size_t{w} * h * 4);
    // An interlaced file's passes each add their pixels to the rows the
    // earlier ones filled.
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < h; ++y) png_read_row(r.png, out.rgba.data() + std::size_t{y} * w * 4, nullptr);
    }
    // To the end chunk: a file cut after its image data is cut all the same.
    png_read_end(r.png, nullptr);
    return true;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, bool chain) {
    RgbaImage out;
    PngRead r;
    r.bytes = bytes;
    const bool ok = decode_png_into(r, chain, out);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    if (ok) return out;
    if (r.refusal) return std::unexpected(std::move(*r.refusal));
    return std::unexpected(Error(fmt::format("broken PNG ({})", r.message)));
}

// The decoder reports a fatal error by calling `error_exit`, which must not
// return: it jumps back to the decode with the message kept. A warning that
// the data is corrupt (the file cut short, a damaged scan) ends the decode
// the same way, rather than give an image whose lost rows are grey.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The stream is whole but of a kind the decoder does not take.
    bool unsupported;
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    e->unsupported = c->err->msg_code == JERR_SOF_UNSUPPORTED || c->err->msg_code == JERR_BAD_PRECISION;
    std::longjmp(e->jump, 1);
}

bool corrupt_data(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

// Trace messages (level 0 and up) and harmless warnings (an unknown JFIF
// revision) pass; a corrupt-data warning is fatal.
void jpeg_warn(j_common_ptr c, int level) {
    if (level < 0 && corrupt_data(c->err->msg_code)) jpeg_fail(c);
}

// The colour spaces read are grey, YCbCr and RGB; the others (CMYK, YCCK,
// unnamed ones) are named in the refusal, as a form this program does not
// read rather than a broken file.
const char* unread_colour_space(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        return nullptr;
    case JCS_CMYK:
        return "CMYK JPEG";
    case JCS_YCCK:
        return "YCCK JPEG";
    default:
        return "JPEG in an unknown colour space";
    }
}

// Fills `out` (the caller's, so nothing of this frame needs unwinding after a
// jump); returns false with the message in `err` on failure.
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, bool chain, RgbaImage& out, JpegError& err,
                      std::optional<Error>& refusal) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &jpeg_fail;
    err.mgr.emit_message = &jpeg_warn;
    err.message[0] = '\0';
    err.unsupported = false;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (const char* space = unread_colour_space(cinfo.jpeg_color_space)) {
        refusal = Error(fmt::format("a {}, a form this program does not read (it reads grey and colour ones)", space));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (auto hold = admit(cinfo.image_width, cinfo.image_height, chain); hold) {
        out.hold = std::move(*hold);
    } else {
        refusal = std::move(hold).error();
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
    std::optional<Error> refusal;
    if (!decode_jpeg_into(bytes, chain, out, err, refusal)) {
        if (refusal) return std::unexpected(std::move(*refusal));
        if (err.unsupported) {
            return std::unexpected(Error(fmt::format("a JPEG of a form this program does not read ({})", err.message)));
        }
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
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) {
        return decode_png(bytes, chain);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes, chain);
    return std::unexpected(Error("not a PNG or JPEG image"));
}

}  // namespace whorl
