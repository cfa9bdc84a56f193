#include "whorl/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

Error step_error(const std::filesystem::path& path, AtomicWriteStep step, int err) {
    return Error(fmt::format("writing {}", path.string()),
                 Error(fmt::format("{}: {}", step_name(step), std::strerror(err))));
}

}  // namespace

namespace detail {

Result<void> write_file_atomic_failing_at(const std::filesystem::path& path,
                                          std::string_view bytes, AtomicWriteStep fail_at) {
    // A step that the test wants to fail is not taken and reports EIO, as a
    // failing disk would; `inject(step) || !do_step()` runs the step otherwise.
    auto inject = [&](AtomicWriteStep step) {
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
    if (inject(AtomicWriteStep::Flush) || ::fsync(fd) != 0) return abandon(AtomicWriteStep::Flush);
    const bool closed = !inject(AtomicWriteStep::Close) && ::close(fd) == 0;
    if (closed) fd = -1;
    if (!closed) return abandon(AtomicWriteStep::Close);
    if (inject(AtomicWriteStep::Rename) || ::rename(tmp.c_str(), path.c_str()) != 0)
        return abandon(AtomicWriteStep::Rename);

    // The rename is only durable once the folder's entry is on disk too.
    const std::string dir = folder.empty() ? std::string(".") : folder.string();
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

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return detail::write_file_atomic_failing_at(path, bytes, AtomicWriteStep::None);
}

FolderLock FolderLock::try_lock(const std::filesystem::path& folder) {
    FolderLock lock;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        lock.error_ = Error(fmt::format("opening {}: {}", file.string(), std::strerror(errno)));
        return lock;
    }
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

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), in_use_(other.in_use_), error_(std::move(other.error_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        in_use_ = other.in_use_;
        error_ = std::move(other.error_);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace whorl
