// A display server of the test's own with a window manager on it, and what
// the server says about the program's window: where its frame (title bar and
// borders) lies. For the tests of the window's fit and place on a player's
// desktop; needs Xvfb, openbox and xwininfo (scripts/setup installs them).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace framed_display {

// What a command prints on its standard output.
inline std::string read_command(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A display server of its own, 1280 x 720 unless asked, whose window manager
// frames each window with a title bar, as a player's desktop does; both stop with it.
// In a child about to exec: closes every descriptor above the standard three
// but `kept`, so that no pipe of the test's (a death test's output) stays
// open in a server that outlives its test.
inline void keep_only(int kept) {
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != kept) ::close(fd);
}

struct FramedDisplay {
    pid_t server = -1, manager = -1;
    std::string name;
    explicit FramedDisplay(const char* screen = "1280x720x24") {
        int fds[2] = {-1, -1};
        if (::pipe(fds) != 0) return;
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            keep_only(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: else the server starts over whenever its last client
            // leaves (the look for the manager, before the manager is in),
            // and a client connecting in that moment is turned away.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        name = ":" + number;
        manager = ::fork();
        if (manager == 0) {
            keep_only(-1);
            ::setenv("DISPLAY", name.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The manager takes the screen before the program's window opens: it
        // names its check window on the root once it runs (on a loaded
        // machine that can take seconds; 30 s only bound a hang).
        const std::string ask = "xprop -display " + name + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (read_command(ask).find("window id") == std::string::npos && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~FramedDisplay() {
        for (pid_t p : {manager, server}) {
            if (p <= 0) continue;
            ::kill(p, SIGTERM);
            ::waitpid(p, nullptr, 0);
        }
    }
    FramedDisplay(const FramedDisplay&) = delete;
    FramedDisplay& operator=(const FramedDisplay&) = delete;
};

// The frame of the program's window in a tree of `xwininfo -root -tree`:
// the nearest window above the program's own in the tree,
// "0x200301 (has no name): ()  1237x720+21+0  +21+0", its size and its place
// on the screen last. Its place and size (x, y, width, height).
inline std::optional<std::array<int, 4>> frame_in(const std::string& tree) {
    const auto client = tree.find("\"Gloomspindle (offline)\"");
    if (client == std::string::npos) return std::nullopt;
    std::istringstream lines(tree.substr(0, tree.rfind('\n', client)));
    std::optional<std::array<int, 4>> frame;
    for (std::string line; std::getline(lines, line);) {
        int w = 0, h = 0, x = 0, y = 0, ax = 0, ay = 0;
        const auto paren = line.rfind(")");
        if (paren != std::string::npos &&
            std::sscanf(line.c_str() + paren + 1, " %dx%d%d%d %d%d", &w, &h, &x, &y, &ax, &ay) == 6 && w > 1 && h > 1)
            frame = std::array<int, 4>{ax, ay, w, h};
    }
    return frame;
}

// Whether `frame` lies wholly on a screen of `width` x `height`.
inline bool frame_fits(const std::optional<std::array<int, 4>>& frame, int width, int height) {
    if (!frame) return false;
    const auto [x, y, w, h] = *frame;
    return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}

}  // namespace framed_display
