#include "whorl/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "whorl/commands.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"

using namespace whorl;

namespace {

struct Pos {
    float x = 0;
    bool operator==(const Pos&) const = default;
};
struct Vel {
    float dx = 0;
};
struct Tag {};
struct Name {
    std::string text;
};
struct Counter {
    int n = 0;
};

std::vector<std::uint32_t> indices(const std::vector<Entity>& es) {
    std::vector<std::uint32_t> out;
    for (Entity e : es) out.push_back(e.index);
    return out;
}

}  // namespace

TEST(World, GenerationsTellReusedIndicesApart) {
    World w;
    Entity a = w.spawn(Pos{1});
    EXPECT_TRUE(w.despawn(a));
    Entity b = w.spawn(Pos{2});
    EXPECT_EQ(a.index, b.index);
    EXPECT_NE(a.generation, b.generation);
    EXPECT_FALSE(w.is_alive(a));
    EXPECT_EQ(w.get<Pos>(a), nullptr);
    ASSERT_NE(w.get<Pos>(b), nullptr);
    EXPECT_EQ(w.get<Pos>(b)->x, 2);
    EXPECT_FALSE(query<const Pos&>(w).contains(a));
}

TEST(World, DespawnOfMissingEntityIsAWarning) {
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view, std::string_view msg) {
        if (level == LogLevel::Warn) lines.emplace_back(msg);
    });
    World w;
    Entity a = w.spawn();
    w.despawn(a);
    EXPECT_FALSE(w.despawn(a));
    CommandBuffer cmd;
    cmd.despawn(a);
    cmd.insert(a, Pos{});
    cmd.apply(w);
    set_log_sink({});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("does not exist"), std::string::npos);
}

TEST(World, RemoveFromMissingEntityIsAWarning) {
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view, std::string_view msg) {
        if (level == LogLevel::Warn) lines.emplace_back(msg);
    });
    World w;
    Entity live = w.spawn();
    Entity gone = w.spawn(Pos{});
    w.despawn(gone);
    // A live entity without the component is no fault.
    EXPECT_FALSE(w.remove<Pos>(live));
    EXPECT_FALSE(w.remove<Pos>(gone));
    CommandBuffer cmd;
    cmd.remove<Pos>(gone);
    cmd.apply(w);
    set_log_sink({});
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_TRUE(l.starts_with("remove of ")) << l;
        EXPECT_NE(l.find("does not exist"), std::string::npos) << l;
    }
}

TEST(World, ResourcesInsertInitTakeAndPutBack) {
    World w;
    EXPECT_EQ(w.get_resource<Counter>(), nullptr);
    w.init_resource<Counter>().n = 5;
    w.init_resource<Counter>();  // present: left alone
    EXPECT_EQ(w.resource<Counter>().n, 5);
    w.insert_resource(Counter{7});  // replaces
    EXPECT_EQ(w.resource<Counter>().n, 7);
    auto taken = w.remove_resource<Counter>();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->n, 7);
    EXPECT_FALSE(w.has_resource<Counter>());
    w.insert_resource(std::move(*taken));
    int seen = w.resource_scope<Counter>([](World& world, Counter& c) {
        EXPECT_FALSE(world.has_resource<Counter>());
        return ++c.n;
    });
    EXPECT_EQ(seen, 8);
    EXPECT_EQ(w.resource<Counter>().n, 8);
}

TEST(World, MissingRequiredResourceNamesIt) {
    World w;
    try {
        (void)w.resource<Counter>();
        FAIL() << "expected a panic";
    } catch (const Panic& p) {
        EXPECT_NE(std::string(p.what()).find("Resource does not exist"), std::string::npos);
        EXPECT_NE(std::string(p.what()).find("Counter"), std::string::npos);
    }
}

TEST(Query, OrderIsInsertionOrderStableUnderRemovalOfOthers) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 100; ++i) es.push_back(w.spawn(Pos{float(i)}));
    // Remove every other one: enough holes to be squeezed out.
    for (int i = 0; i < 100; i += 2) w.despawn(es[i]);
    w.maintain();
    std::vector<float> xs;
    for (const Pos& p : query<const Pos&>(w)) xs.push_back(p.x);
    ASSERT_EQ(xs.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(xs[i], float(2 * i + 1));
    // A reused index goes to the end, not into its old place.
    Entity late = w.spawn(Pos{1000});
    auto order = query<Entity, With<Pos>>(w).entities();
    EXPECT_EQ(order.back(), late);
}

TEST(Query, TermsFiltersAndOptionalComponents) {
    World w;
    Entity a = w.spawn(Pos{1}, Vel{1}, Tag{});
    Entity b = w.spawn(Pos{2}, Vel{2});
    Entity c = w.spawn(Pos{3});
    Entity d = w.spawn(Vel{4}, Tag{});

    EXPECT_EQ(indices(query<Entity, const Pos&, const Vel&>(w).entities()), indices({a, b}));
    EXPECT_EQ(indices(query<Entity, With<Tag>>(w).entities()), indices({a, d}));
    EXPECT_EQ(indices(query<Entity, const Pos&, Without<Tag>>(w).entities()), indices({b, c}));
    auto either = query<Entity, With<Pos>, Or<With<Tag>, Without<Vel>>>(w).entities();
    EXPECT_EQ(indices(either), indices({a, c}));

    std::vector<std::pair<float, bool>> seen;
    for (auto [p, v, has_tag] : query<const Pos&, const Vel*, Has<Tag>>(w)) {
        seen.emplace_back(p.x + (v ? v->dx * 10 : 0), has_tag);
    }
    std::vector<std::pair<float, bool>> expected{{11, true}, {22, false}, {3, false}};
    EXPECT_EQ(seen, expected);

    auto q = query<const Pos&, const Vel&>(w);
    EXPECT_TRUE(q.contains(a));
    EXPECT_FALSE(q.contains(c));
    ASSERT_TRUE(q.get(b));
    EXPECT_EQ(std::get<0>(*q.get(b)).x, 2);
    EXPECT_FALSE(q.get(d));
}

TEST(Query, SingleWantsExactlyOne) {
    World w;
    EXPECT_FALSE(query<const Pos&>(w).get_single());
    EXPECT_THROW(query<const Pos&>(w).single(), Panic);
    w.spawn(Pos{4});
    EXPECT_EQ(query<const Pos&>(w).single().x, 4);
    w.spawn(Pos{5});
    EXPECT_FALSE(query<const Pos&>(w).get_single());
    EXPECT_THROW(query<const Pos&>(w).single(), Panic);
}

TEST(Query, WritesThroughTheQueryReachTheWorld) {
    World w;
    Entity a = w.spawn(Pos{1}, Vel{2});
    for (auto [p, v] : query<Pos&, const Vel&>(w)) p.x += v.dx;
    for (auto m : query<Mut<Pos>>(w)) m->x *= 10;
    EXPECT_EQ(w.get<Pos>(a)->x, 30);
}

TEST(Query, ChangedAndAddedSeeWhatHappenedSinceTheGivenTick) {
    World w;
    Entity a = w.spawn(Pos{1});
    Entity b = w.spawn(Pos{2});
    Tick since = w.increment_change_tick();
    auto changed = query<Entity, Changed<Pos>>(w, since).entities();
    EXPECT_TRUE(changed.empty());

    w.increment_change_tick();
    w.get_mut<Pos>(b);  // any mutable access counts
    Entity c = w.spawn(Pos{3});
    EXPECT_EQ(indices(query<Entity, Changed<Pos>>(w, since).entities()), indices({b, c}));
    EXPECT_EQ(indices(query<Entity, Added<Pos>>(w, since).entities()), indices({c}));

    // Mut marks only when written through; set_if_neq only on a real change.
    since = w.increment_change_tick();
    w.increment_change_tick();
    for (auto [e, m] : query<Entity, Mut<Pos>>(w)) {
        (void)m.read();
        if (e == a) m.set_if_neq(Pos{1});  // same value
        if (e == c) m.set_if_neq(Pos{30});
    }
    EXPECT_EQ(indices(query<Entity, Changed<Pos>>(w, since).entities()), indices({c}));
}

TEST(World, RemovalDetectionPerComponentType) {
    World w;
    Entity a = w.spawn(Pos{}, Vel{});
    Entity b = w.spawn(Pos{});
    Tick since = w.increment_change_tick();
    w.increment_change_tick();
    w.remove<Pos>(a);
    w.despawn(b);
    std::vector<Entity> removed;
    for (auto& r : w.removed<Pos>()) {
        if (r.tick > since) removed.push_back(r.entity);
    }
    EXPECT_EQ(removed, (std::vector<Entity>{a, b}));
    EXPECT_TRUE(w.removed<Vel>().empty());
    w.clear_trackers();
    EXPECT_EQ(w.removed<Pos>().size(), 2u);  // kept for one more frame
    w.clear_trackers();
    EXPECT_TRUE(w.removed<Pos>().empty());
}

TEST(Commands, DetachedBufferSpawnsPlaceholdersAndAppends) {
    World w;
    Entity existing = w.spawn(Pos{1});
    CommandBuffer outer;
    Entity first = outer.spawn(Name{"first"}).id();
    outer.insert(first, Pos{10});

    // Built on another thread, without the world.
    CommandBuffer inner;
    auto child = inner.spawn(Name{"second"});
    child.insert(Vel{5});
    inner.insert(existing, Vel{7});
    outer.append(std::move(inner));
    EXPECT_TRUE(inner.empty());
    outer.apply(w);

    std::vector<std::string> names;
    for (auto [e, n, p, v] : query<Entity, const Name&, const Pos*, const Vel*>(w)) {
        names.push_back(n.text + (p ? "+pos" : "") + (v ? "+vel" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first+pos", "second+vel"}));
    EXPECT_EQ(w.get<Vel>(existing)->dx, 7);
}

TEST(Commands, DespawnIsRecursiveThroughChildren) {
    World w;
    CommandBuffer cmd(w);
    Entity root = cmd.spawn(Name{"root"}).id();
    Entity kid = Entity::null();
    Entity grandkid = Entity::null();
    cmd.entity(root).with_children([&](ChildSpawner& s) { kid = s.spawn(Name{"kid"}).id(); });
    cmd.entity(kid).with_children([&](ChildSpawner& s) { grandkid = s.spawn(Name{"gk"}).id(); });
    Entity other = cmd.spawn(Name{"other"}).id();
    cmd.apply(w);
    ASSERT_EQ(w.get<Parent>(grandkid)->entity, kid);
    ASSERT_EQ(w.get<Children>(root)->entities, std::vector<Entity>{kid});

    cmd.despawn_recursive(root);
    cmd.apply(w);
    EXPECT_FALSE(w.is_alive(root));
    EXPECT_FALSE(w.is_alive(kid));
    EXPECT_FALSE(w.is_alive(grandkid));
    EXPECT_TRUE(w.is_alive(other));
}

TEST(World, HierarchyStaysConsistent) {
    World w;
    Entity p1 = w.spawn();
    Entity p2 = w.spawn();
    Entity c = w.spawn();
    w.set_parent(c, p1);
    w.set_parent(c, p2);  // moves
    EXPECT_FALSE(w.has<Children>(p1));
    EXPECT_EQ(w.get<Children>(p2)->entities, std::vector<Entity>{c});
    w.despawn(p2);  // plain despawn detaches the child
    EXPECT_TRUE(w.is_alive(c));
    EXPECT_FALSE(w.has<Parent>(c));
    w.set_parent(c, p1);
    w.despawn(c);
    EXPECT_FALSE(w.has<Children>(p1));
}

TEST(World, ObserversRunForTheirEntityOnly) {
    struct Captured {
        int frame;
    };
    World w;
    Entity a = w.spawn();
    Entity b = w.spawn();
    std::vector<std::string> log_lines;
    w.observe<Captured>(a, [&](World&, const Trigger<Captured>& t) {
        log_lines.push_back(fmt::format("a{}", t.event.frame));
    });
    CommandBuffer cmd;
    cmd.trigger(Captured{3}, b);
    cmd.trigger(Captured{4}, a);
    cmd.apply(w);
    EXPECT_EQ(log_lines, std::vector<std::string>{"a4"});
    w.despawn(a);
    Entity a2 = w.spawn();  // same index, new generation: no observer
    w.trigger(Captured{5}, a2);
    EXPECT_EQ(log_lines.size(), 1u);
}

namespace {

// What a walk of (Entity, Pos, Vel) must yield: the entities holding both, in
// the order they received Pos, with their values.
struct Seen {
    Entity e;
    float x = 0;
    float dx = 0;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> expected_walk(World& w, const std::vector<Entity>& pos_order) {
    std::vector<Seen> out;
    for (Entity e : pos_order) {
        if (!w.is_alive(e) || !w.has<Pos>(e) || !w.has<Vel>(e)) continue;
        out.push_back({e, w.get<Pos>(e)->x, w.get<Vel>(e)->dx});
    }
    return out;
}

// The layout the change-tick tables write into: `vel_only_first` entities
// with Vel alone (shifting the stores), then `n` with Pos and Vel, of which
// every `despawn_every`-th is despawned (0: none). Gives the `n` in order.
std::vector<Entity> spawn_written_layout(World& w, int n, int vel_only_first, int despawn_every) {
    for (int i = 0; i < vel_only_first; ++i) w.spawn(Vel{-1});
    std::vector<Entity> order;
    for (int i = 0; i < n; ++i) order.push_back(w.spawn(Pos{float(i)}, Vel{0}));
    if (despawn_every != 0) {
        for (int i = 0; i < n; i += despawn_every) w.despawn(order[i]);
    }
    return order;
}

// Every way of reading Vel's change ticks (a Changed walk by range-for and by
// for_each, lookups) sees, since the tick before each of `ticks` and since
// the start and now, exactly the entities of `order` written after it
// (`written_at`, by entity number); then again after a compaction, which
// no walk may still hold back.
void expect_changes_seen(World& w, const std::vector<Entity>& order,
                         const std::vector<Tick>& written_at, const std::vector<Tick>& ticks) {
    std::vector<Tick> since{0};
    for (const Tick t : ticks) since.push_back(t - 1);
    since.push_back(w.increment_change_tick());
    for (int check = 0; check < 2; ++check) {
        SCOPED_TRACE(check == 0 ? "as written" : "after compaction");
        for (const Tick s : since) {
            std::vector<Entity> want;
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (w.is_alive(order[i]) && written_at[i] > s) want.push_back(order[i]);
            }
            EXPECT_EQ((query<Entity, const Pos&, Changed<Vel>>(w, s).entities()), want);
            std::vector<Entity> each;
            query<Entity, const Pos&, Changed<Vel>>(w, s).for_each(
                [&](Entity e, const Pos&) { each.push_back(e); });
            EXPECT_EQ(each, want);
            std::vector<Entity> looked_up;
            auto changed = query<Changed<Vel>>(w, s);
            for (Entity e : order) {
                if (w.is_alive(e) && changed.contains(e)) looked_up.push_back(e);
            }
            EXPECT_EQ(looked_up, want);
        }
        // Despawn enough to compact, then read the ticks again.
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i % 3 != 0 && w.is_alive(order[i])) w.despawn(order[i]);
        }
        w.maintain();
        ASSERT_EQ(w.store<Pos>().hole_count(), 0u);
        ASSERT_EQ(w.store<Vel>().hole_count(), 0u);
    }
}

}  // namespace

// Stores big enough to be walked chunk by chunk, laid out so that some chunks
// line up and some do not.
TEST(Query, LargeWalksMatchLookupsWhateverTheLayout) {
    constexpr int kN = 5000;
    struct Case {
        const char* name;
        int vel_only_first;  // entities with Vel alone spawned first (shifts the stores)
        int pos_only_every;  // every n-th entity gets no Vel (0: none)
        int despawn_every;   // then every n-th is despawned (0: none)
        int drop_vel_every;  // then every n-th loses Vel (0: none)
    };
    const Case cases[] = {
        {"together", 0, 0, 0, 0},    {"shifted", 700, 0, 0, 0},
        {"interleaved", 0, 3, 0, 0}, {"holes in both", 0, 0, 5, 0},
        {"holes in one", 0, 0, 0, 7}, {"shifted with holes", 1500, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        for (int i = 0; i < c.vel_only_first; ++i) w.spawn(Vel{-1});
        std::vector<Entity> order;
        for (int i = 0; i < kN; ++i) {
            Entity e = c.pos_only_every != 0 && i % c.pos_only_every == 0
                           ? w.spawn(Pos{float(i)})
                           : w.spawn(Pos{float(i)}, Vel{float(2 * i)});
            order.push_back(e);
        }
        for (int i = 0; i < kN; ++i) {
            if (c.despawn_every != 0 && i % c.despawn_every == 0) w.despawn(order[i]);
            if (c.drop_vel_every != 0 && i % c.drop_vel_every == 0) w.remove<Vel>(order[i]);
        }
        const auto want = expected_walk(w, order);
        ASSERT_FALSE(want.empty());
        for (int round = 0; round < 2; ++round) {  // the second walk uses the cached layout
            std::vector<Seen> got;
            for (auto [e, p, v] : query<Entity, const Pos&, const Vel&>(w))
                got.push_back({e, p.x, v.dx});
            EXPECT_EQ(got, want);
            std::vector<Seen> each;
            query<Entity, const Pos&, const Vel&>(w).for_each(
                [&](Entity e, const Pos& p, const Vel& v) { each.push_back({e, p.x, v.dx}); });
            EXPECT_EQ(each, want);
            // The walk's own entity, for a query that yields none.
            std::vector<Entity> entities;
            for (const Seen& seen : want) entities.push_back(seen.e);
            EXPECT_EQ((query<const Pos&, const Vel&>(w).entities()), entities);
        }
        // Writes and change detection through the same walk.
        const Tick before = w.change_tick();
        w.increment_change_tick();
        int k = 0;
        for (auto [p, v] : query<const Pos&, Mut<Vel>>(w)) {
            if (k++ % 2 == 0) v->dx += p.x;
        }
        std::size_t changed = 0;
        for (auto [e, v] : query<Entity, const Vel&, With<Pos>, Changed<Vel>>(w, before)) {
            EXPECT_EQ(v.dx, 2 * w.get<Pos>(e)->x + w.get<Pos>(e)->x);
            ++changed;
        }
        EXPECT_EQ(changed, (want.size() + 1) / 2);
    }
}

// The loop body may change the world: what it removes is no longer yielded,
// what it moves (a store growing) is read where it went.
TEST(Query, LargeWalksSeeChangesMadeDuringTheWalk) {
    constexpr int kN = 4000;
    for (const bool each : {false, true}) {
        SCOPED_TRACE(each ? "for_each" : "range-for");
        World w;
        std::vector<Entity> order;
        for (int i = 0; i < kN; ++i) order.push_back(w.spawn(Pos{float(i)}, Vel{float(i)}));
        std::vector<Entity> yielded;
        auto body = [&](Entity e, const Pos& p, const Vel& v) {
            EXPECT_EQ(p.x, v.dx);
            yielded.push_back(e);
            const auto i = static_cast<std::size_t>(p.x);
            if (i + 1 < order.size() && i % 3 == 0) w.remove<Vel>(order[i + 1]);
            if (i + 2 < order.size() && i % 3 == 0) w.despawn(order[i + 2]);
            // New entities grow both stores, moving their slots; a walk
            // covers the slots there were when it began.
            if (i % 30 == 0) w.spawn(Pos{-1}, Vel{-1});
        };
        auto q = query<Entity, const Pos&, const Vel&>(w);
        if (each) {
            q.for_each(body);
        } else {
            for (auto [e, p, v] : q) body(e, p, v);
        }
        std::vector<Entity> want;
        for (int i = 0; i < kN; i += 3) want.push_back(order[i]);
        EXPECT_EQ(yielded, want);
    }
}

// for_each's writes reach change detection whichever way a later walk reads
// the ticks (lined up, shifted, by lookup, after compaction), whether a run
// wrote its whole chunk or part of it, and when the loop body throws.
TEST(Query, ForEachWritesAreSeenByEveryChangedWalk) {
    constexpr int kN = 5000;
    struct Case {
        const char* name;
        int vel_only_first;  // entities with Vel alone spawned first (shifts the stores)
        int write_every;     // the n-th entities are written (1: all)
        int despawn_every;   // despawned before the write (0: none)
        bool through_ref;    // written as Vel& rather than Mut<Vel>
        int throw_at;        // the body throws at this entity (-1: never)
        bool walk_vel = false;  // the writing walk walks Vel's store
    };
    const Case cases[] = {
        {"all, together", 0, 1, 0, false, -1},
        {"all, through a reference", 0, 1, 0, true, -1},
        {"every third", 0, 3, 0, false, -1},
        {"all, shifted", 700, 1, 0, false, -1},
        {"all, shifted by a chunk", 1024, 1, 0, false, -1},
        {"all, with holes", 0, 1, 9, false, -1},
        {"all, the body throws", 0, 1, 0, false, 2500},
        // Floors on Vel's chunks that a walk of Pos meets across two chunks.
        {"all, shifted, walking Vel", 700, 1, 0, false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        std::vector<Entity> order = spawn_written_layout(w, kN, c.vel_only_first, c.despawn_every);
        // Two rounds: the first writes at one tick, the second (every fifth
        // entity) at a later one, so floors of the first meet ticks of the second.
        std::vector<Tick> written_at(kN, w.change_tick());  // spawning counts
        Tick round_tick[2] = {};
        for (int round = 0; round < 2; ++round) {
            const Tick tick = round_tick[round] = w.increment_change_tick();
            const int every = round == 0 ? c.write_every : 5;
            // The entity's number, after the throw the test asks for.
            auto number = [&](const Pos& p) {
                const int i = static_cast<int>(p.x);
                if (round == 0 && i == c.throw_at) throw std::runtime_error("stop");
                return i;
            };
            try {
                if (c.through_ref && round == 0) {
                    query<const Pos&, Vel&>(w).for_each([&](const Pos& p, Vel& v) {
                        v.dx += 1;
                        written_at[number(p)] = tick;
                    });
                } else {
                    auto write = [&](const Pos& p, Mut<Vel> v) {
                        const int i = number(p);
                        if (i % every != 0) return;
                        v->dx += 1;
                        written_at[i] = tick;
                    };
                    if (c.walk_vel) {
                        query<Mut<Vel>, const Pos&>(w).for_each(
                            [&](Mut<Vel> v, const Pos& p) { write(p, v); });
                    } else {
                        query<const Pos&, Mut<Vel>>(w).for_each(write);
                    }
                }
            } catch (const std::runtime_error&) {
            }
        }
        expect_changes_seen(w, order, written_at, {round_tick[0], round_tick[1]});
    }
}

// Writes through range-for reach change detection however the loop is left:
// at its end, by a break, a return or an exception, with another walk of the
// same query or of another nested inside, with the world compacted or grown
// by the loop body.
TEST(Query, RangeForWritesAreSeenByEveryChangedWalk) {
    constexpr int kN = 5000;
    constexpr int kStop = 2600;  // where a loop is left early, inside a chunk
    constexpr int kNest = 1500;  // where a nested walk runs
    enum class Exit { End, Break, Return, Throw };
    enum class Nest { None, SameQuery, OtherQuery };
    struct Case {
        const char* name;
        int vel_only_first;  // entities with Vel alone spawned first (shifts the stores)
        int write_every;     // the n-th entities are written (1: all)
        int despawn_every;   // despawned before the write (0: none)
        bool through_ref;    // written as Vel& rather than Mut<Vel>
        Exit exit;
        Nest nest = Nest::None;
        bool compact_inside = false;  // the body despawns most and compacts
        bool spawn_inside = false;    // the body spawns, growing the stores
    };
    const Case cases[] = {
        {"all", 0, 1, 0, false, Exit::End},
        {"all, through a reference", 0, 1, 0, true, Exit::End},
        {"every third", 0, 3, 0, false, Exit::End},
        {"all, shifted", 700, 1, 0, false, Exit::End},
        {"all, with holes", 0, 1, 9, false, Exit::End},
        {"break", 0, 1, 0, false, Exit::Break},
        {"break, through a reference", 0, 1, 0, true, Exit::Break},
        {"break, shifted with holes", 700, 2, 9, false, Exit::Break},
        {"return", 0, 1, 0, false, Exit::Return},
        {"return, every third", 0, 3, 0, false, Exit::Return},
        {"exception", 0, 1, 0, false, Exit::Throw},
        {"exception, through a reference", 700, 1, 0, true, Exit::Throw},
        {"the same query walked inside", 0, 2, 0, false, Exit::End, Nest::SameQuery},
        {"the same query walked inside, break", 0, 1, 0, false, Exit::Break, Nest::SameQuery},
        {"another query walked inside", 0, 1, 0, false, Exit::End, Nest::OtherQuery},
        {"a compaction inside", 0, 2, 0, false, Exit::End, Nest::None, true},
        {"a compaction inside, break", 0, 1, 0, false, Exit::Break, Nest::None, true},
        {"spawns inside", 0, 1, 0, false, Exit::End, Nest::None, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        std::vector<Entity> order = spawn_written_layout(w, kN, c.vel_only_first, c.despawn_every);
        std::vector<Tick> written_at(kN, w.change_tick());  // spawning counts
        // Two rounds: the case's walk, then one writing every fifth entity
        // at a later tick, so that floors of the first meet ticks of the second.
        Tick round_tick[2] = {};
        for (int round = 0; round < 2; ++round) {
            const Tick tick = round_tick[round] = w.increment_change_tick();
            const Case plain{"", 0, 5, 0, false, Exit::End};
            const Case& now = round == 0 ? c : plain;
            // The loop body for entity number i; true to leave the loop.
            auto body = [&](int i, auto&& write) {
                if (now.compact_inside && i == 100) {
                    for (int k = 0; k < kN; ++k) {
                        if ((k < 50 || (k > 200 && k < 1900)) && w.is_alive(order[k]))
                            w.despawn(order[k]);
                    }
                    w.maintain();
                }
                if (now.spawn_inside && i % 100 == 0) {
                    // New entities count as changed at their spawn.
                    order.push_back(w.spawn(Pos{-1}, Vel{-1}));
                    written_at.push_back(tick);
                }
                if (i >= 0 && w.is_alive(order[i]) && (now.through_ref || i % now.write_every == 0)) {
                    write();
                    written_at[i] = tick;
                }
                if (i == kStop && now.exit == Exit::Throw) throw std::runtime_error("stop");
                return i == kStop && now.exit != Exit::End;
            };
            auto nested = [&](int i) { return i == kNest && now.nest != Nest::None; };
            auto other_walk = [&] {
                // Writes every seventh entity through a query of its own.
                for (auto [p, v] : query<const Pos&, Mut<Vel>>(w)) {
                    const int k = static_cast<int>(p.x);
                    if (k >= 0 && k % 7 == 0) {
                        v->dx += 1;
                        written_at[k] = tick;
                    }
                }
            };
            auto walk = [&] {
                if (now.through_ref) {
                    for (auto [p, v] : query<const Pos&, Vel&>(w)) {
                        const int i = static_cast<int>(p.x);
                        if (nested(i)) other_walk();
                        if (body(i, [&] { v.dx += 1; })) {
                            if (now.exit == Exit::Return) return;
                            break;
                        }
                    }
                    return;
                }
                auto q = query<const Pos&, Mut<Vel>>(w);
                for (auto [p, v] : q) {
                    const int i = static_cast<int>(p.x);
                    if (nested(i)) {
                        if (now.nest == Nest::OtherQuery) {
                            other_walk();
                        } else {
                            // The same query object, walked again whole.
                            for (auto [p2, v2] : q) {
                                const int k = static_cast<int>(p2.x);
                                if (k >= 0 && k % 7 == 0) {
                                    v2->dx += 1;
                                    written_at[k] = tick;
                                }
                            }
                        }
                    }
                    if (body(i, [&] { v->dx += 1; })) {
                        if (now.exit == Exit::Return) return;
                        break;
                    }
                }
            };
            try {
                walk();
            } catch (const std::runtime_error&) {
            }
        }
        expect_changes_seen(w, order, written_at, {round_tick[0], round_tick[1]});
    }
}

namespace {

// A component whose size is no address scale: a walk steps a pointer
// through its column instead of indexing it.
struct Wide {
    float x = 0, y = 0, z = 0;
};

}  // namespace

// Range-for walks over a stepped column read each entity's own component and
// mark exactly the written ones changed, across chunk ends, holes, stores at
// a shift, and a loop body that grows the stores under the walk.
TEST(Query, SteppedColumnsWalkAndStampEntityByEntity) {
    constexpr int kN = 5000;
    struct Case {
        const char* name;
        int pos_only_first;  // entities with Pos alone spawned first (shifts the stores)
        int despawn_every;   // despawned before the walk (0: none)
        int spawn_every;     // the body spawns at every n-th entity (0: never)
        bool wide_drives;    // the walk walks Wide's store
    };
    const Case cases[] = {
        {"together", 0, 0, 0, false},        {"together, walking Wide", 0, 0, 0, true},
        {"shifted", 700, 0, 0, false},       {"shifted, walking Wide", 700, 0, 0, true},
        {"holes", 0, 9, 0, false},           {"holes, walking Wide", 0, 9, 0, true},
        {"spawns inside", 0, 0, 100, false}, {"spawns inside, walking Wide", 0, 0, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        for (int i = 0; i < c.pos_only_first; ++i) w.spawn(Pos{-1});
        std::vector<Entity> order;
        for (int i = 0; i < kN; ++i) order.push_back(w.spawn(Pos{float(i)}, Wide{float(i)}));
        if (c.despawn_every != 0) {
            for (int i = 0; i < kN; i += c.despawn_every) w.despawn(order[i]);
        }
        const Tick since = w.increment_change_tick();
        w.increment_change_tick();
        std::vector<Entity> yielded, written, spawned;
        auto body = [&](Entity e, const Pos& p, Mut<Wide> wide) {
            EXPECT_EQ(wide.read().x, p.x);
            yielded.push_back(e);
            const int i = static_cast<int>(p.x);
            if (i % 3 == 0) {
                wide->y += 1;
                written.push_back(e);
            }
            if (c.spawn_every != 0 && i % c.spawn_every == 0)
                spawned.push_back(w.spawn(Pos{-1}, Wide{-1}));
        };
        if (c.wide_drives) {
            for (auto [wide, e, p] : query<Mut<Wide>, Entity, const Pos&>(w)) body(e, p, wide);
        } else {
            for (auto [e, p, wide] : query<Entity, const Pos&, Mut<Wide>>(w)) body(e, p, wide);
        }
        // A walk covers the slots there were when it began.
        std::vector<Entity> alive;
        for (Entity e : order) {
            if (w.is_alive(e)) alive.push_back(e);
        }
        EXPECT_EQ(yielded, alive);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!w.is_alive(order[i])) continue;
            EXPECT_EQ(w.get<Wide>(order[i])->y, i % 3 == 0 ? 1.0f : 0.0f) << i;
        }
        // The written ones, then the spawned, in the order of Wide's store.
        std::vector<Entity> changed = written;
        changed.insert(changed.end(), spawned.begin(), spawned.end());
        EXPECT_EQ((query<Entity, Changed<Wide>>(w, since).entities()), changed);
        std::vector<Entity> each;
        query<Entity, const Pos&, Changed<Wide>>(w, since).for_each(
            [&](Entity e, const Pos&) { each.push_back(e); });
        EXPECT_EQ(each, changed);
    }
}

// A loop body that compacts the world in the middle of a writing run: the
// run's writes still mark the entities written, not those that moved into
// their slots.
TEST(Query, ForEachWritesSurviveACompactionInTheLoopBody) {
    constexpr int kN = 2048;
    World w;
    std::vector<Entity> order;
    for (int i = 0; i < kN; ++i) order.push_back(w.spawn(Pos{float(i)}, Vel{0}));
    const Tick since = w.increment_change_tick();
    w.increment_change_tick();
    std::vector<Entity> written;
    query<Entity, Mut<Vel>>(w).for_each([&](Entity e, Mut<Vel> v) {
        if (e == order[100]) {
            for (int i = 0; i < kN; ++i) {
                if ((i < 50 || (i > 200 && i < 1900)) && w.is_alive(order[i])) w.despawn(order[i]);
            }
            w.maintain();
        }
        if (!w.is_alive(e) || e.index % 2 != 0) return;
        v->dx = 1;
        written.push_back(e);
    });
    w.maintain();
    std::vector<Entity> want;
    for (Entity e : written) {
        if (w.is_alive(e)) want.push_back(e);
    }
    EXPECT_EQ((query<Entity, Changed<Vel>>(w, since).entities()), want);
    for (auto [e, v] : query<Entity, const Vel&>(w)) {
        EXPECT_EQ(v.dx, std::find(written.begin(), written.end(), e) != written.end() ? 1 : 0);
    }
}

// Two walks of one query object may interleave.
TEST(Query, InterleavedWalksOfOneQueryKeepTheirPlace) {
    constexpr int kN = 5000;
    World w;
    for (int i = 0; i < kN; ++i) {
        if (i % 1000 == 0) w.spawn(Pos{-1});  // chunks that do not line up
        w.spawn(Pos{float(i)}, Vel{float(i)});
    }
    auto q = query<const Pos&, const Vel&>(w);
    int outer = 0;
    for (auto [p, v] : q) {
        EXPECT_EQ(p.x, v.dx);
        if (outer == 1500) {
            int inner = 0;
            for (auto [p2, v2] : q) {
                EXPECT_EQ(p2.x, float(inner));
                EXPECT_EQ(v2.dx, float(inner));
                ++inner;
            }
            EXPECT_EQ(inner, kN);
        }
        EXPECT_EQ(p.x, float(outer));
        ++outer;
    }
    EXPECT_EQ(outer, kN);
}

namespace {

// A component whose copy throws on demand, to see that a failed spawn
// changes nothing.
struct Fragile {
    static inline bool fail = false;
    int n = 0;
    Fragile() = default;
    explicit Fragile(int v) : n(v) {}
    Fragile(const Fragile& o) : n(o.n) {
        if (fail) throw std::runtime_error("copy failed");
    }
    Fragile(Fragile&&) noexcept = default;
    Fragile& operator=(const Fragile&) = default;
    Fragile& operator=(Fragile&&) noexcept = default;
};

// Everything a test can see of one entity's components.
std::string state_of(World& w, Entity e) {
    std::string out = w.is_alive(e) ? "alive" : "dead";
    if (const Pos* p = w.get<Pos>(e)) out += fmt::format(" pos={}", p->x);
    if (const Vel* v = w.get<Vel>(e)) out += fmt::format(" vel={}", v->dx);
    if (const Name* n = w.get<Name>(e)) out += " name=" + n->text;
    if (const Parent* p = w.get<Parent>(e)) out += fmt::format(" parent={}", p->entity);
    return out;
}

}  // namespace

// Spawning a bundle, and inserting one, end as inserting each component in
// turn does, whatever the entity already held.
TEST(World, BundlesEndAsOneInsertAfterAnother) {
    struct Case {
        const char* name;
        void (*bundle)(World&, Entity, Entity parent);
        void (*one_by_one)(World&, Entity, Entity parent);
    };
    const Case cases[] = {
        {"fresh entity",
         [](World& w, Entity e, Entity) { w.insert_bundle(e, Pos{1}, Vel{2}, Name{"a"}); },
         [](World& w, Entity e, Entity) {
             w.insert(e, Pos{1});
             w.insert(e, Vel{2});
             w.insert(e, Name{"a"});
         }},
        {"entity holding one already",
         [](World& w, Entity e, Entity) {
             w.insert(e, Vel{9});
             w.insert_bundle(e, Pos{1}, Vel{2});
         },
         [](World& w, Entity e, Entity) {
             w.insert(e, Vel{9});
             w.insert(e, Pos{1});
             w.insert(e, Vel{2});
         }},
        {"one type twice",
         [](World& w, Entity e, Entity) { w.insert_bundle(e, Pos{1}, Pos{3}); },
         [](World& w, Entity e, Entity) {
             w.insert(e, Pos{1});
             w.insert(e, Pos{3});
         }},
        {"with a parent",
         [](World& w, Entity e, Entity parent) { w.insert_bundle(e, Pos{1}, Parent{parent}); },
         [](World& w, Entity e, Entity parent) {
             w.insert(e, Pos{1});
             w.insert(e, Parent{parent});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World a;
        World b;
        const Entity pa = a.spawn();
        const Entity pb = b.spawn();
        const Entity ea = a.spawn();
        const Entity eb = b.spawn();
        c.bundle(a, ea, pa);
        c.one_by_one(b, eb, pb);
        EXPECT_EQ(state_of(a, ea), state_of(b, eb));
        EXPECT_EQ(a.has<Children>(pa), b.has<Children>(pb));
        // The component set is the same too: despawning takes every component.
        a.despawn(ea);
        b.despawn(eb);
        EXPECT_EQ(a.removed<Pos>().size(), b.removed<Pos>().size());
        EXPECT_EQ(a.removed<Vel>().size(), b.removed<Vel>().size());
        EXPECT_EQ(a.removal_count<Name>(), b.removal_count<Name>());
        EXPECT_FALSE(a.has<Children>(pa));
        EXPECT_EQ(query<const Pos&>(a).count(), 0u);
    }
}

// A copy that throws part way through a spawn leaves stores and component
// sets in agreement: what a query finds, a despawn takes away.
TEST(World, AThrowingCopyInASpawnLeavesTheWorldConsistent) {
    World w;
    const Fragile kept(4);
    Entity first = w.spawn(Pos{1}, kept);
    Fragile::fail = true;
    EXPECT_THROW(w.spawn(Pos{2}, kept), std::runtime_error);
    Fragile::fail = false;
    std::vector<float> xs;
    for (auto [p, f] : query<const Pos&, const Fragile&>(w)) xs.push_back(p.x + float(f.n));
    EXPECT_EQ(xs, std::vector<float>{5});
    for (Entity e : query<Entity>(w).entities()) EXPECT_TRUE(w.despawn(e));
    EXPECT_EQ(query<const Pos&>(w).count(), 0u);
    EXPECT_EQ(query<const Fragile&>(w).count(), 0u);
    EXPECT_FALSE(w.is_alive(first));
}

// Stores emptied by despawns, and command buffers reusing the memory of
// earlier ones, start over cleanly round after round.
TEST(World, SpawnDespawnRoundsStartOverCleanly) {
    World w;
    const Entity keeper = w.spawn(Name{"kept"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CommandBuffer spawn(w);
        std::vector<Entity> spawned;
        for (int i = 0; i < 3000; ++i) spawned.push_back(spawn.spawn(Pos{float(i)}, Vel{1}).id());
        spawn.apply(w);
        float sum = 0;
        for (auto [p, v] : query<const Pos&, const Vel&>(w)) sum += p.x * v.dx;
        EXPECT_EQ(sum, 3000.0f * 2999.0f / 2.0f);
        CommandBuffer despawn(w);
        for (Entity e : spawned) despawn.despawn(e);
        despawn.apply(w);
        w.maintain();
        EXPECT_EQ(w.store<Pos>().slot_count(), 0u);
        EXPECT_EQ(w.removed<Pos>().size(), 3000u);
        w.clear_trackers();
        w.clear_trackers();
        EXPECT_TRUE(w.removed<Pos>().empty());
        EXPECT_EQ(w.entity_count(), 1u);
    }
    EXPECT_EQ(w.get<Name>(keeper)->text, "kept");
}

// Despawn erases what the entity's component set holds, however the entity
// came to that set, and records one removal per component it had.
TEST(World, DespawnErasesTheSetWhateverWayItWasReached) {
    struct Case {
        const char* name;
        void (*build)(World&, Entity);
        bool pos, vel, has_name;
    };
    const Case cases[] = {
        {"one bundle", [](World& w, Entity e) { w.insert_bundle(e, Pos{1}, Vel{2}); }, true, true,
         false},
        {"one by one",
         [](World& w, Entity e) {
             w.insert(e, Name{"n"});
             w.insert(e, Pos{1});
         },
         true, false, true},
        {"added then removed",
         [](World& w, Entity e) {
             w.insert_bundle(e, Pos{1}, Vel{2});
             w.insert(e, Name{"n"});
             w.remove<Pos>(e);
         },
         false, true, true},
        {"nothing left", [](World& w, Entity e) {
             w.insert(e, Vel{2});
             w.remove<Vel>(e);
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const Entity other = w.spawn(Pos{9}, Vel{9}, Name{"other"});
        const Entity e = w.spawn();
        c.build(w, e);
        const std::size_t pos_before = w.removed<Pos>().size();
        const std::size_t vel_before = w.removed<Vel>().size();
        const std::size_t name_before = w.removed<Name>().size();
        ASSERT_TRUE(w.despawn(e));
        EXPECT_EQ(w.removed<Pos>().size() - pos_before, c.pos ? 1u : 0u);
        EXPECT_EQ(w.removed<Vel>().size() - vel_before, c.vel ? 1u : 0u);
        EXPECT_EQ(w.removed<Name>().size() - name_before, c.has_name ? 1u : 0u);
        EXPECT_EQ(w.store<Pos>().live_count(), 1u);
        EXPECT_EQ(w.store<Vel>().live_count(), 1u);
        EXPECT_EQ(w.store<Name>().live_count(), 1u);
        std::vector<Entity> walked;
        for (auto [x, p, n] : query<Entity, const Pos&, const Name*>(w)) walked.push_back(x);
        EXPECT_EQ(walked, std::vector<Entity>{other});
        EXPECT_EQ(w.get<Name>(other)->text, "other");
    }
}

// Removal tracking against a plain model: per component a list of (entity,
// tick) in removal order and a count that is never reset, whatever mix of
// despawns (of entities whose components need destructors and of those whose
// components need none), removals, ticks, upkeep and tracker clears led there.
TEST(World, RemovalTrackingMatchesAPlainModel) {
    World w;
    struct Model {
        std::vector<detail::RemovedEntry> list;
        std::uint64_t count = 0;
    };
    Model pos, vel, name;
    std::vector<Entity> alive;
    Tick last_clear = 0;
    std::uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    auto record = [&](Model& m, Entity e) {
        m.list.push_back({e, w.change_tick()});
        ++m.count;
    };
    auto same = [](const Model& m, std::span<const detail::RemovedEntry> got, std::uint64_t count) {
        if (count != m.count || got.size() != m.list.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].entity != m.list[i].entity || got[i].tick != m.list[i].tick) return false;
        }
        return true;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const std::uint32_t op = next() % 10;
        if (op < 4 || alive.empty()) {
            switch (next() % 3) {
                case 0: alive.push_back(w.spawn(Pos{1}, Vel{2})); break;
                case 1: alive.push_back(w.spawn(Pos{1}, Name{"n"})); break;
                default: alive.push_back(w.spawn(Vel{3})); break;
            }
        } else if (op < 7) {
            const std::size_t k = next() % alive.size();
            const Entity e = alive[k];
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(k));
            // Components are erased in type order; the model only needs the
            // set of lists each one lands in.
            if (w.has<Pos>(e)) record(pos, e);
            if (w.has<Vel>(e)) record(vel, e);
            if (w.has<Name>(e)) record(name, e);
            ASSERT_TRUE(w.despawn(e));
        } else if (op == 7) {
            const Entity e = alive[next() % alive.size()];
            if (w.remove<Pos>(e)) record(pos, e);
        } else if (op == 8) {
            w.increment_change_tick();
            if (next() % 2 == 0) w.maintain();
        } else {
            for (Model* m : {&pos, &vel, &name}) {
                std::erase_if(m->list,
                              [&](const detail::RemovedEntry& r) { return r.tick <= last_clear; });
            }
            last_clear = w.change_tick();
            w.clear_trackers();
        }
        ASSERT_EQ(w.entity_count(), alive.size());
        // Looked at now and then, so that several changes pile up between looks.
        if (next() % 4 != 0) continue;
        ASSERT_TRUE(same(pos, w.removed<Pos>(), w.removal_count<Pos>()));
        ASSERT_TRUE(same(vel, w.removed<Vel>(), w.removal_count<Vel>()));
        ASSERT_TRUE(same(name, w.removed<Name>(), w.removal_count<Name>()));
    }
    EXPECT_GT(pos.count, 100u);
    EXPECT_GT(name.count, 100u);
}

// Systems running side by side read the removals of one world at once; each
// sees all of them, however many despawns came just before.
TEST(World, RemovalsReadFromSeveralThreadsAtOnceAgree) {
    World w;
    std::vector<Entity> spawned;
    for (int i = 0; i < 2000; ++i) spawned.push_back(w.spawn(Pos{float(i)}, Vel{1}));
    for (Entity e : spawned) w.despawn(e);
    const World& shared = w;
    std::vector<std::thread> readers;
    std::vector<std::size_t> seen(4, 0);
    std::vector<std::uint64_t> counted(4, 0);
    for (std::size_t t = 0; t < seen.size(); ++t) {
        readers.emplace_back([&, t] {
            const auto list = t % 2 == 0 ? shared.removed<Pos>() : shared.removed<Vel>();
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].entity == spawned[i]) ++seen[t];
            }
            counted[t] = t % 2 == 0 ? shared.removal_count<Pos>() : shared.removal_count<Vel>();
        });
    }
    for (auto& r : readers) r.join();
    for (std::size_t t = 0; t < seen.size(); ++t) {
        EXPECT_EQ(seen[t], spawned.size());
        EXPECT_EQ(counted[t], spawned.size());
    }
}

// A run of despawn commands is handed to the world in batches; the world ends
// as despawning each entity in turn leaves it, warnings and removals alike,
// whatever the entities were (plain, with a destructor, in a hierarchy,
// observed, missing, a placeholder).
TEST(Commands, BatchedDespawnsEndAsOneByOne) {
    auto build = [](World& w) {
        std::vector<Entity> es;
        for (int i = 0; i < 700; ++i) {
            if (i % 7 == 0) {
                es.push_back(w.spawn(Pos{float(i)}, Name{"n"}));
            } else {
                es.push_back(w.spawn(Pos{float(i)}, Vel{1}));
            }
        }
        w.set_parent(es[10], es[11]);
        w.set_parent(es[12], es[11]);
        w.observe<Counter>(es[20], [](World&, const Trigger<Counter>&) {});
        // Gone before the batch: a warning, in order.
        w.despawn(es[30]);
        return es;
    };
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view, std::string_view msg) {
        if (level == LogLevel::Warn) lines.emplace_back(msg);
    });
    World one;
    const std::vector<Entity> a = build(one);
    for (Entity e : a) one.despawn(e);
    const std::vector<std::string> one_lines = lines;
    lines.clear();

    World batched;
    const std::vector<Entity> b = build(batched);
    ASSERT_EQ(a, b);
    CommandBuffer despawn(batched);
    for (Entity e : b) despawn.despawn(e);
    const Entity late = despawn.spawn(Pos{-1}).id();
    despawn.despawn(late);
    CommandBuffer detached;
    const Entity placeholder = detached.spawn(Pos{-2}).id();
    detached.despawn(placeholder);
    despawn.append(std::move(detached));
    despawn.apply(batched);
    set_log_sink({});

    EXPECT_EQ(lines, one_lines);
    EXPECT_EQ(batched.entity_count(), one.entity_count());
    auto entities_of = [](std::span<const detail::RemovedEntry> list) {
        std::vector<Entity> out;
        for (const auto& r : list) out.push_back(r.entity);
        return out;
    };
    std::vector<Entity> pos = entities_of(one.removed<Pos>());
    pos.push_back(late);
    const std::vector<Entity> batched_pos = entities_of(batched.removed<Pos>());
    ASSERT_EQ(batched_pos.size(), pos.size() + 1);  // and the placeholder's entity
    EXPECT_EQ(std::vector<Entity>(batched_pos.begin(), batched_pos.end() - 1), pos);
    EXPECT_EQ(entities_of(batched.removed<Vel>()), entities_of(one.removed<Vel>()));
    EXPECT_EQ(entities_of(batched.removed<Name>()), entities_of(one.removed<Name>()));
    EXPECT_EQ(entities_of(batched.removed<Parent>()), entities_of(one.removed<Parent>()));
    EXPECT_EQ(entities_of(batched.removed<Children>()), entities_of(one.removed<Children>()));
}

// A buffer bound to a world applies a run of spawns' components in one go;
// what it leaves must be what inserting them one by one leaves: the same
// slots in the same order, values, ticks and warnings, with repeats, dead
// targets and already filled entities in the run.
TEST(Commands, RunsOfSpawnsEndAsOneByOne) {
    struct Step {
        enum Kind { Spawn, Again, Filled, Dead, Named } kind;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 300; ++i) {
        steps.push_back({Step::Spawn});
        if (i % 37 == 5) steps.push_back({Step::Again});
        if (i % 41 == 7) steps.push_back({Step::Filled});
        if (i % 53 == 9) steps.push_back({Step::Dead});
        if (i % 29 == 3) steps.push_back({Step::Named});
    }
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view, std::string_view msg) {
        if (level == LogLevel::Warn) lines.emplace_back(msg);
    });
    // Records (or, one by one, performs) the steps; `insert` gives an entity
    // its Pos and Vel.
    auto play = [&](World& w, auto&& spawn, auto&& insert, auto&& named) {
        const Entity filled = w.spawn(Pos{-1}, Vel{-1});
        const Entity dead = w.spawn();
        w.despawn(dead);
        Entity last;
        float x = 0;
        for (const Step& s : steps) {
            x += 1;
            switch (s.kind) {
                case Step::Spawn: last = spawn(); insert(last, x); break;
                case Step::Again: insert(last, x); break;
                case Step::Filled: insert(filled, x); break;
                case Step::Dead: insert(dead, x); break;
                case Step::Named: named(spawn(), x); break;
            }
        }
    };
    World one;
    std::vector<std::function<void()>> later;
    play(
        one, [&] { return one.spawn(); },
        [&](Entity e, float x) { later.push_back([&one, e, x] { one.insert_bundle(e, Pos{x}, Vel{x}); }); },
        [&](Entity e, float x) {
            later.push_back([&one, e, x] { one.insert_bundle(e, Pos{x}, Name{"n"}); });
        });
    one.increment_change_tick();
    for (auto& f : later) f();
    const std::vector<std::string> one_lines = lines;
    lines.clear();

    World batched;
    CommandBuffer commands(batched);
    play(
        batched, [&] { return commands.spawn().id(); },
        [&](Entity e, float x) { commands.insert(e, Pos{x}, Vel{x}); },
        [&](Entity e, float x) { commands.insert(e, Pos{x}, Name{"n"}); });
    batched.increment_change_tick();
    commands.apply(batched);
    set_log_sink({});

    EXPECT_EQ(lines, one_lines);
    EXPECT_FALSE(lines.empty());
    auto slots = [](auto& store) {
        std::vector<std::tuple<Entity, float, Tick, Tick>> out;
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            const auto& v = store.at(s);
            float f = 0;
            if constexpr (requires { v.x; }) f = v.x;
            if constexpr (requires { v.dx; }) f = v.dx;
            out.emplace_back(store.entity_at(s), f, store.added_at(s), store.changed_at(s));
        }
        return out;
    };
    EXPECT_EQ(slots(batched.store<Pos>()), slots(one.store<Pos>()));
    EXPECT_EQ(slots(batched.store<Vel>()), slots(one.store<Vel>()));
    EXPECT_EQ(batched.store<Name>().slot_count(), one.store<Name>().slot_count());
    for (Entity e : query<Entity>(one).entities()) {
        EXPECT_EQ(batched.has<Vel>(e), one.has<Vel>(e));
        EXPECT_EQ(batched.has<Name>(e), one.has<Name>(e));
    }
    // A later insert of one component still finds each entity in its set.
    for (Entity e : query<Entity>(one).entities()) {
        one.insert(e, Tag{});
        batched.insert(e, Tag{});
        one.remove<Pos>(e);
        batched.remove<Pos>(e);
        EXPECT_EQ(batched.has<Vel>(e), one.has<Vel>(e));
        EXPECT_EQ(batched.has<Pos>(e), one.has<Pos>(e));
    }
}
