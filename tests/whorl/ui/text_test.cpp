/*
 * Follows text from font files to laid-out nodes: looking up faces, shaping strings into lines and
 * glyphs, caching glyph pixels in an atlas, and placing text in an app's nodes. The font, shaping
 * and atlas tests call their layer directly, while the node tests run a whole app and compare its
 * boxes with shaped or known sizes. Tests that need the system's DejaVu faces are skipped where
 * these are not installed.
 */
#include "whorl/ui/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "whorl/app.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/log.hpp"
#include "whorl/ui/font.hpp"
#include "whorl/ui/glyph_atlas.hpp"
#include "whorl/query.hpp"
#include "whorl/ui/plugin.hpp"

using namespace whorl;
using namespace whorl::ui;

namespace {

// File names are appended directly, so the trailing slash is needed.
const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened yields an empty vector, not an error, so tests check `NEED_FONTS()`
// before calling this.
std::vector<std::uint8_t> font_file(const char* name) {
    std::ifstream in(std::string(kFontDir) + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool have_fonts() {
    return std::filesystem::exists(std::string(kFontDir) + "DejaVuSerif.ttf") &&
           std::filesystem::exists(std::string(kFontDir) + "DejaVuSerif-Bold.ttf") &&
           std::filesystem::exists(std::string(kFontDir) + "DejaVuSans-Bold.ttf");
}

// A macro because `GTEST_SKIP` returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on. It goes first in a test, before any font is
// read.
#define NEED_FONTS()                                                                  \
    do {                                                                              \
        if (!have_fonts() || default_font_bytes().empty()) GTEST_SKIP() << "no DejaVu fonts"; \
    } while (false)

}  // namespace

TEST(Fonts, StemsSpellFamilyAndWeight) {
    // The part before the hyphen is split where a capital follows a small letter or a digit, so
    // "Font2Go" becomes "Font2 Go". The part after it gives the weight, and italics do not count:
    // "BoldItalic" is 700 and "Italic" alone is 400, as is a stem without a hyphen.
    struct Case {
        const char* stem;
        const char* family;
        int weight;
    } cases[] = {
        {"SomeFamily-Bold", "Some Family", 700},  {"NotoSans-Regular", "Noto Sans", 400},
        {"LibreBaskerville", "Libre Baskerville", 400}, {"Foo-BoldItalic", "Foo", 700},
        {"Inter-SemiBold", "Inter", 600},          {"Font2Go-Light", "Font2 Go", 300},
        {"Plain-Italic", "Plain", 400},
    };
    for (const auto& c : cases) {
        StemName s = family_from_stem(c.stem);
        EXPECT_EQ(s.family, c.family) << c.stem;
        EXPECT_EQ(s.weight, c.weight) << c.stem;
    }
}

TEST(Fonts, LookupIsExactThenNearestWeightThenTheDefault) {
    NEED_FONTS();
    // A new collection already holds the default font as `FontId{0}`, which is what failed lookups
    // return.
    Fonts fonts;
    // The stem differs from the family stored in the file on purpose, so that one face can be
    // looked up under both names.
    FontId serif = *fonts.add(font_file("DejaVuSerif.ttf"), "LibreBaskerville-Regular");
    FontId serif_bold = *fonts.add(font_file("DejaVuSerif-Bold.ttf"), "LibreBaskerville-Bold");
    FontId sans_bold = *fonts.add(font_file("DejaVuSans-Bold.ttf"), "NotoSans-Bold");
    // The nearest weight is the smallest distance: 600 is 100 from bold and 200 from regular, so
    // bold wins, while 100 is closer to regular. A family with a single face gives that face at
    // whatever weight is asked; the default steps in only when no family matches.
    struct Case {
        const char* family;
        int weight;
        FontId want;
    } cases[] = {
        {"Libre Baskerville", 400, serif},      // the stem's family, exact
        {"Libre Baskerville", 700, serif_bold},
        {"libre baskerville", 700, serif_bold},  // families compare without case
        {"Libre Baskerville", 600, serif_bold},  // nearest weight
        {"Libre Baskerville", 100, serif},
        {"DejaVu Serif", 700, serif_bold},       // the name table's family
        {"Noto Sans", 400, sans_bold},           // the family's only face
        {"DejaVu Sans", 700, sans_bold},         // the bold face's own name
        {"DejaVu Sans", 400, FontId{0}},         // the default font answers by name too
        {"Comic Lettering", 400, FontId{0}},     // unknown: the default
        {"", 400, FontId{0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fonts.find(c.family, c.weight), c.want) << c.family << " " << c.weight;
    }
}

TEST(Fonts, TheDefaultIsReplacedOnlyByAReadableFont) {
    NEED_FONTS();
    Fonts fonts;
    // The family's regular weight is the default's as long as the default is
    // DejaVu Sans; after that the bold face is the family's nearest.
    FontId sans_bold = *fonts.add(font_file("DejaVuSans-Bold.ttf"));
    auto before = fonts.revision();
    // Ten bytes of plain text, which cannot be parsed as a font.
    auto bad = fonts.replace_default({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    EXPECT_FALSE(bad.has_value());
    // Had the failed call dropped the old default, this lookup would land on the bold face, the
    // only other one of the family.
    EXPECT_EQ(fonts.find("DejaVu Sans", 400), FontId{0}) << "the old default stays";
    EXPECT_FALSE(fonts.add(std::vector<std::uint8_t>{}).has_value());
    ASSERT_TRUE(fonts.replace_default(font_file("DejaVuSerif.ttf"), "LibreBaskerville-Regular"));
    // DejaVu Sans has lost its regular face, so its bold one is now the nearest to 400.
    EXPECT_EQ(fonts.find("DejaVu Sans", 400), sans_bold);
    // The new face takes over id 0, so ids handed out earlier for the default remain usable but
    // now mean another font.
    EXPECT_EQ(fonts.find("DejaVu Serif", 400), FontId{0});
    EXPECT_GT(fonts.revision(), before);
    EXPECT_EQ(fonts.find("Libre Baskerville", 400), FontId{0});
}

TEST(Fonts, AFontFileReadFromDiskAnswersToItsStem) {
    NEED_FONTS();
    auto missing = read_font_file("/no/such/dir/NotoSans-Regular.ttf");
    EXPECT_FALSE(missing.has_value());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gs_ui_font_test";
    std::filesystem::create_directories(dir);
    // Copied under another name, so that the stem and the family inside the file differ.
    // Overwriting lets the test run again over a directory left by an earlier run.
    std::filesystem::copy_file(std::string(kFontDir) + "DejaVuSans-Bold.ttf", dir / "NotoSans-Bold.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    auto font = read_font_file(dir / "NotoSans-Bold.ttf");
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->stem, "NotoSans-Bold");
    Fonts fonts;
    // This overload takes the result of the read as a whole, so the stem comes along without being
    // passed separately.
    FontId id = *fonts.add(std::move(*font));
    EXPECT_EQ(fonts.find("Noto Sans", 700), id);
}

TEST(Shaping, LinesAreOnePointTwoTimesTheSizeAndBreakAtSpaces) {
    NEED_FONTS();
    Fonts fonts;
    TextStyle st;
    st.size = 20;
    ShapedText two = shape_text(fonts, "ab\ncd", st);
    // Two lines of 1.2 * 20 = 24 each. The line break itself produces no glyph, hence four glyphs
    // for five characters.
    EXPECT_FLOAT_EQ(two.size.y, 48.0f);
    ASSERT_EQ(two.line_widths.size(), 2u);
    EXPECT_EQ(two.glyphs.size(), 4u);

    float one_two = shape_text(fonts, "aaa bbb", st).size.x;
    float all = shape_text(fonts, "aaa bbb ccc", st).size.x;
    // One pixel more than the first two words need, so they stay together and the third has to go
    // to the next line.
    st.max_width = one_two + 1.0f;
    ShapedText wrapped = shape_text(fonts, "aaa bbb ccc", st);
    ASSERT_EQ(wrapped.line_widths.size(), 2u);
    EXPECT_FLOAT_EQ(wrapped.line_widths[0], one_two);  // the breaking space is dropped
    EXPECT_FLOAT_EQ(wrapped.size.x, one_two);
    EXPECT_LT(wrapped.line_widths[1], one_two);
    EXPECT_GT(all, one_two);

    st.max_width = 5.0f;  // a longer word overflows its line
    ShapedText narrow = shape_text(fonts, "aaaaaaa", st);
    // There is no space to break at, and a word is not split, so it stays on one line wider than
    // the limit.
    EXPECT_EQ(narrow.line_widths.size(), 1u);
    EXPECT_GT(narrow.size.x, 5.0f);
}

TEST(Shaping, JustifyMovesLinesInTheBoxAndBadBytesShowAReplacement) {
    NEED_FONTS();
    Fonts fonts;
    TextStyle st;
    st.size = 16;
    // `box_width` is the space the lines are moved in; unlike `max_width` it is not what sets the
    // wrapping here.
    st.box_width = 200.0f;
    ShapedText left = shape_text(fonts, "mid", st);
    st.justify = Justify::Center;
    ShapedText centre = shape_text(fonts, "mid", st);
    st.justify = Justify::Right;
    ShapedText right = shape_text(fonts, "mid", st);
    // The room left beside the line. If the word were 40 wide, the slack would be 160: centring
    // moves the first glyph by 80 and right alignment by 160.
    float slack = 200.0f - left.size.x;
    EXPECT_NEAR(centre.glyphs[0].pen.x - left.glyphs[0].pen.x, slack / 2, 1e-3);
    EXPECT_NEAR(right.glyphs[0].pen.x - left.glyphs[0].pen.x, slack, 1e-3);

    // 0xff is not valid in UTF-8, and 0xc3 opens a two-byte sequence that "b" does not continue.
    // Each becomes one replacement, and the "b" survives, which makes four glyphs. The literal is
    // split because "\xc3b" would be read as one longer hex escape.
    ShapedText bad = shape_text(fonts, std::string("a\xff\xc3") + "b", TextStyle{});
    EXPECT_EQ(bad.glyphs.size(), 4u);
    // Glyph 0 is the font's "missing" shape, so any other index means that a real replacement
    // character was found.
    EXPECT_NE(bad.glyphs[1].glyph, 0u);  // U+FFFD is in the default font
}

TEST(Shaping, SizesInUiPixelsHoldAcrossScales) {
    NEED_FONTS();
    Fonts fonts;
    TextStyle st;
    st.size = 20;
    float w1 = shape_text(fonts, "Scale does not change the layout", st).size.x;
    st.scale = 2.0f;
    float w2 = shape_text(fonts, "Scale does not change the layout", st).size.x;
    // Both widths are in UI pixels. Shaping at 40 physical pixels need not give exactly twice the
    // advances of 20, so 5 percent of difference is allowed.
    EXPECT_NEAR(w2, w1, w1 * 0.05f);
    EXPECT_EQ(physical_font_px(20, 2), 40u);
    // A size that is not a number falls back to the smallest size, 1, instead of being cast to an
    // integer.
    EXPECT_EQ(physical_font_px(std::numeric_limits<float>::quiet_NaN(), 1), 1u);
}

// The memo answers as shaping does, and tells apart what shaping depends on:
// the style, the collection and a replaced face.
TEST(Shaping, TheMemoAnswersAsShapingDoesAndForgetsAReplacedFace) {
    NEED_FONTS();
    Fonts fonts;
    TextStyle st;
    st.size = 18;
    st.max_width = 60.0f;
    const std::string text = "aaa bbb ccc";
    const ShapedText direct = shape_text(fonts, text, st);
    // The result is a reference into the memo; it is read in full before the next memo call, so
    // the test does not depend on it lasting longer.
    const ShapedText& memo = shape_text_memo(fonts, text, st);
    EXPECT_EQ(memo.size, direct.size);
    EXPECT_EQ(memo.line_widths, direct.line_widths);
    ASSERT_EQ(memo.glyphs.size(), direct.glyphs.size());
    for (std::size_t i = 0; i < memo.glyphs.size(); ++i) {
        EXPECT_EQ(memo.glyphs[i].pen, direct.glyphs[i].pen);
        EXPECT_EQ(memo.glyphs[i].glyph, direct.glyphs[i].glyph);
    }
    // Each of these shapes differently from the first.
    TextStyle unwrapped = st;
    unwrapped.max_width.reset();
    TextStyle centred = st;
    centred.justify = Justify::Center;
    centred.box_width = 300.0f;
    TextStyle larger = st;
    larger.size = 24;
    // The three styles differ from the first in wrapping, in justification with its box, and in
    // size. An entry wrongly shared between them would show in the total size or in the last
    // glyph's position.
    for (const TextStyle& other : {unwrapped, centred, larger}) {
        const ShapedText fresh = shape_text(fonts, text, other);
        const ShapedText& remembered = shape_text_memo(fonts, text, other);
        EXPECT_EQ(remembered.size, fresh.size);
        // `back()` below needs at least one glyph.
        ASSERT_FALSE(remembered.glyphs.empty());
        EXPECT_EQ(remembered.glyphs.back().pen, fresh.glyphs.back().pen);
    }

    // A face replaced by a wider one is shaped again.
    const float sans = shape_text_memo(fonts, text, unwrapped).size.x;
    ASSERT_TRUE(fonts.replace_default(font_file("DejaVuSerif.ttf"), "Serif-Regular"));
    const float serif = shape_text(fonts, text, unwrapped).size.x;
    // If both faces gave the same width, the next check would pass even with a stale entry.
    ASSERT_NE(serif, sans);
    EXPECT_EQ(shape_text_memo(fonts, text, unwrapped).size.x, serif);
    // Another collection at the same revision, with a bolder face, does not
    // share the memo.
    Fonts second;
    ASSERT_TRUE(second.replace_default(font_file("DejaVuSans-Bold.ttf"), "Sans-Bold"));
    // Each collection has had one replacement and their revisions are equal, so neither the
    // revision nor the id 0 can tell them apart; the memo also has to know which collection it was
    // asked about.
    ASSERT_EQ(second.revision(), fonts.revision());
    const float bold = shape_text(second, text, unwrapped).size.x;
    ASSERT_NE(bold, serif);
    EXPECT_EQ(shape_text_memo(second, text, unwrapped).size.x, bold);
}

// A font whose glyph box spans thousands of ems (853 bytes that once took
// the title screen to gigabytes): its glyphs are drawn blank, the atlas does
// not grow for them, and one warning names the font.
TEST(Fonts, AGlyphFarLargerThanItsSizeIsDrawnBlankWithOneWarning) {
    std::ifstream in(std::string(GS_SOURCE_DIR) + "/tests/fuzz/corpus/font/oversized_glyph_853B.ttf",
                     std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty());
    std::vector<std::string> warnings;
    // Collects warnings and anything more severe. The sink holds a reference to the local
    // `warnings`, so it must not outlive this test.
    set_log_sink([&](LogLevel level, std::string_view, std::string_view message) {
        if (level <= LogLevel::Warn) warnings.emplace_back(message);
    });
    Fonts fonts;
    // Starts at 256 with room to grow to 4096, so space taken by the huge glyphs would show in the
    // size checked at the end.
    GlyphAtlas atlas(256, 4096);
    auto id = fonts.add(bytes, "Broken-Regular");
    // The font is accepted when it is added; the oversized box matters only once a glyph is drawn.
    ASSERT_TRUE(id.has_value());
    // Three sizes of eight glyphs make 24 attempts, yet a single warning is expected, so it has to
    // be remembered across both glyphs and sizes.
    for (std::uint32_t px : {1u, 16u, 200u}) {
        for (std::uint32_t glyph = 0; glyph < 8; ++glyph) {
            EXPECT_TRUE(fonts.raster(*id, px, glyph, atlas, 1).empty) << px << " px, glyph " << glyph;
        }
    }
    set_log_sink({});
    EXPECT_EQ(atlas.width(), 256u);
    EXPECT_EQ(atlas.height(), 256u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("font Broken-Regular: glyph"), std::string::npos) << warnings[0];
}

TEST(GlyphAtlas, GrowsKeepingSlotsThenEvictsTheLeastRecentlyUsed) {
    GlyphAtlas atlas(16, 32);
    std::vector<std::uint8_t> px(7 * 7, 200);
    auto a = atlas.insert({1, 10, 1}, 7, 7, px.data(), 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(atlas.insert({1, 10, 1}, 7, 7, px.data(), 1), a);  // cached
    // The generation tells holders of slots whether these are still valid: growing leaves it
    // alone, evicting raises it.
    auto gen = atlas.generation();
    // 16 glyphs of 8x8 with padding fill 32x32.
    for (std::uint32_t g = 2; g <= 16; ++g) ASSERT_TRUE(atlas.insert({1, 10, g}, 7, 7, px.data(), 1));
    EXPECT_EQ(atlas.width(), 32u);
    EXPECT_EQ(atlas.height(), 32u);
    // The lookup also marks glyph 1 as used in frame 2. That mark is what saves it from the
    // eviction below, so this line is more than a check.
    EXPECT_EQ(atlas.find({1, 10, 1}, 2), a);  // growth kept the first slot
    EXPECT_EQ(atlas.generation(), gen);
    // The pixels must have moved along when the atlas grew: the row offset is computed with the
    // new width of 32, while the slot's x and y are the old ones.
    EXPECT_EQ(atlas.pixels()[static_cast<std::size_t>(a->y) * atlas.width() + a->x], 200);

    // Frame 2 uses glyph 1 only; a new glyph evicts the rest.
    auto fresh = atlas.insert({1, 10, 99}, 7, 7, px.data(), 2);
    ASSERT_TRUE(fresh);
    EXPECT_GT(atlas.generation(), gen);
    EXPECT_TRUE(atlas.find({1, 10, 1}, 2));
    EXPECT_FALSE(atlas.find({1, 10, 2}, 2));
    // Glyph 1, used in this frame, and the new glyph 99.
    EXPECT_EQ(atlas.glyph_count(), 2u);
    // 40 is wider than the limit of 32, so neither growing nor evicting could make room, and no
    // slot is returned.
    EXPECT_FALSE(atlas.insert({1, 10, 100}, 40, 4, px.data(), 2));  // larger than the atlas can be
}

TEST(TextNodes, ContentSizeIsTheShapedSizeAndUnknownFamiliesUseTheDefault) {
    NEED_FONTS();
    App app;
    app.insert_resource(gfx::PrimaryWindow{});
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    Entity plain = w.spawn(Node{}, Text{"Hello there"});
    Entity unknown = w.spawn(Node{}, Text{"Hello there"}, TextFont{.family = "Not Loaded", .size = 20});
    Node box;
    box.width = Val::px(60);
    Entity wrapped = w.spawn(box, Text{"Hello there"});
    app.update();
    // The default style matches what a `Text` without a `TextFont` gets, so direct shaping can
    // serve as the reference for the node.
    TextStyle st;
    ShapedText want = shape_text(w.resource_mut<Fonts>(), "Hello there", st);
    // A copy, because the component is rewritten by the second update and the old width is still
    // needed for the comparison after it.
    const ComputedNode c = *w.get<ComputedNode>(plain);
    EXPECT_FLOAT_EQ(c.box.size.x, want.size.x);
    EXPECT_FLOAT_EQ(c.box.size.y, 24.0f);
    EXPECT_EQ(w.get<ComputedNode>(unknown)->box.size, c.box.size);
    // 60 px is too narrow for both words, so they take two lines of 24.
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(wrapped)->box.size.y, 48.0f);
    const auto* info = w.get<TextLayoutInfo>(plain);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->glyphs.size(), 10u);  // the space draws nothing
    // The text has seven distinct glyphs (H, e, l, o, t, h, r); repeated letters share a slot, so
    // the count is lower than that of the glyphs drawn.
    EXPECT_GT(w.resource<GlyphAtlas>().glyph_count(), 5u);

    // Changing the text lays the node out again.
    w.get_mut<Text>(plain)->value = "Hi";
    app.update();
    EXPECT_LT(w.get<ComputedNode>(plain)->box.size.x, c.box.size.x * 0.5f);
    EXPECT_EQ(w.get<TextLayoutInfo>(plain)->glyphs.size(), 2u);
}

// A box that only moves keeps its glyphs; one that narrows lays them out again.
TEST(TextNodes, AMovedBoxKeepsItsLayoutAndANarrowerOneBreaksAgain) {
    NEED_FONTS();
    App app;
    app.insert_resource(gfx::PrimaryWindow{});
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    Node box;
    box.position_type = PositionType::Absolute;
    box.width = Val::px(400);
    Entity label = w.spawn(box, Text{"Hello there"});
    app.update();
    const float one_line = w.get<TextLayoutInfo>(label)->size.y;
    // True if a `TextLayoutInfo` was written after the given tick. The label is the only text in
    // this world, so the answer is about it alone.
    auto laid_out_since = [&](Tick since) {
        return !query<Entity, Changed<TextLayoutInfo>>(w, since).empty();
    };
    struct Case {
        const char* what;
        float left, width;
        bool lays_out;
    };
    for (const Case& c : {Case{"moved", 120.0f, 400.0f, false}, Case{"moved again", 30.0f, 400.0f, false},
                          Case{"narrowed", 30.0f, 60.0f, true}}) {
        // Taken before the edit, so that only writes of this round count.
        const Tick since = w.change_tick();
        auto* n = w.get_mut<Node>(label);
        n->left = Val::px(c.left);
        // The node is written in each round, even when the width stays at 400. So it is not a lack
        // of changes that keeps the glyphs in the first two cases, but the box having kept its
        // size.
        n->width = Val::px(c.width);
        app.update();
        EXPECT_FLOAT_EQ(w.get<ComputedNode>(label)->box.min.x, c.left) << c.what;
        EXPECT_EQ(laid_out_since(since), c.lays_out) << c.what;
    }
    EXPECT_GT(w.get<TextLayoutInfo>(label)->size.y, one_line) << "two lines in the narrow box";
}
