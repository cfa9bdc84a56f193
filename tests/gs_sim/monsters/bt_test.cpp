/*
 * Checks how behavior trees are loaded from JSON and how the helpers around them behave: decorator
 * expressions, the blackboard, node properties and names of active trees. The loader tests go from
 * text through build, or from a file through bt_load_trees, to a library whose nodes refer to each
 * other by index, or to an error with an exact message. The helper tests skip the loader and use
 * nodes and blackboards made in place. Many are tables of input and expected result, printed with
 * the failing case.
 */
#include "gs_sim/monsters/bt.hpp"

#include <map>
#include <string>
#include <vector>

#include "gs_sim/core/state_hash.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// Hands the result back unopened, so that tests of refusals can read the error. Only the JSON
// itself is expected to parse here; whether the trees are accepted is for the caller to check.
whorl::Result<BtLibrary> build(std::string_view json) {
    auto doc = whorl::json::parse_document(json);
    EXPECT_TRUE(doc) << doc.error().text();
    return bt_build_library(*doc);
}

// Indices run on across trees: A comes before B although the file lists B first, so A's node is 0
// and B's are 1 to 3. Within B the keys sort as text, "10" before "2" before "3". Numbers in the
// file are thus not indices, and each link has to be translated.
TEST(BtLibrary, IdsFollowTreeThenKeyByteOrder) {
    auto lib = build(R"({
      "B": {"root": 2, "nodes": {"2": {"class": "BTComposite_Selector",
              "children": [{"node": 10, "decorators": [3], "ops": [[4], "x", [300, 1], [2, 7]]}],
              "services": [10]},
            "10": {"class": "BTTask_Wait", "name": "wait"}, "3": {"class": "BTD_IsInCombat_C"}}},
      "A": {"nodes": {"+0": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "B"},
              "children": [{"node": 0}, {"node": 0}]}}}
    })");
    ASSERT_TRUE(lib) << lib.error().chain();
    ASSERT_EQ(lib->nodes.size(), 4u);
    // The key "+0" reads as the number 0, which is the root A gets without naming one.
    EXPECT_EQ(lib->roots.at("A"), 0u);
    EXPECT_EQ(lib->roots.at("B"), 2u);  // "10" (1), "2" (2), "3" (3)
    const BtNode& sel = lib->nodes[2];
    EXPECT_EQ(sel.kind, BtNodeKind::Selector);
    EXPECT_EQ(sel.tree, "B");
    EXPECT_EQ(sel.number, 2u);
    ASSERT_EQ(sel.children.size(), 1u);
    EXPECT_EQ(sel.children[0].node, 1u);
    // The decorator's number 3 and its index 3 agree by chance; the child above shows the
    // difference, with number 10 at index 1.
    EXPECT_EQ(sel.children[0].decorators, std::vector<std::uint32_t>{3});
    // Odd entries are kept, not refused. A missing operand becomes 0, an entry that is no list
    // becomes {1, 0}, and the code keeps just its low 8 bits, so 300 becomes 300 - 256 = 44.
    EXPECT_EQ(sel.children[0].ops,
              (std::vector<DecoratorOp>{{4, 0}, {1, 0}, {44, 1}, {2, 7}}));
    EXPECT_EQ(sel.services, std::vector<std::uint32_t>{1});
    EXPECT_EQ(lib->nodes[1].name, "wait");
    EXPECT_EQ(lib->nodes[3].kind, BtNodeKind::Decorator);
    // The two children that the file gives this node are dropped: a RunBehavior node leads only to
    // the root of the tree it names.
    const BtNode& run = lib->nodes[0];  // linked: exactly one child, B's root
    ASSERT_EQ(run.children.size(), 1u);
    EXPECT_EQ(run.children[0].node, 2u);
    EXPECT_TRUE(run.children[0].decorators.empty());
    EXPECT_TRUE(lib->nodes[1].props.empty());
}

TEST(BtLibrary, EmptyObjectIsAnEmptyLibrary) {
    auto lib = build("{}");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->nodes.empty());
    EXPECT_TRUE(lib->roots.empty());
}

// The messages are compared in full. A root or "nodes" of the wrong type is treated as if it were
// left out: 2.0 is no integer, so the root falls back to 0, and an array holds no nodes. Keys are
// compared as numbers, which makes "1" and "01" the same node, while tree names are matched by
// case, so "t" does not find "T".
TEST(BtLibrary, Refusals) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[]", "trees: not an object"},
        {R"({"T": {"root": 1}})", "T: missing node 1"},
        {R"({"T": {"nodes": []}})", "T: missing node 0"},
        {R"({"T": {"root": 2.0, "nodes": {"1": {}}}})", "T: missing node 0"},
        {R"({"T": {"nodes": {"": {}}}})", "cannot parse integer from empty string"},
        {R"({"T": {"nodes": {"-1": {}}}})", "invalid digit found in string"},
        {R"({"T": {"nodes": {"5a": {}}}})", "invalid digit found in string"},
        {R"({"T": {"nodes": {"12345678901": {}}}})", "number too large to fit in target type"},
        {R"({"T": {"nodes": {"1": {}, "01": {}}}})", "T: node 1 given twice"},
        {R"({"T": {"root": 4294967296, "nodes": {"0": {}}}})",
         "number too large to fit in target type"},
        // The largest key and node number of 32 bits are numbers, not too large.
        {R"({"T": {"nodes": {"4294967295": {}}}})", "T: missing node 0"},
        {R"({"T": {"nodes": {"4294967296": {}}}})", "number too large to fit in target type"},
        {R"({"T": {"root": 4294967295, "nodes": {"0": {}}}})", "T: missing node 4294967295"},
        {R"({"T": {"nodes": {"0": {"children": [{"node": 7}]}}}})", "T: missing node 7"},
        {R"({"T": {"nodes": {"0": {"services": [1]}}}})", "T: missing node 1"},
        {R"({"T": {"nodes": {"0": {"class": "BTTask_RunBehavior"}}}})",
         "RunBehavior to unknown tree "},
        {R"({"T": {"nodes": {"0": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "t"}}}}})",
         "RunBehavior to unknown tree t"},
    };
    for (const auto& [json, message] : cases) {
        auto lib = build(json);
        // The error can be read only from a failed result, so the test stops here if the trees
        // were accepted.
        ASSERT_FALSE(lib) << json;
        EXPECT_EQ(lib.error().chain(), message) << json;
    }
}

// Links that close a loop of activations load: the runner's cap stops the
// loop, a library is never refused for it. Each tree that loops is named
// once, with the link that closes the loop.
TEST(BtLibrary, LoopsOfActivationsLoad) {
    struct Case {
        const char* json;
        std::vector<std::string> loops;
    };
    // In the first case node 1 closes two loops, to node 0 and to itself, but only the first link
    // is reported. In the third the loop runs through both trees; it is found on the way from A
    // and told once, under B, whose link leads back.
    const Case cases[] = {
        {R"({"T": {"nodes": {"0": {"class": "BTComposite_Sequence", "children": [{"node": 1}]},
                             "1": {"class": "BTComposite_Selector", "children": [{"node": 0}, {"node": 1}]}}}})",
         {"tree T: node 1 lists node 0 of T, which runs it, as a child"}},
        {R"({"T": {"nodes": {"0": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "T"}}}}})",
         {"tree T: node 0 lists itself as a child"}},
        {R"({"A": {"nodes": {"0": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "B"}}}},
             "B": {"nodes": {"0": {"class": "BTComposite_Sequence", "children": [{"node": 1}]},
                             "1": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "A"}}}}})",
         {"tree B: node 1 lists node 0 of A, which runs it, as a child"}},
        // A child link without "node" is node 0, here the root itself.
        {R"({"T": {"nodes": {"0": {"class": "BTComposite_Selector", "children": [{}]}}}})",
         {"tree T: node 0 lists itself as a child"}},
        // A subtree two links reach, one tree running another: no loop.
        {R"({"A": {"nodes": {"0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 2}]},
                             "1": {"class": "BTComposite_Sequence", "children": [{"node": 2}]},
                             "2": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "B"}}}},
             "B": {"nodes": {"0": {"class": "BTTask_Wait"}}}})",
         {}},
    };
    for (const auto& c : cases) {
        auto lib = build(c.json);
        ASSERT_TRUE(lib) << c.json << ": " << lib.error().chain();
        EXPECT_EQ(bt_loops(*lib), c.loops) << c.json;
    }
    // Loads the tree with the bare child link again to look at the link itself, which must be
    // there and point at node 0 rather than be dropped.
    auto lib = build(R"({"T": {"nodes": {"0": {"class": "BTComposite_Selector", "children": [{}]}}}})");
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->nodes[0].children.size(), 1u);
    EXPECT_EQ(lib->nodes[0].children[0].node, 0u);
}

// Two links may lead to one node, and both then share it. This differs from a node number given
// twice as a key, which is refused.
TEST(BtLibrary, SharedSubtreeIsNoCycle) {
    auto lib = build(R"({"T": {"nodes": {
        "0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 1}]},
        "1": {"class": "BTTask_Wait"}}}})");
    EXPECT_TRUE(lib) << lib.error().chain();
}

// Composites and RunBehavior are matched by their whole name and by case, so
// "BTComposite_sequence" is a plain task. Decorators and services go by prefix, where the
// underscore counts: "BTD_" is enough, "BTD" is not. A name that fits nothing becomes a task
// instead of an error.
TEST(BtLibrary, NodeKinds) {
    const std::pair<std::string_view, BtNodeKind> cases[] = {
        {"", BtNodeKind::Task},
        {"BTTask_RunBehavior", BtNodeKind::RunBehavior},
        {"BTComposite_SimpleParallel", BtNodeKind::SimpleParallel},
        {"BTComposite_Selector", BtNodeKind::Selector},
        {"BTComposite_Sequence", BtNodeKind::Sequence},
        {"BTD", BtNodeKind::Task},
        {"BTD_", BtNodeKind::Decorator},
        {"BTDecorator_Blackboard", BtNodeKind::Decorator},
        {"BTS_Flee_C", BtNodeKind::Service},
        {"BTService_DefaultFocus", BtNodeKind::Service},
        {"BTComposite_sequence", BtNodeKind::Task},
        {"BTTask_Wait", BtNodeKind::Task},
    };
    for (const auto& [cls, kind] : cases) EXPECT_EQ(bt_node_kind(cls), kind) << cls;
}

// Someone who reads the error sees only its text, so each failure has to say which file it came
// from. A missing file, broken JSON and a bad tree have separate wordings.
TEST(BtLibrary, LoadNamesTheFile) {
    {
        ScratchRoot scratch("bt_missing");
        auto missing = bt_load_trees(scratch.root());
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().chain(),
                  "no _data/recovered/ai/trees.json (tools/recon/bt_trees.py)");
    }
    // The text after "is corrupt: " comes from the JSON parser, so these cases compare just the
    // beginning. The entry without a prefix is the one that has to load.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{\"T\": ", "recovered/ai/trees.json is corrupt: "},
        {R"({"T": {"root": 3}})", "recovered/ai/trees.json: T: missing node 3"},
        {R"({"T": {"nodes": {"0": {}}}})", ""},
    };
    // A tree that loops loads with one warning naming the file and the tree.
    {
        // Set up before the load so that the warning is caught, and kept in its own block so that
        // the capture ends before the cases below.
        testing::CapturedWarnings warnings;
        ScratchRoot scratch("bt_loop");
        scratch.write("recovered/ai/trees.json",
                      R"({"Loop": {"nodes": {"0": {"class": "BTComposite_Selector", "children": [{"node": 0}]}}}})");
        ASSERT_TRUE(bt_load_trees(scratch.root()));
        // Exactly one warning is required, and front() needs at least one line to be there.
        ASSERT_EQ(warnings.lines->size(), 1u);
        EXPECT_EQ(warnings.lines->front().message,
                  "recovered/ai/trees.json: tree Loop: node 0 lists itself as a child; the activation cap stops it "
                  "each tick");
    }
    for (const auto& [bytes, prefix] : cases) {
        ScratchRoot scratch("bt_file");
        scratch.write("recovered/ai/trees.json", bytes);
        auto lib = bt_load_trees(scratch.root());
        // Success needs its own branch, because any message starts with an empty prefix and the
        // check below could not tell the two outcomes apart.
        if (prefix.empty()) {
            ASSERT_TRUE(lib) << lib.error().chain();
            EXPECT_EQ(lib->roots.at("T"), 0u);
        } else {
            ASSERT_FALSE(lib) << bytes;
            EXPECT_TRUE(lib.error().chain().starts_with(prefix)) << lib.error().chain();
        }
    }
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// An expression is a flat list with the operator before its operands: {2, n} is AND and {3, n} is
// OR over the next n expressions, {4, 0} is NOT of the next one, and {1, i} reads result i. So {4,
// 0}, {1, 0} with a first result of true gives false.
TEST(BtDecoratorOps, Evaluation) {
    using Op = DecoratorOp;
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<bool> results;
        bool want;
        std::size_t end;
    };
    // Whatever is missing counts as true: an absent operand, a result past the end, an unknown
    // code. NOT alone is therefore false, and an AND of three with one true operand is true. The
    // OR case is settled by its first operand, yet the position still ends at 3; stopping early
    // would leave the next expression to begin in the middle of this one.
    const std::vector<Case> cases = {
        {"empty", {}, {}, true, 0},
        {"NOT alone", {{4, 0}}, {}, false, 1},
        {"NOT NOT", {{4, 0}, {4, 0}}, {}, true, 2},
        {"AND reads all", {{2, 2}, {1, 0}, {1, 1}}, {true, false}, false, 3},
        {"OR", {{3, 2}, {1, 0}, {1, 1}}, {true, false}, true, 3},
        {"AND 0", {{2, 0}}, {}, true, 1},
        {"OR 0", {{3, 0}}, {}, false, 1},
        {"NOT OR 0", {{4, 0}, {3, 0}}, {}, true, 2},
        {"test past the results", {{1, 5}}, {true, false}, true, 1},
        {"op 0", {{0, 0}}, {false}, true, 1},
        {"AND short of operands", {{2, 3}, {1, 0}}, {true}, true, 2},
        {"NOT test", {{4, 0}, {1, 0}}, {true}, false, 2},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        // std::vector<bool> packs its values into bits and cannot be viewed as a span of bool, so
        // the results are copied into a real array. The span covers only the results, not the
        // extra element.
        std::unique_ptr<bool[]> r(new bool[c.results.size() + 1]);
        for (std::size_t i = 0; i < c.results.size(); ++i) r[i] = c.results[i];
        EXPECT_EQ(bt_eval_decorator_ops(c.ops, pos, std::span<const bool>(r.get(), c.results.size())),
                  c.want)
            << c.what;
        // The position is passed by reference and must end just past the expression that was read,
        // which is how a nested operand tells its operator where to go on.
        EXPECT_EQ(pos, c.end) << c.what;
    }
}

// Being set and being readable are separate questions. The integer -1 is set, yet reads as false
// through blackboard_bool, because it is no bool. Zero numbers count as unset, -0.0 among them
// since it equals 0, while a zero vector counts as set.
TEST(BtBlackboard, AccessorsAndSetness) {
    Blackboard bb;
    blackboard_set(bb, "b", true);
    blackboard_set(bb, "i", std::int64_t{-1});
    blackboard_set(bb, "z", std::int64_t{0});
    blackboard_set(bb, "f", -0.0f);
    blackboard_set(bb, "v", glm::vec3(0.0f));
    blackboard_set(bb, "o", SimId{7});
    EXPECT_TRUE(blackboard_bool(bb, "b"));
    EXPECT_FALSE(blackboard_bool(bb, "i"));
    EXPECT_EQ(blackboard_int(bb, "i"), -1);
    EXPECT_EQ(blackboard_int(bb, "f"), 0);
    // Integers are converted when read as a number; a vector is not a number at all.
    EXPECT_EQ(blackboard_number(bb, "i"), -1.0f);
    EXPECT_EQ(blackboard_number(bb, "f"), -0.0f);
    EXPECT_FALSE(blackboard_number(bb, "v"));
    EXPECT_EQ(blackboard_object(bb, "o"), SimId{7});
    EXPECT_FALSE(blackboard_object(bb, "i"));
    EXPECT_FALSE(blackboard_get(bb, "missing"));
    const std::pair<std::string_view, bool> set[] = {{"b", true},  {"i", true},  {"z", false},
                                                     {"f", false}, {"v", true},  {"o", true},
                                                     {"missing", false}};
    for (const auto& [key, want] : set) EXPECT_EQ(blackboard_is_set(bb, key), want) << key;
    blackboard_set(bb, "b", false);  // replaces
    EXPECT_FALSE(blackboard_bool(bb, "b"));
}

// The list keeps the byte order of keys whatever order they come in (high
// bytes after low, a prefix before its extensions, keys past any short-string
// length), survives the caller's key text going away, and hashes exactly as
// the key-ordered map it replaced: the world hash folds every blackboard.
TEST(BtBlackboard, KeyOrderRemovalAndHash) {
    Blackboard bb;
    std::map<std::string, BbValue, std::less<>> as_map;
    // Writes each entry to the blackboard and to an ordinary map, which serves as the model for
    // order, size and hash.
    const auto set = [&](std::string_view key, BbValue v) {
        std::string owned(key);  // gone once set returns
        blackboard_set(bb, owned, v);
        as_map.insert_or_assign(std::string(key), v);
        // Overwrites the text in place before it goes away. Had the blackboard kept only a view of
        // the key, its order and lookups would go wrong at once.
        owned.assign(owned.size(), '#');
    };
    set("AlertSearchTimeLimit", 2.5f);
    set("Ability", std::int64_t{3});
    set("\xff", true);
    set("", SimId{9});
    set("AbilityActivateRange", glm::vec3(1, 2, 3));
    set("Abilityz", false);
    set("Abilit", std::int64_t{-4});
    set("a", SimId{1});
    set("Ability", std::int64_t{5});  // replaces in place
    // Only the first removal is mirrored in the map. Removing an unknown key, or the same key a
    // second time, must leave the list as it was.
    blackboard_remove(bb, "Abilit");
    as_map.erase("Abilit");
    blackboard_remove(bb, "NotThere");
    blackboard_remove(bb, "Abilit");
    set("Abilit", true);  // back after a removal
    // Eight keys remain. "Abilit" comes before "Ability", which comes before
    // "AbilityActivateRange" and "Abilityz", and "\xff" is last. Bytes are compared as unsigned
    // values; as signed ones 0xff would be -1 and sort ahead of the letters.
    std::vector<std::string> keys, want;
    for (const auto& [k, v] : bb) keys.emplace_back(k);
    for (const auto& [k, v] : as_map) want.push_back(k);
    EXPECT_EQ(keys, want);
    EXPECT_EQ(bb.size(), as_map.size());
    EXPECT_EQ(blackboard_int(bb, "Ability"), 5);
    EXPECT_TRUE(blackboard_bool(bb, "Abilit"));
    EXPECT_EQ(blackboard_number(bb, "AlertSearchTimeLimit"), 2.5f);
    EXPECT_EQ(blackboard_object(bb, ""), SimId{9});
    // The longer "Abilityzz" must not be answered with its neighbor "Abilityz": a search in a
    // sorted list finds a place, and the key there still has to be compared in full.
    EXPECT_FALSE(blackboard_get(bb, "Abilityzz"));
    StateHasher flat, map;
    hash_value(flat, bb);
    hash_value(map, as_map);
    EXPECT_EQ(flat.value(), map.value());
}

// Makes a node that has properties and nothing else. The text must be valid JSON, because the
// parse result is used without a check; it need not be an object, as the tests with null and a
// list show.
BtNode node_with(std::string_view props) {
    BtNode n;
    n.props = bt_props_from_json(*whorl::json::parse_document(props));
    return n;
}

TEST(BtBlackboard, DecoratorAndProps) {
    Blackboard bb;
    blackboard_set(bb, "", std::int64_t{-1});
    blackboard_set(bb, "Target", SimId{3});
    // By default the decorator passes when its key is set, and with OperationType 1 when it is
    // not. The type must be an integer: 1.0 is ignored and the default applies, so "Target" passes
    // there. A key that is not on the blackboard is simply unset.
    const std::pair<std::string_view, bool> cases[] = {
        {"{}", true},  // the empty key holds -1
        {R"({"BlackboardKey": "Target"})", true},
        {R"({"BlackboardKey": "Target", "OperationType": 1})", false},
        {R"({"BlackboardKey": "Target", "OperationType": 1.0})", true},
        {R"({"BlackboardKey": "Nope"})", false},
        {R"({"BlackboardKey": "Nope", "OperationType": 1})", true},
        {"null", true},
    };
    for (const auto& [props, want] : cases)
        EXPECT_EQ(bt_blackboard_decorator(node_with(props), bb), want) << props;

    // An integer can be read as a float, but 2.0 cannot be read as an integer. The value of "c" is
    // 2^64 - 1, above the largest signed 64-bit number, and is refused rather than wrapped to -1.
    BtNode n = node_with(R"({"a": 1.5, "b": -3, "c": 18446744073709551615, "d": "k", "e": 2.0})");
    EXPECT_EQ(bt_prop_f32(n, "a"), 1.5f);
    EXPECT_EQ(bt_prop_f32(n, "b"), -3.0f);
    EXPECT_FALSE(bt_prop_f32(n, "d"));
    EXPECT_EQ(bt_prop_i64(n, "b"), -3);
    EXPECT_FALSE(bt_prop_i64(n, "c"));
    EXPECT_FALSE(bt_prop_i64(n, "e"));
    EXPECT_EQ(bt_prop_str(n, "d"), "k");
    EXPECT_FALSE(bt_prop_str(n, "a"));

    // Decoded once: truth values and lists of texts keep their kinds; a list
    // with anything else in it is no list of texts.
    BtNode t = node_with(R"({"on": true, "n": 0, "list": ["x", "y"], "mixed": ["x", 1], "none": [], "o": {}})");
    EXPECT_EQ(bt_prop_bool(t, "on"), true);
    EXPECT_FALSE(bt_prop_bool(t, "n"));
    ASSERT_NE(bt_prop_texts(t, "list"), nullptr);
    EXPECT_EQ(*bt_prop_texts(t, "list"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(bt_prop_texts(t, "mixed"), nullptr);
    // An empty list gives a pointer to an empty vector, while null means that there is no list of
    // texts. Callers have to test the pointer before they use it.
    ASSERT_NE(bt_prop_texts(t, "none"), nullptr);
    EXPECT_TRUE(bt_prop_texts(t, "none")->empty());
    EXPECT_FALSE(bt_prop_f32(t, "o"));
    // All six properties have an entry, including the object and the mixed list that the readers
    // above give nothing for.
    EXPECT_EQ(t.props.entries.size(), 6u);
    // The file's value is kept whole, objects and mixed lists included.
    const char* whole = R"({"o": {"k": [1, "x", {"z": null}]}, "mixed": ["x", 1.5, false]})";
    EXPECT_EQ(node_with(whole).props.value, *whorl::json::parse_document(whole));
    EXPECT_EQ(node_with("[3, \"a\"]").props.value, *whorl::json::parse_document("[3, \"a\"]"));
    EXPECT_FALSE(bt_prop_bool(t, "absent"));
}

TEST(BtHelpers, SelfAbortAndActiveTrees) {
    BtLibrary lib;
    // std::pair{...} turns the string literals into plain pointers, which gives the entries one
    // common type even though the texts differ in length.
    for (auto [props, tree] : {std::pair{R"({"FlowAbortMode": 3})", "A"},
                               std::pair{R"({"FlowAbortMode": 1})", "A"},
                               std::pair{R"({"FlowAbortMode": "3"})", "B"},
                               std::pair{R"({"FlowAbortMode": 2})", "A"}}) {
        BtNode n = node_with(props);
        n.tree = tree;
        lib.nodes.push_back(std::move(n));
    }
    const std::uint32_t all[] = {0, 1, 2, 3};
    // Modes 2 and 3 include aborting the decorator's own child; mode 1 concerns only lower
    // priorities. The text "3" is no number and does not count, so of the four nodes just 0 and 3
    // remain, in the order given.
    EXPECT_EQ(bt_self_abort_decorators(all, lib), (std::vector<std::uint32_t>{0, 3}));
    const std::uint32_t frames[] = {0, 1, 2, 3};  // trees A, A, B, A
    // Neighboring frames of one tree give a single name, but a tree entered again later is listed
    // again: A, A, B, A becomes A, B, A. The names are views and own no text, so the library has
    // to outlive them.
    auto names = bt_active_tree_names(frames, lib);
    EXPECT_EQ(names, (std::vector<std::string_view>{"A", "B", "A"}));
    EXPECT_TRUE(bt_names_contain("B", names));
    EXPECT_FALSE(bt_names_contain("b", names));
}

}  // namespace
}  // namespace gs_sim
