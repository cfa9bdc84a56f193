#pragma once
// Queries over the world's components.
//
//   Query<Entity, const Position&, Velocity&, const Health*, With<Player>, Without<Dead>>
//
// Terms that yield a value:
//   Entity          the entity's id
//   const C&        required, read
//   C&              required, written: every yielded item is marked changed
//   Mut<C>          required, marked changed only when written through
//   const C* / C*   optional: null when the entity lacks C (C* marks changed)
//   Has<C>          whether the entity has C
// Filters: With<C>, Without<C>, Changed<C>, Added<C>, Or<Filters...>.
// Changed and Added are relative to the previous run of the system that owns
// the query.
//
// Order: the store of the first term that requires a component drives the
// walk, so entities come in the order they received that component (see
// world.hpp). A query with no required component walks entities by index.
// A query with one yielding term yields that value; otherwise a tuple.
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>

#include "whorl/world.hpp"

namespace whorl {

template <class C>
struct With {};
template <class C>
struct Without {};
template <class C>
struct Changed {};
template <class C>
struct Added {};
template <class... F>
struct Or {};
template <class C>
struct Has {};

// A written component that is marked changed only when it is written through.
template <class C>
class Mut {
public:
    Mut(C& value, detail::StoreBase& store, std::uint32_t slot, Tick tick)
        : value_(&value), store_(&store), slot_(slot), tick_(tick) {}
    const C& read() const { return *value_; }
    C& operator*() {
        store_->mark_changed(slot_, tick_);
        return *value_;
    }
    C* operator->() { return &**this; }
    // Writes only when the value differs, so change detection sees real changes.
    template <class V>
    bool set_if_neq(V&& v) {
        if (*value_ == v) return false;
        **this = std::forward<V>(v);
        return true;
    }

private:
    C* value_;
    detail::StoreBase* store_;
    std::uint32_t slot_;
    Tick tick_;
};

namespace detail {

struct QueryContext {
    World* world;
    Tick last_run;
    Tick tick;
    // While walking: the store being walked and the current slot in it, so the
    // terms on that store need no lookup.
    const StoreBase* walking = nullptr;
    std::uint32_t walking_slot = kNoSlot;
};

template <class T>
struct Term;

template <>
struct Term<Entity> {
    static constexpr bool yields = true;
    using Item = Entity;
    void init(World&) {}
    StoreBase* driver() const { return nullptr; }
    bool test(Entity, const QueryContext&) { return true; }
    Item fetch(Entity e, const QueryContext&) { return e; }
};

template <class C>
struct RequiredBase {
    Store<C>* store = nullptr;
    std::uint32_t slot = kNoSlot;
    void init(World& w) { store = &w.template store<C>(); }
    StoreBase* driver() const { return store; }
    bool present(Entity e, const QueryContext& cx) {
        if (store == cx.walking) {
            slot = cx.walking_slot;
            return true;
        }
        slot = store->slot(e.index);
        return slot != kNoSlot;
    }
};

template <class C>
struct Term<const C&> : RequiredBase<C> {
    static constexpr bool yields = true;
    using Item = const C&;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
    Item fetch(Entity, const QueryContext&) { return this->store->at(this->slot); }
};

template <class C>
struct Term<C&> : RequiredBase<C> {
    static constexpr bool yields = true;
    using Item = C&;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
    Item fetch(Entity, const QueryContext& cx) {
        this->store->mark_changed(this->slot, cx.tick);
        return this->store->at(this->slot);
    }
};

template <class C>
struct Term<Mut<C>> : RequiredBase<C> {
    static constexpr bool yields = true;
    using Item = Mut<C>;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
    Item fetch(Entity, const QueryContext& cx) {
        return Mut<C>(this->store->at(this->slot), *this->store, this->slot, cx.tick);
    }
};

template <class C>
struct Term<const C*> {
    static constexpr bool yields = true;
    using Item = const C*;
    Store<C>* store = nullptr;
    void init(World& w) { store = &w.template store<C>(); }
    StoreBase* driver() const { return nullptr; }
    bool test(Entity, const QueryContext&) { return true; }
    Item fetch(Entity e, const QueryContext&) {
        auto s = store->slot(e.index);
        return s == kNoSlot ? nullptr : &store->at(s);
    }
};

template <class C>
struct Term<C*> {
    static constexpr bool yields = true;
    using Item = C*;
    Store<C>* store = nullptr;
    void init(World& w) { store = &w.template store<C>(); }
    StoreBase* driver() const { return nullptr; }
    bool test(Entity, const QueryContext&) { return true; }
    Item fetch(Entity e, const QueryContext& cx) {
        auto s = store->slot(e.index);
        if (s == kNoSlot) return nullptr;
        store->mark_changed(s, cx.tick);
        return &store->at(s);
    }
};

template <class C>
struct Term<Has<C>> {
    static constexpr bool yields = true;
    using Item = bool;
    Store<C>* store = nullptr;
    void init(World& w) { store = &w.template store<C>(); }
    StoreBase* driver() const { return nullptr; }
    bool test(Entity, const QueryContext&) { return true; }
    Item fetch(Entity e, const QueryContext&) { return store->slot(e.index) != kNoSlot; }
};

template <class C>
struct Term<With<C>> : RequiredBase<C> {
    static constexpr bool yields = false;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
};

template <class C>
struct Term<Without<C>> {
    static constexpr bool yields = false;
    Store<C>* store = nullptr;
    void init(World& w) { store = &w.template store<C>(); }
    StoreBase* driver() const { return nullptr; }
    bool test(Entity e, const QueryContext&) { return store->slot(e.index) == kNoSlot; }
};

template <class C>
struct Term<Changed<C>> : RequiredBase<C> {
    static constexpr bool yields = false;
    bool test(Entity e, const QueryContext& cx) {
        return this->present(e, cx) && this->store->changed_at(this->slot) > cx.last_run;
    }
};

template <class C>
struct Term<Added<C>> : RequiredBase<C> {
    static constexpr bool yields = false;
    bool test(Entity e, const QueryContext& cx) {
        return this->present(e, cx) && this->store->added_at(this->slot) > cx.last_run;
    }
};

template <class... F>
struct Term<Or<F...>> {
    static constexpr bool yields = false;
    std::tuple<Term<F>...> terms;
    void init(World& w) {
        std::apply([&](auto&... t) { (t.init(w), ...); }, terms);
    }
    StoreBase* driver() const { return nullptr; }
    bool test(Entity e, const QueryContext& cx) {
        return std::apply([&](auto&... t) { return (t.test(e, cx) || ...); }, terms);
    }
};

template <class... Ts>
struct ItemOf;
template <>
struct ItemOf<> {
    using type = std::tuple<>;
};
template <class T, bool = Term<T>::yields>
struct HeadOf {
    using type = std::tuple<typename Term<T>::Item>;
};
template <class T>
struct HeadOf<T, false> {
    using type = std::tuple<>;
};
template <class T, class... Rest>
struct ItemOf<T, Rest...> {
    using type = decltype(std::tuple_cat(std::declval<typename HeadOf<T>::type>(),
                                         std::declval<typename ItemOf<Rest...>::type>()));
};

template <class Tuple>
struct Unwrap {
    using type = Tuple;
};
template <class T>
struct Unwrap<std::tuple<T>> {
    using type = T;
};

}  // namespace detail

template <class... Ts>
class Query {
public:
    using Tuple = typename detail::ItemOf<Ts...>::type;
    using Item = typename detail::Unwrap<Tuple>::type;
    // What a lookup returns: a pointer when the item is a single reference,
    // else an optional item. Both test false when nothing matched.
    using Found = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*,
                                     std::optional<Item>>;

    // `last_run` is the tick of the owner's previous run: Changed and Added
    // see what was stamped after it.
    explicit Query(World& world, Tick last_run = 0) : cx_{&world, last_run, world.change_tick()} {
        std::apply([&](auto&... t) { (t.init(world), ...); }, terms_);
        std::apply([&](auto&... t) { ((driver_ = driver_ ? driver_ : t.driver()), ...); }, terms_);
    }

    class iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(Query* q, std::uint32_t i, std::uint32_t n) : q_(q), i_(i), n_(n) { settle(); }
        Item operator*() const { return q_->fetch(current_); }
        iterator& operator++() {
            ++i_;
            settle();
            return *this;
        }
        void operator++(int) { ++*this; }
        Entity current() const { return current_; }
        bool operator==(std::default_sentinel_t) const { return i_ >= n_; }

    private:
        void settle() {
            while (i_ < n_) {
                current_ = q_->entity_at(i_);
                if (!current_.is_null() && q_->test_walking(current_, i_)) return;
                ++i_;
            }
        }
        Query* q_ = nullptr;
        std::uint32_t i_ = 0, n_ = 0;
        Entity current_;
    };

    iterator begin() { return iterator(this, 0, extent()); }

    // Calls f with each matching item (the terms as separate arguments when
    // there are several). Same order as iteration; the tight loop of choice
    // for hot paths.
    template <class F>
    void for_each(F&& f) {
        const std::uint32_t n = extent();
        for (std::uint32_t i = 0; i < n; ++i) {
            Entity e = entity_at(i);
            if (e.is_null() || !test_walking(e, i)) continue;
            if constexpr (std::tuple_size_v<Tuple> == 1) {
                f(fetch(e));
            } else {
                std::apply(f, fetch(e));
            }
        }
    }
    std::default_sentinel_t end() { return {}; }

    bool contains(Entity e) { return cx_.world->is_alive(e) && test(e); }
    Found get(Entity e) {
        if (!contains(e)) return Found{};
        if constexpr (std::is_reference_v<Item>) {
            return &fetch(e);
        } else {
            return fetch(e);
        }
    }
    // The one matching item; none when there are zero or several.
    Found get_single() {
        auto it = begin();
        if (it == end()) return Found{};
        Entity first = entity_of(it);
        ++it;
        if (!(it == end())) return Found{};
        return get(first);
    }
    // The one matching item; anything else is a broken invariant.
    Item single() {
        std::size_t n = count();
        if (n != 1) {
            panic(fmt::format("Query::single over {}: expected exactly one match, found {}",
                              type_name<Query>(), n));
        }
        return *get_single();
    }
    std::size_t count() {
        std::size_t n = 0;
        for (auto it = begin(); !(it == end()); ++it) ++n;
        return n;
    }
    bool empty() { return begin() == end(); }
    // The matching entities, in query order.
    std::vector<Entity> entities() {
        std::vector<Entity> out;
        for (auto it = begin(); !(it == end()); ++it) out.push_back(entity_of(it));
        return out;
    }

private:
    friend class iterator;
    std::uint32_t extent() const {
        return driver_ ? static_cast<std::uint32_t>(driver_->slot_count())
                       : cx_.world->entity_capacity();
    }
    Entity entity_at(std::uint32_t i) const {
        return driver_ ? driver_->entity_at(i) : cx_.world->entity_at_index(i);
    }
    Entity entity_of(const iterator& it) const { return it.current(); }
    bool test(Entity e) {
        cx_.walking = nullptr;
        return std::apply([&](auto&... t) { return (t.test(e, cx_) && ...); }, terms_);
    }
    bool test_walking(Entity e, std::uint32_t slot) {
        cx_.walking = driver_;
        cx_.walking_slot = slot;
        return std::apply([&](auto&... t) { return (t.test(e, cx_) && ...); }, terms_);
    }
    Item fetch(Entity e) {
        Tuple tuple = fetch_tuple<0>(e);
        if constexpr (std::tuple_size_v<Tuple> == 1) {
            return std::get<0>(std::move(tuple));
        } else {
            return tuple;
        }
    }
    template <std::size_t I>
    auto fetch_tuple(Entity e) {
        if constexpr (I == sizeof...(Ts)) {
            return std::tuple<>();
        } else {
            auto& term = std::get<I>(terms_);
            using TermT = std::remove_reference_t<decltype(term)>;
            if constexpr (TermT::yields) {
                // Fetch this term before the rest so evaluation order is fixed.
                std::tuple<typename TermT::Item> head(term.fetch(e, cx_));
                return std::tuple_cat(std::move(head), fetch_tuple<I + 1>(e));
            } else {
                return fetch_tuple<I + 1>(e);
            }
        }
    }

    detail::QueryContext cx_;
    std::tuple<detail::Term<Ts>...> terms_;
    detail::StoreBase* driver_ = nullptr;
};

// A query for code that holds the world itself (exclusive systems, tests).
template <class... Ts>
Query<Ts...> query(World& world, Tick since = 0) {
    return Query<Ts...>(world, since);
}

}  // namespace whorl
