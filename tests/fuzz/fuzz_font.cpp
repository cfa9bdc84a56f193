// Font files (TTF or OTF) as the UI layer adds them: a face FreeType accepts
// is then measured and rasterised, as the first text drawn in it would be.
// Seeds: the demo root's sans face cut down to the glyphs "AgW" (a fontTools
// subset, 2 KB), and the first 4096 bytes of its serif face, a font cut short.
#include <vector>

#include "fuzz_harness.hpp"
#include "whorl/ui/font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    whorl::ui::Fonts fonts;
    whorl::ui::GlyphAtlas atlas(256, 1024);
    const std::uint64_t frame = 1;
    auto id = fonts.add(std::vector<std::uint8_t>(data, data + size), "Fuzzed-Bold");
    if (!id) return 0;
    (void)fonts.line_metrics(*id, 16);
    std::uint32_t previous = 0;
    for (char32_t ch : {U'A', U'g', U'W', U'\u00e9', U'\u4e2d'}) {
        for (std::uint32_t px : {1u, 16u, 200u}) {
            const auto m = fonts.glyph(*id, px, ch);
            (void)fonts.kerning(*id, px, previous, m.glyph);
            (void)fonts.raster(*id, px, m.glyph, atlas, frame);
            previous = m.glyph;
        }
    }
    return 0;
}
