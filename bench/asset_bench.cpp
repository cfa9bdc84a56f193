// Loading a 100-mesh, 100,000-triangle glb with four 512 x 512 PNGs through
// the asset server until it is loaded with its dependencies (no GPU upload),
// against the least the same file needs: tinygltf's parse of the bytes and
// stb's decode of the four images, in the same run. The ratio of the two mean
// times is printed after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/gltf_write.hpp"

#include "whorl/gfx/tiny_gltf.hpp"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wshadow=local"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
// The anchor's decoder, compiled here alone: the engine decodes with libpng
// and libjpeg-turbo.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace {

// This process's own folder for the large file, removed when the benchmark ends.
const fs::path kDir = fs::temp_directory_path() / ("gs_asset_bench_" + std::to_string(::getpid()));

// Noise hardly compresses, so the decoders have close to the full 512 * 512 * 4 bytes, 1 MiB, to
// work through per image. Equal seeds give equal images.
std::vector<std::uint8_t> noise_png(std::uint32_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n * 4);
    std::uint32_t h = seed;
    for (auto& b : px) {
        h = h * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<std::uint8_t>(h >> 24);
    }
    return encode_png(n, n, px);
}

// Built on the first call and kept until the program ends, so both benchmarks read identical bytes
// and pay for the building outside their own clocks.
const std::vector<std::uint8_t>& bench_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        GltfWriter w;
        std::vector<int> mats;
        for (std::uint32_t i = 0; i < 4; ++i) {
            GltfWriter::MaterialDesc m;
            m.name = "M" + std::to_string(i);
            // A different seed for each image gives four different pictures, so none can stand in
            // for another.
            m.base_color_texture = w.add_image(noise_png(512, i + 1));
            mats.push_back(w.add_material(m));
        }
        std::vector<int> roots;
        for (int i = 0; i < 100; ++i) {
            // 1,024 triangles a sphere: 100 spheres are about 100,000.
            Mesh m = uv_sphere(0.5f, 32, 16);
            // Materials are dealt out in turn: meshes 0, 4, 8 and so on use material 0, which
            // makes 25 meshes for each.
            int mesh = w.add_mesh("Mesh" + std::to_string(i), {{m, mats[static_cast<std::size_t>(i) % 4]}});
            roots.push_back(w.add_node({.name = "N" + std::to_string(i), .translation = {float(i), 0, 0}, .mesh = mesh}));
        }
        w.add_scene(roots);
        return w.glb();
    }();
    return bytes;
}

// Sums over all iterations, including those the library runs to find its iteration count. They are
// divided by the matching run counts in main, so these extra runs do not distort the means.
double g_server_seconds = 0, g_anchor_seconds = 0;
std::int64_t g_server_runs = 0, g_anchor_runs = 0;

void BM_AssetServerLoadsGlb(benchmark::State& state) {
    fs::create_directories(kDir);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the first load.
    std::ofstream(kDir / "big.glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bench_file().data()), static_cast<std::streamsize>(bench_file().size()));
    for (auto _ : state) {
        // A new app for every iteration starts with an empty asset server, so no load finds the
        // file already there. Its set-up comes before the inner clock starts and counts towards
        // the library's reported time, but not towards the ratio.
        App app;
        AssetServerPlugin p;
        p.root = kDir;
        app.add_plugins(p);
        init_images(app);
        app.add_plugins(GltfPlugin{});
        auto start = std::chrono::steady_clock::now();
        auto h = app.world().resource_mut<AssetServer>().load<Gltf>("big.glb");
        auto& server = app.world().resource_mut<AssetServer>();
        // Waiting alone is not enough: finished loads reach the world through apply_finished, and
        // the glb counts as done only with its dependencies, so the two steps repeat until then.
        while (!server.is_finished_with_dependencies(h.id().untyped())) {
            server.wait_idle();
            server.apply_finished(app.world());
        }
        auto end = std::chrono::steady_clock::now();
        // Finished includes failed, so success has to be checked separately after the loop.
        if (server.recursive_dependency_load_state(h.id().untyped()) != LoadState::Loaded) state.SkipWithError("the file did not load");
        g_server_seconds += std::chrono::duration<double>(end - start).count();
        ++g_server_runs;
    }
}
BENCHMARK(BM_AssetServerLoadsGlb)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Stands in for tinygltf's image decoder and keeps the still encoded bytes. The parse then does no
// decoding, and stb decodes each image exactly once in the loop below.
bool keep(tinygltf::Image* img, const int, std::string*, std::string*, int, int, const unsigned char* b, int n, void*) {
    img->image.assign(b, b + n);
    return true;
}

void BM_TinygltfParseAndStbDecode(benchmark::State& state) {
    const auto& bytes = bench_file();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tinygltf::TinyGLTF reader;
        reader.SetImageLoader(&keep, nullptr);
        tinygltf::Model model;
        std::string err, warn;
        bool ok = reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()));
        for (auto& img : model.images) {
            int w = 0, h = 0, c = 0;
            // The last argument asks for four channels, the same layout noise_png encoded.
            stbi_uc* px = stbi_load_from_memory(img.image.data(), static_cast<int>(img.image.size()), &w, &h, &c, 4);
            benchmark::DoNotOptimize(px);
            stbi_image_free(px);
        }
        auto end = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError(err.c_str());
        g_anchor_seconds += std::chrono::duration<double>(end - start).count();
        ++g_anchor_runs;
    }
}
BENCHMARK(BM_TinygltfParseAndStbDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Written out instead of using the library's macro because the folder has to be removed and the
// ratio printed after the runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(kDir, ec);
    // A filter on the command line can leave out either benchmark; without runs on both sides
    // there is no mean to divide. As an example, 0.6 s over 20 runs gives 30 ms.
    if (g_server_runs > 0 && g_anchor_runs > 0) {
        double ours = g_server_seconds / static_cast<double>(g_server_runs) * 1e3;
        double anchor = g_anchor_seconds / static_cast<double>(g_anchor_runs) * 1e3;
        std::printf("asset server %.1f ms, tinygltf + stb %.1f ms, ratio %.2f\n", ours, anchor, ours / anchor);
    }
    return 0;
}
