#pragma once
// The small synthetic data root under tests/gs_sim/fixtures/asset_root, and a
// scratch data root in a temp folder for tests that write their own files.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "data_root/data_root.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/log.hpp"

namespace gs_sim::testing {

inline std::filesystem::path fixture_root() {
    return std::filesystem::path(GS_SOURCE_DIR) / "tests/gs_sim/fixtures/asset_root";
}

// An asset root with its own name index, so tests do not share a cache.
struct FixtureRoot {
    std::unique_ptr<data_root::FolderIndex> index = std::make_unique<data_root::FolderIndex>();
    AssetRoot root;
    explicit FixtureRoot(std::filesystem::path path = fixture_root())
        : root{std::move(path), index.get()} {}
};

// A fresh folder under the build tree, removed with the object.
struct ScratchRoot {
    std::filesystem::path path;
    FixtureRoot fixture;
    explicit ScratchRoot(std::string_view name) : path(make(name)), fixture(path) {}
    ~ScratchRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(std::string_view relative, std::string_view bytes) const {
        const auto file = path / std::string(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    const AssetRoot& root() const { return fixture.root; }

private:
    static std::filesystem::path make(std::string_view name) {
        // CTest runs each test in a process of its own, many at once: the
        // process id keeps two tests that pick the same name apart.
        static std::atomic<int> counter{0};
        auto p = std::filesystem::path(GS_BINARY_DIR) / "test_scratch" /
                 (std::string(name) + "_" + std::to_string(::getpid()) + "_" +
                  std::to_string(counter++));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }
};

// Collects log lines at warn level and above while alive.
struct CapturedWarnings {
    struct Line {
        whorl::LogLevel level;
        std::string target, message;
    };
    std::shared_ptr<std::vector<Line>> lines = std::make_shared<std::vector<Line>>();
    CapturedWarnings() {
        auto out = lines;
        whorl::set_log_sink(
            [out](whorl::LogLevel level, std::string_view target, std::string_view message) {
                if (level <= whorl::LogLevel::Warn)
                    out->push_back({level, std::string(target), std::string(message)});
            });
    }
    ~CapturedWarnings() { whorl::set_log_sink({}); }
};

}  // namespace gs_sim::testing
