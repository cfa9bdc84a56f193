#pragma once
// Schedules: ordered collections of systems, run one at a time.
//
//   app.add_systems(Update, chain(sys<&read_input>(), sys<&move_player>()).run_if(in_play));
//   app.add_systems(Update, sys<&draw_hud>().after(HudSet));
//   app.schedule(Update).chain_sets({CameraSet, HudSet});
//
// Order. The executor is serial and runs every schedule in one total order:
// the order that the constraints (chains, before/after against sets) impose,
// with ties broken by the order in which the systems were added. A cycle of
// constraints is a broken invariant and stops the program. Every system is
// also a member of a set named after it, so another plugin can order itself
// against one system of a chain it does not own:
//   app.add_systems(Update, sys<&probe>().after(system_set<&move_player>()));
//
// Conditions. A system's own conditions are evaluated just before it would
// run. Conditions of a set, and of a group of systems added together, are
// evaluated once per schedule run, just before the first of its systems would
// run; the answer holds for the rest of that run.
//
// Commands a system queues are applied as soon as it returns.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "whorl/system.hpp"
#include "whorl/type_id.hpp"
#include "whorl/world.hpp"

namespace whorl {

// Names a schedule. User labels are made on demand: ScheduleLabel{"SimTick"}
// or ScheduleLabel::of<SimTick>().
struct ScheduleLabel {
    std::string name;
    template <class T>
    static ScheduleLabel of() {
        return ScheduleLabel{type_name<T>()};
    }
    auto operator<=>(const ScheduleLabel&) const = default;
};

// Names a set of systems, for ordering and shared conditions across plugins.
struct SystemSet {
    std::string name;
    template <class T>
    static SystemSet of() {
        return SystemSet{type_name<T>()};
    }
    auto operator<=>(const SystemSet&) const = default;
};

// One system, or a group of them, with its ordering and conditions.
class SystemConfigs {
public:
    explicit SystemConfigs(std::unique_ptr<System> system) : system_(std::move(system)) {}
    // Any callable whose parameters are system parameters; named after its type.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SystemConfigs> &&
             !std::is_convertible_v<F, std::unique_ptr<System>>)
        SystemConfigs(F&& f)  // NOLINT: implicit on purpose, so callables can be listed as they are
        : system_(make_system(type_name<std::remove_cvref_t<F>>(), std::forward<F>(f))) {}
    SystemConfigs(std::string name, auto f) : system_(make_system(std::move(name), std::move(f))) {}
    static SystemConfigs group(std::vector<SystemConfigs> children, bool chained) {
        SystemConfigs g;
        g.children_ = std::move(children);
        g.chained_ = chained;
        return g;
    }
    SystemConfigs(SystemConfigs&&) = default;
    SystemConfigs& operator=(SystemConfigs&&) = default;

    // Runs the members of a group one after another, in the order given.
    SystemConfigs&& chain() && {
        chained_ = true;
        return std::move(*this);
    }
    SystemConfigs&& in_set(SystemSet s) && {
        sets_.push_back(std::move(s));
        return std::move(*this);
    }
    SystemConfigs&& before(SystemSet s) && {
        before_.push_back(std::move(s));
        return std::move(*this);
    }
    SystemConfigs&& after(SystemSet s) && {
        after_.push_back(std::move(s));
        return std::move(*this);
    }
    template <class F>
    SystemConfigs&& run_if(F&& condition) && {
        conditions_.push_back(
            make_condition(type_name<std::remove_cvref_t<F>>(), std::forward<F>(condition)));
        return std::move(*this);
    }
    SystemConfigs&& run_if(std::unique_ptr<ConditionSystem> condition) && {
        conditions_.push_back(std::move(condition));
        return std::move(*this);
    }

private:
    friend class Schedule;
    SystemConfigs() = default;
    std::unique_ptr<System> system_;
    std::vector<SystemConfigs> children_;
    bool chained_ = false;
    std::vector<SystemSet> sets_, before_, after_;
    std::vector<std::unique_ptr<ConditionSystem>> conditions_;
};

namespace detail {
// The qualified name of the function F points to, e.g. "game::move_player".
template <auto F>
std::string function_name() {
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "[with auto F = ";
    constexpr auto start = pretty.find(marker) + marker.size();
    std::string_view name = pretty.substr(start, pretty.find_first_of(";]", start) - start);
    if (!name.empty() && name.front() == '&') name.remove_prefix(1);
    return std::string(name);
}
}  // namespace detail

// A function system named after the function: sys<&move_player>().
template <auto F>
SystemConfigs sys() {
    return SystemConfigs(detail::function_name<F>(), F);
}

// The set that holds the systems made by sys<&F>(), for ordering against them.
template <auto F>
SystemSet system_set() {
    return SystemSet{detail::function_name<F>()};
}

// A condition named after the function: cond<&in_play>().
template <auto F>
std::unique_ptr<ConditionSystem> cond() {
    return make_condition(detail::function_name<F>(), F);
}

// Systems run one after another in the order given.
template <class... T>
SystemConfigs chain(T&&... items) {
    std::vector<SystemConfigs> v;
    (v.emplace_back(std::forward<T>(items)), ...);
    return SystemConfigs::group(std::move(v), true);
}
// Systems added together, free to be ordered by their own constraints.
template <class... T>
SystemConfigs group(T&&... items) {
    std::vector<SystemConfigs> v;
    (v.emplace_back(std::forward<T>(items)), ...);
    return SystemConfigs::group(std::move(v), false);
}

class Schedule {
public:
    explicit Schedule(ScheduleLabel label) : label_(std::move(label)) {}
    const ScheduleLabel& label() const { return label_; }

    void add_systems(SystemConfigs configs);
    // Sets that run one after another, in the order given.
    void chain_sets(const std::vector<SystemSet>& sets);

    // Runs every system once, in order.
    void run(World& world);
    // System names in the order they run (builds the order if needed).
    std::vector<std::string> system_names();
    std::size_t system_count() const { return systems_.size(); }

private:
    struct Node {
        std::unique_ptr<System> system;
        std::vector<std::size_t> sets;  // indices into sets_
        std::vector<std::unique_ptr<ConditionSystem>> conditions;
    };
    struct SetInfo {
        SystemSet label;
        std::vector<std::unique_ptr<ConditionSystem>> conditions;
        std::vector<std::size_t> parents;
    };
    struct Edge {
        enum Kind { NodeNode, NodeSet, SetNode, SetSet } kind;
        std::size_t from, to;  // "from" runs before "to"
    };

    std::size_t set_index(const SystemSet& s);
    // Adds a config's systems; returns the node indices it added.
    std::vector<std::size_t> add(SystemConfigs& c, const std::vector<std::size_t>& inherited_sets);
    void build();
    std::vector<std::size_t> members_of(std::size_t set) const;

    ScheduleLabel label_;
    std::vector<Node> systems_;
    std::vector<SetInfo> sets_;
    std::map<SystemSet, std::size_t> set_by_label_;
    std::vector<Edge> edges_;
    std::vector<std::size_t> order_;
    bool dirty_ = true;
    bool running_ = false;
    std::size_t anonymous_sets_ = 0;
};

// The world's schedules by label.
class Schedules {
public:
    // The schedule with this label, created empty when missing.
    Schedule& entry(const ScheduleLabel& label);
    bool contains(const ScheduleLabel& label) const { return map_.contains(label); }
    std::unique_ptr<Schedule> take(const ScheduleLabel& label);
    void put_back(std::unique_ptr<Schedule> s);

private:
    std::map<ScheduleLabel, std::unique_ptr<Schedule>> map_;
};

// Runs a schedule of the world's `Schedules` once. Returns false when the
// world has no schedule with this label. A schedule cannot run inside itself.
bool run_schedule(World& world, const ScheduleLabel& label);

}  // namespace whorl
