/*
 * Drives the entity allocator through 4000 pseudo-random allocations and frees while plain vectors
 * predict the index, generation and counts it must report. After the steps, a sweep over the
 * indices handed out checks lookups, words and liveness, including handles whose generation is off
 * by one.
 */
#include "whorl/entity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace whorl;

// The allocator against a plain model: a generation per index and a stack of
// freed indices, the most recently freed reused first. Each live index keeps
// the word it was given until it is freed.
TEST(EntityAllocator, MatchesAPlainModelOfIndicesGenerationsAndWords) {
    EntityAllocator alloc;
    // These three are indexed by entity index and grow together, one element for each new index;
    // their size is the expected capacity.
    std::vector<std::uint32_t> generations;
    std::vector<bool> live;
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> freed;
    std::vector<Entity> alive;
    // The fixed seed makes a failing step repeat on each run. The generator relies on unsigned
    // wrap-around and hands out its upper 16 bits, as the low bits of such a generator repeat
    // after short periods.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // About two draws in three spawn, so the population grows while frees keep feeding the
        // reuse path. With nothing alive it must spawn, as the modulo in the other branch would
        // divide by zero.
        const bool spawn = alive.empty() || next() % 3 != 0;
        if (spawn) {
            const std::uint32_t word = next() % 1000;
            const Entity e = alloc.allocate(word);
            std::uint32_t index;
            if (!freed.empty()) {
                index = freed.back();
                freed.pop_back();
            } else {
                index = static_cast<std::uint32_t>(generations.size());
                generations.push_back(0);
                live.push_back(false);
                words.push_back(0);
            }
            ASSERT_EQ(e.index, index);
            ASSERT_EQ(e.generation, generations[index]);
            live[index] = true;
            words[index] = word;
            alive.push_back(e);
        } else {
            const std::size_t k = next() % alive.size();
            const Entity e = alive[k];
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(k));
            ASSERT_TRUE(alloc.free(e));
            EXPECT_FALSE(alloc.free(e));  // a second free finds it dead
            live[e.index] = false;
            // The bump happens at the free, not at the reuse: index 5 freed at generation 0 comes
            // back as generation 1.
            ++generations[e.index];
            freed.push_back(e.index);
        }
        const std::uint32_t live_count =
            static_cast<std::uint32_t>(std::count(live.begin(), live.end(), true));
        ASSERT_EQ(alloc.live_count(), live_count);
        ASSERT_EQ(alloc.capacity(), generations.size());
    }
    for (std::uint32_t i = 0; i < generations.size(); ++i) {
        const Entity at = alloc.at(i);
        if (live[i]) {
            EXPECT_EQ(at, (Entity{i, generations[i]}));
            EXPECT_EQ(alloc.word(i), words[i]);
            EXPECT_TRUE(alloc.is_alive(at));
            EXPECT_FALSE(alloc.is_alive(Entity{i, generations[i] + 1}));
        } else {
            EXPECT_TRUE(at.is_null());
            // For a freed index the model already holds the generation its next owner will get, so
            // neither that one nor the last owner's may count as alive. It was freed at least
            // once, so subtracting 1 cannot wrap.
            EXPECT_FALSE(alloc.is_alive(Entity{i, generations[i]}));
            EXPECT_FALSE(alloc.is_alive(Entity{i, generations[i] - 1}));
        }
    }
    EXPECT_FALSE(alloc.is_alive(Entity{static_cast<std::uint32_t>(generations.size()), 0}));
    EXPECT_FALSE(alloc.is_alive(Entity::null()));
}
