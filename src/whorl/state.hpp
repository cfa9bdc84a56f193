#pragma once
// States: one current value per state type, changed by setting the next
// value. A change is applied at the start of the next frame (before the fixed
// steps): the exit schedule of the old value runs, then the transition
// schedule of the pair, then the enter schedule of the new value, each once.
// Setting the value that is already current changes nothing. The initial
// value is entered in the first frame, after the start-up schedule.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "whorl/schedule.hpp"
#include "whorl/system.hpp"

namespace whorl {

template <class S>
struct State {
    S current;
    const S& get() const { return current; }
};

template <class S>
struct NextState {
    std::optional<S> pending;
    void set(S value) { pending = value; }
};

// Entities with this component are despawned, with their children, when the
// state leaves `value` (where scoped entities are enabled for S).
template <class S>
struct StateScoped {
    S value;
};

namespace detail {
template <class S>
std::string state_value_text(S v) {
    if constexpr (std::is_enum_v<S>) {
        return fmt::format("{}::{}", type_name<S>(), static_cast<long long>(v));
    } else {
        return fmt::format("{}::{}", type_name<S>(), v);
    }
}
// Set by init_state until the initial value has been entered.
template <class S>
struct StateNotEntered {};
template <class S>
struct ScopedEntitiesEnabled {};
}  // namespace detail

template <class S>
ScheduleLabel on_enter(S value) {
    return ScheduleLabel{"OnEnter(" + detail::state_value_text(value) + ")"};
}
template <class S>
ScheduleLabel on_exit(S value) {
    return ScheduleLabel{"OnExit(" + detail::state_value_text(value) + ")"};
}
template <class S>
ScheduleLabel on_transition(S from, S to) {
    return ScheduleLabel{"OnTransition(" + detail::state_value_text(from) + " -> " +
                         detail::state_value_text(to) + ")"};
}

// A run condition: the state is currently `value` (false when S has no state).
template <class S>
auto in_state(S value) {
    return [value](OptRes<State<S>> s) { return s && s->current == value; };
}

// Applies a pending change of S. Runs in the state-transition schedule.
template <class S>
void apply_state_transition(World& world) {
    if (world.has_resource<detail::StateNotEntered<S>>()) {
        world.remove_resource<detail::StateNotEntered<S>>();
        run_schedule(world, on_enter(world.resource<State<S>>().current));
    }
    auto* next = world.get_resource_untracked<NextState<S>>();
    if (next == nullptr || !next->pending) return;
    S to = *next->pending;
    next->pending.reset();
    S from = world.resource<State<S>>().current;
    if (from == to) return;
    run_schedule(world, on_exit(from));
    if (world.has_resource<detail::ScopedEntitiesEnabled<S>>()) {
        std::vector<Entity> doomed;
        for (auto [e, scoped] : query<Entity, const StateScoped<S>&>(world)) {
            if (scoped.value == from) doomed.push_back(e);
        }
        for (Entity e : doomed) {
            if (world.is_alive(e)) world.despawn_recursive(e);
        }
    }
    world.resource_mut<State<S>>().current = to;
    run_schedule(world, on_transition(from, to));
    run_schedule(world, on_enter(to));
}

}  // namespace whorl
