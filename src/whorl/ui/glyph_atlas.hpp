#pragma once
// The glyph atlas: one R8 image holding every rasterised glyph that text has
// used lately, packed in shelves (rows of glyphs of similar height).
//
//   if (auto slot = atlas.find(key, frame)) ... else slot = atlas.insert(key, w, h, pixels, frame);
//
// Glyphs are cached per (face, pixel size, glyph). When a glyph does not fit,
// the atlas first grows (doubling its height, then its width, up to
// `max_side`); when it cannot grow it evicts the least recently used glyphs:
// every glyph not used in the current frame goes and the rest are packed
// again. An eviction moves glyphs, so `revision` changes and whoever drew
// with old rectangles lays its text out again; growth keeps every rectangle
// in place. The renderer uploads `pixels` when `revision` differs from the one
// it has.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace whorl::ui {

struct GlyphKey {
    std::uint32_t face = 0;  // the face's serial, never reused
    std::uint32_t size_px = 0;
    std::uint32_t glyph = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept {
        std::uint64_t v = (static_cast<std::uint64_t>(k.face) << 40) ^
                          (static_cast<std::uint64_t>(k.size_px) << 24) ^ k.glyph;
        return static_cast<std::size_t>(v * 0x9E3779B97F4A7C15ull);
    }
};

// Where a glyph sits in the atlas, in pixels.
struct AtlasSlot {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const AtlasSlot&) const = default;
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(std::uint32_t side = 256, std::uint32_t max_side = 4096);

    // The glyph's slot, marking it used in `frame`; none when absent.
    std::optional<AtlasSlot> find(const GlyphKey& key, std::uint64_t frame);
    // Adds a glyph of `width` x `height` coverage bytes (rows from the top).
    // None only when the glyph is larger than the largest atlas.
    std::optional<AtlasSlot> insert(const GlyphKey& key, std::uint32_t width, std::uint32_t height,
                                    const std::uint8_t* pixels, std::uint64_t frame);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return *pixels_; }
    // The pixels as shared with a reader (the draw list): a later change
    // copies them first, so what a reader holds never changes under it.
    std::shared_ptr<const std::vector<std::uint8_t>> shared_pixels() const { return pixels_; }
    // Changes whenever the pixels change.
    std::uint64_t revision() const { return revision_; }
    // Changes whenever glyphs move (evictions): laid-out text must be redone.
    std::uint64_t generation() const { return generation_; }
    std::size_t glyph_count() const { return entries_.size(); }

private:
    struct Entry {
        AtlasSlot slot;
        std::uint64_t last_used = 0;
        std::vector<std::uint8_t> pixels;  // kept so that a repack can copy it back
    };
    struct Shelf {
        std::uint32_t y = 0, height = 0, used = 0;
    };
    std::optional<AtlasSlot> place(std::uint32_t w, std::uint32_t h);
    bool grow();
    void blit(const AtlasSlot& s, const std::uint8_t* src);
    void evict_older_than(std::uint64_t frame);

    std::uint32_t width_, height_, max_side_;
    // The pixels to change; copied first while a reader shares them.
    std::vector<std::uint8_t>& writable();
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
    std::vector<Shelf> shelves_;
    std::unordered_map<GlyphKey, Entry, GlyphKeyHash> entries_;
    std::uint64_t revision_ = 1;
    std::uint64_t generation_ = 1;
};

}  // namespace whorl::ui
