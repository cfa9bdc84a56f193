#include "gs_sim/config/config_cache_gen.hpp"

#include <algorithm>
#include <cstdint>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {
namespace {

// Rows whose written size is averaged to decide how many rows a table gets.
constexpr std::uint32_t kMeasuredRows = 8;

// Table `i` of `tables` set to `rows` sample rows, every one different.
// Through the root record's fields, so that the rows' code is the rows' own
// units' and this unit instantiates none of it.
void sample_table(ConfigTables& tables, std::size_t i, std::uint32_t rows) {
    const config::FieldDesc& field = config::schema_of<ConfigTables>().fields[i];
    field.sample(&tables, config::SampleAt{0x7ab1e5ULL * (i + 1), 0, rows});
}

std::uint32_t row_count(ConfigTables& tables, std::size_t i, const ConfigCacheShape& shape) {
    if (shape.rows_per_table != 0) return static_cast<std::uint32_t>(shape.rows_per_table);
    sample_table(tables, i, kMeasuredRows);
    whorl::json::Writer w{shape.style};
    config::schema_of<ConfigTables>().fields[i].write(w, &tables, config::FloatForm::Shortest);
    const std::size_t per_row = std::max<std::size_t>(1, w.text().size() / kMeasuredRows);
    return static_cast<std::uint32_t>(
        std::max<std::size_t>(1, shape.target_bytes / kConfigTableCount / per_row));
}

}  // namespace

std::string generate_config_cache(const ConfigCacheShape& shape) {
    const config::RecordSchema& schema = config::schema_of<ConfigTables>();
    ConfigTables tables;
    for (std::size_t i = 0; i < schema.size(); ++i) {
        sample_table(tables, i, row_count(tables, i, shape));
    }
    whorl::json::Writer w{shape.style};
    config::write<ConfigTables>(w, tables);
    return std::move(w).take();
}

}  // namespace gs_sim
