#pragma once
// The data enums as typed values, with their JSON readers and writers.
//
// A data enum value is one of its named constants, or the unnamed value that
// carries any other signed 32-bit number: the data may hold numbers that no
// constant names, and they must survive a read and a write unchanged.
//
//   EnItemRarity r = EnItemRarity::EN_ITEM_RARITY_EPIC;
//   r.kind();        // EnItemRarity::EN_ITEM_RARITY_EPIC (position 5)
//   r.number();      // 5
//   r.name();        // "EN_ITEM_RARITY_EPIC"
//   EnItemRarity::from_number(9).kind();   // EnItemRarity::Unnamed, number() 9
//
// The value-initialised value is the first constant, numbered 0, which is
// also what an absent configuration field holds.
//
// In JSON a value is the constant's name as a string or its number as an
// integer; written back, a named value is its name and the unnamed value its
// bare number: config::read_enum<E>(reader) and config::write_enum(writer, v),
// one procedure for every enum over the enum's name table. Per enum there are
// also its reader read_<snake>(reader) (read_en_item_rarity), which the record
// readers call, and <snake>_from_name(text), <snake>_from_number(i32) and
// <snake>_from_json_number(number as parsed), e.g. en_item_rarity_from_name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "data_root/enum_names.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"

namespace gs_sim {
namespace config {

// What every typed data enum derives from. `Def` is the enum's own type,
// which provides `Kind`, `kTypeName`, `kNumbers` and `table()`.
template <class Def>
class DataEnum {
public:
    constexpr DataEnum() noexcept = default;

    // The value with this number: a named constant when one carries it.
    static Def from_number(std::int32_t number) noexcept {
        const std::size_t kind = data_root::enum_kind_of_number(Def::table(), number);
        Def v;
        v.kind_ = static_cast<std::uint16_t>(kind);
        v.number_ = number;
        return v;
    }
    // The value of a constant found at `kind` with `number` (or of the
    // unnamed value, kind kCount), as read_data_enum gives it. Numbers are
    // unique within an enum, so the kind is not looked up again.
    static Def from_kind(std::size_t kind, std::int32_t number) noexcept {
        Def v;
        v.kind_ = static_cast<std::uint16_t>(kind);
        v.number_ = number;
        return v;
    }
    // The named constant with exactly this name, if any.
    static std::optional<Def> from_name(std::string_view name) noexcept {
        const std::size_t kind = data_root::enum_kind_of_name(Def::table(), name);
        if (kind == Def::kCount) return std::nullopt;
        Def v;
        v.kind_ = static_cast<std::uint16_t>(kind);
        v.number_ = Def::kNumbers[kind];
        return v;
    }

    constexpr auto kind() const noexcept { return static_cast<typename Def::Kind>(kind_); }
    constexpr std::int32_t number() const noexcept { return number_; }
    constexpr bool is_named() const noexcept { return kind_ < Def::kCount; }
    // The constant's name; none for the unnamed value.
    std::optional<std::string_view> name() const noexcept {
        if (!is_named()) return std::nullopt;
        return Def::table().constants[kind_].name;
    }

    friend constexpr bool operator==(const Def& a, const Def& b) noexcept {
        return a.kind_ == b.kind_ && a.number_ == b.number_;
    }

protected:
    // Unnamed is no constant: asked for it, this gives the first constant.
    constexpr explicit DataEnum(std::uint16_t named_kind) noexcept
        : kind_(named_kind < Def::kCount ? named_kind : std::uint16_t{0}),
          number_(Def::kNumbers[named_kind < Def::kCount ? named_kind : 0]) {}

private:
    std::uint16_t kind_ = 0;
    std::int32_t number_ = 0;
};

template <class T>
concept DataEnumType = std::is_base_of_v<DataEnum<T>, T>;

// "a EnItemRarity name or number": the end of every invalid-type failure of
// the enum. (The article stays "a" before vowels; the data's tools wrote it so.)
std::string enum_expected_text(std::string_view type_name);

// The reading procedure shared by every data enum: a string by name, an
// integer by number, anything else an invalid type. Gives the constant's
// position, or the table's size and the number for the unnamed value.
struct EnumRead {
    std::size_t kind;
    std::int32_t number;
};
// A number as the reader parsed it, as an enum's signed 32-bit number: an
// integer outside that range is too large or too small, a floating-point
// literal an invalid type.
whorl::json::Result<std::int32_t> data_enum_number(const whorl::json::Number& n,
                                                   const data_root::EnumTable& table);
// The failure of a name that is none of the enum's constants:
// "unknown EnItemRarity `<text>`". The text reader adds the position.
whorl::json::Error unknown_data_enum_name_failure(const data_root::EnumTable& table,
                                                  std::string_view text);
whorl::json::Result<EnumRead> read_data_enum(whorl::json::Reader& r,
                                             const data_root::EnumTable& table);
void write_data_enum(whorl::json::Writer& w, const data_root::EnumTable& table, std::size_t kind,
                     std::int32_t number);

template <DataEnumType E>
whorl::json::Result<E> read_enum(whorl::json::Reader& r) {
    auto read = read_data_enum(r, E::table());
    if (!read) return std::unexpected(std::move(read).error());
    return E::from_kind(read->kind, read->number);
}

template <DataEnumType E>
void write_enum(whorl::json::Writer& w, const E& v) {
    write_data_enum(w, E::table(), static_cast<std::size_t>(v.kind()), v.number());
}

}  // namespace config

#define GS_DATA_ENUM_ENUMERATOR_(name, number) name,
#define GS_DATA_ENUM_NUMBER_(name, number) number,

// One typed enum per list of data_root/enum_names.hpp.
#define GS_DATA_ENUM_TYPE_(Type, snake)                                                         \
    struct Type : ::gs_sim::config::DataEnum<Type> {                                            \
        enum Kind : std::uint16_t { GS_DATA_ENUM_##Type(GS_DATA_ENUM_ENUMERATOR_) Unnamed };    \
        static constexpr std::size_t kCount = Unnamed;                                          \
        static constexpr std::string_view kTypeName = #Type;                                    \
        static constexpr std::int32_t kNumbers[] = {GS_DATA_ENUM_##Type(GS_DATA_ENUM_NUMBER_)}; \
        static const data_root::EnumTable& table() noexcept { return data_root::k##Type; }      \
        constexpr Type() noexcept = default;                                                    \
        /* A named constant; Unnamed has no number of its own: use from_number. */              \
        constexpr Type(Kind k) noexcept : DataEnum(static_cast<std::uint16_t>(k)) {}            \
    };                                                                                          \
    /* The lookups by their per-enum names: the type's own, not copies of them. */              \
    inline std::optional<Type> snake##_from_name(std::string_view name) noexcept {              \
        return Type::from_name(name);                                                           \
    }                                                                                           \
    /* The constant with this number, else the unnamed value carrying it. */                    \
    inline Type snake##_from_number(std::int32_t number) noexcept {                             \
        return Type::from_number(number);                                                       \
    }                                                                                           \
    inline whorl::json::Result<Type> snake##_from_json_number(const whorl::json::Number& n) {   \
        auto number = ::gs_sim::config::data_enum_number(n, Type::table());                     \
        if (!number) return std::unexpected(std::move(number).error());                         \
        return Type::from_number(*number);                                                      \
    } \
    /* The enum's JSON reader, read_en_item_rarity and so on: a constant's name */            \
    /* or a number, by the one procedure every enum shares. */                                  \
    inline whorl::json::Result<Type> read_##snake(whorl::json::Reader& r) {                     \
        return ::gs_sim::config::read_enum<Type>(r);                                            \
    }                                                                                           \
    /* The reader the record readers call for a field or element of the enum. */             \
    inline whorl::json::Result<Type> config_read_enum_field(const Type*,                        \
                                                            whorl::json::Reader& r) {           \
        return read_##snake(r);                                                                 \
    }

GS_DATA_ENUMS(GS_DATA_ENUM_TYPE_)

#undef GS_DATA_ENUM_TYPE_
#undef GS_DATA_ENUM_NUMBER_
#undef GS_DATA_ENUM_ENUMERATOR_

// The names callers know these two lookups by: the worn-slot keys of the
// profile are wearing-part constant names.
inline std::optional<EnItemWearingPart> en_item_wearing_part_type_from_name(
    std::string_view name) noexcept {
    return en_item_wearing_part_from_name(name);
}
inline std::optional<EnRoleCareerType> en_role_career_from_name(std::string_view name) noexcept {
    return en_role_career_type_from_name(name);
}

}  // namespace gs_sim
