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
#include <map>
#include <optional>
#include <variant>
#include <string>
#include <string_view>
#include <utility>
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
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

// A node's properties, decoded once when the library is built so that no
// tick reads JSON: each value as its JSON kind gives it (0 anything else,
// 1 a truth value, 2 an integer that fits 64 signed bits, 3 any other number,
// 4 a text, 5 an array of texts), sorted by name.
using BtPropValue =
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::string>>;
// `value` is the file's props kept whole, whatever their kind.
struct BtProps {
    std::vector<std::pair<std::string, BtPropValue>> entries;
    whorl::json::Document value;
    const BtPropValue* find(std::string_view name) const;
    bool empty() const { return entries.empty(); }
};
BtProps bt_props_from_json(const whorl::json::Document& props);

struct BtNode {
    std::string class_name;
    std::string name;
    std::string tree;
    std::vector<BtChild> children;
    std::vector<std::uint32_t> services;
    BtProps props;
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

// The trees whose links close a loop of activations (a node that lists
// itself, or a node that runs it, as a child), once per tree, in tree name
// order: "tree BT_X: node 3 lists node 0 of BT_X, which runs it, as a child".
std::vector<std::string> bt_loops(const BtLibrary& lib);

// Reads, parses and builds the file under `root`; a warn line names each
// tree that loops (`bt_loops`).
whorl::Result<BtLibrary> bt_load_trees(const AssetRoot& root);

// The build's map of (tree name, node number) to node id.
using BtPairMap = std::map<std::pair<std::string, std::uint32_t>, std::uint32_t, std::less<>>;
// The id of the pair, or "<tree>: missing node <number>".
whorl::Result<std::uint32_t> bt_lookup_pair_id(const BtPairMap& pairs, const std::string& tree,
                                               std::uint32_t number);
// The ids of a "decorators" or "services" array (none when absent), or the
// first lookup's message.
whorl::Result<std::vector<std::uint32_t>> bt_collect_node_ids(const BtPairMap& pairs,
                                                              const std::string& tree,
                                                              const whorl::json::Document* list);

// The ops of a child link: cannot fail.
std::vector<DecoratorOp> bt_read_decorator_ops(const whorl::json::Document& ops);

// ---------------------------------------------------------------- blackboard

// One blackboard value; the variant's index is its tag (0 Bool .. 4 Object).
using BbValue = std::variant<bool, std::int64_t, float, glm::vec3, SimId>;
// Key -> value, keys compared as bytes, iterated in key order. A monster
// holds a score of keys and reads them many times a tick, so they sit in one
// flat list rather than a heap node apiece, which a crowd's ticks would walk
// through the cache one by one. A key's text is kept once per process (the
// trees and the game name a few dozen), and an entry holds a view of it: a
// look-up compares lengths first, then the bytes of that one shared copy.
class Blackboard {
public:
    using Entry = std::pair<std::string_view, BbValue>;

    const BbValue* find(std::string_view key) const;
    BbValue* find(std::string_view key) {
        return const_cast<BbValue*>(static_cast<const Blackboard&>(*this).find(key));
    }
    // Sets a key's value, adding the key in its place if it is new.
    void set(std::string_view key, const BbValue& value);
    // Removes a key; a missing key is no change.
    void erase(std::string_view key);

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

std::optional<BbValue> blackboard_get(const Blackboard& bb, std::string_view key);
bool blackboard_bool(const Blackboard& bb, std::string_view key);          // false unless a Bool
std::int64_t blackboard_int(const Blackboard& bb, std::string_view key);   // 0 unless an Int
std::optional<float> blackboard_number(const Blackboard& bb, std::string_view key);  // Float or Int
std::optional<SimId> blackboard_object(const Blackboard& bb, std::string_view key);
void blackboard_set(Blackboard& bb, std::string_view key, BbValue value);
// Clears a key; a missing key is no change.
void blackboard_remove(Blackboard& bb, std::string_view key);
// Whether a value counts as set: a Bool its own value, numbers when not 0,
// locations and objects always; an absent key is not set.
bool blackboard_is_set(const Blackboard& bb, std::string_view key);

// ---------------------------------------------------------------- node helpers

std::optional<float> bt_prop_f32(const BtNode& node, std::string_view name);
std::optional<std::int64_t> bt_prop_i64(const BtNode& node, std::string_view name);
std::optional<std::string_view> bt_prop_str(const BtNode& node, std::string_view name);
std::optional<bool> bt_prop_bool(const BtNode& node, std::string_view name);
// An array whose every element is a text.
const std::vector<std::string>* bt_prop_texts(const BtNode& node, std::string_view name);

// Evaluates the sub-expression at `pos` and moves `pos` past it. Operands
// beyond the list's end count as true; a test of a result that is not there
// is true.
bool bt_eval_decorator_ops(std::span<const DecoratorOp> ops, std::size_t& pos,
                           std::span<const bool> results);

// The decorators (ids, in order) whose "FlowAbortMode" is 2 or 3: they are
// re-tested while their child runs.
std::vector<std::uint32_t> bt_self_abort_decorators(std::span<const std::uint32_t> decorators,
                                                    const BtLibrary& lib);

// The built-in "BTDecorator_Blackboard" test, before "bInverseCondition".
bool bt_blackboard_decorator(const BtNode& node, const Blackboard& bb);

// The trees of the active frames' nodes, in frame order, runs of one name
// given once.
std::vector<std::string_view> bt_active_tree_names(std::span<const std::uint32_t> frame_nodes,
                                                   const BtLibrary& lib);
bool bt_names_contain(std::string_view name, std::span<const std::string_view> names);

// The process's library, or null when it could not be built; the first call
// loads it from the data root (and logs a failure once).
const BtLibrary* bt_trees();

}  // namespace gs_sim
