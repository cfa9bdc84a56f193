#include "whorl/entity.hpp"

namespace whorl {

Entity EntityAllocator::allocate_new() {
    auto index = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    alive_.push_back(1);
    return Entity{index, 0};
}

}  // namespace whorl
