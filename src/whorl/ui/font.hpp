#pragma once
// Fonts: the faces that text is drawn in, found by family and weight.
//
//   auto& fonts = world.resource_mut<ui::Fonts>();
//   fonts.add(bytes, "NotoSans-Bold");            // answers to "Noto Sans", 700
//   ui::FontId id = fonts.find("Noto Sans", 400);  // nearest weight: the bold one
//
// A face answers to the family and weight in its own name table and to those
// its file stem spells ("SomeFamily-Bold" -> "Some Family", 700; no suffix or
// "Regular" -> 400), so that a stand-in file under a family's file name serves
// for that family. Lookup: an exact family and weight, else the family's
// nearest weight (the earlier face on a tie), else the default font, so text
// never goes blank for a family that is not loaded. The default font is DejaVu
// Sans, built into the program; `replace_default` swaps it. FreeType stays
// behind this header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "whorl/error.hpp"
#include "whorl/ui/glyph_atlas.hpp"

namespace whorl::ui {

// A face in the collection; 0 is the default font.
struct FontId {
    std::uint32_t value = 0;
    bool operator==(const FontId&) const = default;
};

// A font file's bytes, as the asset layer loads them (TTF or OTF).
struct Font {
    std::vector<std::uint8_t> bytes;
    // The file name without folder and extension, for the stem rule.
    std::string stem;
};

// Reads a font file whole (the bytes are checked when the font is added to
// `Fonts`); the stem is the file name without its extension.
Result<Font> read_font_file(const std::filesystem::path& path);

// Family and weight spelt by a file stem.
struct StemName {
    std::string family;
    int weight = 400;
};
StemName family_from_stem(std::string_view stem);

// A glyph's horizontal metrics at a pixel size.
struct GlyphMetrics {
    std::uint32_t glyph = 0;  // 0: the face has no glyph for the character
    float advance = 0.0f;     // pixels
};

// A face's vertical metrics at a pixel size, in pixels (descender negative).
struct LineMetrics {
    float ascender = 0.0f;
    float descender = 0.0f;
};

// A rasterised glyph: where it sits in the atlas and where it goes relative
// to the pen on the baseline (y down).
struct RasterGlyph {
    AtlasSlot slot;
    float left = 0.0f;
    float top = 0.0f;  // distance from the baseline up to the bitmap's top
    bool empty = true;
};

class Fonts {
public:
    // With the built-in default font when the program has one.
    Fonts();
    Fonts(Fonts&&) noexcept;
    Fonts& operator=(Fonts&&) noexcept;
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    ~Fonts();

    // Adds a face; refuses bytes FreeType cannot read.
    Result<FontId> add(std::vector<std::uint8_t> bytes, std::string_view stem = {});
    Result<FontId> add(Font font) { return add(std::move(font.bytes), font.stem); }
    // Replaces the default font (id 0); refuses bytes FreeType cannot read and
    // then keeps the old one.
    Result<void> replace_default(std::vector<std::uint8_t> bytes, std::string_view stem = {});

    // Exact, then the family's nearest weight, then the default font.
    FontId find(std::string_view family, int weight = 400) const;
    // Changes when a face is replaced, so cached layouts are redone.
    std::uint64_t revision() const;
    // Unique to this collection in the process (kept through moves): with the
    // revision, what a cache of shaped texts is keyed by.
    std::uint64_t identity() const;

    // Metrics at `size_px` whole pixels.
    GlyphMetrics glyph(FontId id, std::uint32_t size_px, char32_t ch);
    float kerning(FontId id, std::uint32_t size_px, std::uint32_t left, std::uint32_t right);
    LineMetrics line_metrics(FontId id, std::uint32_t size_px);
    // The glyph's bitmap in the atlas, rasterising it on first use.
    RasterGlyph raster(FontId id, std::uint32_t size_px, std::uint32_t glyph, GlyphAtlas& atlas,
                       std::uint64_t frame);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The built-in default font's bytes; empty when the program was built without it.
std::span<const std::uint8_t> default_font_bytes();

}  // namespace whorl::ui
