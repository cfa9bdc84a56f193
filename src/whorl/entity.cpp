/*
 * The allocator's slow paths: appending a record for a new index, and enlarging the stack of freed
 * ones.
 */
#include "whorl/entity.hpp"

#include <algorithm>

namespace whorl {

Entity EntityAllocator::allocate_new(std::uint32_t word) {
    auto index = static_cast<std::uint32_t>(records_.size());
    records_.push_back(Record{0, word});
    return Entity{index, 0};
}

void EntityAllocator::grow_free() {
    const std::uint32_t capacity = free_capacity_ == 0 ? 64 : free_capacity_ * 2;
    auto* fresh = new std::uint32_t[capacity];
    // On the first growth free_ is null and nothing is copied.
    std::copy(free_, free_ + free_size_, fresh);
    delete[] free_;
    free_ = fresh;
    free_capacity_ = capacity;
}

}  // namespace whorl
