#pragma once
// Sounds: Ogg Vorbis files turned into what the audio thread plays.
//
// A short file (up to `OggLoadOptions::decode_limit_seconds`) is decoded once
// into interleaved 16-bit PCM; the device gets it uploaded once. A longer one
// (music, ambience) keeps its compressed bytes and is decoded in chunks by an
// `OggStream` while it plays. Mono and stereo are kept as they are; files with
// more channels are mixed to stereo, so every sound has one or two channels.
//
//   auto sound = whorl::audio::load_ogg(bytes);   // Result<Sound>
//   if (!sound) log.warn("{}: {:#}", path, sound.error());
//
// A file is accepted only whole: a text file, a stream that is not Vorbis, a
// broken header or a file cut off before its last page is an error, so a
// damaged download never plays as a shorter sound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "whorl/error.hpp"

namespace whorl::audio {

// Limits on what a file's header may ask for. A header sets the sample rate
// and the length; neither says how many bytes really follow.
inline constexpr long kMaxSampleRate = 384000;            // Hz
inline constexpr std::uint64_t kMaxDecodedSamples = std::uint64_t{1} << 26;  // 128 MiB of PCM

struct Sound {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;  // 1 or 2
    std::uint64_t frames = 0;    // samples per channel
    // Interleaved PCM for a decoded sound; empty for a streamed one.
    std::vector<std::int16_t> pcm;
    // The whole file for a streamed sound; null for a decoded one.
    std::shared_ptr<const std::vector<std::byte>> compressed;

    bool streamed() const { return compressed != nullptr; }
    double duration_seconds() const {
        return sample_rate == 0 ? 0.0 : static_cast<double>(frames) / sample_rate;
    }
};

struct OggLoadOptions {
    // Files up to this length are decoded at load; longer ones stream.
    double decode_limit_seconds = 10.0;
};

Result<Sound> load_ogg(std::span<const std::byte> bytes, const OggLoadOptions& options = {});

// Decodes a compressed sound in chunks, mixed to at most two channels.
class OggStream {
public:
    static Result<OggStream> open(std::shared_ptr<const std::vector<std::byte>> bytes);
    OggStream(OggStream&&) noexcept;
    OggStream& operator=(OggStream&&) noexcept;
    ~OggStream();

    // Fills `out` with whole frames; returns the frames written, 0 at the end.
    Result<std::size_t> read(std::span<std::int16_t> out);
    // Moves to a frame from the start.
    Result<void> seek(std::uint64_t frame);

private:
    struct Impl;
    friend Result<Sound> load_ogg(std::span<const std::byte>, const OggLoadOptions&);
    explicit OggStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Averages interleaved stereo into mono (for devices that spatialise only
// mono buffers).
std::vector<std::int16_t> mix_to_mono(std::span<const std::int16_t> stereo);

}  // namespace whorl::audio
