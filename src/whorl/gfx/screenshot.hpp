#pragma once
// Screenshots of the primary window.
//
// A system asks for one by spawning an entity with `Screenshot` and attaching
// observers of `ScreenshotCaptured` to it:
//
//   cmd.spawn(gfx::Screenshot::primary_window())
//       .observe<gfx::ScreenshotCaptured>(gfx::save_to_disk("shots/a.png"))
//       .observe<gfx::ScreenshotCaptured>(&my_observer);
//
// A captured frame is rendered offscreen and read back, so hidden windows
// capture too. The capture reaches the observers after the frame in which the request
// was spawned has been rendered; the request entity is then despawned.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {

// 8-bit RGBA pixels, rows from the top.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A pending screenshot request (a component).
struct Screenshot {
    static Screenshot primary_window() { return Screenshot{}; }
};

// Triggered on the request entity when the image is there.
struct ScreenshotCaptured {
    Image image;
};

// Writes the image in the format its extension names (".png", any letter
// case; other extensions are refused).
Result<void> save_image(const std::filesystem::path& path, const Image& image);

// An observer that saves the capture to `path`. A failed save is logged as an
// error and requests the application's exit with code 1: a screenshot that an
// automated run asked for and did not get is a failed run.
std::function<void(World&, const Trigger<ScreenshotCaptured>&)> save_to_disk(
    std::filesystem::path path);

// Delivers `image` to every pending request: triggers the observers, then
// despawns the requests. Called by the frame loop after reading the frame
// back; tests call it to stand in for the loop.
void deliver_screenshots(World& world, const Image& image);

// True when a request is waiting for a capture.
bool screenshots_pending(World& world);

}  // namespace whorl::gfx
