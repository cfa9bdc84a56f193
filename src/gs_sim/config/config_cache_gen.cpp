#include "gs_sim/config/config_cache_gen.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {
namespace {

// Distinct rows per table; the rows of a table cycle through them.
constexpr std::size_t kVariants = 8;

// The sample values tried for a field, richest kinds last so that a plain
// number or text is preferred where it reads. `n` varies them per row.
std::vector<std::string> candidates(std::size_t n) {
    return {
        fmt::format("{}", n),
        fmt::format("\"sample {} caf\\u00e9 \\\"q\\\"\"", n),
        "true",
        fmt::format("[{}, {}]", n, n + 1),
        fmt::format("[\"a{}\", \"b\"]", n),
        "[true, false]",
        "[{}, {}]",
        "{}",
    };
}

// The first candidate for each field of T that the field's reader accepts,
// found once per table by reading {"key": candidate} alone.
template <class T>
std::vector<std::size_t> probe_fields() {
    const auto& schema = config::schema_of<T>();
    const auto tries = candidates(7);
    std::vector<std::size_t> chosen(schema.size(), tries.size());
    for (std::size_t f = 0; f < schema.size(); ++f) {
        for (std::size_t c = 0; c < tries.size(); ++c) {
            const std::string text = fmt::format("{{\"{}\": {}}}", schema.fields[f].key, tries[c]);
            if (config::read_text<T>(text)) {
                chosen[f] = c;
                break;
            }
        }
    }
    return chosen;
}

template <class T>
std::vector<T> sample_rows() {
    const auto& schema = config::schema_of<T>();
    const auto chosen = probe_fields<T>();
    std::vector<T> rows;
    for (std::size_t v = 0; v < kVariants; ++v) {
        std::string text = "{";
        for (std::size_t f = 0; f < schema.size(); ++f) {
            // Small numbers, so that every integer width and enum takes them.
            const auto tries = candidates(1 + (v * 7 + f * 3) % 90);
            if (chosen[f] == tries.size()) continue;  // keeps its default
            if (text.size() > 1) text += ", ";
            text += fmt::format("\"{}\": {}", schema.fields[f].key, tries[chosen[f]]);
        }
        text += "}";
        auto row = config::read_text<T>(text);
        assert(row && "each field's sample read alone");
        rows.push_back(row ? std::move(*row) : T{});
    }
    return rows;
}

template <class T>
std::size_t written_size(const std::vector<T>& rows, whorl::json::Writer::Style style) {
    whorl::json::Writer w{style};
    w.begin_array();
    for (const T& row : rows) config::write<T>(w, row);
    w.end_array();
    return w.text().size();
}

template <class T>
void write_table(whorl::json::Writer& w, std::string_view key, const ConfigCacheShape& shape) {
    const std::vector<T> rows = sample_rows<T>();
    std::size_t count = shape.rows_per_table;
    if (count == 0) {
        const std::size_t share = shape.target_bytes / kConfigTableCount;
        const std::size_t per_row =
            std::max<std::size_t>(1, written_size(rows, shape.style) / rows.size());
        count = std::max<std::size_t>(1, share / per_row);
    }
    w.key(key);
    w.begin_array();
    for (std::size_t i = 0; i < count; ++i) config::write<T>(w, rows[i % rows.size()]);
    w.end_array();
}

}  // namespace

std::string generate_config_cache(const ConfigCacheShape& shape) {
    whorl::json::Writer w{shape.style};
    w.begin_object();
#define GS_WRITE_TABLE_(Type, member, ...) write_table<Type::value_type>(w, #member, shape);
    GS_CONFIG_TABLES_FIELDS(GS_WRITE_TABLE_)
#undef GS_WRITE_TABLE_
    w.end_object();
    return std::move(w).take();
}

}  // namespace gs_sim
