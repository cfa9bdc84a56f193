// The image decoder against files made as other tools make them: the tests
// write their PNG and JPEG files with libpng and libjpeg themselves, in every
// form those libraries write, and check the decoded samples against the ones
// written.
#include "whorl/image_codec.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
// The message codes, after jpeglib.h.
#include <jerror.h>

using namespace whorl;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- PNG files, written by libpng ----

// A writer's error is a fault of the test, not of the decoder under test.
[[noreturn]] void png_write_fail(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng could not write the test's file: %s\n", message);
    std::abort();
}

void png_append(png_structp png, png_bytep data, std::size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void png_no_flush(png_structp) {}

// The colour chunks a file may carry, none of which changes the samples read.
enum class Colour { None, Gamma1, Gamma045, Srgb };

struct PngForm {
    const char* name;
    int type;  // PNG_COLOR_TYPE_*
    int depth;
    // Palette files: how many entries, and how many of them have an alpha in
    // tRNS. Grey and RGB files: whether tRNS names a transparent key colour.
    int palette = 0;
    int palette_alpha = 0;
    bool key = false;
};

int channels_of(int type) {
    switch (type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The sample written at (x, y) in channel c. 16-bit samples take every high
// byte with low bytes equal to it (a ramp of i x 257), 0xFF, 0x00 and 0x80,
// so a decoder that rounds or converts instead of taking the high byte
// shows; low depths take every value.
std::uint32_t sample_at(const PngForm& f, std::uint32_t x, std::uint32_t y, int c) {
    if (f.type == PNG_COLOR_TYPE_PALETTE) return (x * 3 + y * 5) % static_cast<std::uint32_t>(f.palette);
    if (f.depth == 16) {
        const std::uint32_t hi = (x * 23 + y * 71 + static_cast<std::uint32_t>(c) * 101 + 7) & 0xFF;
        const std::uint32_t lows[] = {hi, 0xFF, 0x00, 0x80};
        return hi << 8 | lows[(x + y + static_cast<std::uint32_t>(c)) % 4];
    }
    return (x * 3 + y * 5 + static_cast<std::uint32_t>(c) * 7) % (1u << f.depth);
}

png_color palette_entry(int k) {
    return {static_cast<png_byte>(k * 7), static_cast<png_byte>(255 - k * 3), static_cast<png_byte>(k * 13 + 1)};
}

png_byte palette_alpha_of(int k) { return static_cast<png_byte>(k * 37 + 3); }

constexpr std::uint32_t kW = 11;  // odd sizes, so packed rows end inside a byte
constexpr std::uint32_t kH = 9;   // and every interlace pass has pixels

// The key colour of a file with one: the samples of pixel (1, 1).
png_color_16 key_of(const PngForm& f) {
    png_color_16 k{};
    if (f.type == PNG_COLOR_TYPE_GRAY) {
        k.gray = static_cast<png_uint_16>(sample_at(f, 1, 1, 0));
    } else {
        k.red = static_cast<png_uint_16>(sample_at(f, 1, 1, 0));
        k.green = static_cast<png_uint_16>(sample_at(f, 1, 1, 1));
        k.blue = static_cast<png_uint_16>(sample_at(f, 1, 1, 2));
    }
    return k;
}

Bytes write_png(const PngForm& f, bool interlaced, Colour colour, std::uint32_t w = kW, std::uint32_t h = kH) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_write_fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &png_append, &png_no_flush);
    png_set_IHDR(png, info, w, h, f.depth, f.type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (int k = 0; k < f.palette; ++k) palette.push_back(palette_entry(k));
    for (int k = 0; k < f.palette_alpha; ++k) alpha.push_back(palette_alpha_of(k));
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key = key_of(f);
    if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    if (f.key) png_set_tRNS(png, info, nullptr, 0, &key);
    switch (colour) {
    case Colour::None: break;
    case Colour::Gamma1: png_set_gAMA(png, info, 1.0); break;
    case Colour::Gamma045:
        png_set_gAMA(png, info, 0.45455);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        break;
    case Colour::Srgb: png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL); break;
    }
    png_write_info(png, info);
    const int ch = channels_of(f.type);
    const std::size_t stride = (std::size_t{w} * static_cast<std::size_t>(ch * f.depth) + 7) / 8;
    std::vector<png_byte> pixels(stride * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        png_byte* row = pixels.data() + stride * y;
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < ch; ++c) {
                const std::uint32_t v = sample_at(f, x, y, c);
                const std::size_t i = std::size_t{x} * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
                if (f.depth == 16) {
                    row[i * 2] = static_cast<png_byte>(v >> 8);
                    row[i * 2 + 1] = static_cast<png_byte>(v);
                } else if (f.depth == 8) {
                    row[i] = static_cast<png_byte>(v);
                } else {  // packed from the most significant bit
                    const std::size_t bit = i * static_cast<std::size_t>(f.depth);
                    row[bit / 8] |= static_cast<png_byte>(v << (8 - f.depth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < h; ++y) rows.push_back(pixels.data() + stride * y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The 8-bit value a sample stands for: a 16-bit one's high byte, a low-bit
// grey scaled to the full range.
std::uint8_t eight_bit(const PngForm& f, std::uint32_t v) {
    if (f.depth == 16) return static_cast<std::uint8_t>(v >> 8);
    return static_cast<std::uint8_t>(v * 255 / ((1u << f.depth) - 1));
}

std::array<std::uint8_t, 4> expected_rgba(const PngForm& f, std::uint32_t x, std::uint32_t y) {
    const auto s = [&](int c) { return sample_at(f, x, y, c); };
    const png_color_16 key = key_of(f);
    switch (f.type) {
    case PNG_COLOR_TYPE_PALETTE: {
        const int k = static_cast<int>(s(0));
        const png_color e = palette_entry(k);
        return {e.red, e.green, e.blue, k < f.palette_alpha ? palette_alpha_of(k) : std::uint8_t{255}};
    }
    case PNG_COLOR_TYPE_GRAY: {
        const std::uint8_t g = eight_bit(f, s(0));
        return {g, g, g, f.key && s(0) == key.gray ? std::uint8_t{0} : std::uint8_t{255}};
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const std::uint8_t g = eight_bit(f, s(0));
        return {g, g, g, eight_bit(f, s(1))};
    }
    case PNG_COLOR_TYPE_RGB: {
        const bool keyed = f.key && s(0) == key.red && s(1) == key.green && s(2) == key.blue;
        const std::uint8_t a = keyed ? 0 : 255;
        return {eight_bit(f, s(0)), eight_bit(f, s(1)), eight_bit(f, s(2)), a};
    }
    default: return {eight_bit(f, s(0)), eight_bit(f, s(1)), eight_bit(f, s(2)), eight_bit(f, s(3))};
    }
}

const PngForm kPngForms[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey 2 with a key", PNG_COLOR_TYPE_GRAY, 2, 0, 0, true},
    {"grey 16 with a key", PNG_COLOR_TYPE_GRAY, 16, 0, 0, true},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8 with a key", PNG_COLOR_TYPE_RGB, 8, 0, 0, true},
    {"RGB 16 with a key", PNG_COLOR_TYPE_RGB, 16, 0, 0, true},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, 2},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 4},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, 13},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 200},
    {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, 16, 9},
    {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, 200, 150},
};

const char* colour_name(Colour c) {
    switch (c) {
    case Colour::None: return "no colour chunk";
    case Colour::Gamma1: return "gAMA 1.0";
    case Colour::Gamma045: return "gAMA 0.45455 and cHRM";
    case Colour::Srgb: return "sRGB";
    }
    return "?";
}

// Every colour type and bit depth, interlaced and not, with and without the
// colour chunks: each pixel comes back as the samples written, as 8-bit
// RGBA, whatever gamma the file claims.
TEST(ImageCodec, EveryPngFormDecodesToTheSamplesWritten) {
    for (const PngForm& f : kPngForms) {
        for (bool interlaced : {false, true}) {
            for (Colour colour : {Colour::None, Colour::Gamma1, Colour::Gamma045, Colour::Srgb}) {
                const std::string what = fmt::format("{}, {}, {}", f.name, interlaced ? "interlaced" : "not interlaced",
                                                     colour_name(colour));
                auto img = decode_rgba(write_png(f, interlaced, colour));
                ASSERT_TRUE(img) << what << ": " << img.error().message();
                ASSERT_EQ(img->width, kW) << what;
                ASSERT_EQ(img->height, kH) << what;
                ASSERT_EQ(img->rgba.size(), std::size_t{kW} * kH * 4) << what;
                int wrong = 0;
                for (std::uint32_t y = 0; y < kH; ++y) {
                    for (std::uint32_t x = 0; x < kW; ++x) {
                        const auto want = expected_rgba(f, x, y);
                        const std::uint8_t* got = img->rgba.data() + (std::size_t{y} * kW + x) * 4;
                        if (std::memcmp(got, want.data(), 4) != 0 && wrong++ < 3) {
                            ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is "
                                          << fmt::format("{}", fmt::join(got, got + 4, " ")) << ", written "
                                          << fmt::format("{}", fmt::join(want, " "));
                        }
                    }
                }
            }
        }
    }
}

// A 16-bit grey ramp of i x 257 comes back as i, and i x 256 + 255 as i too
// (the high byte, not rounded): no linear-light conversion on the way.
TEST(ImageCodec, SixteenBitSamplesBecomeTheirHighByte) {
    for (bool interlaced : {false, true}) {
        const PngForm ramp{"ramp", PNG_COLOR_TYPE_GRAY, 16};
        auto img = decode_rgba(write_png(ramp, interlaced, Colour::None, 64, 8));
        ASSERT_TRUE(img) << img.error().message();
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                const std::uint32_t v = sample_at(ramp, x, y, 0);
                EXPECT_EQ(img->rgba[(std::size_t{y} * 64 + x) * 4], v >> 8)
                    << fmt::format("0x{:04X} at ({}, {}), interlaced {}", v, x, y, interlaced);
            }
        }
    }
}

// A PNG cut anywhere is refused with the decoder's reason, however much of
// it is there: inside the header, inside the image data, and with all the
// image data but no end chunk.
TEST(ImageCodec, CutPngIsRefusedWithTheReason) {
    const PngForm f{"RGB 8", PNG_COLOR_TYPE_RGB, 8};
    for (bool interlaced : {false, true}) {
        const Bytes whole = write_png(f, interlaced, Colour::None, 40, 30);
        ASSERT_TRUE(decode_rgba(whole));
        for (std::size_t keep : {std::size_t{20}, std::size_t{33}, std::size_t{60}, whole.size() / 2,
                                 whole.size() - 12, whole.size() - 1}) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            auto img = decode_rgba(cut);
            ASSERT_FALSE(img) << keep << " of " << whole.size() << " bytes";
            EXPECT_EQ(img.error().message().rfind("broken PNG (", 0), 0u) << img.error().message();
            EXPECT_GT(img.error().message().size(), std::string("broken PNG ()").size()) << "with a reason";
        }
    }
}

// ---- the bounds, on a header that claims the size ----

// A PNG whose header says `w` x `h`, its image data that of a 1 x 1 image:
// past the bounds it is refused by them; within them, by libpng, when the
// rows run out.
Bytes png_claiming(std::uint32_t w, std::uint32_t h) {
    Bytes b = write_png({"grey 8", PNG_COLOR_TYPE_GRAY, 8}, false, Colour::None, 1, 1);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    put(29, static_cast<std::uint32_t>(crc32(0, b.data() + 12, 17)));
    return b;
}


// The largest images each bound lets through are decoded (and refused here
// only when their rows run out); one pixel, or one byte, more is refused by
// the bound, before anything is allocated.
TEST(ImageCodec, EachBoundAdmitsItsLimitAndRefusesPastIt) {
    struct Case {
        std::uint32_t w, h;
        bool chain;
        const char* reason;  // nullptr: admitted
    };
    const Case cases[] = {
        {16384, 1, false, nullptr},
        {1, 16384, false, nullptr},
        {16385, 1, false, "16385 x 1 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
        {1, 16385, false, "1 x 16385 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
        // Exactly the pixels allowed, and exactly the bytes one image may take.
        {16384, 4096, false, nullptr},
        {16384, 4097, false, "16384 x 4097 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
        // With its chain, exactly the 256 MiB one image may take; a row more is past it.
        {4096, 12288, true, nullptr},
        {4096, 12289, true, "4096 x 12289 pixels would take 256 MiB, more than the 256 MiB one image may"},
        {16384, 4096, true, "16384 x 4096 pixels would take 341 MiB, more than the 256 MiB one image may"},
    };
    for (const Case& c : cases) {
        const std::string what = fmt::format("{} x {}{}", c.w, c.h, c.chain ? " with its chain" : "");
        auto img = decode_rgba(png_claiming(c.w, c.h), c.chain);
        ASSERT_FALSE(img) << what;
        const std::string message = fmt::format("{:#}", img.error());
        if (c.reason == nullptr) {
            EXPECT_EQ(message.rfind("broken PNG (", 0), 0u) << what << ": " << message;
        } else {
            EXPECT_EQ(message, c.reason) << what;
        }
    }
}

// The share an image takes of what all held images may is its RGBA bytes,
// with its chain down to 1 x 1 when it gets one: for a long image the
// chain goes on along its long side after the short one is 1.
TEST(ImageCodec, AnImagesShareIsItsBytesWithItsChain) {
    const PngForm f{"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8};
    struct Case {
        std::uint32_t w, h;
        std::uint64_t plain, chained;
    };
    const Case cases[] = {
        {8, 2, 8 * 2 * 4, (16 + 4 + 2 + 1) * 4},
        {2, 8, 2 * 8 * 4, (16 + 4 + 2 + 1) * 4},
        {5, 3, 5 * 3 * 4, (15 + 2 + 1) * 4},
        {1, 1, 4, 4},
    };
    for (const Case& c : cases) {
        const Bytes png = write_png(f, false, Colour::None, c.w, c.h);
        auto plain = decode_rgba(png, false);
        auto chained = decode_rgba(png, true);
        ASSERT_TRUE(plain && chained) << c.w << " x " << c.h;
        EXPECT_EQ(plain->hold->bytes(), c.plain) << c.w << " x " << c.h;
        EXPECT_EQ(chained->hold->bytes(), c.chained) << c.w << " x " << c.h << " with its chain";
        EXPECT_EQ(chained->rgba.size(), c.plain) << "the decode makes the image; the chain comes later";
    }
}

// ---- JPEG files, written by libjpeg ----

[[noreturn]] void jpeg_write_fail(j_common_ptr c) {
    char message[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, message);
    std::fprintf(stderr, "libjpeg could not write the test's file: %s\n", message);
    std::abort();
}

struct JpegForm {
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB;
    std::optional<J_COLOR_SPACE> stored = std::nullopt;  // as written, when not the default for `in`
    bool progressive = false;
    unsigned restart_rows = 0;
    bool arithmetic = false;
};

constexpr int kJw = 48;
constexpr int kJh = 32;

// A smooth picture whose channels differ, so a swapped or lost channel shows.
std::uint8_t jpeg_sample(int x, int y, int c) {
    switch (c) {
    case 0: return static_cast<std::uint8_t>(40 + x * 4);
    case 1: return static_cast<std::uint8_t>(30 + y * 5);
    case 2: return static_cast<std::uint8_t>(230 - x * 2 - y);
    default: return static_cast<std::uint8_t>(60 + x + y);
    }
}

Bytes write_jpeg(const JpegForm& f) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    err.error_exit = &jpeg_write_fail;
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = kJw;
    c.image_height = kJh;
    c.input_components = f.components;
    c.in_color_space = f.in;
    jpeg_set_defaults(&c);
    if (f.stored) jpeg_set_colorspace(&c, *f.stored);
    jpeg_set_quality(&c, 95, TRUE);
    if (f.progressive) jpeg_simple_progression(&c);
    c.restart_in_rows = static_cast<int>(f.restart_rows);
    c.arith_code = f.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kJw * f.components));
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < kJw; ++x) {
            for (int ch = 0; ch < f.components; ++ch) {
                row[static_cast<std::size_t>(x * f.components + ch)] = jpeg_sample(x, y, f.components == 1 ? 1 : ch);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

// libjpeg's own decode of a whole file, as RGB, its warnings unsaid.
std::vector<std::uint8_t> libjpeg_rgb(const Bytes& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    err.error_exit = &jpeg_write_fail;
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<std::uint8_t> rgb(std::size_t{d.output_width} * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = rgb.data() + std::size_t{d.output_scanline} * d.output_width * 3;
        jpeg_read_scanlines(&d, &p, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

// The code of the first warning libjpeg gives on decoding `file` whole, or
// -1 (or that of its error, when it fails without one).
int libjpeg_first_warning(const Bytes& file) {
    struct Watch {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
        int code = -1;
    } watch;
    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&watch.mgr);
    watch.mgr.error_exit = [](j_common_ptr c) {
        auto* w = reinterpret_cast<Watch*>(c->err);
        if (w->code < 0) w->code = c->err->msg_code;
        std::longjmp(w->jump, 1);
    };
    watch.mgr.emit_message = [](j_common_ptr c, int level) {
        auto* w = reinterpret_cast<Watch*>(c->err);
        if (level < 0 && w->code < 0) w->code = c->err->msg_code;
    };
    std::vector<std::uint8_t> rows(std::size_t{kJw} * kJh * 3 + kJw * 3);
    if (setjmp(watch.jump) == 0) {
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height && d.output_scanline < kJh) {
            JSAMPROW p = rows.data() + std::size_t{d.output_scanline} * kJw * 3;
            jpeg_read_scanlines(&d, &p, 1);
        }
        jpeg_finish_decompress(&d);
    }
    jpeg_destroy_decompress(&d);
    return watch.code;
}

// Where the first marker `code` (0xFF, code) at or after `from` starts, if any.
std::optional<std::size_t> find_marker(const Bytes& b, std::uint8_t code, std::size_t from) {
    for (std::size_t i = from; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    }
    return std::nullopt;
}

std::size_t marker_at(const Bytes& b, std::uint8_t code) {
    auto at = find_marker(b, code, 2);
    if (!at) ADD_FAILURE() << fmt::format("no marker FF {:02X}", code);
    return at.value_or(0);
}

// Where the scan data after the first start-of-scan header begins.
std::size_t scan_data_at(const Bytes& b) {
    const std::size_t sos = marker_at(b, 0xDA);
    return sos + 2 + (std::size_t{b[sos + 2]} << 8 | b[sos + 3]);
}

// Baseline, progressive, grey, restart-marked and arithmetic-coded files
// decode to what libjpeg itself gives, opaque, and near the picture written.
TEST(ImageCodec, JpegFormsDecodeAsLibjpegDecodesThem) {
    struct Case {
        const char* name;
        JpegForm form;
    };
    const Case cases[] = {
        {"baseline", {}},
        {"progressive", {.progressive = true}},
        {"grey", {.components = 1, .in = JCS_GRAYSCALE}},
        {"grey progressive", {.components = 1, .in = JCS_GRAYSCALE, .progressive = true}},
        {"stored as RGB", {.stored = JCS_RGB}},
        {"restart markers", {.restart_rows = 1}},
        {"arithmetic coding", {.arithmetic = true}},
    };
    for (const Case& c : cases) {
        const Bytes file = write_jpeg(c.form);
        auto img = decode_rgba(file);
        ASSERT_TRUE(img) << c.name << ": " << img.error().message();
        ASSERT_EQ(img->width, std::uint32_t{kJw}) << c.name;
        ASSERT_EQ(img->height, std::uint32_t{kJh}) << c.name;
        ASSERT_EQ(img->rgba.size(), std::size_t{kJw} * kJh * 4) << c.name;
        const auto rgb = libjpeg_rgb(file);
        int off = 0;
        for (int y = 0; y < kJh; ++y) {
            for (int x = 0; x < kJw; ++x) {
                const std::size_t p = static_cast<std::size_t>(y * kJw + x);
                for (int ch = 0; ch < 3; ++ch) {
                    const int got = img->rgba[p * 4 + static_cast<std::size_t>(ch)];
                    const int written = jpeg_sample(x, y, c.form.components == 1 ? 1 : ch);
                    if ((got != rgb[p * 3 + static_cast<std::size_t>(ch)] || std::abs(got - written) > 12) &&
                        off++ < 3) {
                        ADD_FAILURE() << c.name << ": (" << x << ", " << y << ") channel " << ch << " is " << got
                                      << ", libjpeg gives " << int{rgb[p * 3 + static_cast<std::size_t>(ch)]}
                                      << ", written " << written;
                    }
                }
                if (img->rgba[p * 4 + 3] != 255 && off++ < 3) ADD_FAILURE() << c.name << ": not opaque";
            }
        }
    }
}

// A JPEG cut short or with damaged data is refused with libjpeg's reason,
// rather than decoded with the lost rows grey.
TEST(ImageCodec, CutOrDamagedJpegIsRefusedWithTheReason) {
    const Bytes base = write_jpeg({});
    const Bytes progressive = write_jpeg({.progressive = true});
    const Bytes restarts = write_jpeg({.restart_rows = 1});
    auto cut = [](const Bytes& b, std::size_t keep) {
        return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    auto changed = [](Bytes b, std::size_t at, std::initializer_list<std::uint8_t> to) {
        std::copy(to.begin(), to.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    auto inserted = [](Bytes b, std::size_t at, const std::vector<std::uint8_t>& more) {
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
        return b;
    };
    const std::size_t scan = scan_data_at(base);
    std::size_t last_scan = 0;
    for (auto at = find_marker(progressive, 0xDA, 2); at; at = find_marker(progressive, 0xDA, *at + 2)) last_scan = *at;
    // The arithmetic decoder tells damage only where a magnitude overflows,
    // which few damaged bytes make: the first run of one value over the scan
    // with which libjpeg itself says so.
    const Bytes arithmetic = write_jpeg({.arithmetic = true});
    const Bytes bad_arithmetic = [&] {
        for (int fill = 0; fill < 255; ++fill) {
            for (std::size_t at = scan_data_at(arithmetic); at + 18 < arithmetic.size(); at += 7) {
                for (std::size_t len : {8, 16}) {
                    Bytes b = arithmetic;
                    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), len, static_cast<std::uint8_t>(fill));
                    if (libjpeg_first_warning(b) == JWRN_ARITH_BAD_CODE) return b;
                }
            }
        }
        ADD_FAILURE() << "no damage libjpeg calls a bad arithmetic code";
        return arithmetic;
    }();
    const std::size_t sos = marker_at(base, 0xDA);
    const std::size_t progressive_sos = marker_at(progressive, 0xDA);
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"cut in the header", cut(base, 40), "broken JPEG (Premature end of JPEG file)"},
        {"cut at the scan's start", cut(base, scan + 4), "broken JPEG (Premature end of JPEG file)"},
        {"cut halfway through the scan", cut(base, scan + (base.size() - scan) / 2),
         "broken JPEG (Premature end of JPEG file)"},
        {"cut before its end marker", cut(base, base.size() - 2), "broken JPEG (Premature end of JPEG file)"},
        {"progressive, cut in its first scan", cut(progressive, scan_data_at(progressive) + 20),
         "broken JPEG (Premature end of JPEG file)"},
        {"progressive, cut in its last scan", cut(progressive, last_scan + 20),
         "broken JPEG (Premature end of JPEG file)"},
        {"progressive, cut before its end marker", cut(progressive, progressive.size() - 2),
         "broken JPEG (Premature end of JPEG file)"},
        {"a marker inside the scan", inserted(base, scan + (base.size() - scan) / 2, {0xFF, 0xD0}),
         "broken JPEG (Corrupt JPEG data: premature end of data segment)"},
        {"bytes between two markers", inserted(base, marker_at(base, 0xC4), {1, 2, 3}),
         "broken JPEG (Corrupt JPEG data: 3 extraneous bytes before marker 0xc4)"},
        // Seen only when the markers after the last row are read; of the 24
        // bytes, the decoder took 7 as scan data when it read ahead.
        {"bytes between the scan and its end marker",
         inserted(base, base.size() - 2, std::vector<std::uint8_t>(24, 0x11)),
         "broken JPEG (Corrupt JPEG data: 17 extraneous bytes before marker 0xd9)"},
        {"a run of ones in the scan", changed(base, scan + 40, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}),
         "broken JPEG (Corrupt JPEG data: bad Huffman code)"},
        {"restart markers out of order", changed(restarts, marker_at(restarts, 0xD0), {0xFF, 0xD5}),
         "broken JPEG (Corrupt JPEG data: found marker 0xd5 instead of RST0)"},
        {"damaged arithmetic-coded data", bad_arithmetic, "broken JPEG (Corrupt JPEG data: bad arithmetic code)"},
        // A sequential scan claiming 62 coefficients of 64.
        {"a baseline scan of part of the coefficients", changed(base, sos + 12, {62}),
         "broken JPEG (Invalid SOS parameters for sequential JPEG)"},
        // The first DC scan claiming to refine a bit no scan has sent.
        {"a progression that refines first", changed(progressive, progressive_sos + 13, {0x21}),
         "broken JPEG (Inconsistent progression sequence for component 0 coefficient 0)"},
    };
    for (const Case& c : cases) {
        auto img = decode_rgba(c.file);
        ASSERT_FALSE(img) << c.name;
        EXPECT_EQ(fmt::format("{:#}", img.error()), c.reason) << c.name;
    }
}

// Forms of JPEG this program does not read are refused as such, not as
// broken files; and a JPEG's size meets the same bounds as a PNG's.
TEST(ImageCodec, UnreadJpegFormsAndSizesAreRefusedAsSuch) {
    const Bytes base = write_jpeg({});
    auto sized = [&](std::uint16_t h, std::uint16_t w) {
        Bytes b = base;
        const std::size_t sof = marker_at(b, 0xC0);
        b[sof + 5] = static_cast<std::uint8_t>(h >> 8);
        b[sof + 6] = static_cast<std::uint8_t>(h);
        b[sof + 7] = static_cast<std::uint8_t>(w >> 8);
        b[sof + 8] = static_cast<std::uint8_t>(w);
        return b;
    };
    Bytes lossless = base;
    lossless[marker_at(lossless, 0xC0) + 1] = 0xC3;
    Bytes twelve_bit = base;
    twelve_bit[marker_at(twelve_bit, 0xC0) + 4] = 12;
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"CMYK", write_jpeg({.components = 4, .in = JCS_CMYK}),
         "a CMYK JPEG, a form this program does not read (it reads grey and colour ones)"},
        {"YCCK", write_jpeg({.components = 4, .in = JCS_CMYK, .stored = JCS_YCCK}),
         "a YCCK JPEG, a form this program does not read (it reads grey and colour ones)"},
        {"two channels", write_jpeg({.components = 2, .in = JCS_UNKNOWN}),
         "a JPEG in an unknown colour space, a form this program does not read (it reads grey and colour ones)"},
        {"12-bit", twelve_bit, "a JPEG of a form this program does not read (Unsupported JPEG data precision 12)"},
        {"lossless", lossless, "a JPEG of a form this program does not read (Unsupported JPEG process: SOF type 0xc3)"},
        {"too wide", sized(32, 16385), "16385 x 32 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
        {"too tall", sized(16385, 48), "48 x 16385 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
    };
    for (const Case& c : cases) {
        auto img = decode_rgba(c.file);
        ASSERT_FALSE(img) << c.name;
        EXPECT_EQ(fmt::format("{:#}", img.error()), c.reason) << c.name;
    }
}

// Warnings that leave the data whole do not refuse the file: an unknown
// JFIF revision, an unknown Adobe colour transform (read as YCbCr, as
// libjpeg reads it).
TEST(ImageCodec, AHarmlessJpegWarningLeavesTheImage) {
    Bytes jfif = write_jpeg({});
    jfif[marker_at(jfif, 0xE0) + 9] = 3;
    Bytes adobe = write_jpeg({.stored = JCS_RGB});
    const std::size_t app14 = marker_at(adobe, 0xEE);
    ASSERT_EQ(std::string(adobe.begin() + static_cast<std::ptrdiff_t>(app14) + 4,
                          adobe.begin() + static_cast<std::ptrdiff_t>(app14) + 9),
              "Adobe");
    adobe[app14 + 15] = 7;
    for (const Bytes* file : {&jfif, &adobe}) {
        ASSERT_GE(libjpeg_first_warning(*file), 0) << "libjpeg warns";
        auto img = decode_rgba(*file);
        ASSERT_TRUE(img) << img.error().message();
        const auto rgb = libjpeg_rgb(*file);
        for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
            ASSERT_EQ(0, std::memcmp(img->rgba.data() + p * 4, rgb.data() + p * 3, 3)) << "pixel " << p;
        }
    }
}

// An image of no pixels is refused by either decoder before it reaches
// the bounds.
TEST(ImageCodec, AnEmptyImageIsRefused) {
    Bytes jpeg = write_jpeg({});
    const std::size_t sof = marker_at(jpeg, 0xC0);
    jpeg[sof + 5] = 0;
    jpeg[sof + 6] = 0;
    const std::pair<Bytes, const char*> cases[] = {
        {png_claiming(0, 4), "broken PNG (Invalid IHDR data)"},
        {png_claiming(4, 0), "broken PNG (Invalid IHDR data)"},
        {jpeg, "broken JPEG (Empty JPEG image (DNL not supported))"},
    };
    for (const auto& [bytes, reason] : cases) {
        auto img = decode_rgba(bytes);
        ASSERT_FALSE(img) << reason;
        EXPECT_EQ(fmt::format("{:#}", img.error()), reason);
    }
}

// A JPEG's share is counted as a PNG's.
TEST(ImageCodec, AJpegsShareIsItsBytesWithItsChain) {
    const Bytes file = write_jpeg({});
    auto plain = decode_rgba(file, false);
    auto chained = decode_rgba(file, true);
    ASSERT_TRUE(plain && chained);
    EXPECT_EQ(plain->hold->bytes(), std::uint64_t{kJw * kJh * 4});
    EXPECT_EQ(chained->hold->bytes(), std::uint64_t{(48 * 32 + 24 * 16 + 12 * 8 + 6 * 4 + 3 * 2 + 1) * 4});
}

// What starts as neither format is refused as such; a file that is nothing
// but a format's first bytes is a cut file of that format.
TEST(ImageCodec, TheFirstBytesTellTheFormat) {
    const std::pair<Bytes, const char*> cases[] = {
        {{}, "not a PNG or JPEG image"},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, "not a PNG or JPEG image"},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "broken PNG (the file ends before the image does)"},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r'}, "not a PNG or JPEG image"},
        {{0xFF, 0xD8}, "not a PNG or JPEG image"},
        {{0xFF, 0xD8, 0xFF}, "broken JPEG (Premature end of JPEG file)"},
        {{0xFF, 0xD8, 0x00, 0xFF, 0xD9}, "not a PNG or JPEG image"},
        {{0xFF, 0xD9, 0xFF, 0xD8}, "not a PNG or JPEG image"},
    };
    for (const auto& [bytes, reason] : cases) {
        auto img = decode_rgba(bytes);
        ASSERT_FALSE(img) << reason;
        EXPECT_EQ(fmt::format("{:#}", img.error()), reason) << bytes.size() << " bytes";
    }
}

// A refusal for want of room among the held images keeps its reason, from
// either decoder.
TEST(ImageCodec, ARefusalForTheHeldBudgetSaysWhy) {
    const Bytes jpeg = write_jpeg({});
    const Bytes png = write_png({"RGB 8", PNG_COLOR_TYPE_RGB, 8}, false, Colour::None);
    auto all = hold_image_bytes(kMaxHeldImageBytes);
    ASSERT_TRUE(all) << "no other image is held";
    for (const Bytes* file : {&jpeg, &png}) {
        auto img = decode_rgba(*file);
        ASSERT_FALSE(img);
        EXPECT_EQ(fmt::format("{:#}", img.error()),
                  fmt::format("{0} x {1} pixels: would take 0 MiB, and the images held already take 1024 of the 1024 "
                              "MiB all images may",
                              file == &jpeg ? kJw : int{kW}, file == &jpeg ? kJh : int{kH}));
    }
}

}  // namespace
