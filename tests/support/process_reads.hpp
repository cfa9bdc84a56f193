#pragma once
// What this process has read, as the kernel counts it (/proc/self/io): the
// bytes the read calls of all its threads returned, and how many calls
// there were. A test that a reader refuses a file without reading it, or
// reads it in one call, asks the count; a clock would only guess, and a
// loaded machine makes any reader slow.
//
//   const support::ProcessReads before;
//   load(...);
//   const auto read = before.since();
//   if (before.counted()) EXPECT_LT(read.bytes, 64u << 10);
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace support {

struct ReadCounts {
    std::uint64_t bytes = 0;  // what the read calls returned
    std::uint64_t calls = 0;
};

// The count now, taken in one read of /proc/self/io. The kernel fills the
// text before it counts that read, so the read shows in the next count as
// one call of `text_bytes` bytes.
struct ProcessReads {
    ReadCounts at;
    std::uint64_t text_bytes = 0;

    ProcessReads() {
        char text[1024] = {};
        const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) return;
        text_bytes = static_cast<std::uint64_t>(n);
        at.bytes = field(text, "rchar: ");
        at.calls = field(text, "syscr: ");
    }

    // False where the kernel keeps no count (no /proc, or a kernel built
    // without task I/O accounting); a test leaves the count's checks out there.
    bool counted() const { return text_bytes > 0; }

    // What was read from this count to a new one, the counting left out.
    ReadCounts since() const {
        const ProcessReads now;
        return {now.at.bytes - at.bytes - text_bytes, now.at.calls - at.calls - 1};
    }

private:
    static std::uint64_t field(std::string_view text, std::string_view name) {
        const auto at = text.find(name);
        if (at == std::string_view::npos) return 0;
        return std::strtoull(text.data() + at + name.size(), nullptr, 10);
    }
};

}  // namespace support
