/*
 * Turns the JSON tree data into one flat node library and supplies the reads that work on it:
 * blackboard values, node properties and decorator expressions. Loading runs from the asset file
 * through the JSON parser to the library builder, which gives each (tree, number) pair one index,
 * so that links between nodes, also across trees, become plain indices into a single array. A bad
 * link, key or tree name fails the whole build, while a loop of links only gives a warning. The
 * process-wide library is built on the first request and then shared, and the interned blackboard
 * key texts are shared as well, behind a mutex.
 */
#include "gs_sim/monsters/bt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

namespace {

constexpr whorl::Logger log{"gs_sim::bt"};

using Json = whorl::json::Document;
using whorl::Error;

// The unexpected value converts to whatever Result type the caller returns, so one helper serves
// functions with different results.
std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// substr clamps to the length of the text, so a text shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A node key: decimal digits after at most one "+", within 32 bits.
whorl::Result<std::uint32_t> read_key(std::string_view key) {
    // "+12" reads as 12, but "++1" fails below, because only one sign is removed and the second is
    // not a digit.
    if (!key.empty() && key.front() == '+') key.remove_prefix(1);
    if (key.empty()) return fail("cannot parse integer from empty string");
    std::uint64_t v = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap however long the key is. 4294967295 passes and 4294967296
        // fails.
        if (v > std::numeric_limits<std::uint32_t>::max())
            return fail("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(v);
}

// A node number from a link: a non-negative integer, else 0. Numbers beyond
// 32 bits name no node and fail rather than wrap onto another one.
whorl::Result<std::uint32_t> read_number(const Json* v) {
    // A missing link and one that is negative, fractional or not a number all become 0, so the
    // caller goes on to look up node 0 of its tree.
    if (v == nullptr || !v->is_number_unsigned()) return 0u;
    const std::uint64_t n = v->get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max())
        return fail("number too large to fit in target type");
    return static_cast<std::uint32_t>(n);
}

// Null stands both for a missing key and for a value that is no object, so callers can probe
// malformed data without checking its type first.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Numbers are only unique within a tree, so the tree name is part of the key. A number the tree
// lacks is an error that names both.
whorl::Result<std::uint32_t> bt_lookup_pair_id(const BtPairMap& pairs, const std::string& tree,
                                               std::uint32_t number) {
    auto it = pairs.find(std::pair{tree, number});
    if (it == pairs.end()) return fail(fmt::format("{}: missing node {}", tree, number));
    return it->second;
}

// Keeps the order of the list, which matters for decorators because the expression ops address
// them by position. An absent list is empty, while a single unknown number fails the whole call.
whorl::Result<std::vector<std::uint32_t>> bt_collect_node_ids(const BtPairMap& pairs,
                                                              const std::string& tree,
                                                              const Json* list) {
    std::vector<std::uint32_t> out;
    if (list == nullptr || !list->is_array()) return out;
    for (const Json& v : *list) {
        auto n = read_number(&v);
        if (!n) return std::unexpected(n.error());
        auto id = bt_lookup_pair_id(pairs, tree, *n);
        if (!id) return std::unexpected(id.error());
        out.push_back(*id);
    }
    return out;
}

// The match is by exact name first and by prefix after. Whatever remains is a task, including an
// empty class name and a composite other than the three named here.
BtNodeKind bt_node_kind(std::string_view c) {
    if (c == "BTTask_RunBehavior") return BtNodeKind::RunBehavior;
    if (c == "BTComposite_SimpleParallel") return BtNodeKind::SimpleParallel;
    if (c == "BTComposite_Selector") return BtNodeKind::Selector;
    if (c == "BTComposite_Sequence") return BtNodeKind::Sequence;
    // The shortest prefix tested below has four characters, so a shorter name can only be a task.
    if (c.size() < 4) return BtNodeKind::Task;
    if (starts_with(c, "BTDecorator_") || starts_with(c, "BTD_")) return BtNodeKind::Decorator;
    if (starts_with(c, "BTService_") || starts_with(c, "BTS_")) return BtNodeKind::Service;
    return BtNodeKind::Task;
}

// Gives one op per array element. A malformed element still adds a default op, so the ops after it
// keep their positions.
std::vector<DecoratorOp> bt_read_decorator_ops(const Json& ops) {
    std::vector<DecoratorOp> out;
    if (!ops.is_array()) return out;
    for (const Json& e : ops) {
        DecoratorOp op;
        if (e.is_array()) {
            if (!e.empty() && e[0].is_number_unsigned())
                op.op = static_cast<std::uint8_t>(e[0].get<std::uint64_t>() & 0xFF);
            if (e.size() > 1 && e[1].is_number_unsigned())
                op.argument = static_cast<std::uint32_t>(e[1].get<std::uint64_t>() & 0xFFFFFFFF);
        }
        out.push_back(op);
    }
    return out;
}

// Works in three passes: number every node, fill the nodes and resolve their links, then attach
// subtrees. Numbering comes first because a link may name a node that appears later in the data.
whorl::Result<BtLibrary> bt_build_library(const Json& top) {
    if (!top.is_object()) return fail("trees: not an object");
    BtPairMap pairs;
    for (const auto& [tree, body] : top.items()) {
        const Json* nodes = member(body, "nodes");
        if (nodes == nullptr || !nodes->is_object()) continue;
        for (const auto& [key, node] : nodes->items()) {
            auto n = read_key(key);
            if (!n) return std::unexpected(n.error());
            // The size before the insertion is the next free index, so ids run from 0 without gaps
            // and serve directly as positions in lib.nodes.
            const auto id = static_cast<std::uint32_t>(pairs.size());
            // "1" and "01" would be one node under two keys.
            if (!pairs.emplace(std::pair{tree, *n}, id).second)
                return fail(fmt::format("{}: node {} given twice", tree, *n));
        }
    }
    BtLibrary lib;
    lib.nodes.resize(pairs.size());
    for (const auto& [tree_key, body] : top.items()) {
        const std::string tree = tree_key;
        // Without a "root" the number is 0. The lookup that follows then demands that the tree has
        // such a node, so a tree without nodes fails the build here.
        auto root_number = read_number(member(body, "root"));
        if (!root_number) return std::unexpected(root_number.error());
        auto root = bt_lookup_pair_id(pairs, tree, *root_number);
        if (!root) return std::unexpected(root.error());
        lib.roots.emplace(tree, *root);
        const Json* nodes = member(body, "nodes");
        if (nodes == nullptr || !nodes->is_object()) continue;
        for (const auto& [key, v] : nodes->items()) {
            BtNode node;
            const Json* cls = member(v, "class");
            node.class_name = cls != nullptr && cls->is_string() ? cls->get<std::string>() : "";
            node.kind = bt_node_kind(node.class_name);
            if (const Json* children = member(v, "children"); children && children->is_array()) {
                for (const Json& link : *children) {
                    BtChild child;
                    auto decorators = bt_collect_node_ids(pairs, tree, member(link, "decorators"));
                    if (!decorators) return std::unexpected(decorators.error());
                    child.decorators = std::move(*decorators);
                    if (const Json* ops = member(link, "ops")) child.ops = bt_read_decorator_ops(*ops);
                    auto n = read_number(member(link, "node"));
                    if (!n) return std::unexpected(n.error());
                    auto id = bt_lookup_pair_id(pairs, tree, *n);
                    if (!id) return std::unexpected(id.error());
                    child.node = *id;
                    node.children.push_back(std::move(child));
                }
            }
            auto services = bt_collect_node_ids(pairs, tree, member(v, "services"));
            if (!services) return std::unexpected(services.error());
            node.services = std::move(*services);
            const Json* name = member(v, "name");
            node.name = name != nullptr && name->is_string() ? name->get<std::string>() : "";
            if (const Json* props = member(v, "props")) node.props = bt_props_from_json(*props);
            node.tree = tree;
            // Both dereferences rely on the first pass, which has already parsed this same key and
            // registered its pair.
            node.number = *read_key(key);
            const std::uint32_t self = *bt_lookup_pair_id(pairs, tree, node.number);
            lib.nodes[self] = std::move(node);
        }
    }
    // This runs only after every root is known, since a tree may run one that comes later in the
    // data.
    for (BtNode& node : lib.nodes) {
        if (node.kind != BtNodeKind::RunBehavior) continue;
        const std::string text(bt_prop_str(node, "BehaviorAsset").value_or(""));
        auto it = lib.roots.find(text);
        if (it == lib.roots.end()) return fail("RunBehavior to unknown tree " + text);
        // Replaces any children from the data with one link, without decorators or ops, to the
        // root of the named tree. From here on a subtree is followed like any other child.
        node.children = {BtChild{{}, {}, it->second}};
    }
    // Links may close a loop of activations (a child link without "node" is
    // node 0, often the root): the runner's activation cap ends such a loop
    // in the tick it is met, so the library stays whole.
    return lib;
}

// Walks depth first with its own stack, so deep trees do not use up the call stack. With A listing
// B and B listing A, the walk from A finds A still on the path when it reads B's child, and
// reports the tree of B.
std::vector<std::string> bt_loops(const BtLibrary& lib) {
    // A walk from every root, in name order, never into a node an earlier
    // walk finished: a link to a node on the walk's own path closes a loop,
    // each met once and reported once for the tree of the node that lists it.
    std::vector<std::string> names;
    for (const auto& [name, root] : lib.roots) names.push_back(name);
    std::ranges::sort(names);
    std::set<std::string, std::less<>> reported;
    std::vector<std::string> out;
    // OnPath marks the nodes between the root and the current one, and only a link to one of these
    // closes a loop. Reaching a Done node again is ordinary sharing, for example two trees that
    // run the same subtree.
    enum : std::uint8_t { Unseen, OnPath, Done };
    std::vector<std::uint8_t> state(lib.nodes.size(), Unseen);
    for (const std::string& name : names) {
        // An earlier walk may already have gone through this root as a subtree. No node is left
        // OnPath between walks, because each walk ends with an empty path.
        if (state[lib.roots.at(name)] == Done) continue;
        // (node, next child to follow)
        std::vector<std::pair<std::uint32_t, std::size_t>> path{{lib.roots.at(name), 0}};
        state[path.back().first] = OnPath;
        while (!path.empty()) {
            // These references point into path, so they must not be used after the emplace_back
            // below, which may move its elements. That is why next is advanced before the child is
            // pushed.
            auto& [at, next] = path.back();
            const BtNode& node = lib.nodes[at];
            if (next == node.children.size()) {
                state[at] = Done;
                path.pop_back();
                continue;
            }
            const std::uint32_t child = node.children[next++].node;
            // Libraries from bt_build_library hold only valid indices; the bounds check covers one
            // put together in another way.
            if (child >= lib.nodes.size() || state[child] == Done) continue;
            if (state[child] == OnPath) {
                // The set is keyed by tree name, so further loops listed by nodes of the same tree
                // add no message.
                if (reported.insert(node.tree).second) {
                    const BtNode& target = lib.nodes[child];
                    out.push_back(child == at ? fmt::format("tree {}: node {} lists itself as a child", node.tree,
                                                            node.number)
                                              : fmt::format("tree {}: node {} lists node {} of {}, which runs it, as a "
                                                            "child",
                                                            node.tree, node.number, target.number, target.tree));
                }
                continue;
            }
            state[child] = OnPath;
            path.emplace_back(child, 0);
        }
    }
    return out;
}

// Each stage has its own error text: file not found, not readable, not parseable, or rejected by
// the builder. Loops are logged and do not make the load fail.
whorl::Result<BtLibrary> bt_load_trees(const AssetRoot& root) {
    if (!root.find(kBtTreesFile))
        return fail(fmt::format("no _data/{} (tools/recon/bt_trees.py)", kBtTreesFile));
    auto bytes = root.read(kBtTreesFile, data_root::kPreparedKind);
    if (!bytes) return fail(fmt::format("{} cannot be read", kBtTreesFile));
    auto doc = whorl::json::parse_document(*bytes);
    if (!doc) return fail(fmt::format("{} is corrupt: {}", kBtTreesFile, doc.error().text()));
    auto lib = whorl::context(bt_build_library(*doc), kBtTreesFile);
    // The library stays whole: the runner's activation cap ends a loop in the
    // tick it is met. But a tree that loops is likely broken data, and its
    // monster stalls every tick it reaches the loop.
    if (lib)
        for (const std::string& loop : bt_loops(*lib))
            log.warn("{}: {}; the activation cap stops it each tick", kBtTreesFile, loop);
    return lib;
}

namespace {

// The one copy of each key's text, for the life of the process: a set's
// nodes never move, so views of its strings stay good. Only a key new to a
// blackboard comes here.
std::string_view blackboard_key_text(std::string_view key) {
    // The set is shared by every blackboard in the process, so the lookup and the insertion happen
    // under one lock. The transparent comparator lets a known key be found without building a
    // string.
    static std::mutex lock;
    static std::set<std::string, std::less<>> texts;
    const std::scoped_lock hold(lock);
    auto it = texts.find(key);
    if (it == texts.end()) it = texts.emplace(key).first;
    return *it;
}

}  // namespace

// A linear scan that compares lengths first, so most mismatches never reach the characters. Do not
// keep the pointer across a set of a new key or an erase, since either may move the entries.
const BbValue* Blackboard::find(std::string_view key) const {
    for (const Entry& e : entries_) {
        if (e.first.size() == key.size() && std::char_traits<char>::compare(e.first.data(), key.data(), key.size()) == 0)
            return &e.second;
    }
    return nullptr;
}

// A known key is overwritten in place and needs no lock. A new one goes in at its sorted position,
// so the order of entries depends on the keys and not on the order of writes: setting C, A, B
// leaves A, B, C.
void Blackboard::set(std::string_view key, const BbValue& value) {
    if (BbValue* v = find(key)) {
        *v = value;
        return;
    }
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.first < k; });
    // The entry holds a view, so it must refer to the interned text; the caller's key may be gone
    // after this call.
    entries_.insert(at, Entry{blackboard_key_text(key), value});
}

void Blackboard::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            // Erasing may invalidate the iterator, so the loop ends at once. That suffices because
            // set keeps each key unique.
            return;
        }
    }
}

// Returns a copy, which stays good when the blackboard changes afterwards.
std::optional<BbValue> blackboard_get(const Blackboard& bb, std::string_view key) {
    const BbValue* v = bb.find(key);
    if (v == nullptr) return std::nullopt;
    return *v;
}

namespace {
// Null means either that the key is absent or that it holds another type. The readers below treat
// both cases alike.
template <class T>
const T* blackboard_as(const Blackboard& bb, std::string_view key) {
    const BbValue* v = bb.find(key);
    return v == nullptr ? nullptr : std::get_if<T>(v);
}
}  // namespace

// Reads only a stored bool. An integer 1 gives false here, although blackboard_is_set calls the
// same key set.
bool blackboard_bool(const Blackboard& bb, std::string_view key) {
    const bool* v = blackboard_as<bool>(bb, key);
    return v != nullptr && *v;
}

// Does not convert: a key holding the float 2.5 reads as 0, as does an absent one. Use
// blackboard_number to accept both kinds.
std::int64_t blackboard_int(const Blackboard& bb, std::string_view key) {
    const std::int64_t* v = blackboard_as<std::int64_t>(bb, key);
    return v != nullptr ? *v : 0;
}

std::optional<float> blackboard_number(const Blackboard& bb, std::string_view key) {
    if (const float* f = blackboard_as<float>(bb, key)) return *f;
    // Whole numbers beyond 2^24 may be rounded by this conversion, since a float holds 24
    // significant bits.
    if (const std::int64_t* i = blackboard_as<std::int64_t>(bb, key)) return static_cast<float>(*i);
    return std::nullopt;
}

std::optional<SimId> blackboard_object(const Blackboard& bb, std::string_view key) {
    const SimId* v = blackboard_as<SimId>(bb, key);
    return v != nullptr ? std::optional<SimId>(*v) : std::nullopt;
}

void blackboard_set(Blackboard& bb, std::string_view key, BbValue value) { bb.set(key, value); }

void blackboard_remove(Blackboard& bb, std::string_view key) { bb.erase(key); }

// Being present is not enough: a stored false, 0 or 0.0 counts as not set. Values of the remaining
// types count as set whatever they hold, so such a key must be removed to become unset.
bool blackboard_is_set(const Blackboard& bb, std::string_view key) {
    const BbValue* value = bb.find(key);
    if (value == nullptr) return false;
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return v;
            else if constexpr (std::is_same_v<T, std::int64_t>) return v != 0;
            else if constexpr (std::is_same_v<T, float>) return v != 0.0f;
            else return true;
        },
        *value);
}

// Keeps the raw JSON in value and builds a typed, sorted list beside it for the lookups. A
// property with no matching type, such as an object or a mixed array, gets a default entry, and
// its content can be read only from the raw value.
BtProps bt_props_from_json(const Json& props) {
    BtProps out;
    out.value = props;
    if (!props.is_object()) return out;
    for (const auto& [name, v] : props.items()) {
        BtPropValue value;
        if (v.is_boolean()) {
            value = v.get<bool>();
        } else if (v.is_number_unsigned()) {
            // Integers up to 9223372036854775807 stay integers. Larger ones become doubles, so
            // bt_prop_f32 still reads them while bt_prop_i64 finds none.
            const std::uint64_t u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                value = static_cast<std::int64_t>(u);
            else
                value = static_cast<double>(u);
        } else if (v.is_number_integer()) {
            value = v.get<std::int64_t>();
        } else if (v.is_number()) {
            value = v.get<double>();
        } else if (v.is_string()) {
            // An empty array also passes this test, since all_of is true for no elements, and
            // becomes an empty list of texts.
            value = v.get<std::string>();
        } else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); })) {
            std::vector<std::string> texts;
            for (const Json& e : v) texts.push_back(e.get<std::string>());
            value = std::move(texts);
        }
        out.entries.emplace_back(name, std::move(value));
    }
    // The document's objects keep their keys in byte order already; sorting
    // keeps the lookup's rule true whatever the document type does.
    std::sort(out.entries.begin(), out.entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The binary search needs entries sorted by name, as bt_props_from_json leaves them. Code that
// adds entries by hand must keep that order.
const BtPropValue* BtProps::find(std::string_view name) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const auto& e, std::string_view n) { return std::string_view(e.first) < n; });
    if (it == entries.end() || it->first != name) return nullptr;
    return &it->second;
}

// Accepts both number types because JSON may write the same setting as 2 or 2.0. A bool or a text
// gives none, so the caller's default applies.
std::optional<float> bt_prop_f32(const BtNode& node, std::string_view name) {
    const BtPropValue* v = node.props.find(name);
    if (v == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<float>(*i);
    if (const auto* d = std::get_if<double>(v)) return static_cast<float>(*d);
    return std::nullopt;
}

// Strict about the type: a value written as 2.0 is stored as a double and gives none here.
std::optional<std::int64_t> bt_prop_i64(const BtNode& node, std::string_view name) {
    const BtPropValue* v = node.props.find(name);
    if (v == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
    return std::nullopt;
}

// The view points into the node's own string, so it lasts only as long as that property is
// unchanged.
std::optional<std::string_view> bt_prop_str(const BtNode& node, std::string_view name) {
    const BtPropValue* v = node.props.find(name);
    if (v == nullptr) return std::nullopt;
    if (const auto* t = std::get_if<std::string>(v)) return std::string_view(*t);
    return std::nullopt;
}

std::optional<bool> bt_prop_bool(const BtNode& node, std::string_view name) {
    const BtPropValue* v = node.props.find(name);
    if (v == nullptr) return std::nullopt;
    if (const auto* b = std::get_if<bool>(v)) return *b;
    return std::nullopt;
}

// A single text is not treated as a list of one: it gives null, just as a missing name does. An
// empty array gives a pointer to an empty list.
const std::vector<std::string>* bt_prop_texts(const BtNode& node, std::string_view name) {
    const BtPropValue* v = node.props.find(name);
    return v == nullptr ? nullptr : std::get_if<std::vector<std::string>>(v);
}

// Evaluates one expression in prefix form and leaves pos just after it. Op 1 reads the result at
// index argument, 2 is an AND and 3 an OR over the next argument expressions, and 4 negates what
// follows. With results {true, false}, the ops (2,2) (1,0) (4,0) (1,1) mean "result 0 and not
// result 1": the operands give true and true, the whole is true, and pos ends at 4.
bool bt_eval_decorator_ops(std::span<const DecoratorOp> ops, std::size_t& pos,
                           std::span<const bool> results) {
    if (pos >= ops.size()) return true;
    bool negate = false;
    // Negations are counted off in a loop, so two in a row cancel out.
    while (pos < ops.size() && ops[pos].op == 4) {
        negate = !negate;
        ++pos;
    }
    // Negations with nothing behind them apply to an implied true: one gives false, two give true.
    if (pos >= ops.size()) {
        pos = ops.size();
        return !negate;
    }
    const DecoratorOp op = ops[pos++];
    bool value = true;
    switch (op.op) {
        case 1:
            // An index beyond the results counts as true before any negation is applied.
            value = op.argument < results.size() ? results[op.argument] : true;
            break;
        case 2:
            // Every operand is read even after a false one: reading is parsing.
            for (std::uint32_t i = 0; i < op.argument; ++i)
                value = bt_eval_decorator_ops(ops, pos, results) && value;
            break;
        case 3:
            // Starts from false, so an OR of no operands is false. An operand missing at the end
            // of the ops counts as true and makes the whole OR true.
            value = false;
            for (std::uint32_t i = 0; i < op.argument; ++i)
                value = bt_eval_decorator_ops(ops, pos, results) || value;
            break;
        // An unknown op uses up one entry and counts as true, or as false when negated.
        default:
            break;
    }
    return negate ? !value : value;
}

// Keeps the decorators whose mode is 2 or 3, in their given order. A missing or non-integer mode
// reads as 0 and is left out. An id outside the library throws, because at checks the bounds.
std::vector<std::uint32_t> bt_self_abort_decorators(std::span<const std::uint32_t> decorators,
                                                    const BtLibrary& lib) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t id : decorators) {
        const std::int64_t mode = bt_prop_i64(lib.nodes.at(id), "FlowAbortMode").value_or(0);
        if (mode == 2 || mode == 3) out.push_back(id);
    }
    return out;
}

bool bt_blackboard_decorator(const BtNode& node, const Blackboard& bb) {
    const std::string_view key = bt_prop_str(node, "BlackboardKey").value_or("");
    const bool set = blackboard_is_set(bb, key);
    // Only an OperationType of exactly 1 inverts the test. A missing one compares unequal to 1, so
    // the decorator then asks whether the key is set.
    return bt_prop_i64(node, "OperationType") == 1 ? !set : set;
}

// Merges only neighbouring repeats, so frames in trees A, A, B, A give A, B, A. The names are
// views into the library, which must outlive them.
std::vector<std::string_view> bt_active_tree_names(std::span<const std::uint32_t> frame_nodes,
                                                   const BtLibrary& lib) {
    std::vector<std::string_view> out;
    for (std::uint32_t id : frame_nodes) {
        std::string_view tree = lib.nodes.at(id).tree;
        if (out.empty() || out.back() != tree) out.push_back(tree);
    }
    return out;
}

bool bt_names_contain(std::string_view name, std::span<const std::string_view> names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// A failed load is remembered as well: later calls return null without reading the file again or
// repeating the warning. On success every caller gets the same pointer, which stays valid because
// the static result is never replaced.
const BtLibrary* bt_trees() {
    static whorl::Once<std::optional<BtLibrary>> once;
    const auto& lib = once.get_or_init([]() -> std::optional<BtLibrary> {
        auto loaded = bt_load_trees(process_asset_root());
        if (!loaded) {
            log.warn("behaviour trees not loaded, monsters run no trees: {}", loaded.error().chain());
            return std::nullopt;
        }
        return std::move(*loaded);
    });
    return lib ? &*lib : nullptr;
}

}  // namespace gs_sim
