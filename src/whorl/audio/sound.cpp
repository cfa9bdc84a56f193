/*
 * Decodes Ogg Vorbis data held in memory into 16-bit mono or stereo samples. Short sounds are
 * decoded whole when they are loaded; longer ones keep their compressed bytes, which OggStream
 * later decodes piece by piece. Both ways first walk the container's pages and only then let
 * vorbisfile open the bytes through callbacks, so data that fails the walk does not reach it. They
 * share one decoder, which also mixes files of more than two channels down to stereo.
 */
#include "whorl/audio/sound.hpp"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/core.h>

namespace whorl::audio {

namespace {

// The bytes vorbisfile reads through its callbacks.
struct MemorySource {
    const std::byte* data = nullptr;
    std::size_t size = 0;
    // Stays between 0 and `size`; mem_read relies on that when it subtracts.
    std::size_t pos = 0;
};

// Follows fread: only whole items are copied and counted. With 10 bytes left, a request for 5
// items of 4 bytes copies 8 bytes and returns 2. At the end it returns 0, and an item size of 0 is
// caught before the division.
std::size_t mem_read(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    if (size == 0) return 0;
    std::size_t want = size * count;
    std::size_t left = m->size - m->pos;
    std::size_t n = std::min(want, left) / size * size;
    std::memcpy(out, m->data + m->pos, n);
    m->pos += n;
    return n / size;
}

// The end itself is a valid target, which vorbisfile needs to find out the size. A target outside
// the data fails and leaves the position as it was.
int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                            : static_cast<ogg_int64_t>(m->size);
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->size)) return -1;
    m->pos = static_cast<std::size_t>(to);
    return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

std::string vorbis_reason(int code) {
    switch (code) {
        case OV_ENOTVORBIS: return "not a Vorbis stream";
        case OV_EBADHEADER: return "broken Vorbis header";
        case OV_EVERSION: return "unsupported Vorbis version";
        case OV_EREAD: return "read error";
        case OV_EFAULT: return "decoder fault";
        case OV_HOLE: return "corrupt data (a gap in the stream)";
        case OV_EBADLINK: return "corrupt data (a broken link in the stream)";
        case OV_EINVAL: return "invalid stream";
        default: return fmt::format("decoder error {}", code);
    }
}

// Whether a whole Ogg page, its checksum right, starts at `at`.
bool valid_page_at(std::span<const std::byte> bytes, std::size_t at) {
    // The largest page there can be: 27 bytes of header, 255 segment sizes and 255 segments of 255
    // bytes, 65307 bytes in all. Copying more could not change the answer.
    constexpr std::size_t kMaxPage = 27 + 255 + 255 * 255;
    const std::size_t n = std::min(bytes.size() - at, kMaxPage);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
    std::memcpy(buffer, bytes.data() + at, n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    ogg_page page;
    // Positive only for a complete page whose checksum fits; 0 asks for more data, and a negative
    // result counts bytes to skip.
    const bool valid = ogg_sync_pageseek(&sync, &page) > 0;
    ogg_sync_clear(&sync);
    return valid;
}

// Walks the Ogg pages by their headers: the file must be pages from the first
// byte to the last, the last one closing the stream. vorbisfile alone would
// play a cut-off file as a shorter sound.
//
// The file must also be one stream: one first page, and no whole page hidden
// inside another page's data. vorbisfile's search for the links of a chained
// file finds such a page, reads its stream's headers into a list of serial
// numbers that it keeps in a local of its own, and when those headers are
// broken returns without freeing the list (8 bytes a file; ov_clear never
// sees it). The game's sounds are single streams, so neither kind of file
// reaches that search.
Result<void> check_pages(std::span<const std::byte> bytes) {
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    auto capture = [&](std::size_t i) {
        return i + 4 <= bytes.size() && at(i) == 'O' && at(i + 1) == 'g' && at(i + 2) == 'g' &&
               at(i + 3) == 'S';
    };
    if (!capture(0)) return std::unexpected(Error("not an Ogg Vorbis file"));
    std::size_t pos = 0;
    std::uint8_t last_flags = 0;
    while (pos < bytes.size()) {
        if (!capture(pos)) {
            return std::unexpected(Error(fmt::format("corrupt Ogg page at byte {}", pos)));
        }
        constexpr std::size_t kHeader = 27;
        // The fixed header, the table of sizes and the body are each checked against the end of
        // the data before they are read or stepped over.
        if (pos + kHeader > bytes.size()) {
            return std::unexpected(Error(fmt::format("truncated: the file ends inside a page at byte {}", pos)));
        }
        // Byte 26 holds the number of segments, and one size byte for each follows the header.
        // Sizes of 255, 255 and 40 make a body of 550 bytes, so that page takes 27 + 3 + 550 =
        // 580.
        std::size_t segments = at(pos + 26);
        std::size_t header = kHeader + segments;
        if (pos + header > bytes.size()) {
            return std::unexpected(Error(fmt::format("truncated: the file ends inside a page at byte {}", pos)));
        }
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += at(pos + kHeader + s);
        if (pos + header + body > bytes.size()) {
            return std::unexpected(Error(fmt::format("truncated: the file ends inside a page at byte {}", pos)));
        }
        // Flag 0x02 marks the first page of a stream, so only the page at byte 0 may have it.
        if (pos > 0 && (at(pos + 5) & 0x02) != 0) {
            return std::unexpected(Error(fmt::format("a second stream starts at byte {} (one stream a file)", pos)));
        }
        // The four letters can turn up by chance in compressed audio. A match therefore counts
        // only if a whole page with the right checksum starts there.
        for (std::size_t i = pos + header; i + 4 <= pos + header + body; ++i) {
            if (capture(i) && valid_page_at(bytes, i)) {
                return std::unexpected(
                    Error(fmt::format("a whole page lies hidden in the page at byte {}, at byte {}", pos, i)));
            }
        }
        last_flags = at(pos + 5);
        pos += header + body;
    }
    // Flag 0x04 marks the last page of a stream; a file cut off exactly between two pages is
    // caught only here.
    if ((last_flags & 0x04) == 0) {
        return std::unexpected(Error("truncated: the stream has no end page"));
    }
    return {};
}

// Left and right weights of each channel in Vorbis order, for mixing files of
// three to eight channels down to stereo (the low-frequency channel dropped).
std::array<std::pair<float, float>, 8> stereo_weights(int channels) {
    // About 1 / sqrt(2): a centre channel goes to both sides at half its power each.
    constexpr float c = 0.7071f;
    const std::pair<float, float> L{1, 0}, R{0, 1}, C{c, c}, N{0, 0};
    switch (channels) {
        case 3: return {L, C, R, N, N, N, N, N};
        case 4: return {L, R, L, R, N, N, N, N};
        case 5: return {L, C, R, L, R, N, N, N};
        case 6: return {L, C, R, L, R, N, N, N};
        case 7: return {L, C, R, L, R, C, N, N};
        // Meant for eight channels. One and two also land here, but `read` copies those without
        // using the weights.
        default: return {L, C, R, L, R, L, R, N};
    }
}

// Decoded samples can overshoot, so they are clamped first. 1.0 becomes 32767, -1.0 becomes
// -32767, and 0.5 becomes 16384, as 16383.5 is rounded away from zero.
std::int16_t to_pcm16(float v) {
    float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

struct OggStream::Impl {
    std::shared_ptr<const std::vector<std::byte>> owner;  // null when borrowing
    // vorbisfile keeps the address of this member, so an Impl must stay where it is once `start`
    // has run. It is therefore held by pointer.
    MemorySource source;
    OggVorbis_File file{};
    // Set as soon as vorbisfile has opened the file, so the destructor also clears it when a later
    // check in `start` fails.
    bool open = false;
    std::uint32_t rate = 0;
    int file_channels = 0;
    std::uint64_t total = 0;

    ~Impl() {
        if (open) ov_clear(&file);
    }

    Result<void> start(std::span<const std::byte> bytes) {
        source = MemorySource{bytes.data(), bytes.size(), 0};
        // There is no close callback, because the bytes belong to `owner` or to the caller.
        ov_callbacks callbacks{&mem_read, &mem_seek, nullptr, &mem_tell};
        int r = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
        if (r < 0) return std::unexpected(Error(vorbis_reason(r)));
        open = true;
        const vorbis_info* info = ov_info(&file, -1);
        // The limit of eight channels is also the size of the weight table that `read` indexes by
        // channel.
        if (info == nullptr || info->channels < 1 || info->channels > 8 || info->rate <= 0 ||
            info->rate > kMaxSampleRate) {
            return std::unexpected(Error("unsupported channel count or sample rate"));
        }
        rate = static_cast<std::uint32_t>(info->rate);
        file_channels = info->channels;
        ogg_int64_t n = ov_pcm_total(&file, -1);
        if (n < 0) return std::unexpected(Error("the stream's length is unknown"));
        total = static_cast<std::uint64_t>(n);
        return {};
    }

    std::uint32_t out_channels() const { return file_channels == 1 ? 1u : 2u; }

    // Works in frames, not samples. Fewer frames than asked for mean the end of the stream, so
    // with room for at least one frame a result of 0 means that nothing is left.
    Result<std::size_t> read(std::span<std::int16_t> out) {
        const std::size_t oc = out_channels();
        std::size_t want = out.size() / oc;
        std::size_t done = 0;
        auto weights = stereo_weights(file_channels);
        while (done < want) {
            float** pcm = nullptr;
            int link = 0;
            // One call may give fewer frames than asked for, hence the loop around it. The samples
            // come as one array for each channel and are interleaved below.
            long n = ov_read_float(&file, &pcm, static_cast<int>(std::min<std::size_t>(want - done, 4096)), &link);
            if (n == 0) break;
            if (n < 0) return std::unexpected(Error(vorbis_reason(static_cast<int>(n))));
            const vorbis_info* info = ov_info(&file, link);
            if (info == nullptr || info->channels != file_channels) {
                return std::unexpected(Error("the channel count changes inside the file"));
            }
            for (long i = 0; i < n; ++i) {
                std::int16_t* o = out.data() + (done + static_cast<std::size_t>(i)) * oc;
                if (file_channels <= 2) {
                    o[0] = to_pcm16(pcm[0][i]);
                    if (file_channels == 2) o[1] = to_pcm16(pcm[1][i]);
                } else {
                    // Dividing by the sum of the weights keeps the mix within full scale. With six
                    // channels each side adds up to 1 + 0.7071 + 1 = 2.7071, so channels that are
                    // all at 1.0 give 1.0 again.
                    float l = 0, r = 0, wl = 0, wr = 0;
                    for (int ch = 0; ch < file_channels; ++ch) {
                        l += weights[static_cast<std::size_t>(ch)].first * pcm[ch][i];
                        r += weights[static_cast<std::size_t>(ch)].second * pcm[ch][i];
                        wl += weights[static_cast<std::size_t>(ch)].first;
                        wr += weights[static_cast<std::size_t>(ch)].second;
                    }
                    o[0] = to_pcm16(l / wl);
                    o[1] = to_pcm16(r / wr);
                }
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
};

OggStream::OggStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OggStream::OggStream(OggStream&&) noexcept = default;
OggStream& OggStream::operator=(OggStream&&) noexcept = default;
OggStream::~OggStream() = default;

Result<OggStream> OggStream::open(std::shared_ptr<const std::vector<std::byte>> bytes) {
    if (!bytes) return std::unexpected(Error("no bytes"));
    if (auto r = check_pages(*bytes); !r) return std::unexpected(r.error());
    auto impl = std::make_unique<Impl>();
    // The Impl takes the bytes first and `start` reads them through `owner`: `bytes` is empty
    // after the move, and the decoder needs the data for as long as it lives.
    impl->owner = std::move(bytes);
    if (auto r = impl->start(*impl->owner); !r) return std::unexpected(r.error());
    return OggStream(std::move(impl));
}

Result<std::size_t> OggStream::read(std::span<std::int16_t> out) { return impl_->read(out); }

Result<void> OggStream::seek(std::uint64_t frame) {
    // vorbisfile rejects a frame beyond the end, so it is limited to the length; the next read
    // then finds the end.
    int r = ov_pcm_seek(&impl_->file, static_cast<ogg_int64_t>(std::min(frame, impl_->total)));
    if (r < 0) return std::unexpected(Error(vorbis_reason(r)));
    return {};
}


Result<Sound> load_ogg(std::span<const std::byte> bytes, const OggLoadOptions& options) {
    if (auto r = check_pages(bytes); !r) return std::unexpected(r.error());
    // Borrows `bytes` without an owner, which is enough because the decoder is gone when this
    // function returns.
    auto impl = std::make_unique<OggStream::Impl>();
    if (auto r = impl->start(bytes); !r) return std::unexpected(r.error());
    Sound sound;
    sound.sample_rate = impl->rate;
    sound.channels = impl->out_channels();
    sound.frames = impl->total;
    if (sound.duration_seconds() > options.decode_limit_seconds) {
        // The bytes are copied because the span belongs to the caller, and `pcm` stays empty.
        sound.compressed = std::make_shared<const std::vector<std::byte>>(bytes.begin(), bytes.end());
        return sound;
    }
    // The length comes from the last page's header, which any file can set:
    // the buffer grows with what is really decoded, up to a stated cap.
    if (sound.frames * sound.channels > kMaxDecodedSamples) {
        return std::unexpected(Error(fmt::format(
            "{} samples to decode, more than the {} allowed", sound.frames * sound.channels, kMaxDecodedSamples)));
    }
    constexpr std::size_t kChunkFrames = 65536;
    std::uint64_t got = 0;
    while (got < sound.frames) {
        // 150000 frames are read as 65536, 65536 and 18928.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sound.frames - got, kChunkFrames));
        const std::size_t at = sound.pcm.size();
        sound.pcm.resize(at + want * sound.channels);
        auto n = impl->read(std::span(sound.pcm).subspan(at));
        if (!n) return std::unexpected(n.error());
        got += *n;
        // Cuts off the part of the chunk that was not filled, so that the next one follows without
        // a gap. A short read means the end of the stream, and the count after the loop judges
        // whether it came too early.
        sound.pcm.resize(at + *n * sound.channels);
        if (*n < want) break;
    }
    // The header's length is a promise; a stream that ends early is broken.
    if (got != sound.frames) {
        return std::unexpected(Error(fmt::format("corrupt data: {} of {} samples decoded", got, sound.frames)));
    }
    // Growing in steps can leave spare capacity, which would otherwise be held as long as the
    // sound.
    sound.pcm.shrink_to_fit();
    return sound;
}

// Expects interleaved pairs; an odd last sample is dropped. The sum is an int, so 30000 + 30000
// does not overflow and gives 30000 again. Halves are cut towards zero: a sum of -3 gives -1.
std::vector<std::int16_t> mix_to_mono(std::span<const std::int16_t> stereo) {
    std::vector<std::int16_t> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        int sum = stereo[2 * i] + stereo[2 * i + 1];
        mono[i] = static_cast<std::int16_t>(sum / 2);
    }
    return mono;
}

}  // namespace whorl::audio
