/*
 * Reads whole files under a size limit, replaces files through a temporary and a rename, and takes
 * an exclusive lock on a folder. Reading opens first and judges the open descriptor, then reads by
 * the size fstat gave or, when that is 0, in chunks until the end. Writing runs its steps in the
 * order of AtomicWriteStep; a step that fails ends the write with an error that names it. System
 * calls report through errno, so the code saves it before a cleanup call can overwrite it.
 */
#include "whorl/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace whorl {

namespace {

constexpr std::string_view step_name(AtomicWriteStep step) {
    switch (step) {
        case AtomicWriteStep::CreateFolders: return "creating its folder";
        case AtomicWriteStep::Open: return "creating the temporary file";
        case AtomicWriteStep::Write: return "writing the temporary file";
        case AtomicWriteStep::Flush: return "flushing the temporary file";
        case AtomicWriteStep::Close: return "closing the temporary file";
        case AtomicWriteStep::Rename: return "renaming the temporary file over it";
        case AtomicWriteStep::FlushFolder: return "flushing its folder";
        case AtomicWriteStep::None: break;
    }
    return "";
}

// Two levels: for a.json and a failed flush, chain() gives "writing a.json: flushing the temporary
// file: " and the system's text, while plain "{}" shows only "writing a.json".
Error step_error(const std::filesystem::path& path, AtomicWriteStep step, int err) {
    return Error(fmt::format("writing {}", path.string()),
                 Error(fmt::format("{}: {}", step_name(step), std::strerror(err))));
}

}  // namespace

namespace {

// ENOTDIR counts as missing too: with a plain file at "save", "save/a.json" cannot exist.
FileReadFailure system_failure(int err) {
    return FileReadFailure{err == ENOENT || err == ENOTDIR, std::strerror(err)};
}

// What a non-regular file is, for the refusal.
std::string_view file_type_name(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// "1024 MiB" for whole mebibytes, else "N bytes".
std::string limit_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // 16777216 gives "16 MiB"; 1572864, one and a half, gives "1572864 bytes", so the text is
    // never rounded.
    if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    return fmt::format("{} bytes", bytes);
}

// Closes the descriptor on each return path of read_file_limited; a failed open leaves -1, and
// nothing is closed.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string FileReadFailure::describe(const std::filesystem::path& path) const {
    return fmt::format("{}: {}", path.string(), reason);
}

std::expected<std::string, FileReadFailure> read_file_limited(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes,
                                                              std::string_view what) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting
    // for a writer; the file's type is checked on what was opened, not on the
    // name, so nothing can be swapped in between.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(system_failure(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(system_failure(errno));
    // Opening a directory read-only succeeds, so the refusal has to be made here, with the
    // system's own text.
    if (S_ISDIR(st.st_mode)) return std::unexpected(system_failure(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(FileReadFailure{
            false, fmt::format("not a regular file ({})", file_type_name(st.st_mode))});
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) {
        return std::unexpected(FileReadFailure{
            false, fmt::format("{} bytes, more than the {} allowed for {}", size, limit_text(max_bytes), what)});
    }

    std::string bytes;
    int read_error = 0;
    // Left uninitialised before the read: a cache is tens of megabytes.
    bytes.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* data, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(file.fd, data + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                read_error = errno;
                break;
            }
            if (r == 0) break;  // shrank since it was opened
            got += static_cast<std::size_t>(r);
        }
        // The count returned becomes the string's length, so a file that shrank leaves no
        // uninitialised tail.
        return got;
    });
    if (read_error != 0) return std::unexpected(system_failure(read_error));
    if (size == 0) {
        // Files of the kernel's (/proc) say 0 bytes and hold more: read on in
        // chunks, still within the limit.
        char chunk[65536];
        for (;;) {
            const ssize_t r = ::read(file.fd, chunk, sizeof chunk);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return std::unexpected(system_failure(errno));
            if (r == 0) break;
            // Checked before appending: with a limit of 100000, one full chunk of 65536 fits and a
            // second would make 131072. An empty file ends at its first read instead.
            if (bytes.size() + static_cast<std::size_t>(r) > max_bytes) {
                return std::unexpected(FileReadFailure{
                    false, fmt::format("more than the {} allowed for {}", limit_text(max_bytes), what)});
            }
            bytes.append(chunk, static_cast<std::size_t>(r));
        }
    }
    return bytes;
}

namespace detail {

Result<void> write_file_atomic_failing_at(const std::filesystem::path& path,
                                          std::string_view bytes, AtomicWriteStep fail_at) {
    // A step that the test wants to fail is not taken and reports EIO, as a
    // failing disk would; `inject(step) || !do_step()` runs the step otherwise.
    auto inject = [&](AtomicWriteStep step) {
        // errno is set because the callers build their error from it, just as after a real failed
        // call.
        if (step != fail_at) return false;
        errno = EIO;
        return true;
    };

    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        if (inject(AtomicWriteStep::CreateFolders))
            return std::unexpected(step_error(path, AtomicWriteStep::CreateFolders, errno));
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected(step_error(path, AtomicWriteStep::CreateFolders, ec.value()));
    }

    const std::string tmp = path.string() + ".tmp";
    int fd = inject(AtomicWriteStep::Open)
                 ? -1
                 : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(step_error(path, AtomicWriteStep::Open, errno));
    // Everything after this point cleans the temporary up on failure.
    auto abandon = [&](AtomicWriteStep step) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return std::unexpected(step_error(path, step, err));
    };

    std::size_t done = 0;
    bool wrote = !inject(AtomicWriteStep::Write);
    // write may take fewer bytes than asked: of 10000, if 4096 go out, the next call starts at
    // 4096 with 5904 left.
    while (wrote && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            wrote = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!wrote) return abandon(AtomicWriteStep::Write);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on missing or partial contents.
    if (inject(AtomicWriteStep::Flush) || ::fsync(fd) != 0) return abandon(AtomicWriteStep::Flush);
    const bool closed = !inject(AtomicWriteStep::Close) && ::close(fd) == 0;
    // Keeps abandon from closing the descriptor a second time when the rename fails.
    if (closed) fd = -1;
    if (!closed) return abandon(AtomicWriteStep::Close);
    if (inject(AtomicWriteStep::Rename) || ::rename(tmp.c_str(), path.c_str()) != 0)
        return abandon(AtomicWriteStep::Rename);

    // The rename is only durable once the folder's entry is on disk too.
    const std::string dir = folder.empty() ? std::string(".") : folder.string();
    // The rename has already happened, so from here a failure returns without abandon: the target
    // holds the new bytes and no temporary remains.
    if (inject(AtomicWriteStep::FlushFolder))
        return std::unexpected(step_error(path, AtomicWriteStep::FlushFolder, errno));
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = dfd >= 0 && ::fsync(dfd) == 0;
    const int err = errno;
    if (dfd >= 0) ::close(dfd);
    if (!flushed) return std::unexpected(step_error(path, AtomicWriteStep::FlushFolder, err));
    return {};
}

}  // namespace detail

bool remove_stale_temporary(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    // Appends to the name (a.json becomes a.json.tmp) as the write does; "/=" would add a path
    // component.
    tmp += ".tmp";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link of that name stays in place, as does a
    // folder.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(tmp, ec))) return false;
    return std::filesystem::remove(tmp, ec);
}

// None matches no step that is taken, so inject stays false throughout and the real calls run.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return detail::write_file_atomic_failing_at(path, bytes, AtomicWriteStep::None);
}

FolderLock FolderLock::try_lock(const std::filesystem::path& folder) {
    FolderLock lock;
    std::error_code ec;
    // Its error is not read: if the folder is not there afterwards, the open below fails and
    // reports that.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        lock.error_ = Error(fmt::format("opening {}: {}", file.string(), std::strerror(errno)));
        return lock;
    }
    // The lock belongs to this open of the file, so a second try_lock in the same process is
    // refused too, with EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            lock.in_use_ = true;
        } else {
            lock.error_ = Error(fmt::format("locking {}: {}", file.string(), std::strerror(err)));
        }
        return lock;
    }
    lock.fd_ = fd;
    return lock;
}

// The source gives up its descriptor; if both kept it, destroying the source would release the
// lock held here.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), in_use_(other.in_use_), error_(std::move(other.error_)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace whorl
