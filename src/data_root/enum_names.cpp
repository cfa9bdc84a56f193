/*
 * Expands the lists of the header into constant arrays, computes a lookup index for each at
 * compile time, and publishes both through the EnumTable objects. The two lookup functions read
 * only those tables, so they need no locks or setup call. A name is searched among the names of
 * its own length; a number is used directly as the position when the table is dense and is found
 * by binary search otherwise.
 */
#include "data_root/enum_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "whorl/same_bytes.hpp"

namespace data_root {
namespace {

// Longest constant name the tables can hold. Constant names are short
// upper-case words; the longest today has 76 bytes.
constexpr std::size_t kMaxNameLength = 96;

// Stores positions, not numbers, so one byte per entry is enough even when the constants are
// numbered in the millions.
template <std::size_t N>
struct Index {
    std::array<std::uint8_t, N> by_length{};
    // Lengths 0 to 96 plus one closing entry, so that length + 1 can be read for the longest name
    // too.
    std::array<std::uint8_t, kMaxNameLength + 2> length_start{};
    std::array<std::uint8_t, N> by_number{};
    bool dense = true;
};

// Built once per enum at compile time; also refuses (by failing to compile)
// a list that breaks the rules of the header.
template <std::size_t N>
consteval Index<N> make_index(const std::array<EnumConstant, N>& constants) {
    // The limit keeps every position, and the count N itself, within one byte.
    static_assert(N > 0 && N < 255);
    Index<N> index;
    // A throw reached during compile-time evaluation is an error, so this text shows up in a
    // failed build.
    if (constants[0].number != 0) throw "the first constant of a data enum must be numbered 0";
    std::array<std::size_t, kMaxNameLength + 2> count{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t length = constants[i].name.size();
        if (length == 0 || length > kMaxNameLength) throw "constant name length out of range";
        ++count[length];
        if (constants[i].number != static_cast<std::int32_t>(i)) index.dense = false;
        for (std::size_t j = 0; j < i; ++j) {
            if (constants[j].name == constants[i].name) throw "constant name repeated";
            if (constants[j].number == constants[i].number) throw "constant number repeated";
        }
    }
    // Running totals turn counts into bucket starts. EnItemRarity has two names of 19 bytes and
    // three of 21, so the starts are 0 for 19, 2 for 20 and 21, and 5 for 22.
    std::size_t at = 0;
    for (std::size_t length = 0; length <= kMaxNameLength; ++length) {
        index.length_start[length] = static_cast<std::uint8_t>(at);
        at += count[length];
    }
    index.length_start[kMaxNameLength + 1] = static_cast<std::uint8_t>(at);
    std::array<std::size_t, kMaxNameLength + 2> fill{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t length = constants[i].name.size();
        // fill counts what a bucket already holds, so names of equal length keep their declaration
        // order.
        index.by_length[index.length_start[length] + fill[length]++] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < N; ++i) index.by_number[i] = static_cast<std::uint8_t>(i);
    std::sort(index.by_number.begin(), index.by_number.end(), [&](std::uint8_t a, std::uint8_t b) {
        return constants[a].number < constants[b].number;
    });
    return index;
}

// Stringizing makes the text and the listed constant one and the same spelling.
#define GS_ENUM_CONSTANT_(name, number) EnumConstant{#name, number},
#define GS_ENUM_TABLE_DATA_(Type, snake)                                             \
    constexpr std::array k##Type##Constants{GS_DATA_ENUM_##Type(GS_ENUM_CONSTANT_)}; \
    constexpr Index<k##Type##Constants.size()> k##Type##Index = make_index(k##Type##Constants);
GS_DATA_ENUMS(GS_ENUM_TABLE_DATA_)
#undef GS_ENUM_TABLE_DATA_
#undef GS_ENUM_CONSTANT_

}  // namespace

// The spans point into the constexpr arrays above, which exist for the whole run.
#define GS_ENUM_TABLE_(Type, snake)                                                     \
    const EnumTable k##Type{#Type,                                                      \
                            std::span<const EnumConstant>(k##Type##Constants),          \
                            k##Type##Index.dense,                                       \
                            std::span<const std::uint8_t>(k##Type##Index.by_length),    \
                            std::span<const std::uint8_t>(k##Type##Index.length_start), \
                            std::span<const std::uint8_t>(k##Type##Index.by_number)};
GS_DATA_ENUMS(GS_ENUM_TABLE_)
#undef GS_ENUM_TABLE_

std::size_t enum_kind_of_name(const EnumTable& table, std::string_view name) noexcept {
    const std::size_t n = name.size();
    // Also keeps n + 1 inside length_start.
    if (n == 0 || n > kMaxNameLength) return table.size();
    const std::size_t begin = table.length_start[n];
    const std::size_t end = table.length_start[n + 1];
    // The names of one length mostly share their start (EN_ITEM_RARITY_...)
    // and differ at their end: the last eight bytes are looked at first.
    std::uint64_t tail = 0;
    // memcpy reads the bytes without needing alignment; names under eight bytes have no full tail
    // and skip this test.
    if (n >= 8) std::memcpy(&tail, name.data() + n - 8, 8);
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t kind = table.by_length[i];
        const char* const candidate = table.constants[kind].name.data();
        if (n >= 8) {
            std::uint64_t other = 0;
            std::memcpy(&other, candidate + n - 8, 8);
            if (other != tail) continue;
        }
        // Equal tails prove only the last eight bytes, so the whole name is still compared.
        if (whorl::same_bytes(name.data(), candidate, n)) return kind;
    }
    return table.size();
}

std::size_t enum_kind_of_number(const EnumTable& table, std::int32_t number) noexcept {
    if (table.dense) {
        // Compared unsigned, so every negative number lies beyond the table.
        const auto u = static_cast<std::uint32_t>(number);
        // -1 becomes 4294967295 and fails the test.
        return u < table.size() ? u : table.size();
    }
    const auto it = std::lower_bound(
        table.by_number.begin(), table.by_number.end(), number,
        [&](std::uint8_t kind, std::int32_t n) { return table.constants[kind].number < n; });
    // lower_bound stops at the first number not below the wanted one, which may be a larger one,
    // so equality is checked.
    if (it != table.by_number.end() && table.constants[*it].number == number) return *it;
    return table.size();
}

}  // namespace data_root
