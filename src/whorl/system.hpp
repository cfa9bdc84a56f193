#pragma once
// Systems: plain functions whose parameters say what they need.
//
//   void move(Query<Transform&, const Velocity&> q, Res<Time> time, Commands cmd);
//
// Parameter kinds:
//   Query<...>              components (see query.hpp)
//   Res<R> / ResMut<R>      a required resource; missing stops the program
//   OptRes<R> / OptResMut<R> an optional resource (tests false when absent)
//   Commands                deferred changes, applied as soon as the system returns
//   Local<T>                state of this system alone, kept between runs
//   EventReader<E>          events of E not yet read by this system
//   EventWriter<E>          sends events of E
//   RemovedComponents<C>    entities that lost C since this system last ran
//   World&                  the whole world (an exclusive system: its only parameter)
// A system returning bool can serve as a run condition.
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "whorl/commands.hpp"
#include "whorl/event.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"

namespace whorl {

// What a system's parameters see of the system running them.
struct SystemContext {
    World& world;
    Tick last_run;  // change tick of the system's previous run (0 before the first)
    Tick this_run;
    CommandBuffer& commands;
};

template <class R>
class Res {
public:
    explicit Res(const R& value, Tick added, Tick changed, Tick last_run)
        : value_(&value), added_(added), changed_(changed), last_run_(last_run) {}
    const R& operator*() const { return *value_; }
    const R* operator->() const { return value_; }
    const R& get() const { return *value_; }
    bool is_changed() const { return changed_ > last_run_; }
    bool is_added() const { return added_ > last_run_; }

private:
    const R* value_;
    Tick added_, changed_, last_run_;
};

// Writable resource access. Writing through it marks the resource changed;
// `read()` looks without marking.
template <class R>
class ResMut {
public:
    ResMut(World& world, Tick last_run) : world_(&world), last_run_(last_run) {
        value_ = world.get_resource_untracked<R>();
        if (value_ == nullptr) World::missing_resource(type_name<R>());
    }
    R& operator*() {
        world_->mark_resource_changed<R>();
        return *value_;
    }
    R* operator->() { return &**this; }
    const R& read() const { return *value_; }
    bool is_changed() const { return world_->resource_ticks<R>().second > last_run_; }
    bool is_added() const { return world_->resource_ticks<R>().first > last_run_; }
    template <class V>
    bool set_if_neq(V&& v) {
        if (*value_ == v) return false;
        **this = std::forward<V>(v);
        return true;
    }

private:
    World* world_;
    R* value_;
    Tick last_run_;
};

template <class R>
class OptRes {
public:
    explicit OptRes(const R* value) : value_(value) {}
    explicit operator bool() const { return value_ != nullptr; }
    const R& operator*() const { return *value_; }
    const R* operator->() const { return value_; }
    const R* get() const { return value_; }

private:
    const R* value_;
};

template <class R>
class OptResMut {
public:
    explicit OptResMut(World& world) : world_(&world), value_(world.get_resource_untracked<R>()) {}
    explicit operator bool() const { return value_ != nullptr; }
    R& operator*() {
        world_->mark_resource_changed<R>();
        return *value_;
    }
    R* operator->() { return &**this; }
    // Null when absent; marks the resource changed when present.
    R* get() { return value_ ? &**this : nullptr; }
    const R* read() const { return value_; }

private:
    World* world_;
    R* value_;
};

// Deferred changes of a system, applied when it returns.
class Commands {
public:
    explicit Commands(CommandBuffer& buffer) : buffer_(&buffer) {}
    template <class... C>
    EntityCommands spawn(C&&... components) {
        return buffer_->spawn(std::forward<C>(components)...);
    }
    EntityCommands entity(Entity e) { return buffer_->entity(e); }
    void despawn(Entity e) { buffer_->despawn(e); }
    void despawn_recursive(Entity e) { buffer_->despawn_recursive(e); }
    template <class R>
    void insert_resource(R value) {
        buffer_->insert_resource(std::move(value));
    }
    template <class R>
    void init_resource() {
        buffer_->init_resource<R>();
    }
    template <class R>
    void remove_resource() {
        buffer_->remove_resource<R>();
    }
    template <class E>
    void trigger(E event, Entity target) {
        buffer_->trigger(std::move(event), target);
    }
    template <class F>
    void add(F&& fn) {
        buffer_->add(std::forward<F>(fn));
    }
    // Appends a buffer built elsewhere, for instance on another thread.
    void append(CommandBuffer&& other) { buffer_->append(std::move(other)); }
    CommandBuffer& buffer() { return *buffer_; }

private:
    CommandBuffer* buffer_;
};

template <class T>
class Local {
public:
    explicit Local(T& value) : value_(&value) {}
    T& operator*() { return *value_; }
    T* operator->() { return value_; }
    T& get() { return *value_; }

private:
    T* value_;
};

template <class E>
class EventReader {
public:
    EventReader(const Events<E>& events, std::uint64_t& cursor)
        : events_(&events), cursor_(&cursor) {}
    // Calls f for each unread event, oldest first.
    template <class F>
    void for_each(F&& f) {
        events_->read_from(*cursor_, std::forward<F>(f));
    }
    // The unread events, oldest first (copies).
    std::vector<E> read() {
        std::vector<E> out;
        for_each([&](const E& e) { out.push_back(e); });
        return out;
    }
    bool has_unread() const { return *cursor_ < events_->sent(); }
    void clear() { *cursor_ = events_->sent(); }

private:
    const Events<E>* events_;
    std::uint64_t* cursor_;
};

template <class E>
class EventWriter {
public:
    explicit EventWriter(Events<E>& events) : events_(&events) {}
    void send(E event) { events_->send(std::move(event)); }

private:
    Events<E>* events_;
};

template <class C>
class RemovedComponents {
public:
    RemovedComponents(const World& world, Tick last_run) : world_(&world), last_run_(last_run) {}
    // Entities that lost C since the system's previous run, in removal order.
    std::vector<Entity> read() const {
        std::vector<Entity> out;
        for (const auto& r : world_->removed<C>()) {
            if (r.tick > last_run_) out.push_back(r.entity);
        }
        return out;
    }

private:
    const World* world_;
    Tick last_run_;
};

namespace detail {

// How each parameter kind is made for a run. `State` lives in the system.
template <class P>
struct Param;

template <class... Ts>
struct Param<Query<Ts...>> {
    struct State {};
    static Query<Ts...> make(SystemContext& cx, State&) {
        return Query<Ts...>(cx.world, cx.last_run);
    }
};
template <class R>
struct Param<Res<R>> {
    struct State {};
    static Res<R> make(SystemContext& cx, State&) {
        const R& v = cx.world.resource<R>();
        auto [added, changed] = cx.world.resource_ticks<R>();
        return Res<R>(v, added, changed, cx.last_run);
    }
};
template <class R>
struct Param<ResMut<R>> {
    struct State {};
    static ResMut<R> make(SystemContext& cx, State&) { return ResMut<R>(cx.world, cx.last_run); }
};
template <class R>
struct Param<OptRes<R>> {
    struct State {};
    static OptRes<R> make(SystemContext& cx, State&) {
        return OptRes<R>(cx.world.get_resource<R>());
    }
};
template <class R>
struct Param<OptResMut<R>> {
    struct State {};
    static OptResMut<R> make(SystemContext& cx, State&) { return OptResMut<R>(cx.world); }
};
template <>
struct Param<Commands> {
    struct State {};
    static Commands make(SystemContext& cx, State&) { return Commands(cx.commands); }
};
template <class T>
struct Param<Local<T>> {
    struct State {
        T value{};
    };
    static Local<T> make(SystemContext&, State& s) { return Local<T>(s.value); }
};
template <class E>
struct Param<EventReader<E>> {
    struct State {
        std::uint64_t cursor = 0;
    };
    static EventReader<E> make(SystemContext& cx, State& s) {
        return EventReader<E>(cx.world.resource<Events<E>>(), s.cursor);
    }
};
template <class E>
struct Param<EventWriter<E>> {
    struct State {};
    static EventWriter<E> make(SystemContext& cx, State&) {
        return EventWriter<E>(cx.world.resource_mut<Events<E>>());
    }
};
template <class C>
struct Param<RemovedComponents<C>> {
    struct State {};
    static RemovedComponents<C> make(SystemContext& cx, State&) {
        return RemovedComponents<C>(cx.world, cx.last_run);
    }
};
template <>
struct Param<World&> {
    struct State {};
    static World& make(SystemContext& cx, State&) { return cx.world; }
};

template <class F>
struct Signature : Signature<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

}  // namespace detail

// A system as the scheduler runs it.
class System {
public:
    explicit System(std::string name) : name_(std::move(name)) {}
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    virtual ~System() = default;

    const std::string& name() const { return name_; }
    Tick last_run() const { return last_run_; }

    // Runs the system and applies its commands.
    void run(World& world) {
        Tick this_run = world.increment_change_tick();
        CommandBuffer buffer(world);
        SystemContext cx{world, last_run_, this_run, buffer};
        invoke(cx);
        last_run_ = this_run;
        buffer.apply(world);
    }

protected:
    virtual void invoke(SystemContext& cx) = 0;

private:
    std::string name_;
    Tick last_run_ = 0;
};

// A system that answers a question: a run condition.
class ConditionSystem {
public:
    explicit ConditionSystem(std::string name) : name_(std::move(name)) {}
    ConditionSystem(const ConditionSystem&) = delete;
    ConditionSystem& operator=(const ConditionSystem&) = delete;
    virtual ~ConditionSystem() = default;
    const std::string& name() const { return name_; }
    bool evaluate(World& world) {
        Tick this_run = world.increment_change_tick();
        CommandBuffer buffer(world);
        SystemContext cx{world, last_run_, this_run, buffer};
        bool result = invoke(cx);
        last_run_ = this_run;
        buffer.apply(world);
        return result;
    }

protected:
    virtual bool invoke(SystemContext& cx) = 0;

private:
    std::string name_;
    Tick last_run_ = 0;
};

namespace detail {

template <class Base, class Ret, class F, class... A>
class FunctionSystemImpl : public Base {
public:
    FunctionSystemImpl(std::string name, F f) : Base(std::move(name)), f_(std::move(f)) {}

protected:
    Ret call(SystemContext& cx) { return call_impl(cx, std::index_sequence_for<A...>{}); }

private:
    template <std::size_t... I>
    Ret call_impl(SystemContext& cx, std::index_sequence<I...>) {
        return f_(Param<A>::make(cx, std::get<I>(states_))...);
    }
    F f_;
    std::tuple<typename Param<A>::State...> states_;
};

template <class F, class... A>
class SystemOf final : public FunctionSystemImpl<System, void, F, A...> {
public:
    using FunctionSystemImpl<System, void, F, A...>::FunctionSystemImpl;

protected:
    void invoke(SystemContext& cx) override { this->call(cx); }
};

template <class F, class... A>
class ConditionOf final : public FunctionSystemImpl<ConditionSystem, bool, F, A...> {
public:
    using FunctionSystemImpl<ConditionSystem, bool, F, A...>::FunctionSystemImpl;

protected:
    bool invoke(SystemContext& cx) override { return this->call(cx); }
};

template <class F, class Args>
struct MakeSystem;
template <class F, class... A>
struct MakeSystem<F, std::tuple<A...>> {
    static std::unique_ptr<System> system(std::string name, F f) {
        return std::make_unique<SystemOf<F, A...>>(std::move(name), std::move(f));
    }
    static std::unique_ptr<ConditionSystem> condition(std::string name, F f) {
        return std::make_unique<ConditionOf<F, A...>>(std::move(name), std::move(f));
    }
};

}  // namespace detail

template <class F>
std::unique_ptr<System> make_system(std::string name, F f) {
    using Sig = detail::Signature<std::remove_cvref_t<F>>;
    static_assert(std::is_void_v<typename Sig::Ret>, "a system returns nothing");
    return detail::MakeSystem<std::remove_cvref_t<F>, typename Sig::Args>::system(std::move(name),
                                                                                  std::move(f));
}

template <class F>
std::unique_ptr<ConditionSystem> make_condition(std::string name, F f) {
    using Sig = detail::Signature<std::remove_cvref_t<F>>;
    static_assert(std::is_same_v<typename Sig::Ret, bool>, "a run condition returns bool");
    return detail::MakeSystem<std::remove_cvref_t<F>, typename Sig::Args>::condition(
        std::move(name), std::move(f));
}

}  // namespace whorl
