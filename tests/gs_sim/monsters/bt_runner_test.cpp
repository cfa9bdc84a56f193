/*
 * Runs the behavior tree runner on small trees written as JSON and checks what it did, tick by
 * tick. lib_of builds the library, a Recorder plays the game's side and logs task starts, aborts
 * and service calls, and bt_tick is stepped directly or through run; the log or the runner's own
 * state is then compared with what the tree should have done. A BtRunner carries its state from
 * one tick to the next, so tests pass ticks in rising order and a later run goes on where the
 * earlier one stopped. Thirty ticks make one second throughout.
 */
#include "gs_sim/monsters/bt_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

namespace gs_sim {
namespace {

// The tree under test has to be called "T", the name root_of looks up. ASSERT macros work only in
// functions that return void, so this helper reports a failed build with EXPECT and hands back an
// empty library.
BtLibrary lib_of(std::string_view json) {
    auto doc = whorl::json::parse_document(json);
    EXPECT_TRUE(doc) << doc.error().text();
    auto lib = bt_build_library(*doc);
    EXPECT_TRUE(lib) << lib.error().chain();
    return lib ? std::move(*lib) : BtLibrary{};
}

// Records every call; "G" tasks run until aborted, other game tasks succeed
// at once; game decorators answer from `checks`; draws sit in the middle so
// spreads add nothing.
struct Recorder : BtHooks {
    std::vector<std::string> log;
    // A name with no entry answers false, so a decorator called "no" fails without any setup.
    // Tests switch a condition by writing its entry between two runs.
    std::map<std::string, bool, std::less<>> checks;
    BtResult task_start(const BtNode& n, std::uint32_t, Blackboard&, BtTaskMemory&,
                        std::uint32_t now) override {
        log.push_back(fmt::format("start {} @{}", n.name, now));
        // A "G" task answers InProgress here and again in task_tick, so it never ends by itself.
        // Only an abort ends it, for example from a time limit or an observing decorator.
        return n.class_name == "G" ? BtResult::InProgress : BtResult::Succeeded;
    }
    BtResult task_tick(const BtNode&, std::uint32_t, Blackboard&, BtTaskMemory&,
                       std::uint32_t) override {
        return BtResult::InProgress;
    }
    void task_abort(const BtNode& n, std::uint32_t) override {
        log.push_back(fmt::format("abort {}", n.name));
    }
    void service_call(const BtNode& n, std::uint32_t, Blackboard&, std::uint8_t phase,
                      std::uint32_t now) override {
        // The phase is 0 when a service is activated, 1 for a timed call and 2 when it is
        // deactivated, as the expected logs below show. fmt prints a std::uint8_t as a number, not
        // as a character.
        log.push_back(fmt::format("service {} {} @{}", n.name, phase, now));
    }
    bool decorator_check(const BtNode& n, std::uint32_t, const Blackboard&) override {
        auto it = checks.find(n.name);
        return it != checks.end() && it->second;
    }
    std::uint32_t next_u32() override { return 0x80000000u; }
};

std::uint32_t root_of(const BtLibrary& lib) { return lib.roots.at("T"); }

// Ticks `from` up to but not including `to`, so run(0, 2) followed by run(2, 3) covers ticks 0, 1
// and 2 without a gap or a repeat. Tests use the seam between two calls to change a condition or
// to look at the log.
void run(BtRunner& rn, const BtLibrary& lib, Recorder& rec, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t t = from; t < to; ++t) bt_tick(rn, lib, root_of(lib), rec, t);
}

// An empty selector fails and an empty sequence succeeds. The outer composite makes the result
// visible: a sequence stops at the failed selector, a selector stops at the succeeded sequence,
// and only a sequence after a succeeded sequence goes on to the task "t".
TEST(BtRunner, EmptyCompositesFinishAtOnce) {
    const std::pair<std::string_view, bool> cases[] = {
        // (outer, inner) -> whether the task after the inner composite starts
        {R"("0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 2}]},
            "1": {"class": "BTComposite_Selector"})", false},
        {R"("0": {"class": "BTComposite_Selector", "children": [{"node": 1}, {"node": 2}]},
            "1": {"class": "BTComposite_Sequence"})", false},
        {R"("0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 2}]},
            "1": {"class": "BTComposite_Sequence"})", true},
    };
    for (const auto& [nodes, starts] : cases) {
        // Doubled braces are fmt's escape for single ones in the JSON. Text passed as an argument,
        // like `nodes`, is inserted as it stands and keeps its single braces.
        auto lib = lib_of(fmt::format(R"({{"T": {{"nodes": {{{}, "2": {{"class": "X", "name": "t"}}}}}}}})", nodes));
        BtRunner rn;
        Recorder rec;
        bt_tick(rn, lib, root_of(lib), rec, 0);
        EXPECT_EQ(rec.log.size(), starts ? 1u : 0u) << nodes;
        // The task in the third case succeeds at once, so there too the whole tree is done within
        // the tick. The root is not started a second time in the same tick, or the log would hold
        // more than one line.
        EXPECT_TRUE(rn.idle());
    }
}

// Each case puts a different first child before the task "t" in a sequence; the tick at which "t"
// starts tells when, or whether, that child succeeded. A wait of 0.033333335 s is one tick and the
// default of 5 s is 5 * 30 = 150 ticks.
TEST(BtRunner, WaitsAndForceSuccess) {
    struct Case {
        const char* what;
        std::string_view first;  // node 1, guarded by `decorators`; node 2 is the task "t"
        std::string_view decorators;
        std::uint32_t starts_at;  // 99: never within the ticks run
    };
    const Case cases[] = {
        {"wait 0 s", R"({"class": "BTTask_Wait", "props": {"WaitTime": 0}})", "", 0},
        {"wait one tick", R"({"class": "BTTask_Wait", "props": {"WaitTime": 0.033333335}})", "", 1},
        {"default wait 5 s", R"({"class": "BTTask_Wait"})", "", 150},
        {"failing decorator fails the sequence", R"({"class": "X"})", R"("decorators": [3])", 99},
        {"inverted, the failing decorator passes", R"({"class": "X"})", R"("decorators": [5])", 0},
        {"forced: the guarded child is skipped", R"({"class": "G"})", R"("decorators": [3, 4])", 0},
        {"a failed child fails the sequence", R"({"class": "BTTask_FinishWithResult", "props": {"Result": 1}})",
         "", 99},
        {"forced: a failed child counts as succeeded",
         R"({"class": "BTTask_FinishWithResult", "props": {"Result": 1}})", R"("decorators": [4])", 0},
    };
    for (const auto& c : cases) {
        // The comma travels with the decorators, so an edge without decorators is still valid
        // JSON.
        std::string edge = c.decorators.empty() ? "" : fmt::format(", {}", c.decorators);
        auto lib = lib_of(fmt::format(
            R"({{"T": {{"nodes": {{
              "0": {{"class": "BTComposite_Sequence", "children": [{{"node": 1{}}}, {{"node": 2}}]}},
              "1": {}, "2": {{"class": "G", "name": "t"}},
              "3": {{"class": "BTD_No", "name": "no"}},
              "4": {{"class": "BTDecorator_ForceSuccess"}},
              "5": {{"class": "BTD_No", "name": "no", "props": {{"bInverseCondition": true}}}}}}}}}})",
            edge, c.first));
        BtRunner rn;
        Recorder rec;
        // 160 ticks reach past the default wait, which ends at tick 150. In the cases expected to
        // fail, the sequence is started again and again over these ticks and must not get to "t"
        // in any of them.
        run(rn, lib, rec, 0, 160);
        std::uint32_t at = 99;
        for (const auto& line : rec.log) {
            // "start t @" is nine characters long, so substr(9) leaves just the tick. The last
            // match wins, which is also the first: "t" is a "G" task and keeps running once it has
            // started.
            if (line.starts_with("start t @")) at = static_cast<std::uint32_t>(std::stoul(line.substr(9)));
        }
        EXPECT_EQ(at, c.starts_at) << c.what;
    }
}

// The built-in cooldowns, loops, blackboard waits and blackboard time limits,
// each told by the ticks at which the task "a" starts.
TEST(BtRunner, BuiltInClassesByTheTicksTheyLetATaskStart) {
    struct Case {
        const char* what;
        std::string_view nodes;  // "a" and "b" succeed at once, "g" runs until aborted
        std::vector<std::pair<std::string_view, BbValue>> blackboard;
        std::uint32_t ticks;
        std::vector<std::uint32_t> starts;
    };
    // Selector whose first edge is closed while the tag "c" cools down and sets that tag by
    // decorator 4. "a" and "b" both succeed at once, so the tree starts afresh on each tick and
    // "b" runs whenever the edge to "a" is closed. The text ends in a comma so that node 4 can be
    // appended.
    constexpr std::string_view kGate = R"(
      "0": {"class": "BTComposite_Selector", "children": [{"node": 1, "decorators": [3, 4]}, {"node": 2}]},
      "1": {"class": "X", "name": "a"}, "2": {"class": "X", "name": "b"},
      "3": {"class": "BTDecorator_TagCooldown", "props": {"CooldownTag": "c"}},)";
    // The loop decorator, node 3, sits on a one-tick wait, and "a" comes after it in the sequence.
    // Thus "a" starts only once the loop has let go of the wait.
    constexpr std::string_view kLoop = R"(
      "0": {"class": "BTComposite_Sequence", "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
      "1": {"class": "BTTask_Wait", "props": {"WaitTime": 0.033333335}}, "2": {"class": "X", "name": "a"},)";
    // Node 3 limits the time of "g", which never finishes. When the limit fails it, the selector
    // falls through to "a", so the start of "a" marks the tick at which the limit ran out. "a" is
    // of class "G" here too and therefore starts just once.
    constexpr std::string_view kLimit = R"(
      "0": {"class": "BTComposite_Selector", "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
      "1": {"class": "G", "name": "g"}, "2": {"class": "G", "name": "a"},)";
    const std::string gate_1s = fmt::format(
        R"({}"4": {{"class": "BTDecorator_SetTagCooldown", "props": {{"CooldownTag": "c", "CooldownDuration": 1}}}})",
        kGate);
    const std::string gate_default =
        fmt::format(R"({}"4": {{"class": "BTDecorator_SetTagCooldown", "props": {{"CooldownTag": "c"}}}})", kGate);
    const std::string endless =
        fmt::format(R"({}"3": {{"class": "BTDecorator_Loop", "props": {{"bInfiniteLoop": true}}}})", kLoop);
    const std::string once = fmt::format(R"({}"3": {{"class": "BTDecorator_Loop"}})", kLoop);
    const std::string conditional =
        fmt::format(R"({}"3": {{"class": "BTDecorator_ConditionalLoop", "props": {{"BlackboardKey": "k"}}}})", kLoop);
    const std::string limit_ex = fmt::format(
        R"({}"3": {{"class": "BTDecorator_TimeLimitEx", "props": {{"BlackboardKey": "lim", "TimeLimit": 1}}}})",
        kLimit);
    const std::string limit_default = fmt::format(R"({}"3": {{"class": "BTDecorator_TimeLimit"}})", kLimit);
    // With a cooldown of 1 s, "a" starts at 0 and closes its edge through tick 29; at tick 30 the
    // edge is open again. In the loop cases that run once, the wait begins at 0 and ends at 1,
    // where "a" starts; the sequence begins anew at 2 and brings "a" again at 3. Limits and waits
    // convert the same way: 0.1 s is 3 ticks, 0.5 s is 15, and an integer 2 is 60.
    const Case cases[] = {
        {"a tag cooldown closes its edge until the tick it ends", gate_1s, {}, 61, {0, 30, 60}},
        {"a cooldown lasts 5 s by default", gate_default, {}, 151, {0, 150}},
        {"the cooldown task sets the tag", R"(
          "0": {"class": "BTComposite_Selector", "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
          "1": {"class": "BTComposite_Sequence", "children": [{"node": 4}, {"node": 5}]},
          "2": {"class": "X", "name": "b"},
          "3": {"class": "BTDecorator_TagCooldown", "props": {"CooldownTag": "c"}},
          "4": {"class": "BTTask_SetTagCooldown", "props": {"CooldownTag": "c", "CooldownDuration": 1}},
          "5": {"class": "X", "name": "a"})",
         {}, 31, {0, 30}},
        {"an endless loop keeps its child", endless, {}, 5, {}},
        {"a loop that is not endless runs its child once", once, {}, 5, {1, 3}},
        {"a conditional loop repeats while its key is set", conditional, {{"k", BbValue{true}}}, 5, {}},
        {"a conditional loop whose key is unset runs once", conditional, {}, 5, {1, 3}},
        {"a blackboard wait takes its seconds from the key", R"(
          "0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 2}]},
          "1": {"class": "BTTask_WaitBlackboardTime", "props": {"BlackboardKey": "w"}},
          "2": {"class": "X", "name": "a"})",
         {{"w", BbValue{0.1f}}}, 5, {3}},
        {"a time limit from the blackboard", limit_ex, {{"lim", BbValue{0.5f}}}, 31, {15}},
        {"a time limit from the blackboard as an integer", limit_ex, {{"lim", BbValue{std::int64_t{2}}}}, 61, {60}},
        {"without the key the limit is its TimeLimit", limit_ex, {}, 31, {30}},
        {"a time limit of 5 s by default", limit_default, {}, 151, {150}},
    };
    for (const auto& c : cases) {
        auto lib = lib_of(fmt::format(R"({{"T": {{"nodes": {{{}}}}}}})", c.nodes));
        BtRunner rn;
        // The keys have to be there before the first tick, because the wait and the time limit
        // start at tick 0.
        for (const auto& [key, value] : c.blackboard) blackboard_set(rn.blackboard, key, value);
        Recorder rec;
        run(rn, lib, rec, 0, c.ticks);
        // The full list of starts is compared, so an extra start, such as one during a cooldown,
        // fails the case just as a missing one does.
        std::vector<std::uint32_t> starts;
        for (const auto& line : rec.log) {
            if (line.starts_with("start a @")) starts.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(9))));
        }
        EXPECT_EQ(starts, c.starts) << c.what;
    }
}

// A limit of 1 s lets the child run through ticks 0 to 29 and ends it at tick 30. The selector
// moves on to "b" within that same tick, so no tick passes without a running task.
TEST(BtRunner, TimeLimitFailsTheChildOnItsThirtiethTick) {
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "BTComposite_Selector", "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
      "1": {"class": "G", "name": "a"}, "2": {"class": "G", "name": "b"},
      "3": {"class": "BTDecorator_TimeLimit", "props": {"TimeLimit": 1}}}}})");
    BtRunner rn;
    Recorder rec;
    run(rn, lib, rec, 0, 30);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"start a @0"}));
    run(rn, lib, rec, 30, 31);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"start a @0", "abort a", "start b @30"}));
}

// FlowAbortMode 1 lets the decorator on the edge to "a" interrupt "b", which stands later in the
// selector. The order matters to services that set and clear shared state: "sb" must get its
// closing call before "sa" gets its opening one. The interval of 10 s is 300 ticks, so no timed
// call mixes into the log.
TEST(BtRunner, LowerPriorityAbortEndsServicesBeforeStartingOthers) {
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "BTComposite_Selector",
            "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
      "1": {"class": "G", "name": "a", "services": [4]},
      "2": {"class": "G", "name": "b", "services": [5]},
      "3": {"class": "BTD_Seen", "name": "seen", "props": {"FlowAbortMode": 1}},
      "4": {"class": "BTS_A", "name": "sa", "props": {"Interval": 10, "RandomDeviation": 0}},
      "5": {"class": "BTS_B", "name": "sb", "props": {"Interval": 10, "RandomDeviation": 0}}}}})");
    BtRunner rn;
    Recorder rec;
    run(rn, lib, rec, 0, 2);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"service sb 0 @0", "start b @0"}));
    rec.log.clear();
    rec.checks["seen"] = true;
    run(rn, lib, rec, 2, 3);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"abort b", "service sb 2 @2", "service sa 0 @2",
                                                 "start a @2"}));
}

// FlowAbortMode 2 watches the running child's own condition. Tick 1 only records false as the
// value to compare with, although the condition no longer holds; tick 2 sees false become true and
// carries on; tick 3 sees true become false and aborts "a". The op [1, 0] tests the first
// decorator's result.
TEST(BtRunner, SelfObserverWithOpsWaitsForAChange) {
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "BTComposite_Selector",
            "children": [{"node": 1, "decorators": [3], "ops": [[1, 0]]}, {"node": 2}]},
      "1": {"class": "G", "name": "a"}, "2": {"class": "G", "name": "b"},
      "3": {"class": "BTD_Seen", "name": "seen", "props": {"FlowAbortMode": 2}}}}})");
    BtRunner rn;
    Recorder rec;
    rec.checks["seen"] = true;
    run(rn, lib, rec, 0, 1);
    rec.checks["seen"] = false;
    run(rn, lib, rec, 1, 2);  // first check after the start: nothing to compare with
    EXPECT_EQ(rec.log, (std::vector<std::string>{"start a @0"}));
    rec.checks["seen"] = true;
    run(rn, lib, rec, 2, 3);  // changed, but the condition holds
    rec.checks["seen"] = false;
    run(rn, lib, rec, 3, 4);  // changed and false: the child fails
    EXPECT_EQ(rec.log, (std::vector<std::string>{"start a @0", "abort a", "start b @3"}));
}

// A tree of one task that succeeds at once gives one start per tick: the root is started again on
// the next tick, not within the one in which it finished.
TEST(BtRunner, TaskRootRestartsAfterItFinishes) {
    auto lib = lib_of(R"({"T": {"nodes": {"0": {"class": "X", "name": "t"}}}})");
    BtRunner rn;
    Recorder rec;
    run(rn, lib, rec, 0, 3);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"start t @0", "start t @1", "start t @2"}));
}

// Loops of activations as the file may give them run into the activation cap:
// the tick ends and the runner is left idle.
TEST(BtRunner, LoadedLoopsOfActivationsEndInTheirTick) {
    // The loops are a child that lists its parent, a tree that runs itself, and a child link
    // without "node", which stands for node 0.
    for (const char* json : {
             R"({"T": {"nodes": {"0": {"class": "BTComposite_Sequence", "children": [{"node": 1}]},
                                 "1": {"class": "BTComposite_Selector", "children": [{"node": 0}]}}}})",
             R"({"T": {"nodes": {"0": {"class": "BTTask_RunBehavior", "props": {"BehaviorAsset": "T"}}}}})",
             R"({"T": {"nodes": {"0": {"class": "BTComposite_Selector", "children": [{}]}}}})"}) {
        auto lib = lib_of(json);
        BtRunner rn;
        Recorder rec;
        // Several ticks are run because each starts from the root again; an idle runner with
        // leftover frames would let them pile up from tick to tick.
        run(rn, lib, rec, 0, 3);
        EXPECT_TRUE(rn.idle()) << json;
        EXPECT_TRUE(rn.frames.empty()) << json;
    }
}

// The node is put together here, without bt_build_library, so the runner cannot lean on anything
// the loader does.
TEST(BtRunner, EndlessNestingFailsInsteadOfOverflowing) {
    // A library made by hand cannot hang either.
    BtLibrary lib;
    BtNode seq;
    seq.class_name = "BTComposite_Sequence";
    seq.kind = BtNodeKind::Sequence;
    seq.tree = "T";
    // The child is node 0, the index this sequence itself gets below, so each activation leads
    // straight to the next.
    seq.children.push_back(BtChild{{}, {}, 0});
    lib.nodes.push_back(seq);
    lib.roots["T"] = 0;
    BtRunner rn;
    Recorder rec;
    run(rn, lib, rec, 0, 2);
    EXPECT_TRUE(rn.idle());
    EXPECT_TRUE(rn.frames.empty());
}

// Guard mode 3 both aborts "a" when its condition fails and takes over from "b" when it holds
// again, which turns the service "sa" off and on. Its interval is 10 ticks. With a restart the
// count begins anew at tick 6 and the call comes at 16; without one it stays at tick 10, so the
// inactive tick is not added.
TEST(BtRunner, ServiceTimerResumesUnlessRestarted) {
    for (bool restart : {false, true}) {
        // fmt writes the bool as true or false, which is just what JSON expects.
        auto lib = lib_of(fmt::format(R"({{"T": {{"nodes": {{
          "0": {{"class": "BTComposite_Selector",
                "children": [{{"node": 1, "decorators": [3]}}, {{"node": 2}}]}},
          "1": {{"class": "G", "name": "a", "services": [4]}},
          "2": {{"class": "G", "name": "b"}},
          "3": {{"class": "BTD_On", "name": "on", "props": {{"FlowAbortMode": 3}}}},
          "4": {{"class": "BTS_A", "name": "sa",
                "props": {{"Interval": 0.33333334, "RandomDeviation": 0,
                          "bRestartTimerOnEachActivation": {}}}}}}}}}}})",
                                      restart));
        BtRunner rn;
        Recorder rec;
        rec.checks["on"] = true;
        run(rn, lib, rec, 0, 5);  // sa activated at 0, next call at 10
        rec.checks["on"] = false;
        run(rn, lib, rec, 5, 6);  // deactivated with 5 ticks left
        rec.checks["on"] = true;
        run(rn, lib, rec, 6, 8);  // reactivated at 6 by the lower-priority abort
        // Drops the starts, aborts and activation calls of the setup, so the first line left is
        // the next timed call. The ticks from 8 to 19 cover both expected answers, 10 and 16.
        rec.log.clear();
        run(rn, lib, rec, 8, 20);
        // front() on an empty vector is undefined, so the test has to stop here if no call came.
        ASSERT_FALSE(rec.log.empty()) << restart;
        EXPECT_EQ(rec.log.front(), restart ? "service sa 1 @16" : "service sa 1 @10") << restart;
    }
}

// A service runs at most once a tick: an interval below half a tick still
// waits one.
TEST(BtRunner, ServiceIntervalIsAtLeastOneTick) {
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "G", "name": "a", "services": [1, 2]},
      "1": {"class": "BTS_A", "name": "sa", "props": {"Interval": 0, "RandomDeviation": 0}},
      "2": {"class": "BTS_B", "name": "sb", "props": {"Interval": 0.33333334, "RandomDeviation": 0}}}}})");
    Recorder rec;
    // The second argument is the node's index in the library. It equals the node's number here
    // because "T" is the sole tree and its keys run from "0" without gaps.
    EXPECT_EQ(bt_service_interval(lib, 1, rec), 1u);
    EXPECT_EQ(bt_service_interval(lib, 2, rec), 10u);
}

// A draw of 0 takes off the whole spread: a service's default spread is
// 0.1 s, a wait's is none.
TEST(BtRunner, DefaultSpreadsOfServicesAndWaits) {
    // The middle draw of Recorder would give 30 ticks with or without a spread. The lowest draw
    // makes a default spread show up as a shorter time.
    struct LowDraws : Recorder {
        std::uint32_t next_u32() override { return 0; }
    };
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "BTTask_Wait", "props": {"WaitTime": 1}},
      "1": {"class": "BTS_A", "name": "sa", "props": {"Interval": 1}}}}})");
    LowDraws rec;
    // 1 s less the default 0.1 s is 0.9 s, or 27 ticks.
    EXPECT_EQ(bt_service_interval(lib, 1, rec), 27u);
    BtRunner rn;
    bt_tick(rn, lib, root_of(lib), rec, 0);
    ASSERT_TRUE(rn.running);
    // `end` is the tick at which the wait is over: it started at tick 0 and lasts the full 30
    // ticks, with nothing taken off.
    EXPECT_EQ(rn.running->memory.end, 30u);
}

// The main wait ends at tick 1. The branch needs 0.1 s, or 3 ticks, before it can start "bg". The
// task "after" follows the parallel in the outer sequence, so its start marks the tick at which
// the parallel finished.
TEST(BtRunner, SimpleParallelFinishModes) {
    // Main task: a one-tick wait; background: a task that runs until ended.
    for (int mode : {0, 1}) {
        auto lib = lib_of(fmt::format(R"({{"T": {{"nodes": {{
          "0": {{"class": "BTComposite_Sequence", "children": [{{"node": 1}}, {{"node": 5}}]}},
          "1": {{"class": "BTComposite_SimpleParallel", "props": {{"FinishMode": {}}},
                "children": [{{"node": 2}}, {{"node": 3}}]}},
          "2": {{"class": "BTTask_Wait", "props": {{"WaitTime": 0.033333335}}}},
          "3": {{"class": "BTComposite_Sequence", "children": [{{"node": 4}}, {{"node": 6}}]}},
          "4": {{"class": "BTTask_Wait", "props": {{"WaitTime": 0.1}}}},
          "5": {{"class": "G", "name": "after"}},
          "6": {{"class": "X", "name": "bg"}}}}}}}})",
                                      mode));
        BtRunner rn;
        Recorder rec;
        run(rn, lib, rec, 0, 6);
        std::string after;
        for (const auto& line : rec.log) {
            if (line.starts_with("start after")) after = line;
        }
        // Mode 0 ends with the main task at tick 1 and drops the branch; mode
        // 1 waits for the branch to finish its sequence (tick 3).
        EXPECT_EQ(after, mode == 0 ? "start after @1" : "start after @3") << mode;
        // No branch may outlive its parallel, whether it was dropped or ran to its end.
        EXPECT_TRUE(rn.branches.empty()) << mode;
        EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "start bg @3"), mode == 1 ? 1 : 0);
    }
}

// A parallel's background branch works on its owner's cooldowns: a tag it
// sets stays set on the owner from tick to tick.
TEST(BtRunner, AParallelsBackgroundBranchSharesTheOwnersCooldowns) {
    // "main" never ends, so the parallel stays active, and the branch sits in its 1 s wait after
    // setting the tag. The cooldown of 30 ticks is far from over in the three ticks checked.
    auto lib = lib_of(R"({"T": {"nodes": {
      "0": {"class": "BTComposite_SimpleParallel", "children": [{"node": 1}, {"node": 2}]},
      "1": {"class": "G", "name": "main"},
      "2": {"class": "BTComposite_Sequence", "children": [{"node": 3}, {"node": 4}]},
      "3": {"class": "BTTask_SetTagCooldown", "props": {"CooldownTag": "c", "CooldownDuration": 1}},
      "4": {"class": "BTTask_Wait", "props": {"WaitTime": 1}}}}})");
    BtRunner rn;
    Recorder rec;
    for (std::uint32_t t = 0; t < 3; ++t) {
        bt_tick(rn, lib, root_of(lib), rec, t);
        // Looks at the owning runner after every tick, not just the last, so a tag that reaches
        // the owner late or gets lost on the way is noticed.
        EXPECT_EQ(rn.tag_cooldowns.count("c"), 1u) << t;
    }
}

// Negative times and NaN count as no time, and 1e12 s, far beyond 32 bits, is held at the largest
// value. These have to be caught before the conversion, because turning an out-of-range float into
// an integer is undefined in C++.
TEST(BtRunner, Ticks) {
    EXPECT_EQ(bt_ticks(1.0f), 30u);
    EXPECT_EQ(bt_ticks(-1.0f), 0u);
    EXPECT_EQ(bt_ticks(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(bt_ticks(1e12f), 4294967295u);
    EXPECT_EQ(bt_ticks(0.033333335f), 1u);
}

}  // namespace
}  // namespace gs_sim
