/*
 * Sounds synthesized and encoded in memory, or read from the fuzz corpus, go through the loader,
 * and the tests check what comes back: 16-bit samples for the short ones, compressed bytes for the
 * long one, an error chain for the broken ones. A frame holds one sample per channel, so buffers
 * are sized as frames times channels. Expected numbers follow from the synthesized signal, and a
 * failure is matched by a piece of text found anywhere in its chain.
 */
#include "whorl/audio/sound.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "whorl/audio/ogg_fixture.hpp"

namespace {

using namespace audio_fixture;
using whorl::audio::load_ogg;
using whorl::audio::OggStream;

TEST(LoadOgg, ShortFilesDecodeAndKeepTheirChannels) {
    struct Case {
        double seconds;
        std::uint32_t channels;
    };
    for (Case c : {Case{0.25, 1}, Case{2.0, 2}}) {
        auto bytes = ogg_sine(c.seconds, c.channels);
        auto sound = load_ogg(bytes);
        ASSERT_TRUE(sound) << sound.error().chain();
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->sample_rate, kRate);
        EXPECT_FALSE(sound->streamed());
        EXPECT_NEAR(sound->duration_seconds(), c.seconds, 1e-3);
        ASSERT_EQ(sound->pcm.size(), sound->frames * c.channels);
        // The sine at half scale survives the codec: RMS of 0.5 / sqrt(2).
        double sum = 0;
        // Dividing by 32767 brings the samples back to the float scale the encoder was given. Both
        // channels go into one sum, since a phase shift leaves the RMS of a sine as it was.
        for (auto s : sound->pcm) sum += (s / 32767.0) * (s / 32767.0);
        EXPECT_NEAR(std::sqrt(sum / static_cast<double>(sound->pcm.size())), 0.3536, 0.01);
    }
}

TEST(LoadOgg, LongFilesStayCompressedAndStreamInChunks) {
    auto bytes = ogg_sine(12.0, 2);
    auto sound = load_ogg(bytes);
    ASSERT_TRUE(sound) << sound.error().chain();
    EXPECT_TRUE(sound->streamed());
    EXPECT_TRUE(sound->pcm.empty());
    EXPECT_NEAR(sound->duration_seconds(), 12.0, 1e-3);

    auto stream = OggStream::open(sound->compressed);
    ASSERT_TRUE(stream);
    // Room for 4096 frames of two channels. The read counts frames, not samples, and gives 0 at
    // the end, so the total should come to about 12 * 48000 = 576000.
    std::vector<std::int16_t> chunk(4096 * 2);
    std::uint64_t total = 0;
    for (;;) {
        auto n = stream->read(chunk);
        ASSERT_TRUE(n);
        if (*n == 0) break;
        total += *n;
    }
    EXPECT_EQ(total, sound->frames);
    // The loop left the stream at its end, so a full chunk after this shows that the seek rewound
    // it.
    ASSERT_TRUE(stream->seek(0));
    EXPECT_EQ(*stream->read(chunk), 4096u);
}

TEST(LoadOgg, MoreThanTwoChannelsMixToStereo) {
    auto samples = sine(0.5, 6);
    auto bytes = whorl::audio::encode_ogg(samples, 6, kRate);
    ASSERT_TRUE(bytes);
    auto sound = load_ogg(*bytes);
    ASSERT_TRUE(sound) << sound.error().chain();
    EXPECT_EQ(sound->channels, 2u);
    EXPECT_EQ(sound->pcm.size(), sound->frames * 2);
}

TEST(LoadOgg, BrokenFilesFailWithTheirReason) {
    auto good = ogg_sine(0.25, 1);
    struct Case {
        std::string name;
        std::vector<std::byte> bytes;
        std::string reason;
    };
    auto cut = [&](std::size_t n) { return std::vector<std::byte>(good.begin(), good.begin() + n); };
    auto flipped = good;
    flipped[good.size() / 2] ^= std::byte{0x5a};
    auto no_vorbis = good;
    // Index 29 comes after the 27-byte page header, one segment table byte and the packet's type
    // byte.
    no_vorbis[29] = std::byte{'x'};  // the "vorbis" tag of the first packet
    auto chained = good;
    chained.insert(chained.end(), good.begin(), good.end());
    const Case cases[] = {
        {"text", text_bytes("this is not a sound\n"), "not an Ogg Vorbis file"},
        {"empty", {}, "not an Ogg Vorbis file"},
        {"cut in the middle", cut(good.size() * 2 / 3), "truncated"},
        {"cut in a header", cut(20), "truncated"},
        {"not vorbis", no_vorbis, "not a Vorbis stream"},
        {"two streams one after the other", chained,
         fmt::format("a second stream starts at byte {} (one stream a file)", good.size())},
    };
    for (const Case& c : cases) {
        auto sound = load_ogg(c.bytes);
        ASSERT_FALSE(sound) << c.name;
        EXPECT_NE(sound.error().chain().find(c.reason), std::string::npos)
            << c.name << ": " << sound.error().chain();
    }
    // A flipped byte inside a page: a failure or a sound, never a crash.
    (void)load_ogg(flipped);
}

// Files of the OGG reader's fuzz corpus: a header that asks for a 76 GB
// buffer, and a stream with a second stream's pages hidden in its data,
// which vorbisfile would take for a chained file's next link (and leak on).
TEST(LoadOgg, CorpusFilesThatBrokeTheReaderFailWithTheirReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"ogg-rate2e9-granule19e9.ogg", "unsupported channel count or sample rate"},
        {"fuzz-ogg-vorbisfile-8-byte-leak.ogg", "a whole page lies hidden in the page at byte 24949, at byte 25043"},
    };
    for (const auto& [file, reason] : cases) {
        std::ifstream in(std::filesystem::path(GS_SOURCE_DIR) / "tests/fuzz/corpus/ogg" / file, std::ios::binary);
        // A corpus file that cannot be opened gives an empty text, which also fails to load, but
        // as "not an Ogg Vorbis file"; the check of the reason is what tells the two apart.
        std::string text(std::istreambuf_iterator<char>(in), {});
        auto bytes = std::make_shared<const std::vector<std::byte>>(text_bytes(text));
        auto sound = load_ogg(*bytes);
        ASSERT_FALSE(sound) << file;
        EXPECT_NE(sound.error().chain().find(reason), std::string::npos) << file << ": " << sound.error().chain();
        auto stream = OggStream::open(bytes);
        ASSERT_FALSE(stream) << file;
        EXPECT_NE(stream.error().chain().find(reason), std::string::npos) << file << ": " << stream.error().chain();
    }
}

// Ogg pages carry a stream serial number, so equal bytes also need the encoder to choose the same
// serial for the same input.
TEST(LoadOgg, TheEncoderIsDeterministic) {
    EXPECT_EQ(ogg_sine(0.25, 1), ogg_sine(0.25, 1));
}

TEST(MixToMono, AveragesTheChannels) {
    // Three frames: (100 + 300) / 2 = 200; two samples of -32768, whose sum of -65536 does not fit
    // 16 bits and so needs a wider type; and two opposite samples that cancel to 0.
    std::vector<std::int16_t> stereo{100, 300, -32768, -32768, 32767, -32767};
    EXPECT_EQ(whorl::audio::mix_to_mono(stereo), (std::vector<std::int16_t>{200, -32768, 0}));
}

}  // namespace
