#include "data_root/enum_names.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "whorl/same_bytes.hpp"

namespace data_root {
namespace {

// Longest constant name the tables can hold. Constant names are short
// upper-case words; the longest today has 76 bytes.
constexpr std::size_t kMaxNameLength = 96;

// Up to eight bytes of a name from `p` as one word, first byte lowest, on
// any host and at compile time alike.
constexpr std::uint64_t name_word(const char* p, std::size_t n) noexcept {
    if (!std::is_constant_evaluated() && n == 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return v;
}

// The names of one enum mostly share their start (EN_ITEM_RARITY_...) and
// differ at their end, so the hash takes the first and the last eight bytes
// and the length: one look at the table finds nearly every name.
constexpr std::uint64_t name_hash(const char* p, std::size_t n) noexcept {
    const std::uint64_t head = name_word(p, n < 8 ? n : 8);
    const std::uint64_t tail = n < 8 ? 0 : name_word(p + n - 8, 8);
    return (head * 0x9E3779B97F4A7C15ULL) ^ ((tail + n) * 0xC2B2AE3D27D4EB4FULL);
}

// The slot of a hash in a table of 2^bits slots.
constexpr std::size_t name_slot(std::uint64_t hash, unsigned bits) noexcept {
    return static_cast<std::size_t>((hash * 0xFF51AFD7ED558CCDULL) >> (64 - bits));
}

template <std::size_t N>
struct Index {
    static constexpr std::size_t kSlots = std::bit_ceil(2 * N);
    std::array<std::uint8_t, kSlots> by_name{};
    std::array<std::uint8_t, N> by_number{};
    bool dense = true;
};

// Built once per enum at compile time; also refuses (by failing to compile)
// a list that breaks the rules of the header.
template <std::size_t N>
consteval Index<N> make_index(const std::array<EnumConstant, N>& constants) {
    static_assert(N > 0 && N < 255);
    Index<N> index;
    if (constants[0].number != 0) throw "the first constant of a data enum must be numbered 0";
    const auto bits = static_cast<unsigned>(std::countr_zero(Index<N>::kSlots));
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view name = constants[i].name;
        if (name.empty() || name.size() > kMaxNameLength) throw "constant name length out of range";
        if (constants[i].number != static_cast<std::int32_t>(i)) index.dense = false;
        for (std::size_t j = 0; j < i; ++j) {
            if (constants[j].name == constants[i].name) throw "constant name repeated";
            if (constants[j].number == constants[i].number) throw "constant number repeated";
        }
        std::size_t at = name_slot(name_hash(name.data(), name.size()), bits);
        while (index.by_name[at] != 0) at = (at + 1) % Index<N>::kSlots;
        index.by_name[at] = static_cast<std::uint8_t>(i + 1);
    }
    for (std::size_t i = 0; i < N; ++i) index.by_number[i] = static_cast<std::uint8_t>(i);
    std::sort(index.by_number.begin(), index.by_number.end(), [&](std::uint8_t a, std::uint8_t b) {
        return constants[a].number < constants[b].number;
    });
    return index;
}

#define GS_ENUM_CONSTANT_(name, number) EnumConstant{#name, number},
#define GS_ENUM_TABLE_DATA_(Type, snake)                                             \
    constexpr std::array k##Type##Constants{GS_DATA_ENUM_##Type(GS_ENUM_CONSTANT_)}; \
    constexpr Index<k##Type##Constants.size()> k##Type##Index = make_index(k##Type##Constants);
GS_DATA_ENUMS(GS_ENUM_TABLE_DATA_)
#undef GS_ENUM_TABLE_DATA_
#undef GS_ENUM_CONSTANT_

}  // namespace

#define GS_ENUM_TABLE_(Type, snake)                                                     \
    const EnumTable k##Type{#Type,                                                      \
                            std::span<const EnumConstant>(k##Type##Constants),          \
                            k##Type##Index.dense,                                       \
                            std::span<const std::uint8_t>(k##Type##Index.by_name),      \
                            std::span<const std::uint8_t>(k##Type##Index.by_number)};
GS_DATA_ENUMS(GS_ENUM_TABLE_)
#undef GS_ENUM_TABLE_

std::size_t enum_kind_of_name(const EnumTable& table, std::string_view name) noexcept {
    const std::size_t n = name.size();
    if (n == 0 || n > kMaxNameLength) return table.size();
    const std::size_t slots = table.by_name.size();
    const auto bits = static_cast<unsigned>(std::countr_zero(slots));
    for (std::size_t at = name_slot(name_hash(name.data(), n), bits);; at = (at + 1) & (slots - 1)) {
        const std::size_t entry = table.by_name[at];
        if (entry == 0) return table.size();
        const std::string_view candidate = table.constants[entry - 1].name;
        if (candidate.size() == n && whorl::same_bytes(name.data(), candidate.data(), n))
            return entry - 1;
    }
}

std::size_t enum_kind_of_number(const EnumTable& table, std::int32_t number) noexcept {
    if (table.dense) {
        // Compared unsigned, so every negative number lies beyond the table.
        const auto u = static_cast<std::uint32_t>(number);
        return u < table.size() ? u : table.size();
    }
    const auto it = std::lower_bound(
        table.by_number.begin(), table.by_number.end(), number,
        [&](std::uint8_t kind, std::int32_t n) { return table.constants[kind].number < n; });
    if (it != table.by_number.end() && table.constants[*it].number == number) return *it;
    return table.size();
}

}  // namespace data_root
