#include "gs_sim/config/config_cache_gen.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {
namespace {

// Rows whose written size is averaged to decide how many rows a table gets.
constexpr std::size_t kMeasuredRows = 8;

// Row `i` of table `table`: every field a sample value of its type, none the
// same as in the row before.
template <class T>
T sample_row(std::size_t table, std::size_t i) {
    T row{};
    const config::SampleAt at{(std::uint64_t{table} << 40) ^ (std::uint64_t{i} * 2654435761u), 0,
                              1};
    config::Codec<T>::sample(row, config::sample_child(at, 0));
    return row;
}

template <class T>
std::size_t row_count(std::size_t table, const ConfigCacheShape& shape) {
    if (shape.rows_per_table != 0) return shape.rows_per_table;
    whorl::json::Writer w{shape.style};
    w.begin_array();
    for (std::size_t i = 0; i < kMeasuredRows; ++i) config::write<T>(w, sample_row<T>(table, i));
    w.end_array();
    const std::size_t per_row = std::max<std::size_t>(1, w.text().size() / kMeasuredRows);
    return std::max<std::size_t>(1, shape.target_bytes / kConfigTableCount / per_row);
}

template <class T>
void write_table(whorl::json::Writer& w, std::size_t table, std::string_view key,
                 const ConfigCacheShape& shape) {
    const std::size_t count = row_count<T>(table, shape);
    w.key(key);
    w.begin_array();
    for (std::size_t i = 0; i < count; ++i) config::write<T>(w, sample_row<T>(table, i));
    w.end_array();
}

}  // namespace

std::string generate_config_cache(const ConfigCacheShape& shape) {
    whorl::json::Writer w{shape.style};
    w.begin_object();
    std::size_t table = 0;
#define GS_WRITE_TABLE_(Type, member, ...) write_table<Type::value_type>(w, table++, #member, shape);
    GS_CONFIG_TABLES_FIELDS(GS_WRITE_TABLE_)
#undef GS_WRITE_TABLE_
    w.end_object();
    return std::move(w).take();
}

}  // namespace gs_sim
