#pragma once
// Text nodes: a string shaped in a font, broken into lines, and the glyphs
// that draw it.
//
//   cmd.spawn(ui::Node{}, ui::Text{"Stash"},
//             ui::TextFont{.family = "Libre Baskerville", .size = 32, .weight = 700},
//             ui::TextColor{ui::Color::srgb(0.92f, 0.89f, 0.82f)},
//             ui::TextLayout{.justify = ui::Justify::Center});
//
// Lines are 1.2 x the font size apart; "\n" breaks a line; with word wrap a
// line also breaks at the last space that keeps it inside the box, and a word
// longer than the box overflows it. A text node's content size is its shaped
// size, so an unsized text node hugs its text. Glyphs are rasterised at the
// physical size (font size x `UiScale` x the window's scale factor) into the
// shared `GlyphAtlas`; sizes here are UI pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "whorl/ui/font.hpp"
#include "whorl/ui/glyph_atlas.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/world.hpp"

namespace whorl::ui {

struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};

struct TextFont {
    // Empty: the default font.
    std::string family{};
    float size = 20.0f;
    int weight = 400;
    bool operator==(const TextFont&) const = default;
};

struct TextColor {
    Color color{};
    bool operator==(const TextColor&) const = default;
};

// A copy of the text drawn behind it, moved by `offset` UI pixels.
struct TextShadow {
    glm::vec2 offset{4.0f, 4.0f};
    Color color = Color::linear_rgba(0.0f, 0.0f, 0.0f, 0.75f);
};

enum class Justify : std::uint8_t { Left, Center, Right };
enum class LineBreak : std::uint8_t { WordBoundary, NoWrap };

struct TextLayout {
    Justify justify = Justify::Left;
    LineBreak linebreak = LineBreak::WordBoundary;
    bool operator==(const TextLayout&) const = default;
};

// A shaped glyph: the pen position on its line's baseline, in UI pixels from
// the text's top left.
struct ShapedGlyph {
    glm::vec2 pen{0.0f};
    std::uint32_t glyph = 0;
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<float> line_widths;
    glm::vec2 size{0.0f};
};

struct TextStyle {
    FontId font{};
    float size = 20.0f;
    // Physical pixels per UI pixel.
    float scale = 1.0f;
    // Break lines to stay within this width (word wrap); none: only at "\n".
    std::optional<float> max_width{};
    Justify justify = Justify::Left;
    // The width lines are justified in; none: the widest line's.
    std::optional<float> box_width{};
};

// The pixel size a text is rasterised at.
std::uint32_t physical_font_px(float size, float scale);

// Shapes and breaks `text`. Invalid UTF-8 shows as U+FFFD.
ShapedText shape_text(Fonts& fonts, std::string_view text, const TextStyle& style);
// The same, remembered (per thread) for the fonts' identity and revision, so
// that a screen rebuilt with the texts it had is not shaped again. The
// reference holds until the next call.
const ShapedText& shape_text_memo(Fonts& fonts, std::string_view text, const TextStyle& style);

// A glyph quad of a laid-out text, relative to the node's content box.
struct TextGlyph {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    AtlasSlot slot;
};

// The glyphs of a text node as laid out in its box (written after layout).
struct TextLayoutInfo {
    std::vector<TextGlyph> glyphs;
    glm::vec2 size{0.0f};
    // The atlas generation the slots belong to.
    std::uint64_t atlas_generation = 0;
};

// The face a text is drawn in (the default font without a `TextFont`).
FontId text_font_id(const Fonts& fonts, const TextFont* font);

// Physical pixels per UI pixel for the primary window.
float ui_physical_scale(const World& world);

// Lays out the glyphs of the text nodes whose text, font, box or scale
// changed, rasterising new glyphs into the atlas.
void update_text_layout(World& world);

}  // namespace whorl::ui
