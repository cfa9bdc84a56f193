// A look at laid-out text without a GPU: the draw list's solid and glyph
// quads painted on the CPU (axis-aligned ones only) into a PNG under
// build/shots, to see that glyphs sit on their lines, wrap at words and
// centre in their boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "whorl/app.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/ui/font.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

using namespace whorl;
using namespace whorl::ui;

namespace {

// Starts from an opaque white image of the viewport's size and paints the quads in list order, so
// later ones cover earlier ones. Only `axis_x.x` and `axis_y.y` are read, which is why a rotated
// quad would come out wrong.
gfx::Image paint(const gfx::UiDrawList& list) {
    gfx::Image img{list.viewport.x, list.viewport.y,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(list.viewport.x) * list.viewport.y * 4, 255)};
    // Takes the colour as linear and encodes it with a 1/2.2 gamma before mixing, so the mix
    // itself happens on encoded bytes. For example, 0.5 encodes to about 186, and at half opacity
    // over white it gives 127.5 + 93, stored as 221. The image's alpha byte is left at 255.
    auto blend = [&](int x, int y, glm::vec4 c, float cover) {
        // Quads may reach past the viewport. Negative values have to be turned away before the
        // casts to `size_t` below, where they would become huge offsets.
        if (x < 0 || y < 0 || x >= static_cast<int>(img.width) || y >= static_cast<int>(img.height)) return;
        std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
        float a = c.a * cover;
        for (int k = 0; k < 3; ++k) {
            float v = std::pow(std::clamp(c[k], 0.0f, 1.0f), 1.0f / 2.2f) * 255.0f;
            p[k] = static_cast<std::uint8_t>(std::lround(p[k] * (1.0f - a) + v * a));
        }
    };
    for (const gfx::UiQuad& q : list.all_quads()) {
        // `clip` holds the low corner in x and y and the high corner in z and w. Rounding outwards
        // takes in pixels that are only partly covered. If quad and clip are a pixel or more
        // apart, the end is not above the start and the loops do not run.
        const int x0 = static_cast<int>(std::floor(std::max(q.origin.x, q.clip.x)));
        const int y0 = static_cast<int>(std::floor(std::max(q.origin.y, q.clip.y)));
        const int x1 = static_cast<int>(std::ceil(std::min(q.origin.x + q.axis_x.x, q.clip.z)));
        const int y1 = static_cast<int>(std::ceil(std::min(q.origin.y + q.axis_y.y, q.clip.w)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                float cover = 1.0f;
                if (q.kind == gfx::UiQuadKind::Glyph) {
                    // Samples at the pixel's centre, as a fraction of the quad: pixel 12 in a quad
                    // 8 wide starting at 10 gives (12.5 - 10) / 8 = 0.3125.
                    float u = (static_cast<float>(x) + 0.5f - q.origin.x) / q.axis_x.x;
                    float v = (static_cast<float>(y) + 0.5f - q.origin.y) / q.axis_y.y;
                    // Maps the fraction into the glyph's atlas rectangle and takes the nearest
                    // texel. With u = 0.3125, uv from 0.25 to 0.5 and an atlas 256 wide, that is
                    // 64 + 0.3125 * 64 = 84.
                    int ax = static_cast<int>(q.uv_min.x * static_cast<float>(list.atlas_width) +
                                              u * (q.uv_max.x - q.uv_min.x) * static_cast<float>(list.atlas_width));
                    int ay = static_cast<int>(q.uv_min.y * static_cast<float>(list.atlas_height) +
                                              v * (q.uv_max.y - q.uv_min.y) * static_cast<float>(list.atlas_height));
                    // The atlas has one coverage byte per texel; it scales the quad's opacity and
                    // leaves the colour alone.
                    cover = (*list.atlas_pixels)[static_cast<std::size_t>(ay) * list.atlas_width +
                                                 static_cast<std::size_t>(ax)] / 255.0f;
                }
                blend(x, y, q.color, cover);
            }
        }
    }
    return img;
}

}  // namespace

TEST(UiPreview, TextWrapsCentresAndSitsOnItsLines) {
    if (default_font_bytes().empty() || !std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf")) {
        GTEST_SKIP() << "no DejaVu fonts";
    }
    App app;
    gfx::PrimaryWindow pw;
    pw.settings.resolution.width = 480;
    pw.settings.resolution.height = 270;
    app.insert_resource(pw);
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // The stem decides the family name, so this face answers the title's request for "Libre
        // Baskerville" at weight 700. It has to be added before the update that shapes the title.
        ASSERT_TRUE(w.resource_mut<Fonts>().add(std::move(bytes), "LibreBaskerville-Bold"));
    }
    Node panel;
    panel.width = Val::px(300);
    // Auto margins on all four sides share out the free space and so centre the panel in its
    // parent, which fills the viewport.
    panel.margin = UiRect::all(Val::auto_());
    panel.padding = UiRect::all(Val::px(12));
    panel.flex_direction = FlexDirection::Column;
    panel.row_gap = Val::px(8);
    Entity p = w.spawn(Node{.width = Val::percent(100), .height = Val::percent(100)});
    Entity box = w.spawn(panel, BackgroundColor{Color::srgb(0.13f, 0.11f, 0.1f)});
    w.set_parent(box, p);
    Entity title = w.spawn(Node{}, Text{"Gloomspindle"}, TextFont{.family = "Libre Baskerville", .size = 28, .weight = 700},
                           TextColor{Color::srgb(0.95f, 0.75f, 0.4f)}, TextLayout{.justify = Justify::Center});
    w.set_parent(title, box);
    // No family is named, so the body is set in the default font.
    Entity body = w.spawn(Node{}, Text{"A centred paragraph that wraps at words inside its box.\nA second line."},
                          TextFont{.size = 15}, TextColor{Color::srgb(0.92f, 0.89f, 0.82f)},
                          TextLayout{.justify = Justify::Center}, TextShadow{{1, 1}, Color::linear_rgba(0, 0, 0, 0.8f)});
    w.set_parent(body, box);
    // This one update has to lay out the nodes, shape the text and fill the draw list that is read
    // next.
    app.update();

    const auto& list = w.resource<gfx::UiDrawList>();
    gfx::Image img = paint(list);
    std::filesystem::create_directories(std::filesystem::path(GS_BINARY_DIR) / "shots");
    // The test asserts only that the picture was written; judging its looks is left to whoever
    // opens it. The checks below cover sizes and positions.
    ASSERT_TRUE(gfx::save_image(std::filesystem::path(GS_BINARY_DIR) / "shots/ui_text_preview.png", img));

    // The body wrapped into three lines (two from wrapping, one from "\n").
    const auto& cb = *w.get<ComputedNode>(body);
    // A line is 1.2 times the font size, so 18 here, and three lines make 54.
    EXPECT_FLOAT_EQ(cb.box.size.y, 3 * 1.2f * 15);
    // The panel's 300 less 12 of padding on each side. The box takes the full content width, not
    // that of the longest line, which gives the centred lines room to move in.
    EXPECT_FLOAT_EQ(cb.box.size.x, 276.0f);
    // Every glyph of the title lies inside the title's box.
    const auto& ct = *w.get<ComputedNode>(title);
    for (const TextGlyph& g : w.get<TextLayoutInfo>(title)->glyphs) {
        // Glyph positions are relative to the node's own box, so they are compared with 0 and the
        // box size, not with global coordinates. The far edges get half a pixel of tolerance.
        EXPECT_GE(g.min.x, 0.0f);
        EXPECT_LE(g.min.x + g.size.x, ct.box.size.x + 0.5f);
        EXPECT_GE(g.min.y, 0.0f);
        EXPECT_LE(g.min.y + g.size.y, ct.box.size.y + 0.5f);
    }
}
