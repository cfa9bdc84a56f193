#pragma once
// Running a piece of a test without the power to ignore file permissions.
//
// The tests may run as root, which reads any file whatever its mode, so a test
// of what a reader says about a file it may not read runs that reader in a
// child process that has given up root (it becomes the unprivileged user
// "nobody"). The child's answer comes back as text:
//
//   std::string seen = support::run_unprivileged([&] { return describe(read(path)); });
//   EXPECT_EQ(seen, "...: Permission denied");
//
// Files the child must reach need modes that let everyone through their
// folders; the folders the test locks stay owned by the test.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace support {

inline constexpr uid_t kNobody = 65534;

inline std::string run_unprivileged(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(2);
        }
        const std::string out = body();
        std::size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + sent, out.size() - sent);
            if (n <= 0) ::_exit(3);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
    return out;
}

}  // namespace support
