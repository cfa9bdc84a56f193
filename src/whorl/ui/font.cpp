/*
 * Opens fonts through FreeType and answers what text needs: which font a family and weight mean, a
 * glyph's advance, pair kerning, line heights, and a glyph's pixels placed in an atlas. `Fonts`
 * keeps its state in one `Impl`: a list of faces whose index is the `FontId`, and caches keyed by
 * face serial, pixel size and a character, glyph or pair. A query turns the id into a face, looks
 * in its cache, and on a miss sets the face's size before asking FreeType. The size and the loaded
 * glyph belong to the shared face, so calls on one `Fonts` must not overlap.
 */
#include "whorl/ui/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include <fmt/core.h>

#include "whorl/files.hpp"
#include "whorl/log.hpp"

#if defined(WHORL_DEFAULT_FONT_FILE)
// The default font's file, assembled into the program's read-only data.
__asm__(".section .rodata\n"
        ".balign 16\n"
        "whorl_default_font_begin:\n"
        ".incbin \"" WHORL_DEFAULT_FONT_FILE "\"\n"
        "whorl_default_font_end:\n"
        ".previous\n");
// The asm labels pin the exact symbol names, so the declarations match the labels assembled above
// even where the platform decorates C names.
extern "C" const std::uint8_t whorl_default_font_begin[] __asm__("whorl_default_font_begin");
extern "C" const std::uint8_t whorl_default_font_end[] __asm__("whorl_default_font_end");
#endif

namespace whorl::ui {

// The end symbol sits one past the last byte, so the difference of the two addresses is the file's
// size. A build without the font file gets an empty span, which the `Fonts` constructor takes as
// no default font.
std::span<const std::uint8_t> default_font_bytes() {
#if defined(WHORL_DEFAULT_FONT_FILE)
    return {whorl_default_font_begin, static_cast<std::size_t>(whorl_default_font_end - whorl_default_font_begin)};
#else
    return {};
#endif
}

namespace {

// Compares byte by byte, ignoring case. The casts to unsigned char matter: `std::tolower` on a
// negative char, as in UTF-8 names, is undefined.
bool same_family(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

struct WeightWord {
    std::string_view word;
    int weight;
};
// Entries must be lower case without separators, because `weight_word` brings its input to that
// form before comparing.
constexpr WeightWord kWeightWords[] = {
    {"thin", 100},     {"hairline", 100},  {"extralight", 200}, {"ultralight", 200},
    {"light", 300},    {"regular", 400},   {"normal", 400},     {"book", 400},
    {"medium", 500},   {"semibold", 600},  {"demibold", 600},   {"bold", 700},
    {"extrabold", 800}, {"ultrabold", 800}, {"black", 900},     {"heavy", 900},
};

// Spaces and underscores are dropped and case is folded, so "Semi Bold", "semi_bold" and
// "SemiBold" all give 600. The whole word must match; `family_from_stem` tries the shorter
// prefixes itself.
std::optional<int> weight_word(std::string_view w) {
    std::string lower;
    for (char c : w) {
        if (c != ' ' && c != '_') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& ww : kWeightWords) {
        if (ww.word == lower) return ww.weight;
    }
    return std::nullopt;
}

// A glyph's box comes from the file, and rendering it takes memory by its
// area: a broken font can describe one of thousands of ems at any size. No
// text needs a glyph wider or taller than this; such a glyph is drawn blank.
std::int64_t max_glyph_side(std::uint32_t size_px) { return std::int64_t{8} * size_px + 64; }

// The pixel box the loaded glyph would render to, its larger side.
std::int64_t glyph_box_side(const FT_GlyphSlot slot) {
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        return std::max<std::int64_t>(slot->bitmap.width, slot->bitmap.rows);
    }
    // Neither a bitmap nor an outline: 0 passes the size limit, and the render call in `raster`
    // decides what becomes of it.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
    FT_BBox box{};
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Outline coordinates are 1/64 pixel. The division rounds down and the 2 covers a partly
    // touched pixel at either end: from -10 to 650 is 660 units, 10 whole pixels, and 12 with the
    // margin, just the columns -1 to 10 it touches. The subtraction is done in 64 bits so that
    // extreme coordinates cannot overflow it.
    const std::int64_t w = (std::int64_t{box.xMax} - box.xMin) / 64 + 2;
    const std::int64_t h = (std::int64_t{box.yMax} - box.yMin) / 64 + 2;
    return std::max(w, h);
}

// Packs the three parts into separate bit ranges: code in bits 0-31, size in 32-43, serial from 44
// up. Serial 1, size 16 and code 0x41 give 0x101000000041. What `code` means differs by cache
// (character, glyph, glyph pair), which is why each cache is a map of its own.
std::uint64_t metric_key(std::uint32_t serial, std::uint32_t size, std::uint32_t code) {
    return (static_cast<std::uint64_t>(serial) << 44) ^ (static_cast<std::uint64_t>(size & 0xFFF) << 32) ^ code;
}

}  // namespace

// Far above any font file (a full CJK font is some 20 MiB).
constexpr std::uint64_t kMaxFontBytes = std::uint64_t{64} << 20;

// Reads the bytes without parsing them, so a file that is no font fails later, when `Fonts` opens
// it. The stem is kept because the family and weight can be derived from it.
Result<Font> read_font_file(const std::filesystem::path& path) {
    auto bytes = read_file_limited(path, kMaxFontBytes, "a font");
    if (!bytes) {
        if (bytes.error().missing) return std::unexpected(Error(fmt::format("no font file {}", path.string())));
        return std::unexpected(Error(bytes.error().describe(path)));
    }
    Font font;
    font.bytes.assign(bytes->begin(), bytes->end());
    font.stem = path.stem().string();
    return font;
}

// Splits at the last dash: "SomeFamily-BoldItalic" gives family "Some Family" and weight 700.
// Without a dash the whole stem is the family and the weight keeps its default.
StemName family_from_stem(std::string_view stem) {
    StemName out;
    std::string_view fam = stem;
    if (auto dash = stem.rfind('-'); dash != std::string_view::npos) {
        fam = stem.substr(0, dash);
        std::string_view style = stem.substr(dash + 1);
        // "BoldItalic" and the like: the weight word leads.
        std::optional<int> w = weight_word(style);
        // Cuts from the end, so the longest weight word wins: "ExtraLightItalic" shrinks to
        // "ExtraLight" and gives 200. A style with no weight word at its start, such as "Italic",
        // ends as 400.
        for (std::size_t cut = style.size(); !w && cut > 0; --cut) w = weight_word(style.substr(0, cut));
        out.weight = w.value_or(400);
    }
    // "SomeFamily" -> "Some Family": a space before a capital that follows a
    // lower-case letter or a digit.
    for (std::size_t i = 0; i < fam.size(); ++i) {
        char c = fam[i];
        // Looking at the previous character keeps runs of capitals together: "SomeUIFont" becomes
        // "Some UIFont".
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) &&
            (std::islower(static_cast<unsigned char>(fam[i - 1])) || std::isdigit(static_cast<unsigned char>(fam[i - 1])))) {
            out.family += ' ';
        }
        out.family += c == '_' ? ' ' : c;
    }
    return out;
}

namespace {
const Logger kLog{"whorl::ui::font"};

// Starts at 1 and is atomic, so `Fonts` objects made on different threads still get different
// numbers.
std::uint64_t next_identity() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
}  // namespace

struct Fonts::Impl {
    struct Face {
        // FreeType reads the font from `data` for the face's life: `bytes`
        // when the face owns them (a font file), else the program's own
        // built-in font, which needs no copy.
        std::vector<std::uint8_t> bytes;
        std::span<const std::uint8_t> data;
        FT_Face face = nullptr;
        // Taken from `next_serial` when the face opens and not reused, unlike the `FontId`, whose
        // face can be replaced. Caches are keyed by it, so entries of a replaced face are not
        // found for the new one.
        std::uint32_t serial = 0;
        // The size FreeType is currently set to, 0 before the first; `sized` compares against it
        // to skip needless resizing.
        std::uint32_t size_px = 0;
        std::string family;
        int weight = 400;
        // Family and weight read from the file's name, a second way for `find` to match beside the
        // font's own names. Not set for the built-in font.
        std::optional<StemName> stem;
        std::string name;  // the file's stem, else the family: what a warning names
        bool warned_oversized = false;
        ~Face() {
            if (face != nullptr) FT_Done_Face(face);
        }
    };
    FT_Library lib = nullptr;
    std::vector<std::unique_ptr<Face>> faces;  // index 0: the default font, when present
    std::uint32_t next_serial = 1;
    std::uint64_t revision = 1;
    const std::uint64_t identity = next_identity();
    std::unordered_map<std::uint64_t, GlyphMetrics> metrics;
    std::unordered_map<std::uint64_t, LineMetrics> lines;
    // Pair adjustments by face, size and both glyphs: asking the face means
    // resizing it whenever sizes alternate, for every pair of every text.
    std::unordered_map<std::uint64_t, float> kernings;
    // Glyphs already placed, or known to be blank, in the atlas `atlas_seen`. The slots hold for
    // one generation of that atlas, so `raster` clears the map when either changes.
    std::unordered_map<std::uint64_t, RasterGlyph> rasters;  // value valid for atlas_generation
    std::uint64_t atlas_generation = 0;
    const GlyphAtlas* atlas_seen = nullptr;

    ~Impl() {
        // The faces must go first: `FT_Done_FreeType` also destroys the library's remaining faces,
        // and `~Face` would then free them a second time.
        faces.clear();
        if (lib != nullptr) FT_Done_FreeType(lib);
    }

    Result<std::unique_ptr<Face>> open(std::vector<std::uint8_t> bytes, std::string_view stem) {
        auto f = std::make_unique<Face>();
        f->bytes = std::move(bytes);
        // Set after the move, so the span points at the buffer the face now owns. The face lives
        // on the heap, so moving its pointer around leaves both in place.
        f->data = f->bytes;
        return open(std::move(f), stem);
    }
    // `data` outlives the face.
    Result<std::unique_ptr<Face>> open_static(std::span<const std::uint8_t> data) {
        auto f = std::make_unique<Face>();
        f->data = data;
        return open(std::move(f), {});
    }
    // Both ways of opening end here. On failure `f` is destroyed on return, and `~Face` closes
    // whatever FreeType had opened.
    Result<std::unique_ptr<Face>> open(std::unique_ptr<Face> f, std::string_view stem) {
        if (lib == nullptr) return std::unexpected(Error("the font library did not start"));
        FT_Error err = FT_New_Memory_Face(lib, f->data.data(), static_cast<FT_Long>(f->data.size()), 0, &f->face);
        if (err != 0 || f->face == nullptr) {
            f->face = nullptr;
            return std::unexpected(Error(fmt::format("not a font file FreeType can read (error {})", err)));
        }
        if (!FT_IS_SCALABLE(f->face)) {
            return std::unexpected(Error("not a scalable font"));
        }
        f->serial = next_serial++;
        f->family = f->face->family_name != nullptr ? f->face->family_name : "";
        f->weight = (f->face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
        // The OS/2 table's weight is finer than the bold flag, which can tell just 400 from 700.
        // Fonts without the table, or with a value outside 1-1000, keep the flag's answer.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
            os2 != nullptr && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
            f->weight = os2->usWeightClass;
        }
        if (!stem.empty()) f->stem = family_from_stem(stem);
        f->name = stem.empty() ? f->family : std::string(stem);
        return f;
    }

    // An unknown id, or one whose face is absent, falls back to the default font. That one can be
    // absent too, so callers must handle null.
    Face* get(FontId id) {
        if (id.value < faces.size() && faces[id.value]) return faces[id.value].get();
        return faces.empty() ? nullptr : faces.front().get();
    }
    // Every query that depends on size goes through here before using the face, since the previous
    // call may have left it at another size. Sizes are held to 1-1024 pixels.
    FT_Face sized(Face& f, std::uint32_t size_px) {
        size_px = std::clamp<std::uint32_t>(size_px, 1, 1024);
        if (f.size_px != size_px) {
            FT_Set_Pixel_Sizes(f.face, 0, size_px);
            f.size_px = size_px;
        }
        return f.face;
    }
};

Fonts::Fonts() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->lib) != 0) impl_->lib = nullptr;
    auto bytes = default_font_bytes();
    if (!bytes.empty()) {
        if (auto face = impl_->open_static(bytes)) {
            impl_->faces.push_back(std::move(*face));
        }
    }
    // The empty entry keeps index 0 reserved, so the first added font gets id 1, and
    // `replace_default` can assign to index 0.
    if (impl_->faces.empty()) impl_->faces.push_back(nullptr);  // id 0 stays the default's
}

Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;
Fonts::~Fonts() = default;

// Takes over the bytes, as FreeType reads from them while the face lives. A failed open leaves the
// list and the revision as they were; faces are appended and not removed, so ids already handed
// out stay valid.
Result<FontId> Fonts::add(std::vector<std::uint8_t> bytes, std::string_view stem) {
    auto face = impl_->open(std::move(bytes), stem);
    if (!face) return std::unexpected(std::move(face).error());
    impl_->faces.push_back(std::move(*face));
    ++impl_->revision;
    return FontId{static_cast<std::uint32_t>(impl_->faces.size() - 1)};
}

// The new face is opened before the old one is dropped, so a bad file leaves the old default in
// use. Ids that fall back to the default show the new font as well.
Result<void> Fonts::replace_default(std::vector<std::uint8_t> bytes, std::string_view stem) {
    auto face = impl_->open(std::move(bytes), stem);
    if (!face) return std::unexpected(std::move(face).error());
    impl_->faces[0] = std::move(*face);
    ++impl_->revision;
    return {};
}

FontId Fonts::find(std::string_view family, int weight) const {
    const auto& faces = impl_->faces;
    auto answers = [&](const Impl::Face& f, bool exact) {
        bool name = same_family(f.family, family) && (!exact || f.weight == weight);
        bool stem = f.stem && same_family(f.stem->family, family) && (!exact || f.stem->weight == weight);
        return name || stem;
    };
    // An exact match of family and weight wins first, in the order the fonts were added.
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (faces[i] && answers(*faces[i], true)) return FontId{static_cast<std::uint32_t>(i)};
    }
    std::optional<std::size_t> best;
    int best_gap = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (!faces[i] || !answers(*faces[i], false)) continue;
        int gap = std::abs(faces[i]->weight - weight);
        if (faces[i]->stem && same_family(faces[i]->stem->family, family)) {
            gap = std::min(gap, std::abs(faces[i]->stem->weight - weight));
        }
        // Strictly smaller, so on a tie the earlier font stays. With weights 400 and 700, asking
        // for 600 picks 700 (gap 100 against 200), while 550 is a tie and picks whichever was
        // added first.
        if (!best || gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    return FontId{best ? static_cast<std::uint32_t>(*best) : 0u};
}

std::uint64_t Fonts::revision() const { return impl_->revision; }
std::uint64_t Fonts::identity() const { return impl_->identity; }

GlyphMetrics Fonts::glyph(FontId id, std::uint32_t size_px, char32_t ch) {
    Impl::Face* f = impl_->get(id);
    if (f == nullptr) return {};
    std::uint64_t key = metric_key(f->serial, size_px, static_cast<std::uint32_t>(ch));
    if (auto it = impl_->metrics.find(key); it != impl_->metrics.end()) return it->second;
    FT_Face face = impl_->sized(*f, size_px);
    GlyphMetrics m;
    // A character the font lacks gives index 0, the font's "missing glyph", whose advance is then
    // used like any other.
    m.glyph = FT_Get_Char_Index(face, ch);
    // The advance comes in 1/64 pixel: 640 means 10 pixels. A failed load leaves the default
    // advance, and that is cached too.
    if (FT_Load_Glyph(face, m.glyph, FT_LOAD_DEFAULT) == 0) {
        m.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
    }
    impl_->metrics.emplace(key, m);
    return m;
}

float Fonts::kerning(FontId id, std::uint32_t size_px, std::uint32_t left, std::uint32_t right) {
    Impl::Face* f = impl_->get(id);
    if (f == nullptr || !FT_HAS_KERNING(f->face) || left == 0 || right == 0) return 0.0f;
    // Glyph indices of a face fit 16 bits; a larger one is asked every time.
    const bool keyed = left <= 0xFFFFu && right <= 0xFFFFu;
    // Both indices share the 32-bit code: left 0x24 and right 0x39 become 0x00240039. Above 16
    // bits they would run into each other, hence `keyed`.
    const std::uint64_t key = metric_key(f->serial, size_px, (left << 16) | right);
    if (keyed) {
        if (auto it = impl_->kernings.find(key); it != impl_->kernings.end()) return it->second;
    }
    FT_Face face = impl_->sized(*f, size_px);
    FT_Vector v{};
    float k = 0.0f;
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &v) == 0) k = static_cast<float>(v.x) / 64.0f;
    if (keyed) impl_->kernings.emplace(key, k);
    return k;
}

LineMetrics Fonts::line_metrics(FontId id, std::uint32_t size_px) {
    Impl::Face* f = impl_->get(id);
    // Without any face, rough proportions keep layout going: at 16 px the ascender is 12.8 and the
    // descender -3.2. Descenders are negative, lying below the baseline.
    if (f == nullptr) return {static_cast<float>(size_px) * 0.8f, static_cast<float>(size_px) * -0.2f};
    // Line metrics have no glyph, so the code part is a fixed filler.
    std::uint64_t key = metric_key(f->serial, size_px, 0xFFFFFFFFu);
    if (auto it = impl_->lines.find(key); it != impl_->lines.end()) return it->second;
    FT_Face face = impl_->sized(*f, size_px);
    LineMetrics m{static_cast<float>(face->size->metrics.ascender) / 64.0f,
                  static_cast<float>(face->size->metrics.descender) / 64.0f};
    impl_->lines.emplace(key, m);
    return m;
}

RasterGlyph Fonts::raster(FontId id, std::uint32_t size_px, std::uint32_t glyph, GlyphAtlas& atlas,
                          std::uint64_t frame) {
    Impl::Face* f = impl_->get(id);
    if (f == nullptr) return {};
    // Must come before the lookup: a slot remembered from another atlas or an older generation
    // would point at the wrong pixels.
    if (impl_->atlas_seen != &atlas || impl_->atlas_generation != atlas.generation()) {
        impl_->rasters.clear();
        impl_->atlas_seen = &atlas;
        impl_->atlas_generation = atlas.generation();
    }
    GlyphKey key{f->serial, size_px, glyph};
    std::uint64_t rkey = metric_key(f->serial, size_px, glyph);
    if (auto it = impl_->rasters.find(rkey); it != impl_->rasters.end()) {
        if (!it->second.empty) atlas.find(key, frame);  // marks it used
        return it->second;
    }
    FT_Face face = impl_->sized(*f, size_px);
    RasterGlyph out;
    // Failures to load or render return without being cached, so the next call tries again.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return out;
    // Checked after loading but before rendering, since rendering is what allocates the pixels.
    // The limit uses the size the face is really set to, which `sized` may have clamped; at 16 it
    // is 192 pixels.
    if (const std::int64_t side = glyph_box_side(face->glyph); side > max_glyph_side(face->size->metrics.y_ppem)) {
        if (!f->warned_oversized) {
            f->warned_oversized = true;
            kLog.warn("font {}: glyph {} at {} px would be {} pixels across, more than the {} a glyph may be; "
                      "such glyphs are drawn blank",
                      f->name, glyph, size_px, side, max_glyph_side(face->size->metrics.y_ppem));
        }
        // The blank result is cached, so later calls skip loading the glyph again.
        impl_->rasters.emplace(rkey, out);
        return out;
    }
    // An embedded bitmap comes out of the load already drawn; an outline still has to be rendered.
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return out;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    out.left = static_cast<float>(face->glyph->bitmap_left);
    out.top = static_cast<float>(face->glyph->bitmap_top);
    // Gray mode has one byte per pixel, which the row copy below relies on. A glyph without
    // pixels, such as a space, stays blank.
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(bm.width) * bm.rows);
        for (unsigned y = 0; y < bm.rows; ++y) {
            // Source rows are `pitch` bytes apart, which may include padding; the copy packs them
            // `width` bytes apart.
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            std::copy_n(src, bm.width, rows.data() + static_cast<std::size_t>(y) * bm.width);
        }
        auto slot = atlas.insert(key, bm.width, bm.rows, rows.data(), frame);
        // The insert itself can start a new generation, which voids the slots remembered so far.
        // This glyph's slot belongs to the new one, so the clearing has to come before it is
        // stored below.
        if (atlas.generation() != impl_->atlas_generation) {
            impl_->rasters.clear();
            impl_->atlas_generation = atlas.generation();
        }
        if (slot) {
            out.slot = *slot;
            out.empty = false;
        }
    }
    impl_->rasters.emplace(rkey, out);
    return out;
}

}  // namespace whorl::ui
