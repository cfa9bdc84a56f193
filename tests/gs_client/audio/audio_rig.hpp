/*
 * Steps a whole client app on a throwaway data folder, so that a test can ask which sounds exist
 * after given events. The test's files are written before the client plugin is added, and the
 * resources are put in before it too. From then on a test places objects, sets a frame's events
 * and steps the app. It reads the outcome back as entities with playback components or as log
 * lines.
 */
#pragma once
// A small app for the audio's tests: Whorl audio on the null device, the
// client's audio plugin reading a data folder the test writes, and the few
// resources the audio systems read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../client_fixture.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client::testing {

namespace fs = std::filesystem;

// The process id keeps test processes that run side by side apart, and the counter keeps calls
// within one process apart. The caller owns the folder; AudioRig removes its own on destruction.
inline fs::path fresh_folder(std::string_view name) {
    static std::atomic<int> n{0};
    fs::path p = fs::temp_directory_path() /
                 fmt::format("gs_audio_{}_{}_{}", name, static_cast<long>(::getpid()), n++);
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Parent folders are made first, so a key such as "audio/index.json" works in an empty root.
// Binary mode keeps the bytes as given.
inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One sound entity of the rig, as its components say.
struct Played {
    whorl::Entity entity;
    bool positional = false;
    bool looped = false;
    // Empty when the entity has no Transform.
    std::optional<glm::vec3> at;  // engine metres
    float volume = 0.0f;
    SoundGroup group = SoundGroup::EffectSound;
};

class AudioRig {
public:
    // `files`: path under the data folder -> contents.
    explicit AudioRig(const std::map<std::string, std::string>& files = {}, bool with_physics = false) {
        root = fresh_folder("rig");
        // Must come before the plugins are added: the client plugin reports on its index while it
        // is being added.
        for (const auto& [path, text] : files) write_text(root / path, text);
        whorl::audio::AudioPlugin wp;
        wp.output.backend = whorl::audio::AudioBackend::Null;
        app.add_plugins(std::move(wp));
        // Each update moves time by the same step whatever the wall clock does: 15 frames are
        // about 0.25 s.
        app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
        app.init_resource<LocalPlayer>();
        app.init_resource<FrameEvents>();
        app.init_resource<gs_sim::SimIndex>();
        if (with_physics) {
            app.world().insert_resource(whorl::physics::PhysicsWorld{});
            // Simulation lengths are centimetres, 100 to the metre.
            app.world().insert_resource(whorl::physics::LengthUnit{100.0f});
        }
        AudioPlugin plugin;
        plugin.root = root;
        app.add_plugins(std::move(plugin));
        // A test that writes no sound files still gets the folder its asset source points to.
        fs::create_directories(root / "audio/ogg");
        world().resource_mut<whorl::AssetServer>().add_source("audio", root / "audio/ogg");
    }
    ~AudioRig() {
        std::error_code ec;
        // The error_code form reports a failure without throwing, which in a destructor would end
        // the process.
        fs::remove_all(root, ec);
    }
    whorl::World& world() { return app.world(); }
    template <class R>
    R& res() {
        return world().resource_mut<R>();
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) app.update();
    }
    // A simulation object at `at` (cm).
    whorl::Entity object(std::uint64_t id, glm::vec3 at) {
        auto e = world().spawn(gs_sim::SimId{id}, whorl::physics::Position{at});
        // Spawning alone does not make the id findable; the index maps it to its entity.
        res<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    }
    // Replaces the whole list. frame() does not empty it.
    void events(std::vector<gs_sim::SimEvent> list) { res<FrameEvents>().events = std::move(list); }

    std::vector<Played> playing() {
        std::vector<Played> out;
        // Transform is asked for as a pointer, so sounds without a place are listed as well. Tests
        // should match results by entity, not by position in the list.
        whorl::query<whorl::Entity, const whorl::audio::PlaybackSettings&, const SoundGroup&,
                     const whorl::Transform*>(world())
            .for_each([&](whorl::Entity e, const whorl::audio::PlaybackSettings& s, const SoundGroup& g,
                          const whorl::Transform* t) {
                Played p;
                p.entity = e;
                p.positional = s.spatial;
                p.looped = s.mode == whorl::audio::PlaybackMode::Loop;
                if (t != nullptr) p.at = t->translation;
                p.volume = s.volume;
                p.group = g;
                out.push_back(p);
            });
        return out;
    }

    fs::path root;
    whorl::App app;
};

// The sound lines of the log ("sound: E -> 1.ogg (src)"), in order.
inline std::vector<std::string> sound_lines(LogLines& log) {
    std::vector<std::string> out;
    // Cuts off the level and target in front, so lines compare from "sound: " on.
    for (auto& l : log.matching("gs_client::audio: sound: ")) out.push_back(l.substr(l.find("sound: ")));
    return out;
}

// An index of events, each media's source "src/{event}_{id}".
inline std::string index_json(const std::vector<std::pair<std::string, std::vector<std::uint64_t>>>& events) {
    // One event Step with ids 1 and 2 yields the sources src/Step_1 and src/Step_2. Names go in
    // unescaped, so they must hold no quotes or backslashes.
    std::string out = R"({"events":[)";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) out += ",";
        out += fmt::format(R"({{"name":"{}","media":[)", events[i].first);
        for (std::size_t j = 0; j < events[i].second.size(); ++j) {
            if (j) out += ",";
            // Doubled braces are fmt's escape for a literal brace.
            out += fmt::format(R"({{"id":{},"source":"src/{}_{}"}})", events[i].second[j], events[i].first,
                               events[i].second[j]);
        }
        out += "]}";
    }
    return out + "]}";
}

}  // namespace gs_client::testing
