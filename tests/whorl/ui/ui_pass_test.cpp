// Pixel tests of the renderer's UI pass on a hidden window (Mesa's software
// renderer under a virtual display here): quads from a hand-made draw list,
// and a small UI tree with text drawn over a scene.
#include "whorl/gfx/ui_pass.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "support/gl_rig.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/font.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/query.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::ui;
using gfx::UiQuad;
using gfx::UiQuadKind;

namespace {

using gl_rig::px;

// With with_ui the UiPlugin runs, so a test spawns nodes; without it a test inserts its own
// UiDrawList resource, and nothing from the plugin is there to replace it.
struct Rig : gl_rig::Rig {
    Rig(const char* name, std::uint32_t w, std::uint32_t h, bool with_ui)
        : gl_rig::Rig("gs_ui_pass_tests", name, "whorl ui pass test", w, h) {
        if (with_ui) app.add_plugins(UiPlugin{});
        add_shot(3, 300);
    }
};

// An upright quad: the axes are its two edges in pixels, so axis_x carries the width and axis_y
// the height, and size repeats those lengths. A caller that turned or resized the axes would have
// to keep size in step.
UiQuad box(UiQuadKind kind, glm::vec2 at, glm::vec2 size, glm::vec4 color) {
    UiQuad q;
    q.kind = kind;
    q.origin = at;
    q.axis_x = {size.x, 0};
    q.axis_y = {0, size.y};
    q.size = size;
    q.color = color;
    return q;
}

}  // namespace

TEST(UiPass, RoundedSolidBorderClipAndImageFallbackLandWhereAsked) {
    Rig r("quads", 160, 120, false);
    std::vector<UiQuad> quads;
    // Covers x 10..70, y 10..50. With radius 15 the first corner's arc is centred on (25, 25), so
    // the probe at (11, 11) lies 19.8 px away and outside, while (40, 11) is on the straight part
    // of the top edge.
    UiQuad round = box(UiQuadKind::Solid, {10, 10}, {60, 40}, {1, 0, 0, 1});
    round.radius = glm::vec4(15);
    quads.push_back(round);
    // Covers x 90..150, y 10..50 with 4 px sides: the probes at x 92 and y 12 fall within the
    // ring, and (120, 30) in its hollow.
    UiQuad ring = box(UiQuadKind::Border, {90, 10}, {60, 40}, {0, 1, 0, 1});
    ring.border = glm::vec4(4);
    quads.push_back(ring);
    UiQuad clipped = box(UiQuadKind::Solid, {10, 70}, {60, 40}, {0, 0, 1, 1});
    // The quad runs on to x 70 but the clip ends at x 40, so of two probes that are both inside
    // the quad only the one at x 25 is blue.
    clipped.clip = {0, 0, 40, 120};
    quads.push_back(clipped);
    // A texture that is not there draws as white times the colour.
    UiQuad image = box(UiQuadKind::Image, {90, 70}, {30, 30}, {1, 1, 0, 1});
    image.texture = 999;
    // List order is paint order. The half-transparent quad below spans x 105..135 and must follow
    // the image, which ends at x 120: it blends over yellow at x 110 and over black at x 130.
    quads.push_back(image);
    // Half-transparent white over the image's right half: blended, not
    // replaced, on the sRGB values the window shows.
    quads.push_back(box(UiQuadKind::Solid, {105, 70}, {30, 30}, {1, 1, 1, 0.5f}));
    // A loaded texture, named by its asset index, shows its own pixels.
    Handle<Texture> cyan = r.w().resource_mut<Assets<Texture>>().add(Texture::solid(0, 255, 255, 255));
    // Covers x 140..156, y 100..116, clear of the other quads, so the probe at (148, 108) sees
    // this texture alone.
    UiQuad loaded = box(UiQuadKind::Image, {140, 100}, {16, 16}, {1, 1, 1, 1});
    loaded.texture = cyan.id().index;
    quads.push_back(loaded);
    // Glyphs take their coverage from the atlas's one channel: a 2 x 1 atlas,
    // empty on the left, full on the right.
    UiQuad inked = box(UiQuadKind::Glyph, {75, 55}, {8, 8}, {1, 1, 1, 1});
    // Equal uv corners make the whole quad sample one point. In an atlas two texels wide the texel
    // centres are at u 0.25 and 0.75, so filtering mixes in nothing from the neighbour.
    inked.uv_min = {0.75f, 0.5f};
    inked.uv_max = {0.75f, 0.5f};
    quads.push_back(inked);
    UiQuad blank = box(UiQuadKind::Glyph, {75, 100}, {8, 8}, {1, 1, 1, 1});
    blank.uv_min = {0.25f, 0.5f};
    blank.uv_max = {0.25f, 0.5f};
    quads.push_back(blank);
    gfx::UiDrawList list;
    list.atlas_width = 2;
    list.atlas_height = 1;
    list.atlas_revision = 1;
    // One byte of coverage per texel, so the vector's length has to be atlas_width times
    // atlas_height, here 2.
    list.atlas_pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 255});
    list.viewport = {160, 120};
    // The quads are moved out here, so any further quad has to be pushed before this line. A layer
    // is a shared pointer to a const vector.
    list.layers.push_back(std::make_shared<const std::vector<UiQuad>>(std::move(quads)));
    r.w().insert_resource(std::move(list));
    gfx::Image img = r.run();

    struct Case {
        const char* what;
        std::uint32_t x, y;
        glm::ivec3 want;
    };
    const Case cases[] = {
        {"rounded quad's centre", 40, 30, {255, 0, 0}},
        {"rounded quad's top edge", 40, 11, {255, 0, 0}},
        {"outside the rounded corner", 11, 11, {0, 0, 0}},
        {"border ring", 92, 30, {0, 255, 0}},
        {"border ring's top", 120, 12, {0, 255, 0}},
        {"inside the border", 120, 30, {0, 0, 0}},
        {"clipped quad inside its clip", 25, 90, {0, 0, 255}},
        {"clipped quad past its clip", 55, 90, {0, 0, 0}},
        {"image fallback", 95, 85, {255, 255, 0}},
        {"half white over the image", 110, 85, {255, 255, 128}},
        {"half white over black", 130, 85, {128, 128, 128}},
        {"loaded image", 148, 108, {0, 255, 255}},
        {"glyph over full coverage", 79, 59, {255, 255, 255}},
        {"glyph over no coverage", 79, 104, {0, 0, 0}},
    };
    // The tolerance of 6 absorbs rounding in blending: half of 255 is 127.5, and the table asks
    // for 128.
    for (const Case& c : cases) {
        glm::ivec3 got = px(img, c.x, c.y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 6) << c.what << " channel " << k;
    }
}

// The probes further down are worked out from this layout, so a changed size, gap or padding moves
// them. Content starts at 12; the title bar takes y 12..52, the button row y 62..122 and the
// clipping panel y 132..172, with 10 px gaps between.
TEST(UiPass, ATreeWithTextDrawsOverTheSceneAndWritesTheSample) {
    if (default_font_bytes().empty()) GTEST_SKIP() << "no default font";
    Rig r("tree", 320, 200, true);
    World& w = r.w();
    // A camera, so the UI goes over a resolved scene rather than a bare clear.
    w.spawn(Transform::from_translation({0, 0, 5}), GlobalTransform{}, gfx::Camera3d{}, gfx::Projection{});
    Node root{.width = Val::percent(100), .height = Val::percent(100)};
    root.flex_direction = FlexDirection::Column;
    root.padding = UiRect::all(Val::px(12));
    root.row_gap = Val::px(10);
    Entity top = w.spawn(root, BackgroundColor{Color::srgb(0.08f, 0.09f, 0.12f)});
    Node bar;
    bar.width = Val::percent(100);
    bar.height = Val::px(40);
    bar.padding = UiRect::all(Val::px(8));
    bar.border = UiRect::all(Val::px(2));
    // Neither the fill nor the border can pass for text: the border's blue is 0.3 * 255, about 77,
    // well below the 200 that the glyph count asks of all three channels.
    Entity title_bar = w.spawn(bar, BackgroundColor{Color::srgb(0.25f, 0.18f, 0.12f)},
                               BorderColor{Color::srgb(0.9f, 0.7f, 0.3f)}, BorderRadius{8});
    w.set_parent(title_bar, top);
    Entity title = w.spawn(Node{}, Text{"Gloomspindle"}, TextFont{.size = 20}, TextColor{Color::srgb(1, 1, 1)});
    w.set_parent(title, title_bar);
    Node row;
    row.column_gap = Val::px(10);
    // Start alignment keeps the image node at its own height; stretched to the row's 60 px it
    // would cover the probe at y 80.
    row.align_items = AlignItems::Start;
    Entity buttons = w.spawn(row);
    w.set_parent(buttons, top);
    const Color fills[] = {Color::srgb(0.2f, 0.5f, 0.3f), Color::srgb(0.6f, 0.2f, 0.2f), Color::srgb(0.2f, 0.3f, 0.7f)};
    for (const Color& c : fills) {
        Node b;
        b.width = Val::px(60);
        b.height = Val::px(60);
        // The first button covers x 12..72, y 62..122. Fully rounded, it is a disc of radius 30
        // about (42, 92), and the corner probe at (14, 66) is about 38 px from that centre.
        Entity e = w.spawn(b, BackgroundColor{c}, BorderRadius::round());
        w.set_parent(e, buttons);
    }
    // An unsized image node takes its texture's natural size (24 x 12).
    Texture magenta = Texture::solid(255, 0, 255, 255);
    // Width, height and rgba are set together, since the buffer has to hold width * height * 4
    // bytes. The resize adds zero bytes, which would be transparent, so the loop writes all four
    // channels of every pixel.
    magenta.width = 24;
    magenta.height = 12;
    magenta.rgba.resize(24 * 12 * 4);
    for (std::size_t i = 0; i < magenta.rgba.size(); i += 4) {
        magenta.rgba[i] = 255;
        magenta.rgba[i + 1] = 0;
        magenta.rgba[i + 2] = 255;
        magenta.rgba[i + 3] = 255;
    }
    Handle<Texture> tex = w.resource_mut<Assets<Texture>>().add(std::move(magenta));
    Entity picture = w.spawn(Node{}, ImageNode{.texture = ui_texture(tex)});
    w.set_parent(picture, buttons);
    Node panel;
    panel.width = Val::px(200);
    panel.height = Val::px(40);
    // The stripe inside asks for 400 px in a 200 px panel, and this overflow setting is what cuts
    // off anything past the panel's edge.
    panel.overflow = Overflow::clip();
    Entity clip = w.spawn(panel, BackgroundColor{Color::srgb(0.15f, 0.15f, 0.15f)});
    w.set_parent(clip, top);
    Node wide;
    wide.width = Val::px(400);
    wide.height = Val::px(20);
    // Puts the stripe at y 142..162 in a panel that starts at y 132, so the probes at y 152 run
    // through its middle.
    wide.margin.top = Val::px(10);
    Entity inner = w.spawn(wide, BackgroundColor{Color::srgb(0.9f, 0.8f, 0.2f)});
    w.set_parent(inner, clip);

    gfx::Image img = r.run();
    fs::create_directories(fs::path(GS_BINARY_DIR) / "shots");
    ASSERT_TRUE(gfx::save_image(fs::path(GS_BINARY_DIR) / "shots/ui_tree.png", img));

    // The title's glyphs: bright pixels inside the bar, none in the bar's
    // right end past the word.
    auto bright_in = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        int n = 0;
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                glm::ivec3 c = px(img, x, y);
                // All three channels must be bright, so only near-white text counts. The ranges
                // are half open: x1 and y1 are not read.
                if (c.r > 200 && c.g > 200 && c.b > 200) ++n;
            }
        }
        return n;
    };
    // The region starts at (22, 22), the bar's content corner: 12 of root padding, 2 of border and
    // 8 of bar padding.
    EXPECT_GT(bright_in(22, 22, 160, 50), 40) << "the title shows in its bar";
    EXPECT_EQ(bright_in(200, 24, 300, 48), 0) << "nothing bright past the word";
    // The clipped stripe stops at its panel's right edge (x 12 + 200).
    glm::ivec3 stripe_in = px(img, 150, 152), stripe_out = px(img, 250, 152);
    EXPECT_GT(stripe_in.r, 200) << "the stripe inside its panel";
    // Past the panel the root's background shows, with a red of 0.08 * 255, about 20; the stripe's
    // own red is about 230.
    EXPECT_LT(stripe_out.r, 60) << "the stripe is clipped at the panel";
    // A round button: coloured at its centre, background at its corner.
    glm::ivec3 centre = px(img, 42, 94), corner = px(img, 14, 66);
    // The fill's green is about 127 and the root background's about 23, so the limits of 100 and
    // 40 tell the two apart with room for rounding.
    EXPECT_GT(centre.g, 100);
    EXPECT_LT(corner.g, 40);
    // The image: x 222..246, y 62..74.
    glm::ivec3 pic = px(img, 234, 68), below = px(img, 234, 80), right = px(img, 250, 68);
    EXPECT_GT(pic.r, 200);
    EXPECT_LT(pic.g, 40);
    EXPECT_GT(pic.b, 200);
    EXPECT_LT(below.r, 60) << "no taller than the texture";
    EXPECT_LT(right.r, 60) << "no wider than the texture";
}

// The quads, their uv and the atlas size stay the same throughout; only the pixels and the
// revision change, so the swapped colours can come only from a second upload.
TEST(UiPass, TheGlyphAtlasIsUploadedAgainWhenItsRevisionChanges) {
    Rig r("atlas", 64, 32, false);
    UiQuad left = box(UiQuadKind::Glyph, {4, 4}, {20, 20}, {1, 1, 1, 1});
    // Each quad samples the centre of one texel: the left quad the first, the right quad the
    // second. At the start the left is empty and the right is full.
    left.uv_min = left.uv_max = {0.25f, 0.5f};
    UiQuad right = box(UiQuadKind::Glyph, {36, 4}, {20, 20}, {1, 1, 1, 1});
    right.uv_min = right.uv_max = {0.75f, 0.5f};
    gfx::UiDrawList list;
    list.viewport = {64, 32};
    list.layers.push_back(std::make_shared<const std::vector<UiQuad>>(std::vector<UiQuad>{left, right}));
    list.atlas_width = 2;
    list.atlas_height = 1;
    list.atlas_revision = 1;
    list.atlas_pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 255});
    r.w().insert_resource(std::move(list));
    // After a frame or two drawn with the first pixels, the atlas flips.
    r.app.add_systems(Frame, SystemConfigs("flip_atlas", +[](World& w) {
                          // The system is called every frame but acts in one, so the first pixels
                          // are in use before the flip and the new revision is set once.
                          if (w.resource<FrameCount>().value != 2) return;
                          auto& l = w.resource_mut<gfx::UiDrawList>();
                          // Revision and pixels change in the same call, so no frame sees the new
                          // number with the old bytes. The pixels are const behind their pointer,
                          // so a new vector takes their place.
                          l.atlas_revision = 2;
                          l.atlas_pixels =
                              std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{255, 0});
                      }));
    gfx::Image img = r.run();
    // (14, 14) and (46, 14) are the centres of the two quads, which cover x 4..24 and x 36..56.
    EXPECT_GT(px(img, 14, 14).r, 240) << "the left texel is full now";
    EXPECT_LT(px(img, 46, 14).r, 10) << "the right texel is empty now";
}

namespace {

// The shade of a cooldown: the share `ui_params[0].x` still to run, ending at
// 12 o'clock and reaching back counterclockwise, in `ui_params[1]`; nothing
// outside the disc.
constexpr const char* kSweep = R"(
vec4 ui_material(vec2 uv, vec2 size) {
    vec2 d = uv - 0.5;
    if (length(d) > 0.5) return vec4(0.0);
    float turn = atan(d.x, -d.y) / 6.2831853;
    if (turn < 0.0) turn += 1.0;
    return turn >= 1.0 - ui_params[0].x ? ui_params[1] : vec4(0.0);
}
)";

}  // namespace

// In the sweep shader, turn is 0 at 12 o'clock and grows clockwise, 0.25 being 3 o'clock. A share
// of 0.25 shades turn 0.75 and up, from 9 to 12 o'clock, so of the half-hour probes only 10:30
// (0.875) is dark; a share of 0.5 adds 7:30 (0.625).
TEST(UiPass, MaterialQuadsDrawWithTheirOwnProgramAndParameters) {
    Rig r("material", 200, 100, false);
    Handle<gfx::UiMaterial> sweep = r.w().resource_mut<Assets<gfx::UiMaterial>>().add(gfx::UiMaterial{kSweep});
    Handle<gfx::UiMaterial> broken = r.w().resource_mut<Assets<gfx::UiMaterial>>().add(gfx::UiMaterial{"not glsl"});
    std::vector<UiQuad> quads;
    // A white backdrop, first in the list so that it lies beneath the discs; unshaded parts then
    // read as white and shaded ones as nearly black.
    quads.push_back(box(UiQuadKind::Solid, {0, 0}, {200, 100}, {1, 1, 1, 1}));
    auto disc = [&](float x, float left, const Handle<gfx::UiMaterial>& m) {
        UiQuad q = box(UiQuadKind::Material, {x, 10}, {80, 80}, {1, 1, 1, 1});
        q.texture = m.id().index;
        // Eight floats fill two vec4s: the first is the share still to run, and the last four are
        // the shade's colour, black with alpha 0.9.
        q.params = {left, 0, 0, 0, 0, 0, 0, 0.9f};
        return q;
    };
    quads.push_back(disc(10, 0.25f, sweep));
    quads.push_back(disc(110, 0.5f, sweep));
    quads.push_back(disc(110, 1.0f, broken));  // does not compile: draws nothing
    // Lies over the half disc with a share of 1. Had it drawn the sweep, the whole disc would turn
    // dark and the 1:30 and 4:30 probes would fail.
    UiQuad missing = disc(110, 1.0f, sweep);
    missing.texture = 9999;  // no such material: draws nothing
    quads.push_back(missing);
    gfx::UiDrawList list;
    list.viewport = {200, 100};
    list.layers.push_back(std::make_shared<const std::vector<UiQuad>>(std::move(quads)));
    r.w().insert_resource(std::move(list));
    gfx::Image img = r.run();
    // Probes 25 px from each disc's centre (50, 50) and (150, 50), at the
    // half hours; shaded is near black (0.9 black over white), else white.
    struct Case {
        const char* what;
        std::uint32_t x, y;
        bool shaded;
    };
    // The x and y offset of a point 25 px away on a diagonal, about 17.7, so 10:30 on the first
    // disc is pixel (32, 32).
    const float k = 25.0f * 0.7071f;
    auto at = [&](float cx, float dx, float dy) {
        return std::pair{static_cast<std::uint32_t>(cx + dx), static_cast<std::uint32_t>(50.0f + dy)};
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::pair<std::uint32_t, std::uint32_t> p, bool shaded) {
        cases.push_back({what, p.first, p.second, shaded});
    };
    add("quarter: 10:30", at(50, -k, -k), true);
    add("quarter: 1:30", at(50, k, -k), false);
    add("quarter: 7:30", at(50, -k, k), false);
    add("quarter: 4:30", at(50, k, k), false);
    add("half: 10:30", at(150, -k, -k), true);
    add("half: 7:30", at(150, -k, k), true);
    add("half: 1:30", at(150, k, -k), false);
    add("half: 4:30", at(150, k, k), false);
    // The second quad starts at (110, 10) and its disc has radius 40 about (150, 50). This probe
    // is about 54 px from the centre, where the shader returns transparent.
    add("outside the disc, in the quad's corner", {112, 12}, false);
    for (const Case& c : cases) {
        glm::ivec3 got = px(img, c.x, c.y);
        if (c.shaded) {
            // Black at alpha 0.9 over white leaves about 26, far below the limit.
            EXPECT_LT(got.r, 110) << c.what;
        } else {
            EXPECT_GT(got.r, 245) << c.what;
        }
    }
}

// The child is larger than the clip on all sides, so any edge seen in the picture is the clip's
// and not the child's.
TEST(UiPass, ATurnedNodeClipsItsChildrenToItsTurnedBox) {
    Rig r("turned_clip", 200, 200, true);
    World& w = r.w();
    Entity root = w.spawn(Node{.width = Val::px(200), .height = Val::px(200)}, BackgroundColor{Color::srgb(0, 0, 0)});
    Node frame;
    frame.position_type = PositionType::Absolute;
    frame.left = Val::px(50);
    frame.top = Val::px(50);
    frame.width = Val::px(100);
    frame.height = Val::px(100);
    frame.overflow = Overflow::clip();
    // About a quarter of pi, 45 degrees. The frame covers 50..150 both ways, so its centre is
    // (100, 100).
    Entity turned = w.spawn(frame, UiTransform{.rotation = 0.785398f});
    w.set_parent(turned, root);
    Node big;
    big.position_type = PositionType::Absolute;
    // An offset of -100 with a size of 300 centres the child on the 100 px frame. Even the probe
    // at (190, 190) would be red without the clip.
    big.left = Val::px(-100);
    big.top = Val::px(-100);
    big.width = Val::px(300);
    big.height = Val::px(300);
    Entity fill = w.spawn(big, BackgroundColor{Color::srgb(1, 0, 0)});
    w.set_parent(fill, turned);
    gfx::Image img = r.run();
    // The clip is the box turned 45 degrees about (100, 100): a diamond
    // reaching 70.7 px along the axes.
    struct Case {
        const char* what;
        std::uint32_t x, y;
        bool red;
    };
    // A point is in the diamond when its x and y distances from the centre add up to less than
    // 70.7: (162, 100) gives 62 and is in, (146, 146) gives 92 and is out, though an upright box
    // would hold it.
    const Case cases[] = {
        {"centre", 100, 100, true},
        {"past the unturned box, inside the diamond (right)", 162, 100, true},
        {"past the unturned box, inside the diamond (top)", 100, 38, true},
        {"inside the unturned box's corner, outside the diamond", 146, 146, false},
        {"far outside", 190, 190, false},
    };
    for (const Case& c : cases) {
        glm::ivec3 got = px(img, c.x, c.y);
        if (c.red) {
            EXPECT_GT(got.r, 200) << c.what;
        } else {
            EXPECT_LT(got.r, 40) << c.what;
        }
    }
}

namespace {

// A 24 x 24 button texture: 8 px corners of a darker rim, a grey centre, so
// that stretched corners would show.
Texture button_texture() {
    Texture t = Texture::solid(0, 0, 0, 255);
    t.width = t.height = 24;
    // Sets every byte to 255 and so makes the texture opaque; the loop then writes only the three
    // colour channels.
    t.rgba.assign(24 * 24 * 4, 255);
    for (std::uint32_t y = 0; y < 24; ++y) {
        for (std::uint32_t x = 0; x < 24; ++x) {
            // The bounds 8 and 16 leave 8 px on every side, the same width as the NineSlice that
            // the sample's buttons use.
            const bool rim = x < 8 || y < 8 || x >= 16 || y >= 16;
            const bool corner = (x < 8 || x >= 16) && (y < 8 || y >= 16);
            std::uint8_t v = corner ? 40 : (rim ? 90 : 170);
            std::uint8_t* p = &t.rgba[(y * 24 + x) * 4];
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    }
    return t;
}

// A hit mark: red on its left half, yellow on its right.
Texture hit_mark_texture() {
    Texture t = Texture::solid(0, 0, 0, 255);
    t.width = 32;
    t.height = 16;
    t.rgba.assign(32 * 16 * 4, 255);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            std::uint8_t* p = &t.rgba[(y * 32 + x) * 4];
            // Red keeps the 255 from the fill above, so green alone decides between red and
            // yellow.
            p[1] = x < 16 ? 0 : 255;
            p[2] = 0;
        }
    }
    return t;
}

void keep_cursor(World& w) {
    // The point is the centre of the wider button in UI px, whose corner is at (280, 216).
    // Multiplying by the UI scale turns it into window pixels: (400, 240) at scale 1, (200, 120)
    // at 0.5.
    const float scale = w.resource<UiScale>().value;
    w.resource_mut<gfx::CursorPosition>().position = glm::vec2(280 + 120, 216 + 24) * scale;
}

void whiten_hovered(World& w) {
    query<Entity, const Interaction&, ImageNode&>(w).for_each([](Entity, const Interaction& i, ImageNode& img) {
        // The tint for a button that is not hovered repeats the colour the buttons are spawned
        // with in sample(); the two have to change together.
        Color want = i == Interaction::Hovered ? Color::srgb(1, 1, 1) : Color::srgb(0.75f, 0.55f, 0.35f);
        if (!(img.color == want)) img.color = want;
    });
}

// The sample screen in UI px laid out for 1280 x 720 at UI scale 1.
gfx::Image sample(std::uint32_t width, std::uint32_t height, float scale, const char* shot) {
    Rig r(shot, width, height, true);
    World& w = r.w();
    w.insert_resource(UiScale{scale});
    auto& fonts = w.resource_mut<Fonts>();
    // The font is optional: without the file nothing is added, and no landmark reads the heading.
    if (auto serif = read_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf")) (void)fonts.add(std::move(*serif));
    auto sweep = w.resource_mut<Assets<gfx::UiMaterial>>().add(gfx::UiMaterial{kSweep});
    auto& textures = w.resource_mut<Assets<Texture>>();
    auto button = textures.add(button_texture());
    auto mark = textures.add(hit_mark_texture());
    auto blue = textures.add(Texture::solid(40, 90, 200, 255));

    // A fixed size in UI px rather than a percentage: at scale 0.5 it comes to 640 x 360 and fills
    // the smaller window exactly.
    Entity root = w.spawn(Node{.width = Val::px(1280), .height = Val::px(720)}, BackgroundColor{Color::srgb(0.06f, 0.06f, 0.08f)});
    Node panel;
    panel.position_type = PositionType::Absolute;
    panel.left = Val::px(80);
    panel.top = Val::px(60);
    panel.width = Val::px(560);
    panel.height = Val::px(600);
    panel.flex_direction = FlexDirection::Column;
    panel.padding = UiRect::all(Val::px(24));
    panel.row_gap = Val::px(16);
    Entity pe = w.spawn(panel, BackgroundColor{Color::srgb(0.15f, 0.13f, 0.12f)}, BorderRadius{12});
    w.set_parent(pe, root);
    auto child = [&](Entity e) { w.set_parent(e, pe); return e; };
    // Fixed heights here and in the paragraph keep text measurement from moving what follows: 60 +
    // 24 padding + 48 + 16 gap + 52 + 16 gap puts the button row at y 216, where keep_cursor and
    // the landmarks expect it.
    child(w.spawn(Node{.height = Val::px(48)}, Text{"Gloomspindle"},
                  TextFont{.family = "DejaVu Serif", .size = 40, .weight = 700}, TextColor{Color::srgb(1, 1, 1)}));
    child(w.spawn(Node{.width = Val::percent(100), .height = Val::px(52)},
                  Text{"A centred paragraph of plain sans text that wraps at its words inside the panel."},
                  TextFont{.size = 18}, TextLayout{.justify = Justify::Center}, TextColor{Color::srgb(0.9f, 0.88f, 0.8f)}));
    Node row;
    row.column_gap = Val::px(16);
    row.height = Val::px(48);
    Entity buttons = child(w.spawn(row));
    // The row starts at x 104, so the buttons cover x 104..264 and, after the 16 px gap, x
    // 280..520.
    for (float bw : {160.0f, 240.0f}) {
        Entity b = w.spawn(Node{.width = Val::px(bw), .height = Val::px(48)}, Button{},
                           ImageNode{.texture = ui_texture(button), .color = Color::srgb(0.75f, 0.55f, 0.35f),
                                     .slice = NineSlice{8, 8, 8, 8}});
        w.set_parent(b, buttons);
    }
    Node list;
    list.width = Val::percent(100);
    list.height = Val::px(120);
    list.flex_direction = FlexDirection::Column;
    list.overflow = Overflow::scroll_y();
    // With rows at their full 30 px, an offset of 45 hides row 0 and the upper half of row 1, so
    // the list's top edge cuts through a row.
    Entity le = child(w.spawn(list, BackgroundColor{Color::srgb(0.1f, 0.1f, 0.1f)}, ScrollPosition{{0, 45}}));
    for (int i = 0; i < 10; ++i) {
        Entity item = w.spawn(Node{.height = Val::px(30)}, Text{fmt::format("List row {}", i)}, TextFont{.size = 18},
                              BackgroundColor{i % 2 ? Color::srgb(0.2f, 0.2f, 0.25f) : Color::srgb(0.25f, 0.2f, 0.2f)});
        w.set_parent(item, le);
    }
    auto absolute = [](float left, float top, float wdt, float hgt) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(left);
        n.top = Val::px(top);
        n.width = Val::px(wdt);
        n.height = Val::px(hgt);
        return n;
    };
    Entity icon = w.spawn(absolute(760, 80, 128, 128), ImageNode{.texture = ui_texture(blue)}, BorderRadius::round());
    w.set_parent(icon, root);
    UiMaterialNode shade{.material = sweep};
    shade.params[0] = 0.25f;
    shade.params[7] = 0.9f;
    // A child of the icon at offset (0, 0) with the same size, so the shade lies exactly over it.
    Entity sw = w.spawn(absolute(0, 0, 128, 128), shade, BorderRadius::round());
    w.set_parent(sw, icon);
    // A quarter turn clockwise about the centre (824, 292) makes the 128 x 64 box 64 wide and 128
    // tall, x 792..856, y 228..356, and brings the red left half to the top.
    Entity hit = w.spawn(absolute(760, 260, 128, 64), ImageNode{.texture = ui_texture(mark)}, UiTransform{.rotation = 1.5707963f});
    w.set_parent(hit, root);
    Entity shadowed = w.spawn(absolute(760, 420, 400, 48), Text{"Shadowed text"}, TextFont{.size = 32},
                              TextColor{Color::srgb(0.95f, 0.92f, 0.85f)}, TextShadow{});
    w.set_parent(shadowed, root);
    // The resource has to exist before keep_cursor writes to it, both in the direct call below and
    // in the system.
    w.insert_resource(gfx::CursorPosition{});
    r.app.add_systems(Last, SystemConfigs("keep_cursor", &keep_cursor));
    r.app.add_systems(Last, SystemConfigs("whiten_hovered", &whiten_hovered));
    // Systems in Last run only at a frame's end, so this call puts the cursor in place for the
    // first frame too.
    keep_cursor(w);
    gfx::Image img = r.run();
    fs::create_directories(fs::path(GS_BINARY_DIR) / "shots");
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function that
    // returns an image cannot do.
    EXPECT_TRUE(gfx::save_image(fmt::format("{}/shots/{}.png", GS_BINARY_DIR, shot), img));
    return img;
}

}  // namespace

TEST(UiPass, TheSampleScreenShowsEveryLookAndKeepsItsProportions) {
    if (default_font_bytes().empty()) GTEST_SKIP() << "no default font";
    gfx::Image big = sample(1280, 720, 1.0f, "ui_sample");
    // Half the window with half the scale keeps the layout at 1280 x 720 UI px. The separate shot
    // name keeps this picture from overwriting the first.
    gfx::Image small = sample(640, 360, 0.5f, "ui_sample_640x360");
    // Landmarks in UI px of the 1280 x 720 layout, and what they show.
    struct Case {
        const char* what;
        float x, y;
        std::function<bool(glm::ivec3)> ok;
    };
    // The button's grey centre is 170. A white tint leaves it there, while the resting tint brings
    // red down to about 127, so 150 separates the two.
    auto near_white = [](glm::ivec3 c) { return c.r > 150 && c.g > 150 && c.b > 150; };
    // The icon is a disc of radius 64 about (824, 144): offsets of 30 stay inside it, and (762,
    // 82) is about 88 px out. The probe at (770, 292) is inside the hit mark's unturned box but
    // left of its turned one.
    const Case cases[] = {
        {"the hovered (wider) button's centre is white-tinted", 400, 240, near_white},
        {"the other button's centre keeps its tint", 184, 240,
         [](glm::ivec3 c) { return c.r > c.b + 30; }},
        {"the icon's sweep shades 10:30", 824 - 30, 144 - 30, [](glm::ivec3 c) { return c.b < 40; }},
        {"the icon shows blue at 1:30", 824 + 30, 144 - 30, [](glm::ivec3 c) { return c.b > 120; }},
        {"outside the round icon", 762, 82, [](glm::ivec3 c) { return c.b < 40; }},
        {"the turned hit mark's red end is on top", 824, 268, [](glm::ivec3 c) { return c.r > 200 && c.g < 60; }},
        {"the turned hit mark's yellow end is below", 824, 316, [](glm::ivec3 c) { return c.r > 200 && c.g > 200; }},
        {"nothing of the hit mark left of its turned box", 770, 292, [](glm::ivec3 c) { return c.r < 40; }},
    };
    for (const auto* img : {&big, &small}) {
        // Turns UI px into image pixels, 1 for the large picture and 0.5 for the small, where
        // (824, 268) is read at (412, 134).
        const float k = static_cast<float>(img->width) / 1280.0f;
        for (const Case& c : cases) {
            glm::ivec3 got = px(*img, static_cast<std::uint32_t>(c.x * k), static_cast<std::uint32_t>(c.y * k));
            EXPECT_TRUE(c.ok(got)) << c.what << " at " << img->width << " wide: " << got.r << "," << got.g << "," << got.b;
        }
    }
}
