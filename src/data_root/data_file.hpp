#pragma once
// Reading one whole data file into memory: the one reader under every loader
// of extracted data (exports, prepared tables, the configuration cache, maps'
// binary files) and of the files under save/.
//
// Extracted data is outside input, so the file is opened without waiting
// (a FIFO would block `open` for ever), used only when it is a regular file
// (a link to /dev/zero would never end), and refused before any byte is read
// when it is larger than its kind allows. The bytes then come in one sized
// read into one buffer:
//
//   auto bytes = data_root::read_data_file(path, data_root::kExportKind);
//   if (!bytes && !bytes.error().missing) log.warn("{}", bytes.error().describe(path));
//
// Symbolic links are followed: users link data folders into the data root.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "whorl/files.hpp"

namespace data_root {

// A kind of data file and the largest size accepted for it. The limits are
// far above any real file; they only stop a broken or hostile file from
// taking all memory.
struct FileKind {
    std::string_view name;  // "the configuration cache", shown in the refusal
    std::uint64_t max_bytes = 0;
};

inline constexpr FileKind kCacheKind{"the configuration cache", std::uint64_t{1} << 30};
inline constexpr FileKind kPreparedKind{"a prepared table", std::uint64_t{256} << 20};
inline constexpr FileKind kExportKind{"one export", std::uint64_t{64} << 20};
// The profile and the settings file under save/.
inline constexpr FileKind kSaveKind{"a save file", std::uint64_t{16} << 20};

// Why a file was not read: `missing`, or there and unusable with the reason.
using ReadFailure = whorl::FileReadFailure;

// The whole regular file at `path`, at most `kind.max_bytes` long. A file that
// shrinks while it is read is read as it now is; one that grows, up to the
// size it had when opened.
std::expected<std::string, ReadFailure> read_data_file(const std::filesystem::path& path,
                                                       const FileKind& kind);

}  // namespace data_root
