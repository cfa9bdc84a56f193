/*
 * Checks how a tree of UI nodes becomes the flat list of quads that the renderer draws. The first
 * tests call the pure geometry helpers directly, for sliced images and corner radii. The others
 * spawn nodes in an app, run its update and read the draw list resource, where the order of quads
 * is the order of drawing. Between them they cover physical scaling, hidden and turned nodes,
 * textures that arrive late, text with its shadow and clip, and the reuse of unchanged layers.
 */
#include "whorl/ui/draw.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <utility>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

using namespace whorl;
using namespace whorl::ui;
using gfx::UiQuadKind;

namespace {

Node sized(float w, float h) {
    Node n;
    n.width = Val::px(w);
    n.height = Val::px(h);
    return n;
}

// Compares with a small tolerance, as scaling and rotation leave rounding errors in floats.
void expect_vec(glm::vec2 got, glm::vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

}  // namespace

TEST(NineSlice, CornersKeepTheirSizeAndSidesStretch) {
    // The menu button's texture of 128 x 64 with insets 36 / 22.
    const NineSlice sl{36, 36, 22, 22, 1.0f};
    // The pieces run row by row from the top left: 0 and 2 are the upper corners, 4 the centre, 8
    // the lower right corner. Across, 300 - 36 = 264 is where the right column starts and 300 - 72
    // = 228 is the middle's width; down, 52 - 44 leaves 8.
    auto wide = nine_slice({128, 64}, sl, {300, 52});
    ASSERT_EQ(wide.size(), 9u);
    expect_vec(wide[0].size, {36, 22}, "top-left corner");
    expect_vec(wide[2].min, {264, 0}, "top-right corner");
    expect_vec(wide[4].min, {36, 22}, "centre");
    expect_vec(wide[4].size, {228, 8}, "centre");
    // Texture coordinates come from the insets over the texture's size, so they do not depend on
    // how large the node is drawn.
    expect_vec(wide[4].uv_min, {36.0f / 128, 22.0f / 64}, "centre uv");
    expect_vec(wide[8].uv_max, {1, 1}, "bottom-right uv");

    // Too small for the corners: all scale down together (52 / 72 across).
    auto small = nine_slice({128, 64}, sl, {52, 52});
    // Across, 72 px of corners must fit in 52; down, 44 fit as they are. The tighter factor, about
    // 0.72, serves both axes, so a corner is about 26 x 15.9 and keeps its shape.
    expect_vec(small[0].size, {36 * 52.0f / 72, 22 * 52.0f / 72}, "scaled corner");
    // A cap below 1 shrinks corners even where they would fit.
    auto capped = nine_slice({128, 64}, NineSlice{36, 36, 22, 22, 0.5f}, {300, 52});
    expect_vec(capped[0].size, {18, 11}, "capped corner");
    // No insets: one stretched piece.
    auto plain = nine_slice({10, 10}, NineSlice{}, {40, 20});
    ASSERT_EQ(plain.size(), 1u);
    expect_vec(plain[0].size, {40, 20}, "plain");
}

TEST(BorderRadius, MaxIsHalfTheShorterSide) {
    // For a 60 x 40 box the limit is 40 / 2 = 20, so 80 comes down to 20; 8 fits and stays, and a
    // negative radius becomes 0.
    EXPECT_EQ(resolve_radius(BorderRadius::round(), {60, 40}), glm::vec4(20));
    EXPECT_EQ(resolve_radius(BorderRadius{8}, {60, 40}), glm::vec4(8));
    EXPECT_EQ(resolve_radius(BorderRadius{80}, {60, 40}), glm::vec4(20));
    EXPECT_EQ(resolve_radius(BorderRadius{-3}, {60, 40}), glm::vec4(0));
}

TEST(UiDrawList, NodesDrawInStackOrderLayerByLayerAndHiddenSubtreesNot) {
    App app;
    gfx::PrimaryWindow pw;
    pw.settings.resolution.scale_factor_override = 2.0f;  // physical = 2 x logical
    app.insert_resource(pw);
    app.add_plugins(UiPlugin{});
    app.add_plugins(TransformPlugin{});
    World& w = app.world();
    // No image assets are set up in this test, so the size of texture 5 is written straight into
    // the resource.
    w.resource_mut<UiTextureSizes>().sizes[UiTexture{5}] = {16, 16};
    Node root_style = sized(200, 100);
    root_style.border = UiRect::all(Val::px(2));
    Entity root = w.spawn(root_style, BackgroundColor{Color::linear_rgba(0.1f, 0.2f, 0.3f)},
                          BorderColor{Color::linear_rgba(1, 0, 0)}, BorderRadius{6});
    Entity icon = w.spawn(sized(16, 16), ImageNode{.texture = UiTexture{5}});
    w.set_parent(icon, root);
    Entity hidden = w.spawn(sized(10, 10), BackgroundColor{Color::linear_rgba(1, 1, 1)}, Visibility::Hidden);
    w.set_parent(hidden, root);
    // Carries no visibility setting of its own, so its absence from the list shows that hiding
    // passes down from the parent.
    Entity under_hidden = w.spawn(sized(5, 5), BackgroundColor{Color::linear_rgba(1, 1, 1)});
    w.set_parent(under_hidden, hidden);
    Entity turned = w.spawn(sized(40, 20), BackgroundColor{Color::linear_rgba(0, 1, 0)},
                            UiTransform{std::numbers::pi_v<float> / 2, glm::vec2(1.0f)});
    w.set_parent(turned, root);
    app.update();
    app.update();  // visibility reaches the drawing one frame after it is set

    const auto& list = w.resource<gfx::UiDrawList>();
    EXPECT_EQ(list.viewport, glm::uvec2(2560, 1440));
    const std::vector<gfx::UiQuad> quads = list.all_quads();
    // Two quads for the root, one for the icon and one for the turned node; the hidden node and
    // its child add none.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].kind, UiQuadKind::Solid);   // root background
    EXPECT_EQ(quads[0].radius, glm::vec4(12));       // physical pixels
    EXPECT_EQ(quads[1].kind, UiQuadKind::Border);  // root border, over its background
    // The 2 px logical border becomes 4 physical pixels on each side.
    EXPECT_EQ(quads[1].border, glm::vec4(4));
    EXPECT_EQ(quads[2].kind, UiQuadKind::Image);   // the icon
    EXPECT_EQ(quads[2].texture, 5u);
    expect_vec(quads[2].origin, {4, 4}, "icon at the border's inside, physical");
    // The turned node: 40 x 20 at x = 2 + 16 + 10, turned a quarter about its
    // centre, so its width runs down the screen.
    const auto& t = quads[3];
    // A quad is an origin with two edge vectors. Turned a quarter, the width of 40 logical px
    // becomes 80 physical px pointing down, and the height of 20 becomes 40 pointing left.
    expect_vec(t.axis_x, {0, 80}, "turned x axis");
    expect_vec(t.axis_y, {-40, 0}, "turned y axis");
    const glm::vec2 centre = t.origin + 0.5f * (t.axis_x + t.axis_y);
    // Half of both edges added to the origin gives the centre, here (96, 24). The 10 px in its x
    // are the hidden node's width: a hidden node draws nothing but keeps its place in the row.
    expect_vec(centre, {2 * (28 + 20), 2 * (2 + 10)}, "turned about its centre");
}

// A texture asked for but not loaded yet shows nothing over its node's
// background (not a box of the image's tint), plain or sliced; the list is
// drawn again when it arrives, and an image with no texture stays a tinted box.
TEST(UiDrawList, AnImageDrawsOnlyOnceItsTextureIsLoaded) {
    App app;
    app.insert_resource(gfx::PrimaryWindow{});
    init_asset<Texture>(app);
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    auto& textures = w.resource_mut<Assets<Texture>>();
    // A reserved handle has an id but no texture behind it yet, which is the state of an image
    // still loading.
    Handle<Texture> plain = textures.reserve_handle();
    Handle<Texture> sliced = textures.reserve_handle();
    Node row = sized(200, 100);
    Entity root = w.spawn(row);
    const Color grey = Color::linear_rgba(0.2f, 0.2f, 0.2f);
    Entity a = w.spawn(sized(40, 40), BackgroundColor{grey}, ImageNode{.texture = ui_texture(plain)});
    Entity b = w.spawn(sized(40, 40), ImageNode{.texture = ui_texture(sliced), .slice = NineSlice{4, 4, 4, 4}});
    Entity tint = w.spawn(sized(10, 10), ImageNode{.color = Color::linear_rgba(0, 0, 1)});
    for (Entity e : {a, b, tint}) w.set_parent(e, root);
    app.update();
    // Reduces the list to kind and texture in drawing order, so one comparison catches missing,
    // extra and misplaced quads.
    auto kinds = [&] {
        std::vector<std::pair<UiQuadKind, std::uint64_t>> out;
        for (const gfx::UiQuad& q : w.resource<gfx::UiDrawList>().all_quads()) out.emplace_back(q.kind, q.texture);
        return out;
    };
    using Drawn = std::vector<std::pair<UiQuadKind, std::uint64_t>>;
    EXPECT_EQ(kinds(), (Drawn{{UiQuadKind::Solid, 0}, {UiQuadKind::Solid, 0}}))
        << "the background and the tinted box only";

    w.resource_mut<Assets<Texture>>().insert(plain.id(), Texture::solid(255, 0, 0, 255));
    Texture frame = Texture::solid(0, 255, 0, 255);
    // The declared size and the bytes must agree: 16 x 16 pixels of 4 bytes are 1024. With insets
    // of 4, a 16 px texture leaves 8 px between the corners, so none of the nine pieces is empty.
    frame.width = frame.height = 16;
    frame.rgba.resize(16 * 16 * 4, 255);
    w.resource_mut<Assets<Texture>>().insert(sliced.id(), std::move(frame));
    app.update();
    app.update();
    const std::uint64_t p = plain.id().index, s = sliced.id().index;
    // In tree order: the first node's background with its image now over it, then the nine pieces
    // of the sliced one, then the tinted box, which never had a texture.
    Drawn want{{UiQuadKind::Solid, 0}, {UiQuadKind::Image, p}};
    for (int i = 0; i < 9; ++i) want.emplace_back(UiQuadKind::Image, s);
    want.emplace_back(UiQuadKind::Solid, 0);
    EXPECT_EQ(kinds(), want);
}

TEST(UiDrawList, TextDrawsItsShadowFirstAndClipsFollowTheNode) {
    // Without a font there are no glyphs to draw, and the quad counts below would not hold.
    if (default_font_bytes().empty()) GTEST_SKIP() << "no default font";
    App app;
    app.insert_resource(gfx::PrimaryWindow{});
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    Node box = sized(100, 30);
    box.overflow = Overflow::clip();
    Entity clipper = w.spawn(box);
    Entity label = w.spawn(Node{}, Text{"Hi"}, TextColor{Color::linear_rgba(1, 1, 1)},
                           TextShadow{{2, 2}, Color::linear_rgba(0, 0, 0, 0.5f)});
    w.set_parent(label, clipper);
    app.update();
    const auto& list = w.resource<gfx::UiDrawList>();
    const std::vector<gfx::UiQuad> quads = list.all_quads();
    // Two letters drawn twice: quads 0 and 1 are the shadow, 2 and 3 the text over it.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].color, glm::vec4(0, 0, 0, 0.5f));
    EXPECT_EQ(quads[2].color, glm::vec4(1));
    expect_vec(quads[0].origin - quads[2].origin, {2, 2}, "shadow offset");
    EXPECT_EQ(quads[2].kind, UiQuadKind::Glyph);
    // The clip is the parent's 100 x 30 box; the label sets no overflow itself.
    EXPECT_EQ(quads[2].clip, glm::vec4(0, 0, 100, 30));
    ASSERT_TRUE(list.atlas_pixels);
    EXPECT_GT(list.atlas_pixels->size(), 0u);
    // Matching revisions tie the pixels in the list to the atlas state that the glyph quads refer
    // to.
    EXPECT_EQ(list.atlas_revision, w.resource<GlyphAtlas>().revision());
}

TEST(UiDrawList, OnlyChangedContextsAreBuiltAgain) {
    App app;
    app.insert_resource(gfx::PrimaryWindow{});
    app.add_plugins(UiPlugin{});
    World& w = app.world();
    Entity a = w.spawn(sized(10, 10), BackgroundColor{Color::linear_rgba(1, 0, 0)});
    Entity b = w.spawn(sized(10, 10), BackgroundColor{Color::linear_rgba(0, 1, 0)});
    (void)b;
    app.update();
    // Copies the list, whose layers are pointers. Comparing layers later therefore tells whether a
    // layer was kept or built anew, even where the contents would be equal.
    const gfx::UiDrawList first = w.resource<gfx::UiDrawList>();
    // Each of the two roots gets a layer of its own, in spawn order.
    ASSERT_EQ(first.layers.size(), 2u);
    app.update();  // nothing changed: the same list
    EXPECT_EQ(w.resource<gfx::UiDrawList>().layers[0], first.layers[0]);
    w.get_mut<BackgroundColor>(a)->color = Color::linear_rgba(0, 0, 1);
    app.update();
    const auto& next = w.resource<gfx::UiDrawList>();
    EXPECT_NE(next.layers[0], first.layers[0]);  // a's layer is new
    EXPECT_EQ(next.layers[1], first.layers[1]);  // b's is kept
    EXPECT_EQ((*next.layers[0])[0].color, glm::vec4(0, 0, 1, 1));
    w.despawn(a);
    app.update();
    // The despawned root's layer goes with it, leaving the other's.
    EXPECT_EQ(w.resource<gfx::UiDrawList>().layers.size(), 1u);
}
