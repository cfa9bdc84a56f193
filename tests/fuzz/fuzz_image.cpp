// PNG and JPEG images.
#include "fuzz_harness.hpp"
#include "whorl/assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)whorl::decode_image({data, size}, whorl::ImageLoaderSettings{});
    // Zero for every input, decoded or refused: only a crash counts.
    return 0;
}
