/*
 * Turns interleaved float samples into a complete Ogg Vorbis stream in memory. Samples pass in
 * chunks through the Vorbis analysis to become packets, the packets through the Ogg stream to
 * become pages, and the pages are appended to the output bytes. The header packets must go in
 * before any audio, and a zero-length write after the last samples ends the stream. One local
 * object holds the library state, so each return path releases it.
 */
#include "whorl/audio/ogg_writer.hpp"

#include <vorbis/vorbisenc.h>

#include <cstring>

namespace whorl::audio {

namespace {

// The page only points into the stream's own memory, so its bytes are copied before the next page
// is requested.
void append_page(std::vector<std::byte>& out, const ogg_page& page) {
    auto put = [&](const unsigned char* p, long n) {
        const auto* b = reinterpret_cast<const std::byte*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(page.header, page.header_len);
    put(page.body, page.body_len);
}

// The encoder's state, cleared in reverse order of set-up.
struct Encoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    // Info and comment are set up by the constructor and always cleared; these flags guard the
    // rest, which stays untouched when the encoder refuses the settings.
    bool dsp_ready = false, stream_ready = false;
    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Encoder() {
        if (stream_ready) ogg_stream_clear(&stream);
        if (dsp_ready) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

}  // namespace

Result<std::vector<std::byte>> encode_ogg(std::span<const float> interleaved, std::uint32_t channels,
                                          std::uint32_t sample_rate,
                                          const OggEncodeOptions& options) {
    // Testing for zero channels first keeps the modulo from dividing by zero. Empty input passes
    // and gives a stream without samples.
    if (channels < 1 || channels > 8 || sample_rate == 0 || interleaved.size() % channels != 0) {
        return std::unexpected(Error("encode_ogg: bad channel count, rate or sample count"));
    }
    Encoder e;
    if (vorbis_encode_init_vbr(&e.info, static_cast<long>(channels), static_cast<long>(sample_rate),
                               options.quality) != 0) {
        return std::unexpected(Error("encode_ogg: the encoder refuses these settings"));
    }
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    e.dsp_ready = true;
    ogg_stream_init(&e.stream, options.serial);
    e.stream_ready = true;

    std::vector<std::byte> out;
    ogg_page page;
    {
        // Flushing after the three headers forces out even a part-filled page, so audio starts on
        // a fresh one, as Vorbis in Ogg requires.
        ogg_packet id, comments, codebooks;
        vorbis_analysis_headerout(&e.dsp, &e.comment, &id, &comments, &codebooks);
        ogg_stream_packetin(&e.stream, &id);
        ogg_stream_packetin(&e.stream, &comments);
        ogg_stream_packetin(&e.stream, &codebooks);
        while (ogg_stream_flush(&e.stream, &page) != 0) append_page(out, page);
    }

    const std::size_t frames = interleaved.size() / channels;
    constexpr std::size_t kChunk = 1024;
    bool end = false;
    for (std::size_t at = 0; !end;) {
        // 2500 frames go in as 1024, 1024 and 452; the fourth pass gets 0 and signals the end.
        std::size_t n = std::min(kChunk, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&e.dsp, 0);  // end of stream
        } else {
            float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (std::uint32_t ch = 0; ch < channels; ++ch) {
                    // Vorbis wants one array per channel: in stereo, frame 1026 of channel 1 is
                    // read from index 2053.
                    buffer[ch][i] = interleaved[(at + i) * channels + ch];
                }
            }
            vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
            vorbis_analysis(&e.block, nullptr);
            vorbis_bitrate_addblock(&e.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
                ogg_stream_packetin(&e.stream, &packet);
                while (ogg_stream_pageout(&e.stream, &page) != 0) {
                    append_page(out, page);
                    if (ogg_page_eos(&page)) end = true;
                }
            }
        }
        // Pushes out packets still short of a full page, then ends the loop even if no page
        // carried the end mark.
        if (n == 0 && !end) {
            while (ogg_stream_flush(&e.stream, &page) != 0) {
                append_page(out, page);
                if (ogg_page_eos(&page)) end = true;
            }
            end = true;
        }
    }
    return out;
}

}  // namespace whorl::audio
