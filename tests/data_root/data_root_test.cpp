#include "data_root/data_root.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/unprivileged.hpp"

namespace fs = std::filesystem;
using data_root::FolderIndex;
using data_root::resolve_data_root;
using data_root::safe_segments;

namespace {

// A scratch folder, removed at the end of the test.
class Scratch {
public:
    Scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs at once (two builds' suites on one
        // machine) out of each other's folder; a death test's child, which
        // ends without clearing up, takes its parent's.
        const pid_t run = ::testing::internal::InDeathTestChild() ? ::getppid() : ::getpid();
        dir_ = fs::temp_directory_path() / (std::string("gs_data_root_") + info->test_suite_name() + "_" +
                                            info->name() + "_" + std::to_string(run));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        dir_ = fs::canonical(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path mkdir(const std::string& rel) const {
        fs::create_directories(dir_ / rel);
        return dir_ / rel;
    }
    fs::path touch(const std::string& rel) const {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel) << "x";
        return dir_ / rel;
    }

private:
    fs::path dir_;
};

// Runs `f` with the working directory set to `dir`.
template <class F>
void in_directory(const fs::path& dir, F&& f) {
    fs::path before = fs::current_path();
    fs::current_path(dir);
    f();
    fs::current_path(before);
}

TEST(ResolveDataRoot, CandidatesInOrderAndSkipped) {
    auto all =
        data_root::data_root_candidates(std::string("/env"), fs::path("/opt/gs/gloomspindle"));
    EXPECT_EQ(all, (std::vector<fs::path>{"/env", "/opt/gs/_data", "_data"}));
    // An unset variable and an unknown executable are skipped; an empty value is kept.
    EXPECT_EQ(data_root::data_root_candidates(std::nullopt, std::nullopt),
              (std::vector<fs::path>{"_data"}));
    EXPECT_EQ(data_root::data_root_candidates(std::string(), fs::path("gloomspindle")),
              (std::vector<fs::path>{"", "_data"}));
}

TEST(ResolveDataRoot, VariableWinsOverFolderBesideExecutable) {
    Scratch s;
    fs::path env = s.mkdir("elsewhere");
    s.mkdir("bin/_data");
    EXPECT_EQ(resolve_data_root(env.string(), s.dir() / "bin/gloomspindle"), env);
}

TEST(ResolveDataRoot, MissingOrFileVariableFallsThrough) {
    Scratch s;
    fs::path beside = s.mkdir("bin/_data");
    fs::path file = s.touch("a_file");
    for (const std::string& env : {(s.dir() / "missing").string(), file.string(), std::string()}) {
        EXPECT_EQ(resolve_data_root(env, s.dir() / "bin/gloomspindle"), beside) << env;
    }
}

TEST(ResolveDataRoot, BesideExecutableWinsOverWorkingDirectory) {
    Scratch s;
    fs::path beside = s.mkdir("bin/_data");
    s.mkdir("cwd/_data");
    in_directory(s.dir() / "cwd", [&] {
        EXPECT_EQ(resolve_data_root(std::nullopt, s.dir() / "bin/gloomspindle"), beside);
        // Without the executable's folder, the working directory's one is taken, canonical.
        EXPECT_EQ(resolve_data_root(std::nullopt, std::nullopt), s.dir() / "cwd/_data");
    });
}

TEST(ResolveDataRoot, NothingFoundGivesRelativeDefault) {
    Scratch s;
    in_directory(s.dir(), [&] {
        EXPECT_EQ(resolve_data_root(std::string("nope"), s.dir() / "bin/gloomspindle"),
                  fs::path("_data"));
    });
}

TEST(ResolveDataRoot, LinkToFolderCountsAndIsResolved) {
    Scratch s;
    fs::path real = s.mkdir("real");
    fs::create_directory_symlink(real, s.dir() / "link");
    EXPECT_EQ(resolve_data_root((s.dir() / "link").string(), std::nullopt), real);
}

TEST(DataRoot, SameValueFromConcurrentFirstCalls) {
    std::vector<const fs::path*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = &data_root::data_root(); });
    }
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
}

// data_path shows the root's bytes that are not well-formed UTF-8 as U+FFFD,
// one for each byte, and keeps the well-formed ones. The root is computed once
// per process, so the check runs in a fresh one.
TEST(DataPath, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Scratch s;
    // Latin-1, an overlong "/", an encoded surrogate, a code point past
    // U+10FFFF, a cut sequence, then a well-formed "é".
    const std::string name =
        "a\xE9" "b\xC0\xAF" "c\xED\xA0\x80" "d\xF4\x90\x80\x80" "e\xE2\x82" "f\xC3\xA9";
    const std::string shown = "a\uFFFD" "b\uFFFD\uFFFD" "c\uFFFD\uFFFD\uFFFD"
                              "d\uFFFD\uFFFD\uFFFD\uFFFD" "e\uFFFD\uFFFD" "f\u00E9";
    const fs::path odd = s.mkdir(name);
    const std::string base = s.dir().string();  // plain ASCII under the temp folder
    EXPECT_EXIT(
        {
            ::setenv(data_root::kDataEnvVar, odd.c_str(), 1);
            const bool ok = data_root::data_root() == odd &&
                            data_root::data_path("") == base + "/" + shown &&
                            data_root::data_path("save/profile.json") ==
                                base + "/" + shown + "/save/profile.json";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SafeSegments, Table) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view path;
        std::optional<std::vector<std::string>> want;
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {"assets/Models/a.glb", V{"assets", "Models", "a.glb"}},
        {"json\\loose\\x.json", V{"json", "loose", "x.json"}},
        {"./a//b/", V{"a", "b"}},
        {"", V{}},
        {"a..b/c", V{"a..b", "c"}},
        {"..", std::nullopt},
        {"a/../b", std::nullopt},
        {"a\\..\\b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\server\\share", std::nullopt},
        {"C:/Windows", std::nullopt},
        {"c:evil", std::nullopt},
        {"a/D:/b", std::nullopt},
        // The system would stop at a NUL and open a shorter path.
        {"F/BP_1\0junk"sv, std::nullopt},
        {"\0"sv, std::nullopt},
        // Names that are not well-formed UTF-8 cannot come from the extraction.
        {"caf\xC3\xA9/\xF0\x9F\x90\x89.json", V{"caf\xC3\xA9", "\xF0\x9F\x90\x89.json"}},
        {"a/\xC0\xAF", std::nullopt},          // overlong "/"
        {"a/\xE0\x80\xAF", std::nullopt},      // overlong, three bytes
        {"a/\xED\xA0\x80", std::nullopt},      // an encoded surrogate
        {"a/\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"a/\xF5\x80\x80\x80", std::nullopt},  // lead byte above F4
        {"a/\xFF", std::nullopt},
        {"a/\x80", std::nullopt},  // a lone continuation byte
        {"a/\xC3", std::nullopt},  // cut off
    };
    for (const auto& c : cases) EXPECT_EQ(safe_segments(c.path), c.want) << c.path;
}

TEST(FolderIndex, ExactThenCaseInsensitive) {
    Scratch s;
    s.touch("Assets/Models/Goblin.GLB");
    s.touch("assets_lower/x.json");
    s.touch("Zone/Maze.json");  // the last letter folds too
    FolderIndex index;
    EXPECT_EQ(index.resolve_under(s.dir(), "zONE/mAZE.JSON"), s.dir() / "Zone/Maze.json");
    EXPECT_EQ(index.resolve_under(s.dir(), "Assets/Models/Goblin.GLB"),
              s.dir() / "Assets/Models/Goblin.GLB");
    EXPECT_EQ(index.resolve_under(s.dir(), "assets\\models/goblin.glb"),
              s.dir() / "Assets/Models/Goblin.GLB");
    EXPECT_EQ(index.resolve_under(s.dir(), "assets/models/troll.glb"), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), "ASSETS/../assets_lower/x.json"), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), "/assets_lower/x.json"), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), ""), s.dir());
}

TEST(FolderIndex, IndexIsBuiltOncePerFolder) {
    Scratch s;
    s.touch("Dir/One.txt");
    FolderIndex index;
    EXPECT_TRUE(index.resolve_under(s.dir(), "dir/one.txt"));
    // A file added later is not seen through the cached index (only exactly).
    s.touch("Dir/Two.txt");
    EXPECT_EQ(index.resolve_under(s.dir(), "dir/two.txt"), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), "Dir/Two.txt"), s.dir() / "Dir/Two.txt");
}

TEST(FolderIndex, CaseTwinsResolveToFirstInByteOrder) {
    Scratch s;
    s.touch("f/abc.txt");
    s.touch("f/ABC.txt");
    FolderIndex index;
    EXPECT_EQ(index.resolve_under(s.dir(), "f/Abc.txt"), s.dir() / "f/ABC.txt");
}

TEST(FolderIndex, ANulCutsNoPathShort) {
    Scratch s;
    s.touch("F/BP_1");
    FolderIndex index;
    EXPECT_EQ(index.resolve_under(s.dir(), std::string_view("F/BP_1\0junk", 11)), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), std::string_view("f/bp_1\0", 7)), std::nullopt);
    EXPECT_EQ(index.resolve_under(s.dir(), "F/BP_1"), s.dir() / "F/BP_1");
}

TEST(FolderIndex, AFolderWithoutPermissionGivesTheSystemsError) {
    Scratch s;
    fs::permissions(s.dir(), fs::perms::all);
    s.touch("Locked/x.json");
    fs::permissions(s.dir() / "Locked", fs::perms::none);
    FolderIndex index;
    const std::string seen = support::run_unprivileged([&] {
        std::string out;
        for (const char* path : {"Locked/x.json", "locked/X.json", "Missing/x.json"}) {
            auto r = index.locate_under(s.dir(), path);
            out += r ? "found" : r.error().message();
            out += "|";
        }
        return out;
    });
    fs::permissions(s.dir() / "Locked", fs::perms::owner_all);
    EXPECT_EQ(seen, "Permission denied|Permission denied|No such file or directory|");
}

// A folder that may be passed through but not listed: a file in it is reached
// by its exact name, another spelling cannot be looked for and says why, and
// its listing reads as empty. The failed listing is not kept: once the folder
// may be read, the other spelling is found.
TEST(FolderIndex, AnUnlistableFolderIsReachedOnlyByExactNames) {
    Scratch s;
    fs::permissions(s.dir(), fs::perms::all);
    s.touch("Unlisted/Name.json");
    const fs::path folder = s.dir() / "Unlisted";
    fs::permissions(folder, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    // The child that gives up root owns the folder, so it can open it up itself.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), support::kNobody, support::kNobody), 0);
    }
    FolderIndex index;
    const std::string seen = support::run_unprivileged([&] {
        std::string out;
        const auto answer = [&](const char* path) {
            auto r = index.locate_under(s.dir(), path);
            out += (r ? r->lexically_relative(s.dir()).string() : r.error().message()) + "|";
        };
        const auto listed = [&] { out += std::to_string(data_root::sorted_entries(folder).size()) + "|"; };
        answer("Unlisted/Name.json");
        answer("unlisted/name.json");
        listed();
        fs::permissions(folder, fs::perms::owner_all);
        answer("unlisted/name.json");
        listed();
        return out;
    });
    EXPECT_EQ(seen, "Unlisted/Name.json|Permission denied|0|Unlisted/Name.json|1|");
}

TEST(SortedEntries, SortedByNameAndEmptyWhenUnreadable) {
    Scratch s;
    for (const char* n : {"b", "a", "C", "aa"}) s.touch(std::string("d/") + n);
    std::vector<std::string> names;
    for (const auto& e : data_root::sorted_entries(s.dir() / "d"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "aa", "b"}));
    EXPECT_TRUE(data_root::sorted_entries(s.dir() / "missing").empty());
}

}  // namespace
