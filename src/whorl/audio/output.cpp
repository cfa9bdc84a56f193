/*
 * Plays voices on OpenAL sources, or only advances their clocks when there is no device to play
 * on. Opening an output starts the audio thread and waits until its attempt to open the device is
 * over. From then on submitted batches queue up under the mutex, and the thread takes them,
 * applies them and passes over the voices to end them, refill streams and pass on gain and pause.
 * A loopback device that renders on request turns this around: the callers do that work themselves
 * with the mutex held, and the thread sleeps until shutdown. Controls and results of a voice cross
 * between threads as the atomics of its VoiceState.
 */
#include "whorl/audio/output.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

#include "whorl/log.hpp"
#include "whorl/thread.hpp"

namespace whorl::audio {

namespace {

constexpr Logger log{"whorl::audio"};
using Clock = std::chrono::steady_clock;

// Streams keep this many buffers of this many frames queued (about 0.7 s at
// 48 kHz), refilled as the device consumes them.
constexpr std::size_t kStreamBuffers = 4;
constexpr std::size_t kStreamChunkFrames = 8192;
// How often the thread of a real or null device looks at its voices.
constexpr auto kPassInterval = std::chrono::milliseconds(5);

// Any count but one is taken as stereo, which holds because the decoder hands out one or two
// channels and mixes larger files down itself.
ALenum format_of(std::uint32_t channels) {
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// One sound being played, on a source or virtual. While it is virtual the clock moves `position`;
// on a source the position is read back from the device. start_real carries it over when a virtual
// voice gets a source.
struct Voice {
    VoiceStart start;
    ALuint source = 0;  // 0: virtual
    // Streaming.
    std::optional<OggStream> stream;
    // Owned by this voice and deleted in release, unlike the buffers of static sounds, which
    // voices share by sound key.
    std::vector<ALuint> stream_buffers;
    // Kept because the last chunk of a sound can be shorter than the others, so the length of a
    // played buffer cannot be assumed.
    std::vector<std::size_t> queued_frames;  // frames of each queued buffer, oldest first
    // Not wrapped when a stream loops: it keeps growing, and update takes it modulo the length of
    // the sound.
    std::uint64_t base_frame = 0;            // frame at which the queue's first buffer starts
    bool stream_ended = false;
    bool mono_mix = false;
    // Time.
    double position = 0.0;  // seconds into the sound (virtual voices, and duration)
    // Unlike `position` this does not wrap at a loop, so the limit may be longer than the sound.
    // It counts sound, not wall time: at speed 2, a limit of 4 s is reached after 2 s.
    double played = 0.0;    // seconds of sound played, for the duration limit
    bool paused_now = false;
    // The gain last sent to the source. Real gains are at least 0, so -1 differs from them all and
    // makes the next apply_gain send its value.
    float gain_now = -1.0f;
};

}  // namespace

struct AudioOutput::Impl {
    OutputSettings settings;
    // Atomic because `render` reads it before it takes the mutex. It stays Null until a device is
    // fully started, so a failed open needs no further handling.
    std::atomic<AudioBackend> backend{AudioBackend::Null};
    std::uint32_t rate = 48000;

    // Guards the queue, the recording and the flags below. When the device renders on request, it
    // also keeps callers from working on the device and the voices at the same time.
    std::mutex mutex;
    // `wake` rouses the audio thread for a batch or for shutdown; `done` tells `open` that the
    // thread has finished opening.
    std::condition_variable wake, done;
    std::vector<OutputBatch> pending;
    std::vector<float> recording;
    bool opened = false, quit = false;
    // A loopback device that renders on request: the caller of `submit` and
    // `render` does the work itself, under the mutex (see `on_caller`).
    bool on_request = false;

    // Owned by the audio thread (by the callers, one at a time, for a device
    // that renders on request).
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    bool has_spatialize = false;
    bool never_lost = false;  // a loopback device: nothing can take it away
    std::map<std::uint64_t, Voice> voices;  // by id: start order
    // One device buffer for each sound key, made on first use and kept until the device closes. A
    // stereo sound can have an entry in both maps, as it is and mixed to mono.
    std::map<std::uint64_t, ALuint> buffers, mono_buffers;
    // Sources handed back by ended voices, kept for reuse instead of being deleted.
    std::vector<ALuint> free_sources;
    std::uint32_t sources_made = 0;
    // Time of the last pass, in seconds: wall time since the thread's loop began, or, for a
    // loopback device, the length of what has been rendered.
    double clock = 0.0;
    bool warned_once = false;
    Clock::time_point last_warning{};
    std::uint32_t virtual_since_warning = 0;

    std::optional<JoinHandle<void>> thread;

    // ---- device ----
    bool open_device() {
        // A failure does not stop the output: it is logged, `context` ends up null, and the voices
        // then run virtually.
        AudioBackend wanted = settings.backend;
        if (wanted == AudioBackend::Null) return true;
        // Pairs of key and value, ended by the 0 pushed further down. The source counts are only
        // hints to the device, so acquire_source still checks whether a source was really made.
        std::vector<ALCint> attrs{ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES,
                                  static_cast<ALCint>(settings.max_voices), ALC_STEREO_SOURCES, 1};
        if (wanted == AudioBackend::Loopback) {
            // These are extension functions, so they are looked up at run time, with a null device
            // because none is open yet.
            auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
                alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (open_loopback == nullptr || render_samples == nullptr) {
                log.warn("no loopback audio device; playing silently");
                return true;
            }
            device = open_loopback(nullptr);
            // A loopback device mixes at the rate it is given. Stereo float is the layout
            // render_into sizes its buffer for, and with the limiter off loud mixes are not turned
            // down.
            rate = settings.loopback_rate;
            attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                       ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY,
                                       static_cast<ALCint>(rate), ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
        } else {
            device = alcOpenDevice(settings.device.empty() ? nullptr : settings.device.c_str());
        }
        if (device == nullptr) {
            log.warn("cannot open the sound device {}; playing silently",
                     settings.device.empty() ? "(default)" : settings.device);
            return true;
        }
        attrs.push_back(0);
        context = alcCreateContext(device, attrs.data());
        // OpenAL calls act on the current context, so it must be made current before the distance
        // model is set. When this fails, close_device copes with a context that is null as well as
        // with one that could not be made current.
        if (context == nullptr || !make_current(context)) {
            log.warn("cannot start the sound device; playing silently");
            close_device();
            return true;
        }
        if (wanted == AudioBackend::OpenAl) {
            ALCint freq = 0;
            alcGetIntegerv(device, ALC_FREQUENCY, 1, &freq);
            if (freq > 0) rate = static_cast<std::uint32_t>(freq);
        }
        // With the reference distance and rolloff of 1 that spatial voices get, a source 4 units
        // away plays at 1 / (1 + (4 - 1)) = a quarter of its gain. Nearer than 1 unit the distance
        // is clamped and the gain stays full.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        has_spatialize = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE &&
                         settings.spatialize_stereo;
        backend = wanted;
        never_lost = wanted == AudioBackend::Loopback;
        return true;
    }

    // Prefers a context for this thread alone, so that making it current here leaves other threads
    // as they were. Without that extension the context is current for the whole process. Null lets
    // go of the current context.
    static bool make_current(ALCcontext* c) {
        if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE) {
            auto set_thread = reinterpret_cast<ALCboolean(ALC_APIENTRY*)(ALCcontext*)>(
                alcGetProcAddress(nullptr, "alcSetThreadContext"));
            if (set_thread != nullptr) return set_thread(c) == ALC_TRUE;
        }
        return alcMakeContextCurrent(c) == ALC_TRUE;
    }

    // Needs the context current on the calling thread. The order matters: voices let go of their
    // buffers first, since OpenAL refuses to delete a buffer that a source still uses, then
    // sources and buffers go, and the context and device last.
    void close_device() {
        if (context != nullptr) {
            for (auto& [id, v] : voices) release(v);
            voices.clear();
            for (ALuint s : free_sources) alDeleteSources(1, &s);
            free_sources.clear();
            for (auto& [k, b] : buffers) alDeleteBuffers(1, &b);
            for (auto& [k, b] : mono_buffers) alDeleteBuffers(1, &b);
            buffers.clear();
            mono_buffers.clear();
            make_current(nullptr);
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device != nullptr) alcCloseDevice(device);
        device = nullptr;
        backend = AudioBackend::Null;
        never_lost = false;
    }

    // True for a system device and a loopback device alike; false means that no voice can get a
    // source.
    bool real() const { return context != nullptr; }

    // ---- sources ----
    std::optional<ALuint> acquire_source() {
        if (!real()) return std::nullopt;
        if (!free_sources.empty()) {
            ALuint s = free_sources.back();
            free_sources.pop_back();
            return s;
        }
        // Sources are made one at a time as voices need them, up to the limit; a voice that gets
        // none is played virtually by the caller.
        if (sources_made >= settings.max_voices) return std::nullopt;
        // OpenAL keeps an error until it is read, so an older one is cleared here. Otherwise the
        // check below could blame alGenSources for it.
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return std::nullopt;
        ++sources_made;
        return s;
    }

    // The source is stopped first, since a playing source cannot be parted from its buffers.
    // Setting its buffer to 0 then empties the whole queue, and only after that can the stream's
    // buffers be deleted. A second call does nothing, because `source` is 0 by then.
    void release(Voice& v) {
        if (v.source == 0) return;
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        if (!v.stream_buffers.empty()) {
            alDeleteBuffers(static_cast<ALsizei>(v.stream_buffers.size()), v.stream_buffers.data());
            v.stream_buffers.clear();
        }
        free_sources.push_back(v.source);
        v.source = 0;
    }

    // Uploads a sound the first time its key is seen; later voices with that key share the buffer.
    // A key must therefore stand for the same samples for as long as the device is open.
    ALuint static_buffer(const VoiceStart& s, bool mono) {
        auto& map = mono ? mono_buffers : buffers;
        if (auto it = map.find(s.sound_key); it != map.end()) return it->second;
        ALuint b = 0;
        alGenBuffers(1, &b);
        const Sound& snd = *s.sound;
        if (mono) {
            // The mix can be a local because alBufferData copies the samples. Its size is in
            // bytes, two for each sample.
            auto m = mix_to_mono(snd.pcm);
            alBufferData(b, AL_FORMAT_MONO16, m.data(), static_cast<ALsizei>(m.size() * 2),
                         static_cast<ALsizei>(snd.sample_rate));
        } else {
            alBufferData(b, format_of(snd.channels), snd.pcm.data(),
                         static_cast<ALsizei>(snd.pcm.size() * 2),
                         static_cast<ALsizei>(snd.sample_rate));
        }
        map.emplace(s.sound_key, b);
        return b;
    }

    // Fills one stream buffer; false when the stream has nothing more.
    bool fill(Voice& v, ALuint buffer) {
        const Sound& snd = *v.start.sound;
        std::vector<std::int16_t> pcm(kStreamChunkFrames * snd.channels);
        std::size_t got = 0;
        // A looping sound shorter than the chunk is repeated until the chunk is full, so no gap is
        // heard: a sound of 3000 frames fills 8192 as 3000 + 3000 + 2192.
        while (got < kStreamChunkFrames) {
            auto n = v.stream->read(std::span(pcm).subspan(got * snd.channels));
            if (!n) {
                // Frames that earlier reads put into this chunk are still queued below.
                log.warn("stream stopped: {:#}", n.error());
                break;
            }
            if (*n == 0) {
                // Without the test for zero frames, an empty looping sound would seek and read
                // nothing forever.
                if (!v.start.loop || snd.frames == 0) break;
                if (!v.stream->seek(0)) break;
                continue;
            }
            got += *n;
        }
        // The buffer is not queued then, but it stays in `stream_buffers`, so release still
        // deletes it.
        if (got == 0) return false;
        pcm.resize(got * snd.channels);
        if (v.mono_mix) {
            auto m = mix_to_mono(pcm);
            alBufferData(buffer, AL_FORMAT_MONO16, m.data(), static_cast<ALsizei>(m.size() * 2),
                         static_cast<ALsizei>(snd.sample_rate));
        } else {
            alBufferData(buffer, format_of(snd.channels), pcm.data(),
                         static_cast<ALsizei>(pcm.size() * 2), static_cast<ALsizei>(snd.sample_rate));
        }
        alSourceQueueBuffers(v.source, 1, &buffer);
        // Must follow each queued buffer: update removes one entry for every buffer it takes off
        // the source.
        v.queued_frames.push_back(got);
        return true;
    }

    // A voice that is not spatial sits at the listener's own position with no rolloff, so moving
    // the listener does not change it. Both branches set all three properties, because a reused
    // source still has the values of its last voice.
    void place(Voice& v) {
        const VoiceStart& s = v.start;
        if (s.spatial) {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(v.source, AL_POSITION, s.position.x, s.position.y, s.position.z);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 1.0f);
        } else {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
        }
    }

    // Puts a voice on a source at its current position in the sound.
    void start_real(Voice& v, ALuint source) {
        v.source = source;
        const VoiceStart& s = v.start;
        const Sound& snd = *s.sound;
        const bool stereo_spatial = s.spatial && snd.channels == 2;
        // OpenAL does not position stereo buffers by default, so where the device cannot
        // spatialise them the sound is mixed to mono.
        v.mono_mix = stereo_spatial && !has_spatialize;
        alSourcef(source, AL_PITCH, s.speed);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        if (has_spatialize) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, s.spatial ? AL_TRUE : AL_FALSE);
        place(v);
        // A reused source still has the gain of its last voice, so this voice's gain has to be
        // sent even if nothing changed.
        v.gain_now = -1.0f;
        apply_gain(v);
        double length = snd.duration_seconds();
        // Wraps a position beyond the end: 7.5 s into a sound of 3 s starts at 1.5 s. A length of
        // zero is kept away from fmod, which would give no number.
        double at = length > 0 ? std::fmod(v.position, length) : 0.0;
        if (snd.streamed()) {
            auto stream = OggStream::open(snd.compressed);
            if (!stream) {
                log.warn("stream cannot start: {:#}", stream.error());
                return;
            }
            v.stream = std::move(*stream);
            // Positions are counted from this frame, so it must match the seek: 1.5 s at 44100 Hz
            // is frame 66150.
            v.base_frame = static_cast<std::uint64_t>(at * snd.sample_rate);
            (void)v.stream->seek(v.base_frame);
            v.stream_buffers.resize(kStreamBuffers);
            alGenBuffers(static_cast<ALsizei>(kStreamBuffers), v.stream_buffers.data());
            // A looping source would replay its queue and never report a buffer as processed. The
            // loop is made in fill instead.
            alSourcei(source, AL_LOOPING, AL_FALSE);
            // A short sound can end before all the buffers are used; the rest stay unqueued until
            // release deletes them.
            for (ALuint b : v.stream_buffers) {
                if (!fill(v, b)) {
                    v.stream_ended = true;
                    break;
                }
            }
        } else {
            // A static sound is one buffer, so the device can loop it by itself. The offset is set
            // before playing and takes effect when the source starts.
            alSourcei(source, AL_BUFFER, static_cast<ALint>(static_buffer(s, v.mono_mix)));
            alSourcei(source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
            alSourcef(source, AL_SEC_OFFSET, static_cast<float>(at));
        }
        // A voice that is paused from the start is loaded but not played. Its source has not
        // begun, and `paused_now` keeps update from taking that for an end.
        v.paused_now = v.start.state->paused.load();
        if (!v.paused_now) alSourcePlay(source);
    }

    // Muting leaves the volume untouched, so unmuting brings it back. Negative volumes count as 0,
    // and the device is called only when the result differs from the last gain sent.
    void apply_gain(Voice& v) {
        const VoiceState& st = *v.start.state;
        float gain = st.muted.load() ? 0.0f : std::max(0.0f, st.volume.load());
        if (gain != v.gain_now) {
            alSourcef(v.source, AL_GAIN, gain);
            v.gain_now = gain;
        }
    }

    // Counts every call but logs at most once a second. When 40 voices come at once, the first is
    // reported alone and the other 39 are counted into the next warning.
    void note_virtual() {
        ++virtual_since_warning;
        auto now = Clock::now();
        if (!warned_once || now - last_warning >= std::chrono::seconds(1)) {
            log.warn("{} sound(s) past the {} voices play virtually", virtual_since_warning,
                     settings.max_voices);
            warned_once = true;
            last_warning = now;
            virtual_since_warning = 0;
        }
    }

    // ---- batches ----
    void apply(OutputBatch& batch) {
        // Starts come before moves and stops so that a voice started in this same batch is already
        // found by its id.
        for (VoiceStart& s : batch.starts) {
            Voice v;
            v.start = std::move(s);
            v.position = v.start.start_position;
            v.start.state->started = true;
            auto src = acquire_source();
            if (src) {
                start_real(v, *src);
            } else {
                v.start.state->is_virtual = true;
                // Without a device a virtual voice is normal and no cause for a warning.
                if (real()) note_virtual();
            }
            voices.emplace(v.start.id, std::move(v));
        }
        for (auto& [id, pos] : batch.moves) {
            auto it = voices.find(id);
            // The voice may have ended by itself before this batch was applied, so an unknown id
            // is ignored. The same goes for stops.
            if (it == voices.end()) continue;
            // Stored for virtual voices too, so that start_real puts them at the latest place when
            // they get a source.
            it->second.start.position = pos;
            if (it->second.source != 0 && it->second.start.spatial) {
                alSource3f(it->second.source, AL_POSITION, pos.x, pos.y, pos.z);
            }
        }
        for (std::uint64_t id : batch.stops) {
            auto it = voices.find(id);
            if (it == voices.end()) continue;
            finish(it->second);
            voices.erase(it);
        }
        if (batch.listener && real()) {
            const ListenerPose& l = *batch.listener;
            alListener3f(AL_POSITION, l.position.x, l.position.y, l.position.z);
            ALfloat orientation[6] = {l.forward.x, l.forward.y, l.forward.z,
                                      l.up.x,      l.up.y,      l.up.z};
            alListenerfv(AL_ORIENTATION, orientation);
        }
    }

    // The caller must erase the voice afterwards: with its source gone, update would go on
    // treating it as a virtual one.
    void finish(Voice& v) {
        release(v);
        v.start.state->finished = true;
    }

    // ---- one pass over the voices ----
    // Returns false when the voice has ended.
    // `settle`: also read where each real static voice is in its sound (its
    // reported position) and whether a looping one still plays. Only the
    // pass that ends a render needs that: the passes between slices look for
    // ended voices and apply gain and pause, and no one sees a voice's
    // position before the render ends.
    bool update(Voice& v, double dt, bool settle) {
        VoiceState& st = *v.start.state;
        const Sound& snd = *v.start.sound;
        const double length = snd.duration_seconds();
        if (st.stop_requested.load()) return false;
        const bool paused = st.paused.load();
        // Paused time does not count towards the limit. A pass of 5 ms at speed 2 adds 10 ms.
        if (!paused) v.played += dt * v.start.speed;
        if (v.start.duration && v.played >= *v.start.duration) return false;

        if (v.source == 0) {
            if (!paused) v.position += dt * v.start.speed;
            if (v.position >= length) {
                // A looping voice at 3.1 s of a 3 s sound goes on at 0.1 s. A sound without length
                // ends even when it loops, since there is nothing to wrap into.
                if (!v.start.loop || length <= 0) return false;
                v.position = std::fmod(v.position, length);
            }
            st.position = v.position;
            // The test for a free source keeps waiting voices from asking OpenAL for a new one on
            // every pass. The voice becomes audible where its clock has got to, not at its
            // beginning.
            if (v.start.loop && real() && !free_sources.empty()) {
                if (auto src = acquire_source()) {
                    start_real(v, *src);
                    st.is_virtual = false;
                }
            }
            return true;
        }

        apply_gain(v);
        // A looping static voice plays until it is told otherwise: between a
        // render's slices only its gain and its pause can change. Only a
        // system device can stop it by itself, when the device goes away (a
        // lost device stops every source); a loopback device is never lost,
        // so there its state need not be asked.
        const bool steady = !v.stream && v.start.loop && paused == v.paused_now;
        if (steady && !settle) return true;
        ALint state = AL_PLAYING;
        // Asked for every voice except a steady looping one on a loopback device, which is taken
        // to be playing.
        if (!steady || !never_lost) alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (paused != v.paused_now) {
            if (paused) {
                alSourcePause(v.source);
            } else {
                alSourcePlay(v.source);
            }
            v.paused_now = paused;
            // Read again because pause and play change it. A static voice that started paused
            // would otherwise still show AL_INITIAL, with `paused_now` already false, and be ended
            // below just as it begins.
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        }
        if (v.stream) {
            ALint processed = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
            // Each played buffer is taken off the front, its length is added to `base_frame`, and
            // it is refilled and queued at the back. After a first full buffer, `base_frame` goes
            // from 0 to 8192.
            for (ALint i = 0; i < processed; ++i) {
                ALuint b = 0;
                alSourceUnqueueBuffers(v.source, 1, &b);
                v.base_frame += v.queued_frames.front();
                v.queued_frames.erase(v.queued_frames.begin());
                if (!v.stream_ended && !fill(v, b)) v.stream_ended = true;
            }
            // A source also stops when it runs out of buffers, so only an empty queue means that
            // the stream is over.
            if (state == AL_STOPPED) {
                if (v.queued_frames.empty()) return false;
                // Starved for a moment: the queue has sound again.
                if (!paused) alSourcePlay(v.source);
            }
            ALint offset = 0;
            alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
            // The offset counts from the first buffer still queued. In a looping sound of 441000
            // frames, base 450560 and offset 1000 give frame 10560, about 0.24 s at 44100 Hz.
            std::uint64_t frame = v.base_frame + static_cast<std::uint64_t>(std::max(offset, 0));
            v.position = snd.frames > 0 ? static_cast<double>(frame % snd.frames) / snd.sample_rate : 0.0;
        } else {
            // A source still in AL_INITIAL while not paused was never set playing, as when
            // start_real could not open the stream.
            if (state == AL_STOPPED || (state == AL_INITIAL && !v.paused_now)) return false;
            if (!settle) return true;
            ALfloat sec = 0;
            alGetSourcef(v.source, AL_SEC_OFFSET, &sec);
            v.position = sec;
        }
        st.position = v.position;
        return true;
    }

    // Passing `clock` itself gives a step of zero: changes are applied but no time goes by. An
    // ended voice gives its source back at once, so a looping voice later in the same pass can
    // take it.
    void update_all(double now, bool settle = true) {
        double dt = std::max(0.0, now - clock);
        clock = now;
        for (auto it = voices.begin(); it != voices.end();) {
            if (!update(it->second, dt, settle)) {
                finish(it->second);
                it = voices.erase(it);
                continue;
            }
            ++it;
        }
    }

    // Appends `frames` stereo frames to `out`. With slices of 256, 1000 frames are rendered as
    // 256, 256, 256 and 232, with voice time advanced by what was rendered, not by the wall clock.
    // For 0 frames the loop does not run, so the first pass has to settle the positions.
    void render_into(std::vector<float>& out, std::size_t frames) {
        // Sink changes made since the last pass apply from the first sample.
        update_all(clock, frames == 0);
        std::size_t at = out.size();
        out.resize(at + frames * 2, 0.0f);
        for (std::size_t done = 0; done < frames;) {
            std::size_t n = std::min<std::size_t>(settings.loopback_slice, frames - done);
            if (device != nullptr && render_samples != nullptr) {
                render_samples(device, out.data() + at + done * 2, static_cast<ALCsizei>(n));
            }
            done += n;
            update_all(clock + static_cast<double>(n) / rate, done == frames);
        }
    }

    // Runs `f` on the calling thread with the device's context current there
    // (mutex held, a device that renders on request). Nothing mixes between
    // two calls, so the caller, who waits for a render anyway, does the
    // work itself: a hop to the audio thread and back would add two wakes
    // to every frame and change nothing that is heard.
    template <class F>
    void on_caller(F&& f) {
        // Released however `f` leaves, so a throw cannot leave the context
        // current on a thread that does not own it.
        struct Current {
            ALCcontext* context;
            explicit Current(ALCcontext* c) : context(c) {
                if (context != nullptr) make_current(context);
            }
            ~Current() {
                if (context != nullptr) make_current(nullptr);
            }
            Current(const Current&) = delete;
            Current& operator=(const Current&) = delete;
        } current(context);
        f();
    }

    // ---- the thread ----
    void run() {
        open_device();
        // A loopback device that could not be opened has left `backend` at Null, so it takes the
        // ordinary loop below.
        const bool manual = backend == AudioBackend::Loopback && !settings.loopback_realtime;
        {
            std::lock_guard lock(mutex);
            // Both flags are set before `open` returns, so callers do not see `on_request` change.
            opened = true;
            on_request = manual;
        }
        done.notify_all();
        if (manual) {
            // The callers drive the device; the thread closes it at the end.
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return quit; });
            // on_caller leaves no context current when it is done, so this thread takes it again
            // before it deletes anything.
            if (context != nullptr) make_current(context);
            close_device();
            return;
        }
        const auto start = Clock::now();
        const bool loopback = backend == AudioBackend::Loopback;
        double rendered = 0.0;  // seconds, realtime loopback
        for (;;) {
            std::vector<OutputBatch> batches;
            bool stopping = false;
            {
                std::unique_lock lock(mutex);
                // Returns at once if a batch is already waiting, and otherwise after one interval
                // at the latest, so streams are refilled even when nothing is submitted.
                wake.wait_for(lock, kPassInterval, [&] { return quit || !pending.empty(); });
                // Taken under the lock but applied outside it, so that `submit` does not wait for
                // device calls. As `quit` is read together with them, batches submitted before
                // shutdown are still applied.
                batches.swap(pending);
                stopping = quit;
            }
            for (auto& b : batches) apply(b);
            double now = std::chrono::duration<double>(Clock::now() - start).count();
            if (loopback) {
                // Only whole slices are rendered and the rest stays due. If 10 ms are due at 48
                // kHz, that is 480 frames: 256 are rendered now and 224 are left for a later pass.
                auto target = static_cast<std::size_t>((now - rendered) * rate);
                if (target >= settings.loopback_slice) {
                    target -= target % settings.loopback_slice;
                    std::vector<float> out;
                    render_into(out, target);
                    rendered += static_cast<double>(target) / rate;
                    std::lock_guard lock(mutex);
                    recording.insert(recording.end(), out.begin(), out.end());
                }
            } else {
                update_all(now);
            }
            if (stopping) break;
        }
        close_device();
    }
};

AudioOutput::AudioOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
// Deleting the old Impl directly would not set `quit`, while its thread still works on it. The
// local takes it over, and its destructor shuts it down at the end of the block.
AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept {
    if (this != &other) {
        AudioOutput dying(std::move(*this));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

AudioOutput::~AudioOutput() {
    if (!impl_) return;
    {
        // Set under the mutex so that the thread cannot miss it between testing the flag and going
        // to sleep; with a device that renders on request, that wait has no timeout. The join must
        // come before Impl is destroyed, since the thread uses it to the end.
        std::lock_guard lock(impl_->mutex);
        impl_->quit = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread && impl_->thread->joinable()) {
        if (auto r = impl_->thread->join(); !r) log.error("the audio thread failed: {}", r.error().message);
    }
}

AudioOutput AudioOutput::open(const OutputSettings& settings) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    if (impl->settings.max_voices == 0) impl->settings.max_voices = 1;
    // A slice of 0 would keep render_into from ever advancing and make the realtime loop divide by
    // zero.
    if (impl->settings.loopback_slice == 0) impl->settings.loopback_slice = 1;
    // The Impl lives on the heap, so this pointer stays good when the AudioOutput is moved.
    Impl* raw = impl.get();
    impl->thread.emplace(spawn_named("audio", [raw] { raw->run(); }));
    std::unique_lock lock(raw->mutex);
    raw->done.wait(lock, [&] { return raw->opened; });
    lock.unlock();
    return AudioOutput(std::move(impl));
}


void AudioOutput::submit(OutputBatch batch) {
    if (batch.empty()) return;
    {
        // Held while the batch is applied, since this lock is what makes callers take turns on a
        // device that renders on request.
        std::lock_guard lock(impl_->mutex);
        if (impl_->on_request) {
            impl_->on_caller([&] { impl_->apply(batch); });
            return;
        }
        impl_->pending.push_back(std::move(batch));
    }
    impl_->wake.notify_all();
}

std::vector<float> AudioOutput::render(std::size_t frames) {
    if (impl_->backend.load() != AudioBackend::Loopback) return {};
    std::lock_guard lock(impl_->mutex);
    if (!impl_->on_request) return std::exchange(impl_->recording, {});
    std::vector<float> out;
    impl_->on_caller([&] { impl_->render_into(out, frames); });
    return out;
}


}  // namespace whorl::audio
