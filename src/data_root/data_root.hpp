#pragma once
// The data root: the one folder under which the program reads everything it
// plays from and writes everything it keeps (profile, settings, benchmark
// reports, screenshots).
//
// Which folder that is gets decided once per process, on first use, from the
// candidates below; the answer never changes afterwards. Paths that come from
// the data itself are joined under the root only through `resolve_under`,
// which refuses to leave the root and forgives letter case (the data is
// extracted on a case-insensitive file system but may be read on a
// case-sensitive one).
//
// The folder src/data_root/ (the library `data_root`): finding the data root, safe paths under it
// (no `..`, NUL or ill-formed UTF-8, case-insensitive fallback), the one reader of data files and
// saves (`data_file`: the size limit per kind over `whorl::read_file_limited`), the enum name
// tables; `EXTRACTION.md` describes the layout.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace data_root {

namespace fs = std::filesystem;

// The environment variable naming the data folder.
inline constexpr const char* kDataEnvVar = "GLOOMSPINDLE_DATA";
// The default name of the data folder.
inline constexpr const char* kDefaultFolder = "_data";

// The candidate folders in the order they are tried: the variable's value when
// it is set (an empty value is kept and simply fails the directory test),
// "_data" beside the executable when its path is known and has a parent, and
// "_data" in the working directory.
std::vector<fs::path> data_root_candidates(const std::optional<std::string>& env_value,
                                           const std::optional<fs::path>& executable);

// The first candidate that is an existing directory (links followed; an error
// while reading its metadata counts as "not a directory"), else "_data";
// canonicalised when that succeeds, else as chosen. Touches nothing but the
// file system's metadata, so it can be tested without the process cache.
fs::path resolve_data_root(const std::optional<std::string>& env_value,
                           const std::optional<fs::path>& executable);

// The path of the running executable, when the platform can tell.
std::optional<fs::path> current_executable();

// The process's data root. The first call reads the environment and resolves;
// every later call, from any thread, returns the same cached path.
const fs::path& data_root();

// The data root joined with a fixed relative path of the program's own (not
// one taken from data), as text for messages: a byte that is not part of
// well-formed UTF-8 (an overlong form, an encoded surrogate, a code point past
// U+10FFFF, a cut sequence) shows as U+FFFD. An empty path gives the root.
// Files are opened through the path itself, which keeps every byte.
std::string data_path(std::string_view relative);

// A relative path taken from data, split into its segments, or nothing when it
// could leave the folder it is joined to: a ".." segment, a root ("/x",
// "\\x") or a drive letter ("C:") anywhere. Both "/" and "\\" separate
// segments; empty and "." segments are dropped. An empty path yields no
// segments (the folder itself). A path holding a NUL byte (the system would
// stop there) or bytes that are not well-formed UTF-8 (overlong forms,
// encoded surrogates, lead bytes above F4) yields nothing too.
std::optional<std::vector<std::string>> safe_segments(std::string_view relative);

// Case-insensitive lookups of names in folders, with one index per folder,
// built on the first lookup that needs it and kept for the index's lifetime.
// Safe to share between threads.
class FolderIndex {
public:
    // `root` joined with the data path `relative`: the exact path when it
    // exists, else the path whose segments match case-insensitively (ASCII),
    // else nothing. A path that could leave the root reads as missing (a debug
    // line says why).
    std::optional<fs::path> resolve_under(const fs::path& root, std::string_view relative);

    // As `resolve_under`, but says why nothing was found: "no such file" for a
    // missing or unsafe path, else the system's own error met on the way (a
    // folder without permission), so that readers can report it as it is.
    std::expected<fs::path, std::error_code> locate_under(const fs::path& root,
                                                          std::string_view relative);

private:
    // Lower-case name -> the name on disk; the first name in byte order wins
    // when several differ only by case.
    using Index = std::map<std::string, std::string>;
    std::expected<std::shared_ptr<const Index>, std::error_code> index_of(const fs::path& folder);

    mutable std::shared_mutex mutex_;
    std::map<fs::path, std::shared_ptr<const Index>> indexes_;
};

// The process-wide index used for lookups under the data root.
FolderIndex& shared_index();

// `resolve_under` of the shared index against the process's data root.
std::optional<fs::path> find(std::string_view relative);

// The entries of a folder sorted by name (byte order); empty when the folder
// cannot be read.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder);

}  // namespace data_root
