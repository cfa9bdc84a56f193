// The settings file (save/settings.json).
#include "fuzz_harness.hpp"
#include "gs_client/screens/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = gs_client::settings_from_json(gs_fuzz::text_of(data, size));
    // What parses is also normalized and written back, so both steps meet every odd value the
    // parser accepts.
    if (s) (void)gs_client::settings_to_json(gs_client::normalize_settings(std::move(*s)));
    return 0;
}
