#include "whorl/commands.hpp"

namespace whorl {

Entity CommandBuffer::new_entity() {
    if (world_ != nullptr) return world_->spawn();
    std::uint32_t local = placeholders_++;
    push([local](World& w, CommandResolver& r) { r.real_[r.base_ + local] = w.spawn(); });
    return Entity{local, CommandResolver::kPlaceholder};
}

void CommandBuffer::append(CommandBuffer&& other) {
    ops_.reserve(ops_.size() + other.ops_.size());
    for (auto& entry : other.ops_) {
        ops_.push_back(Entry{entry.base + placeholders_, std::move(entry.op)});
    }
    placeholders_ += other.placeholders_;
    other.ops_.clear();
    other.placeholders_ = 0;
}

void CommandBuffer::apply(World& world) {
    if (ops_.empty()) return;
    // Commands may queue more commands into this buffer only through the
    // world, never into the list being walked: take the list first.
    auto ops = std::move(ops_);
    ops_.clear();
    CommandResolver resolver;
    resolver.real_.assign(placeholders_, Entity::null());
    placeholders_ = 0;
    for (auto& entry : ops) {
        resolver.base_ = entry.base;
        entry.op(world, resolver);
    }
}

}  // namespace whorl
