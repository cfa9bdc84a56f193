/*
 * Plays generated sine sounds through the audio plugin and judges them by the samples that come
 * out: RMS levels, the quietest short window, and the state of the sink and its entity. A Rig
 * holds one app, and its play() alternates one app frame with 1/60 s of rendered output, so on the
 * loopback device time is counted in samples and not on the clock. The tests on the Null, OpenAl
 * and real-time loopback devices run on the clock instead, so they poll up to a time limit. The
 * AudioOutput resource appears only once a frame has started a sound, so a frame has to come
 * before any call that renders.
 */
#include "whorl/audio/audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "whorl/audio/ogg_fixture.hpp"
#include "whorl/audio/mix_picture.hpp"
#include "whorl/log.hpp"
#include "whorl/tasks.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace whorl;
using namespace whorl::audio;
using namespace audio_fixture;

// This machine has no sound card: the system's device is OpenAL Soft's null
// driver, which mixes in real time and discards the output, so the OpenAl
// backend runs here as it would on a card. Set before the first OpenAL call.
const bool kNullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Every warning of the audio code while the test runs.
class LogCapture {
public:
    // The sink holds a pointer to this object, so the object must stay in place while installed;
    // its mutex member already rules out copying and moving. Only one capture can be active at a
    // time, since installing a sink replaces the last one.
    LogCapture() {
        // A higher level value means a less severe message, so this keeps Warn and worse.
        set_log_sink([this](LogLevel level, std::string_view target, std::string_view message) {
            // The asset server logs the failed loads of sounds.
            if (level > LogLevel::Warn || (target.find("audio") == std::string_view::npos &&
                                           target.find("assets") == std::string_view::npos))
                return;
            // A message can be logged from a thread other than the one that reads the lines.
            std::lock_guard lock(mutex_);
            lines_.emplace_back(message);
        });
    }
    // Clears the sink before the members it writes to are destroyed. It does not bring back a sink
    // that was set earlier.
    ~LogCapture() { set_log_sink({}); }
    // Returns a copy, so the caller can walk the lines without holding the lock.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts lines, not occurrences: a line that holds `part` twice adds 1. It takes the lock
    // through lines(), so it must not hold the mutex itself, which is not recursive.
    std::size_t count(std::string_view part) {
        std::size_t n = 0;
        for (const auto& l : lines()) n += l.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The default for a Rig: the test asks for the samples itself, so results do not depend on how
// fast the machine is.
OutputSettings loopback() {
    OutputSettings s;
    s.backend = AudioBackend::Loopback;
    return s;
}

// An app with audio on a chosen backend, its sounds made by the test.
struct Rig {
    App app;
    // The settings go into the plugin before it is added, so a test that needs others fills in its
    // own OutputSettings first.
    explicit Rig(OutputSettings settings = loopback()) {
        AudioPlugin plugin;
        plugin.output = settings;
        app.add_plugins(std::move(plugin));
    }
    World& world() { return app.world(); }
    Assets<Sound>& sounds() { return world().resource_mut<Assets<Sound>>(); }
    AssetServer& server() { return world().resource_mut<AssetServer>(); }
    // Goes through the real decoder: a sine is encoded to Ogg in memory and loaded with the
    // default options, so no file is needed.
    Handle<Sound> sound(double seconds, std::uint32_t channels) {
        auto s = load_ogg(ogg_sine(seconds, channels));
        EXPECT_TRUE(s);
        return sounds().add(std::move(*s));
    }
    // Only creates the entity; the sound starts in a later frame. Each entity gets a Transform,
    // which matters only for spatial settings.
    Entity spawn(Handle<Sound> h, PlaybackSettings settings, glm::vec3 at = glm::vec3(0.0f)) {
        return world().spawn(AudioPlayer{h}, settings, Transform::from_translation(at));
    }
    // The listener sits at the origin. glm::quat takes w first, so the default is the identity,
    // which faces -z with -x on the left.
    Entity listener(glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        Transform t;
        t.rotation = rotation;
        return world().spawn(SpatialListener{}, t);
    }
    void frame() { app.update(); }
    // To be called only after a frame has started a sound; before that the resource does not
    // exist.
    AudioOutput& output() { return world().resource_mut<AudioOutput>(); }
    // Renders `seconds` of stereo, a frame of the app every 1/60 s; `each`
    // runs before every frame with the seconds rendered so far.
    std::vector<float> play(double seconds, const std::function<void(double)>& each = {}) {
        std::vector<float> out;
        const std::size_t per_frame = kRate / 60;
        // The length is rounded up to whole chunks of 1/60 s: 0.06 s is 3.6 chunks, so 4 are
        // rendered, about 0.067 s. Tests that check a moment of ending must leave room for this.
        for (std::size_t done = 0; done < seconds * kRate; done += per_frame) {
            if (each) each(static_cast<double>(done) / kRate);
            // The frame runs before the render, so whatever the test or `each` changed is in the
            // samples of this same chunk.
            frame();
            auto chunk = output().render(per_frame);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        return out;
    }
    // Null until the sound has started, and again once the component is removed. The controls work
    // through the const pointer, as they are const methods of the sink.
    const AudioSink* sink(Entity e) { return world().get<AudioSink>(e); }
};

// Samples are interleaved, so the left channel is every second one from index 0 and the right
// every second one from index 1.
double left(const std::vector<float>& s) { return rms(s, 2, 0); }
double right(const std::vector<float>& s) { return rms(s, 2, 1); }

// Seconds of `s` (stereo) from `from` to `to`.
std::vector<float> slice(const std::vector<float>& s, double from, double to) {
    // Truncating to whole frames before doubling keeps the slice starting on a left sample. Both
    // ends are clamped to the data, so times past the end give a shorter or empty slice; `from`
    // must not exceed `to`.
    auto a = std::min(s.size(), static_cast<std::size_t>(from * kRate) * 2);
    auto b = std::min(s.size(), static_cast<std::size_t>(to * kRate) * 2);
    return {s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b)};
}

// The quietest 5 ms window of `s` (stereo), as RMS of both channels.
double quietest_window(const std::vector<float>& s) {
    // 1/200 s of frames, times two samples each. The windows lie end to end, so a silent gap of 10
    // ms fills at least one of them and pulls the minimum to 0, where an RMS over the whole sound
    // would barely move.
    const std::size_t w = kRate / 200 * 2;
    // Also the result when the input is shorter than one window, which passes any lower bound;
    // check the length first where it can vary.
    double low = 1e9;
    // A last partial window is not measured.
    for (std::size_t at = 0; at + w <= s.size(); at += w) {
        low = std::min(low, rms(std::span(s).subspan(at, w)));
    }
    return low;
}

TEST(Audio, ASourceOnTheLeftIsLouderOnTheLeftUntilTheListenerTurns) {
    Rig rig;
    rig.listener();
    auto h = rig.sound(0.25, 1);
    rig.spawn(h, PlaybackSettings::loop().with_spatial(true), {-2.0f, 0.0f, 0.0f});
    auto facing = rig.play(0.2);
    // Comparing the two channels with each other keeps the test free of the absolute level of the
    // sine.
    EXPECT_GT(left(facing), 2.0 * right(facing));

    Rig turned;
    // Half a turn about the vertical axis puts world -x on the listener's right, while the source
    // stays where it was.
    turned.listener(glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
    turned.spawn(turned.sound(0.25, 1), PlaybackSettings::loop().with_spatial(true),
                 {-2.0f, 0.0f, 0.0f});
    auto back = turned.play(0.2);
    EXPECT_GT(right(back), 2.0 * left(back));
}

TEST(Audio, AStereoFilePlayedPositionallyPansLikeAMonoOne) {
    // OpenAL does not position a stereo buffer unless an extension asks for it. With the flag off
    // the same pan has to come about without that extension, so both settings are held to the same
    // 2:1 bound.
    for (bool extension : {true, false}) {
        auto settings = loopback();
        settings.spatialize_stereo = extension;
        Rig rig(settings);
        rig.listener();
        rig.spawn(rig.sound(2.0, 2), PlaybackSettings::loop().with_spatial(true), {-2.0f, 0, 0});
        auto near = rig.play(0.2);
        EXPECT_GT(left(near), 2.0 * right(near)) << "extension " << extension;
    }
}


TEST(Audio, VolumeScalesTheLevelAndASinkChangeAppliesOnTheNextFrame) {
    Rig full, half;
    Entity e = full.spawn(full.sound(2.0, 1), PlaybackSettings::loop());
    half.spawn(half.sound(2.0, 1), PlaybackSettings::loop().with_volume(0.5f));
    // The full level `a` is the yardstick for the rest of the test, so the checks are ratios.
    double a = rms(full.play(0.3)), b = rms(half.play(0.3));
    EXPECT_NEAR(b / a, 0.5, 0.02);

    ASSERT_NE(full.sink(e), nullptr);
    full.sink(e)->set_volume(0.5f);
    // play() runs a frame before its first render, so the whole 0.2 s is already at the new
    // volume; even one chunk of 12 at the old one would push the ratio past the tolerance.
    EXPECT_NEAR(rms(full.play(0.2)) / a, 0.5, 0.02);
    full.sink(e)->pause();
    // The first 0.05 s is left out, so only the settled level is judged.
    EXPECT_LT(rms(slice(full.play(0.2), 0.05, 0.2)), 1e-4);
    // A paused loop keeps its place in the sound.
    const double held = full.sink(e)->position();
    full.play(0.1);
    // Exact equality, since the position must not move at all while frames and renders go on.
    EXPECT_EQ(full.sink(e)->position(), held);
    full.sink(e)->play();
    // Back at half level and not full: pausing and resuming keeps the volume set before.
    EXPECT_NEAR(rms(slice(full.play(0.2), 0.05, 0.2)) / a, 0.5, 0.02);
}

TEST(Audio, ASinkChangeBetweenTheFrameAndTheRenderIsHeardFromTheFirstSample) {
    // The frame has started the sound before the change.
    struct Case {
        const char* name;
        std::function<void(const AudioSink&)> change;
    };
    const Case cases[] = {
        {"pause", [](const AudioSink& s) { s.pause(); }},
        {"mute", [](const AudioSink& s) { s.mute(); }},
        {"no volume", [](const AudioSink& s) { s.set_volume(0.0f); }},
        {"a volume below 0", [](const AudioSink& s) { s.set_volume(-1.0f); }},
        {"stop", [](const AudioSink& s) { s.stop(); }},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so that one change cannot silence the next case.
        Rig rig;
        Entity e = rig.spawn(rig.sound(1.0, 1), PlaybackSettings::loop());
        // Starts the sound but renders nothing, so the change below falls between the frame and
        // its samples.
        rig.frame();
        ASSERT_NE(rig.sink(e), nullptr) << c.name;
        c.change(*rig.sink(e));
        // Renders directly: play() would run another frame first, which could deliver the change
        // and hide what is tested. The whole chunk is measured, so even a short burst of the old
        // sound would show.
        EXPECT_LT(rms(rig.output().render(kRate / 60)), 1e-4) << c.name;
    }
    Rig rig;
    // The opposite direction: the sound must be heard at once after a resume.
    Entity e = rig.spawn(rig.sound(1.0, 1), PlaybackSettings::loop().paused_at_start());
    rig.frame();
    rig.sink(e)->play();
    auto s = rig.output().render(kRate / 60);
    // Looks at the first 256 frames only, so a resume that takes effect later in the chunk is not
    // hidden by the sound after it.
    EXPECT_GT(rms(std::span(s).first(256 * 2)), 0.1) << "a sound started paused and resumed";
}

TEST(Audio, SpeedTwoHalvesTheLength) {
    Rig rig;
    // At speed 2 the 0.25 s last 0.125 s. The two plays below end at 0.1 s and at about 0.167 s,
    // where the sound at normal speed would still be running.
    Entity e = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::despawn().with_speed(2.0f));
    rig.play(0.1);
    EXPECT_TRUE(rig.world().is_alive(e));
    rig.play(0.06);
    EXPECT_FALSE(rig.world().is_alive(e));
}

TEST(Audio, StartPositionDurationAndMuteShapeTheSound) {
    struct Case {
        const char* name;
        PlaybackSettings settings;
        double alive_at, gone_at;  // seconds rendered
    };
    auto from = PlaybackSettings::despawn();
    // Starting at 0.15 s leaves 0.1 s of the 0.25 s to play.
    from.start_position = 0.15;
    auto limited = PlaybackSettings::loop();
    // Replaces the mode that loop() set, so the entity goes when the duration of 0.1 s is up, well
    // before the sound's own end at 0.25 s.
    limited.mode = PlaybackMode::Despawn;
    limited.duration = 0.1;
    const Case cases[] = {
        {"start position", from, 0.05, 0.12},
        {"duration", limited, 0.07, 0.14},
    };
    for (const Case& c : cases) {
        // Both ways of holding a sound must agree on when it ends.
        for (bool streamed : {false, true}) {
            Rig rig;
            auto bytes = ogg_sine(0.25, 1);
            OggLoadOptions options;
            // A limit below the sound's 0.25 s makes it a stream, one above has it decoded whole;
            // the assertion below makes sure that each pass tests what it says.
            options.decode_limit_seconds = streamed ? 0.1 : 10.0;
            Handle<Sound> h = rig.sounds().add(*load_ogg(bytes, options));
            ASSERT_EQ(rig.sounds().get(h)->streamed(), streamed);
            Entity e = rig.spawn(h, c.settings);
            // Rounding up to whole chunks still stays short of the end: 0.07 s becomes 5 chunks,
            // about 0.083 s, against a duration of 0.1 s.
            rig.play(c.alive_at);
            EXPECT_TRUE(rig.world().is_alive(e)) << c.name << " streamed " << streamed;
            rig.play(c.gone_at - c.alive_at);
            EXPECT_FALSE(rig.world().is_alive(e)) << c.name << " streamed " << streamed;
        }
    }
    Rig rig;
    auto muted = PlaybackSettings::loop();
    muted.muted = true;
    Entity e = rig.spawn(rig.sound(0.25, 1), muted);
    EXPECT_LT(rms(rig.play(0.1)), 1e-4);
    // The sink is there although the sound began muted, so it can be unmuted while it plays.
    rig.sink(e)->unmute();
    EXPECT_GT(rms(rig.play(0.1)), 0.1);
}

TEST(Audio, NumbersThatWouldKeepASoundForEverAreRefused) {
    OutputSettings null;
    null.backend = AudioBackend::Null;
    for (bool virtual_voice : {false, true}) {
        Rig rig(virtual_voice ? null : loopback());
        // A NaN compares false with every number, so a position or length worked out from one
        // would never reach an end check. The sound has to end all the same, both with a real
        // voice and with a virtual one.
        auto bad = PlaybackSettings::despawn();
        bad.start_position = std::nan("");
        bad.speed = std::nanf("");
        bad.volume = std::nanf("");
        Entity e = rig.spawn(rig.sound(0.25, 1), bad);
        // A quarter of a second of sound: by the seconds rendered on the
        // loopback device, and on the Null device's real time by a minute,
        // which only a sound that never ends takes however loaded the machine.
        auto start = std::chrono::steady_clock::now();
        double rendered = 0.0;
        // `rendered` stays 0 on the Null backend, so there only the clock bounds the loop; on the
        // loopback device 2 s of sound normally ends it long before.
        while (rig.world().is_alive(e) && rendered < 2.0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            if (virtual_voice) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                rig.frame();
            } else {
                rig.play(0.05);
                rendered += 0.05;
            }
        }
        EXPECT_FALSE(rig.world().is_alive(e)) << "virtual " << virtual_voice;
    }
}

TEST(Audio, TheSpatialScaleChangesTheLevelAsTheDistanceModelSays) {
    // A new rig for each measurement, so only the position and the settings differ between two
    // levels.
    auto level = [](glm::vec3 at, PlaybackSettings settings) {
        Rig rig;
        rig.listener();
        rig.spawn(rig.sound(2.0, 1), settings, at);
        return rms(rig.play(0.2));
    };
    const auto spatial = PlaybackSettings::loop().with_spatial(true);
    const auto scaled = PlaybackSettings::loop().with_spatial(true, glm::vec3(0.15f));
    // Inverse distance clamped at 1: 10 units gives 1/10, 1.5 scaled units 1/1.5.
    double near = level({0, 0, -0.5f}, spatial);
    EXPECT_NEAR(level({0, 0, -10}, spatial) / near, 0.1, 0.01);
    EXPECT_NEAR(level({0, 0, -10}, scaled) / near, 1 / 1.5, 0.03);
    // The cull distance of 30 units plays at about a fifth.
    EXPECT_NEAR(level({0, 0, -30}, scaled) / near, 1 / 4.5, 0.02);
    // A non-spatial sound ignores where its entity is.
    const auto flat = PlaybackSettings::loop();
    EXPECT_NEAR(level({0, 0, -30}, flat) / level({0, 0, 0}, flat), 1.0, 0.01);
}

TEST(Audio, LoopPlaysPastTheEndWithoutAGap) {
    Rig rig;
    Entity e = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::loop());
    auto s = rig.play(1.0);
    // One second holds four passes of the 0.25 s sound, so three joins lie inside the slice; the
    // first 20 ms are skipped as the start.
    EXPECT_GT(quietest_window(slice(s, 0.02, 1.0)), 0.1);
    EXPECT_FALSE(rig.sink(e)->finished());
    // The place it reports is the device's: 1.1 s into a loop of 0.25 s.
    rig.play(0.1);
    // Four whole passes take 1.0 s of the 1.1 s, which leaves 0.1 s into the fifth.
    EXPECT_NEAR(rig.sink(e)->position(), 0.1, 0.01);
}

TEST(Audio, AStreamPlaysWholeToItsEndAndAStreamedLoopWraps) {
    Rig rig;
    Entity e = rig.spawn(rig.sound(12.0, 2), PlaybackSettings::once());
    auto s = rig.play(12.1);
    // 20 ms are trimmed at either end, so a window that straddles the start or the end does not
    // count as a gap.
    EXPECT_GT(quietest_window(slice(s, 0.02, 11.98)), 0.1);
    EXPECT_LT(rms(slice(s, 12.02, 12.1)), 1e-4);
    // The sink can still be asked here because a sound played once keeps its entity and
    // components.
    EXPECT_TRUE(rig.sink(e)->finished());

    Rig looped;
    OggLoadOptions options;
    // Makes even this short sound a stream, so one second of it wraps several times.
    options.decode_limit_seconds = 0.1;
    Handle<Sound> h = looped.sounds().add(*load_ogg(ogg_sine(0.25, 2), options));
    Entity l = looped.spawn(h, PlaybackSettings::loop());
    EXPECT_GT(quietest_window(slice(looped.play(1.0), 0.02, 1.0)), 0.1);
    EXPECT_FALSE(looped.sink(l)->finished());
    // The position wraps with the loop; a running total would be near 1.0 by now.
    EXPECT_LT(looped.sink(l)->position(), 0.25);
}

TEST(Audio, DespawnRemoveAndOnceEndAsTheirModeSays) {
    Rig rig;
    // The three entities share one handle: each plays the sound on its own and ends by its own
    // mode.
    auto h = rig.sound(0.25, 1);
    Entity despawn = rig.spawn(h, PlaybackSettings::despawn());
    Entity remove = rig.spawn(h, PlaybackSettings::remove());
    Entity once = rig.spawn(h, PlaybackSettings::once());
    // Short of the 0.25 s, so all three still play.
    rig.play(0.2);
    EXPECT_TRUE(rig.world().is_alive(despawn));
    ASSERT_NE(rig.sink(once), nullptr);
    EXPECT_FALSE(rig.sink(once)->finished());
    EXPECT_GT(rig.sink(once)->position(), 0.1);
    // Runs from 0.2 s to 0.4 s, so the sounds end about 0.05 s into `tail` and the part from 0.1 s
    // on must be silent.
    auto tail = rig.play(0.2);
    EXPECT_FALSE(rig.world().is_alive(despawn));
    EXPECT_TRUE(rig.world().is_alive(remove));
    // Removal takes the player and the sink but leaves the entity; playing once leaves all of
    // them, with the sink marked finished.
    EXPECT_FALSE(rig.world().has<AudioPlayer>(remove));
    EXPECT_FALSE(rig.world().has<AudioSink>(remove));
    ASSERT_TRUE(rig.world().is_alive(once));
    EXPECT_TRUE(rig.sink(once)->finished());
    EXPECT_TRUE(rig.world().has<AudioPlayer>(once));
    EXPECT_LT(rms(slice(tail, 0.1, 0.2)), 1e-4);
}

TEST(Audio, DespawningTheEntityStopsItsSoundAtOnce) {
    Rig rig;
    Entity e = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::loop());
    EXPECT_GT(rms(rig.play(0.1)), 0.1);
    rig.world().despawn(e);
    // Measured from the first sample, with no time allowed for fading: the frame inside play() has
    // to stop the sound before the first render.
    EXPECT_LT(rms(rig.play(0.1)), 1e-4);
}

// Writes `bytes` as `name` into a fresh folder of the test's own.
std::filesystem::path write_file(const std::filesystem::path& dir, const char* name,
                                 const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before a loader opens it.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
}

// Clears what an earlier run left behind but does not create the folder; write_file does that.
// Each test needs a name of its own, or it would delete the files of another.
std::filesystem::path temp_dir(const char* name) {
    auto dir = std::filesystem::path(GS_BINARY_DIR) / "test_tmp" / name;
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(Audio, ASoundSpawnedBeforeItsFileLoadedStartsWhenItHas) {
    auto dir = temp_dir("audio_late");
    write_file(dir, "late.slow", ogg_sine(0.25, 1));
    Rig rig;
    rig.server().add_source("audio", dir);
    // A loader held back until the test lets it go, so the frames before run
    // while the file is still loading.
    std::promise<void> gate;
    // A shared future can be copied into the loader; a plain one can only be moved.
    std::shared_future<void> open = gate.get_future().share();
    // An extension of its own keeps the held-back loader away from ordinary .ogg files.
    rig.server().register_loader<Sound>(
        {"slow"}, [open](LoadContext&, std::span<const std::uint8_t> bytes, const std::monostate&) {
            open.wait();
            return load_ogg(std::as_bytes(bytes));
        });
    // Must return while the loader still waits, so the load has to run on another thread: this
    // thread opens the gate only further down.
    Handle<Sound> h = rig.server().load<Sound>("audio://late.slow");
    Entity e = rig.spawn(h, PlaybackSettings::once());
    rig.frame();
    EXPECT_EQ(rig.server().load_state(h), LoadState::Loading);
    EXPECT_EQ(rig.sink(e), nullptr);
    EXPECT_FALSE(rig.world().has_resource<AudioOutput>()) << "no device before the first sound";
    // Has to come before wait_idle(), which would otherwise wait for a loader that waits for the
    // gate.
    gate.set_value();
    rig.server().wait_idle();
    // The first frame in play() takes in the finished load and starts the sound that was waiting
    // for it.
    EXPECT_GT(rms(rig.play(0.1)), 0.1);
    EXPECT_NE(rig.sink(e), nullptr);

    // A handle reserved for a sound made later waits the same way.
    Handle<Sound> reserved = rig.sounds().reserve_handle();
    Entity r = rig.spawn(reserved, PlaybackSettings::once());
    rig.frame();
    EXPECT_EQ(rig.sink(r), nullptr);
    rig.sounds().insert(reserved.id(), *load_ogg(ogg_sine(0.25, 1)));
    rig.frame();
    ASSERT_NE(rig.sink(r), nullptr);
    EXPECT_FALSE(rig.sink(r)->finished());
}

TEST(Audio, BrokenFilesFailAndTheirSoundsEndAtOnce) {
    LogCapture logs;
    auto dir = temp_dir("audio_broken");
    auto good = ogg_sine(0.25, 1);
    // The first half still begins as a proper Ogg file, so it must fail as truncated and not as
    // some other format.
    write_file(dir, "truncated.ogg", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)});
    write_file(dir, "text.ogg", text_bytes("not a sound at all\n"));

    Rig rig;
    rig.server().add_source("audio", dir);
    Handle<Sound> a = rig.server().load<Sound>("audio://truncated.ogg");
    Handle<Sound> b = rig.server().load<Sound>("audio://text.ogg");
    Handle<Sound> missing = rig.server().load<Sound>("audio://missing.ogg");
    // Asking again for the path must not cause a second warning either; the counts below allow one
    // line for each file.
    EXPECT_EQ(rig.server().load<Sound>("audio://text.ogg"), b) << "the same path gives the same handle";
    // All loads are done before the entities exist, so a single frame is enough to end their
    // sounds.
    rig.server().wait_idle();
    Entity ea = rig.spawn(a, PlaybackSettings::despawn());
    Entity eb = rig.spawn(b, PlaybackSettings::despawn());
    Entity kept = rig.spawn(b, PlaybackSettings::once());
    Entity kept_loop = rig.spawn(b, PlaybackSettings::loop());
    // A default handle names no sound and so has no load that could fail.
    Entity gone = rig.spawn(Handle<Sound>{}, PlaybackSettings::despawn());
    rig.frame();
    for (const auto& h : {a, b, missing}) {
        EXPECT_EQ(rig.server().load_state(h), LoadState::Failed);
        EXPECT_TRUE(rig.server().is_finished(h)) << "a failed load is finished";
    }
    // One line each, naming the file and saying why.
    EXPECT_EQ(logs.count("could not load audio://truncated.ogg: truncated"), 1u);
    EXPECT_EQ(logs.count("could not load audio://text.ogg: not an Ogg Vorbis file"), 1u);
    EXPECT_EQ(logs.count("could not load audio://missing.ogg"), 1u);
    // This text stands in the line about the missing file, which is why four matches make only
    // three lines.
    EXPECT_EQ(logs.count("does not exist"), 1u);
    EXPECT_EQ(logs.lines().size(), 3u);

    EXPECT_FALSE(rig.world().is_alive(ea));
    EXPECT_FALSE(rig.world().is_alive(eb));
    EXPECT_FALSE(rig.world().is_alive(gone)) << "no sound at all ends at once too";
    ASSERT_NE(rig.sink(kept), nullptr);
    EXPECT_TRUE(rig.sink(kept)->finished());
    ASSERT_NE(rig.sink(kept_loop), nullptr) << "a loop that cannot start ends as a one-shot does";
    EXPECT_TRUE(rig.sink(kept_loop)->finished());
    EXPECT_FALSE(rig.world().has_resource<AudioOutput>()) << "failed sounds open no device";
    rig.frame();
    // A further frame must not repeat the warnings, although the two kept entities still refer to
    // the failed sound.
    EXPECT_EQ(logs.lines().size(), 3u);
}

TEST(Audio, TheLoadsOfAPoolArriveWhenTheServerAppliesThem) {
    auto dir = temp_dir("audio_pool");
    write_file(dir, "1.ogg", ogg_sine(0.25, 1));
    write_file(dir, "2.ogg", ogg_sine(0.25, 1));
    // Declared before the app, so it is destroyed after the server that holds a pointer to it.
    TaskPool io("io", 1);
    App app;
    app.insert_resource(AssetServer(&io));
    app.add_plugins(AudioPlugin{});
    auto& server = app.world().resource_mut<AssetServer>();
    server.add_source("audio", dir);
    Handle<Sound> h = server.load<Sound>("audio://1.ogg");
    Handle<Sound> s = server.load<Sound>("audio://2.ogg");
    server.wait_idle();
    // wait_idle() only waits for the pool's work. The results stay with the server, and the state
    // stays Loading, until apply_finished() moves them into the world.
    EXPECT_EQ(server.load_state(h), LoadState::Loading);
    server.apply_finished(app.world());
    EXPECT_EQ(server.load_state(h), LoadState::Loaded);
    const auto& sounds = app.world().resource<Assets<Sound>>();
    EXPECT_NEAR(sounds.get(h)->duration_seconds(), 0.25, 1e-3);
    EXPECT_FALSE(sounds.get(h)->streamed());
    EXPECT_EQ(server.load_state(s), LoadState::Loaded);
}

TEST(Audio, ASoundPastTheVoiceLimitPlaysVirtuallyWithAWarning) {
    LogCapture logs;
    Rig rig;
    auto h = rig.sound(0.25, 1);
    std::vector<Entity> es;
    // One more than the 256 voices allowed by default. At a volume of 0.001 the 257 equal waves
    // add up to about a quarter of the level of one at full volume.
    for (int i = 0; i < 257; ++i) es.push_back(rig.spawn(h, PlaybackSettings::loop().with_volume(0.001f)));
    auto virtual_count = [&] {
        // The check for life comes first: the second count includes a despawned entity, which has
        // no sink to ask.
        return std::count_if(es.begin(), es.end(), [&](Entity e) { return rig.world().is_alive(e) && rig.sink(e)->is_virtual(); });
    };
    rig.play(0.05);
    EXPECT_EQ(virtual_count(), 1);
    // The sounds spawned first got the sources, so the last one is left without.
    EXPECT_TRUE(rig.sink(es.back())->is_virtual());
    EXPECT_GT(rig.sink(es.back())->position(), 0.0) << "its time runs";
    EXPECT_EQ(logs.count("play virtually"), 1u);
    // A looping virtual sound takes the source that frees.
    rig.world().despawn(es.front());
    rig.play(0.05);
    EXPECT_EQ(virtual_count(), 0);
    EXPECT_FALSE(rig.sink(es.back())->is_virtual());
}

TEST(Audio, FramesThatNeverRenderStillReachTheLoopbackDevice) {
    // A frame's changes reach a loopback device whether or not anyone renders:
    // a run that never renders does not pile them up.
    auto settings = loopback();
    // With one voice the second sound can only be virtual, and it is marked so once the device has
    // handled the frame's changes. That makes their arrival visible without rendering.
    settings.max_voices = 1;
    Rig rig(settings);
    auto h = rig.sound(0.25, 1);
    rig.spawn(h, PlaybackSettings::loop());
    Entity second = rig.spawn(h, PlaybackSettings::loop());
    rig.frame();
    // A minute only bounds a hang, however loaded the machine.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Neither a frame nor a render runs in this loop, so the flag has to be set from another
    // thread.
    while (!rig.sink(second)->is_virtual() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(rig.sink(second)->is_virtual()) << "the sound past the limit was applied";
    EXPECT_GT(rms(rig.play(0.1)), 0.1);
}

TEST(Audio, TheNullBackendEndsDespawnSoundsByTime) {
    OutputSettings null;
    null.backend = AudioBackend::Null;
    Rig rig(null);
    Entity e = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::despawn());
    // Taken before the first frame, so the measured time includes all of the playing and can only
    // come out too long, never too short.
    auto start = std::chrono::steady_clock::now();
    rig.frame();
    while (rig.world().is_alive(e) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rig.frame();
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(rig.world().is_alive(e));
    // Just under the 0.25 s of the sound, to leave a little room for rounding.
    EXPECT_GE(took, 0.24);
    EXPECT_LT(took, 1.5);
}

TEST(Audio, TheSystemDeviceEndsSoundsAndPlaysStreamsInRealTime) {
    // setenv() is told not to overwrite and also returns 0 when the variable already exists, so a
    // driver chosen outside the test is kept.
    ASSERT_TRUE(kNullDriver);
    OutputSettings system;
    system.backend = AudioBackend::OpenAl;
    Rig rig(system);
    Entity effect = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::despawn());
    Entity stream = rig.spawn(rig.sound(12.0, 2), PlaybackSettings::once());
    // Frames until each sound has got as far as the device played it; only
    // a hang takes a minute, however loaded the machine.
    const auto start = std::chrono::steady_clock::now();
    // Runs a frame before it first asks `done`, so that sinks exist by then. Both waits count from
    // the same `start` and share the one minute.
    auto frames_until = [&](const std::function<bool()>& done) {
        rig.frame();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            rig.frame();
        }
    };
    frames_until([&] { return !rig.world().is_alive(effect); });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(rig.world().is_alive(effect));
    // Looser than the sound's 0.25 s, since the device is free to mix in blocks ahead of the
    // clock.
    EXPECT_GE(took, 0.2);
    // Both started together and play on the device's clock: the stream has
    // played as long as the effect, whatever the machine made the frames wait.
    ASSERT_NE(rig.sink(stream), nullptr);
    EXPECT_GT(rig.sink(stream)->position(), 0.2);
    frames_until([&] { return rig.sink(stream)->position() > 0.4; });
    EXPECT_GT(rig.sink(stream)->position(), 0.4);
    EXPECT_FALSE(rig.sink(stream)->finished());
    EXPECT_FALSE(rig.sink(stream)->is_virtual());
}

TEST(Audio, ADeviceThatCannotOpenFallsBackToNull) {
    LogCapture logs;
    OutputSettings settings;
    settings.backend = AudioBackend::OpenAl;
    settings.device = "gloomspindle test: no such device";
    Rig rig(settings);
    Entity e = rig.spawn(rig.sound(0.25, 1), PlaybackSettings::loop());
    // On the Null backend every voice is virtual, as soon as its thread has
    // taken the frame's sound; a minute only bounds a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The sink is null until a frame has started the sound, so the condition tests the pointer
    // before it asks for the voice.
    do {
        rig.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (!(rig.sink(e) && rig.sink(e)->is_virtual()) && std::chrono::steady_clock::now() < until);
    ASSERT_NE(rig.sink(e), nullptr);
    EXPECT_TRUE(rig.sink(e)->is_virtual());
    // One warning, although many frames may run while the test waits: the open is not tried again
    // with each frame.
    EXPECT_EQ(logs.count("cannot open the sound device"), 1u);
}

TEST(Audio, NoSoundEntityOpensNoDevice) {
    Rig rig;
    for (int i = 0; i < 3; ++i) rig.frame();
    EXPECT_FALSE(rig.world().has_resource<AudioOutput>());
}

// Plays the 12 s file on a device that renders in real time while the main
// thread runs frames, stalls `stall` seconds, and runs frames again.
std::vector<float> record_across_stall(double stall) {
    auto settings = loopback();
    settings.loopback_realtime = true;
    Rig rig(settings);
    rig.spawn(rig.sound(12.0, 2), PlaybackSettings::once());
    // Runs frames at about the pace of a game, by the clock, as the device renders on its own.
    auto frames_for = [&](double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            rig.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    };
    frames_for(0.3);
    // No frame runs during this sleep, so the stream must be kept fed without the main thread.
    std::this_thread::sleep_for(std::chrono::duration<double>(stall));
    frames_for(0.3);
    // The device's thread renders on its own and may lag the main thread on
    // a loaded machine: what it rendered is taken until it spans the run
    // (the stall and the frames on both sides); a minute only bounds a hang.
    const double run = stall + 0.6;
    std::vector<float> s;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Asking for 0 frames renders nothing new here; it collects what the device's thread has
        // rendered since the last call.
        const auto more = rig.output().render(0);
        s.insert(s.end(), more.begin(), more.end());
        if (static_cast<double>(s.size()) / 2 / kRate >= run || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // From the first sound on.
    std::size_t first = 0;
    while (first < s.size() && std::abs(s[first]) < 1e-3f) ++first;
    // The first loud sample may be a right one. Stepping back to an even index keeps the pairs in
    // order: 7 becomes 6. If nothing was loud, the result is empty.
    first -= first % 2;
    return {s.begin() + static_cast<std::ptrdiff_t>(first), s.end()};
}

TEST(Audio, AStreamPlaysWithoutAGapAcrossAStallOfTheMainThread) {
    auto s = record_across_stall(1.5);
    // The run is 2.1 s long, so this allows 0.3 s for the device to start. It also makes sure that
    // the gap check below has enough sound to measure.
    EXPECT_GT(static_cast<double>(s.size()) / 2 / kRate, 1.8);
    EXPECT_GT(quietest_window(slice(s, 0.0, static_cast<double>(s.size()) / 2 / kRate - 0.01)), 0.1);
}

TEST(Audio, TheMixPictureShowsEachCase) {
    MixPicture picture;
    const double seconds = 0.6;
    // Cuts or pads with silence to exactly 0.6 s, as the picture stretches each row over the full
    // width and the rows would otherwise differ in time scale.
    auto fit = [&](std::vector<float> s) {
        s.resize(static_cast<std::size_t>(seconds * kRate) * 2, 0.0f);
        return s;
    };
    {  // 1: a source on the left
        Rig rig;
        rig.listener();
        rig.spawn(rig.sound(2.0, 1), PlaybackSettings::loop().with_spatial(true), {-1, 0, 0});
        auto s = rig.play(seconds);
        EXPECT_GT(left(s), 2 * right(s));
        picture.add_row(fit(s));
    }
    {  // 2: the same source at half volume
        Rig rig;
        rig.listener();
        rig.spawn(rig.sound(2.0, 1), PlaybackSettings::loop().with_spatial(true).with_volume(0.5f),
                  {-1, 0, 0});
        picture.add_row(fit(rig.play(seconds)));
    }
    {  // 3: a 0.25 s loop wrapping twice
        Rig rig;
        rig.spawn(rig.sound(0.25, 1), PlaybackSettings::loop());
        // 0.6 s is 2.4 passes of 0.25 s, hence two joins in the row.
        auto s = rig.play(seconds);
        EXPECT_GT(quietest_window(slice(s, 0.02, seconds)), 0.1);
        picture.add_row(fit(s));
    }
    {  // 4: a stream across a 1.5 s stall, its last `seconds` around the stall's end
        auto s = record_across_stall(1.5);
        double length = static_cast<double>(s.size()) / 2 / kRate;
        // Of a 2.1 s run the last 0.6 s hold about 0.3 s of the stall and the 0.3 s of frames
        // after it.
        picture.add_row(fit(slice(s, std::max(0.0, length - seconds), length)));
    }
    {  // 5: a source moving away, 1 to 30 units
        Rig rig;
        rig.listener();
        Entity e = rig.spawn(rig.sound(2.0, 1), PlaybackSettings::loop().with_spatial(true), {0, 0, -1});
        // The callback runs before each frame, so the move counts for that frame's samples. At t =
        // 0.3 the source is at z = -15.5; the last call, at about 0.583, puts it near -29.2.
        auto s = rig.play(seconds, [&](double t) {
            rig.world().get_mut<Transform>(e)->translation = {0, 0, -1 - 29 * t / seconds};
        });
        // The first 0.1 s covers about 1 to 5 units and the last about 25 to 29, so with inverse
        // distance the levels differ by far more than 4.
        EXPECT_GT(rms(slice(s, 0.0, 0.1)), 4 * rms(slice(s, 0.5, 0.6)));
        picture.add_row(fit(s));
    }
    auto path = std::filesystem::path(GS_BINARY_DIR) / "shots" / "audio_mix.png";
    std::filesystem::create_directories(path.parent_path());
    // The picture is for looking at; the test checks only that it could be written.
    auto saved = whorl::gfx::save_image(path, picture.draw());
    ASSERT_TRUE(saved) << saved.error().chain();
}

}  // namespace
