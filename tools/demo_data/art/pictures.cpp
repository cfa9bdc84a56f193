/*
 * Computes small RGBA pictures pixel by pixel and writes them to disk. The plate and disc builders
 * each pass a shading lambda to the paint template, which calls it once per pixel, row by row, and
 * packs the results. The noise depends on nothing but its coordinates and seed, so a texture comes
 * out the same on each run. No state is shared, so calls may come in any order.
 */
#include "demo_data/art/pictures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;
using whorl::gfx::GltfWriter;

// A framed plate: a fill, a light frame `frame` px wide, and darker corners
// of `cx` x `cy` px (the nine-slice insets) so that a wrongly stretched corner
// shows.
whorl::gfx::Image plate(std::uint32_t w, std::uint32_t h, int frame, int cx, int cy, Px fill, Px edge) {
    return paint(w, h, [&](int x, int y) {
        // Signed copies keep the edge tests in int: with unsigned sizes, W - cx would wrap for a
        // corner wider than the picture.
        const int W = static_cast<int>(w), H = static_cast<int>(h);
        bool in_corner = (x < cx || x >= W - cx) && (y < cy || y >= H - cy);
        bool on_frame = x < frame || y < frame || x >= W - frame || y >= H - frame;
        // The overlap is tested first, so the frame's corner pieces get their own bright colour;
        // the later tests would give them the half-dark corner or the plain edge.
        if (in_corner && on_frame) return Px{255, 236, 190, 255};
        if (in_corner) return Px{static_cast<std::uint8_t>(edge[0] / 2), static_cast<std::uint8_t>(edge[1] / 2),
                                 static_cast<std::uint8_t>(edge[2] / 2), 255};
        return on_frame ? edge : fill;
    });
}

// A round icon: a disc with a soft rim, transparent outside.
whorl::gfx::Image disc(std::uint32_t side, Px inner, Px rim) {
    return paint(side, side, [&](int x, int y) {
        // Distances run from pixel centres and are divided by the radius, so 1 is the circle's
        // edge. With side 64, pixel (0, 32) gives about 31.5 / 32 = 0.98, which is rim.
        float c = static_cast<float>(side) * 0.5f;
        float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c) / c;
        if (d > 1.0f) return Px{0, 0, 0, 0};
        return d > 0.85f ? rim : inner;
    });
}

// A cheap repeatable noise in [0, 1).
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, which the mixing relies on. The low 16 bits divided
    // by 65536 reach at most 65535 / 65536, so 1 itself is not returned.
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65536.0f;
}

bool save_demo_image(const fs::path& file, const whorl::gfx::Image& image) {
    // The folder error is not reported here; if the folder is missing, the save below fails and
    // prints the reason.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (auto r = whorl::gfx::save_image(file, image); !r) {
        std::fprintf(stderr, "make_demo_data: cannot write %s: %s\n", file.string().c_str(), r.error().chain().c_str());
        return false;
    }
    return true;
}

}  // namespace gs_demo
