// glTF and GLB models: loading through the asset server as the client does,
// spawning the default scene and sampling every clip over its length.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_harness.hpp"
#include "whorl/anim.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/time.hpp"

using namespace whorl;

namespace {

// Each input gets its own app, so no loaded asset carries over. The folder is named by process id,
// which keeps parallel runs apart, and it outlives the Model.
struct Model {
    App app;
    std::filesystem::path root;
    Model()
        : root(std::filesystem::temp_directory_path() / ("gs_fuzz_gltf_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root);
        // Each update advances time by a fixed 250 ms, so a run does not depend on the machine's
        // speed.
        app.insert_resource(TimeUpdateStrategy{Duration::from_millis(250)});
        AssetServerPlugin p;
        p.root = root;
        app.add_plugins(p);
        init_images(app);
        app.add_plugins(TransformPlugin{});
        app.add_plugins(gfx::GltfPlugin{});
    }
    AssetServer& server() { return app.world().resource_mut<AssetServer>(); }
};

void sample_all(const AnimationClip& clip) {
    for (const auto& [id, c] : clip.curves) {
        // Samples start before the clip and run past its end: 8 s gives steps of 0.5 s from -0.5
        // to 8.5. The 0.05 floor keeps a zero-length clip from looping forever.
        for (float t = -0.5f; t <= clip.duration + 0.5f; t += std::max(clip.duration / 16.0f, 0.05f)) {
            if (c.translation) (void)sample(*c.translation, t);
            if (c.rotation) (void)sample(*c.rotation, t);
            if (c.scale) (void)sample(*c.scale, t);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int serial = 0;
    Model m;
    // The size test comes first, since memcmp would read past the end of a shorter input.
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::string name = "m" + std::to_string(serial++) + (binary ? ".glb" : ".gltf");
    {
        std::ofstream out(m.root / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto h = m.server().load<gfx::Gltf>(name);
    Entity e = m.app.world().spawn(Transform{}, gfx::SceneInstance{m.server().load<gfx::Scene>(name + "#Scene0")});
    // Each round waits for pending loads before updating; repeating it gives loads started during
    // an update their turn.
    for (int i = 0; i < 4; ++i) {
        m.server().wait_idle();
        m.app.update();
    }
    // Null when the input did not load, which leaves only the clean-up.
    if (const auto* g = m.app.world().resource<Assets<gfx::Gltf>>().get(h)) {
        for (const auto& a : g->animations) {
            if (const auto* clip = m.app.world().resource<Assets<AnimationClip>>().get(a)) sample_all(*clip);
        }
    }
    (void)e;
    std::filesystem::remove(m.root / name);
    return 0;
}
