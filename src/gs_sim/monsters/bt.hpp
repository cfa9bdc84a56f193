#pragma once
// The behaviour-tree library: every tree of `recovered/ai/trees.json`, linked
// into one list of nodes that refer to each other by dense ids.
//
// Ids follow one fixed order: trees in the byte order of their names, and in
// a tree its node keys in the byte order of their text ("10" before "2"). A
// RunBehavior node is linked to the root of the tree it names, so the runner
// never looks a tree up by name. The build refuses a library in which
// activating a node could reach that node again (through children or
// RunBehavior links), since its activation would never end.
//
// The library is built once per process, on the first `bt_trees()` call; a
// failed build logs one warn line and leaves the process without trees.
//
//     if (const BtLibrary* lib = bt_trees())
//         if (auto it = lib->roots.find("BT_Monster_Default"); it != lib->roots.end()) ...
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "whorl/error.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {

enum class BtNodeKind : std::uint8_t {
    Selector = 0,
    Sequence = 1,
    SimpleParallel = 2,
    RunBehavior = 3,
    Task = 4,
    Decorator = 5,
    Service = 6,
};

// One step of a child's decorator logic, in prefix order: 1 the result of
// decorator `argument`, 2 AND and 3 OR of the next `argument` terms, 4 NOT of
// the next term; any other op is true.
struct DecoratorOp {
    std::uint8_t op = 1;
    std::uint32_t argument = 0;
    bool operator==(const DecoratorOp&) const = default;
};

struct BtChild {
    std::vector<std::uint32_t> decorators;
    std::vector<DecoratorOp> ops;  // empty: every decorator must pass
    std::uint32_t node = 0;
};

struct BtNode {
    std::string class_name;
    std::string name;
    std::string tree;
    std::vector<BtChild> children;
    std::vector<std::uint32_t> services;
    whorl::json::Document props;
    std::uint32_t number = 0;  // its key in its tree
    BtNodeKind kind = BtNodeKind::Task;
};

struct BtLibrary {
    std::vector<BtNode> nodes;
    std::unordered_map<std::string, std::uint32_t> roots;  // tree name -> root id
};

inline constexpr std::string_view kBtTreesFile = "recovered/ai/trees.json";

// The kind a node class runs as.
BtNodeKind bt_node_kind(std::string_view class_name);

// Builds the library from the file's top-level value.
whorl::Result<BtLibrary> bt_build_library(const whorl::json::Document& top);

// Reads, parses and builds the file under `root`.
whorl::Result<BtLibrary> bt_load_trees(const AssetRoot& root);

// The ops of a child link: cannot fail.
std::vector<DecoratorOp> bt_read_decorator_ops(const whorl::json::Document& ops);

// The process's library, or null when it could not be built; the first call
// loads it from the data root (and logs a failure once).
const BtLibrary* bt_trees();

}  // namespace gs_sim
