#include "whorl/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

// What the next reads of this thread meet, as a disk or a network file system
// can do to them: a signal interrupting each read before it starts (EINTR),
// reads that return a part of what was asked, a failure after some reads, a
// file cut short after it was opened. A file on a local disk does none of
// this, so the test program's own `read` (below) puts it in the reader's way.
struct ReadFaults {
    int interrupts = 0;               // reads that fail with EINTR, each before a real one
    std::size_t most = 0;             // at most this many bytes per read; 0: as asked
    int error = 0;                    // the errno of the read after `reads_before_error`
    int reads_before_error = 0;
    std::optional<std::pair<fs::path, std::uintmax_t>> shrink;  // before the first read
    bool just_interrupted = false;
};
ReadFaults interrupted(int times, std::size_t most = 0) {
    ReadFaults f;
    f.interrupts = times;
    f.most = most;
    return f;
}
ReadFaults failing_after(int reads, std::size_t most = 0) {
    ReadFaults f;
    f.error = EIO;
    f.reads_before_error = reads;
    f.most = most;
    return f;
}
ReadFaults cut_to(const fs::path& file, std::uintmax_t size) {
    ReadFaults f;
    f.shrink.emplace(file, size);
    return f;
}

thread_local ReadFaults t_read_faults;
thread_local bool t_faults_armed = false;

// Arms the faults for what runs in `body` on this thread only.
template <class F>
auto with_read_faults(ReadFaults faults, F&& body) {
    t_read_faults = std::move(faults);
    t_faults_armed = true;
    auto result = body();
    t_faults_armed = false;
    return result;
}

}  // namespace

// Takes the place of the C library's `read` in this program; the other threads,
// and this one outside `with_read_faults`, read as always.
extern "C" ssize_t read(int fd, void* buf, std::size_t n) {
    if (t_faults_armed) {
        ReadFaults& f = t_read_faults;
        if (f.shrink) {
            std::error_code ec;
            fs::resize_file(f.shrink->first, f.shrink->second, ec);
            f.shrink.reset();
        }
        // An interruption, then a real read, while interruptions are left.
        if (f.interrupts > 0 && !f.just_interrupted) {
            --f.interrupts;
            f.just_interrupted = true;
            errno = EINTR;
            return -1;
        }
        f.just_interrupted = false;
        if (f.error != 0 && f.reads_before_error-- == 0) {
            errno = std::exchange(f.error, 0);
            return -1;
        }
        if (f.most != 0) n = std::min(n, f.most);
    }
    return ::syscall(SYS_read, fd, buf, n);
}

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("whorl_files_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(FolderLock, OneHolderAtATimeAndFreedWithTheValue) {
    TempDir dir;
    const fs::path folder = dir.path / "save";
    {
        auto first = whorl::FolderLock::try_lock(folder);
        EXPECT_TRUE(first.held());
        EXPECT_TRUE(fs::exists(folder / ".lock")) << "the folder is made";
        auto second = whorl::FolderLock::try_lock(folder);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.in_use());
        EXPECT_FALSE(second.error().has_value());
        auto moved = std::move(first);
        EXPECT_TRUE(moved.held());
        EXPECT_TRUE(whorl::FolderLock::try_lock(folder).in_use()) << "a move keeps the lock";
    }
    EXPECT_TRUE(whorl::FolderLock::try_lock(folder).held()) << "freed when the holder goes";
    {
        std::optional<whorl::FolderLock> kept;
        {
            auto taken = whorl::FolderLock::try_lock(folder);
            kept.emplace(std::move(taken));
        }
        EXPECT_TRUE(whorl::FolderLock::try_lock(folder).in_use())
            << "the moved-from value gives nothing up when it goes";
    }
    // A folder that cannot be made is an error, not a holder elsewhere.
    { std::ofstream(dir.path / "plain") << "x"; }
    const auto bad = whorl::FolderLock::try_lock(dir.path / "plain");
    EXPECT_FALSE(bad.held());
    EXPECT_FALSE(bad.in_use());
    EXPECT_TRUE(bad.error().has_value());
}

TEST(AtomicWrite, CreatesMissingFoldersAndReplacesTheOldFile) {
    TempDir dir;
    const auto target = dir.path / "save/deeper/profile.json";
    ASSERT_TRUE(whorl::write_file_atomic(target, "first"));
    EXPECT_EQ(slurp(target), "first");
    ASSERT_TRUE(whorl::write_file_atomic(target, std::string(100000, 'x')));
    EXPECT_EQ(slurp(target), std::string(100000, 'x'));
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    // A longer temporary left by a killed write is written over, not into.
    std::ofstream(target.string() + ".tmp") << std::string(500, 'y');
    ASSERT_TRUE(whorl::write_file_atomic(target, "short"));
    EXPECT_EQ(slurp(target), "short");
    // Readable as any file the user makes.
    const mode_t umask_before = ::umask(022);
    ASSERT_TRUE(whorl::write_file_atomic(target, "again"));
    ::umask(umask_before);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST(AtomicWrite, AFailedStepLeavesTheOldFileAndNoTemporary) {
    using whorl::AtomicWriteStep;
    const std::pair<AtomicWriteStep, std::string_view> steps[] = {
        {AtomicWriteStep::CreateFolders, "creating its folder"},
        {AtomicWriteStep::Open, "creating the temporary file"},
        {AtomicWriteStep::Write, "writing the temporary file"},
        {AtomicWriteStep::Flush, "flushing the temporary file"},
        {AtomicWriteStep::Close, "closing the temporary file"},
        {AtomicWriteStep::Rename, "renaming the temporary file over it"},
    };
    for (const auto& [step, said] : steps) {
        TempDir dir;
        const auto target = dir.path / "settings.json";
        ASSERT_TRUE(whorl::write_file_atomic(target, "old bytes"));
        auto r = whorl::detail::write_file_atomic_failing_at(target, "new bytes", step);
        ASSERT_FALSE(r) << static_cast<int>(step);
        EXPECT_EQ(slurp(target), "old bytes") << static_cast<int>(step);
        EXPECT_FALSE(fs::exists(target.string() + ".tmp")) << static_cast<int>(step);
        EXPECT_NE(r.error().message().find(target.string()), std::string::npos);
        EXPECT_NE(r.error().chain().find(said), std::string::npos) << r.error().chain();
    }
}

TEST(AtomicWrite, AFolderFlushFailureIsReportedWithTheNewFileInPlace) {
    TempDir dir;
    const auto target = dir.path / "report.json";
    auto r = whorl::detail::write_file_atomic_failing_at(target, "new",
                                                         whorl::AtomicWriteStep::FlushFolder);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().find("flushing its folder") != std::string::npos, true);
    EXPECT_EQ(slurp(target), "new");
}

TEST(AtomicWrite, AnUnwritableFolderIsAnError) {
    TempDir dir;
    const auto blocker = dir.path / "file";
    std::ofstream(blocker) << "x";
    auto r = whorl::write_file_atomic(blocker / "inside.json", "bytes");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().chain().find("creating its folder"), std::string::npos);
}

// Past the file size limit a write fails with EFBIG (the signal ignored, as
// the program does): the error says so, the old file stays, no temporary.
TEST(AtomicWrite, AWritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    TempDir dir;
    const auto target = dir.path / "profile.json";
    ASSERT_TRUE(whorl::write_file_atomic(target, "old"));
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Cut early, and cut one byte short of the end.
    for (const rlim_t limit : {rlim_t{8}, rlim_t{63}}) {
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto r = whorl::write_file_atomic(target, std::string(64, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_FALSE(r) << limit;
        EXPECT_NE(r.error().chain().find("writing the temporary file: File too large"),
                  std::string::npos)
            << r.error().chain();
        EXPECT_EQ(slurp(target), "old");
        EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    }
    std::signal(SIGXFSZ, previous);
}

// The write goes through `<name>.tmp`, the name the stale-temporary clean-up
// removes: with that name taken by a folder, the write cannot open it.
TEST(AtomicWrite, WritesThroughTheTemporaryTheCleanUpKnows) {
    TempDir dir;
    const auto target = dir.path / "settings.json";
    fs::create_directories(target.string() + ".tmp");
    auto r = whorl::write_file_atomic(target, "bytes");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find(target.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
}

TEST(AtomicWrite, AStaleTemporaryIsRemovedAndNothingElse) {
    TempDir dir;
    const auto target = dir.path / "settings.json";
    std::ofstream(target.string() + ".tmp") << "";  // a write killed before its rename
    EXPECT_TRUE(whorl::remove_stale_temporary(target));
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_FALSE(whorl::remove_stale_temporary(target));
    fs::create_directories(target.string() + ".tmp");  // not a file the program wrote
    EXPECT_FALSE(whorl::remove_stale_temporary(target));
    EXPECT_TRUE(fs::is_directory(target.string() + ".tmp"));
    // Nor is a link, even to a file.
    const auto other = dir.path / "other.json";
    std::ofstream(other) << "{}";
    const auto link = dir.path / "profile.json.tmp";
    fs::create_symlink(other, link);
    EXPECT_FALSE(whorl::remove_stale_temporary(dir.path / "profile.json"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

// A read that is interrupted or given less than it asked for goes on where it
// stopped; a read that fails is the system's error, never a shorter file; a
// file cut short after it was opened is read as it now is. The kernel's files
// (/proc) say 0 bytes and are read in chunks, under the same faults.
TEST(ReadFileLimited, InterruptedShortFailedAndShrinkingReads) {
    TempDir dir;
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
    const fs::path file = dir.path / "data.bin";
    const fs::path kernel_file = "/proc/self/cmdline";  // the same for the whole run
    const auto kernel_bytes = whorl::read_file_limited(kernel_file, 1 << 20, "a test file");
    ASSERT_TRUE(kernel_bytes && !kernel_bytes->empty());
    const std::string eio = std::strerror(EIO);
    struct Case {
        const char* what;
        fs::path path;
        ReadFaults faults;
        std::string want;        // the bytes read, or
        std::string want_error;  // the reason of the failure
    };
    const Case cases[] = {
        {"interrupted before each short read", file, interrupted(8, 1500), content, ""},
        {"interrupted once", file, interrupted(1), content, ""},
        {"failing after a part", file, failing_after(1, 4096), "", eio},
        {"failing at once", file, failing_after(0), "", eio},
        {"cut short after the open", file, cut_to(file, 4000), content.substr(0, 4000), ""},
        {"emptied after the open", file, cut_to(file, 0), "", ""},
        {"a kernel file interrupted between its chunks", kernel_file, interrupted(3, 7), *kernel_bytes, ""},
        {"a kernel file failing after a chunk", kernel_file, failing_after(1, 7), "", eio},
    };
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << content;
        const auto got = with_read_faults(
            c.faults, [&] { return whorl::read_file_limited(c.path, 1 << 20, "a test file"); });
        if (c.want_error.empty()) {
            ASSERT_TRUE(got) << c.what << ": " << got.error().reason;
            EXPECT_TRUE(*got == c.want) << c.what << ": " << got->size() << " bytes, not " << c.want.size();
        } else {
            ASSERT_FALSE(got) << c.what << ": read " << got->size() << " bytes";
            EXPECT_EQ(got.error().reason, c.want_error) << c.what;
            EXPECT_FALSE(got.error().missing) << c.what;
        }
    }
}

}  // namespace
