#pragma once
// The audio thread: one thread, "audio", owns the sound device and every
// source on it. The main thread never calls the device; once per frame it
// hands over a batch (starts, stops, positions, the listener) and reads each
// voice's state back from a shared record. Stream refills and end detection
// run on the audio thread, so a frame that blocks for seconds never starves a
// playing stream.
//
// Backends:
//   OpenAl    the system's device; one that cannot open logs one warning and
//             the output runs as Null
//   Null      no device: every voice is virtual, its time runs on the clock,
//             so a sound still ends after its length
//   Loopback  a device that renders on request (`render`), for tests and
//             benchmarks; with `loopback_realtime` the thread renders at the
//             pace of the clock into a recording that `render` hands over.
//             One that renders on request mixes nothing between calls, so it
//             is the one exception to the thread's ownership: `submit` and
//             `render` do its work on the calling thread (one at a time),
//             which would otherwise only wait for the audio thread
//
// Voices: at most `max_voices` sources play at once. A voice past that plays
// virtually (its time runs, nothing is heard), with one warning a second at
// most; a looping virtual voice takes a source when one frees.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "whorl/audio/sound.hpp"

namespace whorl::audio {

enum class AudioBackend : std::uint8_t { OpenAl, Null, Loopback };

struct OutputSettings {
    AudioBackend backend = AudioBackend::OpenAl;
    // The device to open (OpenAl); empty for the system's default.
    std::string device;
    std::uint32_t max_voices = 256;
    std::uint32_t loopback_rate = 48000;
    bool loopback_realtime = false;
    // Loopback renders in slices of this many frames, the voices updated
    // between them: a voice that ends inside a frame gives its source back,
    // and a virtual voice waiting for one takes it, within a slice (5.3 ms at
    // 48 kHz for 256) instead of a whole render later; a realtime loopback
    // renders whole slices, so its recording trails the clock by up to one.
    std::uint32_t loopback_slice = 256;
    // False plays stereo sources positionally as a mono mix even where the
    // device could spatialise stereo (tests the path of devices that cannot).
    bool spatialize_stereo = true;
};

// What the main thread and the audio thread share of one voice.
struct VoiceState {
    // Written by the main thread, read by the audio thread on its next pass.
    std::atomic<float> volume{1.0f};
    std::atomic<bool> paused{false};
    std::atomic<bool> muted{false};
    std::atomic<bool> stop_requested{false};
    // Written by the audio thread.
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> is_virtual{false};
    std::atomic<double> position{0.0};  // seconds into the sound
};

struct VoiceStart {
    std::uint64_t id = 0;
    std::uint64_t sound_key = 0;  // one device buffer per key
    std::shared_ptr<const Sound> sound;
    std::shared_ptr<VoiceState> state;
    bool loop = false;
    float speed = 1.0f;
    bool spatial = false;
    glm::vec3 position{0.0f};  // device units, already scaled
    double start_position = 0.0;
    std::optional<double> duration;
};

struct ListenerPose {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// One frame's changes, applied in order: starts, moves, stops, listener.
struct OutputBatch {
    std::vector<VoiceStart> starts;
    std::vector<std::pair<std::uint64_t, glm::vec3>> moves;
    std::vector<std::uint64_t> stops;
    std::optional<ListenerPose> listener;
    bool empty() const { return starts.empty() && moves.empty() && stops.empty() && !listener; }
};

class AudioOutput {
public:
    // Starts the audio thread and opens the backend's device on it.
    static AudioOutput open(const OutputSettings& settings);
    AudioOutput(AudioOutput&&) noexcept;
    AudioOutput& operator=(AudioOutput&&) noexcept;
    // Stops every voice, closes the device, joins the thread.
    ~AudioOutput();

    // Hands a frame's changes to the audio thread (a loopback device that
    // renders on request: applies them at once).
    void submit(OutputBatch batch);
    // Loopback only: renders `frames` stereo frames (interleaved float) after
    // what was submitted and returns them; with `loopback_realtime`, what the
    // thread rendered since the last call (`frames` unused). Empty for other
    // backends.
    std::vector<float> render(std::size_t frames);

private:
    struct Impl;
    explicit AudioOutput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace whorl::audio
