#pragma once
// Entities: an index into the world's tables and a generation that tells a
// live entity from an earlier one that had the same index.
#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

namespace whorl {

struct Entity {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;

    static constexpr Entity null() { return Entity{}; }
    constexpr bool is_null() const { return index == UINT32_MAX; }
    constexpr std::uint64_t to_bits() const { return (std::uint64_t{generation} << 32) | index; }
    static constexpr Entity from_bits(std::uint64_t bits) {
        return Entity{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }
    constexpr auto operator<=>(const Entity&) const = default;
};

// Hands out entity indices, reusing freed ones with a higher generation.
class EntityAllocator {
public:
    Entity allocate() {
        ++live_;
        if (!free_.empty()) {
            // The most recently freed index first: reuse follows a fixed rule.
            const std::uint32_t index = free_.back();
            free_.pop_back();
            alive_[index] = 1;
            return Entity{index, generations_[index]};
        }
        return allocate_new();
    }
    // Frees a live entity; returns false when it was not live.
    bool free(Entity e) {
        if (!is_alive(e)) return false;
        release(e);
        return true;
    }
    // Frees an entity known to be live.
    void release(Entity e) {
        alive_[e.index] = 0;
        ++generations_[e.index];
        free_.push_back(e.index);
        --live_;
    }
    bool is_alive(Entity e) const {
        return e.index < generations_.size() && generations_[e.index] == e.generation &&
               alive_[e.index];
    }
    // The live entity at an index, if any.
    Entity at(std::uint32_t index) const {
        if (index < generations_.size() && alive_[index]) return Entity{index, generations_[index]};
        return Entity::null();
    }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(generations_.size()); }
    std::uint32_t live_count() const { return live_; }

private:
    Entity allocate_new();

    std::vector<std::uint32_t> generations_;
    std::vector<std::uint8_t> alive_;
    std::vector<std::uint32_t> free_;
    std::uint32_t live_ = 0;
};

}  // namespace whorl

template <>
struct std::hash<whorl::Entity> {
    std::size_t operator()(const whorl::Entity& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.to_bits());
    }
};

template <>
struct fmt::formatter<whorl::Entity> : fmt::formatter<std::string_view> {
    auto format(const whorl::Entity& e, fmt::format_context& ctx) const {
        if (e.is_null()) return fmt::format_to(ctx.out(), "Entity(null)");
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};
