#include "whorl/gfx/screenshot.hpp"

#include <zlib.h>

#include <cstdlib>

namespace {

// PNG's deflate through zlib at its fastest level: the same pixels in the
// file, a fifth larger than the writer's own compressor makes it, in about a
// quarter of the time (the writer's own took a tenth of the processor time
// of starting a run to its third frame with a 720p picture).
unsigned char* zlib_deflate(unsigned char* data, int size, int* out_size, int /*quality*/) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (out == nullptr) return nullptr;
    if (compress2(out, &bound, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *out_size = static_cast<int>(bound);
    return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS zlib_deflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include <string>

#include "whorl/app.hpp"
#include "whorl/files.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"

namespace whorl::gfx {

namespace {

constexpr Logger log{"whorl::gfx::screenshot"};

std::string lower_extension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

}  // namespace

Result<void> save_image(const std::filesystem::path& path, const Image& image) {
    if (lower_extension(path) != ".png") {
        return std::unexpected(
            Error(fmt::format("cannot save {}: only .png is supported", path.string())));
    }
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::unexpected(
            Error(fmt::format("cannot save {}: the image is empty or malformed", path.string())));
    }
    // Encoded in memory first, so that the file is written in one atomic
    // step: a run killed mid-save leaves the old picture or the new one.
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    int ok = stbi_write_png_to_func(append, &png, static_cast<int>(image.width),
                                    static_cast<int>(image.height), 4, image.rgba.data(),
                                    static_cast<int>(image.width * 4));
    if (ok == 0) {
        return std::unexpected(
            Error(fmt::format("cannot save {}: the PNG encoder failed", path.string())));
    }
    return write_file_atomic(path, png);
}

std::function<void(World&, const Trigger<ScreenshotCaptured>&)> save_to_disk(
    std::filesystem::path path) {
    return [path = std::move(path)](World& world, const Trigger<ScreenshotCaptured>& t) {
        auto saved = save_image(path, t.event.image);
        if (!saved) {
            log.error("{:#}", saved.error());
            if (auto* exits = world.get_resource_mut<Events<AppExit>>())
                exits->send(AppExit::error(1));
            return;
        }
        log.info("screenshot saved to {}", path.string());
    };
}

bool screenshots_pending(World& world) {
    auto* store = world.find_store<Screenshot>();
    return store != nullptr && store->live_count() > 0;
}

void deliver_screenshots(World& world, const Image& image) {
    std::vector<Entity> requests;
    for (auto [e, s] : query<Entity, const Screenshot&>(world)) {
        (void)s;
        requests.push_back(e);
    }
    ScreenshotCaptured captured{image};
    for (Entity e : requests) {
        world.remove<Screenshot>(e);
        world.trigger(captured, e);
        if (world.is_alive(e)) world.despawn(e);
    }
}

}  // namespace whorl::gfx
