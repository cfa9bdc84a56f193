/*
 * Converts skill kinds between number, name and JSON, where a kind is simply its index in
 * `kSkillKindNames`; the order of that table therefore fixes both directions. Reading a pair reads
 * each element as a kind, which ends in the name lookup, and the first error met is handed up
 * unchanged.
 */
#include "gs_sim/skill_kind.hpp"

#include <fmt/core.h>

namespace gs_sim {

namespace {

// Signed and unsigned integers are read in their own width, so a value above the signed 64-bit
// range still prints correctly. Containers are named by kind only, without their content.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", v.get<double>());
        case Json::value_t::string:
            return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

whorl::Error invalid_type(const Json& v, std::string_view expected) {
    return whorl::Error(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

}  // namespace

std::optional<std::string_view> skill_kind_variant_name(SkillKind kind) {
    // The bound is checked before indexing, since a kind is a plain number that may lie past the
    // table.
    if (kind >= kSkillKindNames.size()) return std::nullopt;
    return kSkillKindNames[kind];
}

whorl::Result<SkillKind> skill_kind_variant_index(std::string_view name) {
    for (std::size_t i = 0; i < kSkillKindNames.size(); ++i) {
        if (kSkillKindNames[i] == name) return static_cast<SkillKind>(i);
    }
    std::string all;
    // The separator depends on whether text is already there, so two names A and B give "`A`, `B`"
    // with no leading comma.
    for (auto n : kSkillKindNames) all += fmt::format("{}`{}`", all.empty() ? "" : ", ", n);
    return std::unexpected(
        whorl::Error(fmt::format("unknown variant `{}`, expected one of {}", name, all)));
}

whorl::Result<SkillKind> skill_kind_read_value(const Json& v) {
    if (v.is_string()) return skill_kind_variant_index(v.get_ref<const std::string&>());
    if (v.is_object()) {
        if (v.size() != 1)
            return std::unexpected(
                whorl::Error("invalid value: map, expected map with a single key"));
        const auto it = v.begin();
        const Json& content = it.value();
        // Besides the plain string, a map from the name to null is accepted. The name is looked up
        // before the content is checked, so an unknown name is reported even when its content is
        // wrong too.
        auto kind = skill_kind_variant_index(it.key());
        if (!kind) return kind;
        if (!content.is_null()) return std::unexpected(invalid_type(content, "unit variant"));
        return kind;
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

whorl::Result<std::optional<SkillPair>> skill_pair_read(const Json& v) {
    // Null is a successful read of "no pair", distinct from an error.
    if (v.is_null()) return std::optional<SkillPair>{};
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a tuple of size 2"));
    if (v.size() < 2) {
        return std::unexpected(
            whorl::Error(fmt::format("invalid length {}, expected a tuple of size 2", v.size())));
    }
    auto a = skill_kind_read_value(v[0]);
    if (!a) return std::unexpected(a.error());
    auto b = skill_kind_read_value(v[1]);
    if (!b) return std::unexpected(b.error());
    // Surplus elements are refused only after both kinds were read, so in an array of three a bad
    // first or second element is the error reported.
    if (v.size() > 2) return std::unexpected(whorl::Error("fewer elements in array"));
    return std::optional<SkillPair>{SkillPair{*a, *b}};
}

// Writes what `skill_pair_read` accepts for a named pair: null for none, else two plain strings,
// not the map form.
Json skill_pair_write(const std::optional<SkillPair>& pair) {
    if (!pair) return nullptr;
    auto name = [](SkillKind k) { return std::string(skill_kind_variant_name(k).value_or("")); };
    return Json::array({name(pair->first), name(pair->second)});
}

}  // namespace gs_sim
