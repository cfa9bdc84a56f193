/*
 * Walks a behaviour tree as a stack of frames, one per active composite, with at most one running
 * task above them. A tick on an idle runner activates the root; on a busy one it first tests
 * whether decorators force an abort. Due services, the running task and the background branches of
 * parallels follow, in that order. A result passes from node to parent until it turns into `None`,
 * which means a task is running, the stack is empty or a parallel is holding the result. All state
 * lives in the `BtRunner`, and the library is only read.
 */
#include "gs_sim/monsters/bt_runner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace gs_sim {

namespace {

// Bounds the work of one result within a tick. An infinite loop decorator over a task that
// succeeds at once would otherwise restart it without end.
constexpr int kMaxPropagation = 256;
// A deeper active path only comes from data that nests without end.
constexpr std::size_t kMaxFrames = 64;

using R = BtResult;

// The kinds that get a frame on the stack. A RunBehavior counts because its sub-tree runs as its
// single child.
bool is_composite(BtNodeKind k) {
    return k == BtNodeKind::Selector || k == BtNodeKind::Sequence ||
           k == BtNodeKind::SimpleParallel || k == BtNodeKind::RunBehavior;
}

float prop_f(const BtNode& n, std::string_view name, float fallback) {
    return bt_prop_f32(n, name).value_or(fallback);
}

bool prop_flag(const BtNode& n, std::string_view name) { return bt_prop_bool(n, name).value_or(false); }

// Uniform in [0, 1). The top 24 bits fit a float's mantissa exactly, so the largest draw is 1 -
// 2^-24 and never rounds up to 1.
float draw(BtHooks& hooks) { return static_cast<float>(hooks.next_u32() >> 8) * 0x1.0p-24f; }

struct Step {
    BtRunner& rn;
    const BtLibrary& lib;
    BtHooks& hooks;

    const BtNode& node(std::uint32_t id) const { return lib.nodes.at(id); }
    std::uint32_t now() const { return rn.now; }

    // Whether a child may run. Every decorator is evaluated, even after one has failed, so the
    // hooks see the same calls whatever the outcome.
    bool edge_condition(const BtChild& edge) {
        if (edge.decorators.empty()) return true;
        const std::vector<bool> results = bt_decorator_results(edge.decorators, rn, lib, hooks);
        if (edge.ops.empty())
            return std::all_of(results.begin(), results.end(), [](bool b) { return b; });
        // `std::vector<bool>` packs its bits and cannot back a span of bool, hence the plain
        // array.
        std::unique_ptr<bool[]> flat(new bool[results.size()]);
        for (std::size_t i = 0; i < results.size(); ++i) flat[i] = results[i];
        std::size_t pos = 0;
        return bt_eval_decorator_ops(edge.ops, pos, std::span<const bool>(flat.get(), results.size()));
    }

    // Replaces any earlier end tick of the tag, even a later one. With the default 5 s (150 ticks)
    // set at tick 100, the tag blocks until tick 250, the first at which the cooldown test passes.
    void set_cooldown(const BtNode& n) {
        const std::string tag(bt_prop_str(n, "CooldownTag").value_or(""));
        rn.tag_cooldowns[tag] = now() + bt_ticks(prop_f(n, "CooldownDuration", 5.0f));
    }

    // Ends the top composite without touching a running task. The frame goes first because the
    // branch clean-up compares depths with the new stack size: popping frame 2 leaves size 2, so a
    // branch of depth 2 is dropped.
    void pop_frame() {
        const std::uint32_t n = rn.frames.back().node;
        rn.frames.pop_back();
        bt_deactivate_node(rn, lib, hooks, n);
        bt_stop_parallel_branches(rn, lib, hooks);
    }

    // Hands a result up the stack, one composite per step, until a step gives `None` or the budget
    // is spent.
    void propagate(R r, int budget = kMaxPropagation) {
        for (int i = 0; i < budget && r != R::None; ++i) r = bt_child_finished(rn, lib, hooks, r);
    }

    // Returns true when the pass ended the walk (an abort happened).
    bool observers() {
        // Frames are tested from the root outwards, so a change near the root wins over deeper
        // ones. The first abort ends the pass, since the frames above it are gone.
        const std::size_t count = rn.frames.size();
        for (std::size_t j = 0; j < count && j < rn.frames.size(); ++j) {
            BtFrame& f = rn.frames[j];
            const BtNode& nd = node(f.node);
            if (f.child < 0 || f.child >= static_cast<std::int64_t>(nd.children.size())) continue;
            const auto c = static_cast<std::size_t>(f.child);
            if (nd.kind == BtNodeKind::Selector) {
                // Only children before the current one can take over, the earliest first. With
                // child 2 active, child 0 is tried, then child 1.
                for (std::size_t k = 0; k < c; ++k) {
                    const BtChild& edge = nd.children[k];
                    const bool observes = std::any_of(edge.decorators.begin(), edge.decorators.end(), [&](std::uint32_t d) {
                        auto m = bt_prop_i64(node(d), "FlowAbortMode").value_or(0);
                        return m == 1 || m == 3;
                    });
                    // One decorator with abort mode 1 or 3 makes the edge worth testing, but the
                    // whole edge condition must hold before it interrupts.
                    if (!observes || !edge_condition(edge)) continue;
                    // Depth j + 1 keeps the selector's own frame, which is then pointed straight
                    // at child k; its condition has just been tested, so no search is needed.
                    bt_abort_to_depth(rn, lib, hooks, j + 1);
                    BtFrame& fj = rn.frames[j];
                    fj.child = static_cast<std::int64_t>(k);
                    fj.child_started_at = now();
                    fj.last_observer_results.reset();
                    propagate(bt_activate_node(rn, lib, hooks, edge.node));
                    return true;
                }
            }
            const BtChild& edge = nd.children[c];
            const auto obs = bt_self_abort_decorators(edge.decorators, lib);
            std::vector<bool> results = bt_decorator_results(obs, rn, lib, hooks);
            // The first pass after a child starts has no earlier results, so it only records them
            // for the next tick.
            const bool changed = f.last_observer_results && *f.last_observer_results != results;
            f.last_observer_results = results;
            bool fail = false;
            if (!obs.empty()) {
                // Without ops, one false self-abort decorator is enough to fail. With ops, a false
                // term need not make the expression false, so the whole edge is evaluated again,
                // and only when a watched result has changed.
                fail = edge.ops.empty() ? std::find(results.begin(), results.end(), false) != results.end()
                                        : changed && !edge_condition(edge);
            }
            for (std::uint32_t d : edge.decorators) {
                const BtNode& dn = node(d);
                std::optional<float> limit;
                if (dn.class_name == "BTDecorator_TimeLimit") {
                    limit = prop_f(dn, "TimeLimit", 5.0f);
                } else if (dn.class_name == "BTDecorator_TimeLimitEx") {
                    auto key = bt_prop_str(dn, "BlackboardKey");
                    auto stored = key ? blackboard_number(rn.blackboard, *key) : std::nullopt;
                    limit = stored ? *stored : prop_f(dn, "TimeLimit", 5.0f);
                }
                // The sum is taken in 64 bits because a saturated limit would wrap in 32. A 2 s
                // limit (60 ticks) on a child started at tick 100 fails it at tick 160.
                if (limit && static_cast<std::uint64_t>(now()) >=
                                 static_cast<std::uint64_t>(f.child_started_at) + bt_ticks(*limit))
                    fail = true;
            }
            if (fail) {
                bt_abort_to_depth(rn, lib, hooks, j + 1);
                // The composite is told its child failed, so the child's loop and force-success
                // decorators still apply. This call uses one step of the budget.
                propagate(bt_child_finished(rn, lib, hooks, R::Failed), kMaxPropagation - 1);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

std::uint32_t bt_ticks(float seconds) {
    const float s = std::max(seconds, 0.0f);  // NaN stays NaN and gives 0 below
    // Rounds to the nearest tick: 0.5 s gives 15, while 0.01 s gives 0.
    const float t = std::round(s / 0.033333335f);
    if (!(t >= 0.0f)) return 0;
    // Converting a float of 2^32 or more to 32 bits is undefined, so the value is capped first.
    if (t >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(t);
}

std::uint32_t bt_service_interval(const BtLibrary& lib, std::uint32_t service, BtHooks& hooks) {
    const BtNode& n = lib.nodes.at(service);
    // The draw is spread over [-1, 1): the defaults give about 0.4 to 0.6 s, or 12 to 18 ticks.
    // One number is taken from the random stream even when the deviation is 0.
    const float x = prop_f(n, "Interval", 0.5f) + prop_f(n, "RandomDeviation", 0.1f) * (2.0f * draw(hooks) - 1.0f);
    // At least one tick, so that a service's next call lies after the current tick.
    return std::max<std::uint32_t>(bt_ticks(x), 1);
}

bool bt_decorator_condition(const BtRunner& runner, const BtLibrary& lib, std::uint32_t dec, BtHooks& hooks) {
    const BtNode& n = lib.nodes.at(dec);
    const std::string& cls = n.class_name;
    bool value;
    if (cls == "BTDecorator_TagCooldown") {
        auto it = runner.tag_cooldowns.find(bt_prop_str(n, "CooldownTag").value_or(""));
        value = it == runner.tag_cooldowns.end() || runner.now >= it->second;
    } else if (cls == "BTDecorator_Blackboard") {
        value = bt_blackboard_decorator(n, runner.blackboard);
    } else if (cls.starts_with("BTDecorator_")) {
        // Other built-in classes do not block by themselves; time limits act in `observers`, and
        // loops, forced success and setting a cooldown act in `bt_child_finished`.
        value = true;
    } else {
        value = hooks.decorator_check(n, dec, runner.blackboard);
    }
    // Inversion applies to every class, including those that pass by default: with the flag set,
    // they block.
    return prop_flag(n, "bInverseCondition") ? !value : value;
}

std::vector<bool> bt_decorator_results(std::span<const std::uint32_t> decorators,
                                       const BtRunner& runner, const BtLibrary& lib,
                                       BtHooks& hooks) {
    std::vector<bool> out;
    out.reserve(decorators.size());
    for (std::uint32_t d : decorators) out.push_back(bt_decorator_condition(runner, lib, d, hooks));
    return out;
}

void bt_deactivate_node(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks, std::uint32_t n) {
    for (std::uint32_t s : lib.nodes.at(n).services) {
        auto it = std::find_if(rn.services.begin(), rn.services.end(),
                               [&](const auto& e) { return e.first == s; });
        if (it == rn.services.end()) continue;
        // The next due tick outlives the activation, so a node that is left and entered again does
        // not restart its services' timing.
        rn.service_timers[s] = it->second;
        rn.services.erase(it);
        hooks.service_call(lib.nodes.at(s), s, rn.blackboard, 2, rn.now);
    }
}

void bt_stop_parallel_branches(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks) {
    for (;;) {
        auto it =
            std::find_if(rn.branches.begin(), rn.branches.end(),
                         [&](const BtParallelBranch& b) { return b.depth >= rn.frames.size(); });
        if (it == rn.branches.end()) return;
        // The branch leaves the list before it is aborted. It borrows the parent's blackboard for
        // that time, so its abort and deactivation hooks act on the shared values.
        std::unique_ptr<BtRunner> branch = std::move(it->runner);
        rn.branches.erase(it);
        std::swap(branch->blackboard, rn.blackboard);
        bt_abort_to_depth(*branch, lib, hooks, 0);
        std::swap(branch->blackboard, rn.blackboard);
    }
}

void bt_abort_to_depth(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks, std::size_t depth) {
    // The running task sits above every frame, so it is aborted whatever the depth. Clean-up then
    // goes from the innermost node outwards.
    if (rn.running) {
        const std::uint32_t t = rn.running->node;
        rn.running.reset();
        hooks.task_abort(lib.nodes.at(t), t);
        bt_deactivate_node(rn, lib, hooks, t);
    }
    while (rn.frames.size() > depth) {
        const std::uint32_t n = rn.frames.back().node;
        rn.frames.pop_back();
        bt_deactivate_node(rn, lib, hooks, n);
    }
    bt_stop_parallel_branches(rn, lib, hooks);
}

BtResult bt_activate_node(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks, std::uint32_t n) {
    Step st{rn, lib, hooks};
    const std::uint32_t now = rn.now;
    const BtNode& nd = lib.nodes.at(n);
    // Tested before any service starts, so a refused node leaves nothing to undo.
    if (is_composite(nd.kind) && rn.frames.size() >= kMaxFrames) return R::Failed;
    for (std::uint32_t s : nd.services) {
        const BtNode& sn = lib.nodes.at(s);
        hooks.service_call(sn, s, rn.blackboard, 0, now);
        std::uint32_t next;
        if (prop_flag(sn, "bCallTickOnSearchStart")) {
            hooks.service_call(sn, s, rn.blackboard, 1, now);
            next = now + bt_service_interval(lib, s, hooks);
        } else if (prop_flag(sn, "bRestartTimerOnEachActivation")) {
            next = now + bt_service_interval(lib, s, hooks);
        } else if (auto it = rn.service_timers.find(s); it != rn.service_timers.end()) {
            // A saved timer still ahead is kept; one that has passed ticks the service at once.
            // Saved at 130, it stays 130 on activation at tick 120, but at tick 140 the service is
            // called and a new interval begins.
            if (now < it->second) {
                next = it->second;
            } else {
                hooks.service_call(sn, s, rn.blackboard, 1, now);
                next = now + bt_service_interval(lib, s, hooks);
            }
        } else {
            next = now + bt_service_interval(lib, s, hooks);
        }
        rn.services.emplace_back(s, next);
    }
    if (is_composite(nd.kind)) {
        // Child -1 lets the search's first increment land on child 0.
        rn.frames.push_back(BtFrame{std::nullopt, -1, n, now});
        // The background branch is only recorded here, idle, with the index of the parallel's
        // frame; `bt_tick` starts it after the main child.
        if (nd.kind == BtNodeKind::SimpleParallel && nd.children.size() >= 2)
            rn.branches.push_back(BtParallelBranch{std::make_unique<BtRunner>(),
                                                   rn.frames.size() - 1, n, std::nullopt});
        return bt_search_next_child(rn, lib, hooks);
    }
    BtTaskMemory memory;
    memory.started_at = now;
    R r;
    const std::string& cls = nd.class_name;
    if (cls == "BTTask_Wait" || cls == "BTTask_WaitBlackboardTime") {
        std::uint32_t end;
        if (cls == "BTTask_Wait") {
            const float w = prop_f(nd, "WaitTime", 5.0f) +
                            prop_f(nd, "RandomDeviation", 0.0f) * (2.0f * draw(hooks) - 1.0f);
            end = now + bt_ticks(w);
        } else {
            const std::string_view key = bt_prop_str(nd, "BlackboardKey").value_or("");
            end = now + bt_ticks(blackboard_number(rn.blackboard, key).value_or(0.0f));
        }
        memory.end = end;
        // A wait of no ticks ends at once and never becomes the running task.
        r = end <= now ? R::Succeeded : R::InProgress;
    } else if (cls == "BTTask_SetTagCooldown") {
        st.set_cooldown(nd);
        r = R::Succeeded;
    } else if (cls == "BTTask_FinishWithResult") {
        r = bt_prop_i64(nd, "Result") == 1 ? R::Failed : R::Succeeded;
    } else {
        r = hooks.task_start(nd, n, rn.blackboard, memory, now);
    }
    // A task that finishes at once never reaches `rn.running`, so its services must be ended here.
    if (r != R::InProgress) {
        bt_deactivate_node(rn, lib, hooks, n);
        return r;
    }
    rn.running = BtRunningTask{n, std::move(memory)};
    return R::None;
}

BtResult bt_search_next_child(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks) {
    if (rn.frames.empty()) return R::None;
    Step st{rn, lib, hooks};
    const BtNode& nd = lib.nodes.at(rn.frames.back().node);
    // A parallel's second edge is its background branch; a sub-tree has one.
    const bool single = nd.kind == BtNodeKind::SimpleParallel || nd.kind == BtNodeKind::RunBehavior;
    const std::int64_t edges =
        single ? std::min<std::int64_t>(1, static_cast<std::int64_t>(nd.children.size()))
               : static_cast<std::int64_t>(nd.children.size());
    for (;;) {
        BtFrame& top = rn.frames.back();
        top.child += 1;
        // Out of children: a sequence has met no failure and succeeds, even an empty one; the
        // other kinds found nothing to run and fail.
        if (top.child >= edges) {
            st.pop_frame();
            return nd.kind == BtNodeKind::Sequence ? R::Succeeded : R::Failed;
        }
        const BtChild& edge = nd.children[static_cast<std::size_t>(top.child)];
        if (st.edge_condition(edge)) {
            top.child_started_at = rn.now;
            top.last_observer_results.reset();
            return bt_activate_node(rn, lib, hooks, edge.node);
        }
        // A blocked child with forced success counts as a success: a sequence moves past it and a
        // selector ends with it. Without it, a sequence fails and a selector tries the next child.
        const bool forced =
            std::any_of(edge.decorators.begin(), edge.decorators.end(), [&](std::uint32_t d) {
                return lib.nodes.at(d).class_name == "BTDecorator_ForceSuccess";
            });
        if (nd.kind == BtNodeKind::Sequence && !forced) {
            st.pop_frame();
            return R::Failed;
        }
        if (nd.kind == BtNodeKind::Selector && forced) {
            st.pop_frame();
            return R::Succeeded;
        }
    }
}

BtResult bt_child_finished(BtRunner& rn, const BtLibrary& lib, BtHooks& hooks, BtResult r) {
    if (rn.frames.empty()) return R::None;
    Step st{rn, lib, hooks};
    BtFrame& f = rn.frames.back();
    const BtNode& nd = lib.nodes.at(f.node);
    if (f.child < 0 || f.child >= static_cast<std::int64_t>(nd.children.size())) {
        st.pop_frame();
        return r;
    }
    const BtChild& edge = nd.children[static_cast<std::size_t>(f.child)];
    // Loops come first and restart the child without testing its edge again. The infinite loop
    // needs a success; the conditional one repeats after any result while its blackboard test
    // holds.
    for (std::uint32_t d : edge.decorators) {
        const BtNode& dn = lib.nodes.at(d);
        const bool again = (dn.class_name == "BTDecorator_Loop" && prop_flag(dn, "bInfiniteLoop") &&
                            r == R::Succeeded) ||
                           (dn.class_name == "BTDecorator_ConditionalLoop" &&
                            bt_blackboard_decorator(dn, rn.blackboard));
        if (again) {
            f.child_started_at = rn.now;
            f.last_observer_results.reset();
            return bt_activate_node(rn, lib, hooks, edge.node);
        }
    }
    for (std::uint32_t d : edge.decorators) {
        const BtNode& dn = lib.nodes.at(d);
        if (dn.class_name == "BTDecorator_ForceSuccess") r = R::Succeeded;
        if (dn.class_name == "BTDecorator_SetTagCooldown") st.set_cooldown(dn);
    }
    // In this mode the main child's result waits until the background branch is idle. `None`
    // leaves the parallel on the stack, and `bt_tick` releases the result later.
    if (nd.kind == BtNodeKind::SimpleParallel && bt_prop_i64(nd, "FinishMode") == 1) {
        for (auto& b : rn.branches) {
            if (b.depth + 1 == rn.frames.size() && b.node == f.node && b.runner &&
                !b.runner->idle()) {
                b.held_result = r;
                return R::None;
            }
        }
    }
    // A selector goes on after a failure and a sequence after a success; in all other cases the
    // composite ends with the child's result.
    if ((nd.kind == BtNodeKind::Selector && r != R::Succeeded) ||
        (nd.kind == BtNodeKind::Sequence && r != R::Failed))
        return bt_search_next_child(rn, lib, hooks);
    st.pop_frame();
    return r;
}

void bt_tick(BtRunner& rn, const BtLibrary& lib, std::uint32_t root, BtHooks& hooks, std::uint32_t now) {
    Step st{rn, lib, hooks};
    rn.now = now;
    if (rn.idle()) {
        st.propagate(bt_activate_node(rn, lib, hooks, root));
    } else {
        st.observers();
    }
    // Services activated earlier in this tick are already scheduled past `now`, so they are not
    // ticked twice. Intervals count from the actual call, so missed time is not caught up.
    for (auto& [s, next] : rn.services) {
        if (next > now) continue;
        hooks.service_call(lib.nodes.at(s), s, rn.blackboard, 1, now);
        next = now + bt_service_interval(lib, s, hooks);
    }
    if (rn.running) {
        // The task is moved out first, because propagating its result may put a new task in
        // `rn.running`. It goes back only if it is still in progress.
        BtRunningTask task = std::move(*rn.running);
        rn.running.reset();
        const BtNode& tn = lib.nodes.at(task.node);
        R r;
        if (tn.class_name == "BTTask_Wait" || tn.class_name == "BTTask_WaitBlackboardTime") {
            r = now >= task.memory.end ? R::Succeeded : R::InProgress;
        } else {
            r = hooks.task_tick(tn, task.node, rn.blackboard, task.memory, now);
        }
        if (r != R::InProgress) {
            bt_deactivate_node(rn, lib, hooks, task.node);
            st.propagate(r);
        } else {
            rn.running = std::move(task);
        }
    }
    for (std::size_t i = 0; i < rn.branches.size(); ++i) {
        BtParallelBranch& b = rn.branches[i];
        if (b.depth >= rn.frames.size() || rn.frames[b.depth].node != b.node) continue;
        const BtNode& pn = lib.nodes.at(b.node);
        if (pn.children.size() < 2 || !b.runner) continue;
        // An idle branch starts again each tick while the main child runs, if its edge allows it,
        // but not once a result is held. The edge is not tested while the branch is busy.
        if (!(b.runner->idle() && b.held_result)) {
            if (b.runner->idle() && !st.edge_condition(pn.children[1])) continue;
            BtParallelBranch entry = std::move(b);
            // Blackboard and tag cooldowns are lent to the branch for its tick, so both sides
            // share them; service timers stay the branch's own.
            std::swap(entry.runner->blackboard, rn.blackboard);
            std::swap(entry.runner->tag_cooldowns, rn.tag_cooldowns);
            bt_tick(*entry.runner, lib, pn.children[1].node, hooks, now);
            std::swap(entry.runner->blackboard, rn.blackboard);
            std::swap(entry.runner->tag_cooldowns, rn.tag_cooldowns);
            rn.branches[i] = std::move(entry);
        }
        BtParallelBranch& e = rn.branches[i];
        if (e.held_result && e.runner->idle()) {
            // Result and depth are copied because popping the parallel's frame also erases this
            // branch entry.
            const R held = *e.held_result;
            const std::size_t depth = e.depth;
            while (rn.frames.size() > depth + 1) st.pop_frame();
            st.pop_frame();
            st.propagate(held);
            // Propagation may have added or removed branches, so the walk stops here and the rest
            // wait for the next tick.
            return;
        }
    }
}

}  // namespace gs_sim
