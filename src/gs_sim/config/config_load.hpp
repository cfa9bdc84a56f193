#pragma once
// Loading the configuration cache, `cache/config/tables.json` under the data
// root, into the root record (config_tables.hpp). The whole file is read into
// memory and the record is read from its bytes in one pass, with no document
// tree in between; only whitespace may follow the record. Any error anywhere
// gives no tables at all.
//
// Light on purpose: callers that only pass the result on need not include the
// row headers.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "whorl/json_reader.hpp"

namespace gs_sim {

struct ConfigTables;

inline constexpr std::string_view kConfigCacheFile = "cache/config/tables.json";

struct ConfigLoadError {
    enum class Kind : std::uint8_t {
        Missing,     // no such file: the cache has not been made
        Unreadable,  // the path exists but cannot be read (a folder, no permission)
        Corrupt,     // the bytes are not a valid cache
    };
    Kind kind = Kind::Missing;
    // "config cache <path> missing (run `gs_pipeline config`)"; for a corrupt
    // cache "config cache <path> is corrupt, no configuration tables loaded:
    // <error> at line L column C".
    std::string message;
};

// The record read from `text`, a whole cache file.
whorl::json::Result<ConfigTables> parse_config_tables(std::string_view text);

// Reads the cache under `root`; a pure function of the files there, read
// afresh on every call. A missing cache logs a debug line only: the caller
// says what running without tables means. An unreadable or corrupt one logs
// one warn line with the message (a corrupt one naming the reader's error with
// line and column).
std::expected<ConfigTables, ConfigLoadError> load_config_tables(const std::filesystem::path& root);

}  // namespace gs_sim
