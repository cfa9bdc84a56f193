#include "data_root/data_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "support/process_reads.hpp"
#include "support/unprivileged.hpp"

namespace fs = std::filesystem;
using data_root::FileKind;
using data_root::read_data_file;

namespace {

class DataFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs at once (two builds' suites on one
        // machine) out of each other's folder.
        dir_ = fs::temp_directory_path() /
               (std::string("gs_data_file_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::all);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, std::string_view bytes) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    // What reading `path` gives, as text: the bytes, or "missing: <reason>"
    // or "refused: <reason>".
    static std::string outcome(const fs::path& path, const FileKind& kind) {
        auto r = read_data_file(path, kind);
        if (r) return *r;
        return (r.error().missing ? "missing: " : "refused: ") + r.error().reason;
    }
    fs::path dir_;
};

constexpr FileKind kFour{"a tiny file", 4};

TEST_F(DataFile, ReadsRegularFilesAndLinksToThemWhole) {
    const fs::path file = write("a/x.json", "{\"a\":1}");
    fs::create_directory_symlink(dir_ / "a", dir_ / "linked");
    EXPECT_EQ(outcome(file, data_root::kExportKind), "{\"a\":1}");
    EXPECT_EQ(outcome(dir_ / "linked/x.json", data_root::kExportKind), "{\"a\":1}");
    EXPECT_EQ(outcome(write("empty", ""), data_root::kExportKind), "");
    // The limit is inclusive.
    EXPECT_EQ(outcome(write("four", "1234"), kFour), "1234");
    // A kernel file says it has 0 bytes and holds more: it is read on, within the limit.
    const std::string cmdline = outcome("/proc/self/cmdline", data_root::kExportKind);
    EXPECT_NE(cmdline.find("data_root_tests"), std::string::npos);
    const FileKind exactly{"a kernel file", cmdline.size()};
    EXPECT_EQ(outcome("/proc/self/cmdline", exactly), cmdline);
    EXPECT_EQ(outcome("/proc/self/cmdline", kFour),
              "refused: more than the 4 bytes allowed for a tiny file");
}

TEST_F(DataFile, MissingAndRefusedFilesSayWhy) {
    write("file", "x");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    fs::create_directories(dir_ / "folder");
    struct Case {
        fs::path path;
        std::string want;
    };
    const Case cases[] = {
        {dir_ / "absent", "missing: No such file or directory"},
        {dir_ / "file/below", "missing: Not a directory"},
        {dir_ / "dangling", "missing: No such file or directory"},
        {dir_ / "folder", "refused: Is a directory"},
        {dir_ / "fifo", "refused: not a regular file (a FIFO)"},
        {dir_ / "zero", "refused: not a regular file (a character device)"},
        {write("five", "12345"), "refused: 5 bytes, more than the 4 bytes allowed for a tiny file"},
    };
    for (const auto& c : cases) {
        // A FIFO must not block: the read runs aside, and a reader still
        // blocked after 30 s (a bound of a hang, which a loaded machine's
        // slow start of a thread never nears) is let go.
        auto seen = std::async(std::launch::async, [&] { return outcome(c.path, kFour); });
        if (seen.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let the blocked reader go before failing.
            const int w = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            ADD_FAILURE() << c.path << " blocked the reader";
        }
        EXPECT_EQ(seen.get(), c.want) << c.path;
    }
    EXPECT_EQ(read_data_file(dir_ / "fifo", kFour).error().describe(dir_ / "fifo"),
              (dir_ / "fifo").string() + ": not a regular file (a FIFO)");
}

TEST_F(DataFile, AHugeSparseFileIsRefusedBeforeAnyByteIsRead) {
    const fs::path cache = dir_ / "tables.json";
    std::ofstream(cache).close();
    fs::resize_file(cache, (std::uintmax_t{2} << 30) + 1);  // 2 GiB of holes
    // Counted in bytes, not timed: a loaded machine's slow second says
    // nothing of what was read.
    const support::ProcessReads before;
    EXPECT_EQ(outcome(cache, data_root::kCacheKind),
              "refused: 2147483649 bytes, more than the 1024 MiB allowed for the configuration "
              "cache");
    if (before.counted()) {  // where the kernel keeps read counts
        EXPECT_EQ(before.since().bytes, 0u);
    }
}

TEST_F(DataFile, AFileOrFolderWithoutPermissionGivesTheSystemsError) {
    const fs::path file = write("closed.json", "{}");
    fs::permissions(file, fs::perms::none);
    write("locked/inner.json", "{}");
    fs::permissions(dir_ / "locked", fs::perms::none);
    const std::string seen = support::run_unprivileged([&] {
        return outcome(file, data_root::kExportKind) + "|" +
               outcome(dir_ / "locked/inner.json", data_root::kExportKind);
    });
    EXPECT_EQ(seen, "refused: Permission denied|refused: Permission denied");
}

}  // namespace
