#include "whorl/entity.hpp"

namespace whorl {

Entity EntityAllocator::allocate() {
    ++live_;
    if (!free_.empty()) {
        // The most recently freed index first: reuse follows a fixed rule.
        std::uint32_t index = free_.back();
        free_.pop_back();
        alive_[index] = 1;
        return Entity{index, generations_[index]};
    }
    auto index = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    alive_.push_back(1);
    return Entity{index, 0};
}

bool EntityAllocator::free(Entity e) {
    if (!is_alive(e)) return false;
    alive_[e.index] = 0;
    ++generations_[e.index];
    free_.push_back(e.index);
    --live_;
    return true;
}

}  // namespace whorl
