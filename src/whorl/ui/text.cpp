/*
 * Breaks UTF-8 text into lines of positioned glyphs and stores them as `TextLayoutInfo` on
 * entities that have both `Text` and `ComputedNode`. update_text_layout picks the entities to
 * redo, and lay_out shapes each through the memo and rasterises its glyphs into the shared
 * `GlyphAtlas`. Positions are in UI pixels while fonts are measured at whole physical sizes, so
 * one scale runs through all steps. Node boxes are only read here, so `ComputedNode` has to be up
 * to date first.
 */
#include "whorl/ui/text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace whorl::ui {

namespace {

// Decodes UTF-8; a malformed sequence gives U+FFFD and moves on one byte.
std::vector<char32_t> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; a stray continuation byte, or 0xF8 and above, gives 0
        // and is malformed. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are refused too. C0 80 decodes to 0
        // with length 2, so it yields two U+FFFD, one for each byte.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// A run [begin, end) of decoded characters, all spaces or all non-spaces, with its width in UI
// pixels.
struct Token {
    std::size_t begin, end;
    bool space;
    float width;
};

}  // namespace

// The result stays within 1 to 1024: 13 at scale 1.25 is 16.25 and gives 16. The negated
// comparison also sends NaN to 1.
std::uint32_t physical_font_px(float size, float scale) {
    float px = std::round(size * scale);
    if (!(px >= 1.0f)) return 1;
    if (px > 1024.0f) return 1024;
    return static_cast<std::uint32_t>(px);
}

// Font metrics are taken at the physical size and multiplied by `inv`, which gives UI pixels that
// match the rasterised glyphs. Line breaking comes first and alignment last, because a shift needs
// the finished line width. An unusable scale counts as 1, an unusable size as 0.
ShapedText shape_text(Fonts& fonts, std::string_view text, const TextStyle& style) {
    ShapedText out;
    const float scale = style.scale > 0.0f && std::isfinite(style.scale) ? style.scale : 1.0f;
    const float size = std::isfinite(style.size) && style.size > 0.0f ? style.size : 0.0f;
    const float line_height = 1.2f * size;
    const std::uint32_t px = physical_font_px(size, scale);
    const float inv = 1.0f / scale;
    const LineMetrics lm = fonts.line_metrics(style.font, px);
    const float asc = lm.ascender * inv, desc = lm.descender * inv;
    // Centres the ascent-to-descent span in the line: with line height 24, asc 15 and desc -5 the
    // baseline sits 2 + 15 = 17 below the line's top.
    const float baseline_in_line = (line_height - (asc - desc)) * 0.5f + asc;
    // No bound is an infinite one (a plain float keeps the compiler's
    // uninitialised-optional warning quiet).
    const float max_width = style.max_width && std::isfinite(*style.max_width)
                                ? *style.max_width
                                : std::numeric_limits<float>::infinity();

    const std::vector<char32_t> chars = decode_utf8(text);
    std::vector<GlyphMetrics> metrics(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != U'\n') metrics[i] = fonts.glyph(style.font, px, chars[i]);
    }

    struct Placed {
        std::size_t line;
        float x;
        std::uint32_t glyph;
    };
    std::vector<Placed> placed;
    placed.reserve(chars.size());
    std::size_t line = 0;
    out.line_widths.push_back(0.0f);

    // Adds up advances and kerning just as the measuring loop below does, so the pen ends at x
    // plus the token's width; change both together. Glyph 0 stands for no previous glyph, and
    // kerning does not cross token borders.
    auto place_token = [&](const Token& t, float x) {
        float pen = x;
        std::uint32_t prev = 0;
        for (std::size_t i = t.begin; i < t.end; ++i) {
            if (prev != 0) pen += fonts.kerning(style.font, px, prev, metrics[i].glyph) * inv;
            if (!t.space) placed.push_back({line, pen, metrics[i].glyph});
            pen += metrics[i].advance * inv;
            prev = metrics[i].glyph;
        }
    };

    std::size_t p = 0;
    // With `<=`, an empty text or the part after a final newline still gets its line: "a\n" gives
    // two lines, the second of width 0.
    while (p <= chars.size()) {
        std::size_t q = p;
        while (q < chars.size() && chars[q] != U'\n') ++q;
        // Tokens of the paragraph [p, q).
        std::vector<Token> tokens;
        for (std::size_t i = p; i < q;) {
            bool space = chars[i] == U' ';
            std::size_t j = i;
            float w = 0.0f;
            std::uint32_t prev = 0;
            while (j < q && (chars[j] == U' ') == space) {
                if (prev != 0) w += fonts.kerning(style.font, px, prev, metrics[j].glyph) * inv;
                w += metrics[j].advance * inv;
                prev = metrics[j].glyph;
                ++j;
            }
            tokens.push_back({i, j, space, w});
            i = j;
        }
        float x = 0.0f;
        bool line_has_word = false;
        // A space run waits here until a word follows, so spaces at a line's end or at a wrap add
        // no width, while those opening a paragraph indent it.
        const Token* pending = nullptr;
        for (const Token& t : tokens) {
            if (t.space) {
                pending = &t;
                continue;
            }
            float sw = pending ? pending->width : 0.0f;
            // A line's first word is never wrapped, so one wider than the bound overflows. The
            // 0.01 absorbs float rounding when the bound equals the text's own width. With bound
            // 100, x 60, space 5 and word 40, the sum 105 is too wide: the line ends at 60 and the
            // word starts the next at 0.
            if (line_has_word && x + sw + t.width > max_width + 0.01f) {
                out.line_widths[line] = x;
                ++line;
                out.line_widths.push_back(0.0f);
                x = 0.0f;
                line_has_word = false;
            } else if (pending) {
                x += sw;
            }
            pending = nullptr;
            place_token(t, x);
            x += t.width;
            line_has_word = true;
        }
        out.line_widths[line] = x;
        if (q >= chars.size()) break;
        ++line;
        out.line_widths.push_back(0.0f);
        p = q + 1;
    }

    float widest = 0.0f;
    for (float w : out.line_widths) widest = std::max(widest, w);
    const float box = style.box_width.value_or(widest);
    out.size = {widest, line_height * static_cast<float>(out.line_widths.size())};
    out.glyphs.reserve(placed.size());
    for (const Placed& pl : placed) {
        // A line of 120 in a box of 200 moves by 40 when centred and by 80 when right-aligned.
        // Slack is negative for a line wider than the box, which then shifts left.
        float slack = box - out.line_widths[pl.line];
        float shift = style.justify == Justify::Center ? slack * 0.5f
                      : style.justify == Justify::Right ? slack
                                                         : 0.0f;
        out.glyphs.push_back(
            {glm::vec2(pl.x + shift, line_height * static_cast<float>(pl.line) + baseline_in_line), pl.glyph});
    }
    return out;
}

namespace {

// What a shaped text depends on besides its characters.
struct ShapeFields {
    std::uint64_t fonts = 0, revision = 0;
    // Size, scale and widths hold float bit patterns, so a NaN equals itself and is found again.
    // The flags below tell an unset width from 0, whose bits are 0 too.
    std::uint32_t font = 0, size = 0, scale = 0, max_width = 0, box_width = 0;
    std::uint8_t justify = 0, has_max_width = 0, has_box_width = 0;
    bool operator==(const ShapeFields&) const = default;
};
struct ShapeKey {
    std::string text;
    ShapeFields fields;
};
// Borrowed form of the key, so that a lookup copies no string.
struct ShapeKeyView {
    std::string_view text;
    ShapeFields fields;
};
struct ShapeHash {
    using is_transparent = void;
    std::size_t operator()(const ShapeKeyView& k) const {
        std::size_t h = std::hash<std::string_view>{}(k.text);
        const ShapeFields& f = k.fields;
        for (std::uint64_t v : {f.fonts, f.revision, std::uint64_t{f.font}, std::uint64_t{f.size},
                                std::uint64_t{f.scale}, std::uint64_t{f.max_width}, std::uint64_t{f.box_width},
                                std::uint64_t{f.justify} | (std::uint64_t{f.has_max_width} << 8) |
                                    (std::uint64_t{f.has_box_width} << 16)}) {
            h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return h;
    }
    // Goes through the view because lookup by view finds an owned key only if both forms hash
    // alike.
    std::size_t operator()(const ShapeKey& k) const { return (*this)(ShapeKeyView{k.text, k.fields}); }
};
struct ShapeEq {
    using is_transparent = void;
    static ShapeKeyView view(const ShapeKey& k) { return {k.text, k.fields}; }
    static ShapeKeyView view(const ShapeKeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const ShapeKeyView x = view(a), y = view(b);
        return x.text == y.text && x.fields == y.fields;
    }
};

// Enough for every text of a few screens; past it the memo starts over.
constexpr std::size_t kShapeMemoLimit = 4096;

}  // namespace

// The reference points into a per-thread map and holds until a later call on that thread clears
// it, so finish with it before shaping another text. Font identity and revision are part of the
// key, so entries from an older revision are not matched and stay until the clear.
const ShapedText& shape_text_memo(Fonts& fonts, std::string_view text, const TextStyle& style) {
    thread_local std::unordered_map<ShapeKey, ShapedText, ShapeHash, ShapeEq> memo;
    ShapeFields f;
    f.fonts = fonts.identity();
    f.revision = fonts.revision();
    f.font = style.font.value;
    f.size = std::bit_cast<std::uint32_t>(style.size);
    f.scale = std::bit_cast<std::uint32_t>(style.scale);
    f.justify = static_cast<std::uint8_t>(style.justify);
    if (style.max_width) {
        f.has_max_width = 1;
        f.max_width = std::bit_cast<std::uint32_t>(*style.max_width);
    }
    if (style.box_width) {
        f.has_box_width = 1;
        f.box_width = std::bit_cast<std::uint32_t>(*style.box_width);
    }
    if (auto it = memo.find(ShapeKeyView{text, f}); it != memo.end()) return it->second;
    if (memo.size() >= kShapeMemoLimit) memo.clear();
    return memo.emplace(ShapeKey{std::string(text), f}, shape_text(fonts, text, style)).first->second;
}

// Physical pixels per UI pixel: a window factor of 2 and a `UiScale` of 1.25 give 2.5. A product
// that is zero, negative or not finite becomes 1, so callers can divide by it.
float ui_physical_scale(const World& world) {
    float factor = 1.0f;
    if (const auto* pw = world.get_resource<gfx::PrimaryWindow>()) {
        factor = pw->settings.resolution.effective_scale_factor();
    }
    float ui = 1.0f;
    if (const auto* s = world.get_resource<UiScale>()) ui = s->value;
    float out = factor * ui;
    return out > 0.0f && std::isfinite(out) ? out : 1.0f;
}

}  // namespace whorl::ui

namespace whorl::ui {

namespace {

struct TextLayoutState {
    bool ran = false;
    Tick last = 0;
    float scale = 0.0f;
    std::uint64_t fonts_revision = 0;
    std::uint64_t atlas_generation = 0;
};

// The content width each text was last laid out in, by entity: a box that
// only moved (a label following something on screen) needs no new layout.
struct TextLaidOutWidths {
    std::unordered_map<std::uint64_t, float> by_entity;
};

float content_width(const ComputedNode& cn) {
    // In x and y, border and padding hold the two horizontal sides: a box of 200 with borders 1
    // and 1 and padding 8 and 8 leaves 182.
    return std::max(cn.box.size.x - cn.border.x - cn.border.y - cn.padding.x - cn.padding.y, 0.0f);
}

TextLayoutInfo lay_out(World& w, Fonts& fonts, GlyphAtlas& atlas, Entity e, float scale,
                       std::uint64_t frame) {
    const Text& text = *w.get<Text>(e);
    const ComputedNode& cn = *w.get<ComputedNode>(e);
    const TextFont* tf = w.get<TextFont>(e);
    const TextLayout* tl = w.get<TextLayout>(e);
    TextStyle st;
    st.font = text_font_id(fonts, tf);
    st.size = tf ? tf->size : TextFont{}.size;
    st.scale = scale;
    const float content_w = content_width(cn);
    // Words wrap by default; other line break modes leave the bound unset, so only newlines break.
    // The box width is set in both cases because alignment needs it.
    if (!tl || tl->linebreak == LineBreak::WordBoundary) st.max_width = content_w;
    st.justify = tl ? tl->justify : Justify::Left;
    st.box_width = content_w;
    const ShapedText& shaped = shape_text_memo(fonts, text.value, st);
    TextLayoutInfo info;
    info.size = shaped.size;
    const std::uint32_t px = physical_font_px(st.size, scale);
    const float inv = 1.0f / scale;
    info.glyphs.reserve(shaped.glyphs.size());
    for (const ShapedGlyph& g : shaped.glyphs) {
        RasterGlyph r = fonts.raster(st.font, px, g.glyph, atlas, frame);
        if (r.empty) continue;
        // Whole physical pixels keep the bitmap crisp.
        glm::vec2 at{std::round((g.pen.x + r.left * inv) * scale) * inv,
                     std::round((g.pen.y - r.top * inv) * scale) * inv};
        // With scale 2, pen.x 10.3 and left 1, the glyph starts at 10.8, which is physical 21.6;
        // it rounds to 22 and is stored as 11.
        info.glyphs.push_back({at, glm::vec2(r.slot.width, r.slot.height) * inv, r.slot});
    }
    info.atlas_generation = atlas.generation();
    return info;
}

}  // namespace

FontId text_font_id(const Fonts& fonts, const TextFont* font) {
    if (font == nullptr || font->family.empty()) return FontId{0};
    return fonts.find(font->family, font->weight);
}

void update_text_layout(World& w) {
    Fonts* fonts = w.get_resource_untracked<Fonts>();
    GlyphAtlas* atlas = w.get_resource_untracked<GlyphAtlas>();
    if (fonts == nullptr || atlas == nullptr) return;
    // A copy, so the comparisons below keep using the previous run's values.
    const TextLayoutState state = w.init_resource<TextLayoutState>();
    const float scale = ui_physical_scale(w);
    const std::uint64_t frame = w.get_resource<FrameCount>() ? w.get_resource<FrameCount>()->value : 0;
    bool all = !state.ran || scale != state.scale || fonts->revision() != state.fonts_revision ||
               atlas->generation() != state.atlas_generation;
    const std::uint64_t revision_before = atlas->revision();
    auto& widths = w.init_resource<TextLaidOutWidths>().by_entity;
    // An eviction while laying out moves glyphs that texts laid out earlier in
    // the pass point at: then every text is laid out again.
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint64_t gen = atlas->generation();
        std::vector<Entity> todo;
        if (all) {
            widths.clear();
            query<Entity, With<Text>, With<ComputedNode>>(w).for_each([&](Entity e) { todo.push_back(e); });
        } else {
            auto add = [&](Entity e) {
                if (w.has<Text>(e) && w.has<ComputedNode>(e)) todo.push_back(e);
            };
            query<Entity, Changed<Text>>(w, state.last).for_each(add);
            query<Entity, Changed<TextFont>>(w, state.last).for_each(add);
            query<Entity, Changed<TextLayout>>(w, state.last).for_each(add);
            query<Entity, const ComputedNode&, Changed<ComputedNode>, With<Text>>(w, state.last)
                .for_each([&](Entity e, const ComputedNode& cn) {
                    // The width test is exact, which works because both sides come from
                    // content_width. A text with no recorded width or no `TextLayoutInfo` is laid
                    // out whatever its width.
                    auto it = widths.find(e.to_bits());
                    if (it == widths.end() || it->second != content_width(cn) || !w.has<TextLayoutInfo>(e))
                        todo.push_back(e);
                });
            // One entity can match several of the queries above; sorting by index puts its
            // duplicates side by side for unique to drop.
            std::sort(todo.begin(), todo.end(), [](Entity a, Entity b) { return a.index < b.index; });
            todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        }
        for (Entity e : todo) {
            TextLayoutInfo info = lay_out(w, *fonts, *atlas, e, scale, frame);
            w.insert(e, std::move(info));
            widths[e.to_bits()] = content_width(*w.get<ComputedNode>(e));
        }
        // An unchanged generation means the slots stored in this pass still hold, so one pass is
        // the usual case.
        if (atlas->generation() == gen) break;
        all = true;
    }
    // Forget the texts gone since, once they outnumber the live ones.
    if (widths.size() > 64) {
        std::size_t live = 0;
        query<With<Text>>(w).for_each([&](auto&&...) { ++live; });
        // With 100 recorded widths, 40 live texts trigger the sweep (100 > 80) and 60 do not, so
        // its cost is not paid on each run.
        if (widths.size() > 2 * live) std::erase_if(widths, [&](const auto& kv) {
            const Entity e = Entity::from_bits(kv.first);
            return !w.is_alive(e) || !w.has<Text>(e);
        });
    }
    // The atlas was fetched untracked, so its change is reported here, and only when its revision
    // moved.
    if (atlas->revision() != revision_before) w.mark_resource_changed<GlyphAtlas>();
    auto& st = w.resource_mut<TextLayoutState>();
    // The tick is stored before it is incremented, so writes made after this function carry a
    // later tick than `last`. Without the increment, a text edited right afterwards would share
    // the tick of changes already handled.
    st = TextLayoutState{true, w.change_tick(), scale, fonts->revision(), atlas->generation()};
    w.increment_change_tick();
}

}  // namespace whorl::ui
