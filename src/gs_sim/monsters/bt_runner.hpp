#pragma once
// Steps one behaviour-tree instance by one tick. Selectors, sequences, simple
// parallels, sub-trees, decorators with flow aborts and services follow the
// source trees' rules with time in ticks (30 per second). The runner knows a
// few built-in tasks and decorators; every other class goes to the game's
// hooks (`BtHooks`), which the monster task dispatcher implements.
//
// Propagation of results stops after 256 steps, and a node whose activation
// nests 64 frames deep fails, so no tree can hold the tick.
//
//     bt_tick(ai_runner, *bt_trees(), root, hooks, now);
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/monsters/bt.hpp"

namespace gs_sim {

enum class BtResult : std::uint8_t { InProgress = 0, Succeeded = 1, Failed = 2, None = 255 };

// What a running task keeps between ticks.
struct BtTaskMemory {
    std::uint32_t end = 0;  // the built-in waits' end tick
    std::map<std::string, float, std::less<>> values;  // the game tasks' own
    // The game tasks' fields: a move's nav path and progress, waits.
    std::vector<glm::vec3> path;
    glm::vec3 last_position{0.0f};
    glm::vec3 planned_destination{0.0f};
    std::uint64_t flank_index = 0;
    std::uint64_t path_index = 0;
    std::uint32_t planned_at = 0;
    std::uint32_t started_at = 0;  // set by the runner when the task starts
    std::uint32_t wait_until = 0;
    std::uint32_t counter = 0;
    bool path_planned = false;
};

struct BtFrame {
    std::optional<std::vector<bool>> last_observer_results;
    std::int64_t child = -1;
    std::uint32_t node = 0;
    std::uint32_t child_started_at = 0;
};

struct BtRunner;
struct BtParallelBranch {
    std::unique_ptr<BtRunner> runner;
    std::uint64_t depth = 0;
    std::uint32_t node = 0;
    std::optional<BtResult> held_result;
};

struct BtRunningTask {
    std::uint32_t node = 0;
    BtTaskMemory memory;
};

using TagCooldowns = std::map<std::string, std::uint32_t, std::less<>>;

struct BtRunner {
    std::vector<BtFrame> frames;
    std::vector<BtParallelBranch> branches;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> services;  // (service, next tick)
    std::optional<BtRunningTask> running;
    std::map<std::uint32_t, std::uint32_t> service_timers;
    TagCooldowns tag_cooldowns;
    Blackboard blackboard;
    std::uint32_t now = 0;

    BtRunner() = default;
    BtRunner(const BtRunner&) = delete;
    BtRunner& operator=(const BtRunner&) = delete;
    BtRunner(BtRunner&&) noexcept = default;
    BtRunner& operator=(BtRunner&&) noexcept = default;

    bool idle() const { return frames.empty() && !running; }
};

// The game's side of the runner: tasks, services and decorators it does not
// know itself, and the random stream.
struct BtHooks {
    virtual ~BtHooks() = default;
    virtual BtResult task_start(const BtNode& node, std::uint32_t id, Blackboard& bb,
                                BtTaskMemory& memory, std::uint32_t now) = 0;
    // InProgress while it runs, else its result.
    virtual BtResult task_tick(const BtNode& node, std::uint32_t id, Blackboard& bb,
                               BtTaskMemory& memory, std::uint32_t now) = 0;
    virtual void task_abort(const BtNode& node, std::uint32_t id) = 0;
    // phase 0 activation, 1 tick, 2 deactivation
    virtual void service_call(const BtNode& node, std::uint32_t id, Blackboard& bb,
                              std::uint8_t phase, std::uint32_t now) = 0;
    virtual bool decorator_check(const BtNode& node, std::uint32_t id, const Blackboard& bb) = 0;
    virtual std::uint32_t next_u32() = 0;
};

// Seconds to ticks: round(max(s, 0) * 30) in single precision, saturated.
std::uint32_t bt_ticks(float seconds);

void bt_tick(BtRunner& runner, const BtLibrary& lib, std::uint32_t root, BtHooks& hooks,
             std::uint32_t now);
// The steps of a tick. Each acts on the top of the runner's stack at
// `runner.now`; `None` means a task is now running.
// Starts node `n`: its services, then a frame for a composite or the task.
BtResult bt_activate_node(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks, std::uint32_t n);
// Moves the top composite to its next child that may run.
BtResult bt_search_next_child(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks);
// Hands result `r` of the top composite's current child to that composite.
BtResult bt_child_finished(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks, BtResult r);
// Aborts everything above stack depth `depth` (0: the whole runner).
void bt_abort_to_depth(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks, std::size_t depth);
// Ends node `n`'s active services and saves their timers.
void bt_deactivate_node(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks, std::uint32_t n);
// Drops the branches whose parallel node has left the stack.
void bt_stop_parallel_branches(BtRunner& runner, const BtLibrary& lib, BtHooks& hooks);
bool bt_decorator_condition(const BtRunner& runner, const BtLibrary& lib, std::uint32_t dec,
                            BtHooks& hooks);
// `bt_decorator_condition` of each decorator, in list order.
std::vector<bool> bt_decorator_results(std::span<const std::uint32_t> decorators,
                                       const BtRunner& runner, const BtLibrary& lib,
                                       BtHooks& hooks);
std::uint32_t bt_service_interval(const BtLibrary& lib, std::uint32_t service, BtHooks& hooks);

}  // namespace gs_sim
