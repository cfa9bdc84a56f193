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
// Missing parent folders are created first. A write past the process's file
// size limit fails with "File too large" like one to a full disk, once the
// program ignores SIGXFSZ (which it does at start) instead of being killed.
//
// `read_file_limited` is the one read of a whole file from outside (data files,
// assets, fonts, saves): it opens without waiting (a FIFO would block `open`
// for ever), reads only a regular file (a link to /dev/zero would never end),
// refuses a file larger than its limit before reading a byte, and tells a
// missing file from one that is there but unusable ("Permission denied", "Is a
// directory", "not a regular file (a FIFO)"):
//
//   auto bytes = whorl::read_file_limited(path, 16 << 20, "a save file");
//   if (!bytes && !bytes.error().missing) log.warn("{}", bytes.error().describe(path));
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "whorl/error.hpp"

namespace whorl {

struct FileReadFailure {
    // No such file (or a path through something that is not a folder): the
    // file was never there, as opposed to there and unusable.
    bool missing = false;
    // The system's own error text, or why the file was refused: "not a
    // regular file (a FIFO)", "2147483648 bytes, more than the 1024 MiB
    // allowed for the configuration cache".
    std::string reason;

    // "<path>: <reason>".
    std::string describe(const std::filesystem::path& path) const;
};

// The whole regular file at `path`, at most `max_bytes` long (`what` names the
// kind of file in the refusal). Symbolic links are followed. A file that
// shrinks while it is read is read as it now is; one that grows, up to the
// size it had when opened.
std::expected<std::string, FileReadFailure> read_file_limited(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes,
                                                              std::string_view what);

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Removes the "<name>.tmp" that a write killed before its rename left beside
// `path` (a regular file only). Called when the program starts using the file,
// before any write of its own can be under way. True when one was removed.
bool remove_stale_temporary(const std::filesystem::path& path);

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
