#pragma once
// Synthetic configuration caches, for benchmarks, tests and the demo data
// root. Rows are made from the record declarations alone: every field of
// every row, nested records included, holds a sample value of its type
// (config::Codec<T>::sample: numbers, texts in the data's shapes, named enum
// constants, optional values present, lists and maps of one to three
// elements), varied from row to row, and the rows are written with the
// records' own writer. So a load of it reads as much structure as real data
// does; nothing in it comes from real data. The output depends only on the
// shape asked for.
#include <cstddef>
#include <string>

#include "whorl/json_writer.hpp"

namespace gs_sim {

struct ConfigCacheShape {
    // The size to aim for, in bytes of text; every table gets a share.
    std::size_t target_bytes = std::size_t{50} << 20;
    // When not 0, exactly this many rows per table instead.
    std::size_t rows_per_table = 0;
    whorl::json::Writer::Style style = whorl::json::Writer::Style::Pretty;
};

// A whole cache in the object form, every table holding at least one row.
std::string generate_config_cache(const ConfigCacheShape& shape);

}  // namespace gs_sim
