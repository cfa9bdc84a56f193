#pragma once
// Writing a file so that a crash or a kill never leaves it half written.
//
// `write_file_atomic` writes the bytes to "<name>.tmp" beside the target,
// flushes them to disk, renames the temporary over the target and flushes the
// folder, so the target is at every moment either the old file or the new one.
// A failed step removes the temporary file and leaves the old file as it was;
// the error names the target and the step:
//
//   if (auto r = whorl::write_file_atomic(path, text); !r)
//       log_error("{:#}", r.error());   // "writing save/profile.json: renaming ...: ..."
//
// Missing parent folders are created first.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "whorl/error.hpp"

namespace whorl {

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The steps of an atomic write, in order; tests make one of them fail.
enum class AtomicWriteStep : std::uint8_t {
    CreateFolders,
    Open,
    Write,
    Flush,
    Close,
    Rename,
    FlushFolder,
    None,
};

namespace detail {
// As write_file_atomic, but the step `fail_at` fails as if the system had
// refused it (for tests of what a failure leaves behind).
Result<void> write_file_atomic_failing_at(const std::filesystem::path& path,
                                          std::string_view bytes, AtomicWriteStep fail_at);
}  // namespace detail

}  // namespace whorl
