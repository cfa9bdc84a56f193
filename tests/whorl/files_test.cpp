#include "whorl/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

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

}  // namespace
