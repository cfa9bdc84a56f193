// The simulation library's folders are its architecture: every module lives in
// the folder of its subsystem, and the folders include each other one way
// only; and no library under src/ holds or includes demo content. These tests
// read the sources and hold that shape, so a new include that turns the graph
// into a circle fails here rather than in a review.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sim_root() { return fs::path(GS_SOURCE_DIR) / "src/gs_sim"; }

// The base layers in their order; every other folder is a gameplay folder,
// above all three, except the tick's wiring, which sees every gameplay folder.
int rank_of(const std::string& folder) {
    if (folder == "config") return 0;
    if (folder == "core") return 1;
    if (folder == "readers") return 2;
    if (folder == "tick") return 4;
    return 3;
}

// The gameplay folders and the gameplay folders each may include: the one-way
// graph that docs/architecture.md draws. Where a lower folder needs a higher
// one, it calls through a hook record it owns (`CombatHooks`, `ItemHooks`,
// `MapHooks`), which the tick's wiring fills; it never includes the higher
// folder. A new gameplay folder gets its line here with its place in the graph.
const std::map<std::string, std::set<std::string>>& gameplay_includes() {
    static const std::map<std::string, std::set<std::string>> graph = {
        {"items", {}},
        {"combat", {"items"}},
        {"maps", {"items"}},
        {"weapons", {"combat", "items"}},
        {"skills", {"combat", "items", "weapons"}},
        {"monsters", {"combat", "items", "maps", "weapons"}},
        {"features", {"combat", "items", "maps", "skills"}},
    };
    return graph;
}

struct Include {
    fs::path file;
    std::string target;  // what follows the quote
};

// Every quoted include of every source file, keyed by the file's folder.
std::map<std::string, std::vector<Include>> includes_by_folder() {
    std::map<std::string, std::vector<Include>> out;
    static const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(sim_root())) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".hpp" && ext != ".cpp") continue;
        const std::string folder =
            fs::relative(entry.path(), sim_root()).begin()->string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        auto& list = out[folder];
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, include_line)) list.push_back({entry.path(), m[1]});
        }
    }
    return out;
}

// The folder of a "gs_sim/<folder>/..." include, or empty.
std::string sim_folder_of(const std::string& target) {
    static const std::string prefix = "gs_sim/";
    if (!target.starts_with(prefix)) return {};
    auto rest = target.substr(prefix.size());
    auto slash = rest.find('/');
    return slash == std::string::npos ? std::string() : rest.substr(0, slash);
}

TEST(SimLayout, EveryModuleLivesInASubsystemFolder) {
    for (const auto& entry : fs::directory_iterator(sim_root())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " sits at the top of src/gs_sim";
    }
}

TEST(SimLayout, IncludesGoDownTheLayersAndNeverToPresentation) {
    for (const auto& [folder, list] : includes_by_folder()) {
        for (const auto& inc : list) {
            EXPECT_FALSE(inc.target.starts_with("gs_client/") || inc.target.starts_with("gs_game/") ||
                         inc.target.starts_with("whorl/gfx/") || inc.target.starts_with("whorl/audio/"))
                << inc.file << " includes " << inc.target;
            EXPECT_FALSE(inc.target.starts_with("gs_sim/") && sim_folder_of(inc.target).empty())
                << inc.file << " includes " << inc.target << " outside the folders";
            const auto to = sim_folder_of(inc.target);
            if (to.empty() || to == folder) continue;
            // Down the base layers; gameplay folders may also use each other
            // (the cycle test below keeps that one way).
            const bool down = rank_of(to) < rank_of(folder);
            const bool between_gameplay = rank_of(to) == 3 && rank_of(folder) == 3;
            EXPECT_TRUE(down || between_gameplay)
                << inc.file << " (" << folder << ") includes " << inc.target << " (" << to << ")";
        }
    }
}

TEST(SimLayout, GameplayFoldersIncludeOnlyTheirPlaceInTheGraph) {
    const auto& graph = gameplay_includes();
    for (const auto& [folder, list] : includes_by_folder()) {
        if (rank_of(folder) != 3) continue;
        const auto allowed = graph.find(folder);
        ASSERT_NE(allowed, graph.end())
            << "gameplay folder " << folder << " has no place in the graph";
        for (const auto& inc : list) {
            const auto to = sim_folder_of(inc.target);
            if (to.empty() || to == folder || rank_of(to) != 3) continue;
            EXPECT_TRUE(allowed->second.contains(to))
                << inc.file << " (" << folder << ") includes " << inc.target
                << ": call the higher folder through a hook record instead";
        }
    }
}

TEST(SimLayout, NoStandInFiles) {
    for (const auto& entry : fs::recursive_directory_iterator(sim_root())) {
        EXPECT_NE(entry.path().stem(), "pending") << entry.path() << " is a file of stand-ins";
    }
}

TEST(SimLayout, FolderGraphHasNoCycle) {
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [folder, list] : includes_by_folder()) {
        for (const auto& inc : list) {
            const auto to = sim_folder_of(inc.target);
            if (!to.empty() && to != folder) edges[folder].insert(to);
        }
    }
    // Depth-first walk; a folder met again while still on the path closes a circle.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& f) {
        state[f] = 1;
        path.push_back(f);
        for (const auto& to : edges[f]) {
            if (state[to] == 1) {
                std::string circle;
                for (const auto& p : path) circle += p + " -> ";
                ADD_FAILURE() << "folder circle: " << circle << to;
            } else if (state[to] == 0) {
                visit(to);
            }
        }
        path.pop_back();
        state[f] = 2;
    };
    for (const auto& [folder, _] : edges) {
        if (state[folder] == 0) visit(folder);
    }
}

// The product's sources, every library under src/.
std::vector<fs::path> product_sources() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(GS_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".hpp" || ext == ".cpp")) out.push_back(entry.path());
    }
    return out;
}

// The demo data root's content is the demo tool's (tools/demo_data/), not the
// product's: the libraries under src/ neither hold a demo unit nor reach into
// tools/, so the game never carries the demo writers and the demo writers can
// change without touching the game.
TEST(SourceLayout, ProductCodeHoldsNoDemoContent) {
    const fs::path tools = fs::path(GS_SOURCE_DIR) / "tools";
    static const std::regex include_line(R"re(^\s*#\s*include\s+[<"]([^">]+)[">])re");
    static const std::regex demo_namespace(R"re(\bgs_demo\b)re");
    const auto sources = product_sources();
    ASSERT_FALSE(sources.empty());
    for (const auto& file : sources) {
        EXPECT_FALSE(file.stem().string().starts_with("demo_")) << file << " is demo content under src/";
        std::ifstream in(file);
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (line.find('#') != std::string::npos && std::regex_search(line, m, include_line)) {
                const std::string target = m[1];
                EXPECT_FALSE(target.starts_with("tools/") || target.find("../") != std::string::npos ||
                             fs::exists(tools / target))
                    << file << " includes " << target << " from tools/";
            }
            EXPECT_FALSE(line.find("gs_demo") != std::string::npos && std::regex_search(line, demo_namespace)) << file << " names the demo writers: " << line;
        }
    }
}

}  // namespace
