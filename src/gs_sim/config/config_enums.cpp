/*
 * Reads and writes the data enums by one procedure driven by an enum's table, leaving only thin
 * templates per type. A read turns a name or number into a table position plus the number; a
 * position equal to the table's size marks a number that no constant carries. A write takes that
 * pair back to a name or a bare number.
 */
#include "gs_sim/config/config_enums.hpp"

#include <fmt/core.h>

#include <limits>
#include <string>

namespace gs_sim::config {

using whorl::json::Error;
using whorl::json::Kind;
using whorl::json::Number;
using whorl::json::Reader;
using whorl::json::Result;

std::string enum_expected_text(std::string_view type_name) {
    return fmt::format("a {} name or number", type_name);
}

Result<std::int32_t> data_enum_number(const whorl::json::Number& n,
                                      const data_root::EnumTable& table) {
    switch (n.type) {
        case Number::Type::Unsigned:
            // Compared in 64 bits before the cast, which would otherwise wrap: 2147483647 passes,
            // 2147483648 fails.
            if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return std::unexpected(Error::plain("number too large to fit in target type"));
            return static_cast<std::int32_t>(n.u);
        case Number::Type::Signed:
            if (n.i < std::numeric_limits<std::int32_t>::min())
                return std::unexpected(Error::plain("number too small to fit in target type"));
            if (n.i > std::numeric_limits<std::int32_t>::max())
                return std::unexpected(Error::plain("number too large to fit in target type"));
            return static_cast<std::int32_t>(n.i);
        // Floating-point literals are refused even when their value is whole.
        case Number::Type::Floating:
            break;
    }
    std::string shown;
    whorl::json::append_double(shown, n.f);
    return std::unexpected(
        Error::plain(fmt::format("invalid type: floating point `{}`, expected {}", shown,
                                 enum_expected_text(table.type_name))));
}

Error unknown_data_enum_name_failure(const data_root::EnumTable& table, std::string_view text) {
    return Error::plain(fmt::format("unknown {} `{}`", table.type_name, text));
}

Result<EnumRead> read_data_enum(Reader& r, const data_root::EnumTable& table) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    // Taken before the value is consumed, so that a failure found afterwards still points at its
    // start.
    const std::size_t at = r.offset();
    switch (*kind) {
        case Kind::String: {
            auto text = r.read_string();
            if (!text) return std::unexpected(std::move(text).error());
            const std::size_t k = data_root::enum_kind_of_name(table, *text);
            // Must come before the constant is indexed, since this position is one past the last.
            if (k == table.size()) {
                return std::unexpected(
                    r.error_at(at, unknown_data_enum_name_failure(table, *text).message));
            }
            return EnumRead{k, table.constants[k].number};
        }
        case Kind::Number: {
            auto n = r.read_number();
            if (!n) return std::unexpected(std::move(n).error());
            auto number = data_enum_number(*n, table);
            if (!number) return std::unexpected(r.error_at(at, std::move(number).error().message));
            // An unknown number is no failure: 9 for EnItemRarity gives the table's size and 9,
            // and is later written back as 9.
            return EnumRead{data_root::enum_kind_of_number(table, *number), *number};
        }
        case Kind::Null:
        case Kind::Bool:
        case Kind::Array:
        case Kind::Object:
            break;
    }
    // Describes (and for scalars consumes) the value; an array or object at the
    // nesting limit fails as too deep instead.
    return std::unexpected(r.type_error(enum_expected_text(table.type_name)));
}

void write_data_enum(whorl::json::Writer& w, const data_root::EnumTable& table, std::size_t kind,
                     std::int32_t number) {
    // The position decides and the number is then ignored, so a rarity read as 5 is written as
    // "EN_ITEM_RARITY_EPIC".
    if (kind < table.size()) {
        w.value(table.constants[kind].name);
    } else {
        w.value(number);
    }
}

}  // namespace gs_sim::config
