// A scene heard through the loopback device on the demo data root's sounds:
// the player walks 3 m on stone then wood, a chest opens ahead, he strikes a
// goblin on his left, who cries out and hits back, and a portal opens on his
// right. The rendered output is checked side by side and drawn as two
// waveform strips, left over right, in build/shots/audio_scene.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "audio_rig.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "whorl/audio/output.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;
namespace ph = whorl::physics;
using gs_sim::SimEvent;
using gs_sim::SimId;

const fs::path kDemo = fs::path(GS_BINARY_DIR) / "demo_data";
constexpr std::size_t kRate = 48000;
constexpr std::size_t kPerFrame = kRate / 60;

// One cue as the log named it, and the stereo frame its play began at.
struct Heard {
    std::string line;
    std::size_t at = 0;
};

class Scene {
public:
    Scene() {
        whorl::audio::AudioPlugin wp;
        wp.output.backend = whorl::audio::AudioBackend::Loopback;
        wp.output.loopback_rate = kRate;
        app.add_plugins(std::move(wp));
        app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
        app.init_resource<LocalPlayer>();
        app.init_resource<FrameEvents>();
        app.init_resource<gs_sim::SimIndex>();
        w().insert_resource(ph::PhysicsWorld{});
        w().insert_resource(ph::LengthUnit{100.0f});
        AudioPlugin plugin;
        plugin.root = kDemo;
        app.add_plugins(std::move(plugin));
        w().resource_mut<whorl::AssetServer>().add_source("audio", kDemo / "audio/ogg");
        // Stone under the first 1.5 m, wood after it.
        auto piece = [&](std::uint32_t mesh, float x) {
            w().spawn(ph::Position{{x, 0, -10}}, ph::Collider::box({125, 400, 10}), ph::RigidBody::Static,
                      ph::CollisionLayers{1, UINT32_MAX}, gs_sim::MapPiece{mesh});
        };
        piece(0, 25);
        piece(1, 275);
        ph::sync_bodies(w());
        w().resource_mut<MapAmbience>().surfaces = {{"Stone", "Wood"}};
        player = object(1, {0, 0, 0});
        w().insert(player, gs_sim::CharacterState{});
        w().get_mut<gs_sim::CharacterState>(player)->grounded = true;
        w().resource_mut<LocalPlayer>().id = SimId{1};
        // The camera looks along the simulation's +X, its right along +Y.
        whorl::Transform t;
        t.rotation = glm::angleAxis(-std::numbers::pi_v<float> / 2.0f, glm::vec3(0, 1, 0));
        camera = w().spawn(PlayerCamera{}, t, whorl::GlobalTransform{t.matrix()});
        // Every sound loaded before the scene, so each starts in its frame.
        auto& server = w().resource_mut<whorl::AssetServer>();
        for (const auto& entry : fs::directory_iterator(kDemo / "audio/ogg"))
            handles.push_back(server.load<whorl::audio::Sound>("audio://" + entry.path().filename().string()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto pending = [&] {
            return std::ranges::any_of(handles, [&](const auto& h) {
                return w().resource<whorl::AssetServer>().load_state(h) == whorl::LoadState::Loading;
            });
        };
        while (pending() && std::chrono::steady_clock::now() < until) {
            app.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    whorl::World& w() { return app.world(); }
    whorl::Entity object(std::uint64_t id, glm::vec3 at) {
        auto e = w().spawn(SimId{id}, ph::Position{at});
        w().resource_mut<gs_sim::SimIndex>().insert(SimId{id}, e);
        return e;
    }
    // One frame: the events, the update, the frame's samples; the cue lines
    // logged in it are stamped with the frame's first sample.
    void frame(std::vector<SimEvent> events = {}) {
        w().resource_mut<FrameEvents>().events = std::move(events);
        const glm::vec3 at = w().get<ph::Position>(player)->value * 0.01f;
        auto* t = w().get_mut<whorl::Transform>(camera);
        t->translation = glm::vec3(at.x, at.z, at.y);
        const std::size_t before = testing::sound_lines(log).size();
        app.update();
        const auto lines = testing::sound_lines(log);
        for (std::size_t i = before; i < lines.size(); ++i) heard.push_back({lines[i], out.size() / 2});
        // The device opens with the first sound: silence until then.
        auto* device = w().get_resource_mut<whorl::audio::AudioOutput>();
        auto chunk = device ? device->render(kPerFrame) : std::vector<float>(2 * kPerFrame, 0.0f);
        chunk.resize(2 * kPerFrame, 0.0f);
        out.insert(out.end(), chunk.begin(), chunk.end());
        w().resource_mut<FrameEvents>().events.clear();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The first cue whose line holds `text`.
    const Heard* cue(std::string_view text) const {
        for (const auto& h : heard)
            if (h.line.find(text) != std::string::npos) return &h;
        return nullptr;
    }
    // Root mean square of one channel over `seconds` from a cue's start.
    double rms(const Heard& h, double seconds, int channel) const {
        const std::size_t end = std::min(out.size() / 2, h.at + static_cast<std::size_t>(seconds * kRate));
        double sum = 0;
        for (std::size_t i = h.at; i < end; ++i) sum += static_cast<double>(out[2 * i + channel]) * out[2 * i + channel];
        return end > h.at ? std::sqrt(sum / static_cast<double>(end - h.at)) : 0.0;
    }

    testing::LogLines log;
    whorl::App app;
    whorl::Entity player, camera;
    std::vector<whorl::Handle<whorl::audio::Sound>> handles;
    std::vector<Heard> heard;
    std::vector<float> out;  // interleaved stereo
};

// Two strips, left channel over right, each column the range of its samples,
// with a tick at each cue's start.
std::vector<std::uint8_t> waveform_png(const Scene& s, std::uint32_t width, std::uint32_t strip) {
    const std::uint32_t height = 2 * strip + 8;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    auto put = [&](std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> c) {
        auto* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) put(x, y, {18, 18, 24});
    const std::size_t frames = s.out.size() / 2;
    float peak = 1e-6f;
    for (float v : s.out) peak = std::max(peak, std::abs(v));
    for (int ch = 0; ch < 2; ++ch) {
        const std::uint32_t top = ch == 0 ? 0 : strip + 8;
        const float mid = static_cast<float>(top) + static_cast<float>(strip) / 2.0f;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t a = frames * x / width, b = std::max(a + 1, frames * (x + 1) / width);
            float lo = 0, hi = 0;
            for (std::size_t i = a; i < b && i < frames; ++i) {
                lo = std::min(lo, s.out[2 * i + ch]);
                hi = std::max(hi, s.out[2 * i + ch]);
            }
            const float half = static_cast<float>(strip) / 2.0f - 2.0f;
            const auto y0 = static_cast<std::uint32_t>(mid - hi / peak * half);
            const auto y1 = static_cast<std::uint32_t>(mid - lo / peak * half);
            for (std::uint32_t y = y0; y <= y1; ++y) put(x, y, ch == 0 ? std::array<std::uint8_t, 3>{120, 200, 255}
                                                                         : std::array<std::uint8_t, 3>{255, 180, 110});
        }
    }
    for (const auto& h : s.heard) {
        const auto x = static_cast<std::uint32_t>(std::min<std::size_t>(width - 1, h.at * width / std::max<std::size_t>(frames, 1)));
        for (std::uint32_t y = 0; y < 6; ++y) put(x, strip + 1 + y, {230, 230, 230});
    }
    return whorl::gfx::encode_png(width, height, rgba);
}

TEST(AudioScene, TheLoopbackOutputPlacesEachCueAndIsDrawnAsWaveforms) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    Scene s;
    // 3 m in 150 frames: a step at 1.3 m on stone and one at 2.6 m on wood.
    for (int i = 1; i <= 150; ++i) {
        s.w().get_mut<ph::Position>(s.player)->value.x = 2.0f * static_cast<float>(i);
        s.frame();
    }
    s.frames(20);
    const auto chest = s.object(5, {450, 0, 0});
    SimEvent opened = SimEvent::of(gs_sim::SimEventKind::ChestOpened, SimId{1});
    opened.ids[1] = SimId{5};
    s.frame({opened});
    s.frames(40);
    const auto goblin = s.object(7, {300, -150, 0});
    s.w().insert(goblin, gs_sim::Kind::Monster);
    // The demo goblin's kit, its voice from the demo root's blueprint.
    {
        std::ifstream in(kDemo / gs_sim::kMonsterBpFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto table = gs_sim::parse_monster_bp(text.str());
        ASSERT_TRUE(table && table->contains("BP_GoblinAxe_C"));
        gs_sim::MonsterKit kit;
        kit.name = "GoblinAxe";
        kit.bp = std::make_shared<gs_sim::MonsterBp>(table->find("BP_GoblinAxe_C")->second);
        s.w().insert(goblin, std::move(kit));
    }
    s.frame({SimEvent::hit(false, false, gs_sim::kHitSourceWeapon, 0, SimId{1}, SimId{7}, 12, 30)});
    s.frames(30);
    s.frame({SimEvent::hit(false, false, gs_sim::kHitSourceMonster, 0, SimId{7}, SimId{1}, 5, 95)});
    s.frames(40);
    const auto portal = s.object(9, {300, 300, 0});
    s.w().insert(portal, gs_sim::Portal{});
    s.frames(90);
    (void)chest;

    const Heard* stone = s.cue("Play_Footstep_Walk_1P -> 1101.ogg");
    const Heard* wood = s.cue("Play_Footstep_Walk_1P -> 1102.ogg");
    const Heard* open = s.cue("Play_Chest_Metal_Open -> ");
    const Heard* impact = s.cue("Play_Impact_Type_Sword -> ");
    const Heard* cry = s.cue("Play_M_Goblin_Axe_Hurt -> ");
    const Heard* pain = s.cue("Play_Characters_Voice_Human_Male_Pain -> ");
    const Heard* hum = s.cue("Play_Portal_Active_Loop -> ");
    std::string all;
    for (const auto& h : s.heard) all += h.line + "\n";
    for (const auto& l : s.log.lines()) all += l + "\n";
    ASSERT_TRUE(stone && wood && open && impact && cry && pain && hum) << all;
    EXPECT_LT(stone->at, wood->at);
    const double l_stone = s.rms(*stone, 0.1, 0), l_wood = s.rms(*wood, 0.14, 0);
    EXPECT_GT(l_stone, 1e-3);
    EXPECT_GT(l_wood, 1e-3);
    // The steps are the player's own: as loud in each ear.
    EXPECT_NEAR(s.rms(*stone, 0.1, 1), l_stone, 0.05 * l_stone);
    const double chest_l = s.rms(*open, 0.4, 0), chest_r = s.rms(*open, 0.4, 1);
    EXPECT_GT(chest_l + chest_r, 1e-3);
    EXPECT_NEAR(chest_l, chest_r, 0.25 * (chest_l + chest_r)) << "ahead: about even";
    EXPECT_GT(s.rms(*impact, 0.2, 0), 1.3 * s.rms(*impact, 0.2, 1)) << "the goblin is on the left";
    // His hurt cry starts with the impact, from where he stands.
    EXPECT_EQ(cry->at, impact->at);
    EXPECT_GT(s.rms(*cry, 0.3, 0), 1.3 * s.rms(*cry, 0.3, 1)) << "the goblin cries out on the left";
    const double pain_l = s.rms(*pain, 0.35, 0), pain_r = s.rms(*pain, 0.35, 1);
    EXPECT_GT(pain_l, 1e-3);
    EXPECT_NEAR(pain_l, pain_r, 0.05 * pain_l) << "his own pain";
    EXPECT_GT(s.rms(*hum, 1.0, 1), 1.3 * s.rms(*hum, 1.0, 0)) << "the portal is on the right";

    fs::create_directories(fs::path(GS_BINARY_DIR) / "shots");
    const auto png = waveform_png(s, 1600, 240);
    auto r = whorl::write_file_atomic(fs::path(GS_BINARY_DIR) / "shots" / "audio_scene.png",
                                      std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    EXPECT_TRUE(r) << r.error().message();
}

}  // namespace
}  // namespace gs_client
