// The configuration cache (cache/config/tables.json): the whole record read
// from the bytes in one pass. Seeds: `gen_config_cache --rows 1 --compact`
// with every table emptied, and with only its tables of a few hundred bytes
// kept; and the latter cut short.
#include "fuzz_harness.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)gs_sim::parse_config_tables(gs_fuzz::text_of(data, size));
    return 0;
}
