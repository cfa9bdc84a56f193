/*
 * Puts systems into one order that satisfies their constraints and runs them one after another on
 * a World. Adding systems or chaining sets only records nodes, sets and edges and marks the
 * schedule dirty; the next run or name listing calls build, which expands set edges through
 * membership and sorts the nodes. A run asks set and system conditions just before each system,
 * and adds its timings to a process-wide table under a mutex when timing is on. Running by label
 * moves the schedule out of the Schedules resource and puts it back afterwards, so an empty slot
 * means the schedule is running.
 */
#include "whorl/schedule.hpp"

#include "whorl/system_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <queue>

namespace whorl {

namespace {

std::atomic<bool> g_timing{false};
// The time systems spent in the schedules run inside the system now timed.
thread_local std::int64_t g_nested_nanos = 0;

struct TimedSchedule {
    std::string label;
    std::vector<SystemTime> systems;  // by node index
};
struct Timings {
    std::mutex mutex;
    // By the schedule's address; the label guards against a new schedule
    // made where a dropped one was.
    std::unordered_map<const Schedule*, TimedSchedule> by_schedule;
    // Holds the same schedules as by_schedule, which is what lets system_times use at() for each
    // entry.
    std::vector<const Schedule*> first_seen;  // the order the report keeps
};
Timings& timings() {
    static Timings t;
    return t;
}

}  // namespace

// Relaxed order is enough because the flag guards no other data. A run reads it once at its start,
// so a change made during a run counts from the next one.
void set_system_timing(bool on) { g_timing.store(on, std::memory_order_relaxed); }
bool system_timing() { return g_timing.load(std::memory_order_relaxed); }

std::vector<SystemTime> system_times() {
    auto& t = timings();
    std::lock_guard lock(t.mutex);
    std::vector<SystemTime> out;
    for (const Schedule* s : t.first_seen)
        for (const SystemTime& st : t.by_schedule.at(s).systems)
            if (st.runs > 0) out.push_back(st);
    return out;
}

void clear_system_times() {
    auto& t = timings();
    std::lock_guard lock(t.mutex);
    t.by_schedule.clear();
    t.first_seen.clear();
}

// Makes the set on first mention, so a constraint may name a set or system that is added later.
// Callers keep the index rather than a reference, since push_back can move the elements of sets_.
std::size_t Schedule::set_index(const SystemSet& s) {
    auto it = set_by_label_.find(s);
    if (it != set_by_label_.end()) return it->second;
    std::size_t i = sets_.size();
    sets_.push_back(SetInfo{s, {}, {}});
    set_by_label_.emplace(s, i);
    return i;
}

// Returns the node indices added under this config, which the caller needs for chaining. Sets are
// passed down by value through the recursion, so each system ends up listing the sets of every
// group around it, outermost first.
std::vector<std::size_t> Schedule::add(SystemConfigs& c,
                                       const std::vector<std::size_t>& inherited_sets) {
    std::vector<std::size_t> sets = inherited_sets;
    for (const auto& s : c.sets_) sets.push_back(set_index(s));

    // A group's own constraints and conditions go on an anonymous set that
    // holds all its members, so its conditions are asked once per run.
    bool is_group = c.system_ == nullptr;
    std::size_t own_set = SIZE_MAX;
    if (is_group && (!c.before_.empty() || !c.after_.empty() || !c.conditions_.empty())) {
        own_set = set_index(SystemSet{fmt::format("{}#group{}", label_.name, anonymous_sets_++)});
        sets.push_back(own_set);
        for (auto& cond : c.conditions_) sets_[own_set].conditions.push_back(std::move(cond));
    }

    std::vector<std::size_t> added;
    if (!is_group) {
        // Each system also joins a set bearing its own name, which lets others order against it by
        // that name. The name has to be read before the next lines move the system into its node.
        sets.push_back(set_index(SystemSet{c.system_->name()}));
        std::size_t n = systems_.size();
        Node node{std::move(c.system_), sets, std::move(c.conditions_)};
        systems_.push_back(std::move(node));
        for (const auto& b : c.before_) edges_.push_back({Edge::NodeSet, n, set_index(b)});
        for (const auto& a : c.after_) edges_.push_back({Edge::SetNode, set_index(a), n});
        added.push_back(n);
        return added;
    }

    std::vector<std::size_t> previous;
    for (auto& child : c.children_) {
        auto nodes = add(child, sets);
        if (c.chained_) {
            // Links every node of one child to every node of the next: {0, 1} followed by {2, 3}
            // gives four edges.
            for (std::size_t p : previous) {
                for (std::size_t q : nodes) edges_.push_back({Edge::NodeNode, p, q});
            }
            // A child that added no system keeps the chain going through it.
            if (!nodes.empty()) previous = nodes;
        }
        added.insert(added.end(), nodes.begin(), nodes.end());
    }
    if (own_set != SIZE_MAX) {
        for (const auto& b : c.before_) edges_.push_back({Edge::SetSet, own_set, set_index(b)});
        for (const auto& a : c.after_) edges_.push_back({Edge::SetSet, set_index(a), own_set});
    }
    return added;
}

void Schedule::add_systems(SystemConfigs configs) {
    if (running_) panic(fmt::format("systems added to schedule {} while it runs", label_.name));
    add(configs, {});
    dirty_ = true;
}

// Links neighbours only: A, B, C gives A to B and B to C. The edges act through members, so if B
// has none, this call sets no order between A and C.
void Schedule::chain_sets(const std::vector<SystemSet>& sets) {
    for (std::size_t k = 1; k < sets.size(); ++k) {
        edges_.push_back({Edge::SetSet, set_index(sets[k - 1]), set_index(sets[k])});
    }
    dirty_ = true;
}

std::vector<std::size_t> Schedule::members_of(std::size_t set) const {
    // A system belongs to a set directly or through the set's parents.
    std::vector<std::size_t> out;
    for (std::size_t n = 0; n < systems_.size(); ++n) {
        std::vector<std::size_t> stack(systems_[n].sets.begin(), systems_[n].sets.end());
        // Stops a set reached through two parents from being walked twice, and ends the walk if
        // parents form a loop.
        std::vector<bool> seen(sets_.size(), false);
        bool member = false;
        while (!stack.empty() && !member) {
            std::size_t s = stack.back();
            stack.pop_back();
            if (seen[s]) continue;
            seen[s] = true;
            if (s == set) member = true;
            for (std::size_t p : sets_[s].parents) stack.push_back(p);
        }
        if (member) out.push_back(n);
    }
    return out;
}

void Schedule::build() {
    const std::size_t n = systems_.size();
    std::vector<std::vector<std::size_t>> members(sets_.size());
    // Membership is worked out afresh at each build, so systems added after a constraint was
    // recorded still fall under it.
    for (std::size_t s = 0; s < sets_.size(); ++s) members[s] = members_of(s);

    std::vector<std::vector<std::size_t>> next(n);
    std::vector<std::size_t> indegree(n, 0);
    auto link = [&](std::size_t a, std::size_t b) {
        if (a == b) {
            panic(fmt::format("schedule {}: system {} is ordered against itself", label_.name,
                              systems_[a].system->name()));
        }
        // The same pair may be linked twice through different edges. Both the list and the count
        // then hold it twice, so the count still comes down to zero.
        next[a].push_back(b);
        ++indegree[b];
    };
    for (const Edge& e : edges_) {
        switch (e.kind) {
            case Edge::NodeNode:
                link(e.from, e.to);
                break;
            case Edge::NodeSet:
                for (std::size_t b : members[e.to]) link(e.from, b);
                break;
            case Edge::SetNode:
                for (std::size_t a : members[e.from]) link(a, e.to);
                break;
            case Edge::SetSet:
                for (std::size_t a : members[e.from]) {
                    for (std::size_t b : members[e.to]) link(a, b);
                }
                break;
        }
    }
    // Kahn's algorithm with the smallest insertion index first among the ready.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i) {
        if (indegree[i] == 0) ready.push(i);
    }
    order_.clear();
    while (!ready.empty()) {
        std::size_t i = ready.top();
        ready.pop();
        order_.push_back(i);
        for (std::size_t j : next[i]) {
            if (--indegree[j] == 0) ready.push(j);
        }
    }
    // Nodes on a cycle never reach indegree zero, nor do nodes that come after one, so the names
    // listed can include systems merely downstream of the cycle.
    if (order_.size() != n) {
        std::vector<std::string> stuck;
        for (std::size_t i = 0; i < n; ++i) {
            if (indegree[i] != 0) stuck.push_back(systems_[i].system->name());
        }
        panic(fmt::format("schedule {}: the ordering of these systems has a cycle: {}", label_.name,
                          fmt::join(stuck, ", ")));
    }
    dirty_ = false;
}

std::vector<std::string> Schedule::system_names() {
    if (dirty_) build();
    std::vector<std::string> out;
    for (std::size_t i : order_) out.push_back(systems_[i].system->name());
    return out;
}

void Schedule::run(World& world) {
    if (running_) panic(fmt::format("schedule {} is already running", label_.name));
    if (dirty_) build();
    running_ = true;
    // Clears the flag on every way out of run, including an exception thrown by a system.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};
    const bool timed = system_timing();
    std::vector<std::int64_t> own, runs;
    if (timed) {
        own.assign(systems_.size(), 0);
        runs.assign(systems_.size(), 0);
    }

    // 0 = not asked yet this run, 1 = holds, 2 = does not hold.
    std::vector<std::uint8_t> set_answer(sets_.size(), 0);
    // Answers are kept for the whole run: a set's conditions are asked when its first member comes
    // up, and later changes to the world do not alter the answer. The first failing parent or
    // condition stops the rest from being evaluated.
    auto set_holds = [&](auto& self, std::size_t s) -> bool {
        if (set_answer[s] == 0) {
            bool ok = true;
            for (std::size_t p : sets_[s].parents) ok = ok && self(self, p);
            for (auto& c : sets_[s].conditions) ok = ok && c->evaluate(world);
            set_answer[s] = ok ? 1 : 2;
        }
        return set_answer[s] == 1;
    };

    for (std::size_t i : order_) {
        Node& node = systems_[i];
        bool ok = true;
        for (std::size_t s : node.sets) {
            if (!set_holds(set_holds, s)) {
                ok = false;
                break;
            }
        }
        // Unlike set answers, these are evaluated right before the system itself, so they see what
        // earlier systems did in this run.
        for (auto& c : node.conditions) {
            if (!ok) break;
            ok = c->evaluate(world);
        }
        if (!ok) continue;
        if (!timed) {
            node.system->run(world);
            world.maintain();
            continue;
        }
        // Saves the enclosing total so that nested runs can count from zero. If a system takes 10
        // and the systems of a schedule run inside it take 4 and 3, the inner ones leave 7 here,
        // the system's own time is 3, and the enclosing total grows by the full 10.
        const std::int64_t outer = g_nested_nanos;
        g_nested_nanos = 0;
        const auto t0 = std::chrono::steady_clock::now();
        node.system->run(world);
        world.maintain();
        const std::int64_t spent = (std::chrono::steady_clock::now() - t0).count();
        own[i] += spent - g_nested_nanos;
        ++runs[i];
        g_nested_nanos = outer + spent;
    }
    if (timed) {
        // The lock is taken only after all systems have run. A nested timed schedule locks the
        // same mutex, so holding it during the loop would deadlock.
        auto& t = timings();
        std::lock_guard lock(t.mutex);
        auto [it, fresh] = t.by_schedule.try_emplace(this);
        TimedSchedule& ts = it->second;
        if (fresh) t.first_seen.push_back(this);
        // A changed number of systems also starts the totals again from zero, since the stored
        // entries are matched by node index.
        if (ts.label != label_.name || ts.systems.size() != systems_.size()) {
            ts.label = label_.name;
            ts.systems.assign(systems_.size(), SystemTime{});
            for (std::size_t i = 0; i < systems_.size(); ++i)
                ts.systems[i] = SystemTime{label_.name, systems_[i].system->name(), 0, 0};
        }
        for (std::size_t i = 0; i < systems_.size(); ++i) {
            ts.systems[i].nanos += own[i];
            ts.systems[i].runs += runs[i];
        }
    }
}

Schedule& Schedules::entry(const ScheduleLabel& label) {
    auto& slot = map_[label];
    if (!slot) slot = std::make_unique<Schedule>(label);
    return *slot;
}

// Leaves the key in the map with a null pointer, which tells a running schedule (panic) from an
// unknown label (null result).
std::unique_ptr<Schedule> Schedules::take(const ScheduleLabel& label) {
    auto it = map_.find(label);
    if (it == map_.end()) return nullptr;
    if (!it->second) panic(fmt::format("schedule {} is already running", label.name));
    return std::move(it->second);
}

void Schedules::put_back(std::unique_ptr<Schedule> s) {
    ScheduleLabel label = s->label();
    map_[label] = std::move(s);
}

// Returns false if the world has no Schedules resource or the label is unknown, and true once the
// schedule has run.
bool run_schedule(World& world, const ScheduleLabel& label) {
    auto* schedules = world.get_resource_untracked<Schedules>();
    if (schedules == nullptr) return false;
    auto schedule = schedules->take(label);
    if (!schedule) return false;
    struct PutBack {
        World& w;
        std::unique_ptr<Schedule>& s;
        ~PutBack() {
            // Looks the resource up again because systems may have changed the world's resources
            // during the run. If it is gone, the local pointer destroys the schedule.
            if (auto* all = w.get_resource_untracked<Schedules>()) all->put_back(std::move(s));
        }
    } put_back{world, schedule};
    schedule->run(world);
    return true;
}

}  // namespace whorl
