// OGG Vorbis sounds: the whole decode and the streamed one.
#include <memory>
#include <vector>

#include "fuzz_harness.hpp"
#include "whorl/audio/sound.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* b = reinterpret_cast<const std::byte*>(data);
    (void)whorl::audio::load_ogg({b, size});
    // The stream is opened from shared bytes, so the input is copied into a vector.
    auto bytes = std::make_shared<const std::vector<std::byte>>(b, b + size);
    if (auto s = whorl::audio::OggStream::open(bytes)) {
        std::vector<std::int16_t> chunk(4096 * 2);
        // At most 64 reads, so a long stream cannot stall the run.
        for (int i = 0; i < 64; ++i) {
            auto n = s->read(chunk);
            if (!n || *n == 0) break;
        }
    }
    return 0;
}
