#include "gs_sim/config/config_tables.hpp"

#include <fmt/core.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "data_root/data_file.hpp"
#include "data_root/data_root.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/log.hpp"

namespace gs_sim {

// The root record's field readers call each row's reader, compiled in the
// row's own unit.
GS_CONFIG_RECORD_CODE(ConfigTables)

#define GS_COUNT_TABLE_(Type, member, ...) +1
static_assert(0 GS_CONFIG_TABLES_FIELDS(GS_COUNT_TABLE_) == kConfigTableCount);
#undef GS_COUNT_TABLE_

namespace config {
namespace {

// A function, not a reference initialised at start-up: readers may run
// before this unit's start-up code.
const RecordSchema& tables_schema() noexcept { return schema_of<ConfigTables>(); }

}  // namespace

Result<void> Codec<ConfigTables>::read(Reader& r, ConfigTables& out) {
    auto tables = config_tables_read(r);
    if (!tables) return std::unexpected(std::move(tables).error());
    out = std::move(*tables);
    return {};
}

void Codec<ConfigTables>::write(Writer& w, const ConfigTables& v, FloatForm floats) {
    write_record(w, tables_schema(), &v, floats);
}

void Codec<ConfigTables>::sample(ConfigTables& out, const SampleAt& at) {
    sample_record(tables_schema(), &out, at);
}

}  // namespace config

// ---------------------------------------------------------------------------
// The root record's readers

std::size_t config_cache_fields(std::string_view key) noexcept {
    return config::match_field(config::tables_schema(), key);
}

whorl::json::Result<ConfigTables> read_config_tables_object(whorl::json::Reader& r) {
    ConfigTables out;
    // Which tables have been read; a table is only ever read once.
    std::bitset<kConfigTableCount> seen;
    const auto& fields = config::tables_schema().fields;
    for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(std::move(key).error());
        if (!key->has_value()) break;
        const std::size_t i = config_cache_fields(**key);
        if (i == kConfigTableCount) {
            // Not a table: whatever it holds is never read, so its depth
            // does not count against the tables'.
            if (auto ok = r.skip_value_unbounded(); !ok)
                return std::unexpected(std::move(ok).error());
            continue;
        }
        if (seen.test(i))
            return std::unexpected(r.error(fmt::format("duplicate field `{}`", fields[i].key)));
        seen.set(i);
        if (auto ok = fields[i].read(r, &out); !ok) return std::unexpected(std::move(ok).error());
    }
    if (seen.all()) return out;
    std::size_t first = 0;
    while (seen.test(first)) ++first;
    // At the closing brace, just consumed.
    return std::unexpected(
        r.error_at(r.offset() - 1, fmt::format("missing field `{}`", fields[first].key)));
}

whorl::json::Result<ConfigTables> config_tables_read_seq(whorl::json::Reader& r) {
    ConfigTables out;
    const auto& schema = config::tables_schema();
    for (std::size_t i = 0; i < kConfigTableCount; ++i) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) {
            return std::unexpected(r.error_at(
                r.offset() - 1, fmt::format("invalid length {}, expected {} with {} elements", i,
                                            schema.expected, kConfigTableCount)));
        }
        if (auto ok = schema.fields[i].read(r, &out); !ok)
            return std::unexpected(std::move(ok).error());
    }
    return out;
}

whorl::json::Result<ConfigTables> config_tables_read(whorl::json::Reader& r) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    switch (*kind) {
        case whorl::json::Kind::Object: {
            if (auto ok = r.begin_object(); !ok) return std::unexpected(std::move(ok).error());
            // The object's end is read with its last member.
            return read_config_tables_object(r);
        }
        case whorl::json::Kind::Array: {
            if (auto ok = r.begin_array(); !ok) return std::unexpected(std::move(ok).error());
            auto tables = config_tables_read_seq(r);
            if (!tables) return tables;
            // After the last table only the closing bracket may follow.
            if (auto ok = config::close_fixed_array(r); !ok)
                return std::unexpected(std::move(ok).error());
            return tables;
        }
        default:
            break;
    }
    return std::unexpected(r.type_error(config::tables_schema().expected));
}

// ---------------------------------------------------------------------------
// Loading (declared in config_load.hpp; here so that the row headers are
// compiled once for both)
namespace {

namespace fs = std::filesystem;
constexpr whorl::Logger log{"gs_sim::config_tables"};

}  // namespace

whorl::json::Result<ConfigTables> parse_config_tables(std::string_view text) {
    return config::read_text<ConfigTables>(text);
}

std::expected<ConfigTables, ConfigLoadError> load_config_tables(const fs::path& root) {
    const fs::path path = root / fs::path(kConfigCacheFile);
    // One read tells a missing cache from one that is there and cannot be
    // read (a folder without permission, a FIFO, a file far too large).
    auto bytes = data_root::read_data_file(path, data_root::kCacheKind);
    if (!bytes && bytes.error().missing) {
        ConfigLoadError missing{
            ConfigLoadError::Kind::Missing,
            fmt::format("config cache {} missing (run `gs_pipeline config`)", path.string())};
        log.debug("{}", missing.message);
        return std::unexpected(std::move(missing));
    }
    if (!bytes) {
        ConfigLoadError unreadable{
            ConfigLoadError::Kind::Unreadable,
            fmt::format("config cache {} cannot be read: {}", path.string(), bytes.error().reason)};
        log.warn("{}", unreadable.message);
        return std::unexpected(std::move(unreadable));
    }
    auto tables = parse_config_tables(*bytes);
    if (!tables) {
        ConfigLoadError corrupt{ConfigLoadError::Kind::Corrupt,
                                fmt::format("config cache {} is corrupt, no configuration tables "
                                            "loaded: {}",
                                            path.string(), tables.error().text())};
        log.warn("{}", corrupt.message);
        return std::unexpected(std::move(corrupt));
    }
    return std::move(*tables);
}

}  // namespace gs_sim
