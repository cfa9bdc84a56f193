/*
 * Packs coverage bitmaps into one byte-per-pixel image laid out in shelves, and keeps each glyph's
 * rectangle, last frame of use and own copy of its pixels. insert runs the whole path: a known
 * glyph is returned as it is, otherwise place looks for room, grow enlarges the image, and
 * evict_older_than rebuilds it from the kept copies. Writes into an existing image go through
 * writable, while growth swaps in a new vector. Callers watch revision for new pixels and
 * generation for moved rectangles.
 */
#include "whorl/ui/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

namespace whorl::ui {

namespace {
// A free pixel around each glyph keeps filtering from reading a neighbour.
constexpr std::uint32_t kPad = 1;
}  // namespace

// The limit is raised to the starting side when it is smaller: side 8 with max_side 4 gives 16 by
// 16 and a limit of 16.
GlyphAtlas::GlyphAtlas(std::uint32_t side, std::uint32_t max_side)
    : width_(std::max<std::uint32_t>(side, 16)),
      height_(std::max<std::uint32_t>(side, 16)),
      max_side_(std::max(max_side, std::max<std::uint32_t>(side, 16))),
      pixels_(std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width_) * height_, 0)) {}

std::vector<std::uint8_t>& GlyphAtlas::writable() {
    // After this copy the atlas is the only owner, so the repeated calls in blit and
    // evict_older_than copy at most once until the image is shared again.
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<std::uint8_t>>(*pixels_);
    return *pixels_;
}

std::optional<AtlasSlot> GlyphAtlas::find(const GlyphKey& key, std::uint64_t frame) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    it->second.last_used = frame;
    return it->second.slot;
}

std::optional<AtlasSlot> GlyphAtlas::place(std::uint32_t w, std::uint32_t h) {
    const std::uint32_t pw = w + kPad, ph = h + kPad;
    Shelf* best = nullptr;
    // A glyph 10 high needs 11 with its pad and accepts shelves from 11 to 18 high; the lowest of
    // them wastes the least.
    for (Shelf& s : shelves_) {
        // A shelf fits when it is tall enough but not much taller.
        if (s.height >= ph && s.height <= ph + ph / 2 + 2 && s.used + pw <= width_) {
            if (best == nullptr || s.height < best->height) best = &s;
        }
    }
    if (best == nullptr) {
        // A new shelf opens right below the last one, so shelves stay in order of y and the last
        // is the bottom one.
        std::uint32_t top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
        if (top + ph > height_ || pw > width_) return std::nullopt;
        shelves_.push_back(Shelf{top, ph, 0});
        best = &shelves_.back();
    }
    AtlasSlot slot{static_cast<std::uint16_t>(best->used), static_cast<std::uint16_t>(best->y),
                   static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    best->used += pw;
    return slot;
}

bool GlyphAtlas::grow() {
    // 256 by 256 becomes 256 by 512, then 512 by 512. Open shelves stay valid, since room is added
    // only below or to the right.
    std::uint32_t nw = width_, nh = height_;
    if (height_ < max_side_ && height_ <= width_) nh = std::min(height_ * 2, max_side_);
    else if (width_ < max_side_) nw = std::min(width_ * 2, max_side_);
    else return false;
    std::vector<std::uint8_t> fresh(static_cast<std::size_t>(nw) * nh, 0);
    // Rows are copied one at a time because a wider image has a longer stride; width_ and height_
    // must keep the old size until this is done.
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::memcpy(fresh.data() + static_cast<std::size_t>(y) * nw,
                    pixels_->data() + static_cast<std::size_t>(y) * width_, width_);
    }
    pixels_ = std::make_shared<std::vector<std::uint8_t>>(std::move(fresh));
    width_ = nw;
    height_ = nh;
    ++revision_;
    return true;
}

void GlyphAtlas::blit(const AtlasSlot& s, const std::uint8_t* src) {
    for (std::uint32_t y = 0; y < s.height; ++y) {
        std::memcpy(writable().data() + static_cast<std::size_t>(s.y + y) * width_ + s.x,
                    src + static_cast<std::size_t>(y) * s.width, s.width);
    }
}

void GlyphAtlas::evict_older_than(std::uint64_t frame) {
    std::vector<std::pair<GlyphKey, Entry>> kept;
    for (auto& [k, e] : entries_) {
        if (e.last_used >= frame) kept.emplace_back(k, std::move(e));
    }
    entries_.clear();
    shelves_.clear();
    std::fill(writable().begin(), writable().end(), 0);
    // Tallest first packs shelves tightly, and a fixed order keeps the result
    // the same from run to run.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.second.slot.height != b.second.slot.height) return a.second.slot.height > b.second.slot.height;
        if (a.first.face != b.first.face) return a.first.face < b.first.face;
        if (a.first.size_px != b.first.size_px) return a.first.size_px < b.first.size_px;
        return a.first.glyph < b.first.glyph;
    });
    for (auto& [k, e] : kept) {
        auto slot = place(e.slot.width, e.slot.height);
        if (!slot) continue;  // cannot happen: they fitted before
        e.slot = *slot;
        blit(e.slot, e.pixels.data());
        entries_.emplace(k, std::move(e));
    }
    ++revision_;
    ++generation_;
}

std::optional<AtlasSlot> GlyphAtlas::insert(const GlyphKey& key, std::uint32_t width,
                                            std::uint32_t height, const std::uint8_t* pixels,
                                            std::uint64_t frame) {
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.last_used = frame;
        return it->second.slot;
    }
    // Refused before anything is evicted, so a glyph that can never fit does not cost the others
    // their places. Slots hold 16-bit sizes.
    if (width + kPad > max_side_ || height + kPad > max_side_ || width > 65535 || height > 65535) {
        return std::nullopt;
    }
    std::optional<AtlasSlot> slot = place(width, height);
    while (!slot && grow()) slot = place(width, height);
    if (!slot) {
        evict_older_than(frame);
        slot = place(width, height);
    }
    if (!slot) {
        // Everything in the atlas is in use this frame: start over with this glyph.
        evict_older_than(frame + 1);
        slot = place(width, height);
        if (!slot) return std::nullopt;
    }
    Entry e;
    e.slot = *slot;
    e.last_used = frame;
    e.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    blit(e.slot, e.pixels.data());
    entries_.emplace(key, std::move(e));
    ++revision_;
    return slot;
}

}  // namespace whorl::ui
