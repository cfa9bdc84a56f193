// The audio frame: the sync system for 256 moving sound entities plus one
// 60 Hz frame (800 stereo samples at 48 kHz) rendered on the loopback device,
// against OpenAL Soft alone mixing 256 looping mono sources, moved the same
// way, for the same frame. Ours renders the frame in slices of 256 samples
// with the voices updated between them, as the loopback device does unless
// told otherwise, and again in slices of 1024, one slice for the frame as
// the anchor renders it: the difference is what the slices cost. What they
// buy: a voice that ends inside a frame gives its source back, and a virtual
// voice takes it, within 5.3 ms instead of a frame later. Also the decoding
// of a 2 s effect, and the delay from spawning a sound to its first audible
// sample.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "whorl/audio/audio.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace whorl;
using namespace whorl::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrame = kRate / 60;
constexpr int kVoices = 256;

std::vector<float> sine(double seconds, std::uint32_t channels) {
    auto n = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out(n * channels);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            out[i * channels + c] =
                0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate));
        }
    }
    return out;
}

const std::vector<std::byte>& effect_bytes() {
    static const auto bytes = *encode_ogg(sine(2.0, 2), 2, kRate);
    return bytes;
}

struct Timing {
    std::vector<double> runs;
    double median() const {
        if (runs.empty()) return 0;
        auto v = runs;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
};
Timing g_ours, g_ours_whole_frame, g_openal, g_decode;

template <class F>
void timed(benchmark::State& state, Timing& t, F&& f) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        f();
        t.runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// state.range(0): the loopback's slice, in samples.
void BM_AudioFrame256MovingSounds(benchmark::State& state) {
    App app;
    AudioPlugin plugin;
    plugin.output.backend = AudioBackend::Loopback;
    plugin.output.loopback_slice = static_cast<std::uint32_t>(state.range(0));
    Timing& timing = state.range(0) >= static_cast<std::int64_t>(kFrame) ? g_ours_whole_frame : g_ours;
    app.add_plugins(std::move(plugin));
    auto sound = load_ogg(*encode_ogg(sine(0.5, 1), 1, kRate));
    Handle<Sound> h = app.world().resource_mut<Assets<Sound>>().add(std::move(*sound));
    app.world().spawn(SpatialListener{}, Transform{});
    std::vector<Entity> es;
    for (int i = 0; i < kVoices; ++i) {
        es.push_back(app.world().spawn(AudioPlayer{h},
                                       PlaybackSettings::loop().with_spatial(true, glm::vec3(0.15f)),
                                       Transform::from_translation({float(i % 16), 0, float(i / 16)})));
    }
    app.update();
    (void)app.world().resource_mut<AudioOutput>().render(kFrame);
    float t = 0;
    timed(state, timing, [&] {
        t += 1.0f / 60;
        for (std::size_t i = 0; i < es.size(); ++i) {
            app.world().get_mut<Transform>(es[i])->translation.y = std::sin(t + float(i));
        }
        app.update();
        auto out = app.world().resource_mut<AudioOutput>().render(kFrame);
        benchmark::DoNotOptimize(out.data());
    });
    state.counters["virtual"] = static_cast<double>(std::count_if(es.begin(), es.end(), [&](Entity e) {
        const auto* sink = app.world().get<AudioSink>(e);
        return sink != nullptr && sink->is_virtual();
    }));
}
BENCHMARK(BM_AudioFrame256MovingSounds)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_OpenAlAlone256Sources(benchmark::State& state) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open(nullptr);
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                      ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, kVoices,
                      ALC_STEREO_SOURCES, 1, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    auto mono = sine(0.5, 1);
    std::vector<std::int16_t> pcm(mono.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(mono[i] * 32767);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kRate);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (int i = 0; i < kVoices; ++i) {
        alSourcei(sources[i], AL_BUFFER, ALint(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSource3f(sources[i], AL_POSITION, float(i % 16) * 0.15f, 0, float(i / 16) * 0.15f);
        alSourcePlay(sources[i]);
    }
    std::vector<float> out(kFrame * 2);
    float t = 0;
    timed(state, g_openal, [&] {
        // The sources move as the project's sound entities do, at the same
        // spatial scale.
        t += 1.0f / 60;
        for (int i = 0; i < kVoices; ++i) {
            alSource3f(sources[i], AL_POSITION, float(i % 16) * 0.15f, std::sin(t + float(i)) * 0.15f,
                       float(i / 16) * 0.15f);
        }
        render(device, out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
    });
    alDeleteSources(kVoices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenAlAlone256Sources)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DecodeTwoSecondEffect(benchmark::State& state) {
    const auto& bytes = effect_bytes();
    timed(state, g_decode, [&] {
        auto s = load_ogg(bytes);
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_DecodeTwoSecondEffect)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Wall time from spawning a loaded sound to the first non-silent sample
// coming back from the device, over a few runs.
double first_play_delay_ms() {
    App app;
    AudioPlugin plugin;
    plugin.output.backend = AudioBackend::Loopback;
    app.add_plugins(std::move(plugin));
    Handle<Sound> h = app.world().resource_mut<Assets<Sound>>().add(*load_ogg(effect_bytes()));
    std::vector<double> runs;
    for (int run = 0; run < 20; ++run) {
        auto start = std::chrono::steady_clock::now();
        Entity e = app.world().spawn(AudioPlayer{h}, PlaybackSettings::despawn());
        app.update();
        std::size_t silent = 0;
        for (bool heard = false; !heard;) {
            auto out = app.world().resource_mut<AudioOutput>().render(64);
            for (std::size_t i = 0; i < out.size() && !heard; i += 2) {
                if (std::abs(out[i]) > 1e-4f) heard = true; else ++silent;
            }
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        runs.push_back((wall + double(silent) / kRate) * 1e3);
        app.world().despawn(e);
        app.update();
    }
    std::nth_element(runs.begin(), runs.begin() + 10, runs.end());
    return runs[10];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [slices, t] : {std::pair{"256-sample slices", &g_ours},
                                    std::pair{"one 1024-sample slice", &g_ours_whole_frame}}) {
        if (t->runs.empty() || g_openal.runs.empty()) continue;
        std::printf("audio frame with 256 moving sounds, %s, %.3f ms (median), OpenAL Soft alone %.3f ms: %.2fx\n",
                    slices, t->median() * 1e3, g_openal.median() * 1e3, t->median() / g_openal.median());
    }
    if (!g_decode.runs.empty()) std::printf("decoding a 2 s stereo effect %.2f ms (median)\n", g_decode.median() * 1e3);
    std::printf("first-play delay, spawn to first audible sample on loopback: %.2f ms (median)\n",
                first_play_delay_ms());
    return 0;
}
