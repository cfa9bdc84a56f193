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
#include <optional>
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

// A lock on a folder held while the value lives, so that two processes never
// write the same files: "<folder>/.lock" is created (with the folder) and
// locked without waiting. `in_use` is set when another holder has it (another
// process, or another lock of this one); `error` when the lock file cannot be
// made or locked for another reason.
//
//   auto lock = whorl::FolderLock::try_lock(root / "save");
//   if (lock.in_use()) ...   // someone else writes there
class FolderLock {
public:
    static FolderLock try_lock(const std::filesystem::path& folder);
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();
    bool held() const { return fd_ >= 0; }
    bool in_use() const { return in_use_; }
    const std::optional<Error>& error() const { return error_; }

private:
    int fd_ = -1;
    bool in_use_ = false;
    std::optional<Error> error_;
};

namespace detail {
// As write_file_atomic, but the step `fail_at` fails as if the system had
// refused it (for tests of what a failure leaves behind).
Result<void> write_file_atomic_failing_at(const std::filesystem::path& path,
                                          std::string_view bytes, AtomicWriteStep fail_at);
}  // namespace detail

}  // namespace whorl
