#include "data_root/data_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace data_root {

namespace {

ReadFailure system_failure(int err) {
    return ReadFailure{err == ENOENT || err == ENOTDIR, std::strerror(err)};
}

// What a non-regular file is, for the refusal.
std::string_view file_type_name(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// "1024 MiB" for whole mebibytes, else "N bytes".
std::string limit_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    return fmt::format("{} bytes", bytes);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ReadFailure::describe(const std::filesystem::path& path) const {
    return fmt::format("{}: {}", path.string(), reason);
}

std::expected<std::string, ReadFailure> read_data_file(const std::filesystem::path& path,
                                                       const FileKind& kind) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting
    // for a writer; the file's type is checked on what was opened, not on the
    // name, so nothing can be swapped in between.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(system_failure(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(system_failure(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(system_failure(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(
            ReadFailure{false, fmt::format("not a regular file ({})", file_type_name(st.st_mode))});
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kind.max_bytes) {
        return std::unexpected(
            ReadFailure{false, fmt::format("{} bytes, more than the {} allowed for {}", size,
                                           limit_text(kind.max_bytes), kind.name)});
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
        return got;
    });
    if (read_error != 0) return std::unexpected(system_failure(read_error));
    return bytes;
}

}  // namespace data_root
