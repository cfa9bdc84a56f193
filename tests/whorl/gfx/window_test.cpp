/*
 * Runs the windowed app with hidden windows and checks what its screenshots hold, then tests image
 * saving, window sizing and asset sources on their own. In the capture tests a system in Last
 * spawns a screenshot request, observers on that entity store the delivered image in a resource,
 * and a second system sends the exit once the resource is filled. The test body reads that
 * resource after run returns. The remaining tests open no window: they call the functions directly
 * or only add the asset plugin.
 */
#include "whorl/gfx/window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/gfx/default_plugins.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/image_codec.hpp"
#include "whorl/schedule.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace {

// The registered source of that name, or none.
const whorl::gfx::AssetSource* source_named(const whorl::gfx::AssetSources& sources,
                                            std::string_view name) {
    // The first match wins. The result points into the list itself, so it is good only while the
    // list stays unchanged.
    for (const auto& s : sources.sources) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The path is the same on each run, so the old folder is removed first; otherwise files left by an
// earlier run could satisfy the existence checks. Tests need different names, or one would wipe
// the other's files.
fs::path scratch(const char* name) {
    fs::path d = fs::temp_directory_path() / "gs_gfx_tests" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Shared between the two systems, the observer and the test body. An empty frame number means that
// the step has not happened yet, so request_frame also serves as the guard against a second
// request.
struct Capture {
    fs::path path;
    std::optional<std::uint32_t> request_frame;
    std::optional<std::uint32_t> captured_frame;
    std::uint32_t width = 0, height = 0;
};

void request_on_frame_two(Commands cmd, Res<FrameCount> frames, ResMut<Capture> cap) {
    if (frames->value != 2 || cap.read().request_frame) return;
    cap->request_frame = frames->value;
    cmd.spawn(Screenshot::primary_window())
        .observe<ScreenshotCaptured>(save_to_disk(cap.read().path))
        .observe<ScreenshotCaptured>([](World& w, const Trigger<ScreenshotCaptured>& t) {
            // Setting captured_frame is what lets exit_after_capture end the run, so the size is
            // recorded in the same observer.
            auto& c = w.resource_mut<Capture>();
            c.captured_frame = w.resource<FrameCount>().value;
            c.width = t.event.image.width;
            c.height = t.event.image.height;
        });
}

void exit_after_capture(Res<Capture> cap, EventWriter<AppExit> exit) {
    // Code 7 differs from the 0 of a plain success, so run returning 7 shows that the loop ended
    // because of the capture.
    if (cap->captured_frame) exit.send(AppExit{7});
}

WindowSettings hidden(std::uint32_t w, std::uint32_t h) {
    WindowSettings s;
    s.title = "whorl gfx test";
    s.resolution.width = w;
    s.resolution.height = h;
    s.visible = false;
    // Opaque red gives each pixel the bytes 255, 0, 0, which the tests look for in the captured
    // image.
    s.clear_color = {1.0f, 0.0f, 0.0f, 1.0f};
    return s;
}

TEST(Window, HiddenWindowCapturesAPngOfTheClearColour) {
    fs::path dir = scratch("capture");
    App app;
    WindowPlugin wp;
    wp.primary_window = hidden(320, 200);
    app.add_plugins(wp);
    Capture cap0;
    cap0.path = dir / "shot.png";
    app.insert_resource(cap0);
    app.add_systems(Last, chain(sys<&request_on_frame_two>(), sys<&exit_after_capture>()));
    EXPECT_EQ(app.run(), 7);

    const auto& cap = app.world().resource<Capture>();
    // Both frame numbers are dereferenced below, so the test must stop here if no capture came; a
    // capture implies that the request was made.
    ASSERT_TRUE(cap.captured_frame);
    // The capture comes after the requesting frame was rendered, never within it.
    EXPECT_GT(*cap.captured_frame, *cap.request_frame);
    EXPECT_EQ(cap.width, 320u);
    EXPECT_EQ(cap.height, 200u);
    EXPECT_FALSE(screenshots_pending(app.world()));

    std::ifstream in(dir / "shot.png", std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
    auto img = decode_rgba(png);
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(img->width, 320u);
    EXPECT_EQ(img->height, 200u);
    const auto& px = img->rgba;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    // The red byte of the last pixel: row 199, column 319 is pixel 63999, at byte 255996. Together
    // with pixel 0 it shows that the colour reaches opposite corners.
    EXPECT_EQ(px[(199 * 320 + 319) * 4 + 0], 255);
}

// Captures of frames 2 and 6: the frames between are drawn straight into
// the window, so the capture target is let go and made again.
struct TwoCaptures {
    std::vector<std::uint32_t> frames;
    std::vector<Image> images;
};

void request_on_frames_two_and_six(Commands cmd, Res<FrameCount> frames) {
    if (frames->value != 2 && frames->value != 6) return;
    cmd.spawn(Screenshot::primary_window()).observe<ScreenshotCaptured>([](World& w, const Trigger<ScreenshotCaptured>& t) {
        auto& c = w.resource_mut<TwoCaptures>();
        // This is the frame on which the capture arrived, not the one that asked for it. Both
        // lists grow together, so equal indexes belong to the same capture.
        c.frames.push_back(w.resource<FrameCount>().value);
        c.images.push_back(t.event.image);
    });
}

void exit_after_two_captures(Res<TwoCaptures> cap, EventWriter<AppExit> exit) {
    if (cap->images.size() == 2) exit.send(AppExit{7});
}

TEST(Window, ACaptureAfterFramesDrawnStraightIntoTheWindowHoldsItsFrame) {
    App app;
    WindowPlugin wp;
    wp.primary_window = hidden(96, 64);
    app.add_plugins(wp);
    app.insert_resource(TwoCaptures{});
    app.add_systems(Last, chain(sys<&request_on_frames_two_and_six>(), sys<&exit_after_two_captures>()));
    EXPECT_EQ(app.run(), 7);
    const auto& cap = app.world().resource<TwoCaptures>();
    ASSERT_EQ(cap.images.size(), 2u);
    EXPECT_LT(cap.frames[0], cap.frames[1]);
    for (const Image& img : cap.images) {
        ASSERT_EQ(img.width, 96u);
        ASSERT_EQ(img.height, 64u);
        ASSERT_EQ(img.rgba.size(), 96u * 64u * 4u);
        // The first, last and centre pixels. The last starts at (63 * 96 + 95) * 4 = 24572, four
        // bytes before the end of the 24576-byte image.
        for (std::size_t at : {std::size_t{0}, (std::size_t{63} * 96 + 95) * 4, (std::size_t{32} * 96 + 48) * 4}) {
            EXPECT_EQ(img.rgba[at + 0], 255) << at;
            EXPECT_EQ(img.rgba[at + 1], 0) << at;
            EXPECT_EQ(img.rgba[at + 2], 0) << at;
        }
    }
}

void exit_on_first_frame(EventWriter<AppExit> exit) { exit.send(AppExit::success()); }

TEST(Window, DefaultPluginsRunTheWindowedLoop) {
    App app;
    DefaultPlugins d;
    d.window.primary_window = hidden(64, 48);
    d.asset.file_path = "/data/assets";
    app.add_plugins(d);
    app.add_systems(Last, sys<&exit_on_first_frame>());
    EXPECT_EQ(app.run(), 0);
    const auto& pw = app.world().resource<PrimaryWindow>();
    EXPECT_TRUE(pw.open);
    EXPECT_EQ(pw.physical_width, 64u);
    EXPECT_TRUE(app.world().has_resource<TaskPools>());
    // The assertion stops the test before the next line dereferences a null result.
    ASSERT_NE(source_named(app.world().resource<AssetSources>(), ""), nullptr);
    EXPECT_EQ(source_named(app.world().resource<AssetSources>(), "")->root, "/data/assets");
}

TEST(Screenshot, FailedSaveRequestsErrorExit) {
    fs::path dir = scratch("failed");
    App app;
    // No window or plugin is needed here: the request is spawned by hand and deliver_screenshots
    // is called directly with a made-up image.
    Entity e = app.world().spawn(Screenshot::primary_window());
    // A file where the folder should be: the folder cannot be made.
    std::ofstream(dir / "taken") << "a file";
    app.world().observe<ScreenshotCaptured>(e, save_to_disk(dir / "taken" / "x.png"));
    Image img{2, 2, std::vector<std::uint8_t>(16, 9)};
    deliver_screenshots(app.world(), img);
    // The request is used up even though its save failed; the failure shows only as the single
    // exit event with code 1.
    EXPECT_FALSE(app.world().is_alive(e));
    auto exits = app.world().resource<Events<AppExit>>().snapshot();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].code, 1);
}

// The extension is matched without regard to case, and the byte count must fit the size: 2 x 1
// pixels at 4 bytes need 8, while the bad image claims 2 x 2 and has 8 of its 16.
TEST(Screenshot, SaveImageChecksFormatAndShape) {
    fs::path dir = scratch("formats");
    Image ok{2, 1, std::vector<std::uint8_t>(8, 200)};
    EXPECT_TRUE(save_image(dir / "a.PNG", ok));
    EXPECT_TRUE(fs::exists(dir / "a.PNG"));
    EXPECT_FALSE(save_image(dir / "a.jpg", ok));
    Image bad{2, 2, std::vector<std::uint8_t>(8, 0)};
    EXPECT_FALSE(save_image(dir / "b.png", bad));
}

TEST(Screenshot, ASaveReplacesTheOldFileWholeAndMakesItsFolder) {
    fs::path dir = scratch("replace");
    // A second name for the old file sees whether it was rewritten in place
    // (where a kill mid-write would leave half a picture) or replaced.
    std::ofstream(dir / "a.png") << "old";
    // Both names now refer to one file. Writing into it would change old.png too, whereas putting
    // a new file under the name a.png leaves the old bytes reachable here.
    fs::create_hard_link(dir / "a.png", dir / "old.png");
    Image img{2, 1, std::vector<std::uint8_t>(8, 200)};
    ASSERT_TRUE(save_image(dir / "a.png", img));
    std::ifstream old(dir / "old.png");
    std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old");
    // The raw pixels take 8 bytes and so does the PNG signature alone, so a larger file holds more
    // than either.
    EXPECT_GT(fs::file_size(dir / "a.png"), 8u);
    EXPECT_FALSE(fs::exists(dir / "a.png.tmp"));
    EXPECT_TRUE(save_image(dir / "new/folder/b.png", img));
}

TEST(WindowFit, NeverLargerThanTheUsableAreaAndTheShapeKept) {
    struct Case {
        WindowSize asked, usable, want;
    };
    // The tighter side sets the scale and the other is rounded down: 690 * 1920 / 1080 = 1226.67
    // gives 1226, and 1000 * 1080 / 1920 = 562.5 gives 562. A window that already fits is not
    // enlarged. For 3 x 1 in 1 x 1 the height would round down to 0, so it is held at 1.
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}, {1280, 720}},
        // A panel takes 30 pixels: the whole window shrinks, keeping 16:9.
        {{1920, 1080}, {1280, 690}, {1226, 690}},
        {{2560, 1440}, {1920, 1080}, {1920, 1080}},
        {{1280, 720}, {1920, 1050}, {1280, 720}},
        // Unknown sides bound nothing.
        {{1920, 1080}, {0, 0}, {1920, 1080}},
        {{1920, 1080}, {1000, 0}, {1000, 562}},
        {{3, 1}, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_window_size(c.asked, c.usable), c.want)
            << c.asked.width << "x" << c.asked.height << " in " << c.usable.width << "x" << c.usable.height;
    }
}

TEST(WindowResolution, PhysicalSizeUsesOverrideFirst) {
    struct Case {
        float factor;
        std::optional<float> override_factor;
        std::uint32_t want_w, want_h;
    };
    // The override replaces the factor instead of multiplying it: with factor 2 and override 1 the
    // width stays 1920, and with override 0.5 it becomes 960.
    const Case cases[] = {{1.0f, std::nullopt, 1920, 1080},
                          {2.0f, std::nullopt, 3840, 2160},
                          {2.0f, 1.0f, 1920, 1080},
                          {1.0f, 0.5f, 960, 540}};
    for (const auto& c : cases) {
        WindowResolution r{1920, 1080, c.factor, c.override_factor};
        EXPECT_EQ(r.physical_width(), c.want_w);
        EXPECT_EQ(r.physical_height(), c.want_h);
    }
}

TEST(AssetSources, RegisterBeforeAndAfterTheAssetPlugin) {
    App app;
    // This runs before the asset plugin is added, so the plugin has to keep the sources already
    // registered when it adds its own folder.
    register_asset_source(app, "audio", "/data/audio/ogg");
    AssetPlugin ap;
    ap.file_path = "/data/assets";
    app.add_plugins(ap);
    const auto& sources = app.world().resource<AssetSources>();
    ASSERT_NE(source_named(sources, "audio"), nullptr);
    EXPECT_EQ(source_named(sources, "audio")->root, "/data/audio/ogg");
    EXPECT_FALSE(source_named(sources, "audio")->processed);
    EXPECT_EQ(source_named(sources, "")->root, "/data/assets");
    EXPECT_EQ(source_named(sources, "music"), nullptr);
}

}  // namespace
