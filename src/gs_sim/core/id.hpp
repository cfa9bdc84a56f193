#pragma once
// Stable identifiers of simulation objects and the index from id to entity.
//
// Every object that the simulation shows to the outside carries a `SimId`,
// handed out from 1 upward and never reused. Commands and events name objects
// only by id; `SimIndex` maps each live id to its entity and walks them in id
// order, which is spawn order.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "whorl/entity.hpp"

namespace gs_sim {

struct SimId {
    std::uint64_t value = 0;
    auto operator<=>(const SimId&) const = default;
};

// The last id handed out; the first id of a world is 1.
struct SimIdAllocator {
    std::uint64_t last = 0;
    SimId next() { return SimId{++last}; }
};

class SimIndex {
public:
    // An existing entry for the same id is replaced.
    void insert(SimId id, whorl::Entity e) { map_[id.value] = e; }
    std::optional<whorl::Entity> remove(SimId id) {
        auto it = map_.find(id.value);
        if (it == map_.end()) return std::nullopt;
        whorl::Entity e = it->second;
        map_.erase(it);
        return e;
    }
    std::optional<whorl::Entity> get(SimId id) const {
        auto it = map_.find(id.value);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    bool contains(SimId id) const { return map_.contains(id.value); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    // A copy of the entries in ascending id order, for systems that change the
    // world while they walk the objects.
    std::vector<std::pair<SimId, whorl::Entity>> snapshot() const {
        std::vector<std::pair<SimId, whorl::Entity>> out;
        out.reserve(map_.size());
        for (const auto& [id, e] : map_) out.emplace_back(SimId{id}, e);
        return out;
    }
    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    std::map<std::uint64_t, whorl::Entity> map_;
};

inline std::optional<whorl::Entity> sim_index_get(const SimIndex& index, SimId id) {
    return index.get(id);
}

}  // namespace gs_sim
