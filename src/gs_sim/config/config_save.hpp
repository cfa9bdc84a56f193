#pragma once
// Pieces of the saved profile's reader that the configuration layer supplies:
// the data enums the profile holds, read from an already parsed document, and
// lists of records read from a parsed array.
//
// The profile is parsed whole into a document first (it is small and its
// version is checked before anything else), so these readers take document
// values; their failures carry no position.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/config/config_enums.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace config {

// How a value is named in an invalid-type failure: "null", "boolean `true`",
// "integer `5`", "floating point `1.0`", "string \"x\"", "sequence", "map".
std::string describe_document_value(const whorl::json::Document& value);
// "invalid type: <what was found>, expected <expected>".
whorl::json::Error invalid_document_type(const whorl::json::Document& value,
                                         std::string_view expected);

// The value as an enum of the given table: a string by exact name, an integer
// by number (unnamed when no constant carries it), anything else an invalid
// type naming what it found and "a <Type> name or number".
whorl::json::Result<EnumRead> data_enum_from_document(const whorl::json::Document& value,
                                                      const data_root::EnumTable& table);

template <DataEnumType E>
whorl::json::Result<E> enum_from_document(const whorl::json::Document& value) {
    auto read = data_enum_from_document(value, E::table());
    if (!read) return std::unexpected(std::move(read).error());
    return E::from_number(read->number);
}

// Room is reserved for the whole array up front, but never for more than
// this much list storage: a count in the file must not decide an allocation.
inline constexpr std::size_t kMaxListReservationBytes = std::size_t{1} << 20;

// The elements of a parsed array, each read by `read_element(const Document&)
// -> Result<T>`, in array order. The first failing element fails the list;
// nothing read before it is kept.
template <class T, class F>
whorl::json::Result<std::vector<T>> read_document_list(const whorl::json::Document& array,
                                                       F&& read_element) {
    std::vector<T> list;
    if (!array.is_array()) return std::unexpected(invalid_document_type(array, "a sequence"));
    list.reserve(std::min(array.size(), kMaxListReservationBytes / sizeof(T)));
    for (const auto& element : array) {
        auto item = read_element(element);
        if (!item) return std::unexpected(std::move(item).error());
        list.push_back(std::move(*item));
    }
    return list;
}

}  // namespace config

// The three enums the profile stores: an affix's kind, an item's rarity, the
// profile's class.
whorl::json::Result<EnBattleAffixType> en_battle_affix_type_from_value(
    const whorl::json::Document& value);
whorl::json::Result<EnItemRarity> en_item_rarity_from_value(const whorl::json::Document& value);
whorl::json::Result<EnRoleCareerType> en_role_career_type_from_value(
    const whorl::json::Document& value);
// Their writers: a named value as its constant's name in quotes, the unnamed
// value as its bare number (7, -1), so that a value written and read back is
// the same value. The caller writes the key, and null for a profile with no
// class.
void write_en_battle_affix_type(whorl::json::Writer& w, const EnBattleAffixType& v);
void write_en_item_rarity(whorl::json::Writer& w, const EnItemRarity& v);
void write_en_role_career_type(whorl::json::Writer& w, const EnRoleCareerType& v);

}  // namespace gs_sim
