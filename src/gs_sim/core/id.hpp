#pragma once
// Stable identifiers of simulation objects and the index from id to entity.
//
// Every object that the simulation shows to the outside carries a `SimId`,
// handed out from 1 upward and never reused. Commands and events name objects
// only by id; `SimIndex` maps each live id to its entity and walks them in id
// order, which is spawn order.
#include <algorithm>
#include <cstdint>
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
    using Entry = std::pair<std::uint64_t, whorl::Entity>;

    // An existing entry for the same id is replaced. Ids are handed out in
    // ascending order, so a new id normally lands at the end.
    void insert(SimId id, whorl::Entity e) {
        if (entries_.empty() || entries_.back().first < id.value) {
            entries_.emplace_back(id.value, e);
            return;
        }
        auto it = lower_bound(id.value);
        if (it != entries_.end() && it->first == id.value) {
            it->second = e;
        } else {
            entries_.emplace(it, id.value, e);
        }
    }
    std::optional<whorl::Entity> remove(SimId id) {
        auto it = lower_bound(id.value);
        if (it == entries_.end() || it->first != id.value) return std::nullopt;
        whorl::Entity e = it->second;
        entries_.erase(it);
        return e;
    }
    std::optional<whorl::Entity> get(SimId id) const {
        auto it = lower_bound(id.value);
        if (it == entries_.end() || it->first != id.value) return std::nullopt;
        return it->second;
    }
    bool contains(SimId id) const {
        auto it = lower_bound(id.value);
        return it != entries_.end() && it->first == id.value;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // A copy of the entries in ascending id order, for systems that change the
    // world while they walk the objects.
    std::vector<std::pair<SimId, whorl::Entity>> snapshot() const {
        return std::vector<std::pair<SimId, whorl::Entity>>(entries_.begin(), entries_.end());
    }
    // The entries in ascending id order. Inserting or removing an entry
    // invalidates the walk: systems that may do so walk a snapshot.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    // Kept sorted by id: lookups search one block of memory, and walks and
    // snapshots read it front to back. Ids are distinct and ascending, so the
    // entry of `id` lies at most `id - first id` places in: while no id below
    // it has left, that is exactly where it is.
    std::size_t lower_bound_index(std::uint64_t id) const {
        if (entries_.empty() || id <= entries_.front().first) return 0;
        const std::uint64_t reach = id - entries_.front().first;
        if (reach < entries_.size() && entries_[reach].first == id) return reach;
        const auto last = reach < entries_.size()
                              ? entries_.begin() + static_cast<std::ptrdiff_t>(reach)
                              : entries_.end();
        return static_cast<std::size_t>(
            std::lower_bound(entries_.begin(), last, id,
                             [](const Entry& a, std::uint64_t b) { return a.first < b; }) -
            entries_.begin());
    }
    std::vector<Entry>::const_iterator lower_bound(std::uint64_t id) const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(lower_bound_index(id));
    }
    std::vector<Entry>::iterator lower_bound(std::uint64_t id) {
        return entries_.begin() + static_cast<std::ptrdiff_t>(lower_bound_index(id));
    }

    std::vector<Entry> entries_;
};

inline std::optional<whorl::Entity> sim_index_get(const SimIndex& index, SimId id) {
    return index.get(id);
}

}  // namespace gs_sim
