#include "gs_sim/core/id.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace gs_sim {
namespace {

whorl::Entity ent(std::uint32_t index) { return whorl::Entity{index, 1}; }

// The index must answer exactly as an ordered map of the same entries would,
// whatever order ids arrive and leave in.
void expect_matches(const SimIndex& index, const std::map<std::uint64_t, whorl::Entity>& model,
                    std::uint64_t probe_to) {
    ASSERT_EQ(index.size(), model.size());
    EXPECT_EQ(index.empty(), model.empty());
    std::vector<std::pair<std::uint64_t, whorl::Entity>> walked(index.begin(), index.end());
    std::vector<std::pair<std::uint64_t, whorl::Entity>> expected(model.begin(), model.end());
    EXPECT_EQ(walked, expected);
    const auto snap = index.snapshot();
    ASSERT_EQ(snap.size(), model.size());
    std::size_t k = 0;
    for (const auto& [id, e] : model) {
        EXPECT_EQ(snap[k].first, SimId{id});
        EXPECT_EQ(snap[k].second, e);
        ++k;
    }
    for (std::uint64_t id = 0; id <= probe_to; ++id) {
        const auto it = model.find(id);
        EXPECT_EQ(index.contains(SimId{id}), it != model.end()) << id;
        const auto got = index.get(SimId{id});
        ASSERT_EQ(got.has_value(), it != model.end()) << id;
        if (got) {
            EXPECT_EQ(*got, it->second) << id;
        }
    }
}

// Ids start at 1 (0 is no object) and each is handed out once.
TEST(SimIdAllocator, HandsOutFromOneUpward) {
    SimIdAllocator ids;
    for (std::uint64_t want = 1; want <= 3; ++want) EXPECT_EQ(ids.next(), SimId{want});
    EXPECT_EQ(ids.last, 3u);
}

TEST(SimIndex, AnswersAsAnOrderedMapThroughInsertsReplacementsAndRemovals) {
    struct Step {
        bool insert;
        std::uint64_t id;
        std::uint32_t entity;
    };
    const std::vector<Step> steps = {
        {true, 1, 10},  {true, 2, 11},  {true, 3, 12}, {true, 5, 13},  // a hole at 4
        {true, 4, 14},                                                 // filled out of order
        {true, 3, 15},                                                 // replaced
        {false, 1, 0},  {false, 1, 0},                                 // front leaves, twice
        {false, 3, 0},  {true, 9, 16},  {true, 7, 17},                 // middle leaves, gaps
        {true, 9, 21},                                                 // the last replaced
        {false, 9, 0},  {false, 42, 0},                                // back, and an unknown id
        {true, 8, 18},  {false, 2, 0},  {false, 4, 0}, {false, 5, 0},
        {false, 7, 0},  {false, 8, 0},  // empty again
        {true, 20, 19}, {true, 6, 20},  // below the first id
    };
    SimIndex index;
    std::map<std::uint64_t, whorl::Entity> model;
    for (const Step& s : steps) {
        if (s.insert) {
            index.insert(SimId{s.id}, ent(s.entity));
            model[s.id] = ent(s.entity);
        } else {
            const auto it = model.find(s.id);
            const auto removed = index.remove(SimId{s.id});
            ASSERT_EQ(removed.has_value(), it != model.end()) << s.id;
            if (it != model.end()) {
                EXPECT_EQ(*removed, it->second) << s.id;
                model.erase(it);
            }
        }
        expect_matches(index, model, 45);
    }
}

TEST(SimIndex, FindsEveryIdOfALongRunWithScatteredDepartures) {
    SimIndex index;
    std::map<std::uint64_t, whorl::Entity> model;
    for (std::uint32_t id = 1; id <= 600; ++id) {
        index.insert(SimId{id}, ent(id));
        model[id] = ent(id);
        // Every third id and the oldest survivors leave as the run goes on.
        if (id % 3 == 0) {
            index.remove(SimId{id - 1});
            model.erase(id - 1);
        }
        if (id % 50 == 0) {
            const std::uint64_t first = model.begin()->first;
            index.remove(SimId{first});
            model.erase(first);
        }
    }
    expect_matches(index, model, 610);
}

}  // namespace
}  // namespace gs_sim
