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
// Writes in walks. Inside a chunk whose stores line up, a written term (C& or
// Mut<C>) notes its writes in a small buffer and stamps them when the walk
// leaves the chunk, ends, or is left (a break, a return, an exception: the
// iterator's end stamps them): a chunk written whole gets one floor tick (see
// StoreBase::floor_of) instead of a tick per slot, which is most of a write
// loop's memory traffic. Until then, a Changed filter inside the loop body
// does not yet see the chunk's writes; after it, every one. A Mut yielded by
// a walk is written during that walk.
//
// An iterator's item is read before the world changes shape (a spawn, a
// despawn, an added or removed component): the loop body may change the
// world, and the next step sees it, but reading the item again after such a
// change is undefined.
//
// Order: the store of the first term that requires a component drives the
// walk, so entities come in the order they received that component (see
// world.hpp). A query with no required component walks entities by index.
// A query with one yielding term yields that value; otherwise a tuple.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

namespace detail {
// A write noted in a walk's buffer (see Query::NoteRun). Not a character
// type: a store through one may alias any object, so after every noted write
// the walk would reload what it keeps in registers (the shape counter's
// value, the other columns' ticks).
using Note = bool;
}  // namespace detail

// A written component that is marked changed only when it is written through.
template <class C>
class Mut {
public:
    // `changed` is the component's change tick in its store.
    Mut(C& value, Tick* changed, Tick tick) : value_(&value), changed_(changed), tick_(tick) {}
    // A write noted in a walk's buffer (see Query), stamped when its run ends.
    Mut(C& value, detail::Note* noted) : value_(&value), noted_(noted) {}
    const C& read() const { return *value_; }
    C& operator*() {
        if (noted_ != nullptr) {
            *noted_ = true;
        } else {
            *changed_ = tick_;
        }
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
    Tick* changed_ = nullptr;
    Tick tick_ = 0;
    detail::Note* noted_ = nullptr;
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

// A cursor whose component's size is no scale of an address (1, 2, 4, 8
// bytes) steps: the common step of an iterator moves its component column
// slot by slot and reads it at [0], one add where an index would cost a
// multiply. Its other columns (ticks, notes) go by index.
template <class Cur>
inline constexpr bool kSteppedCursor = [] {
    if constexpr (requires(Cur c) { *c.data; }) {
        constexpr std::size_t size = sizeof(*std::declval<Cur&>().data);
        return !(size == 1 || size == 2 || size == 4 || size == 8);
    } else {
        return false;
    }
}();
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
    // Aligned chunks (see RequiredBase).
    static constexpr bool kNeedsEntity = true;
    struct Cursor {};
    bool enter(Cursor&, StoreBase*, std::uint32_t, std::uint32_t) const { return true; }
    void point_at(Cursor&) const {}
    bool test_at(const Cursor&, std::ptrdiff_t, const QueryContext&) const { return true; }
    template <bool kStep = false>
    Item fetch_at(const Cursor&, Entity e, std::ptrdiff_t, const QueryContext&) const {
        return e;
    }
};

template <class C>
struct RequiredBase {
    Store<C>* store = nullptr;
    std::uint32_t slot = kNoSlot;
    std::shared_ptr<const StoreAlignment> alignment;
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

    // Aligned chunks. Within a chunk of the walked store whose entities this
    // store holds at a fixed shift, the walked slot begin + k finds this
    // term's component and ticks at [k] of the cursor, with no lookup. Each
    // term's cursor holds only the columns it reads, so that a walk keeps
    // them all in registers.
    static constexpr bool kNeedsEntity = false;
    struct Cursor {
        C* data = nullptr;
    };
    // A written term's: its writes are noted at [k] of `noted`, the buffer
    // of the run the walk is in (see Query::NoteRun).
    struct NotedCursor {
        C* data = nullptr;
        Note* noted = nullptr;
    };
    struct AddedCursor {
        Tick* added = nullptr;
    };
    struct TicksCursor {
        Tick* changed = nullptr;
        Tick floor = 0;  // of the chunk holding the walked slots
    };
    struct NoColumns {};
    template <bool kStep, class Cur>
    static std::ptrdiff_t data_index(std::ptrdiff_t k) {
        if constexpr (kStep && kSteppedCursor<Cur>) {
            return 0;
        } else {
            return k;
        }
    }
    void prepare(const StoreBase* walked) {
        if (walked != nullptr && walked != store && walked->slot_count() >= kAlignMinSlots) {
            alignment = walked->alignment_with(*store);
        }
    }
    template <class Cur>
    bool enter(Cur& c, StoreBase* walked, std::uint32_t begin, std::uint32_t chunk) const {
        std::uint32_t at = begin;
        if (store != walked) {
            if (alignment == nullptr || chunk >= alignment->chunks.size() ||
                alignment->layout != walked->layout() ||
                alignment->other_layout != store->layout()) {
                return false;
            }
            // Slots appended to the walked store since the check are unchecked.
            const std::size_t end = std::min<std::size_t>(walked->slot_count(),
                                                          std::size_t{chunk + 1} * kAlignChunk);
            if (end > alignment->slots) return false;
            const auto& verdict = alignment->chunks[chunk];
            if (!verdict.aligned) return false;
            at = begin + verdict.shift;
        }
        if constexpr (requires { c.floor; }) {
            // One floor for the whole run, else the walk by lookups.
            const auto n = static_cast<std::uint32_t>(
                std::min<std::size_t>(walked->slot_count(), std::size_t{begin} + kAlignChunk) -
                begin);
            if (!store->one_floor(at, n, c.floor)) return false;
        }
        point(c, at);
        return true;
    }
    // After a test that found the entity: the cursor at its slot.
    template <class Cur>
    void point_at(Cur& c) const {
        point(c, slot);
        if constexpr (requires { c.floor; }) c.floor = store->floor_of(slot);
    }
    template <class Cur>
    void point(Cur& c, std::uint32_t at) const {
        if constexpr (requires { c.data; }) c.data = store->slot_data() + at;
        if constexpr (requires { c.changed; }) c.changed = store->changed_data() + at;
        if constexpr (requires { c.added; }) c.added = store->added_data() + at;
    }
    template <class Cur>
    bool test_at(const Cur&, std::ptrdiff_t, const QueryContext&) const {
        return true;
    }
};

template <class C>
struct Term<const C&> : RequiredBase<C> {
    static constexpr bool yields = true;
    using Item = const C&;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
    Item fetch(Entity, const QueryContext&) { return this->store->at(this->slot); }
    using Cursor = typename RequiredBase<C>::Cursor;
    template <bool kStep = false>
    Item fetch_at(const Cursor& c, Entity, std::ptrdiff_t k, const QueryContext&) const {
        return c.data[this->template data_index<kStep, Cursor>(k)];
    }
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
    using Cursor = typename RequiredBase<C>::NotedCursor;
    template <bool kStep = false>
    Item fetch_at(const Cursor& c, Entity, std::ptrdiff_t k, const QueryContext&) const {
        c.noted[k] = true;
        return c.data[this->template data_index<kStep, Cursor>(k)];
    }
    static constexpr bool kStamps = true;
};

template <class C>
struct Term<Mut<C>> : RequiredBase<C> {
    static constexpr bool yields = true;
    using Item = Mut<C>;
    bool test(Entity e, const QueryContext& cx) { return this->present(e, cx); }
    Item fetch(Entity, const QueryContext& cx) {
        return Mut<C>(this->store->at(this->slot), this->store->changed_data() + this->slot,
                      cx.tick);
    }
    using Cursor = typename RequiredBase<C>::NotedCursor;
    template <bool kStep = false>
    Item fetch_at(const Cursor& c, Entity, std::ptrdiff_t k, const QueryContext&) const {
        // A walk's cursor always notes: its Mut need not test which way to stamp.
        if (c.noted == nullptr) __builtin_unreachable();
        return Mut<C>(c.data[this->template data_index<kStep, Cursor>(k)], c.noted + k);
    }
    static constexpr bool kStamps = true;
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
    using Cursor = typename RequiredBase<C>::NoColumns;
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
    using Cursor = typename RequiredBase<C>::TicksCursor;
    bool test_at(const Cursor& c, std::ptrdiff_t k, const QueryContext& cx) const {
        return std::max(c.changed[k], c.floor) > cx.last_run;
    }
};

template <class C>
struct Term<Added<C>> : RequiredBase<C> {
    static constexpr bool yields = false;
    bool test(Entity e, const QueryContext& cx) {
        return this->present(e, cx) && this->store->added_at(this->slot) > cx.last_run;
    }
    using Cursor = typename RequiredBase<C>::AddedCursor;
    bool test_at(const Cursor& c, std::ptrdiff_t k, const QueryContext& cx) const {
        return c.added[k] > cx.last_run;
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

// Terms that can walk aligned chunks have a cursor; a query uses aligned
// chunks when all its terms can.
template <class T>
concept AlignedTerm = requires { typename Term<T>::Cursor; };
struct NoCursor {};
template <class T>
struct CursorOf {
    using type = NoCursor;
};
template <AlignedTerm T>
struct CursorOf<T> {
    using type = typename Term<T>::Cursor;
};
// Written terms note their writes in a run of a walk (see Query::NoteRun).
template <class T>
concept StampingTerm = AlignedTerm<T> && requires { Term<T>::kStamps; };
template <class T>
struct NotesOf {
    using type = NoCursor;
};
template <StampingTerm T>
struct NotesOf<T> {
    using type = std::array<Note, kAlignChunk>;
};
// Counts nothing: the shape counter of a walk by entity index.
inline constexpr ShapeCount kNoShapeCounter = 0;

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
    static constexpr bool kAligned = (detail::AlignedTerm<Ts> && ...);
    static constexpr bool kNeedsEntity = [] {
        if constexpr (kAligned) {
            return (detail::Term<Ts>::kNeedsEntity || ...);
        } else {
            return true;
        }
    }();
    using Cursors = std::tuple<typename detail::CursorOf<Ts>::type...>;

    // `last_run` is the tick of the owner's previous run: Changed and Added
    // see what was stamped after it.
    explicit Query(World& world, Tick last_run = 0) : cx_{&world, last_run, world.change_tick()} {
        std::apply([&](auto&... t) { (t.init(world), ...); }, terms_);
        std::apply([&](auto&... t) { ((driver_ = driver_ ? driver_ : t.driver()), ...); }, terms_);
        std::apply([&](auto&... t) { (prepare_term(t), ...); }, terms_);
    }

private:
    static constexpr bool kStamping = kAligned && (detail::StampingTerm<Ts> || ...);
    using Notes = std::tuple<typename detail::NotesOf<Ts>::type...>;

    // The writes noted in one run of a walk (an aligned chunk's slots, or one
    // slot found by lookup), per written term, and their stamping when the
    // run closes. A run that walked to its end and wrote every slot of its
    // chunk stamps the chunk's floor; any other stamps each written slot,
    // where it is now (appends may have moved the columns; compaction waits
    // while a run is open). Closing is idempotent, and the destructor closes,
    // so a loop left by an exception keeps its writes.
    struct NoteRun {
        Query* q;
        Tick tick;
        std::uint32_t n = 0;  // the run's slots; 0 when closed
        std::array<std::uint32_t, sizeof...(Ts)> at{};
        Notes notes;
        explicit NoteRun(Query& query) : q(&query), tick(query.cx_.tick) {}
        NoteRun(const NoteRun&) = delete;
        NoteRun& operator=(const NoteRun&) = delete;
        ~NoteRun() { close(false); }
        // Opens a run of `slots` slots at the cursors, which then note into it.
        void open(Cursors& cursors, std::uint32_t slots) {
            n = slots;
            each([&]<std::size_t I>(auto& term) {
                auto& c = std::get<I>(cursors);
                at[I] = static_cast<std::uint32_t>(c.data - term.store->slot_data());
                detail::Note* noted = std::get<I>(notes).data();
                std::memset(noted, 0, n);
                c.noted = noted;
                term.store->begin_stamping_walk();
            });
        }
        void close(bool whole_run) {
            if (n == 0) return;
            each([&]<std::size_t I>(auto& term) {
                auto* store = term.store;
                const detail::Note* noted = std::get<I>(notes).data();
                if (whole_run && store->whole_chunk(at[I], n) &&
                    std::memchr(noted, 0, n) == nullptr) {
                    store->set_floor(at[I], tick);
                } else {
                    Tick* changed = store->changed_data() + at[I];
                    for (std::uint32_t k = 0; k < n; ++k) {
                        if (noted[k]) changed[k] = tick;
                    }
                }
                store->end_stamping_walk();
            });
            n = 0;
        }
        // Calls `one.template operator()<I>(term)` for each written term.
        template <class One>
        void each(One&& one) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (each_one<I>(one), ...);
            }(std::index_sequence_for<Ts...>{});
        }
        template <std::size_t I, class One>
        void each_one(One& one) {
            using T = std::tuple_element_t<I, std::tuple<Ts...>>;
            if constexpr (detail::StampingTerm<T>) {
                one.template operator()<I>(std::get<I>(q->terms_));
            }
        }
    };
    // The note run of a walk by iterator, taken from a per-thread pool when
    // the walk opens its first run and given back at its end or when the
    // iterator goes (a break, a return, an exception), which closes it.
    // Nested walks each hold their own. Moved, never copied.
    class HeldNotes {
    public:
        HeldNotes() = default;
        HeldNotes(HeldNotes&& o) noexcept : run_(std::exchange(o.run_, nullptr)) {}
        HeldNotes& operator=(HeldNotes&& o) noexcept {
            if (this != &o) {
                release();
                run_ = std::exchange(o.run_, nullptr);
            }
            return *this;
        }
        ~HeldNotes() { release(); }
        void open(Query& q, Cursors& cursors, std::uint32_t slots) {
            if (run_ == nullptr) run_ = take(q);
            run_->open(cursors, slots);
        }
        void close(bool whole_run) {
            if (run_ != nullptr) run_->close(whole_run);
        }
        void release() {
            // The pointer leaves by value: the iterator's own fields never
            // have their address taken, so they stay in registers.
            if (NoteRun* run = std::exchange(run_, nullptr)) give_back(run);
        }

        // Hands the run over (see Query::iterator::step_out).
        NoteRun* take() { return std::exchange(run_, nullptr); }
        void hold(NoteRun* run) {
            release();
            run_ = run;
        }

    private:
        static std::vector<std::unique_ptr<NoteRun>>& pool() {
            thread_local std::vector<std::unique_ptr<NoteRun>> runs;
            return runs;
        }
        [[gnu::noinline]] static void give_back(NoteRun* run) {
            run->close(false);
            pool().emplace_back(run);
        }
        static NoteRun* take(Query& q) {
            auto& runs = pool();
            if (runs.empty()) return new NoteRun(q);
            NoteRun* run = runs.back().release();
            runs.pop_back();
            run->q = &q;
            run->tick = q.cx_.tick;
            return run;
        }
        NoteRun* run_ = nullptr;
    };

public:

    class iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(Query* q, std::uint32_t n) : q_(q), cx_(q->cx_), n_(n) { step_out(); }
        Item operator*() const {
            if constexpr (kAligned) {
                // The cursors and k_ find the current item's components (see base_).
                // The world keeps its shape from a step to the read of its
                // item (a change may move the columns the cursors point
                // into). Said to the compiler, it drops the next step's
                // check of the shape when the loop body cannot change it.
                if (*counter_ != shape_) __builtin_unreachable();
                return q_->template fetch_at<true>(cursors_, current_, k_, cx_);
            } else {
                return q_->fetch(current_);
            }
        }
        iterator& operator++() {
            if constexpr (kAligned) {
                // The common step, inside an aligned chunk the world's shape
                // has not changed under (outside one, the run is one slot).
                // The cursors step before the end test: a run whose loop
                // body cannot change the world then compiles to a loop of
                // its own (the body, the step, one branch back), which the
                // loop alignment places. Stepped after the test, it left a
                // jump back into a block that was no loop head, and its
                // speed went with wherever the linker put it. Past a run's
                // end, or a change of shape, the cursors are only dropped.
                for (;;) {
                    step(cursors_);
                    if (++k_ == 0 || *counter_ != shape_) [[unlikely]]
                        break;
                    // A run ends before a hole, so it need not look for them.
                    if constexpr (kNeedsEntity) current_ = entities_[k_];
                    if (q_->test_at(cursors_, k_, cx_)) {
                        // A constant for the loop's end test, which then
                        // folds away.
                        more_ = true;
                        return *this;
                    }
                }
            } else {
                ++k_;
            }
            step_out();
            return *this;
        }
        void operator++(int) { ++*this; }
        Entity current() const { return q_->entity_at(static_cast<std::uint32_t>(base_ + k_)); }
        bool operator==(std::default_sentinel_t) const { return !more_; }

    private:
        // Leaves the common step: the next chunk, a plain walk, the end. It
        // runs out of line and builds a fresh iterator from the few
        // values it needs, so that the iterator of a range-for never has its
        // address taken and its fields are never copied in as a block (which
        // packs neighbouring pointers into vector registers, unpacked again
        // at every step).
        void step_out() {
            // A run that walked to its end with the world's shape unchanged
            // may stamp its chunk's floor.
            const bool whole = kAligned && aligned_ && k_ == 0 && *counter_ == shape_;
            NoteRun* notes = nullptr;
            if constexpr (kStamping) notes = notes_.take();
            *this = settled(q_, static_cast<std::uint32_t>(base_ + k_), n_, whole, notes);
        }
        [[gnu::noinline]] static iterator settled(Query* q, std::uint32_t i, std::uint32_t n,
                                                  [[maybe_unused]] bool whole,
                                                  [[maybe_unused]] NoteRun* notes) {
            iterator it;
            it.q_ = q;
            it.cx_ = q->cx_;
            it.n_ = n;
            if constexpr (kStamping) {
                it.notes_.hold(notes);
                it.notes_.close(whole);
            }
            it.settle(i);
            it.more_ = it.k_ != 0;
            return it;
        }
        // Finds the first match from slot i on.
        void settle(std::uint32_t i) {
            while (i < n_) {
                if constexpr (kAligned) {
                    // Any append, hole or compaction since the chunk was
                    // entered (the loop body may change the world) re-enters it.
                    if (i >= end_ || *counter_ != shape_) enter(i);
                    if (aligned_) {
                        const std::uint32_t k = i - begin_;
                        ++i;
                        if (check_entity_ && entities_[k].is_null()) continue;
                        if (!q_->test_at(cursors_, k, cx_)) continue;
                        // A run from this slot to the chunk's end or its next hole.
                        std::uint32_t last = end_;
                        if (check_entity_) {
                            const Entity* hole = std::find_if(
                                entities_ + k + 1, entities_ + (end_ - begin_),
                                [](Entity e) { return e.is_null(); });
                            last = begin_ + static_cast<std::uint32_t>(hole - entities_);
                        }
                        const std::uint32_t first = begin_ + k;
                        // Only an entity term reads it: the entity column
                        // is no stream of the walk, and its load would miss
                        // the cache once a chunk.
                        if constexpr (kNeedsEntity) current_ = entities_[k];
                        advance(cursors_, k);
                        if constexpr (kStamping) notes_.open(*q_, cursors_, last - first);
                        to_end(cursors_, last - first);
                        entities_ += last - begin_;
                        base_ = last;
                        k_ = -static_cast<std::ptrdiff_t>(last - first);
                        return;
                    }
                }
                current_ = q_->entity_at(i);
                if (!current_.is_null() && q_->test_walking(current_, i)) {
                    // A run of one slot, the cursors at the slots the test found.
                    base_ = i + 1;
                    k_ = -1;
                    if constexpr (kAligned) {
                        q_->point_at_slots(cursors_);
                        if constexpr (kStamping) notes_.open(*q_, cursors_, 1);
                        to_end(cursors_, 1);
                    }
                    // The chunk's cursors are gone: a later slot re-enters it.
                    end_ = 0;
                    return;
                }
                ++i;
            }
            base_ = n_;
            k_ = 0;
            if constexpr (kStamping) notes_.release();
        }
        // Sets the cursors up for the chunk holding slot i, or the plain walk
        // when its stores do not line up.
        void enter(std::uint32_t i) {
            const detail::StoreBase* d = q_->driver_;
            counter_ = d != nullptr ? d->shape_counter() : &detail::kNoShapeCounter;
            shape_ = *counter_;
            aligned_ = false;
            if (d == nullptr) {
                end_ = n_;
                return;
            }
            const std::uint32_t chunk = i / detail::kAlignChunk;
            begin_ = chunk * detail::kAlignChunk;
            end_ = std::min(n_, begin_ + detail::kAlignChunk);
            aligned_ = q_->enter_aligned(cursors_, begin_, chunk);
            check_entity_ = d->hole_count() != 0;
            entities_ = d->entity_data() + begin_;
        }
        // The common step's move of the cursors that step.
        static void step(Cursors& cursors) {
            std::apply(
                [](auto&... c) {
                    (
                        [&](auto& one) {
                            if constexpr (detail::kSteppedCursor<std::remove_cvref_t<decltype(one)>>) {
                                one.data += 1;
                            }
                        }(c),
                        ...);
                },
                cursors);
        }
        // Moves the indexed columns from a run's start to its end.
        static void to_end(Cursors& cursors, std::uint32_t len) {
            std::apply(
                [len](auto&... c) {
                    (
                        [&](auto& one) {
                            if constexpr (requires { one.data; }) {
                                if constexpr (!detail::kSteppedCursor<
                                                  std::remove_cvref_t<decltype(one)>>) {
                                    one.data += len;
                                }
                            }
                            if constexpr (requires { one.noted; }) one.noted += len;
                            if constexpr (requires { one.changed; }) one.changed += len;
                            if constexpr (requires { one.added; }) one.added += len;
                        }(c),
                        ...);
                },
                cursors);
        }
        static void advance(Cursors& cursors, std::uint32_t by) {
            std::apply([by](auto&... c) { (advance_columns(c, by), ...); }, cursors);
        }
        template <class Cur>
        static void advance_columns(Cur& c, std::uint32_t by) {
            if constexpr (requires { c.data; }) c.data += by;
            if constexpr (requires { c.changed; }) c.changed += by;
            if constexpr (requires { c.added; }) c.added += by;
        }

        Query* q_ = nullptr;
        // A copy of the query's context: the walk keeps its ticks in
        // registers, which a written component could not alias.
        detail::QueryContext cx_{};
        // The run being walked ends before slot base_ of the walked store;
        // the current slot is base_ + k_, k_ counting up to 0, where the run
        // ends: its end test is the increment itself. A run is an aligned
        // chunk up to its next hole, else one slot. Indexed columns point at
        // the run's end, stepped ones at the current slot. As wide as a
        // pointer, so that a column's address is one add.
        std::size_t base_ = 0;
        std::ptrdiff_t k_ = 0;
        bool more_ = false;  // a run to walk: false at the end
        std::uint32_t n_ = 0;  // the walked slots
        Entity current_;
        // The aligned chunk: [begin_, end_) of the walked store, and whether
        // its stores line up (else its slots are walked by lookup).
        std::uint32_t begin_ = 0, end_ = 0;
        bool aligned_ = false;
        bool check_entity_ = false;          // the walked store has holes
        const Entity* entities_ = nullptr;   // the walked store's, from base_
        const detail::ShapeCount* counter_ = &detail::kNoShapeCounter;
        detail::ShapeCount shape_ = 0;
        Cursors cursors_{};  // the terms' columns from slot base_
        [[no_unique_address]] std::conditional_t<kStamping, HeldNotes, detail::NoCursor> notes_;
    };

    iterator begin() { return iterator(this, extent()); }

    // Calls f with each matching item (the terms as separate arguments when
    // there are several). Same order as iteration; the tight loop of choice
    // for hot paths.
    template <class F>
    void for_each(F&& f) {
        const std::uint32_t n = extent();
        const detail::QueryContext cx = cx_;
        std::uint32_t i = 0;
        if constexpr (kAligned) {
            if (driver_ != nullptr) {
                const detail::ShapeCount* counter = driver_->shape_counter();
                [[maybe_unused]] std::optional<NoteRun> notes;
                for (std::uint32_t begin = 0; begin < n; begin += detail::kAlignChunk) {
                    const std::uint32_t end = std::min(n, begin + detail::kAlignChunk);
                    Cursors cursors{};
                    const detail::ShapeCount shape = *counter;
                    i = begin;
                    if (enter_aligned(cursors, begin, begin / detail::kAlignChunk)) {
                        if constexpr (kStamping) {
                            if (!notes) notes.emplace(*this);
                            notes->open(cursors, end - begin);
                        }
                        // Until the loop body changes the world's shape.
                        auto run = [&]<bool kCheck>(std::bool_constant<kCheck>) {
                            for (; i < end && *counter == shape; ++i) {
                                Entity e;
                                if constexpr (kCheck) {
                                    e = driver_->entity_at(i);
                                    if (e.is_null()) continue;
                                }
                                if (!test_at(cursors, i - begin, cx)) continue;
                                call(f, fetch_at(cursors, e, i - begin, cx));
                            }
                        };
                        if (kNeedsEntity || driver_->hole_count() != 0) {
                            run(std::true_type{});
                        } else {
                            run(std::false_type{});
                        }
                        if constexpr (kStamping) notes->close(i == end && *counter == shape);
                    }
                    for (; i < end; ++i) {
                        Entity e = entity_at(i);
                        if (e.is_null() || !test_walking(e, i)) continue;
                        call(f, fetch(e));
                    }
                }
                return;
            }
        }
        for (; i < n; ++i) {
            Entity e = entity_at(i);
            if (e.is_null() || !test_walking(e, i)) continue;
            call(f, fetch(e));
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
    template <class F>
    static void call(F& f, Item item) {
        if constexpr (std::tuple_size_v<Tuple> == 1) {
            f(std::forward<Item>(item));
        } else {
            std::apply(f, std::move(item));
        }
    }
    template <class T>
    void prepare_term(T& t) {
        if constexpr (requires { t.prepare(driver_); }) t.prepare(driver_);
    }
    // Whether every term lines up with the walked store over `chunk`, which
    // starts at slot `begin`; fills the cursors when so.
    bool enter_aligned(Cursors& cursors, std::uint32_t begin, std::uint32_t chunk) {
        if constexpr (kAligned) {
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return (std::get<I>(terms_).enter(std::get<I>(cursors), driver_, begin, chunk) &&
                        ...);
            }(std::index_sequence_for<Ts...>{});
        } else {
            return false;
        }
    }
    // Points the cursors at the slots the terms' last test found.
    void point_at_slots(Cursors& cursors) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (std::get<I>(terms_).point_at(std::get<I>(cursors)), ...);
        }(std::index_sequence_for<Ts...>{});
    }
    bool test_at(const Cursors& cursors, std::ptrdiff_t k, const detail::QueryContext& cx) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (std::get<I>(terms_).test_at(std::get<I>(cursors), k, cx) && ...);
        }(std::index_sequence_for<Ts...>{});
    }
    // With kStep, the cursors that step point at slot k already (see
    // detail::kSteppedCursor).
    template <bool kStep = false>
    Item fetch_at(const Cursors& cursors, Entity e, std::ptrdiff_t k,
                  const detail::QueryContext& cx) {
        return collect([&]<std::size_t I>(auto& term) -> decltype(auto) {
            return term.template fetch_at<kStep>(std::get<I>(cursors), e, k, cx);
        });
    }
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
        return collect(
            [&]<std::size_t I>(auto& term) -> decltype(auto) { return term.fetch(e, cx_); });
    }
    // The item of the yielding terms, `one.template operator()<I>(term)`
    // fetching the I-th term's part, in term order.
    template <class One>
    Item collect(One&& one) {
        Tuple tuple = collect_from<0>(one);
        if constexpr (std::tuple_size_v<Tuple> == 1) {
            return std::get<0>(std::move(tuple));
        } else {
            return tuple;
        }
    }
    template <std::size_t I, class One>
    auto collect_from(One& one) {
        if constexpr (I == sizeof...(Ts)) {
            return std::tuple<>();
        } else {
            auto& term = std::get<I>(terms_);
            using TermT = std::remove_reference_t<decltype(term)>;
            if constexpr (TermT::yields) {
                // This term before the rest, so evaluation order is fixed.
                std::tuple<typename TermT::Item> head(one.template operator()<I>(term));
                return std::tuple_cat(std::move(head), collect_from<I + 1>(one));
            } else {
                return collect_from<I + 1>(one);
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
