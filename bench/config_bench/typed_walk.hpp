#pragma once
// The configuration benchmark's anchor: the typed walk of the cache with the
// SIMD on-demand parser into the same records our loader builds.
#include <simdjson.h>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim::config_bench {

// Throws simdjson_error on malformed text.
ConfigTables simdjson_tables(simdjson::ondemand::parser& parser,
                             const simdjson::padded_string& text);

}  // namespace gs_sim::config_bench
