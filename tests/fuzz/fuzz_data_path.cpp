// Paths under the data root: the shown path and the safe segments of a path
// taken from data. The shown path is always well-formed UTF-8.
#include <cstdlib>

#include "data_root/data_root.hpp"
#include "fuzz_harness.hpp"
#include "whorl/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = gs_fuzz::text_of(data, size);
    if (!whorl::json::is_valid_utf8(data_root::data_path(text))) std::abort();
    (void)data_root::safe_segments(text);
    return 0;
}
