/*
 * Turns values of an already parsed profile document into data enums and sends enums back out
 * through a JSON writer. On reading, a from_value function picks the enum type, the shared
 * template in the header supplies that type's table, and data_enum_from_document resolves the name
 * or number against it. Values of the wrong kind end in invalid_document_type, which words the
 * failure with describe_document_value.
 */
#include "gs_sim/config/config_save.hpp"

#include <fmt/core.h>

#include <limits>
#include <string>

namespace gs_sim {

using whorl::json::Document;
using whorl::json::Error;
using whorl::json::Result;

namespace config {

std::string describe_document_value(const Document& value) {
    switch (value.type()) {
        case Document::value_t::null:
            return "null";
        case Document::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Document::value_t::number_float: {
            std::string shown = "floating point `";
            whorl::json::append_double(shown, value.get<double>());
            return shown + '`';
        }
        // Unsigned and signed integers are fetched separately because one 64-bit type can't hold
        // both ranges: 18446744073709551615 fetched as signed would print as -1.
        case Document::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Document::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Document::value_t::string: {
            std::string shown = "string ";
            // append_quoted supplies the quotes, so this case adds no backticks.
            whorl::json::append_quoted(shown, value.get_ref<const std::string&>());
            return shown;
        }
        case Document::value_t::array:
            return "sequence";
        case Document::value_t::object:
            return "map";
        default:
            break;
    }
    return "value";
}

Error invalid_document_type(const Document& value, std::string_view expected) {
    return Error::plain(
        fmt::format("invalid type: {}, expected {}", describe_document_value(value), expected));
}

Result<EnumRead> data_enum_from_document(const Document& value, const data_root::EnumTable& table) {
    // Set only by the two integer cases; the string and default cases return, so the code after
    // the switch always has a number to check.
    whorl::json::Number n;
    switch (value.type()) {
        case Document::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            const std::size_t kind = data_root::enum_kind_of_name(table, text);
            // The table's size stands for no match, so this test must come before constants[kind]
            // is indexed.
            if (kind == table.size()) return std::unexpected(unknown_data_enum_name_failure(table, text));
            return EnumRead{kind, table.constants[kind].number};
        }
        case Document::value_t::number_unsigned:
            n = whorl::json::Number::of_unsigned(value.get<std::uint64_t>());
            break;
        case Document::value_t::number_integer:
            n = whorl::json::Number::of_signed(value.get<std::int64_t>());
            break;
        // Floating point lands here even when whole: 1 is looked up by number, but 1.0 is an
        // invalid type.
        default:
            return std::unexpected(invalid_document_type(value, enum_expected_text(table.type_name)));
    }
    // The range checks and their texts are the text reader's.
    auto number = data_enum_number(n, table);
    if (!number) return std::unexpected(std::move(number).error());
    // The lookup uses the checked number, and enum_from_document later rebuilds the enum from that
    // number alone, ignoring the kind.
    return EnumRead{data_root::enum_kind_of_number(table, *number), *number};
}

}  // namespace config

Result<EnBattleAffixType> en_battle_affix_type_from_value(const Document& value) {
    return config::enum_from_document<EnBattleAffixType>(value);
}

Result<EnItemRarity> en_item_rarity_from_value(const Document& value) {
    return config::enum_from_document<EnItemRarity>(value);
}

Result<EnRoleCareerType> en_role_career_type_from_value(const Document& value) {
    return config::enum_from_document<EnRoleCareerType>(value);
}

void write_en_battle_affix_type(whorl::json::Writer& w, const EnBattleAffixType& v) {
    config::write_enum(w, v);
}

void write_en_item_rarity(whorl::json::Writer& w, const EnItemRarity& v) {
    config::write_enum(w, v);
}

void write_en_role_career_type(whorl::json::Writer& w, const EnRoleCareerType& v) {
    config::write_enum(w, v);
}

}  // namespace gs_sim
